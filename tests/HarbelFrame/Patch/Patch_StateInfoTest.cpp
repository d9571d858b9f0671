// The parameter manager's state block: patch text first, then the compressed chunks of its
// complex parameters, bracketed by the save messages.

#include "ParaManTestSupport.h"
#include "Patch/HB_StateBlock.h"
#include "Patch/HB_StateMark.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Records the save messages every object of the engine receives.
class SaveListener : public HB_Object
{
  public:
    explicit SaveListener(HB_ObjectHost* host) : HB_Object(host) {}
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override
    {
        if (message == 89) values.push_back(value);
        HB_Object::receiveMessage(sender, message, value, data);
    }
    std::vector<int32_t> values;
};

HB_parameter complexParam(const char* key, float size, uint32_t flags = 0)
{
    return HB_parameter(key, key, k_complex, kUnitGeneric, 0, size, 0).withFlags(flags);
}

} // namespace

TEST(PatchStateInfo, TextThenSectionWithTheComplexBytes)
{
    paramantest::Rig rig(
        {complexParam("Blob", 64), paramantest::floatParam("Level", 0, 1, 0), complexParam("Wave", 12)});
    uint8_t blob[64];
    for (int32_t i = 0; i < 64; ++i)
        blob[i] = static_cast<uint8_t>(i < 40 ? 7 : 3 * i);
    uint8_t wave[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    rig.paraMan->setParameterStorage(rig.id(0), blob);
    rig.paraMan->setParameterStorage(rig.id(2), wave);
    SaveListener listener(rig.paraMan->getHost());

    int32_t size = -1;
    const char* block = rig.paraMan->getStateInfo(&size, 0, nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(listener.values, (std::vector<int32_t>{0, 1}));
    ASSERT_GT(size, 4);
    // the mark line counts and sums what follows it: the text, then the section
    const char* text0 = std::strchr(block, '\n') + 1;
    EXPECT_EQ(std::string(block, 7), "#Check=");
    EXPECT_EQ(stateMarkLine(text0, size - static_cast<int32_t>(text0 - block)),
              std::string(block, static_cast<size_t>(text0 - block)));
    EXPECT_EQ(std::string(text0, 4), "#HB=");
    const char* marker = std::strstr(block, "$$$$");
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(block[size - 2], 0) << "the block ends with its terminator and one further byte";

    // the text numbers each complex parameter's chunk; the core module has its own before them
    const std::string text(block, static_cast<size_t>(marker - block));
    std::vector<uint8_t> image;
    ASSERT_TRUE(readBinarySection(block, size, image));
    int32_t total = 0;
    for (int32_t k = 0;; ++k)
    {
        int32_t chunkSize = 0;
        if (!findBinaryChunk(image.data(), static_cast<int32_t>(image.size()), k, &chunkSize, true)) break;
        total += 16 + chunkSize;
    }
    EXPECT_EQ(total, static_cast<int32_t>(image.size())) << "the image is chunks back to back";
    const char* keys[] = {"\nBlob=", "\nWave="};
    const uint8_t* values[] = {blob, wave};
    const int32_t sizes[] = {64, 12};
    for (int32_t k = 0; k < 2; ++k)
    {
        const size_t line = text.find(keys[k]);
        ASSERT_NE(line, std::string::npos) << keys[k] << text;
        const int32_t n = std::atoi(text.c_str() + line + std::strlen(keys[k]));
        int32_t chunkSize = 0;
        const uint8_t* payload =
            findBinaryChunk(image.data(), static_cast<int32_t>(image.size()), n, &chunkSize, true);
        ASSERT_NE(payload, nullptr) << k;
        ASSERT_EQ(chunkSize, sizes[k]) << k;
        EXPECT_EQ(std::memcmp(payload, values[k], static_cast<size_t>(chunkSize)), 0) << k;
    }
}

TEST(PatchStateInfo, PrefixLineComesFirstAndASecondSaveIsTheSame)
{
    paramantest::Rig rig({paramantest::floatParam("Level", 0, 1, 0)});
    int32_t size = -1;
    const char* block = rig.paraMan->getStateInfo(&size, 0, "Program 1");
    ASSERT_NE(block, nullptr);
    const std::string start = "Program 1\n#Check=";
    ASSERT_GT(size, static_cast<int32_t>(start.size()));
    EXPECT_EQ(std::string(block, start.size()), start);
    const char* text = std::strchr(block + start.size(), '\n') + 1; // behind the mark line
    EXPECT_EQ(std::string(text, 4), "#HB=");
    // the section header starts at c - 1, c the prefix, text and terminator rounded up to 4
    // (the mark line goes in front once the block is laid out)
    const char* header = std::strstr(block, "\n\n// Section");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ((header - block + 1 - (text - block - 10)) % 4, 0);
    EXPECT_EQ(std::strlen(block), static_cast<size_t>(size - 2)) << "padding is line feeds, one terminator";

    // a second save gives the same block
    const std::string first(block, static_cast<size_t>(size));
    int32_t again = -1;
    const char* second = rig.paraMan->getStateInfo(&again, 0, "Program 1");
    EXPECT_EQ(std::string(second, static_cast<size_t>(again)), first);
}

// A mark line damaged in place must not let the text pass for an older, unmarked save; texts that
// never had a mark still pass.
TEST(PatchStateInfo, AMarkDamagedInPlaceIsRefused)
{
    const std::string body = "#HB=Quenta3\n#defaults=no\n#cm=Osc1\nCut=1\n";
    std::vector<char> block(body.begin(), body.end());
    const int32_t size = insertStateMark(block, 0, static_cast<int32_t>(block.size()));
    const std::string marked(block.data(), static_cast<size_t>(size));
    std::string flipped = marked;
    for (size_t i = 0; i < 7; ++i) // the key, up to its count
        flipped[i] = static_cast<char>(flipped[i] ^ 0x5a);
    std::string misspelt = marked;
    misspelt[3] = 'a'; // "#Chack="
    // a plug-in wrapper's prefix: the program name and a line for each value the host carries
    const std::string kHostPrefix = "#pgm=initialize\n#hpv=9 00000000\n#hpv=10 00000000\n";
    const struct
    {
        const char* what;
        std::string text;
        bool whole;
    } cases[] = {{"marked", marked, true},
                 {"bits of the mark flipped", flipped, false},
                 {"the mark's key misspelt", misspelt, false},
                 {"the mark behind a program name misspelt", "Program 1\n" + misspelt, false},
                 {"the mark behind a program name and host values misspelt", kHostPrefix + misspelt, false},
                 {"unmarked", body, true},
                 {"unmarked behind a program name", "Program 1\n" + body, true},
                 {"unmarked behind a program name and host values", kHostPrefix + body, true},
                 {"marked behind a program name and host values", kHostPrefix + marked, true},
                 {"unmarked, a value shaped like a mark", "#defaults=no\n#cm=Osc1\nCut=1 0000abcd\n", true}};
    for (const auto& c : cases)
    {
        const char* reason = "";
        EXPECT_EQ(isWholeState(c.text.c_str(), static_cast<int32_t>(c.text.size()), &reason), c.whole)
            << c.what << ": " << reason;
        if (!c.whole)
        {
            EXPECT_STREQ(reason, "the mark line is damaged") << c.what;
        }
    }
}

// A host's terminator and alignment may follow a state; a long run of zeros (a file extended or
// overwritten) and a block longer than any state are refused, marked or not.
TEST(PatchStateInfo, ZerosBehindAStateAndItsLengthAreBounded)
{
    const std::string body = "#HB=Quenta3\n#defaults=no\n#cm=Osc1\nCut=1\n";
    std::vector<char> block(body.begin(), body.end());
    block.push_back('\0');
    const int32_t size = insertStateMark(block, 0, static_cast<int32_t>(block.size()));
    const std::string marked(block.data(), static_cast<size_t>(size));
    const std::string zeros(kMaxStatePaddingBytes, '\0');
    const struct
    {
        const char* what;
        std::string text;
        const char* refusal; // null: whole
    } cases[] = {
        {"marked, a host's padding", marked + zeros, nullptr},
        {"marked, a zero more", marked + zeros + '\0', "zero bytes follow the marked text"},
        {"marked, a megabyte of zeros", marked + std::string(1 << 20, '\0'),
         "zero bytes follow the marked text"},
        {"unmarked, a host's padding", body + zeros, nullptr},
        {"unmarked, a zero more", body + zeros + '\0', "zero bytes follow the text's terminator"},
        {"unmarked, a megabyte of zeros", body + std::string(1 << 20, '\0'),
         "zero bytes follow the text's terminator"},
        {"unmarked, as long as a state may be", body + std::string(kMaxStateBytes - body.size() - 1, '\n'),
         nullptr},
        {"unmarked, longer than a state may be", body + std::string(kMaxStateBytes - body.size() + 1, '\n'),
         "larger than a state may be"},
    };
    for (const auto& c : cases)
    {
        const char* reason = "";
        EXPECT_EQ(isWholeState(c.text.c_str(), static_cast<int32_t>(c.text.size()), &reason), !c.refusal)
            << c.what << ": " << reason;
        if (c.refusal)
        {
            EXPECT_STREQ(reason, c.refusal) << c.what;
        }
    }
}

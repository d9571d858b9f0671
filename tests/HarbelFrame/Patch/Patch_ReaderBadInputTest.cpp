// Damaged and hostile states and presets: every case is logged as its own and the engine keeps
// what it had (or the defaults a whole-engine text asks for); nothing is read beyond the data.
// The inputs the state fuzz target found worth keeping are replayed here as well.

#include "Model/HB_GridCircuit.h"
#include "Patch/HB_StateBlock.h"
#include "Patch/HB_StateMark.h"
#include "PatchReaderTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

using patchtest::floatParam;

std::vector<uint8_t> chunk(const std::vector<uint8_t>& payload, int32_t size)
{
    std::vector<uint8_t> out(16, 0);
    const uint32_t tag = kPatchChunkTag;
    std::memcpy(out.data(), &tag, 4);
    std::memcpy(out.data() + 4, &size, 4);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// The section that follows a patch text: marker with the announced size, then the encoded image.
std::string badInputSection(const std::vector<uint8_t>& image, int64_t announced)
{
    std::vector<char> encoded(static_cast<size_t>(encodedSectionBound(static_cast<int32_t>(image.size()))));
    const int32_t n = encodeBinarySection(encoded.data(), image.data(), static_cast<int32_t>(image.size()));
    return "\n// Section\n\n$$$$" + std::to_string(announced) + "\n" +
           std::string(encoded.data(), static_cast<size_t>(n)) + "\n";
}

std::vector<uint8_t> gridBytes(int32_t rows, int32_t columns)
{
    GridStructure layout{};
    layout.tag = GridStructure::kTag;
    layout.GridRows = rows;
    layout.GridChannels = columns;
    std::strncpy(layout.at(0, 0).name, "Dly1", 8);
    layout.at(0, 0).flags = HB_GridCircuit::kCellActive | HB_GridCircuit::kCellInputColumn0;
    std::vector<uint8_t> out(sizeof(layout));
    std::memcpy(out.data(), &layout, sizeof(layout));
    return out;
}

// Osc1: Cut, Blob (16 bytes); a grid with one cell module.
struct BadInputRig
{
    BadInputRig()
        : pe(
              [this](enginetest::TestAudioMan& e)
              {
                  osc = new patchtest::PatchModule(
                      &e, "Osc1: Oscillator 1",
                      {floatParam("Cut", -12, 12, 0), patchtest::bytesParam("Blob", 16)});
                  e.addModule(osc);
                  grid = new HB_GridCircuit(&e, "FXGrid: FX Grid", 2, 0, 4, 4);
                  e.addModule(grid);
                  auto* cell =
                      new patchtest::PatchModule(&e, "Dly1: Delay 1", {floatParam("Mix", 0, 100, 50)});
                  grid->add(cell);
                  cell->setHost(e.getHost());
              })
    {
        pe.set("Osc1", "Cut", 5.f);
        std::memset(osc->bytes(1).data(), 0x5A, 16);
    }
    bool load(const std::string& state)
    {
        return pe.engine.setStateInfo(state.data(), static_cast<int32_t>(state.size()), 0);
    }
    bool blobKept() { return osc->bytes(1) == std::vector<uint8_t>(16, 0x5A); }

    patchtest::PatchModule* osc = nullptr;
    HB_GridCircuit* grid = nullptr;
    patchtest::PatchEngine pe;
};

const std::string kText = "#HB=Quenta3\n#defaults=no\n#cm=Osc1\nCut=1.00\nBlob=0\n";
const std::vector<uint8_t> kBlob(16, 7);

// A valid state with the image replaced by what the case damages.
std::string stateWith(const std::string& tail)
{
    return kText + tail;
}

} // namespace

TEST(PatchReaderBadInput, DamagedSectionsRefuseTheStateAndBadChunksKeepTheComplexValue)
{
    const std::vector<uint8_t> good = chunk(kBlob, 16);
    std::string noQuestionMark = badInputSection(good, 32);
    noQuestionMark[noQuestionMark.find('?')] = 'x';
    std::string badChecksum = badInputSection(good, 32);
    badChecksum[badChecksum.size() - 2] = badChecksum[badChecksum.size() - 2] == '1' ? '2' : '1';
    std::vector<uint8_t> runsPast = chunk(kBlob, 1 << 20); // its size runs past the image
    std::vector<uint8_t> chain = good;
    const std::vector<uint8_t> negative = chunk({1, 2, 3, 4}, -8);
    chain.insert(chain.begin(), negative.begin(), negative.end()); // chunk 0 has a negative size

    // a section that does not decode refuses the whole state; a decoded image with bad chunks
    // only loses the complex value
    const char* refused = "state refused (the binary section is damaged)";
    struct Case
    {
        const char* name;
        std::string tail;
        const char* logged;
        float cut; // after the load, from 5
    };
    const Case cases[] = {
        {"no question mark", noQuestionMark, refused, 5.f},
        {"bad checksum", badChecksum, refused, 5.f},
        {"size 0", badInputSection(good, 0), refused, 5.f},
        {"size too big", badInputSection(good, 99999999999LL), refused, 5.f},
        {"size below the data", badInputSection(good, 20), refused, 5.f},
        {"chunk beyond the image", badInputSection(runsPast, 32), "FOUND INVALID BINARY CHUNK #0", 1.f},
        {"negative chunk size", badInputSection(chain, 52), "FOUND INVALID BINARY CHUNK #0", 1.f},
        {"no section at all", "", "Binary Chunks are NULL!", 1.f},
        {"legacy chunk cut short",
         std::string("\0\0\0\0", 4) + std::string(reinterpret_cast<const char*>(good.data()), 20),
         "FOUND INVALID BINARY CHUNK #0", 1.f},
    };
    for (const Case& c : cases)
    {
        BadInputRig rig;
        LogCapture log;
        EXPECT_EQ(rig.load(stateWith(c.tail)), c.cut == 1.f) << c.name;
        EXPECT_TRUE(log.contains(c.logged)) << c.name << "\n" << log.text();
        EXPECT_TRUE(rig.blobKept()) << c.name;
        EXPECT_FLOAT_EQ(rig.pe.value("Osc1", "Cut"), c.cut) << c.name;
    }
}

TEST(PatchReaderBadInput, AnnouncedSizeBeyondTheDataStillFindsItsChunks)
{
    BadInputRig rig;
    rig.load(stateWith(badInputSection(chunk(kBlob, 16), 4096)));
    EXPECT_EQ(rig.osc->bytes(1), kBlob);
}

// A whole save (byte order line, text, section) with the bytes from the line that starts with
// `from` on replaced: by zeros to the end (what a crash leaves), or by one zero with the rest kept.
std::string savedThenDamagedAt(const char* from, bool zeroTheRest)
{
    std::string save = "#HB=Quenta3\n#Endian=little\n#defaults=no\n#cm=Osc1\nCut=1.00\nBlob=0\n" +
                       badInputSection(chunk(kBlob, 16), 32);
    const size_t at = save.find(std::string("\n") + from) + 1;
    if (zeroTheRest)
        std::fill(save.begin() + static_cast<std::ptrdiff_t>(at), save.end(), '\0');
    else
        save[at] = '\0';
    return save;
}

// An older save: no section, its chunks after the terminator and its zero padding.
TEST(PatchReaderBadInput, AnOlderSavesChunksAfterTheTerminatorStillLoad)
{
    std::string save = "#HB=Quenta3\n#Endian=little\n#defaults=no\n#cm=Osc1\nCut=1.00\nBlob=0\n";
    save.append(4 - save.size() % 4, '\0');
    const std::vector<uint8_t> chunks = chunk(kBlob, 16);
    save.append(chunks.begin(), chunks.end());
    BadInputRig rig;
    EXPECT_TRUE(rig.load(save));
    EXPECT_EQ(rig.osc->bytes(1), kBlob);
    EXPECT_FLOAT_EQ(rig.pe.value("Osc1", "Cut"), 1.f);
}

// The same save cut before the first `at` and marked again: its count and sum fit what is left.
std::string savedCutAndMarkedAgain(const char* at)
{
    const std::string save = "#HB=Quenta3\n#Endian=little\n#defaults=no\n#cm=Osc1\nCut=1.00\nBlob=0\n" +
                             badInputSection(chunk(kBlob, 16), 32);
    std::vector<char> block(save.begin(), save.begin() + static_cast<std::ptrdiff_t>(save.find(at)));
    const int32_t size = insertStateMark(block, 0, static_cast<int32_t>(block.size()));
    return std::string(block.data(), static_cast<size_t>(size));
}

TEST(PatchReaderBadInput, HostileLinesAreLoggedOrIgnored)
{
    const std::string longName(300, 'N');
    struct Case
    {
        const char* name;
        std::string text;
        const char* logged; // empty: ignored silently
        float cut;          // after the load, from 5
    };
    const Case cases[] = {
        {"negative count", "#nm=-5\n#ms=none\n#cm=Osc1\nCut=1\n", "ALERT! source count -5 out of range", 1.f},
        {"huge count", "#nv=2000000000\n#mv=Gate\n#cm=Osc1\nCut=1\n",
         "ALERT! source count 2000000000 out of range", 1.f},
        {"unterminated comment", "#defaults=no\n#cm=Osc1\nCut=1\n/* open\nCut=2\n", "", 1.f},
        {"meta without end", "/*@Meta\nAuthor:\n'A'\n#cm=Osc1\nCut=1\n", "", 5.f},
        {"unknown module", "#defaults=no\n#cm=Nope\nCut=3\n", "", 5.f},
        {"unknown parameter", "#defaults=no\n#cm=Osc1\nNope=3\n", "", 5.f},
        {"foreign product", "#HB=Elsewhere\n#defaults=no\n#cm=Osc1\nCut=1\n",
         "seeking for a PresetAdapter for 'Elsewhere'", 1.f},
        {"long product name", "#HB=" + longName + "\n#defaults=no\n#cm=Osc1\n",
         "seeking for a PresetAdapter for 'NNNN", 5.f},
        {"long module key", "#defaults=no\n#cm=" + longName + "\nCut=3\n", "", 5.f},
        {"long source name", "#nm=1\n#ms=" + longName + "\n#defaults=no\n#cm=Osc1\n",
         "ALERT! Can't find Modulation Source 'NNN", 5.f},
        {"no module section", "#HB=Quenta3\nCut=1\n", "state refused (no module section)", 5.f},
        // an unmarked text shows where it ends: a whole last line, and a save its binary section
        {"last line cut", "#defaults=no\n#cm=Osc1\nCut=1", "state refused (the last line is cut)", 5.f},
        {"save cut before its section", "#HB=Quenta3\n#Endian=little\n#defaults=no\n#cm=Osc1\nCut=1\n",
         "state refused (the binary section is missing (cut))", 5.f},
        // zeros after the terminator are a cut, not an older save's chunks
        {"save zeroed from a line start to its end", savedThenDamagedAt("Blob=", true),
         "state refused (the binary section is missing (cut))", 5.f},
        {"save zeroed from its section to its end", savedThenDamagedAt("$$$$", true),
         "state refused (the binary section is missing (cut))", 5.f},
        {"save with one zero after a line end", savedThenDamagedAt("Blob=", false),
         "state refused (bytes follow the text's terminator)", 5.f},
        {"save with one zero before its section", savedThenDamagedAt("$$$$", false),
         "state refused (bytes follow the text's terminator)", 5.f},
        // a mark only says the text is as it was marked: a text cut and marked again must be whole
        {"marked save cut before its section, marked again", savedCutAndMarkedAgain("\n// Section"),
         "state refused (the binary section is missing (cut))", 5.f},
        {"marked save cut inside its section, marked again", savedCutAndMarkedAgain("?"),
         "state refused (the binary section is damaged)", 5.f},
        // numbers are held to the parameter's range; not a number gives its default (0)
        {"not a number", "#defaults=no\n#cm=Osc1\nCut=nan\n", "", 0.f},
        {"huge negative", "#defaults=no\n#cm=Osc1\nCut=-1e38\n", "", -12.f},
        {"endless nines", "#defaults=no\n#cm=Osc1\nCut=" + std::string(5000, '9') + "\n", "", 12.f},
        {"unterminated author", "/*@Meta\nAuthor:\n'open\n*/\n#defaults=no\n#cm=Osc1\nCut=1\n", "", 1.f},
        {"lock without colon", "#defaults=no\n#cm=Osc1\n#lock=Osc1Cut\nCut=1\n", "",
         1.f}, // mode 0 ignores locks
        {"chunk number huge", "#defaults=no\n#cm=Osc1\nBlob=99999\n",
         "CHUNK IS NULL - Osc1: Oscillator 1 Blob", 5.f},
        {"script without end", "#defaults=no\n#cm=Osc1\n<? x = \n", "start Compile in line 3", 5.f},
    };
    for (const Case& c : cases)
    {
        BadInputRig rig;
        LogCapture log;
        rig.load(c.text);
        if (*c.logged)
        {
            EXPECT_TRUE(log.contains(c.logged)) << c.name << "\n" << log.text();
        }
        EXPECT_FLOAT_EQ(rig.pe.value("Osc1", "Cut"), c.cut) << c.name;
        EXPECT_TRUE(rig.blobKept()) << c.name;
    }
}

TEST(PatchReaderBadInput, GridsOutsideSixteenRowsOrFourColumnsAreRefused)
{
    struct Case
    {
        int32_t rows, columns;
        const char* logged;
    };
    const Case cases[] = {{17, 4, "wtf myStructure.GridRows > 16!"},
                          {4, 5, "wtf myStructure.GridChannels > 4!"},
                          {INT32_MAX, INT32_MIN, "wtf myStructure.GridRows > 16!"}};
    for (const Case& c : cases)
    {
        BadInputRig rig;
        LogCapture log;
        rig.load("#defaults=no\n#cm=FXGrid\nGrid=0\n" +
                 badInputSection(chunk(gridBytes(c.rows, c.columns), 780), 796));
        EXPECT_TRUE(log.contains(c.logged)) << c.rows << " x " << c.columns;
    }
}

TEST(PatchReaderBadInput, FuzzRegressionInputsLoadWithoutHarm)
{
    const std::filesystem::path folder =
        std::filesystem::path(Q3_SOURCE_DIR) / "tests/fuzz/regressions/setstate";
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    int32_t replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        BadInputRig rig;
        LogCapture log; // the inputs are noisy on purpose
        rig.pe.engine.setStateInfo(bytes.data(), static_cast<int32_t>(bytes.size()),
                                   static_cast<int32_t>(bytes.size() % 2));
        int32_t length = 0;
        EXPECT_NE(rig.pe.engine.getStateInfo(&length, 0, nullptr), nullptr) << entry.path();
        EXPECT_GT(length, 0) << entry.path();
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

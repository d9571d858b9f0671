/*
 * Checks the way binary parameter data travels inside a text state, in three layers. The coder
 * turns a byte image into printable text with a table of frequent words and bytes, repeat counts
 * and a checksum, and decodes it within a byte limit. The chunk finder walks tagged chunks in a
 * decoded image and turns those of the opposite byte order around in place. The block functions
 * put prefix, patch text and encoded section together and read the section back. The last test
 * runs real parameter storage through all three.
 */
#include "ParaManTestSupport.h"
#include "Patch/HB_StateBlock.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

// The buffer gets the coder's upper bound for this image size, and the returned length then cuts
// off the unused rest.
std::string encode(const std::vector<uint8_t>& image)
{
    std::string text(static_cast<size_t>(encodedSectionBound(static_cast<int32_t>(image.size()))), '\0');
    const int32_t n = encodeBinarySection(text.data(), image.data(), static_cast<int32_t>(image.size()));
    text.resize(static_cast<size_t>(n));
    return text;
}

// The encoder breaks its text into lines, so header offsets and item strings can be compared only
// once the line feeds are gone.
std::string withoutLineFeeds(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return text;
}

// The data items: between the header's "!" and the "=".
std::string dataItems(const std::string& encoded)
{
    const std::string flat = withoutLineFeeds(encoded);
    const size_t bang = flat.find('!');
    return flat.substr(bang + 1, flat.find('=') - bang - 1);
}

// The vector is not resized here, so the caller must give it room for maxBytes. The limit is
// passed apart from the vector's size, which lets a test set it lower and look for writes beyond
// it.
bool decodeInto(std::vector<uint8_t>& out, const std::string& text, int32_t maxBytes)
{
    return decodeBinarySection(out.data(), text.data(), static_cast<int32_t>(text.size()), maxBytes);
}

// Appends the word in the machine's own byte order, which is how the chunk header is read back
// with memcpy.
void appendWord(std::vector<uint8_t>& image, uint32_t w)
{
    uint8_t b[4];
    std::memcpy(b, &w, 4);
    image.insert(image.end(), b, b + 4);
}

// Writes a 16-byte header (tag, payload size, minimum and default as float bits) and then the
// payload, 16 + size bytes in all. Payload bytes count up from fill and wrap after 255.
void appendChunk(std::vector<uint8_t>& image, uint32_t tag, int32_t size, uint8_t fill)
{
    appendWord(image, tag);
    appendWord(image, static_cast<uint32_t>(size));
    appendWord(image, 0x3f000000); // 0.5f
    appendWord(image, 0x3f800000); // 1.0f
    for (int32_t i = 0; i < size; ++i)
        image.push_back(static_cast<uint8_t>(fill + i));
}

// A fixed seed gives the same bytes on every run. A small range such as 3 yields only 0, 1 and 2,
// so short repeats are frequent.
std::vector<uint8_t> randomBytes(size_t n, uint32_t seed, int range)
{
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v)
        b = static_cast<uint8_t>(gen() % static_cast<uint32_t>(range));
    return v;
}

// Five records of 16 + 300 + 12 + 1 = 329 bytes, 1645 in all. The odd length puts the tags at
// offsets 0, 329, 658 and so on, so they fall on all four alignments. The headers announce size 0
// although 313 bytes follow, so this is input for the coder and not a chain of chunks to walk.
std::vector<uint8_t> curveImage()
{
    std::vector<uint8_t> image;
    for (int k = 0; k < 5; ++k)
    {
        appendChunk(image, kPatchChunkTag, 0, 0);
        for (int i = 0; i < 300; ++i)
            image.push_back(0);
        appendWord(image, 0x3eaaaaab); // 1/3
        appendWord(image, 0x3f2aaaab); // 2/3
        appendWord(image, 0x40400000); // 3.0
        image.push_back(static_cast<uint8_t>(k));
    }
    return image;
}

} // namespace

TEST(PatchStateCoder, RoundTripsEveryKindOfImage)
{
    // The sizes include images shorter than a word (1 and 3 bytes) and lengths that leave a rest
    // after whole words (1001 and 4099).
    const std::vector<std::vector<uint8_t>> images = {
        {0x5c},
        {1, 2, 3},
        std::vector<uint8_t>(1000, 0),
        std::vector<uint8_t>(1001, 0xff),
        randomBytes(4099, 1, 256),
        randomBytes(2000, 2, 3),
        curveImage(),
    };
    for (const auto& image : images)
    {
        const std::string text = encode(image);
        // The filler 0xee makes a byte that the decoder skipped show up in the comparison, which
        // zeros would hide in the zero image.
        std::vector<uint8_t> back(image.size(), 0xee);
        ASSERT_TRUE(decodeInto(back, text, static_cast<int32_t>(image.size()))) << image.size();
        EXPECT_EQ(back, image);
        // Every line is 64 characters except the last.
        size_t start = 0;
        for (size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', start))
        {
            EXPECT_EQ(lf - start, 64u);
            start = lf + 1;
        }
        EXPECT_LE(text.size() - start, 64u);
    }
}

// After "?" come ten longs of eight letters with a separator each, in positions 1 to 90. Then 26
// bytes of two letters with a separator each follow from 91, and the last separator, at 168, is
// the "!" that opens the data.
TEST(PatchStateCoder, HeaderHoldsTenLongsAndTwentySixBytesAndChecksum)
{
    const std::string flat = withoutLineFeeds(encode(curveImage()));
    ASSERT_EQ(flat[0], '?');
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(flat[static_cast<size_t>(9 * k + 9)], ':') << k;
    // Byte k has its letters at 91 + 3k and 92 + 3k, so its separator is at 93 + 3k.
    for (int k = 0; k < 26; ++k)
        EXPECT_EQ(flat[static_cast<size_t>(91 + 3 * k + 2)], k < 25 ? ':' : '!') << k;
    // The tag is the most frequent word: the first reference long, in memory order "cbBH".
    EXPECT_EQ(flat.substr(1, 8), "gdgcecei");
    // The checksum adds up all characters before the "=", the "?" included, and is written as a
    // signed decimal. Line feeds don't count, so it is taken from the flattened text.
    uint32_t sum = 0;
    const size_t equals = flat.find('=');
    for (size_t i = 0; i < equals; ++i)
        sum += static_cast<uint8_t>(flat[i]);
    EXPECT_EQ(flat.substr(equals + 1), std::to_string(static_cast<int32_t>(sum)));
}

// In the items, q to z name the ten reference longs and A to Z the 26 reference bytes. A number
// behind a letter counts the further repeats, so "A250" is 251 zeros and "q2" is three equal
// longs. A byte without a letter is written as two letters of four bits each, counted from a: 0x5c
// is 5 and 12, thus "fm".
TEST(PatchStateCoder, WritesItemsAndRepeatCounts)
{
    std::vector<uint8_t> zeroRun; // ten filled reference longs, none zero, then 251 zeros
    // The words hold the bytes 1 to 40 without a repeat, so no word or byte stands out and the
    // longs get q to z in order of appearance.
    for (uint32_t k = 0; k < 10; ++k)
        appendWord(zeroRun, 0x04030201u + 0x04040404u * k);
    zeroRun.insert(zeroRun.end(), 251, 0);

    std::vector<uint8_t> threeLongs;
    for (int k = 0; k < 3; ++k)
        appendWord(threeLongs, 0x12345678);

    // Each value fills one word, so each letter is followed by 3 for the other three bytes. 0x5c
    // is the 27th value and finds the byte table full.
    std::vector<uint8_t> literal; // 1..26 as uniform words rank first; 0x5C has no letter
    for (uint8_t v = 1; v <= 26; ++v)
        literal.insert(literal.end(), 4, v);
    literal.push_back(0x5c);
    std::string literalItems;
    for (char c = 'A'; c <= 'Z'; ++c)
        literalItems += std::string(1, c) + "3";

    // No reference long is filled, so the zero word is one: a run of fives stops at it.
    std::vector<uint8_t> runIntoZeroLong(8, 5);
    runIntoZeroLong.insert(runIntoZeroLong.end(), 4, 0);

    const struct
    {
        std::vector<uint8_t> image;
        std::string items;
    } cases[] = {
        {zeroRun, "qrstuvwxyzA250"},
        {threeLongs, "q2"},
        {literal, literalItems + "fm"},
        {runIntoZeroLong, "B7q"},
    };
    for (const auto& c : cases)
    {
        const std::string text = encode(c.image);
        // Comparing the items fixes the written format itself, since a round trip alone would also
        // pass if encoder and decoder changed together.
        EXPECT_EQ(dataItems(text), c.items);
        std::vector<uint8_t> back(c.image.size());
        ASSERT_TRUE(decodeInto(back, text, static_cast<int32_t>(back.size())));
        EXPECT_EQ(back, c.image);
    }
}

TEST(PatchStateCoder, BlanksAndMovedLineBreaksChangeNothing)
{
    const std::vector<uint8_t> image = curveImage();
    std::string text = withoutLineFeeds(encode(image));
    // The offsets run from the end to the start so that an insertion doesn't shift the places
    // still to come. They hit the checksum's digits, the middle of the text, the byte table, a
    // reference long and the spot right behind the "?".
    for (size_t at : {text.size() - 2, text.size() / 2, size_t{120}, size_t{40}, size_t{1}})
        text.insert(at, at % 2 ? " \n\t" : "\r\n");
    std::vector<uint8_t> back(image.size());
    ASSERT_TRUE(decodeInto(back, text, static_cast<int32_t>(image.size())));
    EXPECT_EQ(back, image);
}

TEST(PatchStateCoder, DamagedTextFailsWithItsMessage)
{
    const std::vector<uint8_t> image = curveImage();
    const std::string good = withoutLineFeeds(encode(image));
    const size_t bang = good.find('!');
    const size_t equals = good.find('=');
    std::string changedLetter = good;
    // Both letters are valid items, so the text still has the right form and the checksum has to
    // catch the change.
    changedLetter[bang + 1] = changedLetter[bang + 1] == 'q' ? 'r' : 'q';
    std::string tooManyBytes = good;
    // A well-formed 27th byte goes in before the "!", one more than the table holds.
    tooManyBytes.insert(bang, ":aa");
    std::string tooManyLongs = good;
    // An eleventh long goes in front of the others, right behind the "?".
    tooManyLongs.insert(1, "aaaaaaab:");
    std::string badItem = good;
    badItem.insert(bang + 1, ":");

    // A checksum that matches a damaged text: recompute it over the changed part.
    auto resum = [](std::string text)
    {
        // Everything up to the "=" is kept and the number behind it is replaced, so callers may
        // append "=0" as a placeholder. Characters up to 32 are left out of the sum because blanks
        // don't count. With a matching sum the failure has to come from the damage itself, and the
        // expected message shows which check found it.
        const size_t eq = text.find('=');
        uint32_t sum = 0;
        for (size_t i = 0; i < eq; ++i)
            if (static_cast<uint8_t>(text[i]) > 32) sum += static_cast<uint8_t>(text[i]);
        return text.substr(0, eq + 1) + std::to_string(static_cast<int32_t>(sum));
    };
    // The cut header ends after 100 characters, inside the byte table and before any "!". The
    // repeat count of the last case has 20 digits and exceeds even 64 bits, so it must end at the
    // byte limit and not wrap to a small number.
    const struct
    {
        std::string name;
        std::string text;
        std::string message; // empty: no message
    } cases[] = {
        {"no start", good.substr(1), ""},
        {"no end", good.substr(0, equals), ""},
        {"changed letter", changedLetter, "Checksum mismatch: "},
        {"checksum cut short", good.substr(0, good.size() - 2), ""},
        {"header cut short", resum(good.substr(0, 100) + "=0"), "reached EOF too early!"},
        {"27 reference bytes", resum(tooManyBytes), "more than 26 reference bytes!"},
        {"11 reference longs", resum(tooManyLongs), "more than 10 reference longs!"},
        {"bad item", resum(badItem), "BUG! - Number identifier omitted by previous action"},
        {"repeat bomb", resum(good.substr(0, bang + 1) + "A99999999999999999999=0"),
         "BUG! - bytesExpanded > maxBytes"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        std::vector<uint8_t> back(image.size(), 0xee);
        EXPECT_FALSE(decodeInto(back, c.text, static_cast<int32_t>(image.size()))) << c.name;
        // The same text must also fail when there is no destination.
        EXPECT_FALSE(decodeBinarySection(nullptr, c.text.data(), static_cast<int32_t>(c.text.size()),
                                         static_cast<int32_t>(image.size())))
            << c.name;
        if (!c.message.empty())
        {
            EXPECT_TRUE(log.contains(c.message)) << c.name << ": " << log.text();
        }
    }
}

TEST(PatchStateCoder, NeverWritesBeyondMaxBytes)
{
    const std::vector<uint8_t> image = curveImage();
    const std::string text = encode(image);
    // The limits stop the decoder before the first byte, inside a word, just behind a 16-byte
    // header and one byte short of the whole image.
    for (int32_t maxBytes : {0, 1, 17, static_cast<int32_t>(image.size()) - 1})
    {
        LogCapture log;
        // Eight extra bytes stand behind the image so that an overrun lands in the vector and is
        // seen.
        std::vector<uint8_t> back(image.size() + 8, 0xee);
        EXPECT_FALSE(decodeInto(back, text, maxBytes)) << maxBytes;
        EXPECT_TRUE(log.contains("BUG! - bytesExpanded > maxBytes")) << maxBytes;
        // Only bytes from the limit on must keep the filler; what a failed decode left below it
        // isn't checked.
        for (size_t i = static_cast<size_t>(maxBytes); i < back.size(); ++i)
            ASSERT_EQ(back[i], 0xee) << maxBytes;
    }
    // A larger destination takes the image and leaves the rest as it was.
    std::vector<uint8_t> back(image.size() + 8, 0xee);
    ASSERT_TRUE(decodeInto(back, text, static_cast<int32_t>(back.size())));
    EXPECT_TRUE(std::equal(image.begin(), image.end(), back.begin()));
    EXPECT_EQ(back.back(), 0xee);
}

// The chunks lie back to back: headers at 0, 24 and 52, payloads at 16, 40 and 68 with 8, 12 and 3
// bytes. The last size isn't a multiple of four, and nothing pads it.
TEST(PatchStateChunks, FindsChunksAndRepairsReversedOnes)
{
    std::vector<uint8_t> image;
    appendChunk(image, kPatchChunkTag, 8, 1);
    // A chunk of 12 payload bytes written in the opposite byte order.
    appendWord(image, kPatchChunkTagReversed);
    // 0x0c000000 read in the opposite byte order is 12; the next two words are 0.5f and 1.0f
    // reversed in the same way.
    appendWord(image, 0x0c000000);
    appendWord(image, 0x0000003f);
    appendWord(image, 0x0000803f);
    for (uint8_t i = 0; i < 12; ++i)
        image.push_back(static_cast<uint8_t>(0x10 + i));
    appendChunk(image, kPatchChunkTag, 3, 0x20);

    int32_t size = -1;
    EXPECT_EQ(findBinaryChunk(image.data(), static_cast<int32_t>(image.size()), 0, &size, false),
              image.data() + 16);
    EXPECT_EQ(size, 8);
    // Finding the reversed chunk rewrites its header and payload in the image, so the header is
    // copied out only after this call.
    uint8_t* second = findBinaryChunk(image.data(), static_cast<int32_t>(image.size()), 1, &size, false);
    EXPECT_EQ(second, image.data() + 40);
    EXPECT_EQ(size, 12);
    HB_PatchChunkHeader header;
    std::memcpy(&header, image.data() + 24, sizeof(header));
    EXPECT_EQ(header.tag, kPatchChunkTag);
    EXPECT_EQ(header.size, 12);
    EXPECT_EQ(header.minimumBits, 0x3f000000u);
    EXPECT_EQ(header.defaultBits, 0x3f800000u);
    // The payload is turned around word by word: 10 11 12 13 becomes 13 12 11 10.
    const uint8_t reversedWord[4] = {0x13, 0x12, 0x11, 0x10};
    EXPECT_EQ(std::memcmp(second, reversedWord, 4), 0);
    // Chunk 2 can be reached only through the repaired size of chunk 1: 40 + 12 = 52 is its
    // header, 68 its payload.
    EXPECT_EQ(findBinaryChunk(image.data(), static_cast<int32_t>(image.size()), 2, &size, false),
              image.data() + 68);
    EXPECT_EQ(size, 3);
}

TEST(PatchStateChunks, DamagedImagesGiveNoChunk)
{
    // Two chunks of 16 + 4 = 20 bytes, so the second header starts at 20 and the image ends at 40.
    std::vector<uint8_t> good;
    appendChunk(good, kPatchChunkTag, 4, 1);
    appendChunk(good, kPatchChunkTag, 4, 1);
    std::vector<uint8_t> wrongTag = good;
    // Byte 20 is the first byte of the second chunk's tag, so chunk 0 stays intact.
    wrongTag[20] = 'X';
    std::vector<uint8_t> hugeSize = good;
    // Bytes 4 to 7 hold the first chunk's size. With 0xff and 0x7f it becomes 0x7f0000ff, far
    // beyond the 40 bytes; 0x80 in the top byte makes it negative.
    hugeSize[4] = 0xff;
    hugeSize[7] = 0x7f;
    std::vector<uint8_t> negativeSize = good;
    negativeSize[7] = 0x80;
    const struct
    {
        std::string name;
        std::vector<uint8_t> image;
        int32_t length;
        int32_t n;
        std::string message;
    } cases[] = {
        {"wrong tag", wrongTag, 40, 1, "FOUND INVALID BINARY CHUNK #1"},
        {"size beyond the image", hugeSize, 40, 0, "FOUND INVALID BINARY CHUNK #0"},
        {"negative size", negativeSize, 40, 0, "FOUND INVALID BINARY CHUNK #0"},
        {"truncated payload", good, 38, 1, "FOUND INVALID BINARY CHUNK #1"},
        {"truncated header", good, 30, 1, "FOUND INVALID BINARY CHUNK #1"},
        {"past the last chunk", good, 40, 2, "FOUND INVALID BINARY CHUNK #2"},
        {"negative index", good, 40, -1, ""},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        // The finder may change the image, so it gets a copy. The 99 in size shows that a failure
        // resets it to 0.
        std::vector<uint8_t> image = c.image;
        int32_t size = 99;
        EXPECT_EQ(findBinaryChunk(image.data(), c.length, c.n, &size, false), nullptr) << c.name;
        EXPECT_EQ(size, 0) << c.name;
        if (!c.message.empty())
        {
            EXPECT_TRUE(log.contains(c.message)) << c.name << ": " << log.text();
        }
    }
    LogCapture log;
    int32_t size = 99;
    EXPECT_EQ(findBinaryChunk(nullptr, 40, 0, &size, false), nullptr);
    EXPECT_TRUE(log.contains("Binary Chunks are NULL!"));
}

// The prefix and its line feed, the text and a terminator are rounded up to a multiple of four,
// and the section starts one byte before that boundary. For "Program 1" and "#AM=x\n" that is 10 +
// 6 + 1 = 17, rounded to 20: three line feeds fill 16 to 18 and the section starts at 19. The last
// case needs 7 + 1 = 8 and gets no padding.
TEST(PatchStateBlock, LaysOutPrefixTextPaddingAndSection)
{
    const std::string header = "\n\n// Section for ugly compressed binary Data\n// DON'T TOUCH THIS\n\n$$$$";
    const std::vector<uint8_t> image = curveImage();
    const struct
    {
        const char* prefix;
        std::string text;
    } cases[] = {{nullptr, "#AM=x\n"}, {"Program 1", "#AM=x\n"}, {"P", "abc"}, {nullptr, "abcd\n\n\n"}};
    for (const auto& c : cases)
    {
        const int32_t p = c.prefix ? static_cast<int32_t>(std::strlen(c.prefix)) + 1 : 0;
        const int32_t t = static_cast<int32_t>(c.text.size());
        const int32_t cc = (p + t + 1 + 3) / 4 * 4;
        std::vector<char> block;
        const int32_t size = assembleStateBlock(block, c.prefix, c.text.data(), t, image.data(),
                                                static_cast<int32_t>(image.size()));
        ASSERT_EQ(static_cast<int32_t>(block.size()), size);
        const std::string s(block.begin(), block.end());
        if (c.prefix)
        {
            EXPECT_EQ(s.substr(0, static_cast<size_t>(p)), std::string(c.prefix) + "\n");
        }
        EXPECT_EQ(s.substr(static_cast<size_t>(p), static_cast<size_t>(t)), c.text);
        EXPECT_EQ(s.substr(static_cast<size_t>(p + t), static_cast<size_t>(cc - 1 - p - t)),
                  std::string(static_cast<size_t>(cc - 1 - p - t), '\n'));
        const std::string sectionHead = header + std::to_string(image.size()) + "\n";
        ASSERT_EQ(s.substr(static_cast<size_t>(cc - 1), sectionHead.size()), sectionHead);
        const std::string encoded = encode(image);
        EXPECT_EQ(s.substr(static_cast<size_t>(cc - 1) + sectionHead.size(), encoded.size()), encoded);
        // The section starts at cc - 1, so a line feed, the terminator and one further byte behind
        // the encoded text bring the total to cc plus the section plus 2.
        EXPECT_EQ(size, cc + static_cast<int32_t>(sectionHead.size() + encoded.size()) + 2);
        EXPECT_EQ(block[static_cast<size_t>(size - 3)], '\n');
        EXPECT_EQ(block[static_cast<size_t>(size - 2)], '\0');

        // The vector starts empty; readBinarySection sizes it from the number behind the "$$$$".
        std::vector<uint8_t> back;
        ASSERT_TRUE(readBinarySection(block.data(), size, back));
        EXPECT_EQ(back, image);
    }
}

TEST(PatchStateBlock, WithoutImageHasNoSection)
{
    std::vector<char> block;
    // Five bytes for "Name" and its line feed, six of text and one terminator make 12; without an
    // image there is no padding and no further byte.
    EXPECT_EQ(assembleStateBlock(block, "Name", "#AM=x\n", 6, nullptr, 0), 12);
    // The explicit length keeps the terminator in the expected string, which would otherwise end
    // before it.
    EXPECT_EQ(std::string(block.begin(), block.end()), std::string("Name\n#AM=x\n\0", 12));
    std::vector<uint8_t> image;
    EXPECT_FALSE(readBinarySection(block.data(), 12, image));
}

TEST(PatchStateBlock, DamagedBlocksFailCleanly)
{
    const std::vector<uint8_t> image = curveImage();
    std::vector<char> block;
    const int32_t size =
        assembleStateBlock(block, nullptr, "#AM=x\n", 6, image.data(), static_cast<int32_t>(image.size()));
    const std::string good(block.begin(), block.begin() + size);
    const size_t marker = good.find("$$$$");
    const size_t sizeEnd = good.find('\n', marker);
    // Replaces only the digits between "$$$$" and the next line feed, so the encoded data behind
    // them stays intact.
    auto announce = [&](const std::string& number)
    { return good.substr(0, marker + 4) + number + good.substr(sizeEnd); };
    const struct
    {
        std::string name;
        std::string block;
        std::string message;
    } cases[] = {
        {"truncated", good.substr(0, good.size() / 2), ""},
        {"cut after the marker", good.substr(0, marker + 4), "binary section size out of range"},
        {"oversized", announce("999999999999"), "binary section size out of range"},
        {"zero size", announce("0"), "binary section size out of range"},
        {"announces less than it holds", announce(std::to_string(image.size() - 1)), "BUG! - bytesExpanded"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        std::vector<uint8_t> back;
        const bool ok = readBinarySection(c.block.data(), static_cast<int32_t>(c.block.size()), back);
        EXPECT_FALSE(ok) << c.name;
        // The result must be empty even where decoding had already begun.
        EXPECT_TRUE(back.empty()) << c.name;
        if (!c.message.empty())
        {
            EXPECT_TRUE(log.contains(c.message)) << c.name << ": " << log.text();
        }
    }
}

TEST(PatchStateBlock, ParameterManagerChunksSurviveTheBlock)
{
    paramantest::Rig rig({HB_parameter("Blob", "Blob", 0x104, kUnitGeneric, 0, 256, 0),
                          HB_parameter("Text4", "Text4", 0x604, kUnitGeneric, 0, 4, 0)});
    static uint8_t blob[256];
    static uint8_t text[4] = {'a', 'b', 'c', 0};
    // 200 zeros followed by the values 200 to 255 give the coder one long run and then bytes that
    // don't repeat.
    for (int i = 0; i < 256; ++i)
        blob[i] = static_cast<uint8_t>(i < 200 ? 0 : i);
    const uint8_t* values[] = {blob, text};
    for (int32_t k = 0; k < 2; ++k)
    {
        rig.paraMan->setParameterStorage(rig.id(k), const_cast<uint8_t*>(values[k]));
        const_cast<HB_parameter*>(rig.paraMan->getParameterRecord(rig.id(k)))->flags |=
            kParamFlagClearedOnPresetLoad;
    }
    std::vector<uint8_t> image(1024);
    const int32_t imageSize = rig.paraMan->writeBinaryChunks(image.data(), 1024);
    // Each parameter adds a 16-byte header to its payload, with no padding between the chunks: 272
    // + 20 = 292.
    ASSERT_EQ(imageSize, 16 + 256 + 16 + 4);

    std::vector<char> block;
    const int32_t size = assembleStateBlock(block, nullptr, "#AM=x\n", 6, image.data(), imageSize);
    std::vector<uint8_t> back;
    ASSERT_TRUE(readBinarySection(block.data(), size, back));
    ASSERT_EQ(back.size(), static_cast<size_t>(imageSize));
    EXPECT_TRUE(std::equal(back.begin(), back.end(), image.begin()));
    const int32_t sizes[] = {256, 4};
    // Chunk k belongs to parameter k, because the manager writes the chunks in the order of the
    // parameter list.
    for (int32_t k = 0; k < 2; ++k)
    {
        int32_t chunkSize = 0;
        const uint8_t* payload =
            findBinaryChunk(back.data(), static_cast<int32_t>(back.size()), k, &chunkSize, k == 1);
        ASSERT_NE(payload, nullptr) << k;
        ASSERT_EQ(chunkSize, sizes[k]);
        EXPECT_EQ(std::memcmp(payload, values[k], static_cast<size_t>(chunkSize)), 0) << k;
    }
}

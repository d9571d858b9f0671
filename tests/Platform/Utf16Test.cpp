// The UTF-16 / UTF-8 converter: pairs, unpaired surrogates, invalid and cut UTF-8, limits.

#include "Platform/text/Utf16.h"

#include <gtest/gtest.h>

#include <string>
#include <utf8.h>

// Both limits cut without leaving half a character. With 2 units, "a" plus a pair gives "a" and
// the replacement character EF BF BD, as the trail lies beyond the limit. With 3 bytes, "a" plus
// the three-byte euro sign gives just "a", since both need 4.
TEST(Utf16, ToUtf8ReplacesUnpairedSurrogatesAndStopsAtZeroOrLimit)
{
    const struct
    {
        const char* name;
        std::u16string units;
        // Counted in UTF-16 units, so a pair uses two.
        size_t maxUnits;
        size_t maxBytes;
        std::string utf8;
    } cases[] = {
        {"empty", u"", 16, 64, ""},
        {"one of each length", u"A\u00E9\u20AC\U0001F600", 16, 64, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"lone lead at the end", std::u16string(u"a\xD83D", 2), 16, 64, "a\xEF\xBF\xBD"},
        {"lone trail", std::u16string(u"\xDE00z", 2), 16, 64, "\xEF\xBF\xBDz"},
        {"lead before a letter", std::u16string(u"\xD83Dz", 2), 16, 64, "\xEF\xBF\xBDz"},
        {"two leads", std::u16string(u"\xD83D\xD83D", 2), 16, 64, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"stops at a zero unit", std::u16string(u"ab\0cd", 5), 16, 64, "ab"},
        {"unit limit splits a pair", u"a\U0001F600", 2, 64, "a\xEF\xBF\xBD"},
        {"unit limit", u"abcdef", 3, 64, "abc"},
        {"byte limit cuts before a character", u"a\u20AC", 16, 3, "a"},
        {"byte limit fits exactly", u"a\u20AC", 16, 4, "a\xE2\x82\xAC"},
        {"byte limit before a pair", u"ab\U0001F600", 16, 5, "ab"},
    };
    for (const auto& c : cases)
    {
        // Most rows are far shorter than their limit of 16 units, so the zero added here is what
        // ends the reading.
        std::u16string terminated = c.units;
        terminated.push_back(0);
        EXPECT_EQ(HB_Utf16::toUtf8(terminated.data(), c.maxUnits, c.maxBytes), c.utf8) << c.name;
    }
    EXPECT_EQ(HB_Utf16::toUtf8(nullptr, 16, 64), "");
}

TEST(Utf16, AppendUtf8TakesValidTextAndLeavesTheOutputAloneOnAFault)
{
    // The faulty rows each break one rule: C0 AF spells 2F in two bytes, ED B0 80 would be the
    // surrogate DC00, and F4 90 80 80 would be 110000, one past the highest code point.
    const struct
    {
        const char* name;
        std::string bytes;
        bool valid;
        std::u16string units;
    } cases[] = {
        {"empty", "", true, u""},
        {"ascii with a zero", std::string("a\0b", 3), true, std::u16string(u"a\0b", 3)},
        {"pair", "\xF0\x9F\x98\x80", true, u"\U0001F600"},
        {"highest", "\xF4\x8F\xBF\xBF", true, u"\U0010FFFF"},
        {"cut after the lead", "ab\xE2", false, u""},
        {"cut inside", "ab\xF0\x9F\x98", false, u""},
        {"stray continuation", "a\x80", false, u""},
        {"overlong", "\xC0\xAF", false, u""},
        {"encoded surrogate", "\xED\xB0\x80", false, u""},
        {"above the range", "\xF4\x90\x80\x80", false, u""},
        {"never a lead", "\xFE", false, u""},
    };
    for (const auto& c : cases)
    {
        // The "<" stands for text already in the output. After "ab" and a cut character it must
        // still be "<" and not "<ab", so the valid start is not kept either.
        std::u16string out = u"<";
        EXPECT_EQ(HB_Utf16::appendUtf8(c.bytes.data(), c.bytes.size(), out), c.valid) << c.name;
        EXPECT_EQ(out, u"<" + c.units) << c.name;
    }
}

TEST(Utf16, FromUtf8ThrowsAtAFault)
{
    EXPECT_EQ(HB_Utf16::fromUtf8("\xC3\xA9t\xC3\xA9"), u"\u00E9t\u00E9");
    // E2 82 is the start of a three-byte character; the valid "ab" before it does not prevent the
    // throw.
    EXPECT_THROW(HB_Utf16::fromUtf8("ab\xE2\x82"), utf8::exception);
}

TEST(Utf16, ReadPairsOnlyWholeSurrogatePairs)
{
    // 10000 + (3D << 10) + 200, all hexadecimal, gives 1F600.
    const char16_t pair[] = {0xD83D, 0xDE00};
    const HB_Utf16::Character whole = HB_Utf16::read(pair, 2);
    EXPECT_EQ(whole.codePoint, 0x1F600u);
    EXPECT_EQ(whole.units, 2u);
    EXPECT_TRUE(whole.paired);
    // A count of 1 hides the trail, so the lead is read as a single unpaired unit.
    const HB_Utf16::Character half = HB_Utf16::read(pair, 1);
    EXPECT_EQ(half.units, 1u);
    EXPECT_FALSE(half.paired);
    char bytes[4];
    // An unpaired half encodes to no bytes here, whereas toUtf8 puts a replacement character in
    // its place.
    EXPECT_EQ(HB_Utf16::encodeUtf8(half, bytes), 0);
    EXPECT_EQ(HB_Utf16::encodeUtf8(whole, bytes), 4);
}

TEST(Utf16, EncodesCodePointsAndRefusesWhatUtf8CannotHold)
{
    // The values sit on both sides of each change in length, such as 7F and 80, then at the ends
    // of the surrogate range and just above 10FFFF.
    const struct
    {
        uint32_t codePoint;
        std::string utf8;
    } cases[] = {{0x41, "A"},
                 {0x7F, "\x7F"},
                 {0x80, "\xC2\x80"},
                 {0x7FF, "\xDF\xBF"},
                 {0x800, "\xE0\xA0\x80"},
                 {0xFFFF, "\xEF\xBF\xBF"},
                 {0x10000, "\xF0\x90\x80\x80"},
                 {0x10FFFF, "\xF4\x8F\xBF\xBF"},
                 {0xD800, ""},
                 {0xDFFF, ""},
                 {0x110000, ""}};
    for (const auto& c : cases)
    {
        char bytes[4];
        const int n = HB_Utf16::encodeUtf8(c.codePoint, bytes);
        // The returned length sets the string's size, so no terminator is expected and a refused
        // code point compares as empty.
        EXPECT_EQ(std::string(bytes, static_cast<size_t>(n)), c.utf8) << std::hex << c.codePoint;
    }
}

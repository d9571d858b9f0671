/*
 * The text helpers are run over tables of inputs and exact results, from reading lines and
 * escaping to searching, editing, splitting and UTF-8. Many of them work on raw character buffers,
 * so the tests also look at return values, at the byte after the terminator and at null arguments.
 * Functions that edit in place get a fresh copy of the table's text. One shared list of malformed
 * UTF-8 goes to several functions because they answer it differently: some throw, some return an
 * empty text and one answers false.
 */
#include "Core/Text/HB_STD_Text.h"
#include "Core/Format/HB_CodePages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utf8.h>

using namespace std::string_literals;

namespace
{

constexpr const char* kAcuteE = "e\xCC\x81";      // e + U+0301 combining acute accent
constexpr const char* kPrecomposedE = "\xC3\xA9"; // U+00E9
// The euro sign U+20AC takes three bytes in UTF-8, and single bytes in the code pages below must
// turn into it.
constexpr const char* kEuro = "\xE2\x82\xAC";

// Invalid UTF-8 and encoded code points that UTF-8 may not carry.
const char* const kInvalidUtf8[] = {
    "ab\xC3",           // truncated two-byte sequence at the end
    "\xE2\x82x",        // truncated three-byte sequence before another character
    "\xC0\x80",         // overlong zero
    "\xE0\x80\xAF",     // overlong slash
    "a\xFF",            // byte that never occurs in UTF-8
    "\x80",             // lone continuation byte
    "\xED\xA0\x80",     // surrogate U+D800
    "\xF4\x90\x80\x80", // U+110000, above the last code point
};

// One call of readLine: its return value and the text it left in the buffer. The defaulted
// comparison lets whole vectors be compared at once.
struct ReadLine
{
    int result;
    std::string line;
    bool operator==(const ReadLine&) const = default;
};

// GoogleTest finds this function through the argument's namespace and uses it to show readable
// lines when a comparison fails.
void PrintTo(const ReadLine& line, std::ostream* out)
{
    *out << line.result << ":\"" << line.line << '"';
}

// The buffer has one character more than maxChars for the terminator. Reading stops at 0, which
// works because an empty line still returns 1.
std::vector<ReadLine> readAll(HB_STD::LineReader& reader, int maxChars)
{
    std::vector<ReadLine> lines;
    std::vector<char> buffer(static_cast<size_t>(maxChars) + 1);
    for (int result; (result = reader.readLine(buffer.data(), maxChars)) != 0;)
        lines.push_back({result, buffer.data()});
    return lines;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Line reader

TEST(TextLineReader, ReadsLinesAsTheTextLaysThemOut)
{
    struct Case
    {
        const char* text;
        bool skip;
        std::vector<ReadLine> lines;
    };
    const Case cases[] = {
        {"  abc// comment\ndef", true, {{4, "abc"}, {4, "def"}}},
        {"x/*c*/y", true, {{2, "x"}, {2, "y"}}},
        {"/*c*/abc", true, {{1, ""}, {4, "abc"}}},
        {"a/*one\ntwo*/b\nc", true, {{2, "a"}, {2, "b"}, {2, "c"}}},
        {"a/* never closed\nmore", true, {{2, "a"}}},
        {"a/**/b\nc", true, {{2, "a"}, {2, "b"}, {2, "c"}}}, // an empty block comment closes itself
        {"a/*/b*/c", true, {{2, "a"}, {2, "c"}}},            // "/*/" does not close
        {"a\r\nb", false, {{2, "a"}, {1, ""}, {2, "b"}}},
        {"a\n\nb\n", false, {{2, "a"}, {1, ""}, {2, "b"}}},
        {"  // kept\n /* kept */", false, {{10, "  // kept"}, {12, " /* kept */"}}},
        {" \t x \t", true, {{4, "x \t"}}},
        {"   ", true, {}},
        {"", true, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        HB_STD::LineReader reader(c.text, c.skip);
        EXPECT_EQ(readAll(reader, 64), c.lines);
    }
}

TEST(TextLineReader, CountsLinesAndTheLineFeedsInsideComments)
{
    HB_STD::LineReader reader("x/*1\n2\n*/y\nz", true);
    EXPECT_EQ(reader.getLineCount(), 4);
    char buffer[16];
    // The first read passes the line feeds in the comment as well as ending its own line, so the
    // counter starts at 3. The break made by the comment counts as a line too, and the last value,
    // 5, is above the line count of 4.
    const int expectedLinesRead[] = {3, 4, 5};
    for (int expected : expectedLinesRead)
    {
        ASSERT_NE(reader.readLine(buffer, 15), 0);
        EXPECT_EQ(reader.getLinesRead(), expected);
    }
    EXPECT_EQ(reader.readLine(buffer, 15), 0);
}

TEST(TextLineReader, StoresAtMostMaxCharsAndPassesOverTheRest)
{
    HB_STD::LineReader reader("0123456789\nnext", false);
    char buffer[8];
    memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(reader.readLine(buffer, 4), 5);
    EXPECT_STREQ(buffer, "0123");
    // Four characters and the terminator fill indexes 0 to 4, so index 5 must keep its mark.
    EXPECT_EQ(buffer[5], '#'); // nothing written after the terminator
    EXPECT_EQ(reader.readLine(buffer, 4), 5);
    EXPECT_STREQ(buffer, "next");
    EXPECT_EQ(reader.readLine(buffer, 4), 0);
}

// The call returns 1 as for an empty line, not 0, so a loop that stops at 0 does not take it for
// the end of the text.
TEST(TextLineReader, NonPositiveMaxCharsStoresOnlyTheTerminator)
{
    for (int maxChars : {0, -5})
    {
        HB_STD::LineReader reader("abc\nd", false);
        char buffer[2] = {'#', '#'};
        EXPECT_EQ(reader.readLine(buffer, maxChars), 1);
        EXPECT_EQ(buffer[0], 0);
        EXPECT_EQ(buffer[1], '#');
    }
}

TEST(TextLineReader, NullTextOrBufferReadsNothing)
{
    char buffer[8];
    HB_STD::LineReader empty(nullptr, true);
    EXPECT_EQ(empty.readLine(buffer, 7), 0);
    // A null text counts as one line although no line can be read from it.
    EXPECT_EQ(empty.getLineCount(), 1);
    HB_STD::LineReader reader("abc", true);
    EXPECT_EQ(reader.readLine(nullptr, 7), 0);
    EXPECT_EQ(reader.readLine(buffer, 7), 4); // the null buffer consumed nothing
}

// ---------------------------------------------------------------------------------------------
// Escapes

TEST(TextEscapes, RoundTripKeepsTabsQuotesAndBackslashes)
{
    const std::string text = "a\tb\"c'd\\e";
    const std::string escaped = HB_STD::escapeString(text);
    EXPECT_EQ(escaped, "a\\tb\\\"c\\'d\\\\e");
    std::string inPlace = escaped;
    // The decoded text overwrites the escaped one, which is longer here, and the caller gets its
    // own pointer back.
    EXPECT_EQ(HB_STD::unescapeString(inPlace.data()), inPlace.data());
    EXPECT_STREQ(inPlace.c_str(), text.c_str());
    EXPECT_EQ(HB_STD::unescapeToString(escaped.data(), escaped.size()), text);
}

TEST(TextEscapes, LineBreaksComeBackAsCarriageReturns)
{
    // Escaping still tells the two kinds of line break apart; the difference is lost only on the
    // way back.
    EXPECT_EQ(HB_STD::escapeString("a\nb\rc"), "a\\nb\\rc");

    struct Case
    {
        const char* escaped;
        const char* inPlace;  // unescapeString
        const char* toString; // unescapeToString
    };
    // A line feed next to a carriage return merges with it into one carriage return, in either
    // order, while two line feeds stay two. The functions differ on an unknown escape: for "\\q"
    // unescapeString keeps both characters, and unescapeToString keeps the backslash but drops the
    // q.
    const Case cases[] = {
        {"a\\nb", "a\rb", "a\rb"},   {"\\r\\n", "\r", "\r"},     {"\\n\\r", "\r", "\r"},
        {"\\n\\r\\n", "\r", "\r"},   {"\\n\\n", "\r\r", "\r\r"}, {"\\nx\\r", "\rx\r", "\rx\r"},
        {"\\\\n", "\\n", "\\n"},     {"\\q", "\\q", "\\"},       {"a\\q\\n", "a\\q\r", "a\\\r"},
        {"end\\", "end\\", "end\\"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.escaped);
        // unescapeString writes into its argument, so it gets a copy and the literal stays intact
        // for the second call.
        std::string text = c.escaped;
        EXPECT_STREQ(HB_STD::unescapeString(text.data()), c.inPlace);
        EXPECT_EQ(HB_STD::unescapeToString(c.escaped, strlen(c.escaped)), c.toString);
    }
}

TEST(TextEscapes, UnescapeToStringStaysWithinItsLength)
{
    // Four characters cover a, b, the backslash and the t, so the escape is complete and "cd" is
    // not read.
    EXPECT_EQ(HB_STD::unescapeToString("ab\\tcd", 4), "ab\t");
    EXPECT_EQ(HB_STD::unescapeToString("a\\t", 2), "a\\"); // the backslash is last within the length
    const char withZero[] = {'a', 'b', 0, 'c', 'd'};
    // A zero byte ends the text even when the given length goes on.
    EXPECT_EQ(HB_STD::unescapeToString(withZero, sizeof withZero), "ab");
    EXPECT_EQ(HB_STD::unescapeToString(nullptr, 5), "");
    EXPECT_EQ(HB_STD::unescapeString(nullptr), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Searching and editing

TEST(TextSearch, IndexOf)
{
    struct Case
    {
        const char* needle;
        const char* text;
        int index;
    };
    // An empty needle is not found, where strstr would report a match at the start. For "bcx" in
    // "abcbcx" the try at 1 fails on its third character, and the search must go on to find 3.
    const Case cases[] = {
        {"bc", "abcbc", 1}, {"", "abc", -1},      {"abcd", "abc", -1}, {"x", "abc", -1},   {"abc", "abc", 0},
        {"c", "abc", 2},    {"bcx", "abcbcx", 3}, {"a", "", -1},       {nullptr, "a", -1}, {"a", nullptr, -1},
    };
    for (const Case& c : cases)
    {
        // Building a std::string from a null pointer is undefined, so the trace puts a placeholder
        // there.
        SCOPED_TRACE(std::string(c.needle ? c.needle : "(null)") + " in " + (c.text ? c.text : "(null)"));
        EXPECT_EQ(HB_STD::indexOf(c.needle, c.text), c.index);
    }
}

TEST(TextSearch, FuzzyMatchScoresAbbreviations)
{
    struct Case
    {
        const char* text;
        const char* pattern;
        int score;
    };
    // Pattern letters must appear in order, whatever their case: "sfb" fails because no b follows
    // the F. The score is not a plain count of letters, as "ATK" gives 5. An empty pattern gives 0
    // on a real text but 1 on an empty one, and null counts as empty.
    const Case cases[] = {
        {"SubFilter", "sbf", 3},
        {"SubFilter", "S", 1},
        {"SubFilter", "", 0},
        {"", "", 1},
        {"SubFilter", "fs", 0},
        {"SubFilter", "sfb", 0},
        {"a", "ab", 0},
        {"Attack", "ATK", 5},
        {"", "a", 0},
        {nullptr, nullptr, 1},
        {"Attack", nullptr, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.text ? c.text : "(null)") + " / " + (c.pattern ? c.pattern : "(null)"));
        EXPECT_EQ(HB_STD::fuzzyMatch(c.text, c.pattern), c.score);
    }
}

TEST(TextSearch, FileNameOfPointsIntoThePath)
{
    struct Case
    {
        const char* path;
        size_t offset;
    };
    // Both kinds of slash separate, but one at the very start or the very end does not: "/abc"
    // stays whole, and "a/b/" gives "b/" with its slash.
    const Case cases[] = {
        {"/a/b.txt", 3}, {"folder/", 0}, {"/abc", 0}, {"", 0}, {"a\\b", 2}, {"name", 0}, {"a/b/", 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        // Pointers are compared, not texts, so the result must lie inside the caller's path and
        // lives only as long as that does.
        EXPECT_EQ(HB_STD::fileNameOf(c.path), c.path + c.offset);
    }
    EXPECT_STREQ(HB_STD::fileNameOf(nullptr), "");
}

TEST(TextEditing, StripExtension)
{
    // Forty characters are more than the 30 that are kept of a list item, which the last cases
    // rely on.
    const std::string longItem(40, 'x');
    struct Case
    {
        std::string name;
        std::string list;
        std::string expected;
    };
    // Case matters, and at most one extension is removed: "Lead.tar.gz" with "gz,tar" loses "gz"
    // but keeps "tar". The dot must be there too, so "Leadtxt" stays.
    const Case cases[] = {
        {"Lead.txt", "ini,txt", "Lead"},
        {"Lead.TXT", "ini,txt", "Lead.TXT"},
        {"Lead.tar.gz", "gz,tar", "Lead.tar"},
        {"Leadtxt", "txt", "Leadtxt"},
        {"txt", "txt", "txt"}, // the extension must be shorter than the name
        {".txt", "txt", ""},
        {"a.b.txt", "b.txt", "a"},
        {"Lead.txt", "", "Lead.txt"},
        {"Lead.", "txt,", "Lead."},              // a trailing comma adds no empty item
        {"Lead.txt", "ini,,txt", "Lead.txt"},    // after an empty item the rest ",txt" is one item
        {"Lead.txt", longItem + ",txt", "Lead"}, // a long item is cut; the next one still counts
        {"a." + longItem, longItem, "a." + longItem},
        {"a." + std::string(30, 'x'), longItem, "a"}, // the cut item is the first 30 characters
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name + " / " + c.list);
        std::string name = c.name;
        HB_STD::stripExtension(name.data(), c.list.c_str());
        EXPECT_STREQ(name.c_str(), c.expected.c_str());
    }
    char name[] = "Lead.txt";
    // A null list or a null name makes the call do nothing, so the name below is still whole.
    HB_STD::stripExtension(name, nullptr);
    HB_STD::stripExtension(nullptr, "txt");
    EXPECT_STREQ(name, "Lead.txt");
}

TEST(TextEditing, ReplaceCharsAndAsciiCase)
{
    char text[] = "a b:c";
    // The return value counts the replaced characters, here the blank and the colon.
    EXPECT_EQ(HB_STD::replaceChars(text, " :", '_'), 2);
    EXPECT_STREQ(text, "a_b_c");
    char empty[] = "";
    EXPECT_EQ(HB_STD::replaceChars(empty, " ", '_'), 0);
    EXPECT_EQ(HB_STD::replaceChars(text, "", '_'), 0);
    EXPECT_EQ(HB_STD::replaceChars(nullptr, " ", '_'), 0);

    EXPECT_EQ(HB_STD::toUpper('q'), 'Q');
    // The characters just outside a to z and A to Z would reveal a range that is off by one, and
    // 0xE9 one that goes beyond ASCII.
    for (char unchanged : {'Q', '`', '{', '@', '[', '7', '\xE9'})
        EXPECT_EQ(HB_STD::toUpper(unchanged), unchanged);

    std::string mixed = "aZ9{\xC3\xA9}";
    EXPECT_EQ(HB_STD::makeUpper(mixed.data()), mixed.data());
    EXPECT_EQ(mixed, "AZ9{\xC3\xA9}"); // bytes above ASCII stay as they are
    EXPECT_EQ(HB_STD::makeLower(mixed.data()), mixed.data());
    EXPECT_EQ(mixed, "az9{\xC3\xA9}");
    EXPECT_EQ(HB_STD::makeUpper(nullptr), nullptr);
    EXPECT_EQ(HB_STD::makeLower(nullptr), nullptr);
}

TEST(TextEditing, ShortenMiddleWritesAtMostNCharacters)
{
    const char* source = "abcdefghijklmnopqrst"; // 20 characters
    struct Case
    {
        int n;
        const char* expected;
    };
    // From 8 on, the head gets n / 2 characters, the dots 3 and the tail the rest: 11 gives 5 + 3
    // + 3 and 8 gives 4 + 3 + 1. A smaller n just cuts the text, without dots. When the source
    // fits into n, as with 20 and 25, it is copied whole.
    const Case cases[] = {
        {10, "abcde...st"},
        {11, "abcde...rst"},
        {8, "abcd...t"},
        {9, "abcd...st"},
        {7, "abcdefg"},
        {1, "a"},
        {19, "abcdefghi...nopqrst"},
        {20, "abcdefghijklmnopqrst"},
        {25, "abcdefghijklmnopqrst"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.n);
        // n does not count the terminator, so a target needs n + 1 characters; 32 is enough for
        // the largest case.
        char target[32];
        memset(target, '#', sizeof target);
        const int written = HB_STD::shortenMiddle(target, source, c.n);
        EXPECT_STREQ(target, c.expected);
        EXPECT_EQ(written, static_cast<int>(strlen(c.expected)));
        EXPECT_LE(written, c.n);
        EXPECT_EQ(target[written + 1], '#'); // nothing after the terminator
    }
}

TEST(TextEditing, ShortenMiddleRefusesNothingToWrite)
{
    char target[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(HB_STD::shortenMiddle(target, "abc", 0), 0);
    EXPECT_EQ(HB_STD::shortenMiddle(target, "abc", -3), 0);
    // With n at 0 or below not even a terminator is written, so the target keeps its old content.
    // A null source, in contrast, leaves an empty text.
    EXPECT_EQ(target[0], '#');
    EXPECT_EQ(HB_STD::shortenMiddle(nullptr, "abc", 3), 0);
    EXPECT_EQ(HB_STD::shortenMiddle(target, nullptr, 3), 0);
    EXPECT_STREQ(target, "");
}

// ---------------------------------------------------------------------------------------------
// Lists

TEST(TextLists, Trim)
{
    struct Case
    {
        std::string text;
        bool allWhitespace;
        std::string expected;
    };
    // Without the flag only blanks and tabs are cut, so a line feed stops the trimming even when
    // blanks surround it. With the flag, line feeds and carriage returns go too, but other control
    // characters such as 0x01 stay.
    const Case cases[] = {
        {"  a b \t", false, "a b"},  {" \r\n a \n", true, "a"}, {" \n a", false, "\n a"},
        {"\x01 a ", true, "\x01 a"}, {"\t\n\r ", true, ""},     {"", true, ""},
        {"\t \t", false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HB_STD::trim(c.text, c.allWhitespace), c.expected);
    }
    const std::vector<std::string> list = {" a ", " \n ", "b"};
    // The second argument is the whitespace flag of trim and the third drops texts that are empty
    // after trimming. In the last call the middle text survives as "\n", because a line feed is
    // not cut there.
    EXPECT_EQ(HB_STD::trimEach(list, true, true), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(HB_STD::trimEach(list, true, false), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(HB_STD::trimEach(list, false, true), (std::vector<std::string>{"a", "\n", "b"}));
}

TEST(TextLists, Split)
{
    using List = std::vector<std::string>;
    struct Case
    {
        std::string text;
        char escape;
        bool skipEmpty;
        List pieces;
    };
    // An escaped separator does not split, and the escape character stays in the piece. An escaped
    // escape uses itself up, so the colon after it splits again. With 0 there is no escape
    // character. An empty text is one empty piece unless empty pieces are skipped.
    const Case cases[] = {
        {"a::b", 0, false, {"a", "", "b"}},
        {"a::b", 0, true, {"a", "b"}},
        {"a\\:b:c", '\\', false, {"a\\:b", "c"}},
        {"a\\\\:b", '\\', false, {"a\\\\", "b"}},
        {"a\\:b", 0, false, {"a\\", "b"}},
        {":a:", 0, false, {"", "a", ""}},
        {":a:", 0, true, {"a"}},
        {"", 0, false, {""}},
        {"", 0, true, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HB_STD::split(c.text, ':', c.escape, c.skipEmpty), c.pieces);
    }
}

// Pieces between matches: a leading or doubled separator leaves an empty piece, a trailing one
// none; longer matches and a text without a match.
TEST(TextLists, SplitByRegex)
{
    using List = std::vector<std::string>;
    struct Case
    {
        std::string text;
        std::string expression;
        List pieces;
    };
    // The ends are treated differently from split: a trailing separator leaves no empty piece
    // here, and an empty text gives no pieces at all.
    const Case cases[] = {
        {"", "[:]", {}},
        {"Bass", "[:]", {"Bass"}},
        {"Cat:Bass:Sub", "[:]", {"Cat", "Bass", "Sub"}},
        {":a::b:", "[:]", {"", "a", "", "b"}},
        {"main.presets", "[.]", {"main", "presets"}},
        {" a , b ", "[,]", {" a ", " b "}},
        {"x--y-z", "-+", {"x", "y", "z"}},
        {"abc", "x*", {"abc"}}, // empty matches separate nothing
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text + " / " + c.expression);
        EXPECT_EQ(HB_STD::splitByRegex(c.text, c.expression), c.pieces);
    }
}

// ---------------------------------------------------------------------------------------------
// UTF-8

TEST(TextUtf8, TruncateToGraphemesKeepsClustersWhole)
{
    const std::string text = "ab"s + kAcuteE; // 5 bytes, 3 clusters
    // Four regional indicators of 4 bytes each form two flags, so a cut may fall only after byte 8
    // or 16.
    const std::string flags = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
    struct Case
    {
        std::string text;
        size_t limit;
        std::string expected;
    };
    // The result must be shorter than the limit, not equal to it, which leaves room for a
    // terminator: the 5-byte text needs a limit of 6. With 5 the whole last cluster goes, since
    // dropping just the accent would change the letter.
    const Case cases[] = {
        {text, 6, text},    {text, 5, "ab"},
        {text, 4, "ab"},    {text, 3, "ab"},
        {text, 2, "a"},     {text, 1, ""},
        {text, 0, ""},      {"", 10, ""},
        {flags, 17, flags}, {flags, 16, flags.substr(0, 8)},
        {flags, 8, ""}, // flags pair up
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text + " / " + std::to_string(c.limit));
        EXPECT_EQ(HB_STD::truncateToGraphemes(c.text, c.limit), c.expected);
    }
}

TEST(TextUtf8, TruncateToGraphemesThrowsOnInvalidUtf8)
{
    for (const char* bad : kInvalidUtf8)
    {
        SCOPED_TRACE(bad);
        // The limit is far above the length of each text, so the exception comes from the
        // malformed bytes and not from cutting.
        EXPECT_THROW(HB_STD::truncateToGraphemes(bad, 100), utf8::exception);
    }
}

TEST(TextUtf8, NormalisationForms)
{
    // normalizeUtf8 takes accented letters apart and normalizeUtf8NFC joins them; text already in
    // the wanted form comes back unchanged.
    EXPECT_EQ(HB_STD::normalizeUtf8(kPrecomposedE), kAcuteE);
    EXPECT_EQ(HB_STD::normalizeUtf8(kAcuteE), kAcuteE);
    EXPECT_EQ(HB_STD::normalizeUtf8NFC(kAcuteE), kPrecomposedE);
    EXPECT_EQ(HB_STD::normalizeUtf8NFC("abc"), "abc");
    EXPECT_EQ(HB_STD::normalizeUtf8(""), "");
    EXPECT_EQ(HB_STD::normalizeUtf8(nullptr), "");
    EXPECT_EQ(HB_STD::normalizeUtf8NFC(nullptr), "");

    const std::string name = "x"s + kPrecomposedE; // decomposes to 4 bytes
    EXPECT_EQ(HB_STD::truncateUtf8(name, 5), "x"s + kAcuteE);
    // The limit applies to the decomposed form. The name has 3 bytes as given and would fit below
    // 4, but it grows to 4, so the accented letter is dropped.
    EXPECT_EQ(HB_STD::truncateUtf8(name, 4), "x");
}

// These functions do not throw, so a caller cannot tell malformed input from an empty text by the
// result alone.
TEST(TextUtf8, NormalisersGiveEmptyTextForInvalidUtf8)
{
    for (const char* bad : kInvalidUtf8)
    {
        SCOPED_TRACE(bad);
        EXPECT_EQ(HB_STD::normalizeUtf8(bad), "");
        EXPECT_EQ(HB_STD::normalizeUtf8NFC(bad), "");
        EXPECT_EQ(HB_STD::truncateUtf8(bad, 100), "");
    }
}

TEST(TextUtf8, ToUtf8ThroughTheCodePages)
{
    struct Case
    {
        std::string bytes;
        // A plain int, because some cases use values such as 0 and 3, for which the bytes are
        // copied without conversion.
        int encoding;
        std::string expected;
    };
    // In Windows-1252 the byte 0x81 turns into a blank, while 0x8D adds nothing. Zero bytes are
    // dropped with every encoding tried here; the s suffix keeps them in the literal, which would
    // otherwise end at the first one.
    const Case cases[] = {
        {"\x80", HB_TextEncodingMacRoman, "\xC3\x84"},
        {"\x80", HB_TextEncodingWindows1252, kEuro},
        {"\x8D", HB_TextEncodingWindows1252, ""},
        {"a\x81z", HB_TextEncodingWindows1252, "a z"},
        {"\xDB", HB_TextEncodingMacRoman, kEuro},
        {"\xF0", HB_TextEncodingMacRoman, "\xEF\xA3\xBF"}, // U+F8FF
        {"Caf\x8E", HB_TextEncodingMacRoman, "Caf"s + kPrecomposedE},
        {"Caf\xE9", HB_TextEncodingWindows1252, "Caf"s + kPrecomposedE},
        {"Caf\xC3\xA9", 3, "Caf\xC3\xA9"}, // other values copy the bytes
        {"Caf\xC3\xA9", 0, "Caf\xC3\xA9"},
        {"ab\0cd"s, HB_TextEncodingMacRoman, "abcd"},
        {"ab\0cd"s, 0, "abcd"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bytes + " / " + std::to_string(c.encoding));
        const auto encoding = static_cast<HB_TextEncoding>(c.encoding);
        EXPECT_EQ(HB_STD::toUtf8(c.bytes.data(), c.bytes.size(), encoding), c.expected);
    }
    EXPECT_EQ(HB_STD::toUtf8("Caf\x8E", HB_TextEncodingMacRoman), "Caf"s + kPrecomposedE);
    EXPECT_EQ(HB_STD::toUtf8(nullptr, HB_TextEncodingMacRoman), "");
    EXPECT_EQ(HB_STD::toUtf8(nullptr, 4, HB_TextEncodingWindows1252), "");
}

TEST(TextUtf8, CodePageTablesHoldOnlyEncodableCharacters)
{
    std::set<uint16_t> macRoman;
    for (int i = 0; i < 128; ++i)
    {
        SCOPED_TRACE(0x80 + i);
        std::string text;
        // appendCodePoint throws for surrogates and for values above U+10FFFF, so this walks both
        // tables for entries that UTF-8 cannot carry. The text itself is not looked at.
        EXPECT_NO_THROW(HB_STD::appendCodePoint(HB_STD::kMacRomanHighHalf[i], text));
        EXPECT_NO_THROW(HB_STD::appendCodePoint(HB_STD::kWindows1252HighHalf[i], text));
        EXPECT_GE(HB_STD::kMacRomanHighHalf[i], 0x80);
        macRoman.insert(HB_STD::kMacRomanHighHalf[i]);
        if (i >= 0x20)
        {
            EXPECT_EQ(HB_STD::kWindows1252HighHalf[i], 0x80 + i); // 0xA0..0xFF are Latin-1
        }
    }
    EXPECT_EQ(macRoman.size(), 128u); // every byte has its own character
}

TEST(TextUtf8, AppendCodePoint)
{
    struct Case
    {
        uint32_t codePoint;
        std::string expected;
    };
    // The values cover all four UTF-8 lengths and the last code point. Zero appends nothing, so no
    // terminator gets into the middle of a text.
    const Case cases[] = {
        {0, ""},
        {'A', "A"},
        {0xE9, kPrecomposedE},
        {0x20AC, kEuro},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.codePoint);
        std::string text = "x";
        HB_STD::appendCodePoint(c.codePoint, text);
        EXPECT_EQ(text, "x" + c.expected);
    }
    // The first value above the range, both ends of the surrogate block and the largest 32-bit
    // number.
    for (uint32_t bad : {0x110000u, 0xD800u, 0xDFFFu, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(bad);
        std::string text = "x";
        EXPECT_THROW(HB_STD::appendCodePoint(bad, text), utf8::invalid_code_point);
        // A refused code point leaves the text as it was, without a partly written sequence.
        EXPECT_EQ(text, "x");
    }
}

TEST(TextUtf8, IsPrintableText)
{
    struct Case
    {
        std::string text;
        bool printable;
    };
    // The Unicode category decides: control, format, line and paragraph separators and private use
    // are refused, while an unassigned code point passes. A single refused character makes the
    // whole text fail.
    const Case cases[] = {
        {"", true},
        {"Lead "s + kPrecomposedE + kAcuteE, true},
        {"\xC2\xA0", true}, // no-break space (space separator)
        {"\xCD\xB8", true}, // U+0378, unassigned
        {"a\tb", false},
        {"a\nb", false},
        {"a\rb", false},
        {"\x7F", false}, // delete (control)
        {"ab\0"s, false},
        {"\xE2\x80\x8B", false}, // zero-width space (format)
        {"\xE2\x80\xA8", false}, // line separator
        {"\xE2\x80\xA9", false}, // paragraph separator
        {"\xEE\x80\x80", false}, // U+E000, private use
        {"\xEF\xA3\xBF", false}, // U+F8FF, private use
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isPrintableText(c.text.data(), c.text.size()), c.printable);
    }
    for (const char* bad : kInvalidUtf8)
    {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(isPrintableText(bad, strlen(bad)));
    }
    EXPECT_TRUE(isPrintableText("ab\n", 2));         // only the given length counts
    EXPECT_FALSE(isPrintableText(kPrecomposedE, 1)); // a sequence cut by the length is invalid
    // Null passes like an empty text, even with a length above zero.
    EXPECT_TRUE(isPrintableText(nullptr, 3));
}

TEST(TextUtf8, RemoveNonPrintableKeepsPrintableCharactersInOrder)
{
    struct Case
    {
        std::string text;
        std::string expected;
    };
    // Malformed bytes are dropped one sequence at a time, and reading goes on at the next
    // character that can start one: after the cut "\xE2\x82" the a is kept. Some literals are
    // split because a and b are hex digits and would be read as part of the escape before them.
    const Case cases[] = {
        {"Lead "s + kPrecomposedE, "Lead "s + kPrecomposedE},
        {"a\tb\r\nc", "abc"},
        {"x\xEE\x80\x80y\xE2\x80\x8Bz", "xyz"},
        {"a\0b"s, "ab"},
        {"a\xFF"
         "b",
         "ab"},
        {"\xC0\x80x", "x"},
        {"a\xE2\x82", "a"},
        {"\xE2\x82"
         "a"
         "\xE2\x82\xAC",
         "a\xE2\x82\xAC"},
        {"\xED\xA0\x80z", "z"},
        {"\t\n", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The function edits its argument, so the table entry is copied and stays usable for the
        // trace.
        std::string text = c.text;
        removeNonPrintable(text);
        EXPECT_EQ(text, c.expected);
    }
}

/*
 * Pins down how one line of script text is cut into a keyword and tokens, and how attribute values
 * are then looked up and turned into numbers. readScriptLine fills a record from a position in a
 * buffer and returns the position to go on from; findScriptAttribute works on that filled record,
 * so a read has to come before a lookup. Tokens point into the record's own text, and a record may
 * be used again for the next line, so the last test compares a reused record with a fresh one.
 */
#include "Scripts/HB_ScriptLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

std::vector<std::string> scriptLineTokens(const std::string& text)
{
    // The record is shared by successive calls, so the tokens are copied into strings before the
    // next read overwrites the text they point into.
    static HB_ScriptLine line;
    readScriptLine(line, text.data(), text.size(), 0);
    std::vector<std::string> out;
    for (int i = 0; i < line.getTokenCount(); ++i)
        out.emplace_back(line.tokens[i]);
    return out;
}

struct TokenCase
{
    const char* text;
    std::vector<std::string> tokens;
};

} // namespace

TEST(HB_ScriptLine, SplitsLinesIntoTokens)
{
    const TokenCase cases[] = {
        {"CONTROL type = 'Knob'  name='A B'", {"CONTROL", "type", "Knob", "name", "A B"}},
        {"V value='x=y'", {"V", "value", "x y"}},
        {"V value='x\ty'", {"V", "value", "x y"}},
        {"V value='a//b' id='2'", {"V", "value", "a"}},
        {"V a /* note */ b", {"V", "a", "b"}},
        {"V a /* one\nline\rmore */ b", {"V", "a", "b"}},
        {"V a/**/b", {"V", "ab"}},
        {"V a /*/ b", {"V", "a", ""}},
        {"INCLUDE filename='Sub/Skin.txt'", {"INCLUDE", "filename", "Sub/Skin.txt"}},
        {"   \t .foo", {".foo"}},
        {"V name='' id='3'", {"V", "name", "id", "3"}},
        {"V a ", {"V", "a", ""}},
        {"V \"q\" \xC3\xA9", {"V", "\"q\"", "\xC3\xA9"}},
        {"", {""}},
        {"// only a comment", {""}},
    };
    for (const TokenCase& c : cases)
        EXPECT_EQ(scriptLineTokens(c.text), c.tokens) << c.text;
}

TEST(HB_ScriptLine, LineEndsAdvanceOneLineAtATime)
{
    // The length is taken from the array, less its closing null, so that the null byte in the
    // middle stays part of the text.
    const char raw[] = "A 1\r\nB 2\0C 3\nD";
    const std::string text(raw, sizeof raw - 1);
    HB_ScriptLine line;
    std::vector<std::string> keywords;
    for (size_t pos = 0; pos < text.size();)
    {
        // The returned position has to move forward or this loop would not end. Carriage return
        // and newline count as two line ends, which gives the empty keyword between A and B, and a
        // null byte ends a line as well.
        pos = readScriptLine(line, text.data(), text.size(), pos);
        keywords.emplace_back(line.keyword());
    }
    EXPECT_EQ(keywords, (std::vector<std::string>{"A", "", "B", "C", "D"}));
}

TEST(HB_ScriptLine, ALineTellsWhetherItEndedInsideQuotes)
{
    // An apostrophe inside a comment neither opens nor closes a quote, and a comment inside an
    // open quote does not close it.
    const std::pair<const char*, bool> cases[] = {
        {"V a='x' b='y'", false},
        {"V a='x' b='y", true},
        {"V a='x' // it's a note", false},     // comments are no part of the line
        {"V a /* it's\nlong */ b='c'", false},
        {"V a='x /* y */", true},
        {"V a=''", false},
    };
    HB_ScriptLine line;
    for (const auto& [text, open] : cases)
    {
        // The record is reused here, so the flag has to be set afresh by each read: the second
        // case leaves it true and the third expects false.
        readScriptLine(line, text, std::strlen(text), 0);
        EXPECT_EQ(line.quoteOpen, open) << text;
    }
}

TEST(HB_ScriptLine, OverlongLinesAreCutToTheRecord)
{
    std::string many = "K";
    for (int i = 0; i < 40; ++i)
        many += " t" + std::to_string(i);
    EXPECT_EQ(scriptLineTokens(many).size(), size_t{HB_ScriptLine::kMaxTokens});
    // K is token 0 and t0 to t30 are tokens 1 to 31, so 32 tokens are kept and t31 to t39 are
    // dropped.
    EXPECT_EQ(scriptLineTokens(many).back(), "t30");

    const std::string longToken = "K " + std::string(3000, 'x');
    const auto tokens = scriptLineTokens(longToken);
    ASSERT_EQ(tokens.size(), 2u);
    // One byte of the text goes to the final null and two to "K" and the separator after it; the
    // long token gets what remains.
    EXPECT_EQ(tokens[1].size(), HB_ScriptLine::kTextSize - 1 - 2);

    const std::string unclosed = "K a /* never closed\nB b";
    HB_ScriptLine line;
    // A block comment that is never closed swallows the following lines too, so the next read
    // position is the end of the buffer.
    EXPECT_EQ(readScriptLine(line, unclosed.data(), unclosed.size(), 0), unclosed.size());
}

TEST(HB_ScriptLine, AttributesAreTheTokenAfterTheFirstMatchingName)
{
    // The search looks at values as well as names: "id" first matches the value of control, and
    // the token after that is "name". An empty value leaves no token, so the name that follows is
    // returned in its place. When the match is the last token the answer is null.
    const struct
    {
        const char* text;
        const char* name;
        const char* value; // null: absent
    } cases[] = {
        {"PROPERTY control='c' name='n' value='v'", "value", "v"},
        {"PROPERTY name='first' name='second'", "name", "first"},
        {"PROPERTY control='id' name='x' id='2'", "id", "name"},
        {"PROPERTY name='' id='3'", "name", "id"},
        {"PROPERTY name='x' value=''", "value", nullptr},
        {"PROPERTY name='x' value", "value", nullptr},
        {"PROPERTY name='x'", "x", nullptr},
        {"PROPERTY name='x'", "missing", nullptr},
    };
    HB_ScriptLine line;
    for (const auto& c : cases)
    {
        readScriptLine(line, c.text, std::strlen(c.text), 0);
        const char* value = findScriptAttribute(line, c.name, HB_ScriptAttributeKind::Text);
        if (c.value == nullptr)
            EXPECT_EQ(value, nullptr) << c.text;
        else
            EXPECT_STREQ(value, c.value) << c.text;
    }
}

TEST(HB_ScriptLine, NumericValuesSplitAtBlanks)
{
    HB_ScriptLine line;
    const auto read = [&](const char* text, const char* name, HB_ScriptAttributeKind kind)
    {
        readScriptLine(line, text, std::strlen(text), 0);
        // Starting at -1 tells a count that was never written from a count of zero. The numbers
        // themselves stay in the shared record for the checks that follow each call.
        int32_t n = -1;
        findScriptAttribute(line, name, kind, &n);
        return n;
    };

    EXPECT_EQ(read("CONTROL bounds='10 20 30 5'", "bounds", HB_ScriptAttributeKind::Float), 4);
    EXPECT_EQ(std::vector<float>(line.floats, line.floats + 4), (std::vector<float>{10, 20, 30, 5}));

    EXPECT_EQ(read("CONTROL bounds='10 20'", "bounds", HB_ScriptAttributeKind::Float), 2);
    // The read before this one put 30 and 5 into these two slots, so the zeros show that unused
    // slots are cleared.
    EXPECT_EQ(line.floats[2], 0.f);
    EXPECT_EQ(line.floats[3], 0.f);

    // The comma after the first number is passed over and does not spoil the second.
    EXPECT_EQ(read("CURSOR hotspot='3.00, 4.00'", "hotspot", HB_ScriptAttributeKind::Float), 2);
    EXPECT_EQ(line.floats[0], 3.f);
    EXPECT_EQ(line.floats[1], 4.f);

    read("COLOUR rgba='c0c0c0ff'", "rgba", HB_ScriptAttributeKind::Hexadecimal);
    EXPECT_EQ(line.hexWords[0], 0xc0c0c0ffu);
    read("COLOUR rgba='C0C0C0FF'", "rgba", HB_ScriptAttributeKind::Hexadecimal);
    EXPECT_EQ(line.hexWords[0], 0xc0c0c0ffu);

    read("P id='-7'", "id", HB_ScriptAttributeKind::Integer);
    EXPECT_EQ(line.integers[0], -7);

    EXPECT_EQ(read("P id='1 2'", "missing", HB_ScriptAttributeKind::Integer), 0);
    // The slot held -7 from the line before; a name that is not found leaves zero there.
    EXPECT_EQ(line.integers[0], 0);

    std::string many = "P v='";
    for (int i = 1; i <= 20; ++i)
        many += std::to_string(i) + " ";
    many += "'";
    EXPECT_EQ(read(many.c_str(), "v", HB_ScriptAttributeKind::Integer), HB_ScriptLine::kMaxNumbers);
    // Twenty numbers are offered and the surplus is dropped from the end, so slot 15, counted from
    // zero, still holds the sixteenth.
    EXPECT_EQ(line.integers[15], 16);

    // A hundred nines lie far beyond the largest float, about 3.4e38, and the result is infinity.
    read(("P v='" + std::string(100, '9') + "'").c_str(), "v", HB_ScriptAttributeKind::Float);
    EXPECT_TRUE(std::isinf(line.floats[0]));
}

// A record read line after line is left as a fresh one would be: nothing of a longer, cut or
// numeric line before shows through in the next one's text, tokens or numbers.
TEST(HB_ScriptLine, AReusedRecordReadsEachLineAsAFreshOne)
{
    std::string many = "K";
    for (int i = 0; i < 40; ++i)
        many += " t" + std::to_string(i);
    // These lines dirty the record in different ways: numbers and many tokens, more tokens than
    // fit, a text cut at the limit, an open quote, and an empty line.
    const std::string before[] = {
        "CONTROL type='Knob' name='A long name' bounds='10 20 30 40' colours='1 2 3 4 5 6 7 8 9 10 11 12'",
        many,
        "K " + std::string(3000, 'x'),
        "V value='open quote",
        "",
    };
    const char* after = "P id='3'";
    const auto expectSame = [](const HB_ScriptLine& reused, const HB_ScriptLine& fresh, const std::string& first)
    {
        // Whole arrays are compared, so leftovers behind the end of the current text or numbers
        // count as differences too.
        EXPECT_EQ(std::memcmp(reused.text, fresh.text, sizeof fresh.text), 0) << first;
        EXPECT_EQ(std::memcmp(reused.numbers, fresh.numbers, sizeof fresh.numbers), 0) << first;
        EXPECT_EQ(std::memcmp(reused.floats, fresh.floats, sizeof fresh.floats), 0) << first;
        EXPECT_EQ(std::memcmp(reused.integers, fresh.integers, sizeof fresh.integers), 0) << first;
        EXPECT_EQ(std::memcmp(reused.hexWords, fresh.hexWords, sizeof fresh.hexWords), 0) << first;
        EXPECT_EQ(reused.count, fresh.count) << first;
        EXPECT_EQ(reused.quoteOpen, fresh.quoteOpen) << first;
        for (int i = 0; i < HB_ScriptLine::kMaxTokens; ++i)
        {
            // The two records lie at different addresses, so tokens are compared by their offset
            // into their own text, with -1 for a null one. The loop covers the slots beyond the
            // token count as well.
            const auto offset = [](const HB_ScriptLine& l, int k) { return l.tokens[k] ? l.tokens[k] - l.text : -1; };
            EXPECT_EQ(offset(reused, i), offset(fresh, i)) << first << ", token " << i;
        }
    };
    for (const std::string& first : before)
        for (const auto kind : {HB_ScriptAttributeKind::Text, HB_ScriptAttributeKind::Float,
                                HB_ScriptAttributeKind::Hexadecimal})
        {
            auto reused = std::make_unique<HB_ScriptLine>();
            readScriptLine(*reused, first.data(), first.size(), 0);
            // Only the first line has this attribute; there the lookup fills number slots that the
            // next read has to clear again.
            findScriptAttribute(*reused, "colours", kind);
            readScriptLine(*reused, after, std::strlen(after), 0);
            auto fresh = std::make_unique<HB_ScriptLine>();
            readScriptLine(*fresh, after, std::strlen(after), 0);
            expectSame(*reused, *fresh, first);
        }
}

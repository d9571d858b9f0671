/*
 * Exercises the text buffer behind an edited field: an insert is taken whole or refused whole,
 * keys are turned into edits or an accept or cancel result, and the text is finally cut to fit a
 * caller's char buffer. The tests build a fresh input from a byte limit, a single-line flag and a
 * starting text, drive it through its public calls, then compare the text it holds. Tables carry
 * the edge cases, and a failing row prints its own values.
 */
#include "ViewMan/X11/HB_X11_TextInput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr char kEAcuteComposed[] = "\xc3\xa9";   // U+00E9: 2 bytes, 3 decomposed
constexpr char kEAcuteDecomposed[] = "e\xcc\x81"; // e + U+0301

} // namespace

// The limit counts decomposed bytes while the text is kept composed, so the two sizes differ.
// Twelve letters plus a decomposed é give 12 + 3 = 15 and fill the limit, although only 14 bytes
// are stored.
TEST(HB_X11_TextInput, LengthIsMeasuredDecomposedAndTextIsStoredComposed)
{
    EXPECT_EQ(HB_X11_TextInput::decomposedLength(kEAcuteComposed), 3);
    EXPECT_EQ(HB_X11_TextInput::decomposedLength("abc"), 3);
    // 0xff can't occur in UTF-8. The result is -1 rather than 0, so bad text stays distinct from
    // empty text.
    EXPECT_EQ(HB_X11_TextInput::decomposedLength("\xff"), -1);

    // a 16-byte buffer: 15 bytes of decomposed text
    HB_X11_TextInput input(15, true, "");
    EXPECT_TRUE(input.insert("abcdefghijkl")); // 12
    EXPECT_TRUE(input.insert(kEAcuteDecomposed)); // 15 decomposed
    EXPECT_EQ(input.text(), std::string("abcdefghijkl") + kEAcuteComposed);
    EXPECT_FALSE(input.insert("x"));
    // One call removes both stored bytes of é and gives back its 3 decomposed bytes, leaving 12 of
    // 15 used.
    input.deleteBackward(); // the whole character
    EXPECT_EQ(input.text(), "abcdefghijkl");
    EXPECT_TRUE(input.insert("mn"));
    EXPECT_FALSE(input.insert(kEAcuteComposed)) << "14 + 3 decomposed bytes exceed 15, though composed it is 16";
}

TEST(HB_X11_TextInput, LineBreaksAndControlCharactersFollowTheFieldKind)
{
    struct Case
    {
        const char* text;
        bool singleLine;
        bool accepted;
    };
    // The literal "\xd0\x96" "ar" is split because a hex escape takes every hex digit that
    // follows, and the 'a' would become part of it.
    const Case cases[] = {
        {"two\nlines", true, false},  {"two\nlines", false, true}, {"tab\there", false, true},
        {"bell\a", false, false},     {"bell\a", true, false},     {"\xe2\x80\xa8", false, false}, // line separator
        {"\xee\x80\x80", true, false}, // private use
        {"\xd0\x96" "ar", true, true},   {"\xff", true, false},
    };
    for (const Case& c : cases)
    {
        HB_X11_TextInput input(100, c.singleLine, "");
        EXPECT_EQ(input.insert(c.text), c.accepted) << c.text << (c.singleLine ? " one line" : " multi-line");
        // The input starts empty, so this also shows that a refused insert keeps nothing:
        // "two\nlines" in a single-line field doesn't leave "two" behind.
        EXPECT_EQ(input.text().empty(), !c.accepted);
    }
}

// Return (13) accepts, except with modifier 1 in a multi-line field, where it adds a line break.
// Tab (9) accepts a single line but does nothing in a multi-line field, even though insert takes a
// tab there.
TEST(HB_X11_TextInput, KeysAcceptCancelAndBreakLines)
{
    struct Case
    {
        bool singleLine;
        uint32_t key, modifiers;
        HB_X11_TextInput::KeyResult result;
        const char* text;
    };
    using R = HB_X11_TextInput::KeyResult;
    const Case cases[] = {
        {true, 13, 0, R::Accept, "ab"},  {true, 13, 1, R::Accept, "ab"},   {false, 13, 0, R::Accept, "ab"},
        {false, 13, 1, R::None, "ab\n"}, {true, 27, 0, R::Cancel, "ab"},   {true, 9, 0, R::Accept, "ab"},
        {false, 9, 0, R::None, "ab"},    {true, 8, 0, R::None, "a"},
    };
    for (const Case& c : cases)
    {
        HB_X11_TextInput input(100, c.singleLine, "ab");
        // None means only that editing goes on, not that the text is unchanged: Backspace returns
        // None and turns "ab" into "a".
        EXPECT_EQ(input.handleKey(c.key, c.modifiers), c.result) << c.key << " " << c.modifiers;
        EXPECT_EQ(input.text(), c.text);
    }
}

// The length passed to commitInto includes the terminator. With 7 bytes of text, length 8 fits
// exactly. Length 7 leaves room for 6 bytes, so the last é goes as a whole and 5 bytes remain.
// Length 5 leaves room for 4, which would split the other é, so "abc" is left.
TEST(HB_X11_TextInput, CommitCutsWholeCharactersUntilTheTerminatorFits)
{
    HB_X11_TextInput input(100, true, "");
    ASSERT_TRUE(input.insert("abc\xc3\xa9\xc3\xa9")); // 7 bytes composed
    struct Case
    {
        int32_t length;
        const char* expected;
    };
    const Case cases[] = {{16, "abc\xc3\xa9\xc3\xa9"}, {8, "abc\xc3\xa9\xc3\xa9"}, {7, "abc\xc3\xa9"},
                          {6, "abc\xc3\xa9"},           {5, "abc"},                {1, ""}};
    for (const Case& c : cases)
    {
        char buffer[32];
        // The fill makes a stray write visible at buffer[c.length]. The largest length, 16, keeps
        // that index inside the 32 bytes.
        std::memset(buffer, 'Z', sizeof buffer);
        input.commitInto(buffer, c.length);
        EXPECT_STREQ(buffer, c.expected) << c.length;
        EXPECT_EQ(buffer[c.length], 'Z') << "nothing is written past the buffer";
    }
}

TEST(HB_X11_TextInput, ASelectionOfEverythingIsReplacedCutOrKeptWhenRefused)
{
    enum Step
    {
        kSelectAll,
        kType,
        kBackspace,
        kCut
    };
    struct Case
    {
        std::vector<Step> steps;
        const char* typed; // what kType inserts
        const char* text;  // afterwards
        const char* cut;   // what kCut took
        bool stillSelected;
    };
    // The limit is 8 bytes. Ten digits don't fit even when "ab" is replaced, so both text and
    // selection must survive the refusal.
    const Case cases[] = {
        {{kType}, "cd", "abcd", "", false},
        {{kSelectAll, kType}, "cd", "cd", "", false},
        {{kSelectAll, kType}, "0123456789", "ab", "", true}, // too long: refused, the selection stays
        {{kSelectAll, kType}, "a\tb", "ab", "", true},       // a tab in one line: refused
        {{kSelectAll, kBackspace}, "", "", "", false},
        {{kSelectAll, kCut}, "", "", "ab", false},
        {{kCut}, "", "ab", "", false},                         // nothing selected: nothing cut
        {{kSelectAll, kCut, kSelectAll}, "", "", "ab", false}, // an empty text selects nothing
    };
    for (const Case& c : cases)
    {
        HB_X11_TextInput input(8, true, "ab");
        std::string cut;
        for (Step step : c.steps)
            switch (step)
            {
            case kSelectAll:
                input.selectAll();
                break;
            case kType:
                input.insert(c.typed);
                break;
            case kBackspace:
                // With everything selected, Backspace empties the text instead of removing just
                // the last character.
                input.handleKey(8, 0);
                break;
            case kCut:
                // Appending lets a row with several cuts be checked as one string; a cut without a
                // selection adds nothing.
                cut += input.cutSelection();
                break;
            }
        EXPECT_EQ(input.text(), c.text) << c.typed << " after " << c.steps.size() << " steps";
        EXPECT_EQ(cut, c.cut) << c.typed;
        EXPECT_EQ(input.hasSelection(), c.stillSelected) << c.typed;
        EXPECT_EQ(input.selectedText(), c.stillSelected ? input.text() : "") << c.typed;
    }
}

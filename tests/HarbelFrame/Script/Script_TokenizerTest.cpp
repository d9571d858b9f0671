// The statement tokenizer shared by the skin scripts and the preference file.

#include "Script/HB_ScriptTokenizer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace
{

// Copies the words into strings, so the result does not depend on the tokenizer, which ends with
// this function.
std::vector<std::string> tokenizerWords(const std::string& text)
{
    const HB_ScriptTokenizer t(text.data(), text.size());
    std::vector<std::string> words;
    for (int32_t i = 0; i < t.getNumWords(); ++i)
        words.emplace_back(t.getWord(i));
    return words;
}

struct TokenizerCase
{
    // Also becomes the last part of the test's name, so it has to be unique in the table and use
    // only letters, digits and underscores.
    const char* name;
    std::string text;
    std::vector<std::string> words;
};

// GoogleTest prints a failing parameter through this operator; without it the message would show
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const TokenizerCase& c)
{
    return out << c.name;
}

class ScriptTokenizerRules : public ::testing::TestWithParam<TokenizerCase>
{
};

TEST_P(ScriptTokenizerRules, SplitsTheStatement)
{
    EXPECT_EQ(tokenizerWords(GetParam().text), GetParam().words);
}

// Blanks, tabs and = separate words; inside quotes they stay in the word as blanks. Quotes
// themselves vanish without splitting, so ab'c d'e is the single word "abc de", while an empty
// pair still makes a word. Comment marks work inside quotes as well. The zero byte case passes its
// length of 3, because a string built from the bare literal would stop at the zero.
const TokenizerCase kTokenizerCases[] = {
    {"Separators", "  \tV_PROPERTY name='Author'  id = '0'", {"V_PROPERTY", "name", "Author", "id", "0"}},
    {"QuotesKeepSeparatorsAsBlanks", "value='a=b\tc d'", {"value", "a b c d"}},
    {"EmptyQuotesMakeAnEmptyWord", "value='' name=x", {"value", "", "name", "x"}},
    {"QuotesJoinNeighbours", "ab'c d'e", {"abc de"}},
    {"LineCommentEndsEvenInsideQuotes", "value='A:B://x' name='P'", {"value", "A:B:"}},
    {"BlockCommentIsSkipped", "a /* b c */ d", {"a", "d"}},
    {"BlockCommentInsideQuotes", "v='x/*y*/z'", {"v", "xz"}},
    {"OpenBlockCommentRunsToTheEnd", "a /* b c", {"a"}},
    {"LineFeedEndsTheStatement", "a b\nc d", {"a", "b"}},
    {"CarriageReturnEndsTheStatement", "a\rb", {"a"}},
    {"ZeroByteEndsTheStatement", std::string("a\0b", 3), {"a"}},
    {"EmptyStatement", "", {}},
    {"OnlySeparators", " = \t ", {}},
    {"UnclosedQuoteKeepsTheRest", "v='a b", {"v", "a b"}},
};

INSTANTIATE_TEST_SUITE_P(Table, ScriptTokenizerRules, ::testing::ValuesIn(kTokenizerCases),
                         [](const ::testing::TestParamInfo<TokenizerCase>& info)
                         { return std::string(info.param.name); });

TEST(ScriptTokenizer, ReadsNoFurtherThanTheGivenLength)
{
    const char text[] = "name='x' value='y'";
    // The first 8 characters are exactly name='x', so the second pair must not show up.
    EXPECT_EQ(tokenizerWords(std::string(text, 8)), (std::vector<std::string>{"name", "x"}));
}

TEST(ScriptTokenizer, KeepsAtMost1023CharactersOfWords)
{
    // The 3000 letters are cut to kMaxChars - 1 and tail is dropped, which leaves two words.
    // Asking for a word past the count gives an empty string, not null.
    const std::string text = "v='" + std::string(3000, 'x') + "' tail";
    const HB_ScriptTokenizer t(text.data(), text.size());
    ASSERT_EQ(t.getNumWords(), 2);
    EXPECT_EQ(std::strlen(t.getWord(1)), static_cast<size_t>(HB_ScriptTokenizer::kMaxChars - 1));
    EXPECT_STREQ(t.getWord(2), "");

    std::string words;
    // 600 one-letter words are more than kMaxWords, and the count stops at that limit.
    for (int i = 0; i < 600; ++i)
        words += "w ";
    const HB_ScriptTokenizer crowded(words.data(), words.size());
    EXPECT_EQ(crowded.getNumWords(), HB_ScriptTokenizer::kMaxWords);
}

TEST(ScriptTokenizer, KeywordValuesAndNumbers)
{
    // As = only separates, a keyword's value is simply the word after it. The quotes keep "7 -3 x"
    // together as one value for id.
    const std::string text = "V_PROPERTY name='Preference' id='7 -3 x' value='A:B:C' last";
    const HB_ScriptTokenizer t(text.data(), text.size());
    EXPECT_STREQ(t.getKeywordValue("name"), "Preference");
    EXPECT_STREQ(t.getKeywordValue("value"), "A:B:C");
    EXPECT_EQ(t.getKeywordValue("last"), nullptr); // nothing after it
    EXPECT_EQ(t.getKeywordValue("missing"), nullptr);
    int32_t numbers[4] = {};
    // Reading stops at x, so two numbers are returned although there is room for four. A value
    // that does not start with a number gives 0, as a missing keyword does.
    EXPECT_EQ(t.getKeywordIntegers("id", numbers, 4), 2);
    EXPECT_EQ(numbers[0], 7);
    EXPECT_EQ(numbers[1], -3);
    EXPECT_EQ(t.getKeywordIntegers("name", numbers, 4), 0);
    EXPECT_EQ(t.getKeywordIntegers("missing", numbers, 4), 0);
    // 99999999999 is beyond the int32_t maximum of 2147483647; it is not counted, rather than
    // being clamped.
    const std::string huge = "id='99999999999'";
    EXPECT_EQ(HB_ScriptTokenizer(huge.data(), huge.size()).getKeywordIntegers("id", numbers, 4), 0);
}

} // namespace

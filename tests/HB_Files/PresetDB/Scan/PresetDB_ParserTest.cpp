/*
 * Pins down how the header parser reads its text, by way of a delegate that notes each call as one
 * line. Comparing the whole list shows wrong order, wrong splitting and missing calls alike. The
 * header runs from the marker to the first end mark or to the end of the text, and in it a key
 * line is followed by its value on the next line. The helpers that read complete meta data and
 * single lines of the body are checked last.
 */
#include "PresetDB/Scan/HB_Parser.h"

#include <gtest/gtest.h>

namespace
{

// Every call as one line: "key K", "cat K|C|sub", "value K|C|V|sub|enc", "fav N", "show 0", "finish".
class ParserRecorder : public HB_Parser::Delegate
{
  public:
    // needsHeader decides whether a text without a marker is refused or read from its first byte.
    // perValue makes each entry of a category list a category of its own.
    ParserRecorder(bool needsHeader, bool perValue) : mRequires(needsHeader), mPerValue(perValue) {}

    void setFavourite(int32_t mark) override { calls.push_back("fav " + std::to_string(mark)); }
    void beginKey(std::string_view key) override { calls.push_back("key " + std::string(key)); }
    int64_t beginCategory(std::string_view key, std::string_view category,
                          std::optional<std::string_view> sub) override
    {
        calls.push_back("cat " + std::string(key) + "|" + std::string(category) + subText(sub));
        return 0;
    }
    void setValue(std::string_view key, std::string_view category, std::string_view value,
                  std::optional<std::string_view> sub, HB_TextEncoding encoding) override
    {
        calls.push_back("value " + std::string(key) + "|" + std::string(category) + "|" + std::string(value) +
                        subText(sub) + "|" + std::to_string(encoding));
    }
    bool finish() override
    {
        calls.push_back("finish");
        return true;
    }
    bool categoryPerValue() override { return mPerValue; }
    bool requiresHeader() override { return mRequires; }
    void setShowsCategoryGroups(bool show) override { calls.push_back("show " + std::to_string(show)); }

    std::vector<std::string> calls;

  private:
    // A missing sub adds nothing and an empty one a lone slash, so the recorded lines tell the two
    // apart.
    static std::string subText(std::optional<std::string_view> sub)
    {
        return sub ? "/" + std::string(*sub) : "";
    }

    bool mRequires;
    bool mPerValue;
};

using Calls = std::vector<std::string>;

// Uses a fresh recorder for each text. result may stay null when a test is interested in the calls
// only.
Calls parseCalls(std::string_view text, bool needsHeader = true, bool perValue = false,
                 bool* result = nullptr)
{
    ParserRecorder recorder(needsHeader, perValue);
    const bool parsed = HB_Parser::parseMetaHeader(text, recorder);
    if (result) *result = parsed;
    return recorder.calls;
}

} // namespace

// A delegate that requires a header gets no call at all and the result is false. Without that
// requirement only the end of the text counts as success; an end mark that comes first cuts the
// parse off, and finish is not called.
TEST(PresetDBParser, TextsWithoutMarker)
{
    bool result = true;
    EXPECT_TRUE(parseCalls("Author:\n'x'\n*/", true, false, &result).empty());
    EXPECT_FALSE(result);
    // a delegate that needs no header reads from the first byte; "*/" then ends it with false
    EXPECT_EQ(parseCalls("Favourites:\n12\nCharacter:\n'Dark'\n*/ body", false, false, &result),
              (Calls{"key Favourites", "fav 12", "key Character", "value Character||Dark|0"}));
    EXPECT_FALSE(result);
    EXPECT_EQ(parseCalls("Mood:\n'Calm'", false, false, &result),
              (Calls{"key Mood", "value Mood||Calm|0", "finish"}));
    EXPECT_TRUE(result);
}

// Backslashes are handed on untouched, so removing the escapes is left to the delegate. A quote
// closes the value only at the end of a line, which is why 'it's' gives the whole of it's.
TEST(PresetDBParser, TextValuesStayAsWritten)
{
    const std::string text =
        "/*@Meta\n\nAuthor:\n'Bob\\'s \\n pad'\n\nDescription:\n'it's'\n\nUsage:\n''\n\nBank:\n'x'\n*/\nbody";
    EXPECT_EQ(parseCalls(text), (Calls{"key Author", "value Author||Bob\\'s \\n pad|3", "key Description",
                                       "value Description||it's|3", "key Usage", "value Usage|||3",
                                       "key Bank", "value Bank||x|3", "finish"}));
    // an escaped quote at a line end does not close; the old marker reads as Mac OS Roman
    EXPECT_EQ(parseCalls("/*@meta\nAuthor:\n'a\\'\nb'\n*/"),
              (Calls{"key Author", "value Author||a\\'\nb|1", "finish"}));
    // a value opened on the key's line is misread: its closing quote opens it
    EXPECT_EQ(parseCalls("/*@Meta\nAuthor: 'Bob'\n*/"), (Calls{"key Author", "finish"}));
}

// Entries are split at commas, freed of blanks and trailing plus signs, and dropped when nothing
// remains: 'FX+, Sub-Bass ,Pads/Warm, ++' gives three values. In a category list the name before
// the colon holds until the next one, so in 'Bass:Sub, Deep, Pads:Warm' Deep falls under Bass as
// well.
TEST(PresetDBParser, ListsAndCategoryLists)
{
    struct Case
    {
        std::string header;
        bool perValue;
        Calls calls;
    };
    // A comment line is skipped whole, even with an end mark in it. A Favourites line without a
    // number gives 0, and one too large for 32 bits stops at 2147483647.
    const Case cases[] = {
        {"Features:\n'FX+, Sub-Bass ,Pads/Warm, ++'",
         false,
         {"key Features", "value Features||FX|3", "value Features||Sub-Bass|3",
          "value Features||Pads/Warm|3"}},
        {"CategoriesHidden:\n'Bass:Sub, Deep, Pads:Warm'",
         false,
         {"show 0", "key Categories", "cat Categories|Bass", "value Categories|Bass|Sub|3",
          "value Categories|Bass|Deep|3", "cat Categories|Pads", "value Categories|Pads|Warm|3"}},
        {"Categories:\n'Lead, Pad'",
         true,
         {"key Categories", "cat Categories|Lead", "value Categories|Lead|Lead|3", "cat Categories|Pad",
          "value Categories|Pad|Pad|3"}},
        {"// a comment: 'x'\nMood:\n'Calm'\n// after */ too\n", false, {"key Mood", "value Mood||Calm|3"}},
        {"Favourites:\n  \nx", false, {"key Favourites", "fav 0"}},
        {"Favourites:\n99999999999999999999\n", false, {"key Favourites", "fav 2147483647"}},
        {"Mood:\n'Caf\xc3\xa9, \xff\xfe'",
         false,
         {"key Mood", "value Mood||Caf\xc3\xa9|3", "value Mood||\xff\xfe|3"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.header);
        Calls expected = c.calls;
        // Each header is closed by an end mark when it is parsed, so finish is the last call in
        // every case.
        expected.push_back("finish");
        EXPECT_EQ(parseCalls("/*@Meta\n" + c.header + "\n*/", true, c.perValue), expected);
    }
}

TEST(PresetDBParser, TheHeaderEndsAtTheFirstEndMarkOrTheText)
{
    bool result = false;
    EXPECT_EQ(parseCalls("/*@Meta\nAuthor:\n'a */ b'\nBank:\n'x'\n*/", true, false, &result),
              (Calls{"key Author", "finish"}));
    EXPECT_TRUE(result);
    EXPECT_EQ(parseCalls("/*@Meta\nBank:\n'x'\n#cm=main\n", true, false, &result),
              (Calls{"key Bank", "value Bank||x|3", "finish"}));
    EXPECT_TRUE(result);
}

TEST(PresetDBParser, MetaDataAndLineValues)
{
    // readMetaData gets the text and no tag description, so Mood, which is no text field, leaves
    // the tags empty.
    const HB_Presets::MetaData meta =
        HB_Parser::readMetaData("/*@Meta\nAuthor:\n'Ann'\nUsage:\n'u'\nMood:\n'Calm'\n*/");
    EXPECT_EQ(meta.author, "Ann");
    EXPECT_EQ(meta.usage, "u");
    EXPECT_TRUE(meta.tags.empty());
    EXPECT_EQ(HB_Parser::readMetaData("Author:\n'Ann'\n").author, "");

    std::string module, product;
    // The names come out altered: VAzad reads as main, Osc1 loses its digit and Copper Lantern its
    // blank. Both "#HB=" and "M=" can name the product.
    EXPECT_TRUE(HB_Parser::readModuleAndProductName("x\n#cm=VAzad\n#HB=Copper Lantern\n", module, product));
    EXPECT_EQ(module, "main");
    EXPECT_EQ(product, "CopperLantern");
    EXPECT_TRUE(HB_Parser::readModuleAndProductName("#cm=Osc1\r\nM=Quenta3\n", module, product));
    EXPECT_EQ(module, "Osc");
    EXPECT_EQ(product, "Quenta3");
    // Both lines fail, "#cm=LFO2" because no line break follows it. The outputs are emptied, so
    // Osc and Quenta3 from the call before do not linger.
    EXPECT_FALSE(
        HB_Parser::readModuleAndProductName("M=Quenta3\n#cm=LFO2", module, product)); // "M=" at the start
    EXPECT_EQ(module, "");
    EXPECT_EQ(product, "");

    // Here a failure leaves the output as it was, unlike in readModuleAndProductName. A line that
    // is found but empty is a success and does clear it.
    std::string value = "kept";
    EXPECT_FALSE(HB_Parser::findLineValue("#HB=x", "#HB=", value)); // no line break after it
    EXPECT_FALSE(HB_Parser::findLineValue("a\n", "#HB=", value));
    EXPECT_EQ(value, "kept");
    EXPECT_TRUE(HB_Parser::findLineValue("#HB=\n", "#HB=", value));
    EXPECT_EQ(value, "");
}

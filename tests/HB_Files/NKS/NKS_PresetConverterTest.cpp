/*
 * Converts preset text into NKS data and checks each stage: finding quoted values in the meta
 * header, resolving escapes, building the comment, choosing types and modes, and refusing records
 * that do not qualify. The convert function combines the text with a PresetInfo, an optional
 * mapping and a tag description, and fills the target through a pointer. It returns false when a
 * check fails, so the tests look at both the flag and the data.
 */
#include "NKS/NKS_PresetConverter.h"

#include "NKS/NKS_Data.h"
#include "PresetDB/Tags/HB_TagsDescription.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{

using namespace NKS_PresetConverter;

// Keeps the returned flag next to the data, because a failed conversion is also judged by what it
// left in the data.
struct ConvertedPreset
{
    bool converted = false;
    NKS_Data data;
};

// The description has no tag groups, only the product kind, so categories cannot be matched
// through it. Text is passed with its size, which lets a zero byte inside it reach the converter.
ConvertedPreset convertText(const std::string& text, PresetInfo info, bool isEffect = false,
                            const NKS_Mapping* mapping = nullptr)
{
    HB_Tags::Description tags;
    tags.NKSKind = isEffect ? 1 : 0;
    ConvertedPreset result;
    result.converted = convert(&result.data, info, mapping, text.data(), text.size(), tags);
    return result;
}

PresetInfo instrumentInfo()
{
    return {"Lead", "ostrel", "INST", {"Quenta3"}};
}

// "(none)" tells an absent comment from one that was set to an empty string.
std::string commentOf(const NKS_Data& data)
{
    const MsgPackKeyValuePair* comment = data.soundInfo.findProperty(&NISI::comment);
    return comment ? comment->getStringValue() : "(none)";
}

} // namespace

TEST(NKSPresetConverter, MetaValues)
{
    struct Case
    {
        const char* text;
        const char* key;
        const char* value;
    } cases[] = {
        {"/*@Meta\nAuthor:\n  'Ann'\n*/", "Author:", "Ann"},
        {"/*@meta Author:'A\\'nn' */", "Author:", "A\\'nn"}, // the escaped quote stays escaped
        {"/*@Meta\nAuthor:Ann'\n*/", "Author:", ""},         // a letter before the quote
        {"Author:'Ann' /*@Meta*/", "Author:", ""},           // only after the header
        {"/*@Meta Author:'Ann", "Author:", ""},              // no closing quote
        {"Author:'Ann'", "Author:", ""},                     // no header
    };
    // Space and line breaks may stand between the key and the opening quote, but other characters
    // make the value empty. Escapes are left as written, and resolving them is the separate step
    // tested below.
    for (const Case& test : cases)
        EXPECT_EQ(getMetaValue(test.key, test.text), test.value) << test.text;

    // A backslash at the very end has nothing to escape and is dropped.
    struct Escape
    {
        const char* in;
        const char* out;
    } escapes[] = {
        {"a\\nb", "a\nb"}, {"a\\'b", "a'b"}, {"a\\\\b", "a\\b"}, {"a\\tb\\", "a\tb"}, {"a\\rb", "a\rb"}};
    for (const Escape& test : escapes)
    {
        std::string text = test.in;
        unescapeMetaText(text);
        EXPECT_EQ(text, test.out) << test.in;
    }
}

TEST(NKSPresetConverter, CommentsFromDescriptionAndUsage)
{
    // The description is followed by two line feeds even when no usage text comes after it, while
    // the usage gets none. A lone carriage return becomes a line feed and a CR LF pair stays, so
    // two carriage returns in a row give two line feeds.
    struct Case
    {
        const char* meta;
        const char* comment;
    } cases[] = {
        {"Description:'Warm pad'", "Warm pad\n\n"},
        {"Usage:'Use the wheel'", "Use the wheel"},
        {"Description:'a' Usage:'b'", "a\n\nb"},
        {"Description:'one\\rtwo'", "one\ntwo\n\n"},
        {"Description:'one\\r\\ntwo'", "one\r\ntwo\n\n"},
        {"Description:'one\\r\\rtwo'", "one\n\ntwo\n\n"},
        {"", "(none)"},
    };
    for (const Case& test : cases)
    {
        const ConvertedPreset result =
            convertText(std::string("/*@Meta\n") + test.meta + "\n*/", instrumentInfo());
        // Stops here on failure, since the comment of an unconverted preset would say nothing.
        ASSERT_TRUE(result.converted);
        EXPECT_EQ(commentOf(result.data), test.comment) << test.meta;
    }
}

TEST(NKSPresetConverter, PresetWithoutHeaderGetsTheFallbackType)
{
    LogCapture log;
    // The length of 18 is 11 characters, the zero byte and 6 more. Without it the string would end
    // at the zero byte.
    const std::string state("plain state\0AT = 1", 18);
    const ConvertedPreset result = convertText(state, instrumentInfo());
    ASSERT_TRUE(result.converted);
    EXPECT_TRUE(log.contains("ALERT! NKS Preset Without Categories"));
    EXPECT_EQ(result.data.soundInfo.types, (std::vector<std::vector<std::string>>{{"Synth Misc"}}));
    EXPECT_TRUE(result.data.soundInfo.modes.empty()); // "AT = " lies past the zero byte
    // The plugin state must keep all 18 bytes, although the search for "AT = " stops at the zero
    // byte.
    EXPECT_EQ(result.data.getPluginState(), state);
    EXPECT_EQ(result.data.soundInfo.findProperty(&NISI::author), nullptr);

    NKS_DefaultMapping mapping;
    // A predefined type that is not a known one is dropped, and with no type left the fallback
    // applies as it does without a mapping.
    mapping.addPreDefinedType("Not A Type", "Nowhere");
    const ConvertedPreset mapped =
        convertText("/*@Meta Bank:'B' */ AT = 3", instrumentInfo(), false, &mapping);
    EXPECT_EQ(mapped.data.soundInfo.types, (std::vector<std::vector<std::string>>{{"Synth Misc"}}));
    EXPECT_EQ(mapped.data.soundInfo.modes, (std::vector<std::string>{"Poly Aftertouch"}));
    // The bank from the header goes after the entries that came with the PresetInfo.
    EXPECT_EQ(mapped.data.soundInfo.bankChain, (std::vector<std::string>{"Quenta3", "B"}));
}

TEST(NKSPresetConverter, RecordsThatFailTheChecksLeaveTheDataUntouched)
{
    // The header's bank counts towards the limit of three: three entries plus "4" is refused, two
    // plus "3" just fits. The device type is compared with case, so "inst" fails, as do an empty
    // name, an empty vendor and an empty first bank entry.
    struct Case
    {
        PresetInfo info;
        const char* text;
        bool converted;
    } cases[] = {
        {{"Lead", "ostrel", "inst", {"Q"}}, "", false},
        {{"Lead", "ostrel", "INST", {"", "Q"}}, "", false},
        {{"Lead", "ostrel", "INST", {"1", "2", "3"}}, "/*@Meta Bank:'4' */", false},
        {{"Lead", "", "INST", {"Q"}}, "", false},
        {{"", "ostrel", "INST", {"Q"}}, "", false},
        {{"Lead", "ostrel", "FX", {"1", "2"}}, "/*@Meta Bank:'3' */", true},
    };
    for (const Case& test : cases)
    {
        const ConvertedPreset result = convertText(test.text, test.info);
        EXPECT_EQ(result.converted, test.converted) << test.info.deviceType << " " << test.text;
        if (!test.converted)
        {
            // Checks come before the sound info is filled, so a refused record leaves no
            // properties in the target.
            EXPECT_TRUE(result.data.soundInfo.getProperties().empty());
        }
    }
    PresetInfo info = instrumentInfo();
    HB_Tags::Description tags;
    // A null target is answered with false, not with an exception.
    EXPECT_FALSE(convert(nullptr, info, nullptr, "x", 1, tags));
}

TEST(NKSPresetConverter, CategoriesByProductKind)
{
    LogCapture log;
    // For instruments the third level is cut off, so "Bass:Sub:Deep" gives "Bass" and "Sub". The
    // space after the comma is trimmed, and a category without a sub-tag is kept with an empty
    // second name.
    EXPECT_EQ(parseCategories("Bass:Sub:Deep, Pad", false, "P"),
              (std::vector<NKS_Pair>{{"Bass", "Sub"}, {"Pad", ""}}));
    // Effects need a sub-tag that differs from the category. "Delay" alone and "Reverb:Reverb" are
    // both skipped with one warning each, which makes the two log lines expected below and shows
    // that the instrument call logged nothing.
    EXPECT_EQ(parseCategories("Delay, Delay:Tape, Reverb:Reverb", true, "P"),
              (std::vector<NKS_Pair>{{"Delay", "Tape"}}));
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(log.contains(
        "Warning: NKSFX Export for preset 'P' skips unallowed Category Tag 'Reverb' without Sub-Tag."));
}

/*
 * Checks the text rules that reduce module names to preset types, so that Osc1 and Osc3 both
 * become "Osc", and those that judge file names and map extensions to format numbers. The
 * functions work on strings and one plain struct, so no test touches a file.
 */
#include "PresetDB/Manager/HB_PresetTypes.h"

#include "Model/HB_ModuleInfo.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

struct TypesNameCase
{
    const char* input;
    const char* result;
};

// The struct starts zeroed and one byte less than each field is copied, so both texts stay
// terminated; longer ones are cut.
HB_ModuleInfo typesModuleInfo(const char* key, const char* longName)
{
    HB_ModuleInfo info{};
    std::strncpy(info.key, key, sizeof info.key - 1);
    std::strncpy(info.longName, longName, sizeof info.longName - 1);
    return info;
}

} // namespace

TEST(PresetDBTypes, LongPresetTypes)
{
    // Digits go from inside the name as well: "Osc1 FX 2" becomes "Osc FX". A slash ends the name,
    // and the part before it keeps its number, as in "Env 3". A name of digits alone is kept,
    // since nothing would be left.
    const TypesNameCase cases[] = {
        {"LFO 1", "LFO"},
        {"Filter 12", "Filter"},
        {"1234", "1234"},
        {"Osc1 FX 2", "Osc FX"},
        {"Osc1", "Osc"},
        {"Amp Envelope", "Envelope"},
        {"Mod Envelope 2", "Envelope"},
        {"Env 3/Extra 2", "Env 3"},
        {"", ""},
        {"Reverb", "Reverb"},
    };
    for (const TypesNameCase& c : cases)
        EXPECT_EQ(presetTypeFromModuleLongName(c.input), c.result) << c.input;
}

TEST(PresetDBTypes, ShortPresetTypes)
{
    const TypesNameCase cases[] = {
        {"Osc3", "Osc"},  {"MSEG1", "MSEG"}, {"AmpEnv", "Env"}, {"ModEnv2", "Env"}, {"O2GeoX", "OGeoX"},
        {"Osc12", "Osc"}, {"LFO 2 ", "LFO"}, {"12 3", "12 3"},  {"", ""},           {"Mix1/Extra", "Mix1"},
    };
    for (const TypesNameCase& c : cases)
        EXPECT_EQ(presetTypeFromModuleName(c.input), c.result) << c.input;
    // The second argument is how many characters to cut from the end. Cutting 1 from "4in12" keeps
    // the other digits, which belong to the name. A slash overrides the count.
    EXPECT_EQ(presetTypeFromModuleName("4in12", 1), "4in1");
    EXPECT_EQ(presetTypeFromModuleName("MainMix", 0), "MainMix");
    EXPECT_EQ(presetTypeFromModuleName("Mix1/Extra", 2), "Mix1");
    EXPECT_EQ(presetTypeFromModuleName("ab", 5), ""); // more than the text: all of it
}

// A key loses exactly as many characters as its long name has trailing digits.
TEST(PresetDBTypes, ModuleTypesCountTheLongNamesDigits)
{
    // "4in1 2" ends in one digit, so the key "4in12" loses one character.
    EXPECT_EQ(presetTypeOfModule(typesModuleInfo("4in12", "4in1 2")), "4in1");
    EXPECT_EQ(presetTypeOfModule(typesModuleInfo("MainMix", "Main Mixer")), "MainMix");
    EXPECT_EQ(presetTypeOfModule(typesModuleInfo("LFO3", "")), "LFO");
    // The two digits of "42" would cut the key to "LF". A long name that is all digits is
    // therefore not counted, and the key's own number is removed, as with an empty long name.
    EXPECT_EQ(presetTypeOfModule(typesModuleInfo("LFO3", "42")), "LFO");
    HB_ModuleInfo full{}; // texts that fill their fields without a terminator
    // Reading has to stop at the field's size here. The long name is all digits, so the key stays
    // whole.
    std::memset(full.key, 'K', sizeof full.key);
    std::memset(full.longName, '7', sizeof full.longName);
    EXPECT_EQ(presetTypeOfModule(full), std::string(32, 'K'));
}

TEST(PresetDBTypes, FileNames)
{
    EXPECT_EQ(firstPathComponent("Env 3/Extra"), "Env 3");
    EXPECT_EQ(firstPathComponent("Env"), "Env");
    EXPECT_TRUE(isPresetFile("/x/Pad.vqp"));
    EXPECT_FALSE(isPresetFile("/x/Pad.VQP"));
    EXPECT_FALSE(isPresetFile("/x/._Pad.vqp"));
    EXPECT_FALSE(isPresetFile("/x/Pad.vqp.bak"));
    EXPECT_TRUE(isNotAppleDoubleFile(""));
    EXPECT_FALSE(isNotAppleDoubleFile("a/._b"));

    struct KindCase
    {
        int32_t kind;
        const char* path;
        bool shown;
    };
    // Extensions are matched with case, and each kind has its own set. "a/.vqp" passes although
    // nothing precedes the dot, where std::filesystem would see no extension.
    const KindCase kinds[] = {
        {0, "a/b.fxp", true}, {0, "a/b.FXP", false}, {1, "b.nksfx", true}, {2, "b.fxp", false},
        {2, "b.vqp", true},   {4, "b.tun", true},    {4, "b.vqp", false},  {3, "b.vqp", false},
        {0, "..", false},     {0, "a/.vqp", true},
    };
    for (const KindCase& c : kinds)
        EXPECT_EQ(isPresetFileOfKind(c.kind, c.path), c.shown) << c.kind << " " << c.path;
}

TEST(PresetDBTypes, FormatNumbers)
{
    // A bare extension, one with its dot and a whole path are all accepted; in "/a/b.c/Pad.fxp"
    // the dot in the folder name does not count.
    const std::pair<const char*, HB_PresetFormat> cases[] = {
        {"fxp", HB_PresetFormatFXP},
        {".fxp", HB_PresetFormatFXP},
        {"/a/b.c/Pad.fxp", HB_PresetFormatFXP},
        {".vqp", HB_PresetFormatNative},
        {"x.aupreset", HB_PresetFormatAU},
        {"vstpreset", HB_PresetFormatVST3},
        {".vuv", HB_PresetFormatVUV},
        {".nksf", HB_PresetFormatNone},
        {"a.nksfx", HB_PresetFormatNone},
        {".FXP", HB_PresetFormatNone},
        {"", HB_PresetFormatNone},
    };
    for (const auto& [text, format] : cases)
        EXPECT_EQ(presetFormatFromExtension(text), format) << text;
    EXPECT_EQ(presetFormatExtension(1), ".vqp");
    // Not the inverse of the lookup above: number 6 gives ".nksfx", yet that extension leads to no
    // format. Numbers outside the table, such as 0 and 8, give an empty text.
    EXPECT_EQ(presetFormatExtension(6), ".nksfx");
    EXPECT_EQ(presetFormatExtension(0), "");
    EXPECT_EQ(presetFormatExtension(8), "");
}

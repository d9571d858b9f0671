/*
 * Exercises HB_parameter, a fixed-size parameter record, and the unit name functions beside it.
 * Records are built by constructors and chained builder calls, then checked field by field or as
 * raw bytes. LogCapture collects the messages that rejected or shortened input produces, so it has
 * to exist before the call being observed. Parameterised suites cover name lengths and the unit
 * table.
 */
#include "Core/Params/HB_Types.h"
#include "TestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// Comparing bytes also covers characters after a terminator and reserved fields, so leftovers from
// an earlier value count as a difference.
bool sameBytes(const HB_parameter& a, const HB_parameter& b)
{
    return std::memcmp(&a, &b, sizeof(HB_parameter)) == 0;
}

// The range is half open, from up to but not including to; an empty range counts as zero.
bool allZero(const char* bytes, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

TEST(Parameter, FullConstructorBuildsTheDocumentedRecord)
{
    const HB_parameter p("cut", "Cutoff", k_float, kUnitHertz, 20.f, 20000.f, 1000.f);
    EXPECT_EQ(p.paramNumber, 0);
    EXPECT_STREQ(p.shortName, "cut");
    EXPECT_STREQ(p.longName, "Cutoff");
    EXPECT_TRUE(allZero(p.linkedName, 0, sizeof(p.linkedName)));
    EXPECT_EQ(p.unit, kUnitHertz);
    EXPECT_EQ(p.numAltUnits, 0);
    EXPECT_STREQ(p.unitLabel, "Hz");
    EXPECT_EQ(p.type, k_float);
    EXPECT_EQ(p.minValue, 20.f);
    EXPECT_EQ(p.maxValue, 20000.f);
    EXPECT_EQ(p.defaultValue, 1000.f);
    EXPECT_EQ(p.skew, 0.5f);
    EXPECT_EQ(p.flags, 0u);
    EXPECT_EQ(p.moduleNumber, -1);
    EXPECT_EQ(p.moduleParamNumber, 0);
    EXPECT_EQ(p.publishedNumber, 0);
    EXPECT_EQ(p.revision, 0);
    EXPECT_EQ(p.extraFlags, 0u);
    // The mask starts with all bits set while hasMask is 0, so a fresh record restricts no index.
    for (uint32_t word : p.allowedMask)
        EXPECT_EQ(word, 0xFFFFFFFFu);
    EXPECT_EQ(p.hasMask, 0);
    EXPECT_EQ(p.hasAlias, 0);
    EXPECT_EQ(p.reserved1, 0);
    EXPECT_EQ(p.reserved2, 0u);
    EXPECT_EQ(p.reserved3, 0u);

    // Every byte is defined, so equal records compare equal as bytes.
    const HB_parameter twin("cut", "Cutoff", k_float, kUnitHertz, 20.f, 20000.f, 1000.f);
    EXPECT_TRUE(sameBytes(p, twin));
}

TEST(Parameter, ShortConstructorWaitsForARange)
{
    HB_parameter p("mix", "Mix", kUnitPercent);
    EXPECT_EQ(p.type, k_continuous);
    EXPECT_EQ(p.minValue, 0.f);
    EXPECT_EQ(p.maxValue, 0.f);
    EXPECT_EQ(p.defaultValue, 0.f);
    EXPECT_STREQ(p.unitLabel, "%");

    // ints is a separate object, so the later withFloatRange call on p cannot change it. Each
    // range call sets the type along with the limits and default.
    const HB_parameter ints = p.withIntRange(0, 3, 1);
    EXPECT_EQ(ints.type, 0u);
    EXPECT_EQ(ints.minValue, 0.f);
    EXPECT_EQ(ints.maxValue, 3.f);
    EXPECT_EQ(ints.defaultValue, 1.f);

    const HB_parameter floats = p.withFloatRange(-1.f, 1.f, 0.25f);
    EXPECT_EQ(floats.type, k_float);
    EXPECT_EQ(floats.minValue, -1.f);
    EXPECT_EQ(floats.maxValue, 1.f);
    EXPECT_EQ(floats.defaultValue, 0.25f);
}

struct NameCase
{
    std::string shortName;
    std::string longName;
    std::string storedShort;
    std::string storedLong;
    const char* message; // nullptr: none
    // Becomes part of the gtest name, so it must be unique and use only letters and digits.
    const char* label;
};

class ParameterNames : public testing::TestWithParam<NameCase>
{
};

TEST_P(ParameterNames, AreCutToTheirFieldsAndReported)
{
    const NameCase c = GetParam();
    LogCapture capture;
    HB_parameter p("x", "X", kUnitGeneric);
    const HB_parameter named = p.withNames(c.shortName.c_str(), c.longName.c_str());

    EXPECT_EQ(std::string(named.shortName), c.storedShort);
    // The rest of the field must be zero, not merely terminated, or records with equal names could
    // differ as bytes.
    EXPECT_TRUE(allZero(named.shortName, c.storedShort.size(), sizeof(named.shortName)));
    EXPECT_EQ(std::string(named.longName), c.storedLong); // also proves the field is terminated
    EXPECT_TRUE(allZero(named.longName, c.storedLong.size(), sizeof(named.longName)));
    if (c.message)
        EXPECT_EQ(capture.lines(), std::vector<std::string>{c.message});
    else
        EXPECT_EQ(capture.text(), "");
}

// 59 characters is the longest name stored whole; with a 60th, the extra character is dropped and
// a message logged. Short names differ: 8 characters are stored whole but already reported, and
// "muchTooLongName" is cut to "muchTooL".
const std::string k59(59, 'L');

INSTANTIATE_TEST_SUITE_P(
    Lengths, ParameterNames,
    testing::Values(
        NameCase{"seven77", "Seven", "seven77", "Seven", nullptr, "Short7"},
        NameCase{"eight888", "Eight", "eight888", "Eight", "Error! short name is too long!", "Short8"},
        NameCase{"muchTooLongName", "Long", "muchTooL", "Long", "Error! short name is too long!", "Short15"},
        NameCase{"s", k59, "s", k59, nullptr, "Long59"},
        NameCase{"s", k59 + "M", "s", k59, "Error! long name is too long!", "Long60"},
        NameCase{"s", k59 + std::string(50, 'M'), "s", k59, "Error! long name is too long!", "Long109"},
        NameCase{"", "", "", "", nullptr, "Empty"}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

TEST(Parameter, MissingNamesAreEmpty)
{
    const HB_parameter p(nullptr, nullptr, kUnitGeneric);
    EXPECT_STREQ(p.shortName, "");
    EXPECT_STREQ(p.longName, "");
}

TEST(Parameter, MenuNameOfAtMost14Characters)
{
    LogCapture capture;
    HB_parameter p("flt", "Filter", kUnitGeneric);
    p.setMenuName("FourteenChars!");
    EXPECT_STREQ(p.menuName, "FourteenChars!");
    EXPECT_EQ(p.extraFlags, kParamExtraHasMenuName);
    EXPECT_EQ(capture.text(), "");

    const HB_parameter before = p;
    // Unlike the other names, a menu name that is too long is refused rather than cut, and the
    // earlier one stays.
    p.setMenuName("FifteenChars!!!");
    EXPECT_TRUE(sameBytes(p, before));
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"ALERT: Menu Name too long FifteenChars!!!"});
}

TEST(Parameter, AliasesFollowTheLastStoredName)
{
    // Aliases share the shortName field, each starting after the previous terminator: "abc" ends
    // at 3, so "xyz" starts at 4 and "uvw" at 8.
    const HB_parameter p = HB_parameter("abc", "Abc", kUnitGeneric).withAlias("xyz").withAlias("uvw");
    EXPECT_EQ(p.hasAlias, 1);
    EXPECT_STREQ(p.shortName, "abc");
    EXPECT_STREQ(p.shortName + 4, "xyz");
    EXPECT_STREQ(p.shortName + 8, "uvw");

    // An eight-character name has its terminator at 8, so the alias starts at 9.
    const HB_parameter eight = HB_parameter("abcdefgh", "Abc", kUnitGeneric).withAlias("x");
    EXPECT_STREQ(eight.shortName + 9, "x");
}

TEST(Parameter, AliasesNeverLeaveTheShortNameField)
{
    LogCapture capture;
    HB_parameter p("seven77", "Long name stays", kUnitGeneric);
    const int32_t unitBefore = p.unit;
    // "seven77" and its terminator take bytes 0 to 7, so the cut aliases start at 8 and 17.
    // Repeating the call runs the field out of room, which must give a message and leave the other
    // fields alone.
    for (int i = 0; i < 5; ++i)
        p.withAlias("longalias"); // 9 characters: only 8 bytes are ever copied

    EXPECT_EQ(p.shortName[sizeof(p.shortName) - 1], 0);
    EXPECT_STREQ(p.longName, "Long name stays");
    EXPECT_EQ(p.unit, unitBefore);
    EXPECT_EQ(std::string(p.shortName + 8, 8), "longalia");
    EXPECT_EQ(std::string(p.shortName + 17, 8), "longalia");
    EXPECT_TRUE(capture.contains("Error! no room for alias longalias of seven77"));
}

TEST(Parameter, NewNamesDropOldAliases)
{
    const HB_parameter p = HB_parameter("abc", "Abc", kUnitGeneric).withAlias("old").withNames("new", "New");
    EXPECT_EQ(p.hasAlias, 0);
    // The old alias began at byte 4, so checking from 3 shows that it was wiped and not just
    // hidden by hasAlias.
    EXPECT_TRUE(allZero(p.shortName, 3, sizeof(p.shortName)));
}

TEST(Parameter, BuildersChainOnOneRecord)
{
    const HB_parameter p = HB_parameter("src", "Source", kUnitGeneric)
                               .withIntRange(0, 10, 0)
                               .withFlags(kParamFlagModSource)
                               .withFlags(kParamFlagAutomatable)
                               .withExtraFlags(kParamExtraNoClamping)
                               .withExtraFlags(kParamExtraHostModulatable)
                               .withRevision(9300)
                               .withUnit(kUnitDecibel)
                               .withLinkedName("srcDepth");
    // Repeated flag calls add bits to those already set, so the first flag survives the second
    // call.
    EXPECT_EQ(p.flags, kParamFlagModSource | kParamFlagAutomatable);
    EXPECT_EQ(p.extraFlags, kParamExtraNoClamping | kParamExtraHostModulatable);
    EXPECT_EQ(p.revision, 9300);
    EXPECT_STREQ(p.unitLabel, "dB");
    // "srcDepth" fills all 8 bytes, so this field must be read with its size and not as a C
    // string.
    EXPECT_EQ(std::string(p.linkedName, sizeof(p.linkedName)), "srcDepth"); // no room for a terminator

    // The shorter link replaces a full eight-byte one, so the five bytes after "dep" have to be
    // cleared.
    const HB_parameter shortLink = HB_parameter(p).withLinkedName("dep");
    EXPECT_STREQ(shortLink.linkedName, "dep");
    EXPECT_TRUE(allZero(shortLink.linkedName, 3, sizeof(shortLink.linkedName)));
}

TEST(Parameter, SelectorOfANonIntegerTypeIsNeverCopied)
{
    LogCapture capture;
    HB_parameter selector("src", "Source", k_float, kUnitGeneric, 0.f, 1.f, 0.f);
    // The flag is set directly after construction, so it is the copy that meets a float selector
    // and has to refuse it.
    selector.flags = kParamFlagModSource;

    try
    {
        HB_parameter copy(selector);
        FAIL() << "copy made";
    }
    catch (const char* text)
    {
        EXPECT_NE(std::strstr(text, "\"ModSources must be integers!\""), nullptr);
    }
    EXPECT_TRUE(capture.contains("ModSources must be integers!"));

    HB_parameter target("tgt", "Target", kUnitGeneric);
    const HB_parameter before = target;
    // Assignment must throw before it writes anything, which the byte comparison with the snapshot
    // confirms.
    EXPECT_THROW(target = selector, const char*);
    EXPECT_TRUE(sameBytes(target, before));

    // A selector of type k_int copies whole.
    selector.type = k_int;
    const HB_parameter copy(selector);
    EXPECT_TRUE(sameBytes(copy, selector));
}

TEST(Parameter, MappedValuesFollowTheMaskOnlyWhenInForce)
{
    LogCapture capture;
    HB_parameter p("mode", "Mode", k_int, kUnitGeneric, 0.f, 127.f, 0.f);
    // With no mask in force, even -1 and 128 are accepted and nothing is logged.
    for (int index : {-1, 0, 5, 127, 128})
        EXPECT_TRUE(p.hasMappedValue(index)) << index;
    EXPECT_EQ(capture.text(), "");

    p.allowedMask[0] = 0x5;         // 0 and 2
    // Each word holds 32 indexes: 127 is word 3 (127 / 32), bit 31.
    p.allowedMask[3] = 0x80000000u; // 127
    p.allowedMask[1] = p.allowedMask[2] = 0;
    // Either hasMask or the extra flag puts the mask in force, so each is tried with the other
    // off.
    for (bool byFlag : {false, true})
    {
        p.hasMask = byFlag ? 0 : 1;
        p.extraFlags = byFlag ? kParamExtraMappedValues : 0;
        std::vector<int> allowed;
        for (int index = 0; index < 128; ++index)
            if (p.hasMappedValue(index)) allowed.push_back(index);
        EXPECT_EQ(allowed, (std::vector<int>{0, 2, 127}));
    }

    // Clearing first makes the query for 128 the first captured line, which the check on lines[0]
    // relies on.
    capture.clear();
    EXPECT_FALSE(p.hasMappedValue(128));
    EXPECT_FALSE(p.hasMappedValue(-1));
    const std::vector<std::string> lines = capture.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "ALERT! Param Mode queried for mapped value at index 128");
    EXPECT_GT(lines.size(), 2u); // a backtrace follows
    EXPECT_TRUE(capture.contains("ALERT! Param Mode queried for mapped value at index -1"));
}

struct UnitCase
{
    int32_t unit;
    const char* name;
    const char* label;
};

class Units : public testing::TestWithParam<UnitCase>
{
};

TEST_P(Units, NameAndLabel)
{
    const UnitCase c = GetParam();
    EXPECT_STREQ(getUnitName(c.unit), c.name);
    EXPECT_STREQ(HB_parameter("u", "U", c.unit).unitLabel, c.label);
    const std::optional<HB_ValueUnit> found = getUnitFromName(c.name);
    // Several units have an empty name, so an empty name identifies none of them and must find
    // nothing.
    if (*c.name)
        EXPECT_EQ(found, std::optional<HB_ValueUnit>(static_cast<HB_ValueUnit>(c.unit)));
    else
        EXPECT_EQ(found, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    All, Units,
    testing::Values(UnitCase{0, "Generic", ""}, UnitCase{1, "Ratio", ":1"}, UnitCase{2, "Mix", ""},
                    UnitCase{3, "", ""}, UnitCase{4, "Percent", "%"}, UnitCase{5, "Hertz", "Hz"},
                    UnitCase{6, "Milliseconds", "ms"}, UnitCase{7, "Decibel", "dB"},
                    UnitCase{8, "InchPerSecond", ""}, UnitCase{9, "", ""}, UnitCase{10, "Balance", ""},
                    UnitCase{11, "Cent", "ct"}, UnitCase{12, "Custom", ""}, UnitCase{13, "", ""},
                    UnitCase{-1, "", ""}),
    [](const testing::TestParamInfo<UnitCase>& info)
    {
        // gtest names cannot contain a minus sign, so -1 becomes "UnitMinus1" while 13 becomes
        // "Unit13".
        const int32_t unit = info.param.unit;
        return std::string(unit < 0 ? "UnitMinus" : "Unit") + std::to_string(unit < 0 ? -unit : unit);
    });

TEST(Units, NameLookUpIsExact)
{
    // Case and trailing spaces count, and a null name gives no unit.
    EXPECT_EQ(getUnitFromName("hertz"), std::nullopt);
    EXPECT_EQ(getUnitFromName("Hertz "), std::nullopt);
    EXPECT_EQ(getUnitFromName(nullptr), std::nullopt);
}

} // namespace

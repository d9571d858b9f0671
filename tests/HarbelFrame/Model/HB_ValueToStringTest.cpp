/*
 * Checks how parameter values become display text, from the int-or-float tagged value and the
 * fixed-size text record up to whole lists of value names. Converters are called directly through
 * a table runner, or chosen by a parameter's type and unit in convertByUnitKind. Where names or
 * texts of other parameters are needed, a fake engine answers through callbacks that receive it as
 * an untyped context pointer, so it must outlive each lookup made from it. The last tests feed
 * NaN, infinities and the int32 limits through the same paths.
 */
#include "Model/HB_ValueToString.h"
#include "Core/Params/HB_Types.h"
#include "Model/HB_ModuleInfo.h"
#include "TestSupport.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace HB_ValueToString;

namespace
{

// Three fields of 95 bytes with no padding between or after them. The tests that compare whole
// records with memcmp depend on this, since padding bytes could differ between equal records.
static_assert(sizeof(ValueString) == 285);

constexpr float kTextNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kTextInf = std::numeric_limits<float>::infinity();

HB_ParamValue intValue(int32_t n)
{
    return HB_ParamValue::fromInt(n);
}

HB_ParamValue floatValue(float x)
{
    return HB_ParamValue::fromFloat(x);
}

// Every field ends inside its 95 bytes.
bool fieldsTerminated(const ValueString& text)
{
    // strnlen returns 95 when it meets no zero byte, so a result below 95 proves a terminator
    // without reading past the field.
    return strnlen(text.value, 95) < 95 && strnlen(text.unit, 95) < 95 && strnlen(text.format, 95) < 95;
}

// Looks at the whole rest of the field, not just the terminator, so leftover bytes behind a short
// text are noticed too.
bool zeroFrom(const char* field, size_t from)
{
    for (size_t i = from; i < ValueString::kFieldSize; ++i)
        if (field[i] != 0) return false;
    return true;
}

// The engine's side of a conversion: parameters by index, module keys by module index.
struct FakeEngine
{
    // A parameter's index is its position here. The lookup hands out pointers into this vector, so
    // adding elements can invalidate pointers already given out.
    std::vector<HB_parameter> parameters;
    std::map<int32_t, HB_ModuleInfo> modules;
    // Must be set before anything asks for a value text, because calling an empty std::function
    // throws std::bad_function_call.
    std::function<ValueString(int32_t, HB_ParamValue, uint32_t)> valueText;

    void addModule(int32_t index, const char* key)
    {
        // Creates the record or reuses an existing one; the memset then clears it, so only the key
        // is set afterwards.
        HB_ModuleInfo& record = modules[index];
        std::memset(&record, 0, sizeof(record));
        // strncpy pads a short key with zeros but writes no terminator when the key fills the
        // field, so readers must limit themselves to the field size.
        std::strncpy(record.key, key, sizeof(record.key));
    }

    // The lambdas capture nothing and find their engine through context. The result points at this
    // object and must not be used after it is gone.
    ParameterLookup lookup()
    {
        ParameterLookup l;
        l.context = this;
        l.getParamInfo = [](void* context, int32_t index) -> const HB_parameter*
        {
            auto& params = static_cast<FakeEngine*>(context)->parameters;
            // Negative indexes are refused before the subscript. With three parameters, 0 to 2
            // give a pointer and 7 gives nullptr.
            return index >= 0 && index < static_cast<int32_t>(params.size()) ? &params[index] : nullptr;
        };
        l.getModuleInfo = [](void* context, int32_t moduleIndex) -> const HB_ModuleInfo*
        {
            auto& modules = static_cast<FakeEngine*>(context)->modules;
            // find leaves the map unchanged. operator[] would add an empty module for an unknown
            // index and so hide the case of a missing module.
            const auto found = modules.find(moduleIndex);
            return found == modules.end() ? nullptr : &found->second;
        };
        l.getValueStringForValue = [](void* context, int32_t index, HB_ParamValue value, uint32_t options)
        { return static_cast<FakeEngine*>(context)->valueText(index, value, options); };
        return l;
    }
};

// The range 0 to 100 does not limit what is shown: the integer counterpart below prints 1e10 in
// full.
HB_parameter floatParameter(int32_t unit)
{
    return HB_parameter("val", "Value", k_float, unit, 0.f, 100.f, 0.f);
}

HB_parameter intParameter(int32_t unit)
{
    return HB_parameter("val", "Value", k_int, unit, 0.f, 100.f, 0.f);
}

// Takes the raw type word, so a case can set bits above the low byte or pass a number that has no
// type constant.
HB_parameter typedParameter(uint32_t typeWord)
{
    return HB_parameter("val", "Value", typeWord, kUnitGeneric, 0.f, 64.f, 0.f);
}

// Has no callbacks, so conversions that use it must treat every lookup as finding nothing.
const ParameterLookup kNoLookup{};

// ---------------------------------------------------------------------------------------------
// The tagged value

TEST(ValueTextParamValue, KindMinusOneAndZeroAreIntegersEveryOtherKindIsFloat)
{
    // The kinds 2, -2 and INT_MIN rule out simpler tests such as "equal to 1" or "greater than 0".
    const struct
    {
        int32_t kind;
        bool isFloat;
    } cases[] = {{0, false}, {-1, false}, {1, true}, {2, true}, {-2, true}, {INT_MIN, true}};
    for (const auto& c : cases)
        EXPECT_EQ((HB_ParamValue{c.kind, 5}.isFloat()), c.isFloat) << c.kind;
}

// Halves move away from zero, so 2.5 gives 3 where rounding to even would give 2. The result is
// empty when no int32 fits: 2^31 is one above INT_MAX and fails, while -2^31 is INT_MIN and
// passes. Converting such a float without the range check would be undefined behaviour.
TEST(ValueTextParamValue, RoundsFloatsHalfAwayFromZeroWithinInt32)
{
    const struct
    {
        float x;
        std::optional<int32_t> whole;
    } cases[] = {
        {2.5f, 3},
        {-2.5f, -3},
        {2.49f, 2},
        {-1.4f, -1},
        {-0.4f, 0},
        {2147483520.f, 2147483520}, // largest float below 2^31
        {-2147483648.f, INT_MIN},
        {2147483648.f, std::nullopt},
        {-3e9f, std::nullopt},
        {kTextNaN, std::nullopt},
        {kTextInf, std::nullopt},
        {-kTextInf, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(floatValue(c.x).toRoundedInt(), c.whole) << c.x;
    // Integers need no rounding, so the lowest one comes back as it was given.
    EXPECT_EQ(intValue(INT_MIN).toRoundedInt(), INT_MIN);
    EXPECT_EQ(intValue(-7).toFloat(), -7.0f);
    EXPECT_EQ(floatValue(0.25f).toFloat(), 0.25f);
}

// ---------------------------------------------------------------------------------------------
// The fixed record

TEST(ValueTextRecord, JoinsValueAndUnitThroughItsFormat)
{
    // With an empty unit, the usual format is stored without its blank, which keeps "70:30" from
    // ending in a space. The format with "!" differs from the usual one, so it is kept and its
    // blank shows in "3 !".
    const struct
    {
        const char* value;
        const char* unit;
        const char* format;
        const char* storedFormat;
        const char* text;
    } cases[] = {
        {"12.3", "kHz", "{value} {unit}", "{value} {unit}", "12.3 kHz"},
        {"70:30", "", "{value} {unit}", "{value}{unit}", "70:30"}, // no trailing blank
        {"", "", "{value} {unit}", "{value}{unit}", ""},           // the empty value string
        {"3", "", "{value} {unit}!", "{value} {unit}!", "3 !"},    // only the exact format changes
        {"x", "y", "{unit}/{value}", "{unit}/{value}", "y/x"},
    };
    for (const auto& c : cases)
    {
        const ValueString text(c.value, c.unit, c.format);
        EXPECT_STREQ(text.format, c.storedFormat) << c.format;
        EXPECT_EQ(text.toString(), c.text) << c.format;
        EXPECT_EQ(text.getUnit(), c.unit);
        // For "12.3" the 91 bytes after the text must be zero, which makes records with equal
        // texts equal byte for byte.
        EXPECT_TRUE(zeroFrom(text.value, std::strlen(c.value)));
        EXPECT_TRUE(zeroFrom(text.unit, std::strlen(c.unit)));
        EXPECT_TRUE(zeroFrom(text.format, std::strlen(c.storedFormat)));
    }
}

TEST(ValueTextRecord, DefaultIsTheEmptyValueString)
{
    const ValueString empty;
    const ValueString built("", "", "{value} {unit}");
    // The default record is not all zeros: its format field holds "{value}{unit}", just as the
    // constructor stores it for an empty unit.
    EXPECT_EQ(std::memcmp(&empty, &built, sizeof(ValueString)), 0);
    EXPECT_EQ(empty.toString(), "");
    EXPECT_EQ(empty.getUnit(), "");
}

TEST(ValueTextRecord, CutsLongTextsToTheFieldAtACharacterBoundary)
{
    const std::string e = "\xC3\xA9"; // é, two bytes
    // A field holds 94 bytes and a terminator. After 93 letters the two bytes of é need 95, so the
    // whole character goes and 93 bytes stay. After 91 letters the three bytes of € end exactly at
    // 94 and stay, and only the "b" is lost. A run of 0x80 has no lead byte to step back to, so it
    // is cut at 94.
    const struct
    {
        std::string text;
        std::string stored;
    } cases[] = {
        {std::string(94, 'a'), std::string(94, 'a')},
        {std::string(95, 'a'), std::string(94, 'a')},
        {std::string(1000, 'a'), std::string(94, 'a')},
        {std::string(93, 'a') + e, std::string(93, 'a')},           // é would end at byte 95
        {std::string(92, 'a') + e + "b", std::string(92, 'a') + e}, // é fits whole
        {std::string(91, 'a') + "\xE2\x82\xAC" + "b", std::string(91, 'a') + "\xE2\x82\xAC"},
        {std::string(92, 'a') + "\xE2\x82\xAC", std::string(92, 'a')}, // € would end at byte 95
        {std::string(200, '\x80'), std::string(94, '\x80')},           // not UTF-8: plain cut
    };
    for (const auto& c : cases)
    {
        // The same text goes into all three fields, so each one's own cut is checked.
        const ValueString text(c.text, c.text, c.text);
        EXPECT_EQ(std::string(text.value), c.stored) << c.text.size();
        EXPECT_EQ(text.getUnit(), c.stored);
        EXPECT_EQ(std::string(text.format), c.stored);
        EXPECT_TRUE(fieldsTerminated(text));
    }
}

TEST(ValueTextRecord, ReadsCopiedInRecordsOnlyWithinTheirFields)
{
    // a record that arrived whole, without terminators, followed by other memory
    struct
    {
        ValueString text;
        char after[16];
    } block;
    // The fields lie directly behind each other, so a read that runs on shows up as foreign
    // letters: u after the v's, or Z after the format.
    std::memset(block.after, 'Z', sizeof(block.after));
    std::memset(block.text.value, 'v', sizeof(block.text.value));
    std::memset(block.text.unit, 'u', sizeof(block.text.unit));
    std::memset(block.text.format, ' ', sizeof(block.text.format));
    // Copies the 14 characters without their terminator. The other 81 bytes of the field stay
    // blanks, belong to the format and therefore appear at the end of the text.
    std::memcpy(block.text.format, "{value}|{unit}", 14);

    EXPECT_EQ(block.text.getUnit(), std::string(95, 'u'));
    EXPECT_EQ(block.text.toString(),
              std::string(95, 'v') + "|" + std::string(95, 'u') + std::string(81, ' '));
}

TEST(ValueTextRecord, AFormatThatFmtRejectsThrowsItsError)
{
    // An unknown argument name and an unclosed brace both reach the caller as an exception, not as
    // an empty text. Code that shows records with formats from elsewhere has to expect this.
    EXPECT_THROW(ValueString("1", "", "{nothing}").toString(), fmt::format_error);
    EXPECT_THROW(ValueString("1", "", "{value").toString(), fmt::format_error);
}

// ---------------------------------------------------------------------------------------------
// The kinds

TEST(ValueTextKinds, EachConverterCarriesItsKindName)
{
    // The names are read through pointers to the base class, so each must survive that view. A
    // BooleanConverter has no fixed name and reports the one it was constructed with.
    const struct
    {
        std::shared_ptr<Converter> converter;
        const char* name;
    } cases[] = {
        {std::make_shared<Converter>(), "generic"},
        {std::make_shared<RatioConverter>(), "ratio"},
        {std::make_shared<HertzConverter>(), "hertz"},
        {std::make_shared<MillisecondsConverter>(), "msec"},
        {std::make_shared<PercentConverter>(), "percent"},
        {std::make_shared<CentConverter>(), "cent"},
        {std::make_shared<MixConverter>(), "mix"},
        {std::make_shared<MixFloatConverter>(), "mixfloat"},
        {std::make_shared<BalanceConverter>(), "balance"},
        {std::make_shared<DecibelConverter>(), "dbval"},
        {std::make_shared<NoteConverter>(), "note"},
        {std::make_shared<IpsConverter>(), "ips"},
        {std::make_shared<EmptyConverter>(), "empty"},
        {std::make_shared<BooleanConverter>("onoff", "Off", "On"), "onoff"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.converter->getName(), c.name);
}

// One row of a conversion table. It only refers to its converter, which must live at least as long
// as the table.
struct KindCase
{
    const Converter& converter;
    bool isFloat;
    // A double represents each int32 and each float exactly, so one field serves both kinds and
    // INT_MIN arrives unchanged.
    double value; // an integer case passes it as int32
    uint32_t options;
    const char* text;
    const char* unit;
};

// Calls convertInt or convertFloat directly, so neither a parameter's type nor its unit has a say
// in the result.
void expectKindCases(const std::vector<KindCase>& cases)
{
    for (const auto& c : cases)
    {
        const ValueString result = c.isFloat
                                       ? c.converter.convertFloat(static_cast<float>(c.value), c.options)
                                       : c.converter.convertInt(static_cast<int32_t>(c.value), c.options);
        // All rows fail at the same source line, so the message has to name the converter, the
        // value and the options.
        const std::string where = c.converter.getName() + (c.isFloat ? " float " : " int ") +
                                  std::to_string(c.value) + " options " + std::to_string(c.options);
        EXPECT_EQ(result.toString(), c.text) << where;
        EXPECT_EQ(result.getUnit(), c.unit) << where;
    }
}

// The tables hold references to these converters, so they stand at namespace scope and outlive
// every table.
const Converter kGeneric;
const RatioConverter kRatio;
const HertzConverter kHertz;
const MillisecondsConverter kMsec;
const PercentConverter kPercent;
const CentConverter kCent;
const MixConverter kMixConverter;
const MixFloatConverter kMixFloat;
const BalanceConverter kBalance;
const DecibelConverter kDecibel;
const NoteConverter kNote;
const IpsConverter kIps;
const EmptyConverter kEmpty;
// The arguments are the name, the text for zero and below, and the text for values above zero.
const BooleanConverter kOnOff("onoff", "Off", "On");
const BooleanConverter kOneTwo("onetwo", "1", "2");
const BooleanConverter kBipolar("bipolarUnipolar", "Bipolar", "Unipolar");

// These pick the convert function in a table row. They are not the tags of a value, which are
// written HB_ParamValue::kInt and the like.
constexpr bool kInt = false;
constexpr bool kFloat = true;
// Fine asks for more decimals where a converter supports them, base unit keeps Hz and ms above
// 1000, and plain shows a mix or balance as its bare number.
constexpr uint32_t kFine = kOptionFine;
constexpr uint32_t kBase = kOptionBaseUnit;
constexpr uint32_t kPlain = kOptionPlain;

// Scaled numbers lose decimals as they grow: two below 10, one below 100, none from 100 on. So
// 12345 Hz becomes 12.345 and then "12.3 kHz". Unscaled integers have no decimals. The unit is
// chosen before rounding, which is why 999.9 reads "1000 Hz" and not "1.00 kHz". With the fine
// option the steps are longer: 0.25 has four decimals, 1.5 has three and 12.345 has two.
TEST(ValueTextKinds, FrequenciesAndTimesSwitchToTheLargeUnitAt1000)
{
    expectKindCases({
        {kHertz, kInt, 999, 0, "999 Hz", "Hz"},
        {kHertz, kInt, 1000, 0, "1.00 kHz", "kHz"},
        {kHertz, kInt, 12345, 0, "12.3 kHz", "kHz"},
        {kHertz, kInt, 12345, kBase, "12345 Hz", "Hz"},
        {kHertz, kInt, -1500, 0, "-1.50 kHz", "kHz"}, // the magnitude decides
        {kHertz, kInt, -999, 0, "-999 Hz", "Hz"},
        {kHertz, kFloat, 440, 0, "440 Hz", "Hz"},
        {kHertz, kFloat, 0.5f, 0, "0.50 Hz", "Hz"},
        {kHertz, kFloat, 1500, 0, "1.50 kHz", "kHz"},
        {kHertz, kFloat, 1500, kBase, "1500 Hz", "Hz"},
        {kHertz, kFloat, 999.9f, 0, "1000 Hz", "Hz"},
        {kMsec, kInt, 999, 0, "999 ms", "ms"},
        {kMsec, kInt, 1000, 0, "1.00 s", "s"},
        {kMsec, kInt, 2500, kBase, "2500 ms", "ms"},
        {kMsec, kFloat, 1500, 0, "1.50 s", "s"},
        {kMsec, kFloat, 1500, kBase, "1500 ms", "ms"},
        {kMsec, kFloat, 12.345f, 0, "12.3 ms", "ms"},
        {kMsec, kFloat, 0.25f, 0, "0.25 ms", "ms"},
        {kMsec, kFloat, 0.25f, kFine, "0.2500 ms", "ms"},
        {kMsec, kFloat, 12.345f, kFine, "12.35 ms", "ms"},
        {kMsec, kFloat, 1500, kFine, "1.500 s", "s"},
        {kMsec, kFloat, 1500, kFine | kBase, "1500 ms", "ms"},
        {kMsec, kFloat, -0.5f, kFine, "-0.5000 ms", "ms"},
    });
}

// A mix v reads as 100 - v against v, so 30 gives "70:30". The balance doubles both distances and
// limits each side to 100: for 75 the left is 2 * 25 = 50 and the right is 150, cut to 100. The
// mix converter truncates floats unless asked for fine, while the mixfloat converter keeps two
// decimals for floats in either case.
TEST(ValueTextKinds, SharesOfMixAndBalance)
{
    expectKindCases({
        {kMixConverter, kInt, 30, 0, "70:30", ""},
        {kMixConverter, kInt, 30, kPlain, "30", ""},
        {kMixConverter, kInt, 120, 0, "-20:120", ""}, // one-sided: no clamp
        {kMixConverter, kFloat, 30.7f, 0, "70:30", ""},
        {kMixConverter, kFloat, -0.5f, 0, "100:0", ""}, // truncated toward zero
        {kMixConverter, kFloat, 30.5f, kFine, "69.50:30.50", ""},
        {kMixConverter, kFloat, 30.5f, kPlain, "30.50", ""},
        {kMixFloat, kInt, 30, 0, "70:30", ""},
        {kMixFloat, kInt, 30, kPlain, "30", ""},
        {kMixFloat, kFloat, 30.5f, 0, "69.50:30.50", ""},
        {kMixFloat, kFloat, 30.5f, kFine, "69.50:30.50", ""},
        {kMixFloat, kFloat, 30.5f, kPlain, "30.50", ""},
        {kBalance, kInt, 50, 0, "100 : 100", ""},
        {kBalance, kInt, 0, 0, "100 : 0", ""},
        {kBalance, kInt, 75, 0, "50 : 100", ""},
        {kBalance, kInt, 25, 0, "100 : 50", ""},
        {kBalance, kInt, 150, 0, "-100 : 100", ""}, // only limited to at most 100
        {kBalance, kInt, 75, kPlain, "75", ""},
        {kBalance, kFloat, 62.5f, 0, "75 : 100", ""},
        {kBalance, kFloat, 25.25f, 0, "100 : 51", ""}, // floor(50.5 + 0.5)
        {kBalance, kFloat, 62.3f, kFine, "75.4 : 100.0", ""},
        {kBalance, kFloat, 62.5f, kPlain, "62.50", ""},
    });
}

// Ratios drop decimals as they grow, like frequencies, but percent, cent, dB and ips keep two for
// floats. Note 60 is C4, so the octave is the note divided by 12, minus 1. That division must
// round down: -1 lies in group -1, which gives B-2, where truncation would give B-1.
TEST(ValueTextKinds, NumbersWithUnits)
{
    expectKindCases({
        {kGeneric, kInt, -7, 0, "-7", ""},
        {kGeneric, kFloat, 1.5f, kFine, "1.50", ""},
        {kRatio, kInt, 4, 0, "4 : 1", ": 1"},
        {kRatio, kFloat, 2.5f, 0, "2.50 : 1", ": 1"},
        {kRatio, kFloat, 12.345f, 0, "12.3 : 1", ": 1"},
        {kPercent, kFloat, 12.5f, 0, "12.50 %", "%"},
        {kPercent, kInt, 12, 0, "12 %", "%"},
        {kCent, kInt, 5, 0, "5 ct", "ct"},
        {kCent, kFloat, -3.25f, 0, "-3.25 ct", "ct"},
        {kDecibel, kInt, -6, 0, "-6 dB", "dB"},
        {kDecibel, kFloat, -6.02f, 0, "-6.02 dB", "dB"},
        {kIps, kInt, 15, 0, "15 ips", "ips"},
        {kIps, kFloat, 7.5f, 0, "7.50 ips", "ips"},
        {kNote, kInt, 60, 0, "C4", ""},
        {kNote, kInt, -1, 0, "B-2", ""},
        {kNote, kFloat, 61.9f, 0, "C#4", ""},
        {kNote, kFloat, -0.5f, 0, "C-1", ""}, // truncated toward zero
        {kEmpty, kInt, 3, 0, "3", ""},        // direct calls are generic
        {kEmpty, kFloat, 3, 0, "3.00", ""},
    });
}

// Only integers are turned into the two texts; a float passed directly prints as a number.
TEST(ValueTextKinds, BooleanTextsSplitAtZero)
{
    expectKindCases({
        {kOnOff, kInt, 0, 0, "Off", ""},
        {kOnOff, kInt, -3, 0, "Off", ""},
        {kOnOff, kInt, 1, 0, "On", ""},
        {kOnOff, kInt, 7, 0, "On", ""},
        {kOnOff, kFloat, 1, 0, "1.00", ""},
        {kOneTwo, kInt, 0, 0, "1", ""},
        {kOneTwo, kInt, 1, 0, "2", ""},
        {kBipolar, kInt, 0, 0, "Bipolar", ""},
        {kBipolar, kInt, 1, 0, "Unipolar", ""},
    });
    // Null texts are accepted and give an empty value text.
    const BooleanConverter missing("nothing", nullptr, nullptr);
    EXPECT_EQ(missing.convertInt(1, 0).toString(), "");
}

// ---------------------------------------------------------------------------------------------
// Choosing by type and unit

TEST(ValueTextConvert, TheTypeDecidesHowTheValueIsShown)
{
    // The parameter's type wins over the value's tag: a float given to an integer parameter is
    // rounded, and an integer given to a float parameter gains decimals. Only the low byte of the
    // type word selects the type, so the extra bits 0x500 change nothing.
    const struct
    {
        HB_parameter parameter;
        HB_ParamValue value;
        const char* text;
    } cases[] = {
        {intParameter(kUnitGeneric), floatValue(2.5f), "3"}, // halves away from zero
        {intParameter(kUnitGeneric), floatValue(-2.5f), "-3"},
        {intParameter(kUnitGeneric), floatValue(2.49f), "2"},
        {intParameter(kUnitGeneric), HB_ParamValue{-1, 9}, "9"}, // kind -1 is an integer
        {intParameter(kUnitPercent), intValue(12), "12 %"},
        {floatParameter(kUnitGeneric), intValue(3), "3.00"}, // an integer becomes a float
        {floatParameter(kUnitHertz), floatValue(440.f), "440 Hz"},
        {typedParameter(k_continuous), floatValue(0.5f), "0.50"},
        {typedParameter(k_meter), floatValue(-6.f), "-6.00"},
        {typedParameter(k_complex), intValue(0), "unknown value"},
        {typedParameter(k_complex | 0x500), intValue(0), "unknown value"}, // data kind in byte 1
        {typedParameter(6), intValue(0), "unknown value"},
        {typedParameter(255), intValue(0), "unknown value"},
    };
    for (const auto& c : cases)
    {
        const ValueString result = convertByUnitKind(kNoLookup, &c.parameter, c.value, 0);
        EXPECT_EQ(result.toString(), c.text) << c.parameter.type << " " << c.parameter.unit;
    }
    // Without a parameter the result equals a default record in every byte, not only in its
    // visible text.
    const ValueString none = convertByUnitKind(kNoLookup, nullptr, intValue(1), 0);
    const ValueString empty;
    EXPECT_EQ(std::memcmp(&none, &empty, sizeof(ValueString)), 0);
}

TEST(ValueTextConvert, TheDisplayUnitChoosesTheConverter)
{
    // Each unit converts the same 30, so the text alone tells which converter was chosen. For unit
    // 9, 30 is two octaves and six semitones, which gives F#1. For the balance the right side is 2
    // * 30 = 60 and the left is 140, limited to 100. Units without a converter of their own, below
    // and above the known ones included, fall back to the generic text.
    const struct
    {
        int32_t unit;
        const char* text;
    } cases[] = {
        {kUnitGeneric, "30.00"},
        {kUnitRatio, "30.0 : 1"},
        {kUnitMix, "70:30"},
        {3, "70.00:30.00"},
        {kUnitPercent, "30.00 %"},
        {kUnitHertz, "30.0 Hz"},
        {kUnitMilliseconds, "30.0 ms"},
        {kUnitDecibel, "30.00 dB"},
        {kUnitInchPerSecond, "30.00 ips"},
        {9, "F#1"},
        {kUnitBalance, "100 : 60"},
        {kUnitCent, "30.00 ct"},
        {kUnitCustom, "30.00"},
        {13, "30.00"},
        {-1, "30.00"},
    };
    for (const auto& c : cases)
    {
        const HB_parameter parameter = floatParameter(c.unit);
        EXPECT_EQ(convertByUnitKind(kNoLookup, &parameter, floatValue(30.f), 0).toString(), c.text) << c.unit;
    }
}

class ValueTextSelector : public ::testing::Test
{
  protected:
    // Parameter 0 belongs to a known module and parameter 1 to one that is never added. Parameter
    // 2 is the selector, whose value is an index into this same list.
    void SetUp() override
    {
        HB_parameter cutoff("cut", "Cutoff", k_float, kUnitHertz, 20.f, 20000.f, 1000.f);
        cutoff.moduleNumber = 3;
        HB_parameter orphan("orp", "Orphan", k_float, kUnitGeneric, 0.f, 1.f, 0.f);
        orphan.moduleNumber = 8; // no such module
        engine.parameters = {cutoff, orphan,
                             HB_parameter("tgt", "Target", k_target, kUnitGeneric, -1, 1, -1)};
        engine.addModule(3, "Filt1");
    }

    // Shows the given value as the selector's. It needs parameter 2 in place, so tests may change
    // the entries but not shorten the list.
    ValueString show(HB_ParamValue value)
    {
        return convertByUnitKind(engine.lookup(), &engine.parameters[2], value, 0);
    }

    FakeEngine engine;
};

TEST_F(ValueTextSelector, NamesTheModuleAndParameterOrNone)
{
    // Only -1 means "none"; -2 is simply an index that finds nothing. Floats are rounded before
    // the lookup, so 0.4 selects parameter 0. A parameter whose module is unknown gives an empty
    // text, not its name alone.
    const struct
    {
        HB_ParamValue value;
        const char* text;
    } cases[] = {
        {intValue(-1), "none"},
        {floatValue(-1.4f), "none"}, // rounded to -1
        {intValue(0), "Filt1: Cutoff"},
        {floatValue(0.4f), "Filt1: Cutoff"},
        {intValue(1), ""}, // its module is unknown
        {intValue(7), ""}, // no such parameter
        {intValue(-2), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(c.value).toString(), c.text) << c.value.toFloat();
}

TEST_F(ValueTextSelector, MissingLookupsMeanNothingFound)
{
    // The copy loses one callback and keeps the other, so the parameter is still found but its
    // module is not.
    ParameterLookup partial = engine.lookup();
    partial.getModuleInfo = nullptr;
    EXPECT_EQ(convertByUnitKind(partial, &engine.parameters[2], intValue(0), 0).toString(), "");
    EXPECT_EQ(convertByUnitKind(kNoLookup, &engine.parameters[2], intValue(0), 0).toString(), "");
    // "none" needs no lookup, so it appears even without callbacks.
    EXPECT_EQ(convertByUnitKind(kNoLookup, &engine.parameters[2], intValue(-1), 0).toString(), "none");
}

TEST_F(ValueTextSelector, UnterminatedNamesStayInsideTheirFields)
{
    // An X or Y in the result would mean that a read left its field or took the wrong one.
    HB_parameter& cutoff = engine.parameters[0];
    std::memset(cutoff.longName, 'L', sizeof(cutoff.longName)); // 60 characters, no terminator
    std::memset(cutoff.linkedName, 'X', sizeof(cutoff.linkedName));
    HB_ModuleInfo& module = engine.modules[3];
    std::memset(module.key, 'K', sizeof(module.key)); // 32 characters, no terminator
    std::memset(module.longName, 'Y', sizeof(module.longName));

    const ValueString text = show(intValue(0));
    EXPECT_EQ(text.toString(), std::string(32, 'K') + ": " + std::string(60, 'L')); // 94: fits exactly
    EXPECT_TRUE(fieldsTerminated(text));
}

// convertParameter receives a pointer to raw storage, and the parameter's type decides how the
// four bytes are read. Read as an integer, the stored 7.0 would show 1088421888. A null parameter,
// a null pointer or a type without such storage gives an empty text.
TEST_F(ValueTextSelector, ConvertParameterTagsStoredBitsByType)
{
    const Converter generic;
    const HB_parameter integer = intParameter(kUnitGeneric);
    const HB_parameter number = floatParameter(kUnitGeneric);
    const HB_parameter complex = typedParameter(k_complex);
    const int32_t storedInt = 7;
    const float storedFloat = 7.f;
    const int32_t storedIndex = 0;
    const ParameterLookup lookup = engine.lookup();

    EXPECT_EQ(generic.convertParameter(lookup, &integer, &storedInt, 0).toString(), "7");
    EXPECT_EQ(generic.convertParameter(lookup, &number, &storedFloat, 0).toString(), "7.00");
    EXPECT_EQ(generic.convertParameter(lookup, &engine.parameters[2], &storedIndex, 0).toString(),
              "Filt1: Cutoff");
    EXPECT_EQ(generic.convertParameter(lookup, &complex, &storedInt, 0).toString(),
              ""); // not "unknown value"
    EXPECT_EQ(generic.convert(lookup, &complex, intValue(0), 0).toString(), "unknown value");
    EXPECT_EQ(generic.convertParameter(lookup, nullptr, &storedInt, 0).toString(), "");
    EXPECT_EQ(generic.convertParameter(lookup, &integer, nullptr, 0).toString(), "");
    // the kind's own conversion is reached through convert
    EXPECT_EQ(HertzConverter().convertParameter(lookup, &number, &storedFloat, 0).toString(), "7.00 Hz");
}

// Both entry points must stay silent, although the same converter's convertInt and convertFloat
// print plain numbers.
TEST(ValueTextConvert, TheEmptyConverterShowsNothing)
{
    const EmptyConverter empty;
    const HB_parameter integer = intParameter(kUnitGeneric);
    const int32_t stored = 5;
    EXPECT_EQ(empty.convert(kNoLookup, &integer, intValue(5), 0).toString(), "");
    EXPECT_EQ(empty.convertParameter(kNoLookup, &integer, &stored, 0).toString(), "");
}

// ---------------------------------------------------------------------------------------------
// Value lists

class ValueTextList : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Replies with a text that reveals the requested number and records the request. The
        // format would append the unit, so a list showing just "v0" proves that only the value
        // field is used. -999 marks a value without a whole number.
        engine.valueText = [this](int32_t index, HB_ParamValue value, uint32_t options)
        {
            asked.push_back({index, value.kind, value.toRoundedInt().value_or(-999), options});
            return ValueString("v" + std::to_string(value.toRoundedInt().value_or(-999)), "unit",
                               "{value} {unit}");
        };
    }

    std::vector<std::string> listOf(float minimum, float maximum)
    {
        HB_parameter parameter("opt", "Options", k_int, kUnitCustom, minimum, maximum, minimum);
        // The number 42 differs from any position in the fake engine, so the test of the requests
        // can tell that the list passes paramNumber on as the index.
        parameter.paramNumber = 42;
        std::vector<std::string> texts;
        for (const ValueName& name : getValueStringList(engine.lookup(), &parameter, kOptionFine))
            texts.emplace_back(name.data());
        return texts;
    }

    struct Request
    {
        int32_t index;
        int32_t kind;
        int32_t value;
        uint32_t options;
        // Member-wise equality lets EXPECT_EQ compare whole vectors of requests, order included.
        bool operator==(const Request&) const = default;
    };

    FakeEngine engine;
    // Grows with each call to listOf inside one test; a new fixture starts it empty.
    std::vector<Request> asked;
};

TEST_F(ValueTextList, ListsEveryWholeNumberFromMinimumToMaximum)
{
    // Both limits are truncated toward zero, so -2.5 to -1 starts at -2 and has two entries. Equal
    // limits give one entry, and a reversed range gives none and is not an error.
    const struct
    {
        float minimum;
        float maximum;
        std::vector<std::string> texts;
    } cases[] = {
        {0.f, 3.f, {"v0", "v1", "v2", "v3"}},
        {2.7f, 4.9f, {"v2", "v3", "v4"}}, // both truncated
        {-2.5f, -1.f, {"v-2", "v-1"}},
        {5.f, 5.f, {"v5"}},
        {3.f, 1.f, {}}, // maximum below minimum
    };
    for (const auto& c : cases)
        EXPECT_EQ(listOf(c.minimum, c.maximum), c.texts) << c.minimum << " to " << c.maximum;
}

TEST_F(ValueTextList, AsksForIntegerTaggedValuesOfTheParameterWithTheOptions)
{
    // The returned texts do not matter here; the call is made for the requests it records.
    listOf(0.f, 1.f);
    const std::vector<Request> expected = {{42, HB_ParamValue::kInt, 0, kOptionFine},
                                           {42, HB_ParamValue::kInt, 1, kOptionFine}};
    EXPECT_EQ(asked, expected);
}

TEST_F(ValueTextList, KeepsTheValueTextCutTo31Characters)
{
    // Replaces the callback from SetUp, so no requests are recorded in this test.
    engine.valueText = [](int32_t, HB_ParamValue, uint32_t)
    {
        ValueString text(std::string(40, 'n'), "unit", "{value} {unit}");
        std::memset(text.value, 'n', sizeof(text.value)); // even without a terminator
        return text;
    };
    // 31 characters remain from the 95 bytes supplied, so the copy is limited by the list entry
    // and not by a terminator in the source.
    EXPECT_EQ(listOf(0.f, 0.f), std::vector<std::string>{std::string(31, 'n')});
}

TEST_F(ValueTextList, RangesWithoutAListAreLoggedAndEmpty)
{
    // A range is refused when a limit is not finite or does not fit int32, or when it has too many
    // values: 0 to 65536 is 65537 entries, one more than allowed.
    const struct
    {
        float minimum;
        float maximum;
    } cases[] = {
        {kTextNaN, 3.f}, {0.f, kTextNaN}, {-kTextInf, 0.f}, {0.f, kTextInf},
        {-3e9f, 0.f},    {0.f, 3e9f},     {0.f, 65536.f},
    };
    for (const auto& c : cases)
    {
        // A capture per case makes sure that each refused range logs its own message.
        LogCapture capture;
        EXPECT_TRUE(listOf(c.minimum, c.maximum).empty()) << c.minimum << " to " << c.maximum;
        EXPECT_TRUE(capture.contains("HB_ValueToString::getValueStringList: Options spans"))
            << capture.text();
    }
    // Refused ranges must not ask for a single text. This has to be checked before the full list
    // below, which makes 65536 requests.
    EXPECT_TRUE(asked.empty());
    LogCapture capture;
    EXPECT_EQ(listOf(-65535.f, 0.f).size(), 65536u); // the widest list
    EXPECT_EQ(capture.text(), "");
}

TEST(ValueTextListBare, NoParameterOrNoTextFunction)
{
    EXPECT_TRUE(getValueStringList(kNoLookup, nullptr, 0).empty());
    const HB_parameter parameter("opt", "Options", k_int, kUnitCustom, 0.f, 1.f, 0.f);
    // Without a text function the list keeps its length, one entry per value from 0 to 1, with
    // empty names. Positions still correspond to values.
    const std::vector<ValueName> list = getValueStringList(kNoLookup, &parameter, 0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[0].data(), "");
}

// ---------------------------------------------------------------------------------------------
// Bad numbers

TEST(ValueTextBadInput, NumbersWithoutAWholeValueGetAPlainText)
{
    // Where no int32 exists, the converters print floats instead of truncating. At 3e9
    // neighbouring floats are 256 apart, so 100 - 3e9 falls back to -3000000000. Integer sums
    // leave the int32 range as well: 100 - INT_MIN is 2147483748, and twice 100 - INT_MAX is
    // -4294967094, so they need wider arithmetic. For kHz the magnitude of INT_MIN has no int32
    // value either.
    expectKindCases({
        {kMixConverter, kFloat, kTextNaN, 0, "nan:nan", ""},
        {kMixConverter, kFloat, 3e9f, 0, "-3000000000.00:3000000000.00", ""},
        {kMixConverter, kInt, INT_MIN, 0, "2147483748:-2147483648", ""},
        {kMixFloat, kInt, INT_MIN, 0, "2147483748:-2147483648", ""},
        {kBalance, kFloat, kTextNaN, 0, "nan : nan", ""},
        {kBalance, kFloat, kTextInf, 0, "-inf : 100.0", ""},
        {kBalance, kFloat, -3e9f, 0, "100.0 : -6000000000.0", ""},
        {kBalance, kInt, INT_MAX, 0, "-4294967094 : 100", ""},
        {kBalance, kInt, INT_MIN, 0, "100 : -4294967296", ""},
        {kNote, kFloat, kTextNaN, 0, "nan", ""},
        {kNote, kFloat, -kTextInf, 0, "-inf", ""},
        {kNote, kFloat, 1e10f, 0, "10000000000.00", ""},
        {kHertz, kInt, INT_MIN, 0, "-2147484 kHz", "kHz"},
        {kHertz, kInt, INT_MAX, kBase, "2147483647 Hz", "Hz"},
        {kHertz, kFloat, kTextInf, 0, "inf kHz", "kHz"},
        {kGeneric, kFloat, kTextNaN, 0, "nan", ""},
    });

    // A number that cannot be rounded to the parameter's integer is shown plainly and without the
    // unit, even for a Hertz parameter. A selector does the same and neither looks up an index nor
    // says "none".
    const HB_parameter integer = intParameter(kUnitHertz);
    const HB_parameter selector = typedParameter(k_target);
    const struct
    {
        const HB_parameter& parameter;
        float value;
        const char* text;
    } cases[] = {
        {integer, kTextNaN, "nan"},         {integer, kTextInf, "inf"},  {integer, -kTextInf, "-inf"},
        {integer, 1e10f, "10000000000.00"}, {selector, kTextNaN, "nan"}, {selector, 3e9f, "3000000000.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(convertByUnitKind(kNoLookup, &c.parameter, floatValue(c.value), 0).toString(), c.text)
            << c.value;
}

TEST(ValueTextBadInput, EveryUnitTypeAndOptionStaysInsideTheRecord)
{
    // 3.4e38 has 39 digits, so a mix that prints it twice with two decimals and a sign needs 86 of
    // the 94 characters. -2147483904 is the first float below INT_MIN, and 1e-45 becomes the
    // smallest positive float.
    const float values[] = {kTextNaN, -kTextNaN, kTextInf, -kTextInf,    3.4e38f,
                            -3.4e38f, 1e-45f,    -0.f,     2147483648.f, -2147483904.f};
    const int32_t integers[] = {INT_MIN, INT_MAX, -1, 0};
    const uint32_t types[] = {k_int, k_float, k_continuous, k_meter, k_complex, k_target};
    FakeEngine engine;
    // Runs one step beyond the named units at the low end and at the high end. The engine has no
    // parameters and no valueText, so a conversion that asked for a value text would end the test
    // with an exception.
    for (int32_t unit = -1; unit <= 13; ++unit)
        for (uint32_t type : types)
            for (uint32_t options = 0; options < 8; ++options)
            {
                HB_parameter parameter("val", "Value", type, unit, 0.f, 100.f, 0.f);
                for (float x : values)
                {
                    const ValueString text =
                        convertByUnitKind(engine.lookup(), &parameter, floatValue(x), options);
                    EXPECT_TRUE(fieldsTerminated(text)) << unit << " " << type << " " << x;
                    // The stored format must also remain one that fmt accepts, whatever the number
                    // was.
                    EXPECT_NO_THROW(text.toString());
                }
                for (int32_t n : integers)
                {
                    const ValueString text =
                        convertByUnitKind(engine.lookup(), &parameter, intValue(n), options);
                    EXPECT_TRUE(fieldsTerminated(text)) << unit << " " << type << " " << n;
                    EXPECT_NO_THROW(text.toString());
                }
            }
}

} // namespace

/*
 * Turns parameter values into display text held in fixed-size value, unit and format fields.
 * Converter::convert picks the path from the parameter's type: float kinds go to convertFloat,
 * integers to convertInt, and targets to a lookup of the parameter they name. The unit kinds
 * replace the two number methods, and convertByUnitKind selects a kind from the parameter's unit.
 * Numbers that fit no int32 fall back to decimal text instead of being cast. Names and list texts
 * come through callbacks in the caller's ParameterLookup.
 */
#include "Model/HB_ValueToString.h"

#include "Core/Text/HB_NoteNames.h"
#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Model/HB_ModuleInfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <fmt/printf.h>
#include <optional>
#include <utility>

namespace HB_ValueToString
{

namespace
{

// The ValueString constructor compares against this text to drop the space when there is no unit.
constexpr std::string_view kJoinFormat = "{value} {unit}";
constexpr int32_t kNoParameter = -1; // a selector's "none"

// Display units without a name of their own.
constexpr int32_t kUnitMixFloat = 3;
constexpr int32_t kUnitNote = 9;

// Stops at the terminator or at size, whichever comes first, so a completely filled field is not
// read past its end.
std::string_view fieldView(const char* field, size_t size)
{
    return {field, strnlen(field, size)};
}

// At most 94 bytes; a cut never splits a UTF-8 sequence of valid text (at most 3 bytes go back).
size_t fittingLength(std::string_view text)
{
    if (text.size() <= ValueString::kMaxTextLength) return text.size();
    size_t length = ValueString::kMaxTextLength;
    // Byte length is the first one cut off. If it is a continuation byte (10xxxxxx), the cut lies
    // inside a sequence.
    const auto isContinuation = [&](size_t i)
    { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
    // A three-byte character starting at byte 93 has continuation bytes at 94 and 95, so the cut
    // moves from 94 to 93 and drops the whole character.
    while (length > ValueString::kMaxTextLength - 3 && isContinuation(length))
        --length;
    // Still a continuation byte after three steps back means the text is not valid UTF-8, so the
    // full length is used.
    return isContinuation(length) ? ValueString::kMaxTextLength : length;
}

void fillField(char (&field)[ValueString::kFieldSize], std::string_view text)
{
    // Clearing first supplies the terminator, since the copy stops short of the field's last byte,
    // and leaves no stale bytes behind the text.
    std::memset(field, 0, sizeof(field));
    std::memcpy(field, text.data(), fittingLength(text));
}

// The empty unit makes the constructor choose the format without a space, so the text gets no
// trailing blank.
ValueString textOnly(std::string_view text)
{
    return ValueString(text, "", kJoinFormat);
}

ValueString textWithUnit(std::string_view text, std::string_view unit)
{
    return ValueString(text, unit, kJoinFormat);
}

// A whole number as int32, none when out of range or not a number.
std::optional<int32_t> wholeToInt32(double whole)
{
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // rejected as well. Casting such a value to int32 would be undefined.
    if (!(whole >= -2147483648.0 && whole <= 2147483647.0)) return std::nullopt;
    return static_cast<int32_t>(whole);
}

ValueString genericInt(int32_t value)
{
    return textOnly(fmt::sprintf("%d", value));
}

ValueString genericFloat(float value)
{
    return textOnly(fmt::sprintf("%.2f", static_cast<double>(value)));
}

// Shared by hertz and milliseconds: below 1000 (or with kOptionBaseUnit) in the base unit, else
// divided by 1000 in the large unit.
bool inBaseUnit(double value, uint32_t options)
{
    // The magnitude decides, so -2000 moves to the large unit just as 2000 does.
    return std::fabs(value) < 1000.0 || (options & kOptionBaseUnit) != 0;
}

ValueString scaledInt(int32_t value, uint32_t options, const char* baseUnit, const char* largeUnit)
{
    if (inBaseUnit(value, options)) return textWithUnit(fmt::format("{}", value), baseUnit);
    // Dividing by 1000.0 keeps the fraction: 1500 becomes 1.5 in the large unit, where integer
    // division would give 1.
    return textWithUnit(formatSignificant(3, static_cast<float>(value / 1000.0)), largeUnit);
}

// Mix shares "%d:%d" of 100 - value and value; 64-bit, so no share overflows.
ValueString mixShares(int64_t value)
{
    // A value of 30 gives "70:30". fmt takes the width from the argument's type, so %d prints the
    // 64-bit shares in full.
    return textOnly(fmt::sprintf("%d:%d", 100 - value, value));
}

ValueString mixSharesFine(float value)
{
    return textOnly(
        fmt::sprintf("%.2f:%.2f", static_cast<double>(100.0f - value), static_cast<double>(value)));
}

// The parameter a selector names, as "<module key>: <long name>".
ValueString selectorText(const ParameterLookup& lookup, int32_t index)
{
    if (index == kNoParameter) return textOnly("none");
    // Both callbacks are optional. Without one, or when it finds nothing, the result is a default
    // ValueString rather than a partial name.
    const HB_parameter* target = lookup.getParamInfo ? lookup.getParamInfo(lookup.context, index) : nullptr;
    if (!target) return ValueString();
    const HB_ModuleInfo* module =
        lookup.getModuleInfo ? lookup.getModuleInfo(lookup.context, target->moduleNumber) : nullptr;
    if (!module) return ValueString();
    // either name may fill its field without a terminator
    return textOnly(fmt::format("{}: {}", fieldView(module->key, sizeof(module->key)),
                                fieldView(target->longName, HB_parameter::kLongNameSize)));
}

template <class Kind>
ValueString convertWith(const ParameterLookup& lookup, const HB_parameter* parameter, HB_ParamValue value,
                        uint32_t options)
{
    const Kind converter;
    // The qualified call fixes which convert runs, while the convertInt and convertFloat calls
    // inside it still reach Kind's own versions. Kind needs a default constructor, and a new
    // converter is built for each conversion.
    return converter.Converter::convert(lookup, parameter, value, options);
}

} // namespace

// ValueString

ValueString::ValueString(std::string_view valueText, std::string_view unitText, std::string_view formatText)
{
    fillField(value, valueText);
    fillField(unit, unitText);
    // The unit field must be filled before this test reads it. Only the default format is swapped;
    // a format of the caller's own is kept even when the unit is empty.
    fillField(format, unit[0] == '\0' && formatText == kJoinFormat ? "{value}{unit}" : formatText);
}

std::string ValueString::toString() const
{
    // The format is data known only at run time, hence fmt::runtime. It may name only value and
    // unit: fmt throws on an unknown name or a malformed format.
    return fmt::format(fmt::runtime(fieldView(format, kFieldSize)),
                       fmt::arg("value", fieldView(value, kFieldSize)),
                       fmt::arg("unit", fieldView(unit, kFieldSize)));
}

std::string ValueString::getUnit() const
{
    return std::string(fieldView(unit, kFieldSize));
}

// Converter

Converter::Converter(std::string kindName) : mKindName(std::move(kindName))
{
}

ValueString Converter::convert(const ParameterLookup& lookup, const HB_parameter* parameter,
                               HB_ParamValue value, uint32_t options) const
{
    if (!parameter) return ValueString();
    // The kind sits in the low byte of type; higher bits do not affect the conversion.
    const uint32_t type = parameter->type & 0xFF;
    if (type == k_float || type == k_continuous || type == k_meter)
        return convertFloat(value.toFloat(), options);
    if (type != k_int && type != k_target) return textOnly("unknown value");

    const std::optional<int32_t> whole = value.toRoundedInt();
    // This calls genericFloat rather than convertFloat, so the text carries no unit or share even
    // in a converter that normally adds one.
    if (!whole) return genericFloat(value.toFloat()); // no whole number: "nan", "inf", ...
    // A target's number is a parameter index, so it skips convertInt and the converter's unit does
    // not apply.
    return type == k_int ? convertInt(*whole, options) : selectorText(lookup, *whole);
}

ValueString Converter::convertInt(int32_t value, uint32_t) const
{
    return genericInt(value);
}

ValueString Converter::convertFloat(float value, uint32_t) const
{
    return genericFloat(value);
}

// Reads a value from raw storage and passes it to convert. storedValue must point to at least
// sizeof(value.value) readable bytes.
ValueString Converter::convertParameter(const ParameterLookup& lookup, const HB_parameter* parameter,
                                        const void* storedValue, uint32_t options) const
{
    if (!parameter || !storedValue) return ValueString();
    const uint32_t type = parameter->type & 0xFF;
    // Must come before the copy below, which would otherwise read complex data as a single number.
    if (type == k_complex) return ValueString();
    // The tag must agree with the parameter's type, since the copied bytes alone do not tell an
    // integer from a float.
    HB_ParamValue value{(type == k_int || type == k_target) ? HB_ParamValue::kInt : HB_ParamValue::kFloat, 0};
    // memcpy places no alignment demand on storedValue.
    std::memcpy(&value.value, storedValue, sizeof(value.value));
    return convert(lookup, parameter, value, options);
}

// Ratio

RatioConverter::RatioConverter() : Converter("ratio")
{
}

ValueString RatioConverter::convertInt(int32_t value, uint32_t) const
{
    // The unit holds the second half of the ratio, so 4 reads "4 : 1".
    return textWithUnit(fmt::sprintf("%d", value), ": 1");
}

ValueString RatioConverter::convertFloat(float value, uint32_t) const
{
    return textWithUnit(formatSignificant(3, value), ": 1");
}

// Hertz

HertzConverter::HertzConverter() : Converter("hertz")
{
}

ValueString HertzConverter::convertInt(int32_t value, uint32_t options) const
{
    return scaledInt(value, options, "Hz", "kHz");
}

ValueString HertzConverter::convertFloat(float value, uint32_t options) const
{
    // The unit is chosen from the unrounded value: 440 stays in Hz, 2500 becomes 2.5 in kHz.
    if (inBaseUnit(value, options)) return textWithUnit(formatSignificant(3, value), "Hz");
    return textWithUnit(formatSignificant(3, value / 1000.0f), "kHz");
}

// Milliseconds

MillisecondsConverter::MillisecondsConverter() : Converter("msec")
{
}

// kOptionFine has no effect here; whole milliseconds below 1000 are already written exactly.
ValueString MillisecondsConverter::convertInt(int32_t value, uint32_t options) const
{
    return scaledInt(value, options, "ms", "s");
}

ValueString MillisecondsConverter::convertFloat(float value, uint32_t options) const
{
    const bool fine = (options & kOptionFine) != 0;
    // Fine text uses five significant digits below 1 ms and four from there on. This branch can
    // ignore kOptionBaseUnit, because such values are in ms either way.
    if (fine && std::fabs(value) < 1.0f) return textWithUnit(formatSignificant(5, value), "ms");
    const int digits = fine ? 4 : 3;
    if (inBaseUnit(value, options)) return textWithUnit(formatSignificant(digits, value), "ms");
    return textWithUnit(formatSignificant(digits, value / 1000.0f), "s");
}

// Percent

PercentConverter::PercentConverter() : Converter("percent")
{
}

ValueString PercentConverter::convertInt(int32_t value, uint32_t) const
{
    return textWithUnit(fmt::sprintf("%d", value), "%");
}

ValueString PercentConverter::convertFloat(float value, uint32_t) const
{
    // The value is already in percent and is not scaled: 12.5 reads "12.50 %".
    return textWithUnit(fmt::sprintf("%.2f", static_cast<double>(value)), "%");
}

// Cent

CentConverter::CentConverter() : Converter("cent")
{
}

ValueString CentConverter::convertInt(int32_t value, uint32_t) const
{
    return textWithUnit(fmt::sprintf("%d", value), "ct");
}

ValueString CentConverter::convertFloat(float value, uint32_t) const
{
    // Two decimals keep fractions of a cent visible: 7.25 reads "7.25 ct".
    return textWithUnit(fmt::sprintf("%.2f", static_cast<double>(value)), "ct");
}

// Mix

MixConverter::MixConverter() : Converter("mix")
{
}

ValueString MixConverter::convertInt(int32_t value, uint32_t options) const
{
    return (options & kOptionPlain) ? genericInt(value) : mixShares(value);
}

ValueString MixConverter::convertFloat(float value, uint32_t options) const
{
    // Plain is tested first, so it wins when both options are set.
    if (options & kOptionPlain) return genericFloat(value);
    if (options & kOptionFine) return mixSharesFine(value);
    // Truncating before the subtraction keeps the sum of the shares at 100: 33.7 gives "67:33".
    // Rounding each share separately could break that for halves.
    const std::optional<int32_t> whole = wholeToInt32(std::trunc(value));
    return whole ? mixShares(*whole) : mixSharesFine(value); // no whole share: show the decimals
}

MixFloatConverter::MixFloatConverter() : Converter("mixfloat")
{
}

ValueString MixFloatConverter::convertInt(int32_t value, uint32_t options) const
{
    return (options & kOptionPlain) ? genericInt(value) : mixShares(value);
}

ValueString MixFloatConverter::convertFloat(float value, uint32_t options) const
{
    // Unlike MixConverter, the decimals show without kOptionFine: 33.25 gives "66.75:33.25".
    return (options & kOptionPlain) ? genericFloat(value) : mixSharesFine(value);
}

// Balance

BalanceConverter::BalanceConverter() : Converter("balance")
{
}

ValueString BalanceConverter::convertInt(int32_t value, uint32_t options) const
{
    if (options & kOptionPlain) return genericInt(value);
    const int64_t n = value; // 2n must not overflow
    // Each side is capped at 100, so the centre value 50 reads "100 : 100" and 25 reads "100 :
    // 50". There is no lower cap: 120 gives "-40 : 100".
    return textOnly(
        fmt::sprintf("%d : %d", std::min<int64_t>(200 - 2 * n, 100), std::min<int64_t>(2 * n, 100)));
}

ValueString BalanceConverter::convertFloat(float value, uint32_t options) const
{
    if (options & kOptionPlain) return genericFloat(value);
    // std::min returns its first argument when that is NaN, so a NaN value reaches both sides and
    // ends in the decimal text below.
    const float left = std::min(2.0f * (100.0f - value), 100.0f);
    const float right = std::min(2.0f * value, 100.0f);
    // Adding 0.5 before floor rounds halves up: for 68.75 the left side is 62.5 and shows as 63,
    // while the right side is capped at 100.
    const std::optional<int32_t> wholeLeft = wholeToInt32(std::floor(left + 0.5f));
    const std::optional<int32_t> wholeRight = wholeToInt32(std::floor(right + 0.5f));
    if (!(options & kOptionFine) && wholeLeft && wholeRight)
        return textOnly(fmt::sprintf("%d : %d", *wholeLeft, *wholeRight));
    // fine, or a side without a whole number
    return textOnly(fmt::sprintf("%.1f : %.1f", static_cast<double>(left), static_cast<double>(right)));
}

// Decibel

DecibelConverter::DecibelConverter() : Converter("dbval")
{
}

ValueString DecibelConverter::convertInt(int32_t value, uint32_t) const
{
    return textWithUnit(fmt::sprintf("%d", value), "dB");
}

ValueString DecibelConverter::convertFloat(float value, uint32_t) const
{
    // The value is taken as decibels already; no conversion from a linear gain happens here.
    return textWithUnit(formatFixed(2, value), "dB");
}

// Note

NoteConverter::NoteConverter() : Converter("note")
{
}

ValueString NoteConverter::convertInt(int32_t value, uint32_t) const
{
    return textOnly(getNoteName(value));
}

ValueString NoteConverter::convertFloat(float value, uint32_t) const
{
    // The fraction is dropped, not rounded, so 60.9 shows the name of note 60. A value outside
    // int32 or NaN shows as a decimal number.
    const std::optional<int32_t> note = wholeToInt32(std::trunc(value));
    return note ? textOnly(getNoteName(*note)) : genericFloat(value);
}

// Inch per second

IpsConverter::IpsConverter() : Converter("ips")
{
}

ValueString IpsConverter::convertInt(int32_t value, uint32_t) const
{
    return textWithUnit(fmt::sprintf("%d", value), "ips");
}

ValueString IpsConverter::convertFloat(float value, uint32_t) const
{
    return textWithUnit(formatFixed(2, value), "ips");
}

// Boolean

BooleanConverter::BooleanConverter(std::string kindName, const char* offText, const char* onText)
    : Converter(std::move(kindName)), mOffText(offText ? offText : ""), mOnText(onText ? onText : "")
{
}

ValueString BooleanConverter::convertInt(int32_t value, uint32_t) const
{
    // Zero and negative values both give the off text.
    return textOnly(value > 0 ? mOnText : mOffText);
}

// Empty

EmptyConverter::EmptyConverter() : Converter("empty")
{
}

// Replaces convert itself, so neither the type nor the value is looked at, and a null parameter
// needs no check.
ValueString EmptyConverter::convert(const ParameterLookup&, const HB_parameter*, HB_ParamValue,
                                    uint32_t) const
{
    return ValueString();
}

// Free operations

ValueString convertByUnitKind(const ParameterLookup& lookup, const HB_parameter* parameter,
                              HB_ParamValue value, uint32_t options)
{
    if (!parameter) return ValueString();
    // Only the unit is examined here; convert handles the type afterwards, so a target parameter
    // shows its selector text whatever its unit.
    switch (parameter->unit)
    {
    case kUnitRatio:
        return convertWith<RatioConverter>(lookup, parameter, value, options);
    case kUnitMix:
        return convertWith<MixConverter>(lookup, parameter, value, options);
    case kUnitMixFloat:
        return convertWith<MixFloatConverter>(lookup, parameter, value, options);
    case kUnitPercent:
        return convertWith<PercentConverter>(lookup, parameter, value, options);
    case kUnitHertz:
        return convertWith<HertzConverter>(lookup, parameter, value, options);
    case kUnitMilliseconds:
        return convertWith<MillisecondsConverter>(lookup, parameter, value, options);
    case kUnitDecibel:
        return convertWith<DecibelConverter>(lookup, parameter, value, options);
    case kUnitInchPerSecond:
        return convertWith<IpsConverter>(lookup, parameter, value, options);
    case kUnitNote:
        return convertWith<NoteConverter>(lookup, parameter, value, options);
    case kUnitBalance:
        return convertWith<BalanceConverter>(lookup, parameter, value, options);
    case kUnitCent:
        return convertWith<CentConverter>(lookup, parameter, value, options);
    default: // generic, custom and unknown units
        return convertWith<Converter>(lookup, parameter, value, options);
    }
}

// Builds one text per whole value from minimum to maximum, in ascending order, so entry k belongs
// to the truncated minimum plus k.
std::vector<ValueName> getValueStringList(const ParameterLookup& lookup, const HB_parameter* parameter,
                                          uint32_t options)
{
    std::vector<ValueName> list;
    if (!parameter) return list;
    // Truncation goes toward zero: bounds of -1.5 and 3.9 list -1 to 3.
    const double low = std::trunc(static_cast<double>(parameter->minValue));
    const double high = std::trunc(static_cast<double>(parameter->maxValue));
    if (high < low) return list; // false for NaN, so a NaN bound is logged below

    // Both ends are included, so a difference below the limit allows at most
    // kMaxValueStringListSize entries. The subtraction is done in double and cannot overflow as
    // int32 would.
    const bool listable =
        low >= -2147483648.0 && high <= 2147483647.0 && high - low < kMaxValueStringListSize;
    if (!listable)
    {
        HB_STD::debugPrintFmt("HB_ValueToString::getValueStringList: {} spans {} to {}, no list",
                              fieldView(parameter->longName, HB_parameter::kLongNameSize),
                              parameter->minValue, parameter->maxValue);
        return list;
    }

    list.reserve(static_cast<size_t>(high - low) + 1);
    // The 64-bit counter can step past a maximum of 2147483647 and end the loop; an int32 counter
    // would overflow there.
    for (int64_t i = static_cast<int64_t>(low); i <= static_cast<int64_t>(high); ++i)
    {
        // The cast is exact because the listable test has confined both bounds to int32.
        const HB_ParamValue value = HB_ParamValue::fromInt(static_cast<int32_t>(i));
        // Without the callback each value still gets an entry, made from a default ValueString, so
        // positions keep matching values.
        const ValueString text =
            lookup.getValueStringForValue
                ? lookup.getValueStringForValue(lookup.context, parameter->paramNumber, value, options)
                : ValueString();
        ValueName& name = list.emplace_back();
        HB_STD::copyString32(name.data(), text.value); // stops within the 95-byte field
    }
    return list;
}

} // namespace HB_ValueToString

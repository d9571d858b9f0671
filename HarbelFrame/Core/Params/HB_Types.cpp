#include "Core/Params/HB_Types.h"

#include "Core/Log/HB_STD_Log.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace
{

using UnitTexts = std::map<int32_t, const char*>;

// Built on first use, under the runtime's guard for function-local statics.
const UnitTexts& unitNames()
{
    static const UnitTexts names{
        {kUnitGeneric, "Generic"}, {kUnitRatio, "Ratio"},
        {kUnitMix, "Mix"},         {kUnitPercent, "Percent"},
        {kUnitHertz, "Hertz"},     {kUnitMilliseconds, "Milliseconds"},
        {kUnitDecibel, "Decibel"}, {kUnitInchPerSecond, "InchPerSecond"},
        {kUnitBalance, "Balance"}, {kUnitCent, "Cent"},
        {kUnitCustom, "Custom"},
    };
    return names;
}

const UnitTexts& unitLabels()
{
    static const UnitTexts labels{
        {kUnitRatio, ":1"},        {kUnitPercent, "%"},  {kUnitHertz, "Hz"},
        {kUnitMilliseconds, "ms"}, {kUnitDecibel, "dB"}, {kUnitCent, "ct"},
    };
    return labels;
}

const char* lookUp(const UnitTexts& texts, int32_t unit)
{
    const auto found = texts.find(unit);
    return found == texts.end() ? "" : found->second;
}

const char* textOrEmpty(const char* text)
{
    return text ? text : "";
}

// Copies at most maxChars characters of text into a field of size bytes and zeroes the rest, so
// no byte of the field is left over from before. The field ends with a terminator unless the
// text fills maxChars == size characters.
void copyField(char* field, size_t size, const char* text, size_t maxChars)
{
    const size_t length = std::min(std::strlen(text), std::min(maxChars, size));
    std::memset(field, 0, size);
    std::memcpy(field, text, length);
}

} // namespace

const char* getUnitName(int32_t unit)
{
    return lookUp(unitNames(), unit);
}

std::optional<HB_ValueUnit> getUnitFromName(const char* name)
{
    if (!name) return std::nullopt;
    for (const auto& [unit, unitName] : unitNames())
        if (std::strcmp(unitName, name) == 0) return static_cast<HB_ValueUnit>(unit);
    return std::nullopt;
}

HB_parameter::HB_parameter(const char* newShortName, const char* newLongName, uint32_t typeWord,
                           int32_t newUnit, float minimum, float maximum, float defaultFloat)
{
    // Every byte, padding included, is defined: records are compared and copied as bytes.
    std::memset(static_cast<void*>(this), 0, sizeof(HB_parameter));
    setNames(newShortName, newLongName);
    setUnit(newUnit);
    type = typeWord;
    minValue = minimum;
    maxValue = maximum;
    defaultValue = defaultFloat;
    skew = 0.5f;
    moduleNumber = -1;
    std::fill(std::begin(allowedMask), std::end(allowedMask), 0xFFFFFFFFu);
}

HB_parameter::HB_parameter(const char* newShortName, const char* newLongName, int32_t newUnit)
    : HB_parameter(newShortName, newLongName, k_continuous, newUnit, 0.f, 0.f, 0.f)
{
}

void HB_parameter::checkCopyable(const HB_parameter& record)
{
    HB_ASSERT_MSG((record.flags & kParamFlagModSource) == 0 || record.type == k_int,
                  "ModSources must be integers!");
}

HB_parameter::HB_parameter(const HB_parameter& other)
{
    checkCopyable(other); // throws before a byte is copied
    std::memcpy(static_cast<void*>(this), &other, sizeof(HB_parameter));
}

HB_parameter& HB_parameter::operator=(const HB_parameter& other)
{
    checkCopyable(other);
    if (this != &other) std::memcpy(static_cast<void*>(this), &other, sizeof(HB_parameter));
    return *this;
}

void HB_parameter::setNames(const char* newShortName, const char* newLongName)
{
    newShortName = textOrEmpty(newShortName);
    newLongName = textOrEmpty(newLongName);
    if (std::strlen(newShortName) > kMaxShortNameLength) HB_STD::debugPrint("Error! short name is too long!");
    if (std::strlen(newLongName) >= kLongNameSize) HB_STD::debugPrint("Error! long name is too long!");
    // A too long short name keeps 8 characters; the 32-byte field still ends in zeros.
    copyField(shortName, kShortNameSize, newShortName, kMaxShortNameLength + 1);
    hasAlias = 0; // the cleared field holds no alias any more
    copyField(longName, kLongNameSize, newLongName, kLongNameSize - 1);
}

void HB_parameter::setUnit(int32_t newUnit)
{
    unit = newUnit;
    copyField(unitLabel, kLabelSize, lookUp(unitLabels(), newUnit), kLabelSize - 1);
}

HB_parameter HB_parameter::withNames(const char* newShortName, const char* newLongName)
{
    setNames(newShortName, newLongName);
    return *this;
}

HB_parameter HB_parameter::withUnit(int32_t newUnit)
{
    setUnit(newUnit);
    return *this;
}

HB_parameter HB_parameter::withIntRange(int32_t minimum, int32_t maximum, int32_t defaultInt)
{
    type = k_int;
    minValue = static_cast<float>(minimum);
    maxValue = static_cast<float>(maximum);
    defaultValue = static_cast<float>(defaultInt);
    return *this;
}

HB_parameter HB_parameter::withFloatRange(float minimum, float maximum, float defaultFloat)
{
    type = k_float;
    minValue = minimum;
    maxValue = maximum;
    defaultValue = defaultFloat;
    return *this;
}

HB_parameter HB_parameter::withLinkedName(const char* name)
{
    copyField(linkedName, kLinkedNameSize, textOrEmpty(name), kLinkedNameSize);
    return *this;
}

HB_parameter HB_parameter::withAlias(const char* alias)
{
    if (!alias) return *this;
    // The end of the last stored name is the first pair of zero bytes; starting at most at 22
    // keeps an alias of up to 8 bytes inside the field and byte 31 always zero.
    constexpr int kLastStart = kShortNameSize - 10;
    for (int i = 0; i <= kLastStart; ++i)
    {
        if (shortName[i] == 0 && shortName[i + 1] == 0)
        {
            const size_t length = std::min<size_t>(std::strlen(alias) + 1, kMaxShortNameLength + 1);
            std::memcpy(shortName + i + 1, alias, length);
            hasAlias = 1;
            return *this;
        }
    }
    HB_STD::debugPrint("Error! no room for alias %s of %s", alias, static_cast<const char*>(shortName));
    return *this;
}

HB_parameter HB_parameter::withFlags(uint32_t bits)
{
    flags |= bits;
    return *this;
}

HB_parameter HB_parameter::withExtraFlags(uint32_t bits)
{
    extraFlags |= bits;
    return *this;
}

HB_parameter HB_parameter::withRevision(int32_t newRevision)
{
    revision = newRevision;
    return *this;
}

void HB_parameter::setMenuName(const char* name)
{
    name = textOrEmpty(name);
    if (std::strlen(name) > kMaxMenuNameLength)
    {
        HB_STD::debugPrint("ALERT: Menu Name too long %s\n", name);
        return;
    }
    copyField(menuName, kLabelSize, name, kMaxMenuNameLength);
    extraFlags |= kParamExtraHasMenuName;
}

bool HB_parameter::hasMappedValue(int32_t index) const
{
    if (hasMask == 0 && (extraFlags & kParamExtraMappedValues) == 0) return true;
    if (index < 0 || index >= kNumMappedValues)
    {
        HB_STD::debugPrint("ALERT! Param %s queried for mapped value at index %d\n",
                           static_cast<const char*>(longName), index);
        HB_STD::printBacktrace();
        return false; // the mask has no bit for it
    }
    return ((allowedMask[index / 32] >> (index % 32)) & 1u) != 0;
}

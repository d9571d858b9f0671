// The engine's parameter surface: descriptions, values, texts and look-ups by name. Indexes come
// from hosts, editors and scripts: every one is checked here before the parameter manager, which
// owns the values, sees it.

#include "Engine/Manager/HB_AudioManager.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_AudioObject.h"
#include "Model/HB_MainLoopCircuit.h"
#include "Model/HB_ModuleInfo.h"
#include "Patch/HB_ParaMan.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

namespace
{

constexpr int32_t kParamsUnitCustomList = 12;
constexpr size_t kNameSize = 32; // option and modulation-source names

using HB_ValueToString::ValueString;

bool isIntegerType(uint32_t type)
{
    return type == k_int || type == k_target;
}

// k_target is not named here: a target is rounded by sanitizeValue but not clamped to the record's
// range, and getValueForText refuses it.
bool isNumericType(uint32_t type)
{
    return type == k_int || type == 1 || type == k_continuous;
}

// The records getParameterRecord hands out for internal indexes below count, in order. The name
// and index searches walk the whole table for every module built: they read it directly.
std::span<HB_parameter> recordsOf(HB_ParaMan* manager, int32_t count)
{
    if (!manager) return {};
    // The smaller of both counts wins and a negative one gives an empty span. The span points into
    // the manager's own table, so pointers taken from it are the live records.
    count = std::min(count, manager->getParameterCount());
    return {manager->getParameterRecords(), static_cast<size_t>(std::max(count, 0))};
}

// The short name, then its aliases when the record has them, each zero-terminated.
bool matchesParameterName(const HB_parameter& p, const char* name)
{
    const char* entry = p.shortName;
    const char* end = p.shortName + HB_parameter::kShortNameSize;
    if (std::strncmp(entry, name, HB_parameter::kShortNameSize) == 0) return true;
    if (!p.hasAlias) return false;
    // The aliases are packed behind the short name in the same field: in "Cut\0Cutoff\0\0" the
    // step of 4 lands on "Cutoff", and the empty entry after it ends the loop. A name that fills
    // the field puts entry past end, and the loop does not run.
    entry += strnlen(entry, HB_parameter::kShortNameSize) + 1;
    while (entry < end && *entry)
    {
        const size_t room = static_cast<size_t>(end - entry);
        // The length test refuses a name that agrees only as far as the field reaches: with 5
        // bytes left holding "Cutof", strncmp alone would accept "Cutoff".
        if (std::strncmp(entry, name, room) == 0 && std::strlen(name) < room) return true;
        entry += strnlen(entry, room) + 1;
    }
    return false;
}

ValueString emptyValueString()
{
    return ValueString();
}

ValueString plainValueString(const std::string& text)
{
    return ValueString(text, "", "{value} {unit}");
}

// Halves go up for negative values too: 2.5 becomes 3 and -2.5 becomes -2, where std::round would
// give -3.
float roundHalfUp(float value)
{
    return std::floor(value + 0.5f);
}

// The range is tested in 64 bits first, so the narrowing cast and the look-up see only numbers the
// mapped set covers.
bool allowsValue(const HB_parameter& p, int64_t value)
{
    return value >= 0 && value < HB_parameter::kNumMappedValues &&
           p.hasMappedValue(static_cast<int32_t>(value));
}

// A name as it may be asked for, and the one findModulationSource looks up in its place when the
// first is not in the source table.
struct SourceAlias
{
    const char* name;
    const char* triedAs;
};

// Only one replacement is tried, with no chain, so a pair that must work both ways needs two rows.
// The control names lead one way, to the short form.
constexpr SourceAlias kSourceAliases[] = {
    {"ArpModulator", "ArpMod"},
    {"ArpMod", "ArpModulator"},
    {"Pressure", "ATouch"},
    {"ATouch", "Pressure"},
    {"KeyFollow", "KeyFol"},
    {"KeyFol", "KeyFollow"},
    {"Voice", "StackVoice"},
    {"StackVoice", "Voice"},
    {"ADSR1", "Env1"},
    {"ADSR2", "Env2"},
    {"ADSR3", "Env3"},
    {"ADSR4", "Env4"},
    {"Env1", "ADSR1"},
    {"Env2", "ADSR2"},
    {"Env3", "ADSR3"},
    {"Env4", "ADSR4"},
    {"Internal Control A", "CtrlA"},
    {"Control A", "CtrlA"},
    {"ControlA", "CtrlA"},
    {"Internal Control B", "CtrlB"},
    {"Control B", "CtrlB"},
    {"ControlB", "CtrlB"},
    {"Internal Control C", "CtrlC"},
    {"Control C", "CtrlC"},
    {"ControlC", "CtrlC"},
    {"Internal Control D", "CtrlD"},
    {"Control D", "CtrlD"},
    {"ControlD", "CtrlD"},
};

} // namespace

// --- counts and descriptions ---

int32_t HB_AudioMan::getNumParameters(bool published)
{
    // The two numberings differ in length and order: published indexes count the automation list,
    // internal ones the whole parameter table.
    if (!mRecords.paraMan) return 0;
    return published ? mRecords.paraMan->getAutomatableCount() : mRecords.paraMan->getParameterCount();
}

int32_t HB_AudioMan::getNumParameters()
{
    return getNumInternalParameters();
}

int32_t HB_AudioMan::getNumParametersOf(bool published)
{
    return getNumParameters(published);
}

int32_t HB_AudioMan::getNumInternalParameters()
{
    return getNumParameters(false);
}

int32_t HB_AudioMan::getNumModulationSources()
{
    return mRecords.modSourceCount;
}

// A checked index in the internal numbering; -1 when it is unknown.
int32_t HB_AudioMan::toInternal(int32_t index, bool published)
{
    if (index < 0 || index >= getNumParameters(published)) return -1;
    if (!published) return index;
    const int32_t* map = mRecords.paraMan->getAutomationList();
    // The list entry is checked as well as the index. With a list of 5 and 9, published index 1
    // gives 9 if the table has more than 9 records, and index 2 was refused above.
    const int32_t internal = map ? map[index] : -1;
    return internal >= 0 && internal < getNumInternalParameters() ? internal : -1;
}

// Takes internal numbers only; a published index has to pass through toInternal first, or it would
// name a different record.
HB_parameter* HB_AudioMan::getParameterRecord(int32_t internal)
{
    if (!mRecords.paraMan || internal < 0 || internal >= getNumInternalParameters()) return nullptr;
    // the descriptions are the manager's table; the engine adjusts them while modules are built
    return const_cast<HB_parameter*>(mRecords.paraMan->getParameterRecord(internal));
}

const HB_parameter* HB_AudioMan::getParamInfo(int32_t index, bool published)
{
    const int32_t internal = toInternal(index, published);
    if (internal < 0)
    {
        // callers ask for ids they probe (a host's id, a slot's stored target) and go on without one
        HB_STD::debugTrace("ALERT! Something is requesting unknown ParamInfo %d (773)", index);
        HB_STD::printBacktrace();
        return nullptr;
    }
    return getParameterRecord(internal);
}

int32_t HB_AudioMan::getPublishedID(int32_t internal)
{
    const HB_parameter* p = getParameterRecord(internal);
    return p ? p->publishedNumber : -1;
}

int32_t HB_AudioMan::mapPublishedID(int32_t published)
{
    if (!mRecords.paraMan) return -1;
    return toInternal(published, true);
}

void HB_AudioMan::setParameterInterface(void* object)
{
    mRecords.parameterInterface = object;
}

// --- values ---

float HB_AudioMan::sanitizeValue(const HB_parameter& p, float value)
{
    // The kind is in the low byte of type, so the upper bits are masked off before each
    // comparison.
    const uint32_t type = p.type & 0xFF;
    if (isNumericType(type))
    {
        // A NaN compares false with both bounds and would pass the clamp unchanged, so it is
        // caught first.
        if (std::isnan(value))
            value = 0.f;
        else
        {
            if (value > p.maxValue) value = p.maxValue;
            if (value < p.minValue) value = p.minValue;
        }
    }
    // Continuous values are done here. The rest concerns whole numbers, targets included.
    if (!isIntegerType(type)) return value;
    // a reference beyond any index stays as it is; the caller refuses what is not finite
    if (!(std::fabs(value) < 2147483648.f)) return value;
    value = roundHalfUp(value);
    // Only a modulation-source choice with a mask or a mapped set restricts which whole numbers
    // may be used.
    if (!(p.flags & kParamFlagModSource) || !(p.hasMask || (p.extraFlags & kParamExtraMappedValues)))
        return value;
    const int64_t i = static_cast<int64_t>(value);
    if (allowsValue(p, i)) return value;
    // The search goes up before it goes down: with 0, 3 and 7 allowed and a maximum of 10, a 4
    // becomes 7 although 3 is nearer.
    const int64_t top = std::max<int64_t>(i, static_cast<int64_t>(p.maxValue));
    for (int64_t up = i + 1; up <= top && up < HB_parameter::kNumMappedValues; ++up)
        if (allowsValue(p, up)) return static_cast<float>(up);
    // Only when nothing above is allowed does the search go down, to the minimum or 0, whichever
    // is higher. If that fails too, the rounded value is returned as it is.
    const int64_t bottom = std::max<int64_t>(static_cast<int64_t>(p.minValue), 0);
    for (int64_t down = std::min<int64_t>(i - 1, HB_parameter::kNumMappedValues - 1); down >= bottom; --down)
        if (allowsValue(p, down)) return static_cast<float>(down);
    return value;
}

void HB_AudioMan::setParameterValue(int32_t index, bool published, float value)
{
    if (HB_HostBlockTurn::standsAside(this)) // a load writes the values: this one comes after it
    {
        // The index is kept as given, with its numbering flag, because it has not been resolved
        // yet at this point.
        mRender.keptEvents.keepValue(index, published, value);
        return;
    }
    const int32_t internal = toInternal(index, published);
    if (internal < 0)
    {
        HB_STD::debugPrint(
            "ALERT! HB_AudioMan::setParameterValue - Something is requesting unknown ParamInfo %d", index);
        return;
    }
    const HB_parameter* p = getParameterRecord(internal);
    if (!p) return;
    const uint32_t type = p->type & 0xFF;
    if (type == k_meter) return; // meters are written by their modules only
    // Logged before sanitizeValue runs, since that replaces the NaN and leaves no trace of it.
    if (std::isnan(value) && isNumericType(type))
        HB_STD::debugPrint("ALERT! NAN passed to setParameterValue for id: %d (before sanitization)", index);
    // Any thread sets values (the host's, the editor's, the audio thread's): the countdown the
    // render counts down and the selected parameter the MIDI learn reads are touched atomically.
    if (type == k_int || type == k_target)
        std::atomic_ref<int32_t>(mRender.activeModulesCountdown).store(0, std::memory_order_relaxed);
    // A target, or a parameter barred from MIDI learn, stores 0 instead of its index. This stands
    // before the comparison with the current value, so touching a control without moving it still
    // selects it.
    std::atomic_ref<int32_t>(mSelectedParameter)
        .store((type == k_target || (p->flags & kParamFlagNoMidiLearn)) ? 0 : internal, std::memory_order_relaxed);
    const float sanitized = sanitizeValue(*p, value);
    // Targets are not clamped, so an infinity or NaN can still be here and would have no meaning
    // as a parameter number.
    if (!std::isfinite(sanitized) && type == k_target) return; // no parameter has that number
    // An unchanged value never reaches setParam. The selection and the countdown above have been
    // updated by then.
    if (sanitized == getParameterValue(internal, false)) return;
    const float sampleRate = mRecords.globals ? mRecords.globals->sampleRate : 0.f;
    mRecords.paraMan->setParam(internal, false, sanitized, sampleRate);
}

void HB_AudioMan::setParameterValueNormalized(int32_t index, bool published, float x)
{
    const int32_t internal = toInternal(index, published);
    const HB_parameter* p = internal >= 0 ? getParameterRecord(internal) : nullptr;
    if (!p) return;
    // Maps 0..1 onto the range: with 20 to 220, an x of 0.25 gives 70. An x outside 0..1 is not
    // limited here; setParameterValue clamps the numeric kinds.
    const float value =
        p->maxValue == p->minValue ? p->minValue : p->minValue + x * (p->maxValue - p->minValue);
    // The original index and flag are passed on, not the internal number, because
    // setParameterValue resolves them itself.
    setParameterValue(index, published, value);
}

float HB_AudioMan::getParameterValue(int32_t index, bool published)
{
    const int32_t internal = toInternal(index, published);
    if (internal < 0)
    {
        HB_STD::debugPrint(
            "ALERT! HB_AudioMan::getParameterValue - Something is requesting unknown ParamInfo %d", index);
        // 0 can also be a real value, so a caller that must tell the two apart has to check the
        // index first.
        return 0.f;
    }
    return mRecords.paraMan->getCurrentValue(internal, false);
}

HB_AudioObject* HB_AudioMan::getOwningModule(const HB_parameter* p)
{
    if (!p || !mRecords.globals || !mRecords.globals->moduleTable) return nullptr;
    // The module number comes from the record and is checked against the table built so far. The
    // entry may still be null, which the callers test.
    if (p->moduleNumber < 0 || p->moduleNumber >= mRecords.globals->moduleCount) return nullptr;
    return mRecords.globals->moduleTable[p->moduleNumber];
}

// Returns a pointer obtained from the owning module, or null for an unknown index, another kind or
// a missing module. No length comes with it: the callers that read text bound it by the record's
// maxValue.
void* HB_AudioMan::getParameterValueComplex(int32_t internal)
{
    const HB_parameter* p = toInternal(internal, false) >= 0 ? getParameterRecord(internal) : nullptr;
    if (!p)
    {
        HB_STD::debugPrint(
            "ALERT! HB_AudioMan::getParameterValueComplex - Something is requesting unknown ParamInfo %d",
            internal);
        return nullptr;
    }
    if ((p->type & 0xFF) != k_complex) return nullptr;
    HB_AudioObject* module = getOwningModule(p);
    if (!module) return nullptr;
    // A direct pointer to the parameter goes first; the module's parameter data is only the
    // fallback.
    if (void* data = module->getParameterPointer(p->moduleParamNumber)) return data;
    return module->getParameterData(p->moduleParamNumber);
}

void HB_AudioMan::setParameterValueComplex(int32_t internal, const void* data, int32_t size)
{
    if (toInternal(internal, false) < 0)
    {
        HB_STD::debugPrint(
            "ALERT! HB_AudioMan::setParameterValueComplex - Something is requesting unknown ParamInfo %d",
            internal);
        return;
    }
    mRecords.paraMan->setParameterValueComplex(internal, data, size);
    // Done for each complex write with a known index: the data is not compared with the old,
    // unlike in setParameterValue, where an unchanged value ends the call.
    countRoutingChange();
    std::atomic_ref<int32_t>(mRender.activeModulesCountdown).store(0, std::memory_order_relaxed);
}

// --- texts ---

int32_t HB_AudioMan::getOptionNames(int32_t index, const HB_Name32** names, bool published)
{
    const int32_t internal = toInternal(index, published);
    if (internal < 0) return 0;
    const HB_Name32* first = nullptr;
    const int32_t count = mRecords.paraMan->getOptionNames(internal, &first);
    if (names) *names = first;
    // Without a list the count is 0 whatever the manager returned, so callers may index the names
    // with any k below the count without a null test.
    return first ? std::max(count, 0) : 0;
}

std::string HB_AudioMan::getParameterValueText(int32_t index, bool published)
{
    const int32_t internal = toInternal(index, published);
    const HB_parameter* p = internal >= 0 ? getParameterRecord(internal) : nullptr;
    if (!p) return "n/a";
    const HB_Name32* names = nullptr;
    const int32_t count = getOptionNames(internal, &names, false);
    // The position in the list counts from the minimum: with a minimum of 2, the value 4 shows the
    // name at position 2.
    const float offset = getParameterValue(internal, false) - p->minValue;
    // Written as a negation so that a NaN ends here too. A parameter without names has a count of
    // 0 and gives "n/a" for every value.
    if (!(offset >= 0.f) || offset >= static_cast<float>(count)) return "n/a";
    return std::string(names[static_cast<int32_t>(offset)],
                       strnlen(names[static_cast<int32_t>(offset)], kNameSize));
}

ValueString HB_AudioMan::getValueString(int32_t internal, int32_t option)
{
    const HB_parameter* p = getParameterRecord(internal);
    // A complex parameter has no single number to show; getConvertedValueString handles its text.
    if (!p || (p->type & 0xFF) == k_complex) return emptyValueString();
    float value = getParameterValue(internal, false);
    if (isIntegerType(p->type & 0xFF)) value = roundHalfUp(value);
    return getValueStringForValue(internal, HB_ParamValue::fromFloat(value), option);
}

// Tries the option name first, then the conversion by unit, and last the module's own text, which
// normally wins over the conversion.
ValueString HB_AudioMan::getValueStringForValue(int32_t internal, HB_ParamValue value, int32_t option)
{
    const HB_parameter* p = getParameterRecord(internal);
    if (!p) return emptyValueString();
    if (p->unit == kParamsUnitCustomList && (p->type & 0xFF) == k_int)
    {
        const std::optional<int32_t> k = value.toRoundedInt();
        const HB_Name32* names = nullptr;
        const int32_t count = getOptionNames(internal, &names, false);
        if (k)
        {
            // Computed in 64 bits, so a far-off value cannot overflow the subtraction. A position
            // outside the list falls through to the unit conversion.
            const int64_t position = static_cast<int64_t>(*k) - static_cast<int64_t>(p->minValue);
            if (position >= 0 && position < count)
                return plainValueString(std::string(names[position], strnlen(names[position], kNameSize)));
        }
    }
    const ValueString converted = HB_ValueToString::convertByUnitKind(HB_ValueToString::ParameterLookup(), p,
                                                                      value, static_cast<uint32_t>(option));
    HB_AudioObject* module = getOwningModule(p);
    // With no module built for the parameter, the unit conversion is the only text there is.
    if (!module) return converted;
    int32_t raw = 0;
    if (!getPreference("Show Raw Parameter Values", &raw)) raw = 0;
    // A preference of 2 shows the conversion alone, 1 shows both with the module's text in
    // brackets, and any other number or a missing entry shows the module's text.
    if (raw == 2) return converted;
    const ValueString own = module->getValueString(p->moduleParamNumber, value);
    if (raw != 1) return own;
    return plainValueString(converted.toString() + " (" + own.toString() + ")");
}

ValueString HB_AudioMan::getConvertedValueString(int32_t internal, int32_t unit, int32_t option)
{
    const HB_parameter* p = getParameterRecord(internal);
    if (!p) return emptyValueString();
    if ((p->type & 0xFF) == k_complex)
    {
        const char* data = static_cast<const char*>(getParameterValueComplex(internal));
        if (!data) return emptyValueString();
        // For this kind maxValue is the text's size in bytes. It limits the read when the
        // terminator is missing.
        const size_t limit = p->maxValue > 0.f ? static_cast<size_t>(p->maxValue) : 0;
        return plainValueString(std::string(data, strnlen(data, limit)));
    }
    float value = getParameterValue(internal, false);
    if (isIntegerType(p->type & 0xFF)) value = roundHalfUp(value);
    return getConvertedValueStringForValue(internal, HB_ParamValue::fromFloat(value), unit, option);
}

ValueString HB_AudioMan::getConvertedValueStringForValue(int32_t internal, HB_ParamValue value, int32_t unit,
                                                         int32_t option)
{
    const HB_parameter* p = getParameterRecord(internal);
    if (!p || !getOwningModule(p)) return emptyValueString();
    // The clamp keeps the search inside altUnits whatever count the record holds. A unit that is
    // not listed gives an empty string.
    const int32_t count = std::clamp(p->numAltUnits, 0, HB_parameter::kMaxAltUnits);
    if (std::find(p->altUnits, p->altUnits + count, unit) == p->altUnits + count) return emptyValueString();
    // The conversion reads the unit from the record, so a copy is changed: writing to the shared
    // one would alter the parameter for everybody else.
    HB_parameter inUnit(*p);
    inUnit.unit = unit;
    return HB_ValueToString::convertByUnitKind(HB_ValueToString::ParameterLookup(), &inUnit, value,
                                               static_cast<uint32_t>(option));
}

// The lowest-numbered alternative unit when the preference "Convert Units" is on; -1 otherwise.
int32_t HB_AudioMan::getDisplayUnit(int32_t internal)
{
    const HB_parameter* p = getParameterRecord(internal);
    int32_t convert = 0;
    if (!p || !getPreference("Convert Units", &convert) || convert == 0) return -1;
    const int32_t count = std::clamp(p->numAltUnits, 0, HB_parameter::kMaxAltUnits);
    return count > 0 ? *std::min_element(p->altUnits, p->altUnits + count) : -1;
}

ValueString HB_AudioMan::getDisplayString(int32_t internal, int32_t option)
{
    const int32_t unit = getDisplayUnit(internal);
    // A unit of 0 or more comes from the record's own list, so the converted path accepts it; -1
    // selects the parameter's own unit.
    return unit >= 0 ? getConvertedValueString(internal, unit, option) : getValueString(internal, option);
}

ValueString HB_AudioMan::getDisplayStringForValue(int32_t internal, HB_ParamValue value, int32_t option)
{
    const int32_t unit = getDisplayUnit(internal);
    return unit >= 0 ? getConvertedValueStringForValue(internal, value, unit, option)
                     : getValueStringForValue(internal, value, option);
}

// The reverse of getParameterValueText for option lists. 0 is returned for failure as well as for
// an option of that value; getValueForText has a separate flag for success.
int32_t HB_AudioMan::getValueForValueString(int32_t index, const char* text, bool published)
{
    if (!mRecords.paraMan) return 0;
    const int32_t internal = toInternal(index, published);
    const HB_parameter* p = internal >= 0 ? getParameterRecord(internal) : nullptr;
    const HB_Name32* names = nullptr;
    const int32_t count = p ? getOptionNames(internal, &names, false) : 0;
    if (count <= 0)
    {
        HB_STD::debugPrint("ALERT: HB_AudioMan::getValueForValueString Param %d has no value strings", index);
        return 0;
    }
    // The match is exact and case-sensitive. With a minimum of 1, the third name gives 3. A null
    // text skips the loop and ends in the log line.
    for (int32_t k = 0; text && k < count; ++k)
        if (std::strncmp(names[k], text, kNameSize) == 0) return static_cast<int32_t>(p->minValue) + k;
    HB_STD::debugPrint("ALERT: HB_AudioMan::getValueForValueString Param %d has no value %s", index,
                       text ? text : "");
    return 0;
}

// Turns typed text into a value and a success flag; nothing is stored. Whole-number parameters try
// a step, then an option name, then a number; the other numeric kinds parse a decimal number.
std::pair<float, bool> HB_AudioMan::getValueForText(int32_t index, const char* text, bool published,
                                                    bool normalized)
{
    const int32_t internal = toInternal(index, published);
    const HB_parameter* p = internal >= 0 ? getParameterRecord(internal) : nullptr;
    // A missing record is given a kind that isNumericType refuses, so the next test covers it.
    const uint32_t type = p ? p->type & 0xFF : k_complex;
    if (!p || !text || !isNumericType(type)) return {0.f, false};
    const float minimum = p->minValue;
    const float maximum = p->maxValue;
    auto normalize = [&](float value)
    {
        // The reverse of setParameterValueNormalized. Equal bounds would divide by zero, so they
        // give 0.
        if (!normalized) return value;
        if (maximum == minimum) return 0.f;
        return std::clamp((value - minimum) / (maximum - minimum), 0.f, 1.f);
    };
    if (type != k_int)
    {
        std::string typed(text);
        // The unit is taken from the text of the current value and removed wherever it stands, as
        // one typed before the number would stop strtof.
        const std::string unit = getValueString(internal, 0).getUnit();
        if (!unit.empty())
            if (const size_t at = typed.find(unit); at != std::string::npos) typed.erase(at, unit.size());
        // A decimal comma is accepted: with the unit kHz, "2,5 kHz" becomes "2.5 " and reads as
        // 2.5.
        std::replace(typed.begin(), typed.end(), ',', '.');
        char* end = nullptr;
        const float value = std::strtof(typed.c_str(), &end);
        // Refuses text without a number, and a typed "nan", which the clamp would let through. A
        // typed "inf" ends at the maximum.
        if (end == typed.c_str() || std::isnan(value)) return {0.f, false};
        return {normalize(std::clamp(value, minimum, maximum)), true};
    }
    const float current = getParameterValue(internal, false);
    if (std::strcmp(text, "+") == 0 || std::strcmp(text, "-") == 0)
    {
        // Steps by one from the current value and stops at the ends: in a range of 0 to 4, "+"
        // moves 3 to 4 and then stays there.
        const float stepped = std::clamp(current + (text[0] == '+' ? 1.f : -1.f), minimum, maximum);
        return {normalize(std::trunc(stepped)), true};
    }
    const HB_Name32* names = nullptr;
    const int32_t count = getOptionNames(internal, &names, false);
    const size_t typedLength = std::strlen(text);
    // Any beginning of a name is enough, in either case, and the first in list order wins. Names
    // go before numbers: with the options 8, 16 and 32 from a minimum of 0, typing 16 gives 1.
    for (int32_t k = 0; k < count; ++k)
    {
        if (strnlen(names[k], kNameSize) < typedLength) continue;
        if (strncasecmp(names[k], text, typedLength) == 0)
            return {normalize(static_cast<float>(static_cast<int32_t>(minimum) + k)), true};
    }
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    // No digits were read. Text after a number is ignored, so "7x" counts as 7.
    if (end == text) return {0.f, false};
    const long low = static_cast<long>(minimum);
    const long high = static_cast<long>(maximum);
    // std::clamp requires its lower bound not to exceed the upper one; the max keeps that true
    // even for a record with reversed bounds.
    return {normalize(static_cast<float>(std::clamp(number, low, std::max(low, high)))), true};
}

// --- look-ups ---

HB_parameter* HB_AudioMan::findParameterInModule(int32_t moduleIndex, const char* name)
{
    if (!name) return nullptr;
    const std::span<HB_parameter> records = recordsOf(mRecords.paraMan, getNumInternalParameters());
    if (records.empty()) return nullptr;
    // the module's own records, in table order: the first match of a scan of the table
    for (const int32_t i : mRecords.paraMan->getModuleParameterIndexes(moduleIndex))
    {
        // The indexes rise, so once one lies beyond the span the rest do too, and the loop can
        // stop.
        if (static_cast<size_t>(i) >= records.size()) break;
        if (matchesParameterName(records[static_cast<size_t>(i)], name)) return &records[static_cast<size_t>(i)];
    }
    return nullptr;
}

HB_parameter* HB_AudioMan::findParameter(const char* moduleKey, const char* name)
{
    const int32_t module = findModuleIndex(moduleKey);
    // An unknown module returns without a log line here; only a missing parameter in a known
    // module is reported.
    if (module < 0) return nullptr;
    HB_parameter* p = findParameterInModule(module, name);
    if (!p)
        HB_STD::debugPrint("ALERT! HB_AudioMan::findParameter can't find %s:%s", moduleKey, name ? name : "");
    return p;
}

HB_parameter* HB_AudioMan::findParameterByModuleID(int32_t moduleID, const char* name)
{
    if (moduleID < 0) return nullptr;
    HB_parameter* p = findParameterInModule(moduleID, name);
    if (!p)
        HB_STD::debugPrint("ALERT! HB_AudioMan::findParameter can't find Module ID %d:%s", moduleID,
                           name ? name : "");
    return p;
}

HB_parameter* HB_AudioMan::findParameterByName(const char* name)
{
    if (!name) return nullptr;
    // Looks through all modules, so when several have a parameter of this name or alias, the first
    // in table order is returned.
    for (HB_parameter& p : recordsOf(mRecords.paraMan, getNumInternalParameters()))
        if (matchesParameterName(p, name)) return &p;
    return nullptr;
}

int32_t HB_AudioMan::findParameterIndex(int32_t moduleID, int32_t parameterIndex)
{
    const std::span<HB_parameter> records = recordsOf(mRecords.paraMan, getNumInternalParameters());
    // A record's position in the table is its internal index, which is why the loop counter can be
    // returned.
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].moduleNumber == moduleID && records[i].moduleParamNumber == parameterIndex)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t HB_AudioMan::getParameterIndex(const char* moduleKey, const char* name)
{
    const HB_parameter* p = findParameter(moduleKey, name);
    if (p) return p->paramNumber;
    HB_STD::debugPrint("ALERT: can't find param %s %s", moduleKey ? moduleKey : "", name ? name : "");
    return -1;
}

int32_t HB_AudioMan::findModuleIndex(const char* name)
{
    if (!name || !mRecords.moduleInfos) return -1;
    return lookUpModuleKey(name, std::strlen(name));
}

HB_AudioObject* HB_AudioMan::findModuleByName(const char* name)
{
    if (!name || !mRecords.mainLoop) return nullptr;
    // Before the module descriptions exist, only the tree of built modules can be asked.
    if (!mRecords.moduleInfos) return HB_AudioObject::asModule(mRecords.mainLoop->findByName(name));
    const size_t length = std::strlen(name);
    for (int32_t i = 0; i < mRecords.moduleInfoCount; ++i)
    {
        const HB_ModuleInfo& info = mRecords.moduleInfos[i];
        // Either the long name or the module key may match. The position of the description is
        // then used as the module's ID in the tree.
        if (std::strncmp(info.longName, name, sizeof(info.longName)) == 0 ||
            moduleKeyMatches(info, name, length))
            return HB_AudioObject::findByID(mRecords.mainLoop, i);
    }
    return nullptr;
}

HB_ModuleInfo* HB_AudioMan::getModuleInfo(int32_t index)
{
    return index >= 0 && index < mRecords.moduleInfoCount ? &mRecords.moduleInfos[index] : nullptr;
}

HB_AudioObject* HB_AudioMan::getModule(int32_t index)
{
    const HB_ModuleInfo* info = getModuleInfo(index);
    if (!info) return nullptr;
    // One byte longer than the field, so a name that fills it completely still ends in a zero for
    // the strlen in findModuleByName.
    char longName[sizeof(info->longName) + 1] = {};
    std::memcpy(longName, info->longName, sizeof(info->longName));
    // The look-up goes by name, so for two modules with the same long name both indexes lead to
    // the first.
    return findModuleByName(longName);
}

const char* HB_AudioMan::getModuleName(int32_t moduleID)
{
    HB_AudioObject* module =
        mRecords.mainLoop ? HB_AudioObject::findByID(mRecords.mainLoop, moduleID) : nullptr;
    return module ? module->getName() : nullptr;
}

int32_t HB_AudioMan::findModulationSource(const char* name)
{
    const int32_t count = mRecords.modSourceCount;
    // A table with at most one entry counts as not filled yet. 0 is returned here and for an
    // unknown name, so callers cannot tell either from source 0.
    if (!mRecords.paraMan || count <= 1)
    {
        HB_STD::debugPrint("can't not find modSource %s yet", name ? name : "");
        return 0;
    }
    if (!name) return 0;
    auto find = [&](const char* wanted)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            const char* source = mRecords.paraMan->getModSourceName(i);
            if (source && std::strncmp(source, wanted, kNameSize) == 0) return i;
        }
        return -1;
    };
    // The exact name goes first, so an alias never hides a source that is really in the table.
    if (const int32_t exact = find(name); exact >= 0) return exact;
    char copy[kNameSize] = {};
    // Copies at most 31 characters; the zeroed array supplies the terminator.
    std::strncpy(copy, name, kNameSize - 1);
    for (const SourceAlias& alias : kSourceAliases)
        if (std::strcmp(copy, alias.name) == 0)
        {
            std::strncpy(copy, alias.triedAs, kNameSize - 1);
            break;
        }
    // With Env1 missing from the table, the copy now says ADSR1. If that is missing as well, the
    // -1 becomes 0.
    return std::max(find(copy), 0);
}

const char* HB_AudioMan::getModulationSourceName(int32_t index)
{
    if (!mRecords.paraMan || index < 0 || index >= mRecords.modSourceCount) return nullptr;
    return mRecords.paraMan->getModSourceName(index);
}

// --- small services ---

bool HB_AudioMan::hasBypassParameter()
{
    return mBypassParameter != nullptr;
}

int32_t HB_AudioMan::getBypassParameterIndex()
{
    return mBypassParameter ? mBypassParameter->paramNumber : -1;
}

bool HB_AudioMan::isBypassedByParameter()
{
    // The parameter means "on": a value below 0.5 is the bypassed state. Without a bypass
    // parameter the answer is false, even if mBypassed is set.
    return mBypassParameter && getParameterValue(mBypassParameter->paramNumber, false) < 0.5f;
}

void HB_AudioMan::setHostBypass(bool on)
{
    // Compares with the host's last request, not with the parameter, so a repeated request does
    // not overwrite a change made there since.
    if (on == mHostBypass) return;
    mHostBypass = on;
    if (!mBypassParameter)
    {
        mBypassed = on;
        return;
    }
    // Normally a bypass request writes 0, which isBypassedByParameter reads as bypassed. With
    // mBypassInverted set, the same request writes 1.
    setParameterValue(mBypassParameter->paramNumber, false, (on != mBypassInverted) ? 0.f : 1.f);
}

void HB_AudioMan::enableSoftBypass()
{
    mSoftBypassSupported = true;
    // Without the parameter, setHostBypass sets mBypassed directly from now on, and
    // hasBypassParameter returns false.
    mBypassParameter = nullptr;
}

bool HB_AudioMan::isSoftBypassSupported()
{
    return mSoftBypassSupported;
}

void HB_AudioMan::addPluginInterfaceChannelMap(const char* map, int32_t busType)
{
    if (busType < 0 || busType >= kNumChannelMaps)
    {
        HB_STD::debugPrint("HB_AudioMan::addPluginInterfaceChannelMap: Bus Type %d unimplemented!",
                           busType & 0xFF);
        return;
    }
    // Only the pointer is kept, so the map must stay valid as long as getChannelMap can hand it
    // out. A second map for the same bus type replaces the first.
    mRecords.channelMaps[busType] = map;
}

const char* HB_AudioMan::getChannelMap(int32_t busType) const
{
    return busType >= 0 && busType < kNumChannelMaps ? mRecords.channelMaps[busType] : nullptr;
}

void HB_AudioMan::attachNamedObject(HB_Object* object)
{
    // Takes the first free slot and stores the pointer without looking for an equal name;
    // findNamedObject then returns the one in the lower slot.
    for (HB_Object*& slot : mRecords.namedObjects)
        if (!slot)
        {
            slot = object;
            return;
        }
    HB_STD::debugPrint("ALERT! HB_AudioMan::attachNamedObject: all %d slots taken", kNumNamedObjects);
}

HB_Object* HB_AudioMan::findNamedObject(const char* name)
{
    if (!name) return nullptr;
    for (HB_Object* object : mRecords.namedObjects)
        if (object && std::strcmp(object->getName(), name) == 0) return object;
    return nullptr;
}

bool HB_AudioMan::isSustainDown(int32_t channel)
{
    // The range test comes first because it guards the array access; a channel outside 0..15
    // counts as not held.
    return channel >= 0 && channel < 16 && mSustainDown[channel];
}

/*
 * Gives scripts indexed access to module counts, module data and parameter fields through small
 * accessor objects. A caller fills indexValues and then reads or writes. Parameter and module
 * accessors look up their target anew on that call, so nothing found earlier is kept between
 * calls. Reads end in fieldInt or fieldFloat, which pick the requested field and give 0 when no
 * target was found. Writes reach the parameter manager only for the value field and only after
 * type and flag checks; a refused write returns without telling the script.
 */
#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Model/HB_AudioObject.h"
#include "Patch/HB_ParaMan.h"
#include "Script/ParamKeyWords.h"

#include <algorithm>

namespace
{

// Parameters a named script write leaves alone: hidden, without keyboard, not in presets,
// preset-only; and, in the second flag word, 0x10.
constexpr uint32_t kScriptProtectedFlags = 0x10008500;
constexpr uint32_t kScriptProtectedExtraFlags = 0x10;
// "Parameter[i]" writes skip hidden parameters and those without keyboard.
constexpr uint32_t kAnyParamProtectedFlags = kParamFlagHidden | kParamFlagNoKeyboard;
// A modulation-source selector: the source flag without 0x100000 and 0x800000.
constexpr uint32_t kModSourceMask = 0x900010;

uint32_t typeOf(const HB_parameter& p)
{
    return p.type & 0xFF;
}

bool isIntegerParameter(const HB_parameter& p)
{
    return typeOf(p) == k_int || typeOf(p) == k_target;
}

bool isWritableType(const HB_parameter& p)
{
    return typeOf(p) != k_meter && typeOf(p) != k_complex;
}

// Declared ahead because fieldInt and fieldFloat call each other. Each default case hands the kind
// to the other function, so a new kind needs its own case in one of them, or the two would call
// each other without end.
int32_t fieldInt(const HB_parameter& p, HB_ParamField kind, HB_ParaMan& paraMan);

// Takes a pointer, unlike fieldInt, so that getters can pass a failed lookup straight in and get
// 0.
float fieldFloat(const HB_parameter* p, HB_ParamField kind, HB_ParaMan& paraMan)
{
    if (!p) return 0.f;
    switch (kind)
    {
    case kFieldValue:
        return paraMan.getCurrentValue(p->paramNumber, false);
    case kFieldMin:
        return p->minValue;
    case kFieldMax:
        return p->maxValue;
    default:
        return static_cast<float>(fieldInt(*p, kind, paraMan));
    }
}

int32_t fieldInt(const HB_parameter& p, HB_ParamField kind, HB_ParaMan& paraMan)
{
    switch (kind)
    {
    case kFieldType:
        return static_cast<int32_t>(typeOf(p));
    case kFieldId:
        return p.paramNumber;
    case kFieldModuleID:
        return p.moduleNumber;
    case kFieldModSource:
        // Reports 1 only for an integer parameter whose masked bits equal the source flag exactly;
        // one further masked bit turns the answer to 0.
        return typeOf(p) == k_int && (p.flags & kModSourceMask) == kParamFlagModSource ? 1 : 0;
    default:
        // Value, minimum and maximum come back through a cast that drops the fraction: 0.75 reads
        // as 0 and -1.5 as -1.
        return static_cast<int32_t>(fieldFloat(&p, kind, paraMan));
    }
}

// 1-based slot of an index value: 0 and below give the first.
int32_t slotOf(int16_t indexValue, const char* message)
{
    HB_STD::debugPrint(message, static_cast<int32_t>(indexValue));
    // An index of 3 gives slot 2, while 1, 0 and -4 all give slot 0. The upper end is not limited
    // here, so the caller has to compare the slot with its count.
    return indexValue > 0 ? indexValue - 1 : 0;
}

// Reads the index in two ways. For an "any" list it is the engine's own 0-based module index, and
// negatives find nothing. For a fixed list it is a 1-based position: with three entries, 3 picks
// modules[2], 0 picks modules[0] and 4 gives null.
HB_AudioObject* moduleOf(const HB_ModuleList& modules, int16_t indexValue, HB_ParaMan& paraMan)
{
    if (modules.isAny()) return indexValue < 0 ? nullptr : paraMan.getModuleAt(indexValue);
    const int32_t slot = indexValue > 0 ? indexValue - 1 : 0;
    return slot < modules.count ? paraMan.getModuleAt(modules.modules[slot]) : nullptr;
}

// The accessors' common way to setParam, so that their writes carry the same two script arguments.
void writeParameter(HB_ParaMan& paraMan, int32_t index, float value)
{
    paraMan.setParam(index, kScriptSetParamFlags != 0, value, kScriptSetParamSecond);
}

} // namespace

// ---------------------------------------------------------------------------------------------

HB_GlobalProperty::HB_GlobalProperty(Kind kind, HB_ParaMan* paraMan) : mKind(kind), mParaMan(paraMan)
{
    isInteger = 1;
}

int32_t HB_GlobalProperty::getInt()
{
    return mKind == kNumModules ? mParaMan->getModuleCount() : mParaMan->getParameterCount();
}

float HB_GlobalProperty::getFloat()
{
    return static_cast<float>(getInt());
}

// ---------------------------------------------------------------------------------------------

HB_ParamProperty::HB_ParamProperty(const Layout& layout, HB_ParamField kind, HB_ParaMan* paraMan)
    : mLayout(layout), mKind(kind), mParaMan(paraMan)
{
    // A global layout names its parameter by an index that arrives later, so there is no record to
    // inspect yet, and its value, minimum and maximum count as float. Otherwise the first module's
    // parameter decides once for the accessor, whichever index is used afterwards.
    const HB_parameter* created = layout.global ? nullptr : paraMan->getParameterRecord(layout.first[0]);
    const bool typeDecides = kind == kFieldValue || kind == kFieldMin || kind == kFieldMax;
    isInteger = typeDecides ? (created && isIntegerParameter(*created) ? 1 : 0) : 1;
}

// Turns up to three indices into one engine-wide number. With first = 40, paramStride = 4 and
// subStride = 1, indices 3 and 2 become slots 2 and 1, giving 40 + 2 * 4 + 1 = 49.
const HB_parameter* HB_ParamProperty::resolve()
{
    if (mLayout.global) return mParaMan->getParameterRecord(indexValues[1]);
    // With a single module the index is ignored, so a leftover value in indexValues[0] does no
    // harm. The two lines below treat their dimensions alike when the count is below 2.
    const int32_t module = mLayout.moduleCount == 1 ? 0 : slotOf(indexValues[0], "ModuleIndex %d!\n");
    const int32_t step = mLayout.paramCount >= 2 ? slotOf(indexValues[1], "ParamIndex %d!\n") : 0;
    const int32_t sub = mLayout.subCount >= 2 ? slotOf(indexValues[2], "SubParamIndex %d!\n") : 0;
    // slotOf has already removed negatives, so checking the upper ends is enough. A count of 0
    // fails here as well, because slot 0 is not below it.
    if (module >= mLayout.moduleCount || step >= mLayout.paramCount || sub >= mLayout.subCount)
        return nullptr;
    const int32_t first = mLayout.first[module];
    if (first < 0) return nullptr;
    return mParaMan->getParameterRecord(first + step * mLayout.paramStride + sub * mLayout.subStride);
}

int32_t HB_ParamProperty::getInt()
{
    const HB_parameter* p = resolve();
    return p ? fieldInt(*p, mKind, *mParaMan) : 0;
}

float HB_ParamProperty::getFloat()
{
    return fieldFloat(resolve(), mKind, *mParaMan);
}

void HB_ParamProperty::setInt(int32_t value, HB_ScriptMachine& machine)
{
    // Integers take the float path so that one set of checks serves both. Above 16777216 a float
    // can't hold every integer: 16777217 arrives as 16777216.
    setFloat(static_cast<float>(value), machine);
}

// A target selector takes only a parameter number that names a MIDI-learnable float parameter.
bool HB_ParamProperty::targetAccepted(const HB_parameter& p, float value)
{
    // Limits first and then drops the fraction: in a range of 0 to 500, 612.7 looks up parameter
    // 500 and 12.9 looks up 12. The limited number serves this lookup alone.
    const float limited = std::clamp(value, p.minValue, p.maxValue);
    const HB_parameter* target = mParaMan->getParameterRecord(static_cast<int32_t>(limited));
    return target && typeOf(*target) == k_float && (target->flags & kParamFlagMidiLearnable);
}

void HB_ParamProperty::setFloat(float value, HB_ScriptMachine&)
{
    // Accessors for other fields get null here, which makes a write to, say, a minimum end at the
    // next line without resolving the indices.
    const HB_parameter* p = mKind == kFieldValue ? resolve() : nullptr;
    if (!p || !isWritableType(*p)) return;
    if (typeOf(*p) == k_target && !targetAccepted(*p, value)) return;
    if ((p->flags & kScriptProtectedFlags) || (p->extraFlags & kScriptProtectedExtraFlags)) return;
    HB_STD::debugPrint("setting Parameter %d (%s) to %.2f\n", p->paramNumber, p->longName, value);
    writeParameter(*mParaMan, p->paramNumber, value);
}

// ---------------------------------------------------------------------------------------------

HB_AnyModuleProperty::HB_AnyModuleProperty(Kind kind, const HB_ModuleList& modules, HB_ParaMan* paraMan)
    : mKind(kind), mModules(modules), mParaMan(paraMan)
{
    isInteger = 1;
}

HB_AudioObject* HB_AnyModuleProperty::findTarget()
{
    return moduleOf(mModules, indexValues[0], *mParaMan);
}

// A missing module reads as 0 and leaves a log line, so a script can't tell it from a real 0 by
// the result.
int32_t HB_AnyModuleProperty::getInt()
{
    HB_AudioObject* module = findTarget();
    if (!module)
    {
        HB_STD::debugPrint("NO MODULE FOUND! %d\n", static_cast<int32_t>(indexValues[0]));
        return 0;
    }
    switch (mKind)
    {
    case kActive:
        return module->isEnabled(-1) ? 1 : 0;
    case kId:
        return module->getModuleID();
    default:
        return module->countParameters(false);
    }
}

float HB_AnyModuleProperty::getFloat()
{
    return static_cast<float>(getInt());
}

// ---------------------------------------------------------------------------------------------

HB_AnyParamProperty::HB_AnyParamProperty(HB_ParamField kind, const HB_ModuleList& modules,
                                         HB_ParaMan* paraMan)
    : mKind(kind), mModules(modules), mParaMan(paraMan)
{
    // The kind alone decides, since the parameter, and with it the type, is known only once the
    // indices are set.
    isInteger = kind == kFieldValue || kind == kFieldMin || kind == kFieldMax ? 0 : 1;
}

const HB_parameter* HB_AnyParamProperty::findTarget()
{
    HB_AudioObject* module = moduleOf(mModules, indexValues[0], *mParaMan);
    if (!module) return nullptr;
    const int32_t count = module->countParameters(false);
    // The parameter index is 0-based even where the module index is 1-based. In a module of 12
    // parameters starting at 30, 0 to 11 are accepted and 5 leads to record 35.
    const int32_t local = indexValues[1];
    if (local < 0 || local >= count) return nullptr;
    const HB_parameter* p = mParaMan->getParameterRecord(module->getFirstParameterIndex() + local);
    if (p)
        HB_STD::debugPrint("Module '%s' has %d Params, %d is '%s'\n", module->getLongName().c_str(), count,
                           p->paramNumber, p->longName);
    return p;
}

int32_t HB_AnyParamProperty::getInt()
{
    const HB_parameter* p = findTarget();
    return p ? fieldInt(*p, mKind, *mParaMan) : 0;
}

float HB_AnyParamProperty::getFloat()
{
    return fieldFloat(findTarget(), mKind, *mParaMan);
}

void HB_AnyParamProperty::setInt(int32_t value, HB_ScriptMachine& machine)
{
    setFloat(static_cast<float>(value), machine);
}

void HB_AnyParamProperty::setFloat(float value, HB_ScriptMachine&)
{
    const HB_parameter* p = mKind == kFieldValue ? findTarget() : nullptr;
    // This path has its own, smaller mask; named writes in HB_ParamProperty test
    // kScriptProtectedFlags instead.
    if (!p || !isWritableType(*p) || (p->flags & kAnyParamProtectedFlags)) return;
    writeParameter(*mParaMan, p->paramNumber, value);
}

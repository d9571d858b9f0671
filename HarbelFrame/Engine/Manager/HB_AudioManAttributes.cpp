// Parameter attributes that the product adjusts while it builds and wires its modules, host
// modulation, and the name lists the VST3 controller pages are built from. Every setter looks its
// parameter up by module key and short name; one it cannot find is logged and nothing changes.

#include "Engine/Manager/HB_AudioManager.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_AudioObject.h"
#include "Model/HB_ModuleInfo.h"
#include "Patch/HB_ParaMan.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr uint32_t kExtraHostModulatable = kParamExtraHostModulatable; // 0x20
constexpr uint32_t kExtraPerVoiceModulation = 0x40 | 0x80;
// Contains the host-modulatable bit 0x20 and the 0x40 half of kExtraPerVoiceModulation, plus
// 0x1000.
constexpr uint32_t kExtraAzadAutomatable = 0x1060;
// Characters without the terminator: a name of exactly 8 still fits.
constexpr size_t kMaxShortName = 8;

bool isFloatParameter(const HB_parameter& p)
{
    // Only the low byte holds the basic type; the bits above it refine it. The text type 0x604,
    // for instance, reduces to 4 and is not a float.
    const uint32_t type = p.type & 0xFF;
    return type == 1 || type == k_continuous;
}

const char* text(const char* s)
{
    // Keeps a null pointer away from the %s of the log calls and from the std::string built in
    // getParamStr8.
    return s ? s : "";
}

// The parameter an attribute setter changes; logs the setter's alert when there is none.
HB_parameter* findOrAlert(HB_AudioMan& engine, const char* alert, const char* moduleKey, const char* name)
{
    HB_parameter* p = engine.findParameter(moduleKey, name);
    // The alert is used as the format itself, so it must hold exactly two %s, the module key first
    // and the parameter name second.
    if (!p) HB_STD::debugPrint(alert, text(moduleKey), text(name));
    return p;
}

// The voices a module runs: its own channel-split copies times the voice multiplier of every
// circuit above it (a voice circuit's children run once per voice, the circuit itself once).
// Known as soon as the tree is built, before memory is laid out.
int32_t runningVoices(const HB_AudioObject& module)
{
    // A multiplier above 1 belongs to the circuit's children, so the circuit counts itself once
    // here. A module with 2 voices inside a circuit with multiplier 8 gives 2 * 8 = 16, while that
    // circuit gives 1 unless another one above it multiplies.
    int32_t voices = module.getVoiceMultiplier() > 1 ? 1 : module.getVoiceCount();
    for (HB_Tree* node = module.getParent(); node; node = node->getParent())
        if (const HB_AudioObject* above = HB_AudioObject::asModule(node))
            voices *= std::max(above->getVoiceMultiplier(), 1);
    return voices;
}

} // namespace

void HB_AudioMan::makeParameterPresetOnly(const char* moduleKey, const char* name)
{
    // The parameter is not hidden by this; it only loses automation and MIDI learn.
    HB_parameter* p = findOrAlert(*this, "ALERT! HB_AudioMan::makeParameterPresetOnly couldn't find %s %s",
                                  moduleKey, name);
    if (!p) return;
    p->flags &= ~(kParamFlagAutomatable | kParamFlagMidiLearnable);
    p->flags |= kParamFlagNoMidiLearn | kParamFlagPresetOnly;
}

void HB_AudioMan::hideParameter(const char* moduleKey, const char* name)
{
    HB_parameter* p =
        findOrAlert(*this, "ALERT! HB_AudioMan::hideParameter couldn't hide %s %s", moduleKey, name);
    if (!p) return;
    // Clearing the learnable bit also keeps enableHostModulation from picking the parameter up
    // later, since that asks for both of the bits removed here.
    p->flags &= ~(kParamFlagAutomatable | kParamFlagMidiLearnable);
    p->flags |= kParamFlagHidden | kParamFlagNoMidiLearn;
}

void HB_AudioMan::hideParameterFromMIDILearn(const char* moduleKey, const char* name)
{
    HB_parameter* p = findOrAlert(*this, "ALERT! HB_AudioMan::hideParameterFromMIDILearn couldn't hide %s %s",
                                  moduleKey, name);
    if (!p) return;
    p->flags &= ~kParamFlagMidiLearnable;
    p->flags |= kParamFlagNoMidiLearn;
}

void HB_AudioMan::hideParameterFromHostModulation(const char* moduleKey, const char* name)
{
    HB_parameter* p = findOrAlert(
        *this, "ALERT! HB_AudioMan::hideParameterFromHostModulation couldn't hide %s %s", moduleKey, name);
    if (!p) return;
    // The message is only a hint to the caller; clearing a bit that is not set changes nothing.
    // enableHostModulation sets this bit again for a parameter that qualifies, so a call made
    // before it does not last.
    if (!(p->extraFlags & kExtraHostModulatable))
        HB_STD::debugPrint("Trying to make %s:%s not host modulatable, but it wasn't anyway", text(moduleKey),
                           text(name));
    p->extraFlags &= ~kExtraHostModulatable;
}

void HB_AudioMan::makeParameterInternal(const char* moduleKey, const char* name, bool keepModulation)
{
    HB_parameter* p =
        findOrAlert(*this, "ALERT! HB_AudioMan::makeParameterInternal couldn't find %s %s", moduleKey, name);
    if (!p) return;
    p->flags |= kParamFlagHidden | kParamFlagPresetOnly;
    p->flags &= ~kParamFlagAutomatable;
    // With keepModulation the learnable bit stays as it was, although the parameter can no longer
    // be automated.
    if (!keepModulation) p->flags &= ~kParamFlagMidiLearnable;
}

// Not the same as passing false to the overload above: only the hidden bit is set, and the
// automation, MIDI-learn and preset bits stay as they were.
void HB_AudioMan::makeParameterInternal(const char* moduleKey, const char* name)
{
    HB_parameter* p =
        findOrAlert(*this, "ALERT! HB_AudioMan::makeParameterInternal couldn't find %s %s", moduleKey, name);
    if (!p) return;
    p->flags |= kParamFlagHidden;
}

void HB_AudioMan::makeVAzadAutomatable(const char* moduleKey, const char* name, int32_t revision)
{
    HB_parameter* p = findOrAlert(*this, "HB_AudioMan::makeVAzadAutomatable Couldn't find param object %s %s",
                                  moduleKey, name);
    if (!p) return;
    p->flags &= ~(kParamFlagHidden | kParamFlagNoPreset);
    // Only float parameters get the modulation bits. The learnable bit set here, together with the
    // automatable bit from makeAutomatable below, is what enableHostModulation looks for.
    if (isFloatParameter(*p))
    {
        p->flags |= kParamFlagMidiLearnable;
        p->extraFlags |= kExtraAzadAutomatable;
    }
    p->flags |= kParamFlagNoMidiLearn;
    // Looks the parameter up a second time, then sets the automatable bit and, unless the revision
    // is negative, the revision.
    makeAutomatable(moduleKey, name, revision);
}

int32_t HB_AudioMan::hideModuleParameters(const char* moduleName)
{
    const int32_t module = findModuleIndex(moduleName);
    // A negative index goes back to the caller as the sign of an unknown module; no parameter has
    // been changed and nothing is logged here.
    if (module < 0) return module;
    const int32_t count = getNumInternalParameters();
    for (int32_t i = 0; i < count; ++i)
    {
        HB_parameter* p = getParameterRecord(i);
        // The parameter records of all modules share one list, so the whole list is walked and
        // filtered by module number.
        if (!p || p->moduleNumber != module) continue;
        p->flags &= ~(kParamFlagAutomatable | kParamFlagMidiLearnable);
        p->flags |= kParamFlagHidden;
    }
    return module;
}

void HB_AudioMan::setParameterRevision(const char* moduleKey, const char* name, int32_t revision)
{
    HB_parameter* p = findParameter(moduleKey, name);
    if (!p)
    {
        // Names the parameter before the module, the reverse of the order findOrAlert passes them
        // in, so this setter does its own lookup and logging.
        HB_STD::debugPrint("Couldn't find parameter %s on module %s.", text(name), text(moduleKey));
        return;
    }
    p->revision = revision;
}

void HB_AudioMan::setParameterRange(const char* moduleKey, const char* name, float minimum, float maximum,
                                    float defaultValue)
{
    HB_parameter* p =
        findOrAlert(*this, "HB_AudioMan::setParameterRange couldn't find %s %s", moduleKey, name);
    if (!p) return;
    // The three values are stored as given. The caller has to pass a minimum below the maximum and
    // a default between them.
    p->minValue = minimum;
    p->maxValue = maximum;
    p->defaultValue = defaultValue;
}

void HB_AudioMan::setParameterRange(const char* moduleKey, const char* name, float minimum, float maximum)
{
    HB_parameter* p =
        findOrAlert(*this, "HB_AudioMan::setParameterRange couldn't find %s %s", moduleKey, name);
    if (!p) return;
    // The default stays as it was, so the new range has to include it, or setParameterDefault must
    // follow.
    p->minValue = minimum;
    p->maxValue = maximum;
}

void HB_AudioMan::makeAutomatable(const char* moduleKey, const char* name, int32_t revision)
{
    HB_parameter* p =
        findOrAlert(*this, "HB_AudioMan::makeAutomatable Couldn't find param object %s %s", moduleKey, name);
    if (!p) return;
    p->flags |= kParamFlagAutomatable;
    // A negative revision means keep the one already stored.
    if (revision >= 0) p->revision = revision;
}

void HB_AudioMan::makeAutomatable(const char* moduleKey, const char* name)
{
    HB_parameter* p =
        findOrAlert(*this, "HB_AudioMan::makeAutomatable Couldn't find param object %s %s", moduleKey, name);
    if (!p) return;
    p->flags &= ~kParamFlagAutomatable;
}

void HB_AudioMan::setDefaultModulation(const char* moduleKey, const char* name, const char* sourceName)
{
    HB_parameter* p = findOrAlert(*this, "HB_AudioMan::setDefaultModulation Couldn't find param object %s %s",
                                  moduleKey, name);
    if (!p) return;
    // The default of such a parameter is the number of a modulation source, found by name and
    // stored as a float.
    p->defaultValue = static_cast<float>(findModulationSource(sourceName));
}

void HB_AudioMan::increaseMaxValue(const char* moduleKey, const char* name, int32_t n)
{
    HB_parameter* p =
        findOrAlert(*this, "HB_AudioMan::increaseMaxValue Couldn't find param object %s %s", moduleKey, name);
    if (!p) return;
    // Adds to the current maximum, so the calls accumulate: a maximum of 10 raised twice by 2 ends
    // at 14.
    p->maxValue += static_cast<float>(n);
}

void HB_AudioMan::setParameterDefault(HB_AudioObject* module, const char* name, float value)
{
    if (!module) return;
    // The local string keeps the key alive for as long as the overload below uses its characters.
    const std::string key = module->getStoredKey();
    setParameterDefault(key.c_str(), name, value);
}

void HB_AudioMan::setParameterDefault(const char* moduleKey, const char* name, float value)
{
    HB_parameter* p = findOrAlert(*this, "HB_AudioMan::setParameterDefault Couldn't find param object %s %s",
                                  moduleKey, name);
    if (!p) return;
    p->defaultValue = value;
}

int32_t HB_AudioMan::enableHostModulation(bool perVoice)
{
    const int32_t count = getNumInternalParameters();
    // Record 0 is never touched, so with at most one record there is nothing to do. The return
    // value is the number of internal parameters on both paths, not the number changed.
    if (count <= 1) return count;
    for (int32_t i = 1; i < count; ++i)
    {
        HB_parameter* p = getParameterRecord(i);
        if (!p || !isFloatParameter(*p)) continue;
        const uint32_t wanted = kParamFlagAutomatable | kParamFlagMidiLearnable;
        // Both bits must be set. Setters that add or remove either of them therefore have to run
        // before this pass to influence it.
        if ((p->flags & wanted) != wanted) continue;
        p->extraFlags |= kExtraHostModulatable;
        if (!perVoice) continue;
        const HB_AudioObject* module = getOwningModule(p);
        // Per-voice modulation needs at least two running voices. A module with one voice
        // qualifies inside a circuit with multiplier 8, but not when nothing above it multiplies.
        if (module && runningVoices(*module) >= 2) p->extraFlags |= kExtraPerVoiceModulation;
    }
    return count;
}

// --- host pages: no module of the base engine offers names of its own ---

HB_AudioMan::ModuleParameterLists HB_AudioMan::getModuleParameterLists()
{
    ModuleParameterLists lists;
    // Indexing with the name is enough to create an empty list for that module. Two modules with
    // the same long name share one entry. strnlen bounds the read to the field in case the name
    // fills it without a terminator.
    for (int32_t i = 0; i < mRecords.moduleInfoCount; ++i)
        lists[std::string(
            mRecords.moduleInfos[i].longName,
            strnlen(mRecords.moduleInfos[i].longName, sizeof(mRecords.moduleInfos[i].longName)))];
    return lists;
}

std::string HB_AudioMan::getParamStr8(const char* moduleLongName, const char* parameterName)
{
    const std::string given = text(parameterName);
    HB_ModuleInfo* info = moduleLongName ? findModuleInfoByLongName(moduleLongName) : nullptr;
    if (!info)
    {
        HB_STD::debugPrint("ERROR: HB_AudioMan::getParamStr8 -> module not found for long name %s",
                           text(moduleLongName));
        return given;
    }
    // The module's number is its position in the record array, so the lookup must return a pointer
    // into moduleInfos and not to a copy.
    const int32_t module = static_cast<int32_t>(info - mRecords.moduleInfos);
    const HB_parameter* p = findParameterInModule(module, given.c_str());
    // The record's long name is used only if it has at most 8 characters. Otherwise, and also when
    // the parameter is not found, the warning is logged and the caller gets its own name back
    // uncut, so the result can be longer than 8.
    if (p && strnlen(p->longName, HB_parameter::kLongNameSize) <= kMaxShortName) return p->longName;
    HB_STD::debugPrint("WARNING: HB_AudioMan::getParamStr8 -> orig param name too long %s", given.c_str());
    return given;
}

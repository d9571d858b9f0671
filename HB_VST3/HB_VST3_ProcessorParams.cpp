// HB_VST3_Processor's parameter list and conversions: the engine's published parameters, then
// 2080 MIDI-controller parameters (controllers 0..129 on 16 channels), then the program-change
// parameter unless the host lists programs itself. Nothing is cached: every answer asks the engine.

#include "HB_VST3_Processor.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Programs/HB_AudioManPrograms.h"
#include "Engine/Quenta3_AudioMan.h"
#include "Model/HB_ModuleInfo.h"
#include "Model/HB_ValueToString.h"
#include "OstrelParameter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <strings.h>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

// Rounds a normalized value to a controller step: 0.5 gives 63.5 and becomes 64. Nothing is
// clamped, so 1.1 gives 140, and a caller that needs 0 to 127 must limit the result itself.
int32_t controllerValue(double x)
{
    return static_cast<int32_t>(std::floor(static_cast<float>(127.0 * x) + 0.5f));
}

} // namespace

// The range is half open. Callers rely on this test before they subtract the base to index
// midiControllerValues.
bool HB_VST3_Processor::isMidiControllerId(uint32_t id)
{
    return id >= HB_VST3::kMidiControllerIdBase &&
           id < HB_VST3::kMidiControllerIdBase + static_cast<uint32_t>(HB_VST3::kNumMidiControllers);
}

// A negative engine count is taken as 0, so the index sums built on it stay valid.
int32_t HB_VST3_Processor::publishedCount() const
{
    return engine ? std::max(engine->getNumParameters(true), 0) : 0;
}

// With 100 published parameters the count is 100 + 2080 + 1 = 2181, or 2180 without the program
// parameter. It must agree with the index layout in getParameterInfo.
int32 HB_VST3_Processor::getParameterCount()
{
    tickMainThread(false);
    return engine ? publishedCount() + HB_VST3::kNumMidiControllers + (noProgramParameter ? 0 : 1) : 0;
}

// Index order is engine parameters, MIDI controllers, program. With 100 published parameters, 0 to
// 99 are the engine's, 100 to 2179 the controllers and 2180 the program. The boundary is asked for
// anew on each call, so it moves with the engine's count.
tresult HB_VST3_Processor::getParameterInfo(int32 index, ParameterInfo& info)
{
    if (!engine || index < 0) return kInvalidArgument;
    const int32_t n = publishedCount();
    if (!noProgramParameter && index == n + HB_VST3::kNumMidiControllers)
    {
        info.id = HB_VST3::kProgramId;
        copyAsciiToUtf16(info.title, 128, "Program");
        copyAsciiToUtf16(info.shortTitle, 128, "PRG");
        copyAsciiToUtf16(info.units, 128, "");
        info.stepCount = 127;
        info.defaultNormalizedValue = 0.0;
        info.unitId = kRootUnitId;
        info.flags = ParameterInfo::kIsProgramChange;
        return kResultOk;
    }
    if (index >= n && index - n < HB_VST3::kNumMidiControllers)
    {
        // Controllers advance every 16 entries and channels within them: k = 1030 is controller 64
        // and channel index 6, titled "CC 64, CH 7". setParamNormalized takes the id apart the
        // same way.
        const int32_t k = index - n;
        char title[32];
        std::snprintf(title, sizeof(title), "CC %d, CH %d", k / 16, k % 16 + 1);
        info.id = HB_VST3::kMidiControllerIdBase + static_cast<uint32_t>(k);
        copyAsciiToUtf16(info.title, 128, title);
        copyAsciiToUtf16(info.shortTitle, 128, title);
        copyAsciiToUtf16(info.units, 128, "");
        info.stepCount = 127;
        info.defaultNormalizedValue = 0.0;
        info.unitId = kRootUnitId;
        info.flags = 0;
        return kResultOk;
    }
    // An index past the last entry also ends here, as null, and is refused.
    const HB_parameter* p = index < n ? engine->getParamInfo(index, true) : nullptr;
    if (!p) return kInvalidArgument;
    std::string name = p->longName;
    if (prefixParamNamesWithModule)
        if (const HB_ModuleInfo* m = engine->getModuleInfo(p->moduleNumber))
            name = std::string(shortModuleName ? m->key : m->longName) + "/" + name;
    const OstrelParameter parameter(*p);
    // This assignment overwrites the whole structure, so the titles, id, default, flags and units
    // have to be set after it.
    info = parameter.getInfo();
    copyAsciiToUtf16(info.title, 128, name.c_str());
    copyAsciiToUtf16(info.shortTitle, 128, p->shortName);
    // The other methods hand this id back to getParamInfo as a published index, so the published
    // number has to work as one.
    info.id = static_cast<ParamID>(p->publishedNumber);
    // A startup value replaces the parameter's own default only if one is recorded for this index
    // and is finite.
    if (static_cast<size_t>(index) < startupNormalized.size() && std::isfinite(startupNormalized[index]))
        info.defaultNormalizedValue = startupNormalized[index];
    // Replaces the flags from getInfo; the bypass flag below is added to this value and so must
    // come later.
    info.flags = parameter.isAutomatable() ? ParameterInfo::kCanAutomate : 0;
    if ((p->type & 0xFF) == k_complex)
    {
        HB_STD::debugPrint("Warning: HB_VST_base::getParameterLabel paramInfo is null. That's unexpected!");
        copyAsciiToUtf16(info.units, 128, "");
    }
    else
        copyAsciiToUtf16(info.units, 128, engine->getDisplayString(p->paramNumber, 2).unit);
    // The engine's bypass index is compared with paramNumber, not with the published number used
    // as the id.
    const bool bypassByIndex = engine->hasBypassParameter() && engine->getBypassParameterIndex() == p->paramNumber;
    // Compares the engine's own names, not the title built above, so a module prefix does not hide
    // a bypass parameter.
    const bool bypassByName = !engine->isBypassNameDetectionOff() &&
                              (strcasecmp(p->longName, "Bypass") == 0 || strcasecmp(p->shortName, "Bypass") == 0);
    if (bypassByIndex || bypassByName)
    {
        info.flags |= ParameterInfo::kIsBypass;
        info.stepCount = 1;
        if (bypassByIndex)
            if (const HB_ModuleInfo* m = engine->getModuleInfo(p->moduleNumber))
                HB_STD::debugPrint("making %s : %s vst3 plugin bypass param", m->longName, p->longName);
    }
    return kResultOk;
}

// Tries the sources of text in turn: a plain number for program and controllers, an option name
// for integer parameters, the parameter's own text for complex ones, and the engine's display
// string for the rest.
tresult HB_VST3_Processor::getParamStringByValue(ParamID id, ParamValue x, String128 string)
{
    if (!engine || !string) return kInvalidArgument;
    char text[96] = {};
    if (isProgramId(id) || isMidiControllerId(id))
    {
        std::snprintf(text, sizeof(text), "%d", controllerValue(x));
        copyAsciiToUtf16(string, 128, text);
        return kResultOk;
    }
    // Ids above 0x7FFFFFFF would not fit the signed index the engine takes, so they are refused
    // before the cast.
    const HB_parameter* p = id <= 0x7FFFFFFF ? engine->getParamInfo(static_cast<int32_t>(id), true) : nullptr;
    if (!p) return kInvalidArgument;
    const OstrelParameter parameter(*p);
    const uint32_t type = p->type & 0xFF;
    if (type == k_int)
    {
        const char(*names)[32] = nullptr;
        const int32_t count = engine->getOptionNames(static_cast<int32_t>(id), &names, true);
        if (count >= 1 && names)
        {
            const float d = static_cast<float>(parameter.toPlain(x) - p->minValue);
            // Rounds to the nearest option by adding just under a half and truncating. With a
            // minimum of 1, a plain value of 3 gives d = 2 and picks names[2]. The constant is the
            // float just below 0.5; a full 0.5f would lift 0.49999997 to 1. An index outside the
            // list falls through to the engine's text.
            const auto j = static_cast<int32_t>(d + (d >= 0.f ? 0.49999997f : -0.49999997f));
            if (j >= 0 && j < count)
            {
                copyText(text, sizeof(text), std::string(names[j], strnlen(names[j], 32)).c_str());
                copyAsciiToUtf16(string, 128, text);
                return kResultOk;
            }
        }
    }
    if (type == k_complex)
    {
        HB_STD::debugPrint("Warning: HB_VST_base::getParameterLabel paramInfo is null. That's unexpected!");
        parameter.toString(x, string);
        return kResultOk;
    }
    // Interpolates linearly across the range: -12 to 12 at 0.75 gives 6.
    const float v = static_cast<float>(p->minValue + (static_cast<double>(p->maxValue) - p->minValue) * x);
    copyAsciiToUtf16(string, 128, engine->getDisplayStringForValue(p->paramNumber, HB_ParamValue::fromFloat(v), 2).value);
    return kResultOk;
}

tresult HB_VST3_Processor::getParamValueByString(ParamID id, char16* string, ParamValue& x)
{
    if (!engine || !string) return kInvalidArgument;
    if (isProgramId(id) || isMidiControllerId(id))
    {
        int64 n = 0;
        if (!scanInt(string, n)) return kInvalidArgument;
        // Not limited to 1: "64" gives about 0.504, and "200" about 1.57.
        x = static_cast<double>(n) / 127.0;
        return kResultOk;
    }
    if (id > 0x7FFFFFFF || !engine->getParamInfo(static_cast<int32_t>(id), true)) return kInvalidArgument;
    const std::string text = utf16ToUtf8(string, 128, 512);
    const auto [value, ok] = engine->getValueForText(static_cast<int32_t>(id), text.c_str(), true, true);
    if (ok) x = value;
    return kResultOk;
}

// The program value is capped at 127 but not rounded, while controllers are rounded to whole
// steps. Without an engine or a matching parameter, x comes back unchanged.
ParamValue HB_VST3_Processor::normalizedParamToPlain(ParamID id, ParamValue x)
{
    if (isProgramId(id)) return std::min(127.0 * x, 127.0);
    if (isMidiControllerId(id)) return controllerValue(x);
    const HB_parameter* p = engine && id <= 0x7FFFFFFF ? engine->getParamInfo(static_cast<int32_t>(id), true) : nullptr;
    return p ? HB_VST3_denormalize(*p, x) : x;
}

ParamValue HB_VST3_Processor::plainParamToNormalized(ParamID id, ParamValue v)
{
    if (isProgramId(id) || isMidiControllerId(id)) return v / 127.0;
    const HB_parameter* p = engine && id <= 0x7FFFFFFF ? engine->getParamInfo(static_cast<int32_t>(id), true) : nullptr;
    return p ? HB_VST3_normalize(*p, v) : v;
}

ParamValue HB_VST3_Processor::getParamNormalized(ParamID id)
{
    tickMainThread(false);
    // Program and controller values are held by this object, so they can be read without an
    // engine; engine parameters then give 0.
    if (isProgramId(id)) return currentProgram.load() / 127.0;
    if (isMidiControllerId(id))
        return midiControllerValues[id - HB_VST3::kMidiControllerIdBase].load() / 127.0;
    const HB_parameter* p = engine && id <= 0x7FFFFFFF ? engine->getParamInfo(static_cast<int32_t>(id), true) : nullptr;
    return p ? HB_VST3_normalize(*p, engine->getParameterValue(static_cast<int32_t>(id), true)) : 0.0;
}

tresult HB_VST3_Processor::setParamNormalized(ParamID id, ParamValue x)
{
    if (!engine) return kInvalidArgument;
    // NaN and infinity must stop here, since converting them to an integer below would be
    // undefined.
    if (!std::isfinite(x)) return kInvalidArgument;
    if (isProgramId(id))
    {
        const int32_t program = controllerValue(x);
        // The exchange stores the new program and returns the old one in a single step, so setting
        // the current program again does not reload it.
        if (currentProgram.exchange(program) == program) return kResultOk;
        char name[64] = {};
        engine->getPrograms().setMidiProgram(program, name);
        return kResultOk;
    }
    if (isMidiControllerId(id))
    {
        const uint32_t k = id - HB_VST3::kMidiControllerIdBase;
        // The low four bits of the id equal k % 16 only while kMidiControllerIdBase is a multiple
        // of 16.
        const int32_t controller = static_cast<int32_t>(k / 16), channel = static_cast<int32_t>(id & 15);
        // Clamping comes before the store because the value is kept as an int8_t, whose maximum is
        // 127.
        const int32_t v = std::clamp(controllerValue(x), 0, 127);
        midiControllerValues[k].store(static_cast<int8_t>(v));
        // the block already delivered this change: the host's echo of it is dropped once
        if (midiControllerDirty[k].exchange(0) != 0) return kResultOk;
        // Pitch bend and aftertouch are sent from x itself, keeping finer steps than the 7-bit v.
        // Bend maps 0 to 1 onto -1 to 1, so 0.5 is the centre. Other controllers go through MIDI
        // learn with v.
        if (controller == kCtrlPitchBend)
            engine->queueMidiEventFields(4, channel, 0, 0.f, static_cast<float>(2.0 * x - 1.0));
        else if (controller == kCtrlAfterTouch)
            engine->queueMidiEventFields(6, channel, 0, -1.f, static_cast<float>(x));
        else
            engine->processMidiLearn(channel, controller, v, 0);
        return kResultOk;
    }
    const HB_parameter* p = id <= 0x7FFFFFFF ? engine->getParamInfo(static_cast<int32_t>(id), true) : nullptr;
    if (!p) return kInvalidArgument;
    engine->setParameterValue(static_cast<int32_t>(id), true, static_cast<float>(HB_VST3_denormalize(*p, x)));
    // The editor is addressed by paramNumber, while the engine call above used the published id.
    showInEditor(p->paramNumber);
    return kResultOk;
}

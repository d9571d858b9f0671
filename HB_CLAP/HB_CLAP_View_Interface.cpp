/*
 * Carries edits from the editor to the host and the engine, and answers the editor's reads. A
 * changed value waits in a pending map until the editor timer delivers it to the plug-in's event
 * queue, with gesture ends sent after the values. Meanwhile the value the user set is remembered
 * and shown in place of the engine's, until the timer sees the engine's value move. Complex
 * parameters skip the queue and go straight to the engine.
 */
#include "HB_CLAP_View_Interface.h"

#include "Core/Log/HB_STD_Log.h"
#include "Engine/Quenta3_AudioMan.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <cmath>

namespace
{

constexpr uint32_t kEventParamValue = 5;
constexpr uint32_t kEventGestureBegin = 7;
constexpr uint32_t kEventGestureEnd = 8;

// The kind sits in the low byte of type, so the higher bits are masked off; a null info counts as
// not complex.
bool isComplexParameter(const HB_parameter* info)
{
    return info && (info->type & 0xFF) == k_complex;
}

} // namespace

HB_CLAP_View_Interface::HB_CLAP_View_Interface(HB_CLAP_Plugin* plugin) : mPlugin(plugin) {}

HB_CLAP_View_Interface::~HB_CLAP_View_Interface() = default;

// Null without a plug-in or an engine, so callers check the answer each time.
HB_AudioMan* HB_CLAP_View_Interface::getAudioMan()
{
    return mPlugin ? mPlugin->getEngine() : nullptr;
}

void HB_CLAP_View_Interface::Initialize(HB_ViewMan* viewMan)
{
    if (HB_AudioMan* engine = getAudioMan()) copyEngineModules(*engine);
    HB_View_Interface::Initialize(viewMan);
    // the sources by name, for the assigners and the knobs' modulation menus: the values of the
    // widest source selector (the first of equally wide ones), as the VST3 editor takes them
    const HB_parameter* widest = nullptr;
    // The comparison is strict: of selectors spanning 20, 31 and 31 the second is taken.
    for (int32_t i = 0, n = getNumParameters(); i < n; ++i)
    {
        const HB_parameter* info = getParamInfo(i, false);
        if (info && (info->flags & kParamFlagModSource) && (info->type & 0xFF) == k_int &&
            (!widest || info->maxValue - info->minValue > widest->maxValue - widest->minValue))
            widest = info;
    }
    if (widest) createModulatorList(widest);
    if (HB_AudioMan* engine = getAudioMan()) layValueRoads(*engine, false); // the engine outlives the editor
}

float HB_CLAP_View_Interface::engineValue(int32_t index)
{
    HB_AudioMan* engine = getAudioMan();
    return engine ? engine->getParameterValue(index, false) : 0.f;
}

// Returns an address, not a value: the engine's own for a complex parameter, otherwise a slot of
// the ring. The value the user set wins over the engine's, and a negative index gives a slot
// holding 0.
const void* HB_CLAP_View_Interface::getParameterValue(int32_t index)
{
    // a caller may keep the answer until kValueRingSize further reads have passed
    const auto nextInRing = [this]() -> float&
    {
        mValueRingPosition = (mValueRingPosition + 1) % kValueRingSize;
        return mValueRing[mValueRingPosition];
    };
    // a value the user set that the engine has not taken yet answers before the engine's word
    if (float road = 0.f; mValuesFromGui.empty() && valueRoad(index, &road)) return &(nextInRing() = road);
    const HB_parameter* info = index >= 0 ? getParamInfo(index, false) : nullptr;
    if (isComplexParameter(info) && getAudioMan()) return getAudioMan()->getParameterValueComplex(index);
    float& value = nextInRing();
    value = 0.f;
    if (index >= 0)
    {
        const auto fromGui = mValuesFromGui.find(index);
        value = fromGui != mValuesFromGui.end() ? fromGui->second : engineValue(index);
    }
    return &value;
}

// Takes the same shortcut as getParameterValue, but returns the float itself and so uses up no
// ring slot for it.
float HB_CLAP_View_Interface::getParameterValueBits(int32_t index)
{
    float road = 0.f;
    if (mValuesFromGui.empty() && valueRoad(index, &road)) return road;
    return HB_View_Interface::getParameterValueBits(index);
}

void HB_CLAP_View_Interface::view_setParameter(int32_t index, const void* value)
{
    const HB_parameter* info = getParamInfo(index, false);
    if (!info || !value) return;
    HB_AudioMan* engine = getAudioMan();
    if (isComplexParameter(info))
    {
        // length 0: the engine takes a block (a grid, an order) as large as the parameter declares
        // and a text up to its terminator, as the VST3 editor's values
        if (differsFromEngine(*info, value)) notePatchEdit(*info);
        if (engine) engine->setParameterValueComplex(index, value, 0);
    }
    else
    {
        const float v = *static_cast<const float*>(value);
        // Compared with what the editor shows now, before the maps below change, so setting the
        // shown value again counts as no patch edit.
        const auto shown = mValuesFromGui.find(index);
        if (v != (shown != mValuesFromGui.end() ? shown->second : engineValue(index))) notePatchEdit(*info);
        const HB_CLAP_GuiEvent record{info->paramNumber, v, 1, 0, kEventParamValue};
        if (info->extraFlags & kExtraImmediate)
            deliver(record);
        else
            mPendingValues[index] = record;
        if (isInitialised() && engine)
        {
            const float current = engineValue(index);
            const auto fromGui = mValuesFromGui.find(index);
            // The second test covers a return to the engine's value: with the engine at 0.2 and
            // 0.7 shown, setting 0.2 equals the engine but must still replace the 0.7.
            const bool changed = v != current || (fromGui != mValuesFromGui.end() && fromGui->second != v);
            if (changed && !(info->extraFlags & kExtraNoEditMemory))
            {
                // The engine's value at the moment of the edit; onEditorTimer waits for the engine
                // to leave it before forgetting the user's value.
                mValuesBeforeEdit[index] = current;
                mValuesFromGui[index] = v;
            }
            // Has to follow the read of current, or the value before the edit would already be the
            // new one and the timer would see no change.
            if (info->flags & kFlagEngineAtOnce) engine->setParameterValue(index, false, v);
        }
        else if (engine)
        {
            engine->setParameterValue(index, false, v);
        }
    }
    if ((info->flags & kFlagEngineAtOnce) && getViewMan()) getViewMan()->requestParameterRefresh();
    HB_View_Interface::view_setParameter(index, value);
}

void HB_CLAP_View_Interface::setParameterGesture(int32_t index, bool begin)
{
    if (!mPlugin || !mPlugin->hostTakesParameters()) return;
    const HB_parameter* info = getParamInfo(index, false);
    if (!info || isComplexParameter(info)) return;
    const HB_CLAP_GuiEvent record{info->paramNumber, 0.f, 0, 0, begin ? kEventGestureBegin : kEventGestureEnd};
    if (const auto waiting = mPendingGestureEnds.find(index); begin && waiting != mPendingGestureEnds.end())
    {
        // a gesture that ended within this tick closes before the next one opens: its last value, then its end
        if (const auto value = mPendingValues.find(index); value != mPendingValues.end())
        {
            deliver(value->second);
            mPendingValues.erase(value);
        }
        deliver(waiting->second);
        mPendingGestureEnds.erase(waiting);
    }
    // An ordinary end waits for the tick because the last value is still in mPendingValues, and
    // sent now it would overtake that value. Immediate parameters have no value waiting, so their
    // end can go at once.
    if (begin || (info->extraFlags & kExtraImmediate))
        deliver(record);
    else
        mPendingGestureEnds.emplace(index, record); // an end already waiting is kept
}

// When the queue is full it asks the host to flush and tries again, up to kFlushAttempts times.
// After that the record is dropped and the host reported; the last flush request is made either
// way.
void HB_CLAP_View_Interface::deliver(const HB_CLAP_GuiEvent& record)
{
    if (!mPlugin) return;
    bool queued = mPlugin->pushGuiEvent(record);
    for (int attempt = 0; !queued && attempt < kFlushAttempts; ++attempt)
    {
        mPlugin->requestHostFlush();
        queued = mPlugin->pushGuiEvent(record);
    }
    if (!queued)
        mPlugin->hostMisbehaving("Host didn't react to our request to flush the parameters. Parameter changes via GUI "
                                 "will be dropped.");
    mPlugin->requestHostFlush();
}

// Values go before gesture ends, so each gesture closes after its last value. Both maps are
// emptied even when a delivery failed, so nothing is sent twice.
void HB_CLAP_View_Interface::flushPending()
{
    for (const auto& [index, record] : mPendingValues) deliver(record);
    mPendingValues.clear();
    for (const auto& [index, record] : mPendingGestureEnds) deliver(record);
    mPendingGestureEnds.clear();
}

void HB_CLAP_View_Interface::tellHostOfPatchEdits()
{
    // takePatchEdit stands first so that it runs even without a plug-in.
    if (takePatchEdit() && mPlugin) mPlugin->markStateDirty();
}

// Flushes first, then drops the remembered values the engine has answered. With 0.2 before the
// edit and 0.7 shown, the entry stays while the engine reads 0.2 and goes once it reads anything
// else, even 0.65.
void HB_CLAP_View_Interface::onEditorTimer()
{
    flushPending();
    tellHostOfPatchEdits();
    for (auto it = mValuesFromGui.begin(); it != mValuesFromGui.end();)
    {
        const auto before = mValuesBeforeEdit.find(it->first);
        if (before == mValuesBeforeEdit.end())
        {
            // Without a value from before the edit there is nothing to compare with, so the entry
            // is dropped rather than kept forever.
            HB_STD::debugPrint("Gesturing value from view not found in hashmap from audio man!");
            it = mValuesFromGui.erase(it);
            continue;
        }
        const float now = engineValue(it->first);
        if (now != before->second || std::isnan(now) || std::isnan(before->second))
        {
            mValuesBeforeEdit.erase(before);
            it = mValuesFromGui.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

// Gives an empty string when there is no engine to format the value.
HB_ValueToString::ValueString HB_CLAP_View_Interface::getCustomValueString(int32_t index, float value,
                                                                           int32_t alternative)
{
    HB_AudioMan* engine = getAudioMan();
    if (!engine) return {};
    return engine->getValueStringForValue(index, HB_ParamValue::fromFloat(value), alternative);
}

HB_ValueToString::ValueString HB_CLAP_View_Interface::getConvertedValue(int32_t index, float value, int32_t unit,
                                                                        int32_t alternative)
{
    HB_AudioMan* engine = getAudioMan();
    if (!engine) return {};
    return engine->getConvertedValueStringForValue(index, HB_ParamValue::fromFloat(value), unit, alternative);
}

void HB_CLAP_View_Interface::resize(float width, float height)
{
    // Zero, negative and NaN sizes fail these comparisons, so the unsigned casts see no negative
    // number. Halves round up: 800.5 becomes 801.
    if (mPlugin && width > 0.f && height > 0.f)
        mPlugin->guiRequestResize(static_cast<uint32_t>(std::lround(width)), static_cast<uint32_t>(std::lround(height)));
}

// Only stores the split name in mPendingPreset; a missing parameter, a null text or a name that
// does not split leaves the earlier one in place.
void HB_CLAP_View_Interface::presentPresetChanged()
{
    const HB_parameter* file = findParameter("VAzad", "PFile");
    HB_AudioMan* engine = getAudioMan();
    if (!file || !engine) return;
    const auto* text = static_cast<const char*>(engine->getParameterValueComplex(file->paramNumber));
    PresetName split;
    if (text && splitPresetFileName(text, &split)) mPendingPreset = split;
}

// Host parameter modulation and per-note parameter events (setParameterModulation,
// setParameterValuePerNote; channel, key, time in samples from the start of the host block; -1
// for any channel or key). Both take one road: the MIDI module's six remote parameters become
// per-note expression events that "ModX" turns into voice values; any other parameter is
// modulated by one of the sixteen modulators "PMod1" .. "PMod16" (routeParameterModulation),
// handed out on demand and taken back by least recent use. The parameter's own value never
// changes: what the host reads back and the state saves stay as they were. A value of 0 ends a
// modulation (it is purged at the next tick).
//
// Audio thread, before the block renders: nothing here allocates or waits (the modulators
// reserved their values at construction; the event queue's lock is a bounded spin).

#include "Engine/Quenta3_AudioMan.h"

#include "Core/Log/HB_STD_Log.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Midi/HB_MidiEvent.h"
#include "Model/HB_MainLoopCircuit.h"
#include "Model/HB_ParameterProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr int32_t kSamplesPerTick = 16;
constexpr float kPercent = 0.01f;

struct RemoteParameter
{
    const char* name;
    int32_t eventType;
};

// In the order of the engine's remote indices; the event types are those "ModX" listens to.
constexpr RemoteParameter kRemoteParameters[Quenta3_AudioMan::kNumRemoteParams] = {
    {"rCA", kMidiEventNoteCtrlA}, {"rCB", kMidiEventNoteExpression}, {"rCC", kMidiEventNoteCtrlC},
    {"rCD", kMidiEventNoteCtrlD}, {"rMW", kMidiEventNoteModWheel},   {"rPW", kMidiEventNotePitchWheel},
};

} // namespace

void Quenta3_AudioMan::resolveRemoteParameters()
{
    if (findModuleIndex("MIDI") < 0) return;
    for (int32_t k = 0; k < kNumRemoteParams; ++k)
        if (const HB_parameter* p = findParameter("MIDI", kRemoteParameters[k].name))
            mRemoteParameters[k] = p->paramNumber;
}

void Quenta3_AudioMan::setParameterValuePerNote(int32_t parameterIndex, bool published, int16_t channel,
                                                int16_t key, int32_t timeStamp, float value, int32_t)
{
    const int32_t internal = published ? mapPublishedID(parameterIndex) : parameterIndex;
    modulateParameter(internal, channel, key, timeStamp, value);
}

void Quenta3_AudioMan::setParameterModulation(int32_t index, int32_t, int16_t channel, int16_t key,
                                              int32_t timeStamp, int32_t, float amount)
{
    modulateParameter(index, channel, key, timeStamp, amount);
}

void Quenta3_AudioMan::modulateParameter(int32_t internal, int16_t channel, int16_t key, int32_t timeStamp,
                                         float value)
{
    // from the host, untrusted: -1 stands for any channel or key
    if (internal < 0 || internal >= getNumInternalParameters() || channel < -1 || channel > 15 || key < -1 ||
        key > 127 || !std::isfinite(value))
    {
        HB_STD::debugPrint("Quenta3: per-note value for parameter %d, channel %d, key %d ignored", internal,
                           channel, key);
        return;
    }
    if (queueRemoteExpression(internal, channel, key, timeStamp, value)) return;
    ParaModList* list = getMainLoopCircuit() ? getMainLoopCircuit()->getParaModList() : nullptr;
    const globalData* g = getGlobalData();
    if (!list || !g) return;
    // truncated toward zero: -1 .. -15 samples are still this tick
    const int64_t tick = static_cast<int64_t>(g->totalTicks) + timeStamp / kSamplesPerTick;
    const uint64_t time = static_cast<uint64_t>(std::max<int64_t>(tick, 0));
    if (routeParameterModulation(*list, internal, channel, key, time, value)) requestGroupUpdate();
}

bool Quenta3_AudioMan::queueRemoteExpression(int32_t parameterIndex, int16_t channel, int16_t key,
                                             int32_t timeStamp, float value)
{
    const int32_t* found = std::find(mRemoteParameters, mRemoteParameters + kNumRemoteParams, parameterIndex);
    if (found == mRemoteParameters + kNumRemoteParams) return false;
    HB_MidiEvent event;
    event.type = kRemoteParameters[found - mRemoteParameters].eventType;
    event.id = channel;
    event.field1 = static_cast<float>(key);
    event.field2 = value * kPercent;
    event.timeStamp = static_cast<uint32_t>(std::max(timeStamp, 0)); // never before the block
    event.key = key;
    event.channel = channel;
    event.noteId = -1;
    event.value = static_cast<double>(value * kPercent);
    queueMidiEvent(&event, &event.timeStamp);
    return true;
}

// Gives the value to the modulator of the parameter, or to a free one, or to the one used least
// recently. True when the engine should rebuild its table of modulated parameters before the
// next render.
bool Quenta3_AudioMan::routeParameterModulation(ParaModList& list, int32_t parameterIndex, int16_t channel,
                                                int16_t key, uint64_t time, float value)
{
    if (list.modulators.empty()) return false;
    bool emptied = false;
    if (list.lastPurgeTime < time)
    {
        for (HB_ParaMod* modulator : list.modulators)
            emptied = modulator->purgeZeroValues() || emptied;
        list.lastPurgeTime = time;
    }
    for (HB_ParaMod* modulator : list.modulators)
        if (modulator->getTargetParameter(0) == parameterIndex)
        {
            modulator->setModValue(channel, key, value, time);
            return emptied;
        }
    HB_ParaMod* chosen = nullptr;
    for (HB_ParaMod* modulator : list.modulators)
    {
        if (modulator->getTargetParameter(0) < 0)
        {
            chosen = modulator;
            break;
        }
        if (!chosen || modulator->getLastSetTime() < chosen->getLastSetTime()) chosen = modulator;
    }
    chosen->assignParameter(parameterIndex);
    chosen->setModValue(channel, key, value, time);
    return true;
}

// Quenta3_AudioMan::setParameterValuePerNote: per-note parameter events from the hosts (channel,
// key, time in samples from the start of the host block). The MIDI module's six remote
// parameters become per-note expression events that "ModX" turns into voice values; any other
// parameter is modulated for that note by one of the sixteen per-note modulators "PMod1" ..
// "PMod16", handed out on demand and taken back by least recent use.
//
// Audio thread, before the block renders: nothing here allocates or waits (the modulators
// reserved their values at construction; the event queue's lock is a bounded spin).

#include "Engine/Quenta3_AudioMan.h"

#include "Core/HB_STD_Log.h"
#include "Engine/HB_GlobalData.h"
#include "Engine/HB_MidiEvent.h"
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
    // from the host, untrusted: -1 stands for any channel or key
    if (internal < 0 || internal >= getNumInternalParameters() || channel < -1 || channel > 15 || key < -1 ||
        key > 127 || !std::isfinite(value))
    {
        HB_STD::debugPrint("Quenta3: per-note value for parameter %d, channel %d, key %d ignored",
                           parameterIndex, channel, key);
        return;
    }
    if (queueRemoteExpression(internal, channel, key, timeStamp, value)) return;
    if (modulateForNote(internal, channel, key, timeStamp, value)) requestGroupUpdate();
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

// Gives the note's value to the modulator of the parameter, or to a free one, or to the one used
// least recently. True when the engine should update its groups before the next render.
bool Quenta3_AudioMan::modulateForNote(int32_t parameterIndex, int16_t channel, int16_t key,
                                       int32_t timeStamp, float value)
{
    ParaModList* list = getMainLoopCircuit() ? getMainLoopCircuit()->getParaModList() : nullptr;
    const globalData* g = getGlobalData();
    if (!list || list->modulators.empty() || !g) return false;
    // truncated toward zero: -1 .. -15 samples are still this tick
    const int64_t tick = static_cast<int64_t>(g->totalTicks) + timeStamp / kSamplesPerTick;
    const uint64_t now = static_cast<uint64_t>(std::max<int64_t>(tick, 0));
    bool emptied = false;
    if (list->lastPurgeTime < now)
    {
        for (HB_ParaMod* modulator : list->modulators)
            emptied = modulator->purgeZeroValues() || emptied;
        list->lastPurgeTime = now;
    }
    for (HB_ParaMod* modulator : list->modulators)
        if (modulator->getTargetParameter(0) == parameterIndex)
        {
            modulator->setModValue(channel, key, value, now);
            return emptied;
        }
    HB_ParaMod* chosen = nullptr;
    for (HB_ParaMod* modulator : list->modulators)
    {
        if (modulator->getTargetParameter(0) < 0)
        {
            chosen = modulator;
            break;
        }
        if (!chosen || modulator->getLastSetTime() < chosen->getLastSetTime()) chosen = modulator;
    }
    chosen->assignParameter(parameterIndex);
    chosen->setModValue(channel, key, value, now);
    return true;
}

// The voice circuit's event splitting: after the base has started or ended notes, each event
// becomes per-channel state that the voices read while they render: controller ramps at quarter
// resolution (HB_ControllerRamp), the poly-pressure table and the voices' pressure ramps.
//
// Events arrive on the audio thread between sub-block renders, in event order, with time stamps
// relative to the sub-block start. Channels and notes come from hosts (CLAP sends -1 as a
// wildcard): every table index is checked before use.

#include "Voices/Circuits/HB_SimpleBufferedVoiceCircuit.h"

#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Midi/HB_MidiEvent.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr uint32_t kLastSample = HB_ControllerRamp::kBufferSamples - 1;
constexpr float kHoldPedalThreshold = 64.f; // controller 64 at or above: pedal down

bool isMidiChannel(int32_t channel)
{
    return channel >= 0 && channel < HB_SimpleBufferedVoiceCircuit::kChannels;
}

} // namespace

void HB_SimpleBufferedVoiceCircuit::handleEventFields(int32_t type, int32_t id, uint32_t timeStamp,
                                                      float field1, float field2)
{
    const bool noteEvent = type == kMidiEventNoteOn || type == kMidiEventNoteChoke || type == kMidiEventAllSoundOff;
    const GateSnapshot before = noteEvent ? takeGateSnapshot() : GateSnapshot{};
    HB_AbstractBufferedVoiceCircuit::handleEventFields(type, id, timeStamp, field1, field2);
    if (noteEvent) sendGateEvents(before);
    const uint32_t t = std::min(timeStamp, kLastSample);

    if (type == kMidiEventNoteOn)
    {
        // a (re)started note takes the pressure its key holds now, without a ramp
        for (HB_VoiceHandleEntry& entry : voiceEntries)
            if (entry.handle && entry.handle->state == HB_VoiceManager::kVoiceHolding)
                entry.handle->setPressureImmediate(
                    getNotePressure(entry.handle->getChannel(), entry.handle->getNote()));
        return;
    }

    const bool controllerType = type == kMidiEventPitchBend || type == kMidiEventModWheel ||
                                type == kMidiEventPressure || type == kMidiEventSustain ||
                                (type >= kMidiEventCtrlA && type < kMidiEventNoteVolume);
    if (!controllerType) return;
    if (!isMidiChannel(id) || !std::isfinite(field2))
        return; // wildcards and strays: the audio thread stays quiet

    switch (type)
    {
    case kMidiEventPitchBend:
        controllers[kCtrlPitchWheel].writeAt(id, t, field2);
        break;
    case kMidiEventModWheel:
        controllers[kCtrlModWheel].writeAt(id, t, field2);
        break;
    case kMidiEventSustain:
        controllers[kCtrlHoldPedal].writeAt(id, t, field2 >= kHoldPedalThreshold ? 1.f : 0.f);
        break;
    case kMidiEventPressure:
        if (field1 < 0.f)
            setChannelPressure(id, t, field2);
        else if (field1 >= 0.f) // not a number: neither
            setNotePressure(id, static_cast<int32_t>(std::min(std::trunc(field1 + 0.49999997f), 1e6f)), t,
                            field2);
        break;
    default:
        if (type < kMidiEventChannelCtrlA)
            writeControl(type - kMidiEventCtrlA, id, t, field2, false);
        else
            writeControl(type - kMidiEventChannelCtrlA, id, t, field2, true);
        break;
    }
}

void HB_SimpleBufferedVoiceCircuit::setChannelPressure(int32_t channel, uint32_t time, float value) noexcept
{
    std::fill(std::begin(notePressure[channel]), std::end(notePressure[channel]), value);
    // released voices of the channel follow too
    for (HB_VoiceHandleEntry& entry : voiceEntries)
        if (entry.handle && entry.handle->getChannel() == channel) entry.handle->setPressure(time, value);
}

void HB_SimpleBufferedVoiceCircuit::setNotePressure(int32_t channel, int32_t note, uint32_t time,
                                                    float value) noexcept
{
    if (note < 0 || note >= kNotes) return; // a wildcard or stray note indexes no pressure row
    notePressure[channel][note] = value;
    for (HB_VoiceHandleEntry& entry : voiceEntries)
        if (entry.handle && entry.handle->getChannel() == channel && entry.handle->getNote() == note)
            entry.handle->setPressure(time, value);
}

bool HB_SimpleBufferedVoiceCircuit::isControlReplacing() noexcept
{
    HB_AudioMan* engine = getOwner();
    int32_t behaviour = 0; // "additive" without an engine or without the preference
    return engine && engine->getPreference("Ctrl MIDI Behaviour", &behaviour) && behaviour != 0;
}

void HB_SimpleBufferedVoiceCircuit::writeControl(int32_t control, int32_t channel, uint32_t time, float value,
                                                 bool fromFeedback) noexcept
{
    float(&own)[kNumControls][kChannels] = fromFeedback ? controlFromFeedback : controlFromMidi;
    const float(&other)[kNumControls][kChannels] = fromFeedback ? controlFromMidi : controlFromFeedback;
    own[control][channel] = value;
    const float written = isControlReplacing() ? value : value + other[control][channel];
    controllers[kCtrlA + control].writeAt(channel, time, written);
}

void HB_SimpleBufferedVoiceCircuit::retuneSmoothing(int32_t setting, float sampleRate) noexcept
{
    smoothingSetting = setting;
    tunedSampleRate = sampleRate;
    const float rate = HB_ControllerRamp::smoothingRate(setting, sampleRate);
    const uint32_t length = HB_ControllerRamp::lengthForRate(rate);
    for (HB_ControllerSource& source : controllers)
    {
        for (HB_ControllerRamp& ramp : source.channels)
            ramp.setLength(length);
        source.unsettled = (1u << kChannels) - 1;
    }
    for (HB_VoiceHandleEntry& entry : voiceEntries)
        if (entry.handle) entry.handle->setPressureGlide(rate);
}

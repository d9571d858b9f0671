/*
 * Collects the select and data bytes of a parameter number sequence from controller events and
 * sends the pitch bend range once parameter 0 is selected and a data byte arrives. handleEvent
 * passes each record to handleControllerEvent, which stores the byte, lets followChannel restart
 * the sequence on a channel change, and calls sendPitchBendRange after every data byte.
 */
#include "Voices/Midi/HB_MIDI_RPNs.h"

#include "Core/Log/HB_STD_Log.h"

#include <cmath>

namespace
{

// floor(v * 127 + 0.5), limited to a 7-bit number; -1 for a value that is not a number.
int32_t toSevenBits(double value) noexcept
{
    if (!std::isfinite(value)) return -1;
    // The half rounds to the nearest step: 0.5 gives 63.5 + 0.5 = 64.
    const double rounded = std::floor(value * 127.0 + 0.5);
    return rounded < 0.0 ? 0 : rounded > 127.0 ? 127 : static_cast<int32_t>(rounded);
}

} // namespace

HB_MIDI_RPNs::HB_MIDI_RPNs(HB_AudioMan* owner, const char* name) : HB_AudioObject(owner, name)
{
    setModuleProperties(kAOFlagMidiEvents | kAOFlagSplittable, 0, 1, 0, 0);
}

bool HB_MIDI_RPNs::handleEvent(HB_MidiEvent* event, uint32_t*)
{
    if (event) handleControllerEvent(*event);
    return false;
}

void HB_MIDI_RPNs::followChannel(int32_t channel)
{
    if (channel == mChannel) return;
    if (mRpnMsb != kNullRpn && mRpnLsb != kNullRpn)
        HB_STD::debugPrint(
            "Warning: MIDI RPN sequence started on channel %d but wasn't yet finished on channel %d", channel,
            mChannel);
    // Clearing the select bytes too means a data byte on a new channel cannot use the old
    // channel's selection: both read -1, and sendPitchBendRange stops.
    mRpnLsb = mRpnMsb = mValueLsb = mValueMsb = kNone;
    mChannel = channel;
}

void HB_MIDI_RPNs::handleControllerEvent(const HB_MidiEvent& event)
{
    if (event.type != kMidiEventController) return;
    const int32_t number = event.controller;
    if (number != kCtrlRpnMsb && number != kCtrlRpnLsb && number != kCtrlDataMsb && number != kCtrlDataLsb)
        return;
    const int32_t value = toSevenBits(event.value);
    if (value < 0) return; // not a controller value
    if (number == kCtrlRpnMsb || number == kCtrlRpnLsb)
    {
        followChannel(event.channel);
        if (number == kCtrlRpnMsb)
        {
            mRpnMsb = value;
            HB_STD::debugPrint("RPN_MSB %d", value);
        }
        else
        {
            mRpnLsb = value;
            HB_STD::debugPrint("RPN_LSB %d", value);
        }
        return;
    }
    // This comes before followChannel, so data entry under the null selection changes neither the
    // stored channel nor the values.
    if (mRpnMsb == kNullRpn && mRpnLsb == kNullRpn) return; // data entry without a selection
    followChannel(event.channel);
    if (number == kCtrlDataMsb)
    {
        mValueMsb = value;
        HB_STD::debugPrint("Value_MSB %d", value);
    }
    else
    {
        mValueLsb = value;
        HB_STD::debugPrint("Value_LSB %d", value);
    }
    // The range goes out after each data byte: coarse 2 sends 2.0, then fine 50 sends 2.5. A
    // receiver must accept the later value as a replacement.
    sendPitchBendRange();
}

void HB_MIDI_RPNs::sendPitchBendRange()
{
    if (mRpnMsb != 0 || mRpnLsb != 0) return; // only Pitch Bend Sensitivity
    if (mValueMsb == kNone && mValueLsb == kNone) return;
    // semitones, and cents as hundredths
    float semitones = mValueMsb == kNone ? 0.f : static_cast<float>(mValueMsb);
    if (mValueLsb != kNone) semitones += static_cast<float>(mValueLsb) * 0.01f;
    HB_STD::debugPrint("HB_MIDI_RPNs sends Pitch Bend Range %f on channel %d", static_cast<double>(semitones),
                       mChannel);
    HB_MidiEvent range;
    range.type = kMidiEventPitchBendRange;
    range.id = mChannel;
    range.channel = mChannel;
    range.field1 = semitones;
    range.field2 = 0.f;
    range.value = semitones;
    uint32_t time = 0;
    // If the record is not taken, the same range travels as plain fields.
    if (!forwardEvent(&range, &time))
        forwardEventFields(kMidiEventPitchBendRange, mChannel, 0, semitones, 0.f);
}

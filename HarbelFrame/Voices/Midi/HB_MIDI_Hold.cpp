/*
 * Holds back note-offs per channel and key while the sustain pedal is down and sends them on when
 * they fall due. receiveEventFields passes foreign channels straight through and hands the rest to
 * receiveSustain or receiveLatch, depending on the mode. Both paths count held note-offs in
 * heldCount, and releaseAll, release and sendNoteOff turn those counts back into events. An event
 * that triggers a release is forwarded after the note-offs it caused, so the next module sees the
 * old notes end first.
 */
#include "Voices/Midi/HB_MIDI_Hold.h"

#include "Engine/Manager/HB_AudioManager.h"

#include <cstring>

namespace
{

constexpr float kPedalDownFrom = 64.f; // sustain field2, raw 0..127

void doNothing(int32_t*, int32_t*, circuitModule*, globalData*) noexcept
{
}

} // namespace

HB_MIDI_Hold::HB_MIDI_Hold(HB_AudioMan* owner, const char* name, bool latchMode)
    : HB_AudioObject(owner, name), mLatchMode(latchMode)
{
    setModuleProperties(kAOFlagMidiEvents | kAOFlagSplittable, 0, 0, 0, 0);
    // The channel table has no initialisers, so its counts and latchedNote are undefined until
    // this call.
    reset();
}

HB_ProcessFunction HB_MIDI_Hold::getProcessFunction(globalData*)
{
    // The module has no signal work; its state changes through events, reset and setMode.
    return &doNothing;
}

void HB_MIDI_Hold::reset()
{
    HB_AudioMan* owner = getOwner();
    for (int32_t c = 0; c < kNumChannels; ++c)
    {
        Channel& channel = mChannels[c];
        std::memset(channel.heldCount, 0, sizeof(channel.heldCount));
        std::memset(channel.keyDown, 0, sizeof(channel.keyDown));
        channel.latchedNote = -1;
        // mInitialised is still false during the first pass alone, so the engine's pedal state is
        // read once per channel. The counts are dropped here without sending note-offs, which is
        // why setMode calls this for an idle module only.
        channel.pedalDown = !mInitialised && owner != nullptr && owner->isSustainDown(c);
    }
    mInitialised = true;
}

void HB_MIDI_Hold::setMode(bool latch)
{
    if (latch == mLatchMode) return;
    mLatchMode = latch;
    // The new mode is already in force here. Counts gathered under the old mode stay in the table,
    // and the new mode's pedal-up path sends them.
    if (isHolding()) return;
    for (const Channel& channel : mChannels)
        if (channel.pedalDown) return;
    reset();
}

bool HB_MIDI_Hold::isHolding() const
{
    for (const Channel& channel : mChannels)
    {
        if (channel.latchedNote >= 0) return true;
        for (int32_t count : channel.heldCount)
            if (count != 0) return true;
    }
    return false;
}

void HB_MIDI_Hold::receiveEventFields(int32_t type, int32_t id, uint32_t timeStamp, float field1,
                                      float field2)
{
    // The host's -1 wildcards and anything beyond 16 channels are not ours to hold.
    if (id < 0 || id >= kNumChannels)
    {
        forwardEventFields(type, id, timeStamp, field1, field2);
        return;
    }
    if (mLatchMode)
        receiveLatch(type, id, timeStamp, field1, field2);
    else
        receiveSustain(type, id, timeStamp, field1, field2);
}

void HB_MIDI_Hold::receiveSustain(int32_t type, int32_t id, uint32_t timeStamp, float field1, float field2)
{
    Channel& channel = mChannels[id];
    if (type == kMidiEventSustain)
    {
        channel.pedalDown = field2 >= kPedalDownFrom;
        // Two note-offs of key 60 held under the pedal leave as two note-offs here, ahead of the
        // pedal event itself.
        if (!channel.pedalDown) releaseAll(channel, id, timeStamp, false);
    }
    else if (type == kMidiEventAllSoundOff)
    {
        releaseAll(channel, id, timeStamp, false);
    }
    else if (type == kMidiEventNoteOn && field2 == 0.f && channel.pedalDown)
    {
        const int32_t key = HB_MidiEvent::roundKey(field1);
        if (key >= 0 && key < kNumKeys)
        {
            ++channel.heldCount[key];
            return;
        }
    }
    forwardEventFields(type, id, timeStamp, field1, field2);
}

void HB_MIDI_Hold::receiveLatch(int32_t type, int32_t id, uint32_t timeStamp, float field1, float field2)
{
    Channel& channel = mChannels[id];
    switch (type)
    {
    case kMidiEventAllSoundOff:
        releaseAll(channel, id, timeStamp, false);
        // pedalDown is left alone, so later note-offs are still held if the pedal stays down.
        channel.latchedNote = -1;
        break;
    case kMidiEventSustain:
        channel.pedalDown = field2 >= kPedalDownFrom;
        if (!channel.pedalDown)
        {
            // The bracket is sent for every pedal value below 64, even when nothing is held.
            forwardEventFields(kMidiEventHoldReleaseBegin, id, timeStamp, 0.f, 0.f);
            releaseAll(channel, id, timeStamp, true);
            // releaseAll skips keys that are down again, so a latched key that was restruck is
            // still marked and must be unlatched here. Its count remains until the key is let go.
            channel.latchedNote = -1;
            forwardEventFields(kMidiEventHoldReleaseEnd, id, timeStamp, 0.f, 0.f);
        }
        break;
    case kMidiEventNoteOn:
    {
        const int32_t key = HB_MidiEvent::roundKey(field1);
        if (key < 0 || key >= kNumKeys) break;
        channel.keyDown[key] = field2 != 0.f ? 1 : 0;
        if (field2 == 0.f)
        {
            latchNoteOff(channel, id, timeStamp, key);
            return;
        }
        // Restriking the latched key itself leaves the latch and its count in place.
        if (channel.latchedNote >= 0 && channel.latchedNote != key)
        {
            release(channel, id, timeStamp, channel.latchedNote);
            channel.latchedNote = -1;
        }
        break;
    }
    default:
        break;
    }
    forwardEventFields(type, id, timeStamp, field1, field2);
}

void HB_MIDI_Hold::latchNoteOff(Channel& channel, int32_t id, uint32_t timeStamp, int32_t key)
{
    bool anyKeyDown = false;
    for (int32_t down : channel.keyDown)
        anyKeyDown = anyKeyDown || down != 0;
    if (anyKeyDown || !channel.pedalDown)
    {
        // The extra one is the note-off being handled. If key 60 was latched (count 1), restruck
        // and the pedal went up while it was down, letting it go sends 1 + 1 = 2 note-offs, one
        // per note-on.
        const int32_t count = channel.heldCount[key] + 1;
        channel.heldCount[key] = 0;
        for (int32_t i = 0; i < count; ++i)
            sendNoteOff(id, timeStamp, key);
        if (channel.latchedNote == key) channel.latchedNote = -1;
        return;
    }
    if (channel.latchedNote >= 0 && channel.latchedNote != key)
        release(channel, id, timeStamp, channel.latchedNote);
    channel.latchedNote = key;
    ++channel.heldCount[key];
}

void HB_MIDI_Hold::release(Channel& channel, int32_t id, uint32_t timeStamp, int32_t key)
{
    const int32_t count = channel.heldCount[key];
    channel.heldCount[key] = 0;
    // a latched note that is released is no longer latched, whatever the mode is by now
    if (channel.latchedNote == key) channel.latchedNote = -1;
    // A count of 0 sends nothing, so releaseAll can call this for untouched keys.
    for (int32_t i = 0; i < count; ++i)
        sendNoteOff(id, timeStamp, key);
}

void HB_MIDI_Hold::releaseAll(Channel& channel, int32_t id, uint32_t timeStamp, bool onlyKeysUp)
{
    for (int32_t key = 0; key < kNumKeys; ++key)
        if (!onlyKeysUp || channel.keyDown[key] == 0) release(channel, id, timeStamp, key);
}

void HB_MIDI_Hold::sendNoteOff(int32_t id, uint32_t timeStamp, int32_t key)
{
    forwardEventFields(kMidiEventNoteOn, id, timeStamp, static_cast<float>(key), 0.f);
}

// Keeping and replaying the host's events of the blocks that stood aside for a load.

#include "Engine/Render/HB_KeptHostEvents.h"

#include "Core/Log/HB_STD_Log.h"
#include "Engine/Manager/HB_AudioManager.h"

#include <algorithm>
#include <iterator>

namespace
{

constexpr int32_t kSustainPedal = 64;
constexpr int32_t kAllSoundOffController = 120;
constexpr int32_t kAllNotesOffController = 123;

// The pedal counts as let go below 64: a value of 63 returns true, 64 returns false. The other two
// controllers count at any value.
bool controllerEndsANote(int32_t controller, int32_t value)
{
    return (controller == kSustainPedal && value < 64) || controller == kAllSoundOffController ||
           controller == kAllNotesOffController;
}

bool eventEndsANote(const HB_MidiEvent& e)
{
    switch (e.type)
    {
    case kMidiEventNoteOn:
        // A note-on without a positive field2 is taken as a note-off; the negated comparison makes
        // a NaN count as one too.
        return !(e.field2 > 0.f);
    case kMidiEventNoteChoke:
    case kMidiEventAllSoundOff:
        return true;
    case kMidiEventSustain:
        return e.field2 < 64.f;
    default:
        return false;
    }
}

bool bytesEndANote(const uint8_t* bytes)
{
    // The mask drops the channel nibble, so 0x93 is handled as 0x90. Three bytes must be readable
    // here, even for a two-byte message.
    switch (bytes[0] & 0xF0)
    {
    case 0x80:
        return true;
    case 0x90:
        return (bytes[2] & 0x7F) == 0;
    case 0xB0:
        return controllerEndsANote(bytes[1] & 0x7F, bytes[2] & 0x7F);
    default:
        return false;
    }
}

} // namespace

// Ordinary records stop at 1024 - 128 = 896, while one that ends a note is still placed until
// mCount reaches 1024. The returned place is already counted and may hold fields from an earlier
// load, so the caller must set every field that replayInto reads for its kind.
HB_KeptHostEvents::Kept* HB_KeptHostEvents::place(bool endsANote) noexcept
{
    const int32_t room = endsANote ? kCapacity : kCapacity - kReleaseRoom;
    if (mCount >= room)
    {
        ++mDropped;
        return nullptr;
    }
    return &mKept[static_cast<size_t>(mCount++)];
}

bool HB_KeptHostEvents::keepEvent(const HB_MidiEvent& event) noexcept
{
    Kept* k = place(eventEndsANote(event));
    if (!k) return false;
    k->kind = Kind::kEvent;
    k->event = event;
    return true;
}

bool HB_KeptHostEvents::keepBytes(const uint8_t* bytes, int32_t length) noexcept
{
    // Zero filled, so a two-byte message gets 0 as its third byte both in the test below and in
    // the replay.
    uint8_t message[3] = {};
    // Refused before place is asked, so such a message does not add to mDropped.
    if (!bytes || length < 2 || length > 3) return false;
    std::copy(bytes, bytes + length, message);
    Kept* k = place(bytesEndANote(message));
    if (!k) return false;
    k->kind = Kind::kBytes;
    std::copy(std::begin(message), std::end(message), k->bytes);
    return true;
}

bool HB_KeptHostEvents::keepValue(int32_t index, bool published, float value) noexcept
{
    // Values never use the release room; dense automation stops being kept at 896 records.
    Kept* k = place(false);
    if (!k) return false;
    k->kind = Kind::kValue;
    k->index = index;
    k->published = published;
    k->value = value;
    return true;
}

bool HB_KeptHostEvents::keepModulation(int32_t index, int32_t reserved, int16_t channel, int16_t key,
                                       int32_t noteId, float amount) noexcept
{
    Kept* k = place(false);
    if (!k) return false;
    k->kind = Kind::kModulation;
    k->index = index;
    k->extra = reserved;
    k->channel = channel;
    k->key = key;
    k->noteId = noteId;
    k->value = amount;
    return true;
}

bool HB_KeptHostEvents::keepController(int32_t channel, int32_t controller, int32_t value) noexcept
{
    // Controller 64 with value 20 may enter the release room, with value 100 it may not.
    Kept* k = place(controllerEndsANote(controller, value));
    if (!k) return false;
    k->kind = Kind::kController;
    k->channel = static_cast<int16_t>(channel);
    k->index = controller;
    k->extra = value;
    return true;
}

bool HB_KeptHostEvents::keepReset() noexcept
{
    Kept* k = place(false);
    if (!k) return false;
    k->kind = Kind::kReset;
    return true;
}

void HB_KeptHostEvents::replayInto(HB_AudioMan& engine)
{
    if (mDropped > 0)
        HB_STD::debugPrint(
            "HB_KeptHostEvents: %d host events were dropped while a state loaded (room for %d)", mDropped,
            kCapacity);
    // The loop runs on this copy because mCount is zeroed before the first event is handed over.
    const int32_t count = mCount;
    // cleared first: whatever the engine does with an event, nothing is replayed twice
    mCount = 0;
    mDropped = 0;
    uint32_t now = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        Kept& k = mKept[static_cast<size_t>(i)];
        switch (k.kind)
        {
        case Kind::kEvent:
            // The old stamp belongs to a block that has passed, so it is overwritten in the record
            // itself; hence k is not const.
            k.event.timeStamp = 0;
            engine.queueMidiEvent(&k.event, &now);
            break;
        case Kind::kBytes:
            engine.queueMidiBytes(k.bytes, 0);
            break;
        case Kind::kValue:
            engine.setParameterValue(k.index, k.published, k.value);
            break;
        case Kind::kModulation:
            engine.setParameterModulation(k.index, k.extra, k.channel, k.key, 0, k.noteId, k.value);
            break;
        case Kind::kController:
            engine.processMidiLearn(k.channel, k.index, k.extra, 0);
            break;
        // A reset keeps its place in the order: notes kept before it reach the engine first, those
        // kept after it start on the reset engine.
        case Kind::kReset:
            engine.reset();
            break;
        }
    }
}

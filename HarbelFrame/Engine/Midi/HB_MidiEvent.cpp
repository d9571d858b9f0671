/*
 * Builds MIDI events from raw fields, saves and restores them, queues them between threads and
 * hands them along linked receivers. The queue is one allocation cut into three blocks of
 * kCapacity events: one is written, one is read, and the third is merge scratch. Writers append
 * under a spin lock; the reader swaps the first two blocks under that lock, then sorts its block
 * by time stamp after releasing it. Chain links run their own handler first and then pass the
 * event or gate to the next link, until a null link ends the chain.
 */
#include "Engine/Midi/HB_MidiEvent.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <immintrin.h>
#endif
#include <thread>

namespace
{
// Tells an x86 core that it is in a spin loop; on other targets it is empty and the loop simply
// spins.
void eventStorePause() noexcept
{
#if defined(__SSE__) || defined(__x86_64__)
    _mm_pause();
#endif
}
} // namespace

#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_String.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <istream>
#include <ostream>
#include <utility>

// ---------------------------------------------------------------------------------------------
// HB_MidiEvent

int32_t HB_MidiEvent::roundKey(float field) noexcept
{
    // Halves round up, so 60.5 gives 61 and -0.5 gives 0. The sum is made in double because float
    // addition would turn the largest value below 0.5 into 1, and because INT32_MAX has no exact
    // float form.
    const double rounded = std::floor(static_cast<double>(field) + 0.5);
    // NaN fails both comparisons
    if (!(rounded >= static_cast<double>(INT32_MIN) && rounded <= static_cast<double>(INT32_MAX))) return -1;
    return static_cast<int32_t>(rounded);
}

HB_MidiEvent HB_MidiEvent::fromFields(int32_t type, int32_t id, uint32_t timeStamp, float field1,
                                      float field2)
{
    HB_MidiEvent event;
    event.type = type;
    event.id = id;
    event.field1 = field1;
    event.field2 = field2;
    event.timeStamp = timeStamp;
    // Stays -1 for types that carry no note, so a key of 0 remains distinguishable from no key.
    event.key = -1;
    event.noteId = -1;
    switch (type)
    {
    case kMidiEventNoteOn:
    case kMidiEventNoteOff:
    case kMidiEventPressure:
        event.key = roundKey(field1);
        event.channel = id;
        event.value = field2;
        break;
    case kMidiEventController:
        // Truncates toward zero, unlike roundKey: 7.9 gives controller 7. Non-finite or huge
        // values give 0, because converting them to int32_t would be undefined.
        event.controller =
            std::isfinite(field1) && std::fabs(field1) < 2147483520.f ? static_cast<int32_t>(field1) : 0;
        [[fallthrough]];
    case kMidiEventPitchBend:
    case kMidiEventModWheel:
    case kMidiEventAllSoundOff:
    case kMidiEventSustain:
        event.channel = id;
        event.value = field2;
        break;
    default:
        // The bounds are compared as numbers, so this relies on the order of the enumerators. A
        // type outside the range leaves channel and value as the constructor set them.
        if (type >= kMidiEventCtrlA && type <= kMidiEventChannelCtrlA + 3)
        {
            event.channel = id;
            event.value = field2;
        }
        break;
    }
    return event;
}

// The order and widths of these fields are the stored format; deserialize must read them in the
// same sequence.
void HB_MidiEvent::serialize(std::ostream& stream) const
{
    writeInt32(stream, kSerialTag);
    writeInt32(stream, type);
    writeInt32(stream, id);
    writeFloat(stream, field1);
    writeFloat(stream, field2);
    writeUInt32(stream, timeStamp);
    writeInt32(stream, key);
    writeInt32(stream, channel);
    writeInt32(stream, noteId);
    writeInt32(stream, controller);
}

void HB_MidiEvent::deserialize(std::istream& stream)
{
    int32_t tag = 0;
    // A wrong tag leaves the event as it was, but the stream is not moved back to before the tag.
    if (!readInt32(stream, tag) || tag != kSerialTag) return;
    // read into a copy: a stream that ends early changes nothing
    HB_MidiEvent read = *this;
    int32_t newType = 0;
    readInt32(stream, newType);
    readInt32(stream, read.id);
    readFloat(stream, read.field1);
    readFloat(stream, read.field2);
    readUInt32(stream, read.timeStamp);
    readInt32(stream, read.key);
    readInt32(stream, read.channel);
    readInt32(stream, read.noteId);
    readInt32(stream, read.controller);
    // The single reads need no checks of their own: a failed stream stays failed, so one test here
    // covers them together.
    if (!stream) return;
    read.type = newType;
    *this = read;
}

void HB_MidiEvent::print() const
{
    HB_STD::debugPrint("HB_MidiEvent( type %d, id %d, field1 %f, field2 %f, timestamp %d ) ", type, id,
                       field1, field2, timeStamp);
}

// ---------------------------------------------------------------------------------------------
// HB_EventStore

HB_EventStore::HB_EventStore()
    : mEvents(new HB_MidiEvent[3 * kCapacity]), mWriteBase(mEvents.get() + kCapacity),
      mReadBase(mEvents.get()), mReadBegin(mReadBase), mReadEnd(mReadBase)
{
}

// Gives up after the given number of attempts; a count of 0 fails without trying.
bool HB_EventStore::tryLockFor(int32_t spins) const noexcept
{
    for (int32_t i = 0; i < spins; ++i)
    {
        // test before the exchange: a waiting core reads its cache line instead of bouncing it
        if (mLock.load(std::memory_order_relaxed) == 0 && mLock.exchange(1, std::memory_order_acquire) == 0)
            return true;
        eventStorePause();
    }
    return false;
}

void HB_EventStore::lock() const noexcept
{
    // holders copy one event at most; a holder the system put to sleep gets the core back
    while (!tryLockFor(kSpinsBeforeYield))
        std::this_thread::yield();
}

// Returns false when the block is full and the event was dropped. The stored stamp is the
// argument, not the one inside event.
bool HB_EventStore::push(const HB_MidiEvent& event, uint32_t timeStamp) noexcept
{
    lock();
    const int32_t index = mWriteIndex.load(std::memory_order_relaxed);
    const bool fits = index < kCapacity;
    int32_t difference = 0;
    if (fits)
    {
        HB_MidiEvent& slot = mWriteBase[index]; // the slot stays the same object: only fields are copied
        slot = event;
        slot.timeStamp = timeStamp;
        // The lock orders this against other writers and take; the index is atomic because
        // queuedCount reads it without the lock.
        mWriteIndex.store(index + 1, std::memory_order_relaxed);
    }
    else
        difference = -mOverflow++; // how far past the end the write position would stand
    unlock();
    if (!fits)
    {
        // printed outside the lock
        HB_STD::debugPrint("BAD! difference between write and after-write pointer %d", difference);
        // event is const, so a copy takes the stamp it would have been queued with.
        HB_MidiEvent dropped = event;
        dropped.timeStamp = timeStamp;
        dropped.print();
    }
    return fits;
}

// A snapshot taken without the lock; a push or take on another thread can outdate it at once.
int32_t HB_EventStore::queuedCount() const noexcept
{
    return mWriteIndex.load(std::memory_order_relaxed);
}

// Swapping block pointers keeps the lock time independent of the number of queued events. The read
// range lasts until the next call, after which its block may be written again. The range is set
// and sorted outside the lock, so calls to take and reading the range must not overlap.
void HB_EventStore::take() noexcept
{
    // bounded: with the writers busy past the bound the events wait for the next call
    if (!tryLockFor(kTakeSpins))
    {
        // Empties the range so that events from the previous call are not handled twice.
        mReadBegin = mReadEnd = mReadBase;
        return;
    }
    HB_MidiEvent* taken = mWriteBase;
    const int32_t count = mWriteIndex.load(std::memory_order_relaxed);
    mWriteBase = mReadBase;
    mReadBase = taken;
    mWriteIndex.store(0, std::memory_order_relaxed);
    mOverflow = 0;
    unlock();
    mReadBegin = taken;
    mReadEnd = taken + count;
    sortTaken();
}

// Bottom-up merge sort into the scratch buffer and back: stable, no allocation. Queued events
// are mostly in order already, so an ordered run costs one pass.
void HB_EventStore::sortTaken() noexcept
{
    const int64_t n = mReadEnd - mReadBegin;
    auto earlier = [](const HB_MidiEvent& a, const HB_MidiEvent& b) { return a.timeStamp < b.timeStamp; };
    bool ordered = true;
    for (int64_t i = 1; i < n && ordered; ++i)
        ordered = !earlier(mReadBegin[i], mReadBegin[i - 1]);
    if (ordered) return;

    HB_MidiEvent* source = mReadBegin;
    // The third block takes no part in the swap in take, so writers never touch it.
    HB_MidiEvent* target = mEvents.get() + 2 * kCapacity;
    for (int64_t width = 1; width < n; width *= 2)
    {
        for (int64_t low = 0; low < n; low += 2 * width)
        {
            // Clamping to n handles a short last run: with n = 5 and width 2, the group at low = 4
            // has middle = high = 5 and is just copied.
            const int64_t middle = std::min(low + width, n);
            const int64_t high = std::min(low + 2 * width, n);
            int64_t a = low;
            int64_t b = middle;
            int64_t out = low;
            // on equal time stamps the left run goes first: queue order is kept
            while (a < middle && b < high)
                target[out++] = earlier(source[b], source[a]) ? source[b++] : source[a++];
            while (a < middle)
                target[out++] = source[a++];
            while (b < high)
                target[out++] = source[b++];
        }
        std::swap(source, target);
    }
    // Each pass swaps the roles of the buffers, so an odd number of passes ends in scratch. For n
    // = 5 the widths 1, 2 and 4 make three passes, and the result must be copied back.
    if (source != mReadBegin)
        for (int64_t i = 0; i < n; ++i)
            mReadBegin[i] = source[i];
}

// ---------------------------------------------------------------------------------------------
// HB_MidiEventChain

bool HB_MidiEventChain::handleEvent(HB_MidiEvent*, uint32_t*)
{
    return false;
}

// Both calls are made before their results are combined; joining them directly with || would stop
// a handled event from reaching later links. The links share the pointers, so a handler's changes
// are seen further down.
bool HB_MidiEventChain::receiveEvent(HB_MidiEvent* event, uint32_t* timeStamp)
{
    const bool handled = handleEvent(event, timeStamp);
    const bool forwarded = forwardEvent(event, timeStamp);
    return handled || forwarded;
}

void HB_MidiEventChain::handleEventFields(int32_t, int32_t, uint32_t, float, float)
{
}

// Fields travel by value here, so a handler cannot alter what the next link receives.
void HB_MidiEventChain::receiveEventFields(int32_t type, int32_t id, uint32_t timeStamp, float field1,
                                           float field2)
{
    handleEventFields(type, id, timeStamp, field1, field2);
    forwardEventFields(type, id, timeStamp, field1, field2);
}

bool HB_MidiEventChain::forwardEvent(HB_MidiEvent* event, uint32_t* timeStamp)
{
    return mNextMidi ? mNextMidi->receiveEvent(event, timeStamp) : false;
}

void HB_MidiEventChain::forwardEventFields(int32_t type, int32_t id, uint32_t timeStamp, float field1,
                                           float field2)
{
    if (mNextMidi) mNextMidi->receiveEventFields(type, id, timeStamp, field1, field2);
}

// ---------------------------------------------------------------------------------------------
// HB_GateEventChain

bool HB_GateEventChain::handleGate(HB_GateEvent*, void*)
{
    return false;
}

// handleGateFields is the fallback when handleGate returns false, so a subclass may override
// either one. A true result skips only that fallback; the gate is still forwarded. A null gate
// bypasses this link's handlers but is passed on.
void HB_GateEventChain::receiveGate(HB_GateEvent* gate, void* context)
{
    if (gate && !handleGate(gate, context))
    {
        // The handler works on copies: what it writes to them reaches neither the gate nor the
        // next link.
        int32_t voice = gate->voice;
        int32_t state = gate->state;
        float value = gate->value;
        float value2 = gate->value2;
        handleGateFields(&voice, &state, &value, &value2, context);
    }
    forwardGate(gate, context);
}

void HB_GateEventChain::handleGateFields(int32_t*, int32_t*, float*, float*, void*)
{
}

// Unlike the fallback in receiveGate, the caller's own pointers go down the chain, so changes made
// by one link carry on to the next and back to the caller.
void HB_GateEventChain::receiveGateFields(int32_t* voice, int32_t* state, float* value, float* value2,
                                          void* context)
{
    handleGateFields(voice, state, value, value2, context);
    forwardGateFields(voice, state, value, value2, context);
}

void HB_GateEventChain::forwardGate(HB_GateEvent* gate, void* context)
{
    if (mNextGate) mNextGate->receiveGate(gate, context);
}

void HB_GateEventChain::forwardGateFields(int32_t* voice, int32_t* state, float* value, float* value2,
                                          void* context)
{
    if (mNextGate) mNextGate->receiveGateFields(voice, state, value, value2, context);
}

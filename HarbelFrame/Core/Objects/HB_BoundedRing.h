#pragma once
/* HB_BoundedRing: the bounded lock-free queue between threads, for trivially copyable records.

   The slots are allocated once, by the constructor (a power of two at least the capacity), so
   pushing and popping never allocate, take a lock or wait: a full ring refuses the record and the
   caller drops it. Positions are 64-bit and never wrap in practice; slot p & mask holds the
   record of position p.

   Producers: with HB_RingProducers::Many any number of threads push at once. Each slot then
   carries a sequence number that says whose turn it is: a producer claims position p with a
   compare-and-swap when the slot's sequence is p, fills it and publishes it by storing p + 1
   (release); the consumer takes it on reading p + 1 (acquire) and hands it back by storing
   p + slots. With HB_RingProducers::One a single producer thread pushes: the slots are bare
   records and the write position itself publishes them.

   Either way there is one consumer at a time: a thread that pops, or threads that take turns
   under a flag of the caller's. A pop copies the record out and frees its slot before returning,
   so the consumer may pop again while it handles a record. */

#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>

enum class HB_RingProducers
{
    One,
    Many
};

template <class T, HB_RingProducers kProducers = HB_RingProducers::Many> class HB_BoundedRing
{
    static_assert(std::is_trivially_copyable_v<T>, "records are copied into and out of the slots");
    static constexpr bool kMany = kProducers == HB_RingProducers::Many;

  public:
    // capacity: the records that may wait at once (at least 1). Before any push or pop.
    explicit HB_BoundedRing(uint64_t capacity)
        : mCapacity(capacity < 1 ? 1 : capacity), mMask(slotsFor(mCapacity) - 1),
          mSlots(std::make_unique<Slot[]>(mMask + 1))
    {
        if constexpr (kMany)
            for (uint64_t i = 0; i <= mMask; ++i)
                mSlots[i].sequence.store(i, std::memory_order_relaxed);
    }
    HB_BoundedRing(const HB_BoundedRing&) = delete;
    HB_BoundedRing& operator=(const HB_BoundedRing&) = delete;

    // False when capacity records wait: the caller drops the record. Producers; never waits.
    bool tryPush(const T& value) noexcept
    {
        return tryPushWith([&](T& slot) { slot = value; });
    }

    // The same, filling the claimed slot in place with fill(T&), which must not touch the ring.
    template <class Fill> bool tryPushWith(Fill fill) noexcept
    {
        if constexpr (kMany)
            return pushMany(fill);
        else
        {
            const uint64_t position = mWrite.load(std::memory_order_relaxed);
            if (position - mRead.load(std::memory_order_acquire) >= mCapacity) return false;
            fill(mSlots[position & mMask].value);
            mWrite.store(position + 1, std::memory_order_release);
            return true;
        }
    }

    // The oldest published record; false when none is. The consumer.
    bool tryPop(T& value) noexcept
    {
        const uint64_t position = mRead.load(std::memory_order_relaxed);
        Slot& slot = mSlots[position & mMask];
        if constexpr (kMany)
        {
            if (slot.sequence.load(std::memory_order_acquire) != position + 1) return false;
            value = slot.value;
            slot.sequence.store(position + mMask + 1, std::memory_order_release);
        }
        else
        {
            if (position == mWrite.load(std::memory_order_acquire)) return false;
            value = slot.value;
        }
        mRead.store(position + 1, std::memory_order_release);
        return true;
    }

    // The consumer: visit(T&) for each published record still waiting, oldest first, in place
    // (a record may be changed so that its later pop finds it blanked).
    template <class Visit> void forEachWaiting(Visit visit) noexcept
    {
        const uint64_t end = mWrite.load(std::memory_order_acquire);
        for (uint64_t position = mRead.load(std::memory_order_relaxed); position < end; ++position)
            if (isPublished(position)) visit(mSlots[position & mMask].value);
    }

    bool empty() const noexcept { return !isPublished(mRead.load(std::memory_order_acquire)); }

    // Records that may still be pushed: exact for the producer of a One ring, a snapshot elsewhere.
    uint64_t room() const noexcept
    {
        const auto waiting = static_cast<int64_t>(mWrite.load(std::memory_order_relaxed) -
                                                  mRead.load(std::memory_order_acquire));
        if (waiting <= 0) return mCapacity;
        return waiting >= static_cast<int64_t>(mCapacity) ? 0 : mCapacity - static_cast<uint64_t>(waiting);
    }

    uint64_t capacity() const noexcept { return mCapacity; }

  private:
    struct SequencedSlot
    {
        std::atomic<uint64_t> sequence{0};
        T value{};
    };
    struct BareSlot
    {
        T value{};
    };
    using Slot = std::conditional_t<kMany, SequencedSlot, BareSlot>;

    static uint64_t slotsFor(uint64_t capacity) noexcept
    {
        uint64_t slots = 1;
        while (slots < capacity)
            slots <<= 1;
        return slots;
    }

    template <class Fill> bool pushMany(Fill& fill) noexcept
    {
        uint64_t position = mWrite.load(std::memory_order_relaxed);
        for (;;)
        {
            // signed: a stale position may lie behind what the consumer has taken
            const auto waiting = static_cast<int64_t>(position - mRead.load(std::memory_order_acquire));
            if (waiting >= static_cast<int64_t>(mCapacity)) return false;
            Slot& slot = mSlots[position & mMask];
            const auto lag = static_cast<int64_t>(slot.sequence.load(std::memory_order_acquire) - position);
            if (lag < 0) return false; // the consumer has not handed this slot back yet
            if (lag > 0 || waiting < 0)
            {
                position = mWrite.load(std::memory_order_relaxed); // another producer got ahead
                continue;
            }
            if (!mWrite.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) continue;
            fill(slot.value);
            slot.sequence.store(position + 1, std::memory_order_release);
            return true;
        }
    }

    bool isPublished(uint64_t position) const noexcept
    {
        if constexpr (kMany)
            return mSlots[position & mMask].sequence.load(std::memory_order_acquire) == position + 1;
        else
            return position < mWrite.load(std::memory_order_acquire);
    }

    const uint64_t mCapacity;
    const uint64_t mMask;
    std::unique_ptr<Slot[]> mSlots;
    // producers: the next position a producer takes (Many: claims; One: also publishes)
    alignas(64) std::atomic<uint64_t> mWrite{0};
    // the consumer: the next position it takes; kept off the producers' cache line
    alignas(64) std::atomic<uint64_t> mRead{0};
};

#pragma once
/* HB_CLAP_RequestRing: a fixed ring of 4096 records between threads, at most 4095 pending. Any
   number of writers on any threads (the engine calls its host callback from the audio thread, the
   voice workers and the main thread): a writer claims a slot by advancing the claim index with a
   compare-and-swap, fills it and publishes it through the slot's sequence number. One reader
   takes slots in order and frees each by advancing the read index. Nothing waits or allocates. */

#include <atomic>
#include <cstdint>

template <class T, uint32_t N = 4096> class HB_CLAP_RequestRing
{
    static_assert((N & (N - 1)) == 0, "a power of two");

  public:
    HB_CLAP_RequestRing()
    {
        for (uint32_t i = 0; i < N; ++i)
            mSlots[i].sequence.store(i, std::memory_order_relaxed);
    }
    HB_CLAP_RequestRing(const HB_CLAP_RequestRing&) = delete;
    HB_CLAP_RequestRing& operator=(const HB_CLAP_RequestRing&) = delete;

    // False when N - 1 records are pending: the caller drops the record. Any thread; never waits.
    bool tryPush(const T& value) noexcept
    {
        uint32_t position = mClaim.load(std::memory_order_relaxed);
        for (;;)
        {
            if (position - mRead.load(std::memory_order_acquire) >= N - 1) return false;
            Slot& slot = mSlots[position & (N - 1)];
            const auto lag = static_cast<int32_t>(slot.sequence.load(std::memory_order_acquire) - position);
            if (lag < 0) return false; // the reader has not freed this slot yet
            if (lag > 0)
            {
                position = mClaim.load(std::memory_order_relaxed);
                continue;
            }
            if (mClaim.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
            {
                slot.value = value;
                slot.sequence.store(position + 1, std::memory_order_release);
                return true;
            }
        }
    }

    // The oldest published record; false when none is. The one reader thread only.
    bool tryPop(T& value) noexcept
    {
        const uint32_t position = mRead.load(std::memory_order_relaxed);
        Slot& slot = mSlots[position & (N - 1)];
        if (slot.sequence.load(std::memory_order_acquire) != position + 1) return false;
        value = slot.value;
        slot.sequence.store(position + N, std::memory_order_release);
        mRead.store(position + 1, std::memory_order_release);
        return true;
    }

    bool empty() const noexcept
    {
        const uint32_t position = mRead.load(std::memory_order_acquire);
        return mSlots[position & (N - 1)].sequence.load(std::memory_order_acquire) != position + 1;
    }

  private:
    struct Slot
    {
        std::atomic<uint32_t> sequence{0};
        T value{};
    };
    Slot mSlots[N];
    std::atomic<uint32_t> mClaim{0}; // next slot a writer takes
    std::atomic<uint32_t> mRead{0};  // next slot the reader takes
};

#pragma once
/* HB_VersionedCopy: a value handed from one writer thread to one reader thread without either
   waiting.

   Two slots with a version stamp each and a write counter. The current slot is the one with
   the larger version; a write always goes into the other slot and stores its new version
   (counter + 1) after the data, so a reader that has picked the current slot is not disturbed
   by the next write. The reader copies the slot and then checks that the slot's version is
   still the one it picked it with: should two writes complete during one copy, the second lands
   in the slot being copied, the version has moved on, and the copy is discarded.

   Before writing, the writer marks the target slot's version as "being written" (kWriting,
   below every real version), so a copy that overlaps a write never passes the check. Slot data
   is held as 64-bit words accessed through atomic_ref: racing copies are defined behaviour and
   cost one plain load or store per word on x86-64.

   Threads: write() and current() belong to the writer (one thread at a time); tryRead() may run
   on any one other thread, the audio thread included: it allocates nothing, takes no lock and
   gives up after a few attempts rather than wait. */

#include "Core/Log/HB_STD_Log.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

template <class T> class HB_VersionedCopy
{
    static_assert(std::is_trivially_copyable_v<T>, "slots are copied as words");
    static_assert(sizeof(T) % sizeof(uint64_t) == 0, "slots are copied as whole words");
    static_assert(std::atomic_ref<uint64_t>::is_always_lock_free &&
                  std::atomic<int32_t>::is_always_lock_free);
    static_assert(std::atomic_ref<uint64_t>::required_alignment == alignof(uint64_t));

  public:
    static constexpr int kWords = static_cast<int>(sizeof(T) / sizeof(uint64_t));
    static constexpr int32_t kWriting = -1; // version of a slot while its data is stored
    static constexpr int kReadAttempts = 4; // each failure means two writes landed during a copy

    // Default values in both slots; slot 1 current.
    HB_VersionedCopy() noexcept
    {
        const T value{};
        storeSlot(0, value);
        storeSlot(1, value);
    }
    HB_VersionedCopy(const HB_VersionedCopy&) = delete;
    HB_VersionedCopy& operator=(const HB_VersionedCopy&) = delete;

    // Publishes value into the slot that is not current. Fails the assertion "VersionWritten too
    // low" when the stamps were damaged.
    void write(const T& value)
    {
        const int target = versionOf(0) >= versionOf(1) ? 1 : 0;
        mVersions[target].store(kWriting, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release); // the mark precedes every data store
        storeSlot(target, value);
        const int32_t written = ++mCounter;
        mVersions[target].store(written, std::memory_order_release);
        HB_ASSERT_MSG(written > versionOf(1 - target), "VersionWritten too low");
    }

    // The bytes of the current slot, for the writer's thread (a complex parameter's data).
    const void* current() const noexcept { return mSlots[currentSlot()]; }

    // A complete copy of the latest value; false (out partly written) when writes kept landing
    // in the slot being copied. Never waits.
    bool tryRead(T& out) const noexcept
    {
        for (int attempt = 0; attempt < kReadAttempts; ++attempt)
        {
            const int32_t v0 = mVersions[0].load(std::memory_order_acquire);
            const int32_t v1 = mVersions[1].load(std::memory_order_acquire);
            const int slot = v1 < v0 ? 0 : 1;
            const int32_t seen = slot == 0 ? v0 : v1;
            if (seen == kWriting) continue; // both stamps read across two writes
            loadSlot(slot, out);
            std::atomic_thread_fence(std::memory_order_acquire); // the data loads precede the check
            if (mVersions[slot].load(std::memory_order_relaxed) == seen) return true;
        }
        return false;
    }

    // 0 when version 1 is smaller than version 0, else 1.
    int currentSlot() const noexcept { return versionOf(1) < versionOf(0) ? 0 : 1; }
    int32_t versionOf(int slot) const noexcept { return mVersions[slot].load(std::memory_order_acquire); }
    int32_t writeCounter() const noexcept { return mCounter; }

  private:
    void storeSlot(int slot, const T& value) noexcept
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
        for (int i = 0; i < kWords; ++i)
        {
            uint64_t word;
            std::memcpy(&word, bytes + i * sizeof(uint64_t), sizeof(word));
            std::atomic_ref<uint64_t>(mSlots[slot][i]).store(word, std::memory_order_relaxed);
        }
    }

    void loadSlot(int slot, T& out) const noexcept
    {
        auto* bytes = reinterpret_cast<unsigned char*>(&out);
        for (int i = 0; i < kWords; ++i)
        {
            const uint64_t word = std::atomic_ref<uint64_t>(const_cast<uint64_t&>(mSlots[slot][i]))
                                      .load(std::memory_order_relaxed);
            std::memcpy(bytes + i * sizeof(uint64_t), &word, sizeof(word));
        }
    }

    // writer stores, reader loads (atomic_ref words)
    uint64_t mSlots[2][kWords];
    // writer stores, reader loads; the larger one marks the current slot
    std::atomic<int32_t> mVersions[2] = {0, 1};
    // writer only: the last version handed out
    int32_t mCounter = 1;
};

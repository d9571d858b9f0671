/*
 * Takes and frees the lock by atomic changes to its one word. Acquire order on taking pairs with
 * release order on freeing, so the next holder sees what the previous one wrote.
 */
#include "UnfairLock.h"

namespace
{

constexpr uint32_t kFree = 0;
constexpr uint32_t kHeld = 1;
constexpr uint32_t kHeldWithSleepers = 2;
constexpr int kSpins = 100; // short sections usually end within this many tries

inline void cpuRelax() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

void os_unfair_lock_lock(os_unfair_lock_t lock) noexcept
{
    auto& word = lock->_os_unfair_lock_opaque;
    for (int spin = 0; spin < kSpins; ++spin)
    {
        uint32_t expected = kFree;
        // The plain load lets spinning threads share the cache line; the costlier compare-exchange
        // is tried only when the lock looks free.
        if (word.load(std::memory_order_relaxed) == kFree &&
            word.compare_exchange_weak(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        cpuRelax();
    }
    // Marking the word as slept on makes the holder's unlock wake someone.
    while (word.exchange(kHeldWithSleepers, std::memory_order_acquire) != kFree)
        word.wait(kHeldWithSleepers, std::memory_order_relaxed);
}

bool os_unfair_lock_trylock(os_unfair_lock_t lock) noexcept
{
    uint32_t expected = kFree;
    return lock->_os_unfair_lock_opaque.compare_exchange_strong(expected, kHeld, std::memory_order_acquire,
                                                                std::memory_order_relaxed);
}

void os_unfair_lock_unlock(os_unfair_lock_t lock) noexcept
{
    auto& word = lock->_os_unfair_lock_opaque;
    // A thread that slept holds the lock with the sleeper mark, not knowing whether others still
    // sleep, so this wake may find nobody.
    if (word.exchange(kFree, std::memory_order_release) == kHeldWithSleepers) word.notify_one();
}

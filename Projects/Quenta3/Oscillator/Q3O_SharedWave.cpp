/*
 * Hands one wave between threads by a sequence count: keep makes it odd, stores key and samples,
 * then makes it even; take copies first and accepts the copy only if the count stood still.
 */
#include "Oscillator/Q3O_SharedWave.h"

#include <bit>

void Q3O_SharedWave::toWords(const Key& key, uint32_t (&words)[kKeyWords]) noexcept
{
    words[0] = key.generation;
    words[1] = key.positionBits;
    words[2] = std::bit_cast<uint32_t>(key.maths);
    words[3] = std::bit_cast<uint32_t>(key.instructionSet);
}

bool Q3O_SharedWave::take(const Key& key, float* wave) const noexcept
{
    const uint32_t before = mSequence.load(std::memory_order_acquire);
    if ((before & 1) != 0 || mKept.load(std::memory_order_relaxed) == 0) return false;
    uint32_t words[kKeyWords];
    toWords(key, words);
    for (int i = 0; i < kKeyWords; ++i)
        if (mKey[i].load(std::memory_order_relaxed) != words[i]) return false;
    for (int i = 0; i < kLength; ++i)
        wave[i] = std::atomic_ref<float>(const_cast<float&>(mWave[i])).load(std::memory_order_relaxed);
    // Holds the sample loads ahead of the second count load; without it the recheck could run
    // early and miss a write that overlapped the copy.
    std::atomic_thread_fence(std::memory_order_acquire);
    return mSequence.load(std::memory_order_relaxed) == before;
}

void Q3O_SharedWave::keep(const Key& key, const float* wave) noexcept
{
    uint32_t sequence = mSequence.load(std::memory_order_relaxed);
    if ((sequence & 1) != 0 ||
        !mSequence.compare_exchange_strong(sequence, sequence + 1, std::memory_order_relaxed))
        return;
    // Puts the odd count before the stores below, so a reader that picks up a new sample also
    // finds the count moved.
    std::atomic_thread_fence(std::memory_order_release);
    uint32_t words[kKeyWords];
    toWords(key, words);
    for (int i = 0; i < kKeyWords; ++i)
        mKey[i].store(words[i], std::memory_order_relaxed);
    for (int i = 0; i < kLength; ++i)
        std::atomic_ref<float>(mWave[i]).store(wave[i], std::memory_order_relaxed);
    mKept.store(1, std::memory_order_relaxed);
    mSequence.store(sequence + 2, std::memory_order_release);
}

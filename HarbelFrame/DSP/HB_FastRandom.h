#pragma once
/* HB_FastRandom: the framework's fast random generator.

   A 32-bit state s and a 32-bit counter c, both wrapping. One draw: c += 0x3336A4C3;
   s = (s ^ 0x8C52F) + c; the result is the float 1.m - 1 whose mantissa m is the low 23 bits of
   s, a value in [0, 1). Modules keep their own generator (per voice or per module) and step it
   without a lock.

   HB_SharedFastRandom is the same sequence for a generator that several threads draw from (voice
   workers sharing one process-wide instance): the pair is stepped with compare-and-swap, so every
   draw is taken exactly once and the sequence stays the single-threaded one. */

#include <atomic>
#include <cstdint>

struct HB_FastRandom
{
    static constexpr uint32_t kIncrement = 0x3336A4C3u; // 859219139
    static constexpr uint32_t kMix = 0x8C52Fu;

    // owner's thread only
    uint32_t state = 0;
    uint32_t counter = 0;

    float next() noexcept;        // [0, 1)
    float nextBipolar() noexcept; // [-1, 1): 2 next() - 1

    // The draw of a state word: its low 23 bits as the mantissa of a float in [1, 2), minus 1.
    static float toUnit(uint32_t s) noexcept;
    // Advances a pair kept elsewhere; returns the new state.
    static uint32_t step(uint32_t& s, uint32_t& c) noexcept;
};

class HB_SharedFastRandom
{
  public:
    // constexpr: process-wide instances are constant-initialised, no first-use guard on the audio thread
    constexpr explicit HB_SharedFastRandom(uint32_t state = 0, uint32_t counter = 0) noexcept
        : mPair((static_cast<uint64_t>(counter) << 32) | state)
    {
    }

    float next() noexcept; // any thread; never waits on a lock
    float nextBipolar() noexcept;
    HB_FastRandom load() const noexcept; // the current pair

  private:
    std::atomic<uint64_t> mPair; // counter in the high word, state in the low word
};

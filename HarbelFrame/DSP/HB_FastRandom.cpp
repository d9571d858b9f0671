/*
 * Draws pseudo-random floats by stepping a state and counter pair; the shared generator steps
 * local copies and publishes both words in one compare-and-swap.
 */
#include "DSP/HB_FastRandom.h"

#include <bit>

float HB_FastRandom::toUnit(uint32_t s) noexcept
{
    // Bits above the low 23 are dropped: s = 0x400000 gives 1.5 - 1 = 0.5.
    return std::bit_cast<float>(0x3F800000u | (s & 0x7FFFFFu)) - 1.f;
}

uint32_t HB_FastRandom::step(uint32_t& s, uint32_t& c) noexcept
{
    c += kIncrement;
    s = (s ^ kMix) + c;
    return s;
}

float HB_FastRandom::next() noexcept
{
    return toUnit(step(state, counter));
}

float HB_FastRandom::nextBipolar() noexcept
{
    return 2.f * next() - 1.f;
}

namespace
{
uint64_t pack(uint32_t s, uint32_t c) noexcept
{
    return (static_cast<uint64_t>(c) << 32) | s;
}
} // namespace

float HB_SharedFastRandom::next() noexcept
{
    uint64_t old = mPair.load(std::memory_order_relaxed);
    uint32_t s, c;
    do
    {
        // A failed exchange refills old with the current pair, so each retry must unpack and step
        // again.
        s = static_cast<uint32_t>(old);
        c = static_cast<uint32_t>(old >> 32);
        HB_FastRandom::step(s, c);
    } while (!mPair.compare_exchange_weak(old, pack(s, c), std::memory_order_relaxed));
    return HB_FastRandom::toUnit(s);
}

float HB_SharedFastRandom::nextBipolar() noexcept
{
    return 2.f * next() - 1.f;
}

HB_FastRandom HB_SharedFastRandom::load() const noexcept
{
    // One load keeps state and counter from the same draw.
    const uint64_t pair = mPair.load(std::memory_order_relaxed);
    return HB_FastRandom{static_cast<uint32_t>(pair), static_cast<uint32_t>(pair >> 32)};
}

#pragma once
/* Quenta3_TailResidue: tells a feedback effect that its tail has died to the smallest floats.

   The engine renders with flush-to-zero: a product that falls below the smallest normal float
   becomes +0. In a loop that drops the term which cancels or damps the loop's gain (an allpass's
   cancelling product, a filter's decay), so a tail that has fallen to about 1e-37 cycles there
   for ever instead of reaching +0: far below hearing, but the effect's output never comes to
   exact silence and the engine's silence gate never sleeps after a note.

   The effect ORs the bits of every value it writes into its memory (lines, filter states) into
   note; finishBlock counts the samples in a row whose values all lay below kBound (2^-111, about
   -668 dB). Once that run covers the longest distance the memory is read back at, it holds
   nothing above the bound: hasDied, and the effect clears its memory at a block whose input is
   silent (cleared), which then gives +0 out. Output above the bound keeps its bits. Rendering
   thread only. */

#include <algorithm>
#include <bit>
#include <cstdint>

class Quenta3_TailResidue
{
  public:
    // 2^-111 (3.9e-34): a value below it has bits below these (a dead tail cycles below 2e-36)
    static constexpr uint32_t kBound = 0x08000000u;

    void note(float x) noexcept { mBits |= std::bit_cast<uint32_t>(x); }
    void noteBits(uint32_t bits) noexcept { mBits |= bits; }
    // After a block of n samples whose writes were noted.
    void finishBlock(int32_t n) noexcept
    {
        const uint32_t magnitude = mBits & 0x7fffffffu;
        mLive = mLive || magnitude != 0;
        mFaintSamples = magnitude < kBound ? std::min(mFaintSamples + std::max(n, 0), kSaturated) : 0;
        mBits = 0;
    }
    // Something but a signed zero was written since the memory was cleared, and for the last
    // span samples (the longest read-back) nothing at or above the bound.
    bool hasDied(int32_t span) const noexcept { return mLive && mFaintSamples >= span; }
    void cleared() noexcept { mLive = false; } // the memory holds +0 throughout
    // n floats from each of the two pointers are all signed zeros
    static bool silent(const float* a, const float* b, int32_t n) noexcept;

  private:
    static constexpr int32_t kSaturated = 1 << 30;
    uint32_t mBits{0};
    int32_t mFaintSamples{0};
    bool mLive{false};
};

#pragma once
/* The "Lush" reverb network and the allpass diffuser that the texture reverb shares.

   Four-lane samples (Lane4) carry left and right (and two lanes the texture reverb uses) through
   the same operations: a four-line allpass diffuser with fixed short times, then tank stages of
   four allpasses, a main line and a low-pass. The Lush network runs four stages in series and
   feeds the last output back, scaled by the decay. Lines are HB_SampleDelayT<Lane4> of 8192
   elements: longer main delays wrap modulo 8192, as the network always has. */

#include "DSP/HB_SampleDelay.h"
#include "Effects/Frame/Quenta3_TailResidue.h"

#include <cstdint>
#include <emmintrin.h>

namespace Quenta3_Reverb2
{

// Four lanes processed with one SSE operation each (the x86-64 baseline).
struct alignas(16) Lane4
{
    float v[4]{};

    static Lane4 from(__m128 x) noexcept
    {
        Lane4 r;
        _mm_store_ps(r.v, x);
        return r;
    }
    __m128 m() const noexcept { return _mm_load_ps(v); }
    Lane4 operator+(const Lane4& o) const noexcept { return from(_mm_add_ps(m(), o.m())); }
    Lane4 operator-(const Lane4& o) const noexcept { return from(_mm_sub_ps(m(), o.m())); }
    Lane4 operator*(float f) const noexcept { return from(_mm_mul_ps(m(), _mm_set1_ps(f))); }
    Lane4 operator*(const Lane4& o) const noexcept { return from(_mm_mul_ps(m(), o.m())); }
};

// The bits of the lanes that x wrote, ORed into bits; laneBits: all of them ORed.
inline void orBits(__m128& bits, const Lane4& x) noexcept
{
    bits = _mm_or_ps(bits, x.m());
}
uint32_t laneBits(__m128 bits) noexcept;

using LaneDelay = HB_SampleDelayT<Lane4>;
inline constexpr int32_t kLaneLineSize = 8192;

class AllpassDiffuser
{
  public:
    static constexpr int32_t kLines = 4;

    // lengths = 0.002958, 0.002229, 0.007896, 0.005771 s times rate; the lines are cleared
    void setSampleRate(float rate) noexcept;
    // per line: v = the input lengths[i] + 1 samples ago, w = x - 0.3 v, write w, x = 0.3 w + v
    Lane4 process(Lane4 x) noexcept;
    void clear() noexcept;
    float length(int32_t i) const noexcept { return mLengths[i]; }
    // the bits of every value written since the last take, ORed
    uint32_t takeWrittenBits() noexcept;

  private:
    __m128 mWritten = _mm_setzero_ps();
    LaneDelay mLines[kLines] = {LaneDelay(kLaneLineSize), LaneDelay(kLaneLineSize), LaneDelay(kLaneLineSize),
                                LaneDelay(kLaneLineSize)};
    float mLengths[kLines]{};
    float mCoefficient{0.3f};
};

// A one-pole-pair low-pass per lane, zero-delay form with k = 2.
struct LaneLowPass
{
    Lane4 ic1, ic2;
    float a1{1.f}, a2{0.f}, a3{0.f};
    float rate{48000.f}, inverseRate{1.f / 48000.f};

    void setCutoff(float hz) noexcept; // g = tan(pi hz / rate), a1 = 1 / ((g + 2) g + 1)
    Lane4 process(const Lane4& y) noexcept
    {
        const Lane4 h3 = y - ic2;
        const Lane4 h1 = ic1 * a1 + h3 * a2;
        const Lane4 h2 = ic2 + ic1 * a2 + h3 * a3;
        ic1 = h1 * 2.f - ic1;
        ic2 = h2 * 2.f - ic2;
        return h2;
    }
};

struct TankOutput
{
    Lane4 out;
    Lane4 taps[4];
    // 0.8 out + 0.46 tap1 + 0.56 tap2 + 0.84 tap3 + 0.58 tap4
    Lane4 tapSum() const noexcept
    {
        return out * 0.8f + taps[0] * 0.46f + taps[1] * 0.56f + taps[2] * 0.84f + taps[3] * 0.58f;
    }
};

class TankStage
{
  public:
    // lines cleared, filter state zeroed, rate stored
    void reset(int32_t rate) noexcept;
    void clear() noexcept; // lines and filter state to +0
    // the bits of every value written to a line since the last take and of the filter state, ORed
    uint32_t takeWrittenBits() noexcept;
    // Four allpasses (lane pair 0/1 read at lengthsLow[j], pair 2/3 at lengthsHigh[j]), the main
    // line written with the last and read per lane at the main delay, then the low-pass.
    TankOutput process(const Lane4& in) noexcept;

    float lengthsLow[4]{};  // allpass lengths, lanes 0 and 1 (samples)
    float lengthsHigh[4]{}; // lanes 2 and 3
    float coefficient{0.5f};
    Lane4 mainDelay; // samples, per lane
    LaneLowPass filter;

  private:
    __m128 mWritten = _mm_setzero_ps();
    LaneDelay mMain{kLaneLineSize};
    LaneDelay mAllpass[4] = {LaneDelay(kLaneLineSize), LaneDelay(kLaneLineSize), LaneDelay(kLaneLineSize),
                             LaneDelay(kLaneLineSize)};
};

// Allpass base length A and main length B (samples) from Size 1..100 at the internal rate.
void sizeLengths(float size, float rate, float& a, float& b) noexcept;

// The Lush network of the reverb voice: pre-delay, diffuser and four stages in a loop.
class LushNetwork
{
  public:
    struct Settings
    {
        float size, damping, diffusion, preDelay; // parameter values
        float rate;                               // internal rate
        bool reinit;
    };
    // per-sample inputs the voice smooths
    struct Smoothed
    {
        float decay, lfo, depth;
    };

    void reinit(float rate) noexcept; // clears the pre-delay and diffuser, resets every stage
    void resetAtHostRate(float rate) noexcept;
    void update(const Settings& s) noexcept;
    // write, then read p samples back
    float preDelay(float in) noexcept;
    // the tone-filtered signal through diffuser and tank; left and right outputs (0.25 y)
    void tank(float t, const Smoothed& m, float& left, float& right) noexcept;
    // After a block of n samples. A tail that died (Quenta3_TailResidue) cycles at the smallest
    // floats for ever: clearMemory then sets every line and state to +0, and the network rests.
    void finishBlock(int32_t n) noexcept;
    bool hasDied() const noexcept { return mResidue.hasDied(kLongestRing); }
    void clearMemory() noexcept;
    // Every line and state holds +0: cleared, and only +0 written since. Under +0 input a block
    // then gives +0 and leaves it so, wherever its lines' positions and lengths stand.
    bool isAtRest() const noexcept { return mZeroed; }

  private:
    static constexpr int32_t kLongestRing = 32768; // the pre-delay's; the tank's lines hold 8192
    Quenta3_TailResidue mResidue;
    uint32_t mPreDelayBits{0}; // the bits of the block's pre-delay writes, ORed
    bool mZeroed{true};
    HB_SampleDelay mPreDelay{32768};
    AllpassDiffuser mDiffuser;
    TankStage mStages[4];
    Lane4 mFeedback;
    float mBase[4]{}; // stage 1..3 allpass base lengths
    float mPreDistance{0.f};
    float mRate{48000.f};
    float mStoredSize{-1.f}, mStoredDamping{-1.f};
};

} // namespace Quenta3_Reverb2

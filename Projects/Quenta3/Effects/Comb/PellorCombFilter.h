#pragma once
/* PellorCombFilter: the comb filter's "reverb" resonator.

   A tuned feedback loop through two long lines (each written by one side, read by the other),
   four loop allpasses, two damping low-passes, two DC blockers, a saturation and an envelope
   limiter, fed by two four-stage allpass diffusion chains. The loop stays in tune because the
   long lines get whatever is left of the period after the phase delays that every other loop
   component adds at the target frequency (checkTuning). When even the shortest long lines leave
   the loop too long, the whole network runs faster than real time: its input is resampled up and
   its output back down by the ratio between the target and the highest reachable frequency
   (solveRatio, Resampler).

   Memory: one pool per filter, sized on the build thread (reserve, from the voice's construction
   and sample-rate change) for the highest rate seen; setSampleRate only places the lines on it
   and never allocates, so the render may call it. A rate beyond the pool gives the lines that do
   not fit length 1 (HB_SampleDelay's message) instead of allocating on the audio thread.

   Output count: the two conversions need not cancel exactly in one block, so each output stream
   runs through a short FIFO primed with two samples (the two samples of latency the module adds
   in this mode); a block that comes up short holds its last sample, a surplus beyond the cushion
   is dropped. With ratio 1 both conversions pass the signal through and the FIFO is a plain
   two-sample delay.

   Threads: reserve and the destructor on the build thread; the rest on the voice's render thread. */

#include "DSP/HB_SampleDelay.h"
#include "Effects/Comb/Q3Quenta2CombFilter.h"
#include "Effects/Frame/Quenta3_EffectFrame.h"

#include <cstdint>

class PellorCombFilter
{
  public:
    static constexpr int32_t kBlockCapacity = 1024;
    static constexpr int32_t kCushion = 2; // samples primed in each output FIFO

    // Block resampler of one stream: 4-point Lagrange reads at a fractional step, passes the
    // input through at step 1, and crossfades over one block when it switches between the two.
    class Resampler
    {
      public:
        static constexpr int32_t kOutputCapacity = 2048;
        void clear() noexcept;
        // Resamples n inputs (n <= kBlockCapacity) at step (clamped to 0.5 .. 2); returns the count.
        int32_t process(const float* input, int32_t n, float step) noexcept;
        const float* output() const noexcept { return mOut; }
        // The filter keeps the four outputs apart from the four states, which then share a page.
        void setOutput(float* out) noexcept { mOut = out; }

      private:
        float valueAt(const float* input, int32_t n, int32_t q) const noexcept; // q >= -5
        float lagrange(const float* input, int32_t n, float position) const noexcept;
        float linear(const float* input, int32_t n, float position) const noexcept;

        float mHistory[5]{}; // the last five inputs, oldest first
        float mPosition{0.f};
        bool mResampling{false};
        int32_t mCount{0};
        float* mOut{nullptr}; // kOutputCapacity samples: the last call's count, written before read
    };

    PellorCombFilter() noexcept;
    ~PellorCombFilter();
    PellorCombFilter(const PellorCombFilter&) = delete;
    PellorCombFilter& operator=(const PellorCombFilter&) = delete;

    // Build thread: makes the pool large enough for rate (never shrinks it).
    void reserve(float rate);
    // Places the lines for a new rate (never allocates); always clears and marks dirty.
    void setSampleRate(float rate) noexcept;
    void clear() noexcept;
    // N = io.n samples at io.rate (the rate set up last); controls.pitch is the comb voice's p.
    void process(const Q3Comb::Io& io, const Q3Comb::Controls& c, bool running) noexcept;

    // Phase delay in samples at f of an allpass stage with coefficient c whose delay d is read by
    // linear interpolation before the write.
    static double allpassPhaseDelay(double rate, double f, double c, double d) noexcept;
    // Loop gain of one side from the feedback amount at frequency f (Hz).
    static float loopGain(float feedback, float hz) noexcept;

    float rate() const noexcept { return mRate; }
    float ratio() const noexcept { return mRatio; }
    float longLength(int32_t side) const noexcept { return side == 0 ? mLengthA : mLengthB; }
    bool fitsPool(float rate) const noexcept { return mPool && rate <= mPoolRate; }

    // render thread: the voice clears the flag and the envelopes after a clear
    bool dirty{true};
    float envelope[2]{};

  private:
    struct Smoothed
    {
        float value{0.f}, target{0.f}, step{0.f};
        void aim(float t, int32_t n, bool jump) noexcept;
        float advance() noexcept { return value += step; }
    };
    enum SmoothedIndex : int32_t
    {
        kHalfA,
        kHalfB,
        kAllpass,
        kGainA,
        kGainB,
        kNoteA,
        kNoteB,
        kMix1Left,
        kMix1Right,
        kMix2Left,
        kMix2Right,
        kDry,
        kNumSmoothed
    };

    void setTargets(const Q3Comb::Controls& c) noexcept; // the targets of this call
    // True when the loop can be tuned without resampling; changed reports a new input.
    bool checkTuning(bool& changed) noexcept;
    float solveRatio(bool changed) noexcept;
    double filterPhaseDelay(double note, double k, const double mix[3], double hz) const noexcept;
    void runNetwork(const float* inL, const float* inR, float* outL, float* outR, int32_t m) noexcept;
    void takeOutput(int32_t stream, int32_t count, float* out, int32_t n) noexcept;

    static const float* ratioTable() noexcept;
    const float* const mRatios = ratioTable(); // r_k = 0.618034^(k/2), k = 1..20
    Smoothed mSmooth[kNumSmoothed];
    float mTargets[kNumSmoothed]{};

    // pool: build thread; lines placed on it by setSampleRate
    float* mPool{nullptr};
    int32_t mPoolSize{0};
    float mPoolRate{0.f};
    bool mPoolZeroed{false}; // the pool came zeroed: lines placed on it need no clearing while unwritten
    bool mLinesOnPool{false}; // the lines were placed on the current pool
    HB_SampleDelay mChainA[4], mChainB[4];
    HB_SampleDelay mStageA1, mStageB1, mStageA2, mStageB2;
    HB_SampleDelay mLongA, mLongB;

    Quenta3_EffectFrame::SvfCoefficients mLowCoeffs[2], mInputCoeffs[2], mDcCoeffs;
    Quenta3_EffectFrame::SvfState mLow[2], mInputHigh[2], mDc[2];
    float mRate{0.f};
    float mNoteOffset{0.f};
    float mNyquistNoteMinus1{0.f};
    float mAttack{0.f}, mRelease{0.f};
    float mDistribution{0.5f}; // R'
    float mSaturation{0.f};

    Resampler mResampler[4]; // input A, input B, output A, output B
    // held samples are written before they are read: only the primed cushion is ever cleared, so a
    // voice that never runs this mode leaves these pages untouched
    float mFifo[2][Resampler::kOutputCapacity + kBlockCapacity];
    int32_t mFifoCount[2]{};

    // tuning cache (-1: unknown) and the component phase delays, samples
    struct Tuning
    {
        float allpass, noteA, noteB, fA, fB, distribution;
    } mCache{};
    double mDelayA1{0}, mDelayB1{0}, mDelayA2{0}, mDelayB2{0}, mDelayLowA{0}, mDelayLowB{0}, mDelayDcA{0},
        mDelayDcB{0};
    double mSumA{0}, mSumB{0};
    float mLengthA{4.f}, mLengthB{4.f};
    float mRatio{1.f};
    float mSolvedRatio{0.f};      // 0: none since the last clear
    float mFA{110.f}, mFB{110.f}; // side frequencies of this call
    float mTargetNoteA{0.f}, mTargetNoteB{0.f};
    float mTargetHalfA{2.f}, mTargetHalfB{2.f}, mTargetAllpass{0.f};

    // the network's scratch of one call and the resamplers' outputs, written before read
    float mResampled[4][Resampler::kOutputCapacity];
    float mNetIn[2][2 * kBlockCapacity];
    float mNetOut[2][2 * kBlockCapacity];
};

#pragma once
/* The morpher behind Blend Type "Morph".

   Each profile's modes become a smoothed spectral envelope over u = ln(ratio + 1) (1000 bins up
   to ratio 60); the two envelopes are morphed by mixing their inverse cumulative distributions,
   so peaks travel instead of cross-fading, and every mode of both profiles is re-levelled by how
   the morphed envelope differs from its own profile's envelope. Close pairs of modes (by ratio
   and level) glide in ratio, level and decay.

   prepare (main thread, allocates) does the heavy work: envelopes, distributions, pairing.
   morphInto reads only the prepared data and writes a caller's output and scratch, so any number
   of voices may morph one prepared morpher at the same time; the morpher's own setPosition
   morphs into its own output and is for one thread at a time. */

#include "Effects/Modal/Quenta3_ModeProviders.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace resonator
{

class MultiModeMorpher : public iModalModeProvider
{
  public:
    static constexpr float kRatioLimit = 60.f;
    static constexpr int32_t kBins = 1000;
    static constexpr int32_t kKernelTaps = 200;
    static constexpr int32_t kQuantiles = 1500;
    static constexpr int32_t kGridPoints = 1001;
    static constexpr float kEpsilon = 1e-5f;

    struct Output
    {
        Mode modes[kMaxModes];
        int32_t count{0};
        float gain{0.f}; // dB
    };
    struct Scratch
    {
        float mixed[kQuantiles];
        float distribution[kGridPoints];
        float envelope[kBins];
    };

    MultiModeMorpher();

    // Main thread. The providers must outlive every later morph.
    void prepare(int32_t modeCount, const iModalModeProvider* a, const iModalModeProvider* b);
    // Main thread: prepare's result for providers holding the same modes as prepared's, taken over
    // instead of computed again (the preparation reads only the modes).
    void adoptPreparation(const MultiModeMorpher& prepared, const iModalModeProvider* a,
                          const iModalModeProvider* b);
    // The morphed mode set at position x (0: A, 1: B); nothing happens before a preparation.
    void morphInto(float x, Output& out, Scratch& scratch) const noexcept;

    int32_t getNumModes() const noexcept override { return mOutput.count; }
    Mode getMode(int32_t index) const noexcept override { return modeOf(mOutput, index); }
    void getModes(int32_t n, int32_t& outCount, float* ratios, float* gains, float* decays) noexcept override
    {
        modesOf(mOutput, n, outCount, ratios, gains, decays);
    }
    // Morphs when x differs from the last position (or either is not a number).
    void setPosition(float x) noexcept override;
    float getGain() const noexcept override { return mOutput.gain; }

    // Output access shared with the voices' views.
    static Mode modeOf(const Output& out, int32_t index) noexcept;
    static void modesOf(const Output& out, int32_t n, int32_t& outCount, float* ratios, float* gains,
                        float* decays) noexcept;

    // for tests
    const std::vector<std::pair<int32_t, int32_t>>& pairs() const { return mPairs; }
    const std::vector<int32_t>& unmatchedA() const { return mUnmatchedA; }
    const std::vector<int32_t>& unmatchedB() const { return mUnmatchedB; }
    const std::vector<float>& envelopeA() const { return mEnvelopeA; }
    int32_t morphCount() const { return mMorphCount; }

  private:
    void buildEnvelope(const iModalModeProvider* p, std::vector<float>& envelope) const;
    void buildInverseDistribution(const std::vector<float>& envelope, std::vector<float>& inverse,
                                  float& minimum, float& total) const;
    void matchModes();
    float envelopePosition(float ratio) const noexcept;

    // main thread: written by prepare
    float mRatioLimit{kRatioLimit};
    std::vector<float> mEnvelopeA, mEnvelopeB;
    std::vector<float> mInverseA, mInverseB;
    float mMinimumA{0.f}, mTotalA{0.f}, mMinimumB{0.f}, mTotalB{0.f};
    const iModalModeProvider* mA{nullptr};
    const iModalModeProvider* mB{nullptr};
    std::vector<std::pair<int32_t, int32_t>> mPairs;
    std::vector<int32_t> mUnmatchedA, mUnmatchedB;
    int32_t mModeCount{0};

    // the caller of setPosition
    Output mOutput;
    Scratch mScratch;
    float mLastPosition{-1.f};
    int32_t mMorphCount{0};

    // filled at construction
    float mQuantileGrid[kQuantiles];
    float mPositionGrid[kGridPoints];
};

// One caller's morph of a shared, prepared morpher (a voice, the plot): output and scratch of
// its own, so callers on different threads never write the same memory.
class MorphedModes : public iModalModeProvider
{
  public:
    void bind(const MultiModeMorpher* source) noexcept
    {
        mSource = source;
        mLastPosition = -1.f;
        mOutput.count = 0;
        mOutput.gain = 0.f;
    }
    int32_t getNumModes() const noexcept override { return mOutput.count; }
    Mode getMode(int32_t index) const noexcept override { return MultiModeMorpher::modeOf(mOutput, index); }
    void getModes(int32_t n, int32_t& outCount, float* ratios, float* gains, float* decays) noexcept override
    {
        MultiModeMorpher::modesOf(mOutput, n, outCount, ratios, gains, decays);
    }
    void setPosition(float x) noexcept override;
    float getGain() const noexcept override { return mOutput.gain; }

  private:
    const MultiModeMorpher* mSource{nullptr};
    MultiModeMorpher::Output mOutput;
    MultiModeMorpher::Scratch mScratch;
    float mLastPosition{-1.f};
};

} // namespace resonator

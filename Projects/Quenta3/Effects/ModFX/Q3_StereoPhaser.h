#pragma once
/* Q3_StereoPhaser: the "Phaser" of the modulation effect. Per side a chain of 4 .. 24 identical
   first-order allpass stages in a feedback loop, the corner swept exponentially by oscillator 0,
   left and right apart by the LFO phase offset. The loop is solved in closed form every sample
   (no unit delay): with every stage a -> alpha a + beta_i, the chain is y = alpha^N u + B, and
   u = x - P y gives y = (alpha^N x + B) / (1 + P alpha^N). It mixes dry and wet itself, linearly.

   Each stage count keeps its own states, so switching Order resumes the chain where it stopped.
   Works on the voice's Q3_StereoEffectState (rendering thread only). */

#include "Effects/ModFX/Q3_StereoEffectState.h"

#include <cstdint>

class Q3_StereoPhaser
{
  public:
    static constexpr int32_t kChains = 6; // 4, 8, .. 24 stages
    static constexpr int32_t kMaxStages = 24;

    explicit Q3_StereoPhaser(Q3_StereoEffectState* state) noexcept;

    void attach() noexcept { mFirstBlock = true; }
    void reset() noexcept;
    void process(const float* inL, const float* inR, float* outL, float* outR, int32_t n) noexcept;

    // corner frequency in Hz of an LFO value l: centre 2^(l depth), at most 0.3 of the rate
    static float corner(float centreHz, float l, float depthOctaves, float sampleRate) noexcept;
    float laneRate(int32_t order) const noexcept { return mChains[order].rate; }
    // every chain's states, the resting orders' too: ORed bits; to +0
    uint32_t stateBits() const noexcept;
    void clearChains() noexcept;

  private:
    struct Chain
    {
        float states[2][kMaxStages]{}; // left, right
        float rate{192000.f};          // Hz: scales and limits the corner
        void clear() noexcept;
    };
    void prepareParameters() noexcept;
    void processStages(Chain& chain, int32_t stages, const float* inL, const float* inR, float* outL,
                       float* outR, int32_t n) noexcept;

    Chain mChains[kChains];
    Q3_StereoEffectState* mState;
    bool mFirstBlock{true};
};

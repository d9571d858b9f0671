#pragma once
/* Q3_StereoChorus: the "Chorus" of the modulation effect. 2 to 16 modulated delay voices spread
   over the stereo field, each driven by one of the eight modulation oscillators, run at 4x the
   rate (2x from 88.2 kHz, 1x from 176.4 kHz). "Analog": each voice is a 2048-stage bucket-brigade
   element between two 4-pole anti-alias low-passes that follow the elements' clocks; "Digital":
   each voice is a sample delay line read with linear interpolation. A low cut and a fixed gain
   per model follow. Works on the voice's Q3_StereoEffectState (rendering thread only). */

#include "Effects/ModFX/Q3_StereoEffectState.h"

#include <cstdint>

class Q3_StereoChorus
{
  public:
    static constexpr int32_t kStages = 2048;
    // The longest "Digital" read in oversampled samples: the lines hold 32767 and the linear read
    // takes one sample beyond its distance, so no delay wraps round the ring.
    static constexpr float kMaxDigitalDistance = float(Quenta3_StereoEffect::kLineSize - 2);

    explicit Q3_StereoChorus(Q3_StereoEffectState* state) noexcept : mState(state) {}

    void reset() noexcept;
    // the low-cut filter's states: ORed bits; to +0
    uint32_t lowCutBits() const noexcept;
    void clearLowCut() noexcept { mLowCut.clear(); }
    void process(const float* inL, const float* inR, float* outL, float* outR, int32_t n) noexcept;

    // 4 below 88.2 kHz, 2 below 176.4 kHz, else 1
    static int32_t factorForRate(float sampleRate) noexcept;
    static int32_t voiceCount(int32_t index) noexcept; // 2, 3, 4, 5, 10, 16
    // oversampled samples of a "Digital" delay, bounded to the line
    static float digitalDistance(float seconds, float oversampledRate) noexcept;
    int32_t factor() const noexcept { return mFactor; }
    float lowCutG() const noexcept { return mLowCut.g; }

  private:
    void prepareParameters() noexcept;
    void prepareLines(int32_t factor, float sampleRate, float centreMs) noexcept;
    void setOscillators(int32_t voices, int32_t n, float sampleRate, float* oddOffsets) noexcept;
    void setVoiceDelays(int32_t voices, int32_t n, const float* oddOffsets) noexcept;
    void renderVoices(float* frames, int32_t count) noexcept;
    void filterPair(float* left, float* right, int32_t n, int32_t first, int32_t second) noexcept;
    void updateAntiAliasFilters(int32_t voices) noexcept;

    int32_t mFactor{1};
    Q3_StereoSvf mLowCut; // k = 1
    float mSampleRate{0.f}, mReciprocal{0.f};
    Q3_StereoEffectState* mState;
};

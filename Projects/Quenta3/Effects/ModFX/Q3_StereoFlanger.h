#pragma once
/* Q3_StereoFlanger: the "Flanger" of the modulation effect. One short modulated delay per side
   with feedback, both sides swept by oscillator 0 with the LFO phase offset between them. The
   feedback is normalised by 1 / sqrt(1 + k^2) / 0.8945 so the loop gain stays below 1 even at
   feedback 100, and high-passed at 20 Hz. "Analog": each side is a 1024-stage bucket-brigade
   element between the chorus's anti-alias low-passes; "Digital": a sample delay line read with
   linear interpolation. Runs at the base rate on elements and lines 0 and 1 of the voice's
   Q3_StereoEffectState (rendering thread only). */

#include "Effects/ModFX/Q3_StereoEffectState.h"

#include <cstdint>

class Q3_StereoFlanger
{
  public:
    static constexpr int32_t kStages = 1024;

    explicit Q3_StereoFlanger(Q3_StereoEffectState* state) noexcept : mState(state) {}

    void reset() noexcept;
    void process(const float* inL, const float* inR, float* outL, float* outR, int32_t n) noexcept;

    // 1 / sqrt(1 + k^2) from one Newton step on the bit estimate, divided by 0.8945; 1 / 0.8945
    // while k^2 < 1e-6
    static float normaliser(float k) noexcept;

  private:
    void prepareParameters() noexcept;
    void loop(float* frames, int32_t count, float gain) noexcept;
    void updateAntiAliasFilters(int32_t elements) noexcept;

    int32_t mFactor{1};
    Q3_StereoEffectState* mState;
};

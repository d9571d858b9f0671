#pragma once
/* Q3_BBDLine: one analog bucket-brigade delay. A compander around a ring of N stages clocked at
   N / delay stages per second, with filtered noise and a Padé soft saturation in front of the
   stages. The "Analog" chorus (2048 stages) and flanger (1024 stages) configure the elements,
   call setDelay once per block and tick once per sample.

   The ring is allocated once at construction for the requested stage count (main thread), on
   pages of its own that stay unmapped until mapRing maps them (the module's preparation to run);
   setStages only shortens or restores its used part, so nothing on the audio path allocates.
   Until the first tick the ring holds zeros, and clearing it leaves its pages alone.
   A tick writes at most N stages, whatever the clock step, so a clock of a zero rate never
   runs away. */

#include "Model/HB_PageMapping.h"

#include <cstdint>

class Q3_BBDLine
{
  public:
    // The modulation effect voice builds its elements with 4096 stages, rate 0 and base 8192.
    explicit Q3_BBDLine(int32_t requestedStages = 4096, float sampleRate = 0.f, int32_t clockBase = 8192);

    void reset() noexcept;
    void prepare() noexcept;
    void mapRing() noexcept; // main thread: maps the ring's pages before the first tick
    void setDelay(int32_t ticks, double seconds) noexcept; // the delay at the end of the next ticks
    float tick(float x) noexcept;

    // N = the largest power of two <= stages (within the ring), ring zeroed, clock restarted.
    void setStages(int32_t stages) noexcept;
    // Compander coefficients for the current rate.
    void updateCompander() noexcept;
    // Drive and noise ramps at rest on their effective values.
    void rampsAtRest() noexcept;
    void setClockStepFromDelay() noexcept; // N / delay / rate, 0 without a rate
    // The signal to +0 (ring, last input, compander), the clock and the noise running on; the
    // bits of that signal state, ORed (the ring holds what tick was given, saturated).
    void clearSignal() noexcept;
    uint32_t signalBits() const noexcept;

    // configured directly by the engines, then prepare()
    int32_t requestedStages;
    float rate;   // ticks per second
    double delay; // seconds
    float noiseLevel{3e-5f};
    float drive{5.f};
    int32_t noiseDivisor{1};
    float attackMs{500.f}, releaseMs{500.f};
    float noiseCutoffHz{12000.f}, noiseResonance{0.3f};

    int32_t stages() const noexcept { return mStages; }
    const float* ring() const noexcept { return mBuffer.get(); } // capacity() floats
    int32_t capacity() const noexcept { return mCapacity; }
    double clockStep() const noexcept { return mClockStep; }
    float effectiveDrive() const noexcept { return mEffectiveDrive; }
    float effectiveNoise() const noexcept { return mEffectiveNoise; }

  private:
    float scale(double seconds) const noexcept; // a(d) = 1 / max(1, N / (d rate))
    void updateNoiseFilter() noexcept;
    void updateEffective() noexcept;

    // owner's rendering thread only, after construction
    int32_t mStages{1}; // N, a power of two
    int32_t mMask{0};
    float mInverseDrive{0.2f};
    float mLastRate{-1.f}, mLastRateReciprocal{0.f};
    float mEffectiveDrive{1.f}, mEffectiveNoise{0.f};
    // capacity for the requested stages, first N in use
    HB_PageMapping::UntouchedArray<float> mBuffer;
    int32_t mCapacity; // floats in mBuffer
    bool mTicked{false}; // a tick may have written the ring
    int32_t mWrite{0};
    float mDriveCurrent{0.f}, mDriveStep{0.f}, mNoiseCurrent{0.f}, mNoiseStep{0.f};
    double mClockStep{0.0};          // stages per tick
    double mClockStepIncrement{0.0}; // per tick while the ramps run
    int32_t mRampTicks{0};
    double mClockPhase{0.0}; // 0 <= phase < 1
    float mPrevious{0.f};    // saturated input of the previous tick
    uint32_t mNoise0{0}, mNoise1{0};
    float mCompEnv{0.f}, mExpEnv{0.f}, mAttack{0.f}, mRelease{0.f};
    float mNoiseIc1{0.f}, mNoiseIc2{0.f}, mNoiseA1{0.f}, mNoiseA2{0.f}, mNoiseA3{0.f};
};

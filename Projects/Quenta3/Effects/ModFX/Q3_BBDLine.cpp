/*
 * Delays a signal through a ring of stages clocked at its own rate, so the delay time follows the
 * clock step while the stage count stays put. Each tick compresses the input, adds filtered noise,
 * saturates, writes as many stages as the clock passed, reads the far end of the ring and expands
 * the result. prepare, reset and setDelay turn the settings into the values tick uses; setDelay
 * spreads its change over several ticks.
 */
#include "Effects/ModFX/Q3_BBDLine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

namespace
{

// Ring sizes must be powers of two because indexes wrap with mMask: 3000 gives 2048, and anything
// below 2 gives 1.
int32_t q3BbdPowerOfTwoBelow(int32_t n) noexcept
{
    return n < 2 ? 1 : static_cast<int32_t>(std::bit_floor(static_cast<uint32_t>(n)));
}

// Share of the old envelope gap kept per tick, about 1 % after ms: 10 ms at 48000 is 480 ticks and
// gives 0.9905. A time of 0 gives 0, so the envelope follows at once.
float q3BbdCoefficient(float ms, float rate) noexcept
{
    return std::exp(-4.6051702f / (ms * 0.001f * rate + 1e-10f));
}

} // namespace

// Members initialise in the order the class declares them, so mStages must be declared before
// mMask, mBuffer and mCapacity.
Q3_BBDLine::Q3_BBDLine(int32_t requested, float sampleRate, int32_t clockBase)
    : requestedStages(requested), rate(sampleRate), delay(clockBase * 0.5),
      mStages(q3BbdPowerOfTwoBelow(requested)), mMask(mStages - 1),
      mBuffer(HB_PageMapping::makeUntouched<float>(size_t(mStages))), mCapacity(mStages)
{
    setClockStepFromDelay();
}

// The smaller of 1 and clocks / mStages: 1024 stages at 48000 and 10 ms give 480 / 1024, about
// 0.47.
float Q3_BBDLine::scale(double seconds) const noexcept
{
    const double clocks = seconds * rate;
    const double ratio = clocks > 0.0 ? mStages / clocks : 1.0;
    return static_cast<float>(1.0 / std::max(1.0, ratio));
}

void Q3_BBDLine::setClockStepFromDelay() noexcept
{
    mClockStep = rate > 0.f && delay > 0.0 ? mStages / delay / rate : 0.0;
    if (!std::isfinite(mClockStep)) mClockStep = 0.0;
}

void Q3_BBDLine::updateCompander() noexcept
{
    mAttack = q3BbdCoefficient(attackMs, rate);
    mRelease = q3BbdCoefficient(releaseMs, rate);
}

void Q3_BBDLine::updateNoiseFilter() noexcept
{
    if (!(rate > 0.f)) return;
    // The cutoff stays below half the rate, where the tangent would blow up.
    const float hz = std::clamp(noiseCutoffHz, 0.f, 0.49f * rate);
    const float g = std::tan(std::numbers::pi_v<float> * hz / rate);
    const float k = 2.f - 2.f * noiseResonance;
    mNoiseA1 = 1.f / (1.f + g * (g + k));
    mNoiseA2 = g * mNoiseA1;
    mNoiseA3 = g * mNoiseA2;
}

void Q3_BBDLine::updateEffective() noexcept
{
    const float a = scale(delay);
    mEffectiveDrive = drive * a;
    mInverseDrive = 1.f / std::max(mEffectiveDrive, 1e-12f);
    mEffectiveNoise = noiseLevel / float(std::max(noiseDivisor, 1)) * a;
}

void Q3_BBDLine::rampsAtRest() noexcept
{
    mDriveCurrent = mEffectiveDrive;
    mNoiseCurrent = mEffectiveNoise;
    mDriveStep = mNoiseStep = 0.f;
    mRampTicks = 0;
}

void Q3_BBDLine::setStages(int32_t stages) noexcept
{
    // The buffer is never reallocated, so its first size is the ceiling. mClockStep depends on
    // mStages too, but reset and setDelay recompute it, not this method.
    mStages = std::min(q3BbdPowerOfTwoBelow(stages), mCapacity);
    mMask = mStages - 1;
    if (mTicked) std::fill_n(mBuffer.get(), mStages, 0.f);
    mWrite = 0;
    mClockPhase = 0.0;
    mPrevious = 0.f;
}

void Q3_BBDLine::mapRing() noexcept
{
    HB_PageMapping::mapNow(mBuffer.get(), sizeof(float) * size_t(mCapacity));
}

void Q3_BBDLine::reset() noexcept
{
    if (mTicked) std::fill_n(mBuffer.get(), mStages, 0.f);
    mWrite = 0;
    mClockPhase = 0.0;
    mPrevious = 0.f;
    mCompEnv = mExpEnv = 0.f;
    mNoiseIc1 = 0.f; // the second state runs on
    updateCompander();
    updateNoiseFilter();
    setClockStepFromDelay();
    rampsAtRest();
}

void Q3_BBDLine::clearSignal() noexcept
{
    if (mTicked) std::fill_n(mBuffer.get(), mStages, 0.f);
    mPrevious = 0.f;
    mCompEnv = mExpEnv = 0.f;
}

// Zero only when all three values are +0.0; the ring's content is not included.
uint32_t Q3_BBDLine::signalBits() const noexcept
{
    return std::bit_cast<uint32_t>(mPrevious) | std::bit_cast<uint32_t>(mCompEnv) |
           std::bit_cast<uint32_t>(mExpEnv);
}

void Q3_BBDLine::prepare() noexcept
{
    if (!(rate > 0.f) || !(delay > 0.0)) return;
    // This can shrink the ring but not grow it.
    mStages = q3BbdPowerOfTwoBelow(std::min(requestedStages, mStages));
    mMask = mStages - 1;
    if (rate != mLastRate)
    {
        mLastRate = rate;
        mLastRateReciprocal = 1.f / rate;
    }
    updateNoiseFilter();
    updateEffective();
}

void Q3_BBDLine::setDelay(int32_t ticks, double seconds) noexcept
{
    const int32_t m = std::max(ticks, 1);
    const double d = std::isfinite(seconds) ? std::max(seconds, 1e-4) : 1e-4;
    // The old scale must be read before delay is replaced at the end.
    const float oldScale = scale(delay), newScale = scale(d);
    const float noise = noiseLevel / float(std::max(noiseDivisor, 1));
    mDriveCurrent = drive * oldScale;
    mDriveStep = (drive * newScale - mDriveCurrent) / float(m);
    mNoiseCurrent = noise * oldScale;
    mNoiseStep = (noise * newScale - mNoiseCurrent) / float(m);
    const double target = rate > 0.f ? mStages / (d * rate) : 0.0;
    mClockStepIncrement = (target - mClockStep) / m;
    mRampTicks = m;
    delay = d;
}

float Q3_BBDLine::tick(float x) noexcept
{
    mTicked = true;
    if (mRampTicks > 0)
    {
        mClockStep += mClockStepIncrement;
        mDriveCurrent += mDriveStep;
        mEffectiveDrive = mDriveCurrent;
        mNoiseCurrent += mNoiseStep;
        mEffectiveNoise = mNoiseCurrent;
        --mRampTicks;
        mInverseDrive = 1.f / std::max(mEffectiveDrive, 1e-12f);
    }
    // compressor
    const float xc = x / (1.f + mCompEnv);
    // The envelope follows the compressed value: a steady 2 settles at 1, since 2 / (1 + 1) = 1,
    // and the expander's factor 1 + 1 restores 2.
    const float vc = std::fabs(xc);
    mCompEnv = vc + (mCompEnv - vc) * (vc > mCompEnv ? mAttack : mRelease);
    // noise, filtered
    const uint32_t s1 = mNoise1 + 0x3336a4c3u;
    mNoise0 = s1 + (mNoise0 ^ 0x8c52fu);
    mNoise1 = s1;
    // Random mantissa bits under the exponent of 1.0 give 1 to just below 2, mapped next to -1 up
    // to 1.
    const float r = std::bit_cast<float>((mNoise0 & 0x7fffffu) | 0x3f800000u);
    const float w = 2.f * (r - 1.f) - 1.f;
    const float u = w - mNoiseIc2;
    const float b = mNoiseA1 * mNoiseIc1 + mNoiseA2 * u;
    const float l = mNoiseIc2 + mNoiseA2 * mNoiseIc1 + mNoiseA3 * u;
    mNoiseIc1 = 2.f * b - mNoiseIc1;
    mNoiseIc2 = 2.f * l - mNoiseIc2;
    // saturation
    const float z = (xc + l * mEffectiveNoise) * mEffectiveDrive;
    // Small signals keep unity gain because the drive is divided out again; z = 3 gives exactly 1
    // before that division.
    const float y = mInverseDrive * z * (z * z + 27.f) / (9.f * z * z + 27.f);
    // clocking: at most N stages per tick
    const double step = std::isfinite(mClockStep) ? std::clamp(mClockStep, 0.0, double(mStages)) : 0.0;
    const double t = mClockPhase;
    const double p = t + step;
    const int32_t k = static_cast<int32_t>(p);
    mClockPhase = p - k;
    const double perStep = k > 0 ? 1.0 / step : 0.0;
    const double first = std::floor(t) - t;
    for (int32_t j = 1; j <= k; ++j)
    {
        // q is the moment of clock j within the tick: phase 0.25 and step 2 write two stages, at
        // 0.375 and 0.875 of the way from mPrevious to y.
        const float q = static_cast<float>(std::clamp((j + first) * perStep, 0.0, 1.0));
        mWrite = (mWrite + 1) & mMask;
        mBuffer[size_t(mWrite)] = mPrevious + (y - mPrevious) * q;
    }
    mPrevious = y;
    // read N stages back, between two stages by the clock phase
    const float f = static_cast<float>(mStages) - static_cast<float>(mClockPhase);
    const float whole = std::floor(f);
    const int32_t i = mWrite - static_cast<int32_t>(whole);
    // At phase 0 the oldest stage, at mWrite + 1, is read alone; at 0.25 it counts 0.75 and the
    // next one 0.25.
    const float a = mBuffer[size_t(i & mMask)], c = mBuffer[size_t((i + 1) & mMask)];
    const float o = c + (a - c) * (f - whole);
    // expander
    const float vx = std::fabs(o);
    mExpEnv = vx + (mExpEnv - vx) * (vx > mExpEnv ? mAttack : mRelease);
    return o * (1.f + mExpEnv);
}

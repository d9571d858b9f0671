/*
 * Turns the controls of a comb filter unit into frequencies, poles, loop gains and output gains,
 * and manages the state that carries over between kernel calls. A kernel computes its targets with
 * the free functions and hands them to beginCall, which either clears the unit and jumps to them
 * or sets ramps towards them. Only then can isSilent judge the call, because it reads the fresh
 * gain steps.
 */
#include "Effects/Comb/Q3Quenta2CombFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Quenta3_EffectFrame;

namespace Q3Comb
{

namespace
{
constexpr double kTwoPi = 2.0 * std::numbers::pi;
} // namespace

float pitchHz(float x) noexcept
{
    return 110.f * fastExp2Nearest((finiteOr(x, 69.f) - 69.f) / 12.f);
}

float dampingPole(float damp, float pitch, float invRate) noexcept
{
    // a modulated amount below 0 has no curve value (square root): it counts as no damping
    const float amount = std::max(finiteOr(damp, 0.f), 0.f);
    const float d = std::clamp(0.35f * std::sqrt(amount) + 0.65f * std::pow(amount, 16.f), 0.f, 1.f);
    // A clamp to 24..160 without branches: pitch 10 gives (14 - 150 + 184) / 2 = 24, pitch 200
    // gives (176 - 40 + 184) / 2 = 160, and values between come out unchanged.
    const float clamped = (std::fabs(pitch - 24.f) - std::fabs(pitch - 160.f) + 184.f) * 0.5f;
    const float f = pitchHz(clamped);
    const float w = std::min(std::numbers::pi_v<float>, 2.f * std::numbers::pi_v<float> * f * 10.f * (1.35f - d) * invRate);
    const float b = 2.f - std::cos(w);
    // The smaller root of a^2 - 2ba + 1 = 0, which puts the low-pass 3 dB down at w. b is never
    // below 1, so the root is real.
    float a = b - std::sqrt(b * b - 1.f);
    // Scales the pole to 0 as the damping vanishes, so that no damping means no filter; at a third
    // the factor is about 1 and the curve has no jump.
    if (d < 0.3333f) a *= 3.f * d;
    return a;
}

void loopLevel(float fb, float& y, float& s) noexcept
{
    fb = finiteOr(fb, 0.f);
    const float x = std::fabs(fb);
    float level;
    // Three straight pieces that meet at 0.04 and 0.18; feedback 0.5 gives 0.45 * 0.14 / 0.75 +
    // 0.04 = 0.124.
    if (x < 0.05f)
        level = 0.04f * x / 0.05f;
    else if (x < 0.8f)
        level = (x - 0.05f) * 0.14000002f / 0.75f + 0.04f;
    else
        level = (x - 0.8f) * 0.82f / 0.19999999f + 0.18f;
    level = std::clamp(std::copysign(level, fb), -1.f, 1.f);
    s = level < 0.f ? -1.f : 1.f;
    y = std::fabs(level);
}

float segmentGain(float y, float seconds) noexcept
{
    // Meets the power law at y = 0.1 and falls linearly to 0 from there. Above it a loop fades to
    // y^3 in one second whatever its pitch, since the exponent is the time of one pass.
    if (y < 0.1f) return std::pow(0.001f, seconds) * 10.f * y;
    return std::pow(y * y * y, seconds);
}

float onePolePhaseDelay(float c, float hz, float rate) noexcept
{
    if (!(hz > 0.f) || !(rate > 0.f)) return 0.f;
    const double w = kTwoPi * hz / rate;
    const double phase = std::atan2(c * std::sin(w), 1.0 - c * std::cos(w));
    return static_cast<float>(phase * rate / (kTwoPi * hz));
}

double noteCoefficient(double m) noexcept
{
    const double c = m / 100.0;
    const double num =
        (c * c + 0.8280682254 * c + 0.2399075636) * (c * c + 0.2226353671 * c + 0.671130368) * 0.04281190807;
    // The first zero of the denominator lies at note 152.6, so m has to stay below it. Note 60
    // gives 0.00932, the tangent of pi * 261.6 / 88200.
    const double den = (c - 1.52631795) * (c - 6.812407585) * (c * c - 2.694492594 * c + 2.276450852);
    return num / den;
}

float rateNoteOffset(float rate) noexcept
{
    return 69.f - (12.f * (std::log(440.f * rate / 88200.f) - std::log(440.f)) / std::log(2.f) + 69.f);
}

float nyquistNote(float rate) noexcept
{
    return 69.f + 12.f * std::log2(rate * 0.5f / 440.f);
}

float saturationCurve(float x) noexcept
{
    float a = std::fabs(3.f * x * 1.2471f);
    if (a < 1e-10f) return 0.f;
    // The cap is reached at |x| = 1/3, where the curve arrives at about 1 and stays flat.
    a = std::min(a, 1.2471f);
    return std::copysign(1.1963f, x) * a * (1.f + a * (-0.24f + a * (0.18f - 0.16f * a)));
}

float softClip(float x) noexcept
{
    constexpr float kKnee = 0.8f, kRoom = 0.19999999f;
    constexpr float kBelowOne = 0.99999994f; // the largest float below 1: the range stays open
    if (x > kKnee) return std::min(kKnee + kRoom * std::tanh((x - kKnee) / kRoom), kBelowOne);
    if (x < -kKnee) return std::max(-kKnee + kRoom * std::tanh((x + kKnee) / kRoom), -kBelowOne);
    return x == x ? x : 0.f;
}

OutputGains outputGains(const Controls& c) noexcept
{
    const float vol = finiteOr(c.volume, 0.f);
    const float gv = vol > 0.f ? 1.6f * std::min(vol, 2.f) : 0.f;
    const float centre = finiteOr(c.panCentre, 0.5f), width = finiteOr(c.width, 0.f);
    const float a = std::clamp(centre - width, 0.f, 1.f), b = std::clamp(centre + width, 0.f, 1.f);
    return {gv * std::sqrt(1.f - a), gv * std::sqrt(a), gv * std::sqrt(1.f - b), gv * std::sqrt(b)};
}

} // namespace Q3Comb

using namespace Q3Comb;

Q3Quenta2CombFilter::Q3Quenta2CombFilter() noexcept
{
    reset();
}

void Q3Quenta2CombFilter::beginCall(const Targets& t, int32_t n) noexcept
{
    if (!mClearPending)
    {
        const float inv = 1.f / static_cast<float>(n);
        for (int32_t k = 0; k < 4; ++k)
        {
            // Ramps start from the value reached so far, so a changed target causes no step. The
            // division needs n above 0, which the kernels check first.
            mGainStep[k] = (t.gain[k] - mGain[k]) * inv;
            mLengthStep[k] = (t.length[k] - mLength[k]) * inv;
        }
        mDry.setTarget(t.dry, n);
        return;
    }
    mClearPending = false;
    for (int32_t k = 0; k < 4; ++k)
    {
        mGain[k] = t.gain[k];
        mLength[k] = t.length[k];
        mGainStep[k] = mLengthStep[k] = 0.f;
        mDamping[k] = 0.f;
        // rewinding write position and fill count makes the whole line read as silence
        mLine[k].setup(mBlock + k * kLineSize, kLineSize, kLineSize - 1);
    }
    mHigh[0].clear();
    mHigh[1].clear();
    mBand[0].clear();
    mBand[1].clear();
    mDry.jump(t.dry);
}

bool Q3Quenta2CombFilter::isSilent() const noexcept
{
    float sum = 0.f;
    for (int32_t k = 0; k < 4; ++k)
        sum += mGain[k] + mGainStep[k];
    // A fade to 0 still counts as sounding while it runs, because gain plus step stays above 0
    // until the end.
    return !(sum > 0.f);
}

void Q3Quenta2CombFilter::setInputHighPass(float rate, float pitchA, float pitchB) noexcept
{
    if (rate != mCachedRate)
    {
        mCachedRate = rate;
        mNyquistNote = nyquistNote(rate);
        mNoteOffset = rateNoteOffset(rate);
    }
    const float pitches[2] = {pitchA, pitchB};
    for (int32_t side = 0; side < 2; ++side)
    {
        // Pitch x sounds at the frequency of note x - 24 on the 440 Hz scale, so the corner sits
        // on the tap's own pitch. With the offset added the upper limit is 148.8 at every rate,
        // below the pole of noteCoefficient.
        const float note = std::clamp(pitches[side] - 24.f, -20.f, mNyquistNote) + mNoteOffset;
        mHighCoeffs[side].set(static_cast<float>(noteCoefficient(note)), 1.44f);
    }
}

void Q3Quenta2CombFilter::passDry(const Io& io) noexcept
{
    for (int32_t i = 0; i < io.n; ++i)
    {
        const float dry = mDry.advance();
        io.outL[i] = io.inL[i] * dry;
        io.outR[i] = io.inR[i] * dry;
    }
}

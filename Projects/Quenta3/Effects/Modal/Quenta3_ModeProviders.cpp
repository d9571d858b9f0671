/*
 * Converts levels between decibels and linear values with fast approximations, blends two
 * providers and does the modifiers' arithmetic. Requests run down a chain: a blender or modifier
 * first asks its inner providers, then mixes or changes what came back. getModes does this in the
 * caller's arrays, getMode for a single mode. Inner providers are borrowed pointers and must
 * outlive the object that wraps them.
 */
#include "Effects/Modal/Quenta3_ModeProviders.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace resonator
{

namespace
{

// Slightly below the exact log2(10) / 20, about 0.1661. Both directions share the value, so a
// converted level returns close to its start; the two constants must change together.
constexpr float kDbToLog2 = 0.165625f;
constexpr float kLog2ToDb = 6.0377364f; // 1 / 0.165625

// 2^y as 2^n P(phi); the exponent is kept inside the float range.
template <class Poly> float powerOfTwo(float y, Poly poly) noexcept
{
    // floor keeps the fraction in 0 .. 1 for negative y too: -3.3125 gives n = -4 and fraction
    // 0.6875.
    const float n = std::floor(y);
    return std::ldexp(poly(y - n), static_cast<int>(std::clamp(n, -200.f, 200.f)));
}

Mode silentMode() noexcept
{
    return Mode{1.f, -120.f, 0.001f};
}

float nearestWhole(float x) noexcept
{
    return std::floor(x + 0.5f);
}

} // namespace

float lin3(float db) noexcept
{
    // The negated test also turns a NaN into 0.
    if (!(db >= -120.f)) return 0.f;
    return powerOfTwo(kDbToLog2 * std::min(db, 600.f),
                      [](float t) { return ((0.079440236f * t + 0.22449434f) * t + 0.69606566f) * t + 1.f; });
}

float lin4(float db) noexcept
{
    if (!(db >= -120.f)) return 0.f;
    return powerOfTwo(
        kDbToLog2 * std::min(db, 600.f), [](float t)
        { return (((0.01369628f * t + 0.051753912f) * t + 0.2415455f) * t + 0.6930043f) * t + 1.f; });
}

float toDecibels(float v) noexcept
{
    if (!(v >= 1e-8f)) return -160.f; // also a NaN
    if (std::isinf(v)) return 600.f;
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    const float e = static_cast<float>((bits >> 23) & 0xff);
    const float m = std::bit_cast<float>((bits & 0x7fffff) | 0x3f800000u);
    // The quadratic runs from 1 at m = 1 to 2 at m = 2, so octaves join without a jump. v = 1 has
    // e = 127 and gives 0 dB; v = 2 gives 6.04 dB.
    return kLog2ToDb * (e - 128.f + ((-1.f / 3.f) * m + 2.f) * m - 2.f / 3.f);
}

float normalisationGainOf(const Mode* modes, int32_t count) noexcept
{
    float sum = 0.f;
    for (int32_t i = 0; i < count; ++i)
        sum += 0.5f * modes[i].decay * std::pow(10.f, modes[i].gain / 20.f);
    // One mode at 0 dB with decay 1 gives a sum of 0.5 and a result of -13.98 dB.
    if (!(sum > 0.f) || !std::isfinite(sum)) return 0.f;
    return static_cast<float>(-(20.0 * std::log10(static_cast<double>(sum)) + 20.0));
}

// ---------------------------------------------------------------------------------------------

MultiModeBlender::MultiModeBlender(iModalModeProvider* a, iModalModeProvider* b) noexcept : mA(a), mB(b)
{
    mCount = std::min(a->getNumModes(), b->getNumModes());
}

// Levels mix on the linear scale: 0 dB and -120 dB at position 0.5 give about -6 dB, where a mix
// in dB would give -60.
Mode MultiModeBlender::getMode(int32_t index) const noexcept
{
    if (index >= mCount || index < 0) return silentMode();
    const Mode a = mA->getMode(index), b = mB->getMode(index);
    return Mode{mWeightA * a.ratio + mWeightB * b.ratio,
                toDecibels(mWeightA * lin3(a.gain) + mWeightB * lin3(b.gain)),
                mWeightA * a.decay + mWeightB * b.decay};
}

// The caller's arrays first hold A's modes and are then overwritten with the blend. mCount shrinks
// to the count delivered, so getNumModes and getMode keep to that limit afterwards.
void MultiModeBlender::getModes(int32_t n, int32_t& outCount, float* ratios, float* gains,
                                float* decays) noexcept
{
    int32_t countA = 0, countB = 0;
    mA->getModes(n, countA, ratios, gains, decays);
    mB->getModes(kMaxModes, countB, mScratchRatio, mScratchGain, mScratchDecay);
    mCount = std::min(countA, countB);
    outCount = mCount;
    int32_t i = 0;
    for (; i + 3 < mCount; ++i) // whole groups of four: the quartic form
    {
        ratios[i] = mWeightA * ratios[i] + mWeightB * mScratchRatio[i];
        decays[i] = mWeightA * decays[i] + mWeightB * mScratchDecay[i];
        gains[i] = toDecibels(mWeightA * lin4(gains[i]) + mWeightB * lin4(mScratchGain[i]));
    }
    // The last one to three modes are fetched again through getMode, which uses the cubic form.
    for (; i < mCount; ++i)
    {
        const Mode m = getMode(i);
        ratios[i] = m.ratio;
        gains[i] = m.gain;
        decays[i] = m.decay;
    }
}

// Not passed on to mA and mB, unlike in ModeModifier.
void MultiModeBlender::setPosition(float position) noexcept
{
    mWeightA = 1.f - position;
    mWeightB = position;
}

float MultiModeBlender::getGain() const noexcept
{
    return mWeightA * mA->getGain() + mWeightB * mB->getGain();
}

// ---------------------------------------------------------------------------------------------

void ModeModifier::getModes(int32_t n, int32_t& outCount, float* ratios, float* gains, float* decays) noexcept
{
    mInner->getModes(n, outCount, ratios, gains, decays);
    for (int32_t i = 0; i < outCount; ++i)
    {
        const Mode m = changeInBlock(Mode{ratios[i], gains[i], decays[i]});
        ratios[i] = m.ratio;
        gains[i] = m.gain;
        decays[i] = m.decay;
    }
}

Mode FundamentalShiftModes::changeOne(Mode m) const noexcept
{
    m.ratio *= mAmount;
    return m;
}

Mode HarmoniseModes::changeOne(Mode m) const noexcept
{
    // With amount 0.5 a ratio of 2.3 becomes 2.15. Without the limit, ratios below 0.5 would be
    // drawn towards 0.
    if (m.ratio > 0.75f) m.ratio += (nearestWhole(m.ratio) - m.ratio) * mAmount;
    return m;
}

Mode PurifyModes::changeOne(Mode m) const noexcept
{
    return m.ratio > 0.75f ? changeInBlock(m) : m;
}

Mode PurifyModes::changeInBlock(Mode m) const noexcept
{
    // The full amount is reached 0.125 away from a whole number; ratio 2.05 gets 0.4 of it.
    m.gain += mAmount * std::min(8.f * std::fabs(m.ratio - nearestWhole(m.ratio)), 1.f);
    return m;
}

Mode SubCutModes::changeOne(Mode m) const noexcept
{
    if (m.ratio < 0.75f) m.gain += mAmount;
    return m;
}

Mode SubCutModes::changeInBlock(Mode m) const noexcept
{
    if (m.ratio > 0.75f) m.gain += mAmount;
    return m;
}

Mode DecayPartialScaleModes::changeOne(Mode m) const noexcept
{
    m.decay *= std::pow(m.ratio, mAmount);
    return m;
}

// The factor is computed once per note: amount 1 doubles the decay at note 76 and halves it at
// note 52.
DecayKeyScaleModes::DecayKeyScaleModes(iModalModeProvider* inner, float amount, float note) noexcept
    : ModeModifier(inner, amount), mFactor(std::exp2((note - 64.f) / 12.f * amount))
{
}

Mode DecayKeyScaleModes::changeOne(Mode m) const noexcept
{
    m.decay *= mFactor;
    return m;
}

Mode GainScalePartialModes::changeOne(Mode m) const noexcept
{
    // w = 0.8 would lift -40 dB to -8, but the limit holds it at -20. Modes at or below -100 dB
    // are skipped so that silent ones stay silent.
    if (m.gain > -100.f) m.gain = std::min(std::max((1.f - mAmount) * m.gain, m.gain - 60.f), m.gain + 20.f);
    return m;
}

Mode StiffnessModes::changeOne(Mode m) const noexcept
{
    if (mAmount > 0.f)
        m.ratio = std::pow(m.ratio, 1.f + mAmount);
    else if (mAmount < 0.f)
        m.ratio = std::pow(m.ratio, 1.f + mAmount / 2.f);
    return m;
}

// Ratio 4 at position 0.5 gives phi = 0.25 and c = -0.125, hence 17.5 dB. At phi = 0 and 0.5, |c|
// is 1 and nothing is subtracted.
float positionAttenuation(float ratio, float position) noexcept
{
    const float x = 0.125f * ratio * position;
    const float phi = x - std::floor(x);
    const float c = ((-32.f * phi + 64.f) * phi - 32.f) * phi * phi + 1.f;
    return 20.f * (1.f - std::fabs(c));
}

Mode PositionAttenuationModes::changeOne(Mode m) const noexcept
{
    m.gain -= positionAttenuation(m.ratio, mAmount);
    return m;
}

} // namespace resonator

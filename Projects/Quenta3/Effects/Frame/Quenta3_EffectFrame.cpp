/*
 * Gives effect voices a bounds-checked view of the channel and modulation buffers, plus the
 * approximations and filter coefficients they share. The two finders check the tick span and the
 * indexes before they form a pointer, so a voice can drop its block on a refusal. The maths keeps
 * no state of its own: phases, ramps and coefficients live in the caller's objects and carry over
 * between calls.
 */
#include "Effects/Frame/Quenta3_EffectFrame.h"

#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"

#include <algorithm>
#include <numbers>

namespace Quenta3_EffectFrame
{

namespace
{

float polynomialExp2(float t) noexcept
{
    // Gives 1 at t = 0 and about 2 at t = 1, so the curve joins up where k steps to the next whole
    // number.
    return ((0.079440236f * t + 0.22449434f) * t + 0.69606566f) * t + 1.f;
}

bool channelInside(int32_t channel, const globalData& g) noexcept
{
    return channel >= 0 && channel < g.numChannels;
}

} // namespace

bool findStereoBlock(const circuitModule* record, const globalData* g, int32_t start, int32_t count,
                     StereoBlock& out) noexcept
{
    if (!record || !g || !g->busScratch || start < 0 || count <= 0 || start + count > kBlockTicks)
        return false;
    const int32_t channels[4] = {GetBufferChannelOffset(*record, record->inputOffset, 0),
                                 GetBufferChannelOffset(*record, record->inputOffset, 1),
                                 GetBufferChannelOffset(*record, record->outputOffset, 0),
                                 GetBufferChannelOffset(*record, record->outputOffset, 1)};
    // out is filled only after all four channels pass, so a refused call leaves it untouched.
    for (int32_t c : channels)
        if (!channelInside(c, *g)) return false;
    // start 1 with count 2 gives first = 16 and n = 32.
    const int32_t first = start * kTickSamples;
    out.inL = g->busScratch + channels[0] * kBlockSamples + first;
    out.inR = g->busScratch + channels[1] * kBlockSamples + first;
    out.outL = g->busScratch + channels[2] * kBlockSamples + first;
    out.outR = g->busScratch + channels[3] * kBlockSamples + first;
    out.n = count * kTickSamples;
    return true;
}

int32_t findTriggerSample(const globalData* g, int32_t source, int32_t start, int32_t count,
                          bool takeLast) noexcept
{
    if (!g || source <= 0 || !g->modSignals || source >= g->modSignalCount) return -1;
    if (start < 0 || count <= 0 || start + count > kBlockTicks) return -1;
    const float* values = g->modSignals[source] + start * kValuesPerTick;
    int32_t found = -1;
    for (int32_t i = 0; i < count * kValuesPerTick; ++i)
        if (values[i] == 1.f)
        {
            found = i;
            if (!takeLast) break;
        }
    // One value spans 16 / 4 = 4 samples, the same number as kValuesPerTick. The offset counts
    // from tick start: i = 5 gives 20.
    return found < 0 ? -1 : found * kValuesPerTick;
}

float fastExp2(float x) noexcept
{
    const float k = std::floor(x);
    // 1.5 splits into k = 1 and t = 0.5, giving about 2.828. The clamp bounds the exponent before
    // the cast to int.
    return std::ldexp(polynomialExp2(x - k), static_cast<int>(std::clamp(k, -200.f, 200.f)));
}

float fastExp2Nearest(float x) noexcept
{
    // Whole numbers land on a tie: 2 gives k = 2, t = 0, but 3 gives k = 2, t = 1.
    const float k = std::nearbyint(x - 0.5f);
    return std::ldexp(polynomialExp2(x - k), static_cast<int>(std::clamp(k, -200.f, 200.f)));
}

float decibelGain(float db) noexcept
{
    // Written as a negated test so that NaN also gives 0.
    if (!(db >= -120.f)) return 0.f;
    return fastExp2(0.16562499f * std::min(db, 600.f));
}

float readTableLfo(const float* table, float& phase, float increment) noexcept
{
    constexpr float kSize = static_cast<float>(kLfoTableSize);
    phase -= kSize * std::floor(phase / kSize);
    // A tiny negative phase can round to exactly 2048 when folded; entry 2047 is then read with
    // fraction 1, which yields entry 0 through the mask.
    const int32_t at = std::clamp(static_cast<int32_t>(phase), 0, kLfoTableSize - 1);
    const float value = table[at] + (table[(at + 1) & (kLfoTableSize - 1)] - table[at]) * (phase - float(at));
    phase += increment;
    if (phase >= kSize) phase -= kSize;
    return value;
}

void Ramp::setTarget(float newTarget, int32_t count) noexcept
{
    target = newTarget;
    if (count <= 0 || newTarget == value)
    {
        jump(newTarget);
        return;
    }
    step = (newTarget - value) / static_cast<float>(count);
    if (step == 0.f || newTarget + step == newTarget || !std::isfinite(step)) jump(newTarget);
}

void SvfCoefficients::set(float newG, float newK) noexcept
{
    g = newG;
    k = newK;
    a1 = 1.f / (1.f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

float SvfCoefficients::prewarp(float hz, float rate) noexcept
{
    if (!(rate > 0.f)) return 0.f;
    // tan grows without bound towards half the rate; at 0.49 rate g is about 31.8.
    const float f = std::clamp(finiteOr(hz, 0.f), 0.f, 0.49f * rate);
    return std::tan(std::numbers::pi_v<float> * f / rate);
}

} // namespace Quenta3_EffectFrame

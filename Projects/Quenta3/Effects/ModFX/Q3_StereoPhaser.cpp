/*
 * Sweeps a chain of allpass stages per side and blends the result with the input. process converts
 * the raw values in place, loads the LFO ramps and picks the chain for the current order;
 * processStages then computes a fresh coefficient per side and sample and hands it to
 * phaserSample, which solves the feedback loop and updates the states. A chain's rate is taken
 * over by the first block after attach or reset, so a changed sample rate needs attach before
 * process.
 */
#include "Effects/ModFX/Q3_StereoPhaser.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

using namespace Quenta3_StereoEffect;

namespace
{

// Non-finite input takes the low end, which also keeps the integer casts in prepareParameters
// within their tables.
float phaserUnit(float v, float low, float high) noexcept
{
    return std::clamp(std::isfinite(v) ? v : low, low, high);
}

// One sample through the chain at coefficient g with feedback P: returns the chain output y and
// advances the states with u = x - P y.
float phaserSample(float* states, int32_t stages, float g, float p, float x) noexcept
{
    // The first pass only reads the states. A stage maps a to alpha a - 2 s inv, so the loop
    // gathers the product of the alphas and the part b owed to the states. At g = 1 alpha is 0 and
    // the chain output is just minus the last state.
    const float inv = 1.f / (1.f + g);
    const float alpha = (1.f - g) * inv;
    float alphaN = 1.f, b = 0.f;
    for (int32_t i = 0; i < stages; ++i)
    {
        b = alpha * b - 2.f * states[i] * inv;
        alphaN *= alpha;
    }
    // The stage count is even, so alphaN lies between 0 and 1; with p = -0.9 the divisor stays at
    // 0.1 or more.
    const float y = (alphaN * x + b) / (1.f + p * alphaN);
    // The second pass drives the stages with the solved input and moves each state on; what leaves
    // the last stage equals y up to rounding.
    float a = x - p * y;
    for (int32_t i = 0; i < stages; ++i)
    {
        const float v = (g * a + states[i]) * inv;
        states[i] = 2.f * v - states[i];
        a -= 2.f * v;
    }
    return a;
}

} // namespace

void Q3_StereoPhaser::Chain::clear() noexcept
{
    for (auto& side : states)
        std::fill(side, side + kMaxStages, 0.f);
}

uint32_t Q3_StereoPhaser::stateBits() const noexcept
{
    uint32_t bits = 0;
    for (const Chain& c : mChains)
        for (const auto& side : c.states)
            for (float x : side)
                bits |= std::bit_cast<uint32_t>(x);
    return bits;
}

void Q3_StereoPhaser::clearChains() noexcept
{
    for (Chain& c : mChains)
        c.clear();
}

Q3_StereoPhaser::Q3_StereoPhaser(Q3_StereoEffectState* state) noexcept : mState(state)
{
}

void Q3_StereoPhaser::reset() noexcept
{
    for (Chain& c : mChains)
        c.clear();
    mState->clearSlotRamps();
    mFirstBlock = true;
}

// Centre 566 Hz, l = 1 and depth 0.6 octaves give 857 Hz. The 0.3 limit holds the tangent in
// processStages to about 1.38, well away from its pole at half the rate.
float Q3_StereoPhaser::corner(float centreHz, float l, float depth, float sampleRate) noexcept
{
    return std::min(centreHz * std::exp2(l * depth), 0.3f * sampleRate);
}

void Q3_StereoPhaser::prepareParameters() noexcept
{
    static constexpr float kPhaserVoiceCounts[6] = {2.f, 3.f, 4.f, 5.f, 10.f, 16.f};
    float* v = mState->values;
    const float f = phaserUnit(v[kFrequency], 0.f, 100.f) / 100.f;
    // Exponential from 80 to 4000 Hz; a setting of 50 gives 80 * sqrt(50) = 566 Hz.
    v[kFrequency] = 80.f * std::pow(50.f, f);
    // Full depth shrinks from 3 octaves at the lowest centre to 1 at the highest.
    v[kDepth] = phaserUnit(v[kDepth], 0.f, 100.f) / 100.f * (3.f - 2.f * f);
    v[kRate] = static_cast<float>(std::exp2(double(phaserUnit(v[kRate], -5.f, 5.f))));
    v[kPhaseOffset] = std::clamp(phaserUnit(v[kPhaseOffset], 0.f, 100.f) / 100.f / 2.5f, 0.f, 0.4f);
    v[kFeedback] = 0.9f * phaserUnit(v[kFeedback], 0.f, 100.f) / 100.f;
    v[kVoices] = kPhaserVoiceCounts[static_cast<int32_t>(phaserUnit(v[kVoices], 0.f, 5.f))];
    v[kInvertFeedback] = 0.f;
    v[kOrder] = float(static_cast<int32_t>(phaserUnit(v[kOrder], 0.f, 5.f)));
    v[kShape] = phaserUnit(v[kShape], 0.f, 100.f) / 100.f;
}

void Q3_StereoPhaser::process(const float* inL, const float* inR, float* outL, float* outR,
                              int32_t n) noexcept
{
    Q3_StereoEffectState& s = *mState;
    n = std::clamp(n, 0, kMaxBlock);
    const float sr = s.sampleRate();
    if (mFirstBlock && sr > 0.f)
    {
        for (Chain& c : mChains)
        {
            c.rate = sr;
            c.clear();
        }
        mFirstBlock = false;
    }
    prepareParameters();
    s.lfos.setAll(n, sr, s.baseFrequency());
    const float offset = s.values[kPhaseOffset];
    float first = 0.f;
    for (int32_t j = 0; j < Q3_LfoBank::kSlots; ++j)
    {
        const float value = s.lfos.readSlot(j, (j & 1) ? offset : 0.f, s.values[kShape]);
        if (j == 0) first = value;
        // Without an offset every slot gets slot 0's value, so both sides sweep in exact unison.
        s.slots[j].set(offset == 0.f ? first : value, n);
    }
    const int32_t order = static_cast<int32_t>(s.values[kOrder]);
    // Order 3 selects chain 3 with 4 * 3 + 4 = 16 stages; the other chains keep their states.
    processStages(mChains[order], 4 * order + 4, inL, inR, outL, outR, n);
    for (int32_t i = 0; i < n; ++i)
    {
        outL[i] *= 1.001f;
        outR[i] *= 1.001f;
    }
}

void Q3_StereoPhaser::processStages(Chain& chain, int32_t stages, const float* inL, const float* inR,
                                    float* outL, float* outR, int32_t n) noexcept
{
    Q3_StereoEffectState& s = *mState;
    const float k = std::clamp(s.values[kFeedback], -0.99f, 0.99f);
    const float p = -k;
    const float centre = s.values[kFrequency], depth = s.values[kDepth];
    const float pi = std::numbers::pi_v<float>;
    for (int32_t i = 0; i < n; ++i)
    {
        const float gl = std::tan(pi * corner(centre, s.slots[0].advance(), depth, chain.rate) / chain.rate);
        const float gr = std::tan(pi * corner(centre, s.slots[1].advance(), depth, chain.rate) / chain.rate);
        const float m = s.mix.advance();
        // Both inputs are read before either output is written, so input and output may be the
        // same buffers.
        const float xl = inL[i], xr = inR[i];
        const float yl = phaserSample(chain.states[0], stages, gl, p, xl);
        const float yr = phaserSample(chain.states[1], stages, gr, p, xr);
        // Where the chain inverts the signal, y = -x / (1 - p). The factor 1 - p restores it to
        // -x, so at m = 0.5 the notch cancels fully at any feedback.
        outL[i] = xl * (1.f - m) + (1.f - p) * m * yl;
        outR[i] = xr * (1.f - m) + (1.f - p) * m * yr;
    }
}

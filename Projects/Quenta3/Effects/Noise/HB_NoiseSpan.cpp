/*
 * Converts parameters and modulation into the gains, envelope and filter coefficients of one span,
 * and seeds the random state of a voice. A SpanFrame lives for a single span; whatever must
 * survive it, such as phase, gains and filter memories, sits in VoiceNoise. setUp has to fill the
 * voice's rows and random words before the first span. Then begin prepares the span, next is
 * called once per internal sample, and end closes it if begin returned true. The reset flag is
 * read by begin and cleared by end.
 */
#include "Effects/Noise/HB_NoiseSpan.h"

#include "Effects/Frame/Quenta3_VoiceSeeds.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Voices/Midi/HB_BreakpointCurvePair.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

using namespace Quenta3_EffectFrame;

namespace HB_Noise
{

namespace
{

constexpr float kTwoPi = 2.f * std::numbers::pi_v<float>;
constexpr float kSingleStep = 0.000107292777f; // a Single shape's phase step per internal sample

// The exponent word picks the range: 0x3F800000 gives [1, 2) and 0x40000000 gives [2, 4), with no
// division.
float fromMantissa(uint32_t word, uint32_t exponent) noexcept
{
    return std::bit_cast<float>(exponent | (word & 0x7FFFFFu));
}

// Starts at 1 and reaches 0 at x = 1 / (1 - e); at e = 1 it stays at 1. With e 0.5 and its decay
// of 100, x = 0.1 gives 0.95 / 6, about 0.16.
float hitShape(float x, float e, float decay) noexcept
{
    return std::max(0.f, (1.f - (1.f - e) * x) / (1.f + decay * (1.f - e) * x));
}

// The factor 16 sets the peak at y = 0.5 to exactly 1; y = 0.25 gives 0.5625.
float bump(double y) noexcept
{
    return y >= 0.0 && y <= 1.0 ? static_cast<float>(16.0 * y * y * (1.0 - y) * (1.0 - y)) : 0.f;
}

} // namespace

float noiseExp2(float x) noexcept
{
    return fastExp2Nearest(x);
}

float rateHz(float value) noexcept
{
    // Value 50, which also replaces a non-finite input, gives about 5.15 Hz.
    return 110.f * noiseExp2((0.8f * finiteOr(value, 50.f) - 24.f - 69.f) / 12.f);
}

int32_t rateFactorExponent(float rate) noexcept
{
    // Written as a negation so that NaN is caught along with zero and negative rates. 96000 gives
    // -1 and 44100 gives 0.
    if (!(rate > 0.f)) return 0;
    return std::clamp(static_cast<int32_t>(std::lround(std::log2(48000.f / rate))), -4, 3);
}

float onePoleCoefficient(float note, float period) noexcept
{
    const float f = 110.f * noiseExp2((note - 69.f) / 12.f);
    const float cw = std::cos(kTwoPi * f * period);
    const float b = 2.f - cw;
    // The root of a^2 - 2 b a + 1 = 0 that lies within 0..1, which puts the half-power point at f.
    // A quarter of the rate gives cw 0, b 2 and a1 about 0.268.
    return b - std::sqrt(b * b - 1.f);
}

float lcgUnit(uint32_t& x) noexcept
{
    // lcgJump repeats this multiplier and increment; if they differ, its result no longer matches
    // n single steps.
    x = 1664525u * x + 1013904223u;
    return fromMantissa(x, 0x40000000u) - 3.f;
}

float lcgOnePlus(uint32_t& x) noexcept
{
    x = 1664525u * x + 1013904223u;
    return fromMantissa(x, 0x3F800000u);
}

uint32_t lcgJump(uint32_t x, uint64_t n) noexcept
{
    // compose x -> m x + c with itself by squaring
    uint32_t m = 1664525u, c = 1013904223u, accM = 1u, accC = 0u;
    // Each set bit of n adds its power-of-two step to the accumulated one: n = 3 joins one step
    // and two steps. Unsigned wrap-around is the generator's modulus.
    for (; n > 0; n >>= 1)
    {
        if (n & 1u)
        {
            accM *= m;
            accC = accC * m + c;
        }
        // c must be updated before m, as it needs the multiplier not yet squared.
        c = c * m + c;
        m *= m;
    }
    return accM * x + accC;
}

void ColourRandom::seed(int32_t voice) noexcept
{
    const uint64_t jump = static_cast<uint64_t>(std::max(voice, 0)) << 24;
    whiteA = lcgJump(2222222u, jump);
    whiteB = lcgJump(7654321u, jump);
    // Equal start words are still separate states, each advancing only as its own colour draws.
    pink = crackles = staticA = velvetSign = greyA = green = whiteA;
    staticB = velvetInterval = greyB = whiteB;
}

void EqualiserState::clear() noexcept
{
    for (int32_t s = 0; s < 2; ++s)
    {
        left[s].clear();
        right[s].clear();
    }
}

float EqualiserState::magnitude() const noexcept
{
    return std::fabs(left[0].ic1) + std::fabs(left[1].ic1) + std::fabs(right[0].ic1) +
           std::fabs(right[1].ic1);
}

void VoiceNoise::setUp(int32_t s) noexcept
{
    uint32_t x = Quenta3_VoiceSeeds::fixedSeed(s), w = Quenta3_VoiceSeeds::sequenceSeed(s + 1);
    auto draw = [&]
    {
        // By-reference captures make every draw advance x and w, so reordering the draws below
        // changes all later rows.
        w += 859219139u;
        x = (x ^ 574767u) + w;
        return fromMantissa(x, 0x3F800000u);
    };
    rowSumA = rowSumB = 0.f;
    for (int32_t k = 0; k < 11; ++k)
    {
        rowPeriod[k] = 2 << k;
        rowA[k] = 2.f * draw() - 3.f;
        rowB[k] = 2.f * draw() - 3.f;
        // Starts each countdown at a random point below its period, so the rows do not all redraw
        // together.
        rowCountA[k] = static_cast<int32_t>((draw() - 1.f) * float(rowPeriod[k] - 1));
        rowCountB[k] = static_cast<int32_t>((draw() - 1.f) * float(rowPeriod[k] - 1));
        rowSumA += rowA[k];
        rowSumB += rowB[k];
    }
    word1 = Quenta3_VoiceSeeds::sequenceSeed(s + 2);
    word2 = Quenta3_VoiceSeeds::sequenceSeed(s + 3);
    envelopeRandom = Quenta3_VoiceSeeds::sequenceSeed(s + 4);
    random.seed(s);
}

float modulation(const globalData* g, int32_t source, int32_t index) noexcept
{
    // Source 0 means no modulation, as do negative and too large numbers.
    if (!g || !g->modSignals || source <= 0 || source >= g->modSignalCount) return 0.f;
    return finiteOr(g->modSignals[source][std::clamp(index, 0, 15)], 0.f);
}

float lambda1(const SpanArgs& a, int32_t group) noexcept
{
    const int32_t at = a.firstValue + 4 * group + 3;
    // A non-finite result becomes 1, which opens Filter 1 fully; lambda2 falls back to 0, the
    // lowest Filter 2 setting. Neither is clamped here, so callers limit the range.
    return finiteOr(a.p->f1Depth * 0.01f * modulation(a.g, a.p->f1Source, at) + a.p->f1 * 0.01f, 1.f);
}

float lambda2(const SpanArgs& a, int32_t group) noexcept
{
    const int32_t at = a.firstValue + 4 * group + 3;
    return finiteOr(a.p->f2Depth * 0.01f * modulation(a.g, a.p->f2Source, at) + a.p->f2 * 0.01f, 0.f);
}

void StandardFilters::set(const SpanArgs& a, int32_t group) noexcept
{
    const float note = std::clamp(lambda1(a, group) * 132.f + 28.f, 28.f, 160.f);
    a1 = onePoleCoefficient(note, a.l);
    if (note > 150.f) a1 *= 1.f - std::min((note - 150.f) * 0.1f, 1.f); // fully open at note 160
    const float b = lambda2(a, group) * 180.f + 24.f;
    const float f2 = b > 24.f ? 110.f * noiseExp2((std::min(b, 204.f) - 69.f) / 12.f) : 110.f * 0.07432544f;
    const float w = kTwoPi * f2;
    const float q = 1.f / (2.f * a.h + w);
    cHp = 2.f * a.h * q;
    // When w exceeds 2 h this turns negative but stays above -1, so the high-pass remains stable.
    aHp = (2.f * a.h - w) * q;
}

bool SpanFrame::begin(VoiceNoise& v, const SpanArgs& a, int32_t type, float K) noexcept
{
    const Data& p = *a.p;
    const int32_t m = a.modIndex;
    shape = std::clamp(p.shape, 0, kNumShapes - 1);
    samples = static_cast<int32_t>(float(a.n) * a.factor);
    float d = finiteOr((modulation(a.g, p.durationSource, m) * p.durationDepth + p.duration) * 0.01f, 0.f);
    // Bumps divide by the duration and so need it above zero; the other shapes may use 0.
    if (shape == kMultiBump || shape == kMultiPulse || shape == kSingleBump || shape == kSinglePulse)
    {
        d = 0.9999f * d + 0.0001f;
        duration = d > 0.0001f ? std::min(d, 1.f) : 0.0001f;
    }
    else
        duration = d > 0.f ? std::min(d, 1.f) : 0.f;
    const float e = duration;

    const float centre =
        finiteOr(p.pan * 0.005f + 0.5f + p.panDepth * 0.01f * modulation(a.g, p.panSource, m), 0.5f);
    const float w = finiteOr(p.width * 0.005f, 0.f);
    // Source A sits left of the centre and B right of it: pan 0 with width 100 gives 0.001 and
    // 0.999. The square roots below keep each source's power constant across the pan.
    const float pA = std::clamp(centre - w, 0.001f, 0.999f), pB = std::clamp(centre + w, 0.001f, 0.999f);
    const float vol = std::clamp(
        finiteOr(p.volume * 0.01f + p.volumeDepth * 0.01f * modulation(a.g, p.volumeSource, m), 0.f), 0.f,
        2.f);
    float c = 1.f;
    // Short hits and rises are boosted: 5.01 at e = 0, 1.41 at 0.5, where both branches meet, and
    // 1 at e = 1.
    if (shape == kMultiHit || shape == kMultiRise || shape == kSingleHit || shape == kSingleRise)
        c = e <= 0.5f ? 5.01f - 2.f * 3.6000004f * e : 1.41f - 2.f * 0.40999997f * (e - 0.5f);
    const float level = vol * c * K;
    targets[0] = level * std::sqrt(1.f - pA);
    targets[1] = level * std::sqrt(pA);
    targets[2] = level * std::sqrt(1.f - pB);
    targets[3] = level * std::sqrt(pB);
    hitDecay = std::pow(10.f, 4.f * (1.f - e));

    // A reset jumps to the targets without a ramp and looks up the zone gain, which then holds
    // until the next reset.
    if (v.reset)
    {
        std::copy(targets, targets + 4, v.gains);
        std::fill(v.memory, v.memory + 8, 0.f);
        if (type == kDigital || type == kLowBit) v.clockPhase = 0.f;
        if (type == kGrey) v.grey.clear();
        if (type == kGreen) v.green.clear();
        const BreakpointCurvePair zones{p.zones[0], p.zones[1], p.zones[2], p.zones[3]};
        const uint32_t note = static_cast<uint32_t>(std::clamp(a.note, 0, 127));
        const uint32_t velocity = static_cast<uint32_t>(std::clamp(a.velocity, 0, 127));
        // a level byte beyond 127 (a damaged record) counts as full level
        v.zoneGain = std::clamp(finiteOr(evalBreakpointCurvePair(zones, &note, &velocity), 0.f), 0.f, 1.f);
        std::fill(steps, steps + 4, 0.f);
    }
    else
        for (int32_t k = 0; k < 4; ++k)
            steps[k] = samples > 0 ? (targets[k] - v.gains[k]) / float(samples) : 0.f;
    if (v.retrigger)
    {
        v.retrigger = false;
        v.gate = true;
        v.phase = 0.f;
        v.period = 1.f;
        v.jitterOffset = 0.f;
    }
    float sum = 0.f;
    for (int32_t k = 0; k < 4; ++k)
    {
        // Gains are kept between spans without the zone gain, so it is applied afresh here to
        // gains and steps alike.
        v.gains[k] *= v.zoneGain;
        steps[k] *= v.zoneGain;
        sum += v.gains[k] + steps[k];
    }
    // Grey counts as audible while its equaliser still rings, even with all gains at zero.
    const bool silent = type == kGrey ? sum + v.grey.magnitude() <= 1e-20f : !(sum > 0.f);
    if (silent || samples < 16 * a.factor)
    {
        std::fill(a.left, a.left + std::max(samples, 0), 0.f);
        std::fill(a.right, a.right + std::max(samples, 0), 0.f);
        if (silent && type == kGreen) v.green.clear();
        for (int32_t k = 0; k < 4; ++k)
            v.gains[k] = silent ? targets[k] : v.gains[k] / std::max(v.zoneGain, 1e-30f);
        return false;
    }
    jitter = std::clamp(
        finiteOr(p.jitter * 0.01f + p.jitterDepth * 0.01f * modulation(a.g, p.jitterSource, m), 0.f), 0.f,
        1.f);
    const double rateSemis =
        100.0 * (0.01 * double(p.rateDepth) * modulation(a.g, p.rateSource, m) + 0.8 * 0.01 * double(p.rate));
    const float f = 110.f * noiseExp2((finiteOr(static_cast<float>(rateSemis), 40.f) - 24.f - 69.f) / 12.f);
    // Capping the frequency at the internal rate limits the phase to one cycle per sample.
    envStep = std::min(std::max(f, 0.f), a.h) * a.l;
    return true;
}

void SpanFrame::end(VoiceNoise& v) const noexcept
{
    // Replaces the ramped gains with the exact targets, which removes both rounding drift and the
    // zone gain.
    std::copy(targets, targets + 4, v.gains);
    v.reset = false;
}

float SpanFrame::next(VoiceNoise& v) noexcept
{
    const float e = duration;
    // Depends on the enum order: Constant and the Multi shapes come first and repeat, while Single
    // shapes run on without a wrap.
    if (shape <= kMultiPulse && v.phase > v.period)
    {
        v.envelopeRandom = 1664525u * v.envelopeRandom + 1013904223u;
        const float u = fromMantissa(v.envelopeRandom, 0x40000000u) - 3.f - 0.5f;
        v.phase -= v.period;
        // Taking off the previous offset stops jitter from piling up: offsets 0.2 then -0.1 give
        // periods 1.2 and 0.7, ending at 1.9, which is 2 - 0.1.
        v.period = 1.f + u * jitter - v.jitterOffset;
        v.jitterOffset = u * jitter;
    }
    const float phase = v.phase, period = v.period;
    float value = 0.f;
    switch (shape)
    {
    case kConstant:
        value = 1.f;
        break;
    case kMultiHit:
    case kSingleHit:
        value = hitShape(phase, e, hitDecay);
        break;
    case kMultiRise:
        value = hitShape(std::max(0.f, period - phase), e, hitDecay);
        break;
    case kMultiBump:
    {
        // Below e = 0.5 the bump fills the first 2 e of the period. Above it the curve flattens: e
        // = 0.75 sweeps y from 0.25 to 0.75, so the value stays at 0.5625 or more.
        const double y = 2.0 * e < 1.0 ? double(phase) / period / (2.0 * e)
                                       : (2.0 - 2.0 * e) * (double(phase) / period - 0.5) + 0.5;
        value = bump(y);
        break;
    }
    case kMultiPulse:
    case kSinglePulse:
        value = phase < period * e ? 1.f : 0.f;
        break;
    case kSingleRise:
    {
        const float y = (16.f * (1.f - e) * (1.f - e) + 0.01f) * phase / period;
        // The square climbs to 1 and then drops to 0: at e = 0.5 that happens at a phase of about
        // 0.25.
        value = y * y <= 1.f ? y * y : 0.f;
        break;
    }
    default: // kSingleBump
        value = bump(double(phase) / period / (2.0 * e));
        break;
    }
    // Single shapes ignore the rate; one unit of phase takes about 9320 internal samples.
    v.phase += shape <= kMultiPulse ? envStep : kSingleStep;
    for (int32_t k = 0; k < 4; ++k)
        v.gains[k] += steps[k];
    // Phase and gains move on even while the gate is closed; only the output is held at 0.
    return v.gate ? value : 0.f;
}

} // namespace HB_Noise

// The nine colours of the noise module on the span frame of HB_NoiseSpan.cpp. Each colour is a
// small struct: its gain constant, its per-group coefficients, its two sources for one internal
// sample and, for Grey and Green, an equaliser over the finished span. run<Colour> drives one.

#include "Effects/Noise/HB_NoiseSpan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

using namespace Quenta3_EffectFrame;

namespace HB_Noise
{

namespace
{

constexpr float kPi = std::numbers::pi_v<float>;

// Modulation values come four to a 16-sample group, and the + 3 takes the last of them: group 2
// with firstValue 4 reads index 15.
float group(const SpanArgs& a, int32_t i, int32_t source) noexcept
{
    return modulation(a.g, source, a.firstValue + 4 * i + 3);
}

// XOR-Weyl draw in [-1, 1) on the voice's two words (state, counter)
float weylUnit(VoiceNoise& v) noexcept
{
    // The counter's step is odd, so it passes through all 2^32 values before it repeats; the state
    // then mixes it in by XOR and addition.
    v.word2 += 435395u;
    v.word1 = (v.word1 ^ 574767u) + v.word2;
    uint32_t x = v.word1;
    // The low 23 bits under the exponent of 2.0 form a float in [2, 4): mantissa 0 reads 2.0 and
    // returns -1, mantissa 0x400000 reads 3.0 and returns 0.
    x = 0x40000000u | (x & 0x7FFFFFu);
    return std::bit_cast<float>(x) - 3.f;
}

// The weights a1 and 1 - a1 add up to 1, so a steady input keeps its level; an a1 of 0 passes x
// straight through.
float lowPass(float& state, float x, float a1) noexcept
{
    state = a1 * state + (1.f - a1) * x;
    return state;
}

// Pink rows 1..10 of one source, then its new sample before the envelope.
float pinkSource(VoiceNoise& v, int32_t* counts, float* rows, float& sum, uint32_t& x) noexcept
{
    // setUp gives row k the period 2 << k, so row 1 changes every 4th sample and row 10 every
    // 2048th. Both sources draw from the same x, so the order of the rows, and of A before B,
    // fixes the sequence.
    for (int32_t k = 1; k <= 10; ++k)
        if (--counts[k] <= 0)
        {
            const float value = (lcgOnePlus(x) - 1.5f) * 0.5f;
            // The running sum takes just the row's change, which saves adding up the rows for each
            // sample. It stays right only while row and sum are written together.
            sum += value - rows[k];
            rows[k] = value;
            counts[k] = v.rowPeriod[k];
        }
    return (lcgOnePlus(x) - 1.5f) * 0.5f + sum;
}

// Set-up shared by Digital and Low Bit: step is the clock's advance in cycles per internal sample,
// threshold the bar that the size of a cubed draw must reach. Raising the threshold thins out the
// hits.
struct ClockAndDensity
{
    float step{0.f}, threshold{0.f};
    void set(const SpanArgs& a, int32_t i) noexcept
    {
        const float note = std::clamp(60.f + 100.f * lambda1(a, i), 24.f, 160.f);
        // Note 69 stands for 110 Hz here, so at an internal rate of 48000 it gives a step of about
        // 0.0023.
        step = 110.f * noiseExp2((note - 69.f) / 12.f) * a.l;
        // A raised cosine maps lambda2 0, 0.5 and 1 to p 0, 0.5 and 1, hence to thresholds 0,
        // about 0.42 and 1. The cosine is bounded, so p stays within 0..1 for negative lambda2 too
        // and pow gets no negative base.
        const float p = 0.5f - 0.5f * std::cos(std::min(lambda2(a, i), 1.f) * kPi);
        threshold = std::pow(p, 2.f - 1.5f * p);
    }
};

// Shows the interface run expects of a colour: group before the samples of each 16-sample group,
// sample once per internal sample, after once on the finished span. A colour with nothing to do at
// the end still needs an empty after.
struct White
{
    static constexpr float kGain = 0.601040781f;
    StandardFilters f;
    void group(VoiceNoise&, const SpanArgs& a, int32_t i) noexcept { f.set(a, i); }
    void sample(VoiceNoise& v, float env, float& A, float& B) noexcept
    {
        // Source A keeps its low-pass, previous low-pass and high-pass output in m[4], m[0] and
        // m[1], source B in m[6], m[2] and m[3]. Swapping an index would mix the two histories.
        float* m = v.memory;
        A = f.process(lcgUnit(v.random.whiteA) * env, m[4], m[0], m[1]);
        B = f.process(lcgUnit(v.random.whiteB) * env, m[6], m[2], m[3]);
    }
    void after(VoiceNoise&, const SpanArgs&, int32_t) noexcept {}
};

struct Pink
{
    static constexpr float kGain = 0.395979792f;
    StandardFilters f;
    void group(VoiceNoise&, const SpanArgs& a, int32_t i) noexcept { f.set(a, i); }
    void sample(VoiceNoise& v, float env, float& A, float& B) noexcept
    {
        uint32_t& x = v.random.pink;
        float* m = v.memory;
        A = f.process(pinkSource(v, v.rowCountA, v.rowA, v.rowSumA, x) * env, m[4], m[0], m[1]);
        B = f.process(pinkSource(v, v.rowCountB, v.rowB, v.rowSumB, x) * env, m[6], m[2], m[3]);
    }
    void after(VoiceNoise&, const SpanArgs&, int32_t) noexcept {}
};

struct Digital
{
    static constexpr float kGain = 0.353553385f;
    ClockAndDensity clock;
    void group(VoiceNoise&, const SpanArgs& a, int32_t i) noexcept { clock.set(a, i); }
    void sample(VoiceNoise& v, float env, float& A, float& B) noexcept
    {
        const float uA = weylUnit(v);
        // Cubing crowds the draws towards 0: a threshold of 0.125 needs |u| of at least 0.5, so
        // about half the samples toggle. A level of exactly 0 toggles to 1.
        if (std::fabs(uA * uA * uA) >= clock.threshold) v.levelA = v.levelA > 0.f ? -1.f : 1.f;
        const float uB = weylUnit(v);
        if (std::fabs(uB * uB * uB) >= clock.threshold) v.levelB = v.levelB > 0.f ? -1.f : 1.f;
        v.clockPhase += clock.step;
        if (v.clockPhase > 1.f)
        {
            // Taking off 1 instead of zeroing keeps the overshoot, so the clock holds its average
            // frequency.
            v.clockPhase -= 1.f;
            v.levelA *= 1e-9f; // nearly 0, keeping the sign the next toggle reads
            v.levelB *= 1e-9f;
        }
        A = v.levelA * env;
        B = v.levelB * env;
    }
    void after(VoiceNoise&, const SpanArgs&, int32_t) noexcept {}
};

struct LowBit
{
    static constexpr float kGain = 0.353553385f;
    ClockAndDensity clock;
    void group(VoiceNoise&, const SpanArgs& a, int32_t i) noexcept { clock.set(a, i); }
    void sample(VoiceNoise& v, float env, float& A, float& B) noexcept
    {
        const float uA = weylUnit(v), cA = uA * uA * uA;
        // The first hit within a clock cycle raises the level, and it then holds until the wrap;
        // later hits in that cycle change nothing.
        if (std::fabs(cA) >= clock.threshold && v.levelA <= 0.f) v.levelA = 1.f;
        const float uB = weylUnit(v), cB = uB * uB * uB;
        if (std::fabs(cB) >= clock.threshold && v.levelB <= 0.f) v.levelB = 1.f;
        v.clockPhase += clock.step;
        if (v.clockPhase > 1.f)
        {
            v.clockPhase -= 1.f;
            v.levelA = v.levelB = 0.f;
            // Polarity is redrawn at the wrap alone, so a pulse keeps one sign for its whole
            // cycle. It is the lowest bit of the scaled cube: 0.3 gives 307, which is odd, hence
            // +1.
            v.lowBitSignA = (static_cast<int32_t>(1024.f * cA) & 1) ? 1.f : -1.f;
            v.lowBitSignB = (static_cast<int32_t>(1024.f * cB) & 1) ? 1.f : -1.f;
            // The wrap sample itself is silent, which leaves a gap between the pulses of
            // neighbouring cycles.
            A = B = 0.f;
            return;
        }
        A = v.levelA * v.lowBitSignA * env;
        B = v.levelB * v.lowBitSignB * env;
    }
    void after(VoiceNoise&, const SpanArgs&, int32_t) noexcept {}
};

struct Crackles
{
    static constexpr float kGain = 1.41421354f;
    float a1{0.f}, threshold{0.f}, scale{1.f};
    void group(VoiceNoise&, const SpanArgs& a, int32_t i) noexcept
    {
        const float note = std::clamp(40.f + 120.f * lambda1(a, i), 24.f, 160.f);
        a1 = onePoleCoefficient(note, a.l);
        // Fades the low-pass out over the top ten notes: a1 is halved at note 155 and 0 at note
        // 160, where the input passes unfiltered.
        if (note > 150.f) a1 *= 1.f - std::min((note - 150.f) * 0.1f, 1.f);
        const float open = 1.f - std::min(lambda2(a, i), 1.f);
        // Cubing the opening makes the bar rise fast: lambda2 0.5 already gives 0.875, and 1 gives
        // 1.
        threshold = 1.f - open * open * open;
        // Brings the few draws that pass a high bar back up in level. The 1.001 keeps the divisor
        // above zero at threshold 1, where scale is about 1000.
        scale = 1.f / (1.001f - threshold);
    }
    void sample(VoiceNoise& v, float env, float& A, float& B) noexcept
    {
        const float u = lcgUnit(v.random.crackles), c = u * u * u;
        float a = 0.f, b = 0.f;
        if (std::fabs(c) >= threshold)
        {
            const float p = lcgOnePlus(v.random.crackles) - 1.f;
            // Measuring from the threshold lets a crackle start at zero height: with threshold
            // 0.875 and c 0.9375, k is about 0.465 times env. The extra draw p splits k between
            // the sources so that a + b equals k.
            const float k = c * env * (std::fabs(c) - threshold) * scale;
            a = p * k;
            b = (1.f - p) * k;
        }
        // Runs on samples without a crackle too, since the filter has to decay between impulses.
        A = lowPass(v.memory[4], a, a1);
        B = lowPass(v.memory[6], b, a1);
    }
    void after(VoiceNoise&, const SpanArgs&, int32_t) noexcept {}
};

struct Static
{
    static constexpr float kGain = 0.466690481f;
    float a1{0.f}, scale{1.f}, alpha{0.f}, beta{1.f}, gamma{0.f};
    void group(VoiceNoise&, const SpanArgs& a, int32_t i) noexcept
    {
        const float l1 = lambda1(a, i), l2 = lambda2(a, i);
        a1 = onePoleCoefficient(l1 > 0.f ? 40.f + 120.f * std::min(l1, 1.f) : 40.f, a.l);
        // Makes up for the level a noise source loses as the low-pass closes and a1 nears 1.
        scale = 1.f / std::sqrt(1.f - a1);
        const double d = l2 > 0.f ? 1.0 - std::min(l2, 1.f) : 1.0;
        const double q = d * d * d;
        // These three shape a reciprocal of the draw. At lambda2 0 the output before env runs from
        // about 0.09 at |u| = 1 to about 3 near u = 0; at lambda2 1 from 0.00004 to about 6.7, so
        // rare spikes stand over near silence.
        alpha = static_cast<float>(0.03 * q + 0.000006);
        beta = 1.f - alpha;
        gamma = static_cast<float>(0.029966 * 3.0 * q + 0.00004);
    }
    float source(float u, float env, float& lp, float& previous, float& y) const noexcept
    {
        // Because beta is 1 - alpha, the divisor's size runs from alpha to 1, and the constant
        // part of alpha keeps it off zero.
        const float x = gamma / ((u > 0.f ? 1.f : -1.f) * (beta * std::fabs(u) + alpha)) * env;
        // The old low-pass value must be saved before the next line replaces it, as the DC blocker
        // works on their difference.
        previous = lp;
        lp = a1 * lp + (1.f - a1) * x;
        y = static_cast<float>(0.999 * double(y)) + (lp - previous); // fixed DC blocker
        return y * scale;
    }
    void sample(VoiceNoise& v, float env, float& A, float& B) noexcept
    {
        float* m = v.memory;
        A = source(lcgUnit(v.random.staticA), env, m[4], m[0], m[1]);
        B = source(lcgUnit(v.random.staticB), env, m[6], m[2], m[3]);
    }
    void after(VoiceNoise&, const SpanArgs&, int32_t) noexcept {}
};

struct Velvet
{
    static constexpr float kGain = 0.601040781f;
    float a1{0.f}, scale{1.f};
    uint32_t interval{1};
    void group(VoiceNoise& v, const SpanArgs& a, int32_t i) noexcept
    {
        const float note = std::clamp(12.f + 148.f * lambda1(a, i), 12.f, 160.f);
        a1 = onePoleCoefficient(note, a.l);
        scale = 1.f / std::sqrt(1.f - a1);
        // Unlike lambda2, a larger f2 lowers q while positive modulation with positive depth
        // raises it. The namespace is spelled out because the member group hides the free
        // function.
        const float q = finiteOr(
            1.f - a.p->f2 * 0.01f + 0.01f * a.p->f2Depth * HB_Noise::group(a, i, a.p->f2Source), 1.f);
        const float b = q > 0.f ? 160.f * std::min(q, 1.f) : 0.f;
        const float f = 110.f * noiseExp2((b - 69.f) / 12.f);
        // A countdown averages half the interval, so 2 h / f makes it average h / f samples. With
        // q at 1 and h at 48000, f is about 21100 Hz and the interval 4.
        interval = static_cast<uint32_t>(std::max(1.f, std::floor(2.f * a.h / f)));
        // Both words may still hold a seed, another colour's state or a countdown from a longer
        // interval. Reducing them here avoids a very long wait for the next impulse.
        if (v.word1 > interval) v.word1 %= interval;
        if (v.word2 > interval) v.word2 %= interval;
    }
    float impulse(VoiceNoise& v, uint32_t& countdown) const noexcept
    {
        uint32_t& sign = v.random.velvetSign;
        sign = 1664525u * sign + 1013904223u;
        countdown = static_cast<uint32_t>(std::fabs(lcgUnit(v.random.velvetInterval)) * float(interval));
        // Sign and spacing come from separate generators; the sign is read from the top bit, which
        // has the longest cycle in such a generator.
        return (sign & 0x80000000u) ? 1.f : -1.f;
    }
    void sample(VoiceNoise& v, float env, float& A, float& B) noexcept
    {
        float a = 0.f, b = 0.f;
        if (v.word1 == 0)
            a = impulse(v, v.word1);
        else
        {
            // The B countdown stands still while A fires, so the two sources do not pulse in the
            // same sample.
            --v.word1;
            if (v.word2 == 0)
                b = impulse(v, v.word2);
            else
                --v.word2;
        }
        A = lowPass(v.memory[4], a * env, a1) * scale;
        B = lowPass(v.memory[6], b * env, a1) * scale;
    }
    void after(VoiceNoise&, const SpanArgs&, int32_t) noexcept {}
};

// The equaliser of Grey (two sections summed) and Green (one), over the span's samples in place.
void equalise(EqualiserState& s, const SvfCoefficients* sections, int32_t count, const SpanArgs& a,
              int32_t samples) noexcept
{
    for (int32_t i = 0; i < samples; ++i)
    {
        float left = 0.f, right = 0.f;
        // The sections run in parallel, each fed the same input, so the samples may be overwritten
        // only after this loop has read them for every section.
        for (int32_t k = 0; k < count; ++k)
        {
            left += s.left[k].shelf(sections[k], a.left[i]);
            right += s.right[k].shelf(sections[k], a.right[i]);
        }
        a.left[i] = left;
        a.right[i] = right;
    }
}

SvfCoefficients section(float g, float k, float m0, float m1, float m2) noexcept
{
    SvfCoefficients c;
    c.set(g, k);
    c.m0 = m0;
    c.m1 = m1;
    c.m2 = m2;
    return c;
}

// Takes filters and group from White but hides its gain, sample and after. Nothing is virtual: the
// right ones are chosen because run is instantiated with Grey itself.
struct Grey : White
{
    static constexpr float kGain = 2.51022911f;
    void sample(VoiceNoise& v, float env, float& A, float& B) noexcept
    {
        float* m = v.memory;
        A = f.process(lcgUnit(v.random.greyA) * env, m[4], m[0], m[1]);
        B = f.process(lcgUnit(v.random.greyB) * env, m[6], m[2], m[3]);
    }
    void after(VoiceNoise& v, const SpanArgs& a, int32_t samples) noexcept
    {
        // The first section sits at 20 Hz whatever the internal rate; the second follows the rate
        // at h / 2.1, about 22857 Hz at 48000.
        const SvfCoefficients sections[2] = {section(std::tan(kPi * 20.f / a.h), 2.5f, 0.f, -1.f, 15.f),
                                             section(std::tan(kPi / 2.1f), 8.333334f, 0.12f, 0.19f, -0.15f)};
        equalise(v.grey, sections, 2, a, samples);
    }
};

// Uses the same row storage as Pink but steps its own generator word.
struct Green : Pink
{
    static constexpr float kGain = 0.123704083f;
    void sample(VoiceNoise& v, float env, float& A, float& B) noexcept
    {
        uint32_t& x = v.random.green;
        float* m = v.memory;
        A = f.process(pinkSource(v, v.rowCountA, v.rowA, v.rowSumA, x) * env, m[4], m[0], m[1]);
        B = f.process(pinkSource(v, v.rowCountB, v.rowB, v.rowSumB, x) * env, m[6], m[2], m[3]);
    }
    void after(VoiceNoise& v, const SpanArgs& a, int32_t samples) noexcept
    {
        const SvfCoefficients eq = section(std::tan(kPi * 500.f / a.h), 1.f, 2.25f, 10.5f, 0.45f);
        equalise(v.green, &eq, 1, a, samples);
    }
};

template <class Colour> void run(VoiceNoise& v, const SpanArgs& a, int32_t type) noexcept
{
    SpanFrame frame;
    // On false the buffers are already zeroed, and end is skipped, so a pending reset stays
    // pending for the next span.
    if (!frame.begin(v, a, type, Colour::kGain)) return;
    Colour colour;
    // The count per group is whole for every allowed factor: 1 sample at 1/16, 128 at 8.
    const int32_t groups = a.n / 16, perGroup = static_cast<int32_t>(16.f * a.factor);
    float* left = a.left;
    float* right = a.right;
    for (int32_t i = 0; i < groups; ++i)
    {
        colour.group(v, a, i);
        for (int32_t j = 0; j < perGroup; ++j)
        {
            // next must come before the mix below, since it also moves v.gains one step along the
            // ramp.
            const float env = frame.next(v);
            float A, B;
            colour.sample(v, env, A, B);
            *left++ = v.gains[0] * A + v.gains[2] * B;
            *right++ = v.gains[1] * A + v.gains[3] * B;
        }
    }
    // The equalisers work on the mixed left and right samples, after gains and envelope, so their
    // states belong to output sides and not to sources.
    colour.after(v, a, groups * perGroup);
    frame.end(v);
}

} // namespace

void renderColour(VoiceNoise& v, const SpanArgs& a) noexcept
{
    // The corrected type is passed on to begin as well, so its resets by type match the colour
    // that is run.
    const int32_t type = a.p->type >= 0 && a.p->type < kNumTypes ? a.p->type : kWhite;
    switch (type)
    {
    case kPink:
        return run<Pink>(v, a, type);
    case kDigital:
        return run<Digital>(v, a, type);
    case kCrackles:
        return run<Crackles>(v, a, type);
    case kStatic:
        return run<Static>(v, a, type);
    case kVelvet:
        return run<Velvet>(v, a, type);
    case kGrey:
        return run<Grey>(v, a, type);
    case kGreen:
        return run<Green>(v, a, type);
    case kLowBit:
        return run<LowBit>(v, a, type);
    default:
        return run<White>(v, a, type);
    }
}

} // namespace HB_Noise

#pragma once
/* The effect module frame: what every effect voice of the product shares beyond
   HB_SimpleAudioObject and HB_AudioObjectTmpl.

   - StereoBlock: the module's stereo pair of one block in the engine's channel buffers, found
     through GetBufferChannelOffset and refused when it lies outside them.
   - findTriggerSample: where a voice-grid module's note began within its block ("Trigger" value
     exactly 1.0); FX-grid modules pass source 0 and never look.
   - Small maths the effects share: the fast power of two, the decibel form, the table LFO of the
     reverbs, the block ramp and the zero-delay state-variable section. Framework-free, testable alone. */

#include <cmath>
#include <cstdint>

class globalData;
struct circuitModule;

namespace Quenta3_EffectFrame
{

inline constexpr int32_t kTickSamples = 16;
inline constexpr int32_t kBlockTicks = 4;
inline constexpr int32_t kBlockSamples = kTickSamples * kBlockTicks;
inline constexpr int32_t kValuesPerTick = 4; // modulation values per tick: one per 4 samples

struct StereoBlock
{
    const float* inL = nullptr;
    const float* inR = nullptr;
    float* outL = nullptr;
    float* outR = nullptr;
    int32_t n = 0; // samples, 16..64
};

// false (and nothing to do) when the call, the channels or the buffers are unusable.
bool findStereoBlock(const circuitModule* record, const globalData* g, int32_t start, int32_t count,
                     StereoBlock& out) noexcept;

// Sample offset within the block of the first (or last) modulation value equal to 1.0 of source,
// -1 when none or when source is not above 0.
int32_t findTriggerSample(const globalData* g, int32_t source, int32_t start, int32_t count,
                          bool takeLast) noexcept;

// 2^x: 2^k (((0.079440236 t + 0.22449434) t + 0.69606566) t + 1), k = floor(x), t = x - k.
float fastExp2(float x) noexcept;
// The same with k the nearest whole number to x - 0.5 (ties to even).
float fastExp2Nearest(float x) noexcept;
// Decibels to a linear gain through fastExp2(0.16562499 x); 0 below -120 dB.
float decibelGain(float db) noexcept;

inline constexpr int32_t kLfoTableSize = 2048;

// One block's read of a slow LFO from a kLfoTableSize-entry sine table that the voice builds: the
// phase (in table entries) is folded into the table, read with linear interpolation, then moved on
// by increment and wrapped once.
float readTableLfo(const float* table, float& phase, float increment) noexcept;

// Moves linearly to a target over a count of samples; jumps when the count is 0 or the step is
// too small to move the value.
struct Ramp
{
    float value{0.f};
    float step{0.f};
    float target{0.f};

    void setTarget(float newTarget, int32_t count) noexcept;
    void jump(float newTarget) noexcept
    {
        value = target = newTarget;
        step = 0.f;
    }
    float advance() noexcept
    {
        value += step;
        return value;
    }
    void finish() noexcept { jump(target); } // the end of the block: exactly on target
};

// Zero-delay-feedback state-variable coefficients: a1 = 1 / (1 + g (g + k)), a2 = g a1, a3 = g a2.
struct SvfCoefficients
{
    float g{0.f};
    float k{2.f};
    float a1{1.f};
    float a2{0.f};
    float a3{0.f};
    float m0{1.f}, m1{0.f}, m2{0.f}; // shelf mix: m0 x + m1 bp + m2 lp

    void set(float newG, float newK) noexcept;
    // g = tan(pi f / rate) with f kept below 0.49 rate (and above 0)
    static float prewarp(float hz, float rate) noexcept;
};

// One channel's state of a section.
struct SvfState
{
    float ic1{0.f};
    float ic2{0.f};

    void clear() noexcept { ic1 = ic2 = 0.f; }
    // Returns the band output; lp receives the low-pass output.
    float tick(const SvfCoefficients& c, float x, float& lp) noexcept
    {
        const float t = x - ic2;
        const float bp = c.a1 * ic1 + c.a2 * t;
        lp = ic2 + c.a2 * ic1 + c.a3 * t;
        ic1 = 2.f * bp - ic1;
        ic2 = 2.f * lp - ic2;
        return bp;
    }
    float lowPass(const SvfCoefficients& c, float x) noexcept
    {
        float lp;
        tick(c, x, lp);
        return lp;
    }
    float highPass(const SvfCoefficients& c, float x) noexcept
    {
        float lp;
        const float bp = tick(c, x, lp);
        return x - c.k * bp - lp;
    }
    float shelf(const SvfCoefficients& c, float x) noexcept
    {
        float lp;
        const float bp = tick(c, x, lp);
        return c.m0 * x + c.m1 * bp + c.m2 * lp;
    }
};

// A section with shared coefficients and one state per channel.
struct StereoSvf
{
    SvfCoefficients c;
    SvfState s[2];
    void clear() noexcept
    {
        s[0].clear();
        s[1].clear();
    }
};

// x, or fallback when x is not a finite number
inline float finiteOr(float x, float fallback) noexcept
{
    return std::isfinite(x) ? x : fallback;
}

} // namespace Quenta3_EffectFrame

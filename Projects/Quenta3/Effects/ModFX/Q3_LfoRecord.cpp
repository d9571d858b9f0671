/*
 * Turns a tempo or fixed time into an LFO frequency and yields the oscillator values and ramps of
 * one block. The frequencies go through setFrequencies, which stores a phase increment per
 * oscillator, and readSlot then moves those phases on and reads them. The phases live in the bank
 * and carry over from block to block until restart zeroes them. Run restart before the first read,
 * because an unbuilt sine table reads as silence.
 */
#include "Effects/ModFX/Q3_LfoRecord.h"

#include <algorithm>
#include <array>
#include <cmath>

void Q3_LinearRamp::set(float newTarget, int32_t samples) noexcept
{
    target = newTarget;
    const bool differs = newTarget != current || std::isnan(newTarget) || std::isnan(current);
    if (samples > 0 && differs)
    {
        step = (newTarget - current) / static_cast<float>(samples);
        if (step == 0.f) current = newTarget;
        // A step too small to change the target in single precision would leave the ramp stuck
        // short of it, so such a ramp jumps there at once.
        if (newTarget + step == newTarget)
        {
            current = newTarget;
            step = 0.f;
        }
        return;
    }
    step = 0.f;
    current = newTarget;
}

void Q3_SineTable::build() noexcept
{
    static const std::array<float, kSize> values = []
    {
        std::array<float, kSize> v{};
        float angle = 0.f;
        for (float& value : v)
        {
            value = std::sin(angle);
            angle += 0.00306796166f;
        }
        return v;
    }();
    table = values.data();
    built = true;
}

float q3BaseFrequency(int32_t timeBase, double rateFactor, double tempo) noexcept
{
    static constexpr double kQuarters[4] = {1.0, 0.25, 0.666666667, 1.5};
    const int32_t t = std::clamp(timeBase, -2, 3);
    double periodMs;
    if (t < 0)
        periodMs = 1000.0 / (t == -2 ? 10.0 : 1.0);
    else
    {
        const double bpm = tempo > 0.0 && std::isfinite(tempo) ? tempo : 120.0;
        // Quarter notes per cycle enter as a reciprocal: at 120 bpm, time base 1 gives 60000 /
        // (120 * 0.25) = 2000 ms, so 0.5 Hz at factor 1.
        periodMs = 60000.0 / (bpm * kQuarters[t]);
    }
    const double factor = std::isfinite(rateFactor) ? rateFactor : 1.0;
    return static_cast<float>(1000.0 / (periodMs / factor));
}

void Q3_LfoBank::restart() noexcept
{
    for (int32_t k = 0; k < kOscillators; ++k)
    {
        lfo[k].triPhase = 0.f;
        if (!sine[k].built) sine[k].build();
        sine[k].phase = 0.f;
    }
}

void Q3_LfoBank::setFrequencies(int32_t samples, float sampleRate, const float* hz) noexcept
{
    if (samples <= 0 || !(sampleRate > 0.f) || !std::isfinite(sampleRate)) return;
    const float p = sampleRate / static_cast<float>(samples);
    for (int32_t k = 0; k < kOscillators; ++k)
    {
        const float f = std::isfinite(hz[k]) ? hz[k] : 0.f;
        lfo[k].blockRate = p;
        lfo[k].frequency = f;
        lfo[k].triIncrement = f / p;
        // Branch-free clamp of f to 1e-10 .. p / 2. With p = 750 and f = 1000 it gives (1000 + 375
        // - 625) / 2 = 375, an increment of 1024 entries. Half a table per block is the most, so
        // one subtraction in readSlot normally wraps the phase.
        const float clamped = (std::fabs(f - 1e-10f) + (p / 2.f + 1e-10f) - std::fabs(f - p / 2.f)) * 0.5f;
        sine[k].increment = clamped * 2048.f / p;
    }
}

void Q3_LfoBank::setAll(int32_t samples, float sampleRate, float hz) noexcept
{
    float all[kOscillators];
    std::fill(all, all + kOscillators, hz);
    setFrequencies(samples, sampleRate, all);
}

namespace
{

// x brought into [0, period); the floor form equals repeated subtraction and never loops long
float q3Wrap(float x, float period) noexcept
{
    if (!std::isfinite(x)) return 0.f;
    x -= std::floor(x / period) * period;
    // Rounding can land exactly on the period, as for a tiny negative x, and that would index past
    // the table.
    return x >= period || x < 0.f ? 0.f : x;
}

} // namespace

float Q3_LfoBank::readSlot(int32_t slot, float offset, float shape) noexcept
{
    const int32_t k = std::clamp(slot, 0, kSlots - 1) / 2;
    const bool advances = (slot & 1) == 0;
    float u = std::isfinite(offset) ? offset - std::floor(offset) : 0.f;
    if (u < 0.f) u += 1.f;

    Q3_LfoRecord& r = lfo[k];
    if (advances) r.triPhase = q3Wrap(r.triPhase + r.triIncrement, 1.f);
    const float e = q3Wrap(r.triPhase + u, 1.f);
    const float tri = e < 0.5f ? 4.f * e - 1.f : 1.f - 4.f * (e - 0.5f);

    Q3_SineTable& s = sine[k];
    // Taken before the phase moves: an even slot reads the phase the last block left, the odd slot
    // after it the moved one.
    const float g = q3Wrap(u * 2048.f + s.phase, 2048.f);
    if (advances)
    {
        s.phase += s.increment;
        if (s.phase >= 2048.f) s.phase -= 2048.f;
        if (!(s.phase >= 0.f && s.phase < 2048.f)) s.phase = q3Wrap(s.phase, 2048.f);
    }
    const int32_t i = std::clamp(static_cast<int32_t>(g), 0, 2047);
    const int32_t next = i > 2046 ? 0 : i + 1;
    const float sine = s.table[i] + (s.table[next] - s.table[i]) * (g - static_cast<float>(i));
    return tri + (sine - tri) * shape;
}

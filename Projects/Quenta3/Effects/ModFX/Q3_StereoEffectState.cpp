/*
 * Fills the working values from the module data and gives the engines guarded access to the rate,
 * tempo and base LFO frequency. baseFrequency expects the rate value already converted to a
 * factor, so it must follow the engine's parameter conversion.
 */
#include "Effects/ModFX/Q3_StereoEffectState.h"

#include "Engine/Render/HB_GlobalData.h"

#include <algorithm>
#include <cmath>

namespace Quenta3_StereoEffect
{

void loadWorkingValues(const Data& d, float* v) noexcept
{
    // The order must match the Parameter enum, which indexes the result.
    const float all[kNumParams] = {d.centerDelay, d.depth,           d.rate,
                                   d.shape,       float(d.timeBase), float(d.model),
                                   d.dryWet,      d.width,           d.phaseOffset,
                                   d.lowCut,      d.feedback,        float(d.invertFeedback),
                                   d.frequency,   float(d.order),    float(d.voices),
                                   d.noiseFloor,  float(d.effect)};
    std::copy(all, all + kNumParams, v);
}

float noiseLevel(float v, float scale) noexcept
{
    const float d = std::clamp(std::isfinite(v) ? v / 100.f : 0.f, -1.f, 1.f);
    // The two branches meet at 1 for v = 0: -100 gives 0, -50 gives 0.75, 50 gives 3 and 100 gives
    // 5.
    const float e = d <= 0.f ? 1.f - d * d : 1.f + 4.f * d;
    return std::clamp(e, 0.f, 5.f) * scale;
}

} // namespace Quenta3_StereoEffect

float Q3_StereoEffectState::sampleRate() const noexcept
{
    const float rate = globals ? globals->sampleRate : 0.f;
    return rate > 0.f && std::isfinite(rate) ? rate : 0.f;
}

double Q3_StereoEffectState::tempo() const noexcept
{
    return globals ? globals->tempo : 120.0;
}

float Q3_StereoEffectState::baseFrequency() const noexcept
{
    const float t = values[Quenta3_StereoEffect::kTimeBase];
    // Checked and clamped before the cast, which is undefined for a NaN or an out-of-range real; a
    // value that is not finite falls back to the one-second base.
    const int32_t timeBase = std::isfinite(t) ? static_cast<int32_t>(std::clamp(t, -2.f, 3.f)) : -1;
    return q3BaseFrequency(timeBase, values[Quenta3_StereoEffect::kRate], tempo());
}

void Q3_StereoEffectState::clearSlotRamps() noexcept
{
    for (Q3_LinearRamp& r : slots)
        r.clear();
}

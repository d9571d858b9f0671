/*
 * Computes the coefficients of the frame's high-passes and the offset that a reset adds to its
 * input.
 */
#include "Filter/Q3FilterFrame.h"

#include <algorithm>
#include <cmath>

namespace MatrixFilterDSP
{

FrameHighPass FrameHighPass::make(float omega, float damping, float rate) noexcept
{
    FrameHighPass h;
    h.g = std::tan(omega / rate);
    h.k = damping;
    h.a1 = 1.f / (1.f + h.g * (h.g + damping));
    h.a2 = h.g * h.a1;
    h.a3 = h.g * h.a2;
    return h;
}

double frameKick(const Quenta3_MatrixFilter::Parameter& p, const KernelCall& call, float key, float res,
                 float kickScale) noexcept
{
    // A call without samples has no last group; the modulation then counts as 0 and neither array
    // is read.
    const int32_t last = call.count > 0 ? call.groups() - 1 : -1;
    const float m1 = last >= 0 ? call.mod1[last] : 0.f;
    const float m2 = last >= 0 ? call.mod2[last] : 0.f;
    const float note = (((p.Cut + 24.f) + key) + m1 * p.FM1) + m2 * p.FM2;
    const float kick = 200.f * (res - 0.5f) / noteToFrequency(note);
    // At res 0.75, a cutoff of 100 Hz gives 200 * 0.25 / 100 = 0.5, while 25 Hz gives 2, limited
    // to 1.
    return (kick > 0.f ? std::min(kick, 1.f) : 0.f) * kickScale; // NaN gives 0
}

} // namespace MatrixFilterDSP

#include "Filter/Q3LinearKernels.h"

#include <algorithm>
#include <cmath>

namespace MatrixFilterDSP
{

namespace
{

constexpr double kPiD = 3.141592653589793;

int32_t checkedResponse(int32_t code) noexcept
{
    return code >= 0 && code < Quenta3_MatrixFilter::kNumResponses ? code
                                                                   : Quenta3_MatrixFilter::kResponseNone;
}

void copyCoefficients(DSP_SVF::Coefficients& to, const DSP_SVF::Coefficients& from) noexcept
{
    to.g = from.g;
    to.a1 = from.a1;
    to.a2 = from.a2;
    to.a3 = from.a3;
    to.k = from.k;
    to.m0 = from.m0;
    to.m1 = from.m1;
    to.m2 = from.m2;
}

} // namespace

void TwoSectionFilter::clear() noexcept
{
    for (DSP_SVF::Coefficients* s : {&sectionA[0], &sectionA[1], &sectionB[0], &sectionB[1]})
        s->ic1eq = s->ic2eq = 0.f;
}

SectionResponses SectionResponses::of(const Quenta3_MatrixFilter::Parameter& p) noexcept
{
    return SectionResponses{checkedResponse(p.s2FT), checkedResponse(p.s1FT)};
}

float sectionQ(float resonance) noexcept
{
    const float r = resonance * 0.01f;
    return 0.5f * (1.f + 90.f * (r * r));
}

float limitSectionFrequency(float hz, float runRate) noexcept
{
    return hz > 10.f ? std::min(hz, 0.49f * runRate) : 10.f;
}

float prewarp(float hz, float runRate) noexcept
{
    return static_cast<float>(std::tan(kPiD * double(hz) / double(runRate)));
}

void setSectionCoefficients(TwoSectionFilter& f, int32_t channel, SectionResponses r, float g,
                            float quality) noexcept
{
    static constexpr float kUnity = 1.f;
    static constexpr float kSectionBQ = 0.5f;
    if (r.hasA()) DSP_SVF::computeCoefficients(f.sectionA[channel], r.a, g, quality, kUnity);
    if (r.hasB()) DSP_SVF::computeCoefficients(f.sectionB[channel], r.b, g, kSectionBQ, kUnity);
}

void copyCoefficientsToRight(TwoSectionFilter& f, SectionResponses r) noexcept
{
    if (r.hasA()) copyCoefficients(f.sectionA[1], f.sectionA[0]);
    if (r.hasB()) copyCoefficients(f.sectionB[1], f.sectionB[0]);
}

void runLinear(TwoSectionFilter& f, Ramps& ramps, const KernelCall& call, bool fm) noexcept
{
    LinearPath path;
    runTwoSection(f, ramps, path, call, fm);
}

} // namespace MatrixFilterDSP

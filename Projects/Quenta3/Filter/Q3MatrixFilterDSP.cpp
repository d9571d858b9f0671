#include "Filter/Q3MatrixFilterDSP.h"

#include "DSP/HB_FastPow2.h"

#include <algorithm>
#include <cmath>

namespace MatrixFilterDSP
{

namespace
{

constexpr float kPow2Limit = 120.f; // keeps the exponent add inside the float range

} // namespace

float fastPow2(float x) noexcept
{
    if (std::isnan(x)) return x;
    x = std::clamp(x, -kPow2Limit, kPow2Limit);
    return fastPow2InRange(x);
}

int32_t oversamplingFactor(int32_t type, float hostRate) noexcept
{
    using namespace Quenta3_MatrixFilter;
    const bool low = hostRate <= 64000.f;
    if (type >= kFirstLadder && type < kFirstVanilla) return low ? 4 : 2;
    if (type >= kFirstVanilla && type < kFirstYellow) return low ? 2 : 1;
    if (type >= kFirstYellow && type < kFirstAllpass)
    {
        // log2 rounded to the nearest: the logarithm in single, the addition in double precision
        const double k = static_cast<double>(std::log2(705600.f / std::max(44100.f, hostRate))) + 0.5;
        const int32_t steps = std::clamp(static_cast<int32_t>(std::clamp(k, -1.0, 8.0)), 0, 4);
        return 1 << steps;
    }
    if (type >= kFirstAllpass && type < kNumTypes) return 2;
    return low ? 2 : 1; // two-section types and anything outside the list
}

void Ramp::setUp(float t, int32_t count) noexcept
{
    target = t;
    if (std::isnan(value))
    {
        jump(t); // a ramp left at NaN by bad input starts over from its target
        return;
    }
    if (count > 0 && value != t)
    {
        increment = (t - value) / static_cast<float>(4 * count);
        if (increment == 0.f) value = t;
        if (t + increment == t)
        {
            value = t;
            increment = 0.f;
        }
        return;
    }
    increment = 0.f;
    value = t;
}

} // namespace MatrixFilterDSP

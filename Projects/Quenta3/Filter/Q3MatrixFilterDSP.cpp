#include "Filter/Q3MatrixFilterDSP.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace MatrixFilterDSP
{

namespace
{

constexpr float kRoundingBias = 12582912.0f; // 1.5 * 2^23: leaves the nearest integer in the low bits
constexpr float kPow2Limit = 120.f;          // keeps the exponent add inside the float range

} // namespace

float fastPow2(float x) noexcept
{
    if (std::isnan(x)) return x;
    x = std::clamp(x, -kPow2Limit, kPow2Limit);
    const float y = (x - 0.5f) + kRoundingBias;
    const int32_t m = std::bit_cast<int32_t>(y) - std::bit_cast<int32_t>(kRoundingBias);
    const float r = x - static_cast<float>(m);
    const float p = ((0.07944023609161377f * r + 0.2244943380355835f) * r + 0.6960656642913818f) * r + 1.0f;
    return std::bit_cast<float>(std::bit_cast<int32_t>(p) +
                                static_cast<int32_t>(static_cast<uint32_t>(m) << 23));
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

#pragma once
/* The plate's fourteen output taps, and the inline sums of groups of their samples: the read after
   a run (PlateNetwork::readTaps, Quenta3_Reverb2Plate.cpp) and the read ahead beside the tone
   filters (Quenta3_Reverb2PlateRun.cpp) add them alike, each sample's taps in their order, so the
   two give the same bits. */

#include "Effects/Reverb/Quenta3_Reverb2Plate.h"

#include <cstdint>
#include <xmmintrin.h>

namespace Quenta3_Reverb2::PlateTaps
{

struct Tap
{
    int32_t line;
    float at; // samples at 29761 Hz
    float sign;
};
// left: taps 0..6, right: taps 7..13
inline constexpr Tap kTaps[14] = {
    {PlateNetwork::kDelay1R, 266.f, 1.f},     {PlateNetwork::kDelay1R, 2974.f, 1.f},
    {PlateNetwork::kAllpass2R, 1913.f, -1.f}, {PlateNetwork::kDelay2R, 1996.f, 1.f},
    {PlateNetwork::kDelay1L, 1990.f, -1.f},   {PlateNetwork::kAllpass2L, 187.f, -1.f},
    {PlateNetwork::kDelay2L, 1066.f, -1.f},   {PlateNetwork::kDelay1L, 353.f, 1.f},
    {PlateNetwork::kDelay1L, 3627.f, 1.f},    {PlateNetwork::kAllpass2L, 1228.f, -1.f},
    {PlateNetwork::kDelay2L, 2673.f, 1.f},    {PlateNetwork::kDelay1R, 2111.f, -1.f},
    {PlateNetwork::kAllpass2R, 335.f, -1.f},  {PlateNetwork::kDelay2R, 121.f, -1.f}};

// A side's seven taps of samples k .. k + 3 (from[t][k] on), added in their order from +0, a
// negative tap as the add of its negation: the bits of reading them one sample at a time.
[[gnu::always_inline]] inline __m128 sumFour(const float* const (&from)[14], int32_t side, int32_t k) noexcept
{
    const __m128 flip = _mm_set1_ps(-0.f);
    __m128 sum = _mm_setzero_ps();
#pragma GCC unroll 7
    for (int32_t t = 7 * side; t < 7 * side + 7; ++t)
    {
        const __m128 v = _mm_loadu_ps(from[t] + k);
        sum = _mm_add_ps(sum, kTaps[t].sign > 0.f ? v : _mm_xor_ps(v, flip));
    }
    return sum;
}

// The outputs of samples k .. k + 3, 0.25 of each side's sum, as (left, right) frames from frames[2 k] on.
[[gnu::always_inline]] inline void framesFour(const float* const (&from)[14], int32_t k,
                                              float* frames) noexcept
{
    const __m128 quarter = _mm_set1_ps(0.25f);
    const __m128 left = _mm_mul_ps(quarter, sumFour(from, 0, k));
    const __m128 right = _mm_mul_ps(quarter, sumFour(from, 1, k));
    _mm_storeu_ps(frames + 2 * k, _mm_unpacklo_ps(left, right));
    _mm_storeu_ps(frames + 2 * k + 4, _mm_unpackhi_ps(left, right));
}

// framesFour of samples k .. k + 7, in GCC's vectors of eight: they need no target attribute, so
// this inlines into the filters' loop, where the VEX road (compiled for AVX) keeps each in a register.
[[gnu::always_inline]] inline void framesEight(const float* const (&from)[14], int32_t k,
                                               float* frames) noexcept
{
    typedef float Eight __attribute__((vector_size(32), aligned(4), __may_alias__));
    Eight sums[2];
#pragma GCC unroll 2
    for (int32_t side = 0; side < 2; ++side)
    {
        Eight sum = {};
#pragma GCC unroll 7
        for (int32_t t = 7 * side; t < 7 * side + 7; ++t)
        {
            const Eight v = *reinterpret_cast<const Eight*>(from[t] + k);
            sum += kTaps[t].sign > 0.f ? v : -v; // the negation flips the sign bit alone
        }
        sums[side] = 0.25f * sum;
    }
    *reinterpret_cast<Eight*>(frames + 2 * k) =
        __builtin_shufflevector(sums[0], sums[1], 0, 8, 1, 9, 2, 10, 3, 11);
    *reinterpret_cast<Eight*>(frames + 2 * k + 8) =
        __builtin_shufflevector(sums[0], sums[1], 4, 12, 5, 13, 6, 14, 7, 15);
}

// the outputs of sample k alone
inline void frameOne(const float* const (&from)[14], int32_t k, float* frames) noexcept
{
    for (int32_t side = 0; side < 2; ++side)
    {
        float sum = 0.f;
        for (int32_t t = 7 * side; t < 7 * side + 7; ++t)
            sum += kTaps[t].sign > 0.f ? from[t][k] : -from[t][k];
        frames[2 * k + side] = 0.25f * sum;
    }
}

} // namespace Quenta3_Reverb2::PlateTaps

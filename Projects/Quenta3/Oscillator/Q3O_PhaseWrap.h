#pragma once
/* Q3O_PhaseWrap: the wavetable renderer's phases brought back into one cycle after a block, four
   lanes at a time: phase - L floor(phase / L) for the cycle of L table samples (a power of two, so
   the division is the product with 1 / L), and a phase that is not finite starts over at 0.

   Every block the kernels leave phases a little past [0, L), well inside [0, 2^31): there the
   floor's product is the truncation with its low bits masked, and the one subtraction left is the
   very one of the floor's road, so both give the same bits. Any lane outside that range (a
   negative phase, -0, which the floor's road turns into +0, or one at or past 2^31 or not finite)
   takes the floor's road for all four. */

#include <cmath>
#include <cstdint>
#include <immintrin.h>
#include <limits>

namespace Q3O
{

// std::floor for four finite lanes: the truncation, one less where it lies above x, x itself from
// 2^23 on (every float there is whole), and the sign of x kept (floor(-0) is -0).
inline __m128 floor4(__m128 x) noexcept
{
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
    const __m128 floored = _mm_sub_ps(truncated, _mm_and_ps(_mm_cmpgt_ps(truncated, x), _mm_set1_ps(1.0f)));
    const __m128 whole = _mm_cmpge_ps(_mm_andnot_ps(sign, x), _mm_set1_ps(8388608.0f));
    const __m128 value = _mm_or_ps(_mm_and_ps(whole, x), _mm_andnot_ps(whole, floored));
    return _mm_or_ps(value, _mm_and_ps(sign, x));
}

// The floor's road for any four phases.
template <int kLength> __m128 wrapByFloor(__m128 phase) noexcept
{
    const __m128 length = _mm_set1_ps(static_cast<float>(kLength));
    const __m128 perLength = _mm_set1_ps(1.0f / static_cast<float>(kLength));
    const __m128 wrapped = _mm_sub_ps(phase, _mm_mul_ps(length, floor4(_mm_mul_ps(phase, perLength))));
    const __m128 finite = _mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), phase),
                                       _mm_set1_ps(std::numeric_limits<float>::infinity()));
    return _mm_and_ps(finite, wrapped);
}

// The four phases at phases (unaligned) wrapped into [0, kLength) in place.
template <int kLength> [[gnu::always_inline]] inline void wrapFour(float* phases) noexcept
{
    static_assert(kLength > 0 && (kLength & (kLength - 1)) == 0);
    const __m128 phase = _mm_loadu_ps(phases);
    const __m128i bits = _mm_castps_si128(phase);
    // the sign bit of each lane: below 2^31 by its bits (signed, so a negative lane passes here)
    // and not negative
    const __m128i below = _mm_cmplt_epi32(bits, _mm_set1_epi32(0x4F000000)); // 2^31
    if (_mm_movemask_ps(_mm_andnot_ps(phase, _mm_castsi128_ps(below))) == 0xF)
    {
        const __m128i cycles = _mm_and_si128(_mm_cvttps_epi32(phase), _mm_set1_epi32(-kLength));
        _mm_storeu_ps(phases, _mm_sub_ps(phase, _mm_cvtepi32_ps(cycles)));
        return;
    }
    _mm_storeu_ps(phases, wrapByFloor<kLength>(phase));
}

} // namespace Q3O

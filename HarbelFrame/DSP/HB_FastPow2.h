#pragma once
/* The engine's fast power of two: 2^x = 2^n * (((0.079440236 f + 0.22449434) f + 0.69606566) f + 1) with n
   the integer nearest x - 0.5 (found by adding 12582912 = 1.5 * 2^23 to x - 0.5 in single precision) and
   f = x - n; n goes straight into the result's exponent. Within 0.26 cents of the exact value.

   fastPow2InRange is the bare kernel: the caller keeps x inside -126..127 (the exponent add would leave the
   float range otherwise) and decides what NaN and the far ends give. The pitch and oscillator modules use
   HB_Pitch::fastPow2; the amplitude, filter and modulation code keep their own edges around the kernel. */

#include <bit>
#include <cstdint>

// x within -126..127; NaN or anything outside gives a meaningless bit pattern.
inline float fastPow2InRange(float x) noexcept
{
    const float shifted = (x - 0.5f) + 12582912.0f;
    const int32_t n = std::bit_cast<int32_t>(shifted) - 0x4B400000; // the integer the addition rounded to
    const float f = x - static_cast<float>(n);
    const float p = ((0.079440236f * f + 0.22449434f) * f + 0.69606566f) * f + 1.0f;
    return std::bit_cast<float>(std::bit_cast<int32_t>(p) + n * (1 << 23));
}

namespace HB_Pitch
{

// Inputs outside about -126..127 saturate to 0 or the largest finite power; NaN gives 0.
inline float fastPow2(float x) noexcept
{
    if (!(x > -126.0f)) return 0.0f; // NaN included
    if (x > 127.0f) x = 127.0f;
    return fastPow2InRange(x);
}

} // namespace HB_Pitch

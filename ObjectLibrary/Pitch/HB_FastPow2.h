#pragma once
/* The fast power of two of the pitch and oscillator modules: 2^x = 2^n * (((0.079440236 f + 0.22449434) f +
   0.69606566) f + 1) with n the integer part of x (found by adding 12582912 to x - 0.5 in single precision)
   and f = x - n; n goes straight into the result's exponent. Within 0.26 cents of the exact value. Inputs
   outside about -126..127 saturate to 0 or the largest finite power; NaN gives 0. */

#include <cstdint>
#include <cstring>

namespace HB_Pitch
{

inline float fastPow2(float x) noexcept
{
    if (!(x > -126.0f)) return 0.0f; // NaN included
    if (x > 127.0f) x = 127.0f;
    const float shifted = (x - 0.5f) + 12582912.0f;
    int32_t bits;
    std::memcpy(&bits, &shifted, sizeof(bits));
    const int32_t n = bits - 0x4B400000; // the integer the addition rounded to
    const float f = x - static_cast<float>(n);
    float result = ((0.079440236f * f + 0.22449434f) * f + 0.69606566f) * f + 1.0f;
    int32_t resultBits;
    std::memcpy(&resultBits, &result, sizeof(resultBits));
    resultBits += n * (1 << 23);
    std::memcpy(&result, &resultBits, sizeof(result));
    return result;
}

} // namespace HB_Pitch

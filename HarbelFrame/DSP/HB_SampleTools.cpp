#include "DSP/HB_SampleTools.h"

#include "Core/Log/HB_SystemInfo.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>
#include <immintrin.h>

namespace
{

constexpr uint32_t kExponentMask = 0x7F800000u;

// Branch-free so the loops vectorise: exponent 0 (zero, denormal) and 255 (infinity, NaN) go.
inline float keepNormal(float value) noexcept
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const uint32_t exponent = bits & kExponentMask;
    const uint32_t keep = 0u - static_cast<uint32_t>(exponent != 0u && exponent != kExponentMask);
    bits &= keep;
    std::memcpy(&value, &bits, sizeof bits);
    return value;
}

// keepNormal four floats a step (the build does not vectorise loops by itself)
void sanitizeRun(float* data, int count) noexcept
{
    const __m128i mask = _mm_set1_epi32(static_cast<int>(kExponentMask));
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        auto* at = reinterpret_cast<__m128i*>(data + i);
        const __m128i bits = _mm_loadu_si128(at);
        const __m128i exponent = _mm_and_si128(bits, mask);
        const __m128i drop =
            _mm_or_si128(_mm_cmpeq_epi32(exponent, _mm_setzero_si128()), _mm_cmpeq_epi32(exponent, mask));
        _mm_storeu_si128(at, _mm_andnot_si128(drop, bits));
    }
    for (; i < count; ++i)
        data[i] = keepNormal(data[i]);
}

// sanitizeRun eight floats a step with the VEX encoding: a float's exponent bits alone read as a
// float are +0 for exponent 0, +infinity for 255 and a normal power of two otherwise, so the float
// compares (AVX has no 256-bit integer ones) drop the same floats.
__attribute__((target("avx"))) void sanitizeRunVex(float* data, int count) noexcept
{
    const __m256 mask = _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(kExponentMask)));
    const __m256 zero = _mm256_setzero_ps();
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256 value = _mm256_loadu_ps(data + i);
        const __m256 exponent = _mm256_and_ps(value, mask);
        const __m256 drop =
            _mm256_or_ps(_mm256_cmp_ps(exponent, zero, _CMP_EQ_OQ), _mm256_cmp_ps(exponent, mask, _CMP_EQ_OQ));
        _mm256_storeu_ps(data + i, _mm256_andnot_ps(drop, value));
    }
    for (; i < count; ++i)
        data[i] = keepNormal(data[i]);
}

// fmin/fmax map NaN to the bound, so a NaN position ends as a neutral gain, not a NaN one.
inline float clamp01(float x) noexcept
{
    return std::fmax(0.0f, std::fmin(1.0f, x));
}

// Gains of one input: to its own side and to the other side.
struct PanPair
{
    float stay;
    float move;
};

// Input panned right by p (only p > 0 moves it).
PanPair panRightward(float p) noexcept
{
    const float q = clamp01(1.0f - p);
    const float r = 1.0f - q;
    const float d = r / (q + r); // q + r is 1
    return {panLawGain(1.0f - d), panLawGain(d)};
}

// Input panned left by p (only p < 0 moves it).
PanPair panLeftward(float p) noexcept
{
    const float sKeep = clamp01(1.0f + p);
    const float s = 1.0f - sKeep;
    const float f = sKeep / (s + sKeep); // the sum is 1
    return {panLawGain(f), panLawGain(1.0f - f)};
}

float balanceGain(float p) noexcept
{
    return panLawGain(1.0f - std::fabs(p));
}

} // namespace

void sanitizeSamples(float* data, const int* count) noexcept
{
    if (data == nullptr || count == nullptr) return;
    // a silent block, +0 throughout, is read once and not written
    if (holdsPlusZero(data, *count)) return;
    if (HB_SystemInfo::takesVexRoad())
        sanitizeRunVex(data, *count);
    else
        sanitizeRun(data, *count);
}

void sanitizeSamplesVec(float* data, int vectorCount) noexcept
{
    if (data == nullptr) return;
    for (int v = 0; v < vectorCount; ++v, data += 4)
        for (int lane = 0; lane < 4; ++lane) // one 4-lane compare-and-mask
            data[lane] = keepNormal(data[lane]);
}

void panStereoLR(const float* pan, float* LL, float* LR, float* RL, float* RR) noexcept
{
    const PanPair left = panRightward(*pan);
    const PanPair right = panLeftward(*pan);
    *LL = left.stay;
    *LR = left.move;
    *RL = right.move;
    *RR = right.stay;
}

void panStereoRL(const float* pan, float* LL, float* LR, float* RL, float* RR) noexcept
{
    const PanPair right = panRightward(*pan);
    const PanPair left = panLeftward(*pan);
    *LL = left.move;
    *LR = left.stay;
    *RL = right.stay;
    *RR = right.move;
}

void panBalanceLR(const float* pan, float* LL, float* LR, float* RL, float* RR) noexcept
{
    const float p = *pan;
    const float c = balanceGain(p);
    *LL = clamp01(p <= 0.0f ? 1.0f : c);
    *RR = clamp01(p <= 0.0f ? c : 1.0f);
    *LR = 0.0f;
    *RL = 0.0f;
}

void panBalanceRL(const float* pan, float* LL, float* LR, float* RL, float* RR) noexcept
{
    const float p = *pan;
    const float c = balanceGain(p);
    *LL = 0.0f;
    *RR = 0.0f;
    *RL = clamp01(p <= 0.0f ? 1.0f : c);
    *LR = clamp01(p <= 0.0f ? c : 1.0f);
}

namespace
{

__attribute__((target("avx"))) void clearToPlusZeroVex(float* data, int32_t count) noexcept
{
    __m256 zero = _mm256_setzero_ps();
    asm("" : "+x"(zero)); // as in clearToPlusZero: stores, not a memset call
    float* p = data;
    for (float* const end = data + (count > 0 ? count & ~31 : 0); p != end; p += 32)
    {
        _mm256_storeu_ps(p, zero);
        _mm256_storeu_ps(p + 8, zero);
        _mm256_storeu_ps(p + 16, zero);
        _mm256_storeu_ps(p + 24, zero);
    }
    for (float* const end = data + count; p < end; ++p)
        *p = 0.f;
}

} // namespace

void clearToPlusZeroWide(float* data, int32_t count) noexcept
{
    if (HB_SystemInfo::takesVexRoad())
        clearToPlusZeroVex(data, count);
    else
        clearToPlusZero(data, count);
}

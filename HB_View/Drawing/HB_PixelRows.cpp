/*
 * Blends rows of premultiplied four-byte pixels and computes single bicubically filtered pixels,
 * keeping no state between calls. Where SSE2 is available, each blend first runs a loop of four
 * pixels a step that returns how many it finished, and the plain loop carries on from that offset.
 * Which loop a pixel falls to depends on where its row starts and ends, so a rounding change in
 * one must be made in the other too. The solid blend divides by 255 and drops the fraction, while
 * the Normal blend adds 127 and shifts by 8.
 */
#include "Drawing/HB_PixelRows.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

// div255(v) = (v + 1 + (v >> 8)) >> 8 in both 16-bit lanes (v <= 65025: no lane overflows)
uint32_t lanesDiv255(uint32_t v)
{
    // The inner mask stops the upper lane's low bits from spilling into the lower lane. At the
    // largest product, 65025 + 1 + 254 = 65280, and the shift gives 255.
    return ((v + 0x00010001u + ((v >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
}

void blendSolidPlain(uint32_t* px, int32_t n, uint32_t keep, uint32_t sourceRB, uint32_t sourceGA)
{
    for (int32_t i = 0; i < n; ++i)
    {
        const uint32_t d = px[i];
        const uint32_t rb = lanesDiv255((d & 0x00ff00ffu) * keep);
        const uint32_t ga = lanesDiv255(((d >> 8) & 0x00ff00ffu) * keep);
        // The additions cannot carry into a neighbouring channel as long as each source term is at
        // most 255 - keep. With keep 127, a destination byte of 200 becomes 25400 / 255 = 99, and
        // a source term of 128 brings it to 227.
        px[i] = (rb + sourceRB) | (ga + sourceGA) << 8;
    }
}

void blendNormalPlain(uint8_t* d, const uint8_t* s, int32_t n)
{
    for (int32_t p = 0; p < n; ++p, d += 4, s += 4)
    {
        const int keep = 255 - s[3];
        // Dividing by 256 makes the kept part come out slightly low: 200 under a source alpha of 0
        // gives 51127 >> 8 = 199.
        for (int i = 0; i < 4; ++i)
            d[i] = static_cast<uint8_t>(((d[i] * keep + 127) >> 8) + s[i]);
    }
}

#if defined(__SSE2__)

// the same division in each 16-bit lane of a register (every lane at most 65025)
__m128i div255Lanes(__m128i v)
{
    // Lanes can exceed 32767, so the shifts must be the logical ones; an arithmetic shift would
    // drag the sign bit in.
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(v, _mm_set1_epi16(1)), _mm_srli_epi16(v, 8));
    return _mm_srli_epi16(sum, 8);
}

int32_t blendSolidWide(uint32_t* px, int32_t n, uint32_t keep, uint32_t sourceRB, uint32_t sourceGA)
{
    const __m128i keeps = _mm_set1_epi16(static_cast<int16_t>(keep));
    const __m128i rbTerms = _mm_set1_epi32(static_cast<int32_t>(sourceRB));
    const __m128i gaTerms = _mm_set1_epi32(static_cast<int32_t>(sourceGA));
    const __m128i lowBytes = _mm_set1_epi16(0x00ff);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + i));
        // The low half of each product is the whole product, since a byte times keep is at most
        // 65025.
        const __m128i rb = div255Lanes(_mm_mullo_epi16(_mm_and_si128(d, lowBytes), keeps));
        const __m128i ga = div255Lanes(_mm_mullo_epi16(_mm_srli_epi16(d, 8), keeps));
        const __m128i out =
            _mm_or_si128(_mm_add_epi16(rb, rbTerms), _mm_slli_epi16(_mm_add_epi16(ga, gaTerms), 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(px + i), out);
    }
    // A multiple of four, and 0 for a row shorter than four pixels.
    return i;
}

// ((d x keep + 127) >> 8) for eight 16-bit channels: at most 254, so the pack never saturates
__m128i keptChannels(__m128i d, __m128i keeps)
{
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d, keeps), _mm_set1_epi16(127)), 8);
}

int32_t blendNormalWide(uint8_t* d, const uint8_t* s, int32_t n)
{
    const __m128i zero = _mm_setzero_si128();
    int32_t p = 0;
    for (; p + 4 <= n; p += 4, d += 16, s += 16)
    {
        const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        // 255 - alpha in both 16-bit halves of each pixel's word, then in all four of its channels
        const __m128i keep = _mm_sub_epi32(_mm_set1_epi32(255), _mm_srli_epi32(src, 24));
        const __m128i keepWords = _mm_or_si128(keep, _mm_slli_epi32(keep, 16));
        // Doubling each pixel's word gives four equal 16-bit factors per pixel, lined up with the
        // widened bytes of pixels 0 and 1; the high half does the same for pixels 2 and 3.
        const __m128i low =
            keptChannels(_mm_unpacklo_epi8(dst, zero), _mm_unpacklo_epi32(keepWords, keepWords));
        const __m128i high =
            keptChannels(_mm_unpackhi_epi8(dst, zero), _mm_unpackhi_epi32(keepWords, keepWords));
        // The byte addition wraps just as the plain loop's cast does; a saturating one would give
        // different bytes.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_add_epi8(_mm_packus_epi16(low, high), src));
    }
    return p;
}

__m128 pixelFloats(const uint8_t* p)
{
    int32_t word;
    // Copies exactly four bytes, so the last pixel of a buffer can be read, whatever its
    // alignment.
    std::memcpy(&word, p, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_cvtsi32_si128(word);
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
}

#endif

} // namespace

namespace HB_PixelRows
{

void blendSolid(uint32_t* pixels, int32_t n, uint32_t keep, uint32_t sourceRB, uint32_t sourceGA)
{
    int32_t done = 0;
#if defined(__SSE2__)
    done = blendSolidWide(pixels, n, keep, sourceRB, sourceGA);
#endif
    blendSolidPlain(pixels + done, n - done, keep, sourceRB, sourceGA);
}

void blendNormal(uint8_t* dst, const uint8_t* src, int32_t n)
{
    int32_t done = 0;
#if defined(__SSE2__)
    done = blendNormalWide(dst, src, n);
#endif
    blendNormalPlain(dst + 4 * static_cast<ptrdiff_t>(done), src + 4 * static_cast<ptrdiff_t>(done),
                     n - done);
}

std::array<uint8_t, 4> cubicPixel(const uint8_t* const rows[4], const float rowWeights[4],
                                  const std::array<float, 4>& columnWeights,
                                  const std::array<int, 4>& columns)
{
#if defined(__SSE2__)
    // the four channels side by side: each lane adds the same products in the same order as the
    // plain form's four accumulators
    __m128 sum = _mm_setzero_ps();
    const __m128 cw = _mm_loadu_ps(columnWeights.data());
    for (int ky = 0; ky < 4; ++ky)
    {
        // The two weights are multiplied before the pixel is, as in the plain form; another
        // grouping could round differently.
        const __m128 w = _mm_mul_ps(_mm_set1_ps(rowWeights[ky]), cw);
        const uint8_t* row = rows[ky];
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(w, w, 0x00), pixelFloats(row + 4 * columns[0])));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(w, w, 0x55), pixelFloats(row + 4 * columns[1])));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(w, w, 0xaa), pixelFloats(row + 4 * columns[2])));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(w, w, 0xff), pixelFloats(row + 4 * columns[3])));
    }
    alignas(16) float c[4];
    _mm_store_ps(c, sum);
    const float r = c[0], g = c[1], b = c[2], a = c[3];
#else
    float r = 0.f, g = 0.f, b = 0.f, a = 0.f;
    for (int ky = 0; ky < 4; ++ky)
        for (int kx = 0; kx < 4; ++kx)
        {
            const float w = rowWeights[ky] * columnWeights[static_cast<size_t>(kx)];
            const uint8_t* p = rows[ky] + static_cast<ptrdiff_t>(columns[static_cast<size_t>(kx)]) * 4;
            r += w * p[0];
            g += w * p[1];
            b += w * p[2];
            a += w * p[3];
        }
#endif
    // Negative weights can push a sum outside 0..255, so it is clamped before the cast, which
    // drops the fraction.
    const auto alpha = static_cast<uint8_t>(std::clamp(a, 0.f, 255.f));
    // The limit is the truncated alpha, so no colour byte exceeds the stored alpha: with alpha
    // 100.7 and red 100.9, both become 100.
    const auto limit = static_cast<float>(alpha);
    return {static_cast<uint8_t>(std::clamp(r, 0.f, limit)), static_cast<uint8_t>(std::clamp(g, 0.f, limit)),
            static_cast<uint8_t>(std::clamp(b, 0.f, limit)), alpha};
}

} // namespace HB_PixelRows

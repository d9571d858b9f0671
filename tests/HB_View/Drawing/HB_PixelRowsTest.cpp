/*
 * Compares the row loops of HB_PixelRows with plain scalar versions of the same arithmetic and
 * demands identical bytes. The solid and normal blends run over many widths, starts and alphas on
 * pseudo-random rows, with untouched guard pixels on both sides to expose writes outside the run.
 * The cubic filter is compared on random, empty and full pixels with weights that push the sums
 * past their limits. The reference functions define the expected rounding, so a change to the
 * rounding of a row loop has to be made in both places.
 */
#include "Drawing/HB_PixelRows.h"

#include "Drawing/HB_BlendModes.h"
#include "Support/PixelTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace
{

// The plain forms the row loops must match byte for byte.
uint32_t referenceDiv255(uint32_t v)
{
    // Equals v / 255 rounded down for products of two bytes, without a division: 254 gives 255 >>
    // 8 = 0, 255 gives 256 >> 8 = 1, and 65025 gives 65280 >> 8 = 255.
    return (v + 1 + (v >> 8)) >> 8;
}

// The old and new shares are rounded down separately before they are added. Value 1 blended over 1
// at alpha 128 gives 0 + 0 = 0, so a loop that adds the products first and divides once would not
// match.
void referenceSolid(uint8_t* px, int n, int alpha, const Pixel& colour)
{
    for (int p = 0; p < n; ++p, px += 4)
    {
        for (int c = 0; c < 3; ++c)
            px[c] = static_cast<uint8_t>(referenceDiv255(px[c] * (255u - alpha)) +
                                         referenceDiv255(colour[c] * alpha));
        px[3] = static_cast<uint8_t>(referenceDiv255(px[3] * (255u - alpha)) + referenceDiv255(255u * alpha));
    }
}

// Expects colours already multiplied by alpha. The shift divides by 256, not 255, so a source of
// all zeros still changes the row: 255 becomes (65025 + 127) >> 8 = 254. A shortcut that skips
// transparent pixels would break the match, whereas at alpha 255 the old value drops out and the
// source is copied exactly.
void referenceNormal(uint8_t* d, const uint8_t* s, int n)
{
    for (int p = 0; p < n; ++p, d += 4, s += 4)
        for (int c = 0; c < 4; ++c)
            d[c] = static_cast<uint8_t>(((d[c] * (255 - s[3]) + 127) >> 8) + s[c]);
}

Pixel referenceCubic(const uint8_t* const rows[4], const float wy[4], const std::array<float, 4>& wx,
                     const std::array<int, 4>& columns)
{
    float sum[4] = {0.f, 0.f, 0.f, 0.f};
    for (int ky = 0; ky < 4; ++ky)
        for (int kx = 0; kx < 4; ++kx)
        {
            const float w = wy[ky] * wx[static_cast<size_t>(kx)];
            for (int c = 0; c < 4; ++c)
                sum[c] += w * rows[ky][4 * columns[static_cast<size_t>(kx)] + c];
        }
    // Alpha is cut to a whole number first and then caps the colours, so no colour in the result
    // exceeds its alpha.
    const auto alpha = static_cast<uint8_t>(std::clamp(sum[3], 0.f, 255.f));
    Pixel out{};
    for (int c = 0; c < 3; ++c)
        out[static_cast<size_t>(c)] =
            static_cast<uint8_t>(std::clamp(sum[c], 0.f, static_cast<float>(alpha)));
    out[3] = alpha;
    return out;
}

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed)
{
    // The standard fixes the sequence of mt19937, so a failing case reproduces with the same
    // bytes.
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

// Source pixels whose alphas are 0, 255 or anything, and whose colours may pass their alpha (the
// rule keeps the low 8 bits, and both forms must wrap alike).
std::vector<uint8_t> sourcePixels(size_t count, int alphaKind, uint32_t seed)
{
    // Any alphaKind other than 0 or 255, such as the -1 used below, leaves the random alphas in
    // place.
    std::vector<uint8_t> bytes = randomBytes(4 * count, seed);
    for (size_t i = 0; i < count; ++i)
        if (alphaKind == 0)
            bytes[4 * i + 3] = 0;
        else if (alphaKind == 255)
            bytes[4 * i + 3] = 255;
    return bytes;
}

constexpr int kWidths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 63};
constexpr int kGuard = 8; // pixels each side that must stay as they were

} // namespace

TEST(HB_PixelRows, SolidBlendMatchesThePlainFormAtEveryWidthStartAndAlpha)
{
    const Pixel colours[] = {{0, 0, 0, 255}, {255, 255, 255, 255}, {200, 17, 99, 255}, {1, 254, 128, 255}};
    for (int width : kWidths)
        for (int start = 0; start < 4; ++start) // four bytes a pixel: starts 0-3 cover every 16-byte offset
            for (int alpha : {0, 1, 127, 128, 254, 255})
                for (const Pixel& colour : colours)
                {
                    // The 4 spare pixels make room for a start of up to 3, so the guard after the
                    // run never shrinks below kGuard.
                    std::vector<uint8_t> row = randomBytes(4 * static_cast<size_t>(width + 2 * kGuard + 4),
                                                           static_cast<uint32_t>(width * 31 + start));
                    std::vector<uint8_t> expected = row;
                    const size_t first = 4 * static_cast<size_t>(kGuard + start);
                    referenceSolid(expected.data() + first, width, alpha, colour);
                    const auto a = static_cast<uint32_t>(alpha);
                    // The colour is multiplied by alpha beforehand and packed two channels to a
                    // word, 16 bits apart. Channel values 200 and 99 at alpha 128 become 100 and
                    // 49, stored as 100 | 49 << 16.
                    const uint32_t sourceRB = referenceDiv255(colour[0] * a) | referenceDiv255(colour[2] * a)
                                                                                   << 16;
                    const uint32_t sourceGA = referenceDiv255(colour[1] * a) | referenceDiv255(255 * a) << 16;
                    // The widest row is 63 + 16 + 4 = 83 pixels, so 128 is enough; a longer entry
                    // in kWidths could overflow this array.
                    uint32_t pixels[128];
                    std::memcpy(pixels, row.data(), row.size());
                    HB_PixelRows::blendSolid(pixels + kGuard + start, width, 255 - a, sourceRB, sourceGA);
                    // Compares the whole row, guards included, so a write before or after the run
                    // fails too.
                    ASSERT_EQ(std::memcmp(pixels, expected.data(), row.size()), 0)
                        << "width " << width << " start " << start << " alpha " << alpha;
                }
}

TEST(HB_PixelRows, NormalBlendMatchesThePlainFormAtEveryWidthStartAndSourceAlpha)
{
    for (int width : kWidths)
        for (int start = 0; start < 4; ++start)
            for (int sourceStart : {0, 1, 3})
                for (int alphaKind : {0, 255, -1})
                {
                    const auto seed = static_cast<uint32_t>(width * 131 + start * 7 + sourceStart);
                    std::vector<uint8_t> dst =
                        randomBytes(4 * static_cast<size_t>(width + 2 * kGuard + 4), seed);
                    // Four extra source pixels cover a source start of up to 3. Source and
                    // destination starts vary independently, so the two are often aligned
                    // differently.
                    const std::vector<uint8_t> src =
                        sourcePixels(static_cast<size_t>(width + 4), alphaKind, seed + 1);
                    std::vector<uint8_t> expected = dst;
                    const size_t first = 4 * static_cast<size_t>(kGuard + start);
                    const uint8_t* from = src.data() + 4 * sourceStart;
                    referenceNormal(expected.data() + first, from, width);
                    HB_PixelRows::blendNormal(dst.data() + first, from, width);
                    ASSERT_EQ(dst, expected) << "width " << width << " start " << start << " source start "
                                             << sourceStart << " alpha kind " << alphaKind;
                }
}

TEST(HB_PixelRows, CubicTapsMatchThePlainFormIncludingTheirLimits)
{
    // rows of random, transparent and opaque white pixels; weights of the filters' shapes, among
    // them negative lobes (the result falls below 0) and sums above 1 (it passes 255 or its alpha)
    const struct
    {
        std::array<float, 4> wx;
        float wy[4];
    } weights[] = {
        {{0.f, 1.f, 0.f, 0.f}, {0.f, 1.f, 0.f, 0.f}},
        {{-0.0703125f, 0.8671875f, 0.2265625f, -0.0234375f}, {-0.0625f, 0.5625f, 0.5625f, -0.0625f}},
        {{0.1666667f, 0.6666667f, 0.1666667f, 0.f}, {0.0355f, 0.5118f, 0.4358f, 0.0169f}},
        {{-0.5f, 2.f, -0.5f, 0.f}, {0.f, 1.f, 0.f, 0.f}},
        {{0.6f, 0.6f, 0.f, 0.f}, {0.6f, 0.6f, 0.f, 0.f}},
    };
    // Repeated columns are what a filter gets at the border of an image, where taps beyond the
    // edge reuse the last pixel. Indices stay below 8, the width of a row here.
    const std::array<int, 4> columnSets[] = {{0, 1, 2, 3}, {0, 0, 0, 1}, {5, 6, 7, 7}, {7, 7, 7, 7}};
    for (int content = 0; content < 3; ++content)
    {
        std::vector<uint8_t> pixels = randomBytes(4 * 8 * 4, static_cast<uint32_t>(content + 5));
        if (content == 1) std::fill(pixels.begin(), pixels.end(), uint8_t{0});
        if (content == 2) std::fill(pixels.begin(), pixels.end(), uint8_t{255});
        // Four rows of 8 pixels at 4 bytes each, hence 32 bytes from one row to the next.
        const uint8_t* rows[4] = {pixels.data(), pixels.data() + 32, pixels.data() + 64, pixels.data() + 96};
        for (const auto& w : weights)
            for (const auto& columns : columnSets)
            {
                // With the weights of 0.6, white pixels sum to 255 x 1.44 = 367 and must come back
                // as 255.
                const std::array<uint8_t, 4> got = HB_PixelRows::cubicPixel(rows, w.wy, w.wx, columns);
                EXPECT_EQ(Pixel(got), referenceCubic(rows, w.wy, w.wx, columns))
                    << "content " << content << " columns " << columns[0] << ".." << columns[3] << " weight "
                    << w.wx[0];
            }
    }
}

/*
 * Runs the in-place pixel filters of HB_Context on small buffers and checks them in three ways:
 * exact bytes where the arithmetic is fixed, the number of covered pixels where a blur spreads a
 * dot, and premultiplied output where neither can be foretold. Each filter overwrites its own
 * buffer, so consecutive calls in a test build on one another and their order matters. NaN and
 * oversized arguments are mixed in with the ordinary ones.
 */
#include "Drawing/HB_Context.h"

#include "Support/PixelTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{

void fillFilterPixels(PixelTestContext& ctx, Pixel p)
{
    // Rows are stepped by the stride, counted in pixels, because it need not equal the width.
    for (int y = 0; y < ctx.getHeight(); ++y)
        for (int x = 0; x < ctx.getWidth(); ++x)
            std::memcpy(ctx.getPixels() + y * ctx.getStride() + x, p.data(), 4);
}

// A single opaque white pixel in the middle of a transparent square buffer.
void putDot(PixelTestContext& ctx)
{
    // The size serves as width, height and row length. An odd size puts the dot at the exact
    // centre, such as (10, 10) in a buffer of 21.
    const int size = ctx.getWidth();
    const Pixel white{255, 255, 255, 255};
    std::memcpy(ctx.getPixels() + (size / 2) * size + size / 2, white.data(), 4);
}

// Counts the pixels with any alpha along the middle row or the middle column, the two lines that
// cross at the dot from putDot. A result of 1 therefore means that the blur did not spread that
// way.
int filterCovered(PixelTestContext& ctx, bool row)
{
    int n = 0;
    for (int i = 0; i < ctx.getWidth(); ++i)
        n += (row ? ctx.pixel(i, ctx.getHeight() / 2) : ctx.pixel(ctx.getWidth() / 2, i))[3] > 0;
    return n;
}

} // namespace

TEST(HB_ContextFilters, FadesAreByteExact)
{
    // At 0.5 the factor becomes 127 and the products are cut, not rounded: 255 * 127 >> 8 = 126
    // and 128 * 127 >> 8 = 63. Full opacity has to leave the bytes exactly as they were, and NaN
    // clears like an opacity near 0.
    const struct
    {
        float opacity;
        Pixel expected;
    } cases[] = {
        {0.001f, {0, 0, 0, 0}}, {1.f, {255, 128, 0, 255}}, {0.5f, {126, 63, 0, 126}}, {NAN, {0, 0, 0, 0}}};
    for (const auto& c : cases)
    {
        PixelTestContext ctx(4, 4);
        fillFilterPixels(ctx, {255, 128, 0, 255});
        ctx.fadePixels(c.opacity);
        EXPECT_EQ(ctx.pixel(3, 3), c.expected) << c.opacity;
    }
}

TEST(HB_ContextFilters, MasksAndChannelConversions)
{
    PixelTestContext ctx(4, 4), mask(2, 2);
    fillFilterPixels(mask, {0, 0, 0, 255});
    fillFilterPixels(ctx, {200, 100, 50, 255});
    ctx.maskWith(&mask, true, 1.f); // inverted opaque mask clears the common region only
    EXPECT_EQ(ctx.pixel(1, 1), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(ctx.pixel(3, 3), (Pixel{200, 100, 50, 255}));
    ctx.maskWith(&mask, false, 1.f);
    EXPECT_EQ(ctx.pixel(3, 3), (Pixel{200, 100, 50, 255}));
    // Pixel (0, 0) was cleared above, so the white can only come from the mask's alpha of 255.
    ctx.alphaToGrey(&mask);
    EXPECT_EQ(ctx.pixel(0, 0), (Pixel{255, 255, 255, 255}));
    PixelTestContext grey(1, 1);
    // Red 30 and green 40 give a magnitude of sqrt(900 + 1600) = 50.
    fillFilterPixels(grey, {30, 40, 0, 255});
    grey.toGreyMagnitude();
    EXPECT_EQ(grey.pixel(0, 0), (Pixel{50, 50, 50, 255}));
    grey.redToAlpha();
    EXPECT_EQ(grey.pixel(0, 0), (Pixel{50, 50, 50, 50}));
}

TEST(HB_ContextFilters, BlursRunAlongTheirDirections)
{
    for (float direction : {1.f, 0.67f})
    {
        PixelTestContext ctx(21, 21);
        putDot(ctx);
        ctx.blurExponential(0.5f, direction);
        EXPECT_GT(filterCovered(ctx, true), 3) << direction;
        EXPECT_EQ(filterCovered(ctx, false), 1) << direction; // horizontal only
        expectPremultiplied(ctx);
    }
    PixelTestContext both(21, 21);
    putDot(both);
    both.blurExponential(0.5f, 0.f);
    EXPECT_GT(filterCovered(both, false), 3);

    PixelTestContext three(21, 21);
    putDot(three);
    three.gaussianBlur(0.4f); // radius 1: three taps
    EXPECT_EQ(filterCovered(three, true), 3);
    EXPECT_EQ(three.countCovered(), 5); // the corners round down to 0
    // A radius of 15 reaches 2 * 15 + 1 = 31 pixels. The buffer is 41 wide so that a broader
    // spread would have room to show.
    for (float radius : {40.f, 1e30f, NAN}) // far past the kernel: held at radius 15
    {
        PixelTestContext wide(41, 41);
        putDot(wide);
        wide.gaussianBlur(radius);
        EXPECT_LE(filterCovered(wide, true), 31) << radius;
        expectPremultiplied(wide);
    }
    PixelTestContext longLine(5000, 3); // lines longer than a fixed 4096-pixel buffer
    fillFilterPixels(longLine, {255, 255, 255, 255});
    longLine.gaussianBlur(8.f);
    // The last pixel of the line is the one that a blur stopping early would leave empty.
    EXPECT_GT(longLine.pixel(4999, 1)[3], 0);
    expectPremultiplied(longLine);
}

TEST(HB_ContextFilters, ColourAdjustments)
{
    PixelTestContext ctx(1, 1);
    fillFilterPixels(ctx, {255, 0, 0, 255});
    ctx.shiftHSV(false, 180.f, 0.f, 0.f);
    EXPECT_EQ(ctx.pixel(0, 0), (Pixel{0, 255, 255, 255}));
    fillFilterPixels(ctx, {128, 128, 128, 255});
    // The grey's value of 128 is kept while hue 120 at full saturation makes it pure green.
    ctx.colouriseHSV(120.f, 1.f, 0.f);
    EXPECT_EQ(ctx.pixel(0, 0), (Pixel{0, 128, 0, 255}));
    fillFilterPixels(ctx, {90, 160, 30, 255});
    ctx.adjustBrightnessContrast(0.f, 0.f);
    // The gamma check compares with this snapshot and not with 160, so the rounding of the two
    // filters does not add up.
    const Pixel adjusted = ctx.pixel(0, 0);
    EXPECT_NEAR(adjusted[0], 90, 1);
    EXPECT_NEAR(adjusted[1], 160, 1);
    ctx.applyGamma(1.f);
    EXPECT_NEAR(ctx.pixel(0, 0)[1], adjusted[1], 1);
    PixelTestContext halfAlpha(1, 1);
    // Noise gives no fixed bytes, so the filters run in a chain on one translucent pixel and only
    // the premultiplied rule is checked at the end.
    fillFilterPixels(halfAlpha, {60, 20, 0, 128});
    halfAlpha.applyGamma(2.2f);
    halfAlpha.adjustBrightnessContrast(NAN, NAN);
    halfAlpha.addNoise(1.f);
    halfAlpha.addSeededNoise(1.f, 3.f);
    halfAlpha.highPass(0.5f);
    expectPremultiplied(halfAlpha);
}

TEST(HB_ContextFilters, SeededNoiseRepeatsItsPattern)
{
    PixelTestContext a(8, 8), b(8, 8);
    fillFilterPixels(a, {128, 128, 128, 255});
    fillFilterPixels(b, {128, 128, 128, 255});
    a.addSeededNoise(1.f, 7.f);
    b.addSeededNoise(1.f, 7.f);
    EXPECT_EQ(std::memcmp(a.getPixels(), b.getPixels(), 8 * 8 * 4), 0);
    // Without this, a filter that added nothing or shifted every pixel alike would pass the
    // comparison above.
    EXPECT_NE(a.pixel(0, 0), a.pixel(1, 0));
}

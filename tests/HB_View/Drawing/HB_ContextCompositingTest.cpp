#include "Drawing/HB_Context.h"

#include "Drawing/HB_BlendModes.h"
#include "Support/PixelTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{

void fillCompositePixels(PixelTestContext& ctx, Pixel p)
{
    for (int i = 0; i < ctx.getWidth() * ctx.getHeight(); ++i)
        std::memcpy(ctx.getPixels() + i, p.data(), 4);
}

} // namespace

TEST(HB_ContextCompositing, OneToOneIsExact)
{
    PixelTestContext source(100, 100), target(100, 100);
    SavePngOnFailure save(target);
    fillCompositePixels(target, {255, 255, 255, 255});
    fillCompositePixels(source, {0, 0, 0, 0});
    std::memcpy(source.getPixels() + 10 * 100 + 10, Pixel{10, 20, 30, 255}.data(), 4);
    source.compositeScaled(&target, {0.f, 0.f, 100.f, 100.f}, 0);
    EXPECT_EQ(target.pixel(10, 10), (Pixel{10, 20, 30, 255}));
    EXPECT_EQ(target.pixel(50, 50), (Pixel{254, 254, 254, 254})); // a transparent source: 255 becomes 254
}

TEST(HB_ContextCompositing, ScaledCopiesStayInsideTheClipAndArePremultiplied)
{
    for (float size : {50.f, 200.f, 137.f})
        for (int interpolation : {0, 2, 3, 4})
        {
            PixelTestContext source(100, 100), target(200, 200);
            SavePngOnFailure save(target);
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 100; ++x)
                    std::memcpy(source.getPixels() + y * 100 + x,
                                Pixel{static_cast<uint8_t>(x * 2), 0, static_cast<uint8_t>(y), 255}.data(),
                                4);
            target.setInterpolation(interpolation);
            target.setClipRect({10.f, 10.f, 100.f, 100.f});
            source.compositeScaled(&target, {0.f, 0.f, size, size}, 1);
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 200; ++x)
                {
                    const bool inside = x >= 10 && x < 110 && y >= 10 && y < 110 && x < size && y < size;
                    ASSERT_EQ(target.pixel(x, y)[3] > 0, inside) << size << " " << x << "," << y;
                }
            expectPremultiplied(target);
        }
}

TEST(HB_ContextCompositing, CompositeAtSamplesAndBlends)
{
    PixelTestContext source(20, 20), target(40, 40);
    SavePngOnFailure save(target);
    fillCompositePixels(source, {128, 64, 0, 128});
    fillCompositePixels(target, {200, 200, 200, 255});
    source.compositeAt(&target, {5.f, 5.f, 20.f, 20.f}, kBlendMultiply);
    EXPECT_EQ(HB_Context::getCompositedPixels(), 400);
    Pixel expected{200, 200, 200, 255};
    const Pixel src{128, 64, 0, 128};
    blendPixel(expected.data(), src.data(), kBlendMultiply);
    EXPECT_EQ(target.pixel(5, 5), expected);
    EXPECT_EQ(target.pixel(24, 24), expected);
    EXPECT_EQ(target.pixel(25, 25), (Pixel{200, 200, 200, 255}));
    source.compositeAt(&target, {0.f, 0.f, 40.f, 40.f}, 1); // twice the size: bilinear
    EXPECT_EQ(HB_Context::getCompositedPixels(), 1600);
    expectPremultiplied(target);
    PixelTestContext empty(0, 0);
    empty.compositeAt(&target, {0.f, 0.f, 40.f, 40.f}, 1);
    EXPECT_EQ(HB_Context::getCompositedPixels(), 0);
}

// A Normal composite over a background gives, pixel by pixel, what the same composite onto a clear
// target blended over that background by blendPixel gives, and leaves every pixel outside its
// clipped destination alone: whole rows are blended at once, and their ends must fall where the
// clip and the source's edges put them, at any scale and with the destination off every edge.
TEST(HB_ContextCompositing, NormalRowsBlendAsThePixelRuleWithinTheClip)
{
    const struct
    {
        HB_Rect dest, clip;
    } cases[] = {
        {{3.f, 2.f, 17.f, 11.f}, {0.f, 0.f, 40.f, 30.f}},   // 1:1, inside
        {{-5.f, -4.f, 17.f, 11.f}, {0.f, 0.f, 40.f, 30.f}}, // 1:1, off the top left
        {{30.f, 25.f, 17.f, 11.f}, {0.f, 0.f, 40.f, 30.f}}, // 1:1, off the bottom right
        {{3.f, 2.f, 17.f, 11.f}, {5.f, 4.f, 9.f, 5.f}},     // 1:1, clipped on all four sides
        {{1.f, 1.f, 34.f, 22.f}, {0.f, 0.f, 40.f, 30.f}},   // twice the size
        {{2.f, 3.f, 7.f, 5.f}, {0.f, 0.f, 40.f, 30.f}},     // shrunk
        {{-9.f, -7.f, 51.f, 33.f}, {0.f, 0.f, 40.f, 30.f}}, // grown past every edge
        {{4.f, 1.f, 29.f, 19.f}, {6.f, 3.f, 13.f, 9.f}},    // grown, clipped on all four sides
        {{35.f, 27.f, 12.f, 8.f}, {0.f, 0.f, 40.f, 30.f}},  // shrunk, off the bottom right
        {{-3.f, -2.f, 0.5f, 0.5f}, {0.f, 0.f, 40.f, 30.f}}, // next to nothing, off the edge
    };
    PixelTestContext source(17, 11);
    for (int i = 0; i < 17 * 11; ++i)
    {
        const auto v = static_cast<uint8_t>(i * 37);
        const auto alpha = static_cast<uint8_t>(i % 3 == 0 ? 0 : i % 3 == 1 ? 255 : 40 + i);
        const Pixel p{std::min(v, alpha), std::min(static_cast<uint8_t>(v / 2), alpha), alpha, alpha};
        std::memcpy(source.getPixels() + i, p.data(), 4);
    }
    for (const auto& c : cases)
        for (int interpolation : {0, 3})
        {
            // on a clear target the composite leaves the filtered source pixels as they are; on a
            // white one it marks every pixel it touched (no source pixel is white: green stays low)
            PixelTestContext onClear(40, 30), onWhite(40, 30), onBackground(40, 30);
            fillCompositePixels(onWhite, {255, 255, 255, 255});
            for (int i = 0; i < 40 * 30; ++i)
            {
                const Pixel background{static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), 90, 200};
                std::memcpy(onBackground.getPixels() + i, background.data(), 4);
            }
            PixelTestContext background(40, 30);
            std::memcpy(background.getPixels(), onBackground.getPixels(), 40 * 30 * 4);
            for (PixelTestContext* t : {&onClear, &onWhite, &onBackground})
            {
                t->setInterpolation(interpolation);
                t->setClipRect(c.clip);
                source.compositeScaled(t, c.dest, kBlendNormal);
            }
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x)
                {
                    Pixel expected = background.pixel(x, y);
                    const Pixel drawn = onClear.pixel(x, y);
                    if (onWhite.pixel(x, y) != Pixel{255, 255, 255, 255})
                        blendPixel(expected.data(), drawn.data(), kBlendNormal);
                    else
                        ASSERT_EQ(drawn, (Pixel{0, 0, 0, 0})) << x << "," << y;
                    ASSERT_EQ(onBackground.pixel(x, y), expected)
                        << "dest " << c.dest.x << "," << c.dest.y << " " << c.dest.w << "x" << c.dest.h
                        << " at " << x << "," << y;
                }
        }
}

// A scaled image redrawn through its kept copy gives the bytes of filtering it afresh, one draw
// after another on one copy: the first draw, the same size again (elsewhere and over another
// background), another size, a fractional place, another interpolation, another blend mode, and
// a draw the clip cuts (filtered afresh, the copy left as it was).
TEST(HB_ContextCompositing, AKeptScaledCopyGivesTheBytesOfFilteringAfresh)
{
    PixelTestContext source(24, 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
        {
            const auto a = static_cast<uint8_t>(120 + (x * 7 + y * 13) % 136);
            std::memcpy(source.getPixels() + y * 24 + x,
                        Pixel{static_cast<uint8_t>(a * x / 24), static_cast<uint8_t>(a * y / 24),
                              static_cast<uint8_t>(a / 2), a}
                            .data(),
                        4);
        }
    const struct
    {
        const char* name;
        HB_Rect dest;
        int interpolation, mode;
        HB_Rect clip;
        uint8_t background;
    } draws[] = {
        {"first", {10.f, 10.f, 40.f, 40.f}, 1, 1, {0.f, 0.f, 120.f, 90.f}, 0x30},
        {"again elsewhere", {60.f, 20.f, 40.f, 40.f}, 1, 1, {0.f, 0.f, 120.f, 90.f}, 0xc0},
        {"another size", {10.f, 10.f, 33.f, 47.f}, 1, 1, {0.f, 0.f, 120.f, 90.f}, 0x30},
        {"a fractional place", {10.5f, 12.25f, 33.f, 47.f}, 1, 1, {0.f, 0.f, 120.f, 90.f}, 0x30},
        {"another interpolation", {10.5f, 12.25f, 33.f, 47.f}, 2, 1, {0.f, 0.f, 120.f, 90.f}, 0x30},
        {"another blend mode", {10.5f, 12.25f, 33.f, 47.f}, 2, 5, {0.f, 0.f, 120.f, 90.f}, 0x80},
        {"cut by the clip", {10.f, 10.f, 40.f, 40.f}, 2, 1, {20.f, 15.f, 100.f, 70.f}, 0x30},
        {"whole after the cut", {10.f, 10.f, 40.f, 40.f}, 2, 1, {0.f, 0.f, 120.f, 90.f}, 0x30},
        {"smaller than the image", {70.f, 5.f, 15.5f, 11.f}, 2, 1, {0.f, 0.f, 120.f, 90.f}, 0x30},
    };
    HB_ScaledCopy copy;
    for (const auto& d : draws)
    {
        PixelTestContext afresh(120, 90), kept(120, 90);
        for (PixelTestContext* target : {&afresh, &kept})
        {
            fillCompositePixels(*target, {d.background, d.background, d.background, 255});
            target->setInterpolation(d.interpolation);
            target->setClipRect(d.clip);
        }
        source.compositeScaled(&afresh, d.dest, d.mode);
        source.compositeScaledKept(&kept, d.dest, d.mode, copy);
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 120; ++x)
                ASSERT_EQ(kept.pixel(x, y), afresh.pixel(x, y)) << d.name << " at " << x << ", " << y;
    }
}

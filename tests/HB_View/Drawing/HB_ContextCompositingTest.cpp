#include "Drawing/HB_Context.h"

#include "Drawing/HB_BlendModes.h"
#include "Support/PixelTestRig.h"

#include <gtest/gtest.h>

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

/*
 * Packs pictures into runs of non-transparent pixels, then checks the runs and the result of
 * drawing them back. Each test fills a source context, calls compress(), and then reads getRuns()
 * or calls drawInto() on a second context and compares the whole picture. Pixels are 32-bit words
 * with alpha in the top byte, and a run never crosses from one row into the next.
 */
#include "Core/HB_ViewCompressedImageData.h"

#include "Support/PixelTestRig.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Green has alpha 0x80, so a partly transparent pixel must count as visible and be copied without
// blending.
constexpr uint32_t kRunRed = 0xFF0000FFu, kRunGreen = 0x8000FF00u;
// The word isn't 0, yet it must end a run: what counts is the alpha byte, not the whole pixel.
constexpr uint32_t kRunClearWithColour = 0x00FFFFFFu; // alpha 0, colour bits set

void setRunPixels(PixelTestContext& context, const std::vector<uint32_t>& pixels)
{
    std::copy(pixels.begin(), pixels.end(), context.getPixels());
}

std::vector<uint32_t> runPixels(PixelTestContext& context)
{
    return {context.getPixels(), context.getPixels() + context.getWidth() * context.getHeight()};
}

} // namespace

TEST(HB_ViewCompressedImageData, RunsHoldTheNonTransparentStretchesOfEachRow)
{
    PixelTestContext source(5, 2);
    // The colour-only pixel at x 3 splits row 0 into runs at x 1 and x 4. The red that ends row 0
    // and the green that starts row 1 are neighbours in memory but must stay separate runs.
    setRunPixels(source, {0, kRunRed, kRunGreen, kRunClearWithColour, kRunRed, //
                          kRunGreen, 0, 0, kRunRed, kRunRed});
    HB_ViewCompressedImageData data;
    data.compress(&source);
    EXPECT_TRUE(data.isCompressed());
    const struct
    {
        int x, y;
        std::vector<uint32_t> pixels;
    } expected[] = {{1, 0, {kRunRed, kRunGreen}}, {4, 0, {kRunRed}}, {0, 1, {kRunGreen}}, {3, 1, {kRunRed, kRunRed}}};
    ASSERT_EQ(data.getRuns().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        const auto& run = *data.getRuns()[i];
        EXPECT_EQ(run.x, expected[i].x) << i;
        EXPECT_EQ(run.y, expected[i].y) << i;
        EXPECT_EQ(run.count, expected[i].pixels.size()) << i;
        EXPECT_EQ(run.pixels, expected[i].pixels) << i;
    }
    data.clear();
    EXPECT_TRUE(data.getRuns().empty());
    EXPECT_FALSE(data.isCompressed());
}

TEST(HB_ViewCompressedImageData, ATransparentPictureGivesNoRunsAndDrawsNothing)
{
    PixelTestContext source(4, 3), destination(4, 3);
    setRunPixels(source, std::vector<uint32_t>(12, kRunClearWithColour));
    // Green beforehand, so that a transparent source pixel written over it would show.
    setRunPixels(destination, std::vector<uint32_t>(12, kRunGreen));
    HB_ViewCompressedImageData data;
    data.compress(&source);
    EXPECT_TRUE(data.getRuns().empty());
    data.drawInto(&destination, 0, 0);
    EXPECT_TRUE(data.wasDrawn());
    EXPECT_EQ(runPixels(destination), std::vector<uint32_t>(12, kRunGreen));
}

TEST(HB_ViewCompressedImageData, DrawingReplacesPixelsAndClipsEachOne)
{
    PixelTestContext source(3, 1);
    setRunPixels(source, {kRunRed, kRunGreen, kRunRed});
    HB_ViewCompressedImageData data;
    data.compress(&source);
    // The shifts move three pixels over a 4 by 2 picture. With dx 2 they land at x 2, 3 and 4, and
    // the last is dropped; with dx -1 the first is. At INT32_MAX, adding a pixel's offset no
    // longer fits an int, so clipping can't rely on that sum.
    const struct
    {
        int dx, dy;
        std::vector<uint32_t> row0, row1;
    } cases[] = {
        {0, 0, {kRunRed, kRunGreen, kRunRed, 0}, {0, 0, 0, 0}},
        {2, 1, {0, 0, 0, 0}, {0, 0, kRunRed, kRunGreen}},
        {-1, 0, {kRunGreen, kRunRed, 0, 0}, {0, 0, 0, 0}},
        {0, -1, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {5, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {INT32_MAX, INT32_MAX, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        PixelTestContext destination(4, 2);
        data.drawInto(&destination, c.dx, c.dy);
        std::vector<uint32_t> expected = c.row0;
        expected.insert(expected.end(), c.row1.begin(), c.row1.end());
        EXPECT_EQ(runPixels(destination), expected) << c.dx << "," << c.dy;
    }
}

TEST(HB_ViewCompressedImageData, RowsLongerThanARunSplit)
{
    PixelTestContext source(HB_ViewPixelRun::kMaxCount + 5, 1);
    std::fill(source.getPixels(), source.getPixels() + source.getWidth(), kRunRed);
    HB_ViewCompressedImageData data;
    data.compress(&source);
    ASSERT_EQ(data.getRuns().size(), 2u);
    EXPECT_EQ(data.getRuns()[0]->count, HB_ViewPixelRun::kMaxCount);
    EXPECT_EQ(data.getRuns()[1]->x, HB_ViewPixelRun::kMaxCount);
    EXPECT_EQ(data.getRuns()[1]->count, 5);
}

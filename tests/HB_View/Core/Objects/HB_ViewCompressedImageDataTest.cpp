/*
 * Checks a picture stored as runs of non-transparent pixels, each with a position, a count and its
 * own pixel words. The tests fill a small context, compress it, and then inspect the runs or put
 * them on another context. drawInto copies the stored words over the destination, while blendInto
 * mixes them with what is already there and obeys the clip rectangle. Pixels that belong to no run
 * are left as they were by both.
 */
#include "Core/Objects/HB_ViewCompressedImageData.h"

#include "Support/PixelTestRig.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// The alpha value is the top byte of a word: 0xFF is opaque, 0x80 about half.
constexpr uint32_t kRunRed = 0xFF0000FFu, kRunGreen = 0x8000FF00u;
constexpr uint32_t kRunClearWithColour = 0x00FFFFFFu; // alpha 0, colour bits set

// Copies row by row from the top left. The list must not be longer than width times height, since
// the copy does not check.
void setRunPixels(PixelTestContext& context, const std::vector<uint32_t>& pixels)
{
    std::copy(pixels.begin(), pixels.end(), context.getPixels());
}

// Returns the whole picture, so a comparison also catches pixels changed where nothing should have
// been drawn.
std::vector<uint32_t> runPixels(PixelTestContext& context)
{
    return {context.getPixels(), context.getPixels() + context.getWidth() * context.getHeight()};
}

} // namespace

TEST(HB_ViewCompressedImageData, RunsHoldTheNonTransparentStretchesOfEachRow)
{
    // Alpha alone decides, so the word with colour bits but alpha 0 ends a run just as 0 does. A
    // row's end does too: the last pixel of row 0 and the first of row 1 are neighbours in memory,
    // yet they form separate runs. Runs come row by row, from left to right.
    PixelTestContext source(5, 2);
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
    setRunPixels(destination, std::vector<uint32_t>(12, kRunGreen));
    HB_ViewCompressedImageData data;
    data.compress(&source);
    EXPECT_TRUE(data.getRuns().empty());
    data.drawInto(&destination, 0, 0);
    // Set by the call itself, even though there was no run to draw.
    EXPECT_TRUE(data.wasDrawn());
    EXPECT_EQ(runPixels(destination), std::vector<uint32_t>(12, kRunGreen));
}

TEST(HB_ViewCompressedImageData, DrawingReplacesPixelsAndClipsEachOne)
{
    PixelTestContext source(3, 1);
    setRunPixels(source, {kRunRed, kRunGreen, kRunRed});
    HB_ViewCompressedImageData data;
    data.compress(&source);
    // The destination is 4 by 2. At 2,1 the third pixel would fall on x = 4 and is dropped instead
    // of wrapping round; at -1,0 the first pixel is lost and the rest start at 0. With INT32_MAX,
    // adding a pixel's index of 1 already leaves the 32-bit range, and the destination must still
    // come out untouched.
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

// One pixel row, five longer than a run may be: the second run continues at x = kMaxCount with the
// remaining 5, so no pixel is lost or repeated at the seam.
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

// Laying the runs straight over a picture gives, on the picture's own pixels, what unpacking them
// into a clear context and compositing that 1:1 gives (half-transparent pixels, offsets, a clip);
// every other pixel stays as it was (compositing dims them by one step).
TEST(HB_ViewCompressedImageData, BlendingTheRunsMatchesCompositingTheUnpackedPicture)
{
    constexpr uint32_t kHalfBlue = 0x80800000u, kBackground = 0xFF204060u;
    PixelTestContext source(4, 3);
    setRunPixels(source, {0, kHalfBlue, kRunRed, 0, //
                          kRunGreen, 0, 0, kHalfBlue, //
                          0, 0, kRunRed, kRunRed});
    HB_ViewCompressedImageData data;
    data.compress(&source);
    // The offsets put the picture fully inside, over the top left edge, over the bottom right edge
    // and entirely outside; one case has a clip of 2 by 2 that cuts through it.
    const struct
    {
        int dx, dy;
        HB_Rect clip;
    } cases[] = {{0, 0, {0.f, 0.f, 6.f, 5.f}}, {2, 1, {0.f, 0.f, 6.f, 5.f}}, {-1, -1, {0.f, 0.f, 6.f, 5.f}},
                 {1, 1, {2.f, 1.f, 2.f, 2.f}}, {4, 3, {0.f, 0.f, 6.f, 5.f}}, {9, 9, {0.f, 0.f, 6.f, 5.f}}};
    for (const auto& c : cases)
    {
        PixelTestContext blended(6, 5), composited(6, 5), unpacked(4, 3);
        setRunPixels(blended, std::vector<uint32_t>(30, kBackground));
        setRunPixels(composited, std::vector<uint32_t>(30, kBackground));
        // Both contexts need the same clip, or the reference would show pixels that the blend has
        // to leave out.
        blended.setClipRect(c.clip);
        composited.setClipRect(c.clip);
        data.blendInto(&blended, c.dx, c.dy);
        // The reference path: unpack into a clear context of the picture's size, then composite
        // that at the same offset.
        data.drawInto(&unpacked, 0, 0);
        unpacked.compositeAt(&composited, {float(c.dx), float(c.dy), 4.f, 3.f}, 1);
        std::vector<uint32_t> expected = runPixels(composited);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x)
            {
                // Maps a destination pixel back into the picture. For offset 2,1 the pixel 3,1
                // becomes 1,0, which is half blue and counts as covered, while 2,1 becomes 0,0,
                // which is transparent and is set back to the background. The range checks come
                // first, so the picture is not read outside its 4 by 3 pixels.
                const int sx = x - c.dx, sy = y - c.dy;
                const bool covered = sx >= 0 && sx < 4 && sy >= 0 && sy < 3 && unpacked.getPixels()[sy * 4 + sx] >> 24;
                if (!covered) expected[static_cast<size_t>(y * 6 + x)] = kBackground;
            }
        EXPECT_EQ(runPixels(blended), expected) << c.dx << "," << c.dy << " clip " << c.clip.x;
        EXPECT_TRUE(data.wasDrawn());
    }
}

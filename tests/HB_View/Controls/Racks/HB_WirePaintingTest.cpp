/*
 * Checks the geometry of a wire and then its painting. The path tests go from two end points to a
 * list of points, to its number of steps and to the part of it near an area; the callers own the
 * point buffers and pass their capacity along. The painting tests draw into offscreen contexts and
 * look at single pixels, except for one that compares a whole picture with a stored one.
 */
#include "Controls/Racks/HB_WirePainting.h"

#include "Drawing/HB_X11_Context.h"
#include "Support/ReferenceImage.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace HB_Wires;

namespace
{

// The stride counts pixels here, not bytes, because it indexes 32-bit values. Alpha is the top
// byte of a pixel.
uint8_t alphaAt(HB_Context& context, int x, int y)
{
    const uint32_t pixel = context.getPixels()[y * context.getStride() + x];
    return static_cast<uint8_t>(pixel >> 24);
}

} // namespace

TEST(WirePath, StraightWhenUpright_OtherwiseSaggingAtMostSixtyBelowTheLowerEnd)
{
    std::vector<vec2> points(kMaxInputPathPoints);
    // The lower end is passed first on purpose: the points must run from top to bottom whichever
    // way round the ends are given.
    const int upright = computeWirePath({40.f, 100.f}, {40.f, 10.f}, points.data(), kMaxInputPathPoints);
    ASSERT_GE(upright, 2);
    EXPECT_EQ(points[0].y, 10.f) << "the upper end comes first";
    for (int i = 0; i < upright; ++i)
        EXPECT_EQ(points[static_cast<size_t>(i)].x, 40.f);

    struct Ends
    {
        vec2 from, to;
    };
    const Ends cases[] = {{{0.f, 0.f}, {300.f, 0.f}}, {{10.f, 50.f}, {30.f, 60.f}}, {{500.f, 20.f}, {0.f, 400.f}}};
    for (const Ends& c : cases)
    {
        const int count = computeWirePath(c.from, c.to, points.data(), kMaxInputPathPoints);
        // y grows downwards, so the lower end is the one with the larger y and the lowest point of
        // the path is its maximum. For the level wire both ends are at 0 and the lowest point may
        // lie anywhere from 0 to kSag.
        const float lowerEnd = std::max(c.from.y, c.to.y);
        const float lowest = std::max_element(points.begin(), points.begin() + count,
                                              [](vec2 a, vec2 b) { return a.y < b.y; })->y;
        EXPECT_GT(lowest, lowerEnd - 0.001f);
        EXPECT_LE(lowest, lowerEnd + kSag);
        EXPECT_EQ(points[0].y, std::min(c.from.y, c.to.y));
        EXPECT_EQ(points[static_cast<size_t>(count - 1)].y, lowerEnd);
    }
}

TEST(WirePath, StepsGrowWithLengthBetweenSixteenAndSixtyFour)
{
    // The counts fit one step per ten units, held between 16 and 64: 250 gives 25, 100 would give
    // 10 and is raised to 16, 1000 would give 100 and is cut to 64.
    const std::pair<float, int> cases[] = {{10.f, 16}, {100.f, 16}, {250.f, 25}, {1000.f, 64}, {5000.f, 64}};
    for (const auto& [length, steps] : cases)
        EXPECT_EQ(wirePathSteps({0.f, 0.f}, {length, 0.f}), steps) << length;
}

TEST(WirePath, OnlyThePartNearTheAreaIsVisible)
{
    const vec2 line[] = {{0.f, 0.f}, {100.f, 0.f}, {200.f, 0.f}, {300.f, 0.f}, {400.f, 0.f}, {500.f, 0.f}, {600.f, 0.f}};
    int first = -1, last = -1;
    // within 20 of x 310..315: the segments 2 and 3, widened by one point on either side
    ASSERT_TRUE(findVisibleWireRange({310.f, 10.f, 5.f, 5.f}, line, 7, first, last));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 5);
    ASSERT_TRUE(findVisibleWireRange({580.f, 0.f, 5.f, 5.f}, line, 7, first, last));
    // The area widened by 20 spans x 560 to 605 and meets segment 5, between points 5 and 6. One
    // more point on either side would be 4 and 7, and 7 is cut back to the last index.
    EXPECT_EQ(first, 4);
    EXPECT_EQ(last, 6) << "never past the last point";
    EXPECT_FALSE(findVisibleWireRange({0.f, 100.f, 50.f, 50.f}, line, 7, first, last)) << "farther than 20";
    // The single point lies inside the area, but one point makes no segment, so there is nothing
    // to show.
    EXPECT_FALSE(findVisibleWireRange({0.f, 0.f, 50.f, 50.f}, line, 1, first, last));
}

TEST(WirePainting, AHairWireSeenThroughHasTheRootOfHalfTheAlpha)
{
    HB_X11_Context context(40, 40);
    context.clearPixels();
    // x 20.5 is the middle of pixel column 20, so the sampled pixel sits on the wire's centre
    // line.
    const vec2 line[] = {{20.5f, 2.f}, {20.5f, 38.f}};
    paintWireInStyle(&context, {0.f, 0.f, 40.f, 40.f}, line, 2, {1.f, 1.f, 1.f, 1.f}, {kStyleHair, kSeeThru});
    EXPECT_NEAR(alphaAt(context, 20, 20), std::sqrt(0.5f) * 255.f, 2.f);

    // Without clearing, the second wire would blend over the first and the alpha would no longer
    // be its own, about 89 against about 180 for the hair wire.
    context.clearPixels();
    paintWireInStyle(&context, {0.f, 0.f, 40.f, 40.f}, line, 2, {1.f, 1.f, 1.f, 1.f}, {kStyleLine, kXRay});
    EXPECT_NEAR(alphaAt(context, 20, 20), 0.35f * 255.f, 2.f);
}

TEST(WirePainting, TheFourWeightsAsDrawn)
{
    HB_X11_Context context(200, 120);
    context.clearPixels();
    context.setRGBA32(0x202428ffu);
    context.fillRect({0.f, 0.f, 200.f, 120.f});
    const WireColour colours[] = {{0.9f, 0.3f, 0.2f, 1.f}, {0.2f, 0.7f, 0.9f, 1.f}, {0.9f, 0.8f, 0.2f, 1.f},
                                  {0.6f, 0.9f, 0.4f, 1.f}};
    const int32_t styles[] = {kStyleThick, kStyleSlim, kStyleLine, kStyleHair};
    for (int k = 0; k < 4; ++k)
    {
        std::vector<vec2> points(kMaxInputPathPoints);
        // The wires start at x 15, 60, 105 and 150 and are 35 wide, so they don't overlap and the
        // last ends at 185 of 200. Even k draws see-through and odd k solid, which ties each
        // weight to one opacity in the stored picture.
        const float x = 15.f + 45.f * static_cast<float>(k);
        const int count = computeWirePath({x, 10.f}, {x + 35.f, 40.f}, points.data(), kMaxInputPathPoints);
        paintWireInStyle(&context, {0.f, 0.f, 200.f, 120.f}, points.data(), count, colours[k],
                         {styles[k], k % 2 ? kSolid : kSeeThru});
    }
    expectImage(context, "tests/data/HB_View/Wires/weights.png");
}

TEST(WirePainting, AShadedWireIsBrightestNearItsCentreLine)
{
    HB_X11_Context context(60, 40);
    context.clearPixels();
    const vec2 line[] = {{5.f, 20.5f}, {55.f, 20.5f}};
    paintWireUsingFillPath(&context, line, 2, {0.f, 0.8f, 0.f, 1.f}, true, 9.f, kSolid);
    // Green is the second lowest byte of the pixel. Column 30 is half way along the wire, away
    // from its ends; rows 20, 25 and 35 lie 0, 5 and 15 below the centre line at 20.5.
    const auto green = [&context](int y) { return (context.getPixels()[y * context.getStride() + 30] >> 8) & 0xff; };
    EXPECT_GT(green(20), green(25));
    EXPECT_GT(green(25), 0u);
    EXPECT_EQ(green(35), 0u) << "nothing outside the wire";
    // The capture has to exist before the call whose message it is to catch. One point is too few
    // for a wire and is reported in the log.
    LogCapture log;
    paintWireUsingFillPath(&context, line, 1, {}, true, 9.f, kSolid);
    EXPECT_TRUE(log.contains("paintWireUsingFillPath with just 1 points"));
}

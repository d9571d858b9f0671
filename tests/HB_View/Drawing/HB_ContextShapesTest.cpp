/*
 * Draws lines, rectangles, circles, arcs and paths into small pixel contexts and checks them from
 * two sides. The point counts kept in fillCounts and strokeCounts show which primitive a shape
 * ended up as, while the alpha of chosen pixels or the number of covered pixels shows where ink
 * landed. Tests that read covered pixels set an opaque colour first, because coverage is judged by
 * alpha.
 */
#include "Drawing/HB_Context.h"

#include "Support/PixelTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Pixels whose centre lies within the radius are covered; those a pixel beyond it are not.
void expectDisc(PixelTestContext& ctx, vec2 centre, float radius)
{
    for (int y = 0; y < ctx.getHeight(); ++y)
        for (int x = 0; x < ctx.getWidth(); ++x)
        {
            // Distances are taken from pixel centres. The band within one pixel of the edge is
            // left unchecked, as antialiasing gives it partial alpha.
            const float d = std::hypot(x + 0.5f - centre.x, y + 0.5f - centre.y);
            if (d < radius - 1.f)
            {
                ASSERT_EQ(ctx.pixel(x, y)[3], 255) << x << "," << y;
            }
            if (d > radius + 1.f)
            {
                ASSERT_EQ(ctx.pixel(x, y)[3], 0) << x << "," << y;
            }
        }
}

} // namespace

TEST(HB_ContextShapes, ThresholdsBelowWhichNothingIsDrawn)
{
    const struct
    {
        const char* what;
        bool draws;
        void (*draw)(PixelTestContext&);
    } cases[] = {
        {"line 0.19 long", false,
         [](PixelTestContext& c) {
             c.drawLine({5.f, 5.f}, {5.19f, 5.f}, 4.f);
         }},
        {"line 0.21 long", true,
         [](PixelTestContext& c) {
             c.drawLine({5.f, 5.f}, {5.21f, 5.f}, 4.f);
         }},
        {"rect 0.09 wide", false,
         [](PixelTestContext& c) {
             c.fillRect({5.f, 5.f, 0.09f, 5.f});
         }},
        {"rect 0.009 high", false,
         [](PixelTestContext& c) {
             c.fillRect({5.f, 5.f, 5.f, 0.009f});
         }},
        {"rect 0.11 x 0.011", true,
         [](PixelTestContext& c) {
             c.fillRect({5.f, 5.f, 0.11f, 0.011f});
         }},
        {"circle of radius 0.19 stroked", false,
         [](PixelTestContext& c) {
             c.strokeCircle({5.f, 5.f}, 0.19f, 0.1f);
         }},
        {"NaN circle", false,
         [](PixelTestContext& c) {
             // Comparisons with NaN are false, so a plain "radius below the minimum" test would
             // let this one through.
             c.fillCircle({5.f, 5.f}, NAN);
         }},
    };
    for (const auto& c : cases)
    {
        PixelTestContext ctx(20, 20);
        ctx.setRGBA(1.f, 1.f, 1.f, 1.f);
        c.draw(ctx);
        // Drawing is judged by the fill count, not by pixels: the 0.11 x 0.011 rectangle covers
        // about 0.0012 of a pixel, which is an alpha of 0.3 out of 255.
        EXPECT_EQ(!ctx.fillCounts.empty(), c.draws) << c.what;
        if (!c.draws)
        {
            EXPECT_EQ(ctx.countCovered(), 0) << c.what;
        }
    }
}

TEST(HB_ContextShapes, NonFiniteSizesDrawNothing)
{
    void (*draws[])(PixelTestContext&) = {
        [](PixelTestContext& c) {
            c.drawLine({1.f, 1.f}, {9.f, 9.f}, NAN);
        },
        [](PixelTestContext& c) {
            c.fillRect({NAN, 5.f, 5.f, 5.f});
        },
        [](PixelTestContext& c) {
            c.strokeCircle({5.f, 5.f}, 4.f, NAN);
        },
        [](PixelTestContext& c) {
            c.fillArc({5.f, 5.f}, NAN, 4.f, 0.f, 90.f);
        },
        [](PixelTestContext& c) {
            // 1e30 is finite, but its square is beyond the float range, so infinity can arise
            // inside the arithmetic.
            c.fillArc({5.f, 5.f}, 1.f, 1e30f, 0.f, 1e30f);
        },
        [](PixelTestContext& c) {
            c.strokeRect({2.f, 2.f, 10.f, 10.f}, INFINITY);
        },
    };
    for (auto draw : draws)
    {
        PixelTestContext ctx(20, 20);
        ctx.setRGBA(1.f, 1.f, 1.f, 1.f);
        draw(ctx);
        EXPECT_EQ(ctx.countCovered(), 0);
    }
}

TEST(HB_ContextShapes, CirclesTakeTheirPointCountFromTheRadius)
{
    const struct
    {
        float radius;
        // Four points for each whole pixel of radius, held between 4 and 256: radius 3 gives 12,
        // 0.5 is raised to 4, and 100 would give 400 but stops at 256.
        int points;
    } fills[] = {{0.5f, 4}, {3.f, 12}, {100.f, 256}, {1000.f, 256}};
    for (const auto& f : fills)
    {
        PixelTestContext ctx(10, 10);
        ctx.fillCircle({5.f, 5.f}, f.radius);
        ASSERT_EQ(ctx.fillCounts.size(), 1u);
        EXPECT_EQ(ctx.fillCounts[0], f.points) << f.radius;
    }
    PixelTestContext ctx(10, 10);
    // The radius is cut to a whole number before multiplying: 3.9 counts as 3, hence 12 points.
    ctx.strokeCircle({5.f, 5.f}, 3.9f, 1.f);
    ASSERT_EQ(ctx.strokeCounts.size(), 1u);
    EXPECT_EQ(ctx.strokeCounts[0], 12 + 2); // the circle, its first point again and the marker
}

TEST(HB_ContextShapes, AStrokeAtLeastAsWideAsTheRadiusFillsADisc)
{
    PixelTestContext ctx(40, 40);
    SavePngOnFailure save(ctx);
    ctx.setRGBA(1.f, 1.f, 1.f, 1.f);
    // The stroke reaches 2.5 either side of radius 4. As 5 is not less than 4, a disc of radius 4
    // + 2.5 = 6.5 is filled and no hole of radius 1.5 remains.
    ctx.strokeCircle({20.f, 20.f}, 4.f, 5.f);
    EXPECT_EQ(ctx.fillCounts[0], 4 * 6); // radius 6.5
    expectDisc(ctx, {20.f, 20.f}, 6.5f);
}

TEST(HB_ContextShapes, AStrokedCircleIsARing)
{
    PixelTestContext ctx(60, 60);
    SavePngOnFailure save(ctx);
    ctx.setRGBA(1.f, 1.f, 1.f, 1.f);
    ctx.strokeCircle({30.f, 30.f}, 20.f, 4.f);
    // The ring spans radii 18 to 22. The four pixel centres lie about 0.7, 20.5, 19.5 and 25.5
    // from the middle.
    EXPECT_EQ(ctx.pixel(30, 30)[3], 0);
    EXPECT_EQ(ctx.pixel(50, 30)[3], 255);
    EXPECT_EQ(ctx.pixel(30, 10)[3], 255);
    EXPECT_EQ(ctx.pixel(55, 30)[3], 0);
    expectPremultiplied(ctx);
}

TEST(HB_ContextShapes, RectanglesStrokedAndFilled)
{
    PixelTestContext ctx(40, 40);
    SavePngOnFailure save(ctx);
    ctx.setRGBA(1.f, 1.f, 1.f, 1.f);
    ctx.strokeRect({10.f, 10.f, 20.f, 20.f}, 2.f);
    EXPECT_EQ(ctx.pixel(10, 20)[3], 255);
    EXPECT_EQ(ctx.pixel(20, 20)[3], 0);
    ctx.clear();
    ctx.strokeRect({10.f, 10.f, 20.f, 3.f}, 4.f); // wider than high: the grown rectangle is filled
    // The stroke grows the rectangle by 2 on each side, to x 8..32 and y 8..15, hence 24 * 7
    // pixels. back() reads the latest fill, whatever was recorded before it.
    EXPECT_EQ(ctx.fillCounts.back(), 5);
    EXPECT_EQ(ctx.pixel(8, 8)[3], 255);
    EXPECT_EQ(ctx.pixel(31, 14)[3], 255);
    EXPECT_EQ(ctx.countCovered(), 24 * 7);
}

TEST(HB_ContextShapes, ArcsFillRingSectors)
{
    PixelTestContext full(60, 60), quarter(60, 60);
    SavePngOnFailure save(quarter);
    full.setRGBA(1.f, 1.f, 1.f, 1.f);
    // The missing 0.4 degrees would be a slit about 0.14 pixels wide at the rim, enough to pull
    // alpha below 255, so the disc check needs this sweep closed to a full turn.
    full.fillArc({30.f, 30.f}, 0.f, 20.f, 0.f, 359.6f);
    expectDisc(full, {30.f, 30.f}, 20.f);
    quarter.setRGBA(1.f, 1.f, 1.f, 1.f);
    quarter.fillArc({30.f, 30.f}, 10.f, 20.f, 0.f, 90.f); // from straight up, clockwise to the right
    EXPECT_EQ(quarter.pixel(36, 15)[3], 255);
    EXPECT_EQ(quarter.pixel(45, 24)[3], 255);
    EXPECT_EQ(quarter.pixel(33, 27)[3], 0); // inside the inner radius
    // This pixel and the next lie about 17 from the centre, inside the ring's radii, so it is
    // their angle alone that keeps them empty.
    EXPECT_EQ(quarter.pixel(20, 15)[3], 0); // left of up
    EXPECT_EQ(quarter.pixel(45, 36)[3], 0); // below right
    expectPremultiplied(quarter);
}

TEST(HB_ContextShapes, MalformedSubPathsAreReportedAndStillFilled)
{
    PixelTestContext ctx(30, 30);
    ctx.setSimplifyTolerance(0.f);
    std::vector<vec2> polygon = {{2.f, 2.f},  {20.f, 2.f}, {20.f, 20.f},
                                 {2.f, 20.f}, END_OF_PATH, {25.f, 25.f}};
    LogCapture log;
    ctx.setRGBA(1.f, 1.f, 1.f, 1.f);
    // The lone point after END_OF_PATH cannot enclose an area. It must be logged, yet the square
    // from 2 to 20 before it still fills its 18 * 18 pixels.
    ctx.fillPath(polygon);
    EXPECT_TRUE(log.contains("fillPath 2 hasMalFormedSubPath"));
    EXPECT_EQ(ctx.countCovered(), 18 * 18);
}

TEST(HB_ContextShapes, CurvePathsFillAndStroke)
{
    PixelTestContext ctx(60, 60);
    SavePngOnFailure save(ctx);
    SplineArray circle;
    appendArc(circle, {30.f, 30.f}, {50.f, 30.f}, 360.f);
    ctx.setRGBA(1.f, 1.f, 1.f, 1.f);
    ctx.fillCurvePath(circle);
    expectDisc(ctx, {30.f, 30.f}, 20.f);
    ctx.clear();
    ctx.setRGBA(1.f, 1.f, 1.f, 0.f); // an invisible paint draws nothing
    SplineArray again;
    appendArc(again, {30.f, 30.f}, {50.f, 30.f}, 360.f);
    ctx.fillCurvePath(again);
    ctx.strokeCurvePath(again, true, 3.f);
    EXPECT_EQ(ctx.countCovered(), 0);
    ctx.setRGBA(1.f, 1.f, 1.f, 1.f);
    // The ends lie far outside the context, so the line crosses all 60 columns and its width of 2
    // covers the rows 9 and 10.
    SplineArray line = {straightSegment({-500.f, 10.f}, {500.f, 10.f})};
    ctx.strokeCurvePath(line, false, 2.f);
    EXPECT_EQ(ctx.countCovered(), 60 * 2);
    expectPremultiplied(ctx);
}

TEST(HB_ContextShapes, ALineIsAnOutlineFilledAtTheOriginAndScale)
{
    PixelTestContext ctx(40, 40);
    SavePngOnFailure save(ctx);
    ctx.setScale(2.f, 40.f, 40.f);
    ctx.setOrigin(1.f, 1.f);
    ctx.setRGBA(1.f, 0.f, 0.f, 1.f);
    // The origin is added before scaling: x becomes (2 + 1) * 2 = 6 and (12 + 1) * 2 = 26, y
    // becomes 10, and the width of 2 scales to 4.
    ctx.drawLine({2.f, 4.f}, {12.f, 4.f}, 2.f); // device x 6..26, y 8..12
    EXPECT_EQ(ctx.countCovered(), 20 * 4);
    EXPECT_EQ(ctx.pixel(6, 8), (Pixel{255, 0, 0, 255}));
    EXPECT_GT(ctx.getPointsDrawn(), 0);
}

// Hit testing in a curve frame: which point, handle, segment or loop marker lies under the pointer,
// and the frame mapping for curves that cannot be mapped (no X extent, an empty window).

#include "Controls/CurveEditor/Controllers/UNO_MouseParameters.h"

#include "Curves/UnoSpline_Array.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace unohittesttest
{

using UnoSpline::Array;

struct P
{
    float x, y;
};

// Points in X order, the first and last flagged; pixels are (100 X, 100 (1 - Y)) in the test frame.
Array curveOf(std::initializer_list<P> points)
{
    Array a;
    for (const P& p : points) a.points[a.numPoints++].XY = {p.x, p.y};
    a.points[0].flags = UnoSpline::kFlagFirst;
    a.points[a.numPoints - 1].flags = UnoSpline::kFlagLast;
    a.renumber();
    return a;
}

// Keeps the address of the curve, so the curve must outlive the frame. At origin 0 and 100 px a
// side, curve values read directly as pixels when the extent is 1. The region band is 12 px high
// and lies above the frame, at negative Y.
CurveFrame frameOf(Array& curve)
{
    CurveFrame f;
    f.rect = {0.f, 0.f, 100.f, 100.f};
    f.curve = &curve;
    f.regionSize = 12.f;
    f.regionHandleSpread = 6.f;
    f.regionHandleWidth = 12.f;
    return f;
}

TEST(UnoHitTest, NearestPointWithinTenPixels)
{
    struct Case
    {
        const char* what;
        Array curve;
        vecT<float> pointer;
        int expected;
    };
    // First case: the points lie at (50, 50) and (58, 56), so the pointer is 6 and 8 px away.
    // Second case: points at x 50 and 62.5 are both 6.25 px away, and the earlier one wins. The
    // limit is exclusive: 10 px misses and 9.9 px hits.
    const Case cases[] = {
        {"6 px beats 8 px", curveOf({{0, 0}, {0.5f, 0.5f}, {0.58f, 0.44f}, {1, 0}}), {50, 56}, 1},
        {"equal distance: lower index", curveOf({{0, 0}, {0.5f, 0.5f}, {0.625f, 0.5f}, {1, 0}}), {56.25f, 50}, 1},
        {"exactly 10 px: no hit", curveOf({{0, 0}, {0.5f, 0.5f}, {1, 0}}), {50, 60}, -1},
        {"just inside 10 px", curveOf({{0, 0}, {0.5f, 0.5f}, {1, 0}}), {50, 59.9f}, 1},
    };
    // Taken by value, because frameOf needs a curve it can point to without const.
    for (Case c : cases)
    {
        const MouseParameters m = UNO_HitTest::hitTest(frameOf(c.curve), c.pointer);
        EXPECT_EQ(m.pointIndex, c.expected) << c.what;
        EXPECT_EQ(m.hitPoint, c.expected >= 0) << c.what;
        // Set beside a point hit too, so it means that the pointer is in the frame, not that
        // nothing else was found.
        EXPECT_TRUE(m.hitBackground) << c.what;
    }
}

TEST(UnoHitTest, HandlesOfSelectedPointsOnly)
{
    // In handle of point 1 at pixel (43.75, 56.25), out handle at (56.25, 56.25): equally near.
    Array curve = curveOf({{0, 0}, {0.5f, 0.5f}, {1, 0}});
    // Handles are fractions of their segment. In: 0 + 0.875 * 0.5 = 0.4375 for X and Y, pixel
    // (43.75, 56.25). Out: X 0.5 + 0.125 * 0.5 = 0.5625 and Y 0.5 - 0.125 * 0.5 = 0.4375, pixel
    // (56.25, 56.25).
    curve.points[1].IV = {0.875f, 0.875f};
    curve.points[1].OV = {0.125f, 0.125f};
    const vecT<float> between{50.f, 56.25f};

    MouseParameters m = UNO_HitTest::hitTest(frameOf(curve), between);
    EXPECT_FALSE(m.hitHandle) << "point 1 is not selected";
    EXPECT_EQ(m.handleKind, 0);

    curve.points[1].flags |= UnoSpline::kFlagSelected;
    m = UNO_HitTest::hitTest(frameOf(curve), between);
    EXPECT_TRUE(m.hitHandle);
    EXPECT_EQ(m.handlePoint, 1);
    EXPECT_EQ(m.handleKind, MouseParameters::kHandleIn) << "the in handle was found first";

    m = UNO_HitTest::hitTest(frameOf(curve), {57.f, 56.25f});
    EXPECT_EQ(m.handleKind, MouseParameters::kHandleOut);
    // The position is that of the handle, not the pointer's 57. Point 1 is about 9.4 px away and
    // in reach as well, but the handle decides the position.
    EXPECT_FLOAT_EQ(m.hitPosition.x, 56.25f);
}

TEST(UnoHitTest, SegmentsWithinSixPixelsInsideTheFrame)
{
    struct Case
    {
        const char* what;
        float level; // Y of the flat segment
        vecT<float> pointer;
        bool hit;
    };
    // Level 0.5 is pixel row 50, so the pointers are 5, 7 and 0 px away. In the last case the line
    // is at row 100 and only 2 px away, but 102 is below the frame.
    const Case cases[] = {
        {"5 px above, inside the X range", 0.5f, {50, 45}, true},
        {"7 px above", 0.5f, {50, 43}, false},
        {"on the line", 0.5f, {30, 50}, true},
        {"near but outside the frame", 0.f, {50, 102}, false},
    };
    for (const Case& c : cases)
    {
        Array curve = curveOf({{0, c.level}, {1, c.level}});
        const MouseParameters m = UNO_HitTest::hitTest(frameOf(curve), c.pointer);
        EXPECT_EQ(m.hitSegment, c.hit) << c.what;
        if (!c.hit) continue;
        EXPECT_EQ(m.segmentStart, 0) << c.what;
        EXPECT_EQ(m.segmentEnd, 1) << c.what;
        EXPECT_NEAR(m.segmentT, c.pointer.x / 100.f, 0.01f) << c.what;
    }

    // a steep segment is found by its Y as well
    Array steep = curveOf({{0, 0}, {0.5f, 0}, {0.52f, 1}, {1, 1}});
    // The segment runs from pixel (50, 100) to (52, 0) and is at x 51 in row 50, 2 px from the
    // pointer. Straight below the pointer the curve is 50 px away, so a test along Y at the same X
    // would miss it.
    const MouseParameters m = UNO_HitTest::hitTest(frameOf(steep), {49.f, 50.f});
    EXPECT_TRUE(m.hitSegment);
    EXPECT_EQ(m.segmentStart, 1);
    EXPECT_NEAR(m.segmentT, 0.5f, 0.01f);
}

TEST(UnoHitTest, LoopRegionMarkers)
{
    struct Case
    {
        const char* what;
        bool envelope;
        float loopEnd;
        vecT<float> pointer;
        int expected;
    };
    // start marker at pixel 40 - 6 = 34; reach sqrt(12.5^2 + 6^2) = 13.9
    const Case cases[] = {
        {"equally near both markers: the end", true, 0.5f, {45, -6}, MouseParameters::kRegionEnd},
        {"near the start", true, 0.9f, {36, -6}, MouseParameters::kRegionStart},
        {"between the markers", true, 0.9f, {65, -6}, MouseParameters::kRegionInside},
        {"below the band", true, 0.9f, {65, 5}, 0},
        {"waveform curves have no region", false, 0.9f, {65, -6}, 0},
    };
    for (const Case& c : cases)
    {
        Array curve = curveOf({{0, 0}, {0.5f, 1}, {1, 0}});
        if (c.envelope) curve.modeBits |= UnoSpline::kModeLoopRegion;
        // Given to waveforms as well, so the mode bit alone decides whether there is a region to
        // hit.
        curve.loopStartX = 0.4f;
        curve.loopEndX = c.loopEnd;
        // In the first case the markers are at 40 - 6 = 34 and 50 + 6 = 56, each 11 px from x 45
        // and within reach, and the end wins. With the end at 0.9 its marker is at 96, so x 65 is
        // 31 px from both and counts as inside.
        const MouseParameters m = UNO_HitTest::hitTest(frameOf(curve), c.pointer);
        EXPECT_EQ(m.regionPart, c.expected) << c.what;
        EXPECT_EQ(m.hitRegion, c.expected != 0) << c.what;
    }
}

TEST(UnoHitTest, MorphVectorEnds)
{
    Array curve = curveOf({{0, 0}, {0.5f, 0.5f}, {1, 0}});
    // MV is a place in the curve, so the end is at pixel (75, 25), far from its point at (100,
    // 100). The first check points exactly at it and must still miss while the flag is clear.
    curve.points[2].MV = {0.75f, 0.75f};
    EXPECT_FALSE(UNO_HitTest::hitTest(frameOf(curve), {75, 25}).hitMorphVector) << "flag 0x04 clear";
    curve.points[2].flags |= UnoSpline::kFlagMorphVector;
    const MouseParameters m = UNO_HitTest::hitTest(frameOf(curve), {75, 27});
    EXPECT_EQ(m.morphVectorPoint, 2);
    EXPECT_FLOAT_EQ(m.hitPosition.y, 25.f);
}

TEST(UnoHitTest, UnmappableFramesStayFinite)
{
    Array noExtent = curveOf({{0, 0}, {0, 1}});
    // With a single point, first and last are the same, so the extent is 0 here too.
    Array onePoint = curveOf({{0.3f, 0.5f}});
    for (Array* curve : {&noExtent, &onePoint})
    {
        CurveFrame frame = frameOf(*curve);
        // The second value makes the visible window empty, a further zero divisor on top of the
        // missing extent.
        for (float windowEnd : {1.f, 0.f})
        {
            frame.visibleEnd = windowEnd;
            const vecT<float> p = frame.toPixel({0.5f, 0.5f});
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
            const vecT<float> c = frame.toCurve({50.f, 50.f});
            EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y));
            const MouseParameters m = UNO_HitTest::hitTest(frame, {0.f, 50.f});
            EXPECT_TRUE(m.hitBackground);
            EXPECT_TRUE(std::isfinite(m.segmentT));
        }
    }
    // No curve is attached, so the hit test must answer with -1 before it reads any points.
    CurveFrame empty;
    EXPECT_EQ(UNO_HitTest::hitTest(empty, {0.f, 0.f}).pointIndex, -1);
    // A rectangle without size is the divisor when pixels are mapped back to the curve.
    empty.rect = {0.f, 0.f, 0.f, 0.f};
    EXPECT_TRUE(std::isfinite(empty.toCurve({5.f, 5.f}).x));
}

} // namespace unohittesttest

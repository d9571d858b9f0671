// The range tools (scale, the three warps, clone, rotate) driven through the Edit controller with
// pixel positions, measured on the curve record they change.

#include "Controls/CurveEditor/Controllers/UNO_Curve_EditController.h"

#include "Controls/CurveEditor/Grids/UNO_Grid_NormalizedAdjustable.h"
#include "Controls/CurveEditor/Tools/UNO_SharedTools.h"
#include "Controls/CurveEditor/View/UNO_ToolCode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace unoselectionprocessortoolstest
{

using UnoSpline::Array;
using UnoSpline::Vec2;

constexpr float kTop = 20.f, kWidth = 400.f, kHeight = 200.f; // the frame: (0, 20) 400 x 200 px

// Takes the points in the order given without sorting them, so callers list them by ascending X;
// equal X values are possible. At least one point is required, since the first and last are
// flagged.
Array curveThrough(std::initializer_list<Vec2> points, std::initializer_list<int> selected = {})
{
    Array a;
    for (const Vec2& p : points) a.points[a.numPoints++].XY = p;
    a.points[0].flags = UnoSpline::kFlagFirst;
    a.points[a.numPoints - 1].flags = UnoSpline::kFlagLast;
    // Must follow the two assignments above, which overwrite the flags: a selected end point would
    // otherwise lose its selection.
    for (int i : selected) a.points[i].flags |= UnoSpline::kFlagSelected;
    a.renumber();
    return a;
}

// Compares positions exactly and ignores flags, so a gesture that alters only the selection still
// counts as leaving the shape unchanged.
bool sameShape(const Array& a, const Array& b)
{
    if (a.pointCount() != b.pointCount()) return false;
    for (int i = 0; i < a.pointCount(); ++i)
        if (a.points[i].XY.x != b.points[i].XY.x || a.points[i].XY.y != b.points[i].XY.y) return false;
    return true;
}

// An Edit controller over one curve of X extent 1, grid snapping off.
struct RangeRig
{
    // Works on its own copy of the curve, which leaves the start curve intact for the comparisons
    // after the drag.
    explicit RangeRig(const Array& start) : curve(start)
    {
        tools.normalizedGrid = &grid;
        controller.setSharedTools(&tools);
        controller.setDrawingSettings(&settings);
        controller.setGrid(&grid);
        controller.prepare(nullptr, {}, {});
        controller.setFrame({0.f, kTop, kWidth, kHeight}, &curve, nullptr, 0.f, 1.f);
        // With snapping on, targets such as X 0.35 could be pulled to a grid line and the expected
        // values would no longer hold.
        controller.setToolCode(ToolCode::GridSnapXY, 0);
    }
    // Pixel Y grows downwards while curve Y grows upwards, hence 1 - y. The curve position (0.5,
    // 0.25) becomes pixel (200, 170).
    static vecT<float> pixel(Vec2 p) { return {p.x * kWidth, kTop + (1.f - p.y) * kHeight}; }
    // Presses point i with the code's tool and drags to the curve position, option as given.
    void dragPoint(int32_t code, int i, Vec2 to, bool option = false)
    {
        controller.setToolCode(code, 1);
        // Both ends are fixed before the press, because the drag moves the very point that is read
        // here. A second drag on the same rig starts from the point's current position.
        const vecT<float> from = pixel(curve.points[i].XY), end = pixel(to);
        controller.mouseDown(from, false, false, option);
        for (int step = 1; step <= 3; ++step)
        {
            const float f = static_cast<float>(step) / 3.f;
            controller.mouseDrag({from.x + f * (end.x - from.x), from.y + f * (end.y - from.y)}, 0.f, 0.f);
        }
        controller.mouseUp(end, true);
    }

    UNO_SharedTools tools;
    UNO_Grid_NormalizedAdjustable grid;
    UNO_DrawingSettings settings;
    Array curve;
    // Declared last and so destroyed first, while the tools, grid, settings and curve whose
    // addresses it was given still exist.
    UNO_Curve_EditController controller;
};

// No point is selected, and all heights lie strictly between 0 and 1, which leaves room to move in
// both directions.
const Array kZigzag = curveThrough({{0.f, 0.2f}, {0.25f, 0.4f}, {0.5f, 0.5f}, {0.75f, 0.3f}, {1.f, 0.6f}});

TEST(UnoRangeTools, AGestureOnTheFirstOrLastPointChangesNothing)
{
    for (int32_t code : {ToolCode::Scale, ToolCode::WarpLinear, ToolCode::WarpCubic, ToolCode::WarpExpo,
                         ToolCode::Multiply, ToolCode::Rotate})
        for (int end : {0, 4})
        {
            // A new rig for each tool and end, so that a change made by one case cannot carry over
            // into the next.
            RangeRig r(kZigzag);
            r.dragPoint(code, end, {0.6f, 0.9f});
            EXPECT_TRUE(sameShape(r.curve, kZigzag)) << code << " at point " << end;
        }
}

TEST(UnoRangeTools, LinearWarpOfTheOnlySelectedPointScalesBelowAndAbove)
{
    RangeRig r(kZigzag);
    // Point 4 is the only one above the hit height: its 0.6 becomes 1 - 0.4 * 1.5 = 0.4. The lower
    // ones are halved, such as 0.4 to 0.2.
    r.dragPoint(ToolCode::WarpLinear, 2, {0.5f, 0.25f});
    // d = 0.5, y = 0.25: below by y / d = 0.5, above towards 1 by (1 - y) / (1 - d) = 1.5
    const float expected[5] = {0.1f, 0.2f, 0.25f, 0.15f, 0.4f};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_NEAR(r.curve.points[i].XY.y, expected[i], 1e-6f) << i;
        EXPECT_EQ(r.curve.points[i].XY.x, kZigzag.points[i].XY.x) << "a vertical drag keeps X";
    }
}

TEST(UnoRangeTools, LinearWarpWithTheHitPointLevelWithARangeEndInXStaysFinite)
{
    // points 1 and 2 share X; hitting 2 with both selected makes 1 the range's first point
    const Array start = curveThrough({{0.f, 0.f}, {0.5f, 0.2f}, {0.5f, 0.6f}, {0.75f, 0.3f}, {1.f, 0.4f}}, {1, 2});
    RangeRig r(start);
    // The part left of the hit point has no width, so a ratio of new to old width would divide by
    // zero there. The right part shrinks from 0.5 to 0.3, a factor of 0.6, which takes point 3
    // from 0.75 to 0.85.
    r.dragPoint(ToolCode::WarpLinear, 2, {0.7f, 0.6f});
    ASSERT_EQ(r.curve.pointCount(), 5) << "no point lost to a division by zero";
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(std::isfinite(r.curve.points[i].XY.x)) << i;
    EXPECT_EQ(r.curve.points[1].XY.x, 0.5f);
    EXPECT_NEAR(r.curve.points[3].XY.x, 1.f - 0.25f * 0.6f, 1e-6f) << "the right side follows the pointer";
}

TEST(UnoRangeTools, ClonesSideBySideForEveryFullWidthDragged)
{
    const Array start = curveThrough({{0.f, 0.1f}, {0.1f, 0.3f}, {0.2f, 0.7f}, {0.3f, 0.2f}, {0.4f, 0.2f},
                                      {0.5f, 0.2f}, {0.6f, 0.2f}, {1.f, 0.1f}},
                                     {1, 2});
    RangeRig shorter(start);
    shorter.dragPoint(ToolCode::Multiply, 1, {0.15f, 0.3f});
    EXPECT_TRUE(sameShape(shorter.curve, start)) << "less than one width";

    RangeRig r(start);
    // Only whole widths count, so 2.5 gives two copies, at X 0.2 to 0.3 and 0.3 to 0.4.
    r.dragPoint(ToolCode::Multiply, 1, {0.35f, 0.3f}); // 2.5 widths of 0.1
    int selected = 0;
    for (int i = 0; i < r.curve.pointCount(); ++i)
    {
        const UnoSpline::Point& p = r.curve.points[i];
        // The selection has to move on to the last copy; an original point still selected at X 0.1
        // or 0.2 would fail the check below.
        if (!(p.flags & UnoSpline::kFlagSelected)) continue;
        ++selected;
        const bool second = (std::fabs(p.XY.x - 0.3f) < 1e-6f && p.XY.y == 0.3f) ||
                            (std::fabs(p.XY.x - 0.4f) < 1e-6f && p.XY.y == 0.7f);
        EXPECT_TRUE(second) << "only the second copy is selected: " << p.XY.x << ", " << p.XY.y;
    }
    EXPECT_EQ(selected, 2);
    // X 0.25 is the middle of the first copy, halfway between its heights 0.3 and 0.7.
    EXPECT_FLOAT_EQ(r.curve.valueAt(true, 0.25f), 0.5f) << "the first copy lies between";
}

TEST(UnoRangeTools, RotatingByHalfAWidthSwapsTheHalves)
{
    // The heights at X 0, 0.5 and 1 are all 0.2, so the halves join without a jump after the swap.
    // The two different peaks, 0.8 and 0.4, tell which half ended up where.
    const Array start = curveThrough({{0.f, 0.2f}, {0.25f, 0.8f}, {0.5f, 0.2f}, {0.75f, 0.4f}, {1.f, 0.2f}});
    // Half a width to the right and half a width to the left wrap round to the same curve.
    for (const float toX : {1.f, 0.f})
    {
        RangeRig r(start);
        r.dragPoint(ToolCode::Rotate, 2, {toX, 0.2f});
        // Read through valueAt rather than by point index, so the test does not depend on how the
        // points are numbered after the rotation.
        EXPECT_NEAR(r.curve.valueAt(true, 0.25f), 0.4f, 1e-5f) << toX;
        EXPECT_NEAR(r.curve.valueAt(true, 0.75f), 0.8f, 1e-5f) << toX;
        EXPECT_NEAR(r.curve.valueAt(true, 0.5f), 0.2f, 1e-5f) << toX;
    }
    RangeRig whole(start);
    whole.dragPoint(ToolCode::Rotate, 2, {0.5f, 0.2f});
    EXPECT_TRUE(sameShape(whole.curve, start)) << "no horizontal travel";
}

TEST(UnoRangeTools, ExponentialWarpKeepsTheFloorAndTheCeiling)
{
    const Array start = curveThrough({{0.f, 0.f}, {0.2f, 1.f}, {0.4f, 0.3f}, {0.6f, 0.f}, {0.8f, 0.7f}, {1.f, 1.f}});
    RangeRig r(start);
    r.dragPoint(ToolCode::WarpExpo, 2, {0.4f, 0.6f});
    EXPECT_NEAR(r.curve.points[2].XY.y, 0.6f, 1e-4f) << "the hit point lands on the pointer";
    // These points sit exactly at 0 or 1 and are compared without tolerance, while the hit point
    // from 0.3 to 0.6 is allowed 1e-4.
    for (int i : {0, 1, 3, 5}) EXPECT_EQ(r.curve.points[i].XY.y, start.points[i].XY.y) << i;
    EXPECT_GT(r.curve.points[4].XY.y, 0.7f) << "in between everything rises";
}

TEST(UnoRangeTools, CubicWarpWithoutMovementChangesNothing)
{
    RangeRig r(kZigzag);
    r.dragPoint(ToolCode::WarpCubic, 2, {0.5f, 0.5f});
    EXPECT_TRUE(sameShape(r.curve, kZigzag));
    // The second drag uses the same rig and does move the point, which shows that the unchanged
    // curve above was not caused by a gesture that never reached the tool.
    r.dragPoint(ToolCode::WarpCubic, 2, {0.5f, 0.7f});
    EXPECT_NEAR(r.curve.points[2].XY.y, 0.7f, 1e-4f);
}

TEST(UnoRangeTools, ScaleFromTheTopLeftEndRaisesTheTopAndMovesTheLeftEdge)
{
    const Array start = curveThrough({{0.f, 0.1f}, {0.2f, 0.2f}, {0.4f, 0.8f}, {0.6f, 0.5f}, {0.8f, 0.4f},
                                      {1.f, 0.1f}},
                                     {2, 3, 4});
    RangeRig r(start);
    // Point 2 is both the left edge and the top of the range, so one drag scales both axes. The
    // height grows from 0.4 to 0.5 above the fixed bottom at 0.4, and the width shrinks from 0.4
    // to 0.3 against the fixed right edge at 0.8.
    r.dragPoint(ToolCode::Scale, 2, {0.5f, 0.9f});
    EXPECT_NEAR(r.curve.points[2].XY.y, 0.9f, 1e-6f) << "the top follows the pointer";
    EXPECT_NEAR(r.curve.points[4].XY.y, 0.4f, 1e-6f) << "the bottom of the range stays";
    EXPECT_NEAR(r.curve.points[2].XY.x, 0.5f, 1e-6f) << "the left edge moved right";
    EXPECT_NEAR(r.curve.points[4].XY.x, 0.8f, 1e-6f) << "the right edge stays";
    EXPECT_NEAR(r.curve.points[1].XY.y, 0.2f, 1e-6f) << "outside the range nothing moves";
}

TEST(UnoRangeTools, ExpoFormPassesThroughThePointerInsideTheRunsBox)
{
    // The run goes from point 1 to point 3, once rising from 0.1 to 0.6 and once falling from 0.6
    // to 0.1. A straight line would pass X 0.4 at 0.25 and 0.45, so the pointer heights 0.5 and
    // 0.2 ask for a bend upwards and one downwards.
    const struct
    {
        Array start;
        Vec2 pointer;
    } cases[] = {
        {curveThrough({{0.f, 0.f}, {0.25f, 0.1f}, {0.5f, 0.3f}, {0.75f, 0.6f}, {1.f, 1.f}}), {0.4f, 0.5f}},
        {curveThrough({{0.f, 1.f}, {0.25f, 0.6f}, {0.5f, 0.3f}, {0.75f, 0.1f}, {1.f, 0.f}}), {0.4f, 0.2f}},
    };
    for (const auto& c : cases)
    {
        RangeRig r(c.start);
        r.dragPoint(ToolCode::ExpoForm, 2, c.pointer);
        ASSERT_EQ(r.curve.pointCount(), 5);
        // the hit point's neighbours bound the run and stay; the form meets the pointer
        for (int i : {0, 1, 3, 4}) EXPECT_EQ(r.curve.points[i].XY.y, c.start.points[i].XY.y) << i;
        // The curve is measured at the pointer's X, not at the hit point, which may lie anywhere
        // between its neighbours. The tolerance of 0.02 is wide because the form is drawn with few
        // points.
        EXPECT_NEAR(r.curve.valueAt(true, c.pointer.x), c.pointer.y, 0.02f) << c.pointer.y;
        EXPECT_GT(r.curve.points[2].XY.x, 0.25f);
        EXPECT_LT(r.curve.points[2].XY.x, 0.75f);
    }
}

TEST(UnoRangeTools, ExpoFormOnARunWithoutHeightChangesNothing)
{
    // Both neighbours of the hit point are at 0.4, so the box they span has no height. The hit
    // point's own 0.7 does not count towards it.
    const Array start = curveThrough({{0.f, 0.f}, {0.25f, 0.4f}, {0.5f, 0.7f}, {0.75f, 0.4f}, {1.f, 1.f}});
    RangeRig r(start);
    r.dragPoint(ToolCode::ExpoForm, 2, {0.6f, 0.9f});
    EXPECT_TRUE(sameShape(r.curve, start));
}

} // namespace unoselectionprocessortoolstest

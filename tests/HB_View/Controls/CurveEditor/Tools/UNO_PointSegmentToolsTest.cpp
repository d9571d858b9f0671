// The Edit controller's point, handle and segment tools, driven through the controller with
// pixel positions as the view hands them on, and measured on the curve record they change.

#include "Controls/CurveEditor/Controllers/UNO_Curve_EditController.h"

#include "Controls/CurveEditor/Grids/UNO_Grid_NormalizedAdjustable.h"
#include "Controls/CurveEditor/Tools/UNO_Paint_Tool.h"
#include "Controls/CurveEditor/Tools/UNO_SharedTools.h"
#include "Controls/CurveEditor/View/UNO_ToolCode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

namespace unopointsegmenttoolstest
{

using UnoSpline::Array;
using UnoSpline::Vec2;

// Sends pixel input to an Edit controller and measures what its tools do to one curve record.
// EditRig owns the curve and everything the controller points to, picks a tool by its code and
// then presses, moves and releases at curve positions. What lies under the press decides whether
// the code's point, segment or background tool takes the drag, so tests place the press on a
// point, on a segment or clear of both. Handles are stored relative to their segment: 0 is the
// level of its start and 1 that of its end, in X and in Y. Several tools follow the mouse travel
// rather than the pointer position, which is why move takes both.
constexpr float kTop = 20.f, kWidth = 400.f, kHeight = 200.f; // the frame: (0, 20) 400 x 200 px

// The points must come in rising X and there must be at least one. Handles stay at their defaults,
// which make each segment straight.
Array curveThrough(std::initializer_list<Vec2> points)
{
    Array a;
    for (const Vec2& p : points) a.points[a.numPoints++].XY = p;
    a.points[0].flags = UnoSpline::kFlagFirst;
    a.points[a.numPoints - 1].flags = UnoSpline::kFlagLast;
    a.renumber();
    return a;
}

// n points on the line y = 0.5 from X 0 to 1.
Array flatCurve(int n, float y = 0.5f)
{
    Array a;
    // Divides by n - 1 so that the last point lands on X 1; n must therefore be at least 2.
    for (int i = 0; i < n; ++i) a.points[a.numPoints++].XY = {static_cast<float>(i) / static_cast<float>(n - 1), y};
    a.points[0].flags = UnoSpline::kFlagFirst;
    a.points[n - 1].flags = UnoSpline::kFlagLast;
    a.renumber();
    return a;
}

int countSelected(const Array& a)
{
    int n = 0;
    for (int i = 0; i < a.pointCount(); ++i) n += (a.points[i].flags & UnoSpline::kFlagSelected) ? 1 : 0;
    return n;
}

// An Edit controller as the view sets it up, over one curve of X extent 1.
struct EditRig
{
    // Works on a copy of the given curve, so a test reads the result from the rig and not from the
    // curve it passed in.
    explicit EditRig(const Array& start) : curve(start)
    {
        // Tools, settings and grid are handed over before prepare, and the frame with the curve
        // after it. The controller receives addresses of members, so the rig has to stay where it
        // was built.
        tools.normalizedGrid = &grid;
        controller.setSharedTools(&tools);
        controller.setDrawingSettings(&settings);
        controller.setGrid(&grid);
        controller.prepare(nullptr, {}, {});
        controller.setFrame({0.f, kTop, kWidth, kHeight}, &curve, nullptr, 0.f, 1.f);
        controller.setToolCode(ToolCode::GridSnapXY, 0); // positions exactly where the test puts them
    }
    // Turns a curve position into a pixel of the frame, with Y upside down: (0.5, 0.5) gives (200,
    // 120).
    static vecT<float> pixel(float x, float y) { return {x * kWidth, kTop + (1.f - y) * kHeight}; }
    void press(float x, float y, int32_t code) { press(x, y, code, false); }
    void press(float x, float y, int32_t code, bool option)
    {
        // The code has to be switched on before the press, since the press goes to the tool chosen
        // by it.
        controller.setToolCode(code, 1);
        controller.mouseDown(pixel(x, y), false, false, option);
    }
    // The position and the vertical travel are independent here: a test can move the pointer
    // without travel, or give a travel that does not match the distance.
    void move(float x, float y, float travelY = 0.f) { controller.mouseDrag(pixel(x, y), 0.f, travelY); }
    // With moved set to false the release ends a click instead of a drag, and several tools answer
    // a click with an action of their own.
    void release(float x, float y, bool moved = true) { controller.mouseUp(pixel(x, y), moved); }
    // Looks up the tool registered for a code: slot 0 is the one for points, 1 the one for
    // segments, and other values give the background tool.
    Abstract_UNO_Edit* chainTool(int32_t code, int slot) const
    {
        const ToolChain& k = controller.getToolChains().at(code);
        return slot == 0 ? k.pointTool : slot == 1 ? k.segmentTool : k.backgroundTool;
    }

    UNO_SharedTools tools;
    UNO_Grid_NormalizedAdjustable grid;
    UNO_DrawingSettings settings;
    Array curve;
    // Declared last and so destroyed first, while the tools, grid, settings and curve it was given
    // still exist.
    UNO_Curve_EditController controller;
};

void expectNear(Vec2 actual, Vec2 expected, float tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
}

// --- paint ---

TEST(UnoPaintTool, LongStrokesAreSimplifiedBehindTheLastSimplifiedPointOnly)
{
    // The curve lies at Y 0.1, far below the stroke, so the press meets neither point nor segment
    // and starts the background tool.
    EditRig r(flatCurve(2, 0.1f));
    auto* paint = dynamic_cast<UNO_Paint_Tool*>(r.chainTool(ToolCode::Paint, 2));
    ASSERT_NE(paint, nullptr);
    r.press(0.05f, 0.6f, ToolCode::Paint);
    // 30 zigzag points that survive any simplification, then 30 on one straight line
    for (int i = 1; i <= 30; ++i) r.move(0.05f + 0.01f * i, (i % 2) ? 0.9f : 0.3f);
    // One point from the press and 30 from the moves. The zigzag has no point that could be
    // dropped, so the pass leaves 31 points and marks index 30 as the end of the finished part.
    ASSERT_EQ(paint->stroke.size(), 31u) << "simplified once, the zigzag keeps every point";
    ASSERT_EQ(paint->simplifiedUpTo, 30);
    const std::vector<vecT<float>> zigzag = paint->stroke;
    // Goes on from the last zigzag point (0.35, 0.3) along a straight line, whose inner points add
    // nothing to the shape.
    for (int i = 1; i <= 29; ++i) r.move(0.35f + 0.01f * i, 0.3f + 0.005f * i);
    // 31 + 29 = 60, so no second pass has run yet; the two moves that follow set it off.
    EXPECT_EQ(paint->stroke.size(), 60u) << "30 new points: not yet";
    for (int i = 30; i <= 31; ++i) r.move(0.35f + 0.01f * i, 0.3f + 0.005f * i);
    EXPECT_LT(paint->stroke.size(), 40u) << "the straight stretch was thinned while dragging";
    // The finished part must come through the second pass unchanged, to the exact float.
    for (size_t i = 0; i < zigzag.size(); ++i)
    {
        EXPECT_EQ(paint->stroke[i].x, zigzag[i].x) << i;
        EXPECT_EQ(paint->stroke[i].y, zigzag[i].y) << i;
    }
    r.release(0.66f, 0.455f);
}

// Paints one hump over 21 positions from X 0.2 to 0.6, in either direction. Y depends on the
// position index and not on the time step, so both directions visit the same points in opposite
// order.
Array paintedHump(bool towardsLeft)
{
    EditRig r(flatCurve(2, 0.1f));
    const auto yAt = [](int i) { return 0.5f + 0.3f * std::sin(static_cast<float>(i) * 0.3f); };
    const int first = towardsLeft ? 20 : 0;
    r.press(0.2f + 0.02f * first, yAt(first), ToolCode::Paint);
    for (int step = 1; step <= 20; ++step)
    {
        const int i = towardsLeft ? 20 - step : step;
        r.move(0.2f + 0.02f * i, yAt(i));
    }
    const int last = towardsLeft ? 0 : 20;
    r.release(0.2f + 0.02f * last, yAt(last));
    return r.curve;
}

TEST(UnoPaintTool, PaintingLeftOrRightGivesTheSameCurve)
{
    const Array right = paintedHump(false), left = paintedHump(true);
    ASSERT_EQ(right.pointCount(), left.pointCount());
    EXPECT_GT(right.pointCount(), 4);
    for (int i = 0; i < right.pointCount(); ++i)
    {
        expectNear(left.points[i].XY, right.points[i].XY, 1e-6f, "point");
        // Handles are compared too, since a fit that depended on the direction could place the
        // points alike and still bend the curve differently.
        expectNear(left.points[i].OV, right.points[i].OV, 1e-6f, "out handle");
    }
}

TEST(UnoPaintTool, AStrokeCloseToTheCurveJoinsItAtBothEnds)
{
    EditRig r(flatCurve(2));
    r.press(0.2f, 0.56f, ToolCode::Paint);
    // The stroke starts at 0.56 and drifts down to 0.44, so it begins 0.06 above the curve and
    // ends 0.06 below it. In the middle it reaches 0.56 + 0.3 - 0.06 = 0.8.
    for (int i = 1; i <= 12; ++i) r.move(0.2f + 0.05f * i, 0.56f + 0.3f * std::sin(3.14159f * i / 12.f) - 0.01f * i);
    r.release(0.8f, 0.44f);
    int joins = 0;
    for (int i = 0; i < r.curve.pointCount(); ++i)
    {
        const Vec2 p = r.curve.points[i].XY;
        // Looks for points at the stroke's two X ends whose Y is exactly the curve's 0.5, and not
        // the 0.56 or 0.44 where the pointer was.
        if ((std::fabs(p.x - 0.2f) < 1e-5f || std::fabs(p.x - 0.8f) < 1e-5f) && p.y == 0.5f) ++joins;
    }
    EXPECT_GE(joins, 2) << "the stroke starts and ends on the curve's Y";
    EXPECT_GT(r.curve.valueAt(true, 0.5f), 0.75f) << "the hump was painted";
    EXPECT_FLOAT_EQ(r.curve.valueAt(true, 0.1f), 0.5f) << "outside the stroke the curve stays";
}

TEST(UnoPaintTool, FitsFiveStrokePointsWithUpToFiveAndThirtyWithUpToTen)
{
    const struct
    {
        int strokePoints;
        int most;
    } cases[] = {{5, 5}, {30, 10}};
    for (const auto& c : cases)
    {
        EditRig r(flatCurve(2, 0.05f));
        // Jumping between 0.4 and 0.9 keeps the stroke from being simplified away, so the limit on
        // fitted points is what counts.
        const auto yAt = [](int i) { return (i % 2) ? 0.9f : 0.4f; };
        r.press(0.1f, yAt(0), ToolCode::Paint);
        for (int i = 1; i < c.strokePoints; ++i) r.move(0.1f + 0.8f * i / (c.strokePoints - 1), yAt(i));
        r.release(0.9f, yAt(c.strokePoints - 1));
        // Fitted points are counted by their selection flag, which relies on the tool leaving them
        // selected and the curve's own ends unselected.
        const int fitted = countSelected(r.curve);
        EXPECT_GE(fitted, 2) << c.strokePoints;
        EXPECT_LE(fitted, c.most) << c.strokePoints;
    }
}

TEST(UnoPaintTool, AVerticalStrokeMovesThePointAtItsX)
{
    EditRig r(flatCurve(2));
    // Press and release share one pixel, so the stroke has no width in X and there is nothing to
    // fit a curve through.
    r.press(0.4f, 0.8f, ToolCode::Paint);
    r.release(0.4f, 0.8f);
    EXPECT_EQ(r.curve.pointCount(), 3) << "the curve was split at the stroke's X";
    EXPECT_FLOAT_EQ(r.curve.valueAt(true, 0.4f), 0.8f);
}

// --- handles ---

TEST(UnoPointHandleTool, AnOutHandleDraggedPastTheNextPointStopsAtTheSegmentBox)
{
    const struct
    {
        float nextY;
        // The pointer's Y of 0.55 relative to a segment from 0.4 to 0.6 is 0.15 / 0.2 = 0.75. With
        // both ends at 0.4 the height is zero and the division has no result, hence the fixed 0.5.
        Vec2 expected;
    } cases[] = {{0.6f, {1.f, 0.75f}}, {0.4f, {1.f, 0.5f}}};
    for (const auto& c : cases)
    {
        EditRig r(curveThrough({{0.f, 0.2f}, {0.5f, 0.4f}, {1.f, c.nextY}}));
        // The point is selected and the handles are switched on before the press, which aims at
        // the handle itself.
        r.curve.points[1].flags |= UnoSpline::kFlagSelected;
        r.controller.setToolCode(ToolCode::Handles, 1);
        const Vec2 p = r.curve.points[1].XY, q = r.curve.points[2].XY;
        // A default out handle sits one third of the way to the next point, so this is where it
        // can be grabbed.
        const Vec2 handle{p.x + (q.x - p.x) / 3.f, p.y + (q.y - p.y) / 3.f};
        r.press(handle.x, handle.y, ToolCode::ArrowTool);
        // X 1.2 lies beyond the curve's end at 1, so the handle's X has to be limited.
        r.move(1.2f, 0.55f);
        r.release(1.2f, 0.55f);
        // X stops at the next point; a flat segment puts the handle's Y at 0.5
        expectNear(r.curve.points[1].OV, c.expected, 1e-5f, "clamped to the box");
        EXPECT_FLOAT_EQ(r.curve.points[1].XY.x, 0.5f) << "the point stays";
    }
}

TEST(UnoHandleRotateTool, AClickOnASelectedPeakMakesItsHandlesHorizontal)
{
    EditRig r(curveThrough({{0.f, 0.2f}, {0.5f, 0.8f}, {1.f, 0.3f}}));
    r.press(0.5f, 0.8f, ToolCode::HandleRotate);
    // Released without movement, so the tool levels the handles instead of turning them.
    r.release(0.5f, 0.8f, false);
    // The peak ends the segment before it and starts the one after it, so being level with it
    // means 1 for the in handle and 0 for the out handle.
    EXPECT_NEAR(r.curve.points[1].IV.y, 1.f, 1e-5f) << "in handle level with the peak";
    EXPECT_NEAR(r.curve.points[1].OV.y, 0.f, 1e-5f) << "out handle level with the peak";
}

TEST(UnoHandleRotateTool, UpwardTravelTurnsAnOutHandleUpAndNeverPastStraightUp)
{
    Array start = curveThrough({{0.f, 0.2f}, {0.5f, 0.5f}, {1.f, 0.7f}});
    start.points[1].OV = {1 / 3.f, 0.f}; // pointing straight right, 1/6 long
    EditRig r(start);
    r.press(0.5f, 0.5f, ToolCode::HandleRotate);
    // A travel of 3 makes 90 degrees, or 30 degrees per unit. The length of 1/6 is kept, and as
    // the segment is 0.2 high, the stored Y becomes (1/6) / 0.2, about 0.83.
    r.move(0.5f, 0.6f, 3.f);
    // 90 degrees later it points straight up, as long as before
    expectNear(r.curve.points[1].OV, {0.f, (1 / 6.f) / 0.2f}, 1e-5f, "straight up");
    // At 30 degrees per unit this travel would carry the handle far past the vertical, so only the
    // clamp can keep its X at 0.
    r.move(0.5f, 0.9f, 9.f);
    EXPECT_NEAR(r.curve.points[1].OV.x, 0.f, 1e-5f) << "clamped at 180 degrees from straight down";
    r.release(0.5f, 0.9f);
}

// --- adding and splitting points ---

TEST(UnoPointAddTool, AddsUnderThePointerUpTo251Points)
{
    const struct
    {
        int before;
        // The tool still adds at 250 points and stops at 251, although a record can hold more, as
        // the cut test with 255 points shows.
        int after;
    } cases[] = {{5, 6}, {250, 251}, {251, 251}};
    for (const auto& c : cases)
    {
        EditRig r(flatCurve(c.before, 0.2f));
        // The small offset in X keeps the press off the point at 0.5 when there are five, and Y
        // 0.9 is far above the curve at 0.2.
        r.press(0.5f + 0.1f / static_cast<float>(c.before), 0.9f, ToolCode::AddPoints);
        r.move(0.47f, 0.8f);
        r.release(0.47f, 0.8f);
        EXPECT_EQ(r.curve.pointCount(), c.after) << c.before;
        // With a full curve nothing was added, so there is no new point to check.
        if (c.after == c.before) continue;
        EXPECT_EQ(countSelected(r.curve), 1) << "the new point alone is selected";
        EXPECT_FLOAT_EQ(r.curve.valueAt(true, 0.47f), 0.8f) << "it followed the pointer";
    }
}

TEST(UnoPointSplitTool, UpwardTravelSplitsTheSelectedPointDownwardDoesNothing)
{
    EditRig r(flatCurve(5));
    r.press(0.5f, 0.5f, ToolCode::PointSplit);
    // The travel's sign decides, not the pointer: a negative travel leaves the five points alone.
    r.move(0.5f, 0.4f, -1.f);
    EXPECT_EQ(r.curve.pointCount(), 5);
    // The point at 0.5 becomes two, moved apart by 0.1 to each side, well within the gap of 0.25
    // to either neighbour.
    r.move(0.5f, 0.7f, 1.f);
    ASSERT_EQ(r.curve.pointCount(), 6);
    // the only selected point: up to the full gap of 0.25 on each side, here 0.1
    EXPECT_NEAR(r.curve.points[2].XY.x, 0.4f, 1e-6f);
    EXPECT_NEAR(r.curve.points[3].XY.x, 0.6f, 1e-6f);
    r.release(0.5f, 0.7f);
}

// --- segment shapes ---

TEST(UnoSegmentTools, MouseDownDerivesAndAppliesTheToolsShape)
{
    const struct
    {
        // Each row gives the handles before the press and those the tool must leave after it.
        // Straight handles become (0.5, 0.5) under S, while L turns (0.5, 0.5) into 1 - 1/√2 and
        // 1/√2. The last three rows already have the tool's shape and must come back unchanged, so
        // the value read from them has to be the one applied.
        int32_t code;
        Vec2 ov, iv;           // before
        Vec2 expectOV, expectIV; // after mouse down
    } cases[] = {
        {ToolCode::S, {1 / 3.f, 1 / 3.f}, {2 / 3.f, 2 / 3.f}, {0.5f, 0.5f}, {0.5f, 0.5f}},
        {ToolCode::L, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.29289f, 0.29289f}, {0.70711f, 0.70711f}},
        {ToolCode::Lpointy, {1.f, 0.f}, {1.f, 0.f}, {1.f, 0.f}, {1.f, 0.f}},
        {ToolCode::Lsharp, {0.3f, 0.f}, {1.f, 0.7f}, {0.3f, 0.f}, {1.f, 0.7f}},
        {ToolCode::Ssharp, {0.4f, 0.f}, {0.6f, 1.f}, {0.4f, 0.f}, {0.6f, 1.f}},
    };
    for (const auto& c : cases)
    {
        EditRig r(curveThrough({{0.f, 0.2f}, {1.f, 0.8f}}));
        r.curve.points[0].OV = c.ov;
        r.curve.points[1].IV = c.iv;
        // The curve point at parameter 0.5 lies on the segment whatever its handles are, so the
        // press is sure to hit it.
        const Vec2 mid = UnoSpline::bezierPoint(r.curve.segmentAt(0), 0.5);
        r.press(mid.x, mid.y, c.code);
        expectNear(r.curve.points[0].OV, c.expectOV, 1e-4f, "OV");
        expectNear(r.curve.points[1].IV, c.expectIV, 1e-4f, "IV");
        // A step without travel must not shift the value taken at the press.
        r.move(mid.x, mid.y, 0.f);
        expectNear(r.curve.points[0].OV, c.expectOV, 1e-4f, "OV after a step without travel");
        r.release(mid.x, mid.y);
    }
}

TEST(UnoSegmentTools, UpwardTravelLowersTheValueOnARisingSegmentAndRaisesItOtherwise)
{
    const struct
    {
        float endY;
        Vec2 expectOV;
    } cases[] = {{0.8f, {0.3f, 0.7f}}, {0.2f, {0.7f, 0.3f}}, {0.5f, {0.7f, 0.3f}}};
    // The S tool writes the out handle as (v, 1 - v) and the press sets v to 0.5. A travel of 0.2
    // gives 0.3 on the rising segment, and 0.7 on the falling and on the flat one.
    for (const auto& c : cases)
    {
        EditRig r(curveThrough({{0.f, 0.5f}, {1.f, c.endY}}));
        const Vec2 mid = UnoSpline::bezierPoint(r.curve.segmentAt(0), 0.5);
        r.press(mid.x, mid.y, ToolCode::S);
        r.move(mid.x, mid.y + 0.1f, 0.2f);
        expectNear(r.curve.points[0].OV, c.expectOV, 1e-5f, "S value 0.5 -/+ 0.2");
        // A travel of 5 leaves the range in either direction, so v has to stop exactly at 0 or 1.
        r.move(mid.x, mid.y + 0.3f, 5.f);
        const float v = r.curve.points[0].OV.x;
        EXPECT_TRUE(v == 0.f || v == 1.f) << "clamped into 0..1: " << v;
        r.release(mid.x, mid.y + 0.3f);
    }
}

TEST(UnoSegmentTools, AClickStraightensTheHitSegmentOrEverySelectedOne)
{
    for (const bool selectAll : {false, true})
    {
        Array start = curveThrough({{0.f, 0.2f}, {0.5f, 0.8f}, {1.f, 0.2f}});
        for (int i = 0; i < 3; ++i)
        {
            // Strongly bent handles at both sides of each point make it visible which segments
            // were straightened.
            start.points[i].OV = {0.1f, 0.9f};
            start.points[i].IV = {0.1f, 0.9f};
            if (selectAll) start.points[i].flags |= UnoSpline::kFlagSelected;
        }
        EditRig r(start);
        const Vec2 mid = UnoSpline::bezierPoint(r.curve.segmentAt(0), 0.5);
        r.press(mid.x, mid.y, ToolCode::S);
        // A click without a drag resets the handles to one and two thirds, the straight line,
        // instead of applying the S shape.
        r.release(mid.x, mid.y, false);
        expectNear(r.curve.points[0].OV, {1 / 3.f, 1 / 3.f}, 1e-6f, "hit segment");
        expectNear(r.curve.points[1].IV, {2 / 3.f, 2 / 3.f}, 1e-6f, "hit segment");
        // This out handle belongs to the second segment, which was not hit, so it changes only
        // when the selection includes it.
        const Vec2 other = r.curve.points[1].OV;
        if (selectAll)
            expectNear(other, {1 / 3.f, 1 / 3.f}, 1e-6f, "the other selected segment");
        else
            expectNear(other, {0.1f, 0.9f}, 0.f, "an unselected segment stays");
    }
}

TEST(UnoSegmentTools, BothEndsSelectedShapesEverySelectedSegment)
{
    Array start = curveThrough({{0.f, 0.2f}, {0.3f, 0.8f}, {0.6f, 0.2f}, {1.f, 0.8f}});
    // Segments 0-1 and 1-2 have both ends selected, while segment 2-3 has just its start selected
    // and must keep its straight handles.
    for (int i : {0, 1, 2}) start.points[i].flags |= UnoSpline::kFlagSelected;
    EditRig r(start);
    const Vec2 mid = UnoSpline::bezierPoint(r.curve.segmentAt(0), 0.5);
    r.press(mid.x, mid.y, ToolCode::S);
    // No travel, so v stays at 0.5 and the shape itself is what spreads to the other selected
    // segment.
    r.move(mid.x, mid.y, 0.f);
    r.release(mid.x, mid.y);
    expectNear(r.curve.points[1].OV, {0.5f, 0.5f}, 1e-6f, "segment 1-2 took the shape");
    expectNear(r.curve.points[2].OV, {1 / 3.f, 1 / 3.f}, 1e-6f, "segment 2-3 has an unselected end");
}

// --- cut ---

TEST(UnoSegmentCutTool, CutsAStraightSegmentIntoTwoStraightHalves)
{
    EditRig r(curveThrough({{0.f, 0.f}, {1.f, 1.f}}));
    // The same code adds a free point when the press is clear of the curve; on a segment it cuts
    // at the place of the press.
    r.press(0.5f, 0.5f, ToolCode::AddPoints);
    r.release(0.5f, 0.5f, false);
    ASSERT_EQ(r.curve.pointCount(), 3);
    expectNear(r.curve.points[1].XY, {0.5f, 0.5f}, 1e-3f, "the new point");
    // Each half has its own handles relative to its own box, so both halves need one and two
    // thirds again to remain straight.
    for (int i : {0, 1}) expectNear(r.curve.points[i].OV, {1 / 3.f, 1 / 3.f}, 1e-5f, "straight out handle");
    for (int i : {1, 2}) expectNear(r.curve.points[i].IV, {2 / 3.f, 2 / 3.f}, 1e-5f, "straight in handle");
    // X 0.25 lies inside the first half, where the curve must still follow the diagonal.
    EXPECT_NEAR(r.curve.valueAt(true, 0.25f), 0.25f, 1e-5f);
}

TEST(UnoSegmentCutTool, AFullCurveIsLeftExactlyAsItWas)
{
    Array start = flatCurve(255);
    // Handles away from the defaults reveal a cut that rewrites them before it finds that there is
    // no room for another point.
    start.points[127].OV = {0.1f, 0.f};
    start.points[128].IV = {0.9f, 1.f};
    EditRig r(start);
    // Segment 127 runs from point 127 to point 128, the two whose handles were changed.
    const Vec2 mid = UnoSpline::bezierPoint(r.curve.segmentAt(127), 0.5);
    r.press(mid.x, mid.y, ToolCode::AddPoints);
    r.release(mid.x, mid.y, false);
    EXPECT_EQ(r.curve.pointCount(), 255);
    // The tolerance of 0 asks for the very same values, since a full curve must not be touched at
    // all.
    expectNear(r.curve.points[127].OV, {0.1f, 0.f}, 0.f, "outer handles untouched");
    expectNear(r.curve.points[128].IV, {0.9f, 1.f}, 0.f, "outer handles untouched");
}

} // namespace unopointsegmenttoolstest

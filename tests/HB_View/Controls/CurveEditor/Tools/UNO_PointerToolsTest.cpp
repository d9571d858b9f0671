// The shared pointer tools driven directly with curve positions, as the controller drives them:
// point moves and run copies, rectangle and point-to-point selection, and the loop region tool.

#include "Controls/CurveEditor/Tools/UNO_P2PSelector.h"
#include "Controls/CurveEditor/Tools/UNO_Point_Tool.h"
#include "Controls/CurveEditor/Tools/UNO_Region_Tool.h"
#include "Controls/CurveEditor/Tools/UNO_SelectionRectangle.h"

#include "Curves/UnoSpline_Array.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <set>
#include <string>

namespace unopointertoolstest
{

using UnoSpline::Array;

// Spreads the given heights evenly over X 0 to 1, so five values land at 0, 0.25, 0.5, 0.75 and 1.
// At least two values are needed, as a single one would divide zero by zero.
Array curveOf(std::initializer_list<float> ys)
{
    Array a;
    const int n = static_cast<int>(ys.size());
    for (float y : ys)
    {
        // numPoints still counts the points before this one, so X has to be worked out before the
        // next line increments it.
        const float x = static_cast<float>(a.numPoints) / static_cast<float>(n - 1);
        a.points[a.numPoints++].XY = {x, y};
    }
    a.points[0].flags = UnoSpline::kFlagFirst;
    a.points[n - 1].flags = UnoSpline::kFlagLast;
    a.renumber();
    return a;
}

void select(Array& a, std::initializer_list<int> points)
{
    // Added with OR, so the first and last flags that curveOf set on the end points survive.
    for (int i : points) a.points[i].flags |= UnoSpline::kFlagSelected;
}

std::set<int> selection(const Array& a)
{
    std::set<int> s;
    for (int i = 0; i < a.pointCount(); ++i)
        if (a.points[i].flags & UnoSpline::kFlagSelected) s.insert(i);
    return s;
}

// One gesture as the controller runs it: the curve restored before every step.
void gesture(Abstract_UNO_Edit& tool, Array& curve, vecT<float> from, vecT<float> to)
{
    // Taken before mouseDown, so whatever the press changes in the curve is undone by the first
    // drag step.
    const Array saved = curve;
    tool.curve = &curve;
    tool.mouseDown(from);
    for (int step = 1; step <= 3; ++step)
    {
        // Restoring in place keeps tool.curve valid and stops the steps from adding up: each drag
        // has to produce its whole result from the untouched curve. The steps lie at 1/3, 2/3 and
        // the full travel, so the curve left at the end shows the last step only, plus what
        // mouseUp does.
        curve = saved;
        const float f = static_cast<float>(step) / 3.f;
        tool.mouseDrag({from.x + f * (to.x - from.x), from.y + f * (to.y - from.y)});
        curve.sanitize();
    }
    tool.mouseUp(to);
}

TEST(UnoPointTool, MovesTheSelectionByThePointerTravel)
{
    Array a = curveOf({0.f, 0.2f, 0.4f, 0.2f, 0.f});
    select(a, {2});
    UNO_Point_Tool tool;
    tool.setHitPoint(2);
    // The press is off the point (0.5, 0.4) by (0.02, 0.01). Adding the bare travel of 0.2 in Y
    // would give (0.5, 0.6); the expected (0.52, 0.61) shows that this offset is taken up as well.
    gesture(tool, a, {0.52f, 0.41f}, {0.52f, 0.61f});
    // anchored at the hit point itself: the point lands under the pointer
    EXPECT_NEAR(a.points[2].XY.x, 0.52f, 1e-6f);
    EXPECT_NEAR(a.points[2].XY.y, 0.61f, 1e-6f);
    EXPECT_EQ(tool.hitPoint, -1) << "reset at mouse up";
}

TEST(UnoPointTool, SelectionMovedOverUnselectedPointsDropsThem)
{
    Array a = curveOf({0.f, 0.5f, 0.5f, 0.5f, 0.f});
    select(a, {1});
    a.points[1].flags |= UnoSpline::kFlagSegmentSelected; // as a span from 1 over 2 would mark it
    a.points[3].flags |= UnoSpline::kFlagSelected;
    UNO_Point_Tool::removeCoveredPoints(a);
    EXPECT_EQ(a.pointCount(), 4) << "point 2 lay inside the selected span";
    // Index 2 now holds the former point 3 at X 0.75, which shows that the point at 0.5 was the
    // one removed.
    EXPECT_FLOAT_EQ(a.points[2].XY.x, 0.75f);
}

TEST(UnoPointTool, OptionDragCopiesOneRunOnly)
{
    const struct
    {
        // Points 2 and 3 are neighbours and form a single run. The second case has a gap at point
        // 3 and so two runs, and the third takes in both end points of the curve; neither starts a
        // copy.
        std::initializer_list<int> selected;
        bool copies;
    } cases[] = {{{2, 3}, true}, {{1, 2, 4, 5}, false}, {{0, 1, 2, 3, 4, 5, 6}, false}};
    for (const auto& c : cases)
    {
        Array a = curveOf({0.f, 0.1f, 0.5f, 0.6f, 0.1f, 0.1f, 0.f});
        select(a, c.selected);
        UNO_Point_Tool tool;
        // The option state is set before the press because copyRun is already checked right after
        // mouseDown, without any drag.
        tool.setModifiers(false, true);
        tool.curve = &a;
        tool.mouseDown({0.34f, 0.5f});
        EXPECT_EQ(tool.copyRun, c.copies) << c.selected.size();
    }
    Array a = curveOf({0.f, 0.1f, 0.5f, 0.6f, 0.1f, 0.1f, 0.1f, 0.f});
    select(a, {2, 3});
    // Read before the gesture, since inserting the copy changes the curve. With eight points the
    // run starts at X 2/7 and 3/7, and a travel of 0.3 puts the copy at about 0.586 and 0.729.
    const float runX[2] = {a.points[2].XY.x, a.points[3].XY.x};
    UNO_Point_Tool tool;
    tool.setModifiers(false, true);
    tool.setHitPoint(2);
    gesture(tool, a, {runX[0], 0.5f}, {runX[0] + 0.3f, 0.5f});
    // The height narrows the match to the run's first point, as the second one has 0.6. The count
    // must be exactly 1: copies left behind by the earlier drag steps would lie elsewhere, and the
    // curve is restored before each step anyway.
    int copies = 0;
    for (int i = 0; i < a.pointCount(); ++i)
        copies += (std::fabs(a.points[i].XY.x - (runX[0] + 0.3f)) < 1e-5f && a.points[i].XY.y == 0.5f) ? 1 : 0;
    EXPECT_EQ(copies, 1) << "the copied run's first point";
    EXPECT_FLOAT_EQ(a.points[2].XY.x, runX[0]) << "the original run stays";
    EXPECT_FLOAT_EQ(a.points[3].XY.y, 0.6f);
}

TEST(UnoSelectionRectangle, SelectsInsideAndLinksTheEndsOfClosedCurves)
{
    Array a = curveOf({0.5f, 0.2f, 0.9f, 0.2f, 0.5f});
    UNO_SelectionRectangle box;
    // The box spans X -0.1 to 0.6 and Y 0.4 to 0.95. Point 1 lies within it in X but is too low at
    // 0.2, and point 4 at X 1 is outside; without the wrap bit, selecting point 0 leaves it alone.
    gesture(box, a, {-0.1f, 0.4f}, {0.6f, 0.95f});
    EXPECT_EQ(selection(a), (std::set<int>{0, 2}));

    a = curveOf({0.5f, 0.2f, 0.9f, 0.2f, 0.5f});
    a.modeBits |= UnoSpline::kModeWrapEnd;
    // This box covers point 0 only, so point 4 can join the selection just through the wrap bit
    // set above.
    gesture(box, a, {-0.1f, 0.4f}, {0.1f, 0.6f});
    EXPECT_EQ(selection(a), (std::set<int>{0, 4})) << "the first point brings the last";

    a = curveOf({0.5f, 0.2f, 0.9f, 0.2f, 0.5f});
    select(a, {0, 1, 2, 3, 4});
    box.selectMode = UNO_SelectionRectangle::kRemove;
    // Points 1 and 2 are inside the box and lose their flag; the others keep theirs.
    gesture(box, a, {0.2f, 0.f}, {0.6f, 1.f});
    EXPECT_EQ(selection(a), (std::set<int>{0, 3, 4}));
}

TEST(UnoSelectionRectangle, OptionClickAddsAPointOnTheCurve)
{
    Array a = curveOf({0.f, 0.5f, 0.f});
    UNO_SelectionRectangle box;
    box.curve = &a;
    box.setModifiers(false, true);
    // Pressed directly instead of through gesture(), whose first step would restore the saved
    // curve and wipe out the new point. The point takes the pointer's own height of 0.8.
    EXPECT_FALSE(box.mouseDown({0.25f, 0.8f}));
    ASSERT_EQ(a.pointCount(), 4);
    EXPECT_FLOAT_EQ(a.points[1].XY.x, 0.25f);
    EXPECT_FLOAT_EQ(a.points[1].XY.y, 0.8f);
    EXPECT_FALSE(box.mouseDown({1.5f, 0.8f})) << "beyond the curve: nothing";
    EXPECT_EQ(a.pointCount(), 4);
}

TEST(UnoP2PSelector, SelectsFromTheStartPointToTheNearestWithinReach)
{
    Array a = curveOf({0.1f, 0.2f, 0.3f, 0.4f, 0.5f});
    UNO_P2PSelector p2p;
    p2p.setHitPoint(1);
    // The release at (0.76, 0.45) is nearest to point 3 at (0.75, 0.4), so the selection runs from
    // point 1 to 3 with point 2 in between.
    gesture(p2p, a, {0.25f, 0.2f}, {0.76f, 0.45f});
    EXPECT_EQ(selection(a), (std::set<int>{1, 2, 3}));
    HB_Rect r{};
    EXPECT_FALSE(p2p.getFeedbackRect(r));

    a = curveOf({0.1f, 0.2f, 0.3f, 0.4f, 0.5f});
    p2p.setHitPoint(1);
    // The last point is 39 units away in X, which counts as 117 once weighed three times and so
    // exceeds the reach of 100. Unweighted it would still be within reach.
    gesture(p2p, a, {0.25f, 0.2f}, {40.f, 0.5f});
    EXPECT_TRUE(selection(a).empty()) << "points more than 100 units away (X weighed three times) are not chosen";
}

// An envelope 0..4 with its loop from point 1 (X 1) to point 3 (X 3).
Array envelope()
{
    Array a = curveOf({0.f, 1.f, 0.5f, 0.8f, 0.f});
    for (int i = 0; i < a.pointCount(); ++i) a.points[i].XY.x *= 4.f;
    a.modeBits |= UnoSpline::kModeLoopRegion;
    a.setLoopStartPoint(1);
    a.setLoopEndPoint(3);
    // The loop is held twice, as point indices and as X positions. Both have to agree with the
    // stretched curve, where points 1 and 3 lie at X 1 and 3.
    a.loopStartX = 1.f;
    a.loopEndX = 3.f;
    return a;
}

TEST(UnoRegionTool, EndDraggedLeftPastTheStartDropsThePointsBetween)
{
    Array a = envelope();
    UNO_Region_Tool tool;
    tool.grabEnd = true;
    gesture(tool, a, {3.f, 0.f}, {0.5f, 0.f});
    bool between = false;
    // Height 0.5 serves as the mark of the point at X 2, as no other envelope point starts with
    // it.
    for (int i = 0; i < a.pointCount(); ++i) between = between || (a.points[i].XY.x > 0.5f && a.points[i].XY.x < 3.f && a.points[i].XY.y == 0.5f);
    EXPECT_FALSE(between) << "the point at X 2 is gone";
    EXPECT_FLOAT_EQ(a.loopEndX, 0.5f);
    EXPECT_EQ(a.modeBits & UNO_Region_Tool::kModeEndDragged, 0u);
}

TEST(UnoRegionTool, CursorAndHintFollowTheGrabbedPart)
{
    UNO_Region_Tool tool;
    std::string cursor;
    tool.grabStart = true;
    EXPECT_STREQ(tool.getCursorAndHint(5, cursor), "Click & drag: Move Loop Start.");
    EXPECT_EQ(cursor, "UnoSplineWave.MoveRegionLeft");
    // grabStart is still set from above, so both ends are now grabbed, and that combination means
    // the region as a whole.
    tool.grabEnd = true;
    EXPECT_STREQ(tool.getCursorAndHint(5, cursor), "Click & drag: Move Loop Region.");
    EXPECT_EQ(cursor, "System.OpenHand");
    EXPECT_EQ(tool.getCursorAndHint(0, cursor), nullptr);
    EXPECT_EQ(cursor, "System.Arrow");
}

TEST(UnoRegionTool, StartMovesWithItsPoints)
{
    Array a = envelope();
    UNO_Region_Tool tool;
    tool.grabStart = true;
    gesture(tool, a, {1.f, 0.f}, {2.f, 0.f});
    EXPECT_FLOAT_EQ(a.loopStartX, 2.f);
    EXPECT_FLOAT_EQ(a.points[1].XY.x, 2.f) << "the start point came along";
    // The point lay halfway through the loop from 1 to 3 and stays halfway through the one from 2
    // to 3, hence 2.5.
    EXPECT_FLOAT_EQ(a.points[2].XY.x, 2.5f) << "points inside the loop are squeezed towards the end";
    EXPECT_FLOAT_EQ(a.loopEndX, 3.f);
}

TEST(UnoRegionTool, EndMovesWithItsPointsAndSqueezesTheLoop)
{
    // Widening the loop to 3.5 leaves the inner point at 2, while narrowing it to 2.5 squeezes it
    // to 1 + 1 * 1.5 / 2 = 1.75. In both cases the point after the loop shifts by the same amount
    // as the end, from 4 to 4.5 or 3.5.
    const struct
    {
        float to;
        float expectedX[5];
    } cases[] = {{3.5f, {0.f, 1.f, 2.f, 3.5f, 4.5f}}, {2.5f, {0.f, 1.f, 1.75f, 2.5f, 3.5f}}};
    for (const auto& c : cases)
    {
        Array a = envelope();
        UNO_Region_Tool tool;
        tool.grabEnd = true;
        gesture(tool, a, {3.f, 0.f}, {c.to, 0.f});
        ASSERT_EQ(a.pointCount(), 5) << c.to;
        for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(a.points[i].XY.x, c.expectedX[i]) << c.to << " point " << i;
        EXPECT_FLOAT_EQ(a.loopEndX, c.to);
        EXPECT_TRUE(selection(a).empty());
    }
}

// Moving the whole region with its points stretches what lies before the loop so that it still
// reaches the moved loop start.
TEST(UnoRegionTool, WholeRegionCarriesItsPointsAndStretchesTheLeadIn)
{
    Array a = curveOf({0.f, 0.6f, 1.f, 0.5f, 0.8f, 0.f});
    const float xs[] = {0.f, 0.5f, 1.f, 2.f, 3.f, 4.f};
    for (int i = 0; i < 6; ++i) a.points[i].XY.x = xs[i];
    a.modeBits |= UnoSpline::kModeLoopRegion;
    a.setLoopStartPoint(2);
    a.setLoopEndPoint(4);
    a.loopStartX = 1.f;
    a.loopEndX = 3.f;
    UNO_Region_Tool tool;
    tool.grabStart = tool.grabEnd = true;
    // Grabbed at X 2 inside the loop and moved by 1, so only the travel counts and not the
    // distance to either loop end.
    gesture(tool, a, {2.f, 0.f}, {3.f, 0.f});
    // The loop points 1, 2 and 3 and the tail at 4 all shift by 1. The lead-in point at 0.5 is
    // scaled by 2 / 1 to X 1 instead, with the first point fixed at 0.
    const float expected[] = {0.f, 1.f, 2.f, 3.f, 4.f, 5.f};
    ASSERT_EQ(a.pointCount(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(a.points[i].XY.x, expected[i]) << i;
    EXPECT_FLOAT_EQ(a.loopStartX, 2.f);
    EXPECT_FLOAT_EQ(a.loopEndX, 4.f);
}

} // namespace unopointertoolstest

// The Edit controller's actions run through their tool codes as the palette and the context menu
// send them, measured on the curve record they change.

#include "Controls/CurveEditor/Controllers/UNO_Curve_EditController.h"

#include "Controls/CurveEditor/Grids/UNO_Grid_NormalizedAdjustable.h"
#include "Controls/CurveEditor/Tools/UNO_SharedTools.h"
#include "Controls/CurveEditor/View/UNO_ToolCode.h"
#include "Core/Format/HB_STD_Format.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace unoeditactionstest
{

using UnoSpline::Array;
using UnoSpline::Vec2;

// Builds small curve records, runs tool codes on them through an Edit controller and compares the
// points that come out. ActionRig keeps its own copy of the start curve and gives the controller a
// pointer to it, so results are read from the rig's curve while the original stays for comparison.
// GuideRig adds a second curve as the reference. curveAt() needs at least one point, and the
// selected indices must lie within the points given.
Array curveAt(std::initializer_list<Vec2> points, std::initializer_list<int> selected = {}, bool envelope = false)
{
    Array a;
    for (const Vec2& p : points) a.points[a.numPoints++].XY = p;
    // The first and last flags are assigned, not added, so this must come before the selection is
    // added below or it would wipe it.
    a.points[0].flags = UnoSpline::kFlagFirst;
    a.points[a.numPoints - 1].flags = UnoSpline::kFlagLast;
    for (int i : selected) a.points[i].flags |= UnoSpline::kFlagSelected;
    // This bit is what makes the record an envelope for the length commands; without it they leave
    // the curve alone.
    if (envelope) a.modeBits |= UnoSpline::kModeLoopRegion;
    // Comes last, when all points and flags are in place.
    a.renumber();
    return a;
}

// An envelope from X 0 to extent with a point in the middle.
Array envelopeOf(float extent)
{
    // An extent of 64 gives points at X 0, 32 and 64.
    return curveAt({{0.f, 0.f}, {extent / 2.f, 1.f}, {extent, 0.f}}, {}, true);
}

// The controller holds pointers to the other members. They are declared before it and so outlive
// it, and a rig must not be copied, because the copy's controller would still point into the first
// one.
struct ActionRig
{
    explicit ActionRig(const Array& start) : curve(start)
    {
        tools.normalizedGrid = &grid;
        controller.setSharedTools(&tools);
        controller.setDrawingSettings(&settings);
        controller.setGrid(&grid);
        controller.prepare(nullptr, {}, {});
        // The frame starts at 0, 20, so the default click position of run() at 5, 25 lies 5 pixels
        // inside its corner.
        controller.setFrame({0.f, 20.f, 400.f, 200.f}, &curve, nullptr, 0.f, 1.f);
    }
    // A context click on empty space (or at the pixel given), then the code.
    void run(int32_t code, vecT<float> at = {5.f, 25.f})
    {
        // The menu's codes and titles are not looked at. The menu is built because the action is
        // to run in the state that a context click leaves behind.
        std::vector<int32_t> codes;
        std::map<int32_t, std::string> titles;
        controller.buildContextMenu(at, codes, titles);
        controller.setToolCode(code, 1);
    }

    UNO_SharedTools tools;
    UNO_Grid_NormalizedAdjustable grid;
    UNO_DrawingSettings settings;
    Array curve;
    UNO_Curve_EditController controller;
};

// For an envelope starting at X 0 this is its length. The curve must have at least one point.
float lastX(const Array& a)
{
    return a.points[a.pointCount() - 1].XY.x;
}

TEST(UnoEditActions, DeleteKeepsTheFirstAndLastPoint)
{
    // All five points are selected, so the two ends survive because of their position and not
    // because they were left out.
    ActionRig r(curveAt({{0.f, 0.1f}, {0.2f, 0.5f}, {0.4f, 0.6f}, {0.6f, 0.5f}, {1.f, 0.1f}}, {0, 1, 2, 3, 4}));
    r.run(ToolCode::Delete);
    ASSERT_EQ(r.curve.pointCount(), 2) << "three adjacent inner points go in one run";
    EXPECT_EQ(r.curve.points[0].XY.x, 0.f);
    EXPECT_EQ(r.curve.points[1].XY.x, 1.f);
}

TEST(UnoEditActions, EnvelopeLengthCommandsStayWithin128)
{
    // A step past 128 is refused, not cut down to fit: 127 + 1 lands on 128 and is taken, while
    // 127.5 + 1 would be 128.5 and leaves the length at 127.5. At the lower end 3 is halved to
    // 1.5, but 2 stays.
    const struct
    {
        int32_t code;
        float extent;
        float expected;
    } cases[] = {
        {ToolCode::Add1, 127.f, 128.f},  {ToolCode::Add1, 127.5f, 127.5f}, {ToolCode::Add4, 124.f, 128.f},
        {ToolCode::Add4, 124.5f, 124.5f}, {ToolCode::Double, 64.f, 128.f},  {ToolCode::Double, 64.5f, 64.5f},
        {ToolCode::Half, 2.f, 2.f},       {ToolCode::Half, 3.f, 1.5f},
    };
    for (const auto& c : cases)
    {
        ActionRig r(envelopeOf(c.extent));
        r.run(c.code);
        EXPECT_FLOAT_EQ(lastX(r.curve), c.expected) << c.code << " at " << c.extent;
    }
    Array wave = envelopeOf(64.f);
    // With the loop region bit cleared the same points count as a waveform. As an envelope, 64
    // would have become 128.
    wave.modeBits = 0;
    ActionRig r(wave);
    r.run(ToolCode::Double);
    EXPECT_FLOAT_EQ(lastX(r.curve), 64.f) << "a waveform has no length to change";
}

TEST(UnoEditActions, DoubleMovesTheLoopWithTheCurve)
{
    Array k = envelopeOf(64.f);
    // The loop is scaled by the same factor as the points, so 2 to 6 becomes 4 to 12. The extent
    // of 64 is the largest that can still be doubled.
    k.loopStartX = 2.f;
    k.loopEndX = 6.f;
    ActionRig r(k);
    r.run(ToolCode::Double);
    EXPECT_FLOAT_EQ(r.curve.loopStartX, 4.f);
    EXPECT_FLOAT_EQ(r.curve.loopEndX, 12.f);
}

TEST(UnoEditActions, SetLoopToSelectionSpansTheFirstToTheLastSelectedPoint)
{
    std::initializer_list<Vec2> points = {{0.f, 0.f}, {1.f, 1.f}, {2.f, 0.f}, {3.f, 1.f}, {4.f, 0.f},
                                          {5.f, 1.f}, {6.f, 0.f}, {7.f, 1.f}, {8.f, 0.f}};
    ActionRig r(curveAt(points, {3, 7}, true));
    r.run(ToolCode::SetLoopToSelection);
    // All points are checked, so a flag on one of the unselected points between 3 and 7 would be
    // caught.
    for (int i = 0; i < r.curve.pointCount(); ++i)
    {
        EXPECT_EQ((r.curve.points[i].flags & UnoSpline::kFlagLoopStart) != 0, i == 3) << i;
        EXPECT_EQ((r.curve.points[i].flags & UnoSpline::kFlagLoopEnd) != 0, i == 7) << i;
    }
    // With nothing selected the same command takes the loop flags away again.
    r.curve.clearFlags(UnoSpline::kFlagSelected);
    r.run(ToolCode::SetLoopToSelection);
    for (int i = 0; i < r.curve.pointCount(); ++i)
        EXPECT_EQ(r.curve.points[i].flags & (UnoSpline::kFlagLoopStart | UnoSpline::kFlagLoopEnd), 0) << i;
}

TEST(UnoEditActions, MoveSelectionRightWritesThePointText)
{
    ActionRig r(curveAt({{0.f, 0.f}, {0.25f, 0.5f}, {0.5f, 1.2f}, {1.f, 0.f}}, {1}));
    // With the grid gone, the text is expected to show the plain coordinates in the format used
    // below.
    r.controller.setGrid(nullptr);
    r.run(ToolCode::MoveSelectionR);
    // The selection itself moves on from point 1 to point 2; the info text then describes the
    // newly selected point.
    EXPECT_TRUE(r.curve.points[2].flags & UnoSpline::kFlagSelected);
    EXPECT_FALSE(r.curve.points[1].flags & UnoSpline::kFlagSelected);
    std::string line1, line2;
    ASSERT_TRUE(r.controller.getInfoTexts(line1, line2));
    EXPECT_EQ(line1, "Point");
    char expected[64];
    HB_STD::sprintv(expected, "%f|%f", 0.5f, 1.f); // Y clamped into 0..1
    EXPECT_EQ(line2, expected);
}

TEST(UnoEditActions, SinOMaticShapesARisingSegmentBetweenExtremes)
{
    const Array start = curveAt({{0.f, 0.5f}, {0.3f, 0.1f}, {0.6f, 0.9f}, {1.f, 0.4f}}, {1, 2});
    ActionRig r(start);
    r.run(ToolCode::SinOMatic);
    // The two x values add up to 1 and the y values are 0 and 1, so the shape is symmetric about
    // the middle of the segment.
    EXPECT_FLOAT_EQ(r.curve.points[1].OV.x, 0.3633803f);
    EXPECT_FLOAT_EQ(r.curve.points[1].OV.y, 0.f);
    EXPECT_FLOAT_EQ(r.curve.points[2].IV.x, 0.6366197f);
    EXPECT_FLOAT_EQ(r.curve.points[2].IV.y, 1.f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.curve.points[i].XY.y, start.points[i].XY.y) << "positions stay";
    EXPECT_EQ(r.curve.points[0].OV.x, start.points[0].OV.x) << "an unselected segment stays";
}

TEST(UnoEditActions, SinOMaticPlacesARunsInnerPointsAtEqualSteps)
{
    // Nothing is selected, so the action takes the whole rising curve as one run from 0 to 1.
    ActionRig r(curveAt({{0.f, 0.f}, {0.1f, 0.2f}, {0.5f, 0.3f}, {0.6f, 0.9f}, {1.f, 1.f}}));
    r.run(ToolCode::SinOMatic);
    ASSERT_EQ(r.curve.pointCount(), 5);
    // The inner points started at 0.1, 0.5 and 0.6 and must end up near 0.25, 0.5 and 0.75. The
    // tolerance allows for a numeric search of the position.
    for (int i = 1; i < 4; ++i) EXPECT_NEAR(r.curve.points[i].XY.x, 0.25f * i, 2e-3f) << i;
    EXPECT_GT(r.curve.points[2].XY.y, 0.45f);
    EXPECT_LT(r.curve.points[2].XY.y, 0.55f) << "half way up a symmetric cosine";
    // Working on the whole curve must not leave its points selected afterwards.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(r.curve.points[i].flags & UnoSpline::kFlagSelected) << i;
}

TEST(UnoEditActions, SinOMaticNeverWritesPastTheLastPoint)
{
    // every point selected and rising into a closed curve's start: the run stops at the last point
    Array k = curveAt({{0.f, 0.1f}, {0.3f, 0.4f}, {0.6f, 0.7f}, {1.f, 0.9f}}, {0, 1, 2, 3});
    k.points[4].XY = {7.f, 7.f}; // beyond the count: must stay untouched
    ActionRig r(k);
    r.run(ToolCode::SinOMatic);
    EXPECT_EQ(r.curve.pointCount(), 4);
    // The marker beyond the last point would have changed if the run had gone one point too far.
    EXPECT_EQ(r.curve.points[4].XY.x, 7.f);
    EXPECT_FLOAT_EQ(r.curve.points[3].XY.x, 1.f);
}

TEST(UnoEditActions, CleanUpRemovesOnlyPointsTheCurveDoesNotNeed)
{
    const struct
    {
        Array curve;
        int expected;
    } cases[] = {
        {curveAt({{0.f, 0.2f}, {1.f, 0.8f}}), 2},
        {curveAt({{0.f, 0.2f}, {0.5f, 0.5f}, {1.f, 0.8f}}), 2},
        {curveAt({{0.f, 0.2f}, {0.5f, 0.6f}, {1.f, 0.8f}}), 3},
    };
    // In the second case 0.5 is exactly the middle of 0.2 and 0.8, so the point lies on the
    // straight line and goes. At 0.6 it shapes the curve and stays.
    for (const auto& c : cases)
    {
        ActionRig r(c.curve);
        r.run(ToolCode::CleanUp);
        EXPECT_EQ(r.curve.pointCount(), c.expected) << c.curve.pointCount();
    }
    Array level = curveAt({{0.f, 0.4f}, {0.5f, 0.4f}, {1.f, 0.4f}});
    // The point is bent on purpose: with equal Y on both sides it is still removed.
    level.points[1].OV = {0.1f, 0.9f};
    ActionRig r(level);
    r.run(ToolCode::CleanUp);
    EXPECT_EQ(r.curve.pointCount(), 2) << "level with both neighbours, however bent";
}

TEST(UnoEditActions, DistributeXSpacesRunsOfEqualXEvenly)
{
    ActionRig r(curveAt({{0.f, 0.1f}, {0.1f, 0.5f}, {0.1f, 0.7f}, {0.7f, 0.2f}, {1.f, 0.4f}}));
    r.run(ToolCode::DistributeX);
    // Points that share an X move as one. The X values 0, 0.1, 0.7 and 1 make three gaps, so each
    // gap becomes a third and both points from 0.1 land on 1/3.
    const float expected[5] = {0.f, 1.f / 3.f, 1.f / 3.f, 2.f / 3.f, 1.f};
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(r.curve.points[i].XY.x, expected[i]) << i;
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(r.curve.points[i].flags & UnoSpline::kFlagSelected) << i;
}

TEST(UnoEditActions, LineUpPutsTheSelectedPointsOnTheLineOfTheOuterOnes)
{
    ActionRig r(curveAt({{0.f, 0.1f}, {0.2f, 0.2f}, {0.4f, 0.9f}, {0.6f, 0.1f}, {1.f, 0.4f}}, {1, 2, 3}));
    r.run(ToolCode::LineUp);
    // The line runs from 0.2 at X 0.2 to 0.1 at X 0.6. Point 2 at X 0.4 is half way along, which
    // gives 0.15 in place of 0.9.
    EXPECT_FLOAT_EQ(r.curve.points[2].XY.y, 0.15f);
    EXPECT_FLOAT_EQ(r.curve.points[1].XY.y, 0.2f);
    EXPECT_FLOAT_EQ(r.curve.points[4].XY.y, 0.4f) << "unselected";
}

// The curve and a guide being edited: the reference actions change the curve by the guide.
struct GuideRig : ActionRig
{
    // The base class has connected the controller to the curve before the guide is added. The
    // controller gets a pointer to the rig's own guide, and showing guide 0 makes it the reference
    // for the action.
    GuideRig(const Array& curveStart, const Array& guideStart) : ActionRig(curveStart), guide(guideStart)
    {
        controller.setGuides({&guide});
        controller.showGuide(0);
    }
    Array guide;
};

TEST(UnoEditActions, ScaleBelowAndAboveAHalfReference)
{
    const Array curve = curveAt({{0.f, 0.2f}, {0.3f, 0.8f}, {0.7f, 0.6f}, {1.f, 0.f}});
    const Array half = curveAt({{0.f, 0.5f}, {1.f, 0.5f}});
    for (const bool below : {true, false})
    {
        GuideRig r(curve, half);
        r.run(below ? ToolCode::ScaleBelow : ToolCode::ScaleAbove);
        for (int i = 0; i < 4; ++i)
        {
            // Read from the untouched start curve. With the reference at 0.5, a Y of 0.8 becomes
            // 0.4 below it and 0.9 above it.
            const float y = curve.points[i].XY.y;
            EXPECT_NEAR(r.curve.points[i].XY.y, below ? y / 2.f : 0.5f + y / 2.f, 1e-6f) << below << i;
        }
        EXPECT_EQ(r.guide.points[1].XY.y, 0.5f) << "the reference stays";
    }
}

TEST(UnoEditActions, MaxToTwiceEqualsOnce)
{
    const Array curve = curveAt({{0.f, 0.9f}, {0.25f, 0.7f}, {0.5f, 0.2f}, {0.75f, 0.6f}, {1.f, 0.1f}});
    GuideRig r(curve, curveAt({{0.f, 0.2f}, {1.f, 0.6f}}));
    r.run(ToolCode::MaxTo);
    // Copied before the second run, which changes the rig's curve in place.
    const Array once = r.curve;
    // At X 0.25 the reference stands at 0.2 + 0.25 * 0.4 = 0.3, so the point comes down from 0.7.
    // At X 0.5 it stands at 0.4, above the point's 0.2.
    EXPECT_NEAR(once.points[1].XY.y, 0.3f, 1e-5f) << "moved down onto the reference";
    EXPECT_EQ(once.points[2].XY.y, 0.2f) << "already below";
    r.run(ToolCode::MaxTo);
    // Compared exactly, since points already on the reference must not move again, not even by
    // rounding.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r.curve.points[i].XY.y, once.points[i].XY.y) << i;
}

TEST(UnoEditActions, AddFittingBringsALiftedCurveBackUnderTheTop)
{
    GuideRig r(curveAt({{0.f, 0.8f}, {0.5f, 0.6f}, {1.f, 0.8f}}), curveAt({{0.f, 1.f}, {1.f, 1.f}}));
    r.run(ToolCode::AddFitting);
    // lifted by 0.5 to 1.3 and 1.1, then shifted down so that the top is 1.0
    EXPECT_NEAR(r.curve.points[0].XY.y, 1.f, 1e-6f);
    // The whole curve is shifted by the same 0.3 and not clipped, so the distance of 0.2 between
    // the points is kept.
    EXPECT_NEAR(r.curve.points[1].XY.y, 0.8f, 1e-6f);
    // The curve is raised by the reference minus 0.5, here by nothing, and its top of 0.8 needs no
    // shift down.
    GuideRig neutral(curveAt({{0.f, 0.8f}, {1.f, 0.3f}}), curveAt({{0.f, 0.5f}, {1.f, 0.5f}}));
    neutral.run(ToolCode::AddFitting);
    EXPECT_FLOAT_EQ(neutral.curve.points[1].XY.y, 0.3f) << "a reference at 0.5 changes nothing";
}

} // namespace unoeditactionstest

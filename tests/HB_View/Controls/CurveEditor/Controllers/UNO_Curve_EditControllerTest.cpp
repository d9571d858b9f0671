// The Edit controller: its registries after the first prepare, and gestures, double clicks, hover
// and keys routed to the shared pointer tools, measured on the curve record they change.

#include "Controls/CurveEditor/Controllers/UNO_Curve_EditController.h"

#include "Controls/CurveEditor/Tools/UNO_Function_Tool.h"
#include "Controls/CurveEditor/Grids/UNO_Grid_NormalizedAdjustable.h"
#include "Controls/CurveEditor/Tools/UNO_SharedTools.h"
#include "Controls/CurveEditor/View/UNO_ToolCode.h"
#include "Core/Objects/HB_PaletteClient.h"
#include "Core/Log/HB_STD_Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <set>

namespace unoeditcontrollertest
{

using UnoSpline::Array;

// With an extent of 1 and the window 0..1, one pixel is 1/400 of X and 1/200 of Y, and the
// expected values below rest on that. The top edge is 20 rather than 0, so a mapping that drops
// the frame's origin gives wrong results instead of passing by luck.
constexpr float kTop = 20.f, kWidth = 400.f, kHeight = 200.f; // the frame: (0, 20) 400 x 200 px

struct P
{
    float x, y;
};

// Stores the points in list order without sorting, so callers list them by rising X. The list must
// not be empty, because the last flag is written at numPoints - 1. The flags are assigned, not
// or-ed, and renumber runs once the count is final.
Array curveOf(std::initializer_list<P> points)
{
    Array a;
    for (const P& p : points) a.points[a.numPoints++].XY = {p.x, p.y};
    a.points[0].flags = UnoSpline::kFlagFirst;
    a.points[a.numPoints - 1].flags = UnoSpline::kFlagLast;
    a.renumber();
    return a;
}

bool selected(const Array& a, int i)
{
    return (a.points[i].flags & UnoSpline::kFlagSelected) != 0;
}

// Gathers the selected indexes into a set, so a test compares the whole selection at once and an
// unexpected extra point fails it just as a missing one does.
std::set<int> selection(const Array& a)
{
    std::set<int> s;
    for (int i = 0; i < a.pointCount(); ++i)
        if (selected(a, i)) s.insert(i);
    return s;
}

// An Edit controller as the view sets it up, over one curve and three guides.
struct Rig
{
    // The default curve has its inner points a quarter apart, an extent of 1 and ends of different
    // height (0.2 and 0.6), so it is not closed. Tests that need a closed, longer or damaged curve
    // pass their own.
    explicit Rig(Array start = curveOf({{0.f, 0.2f}, {0.25f, 0.4f}, {0.5f, 0.5f}, {0.75f, 0.3f}, {1.f, 0.6f}}))
        : curve(start)
    {
        // The tools and the controller are given the same grid object. The rig hands out addresses
        // of its own members, so it must not be copied or moved after construction.
        tools.normalizedGrid = &grid;
        controller.setSharedTools(&tools);
        controller.setDrawingSettings(&settings);
        controller.setGrid(&grid);
        guides[0] = guides[1] = guides[2] = curveOf({{0.f, 0.5f}, {1.f, 0.5f}});
        controller.setGuides({&guides[0], &guides[1], &guides[2]});
        // Tools, settings, grid and guides are in place before the first prepare, and the frame
        // follows it. The null first argument means these tests run without a view manager.
        controller.prepare(nullptr, {}, {});
        frame();
    }
    // Passes the curve with the full window 0..1 and no second curve. A test that changes the
    // extent or the mode of the curve calls it again before it sends gestures.
    void frame() { controller.setFrame({0.f, kTop, kWidth, kHeight}, &curve, nullptr, 0.f, 1.f); }
    // Zero when first and last point share one X; pixel() would then divide by zero, which is why
    // the test of such a curve uses raw pixel positions.
    float extent() const { return curve.points[curve.pointCount() - 1].XY.x - curve.points[0].XY.x; }
    // Maps curve to pixel independently of the controller. Y grows upwards in the curve and
    // downwards on screen: (0.5, 0.75) gives x = 200 and y = 20 + 0.25 * 200 = 70. It subtracts no
    // first X, so it holds for curves that start at X 0.
    vecT<float> pixel(float x, float y) const { return {x / extent() * kWidth, kTop + (1.f - y) * kHeight}; }
    vecT<float> pointPixel(int i) const { return pixel(curve.points[i].XY.x, curve.points[i].XY.y); }
    // A complete gesture: press, four equal moves, release. The last move has f = 1 and lies on
    // the target already, so the release brings no further travel.
    void drag(vecT<float> from, vecT<float> to, bool shift = false, bool option = false)
    {
        controller.mouseDown(from, shift, false, option);
        for (int step = 1; step <= 4; ++step)
        {
            const float f = static_cast<float>(step) / 4.f;
            // The two travel arguments stay 0, so whatever moves in these tests comes from the
            // pointer position alone.
            controller.mouseDrag({from.x + f * (to.x - from.x), from.y + f * (to.y - from.y)}, 0.f, 0.f);
        }
        // The flag is true after a drag; the click tests pass false for a press and release in
        // place.
        controller.mouseUp(to, true);
    }

    UNO_SharedTools tools;
    UNO_Grid_NormalizedAdjustable grid;
    UNO_DrawingSettings settings;
    Array curve;
    Array guides[3];
    UNO_Curve_EditController controller;
};

// Compares the registered codes as a whole set, so both a missing and an additional chain fail.
// Whoever adds a chain has to extend the set and the count of 22 at the end of this test.
TEST(UnoEditController, FirstPrepareBuildsTheRegistriesOnce)
{
    Rig r;
    std::set<int32_t> chains;
    for (const auto& entry : r.controller.getToolChains()) chains.insert(entry.first);
    const std::set<int32_t> expected = {23, 24, 25, 26, 27, 98, 29, 42, 31, 32, 94, 95, 96, 35, 37, 38, 39, 36, 40, 44, 43, 105};
    EXPECT_EQ(chains, expected);
    EXPECT_EQ(r.controller.getToolChains().count(ToolCode::Q), 0u);
    EXPECT_EQ(r.controller.getToolChains().count(ToolCode::Pinch), 0u);
    // Commands that act at once sit in a registry of their own, apart from the pointer tool
    // chains, and are looked up by the same kind of code.
    for (int32_t code : {ToolCode::FlipY, ToolCode::FlipX, ToolCode::Copy, ToolCode::CopySVG, ToolCode::Paste,
                         ToolCode::SelectAll})
        EXPECT_EQ(r.controller.getFunctionTools().count(code), 1u) << code;
    EXPECT_TRUE(r.controller.isInitialised());
    EXPECT_EQ(r.controller.getToolCode(), ToolCode::ArrowTool);

    // Moves away from the initial ArrowTool first; otherwise a second prepare that reset the code
    // would go unnoticed.
    r.controller.setToolCode(ToolCode::MoveY, 1);
    r.controller.prepare(nullptr, {}, {});
    EXPECT_EQ(r.controller.getToolCode(), ToolCode::MoveY) << "a later prepare keeps the current code";
    EXPECT_EQ(r.controller.getToolChains().size(), 22u);
}

// A chain code does two things: it sets the axis locks, and with a value other than 0 it also
// becomes the current tool. The steps build on each other, so MoveX has to undo the lock that
// MoveY left behind.
TEST(UnoEditController, ChainCodesAndTheirAxisLocks)
{
    Rig r;
    EXPECT_TRUE(r.controller.setToolCode(ToolCode::MoveY, 0));
    EXPECT_EQ(r.controller.getToolCode(), ToolCode::ArrowTool) << "value 0 locks but does not select";
    EXPECT_FALSE(r.controller.getMoveX());
    EXPECT_TRUE(r.controller.getMoveY());
    r.controller.setToolCode(ToolCode::MoveX, 1);
    EXPECT_EQ(r.controller.getToolCode(), ToolCode::MoveX);
    EXPECT_TRUE(r.controller.getMoveX());
    EXPECT_FALSE(r.controller.getMoveY());
    // The answer is true although nothing happens, so the return value does not tell whether a
    // code took effect; the current code does.
    EXPECT_TRUE(r.controller.setToolCode(200, 1)) << "codes above 127 are answered and ignored";
    EXPECT_EQ(r.controller.getToolCode(), ToolCode::MoveX);
}

TEST(UnoEditController, DragMovesTheHitPointAndRepairsTheCurve)
{
    Rig r;
    // Switches snapping off in both axes, so the result is the plain pixel mapping.
    r.controller.setToolCode(ToolCode::GridSnapXY, 0);
    // Point 2 lies at pixel (200, 120) and goes to (210, 80): X grows by 10 / 400 to 0.525, Y by
    // 40 / 200 to 0.7.
    r.drag(r.pointPixel(2), {r.pointPixel(2).x + 10.f, r.pointPixel(2).y - 40.f});
    EXPECT_NEAR(r.curve.points[2].XY.x, 0.5f + 10.f / kWidth, 1e-5f);
    EXPECT_NEAR(r.curve.points[2].XY.y, 0.7f, 1e-5f);
    // No click came before the drag: the press itself selected the point it hit.
    EXPECT_EQ(selection(r.curve), (std::set<int>{2}));
    EXPECT_NEAR(r.curve.points[1].XY.y, 0.4f, 1e-6f) << "unselected points stay";
}

// The grid (4 rows: lines every 0.25) pulls a dragged point within 5 pixels of a line.
TEST(UnoEditController, GridLinesPullOnlyFromNearby)
{
    // Both cases end below the line at pixel 70. Four pixels off is Y 0.73, which is pulled to
    // 0.75; six pixels off is 0.72 and stays. They enclose the limit of 5 without testing it
    // exactly.
    const struct
    {
        float pixelsFromLine;
        bool snaps;
    } cases[] = {{4.f, true}, {6.f, false}};
    for (const auto& c : cases)
    {
        // A new rig for each case, since the drag changes the curve. Snapping is not switched on
        // here: the controller starts with it on.
        Rig r;
        const vecT<float> line = r.pixel(0.5f, 0.75f);
        r.drag(r.pointPixel(2), {line.x, line.y + c.pixelsFromLine});
        const float expected = c.snaps ? 0.75f : 0.75f - c.pixelsFromLine / kHeight;
        EXPECT_NEAR(r.curve.points[2].XY.y, expected, 1e-5f) << c.pixelsFromLine;
    }
    Rig r;
    // Choosing X-only snapping takes Y snapping away, so the drag that snapped above now ends at
    // 0.75 - 4 / 200 = 0.73.
    r.controller.setToolCode(ToolCode::GridSnapX, 1);
    const vecT<float> line = r.pixel(0.5f, 0.75f);
    r.drag(r.pointPixel(2), {line.x, line.y + 4.f});
    EXPECT_NEAR(r.curve.points[2].XY.y, 0.73f, 1e-5f) << "Y does not snap with X-only snapping";
}

// The pointer also travels 37 px sideways, which would be 0.0925 in X, but the point must keep
// exactly 0.5. Y ends at 0.6, 20 px from the nearest grid line, so the snapping that is still on
// does not disturb it.
TEST(UnoEditController, MoveYKeepsTheMouseDownX)
{
    Rig r;
    r.controller.setToolCode(ToolCode::MoveY, 1);
    r.drag(r.pointPixel(2), {r.pointPixel(2).x + 37.f, r.pointPixel(2).y - 20.f});
    EXPECT_FLOAT_EQ(r.curve.points[2].XY.x, 0.5f);
    EXPECT_NEAR(r.curve.points[2].XY.y, 0.6f, 1e-5f);
}

// One running sequence: each step starts from the selection the step before it left, so steps
// cannot be reordered or dropped on their own.
TEST(UnoEditController, ClickSelectionRules)
{
    Rig r;
    auto& c = r.controller;
    EXPECT_TRUE(c.mouseDown(r.pointPixel(1), false, false, false));
    c.mouseUp(r.pointPixel(1), false);
    EXPECT_EQ(selection(r.curve), (std::set<int>{1}));
    c.mouseDown(r.pointPixel(3), true, false, false);
    c.mouseUp(r.pointPixel(3), false);
    EXPECT_EQ(selection(r.curve), (std::set<int>{1, 3})) << "Shift adds";
    c.mouseDown(r.pointPixel(1), false, false, false);
    c.mouseUp(r.pointPixel(1), false);
    EXPECT_EQ(selection(r.curve), (std::set<int>{1, 3})) << "a selected point keeps the selection for a multi-point drag";
    // This press is refused and starts no tool, so there is no gesture to end and no mouseUp
    // follows.
    EXPECT_FALSE(c.mouseDown(r.pointPixel(3), true, false, false)) << "Shift on a selected point only deselects";
    EXPECT_EQ(c.getActiveTool(), nullptr);
    EXPECT_EQ(selection(r.curve), (std::set<int>{1}));
    // Pixel (160, 30), far from each point; the nearest, point 2, is at (200, 120).
    c.mouseDown(r.pixel(0.4f, 0.95f), false, false, false);
    c.mouseUp(r.pixel(0.4f, 0.95f), false);
    EXPECT_TRUE(selection(r.curve).empty()) << "a click on empty area deselects";
    // The frame begins at x = 0, so -30 is 30 px outside and past the margin in which a press is
    // still taken.
    EXPECT_FALSE(c.mouseDown({-30.f, kTop + 50.f}, false, false, false)) << "more than 20 px outside the frame";
}

// Depends on the rule that a plain press on a selected point keeps the selection. If it reduced
// the selection to the pressed point, point 3 would stay behind.
TEST(UnoEditController, MultiPointDragMovesTheWholeSelection)
{
    Rig r;
    r.controller.setToolCode(ToolCode::GridSnapXY, 0);
    r.controller.mouseDown(r.pointPixel(1), false, false, false);
    r.controller.mouseUp(r.pointPixel(1), false);
    r.controller.mouseDown(r.pointPixel(3), true, false, false);
    r.controller.mouseUp(r.pointPixel(3), false);
    // 20 px up is 0.1: point 1 goes from 0.4 to 0.5 and point 3 from 0.3 to 0.4, while the
    // unselected point 2 stays at 0.5.
    r.drag(r.pointPixel(1), {r.pointPixel(1).x, r.pointPixel(1).y - 20.f});
    EXPECT_NEAR(r.curve.points[1].XY.y, 0.5f, 1e-5f);
    EXPECT_NEAR(r.curve.points[3].XY.y, 0.4f, 1e-5f);
    EXPECT_NEAR(r.curve.points[2].XY.y, 0.5f, 1e-6f);
}

TEST(UnoEditController, PointZeroOfAClosedCurveSelectsTheLastToo)
{
    Rig r(curveOf({{0.f, 0.2f}, {0.25f, 0.4f}, {0.5f, 0.5f}, {0.75f, 0.3f}, {1.f, 0.2f}}));
    // Set on the record after the controller got its address; the next gesture already sees it.
    // The first and last point share Y 0.2, and the press on one must select both, or a later drag
    // could pull the closed ends apart.
    r.curve.modeBits |= UnoSpline::kModeWrapStart;
    r.controller.mouseDown(r.pointPixel(0), false, false, false);
    r.controller.mouseUp(r.pointPixel(0), false);
    EXPECT_EQ(selection(r.curve), (std::set<int>{0, 4}));
}

TEST(UnoEditController, DoubleClicksRemoveInnerPointsAndAddOnEmptyArea)
{
    Rig r;
    r.controller.doubleClick(r.pointPixel(0));
    r.controller.doubleClick(r.pointPixel(4));
    EXPECT_EQ(r.curve.pointCount(), 5) << "the ends stay";
    r.controller.doubleClick(r.pointPixel(2));
    // Stops the test here if the removal failed, because the following indexes rely on four
    // points.
    ASSERT_EQ(r.curve.pointCount(), 4);
    // The former point 3 has moved up into the gap.
    EXPECT_FLOAT_EQ(r.curve.points[2].XY.x, 0.75f);
    // X 0.625 lies between point 1 at 0.25 and the new point 2 at 0.75, so the added point must
    // take index 2 and not the end of the array.
    r.controller.doubleClick(r.pixel(0.625f, 0.9f));
    ASSERT_EQ(r.curve.pointCount(), 5);
    EXPECT_FLOAT_EQ(r.curve.points[2].XY.x, 0.625f);
    EXPECT_NEAR(r.curve.points[2].XY.y, 0.9f, 1e-5f);
    // Removal and insertion both shift the points, so each stored index must match its place
    // again.
    for (int i = 0; i < r.curve.pointCount(); ++i) EXPECT_EQ(r.curve.points[i].index, i);
}

TEST(UnoEditController, HorizontalBandSelectsByX)
{
    Rig r;
    r.controller.setToolCode(ToolCode::HSelect, 1);
    // The band runs at Y 0.95 to 0.9, well above points 1 and 2 at Y 0.4 and 0.5; only their X,
    // 0.25 and 0.5, lies in 0.2..0.6.
    r.drag(r.pixel(0.2f, 0.95f), r.pixel(0.6f, 0.9f));
    EXPECT_EQ(selection(r.curve), (std::set<int>{1, 2})) << "whatever their Y";
    HB_Rect feedback{};
    EXPECT_FALSE(r.tools.selectionRectangle.getFeedbackRect(feedback)) << "the band is gone after the gesture";
}

TEST(UnoEditController, HoverRecordAndCursorHints)
{
    Rig r;
    vecT<float> marker{};
    // Three pixels beside the point, so the marker shows whether the point's position or the
    // pointer's was returned.
    const vecT<float> nearPoint{r.pointPixel(2).x + 3.f, r.pointPixel(2).y};
    EXPECT_TRUE(r.controller.mouseMoved(nearPoint, marker));
    EXPECT_EQ(marker.x, r.pointPixel(2).x) << "the marker sits on the point";
    EXPECT_EQ(r.controller.getHoverKind(), 1);
    EXPECT_EQ(r.controller.getHoverPoint(), 2);
    std::string line1, line2;
    EXPECT_TRUE(r.controller.getInfoTexts(line1, line2));
    EXPECT_EQ(line1, "Point");
    // False means that nothing changed since the last move. The info texts follow the same rule
    // and are offered for a new hover but not for its repeat.
    EXPECT_FALSE(r.controller.mouseMoved(nearPoint, marker)) << "the same point again";
    EXPECT_FALSE(r.controller.getInfoTexts(line1, line2));

    // The result is a reference, so it is checked in full before the next call asks for other
    // hints.
    const std::vector<CursorHint>& onPoint = r.controller.collectCursorHints(nearPoint);
    ASSERT_EQ(onPoint.size(), 1u);
    EXPECT_EQ(onPoint[0].hintCode, 8);
    EXPECT_EQ(onPoint[0].cursorName, "UnoSplineWave.Arrow");
    const std::vector<CursorHint>& onEmpty = r.controller.collectCursorHints(r.pixel(0.4f, 0.95f));
    ASSERT_EQ(onEmpty.size(), 1u);
    EXPECT_EQ(onEmpty[0].hintCode, 14);
    EXPECT_EQ(onEmpty[0].cursorName, "UnoSplineWave.ArrowHSelect");
}

TEST(UnoEditController, InfoLinesStayInsideTheirBuffers)
{
    Rig r;
    r.controller.setGrid(nullptr);
    r.controller.setToolCode(ToolCode::Select, 1);
    r.controller.mouseDown(r.pixel(0.4f, 0.95f), false, false, false);
    // Values near the top of the float range but still finite. Written out in full they have
    // dozens of digits, which is the longest text the info line must cope with.
    r.controller.mouseDrag({1e38f, -1e38f}, 0.f, 0.f);
    std::string line1, line2;
    ASSERT_TRUE(r.controller.getInfoTexts(line1, line2));
    EXPECT_LE(line2.size(), 63u);
    // The length limit alone would also accept a text cut off in its first number; the separator
    // shows that the line got beyond that.
    EXPECT_NE(line2.find('|'), std::string::npos) << line2;
}

TEST(UnoEditController, PlusAndMinusStepATenthOfAGridRow)
{
    // A grid of 4 rows has a row height of 0.25, so a step is 0.025: from 0.5 to 0.525 or 0.475.
    // Modifier 1 makes the step ten times finer, 0.0025. That result is half a pixel from the line
    // at 0.5, so key steps must not be snapped back.
    const struct
    {
        int key;
        uint32_t modifiers;
        float expected;
    } cases[] = {{'+', 0, 0.525f}, {'+', 1, 0.5025f}, {'-', 0, 0.475f}};
    for (const auto& c : cases)
    {
        Rig r;
        r.curve.points[2].flags |= UnoSpline::kFlagSelected;
        EXPECT_TRUE(r.controller.handleKey(c.key, c.modifiers));
        EXPECT_NEAR(r.curve.points[2].XY.y, c.expected, 1e-5f) << char(c.key) << c.modifiers;
    }
}

TEST(UnoEditController, EscapeClearsShiftEscapeSelectsAllKeyZeroRunsNothing)
{
    Rig r;
    // One selected point at the start, so selecting everything has to add to a selection and not
    // just fill an empty one.
    r.curve.points[1].flags |= UnoSpline::kFlagSelected;
    EXPECT_FALSE(r.controller.handleKey(0, 0)) << "tools without a key are not run by key 0";
    EXPECT_TRUE(r.controller.handleKey(27, 1));
    EXPECT_EQ(selection(r.curve).size(), 5u);
    EXPECT_TRUE(r.controller.handleKey(27, 0));
    EXPECT_TRUE(selection(r.curve).empty());
    // A key that no tool claims is reported as not handled.
    EXPECT_FALSE(r.controller.handleKey('q', 0));
}

TEST(UnoEditController, GuideKeysCycleAndSwitch)
{
    Rig r;
    auto& c = r.controller;
    // Four presses for three guides: the fourth shows that the cycle wraps back to guide 0.
    int shown[4];
    for (int& s : shown)
    {
        c.handleKey('g', 0);
        s = c.getGuideIndex();
        EXPECT_TRUE(c.isEditingGuide());
        EXPECT_EQ(c.getActiveCurve(), &r.guides[s]);
        // The two accessors part here: the active curve is the one gestures change, while getCurve
        // stays with the edited record.
        EXPECT_EQ(c.getCurve(), &r.curve);
    }
    EXPECT_EQ(shown[0], 0);
    EXPECT_EQ(shown[1], 1);
    EXPECT_EQ(shown[2], 2);
    EXPECT_EQ(shown[3], 0);
    // Capital G ends the editing but leaves the guide visible, and gestures go back to the curve.
    // In that state the next small g hides the guide instead of moving on to guide 1.
    c.handleKey('G', 0);
    EXPECT_TRUE(c.isGuideShown());
    EXPECT_FALSE(c.isEditingGuide());
    EXPECT_EQ(c.getActiveCurve(), &r.curve);
    c.handleKey('g', 0);
    EXPECT_FALSE(c.isGuideShown()) << "g hides a guide that is shown but not edited";
    EXPECT_EQ(c.getGuideIndex(), -1);
}

TEST(UnoEditController, EditingAGuideRoutesGesturesToIt)
{
    Rig r;
    r.controller.setToolCode(ToolCode::GridSnapXY, 0);
    r.controller.setToolCode(ToolCode::Guide2, 1);
    EXPECT_EQ(r.controller.getGuideIndex(), 1);
    // The last point of the guide, at pixel (400, 120). The rig's helper maps by the main curve,
    // which works for the guide because both have an extent of 1.
    const vecT<float> onGuide = r.pixel(1.f, 0.5f);
    r.drag(onGuide, {onGuide.x, onGuide.y + 20.f});
    EXPECT_NEAR(r.guides[1].points[1].XY.y, 0.4f, 1e-5f);
    // The last point of the curve shares the X of the dragged guide point, so it would be the
    // first to move if the gesture reached the wrong record.
    EXPECT_NEAR(r.curve.points[4].XY.y, 0.6f, 1e-6f);
    r.controller.setToolCode(ToolCode::Guide2, 0);
    EXPECT_FALSE(r.controller.isGuideShown());
}

TEST(UnoEditController, CloseCodesExcludeEachOther)
{
    Rig r;
    r.controller.setToolCode(ToolCode::CloseShapeRight, 1);
    r.controller.setToolCode(ToolCode::CloseShapeLeft, 1);
    // The mask leaves the closing bits only. Setting left after right must clear the right one,
    // and switching left off afterwards must not bring it back.
    EXPECT_EQ(r.curve.modeBits & 0x6u, UnoSpline::kModeWrapStart);
    r.controller.setToolCode(ToolCode::CloseShapeLeft, 0);
    EXPECT_EQ(r.curve.modeBits & 0x6u, 0u);
}

TEST(UnoEditController, PaletteItemsFollowTheState)
{
    Rig r;
    // Assigned into the same record, so the address the controller holds stays valid. The extent
    // is 1.5, below the 2 that Half needs, and the loop region bit makes it an envelope instead of
    // a waveform.
    r.curve = curveOf({{0.f, 0.f}, {1.5f, 1.f}});
    r.curve.modeBits |= UnoSpline::kModeLoopRegion;
    std::vector<PaletteItem> items(4);
    items[0].id = ToolCode::Half;
    items[1].id = ToolCode::ArrowTool;
    items[2].id = ToolCode::FlipX;
    items[3].id = ToolCode::CloseShapeLeft;
    r.controller.updatePaletteItems(items);
    EXPECT_TRUE(items[0].visible);
    EXPECT_FALSE(items[0].enabled) << "Half needs an extent of 2";
    EXPECT_TRUE(items[1].visible && items[1].enabled && items[1].checked);
    EXPECT_TRUE(items[2].enabled);
    EXPECT_FALSE(items[3].visible) << "closing is for waveforms";
}

// The loop region dragged far either way, with its points (no Option) or as markers alone
// (Option), stays inside 0..128.
TEST(UnoEditController, TheLoopRegionNeverLeavesItsRange)
{
    for (bool option : {false, true})
        for (float farPx : {100000.f, -100000.f})
        {
            // The extent is 4, so one unit is 100 px and a drag of 100000 px asks for 1000 units,
            // far past both limits.
            Rig r(curveOf({{0.f, 0.f}, {1.f, 1.f}, {2.f, 0.5f}, {3.f, 0.8f}, {4.f, 0.f}}));
            r.curve.modeBits |= UnoSpline::kModeLoopRegion;
            // The loop is described twice, by point indexes and by X, and both must name the same
            // places: points 1 and 3 at X 1 and 3.
            r.curve.setLoopStartPoint(1);
            r.curve.setLoopEndPoint(3);
            r.curve.loopStartX = 1.f;
            r.curve.loopEndX = 3.f;
            // The constructor set the frame before the loop region existed, so it is set again for
            // the changed curve.
            r.frame();
            // The band lies above the frame. X 2 is pixel 200, halfway between the markers, so the
            // press takes the region as a whole and not one end.
            const vecT<float> inBand{r.pixel(2.f, 0.f).x, kTop - 6.f};
            ASSERT_TRUE(r.controller.mouseDown(inBand, false, false, option));
            r.controller.mouseDrag({inBand.x + farPx, inBand.y}, 0.f, 0.f);
            // These bits are set while the drag runs and must be cleared by the release at the
            // end.
            EXPECT_EQ(r.curve.modeBits & 0x30u, 0x30u) << "both ends are dragged";
            EXPECT_GE(r.curve.loopStartX, 0.f) << option << farPx;
            EXPECT_LE(r.curve.loopEndX, 128.f) << option << farPx;
            for (int i = 0; i < r.curve.pointCount(); ++i) EXPECT_LE(r.curve.points[i].XY.x, 128.f);
            // Start stops at 0, and the end at 2, not at 0 as well: the limit applies to the
            // shift, so the region keeps its length of 2.
            if (option && farPx < 0.f)
            {
                EXPECT_FLOAT_EQ(r.curve.loopStartX, 0.f);
                EXPECT_FLOAT_EQ(r.curve.loopEndX, 2.f) << "the markers move together";
            }
            r.controller.mouseUp({inBand.x + farPx, inBand.y}, true);
            EXPECT_EQ(r.curve.modeBits & 0x30u, 0u);
        }
}

// Points that share one X (a damaged curve) have no extent to map: gestures stay finite.
TEST(UnoEditController, CurveWithoutExtentStaysFinite)
{
    // The extent is 0, so each conversion from pixels to X would divide by zero without a guard.
    // Press, drag, double click and hover each take that path once.
    Rig r(curveOf({{0.f, 0.2f}, {0.f, 0.5f}, {0.f, 0.8f}}));
    r.controller.mouseDown({0.f, kTop + 100.f}, false, false, false);
    r.controller.mouseDrag({30.f, kTop + 40.f}, 0.1f, 0.2f);
    r.controller.mouseUp({30.f, kTop + 40.f}, true);
    r.controller.doubleClick({200.f, kTop + 100.f});
    // Initialised because the check at the end reads it even if the move finds nothing to mark.
    vecT<float> marker{};
    r.controller.mouseMoved({10.f, kTop + 10.f}, marker);
    // Asks for the count afresh, because the double click may have added or removed a point.
    for (int i = 0; i < r.curve.pointCount(); ++i)
    {
        EXPECT_TRUE(std::isfinite(r.curve.points[i].XY.x)) << i;
        EXPECT_TRUE(std::isfinite(r.curve.points[i].XY.y)) << i;
    }
    EXPECT_TRUE(std::isfinite(marker.x) && std::isfinite(marker.y));
}

} // namespace unoeditcontrollertest

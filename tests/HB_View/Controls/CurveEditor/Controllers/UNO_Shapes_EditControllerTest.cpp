// The Shapes controller: its twelve shapes, the three grid tools driven through the controller's
// gestures on a 4 x 4 grid, measured on the curve they leave, its codes, menu and palette answers,
// and a reviewed picture of the editor in Shapes mode mid-drag.

#include "Controls/CurveEditor/Controllers/UNO_Shapes_EditController.h"

#include "Controls/CurveEditor/View/HB_UnorderedSplineEditor.h"
#include "Controls/CurveEditor/Grids/UNO_Grid_NormalizedAdjustable.h"
#include "Controls/CurveEditor/Tools/UNO_SharedTools.h"
#include "Controls/CurveEditor/View/UNO_ToolCode.h"
#include "Core/Objects/HB_PaletteClient.h"
#include "Support/ViewTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace unoshapescontrollertest
{

using UnoSpline::Array;

// A cell of the 4 x 4 grid is 100 x 50 px in this frame. Rig::frame and Rig::pixel share these
// values, so a change here moves the gestures along with the controller's frame.
constexpr float kTop = 20.f, kWidth = 400.f, kHeight = 200.f; // the frame: (0, 20) 400 x 200 px

// A level curve makes edits easy to measure: wherever a reading differs from y, a tool has changed
// the curve there.
Array flatCurve(float y)
{
    Array a;
    a.numPoints = 2;
    a.points[0].XY = {0.f, y};
    a.points[0].flags = UnoSpline::kFlagFirst;
    a.points[1].XY = {1.f, y};
    a.points[1].flags = UnoSpline::kFlagLast;
    a.renumber();
    return a;
}

// Compares X exactly, which works because the tests ask about quarters and 0, and a float holds
// these without rounding. Two points at one X are a vertical step.
int pointsAtX(const Array& a, float x)
{
    int n = 0;
    for (int i = 0; i < a.pointCount(); ++i)
        n += a.points[i].XY.x == x ? 1 : 0;
    return n;
}

// Stricter than comparing values: 0 and -0 differ here, and so do leftovers in the point slots
// beyond numPoints.
bool sameBytes(const Array& a, const Array& b)
{
    return std::memcmp(&a, &b, sizeof(Array)) == 0;
}

// A Shapes controller as the view sets it up: a 4 x 4 grid over a curve from X 0 to 1.
struct Rig
{
    // The controller gets the addresses of the rig's own members, so a rig must stay where it was
    // built. prepare() has to come before the first gesture, because the controller has no shapes
    // until then.
    Rig() : curve(flatCurve(0.5f))
    {
        grid.columnsPerUnit = 4;
        grid.rows = 4;
        tools.normalizedGrid = &grid;
        controller.setSharedTools(&tools);
        controller.setDrawingSettings(&settings);
        controller.setGrid(&grid);
        controller.prepare(nullptr, {}, {});
        frame();
    }
    // Hands over the address of curve, so the tools edit the rig's copy directly and at() reads
    // the result without fetching anything back.
    void frame() { controller.setFrame({0.f, kTop, kWidth, kHeight}, &curve, nullptr, 0.f, 1.f); }
    // Curve Y grows upwards and pixel Y downwards, hence 1 - y. For example (0.375, 0.375) becomes
    // x = 150 and y = 20 + 0.625 * 200 = 145.
    static vecT<float> pixel(float x, float y) { return {x * kWidth, kTop + (1.f - y) * kHeight}; }
    // Press and release at one place, with no mouseDrag between them; the release passes false
    // where drag() passes true.
    void click(vecT<float> at)
    {
        controller.mouseDown(at, false, false, false);
        controller.mouseUp(at, false);
    }
    // Moves in four equal steps, the last of which lands on the target, so the release adds no
    // further distance. From X 0.3 to 0.7 the pointer goes from 120 px over 160, 200 and 240 to
    // 280 px.
    void drag(vecT<float> from, vecT<float> to)
    {
        controller.mouseDown(from, false, false, false);
        for (int step = 1; step <= 4; ++step)
        {
            const float f = static_cast<float>(step) / 4.f;
            controller.mouseDrag({from.x + f * (to.x - from.x), from.y + f * (to.y - from.y)}, 0.f, 0.f);
        }
        controller.mouseUp(to, true);
    }
    float at(float x) const { return curve.valueAt(true, x); }

    // The controller is declared last and so destroyed first, while the tools, grid, settings and
    // curve it was pointed at still exist. Keep that order when adding members.
    UNO_SharedTools tools;
    UNO_Grid_NormalizedAdjustable grid;
    UNO_DrawingSettings settings;
    Array curve;
    UNO_Shapes_EditController controller;
};

TEST(UnoShapesController, TheTwelveShapesAsTheirTextReadsThem)
{
    Rig r;
    const std::vector<Array>& shapes = r.controller.getShapes();
    ASSERT_EQ(shapes.size(), 12u);
    // Shapes are numbered from 1 as in their tool codes, while the vector counts from 0; the loop
    // subtracts 1 for that.
    struct Case
    {
        int shape, points;
        float firstY, lastY;
    } const cases[] = {{1, 2, 1, 0}, {2, 2, 1, 0}, {3, 2, 1, 0}, {4, 4, 1, 0},  {5, 2, 1, 0},  {6, 2, 1, 0},
                       {7, 2, 1, 0}, {8, 2, 1, 0}, {9, 3, 0, 0}, {10, 3, 0, 0}, {11, 3, 0, 0}, {12, 5, 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shape);
        const Array& s = shapes[static_cast<size_t>(c.shape - 1)];
        // This has to be an ASSERT, since the checks below use c.points - 1 as an index.
        ASSERT_EQ(s.pointCount(), c.points);
        EXPECT_EQ(s.points[0].XY.x, 0.f);
        EXPECT_EQ(s.points[0].XY.y, c.firstY);
        EXPECT_EQ(s.points[c.points - 1].XY.x, 1.f);
        EXPECT_EQ(s.points[c.points - 1].XY.y, c.lastY);
    }
    // the handle values are float-exact, negative zero included
    EXPECT_EQ(shapes[1].points[0].OV.x, 0.363380253f);
    // EXPECT_EQ takes 0 and -0 as equal, so the sign needs a test of its own. Shapes 2 and 3
    // differ in it here.
    EXPECT_TRUE(std::signbit(shapes[1].points[0].OV.y));
    EXPECT_FALSE(std::signbit(shapes[2].points[0].OV.y));
    EXPECT_EQ(shapes[9].points[1].IV.y, 0.25454545f);
    EXPECT_EQ(shapes[11].points[2].XY.y, 0.5f);
    EXPECT_EQ(shapes[11].points[3].IV.x, 0.666666687f);
    // the first shape is the place tool's after the first prepare
    EXPECT_EQ(r.controller.getToolCode(), ToolCode::Shape01);
    // Compares addresses: the place tool points into the controller's own vector and holds no copy
    // of the shape.
    EXPECT_EQ(r.controller.getPlaceShapeTool().shape, &shapes[0]);
}

// Shape 1 is stored falling from 1 to 0. Auto flip is on at the start, and a click without any
// earlier drag turns the shape into a rising one.
TEST(UnoShapesController, TheFirstClickPutsARisingLineIntoTheCell)
{
    Rig r;
    r.click(Rig::pixel(0.375f, 0.375f)); // the cell 0.25..0.5 x 0.25..0.5
    // The cell lies on the grid's diagonal, so a line rising through it has Y equal to X: 0.25 +
    // (0.3 - 0.25) = 0.3.
    EXPECT_NEAR(r.at(0.3f), 0.3f, 1e-4f);
    EXPECT_NEAR(r.at(0.375f), 0.375f, 1e-4f);
    EXPECT_NEAR(r.at(0.45f), 0.45f, 1e-4f);
    EXPECT_FLOAT_EQ(r.at(0.1f), 0.5f) << "outside the cell the curve stays";
    EXPECT_FLOAT_EQ(r.at(0.8f), 0.5f);
    // Shape 1 has two points, so a count of 2 means that the curve's own end points did not get
    // selected as well.
    int selected = 0;
    for (int i = 0; i < r.curve.pointCount(); ++i)
        selected += (r.curve.points[i].flags & UnoSpline::kFlagSelected) ? 1 : 0;
    EXPECT_EQ(selected, 2) << "the placed points come in selected";
    HB_Rect feedback;
    EXPECT_FALSE(r.controller.getPlaceShapeTool().getFeedbackRect(feedback)) << "released: no feedback";
}

// Both drags cover the same cells but start from opposite sides, so the two curves can be compared
// point by point. Shape 7 is stored falling, which is what a drag to the right and down leaves.
TEST(UnoShapesController, DragDirectionsFlipAndMirrorTheShape)
{
    // Shape 7's handles are lopsided, so a mirror and a flip give different curves.
    Rig right, left;
    for (Rig* r : {&right, &left})
        r->controller.setToolCode(ToolCode::Shape07, 1);
    right.drag(Rig::pixel(0.3f, 0.6f), Rig::pixel(0.8f, 0.3f)); // right and down: cells 0.25..1 x 0.25..0.75
    left.drag(Rig::pixel(0.8f, 0.6f), Rig::pixel(0.3f, 0.3f));  // left and down
    // Read just inside the edge: at X 0.25 itself the curve jumps from 0.5 to the cells' top at
    // 0.75, and a reading there could give either value.
    EXPECT_GT(right.at(0.2501f), 0.7f) << "dragged down: falls from the cells' top";
    EXPECT_LT(right.at(0.9999f), 0.26f);
    EXPECT_LT(right.at(0.9f), right.at(0.3f));
    // The cells run from 0.25 to 1 with their middle at 0.625, so X mirrors to 2 * 0.625 - x =
    // 1.25 - x. The reading at 0.3 on the left-hand drag is compared with 0.95 on the other.
    for (float x : {0.3f, 0.45f, 0.6f, 0.7f, 0.85f})
        EXPECT_NEAR(left.at(x), right.at(1.25f - x), 1e-3f) << "to the left: the mirror image at " << x;

    // a later plain click keeps the last drag's orientation
    left.click(Rig::pixel(0.1f, 0.1f)); // the cell 0..0.25 x 0..0.25
    // The last drag went left and down, which mirrors the falling shape into a rising one. The
    // click has no direction of its own and places it rising again.
    EXPECT_LT(left.at(0.01f), left.at(0.24f));
}

// The counterpart of the first click test, with the same cell and the same shape. Here the line
// falls, so at X 0.45 it has come down from 0.5 by 0.2 to 0.3.
TEST(UnoShapesController, WithoutAutoFlipTheShapeKeepsItsOrientation)
{
    Rig r;
    r.controller.setToolCode(ToolCode::ShapeAutoFlip, 0);
    r.click(Rig::pixel(0.375f, 0.375f));
    EXPECT_NEAR(r.at(0.2501f), 0.5f, 1e-3f) << "falls as stored, from the cell's top";
    EXPECT_NEAR(r.at(0.45f), 0.3f, 1e-4f);
}

TEST(UnoShapesController, FlipYOnAndOffTwiceRestoresTheShapes)
{
    Rig r;
    // A copy, not a reference: the flips below change the controller's shapes themselves, and a
    // reference would compare them with themselves.
    const std::vector<Array> before = r.controller.getShapes();
    r.controller.setToolCode(ToolCode::ShapeFlipY, 1);
    EXPECT_TRUE(r.controller.shapesChanged);
    EXPECT_EQ(r.controller.getShapes()[0].points[0].XY.y, 0.f);
    // Cleared by hand so that the next check can tell a fresh change from the one before.
    r.controller.shapesChanged = false;
    r.controller.setToolCode(ToolCode::ShapeFlipY, 1);
    EXPECT_FALSE(r.controller.shapesChanged) << "the same state again changes nothing";
    // Flip Y is on at this point, so off, on, off completes the second round. The byte comparison
    // then also catches rounding and lost signs of zero that a flip might leave behind.
    for (int value : {0, 1, 0})
        r.controller.setToolCode(ToolCode::ShapeFlipY, value);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(sameBytes(r.controller.getShapes()[i], before[i])) << i;
    r.controller.setToolCode(ToolCode::ShapeFlipX, 1);
    EXPECT_TRUE(r.controller.isShapeFlipX());
    // Mirroring also reverses the order of the five points, so index i comes from 4 - i: the point
    // now at index 3 was stored at index 1 with X 0.25, and the shelf's 0.5 moved from index 3 to
    // index 1.
    const Array& mirrored = r.controller.getShapes()[11];
    EXPECT_EQ(mirrored.points[1].XY.y, 0.5f) << "shape 12's shelf now comes first";
    EXPECT_EQ(mirrored.points[3].XY.x, 0.75f);
    EXPECT_EQ(mirrored.points[3].XY.y, 1.f);
}

TEST(UnoShapesController, GridStepTakesTheNearerRowLine)
{
    // the curve lies at 0.5: a line there needs no steps
    struct Case
    {
        // Row lines are 0.25 apart. 0.3 is nearer to 0.25 and 0.45 nearer to 0.5; the exact halves
        // 0.375 and 0.625 go to the upper line, 0.5 and 0.75.
        float y, lineY;
    } const cases[] = {{0.3f, 0.25f},   {0.375f, 0.5f}, {0.45f, 0.5f},
                       {0.625f, 0.75f}, {0.6f, 0.5f},   {0.7f, 0.75f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.y);
        // A new rig for each case, since a line left by the case before would change the number of
        // points at the edges.
        Rig r;
        r.controller.setToolCode(ToolCode::GridStep, 1);
        r.drag(Rig::pixel(0.3f, c.y), Rig::pixel(0.7f, c.y)); // columns 0.25..0.75
        EXPECT_FLOAT_EQ(r.at(0.3f), c.lineY);
        EXPECT_FLOAT_EQ(r.at(0.7f), c.lineY);
        EXPECT_FLOAT_EQ(r.at(0.1f), 0.5f);
        EXPECT_FLOAT_EQ(r.at(0.9f), 0.5f);
        // A line away from 0.5 needs two points at each edge, one on the old curve and one on the
        // line. At 0.5 both would coincide, and a single point is expected.
        const int atEdge = c.lineY != 0.5f ? 2 : 1;
        EXPECT_EQ(pointsAtX(r.curve, 0.25f), atEdge) << "a vertical step at each end";
        EXPECT_EQ(pointsAtX(r.curve, 0.75f), atEdge);
    }
}

TEST(UnoShapesController, GridMoveYMovesTheColumnWithStepsAtItsInnerEdges)
{
    Rig r;
    r.controller.setToolCode(ToolCode::GridMoveY, 1);
    // The distance counts, not the pointer's height: from 0.5 to 0.75 raises the column by 0.25.
    r.drag(Rig::pixel(0.1f, 0.5f), Rig::pixel(0.1f, 0.75f)); // the first column up by 0.25
    EXPECT_FLOAT_EQ(r.at(0.1f), 0.75f);
    EXPECT_FLOAT_EQ(r.at(0.5f), 0.5f);
    EXPECT_EQ(pointsAtX(r.curve, 0.f), 1) << "the curve's start gets no step";
    EXPECT_EQ(pointsAtX(r.curve, 0.25f), 2);
    // The pointer starts at 0.5 again although the column now lies at 0.75. Its distance of -0.1
    // is added to that, giving 0.65.
    r.drag(Rig::pixel(0.1f, 0.5f), Rig::pixel(0.1f, 0.4f));
    EXPECT_FLOAT_EQ(r.at(0.1f), 0.65f);
    EXPECT_EQ(pointsAtX(r.curve, 0.25f), 2) << "the edge's step is reused";
    // One point at X 0, two at 0.25 and one at 1; a second pair at the edge would make it six.
    EXPECT_EQ(r.curve.pointCount(), 4);

    Rig middle;
    middle.controller.setToolCode(ToolCode::GridMoveY, 1);
    // An inner column has a neighbour on both sides and so gets a step at X 0.5 and another at
    // 0.75.
    middle.drag(Rig::pixel(0.6f, 0.5f), Rig::pixel(0.6f, 0.2f)); // the third column down by 0.3
    EXPECT_NEAR(middle.at(0.6f), 0.2f, 1e-6f);
    EXPECT_EQ(pointsAtX(middle.curve, 0.5f), 2);
    EXPECT_EQ(pointsAtX(middle.curve, 0.75f), 2);
    Rig still;
    still.controller.setToolCode(ToolCode::GridMoveY, 1);
    // A click picks a column but moves it by nothing, so even the steps at its edges must not
    // appear.
    still.click(Rig::pixel(0.6f, 0.5f));
    EXPECT_EQ(still.curve.pointCount(), 2) << "no distance, no change";
    EXPECT_FLOAT_EQ(still.at(0.6f), 0.5f);
}

TEST(UnoShapesController, CellsStayInsideTheCurve)
{
    Rig r;
    r.controller.mouseDown(Rig::pixel(0.6f, 0.6f), false, false, false);
    // The target is (520, -60) px, beyond the frame's right and top edges, so both directions are
    // limited in one move.
    r.controller.mouseDrag(Rig::pixel(1.3f, 1.4f), 0.f, 0.f);
    // The rectangle is in curve units with y as its lower edge, not in pixels. It has to be read
    // before mouseUp, as the feedback ends with the release.
    HB_Rect cells;
    ASSERT_TRUE(r.controller.getPlaceShapeTool().getFeedbackRect(cells));
    EXPECT_FLOAT_EQ(cells.x, 0.5f);
    EXPECT_FLOAT_EQ(cells.x + cells.w, 1.f) << "no further than the last point";
    EXPECT_FLOAT_EQ(cells.y, 0.5f);
    EXPECT_FLOAT_EQ(cells.y + cells.h, 1.f);
    r.controller.mouseUp(Rig::pixel(1.3f, 1.4f), true);
}

TEST(UnoShapesController, AFullCurveAndAMissingGridKeepTheCurveWhole)
{
    // 255 points: the curve refuses further points and every tool goes on with what it has
    for (int32_t code : {ToolCode::Shape04, ToolCode::GridMoveY, ToolCode::GridStep})
    {
        SCOPED_TRACE(code);
        Rig r;
        r.curve.numPoints = UnoSpline::Array::kMaxPoints;
        for (int i = 0; i < r.curve.numPoints; ++i)
        {
            r.curve.points[i] = UnoSpline::Point{};
            // Dividing by 254 puts the last of the 255 points at exactly 1, and the alternating
            // 0.4 and 0.6 make each point a corner.
            r.curve.points[i].XY = {static_cast<float>(i) / 254.f, (i % 2) ? 0.6f : 0.4f};
        }
        // The end flags must follow the loop, which resets each point and would wipe them.
        r.curve.points[0].flags = UnoSpline::kFlagFirst;
        r.curve.points[254].flags = UnoSpline::kFlagLast;
        r.curve.renumber();
        r.controller.setToolCode(code, 1);
        r.drag(Rig::pixel(0.3f, 0.6f), Rig::pixel(0.6f, 0.2f));
        // A tool may leave fewer points than before, so the count is given an upper limit and not
        // an exact value; the ends must still sit at 0 and 1.
        EXPECT_LE(r.curve.pointCount(), UnoSpline::Array::kMaxPoints);
        EXPECT_EQ(r.curve.points[0].XY.x, 0.f);
        EXPECT_EQ(r.curve.points[r.curve.pointCount() - 1].XY.x, 1.f);
        // A NaN fails both comparisons, so this also catches a broken calculation and not just
        // values out of range.
        for (int i = 0; i < r.curve.pointCount(); ++i)
            ASSERT_TRUE(r.curve.points[i].XY.y >= 0.f && r.curve.points[i].XY.y <= 1.f) << i;
    }

    // without a grid the tools work on a 30 x 30 box at the pointer; the curve keeps its extent
    Rig r;
    r.controller.setGrid(nullptr);
    // The frame is passed again after the grid is taken away, so the click runs on the new setup.
    r.frame();
    // A box of 30 px is 0.075 wide in curve units, so the reading at X 0.25 is far outside it.
    r.click(Rig::pixel(0.5f, 0.5f));
    EXPECT_EQ(r.curve.points[0].XY.x, 0.f);
    EXPECT_EQ(r.curve.points[r.curve.pointCount() - 1].XY.x, 1.f);
    EXPECT_FLOAT_EQ(r.at(0.25f), 0.5f) << "left of the pointer nothing changes";
}

TEST(UnoShapesController, CodesMenuPaletteAndHints)
{
    LogCapture log;
    // This controller gets no tools, no grid and no prepare(), so choosing a shape must cope with
    // an empty list. Shape 5 has index 4, which is the number in the log line.
    UNO_Shapes_EditController fresh;
    fresh.setToolCode(ToolCode::Shape05, 1);
    EXPECT_TRUE(log.contains("No Shape No 4")) << "no shapes before the first prepare";
    EXPECT_EQ(fresh.getPlaceShapeTool().shape, nullptr);
    EXPECT_TRUE(fresh.setToolCode(200, 1));

    Rig r;
    // Selects a point beforehand so that the check after the menu call has something to see:
    // building the menu clears the selection.
    r.curve.points[1].flags |= UnoSpline::kFlagSelected;
    std::vector<int32_t> codes;
    std::map<int32_t, std::string> titles;
    EXPECT_TRUE(r.controller.buildContextMenu(Rig::pixel(0.5f, 0.5f), codes, titles));
    const std::vector<int32_t> expected = {ToolCode::Copy,   ToolCode::CopySVG, ToolCode::Paste,
                                           ToolCode::Spacer, ToolCode::FlipX,   ToolCode::FlipY};
    EXPECT_EQ(codes, expected);
    EXPECT_EQ(r.curve.points[1].flags & UnoSpline::kFlagSelected, 0) << "nothing stays selected";

    // Makes GridStep the current tool, which is why it is the one checked below while Shape03 and
    // GridMoveY are not.
    r.controller.setToolCode(ToolCode::GridStep, 1);
    std::vector<PaletteItem> items;
    for (int32_t code :
         {ToolCode::Shape03, ToolCode::GridStep, ToolCode::GridMoveY, ToolCode::GX, ToolCode::GY,
          ToolCode::ShapeAutoFlip, ToolCode::ShapeFlipY, ToolCode::Copy, ToolCode::MorphType})
    {
        PaletteItem item;
        item.id = code;
        items.push_back(item);
    }
    r.controller.updatePaletteItems(items);
    // Captures items by reference and reads the three answers in the order visible, enabled,
    // checked.
    const auto state = [&items](size_t i)
    { return std::make_tuple(items[i].visible, items[i].enabled, items[i].checked); };
    EXPECT_EQ(state(0), std::make_tuple(true, true, false));
    EXPECT_EQ(state(1), std::make_tuple(true, true, true)) << "the current chain";
    EXPECT_EQ(state(2), std::make_tuple(true, true, false));
    EXPECT_EQ(state(3), std::make_tuple(true, true, false));
    EXPECT_EQ(state(4), std::make_tuple(true, true, false));
    EXPECT_EQ(state(5), std::make_tuple(true, true, true)) << "auto flip starts on";
    EXPECT_EQ(state(6), std::make_tuple(true, true, false));
    EXPECT_EQ(state(7), std::make_tuple(false, true, false)) << "a function tool: enabled, not shown";
    EXPECT_EQ(state(8), std::make_tuple(false, false, false)) << "not this controller's";

    const struct
    {
        int32_t code;
        const char* cursor;
        const char* hint;
    } hints[] = {
        {ToolCode::Shape01, "System.PointingHand", "Click & drag: Place selected Shape into Grid Cells."},
        {ToolCode::GridMoveY, "UnoSplineWave.GridMoveY",
         "Click & drag: Move everything inside Grid Column up or down"},
        {ToolCode::GridStep, "UnoSplineWave.GridStep", "Click & drag: Draw horizontal Lines on Grid"}};
    for (const auto& h : hints)
    {
        r.controller.setToolCode(h.code, 1);
        // Exactly one hint per round also shows that the hint of the tool chosen in the round
        // before does not linger in the list.
        const std::vector<CursorHint>& found = r.controller.collectCursorHints(Rig::pixel(0.3f, 0.9f));
        ASSERT_EQ(found.size(), 1u) << h.code;
        EXPECT_EQ(found[0].cursorName, h.cursor);
        EXPECT_STREQ(found[0].hint, h.hint);
        std::string cursor;
        // The place tool is asked directly here, whichever tool is current: over a point it offers
        // no hint and sets the plain arrow.
        EXPECT_EQ(r.controller.getPlaceShapeTool().getCursorAndHint(HitKind::Point, cursor), nullptr);
        EXPECT_EQ(cursor, "System.Arrow");
    }
}

TEST(UnoShapesController, PictureOfTheEditorInShapesModeMidDrag)
{
    const std::string skin =
        "COLOUR name='green' rgba='00c000ff'\n"
        "COLOUR name='grey60' rgba='3c3c3cff'\n"
        "COLOUR name='grey' rgba='808080ff'\n"
        "COLOUR name='grey20' rgba='b0b0b0ff'\n"
        "COLOUR name='black' rgba='000000ff'\n"
        "CONTROL type='UnoSplineWave' name='Curve' parent='root' bounds='10 10 360 180'\n";
    ViewTestRig rig(skin, 380, 200);
    auto* view = rig.controlAs<HB_UnorderedSplineEditor>("Curve");
    ASSERT_NE(view, nullptr);
    // The Shapes controller has to be in place before the cast below can find it; the check on the
    // kind confirms the switch.
    view->performPaletteItem(ToolCode::Shapes, 1);
    view->performPaletteItem(ToolCode::GX, 4);
    ASSERT_EQ(view->getControllerKind(), HB_UnorderedSplineEditor::kShapesController);
    auto* controller = dynamic_cast<UNO_Shapes_EditController*>(view->getController());
    ASSERT_NE(controller, nullptr);
    Array curve = flatCurve(0.5f);
    view->setParameterValue(HB_UnorderedSplineEditor::kPortEditCurve, &curve);
    rig.tick();
    // the curve area is (20, 20) 340 x 160: from the second column's upper half right and down
    const auto px = [](float x, float y) { return vecT<float>{20.f + x * 340.f, 20.f + (1.f - y) * 160.f}; };
    rig.press(px(0.3f, 0.7f));
    rig.moveTo(px(0.55f, 0.5f));
    rig.moveTo(px(0.8f, 0.3f));
    // Painted and compared while the button is still down, because the cells' feedback is gone
    // after the release.
    rig.paintAll();
    HB_Rect cells;
    ASSERT_TRUE(controller->getPlaceShapeTool().getFeedbackRect(cells));
    // X 0.3 lies in the column from 0.25 and X 0.8 in the one that ends at 1, so the cells are
    // 0.75 wide. The rows are left to the picture.
    EXPECT_FLOAT_EQ(cells.x, 0.25f);
    EXPECT_FLOAT_EQ(cells.w, 0.75f);
    rig.expectImage("tests/data/HB_View/CurveEditor/shapes-mid-drag.png");
    rig.release(px(0.8f, 0.3f));
}

} // namespace unoshapescontrollertest

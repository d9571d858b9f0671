// The Morph controller: the layout of its three frames, the amount drag, the match rows it draws
// (straight or eased, highlighted under the pointer), the morph vector tool, its codes, menu and
// palette answers, copying the morph result, and a reviewed picture of the editor in Morph mode.

#include "Controls/CurveEditor/Controllers/UNO_Curve_MorphController.h"

#include "Controls/CurveEditor/View/HB_UnorderedSplineEditor.h"
#include "Controls/CurveEditor/Tools/UNO_SharedTools.h"
#include "Controls/CurveEditor/View/UNO_ToolCode.h"
#include "Core/Objects/HB_PaletteClient.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace unomorphcontrollertest
{

using UnoSpline::Array;

struct XY
{
    float x, y;
};

// Keeps the order of the list, so points are given by rising X, and needs at least one point,
// since the last flag is written at numPoints - 1.
Array curveOf(std::initializer_list<XY> points)
{
    Array a;
    for (const XY& p : points)
        a.points[a.numPoints++].XY = {p.x, p.y};
    a.points[0].flags = UnoSpline::kFlagFirst;
    a.points[a.numPoints - 1].flags = UnoSpline::kFlagLast;
    a.renumber();
    return a;
}

// The match rows as drawn: straight lines and stroked paths with their widths.
class RowRecorder : public RigContext
{
  public:
    RowRecorder() { setSize(420, 420); }
    // Records the call and passes it on, so the drawing still happens. The row tests compare the
    // number of recorded calls with the number of matches, so they hold as long as the controller
    // uses drawLine and strokePath for match rows alone.
    void drawLine(const vec2& from, const vec2& to, float width) override
    {
        lines.push_back({from, to, width});
        RigContext::drawLine(from, to, width);
    }
    void strokePath(const vec2* points, int count, bool closed, float width) override
    {
        // Copies the points, because the pointer is good for the duration of the call only.
        paths.push_back({std::vector<vec2>(points, points + count), width});
        RigContext::strokePath(points, count, closed, width);
    }
    struct Line
    {
        vec2 from, to;
        float width;
    };
    struct Path
    {
        std::vector<vec2> points;
        float width;
    };
    std::vector<Line> lines;
    std::vector<Path> paths;
};

// A Morph controller as the view sets it up, over a 400 x 400 rectangle with separation 10.
struct Rig
{
    Rig()
        : source(curveOf({{0.f, 0.2f}, {0.25f, 0.5f}, {0.6f, 0.9f}, {1.f, 0.4f}})),
          target(curveOf({{0.f, 0.6f}, {0.4f, 0.1f}, {0.8f, 0.7f}, {1.f, 0.3f}}))
    {
        // Must be set before frame(), which lays out the rectangle: (400 - 10) / 2 leaves 195 px
        // for each curve.
        settings.curveSeparation = 10.f;
        controller.setSharedTools(&tools);
        controller.setDrawingSettings(&settings);
        controller.prepare(nullptr, {}, {});
        frame();
    }
    // Hands over both curves and the whole window. The layout depends on their extents and easing,
    // so tests that change these call it again.
    void frame() { controller.setFrame({0.f, 0.f, 400.f, 400.f}, &source, &target, 0.f, 1.f); }
    // Uses the controller's own mapping, so the result belongs to the most recent frame() call.
    vecT<float> sourcePixel(int i) const
    {
        return controller.getSourceFrame().toPixel({source.points[i].XY.x, source.points[i].XY.y});
    }
    // Draws into a fresh recorder; the morph data is refreshed as the view's draw does.
    RowRecorder& draw()
    {
        // The rig owns the recorder, so a reference from an earlier draw() dangles after the next
        // one. Starting with an empty recorder keeps the counts to a single draw.
        recorder = std::make_unique<RowRecorder>();
        frame();
        controller.draw(recorder.get());
        return *recorder;
    }
    // Counts the match rows that start at one source point; a point can have several, as the
    // matching may pair it with more than one target point.
    int rowsFrom(int sourcePoint) const
    {
        const auto& data = controller.getMorphData();
        int n = 0;
        for (int row = 0; row < data.matchCount; ++row)
            n += data.matches[row].sourceIndex == sourcePoint ? 1 : 0;
        return n;
    }

    UNO_SharedTools tools;
    UNO_DrawingSettings settings;
    Array source, target;
    UNO_Curve_MorphController controller;
    std::unique_ptr<RowRecorder> recorder;
};

// The height without the gap is shared equally, so the target starts at 195 + 10 = 205. Widths
// follow the extents: the longer curve takes the full 400 px and the shorter one its share.
TEST(UnoMorphController, FramesShareTheRectangle)
{
    Rig r;
    const HB_Rect s = r.controller.getSourceFrame().rect, t = r.controller.getTargetFrame().rect;
    EXPECT_FLOAT_EQ(s.h, 195.f);
    EXPECT_FLOAT_EQ(t.h, 195.f);
    EXPECT_FLOAT_EQ(t.y, 205.f);
    EXPECT_FLOAT_EQ(s.w, 400.f) << "equal extents: both full width";
    EXPECT_FLOAT_EQ(t.w, 400.f);
    EXPECT_FLOAT_EQ(r.controller.getMorphedFrame().rect.y, 0.f) << "amount 0 lies over the source";

    // a source twice as long: the target is half as wide; halfway the morph is three quarters wide
    r.source = curveOf({{0.f, 0.2f}, {1.f, 0.8f}, {2.f, 0.4f}});
    // Extents of 2 and 1 give widths of 400 and 200, so halfway is 300. The top edge goes from 0
    // to 205, so halfway is 102.5.
    r.controller.setMorphAmount(0.5f);
    r.frame();
    EXPECT_FLOAT_EQ(r.controller.getTargetFrame().rect.w, 200.f);
    EXPECT_FLOAT_EQ(r.controller.getMorphedFrame().rect.w, 300.f);
    EXPECT_FLOAT_EQ(r.controller.getMorphedFrame().rect.y, 102.5f);
    // with easing the frame still moves linearly but its width follows the eased amount
    r.source.morphEaseIn = 1.f; // the palette's "Ease Out"
    r.frame();
    EXPECT_FLOAT_EQ(r.controller.getMorphedFrame().rect.y, 102.5f);
    // The width runs from 400 at the source down to 200 at the target, so more than 300 means that
    // the eased amount is still below one half while the position is at exactly one half.
    EXPECT_GT(r.controller.getMorphedFrame().rect.w, 300.f);
}

TEST(UnoMorphController, AVerticalDragOnEmptyAreaSetsTheAmount)
{
    // The amount starts at 0 and grows by the upward travel, which is negative: -0.3 gives 0.3. It
    // is held in 0..1, so 0.4 downwards stays at 0 and -1.5 stops at 1.
    const struct
    {
        float travelY, amount;
    } cases[] = {{-0.3f, 0.3f}, {0.4f, 0.f}, {-1.5f, 1.f}, {-1.f, 1.f}, {-0.f, 0.f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.travelY);
        Rig r;
        // The highest source point, Y 0.9, lies at pixel (240, 19.5), about 42 px away, so the
        // press hits nothing.
        const vecT<float> empty{200.f, 5.f}; // above every source point
        r.controller.mouseDown(empty, false, false, false);
        EXPECT_EQ(r.controller.getActiveTool(), nullptr);
        // The pointer goes to the same pixel in each case and only the travel argument differs, so
        // the amount must come from the travel and not from the position.
        r.controller.mouseDrag({200.f, 100.f}, 0.f, c.travelY);
        r.controller.mouseUp({200.f, 100.f}, true);
        EXPECT_FLOAT_EQ(r.controller.getMorphAmount(), c.amount);
    }
}

TEST(UnoMorphController, MatchRowsAreStraightWithoutEasingAndEasedPathsWithIt)
{
    Rig r;
    RowRecorder& plain = r.draw();
    const int rows = r.controller.getMorphData().matchCount;
    // Without this the comparisons below would also pass for a controller that matches and draws
    // nothing.
    ASSERT_GT(rows, 0);
    EXPECT_TRUE(plain.paths.empty());
    EXPECT_EQ(static_cast<int>(plain.lines.size()), rows);
    for (const RowRecorder::Line& line : plain.lines)
    {
        EXPECT_LT(line.from.y, 205.f) << "from the source frame";
        EXPECT_GE(line.to.y, 205.f) << "to the target frame";
    }

    // Each ease is tried alone on a fresh rig, since either one must be enough to bend the rows.
    for (bool easeOut : {true, false})
    {
        SCOPED_TRACE(easeOut);
        Rig e;
        (easeOut ? e.source.morphEaseIn : e.source.morphEaseOut) = 0.5f;
        RowRecorder& eased = e.draw();
        const auto& data = e.controller.getMorphData();
        // Counts the rows whose two points have the same X. Both frames are equally wide here, so
        // such a row is vertical and easing along X has nothing to bend. The end points at X 0 and
        // 1 are of this kind when matched with each other.
        int sameX = 0;
        for (int row = 0; row < data.matchCount; ++row)
            sameX += data.source->points[data.matches[row].sourceIndex].XY.x ==
                             data.target->points[data.matches[row].targetIndex].XY.x
                         ? 1
                         : 0;
        EXPECT_EQ(static_cast<int>(eased.lines.size()), sameX) << "rows whose points share X stay straight";
        // Lines and paths together must give the match count, so a row cannot be left out or drawn
        // both ways.
        EXPECT_EQ(static_cast<int>(eased.paths.size()), data.matchCount - sameX);
        ASSERT_FALSE(eased.paths.empty());
        for (const RowRecorder::Path& path : eased.paths)
        {
            // Two points would be a straight line, so three is the least that shows a bend; the
            // upper limit bounds the work for each row.
            EXPECT_GE(path.points.size(), 3u);
            EXPECT_LE(path.points.size(), 62u);
            EXPECT_LT(path.points.front().y, 205.f);
            EXPECT_GE(path.points.back().y, 205.f) << "ends at the target point's height";
        }
    }
}

TEST(UnoMorphController, TheHoveredPointsRowsAreDrawnWide)
{
    Rig r;
    vecT<float> marker;
    // The hover is set before draw(), which calls setFrame again, so the hover record has to
    // survive a new frame.
    r.controller.mouseMoved(r.sourcePixel(2), marker);
    ASSERT_EQ(r.controller.getHoverKind(), 1);
    ASSERT_EQ(r.controller.getHoverPoint(), 2);
    RowRecorder& drawn = r.draw();
    int wide = 0;
    for (const RowRecorder::Line& line : drawn.lines)
        wide += line.width == 3.f ? 1 : 0;
    // Equality also rules out other rows being drawn wide; the next check excludes a match of 0
    // with 0.
    EXPECT_EQ(wide, r.rowsFrom(2));
    EXPECT_GT(wide, 0);
}

TEST(UnoMorphController, TheMorphVectorToolAddsMovesAndRemovesVectors)
{
    Rig r;
    ASSERT_EQ(r.controller.getToolCode(), ToolCode::MorphVector);
    // a drag from point 2 past the curve's end and below it: the end stays inside the curve's box
    const vecT<float> from = r.sourcePixel(2);
    r.controller.mouseDown(from, false, false, false);
    // Point 2 is at pixel (240, 19.5). The target lies past the right edge at 400 and below the
    // source frame's bottom at 195, so both coordinates must be limited. The travel of -0.5 would
    // raise the amount to 0.5 if the tool let it through.
    r.controller.mouseDrag({from.x + 400.f, 300.f}, 1.f, -0.5f);
    r.controller.mouseUp({from.x + 400.f, 300.f}, true);
    ASSERT_TRUE(r.source.points[2].flags & UnoSpline::kFlagMorphVector);
    // MV holds the end as a place in the curve, not as an offset from the point: the lower right
    // corner is (1, 0).
    EXPECT_FLOAT_EQ(r.source.points[2].MV.x, 1.f);
    EXPECT_FLOAT_EQ(r.source.points[2].MV.y, 0.f);
    EXPECT_FLOAT_EQ(r.controller.getMorphAmount(), 0.f) << "a tool gesture moves no amount";

    // a plain click on the point removes it
    r.controller.mouseDown(r.sourcePixel(2), false, false, false);
    // Released without a drag, which is what makes this a click and removes the vector.
    r.controller.mouseUp(r.sourcePixel(2), false);
    EXPECT_FALSE(r.source.points[2].flags & UnoSpline::kFlagMorphVector);

    // dragging the end back exactly onto the point removes it as well (0.25 | 0.5 maps exactly)
    const vecT<float> own = r.sourcePixel(1);
    r.controller.mouseDown(own, false, false, false);
    r.controller.mouseDrag({own.x + 50.f, own.y}, 0.f, 0.f);
    // Checked in mid-gesture to prove that the vector existed before the pointer came back.
    // Without it the last check would also pass if nothing had been created.
    EXPECT_TRUE(r.source.points[1].flags & UnoSpline::kFlagMorphVector);
    r.controller.mouseDrag(own, 0.f, 0.f);
    r.controller.mouseUp(own, true);
    EXPECT_FALSE(r.source.points[1].flags & UnoSpline::kFlagMorphVector);

    // the ends take no vector, and the target frame offers only the point tool
    r.controller.mouseDown(r.sourcePixel(0), false, false, false);
    // No tool takes the press, as for empty area.
    EXPECT_EQ(r.controller.getActiveTool(), nullptr);
    ToolChain chain;
    // Picks the frame by position and fills the chain with the tools that frame offers. Y 300 is
    // in the target, which starts at 205, and Y 100 in the source.
    EXPECT_EQ(r.controller.getActiveFrame({100.f, 300.f}, &chain), &r.controller.getTargetFrame());
    EXPECT_EQ(chain.morphVectorTool, nullptr);
    EXPECT_EQ(chain.pointTool, &r.tools.pointTool);
    EXPECT_EQ(r.controller.getActiveFrame({100.f, 100.f}, &chain), &r.controller.getSourceFrame());
    EXPECT_EQ(chain.morphVectorTool, &r.controller.getMorphVectorTool());

    std::string cursor;
    UNO_MorphVector_Tool& tool = r.controller.getMorphVectorTool();
    EXPECT_STREQ(tool.getCursorAndHint(HitKind::Point, cursor),
                 "Click: Add or delete MorphVector. Right-click & drag: Move point.");
    EXPECT_EQ(cursor, "UnoSplineWave.MorphVector");
    EXPECT_STREQ(tool.getCursorAndHint(HitKind::MorphVector, cursor), "Click: Move MorphVector.");
    EXPECT_EQ(cursor, "System.PointingHand");
    // The background has no hint text, but the cursor name is still written, so a pointing hand
    // from the previous call does not linger.
    EXPECT_EQ(tool.getCursorAndHint(HitKind::Background, cursor), nullptr);
    EXPECT_EQ(cursor, "System.Arrow");
}

TEST(UnoMorphController, SettingsOfTheSourceCurveAndTheirPaletteValues)
{
    Rig r;
    // Palette values are whole percents and the record holds fractions, so 35 becomes 0.35.
    r.controller.setToolCode(ToolCode::MorphEaseOut, 35);
    r.controller.setToolCode(ToolCode::MorphEaseIn, 70);
    EXPECT_FLOAT_EQ(r.source.morphEaseIn, 0.35f) << "the record's first ease field is the palette's Ease Out";
    EXPECT_FLOAT_EQ(r.source.morphEaseOut, 0.70f);
    // A valid value goes first. The two bad ones, one on each side of the range, must then leave
    // the 2 in place and not clamp it to 4 or 0.
    r.controller.setToolCode(ToolCode::MorphType, 2);
    r.controller.setToolCode(ToolCode::MorphType, 9);
    r.controller.setToolCode(ToolCode::MorphType, -1);
    EXPECT_EQ(r.source.morphType, 2) << "values outside 0..4 change nothing";
    EXPECT_EQ(r.target.morphEaseIn, 0.f) << "the target keeps its own settings";

    // The checks below address the items by index, so the order of this list matters: 0 to 2 carry
    // values, 3 and 4 have no use in this mode, 5 and 6 are chains.
    std::vector<PaletteItem> items;
    for (int32_t code :
         {ToolCode::MorphType, ToolCode::MorphEaseOut, ToolCode::MorphEaseIn, ToolCode::HarmonicGrid,
          ToolCode::GX, ToolCode::MorphVector, ToolCode::MoveY, ToolCode::Shape01})
    {
        PaletteItem item;
        item.id = code;
        // Starts visible and enabled, so a false afterwards can only come from the controller.
        item.visible = item.enabled = true;
        items.push_back(item);
    }
    r.controller.updatePaletteItems(items);
    EXPECT_EQ(items[0].value, 2);
    EXPECT_EQ(items[1].value, 35);
    EXPECT_EQ(items[2].value, 70);
    for (size_t i : {0u, 1u, 2u, 5u, 6u})
        EXPECT_TRUE(items[i].visible && items[i].enabled) << i;
    for (size_t i : {3u, 4u})
        EXPECT_FALSE(items[i].visible || items[i].enabled) << i;
    EXPECT_TRUE(items[5].checked) << "the MorphVector chain is current";
    EXPECT_FALSE(items[6].checked);
}

TEST(UnoMorphController, AMorphTypeOutsideTheKindsKeepsAStrategy)
{
    Rig r;
    // Written straight into the record, past the range check of setToolCode, as a damaged curve
    // would arrive. No earlier choice exists at this point, so the controller needs a default of
    // its own.
    r.source.morphType = 7; // damaged before the first draw
    r.controller.setMorphAmount(0.5f);
    r.draw();
    ASSERT_NE(r.controller.getStrategy(), nullptr);
    EXPECT_GT(r.controller.getCurve()->pointCount(), 0) << "the morph result is drawn";
    r.source.morphType = UnoSpline::kMorphClosestX;
    r.draw();
    // Compared by address below: the same kind must give the same strategy object across draws.
    const UnoSpline::UNO_MorphLogic* closestX = r.controller.getStrategy();
    r.source.morphType = -3;
    r.draw();
    EXPECT_EQ(r.controller.getStrategy(), closestX) << "a later bad value keeps the previous choice";
}

TEST(UnoMorphController, TheMenuOffersCopiesOfTheMorphResult)
{
    // Supplies a view manager, since the clipboard is read from there. The plain rig prepares its
    // controller without one, so a second controller is set up here.
    ViewTestRig rig("", 100, 100);
    Rig r; // lends its tools, settings and curves
    UNO_Curve_MorphController copying;
    copying.setSharedTools(&r.tools);
    copying.setDrawingSettings(&r.settings);
    copying.prepare(&rig.viewMan(), {}, {});
    // Halfway, so the morph differs from both curves and a copy of the source can be told from a
    // copy of the result.
    copying.setMorphAmount(0.5f);
    copying.setFrame({0.f, 0.f, 400.f, 400.f}, &r.source, &r.target, 0.f, 1.f);
    RowRecorder context;
    copying.draw(&context);

    std::vector<int32_t> codes;
    std::map<int32_t, std::string> titles;
    EXPECT_TRUE(copying.buildContextMenu({200.f, 300.f}, codes, titles));
    EXPECT_EQ(codes, (std::vector<int32_t>{ToolCode::Copy, ToolCode::CopySVG}));
    EXPECT_TRUE(copying.setToolCode(ToolCode::Copy, 1));
    std::string expected;
    // The same arguments as for the source below, so the two texts differ by their curve and not
    // by their format.
    copying.getCurve()->toText(expected, true, 1);
    std::string source;
    r.source.toText(source, true, 1);
    // An empty clipboard yields an empty string here, so a copy that did not happen shows up as a
    // failed comparison.
    const std::string copied = rig.viewMan().getClipboard().getText(HB_Clipboard::kText).value_or("");
    EXPECT_EQ(copied, expected);
    EXPECT_NE(copied, source);
}

TEST(UnoMorphController, PictureOfTheEditorInMorphMode)
{
    const std::string skin =
        "COLOUR name='green' rgba='00c000ff'\n"
        "COLOUR name='grey60' rgba='3c3c3cff'\n"
        "COLOUR name='grey' rgba='909090ff'\n"
        "CONTROL type='UnoSplineWave' name='Curve' parent='root' bounds='10 10 360 300'\n";
    ViewTestRig rig(skin, 380, 320);
    auto* view = rig.controlAs<HB_UnorderedSplineEditor>("Curve");
    ASSERT_NE(view, nullptr);
    Array source = curveOf({{0.f, 0.2f}, {0.25f, 0.5f}, {0.6f, 0.9f}, {1.f, 0.4f}});
    // Or-ed in, so flags that curveOf has set are kept. The vector, the easing and the ClosestX
    // matching are all present so that one picture covers them together.
    source.points[1].flags |= UnoSpline::kFlagMorphVector;
    source.points[1].MV = {0.4f, 0.3f};
    source.morphEaseIn = 0.6f;
    source.morphType = UnoSpline::kMorphClosestX;
    const Array target = curveOf({{0.f, 0.6f}, {0.4f, 0.1f}, {0.8f, 0.7f}, {1.f, 0.3f}});
    view->setParameterValue(HB_UnorderedSplineEditor::kPortEditCurve, &source);
    view->setParameterValue(HB_UnorderedSplineEditor::kPortMorphTarget, &target);
    // Enters the mode as the palette does. The morph controller is asked for only after this,
    // because until then the view may be working with another one.
    view->performPaletteItem(ToolCode::Morph, 1);
    ASSERT_EQ(view->getControllerKind(), HB_UnorderedSplineEditor::kMorphController);
    auto* controller = dynamic_cast<UNO_Curve_MorphController*>(view->getController());
    ASSERT_NE(controller, nullptr);
    controller->setMorphAmount(0.4f);
    // The tick comes before the paint, so the view can take in the new parameters and amount
    // first. The match count is read after the paint, as drawing refreshes the morph data.
    rig.tick();
    rig.paintAll();
    EXPECT_GT(controller->getMorphData().matchCount, 0);
    rig.expectImage("tests/data/HB_View/CurveEditor/morph-mode.png");
}

} // namespace unomorphcontrollertest

// The curve editor drawn as a skin shows it: the styles its Edit controller draws with (from the
// colour slots, else the skin's named colours) and reviewed pictures of the whole editor.

#include "Controls/CurveEditor/View/HB_UnorderedSplineEditor.h"

#include "Controls/CurveEditor/Controllers/UNO_Curve_EditController.h"
#include "Drawing/HB_Colour.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <string>

namespace unosplineeditordrawingtest
{

using UnoSpline::Array;

// Each value is red, green, blue and alpha in hex: 'ffffff80' is white with alpha 128 of 255. The
// style tests compare colour objects, so the values themselves matter only for the pictures.
const std::string kNamedColours = "COLOUR name='green' rgba='00c000ff'\n"
                                  "COLOUR name='blue' rgba='3060ffff'\n"
                                  "COLOUR name='yellow' rgba='e0e000ff'\n"
                                  "COLOUR name='red' rgba='ff3030ff'\n"
                                  "COLOUR name='orange' rgba='ffa000ff'\n"
                                  "COLOUR name='white' rgba='ffffffff'\n"
                                  "COLOUR name='grey60' rgba='3c3c3cff'\n"
                                  "COLOUR name='grey' rgba='808080ff'\n"
                                  "COLOUR name='grey20' rgba='b0b0b0ff'\n"
                                  "COLOUR name='black' rgba='000000ff'\n"
                                  "COLOUR name='trans white' rgba='ffffff80'\n";

const std::string kEditor =
    "CONTROL type='UnoSplineWave' name='Curve' parent='root' bounds='10 10 360 180'\n";

// An envelope whose x runs from 0 to 3, not to 1. Points 2 and 3 are at the same level and form
// the loop; both are selected, so the picture also shows selected points and a selected segment.
Array envelope()
{
    Array a;
    const float xy[][2] = {{0.f, 0.f}, {0.4f, 1.f}, {1.f, 0.55f}, {2.f, 0.55f}, {2.6f, 0.2f}, {3.f, 0.f}};
    for (const auto& p : xy)
        a.points[a.numPoints++].XY = {p[0], p[1]};
    a.points[0].flags = UnoSpline::kFlagFirst;
    a.points[a.numPoints - 1].flags = UnoSpline::kFlagLast;
    a.points[1].OV = {0.1f, 0.8f};
    a.points[2].flags |= UnoSpline::kFlagSelected | UnoSpline::kFlagLoopStart;
    a.points[3].flags |= UnoSpline::kFlagSelected | UnoSpline::kFlagLoopEnd;
    // The loop is described three times, and all must agree: the mode bit, the start and end flags
    // on points 2 and 3, and the positions 1 and 2, which are the x of those points.
    a.modeBits = UnoSpline::kModeLoopRegion;
    a.loopStartX = 1.f;
    a.loopEndX = 2.f;
    a.renumber();
    return a;
}

struct EditorRig
{
    // The extra properties come last in the skin text, after the colours and the control they
    // refer to.
    explicit EditorRig(const std::string& properties) : rig(kNamedColours + kEditor + properties, 380, 200)
    {
        view = rig.controlAs<HB_UnorderedSplineEditor>("Curve");
        // Null when the view is missing or has another kind of controller, so the tests need only
        // one ASSERT, on the controller.
        controller = view ? dynamic_cast<UNO_Curve_EditController*>(view->getController()) : nullptr;
    }
    // Sets the curve through the view's port and paints, so the styles read afterwards are those
    // of a finished drawing.
    void show(const Array& curve)
    {
        view->setParameterValue(HB_UnorderedSplineEditor::kPortEditCurve, &curve);
        rig.paintAll();
    }
    // Gives the view manager's own colour object. The tests compare pointers, so a different
    // colour with the same rgba would not pass.
    HB_Colour* named(const char* name) { return rig.viewMan().getColour(name); }

    ViewTestRig rig;
    HB_UnorderedSplineEditor* view = nullptr; // owned by the rig's view manager
    UNO_Curve_EditController* controller = nullptr;
};

TEST(UnoSplineEditorDrawing, EmptySlotsDrawInTheNamedColours)
{
    EditorRig e("");
    ASSERT_NE(e.controller, nullptr);
    e.show(envelope());
    const CurveStyle& s = e.controller->getCurveStyle();
    EXPECT_EQ(s.curveColour, e.named("green"));
    EXPECT_EQ(s.selectedSegmentColour, e.named("orange"));
    EXPECT_EQ(s.selectedPointColour, e.named("orange"));
    EXPECT_EQ(s.hoverSegmentColour, e.named("white"));
    EXPECT_EQ(s.gridColour, e.named("grey"));
    EXPECT_EQ(s.majorGridColour, e.named("grey20"));
    // The style for the curves not being edited: grey and without points.
    EXPECT_EQ(e.controller->getOtherStyle().curveColour, e.named("grey"));
    EXPECT_FALSE(e.controller->getOtherStyle().showPoints);
    // an edited guide draws in its own colour: 'g' shows and edits guide 1, 'g' again guide 2 ...
    const char* guideColours[] = {"blue", "yellow", "red"};
    for (const char* colour : guideColours)
    {
        SCOPED_TRACE(colour);
        e.view->handleKeyEvent('g', 0);
        // One press may leave the guide hidden; a second press then brings up the next one.
        // Without this the loop would compare the colour while no guide is shown.
        if (!e.controller->isGuideShown()) e.view->handleKeyEvent('g', 0);
        // The style is checked only after a new paint.
        e.rig.paintAll();
        EXPECT_EQ(e.controller->getCurveStyle().curveColour, e.named(colour));
    }
}

TEST(UnoSplineEditorDrawing, SlotColoursWinOverNamedOnes)
{
    EditorRig e("COLOUR name='mint' rgba='40e0b0ff'\n"
                "PROPERTY control='Curve' name='colours' id='7' value='mint'\n"
                "PROPERTY control='Curve' name='colours' id='8' value='mint'\n");
    ASSERT_NE(e.controller, nullptr);
    e.show(envelope());
    // Slot 7 colours the curve and slot 8 the selected segment. Green and orange are still defined
    // in the skin, so falling back to them would be noticed here.
    EXPECT_EQ(e.controller->getCurveStyle().curveColour, e.named("mint"));
    EXPECT_EQ(e.controller->getCurveStyle().selectedSegmentColour, e.named("mint"));
}

TEST(UnoSplineEditorDrawing, PictureOfTheEditor)
{
    EditorRig e("");
    ASSERT_NE(e.controller, nullptr);
    // A reference to the view's live settings: changes take effect in the next paint, and the
    // hover position below is worked out from the same values.
    HB_UnorderedSplineEditor::Settings& s = e.view->settings();
    s.topInset = s.bottomInset = 22.f;
    s.bandBottom = 12.f;
    s.labelY = 138.f; // in the lower band
    s.regionSize = 8.f;
    s.regionOffset = 2.f;
    e.view->getNormalizedGrid().columnsPerUnit = 2; // 57 px apart: room for every label
    e.view->performPaletteItem(ToolCode::Handles, 1);
    e.show(envelope());
    e.rig.expectImage("tests/data/HB_View/CurveEditor/editor-envelope.png");
    // the pointer near point 4 rings it
    const HB_Rect b = e.view->getBounds();
    // The part of the view the curve is drawn in. With insets of 22 at top and bottom, a height of
    // 180 leaves 136 px.
    const float w = b.w - s.leftInset - s.rightInset, h = b.h - s.topInset - s.bottomInset;
    // Point 4 is at x = 2.6 of 3 and level 0.2, so it lies 1 - 0.2 = 0.8 of the height from the
    // top. The extra 3 and 2 px put the pointer beside the point, since being near must be enough.
    e.rig.hover({b.x + s.leftInset + w * 2.6f / 3.f + 3.f, b.y + s.topInset + h * 0.8f + 2.f});
    e.rig.tick();
    EXPECT_EQ(e.controller->getHoverKind(), 1);
    EXPECT_EQ(e.controller->getHoverPoint(), 4);
    e.rig.expectImage("tests/data/HB_View/CurveEditor/editor-envelope-hover.png");
}

} // namespace unosplineeditordrawingtest

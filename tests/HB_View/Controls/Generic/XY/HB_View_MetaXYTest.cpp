// The meta XY pad: drag steps from the range, fine and inverted drags, the release's last step,
// the wheel on the Y axis, double clicks by display mode, the script lines, what each display
// mode draws, and the value-to-string choices that are no display mode.

#include "Controls/Generic/XY/HB_View_MetaXY.h"

#include "../../Basic/BasicControlsTestRig.h"
#include "Drawing/HB_Colour.h"
#include "Support/NativeMenuRig.h"
#include "Support/PixelTestRig.h"
#include "Support/ViewTestRig.h"
#include "ViewMan/Core/HB_ViewManMidiLearn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using basiccontrolstest::floatRange;
using basiccontrolstest::Rig;

namespace
{

// A graphic that records its rectangle and opacity.
class OpacityGraphic : public HB_Graphic
{
  public:
    // The size becomes both width and height. The tests rely on it for the marker's extent: a size
    // of 20 centred on a pointer at y 75 has its top at 65.
    OpacityGraphic(HB_ViewMan* viewMan, float size) : HB_Graphic(viewMan, 0)
    {
        setWidth(size);
        setHeight(size);
    }
    // Nothing is painted. Only the rectangle and the opacity are kept, so a test can tell a marker
    // that was skipped from one drawn faintly.
    void draw(HB_Context*, const HB_Rect& rect, HB_Colour*, HB_Colour*, float, float, float alpha) override
    {
        calls.emplace_back(rect, alpha);
    }
    std::vector<std::pair<HB_Rect, float>> calls;
};

// Records lines, rectangles, paths and packed colours.
class ShapeRecordingContext : public PixelTestContext
{
  public:
    ShapeRecordingContext() : PixelTestContext(200, 200) {}
    // Only the two x positions and the width are kept, in that order, so index 0 is the x where a
    // line starts. The y values are dropped.
    void drawLine(const vec2& from, const vec2& to, float width) override { lines.push_back({from.x, to.x, width}); }
    void fillRect(const HB_Rect& r) override { rects.push_back(r); }
    // The points are copied, so a recorded path does not depend on the caller's array after the
    // call.
    void fillPath(const vec2* points, int count, HB_ShadingCallback*) override
    {
        paths.emplace_back(points, points + count);
    }
    void setRGBA32(uint32_t rgba) override { packed.push_back(rgba); }
    std::vector<std::array<float, 3>> lines;
    std::vector<HB_Rect> rects;
    std::vector<std::vector<vec2>> paths;
    std::vector<uint32_t> packed;
};

// A 100 x 100 pad at the origin; X ports 0..3 and Y ports 4..7 are connected as asked.
struct MetaXYRig : Rig
{
    // All parameters go into the bridge first, then the pad is made, then the ports are connected,
    // because a connection needs both the pad and the id the bridge gave out. Each parameter
    // starts at its own default value.
    MetaXYRig(std::vector<std::pair<int, HB_parameter>> ports)
    {
        for (auto& [port, p] : ports) ids.emplace_back(port, bridge.add(p, 1, p.defaultValue));
        pad = make<HB_View_MetaXY>({0.f, 0.f, 100.f, 100.f});
        for (const auto& [port, id] : ids) pad->connectParameterPort(port, info(id));
    }
    // A destructor's body runs before the members and the base are destroyed, so the view manager
    // goes while the ids and the rest of the rig still exist. The pad is a plain pointer that this
    // rig does not delete.
    ~MetaXYRig() { viewMan.reset(); }
    // Gives the parameter id behind a port, or -1 for a port the test did not ask for. at() passes
    // the result straight on, so it should be called only with connected ports.
    int32_t id(int port) const
    {
        for (const auto& [p, i] : ids)
            if (p == port) return i;
        return -1;
    }
    float at(int port) { return value(id(port)); }
    // Sets the mode as property text, the same form a PROPERTY line of a script has, rather than
    // through a setter of its own.
    void mode(int m) { pad->setProperty("displayMode", 0, std::to_string(m).c_str()); }
    std::vector<std::pair<int, int32_t>> ids;
    HB_View_MetaXY* pad;
};

// The range is twice d wide and its default is 0, the middle. With the usual d of 100 a plain drag
// moves 2 units per pixel, which is the factor behind most expected values below.
HB_parameter bipolar(const char* name, float d = 100.f) { return floatRange(name, -d, d, 0.f); }

} // namespace

TEST(HB_View_MetaXY, DragStepsFollowTheRangeAndShiftDragsFine)
{
    // The expected movement is pixels times half the range's step. 10 px on -0.5..0.5 give 10 *
    // 0.5 * 0.04 = 0.2, and 10 px on -1500..1500 give 10 * 0.5 * 50 = 250.
    const struct
    {
        // This is half the width of the range, since bipolar() spans from minus to plus this
        // value: 100 means 200 units from end to end.
        float range;
        uint32_t modifiers;
        float moved;
    } cases[] = {{100.f, 0u, 20.f},
                 {100.f, HB_ViewControl::kModifierFine, 0.4f},
                 {0.5f, 0u, 10.f * 0.5f * 0.04f},
                 {1500.f, 0u, 10.f * 0.5f * 50.f}}; // a range of 3000 steps 50
    for (const auto& c : cases)
    {
        MetaXYRig rig({{0, bipolar("X", c.range)}});
        // Two moves of 5 px each must add up to the 10 px of the table. With the fine modifier
        // they give 0.4 instead of 20, a fiftieth of the plain drag.
        Rig::drag(rig.pad, {50.f, 50.f}, {{55.f, 50.f}, {60.f, 50.f}}, c.modifiers);
        EXPECT_NEAR(rig.at(0), c.moved, 1e-3f) << c.range << " " << c.modifiers;
    }
    // This range is 6000 wide. The step is read directly and no drag is made, so the factor of one
    // half does not enter here.
    MetaXYRig y({{4, floatRange("Y", -3000.f, 3000.f)}});
    EXPECT_EQ(y.pad->getDragStepY(), 20.f) << "the Y axis has its own step for this range";
}

TEST(HB_View_MetaXY, CommandDragsMoveTheSecondAndFourthTheOtherWay)
{
    MetaXYRig rig({{0, bipolar("X1")}, {1, bipolar("X2")}, {2, bipolar("X3")}, {3, bipolar("X4")},
                   {4, bipolar("Y1")}, {5, bipolar("Y2")}});
    // The pointer goes 10 px right and 5 px up. At 2 units per pixel that is 20 for X and 10 for
    // Y, where a smaller y on screen means a larger value. Ports 1, 3 and 5 get the same amounts
    // with the sign turned.
    Rig::drag(rig.pad, {50.f, 50.f}, {{60.f, 45.f}}, HB_ViewControl::kModifierCommand);
    EXPECT_FLOAT_EQ(rig.at(0), 20.f);
    EXPECT_FLOAT_EQ(rig.at(1), -20.f);
    EXPECT_FLOAT_EQ(rig.at(2), 20.f);
    EXPECT_FLOAT_EQ(rig.at(3), -20.f);
    EXPECT_FLOAT_EQ(rig.at(4), 10.f);
    EXPECT_FLOAT_EQ(rig.at(5), -10.f);
}

TEST(HB_View_MetaXY, TheReleaseOutsideThePadMakesTheLastStep)
{
    MetaXYRig rig({{0, bipolar("X")}});
    vecT<float> p{50.f, 50.f};
    rig.pad->handleMouseDown(&p, 0);
    vecT<float> outside{70.f, 50.f}, further{250.f, 50.f};
    // These 20 px bring the value to 40. It would stay there if the release only ended the grab
    // without using its own position.
    rig.pad->handleMouseDrag(&outside, 0);
    // The release is 180 px further on, beyond the pad's right edge at 100. It would take the
    // value from 40 to 400, so the parameter's maximum of 100 is what remains.
    rig.pad->handleMouseUp(&further, 0);
    EXPECT_FLOAT_EQ(rig.at(0), 100.f) << "200 px of 2 units, held at the maximum";
    EXPECT_FALSE(rig.pad->isGrabbing());
}

TEST(HB_View_MetaXY, TheWheelMovesOnlyTheYParameters)
{
    MetaXYRig rig({{0, bipolar("X")}, {4, floatRange("Y1", 0.f, 1.f, 0.5f)}, {5, floatRange("Y2", 0.f, 1.f, 0.5f)}});
    vecT<float> p{50.f, 50.f};
    // One notch is a whole step of 0.04 for a range of 0..1, without the half that a drag applies:
    // 0.5 becomes 0.54 on both Y ports.
    rig.pad->mouseWheel(0, 1, 0, &p, 0);
    EXPECT_FLOAT_EQ(rig.at(4), 0.54f);
    EXPECT_FLOAT_EQ(rig.at(5), 0.54f);
    EXPECT_FLOAT_EQ(rig.at(0), 0.f);
    // This continues from 0.54, so the first Y port goes up to 0.58 while the second goes back
    // down to 0.50.
    rig.pad->mouseWheel(0, 1, HB_ViewControl::kModifierCommand, &p, 0);
    EXPECT_FLOAT_EQ(rig.at(4), 0.58f);
    EXPECT_FLOAT_EQ(rig.at(5), 0.50f) << "Command turns the second Y port the other way";
}

TEST(HB_View_MetaXY, PanAndWidthDoubleClicksToggleYBetweenItsExtremes)
{
    MetaXYRig rig({{0, bipolar("X")}, {4, floatRange("Y", 0.f, 1.f, 0.5f)}});
    rig.mode(HB_View_MetaXY::kDisplayPanWidth);
    // X is moved off its default first, otherwise the reset by the double click could not be seen.
    rig.hostSets(rig.id(0), 30.f);
    vecT<float> p{50.f, 50.f};
    // Y starts at 0.5, which is neither end, and the first double click takes it to the maximum.
    // From there the next ones alternate: 1 to 0, then 0 to 1.
    rig.pad->handleDoubleClick(&p, 0);
    EXPECT_FLOAT_EQ(rig.at(4), 1.f);
    EXPECT_FLOAT_EQ(rig.at(0), 0.f) << "X back to its default";
    rig.pad->handleDoubleClick(&p, 0);
    EXPECT_FLOAT_EQ(rig.at(4), 0.f);
    rig.pad->handleDoubleClick(&p, 0);
    EXPECT_FLOAT_EQ(rig.at(4), 1.f);

    // No mode is set on this pad, and the same double click brings Y from 0.9 back to its default
    // of 0.5 instead of to an end of the range.
    MetaXYRig plain({{4, floatRange("Y", 0.f, 1.f, 0.5f)}});
    plain.hostSets(plain.id(4), 0.9f);
    plain.pad->handleDoubleClick(&p, 0);
    EXPECT_FLOAT_EQ(plain.at(4), 0.5f) << "in mode None the default";
}

TEST(HB_View_MetaXY, ADisplayModeWritesSixMoreScriptLines)
{
    for (int mode : {HB_View_MetaXY::kDisplayNone, HB_View_MetaXY::kDisplayScanMix})
    {
        MetaXYRig rig({});
        rig.mode(mode);
        char buffer[8192] = {};
        // The stream gets one byte less than the zeroed buffer, so the last byte stays zero and
        // the text is terminated however much is written.
        FILE* file = fmemopen(buffer, sizeof buffer - 1, "w");
        rig.pad->outputControl(file);
        // Output to a stream is buffered, so the file has to be closed before the buffer is read
        // as text.
        std::fclose(file);
        const std::string text = buffer;
        int extra = 0;
        // The first name also pins the id and the value 3 of the Scan Mix mode. The search begins
        // with a line break, so a name counts only when its PROPERTY stands at the start of a
        // line.
        for (const char* name : {"'displayMode' id='0' value='3'", "'displayLineWidth'", "'displayPaddingHigh'",
                                 "'displayPaddingSides'", "'controlSensitivityX'", "'controlSensitivityY'"})
            extra += text.find(std::string("\nPROPERTY control='") + rig.pad->getName() + "' name=" + name) !=
                     std::string::npos;
        EXPECT_EQ(extra, mode == HB_View_MetaXY::kDisplayNone ? 0 : 6) << mode;
    }
    MetaXYRig rig({});
    rig.pad->setProperty("controlSensitivityX", 0, "2.5");
    // The new pad has had no mode set, so it must still report None after the refused value.
    rig.pad->setProperty("displayMode", 0, "-2");
    EXPECT_EQ(rig.pad->getDisplayMode(), HB_View_MetaXY::kDisplayNone) << "a mode outside the list is not kept";
}

TEST(HB_View_MetaXY, PanAndWidthSpansThePaddedWidthAndShrinksToTheEdge)
{
    // Y is 1, the full width. With a side padding of 5 the pad's 0..100 shrinks to 5..95, and the
    // lines sit 0.75 inside that, at 5.75 and 94.25. Panned fully right, both edges meet at 94.25
    // and a single line is drawn.
    const struct
    {
        float x;
        float left, right; // line positions
        size_t lines;
    } cases[] = {{0.f, 5.75f, 94.25f, 2u}, {100.f, 94.25f, 94.25f, 1u}};
    for (const auto& c : cases)
    {
        MetaXYRig rig({{0, bipolar("X")}, {4, floatRange("Y", 0.f, 1.f, 1.f)}});
        rig.mode(HB_View_MetaXY::kDisplayPanWidth);
        rig.pad->setProperty("displayPaddingSides", 0, "5");
        rig.hostSets(rig.id(0), c.x);
        ShapeRecordingContext context;
        rig.pad->draw(&context, rig.pad->getBounds());
        // The count must hold before front() and back() are used, as both are undefined on an
        // empty vector. With one line they refer to the same entry.
        ASSERT_EQ(context.lines.size(), c.lines) << c.x;
        EXPECT_FLOAT_EQ(context.lines.front()[0], c.left) << c.x;
        EXPECT_FLOAT_EQ(context.lines.back()[0], c.right) << c.x;
    }
}

TEST(HB_View_MetaXY, TheGrabMarkerFadesWithDistanceAndReturnsAfterTheRelease)
{
    MetaXYRig rig({{0, bipolar("X")}});
    rig.mode(HB_View_MetaXY::kDisplayGrabFeedback);
    OpacityGraphic marker(rig.viewMan.get(), 20.f);
    rig.pad->setGraphic(&marker, HB_View_MetaXY::kGraphicGrabFeedback);
    ShapeRecordingContext context;
    vecT<float> p{50.f, 50.f};
    // The press in the middle of the pad hits the resting marker, which is what starts the grab
    // that the following drags depend on.
    ASSERT_TRUE(rig.pad->handleMouseDown(&p, 0));
    // The opacity falls evenly with the distance from the press: 1 - 25 / 50 = 0.5 here, and
    // nothing is left from 50 units on.
    vecT<float> q{50.f, 75.f};
    rig.pad->handleMouseDrag(&q, 0);
    rig.pad->draw(&context, rig.pad->getBounds());
    ASSERT_EQ(marker.calls.size(), 1u);
    EXPECT_FLOAT_EQ(marker.calls[0].second, 0.5f) << "25 units: half";
    EXPECT_FLOAT_EQ(marker.calls[0].first.y, 65.f) << "centred on the pointer";
    // The pointer is now 60 units from the press, so the second draw must add no call and the
    // count stays at 1.
    q = {50.f, 110.f};
    rig.pad->handleMouseDrag(&q, 0);
    rig.pad->draw(&context, rig.pad->getBounds());
    EXPECT_EQ(marker.calls.size(), 1u) << "beyond 50 units: none";
    rig.pad->handleMouseUp(&q, 0);
    std::vector<float> fades;
    for (int tick = 0; tick < 8; ++tick)
    {
        // The timer is called by hand, so the fade advances by ticks and not by real time. The
        // first tick gives 0.58 and each further one adds 0.08 up to 0.98. The seventh would pass
        // 1 and is held there.
        rig.pad->timer();
        fades.push_back(rig.pad->getGrabFade());
    }
    const std::vector<float> expected = {0.58f, 0.66f, 0.74f, 0.82f, 0.9f, 0.98f, 1.f, 1.f};
    for (size_t i = 0; i < fades.size(); ++i) EXPECT_NEAR(fades[i], expected[i], 1e-5f) << i;

    // The resting marker is 20 wide around (50, 50) and so covers 40 to 60. A press at (2, 2)
    // misses it, yet the pad still reports the press as handled.
    const vecT<float> far{2.f, 2.f};
    EXPECT_TRUE(rig.pad->handleMouseDown(&far, 0));
    EXPECT_FALSE(rig.pad->isGrabbing()) << "a press outside the marker grabs nothing";
}

TEST(HB_View_MetaXY, ScanMixMarksEachPositionAndFansInTheFallbackColour)
{
    MetaXYRig rig({{0, floatRange("Pos", 0.f, 4.f, 1.f)}});
    rig.mode(HB_View_MetaXY::kDisplayScanMix);
    HB_Colour nupsie;
    nupsie.setRGBA(1.f, 1.f, 1.f, 1.f);
    // Only the nupsie gets a colour. The bands of the fan have none, which is why the fallback
    // colour is expected for every packed colour below.
    rig.pad->setColour(&nupsie, HB_View_MetaXY::kColourNupsie);
    rig.pad->setProperty("manualChannel", 0, "2");
    ShapeRecordingContext context;
    rig.pad->draw(&context, rig.pad->getBounds());
    // Four positions share 100 px, so a column is 25 wide and the centres lie at 12.5, 37.5, 62.5
    // and 87.5. A recorded x is a left edge, hence the added half of the marker's 8 px.
    const float h = 100.f / 4.f, nh = 8.f;
    ASSERT_EQ(context.rects.size(), 5u);
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(context.rects[static_cast<size_t>(k)].x + nh / 2.f, h / 2.f + k * h) << k;
    EXPECT_FLOAT_EQ(context.rects[4].x + nh / 2.f, 1.5f * h) << "the output under the second position";
    EXPECT_FLOAT_EQ(context.rects[4].y, 100.f - nh - 1.f);
    EXPECT_EQ(context.paths.size(), 12u) << "four bands, drawn three times across the edges";
    // Without this check the loop below would also pass when no colour was set at all.
    ASSERT_FALSE(context.packed.empty());
    for (uint32_t c : context.packed) EXPECT_EQ(c, 0xffff00ffu);
}

TEST(HB_View_MetaXY, ValueToStringChoicesAreNoDisplayMode)
{
    MetaXYRig rig({{0, bipolar("X")}, {4, bipolar("Y")}});
    rig.mode(HB_View_MetaXY::kDisplayPanWidth);
    // The menu that performEditMenu opens belongs to editing, so the pad is put into edit mode
    // first.
    rig.pad->setEditFlags(HB_ViewControl::kEditMode);
    rig.pad->performEditMenu({50.f, 50.f}, true);
    const std::vector<std::string> converters = nativemenurig::itemsOf(*rig.viewMan, "Value To String Y");
    ASSERT_GE(converters.size(), 2u) << "None and the registered converters";
    // The converter is taken by its place in the list, entry 0 being None, so the test does not
    // depend on which converters are registered.
    ASSERT_TRUE(nativemenurig::choose(*rig.viewMan, converters[1].c_str(), "Value To String Y"));
    rig.viewMan->releaseMenu();
    EXPECT_EQ(rig.pad->getDisplayMode(), HB_View_MetaXY::kDisplayPanWidth);
    ASSERT_NE(rig.pad->getPort(4)->converter, nullptr);
    EXPECT_EQ(rig.pad->getPort(0)->converter, nullptr);

    // The other direction: an entry of the Display Mode submenu must change the mode. The earlier
    // menu has been released before this one opens.
    rig.pad->performEditMenu({50.f, 50.f}, true);
    ASSERT_TRUE(nativemenurig::choose(*rig.viewMan, "grab feedback", "Display Mode"));
    rig.viewMan->releaseMenu();
    EXPECT_EQ(rig.pad->getDisplayMode(), HB_View_MetaXY::kDisplayGrabFeedback);
}

TEST(HB_View_MetaXY, EachDisplayModeDrawsItsPicture)
{
    // The pads refer to these colours by name. Scan fills colour slots 1, 2, 5 and 6 and leaves 3
    // and 4 without an entry.
    const std::string colours = "COLOUR name='Band' rgba='f0a030ff'\nCOLOUR name='Edge' rgba='5f87afff'\n"
                                "COLOUR name='Dot' rgba='e8eef5ff'\nCOLOUR name='Fan1' rgba='40c080ff'\n"
                                "COLOUR name='Fan2' rgba='3090d0ff'\n";
    const std::string pads =
        "CONTROL type='MetaXY' name='PanWidth' parent='root' bounds='10 10 80 60'\n"
        "PARAMETER control='PanWidth' port='MetaX Value1' module='Osc1' parameter='Pan'\n"
        "PARAMETER control='PanWidth' port='MetaY Value1' module='Osc1' parameter='Width'\n"
        "PROPERTY control='PanWidth' name='displayMode' id='0' value='1'\n"
        "PROPERTY control='PanWidth' name='displayPaddingSides' id='0' value='6'\n"
        "PROPERTY control='PanWidth' name='displayPaddingHigh' id='0' value='8'\n"
        "PROPERTY control='PanWidth' name='colours' id='0' value='Band'\n"
        "CONTROL type='MetaXY' name='Scan' parent='root' bounds='110 10 80 60'\n"
        "PARAMETER control='Scan' port='MetaX Value1' module='Osc1' parameter='Position'\n"
        "PARAMETER control='Scan' port='MetaY Value1' module='Osc1' parameter='Spread'\n"
        "PROPERTY control='Scan' name='displayMode' id='0' value='3'\n"
        "PROPERTY control='Scan' name='manualChannel' id='0' value='3'\n"
        "PROPERTY control='Scan' name='colours' id='1' value='Fan1'\n"
        "PROPERTY control='Scan' name='colours' id='2' value='Fan2'\n"
        "PROPERTY control='Scan' name='colours' id='5' value='Edge'\n"
        "PROPERTY control='Scan' name='colours' id='6' value='Dot'\n";
    ViewTestRig rig(colours + pads, 200, 80,
                    {.parameters = [](RigBridge& b)
                     {
                         // The values are chosen away from the ends and the middle, so a mirrored
                         // or unscaled picture would differ from the stored image: Pan -30 of
                         // -100..100 and Width 0.5 put a partial band left of centre.
                         b.add(viewcoretest::floatParameter("Pan", -100.f, 100.f), 1, -30.f);
                         b.add(viewcoretest::floatParameter("Width", 0.f, 1.f), 1, 0.5f);
                         b.add(viewcoretest::floatParameter("Position", 0.f, 4.f), 1, 1.f);
                         b.add(viewcoretest::floatParameter("Spread", 0.f, 1.f), 1, 0.6f);
                     }});
    rig.tick(2);
    rig.expectImage("tests/data/HB_View/MetaXY/display-modes.png");
}

// The context menu's learn items arm MIDI learn for port 0's parameter and end it, keeping what
// was learned (ending is not unlearning).
TEST(HB_View_MetaXY, TheLearnItemsArmAndEndMidiLearnForTheFirstParameter)
{
    MetaXYRig rig({{0, bipolar("X")}});
    HB_NativeMenuEntry item;
    // The low 16 bits hold the command and the bits above them the item's number: 200 arms the
    // learning and 201 ends it. The handler is called directly, without a menu being open.
    item.id = HB_View_MetaXY::kCommandAssign | (200 << 16);
    rig.pad->handleMenuPerformed({0.f, 0.f}, 0, true, &item);
    EXPECT_EQ(rig.viewMan->getMidiLearn().getMidiLearnTarget(), rig.id(0));
    item.id = HB_View_MetaXY::kCommandAssign | (201 << 16);
    rig.pad->handleMenuPerformed({0.f, 0.f}, 0, true, &item);
    EXPECT_EQ(rig.viewMan->getMidiLearn().getMidiLearnTarget(), -1);
    // No controller message came in while learning was armed, so arming and ending alone must
    // leave the list of learned targets empty.
    EXPECT_TRUE(rig.viewMan->getMidiLearn().getMidiLearnTargets().empty());
}

namespace
{

// A flat graphic of one colour, laid on with the opacity it is drawn with: a round marker or a
// square indicator.
class FlatGraphic : public HB_Graphic
{
  public:
    FlatGraphic(HB_ViewMan* viewMan, float size, uint32_t rgba, bool round)
        : HB_Graphic(viewMan, 0), mRound(round)
    {
        setWidth(size);
        setHeight(size);
        mColour.setRGBAHex(rgba);
    }
    // The colours handed in are ignored. The graphic's own colour is laid on with the given
    // opacity, so the image shows the strength the pad chose.
    void draw(HB_Context* context, const HB_Rect& rect, HB_Colour*, HB_Colour*, float, float, float alpha) override
    {
        context->setColourWithAlpha(&mColour, alpha);
        // A circle takes half the shorter side as its radius. A square is inset by 2 px on each
        // side, so four 30 px indicators on a 60 px pad stay apart by 4 px.
        if (mRound)
            context->fillCircle({rect.x + rect.w * 0.5f, rect.y + rect.h * 0.5f}, std::min(rect.w, rect.h) * 0.5f);
        else
            context->fillRect({rect.x + 2.f, rect.y + 2.f, rect.w - 4.f, rect.h - 4.f});
    }

  private:
    HB_Colour mColour;
    bool mRound;
};

} // namespace

// Grab Feedback: at rest the marker sits in the middle; grabbed and dragged 25 units it follows the
// pointer at half strength; the quarter indicators light by how far X and Y lean (X 50, Y 30 of
// -100..100 light the upper right at 0.8 and the lower right at 0.2).
TEST(HB_View_MetaXY, TheGrabFeedbackModeDrawsItsMarkerAndIndicators)
{
    std::string pads;
    // The first letter of each name picks the pad's place here and its values further down, so the
    // three names must begin with different letters. The pads start at 10, 80 and 150, leaving 10
    // px between them.
    for (const char* name : {"Rest", "Grabbed", "Leaning"})
        pads += std::string("CONTROL type='MetaXY' name='") + name + "' parent='root' bounds='" +
                (name[0] == 'R' ? "10" : name[0] == 'G' ? "80" : "150") + " 10 60 60'\n" +
                "PARAMETER control='" + name + "' port='MetaX Value1' module='Osc1' parameter='" + name + "X'\n" +
                "PARAMETER control='" + name + "' port='MetaY Value1' module='Osc1' parameter='" + name + "Y'\n" +
                "PROPERTY control='" + name + "' name='displayMode' id='0' value='2'\n";
    ViewTestRig rig(pads, 220, 80,
                    {.parameters = [](RigBridge& b)
                     {
                         for (const char* name : {"Rest", "Grabbed", "Leaning"})
                         {
                             // Only this pad leans. Its values fit the strengths given above: (50
                             // + 30) / 100 = 0.8 towards the upper right and (50 - 30) / 100 = 0.2
                             // towards the lower right.
                             const bool leaning = name[0] == 'L';
                             b.add(viewcoretest::floatParameter((std::string(name) + "X").c_str(), -100.f, 100.f), 1,
                                   leaning ? 50.f : 0.f);
                             b.add(viewcoretest::floatParameter((std::string(name) + "Y").c_str(), -100.f, 100.f), 1,
                                   leaning ? 30.f : 0.f);
                         }
                     }});
    // The pads get plain pointers to the graphics. Holding each one by unique_ptr keeps its
    // address fixed while the vector grows.
    std::vector<std::unique_ptr<FlatGraphic>> graphics;
    const auto give = [&](HB_View_MetaXY* pad, int slot, float size, uint32_t rgba, bool round)
    {
        graphics.push_back(std::make_unique<FlatGraphic>(&rig.viewMan(), size, rgba, round));
        pad->setGraphic(graphics.back().get(), slot);
    };
    for (const char* name : {"Rest", "Grabbed", "Leaning"})
    {
        auto* pad = rig.controlAs<HB_View_MetaXY>(name);
        ASSERT_NE(pad, nullptr);
        ASSERT_EQ(pad->getDisplayMode(), HB_View_MetaXY::kDisplayGrabFeedback);
        give(pad, HB_View_MetaXY::kGraphicBackground, 60.f, 0x2c323cffu, false);
        give(pad, HB_View_MetaXY::kGraphicGrabFeedback, 20.f, 0xf0a030ffu, true);
        // The four indicator slots follow one another from kGraphicFirstIndicator. Each indicator
        // is half the pad's 60 px, the size of one quarter.
        for (int q = 0; q < 4; ++q) give(pad, HB_View_MetaXY::kGraphicFirstIndicator + q, 30.f, 0x5f87afffu, false);
    }
    auto* grabbed = rig.controlAs<HB_View_MetaXY>("Grabbed");
    // The points are in the view's coordinates: the pad covers 80..140 by 10..70, so its middle is
    // (110, 40). The drag goes 15 px right and 20 px up, and the root of 225 + 400 is 25.
    const vecT<float> centre{110.f, 40.f}, lower{125.f, 20.f}; // 25 units away
    ASSERT_TRUE(grabbed->handleMouseDown(&centre, 0));
    grabbed->handleMouseDrag(&lower, 0);
    ASSERT_TRUE(grabbed->isGrabbing());
    rig.tick(2);
    rig.expectImage("tests/data/HB_View/MetaXY/grab-feedback.png");
    // The release comes after the image is compared, because the picture has to show the marker
    // while it is still held.
    grabbed->handleMouseUp(&lower, 0);
}

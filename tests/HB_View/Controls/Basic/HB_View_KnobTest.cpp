/*
 * Checks the knob's arithmetic and its drawing without comparing pictures: range step, sweep
 * position, square, ring arcs and the calls made to its graphics. Recording graphics and contexts
 * note each rectangle, frame and polyline, so expected numbers can be worked out from the value
 * and the bounds. The sweep covers 300 degrees with position 0.5 at the top, which both the
 * pointer and the ring tests build on. Later tests follow values from the host through the ports
 * into child labels and collect knobs for the link menu. Most cases get a fresh rig or context, so
 * no state carries over.
 */
#include "Controls/Basic/HB_View_Knob.h"
#include "Controls/Basic/HB_View_KnobInt.h"

#include "BasicControlsTestRig.h"
#include "Controls/Basic/HB_View_Label.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Graphic.h"
#include "Support/PixelTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using basiccontrolstest::FrameRecordingGraphic;
using basiccontrolstest::floatRange;
using basiccontrolstest::intRange;
using basiccontrolstest::Rig;
using basiccontrolstest::rectOf;

namespace
{

// Records the polylines it strokes.
class PolylineContext : public PixelTestContext
{
  public:
    // The surface is larger than the 48 unit rings drawn on it, so strokes near their edge still
    // fall inside.
    PolylineContext() : PixelTestContext(96, 96) {}
    // Records the stroke and then passes it on, so the base class still paints and counts as
    // usual.
    void strokePath(const vec2* points, int count, bool closed, float width) override
    {
        // Copies the points, as the caller's array need not live longer than the call.
        lines.emplace_back(points, points + count);
        widths.push_back(width);
        PixelTestContext::strokePath(points, count, closed, width);
    }
    // Both lists grow together: widths[i] is the width of lines[i].
    std::vector<std::vector<vec2>> lines;
    std::vector<float> widths;
};

// The cases sit on both sides of several limits: 4001 steps by 50 but 4000 by 10, 131 by 2 but 130
// by 1, and 75 by 1 but 74 by 0.5. With a minimum of 0 the range equals the maximum.
TEST(HB_View_Knob, RangeStepFollowsTheParameterRange)
{
    const struct
    {
        float maximum;
        float step;
    } cases[] = {{4001.f, 50.f}, {4000.f, 10.f}, {1000.f, 5.f}, {321.f, 5.f}, {200.f, 4.f}, {131.f, 2.f},
                 {130.f, 1.f},   {75.f, 1.f},    {74.f, 0.5f},  {16.f, 0.5f}, {8.f, 0.25f}, {7.f, 0.04f}};
    for (const auto& c : cases)
    {
        Rig rig;
        const int32_t id = rig.bridge.add(floatRange("P", 0.f, c.maximum), 1, 0.f);
        auto* knob = rig.make<HB_View_Knob>();
        knob->connectParameterPort(HB_View_Knob::kPortValue, rig.info(id));
        EXPECT_EQ(knob->getRangeStep(), c.step) << "range " << c.maximum;
    }
}

TEST(HB_View_Knob, PositionOnTheSweep)
{
    const struct
    {
        const char* what;
        float minimum, maximum;
        const char* modulo;   // "modulo" property, or null
        const char* quantise; // "quantize" property, or null
        float value;
        float position;
    } cases[] = {
        {"linear", 0.f, 100.f, nullptr, nullptr, 25.f, 0.25f},
        {"modulo 25: 60 runs round to 0.4", 0.f, 100.f, "25", nullptr, 60.f, 0.4f},
        {"modulo 25: the minimum at 0", 0.f, 100.f, "25", nullptr, 0.f, 0.f},
        {"modulo 25: the maximum at 1", 0.f, 100.f, "25", nullptr, 100.f, 1.f},
        {"modulo 0 is no modulo", 0.f, 100.f, "0", nullptr, 60.f, 0.6f},
        {"raster 1 on 0..10: 5 at 4/9", 0.f, 10.f, nullptr, "1", 5.f, 4.f / 9.f},
        {"raster 1 on 0..10: 1 at 0", 0.f, 10.f, nullptr, "1", 1.f, 0.f},
        {"raster 1 on 0..10: 10 at 1", 0.f, 10.f, nullptr, "1", 10.f, 1.f},
    };
    // With modulo 25 the value 60 leaves 10, and 10 / 25 is 0.4. The maximum 100 leaves 0 as well
    // but has to show 1, otherwise a fully turned knob would look like one at its minimum. A
    // raster of 1 on 0 to 10 spreads the values 1 to 10 over nine gaps, so 5 stands at (5 - 1) /
    // 9.
    for (const auto& c : cases)
    {
        Rig rig;
        const int32_t id = rig.bridge.add(floatRange("P", c.minimum, c.maximum), 1, c.value);
        auto* knob = rig.make<HB_View_Knob>();
        if (c.modulo) knob->setProperty("modulo", 0, c.modulo);
        if (c.quantise) knob->setProperty("quantize", 0, c.quantise);
        knob->connectParameterPort(HB_View_Knob::kPortValue, rig.info(id));
        EXPECT_NEAR(knob->getPosition(), c.position, 1e-5f) << c.what;
    }
}

TEST(HB_View_Knob, SquareAlignmentMakesTheKnobRectangle)
{
    const struct
    {
        const char* alignment;
        HB_Rect bounds;
        HB_Rect knob;
    } cases[] = {
        {"none", {10.f, 5.f, 60.f, 40.f}, {10.f, 5.f, 60.f, 40.f}},
        {"Left-Up", {10.f, 5.f, 60.f, 40.f}, {10.f, 5.f, 40.f, 40.f}},
        {"Right-Down", {10.f, 5.f, 60.f, 40.f}, {30.f, 5.f, 40.f, 40.f}},
        {"Right-Down", {10.f, 5.f, 40.f, 60.f}, {10.f, 25.f, 40.f, 40.f}},
    };
    // The square's side is the shorter edge. Right-Down moves it to the far end of the longer one:
    // 10 + 60 - 40 = 30 for the wide bounds and 5 + 60 - 40 = 25 for the tall ones.
    for (const auto& c : cases)
    {
        Rig rig;
        auto* knob = rig.make<HB_View_Knob>(c.bounds);
        knob->setProperty("Square Alignment", 0, c.alignment);
        HB_Rect r;
        knob->getKnobRect(&r);
        EXPECT_EQ(rectOf(r), rectOf(c.knob)) << c.alignment;
        EXPECT_EQ(rectOf(knob->getBounds()), rectOf(c.knob)) << "getBounds answers the square: " << c.alignment;
    }
}

TEST(HB_View_Knob, GraphicsDrawAtTheKnobsFrames)
{
    Rig rig;
    const int32_t id = rig.bridge.add(floatRange("P", 0.f, 100.f), 1, 60.f);
    auto* knob = rig.make<HB_View_Knob>({0.f, 0.f, 60.f, 40.f});
    // The 40 unit square sits at the right of the 60 by 40 bounds, so a graphic drawn in the full
    // bounds and one drawn in the square get different rectangles.
    knob->setProperty("Square Alignment", 0, "Right-Down");
    knob->connectParameterPort(HB_View_Knob::kPortValue, rig.info(id));
    FrameRecordingGraphic background(rig.viewMan.get()), foreground(rig.viewMan.get()), pointer(rig.viewMan.get()),
        inactive(rig.viewMan.get());
    knob->setGraphic(&background, HB_View_Knob::kGraphicBackground);
    knob->setGraphic(&foreground, HB_View_Knob::kGraphicForeground);
    knob->setGraphic(&pointer, HB_View_Knob::kGraphicPointer);
    PixelTestContext context(80, 60);
    knob->draw(&context, knob->getBounds());
    ASSERT_EQ(background.calls.size(), 1u);
    EXPECT_EQ(rectOf(background.calls[0].first), rectOf({0.f, 0.f, 60.f, 40.f})) << "BG Full Rect";
    EXPECT_EQ(background.calls[0].second, 1.f) << "a static background shows its last frame";
    ASSERT_EQ(foreground.calls.size(), 1u);
    EXPECT_EQ(rectOf(foreground.calls[0].first), rectOf({20.f, 0.f, 40.f, 40.f}));
    EXPECT_FLOAT_EQ(foreground.calls[0].second, 0.6f);
    // the pointer at 60 %: 30 degrees right of the top, half the half width out, 4 units wide
    ASSERT_EQ(pointer.calls.size(), 1u);
    // Position 0.6 is 0.1 past the top, and 0.1 * 300 is 30 degrees. The square's centre is (40,
    // 20), the distance 10, and taking off half of the 4 unit pointer gives its corner at about
    // (43, 9.34).
    const float a = 0.1f * 300.f * std::numbers::pi_v<float> / 180.f;
    EXPECT_NEAR(pointer.calls[0].first.x, 40.f + std::sin(a) * 10.f - 2.f, 1e-4f);
    EXPECT_NEAR(pointer.calls[0].first.y, 20.f - std::cos(a) * 10.f - 2.f, 1e-4f);
    EXPECT_EQ(pointer.calls[0].first.w, 4.f);
    EXPECT_EQ(pointer.calls[0].second, 1.f);

    // inactive: the inactive graphic replaces the background
    knob->setGraphic(&inactive, HB_View_Knob::kGraphicInactive);
    const float off = 0.f;
    // The active port takes its value directly here, with no parameter connected to it.
    knob->setParameterValue(HB_View_Knob::kPortActive, &off);
    knob->draw(&context, knob->getBounds());
    EXPECT_EQ(inactive.calls.size(), 1u);
    EXPECT_EQ(background.calls.size(), 1u);

    // hidden: nothing at all
    knob->setHidden(true);
    knob->draw(&context, knob->getBounds());
    // The second foreground call comes from the inactive draw before, since only the background is
    // replaced. The count staying at 2 shows that the hidden draw added nothing.
    EXPECT_EQ(foreground.calls.size(), 2u);
    knob->setHidden(false);
}

TEST(HB_View_Knob, DrawProceduresRunAfterTheKnobAndDieWithIt)
{
    Rig rig;
    auto* knob = rig.make<HB_View_Knob>();
    // Only the address matters: it is the key under which a procedure is stored and the key the
    // procedure gets back.
    int owner = 0;
    // Serves as a probe for the life of the stored procedures, since each stored closure holds one
    // more reference.
    auto alive = std::make_shared<int>(1);
    std::vector<void*> seen;
    knob->addDrawProcedure(&owner, [alive, &seen](HB_View_Knob*, void* key, HB_Context*) { seen.push_back(key); });
    knob->addDrawProcedure(&owner, [alive, &seen](HB_View_Knob*, void* key, HB_Context*) { seen.push_back(key); });
    EXPECT_EQ(knob->getNumDrawProcedures(), 1u) << "one procedure per owner";
    PixelTestContext context(48, 48);
    knob->draw(&context, knob->getBounds());
    EXPECT_EQ(seen, (std::vector<void*>{&owner}));
    knob->setHidden(true);
    knob->draw(&context, knob->getBounds());
    EXPECT_EQ(seen.size(), 1u) << "a hidden knob runs nothing";
    // One reference belongs to the test and one to the single procedure kept, so the closure that
    // lost its place is already destroyed.
    EXPECT_EQ(alive.use_count(), 2);
    // Destroys the knob along with the view manager. The knob pointer must not be used after this.
    rig.viewMan.reset();
    EXPECT_EQ(alive.use_count(), 1) << "the knob destroyed what was left";
}

TEST(HB_View_Knob, ModulationRingArcs)
{
    HB_Colour beam, core;
    beam.setRGBA(1.f, 0.5f, 0.f, 1.f);
    core.setRGBA(1.f, 1.f, 1.f, 1.f);
    const struct
    {
        const char* what;
        HB_parameter parameter;
        float amount;
        float value;
        float firstDegrees, lastDegrees; // from the top, clockwise
    } cases[] = {
        {"bipolar: half the range from the value", floatRange("Bi", -50.f, 50.f), 100.f, 0.f, 0.f, 150.f},
        {"bipolar: stops at the end of the sweep", floatRange("Bi", -50.f, 50.f), 100.f, 25.f, 75.f, 150.f},
        {"unipolar, downwards", floatRange("Uni", 0.f, 100.f), -50.f, 100.f, 150.f, 0.f},
    };
    // For a bipolar parameter an amount of 100 is half the range: from 0 it reaches 50, the end of
    // the sweep at 150 degrees. From 25, which is 75 degrees, it would reach 75 and is cut off at
    // 50. For a unipolar one the amount is a share of the full range, so -50 leads from 100 back
    // to 50, the top.
    for (const auto& c : cases)
    {
        PolylineContext context;
        HB_View_Knob::RingStyle style;
        style.amount = c.amount;
        style.colour = &beam;
        style.secondColour = &core;
        HB_View_Knob::drawRing(&context, {0.f, 0.f, 48.f, 48.f}, &c.parameter, style, c.value);
        // One arc per colour, the wide one first and the narrow one on top of it.
        ASSERT_EQ(context.lines.size(), 2u) << c.what;
        EXPECT_EQ(context.widths, (std::vector<float>{48.f * 0.04f, 48.f * 0.02f})) << c.what;
        // The ring runs at 95 % of half the width: 95 * 48 * 0.005 = 22.8 units from the centre at
        // (24, 24).
        const float radius = 95.f * 48.f * 0.005f;
        // Swapping the usual arguments of atan2 and turning y round measures from the top and
        // clockwise, as the table does. The sweep ends at 150 degrees either side, so the jump at
        // 180 is never met.
        const auto degreesOf = [&](vec2 p)
        { return std::atan2(p.x - 24.f, 24.f - p.y) * 180.f / std::numbers::pi_v<float>; };
        EXPECT_NEAR(degreesOf(context.lines[0].front()), c.firstDegrees, 0.01f) << c.what;
        EXPECT_NEAR(degreesOf(context.lines[0].back()), c.lastDegrees, 0.01f) << c.what;
        EXPECT_NEAR(std::hypot(context.lines[0].back().x - 24.f, context.lines[0].back().y - 24.f), radius, 1e-3f);
    }
    PolylineContext none;
    // Only the colour is set, so the amount is the style's default of 0, and the missing strokes
    // are not due to a missing colour.
    HB_View_Knob::RingStyle flat;
    flat.colour = &beam;
    const HB_parameter p = floatRange("P", 0.f, 100.f);
    HB_View_Knob::drawRing(&none, {0.f, 0.f, 48.f, 48.f}, &p, flat, 50.f);
    EXPECT_TRUE(none.lines.empty()) << "an amount of 0 draws nothing";
}

TEST(HB_View_Knob, LargeRingsStayWithinThePointBudget)
{
    HB_Colour beam;
    beam.setRGBA(1.f, 0.5f, 0.f, 1.f);
    const HB_parameter p = floatRange("P", 0.f, 100.f);
    // The point count grows with the radius, three points per unit: width 48 gives 68 and width
    // 140 gives 199. Beyond kRingPoints the count is cut, so a huge ring gets coarser instead of
    // exceeding the budget.
    for (float width : {48.f, 140.f, 400.f, 4000.f})
    {
        PixelTestContext context(8, 8);
        HB_View_Knob::RingStyle style;
        style.amount = 100.f;
        style.colour = &beam;
        HB_View_Knob::drawRing(&context, {0.f, 0.f, width, width}, &p, style, 0.f);
        // Without a second colour there is one stroke only.
        ASSERT_EQ(context.strokeCounts.size(), 1u);
        const int wanted = static_cast<int>(3.f * 95.f * width * 0.005f);
        EXPECT_EQ(context.strokeCounts[0], std::min(wanted, HB_View_Knob::kRingPoints)) << "width " << width;
    }
}

TEST(HB_View_Knob, PortsFollowValuesFromTheHost)
{
    Rig rig;
    HB_parameter skewed = floatRange("Sk", 0.f, 100.f);
    skewed.skew = 0.25f;
    const int32_t id = rig.bridge.add(skewed, 1, 0.f);
    const int32_t menu = rig.bridge.add(intRange("Sel", 0.f, 2.f), 1, 0.f);
    auto* knob = rig.make<HB_View_Knob>();
    knob->connectParameterPort(HB_View_Knob::kPortValue, rig.info(id));
    // Every value passes through the skew conversion, and a knob that answered the host would
    // leave entries in the sent list.
    for (int i = 0; i < 100; ++i) rig.hostSets(id, static_cast<float>(i));
    EXPECT_TRUE(rig.bridge.sent.empty()) << "values from the host are never sent back";
    // the knob keeps the control domain: the skew curve taken back
    EXPECT_NEAR(rig.bridge.values[static_cast<size_t>(id)], 99.f, 1e-4f);
    // quantiseValue leads from the knob's control domain back to the parameter's, so the result is
    // compared with the host's last value, 99.
    EXPECT_NEAR(knob->quantiseValue(0, 0, knob->getKnobValue()), 99.f, 0.02f) << "both ways round to hundredths";
    EXPECT_GT(knob->getKnobValue(), 99.5f) << "a skew of 0.25 keeps the control domain above";

    // a menu value outside the names is guarded: no entry, no label text, no selection name
    const float outside = 7.f;
    // The value arrives while the port has no parameter and so no names to check the index
    // against. It must neither fail here nor harm the connection that follows.
    knob->setParameterValue(HB_View_Knob::kPortMenu, &outside); // before its list is known
    knob->connectParameterPort(HB_View_Knob::kPortMenu, rig.info(menu));
    knob->setParameterValue(HB_View_Knob::kPortMenu, &outside);
    EXPECT_TRUE(knob->isMenuEntryActive());
    HB_Rect bounds{0.f, 40.f, 48.f, 12.f};
    auto* label = new HB_View_Label(rig.viewMan.get(), &bounds);
    knob->addChildControl(label);
    // The two ways to the label differ: adding it with an invalid index keeps the text it was made
    // with, whereas the next value that arrives with such an index empties it.
    EXPECT_STRNE(label->getText(), "") << "an index outside the names leaves a new label alone";
    knob->setParameterValue(HB_View_Knob::kPortMenu, &outside);
    EXPECT_STREQ(label->getText(), "");
    // A known page name shows whether the drag below writes a selection name. With the index
    // outside the list there is none to write.
    rig.viewMan->setPageName("Before");
    const vecT<float> centre{24.f, 24.f};
    Rig::drag(knob, centre, {{24.f, 20.f}});
    EXPECT_STREQ(rig.viewMan->getPageName(), "Before") << "touchSelect names nothing";
}

TEST(HB_View_Knob, AChildLabelShowsTheMenuEntry)
{
    Rig rig;
    const int32_t menu = rig.bridge.add(intRange("Sel", 0.f, 3.f), 1, 1.f);
    auto* knob = rig.make<HB_View_Knob>();
    knob->connectParameterPort(HB_View_Knob::kPortMenu, rig.info(menu));
    HB_Rect bounds{0.f, 40.f, 48.f, 12.f};
    auto* label = new HB_View_Label(rig.viewMan.get(), &bounds);
    knob->addChildControl(label);
    EXPECT_STREQ(label->getText(), "1");
    // Once the knob supplies the text, a property set from outside is ignored, so text from a skin
    // cannot hide the current entry.
    label->setProperty("labeltext", 0, "overwritten");
    EXPECT_STREQ(label->getText(), "1") << "the knob locks its label's text";
    const float two = 2.f;
    // A new value on the menu port reaches the label at once, without a redraw or a new
    // connection.
    knob->setParameterValue(HB_View_Knob::kPortMenu, &two);
    EXPECT_STREQ(label->getText(), "2");
}

TEST(HB_View_Knob, KnobsAndRotarySwitchesAnswerTheControlLinkMenu)
{
    Rig rig;
    auto* knob = rig.make<HB_View_Knob>();
    auto* other = rig.make<HB_View_Knob>();
    auto* stepped = rig.make<HB_View_KnobInt>();
    auto* leaving = rig.make<HB_View_Knob>();
    leaving->setEditFlags(HB_ViewControl::kEditDisposal); // marked for disposal: not offered
    // The main menu has to exist before the submenu can be added to it, and sub is the number the
    // knobs use to put their entries there.
    rig.viewMan->getMainMenu(nullptr, {0.f, 0.f}, HB_ViewControl::kEditMenuSource);
    const int32_t sub = rig.viewMan->addNativeSubMenu(0, "Linked Control 1", nullptr, false);
    // the control link asks every control while it builds its menu
    auto* link = new viewcoretest::TestControl(rig.viewMan.get());
    rig.viewMan->addTopControl(link, false);
    // The message carries the submenu's number and the control linked at present. Knobs and rotary
    // switches add their own name and check it if they are that control, here other, while the one
    // marked for disposal stays out.
    link->broadcastMessage(HB_ViewControl::kFlagControl, HB_View_Knob::kMessageLinkMenu, sub, other);
    EXPECT_EQ(nativemenurig::itemsOf(*rig.viewMan, "Linked Control 1"),
              (std::vector<std::string>{knob->getName(), other->getName(), stepped->getName()}));
    const HB_NativeMenuEntry* checked = rig.viewMan->getNativeMenuEntry(nativemenurig::findEntry(*rig.viewMan, other->getName()));
    // The submenu's number fills the upper 16 bits of the id. The lower part is the same for the
    // checked and the unchecked entry, so the id alone does not tell which control was chosen.
    EXPECT_EQ(checked->id, sub * 65536 + 16);
    EXPECT_TRUE(checked->flags & 0x40000);
    const HB_NativeMenuEntry* unchecked =
        rig.viewMan->getNativeMenuEntry(nativemenurig::findEntry(*rig.viewMan, stepped->getName()));
    EXPECT_EQ(unchecked->id, sub * 65536 + 16);
    EXPECT_FALSE(unchecked->flags & 0x40000);
}

} // namespace

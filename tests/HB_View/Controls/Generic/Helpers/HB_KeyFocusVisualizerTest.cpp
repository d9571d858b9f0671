// The key focus visualizer: the frame's size and bracket arms, a jump on a direct focus and a
// glide on a keyboard move, removal when "Key Control" goes off, the clip at the enclosing
// containers, and the switch that toggles the preference and reports it.

#include "Controls/Generic/Helpers/HB_KeyFocusVisualizer.h"

#include "../../Basic/BasicControlsTestRig.h"
#include "Drawing/HB_Colour.h"
#include "Support/PixelTestRig.h"
#include "Support/ReferenceImage.h"
#include "ViewMan/Core/HB_InfoDisplayRecord.h"
#include "ViewMan/Core/HB_LayerList.h"

#include <gtest/gtest.h>

#include <string>

using basiccontrolstest::Rig;
using viewcoretest::TestControl;

namespace
{

// A 200 by 150 panel with two children of equal size, 80 apart across and 60 down, and the
// visualizer as a small switch at the top right. Equal sizes mean that a glide between them
// changes the frame's position but not its size.
struct FocusRig : Rig
{
    FocusRig()
    {
        // The parameter has to exist before start, since the children connect to it afterwards.
        value = bridge.add(basiccontrolstest::floatRange("Cut", 0.f, 1.f), 1, 0.5f);
        start();
        panel = new TestControl(viewMan.get(), {0.f, 0.f, 200.f, 150.f});
        viewMan->addTopControl(panel, false);
        panel->setEditFlags(0);
        first = child({40.f, 40.f, 40.f, 20.f});
        second = child({120.f, 100.f, 40.f, 20.f});
        viz = make<HB_KeyFocusVisualizer>({170.f, 0.f, 24.f, 12.f});
        frameColour.setRGBA(1.f, 0.6f, 0.1f, 1.f);
        viz->setColour(&frameColour, HB_KeyFocusVisualizer::kColourFocusFrame);
        viewMan->setKeyControlEnabled(true);
    }
    // Members here are destroyed before those of the base, so without this the view manager would
    // outlive frameColour, whose address the visualizer was given.
    ~FocusRig() { viewMan.reset(); }
    // A control that takes the key focus unless it is left without a parameter.
    TestControl* child(HB_Rect r, bool takesFocus = true)
    {
        auto* c = new TestControl(viewMan.get(), r);
        panel->addChildControl(c);
        c->setEditFlags(0);
        if (takesFocus) c->connectParameterPort(TestControl::kValue, info(value));
        return c;
    }
    // A negative index means that the visualizer is not in the layer list.
    bool onTopLayer() const { return viewMan->getLayers().findLayeredControl(viz) >= 0; }
    // The visualizer follows the focus on its timer, so one tick is included. That tick already
    // moves a glide forward by one step.
    void focus(HB_ViewControl* c, bool direct)
    {
        viewMan->setMouseControl(c, direct);
        viz->timer();
    }
    // Ticks until the frame is at rest; the count, at most 100.
    int ticksToRest()
    {
        int n = 0;
        // The limit keeps a frame that never comes to rest from hanging the test.
        while (viz->getProgress() < 1.f && n < 100)
        {
            viz->timer();
            ++n;
        }
        return n;
    }
    int32_t value;
    TestControl* panel;
    TestControl* first;
    TestControl* second;
    HB_KeyFocusVisualizer* viz;
    HB_Colour frameColour;
};

void expectFocusFrame(const HB_Rect& r, float x, float y, float w, float h)
{
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.w, w);
    EXPECT_FLOAT_EQ(r.h, h);
}

} // namespace

TEST(HB_KeyFocusVisualizer, TheFrameStandsOutByExcessWithShortenedArms)
{
    FocusRig rig;
    EXPECT_FALSE(rig.viewMan->drawsKeyFocusMarker());
    rig.focus(rig.first, false);
    EXPECT_EQ(rig.viz->getBoundControl(), rig.first);
    EXPECT_TRUE(rig.onTopLayer());
    // The control at 40, 40 with size 40 by 20 grows by 5 on each side.
    expectFocusFrame(rig.viz->getCurrentFrame(), 35.f, 35.f, 50.f, 30.f);
    const vecT<float> arms = rig.viz->armsFor(rig.viz->getCurrentFrame());
    // Two arms of 12 leave 26 of the 50 wide side open, and two of 10.8 leave 8.4 of the 30 high
    // side.
    EXPECT_FLOAT_EQ(arms.x, 12.f);
    EXPECT_FLOAT_EQ(arms.y, 10.8f);
    HB_Rect reported{};
    // The bounds reported while the frame shows are those of the frame, not of the switch.
    rig.viz->copyBounds(&reported);
    expectFocusFrame(reported, 35.f, 35.f, 50.f, 30.f);
}

TEST(HB_KeyFocusVisualizer, ADirectFocusJumpsAndAKeyboardMoveGlides)
{
    // Speed is the percentage of the way covered in a tick. At 8, twelve ticks reach 96 percent
    // and the thirteenth arrives; at 100 one tick is enough, and a direct focus needs one at
    // whatever speed is listed.
    const struct
    {
        const char* speed;
        bool direct;
        int ticks;
    } cases[] = {{"8", false, 13}, {"100", false, 1}, {"8", true, 1}};
    for (const auto& c : cases)
    {
        FocusRig rig;
        rig.viz->setProperty("Speed", 0, c.speed);
        // With nothing bound before, the frame appears at its place at once, so only the next move
        // can glide.
        rig.focus(rig.first, false);
        rig.focus(rig.second, c.direct);
        // The added one is the tick made inside focus.
        const int ticks = 1 + rig.ticksToRest();
        EXPECT_EQ(ticks, c.ticks) << c.speed << " " << c.direct;
        expectFocusFrame(rig.viz->getCurrentFrame(), 115.f, 95.f, 50.f, 30.f);
    }
}

TEST(HB_KeyFocusVisualizer, HalfwayThroughAGlideTheFrameIsBetween)
{
    FocusRig rig;
    rig.viz->setProperty("Speed", 0, "25");
    rig.focus(rig.first, false);
    rig.focus(rig.second, false);
    // The second step of 25 percent, after the one inside focus. Halfway from 35 to 115 is 75
    // across, and from 35 to 95 is 65 down.
    rig.viz->timer();
    EXPECT_FLOAT_EQ(rig.viz->getProgress(), 0.5f);
    expectFocusFrame(rig.viz->getCurrentFrame(), 75.f, 65.f, 50.f, 30.f);
}

TEST(HB_KeyFocusVisualizer, KeyControlOffRemovesTheFrameAtTheNextTick)
{
    FocusRig rig;
    rig.focus(rig.first, false);
    rig.viewMan->setKeyControlEnabled(false);
    // Switching off does not touch the layer by itself; the tick that follows does.
    EXPECT_TRUE(rig.onTopLayer());
    rig.viz->timer();
    EXPECT_FALSE(rig.onTopLayer());
    EXPECT_EQ(rig.viz->getBoundControl(), nullptr);
    rig.viewMan->setKeyControlEnabled(true);
    rig.viz->timer();
    EXPECT_TRUE(rig.onTopLayer());
    EXPECT_FLOAT_EQ(rig.viz->getProgress(), 1.f); // at once, no glide
    expectFocusFrame(rig.viz->getCurrentFrame(), 35.f, 35.f, 50.f, 30.f);
}

TEST(HB_KeyFocusVisualizer, AnInvisibleOrLostFocusUnbinds)
{
    FocusRig rig;
    rig.focus(rig.first, false);
    rig.first->setVisible(false);
    rig.viz->timer();
    EXPECT_EQ(rig.viz->getBoundControl(), nullptr);

    rig.first->setVisible(true);
    rig.focus(rig.first, false);
    rig.viewMan->setMouseControl(nullptr, false);
    PixelTestContext context(200, 150);
    // No tick happens after the focus is lost, so here it is the drawing that notices and unbinds.
    rig.viz->drawRaised(&context, {0.f, 0.f, 200.f, 150.f});
    EXPECT_EQ(rig.viz->getBoundControl(), nullptr);
    EXPECT_FALSE(rig.onTopLayer());
}

TEST(HB_KeyFocusVisualizer, AtRestTheFrameIsCutAtTheContainersGrownByExcess)
{
    FocusRig rig;
    TestControl* edge = rig.child({180.f, 60.f, 40.f, 20.f}); // half out of the panel
    rig.focus(edge, false);
    // The panel's 0, 0, 200, 150 grown by 5 on each side, which puts the right edge at 205. The
    // frame itself reaches from 175 to 225.
    expectFocusFrame(rig.viz->getClipRect(), -5.f, -5.f, 210.f, 160.f);
    PixelTestContext context(240, 160);
    rig.viz->drawRaised(&context, {0.f, 0.f, 240.f, 160.f});
    EXPECT_GT(context.pixel(180, 57)[3], 0); // the left upper arm, inside the clip
    EXPECT_EQ(context.pixel(220, 57)[3], 0); // the right upper arm lies beyond x = 205
}

TEST(HB_KeyFocusVisualizer, NothingShowsAroundAControlThatCannotTakeTheFocus)
{
    FocusRig rig;
    TestControl* plain = rig.child({40.f, 90.f, 40.f, 20.f}, false);
    rig.focus(plain, false);
    // Being bound is not enough to be drawn: the control is followed, yet no pixel is covered.
    EXPECT_EQ(rig.viz->getBoundControl(), plain);
    PixelTestContext context(200, 150);
    rig.viz->drawRaised(&context, {0.f, 0.f, 200.f, 150.f});
    EXPECT_EQ(context.countCovered(), 0);
}

TEST(HB_KeyFocusVisualizer, TheSwitchTogglesKeyControlAndReportsIt)
{
    FocusRig rig;
    vecT<float> p{180.f, 6.f};
    // The press returns false although it has worked. The rig starts with key control on, so the
    // first press turns it off.
    EXPECT_FALSE(rig.viz->handleMouseDown(&p, 0));
    EXPECT_FALSE(rig.viewMan->isKeyControlEnabled());
    EXPECT_STREQ(rig.viewMan->getPreference("AllViews", "KeyControl", 0), "NO");
    EXPECT_STREQ(rig.viewMan->getInfoDisplayRecord(1)->getValueText(), "Key Control Off");
    EXPECT_FALSE(rig.viz->acceptsFirstMouse(&p, 0)); // a double click is two presses
    rig.viz->handleMouseDown(&p, 0);
    EXPECT_TRUE(rig.viewMan->isKeyControlEnabled());
    EXPECT_STREQ(rig.viewMan->getInfoDisplayRecord(1)->getValueText(), "Key Control On");
}

TEST(HB_KeyFocusVisualizer, PictureOfTheFrameAroundAControl)
{
    FocusRig rig;
    // A first focus is at rest at once, so the picture does not depend on a number of ticks.
    rig.focus(rig.first, false);
    PixelTestContext context(120, 90);
    // Declared before the checks so that it is still in scope when one of them fails.
    SavePngOnFailure save(context);
    rig.viz->drawRaised(&context, {0.f, 0.f, 120.f, 90.f});
    expectPremultiplied(context);
    expectImage(context, "tests/data/HB_View/KeyFocusViz/frame.png");
}

/*
 * Checks how an assigner points out the controls that select its modulation source. Hovering the
 * assigner collects the targets' rectangles, and a following tick draws them as frames or laser
 * beams according to the finder mode. The rig holds one assigner of source 5 and one selector set
 * to 5, so a single target is expected unless something covers it. The mode is set through a
 * static call, so each rig sets it anew.
 */
#include "Controls/Modulation/HB_View_ModAssigner.h"

#include "Controls/Modulation/ModulationTestRig.h"

#include <gtest/gtest.h>

using modtest::ModulationRig;

namespace
{

// Counts how often the finder asks a control for its ports.
class PortCountingControl : public viewcoretest::TestControl
{
  public:
    PortCountingControl(HB_ViewMan* viewMan, const HB_Rect* bounds) : TestControl(viewMan, *bounds) {}
    const char* getTypeName() const override { return "PortCounter"; }
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds) { return new PortCountingControl(viewMan, bounds); }
    int getNumPorts() const override
    {
        // The counter is static, so this const override may change it. All instances share it and
        // it keeps growing from test to test.
        ++asked;
        return TestControl::getNumPorts();
    }
    void draw(HB_Context* context, const HB_Rect&) override
    {
        // A flat fill, so that a pixel tells the control apart from the frame, the beam and the
        // background.
        context->setRGBA32(0x505860ffu);
        context->fillRect(getBounds());
    }
    static inline int asked = 0;
};

// An assigner of source 5 below and left of a selector control set to 5.
std::string finderSkin(const char* extra = "")
{
    // Sel covers x 240 to 280 and y 40 to 70. The extra lines come last, which puts a control they
    // add on top of Sel.
    return std::string("COLOUR name='ModMatrixBeamOver' rgba='ffb000ff'\n"
                       "COLOUR name='assignerFace' rgba='485060ff'\n"
                       "CONTROL type='ModAssigner' name='A5' parent='root' bounds='200 130 64 12'\n"
                       "PROPERTY control='A5' name='ModSource' id='0' value='Lfo2'\n"
                       "PROPERTY control='A5' name='Display Text' id='0' value='LFO 2'\n"
                       "PROPERTY control='A5' name='colours' id='0' value='assignerFace'\n"
                       "PROPERTY control='A5' name='colours' id='1' value='white'\n"
                       "PROPERTY control='A5' name='mouseOverAlign' id='0' value='right'\n"
                       "CONTROL type='PortCounter' name='Sel' parent='root' bounds='240 40 40 30'\n"
                       "PARAMETER control='Sel' port='Whole' module='Lfo1' parameter='LfoSrc'\n") +
           extra;
}

struct FinderRig : ModulationRig
{
    // The type entry has to reach the base constructor, because the skin loaded there already
    // creates a PortCounter.
    explicit FinderRig(const char* extra = "", int32_t mode = HB_View_ModAssigner::kFinderHighlights)
        : ModulationRig(finderSkin(extra), 2, 320, 160, 1,
                        {HB_ControlTypeInfo{"PortCounter", 40, 30, 0, PortCountingControl::create}})
    {
        // The parameter gets its value here and is then passed on by pointer. The member five is
        // initialised before this body runs, so its address is usable.
        bridge.set("Lfo1", "LfoSrc", 5.f);
        bridge.extern_setParameter(bridge.index("Lfo1", "LfoSrc"), &five, false);
        HB_View_ModAssigner::setTargetFinderMode(mode);
        // Uses the mode as an index into the names, so it must be one of the finder's own modes.
        rig->viewMan().setPreference("ModAssigner", "Target Finder", HB_View_ModAssigner::getTargetFinderModeNames()[mode],
                                     1, 1, false);
    }
    float five = 5.f;
};

} // namespace

TEST(HB_View_ModTargetFinder, AVisibleTargetGetsAFrameGrownByOne)
{
    FinderRig m;
    m.rig->hover("A5");
    HB_View_ModAssigner* a = m.assigner("A5");
    ASSERT_TRUE(a->areTargetsShown());
    // Collected by the hover alone, before any tick has drawn.
    ASSERT_EQ(a->getTargetRects().size(), 1u);
    m.rig->tick();
    const Pixel frame{0xff, 0xb0, 0x00, 0xff};
    // Growing Sel's bounds by one gives a frame from 239 to 281 and from 39 to 71, so 239 is its
    // first column and 280 its last.
    EXPECT_EQ(m.rig->context().pixel(239, 55), frame) << "left edge, x - 1 with width 2";
    EXPECT_EQ(m.rig->context().pixel(260, 39), frame) << "top edge";
    EXPECT_EQ(m.rig->context().pixel(280, 55), frame) << "right edge";
    EXPECT_NE(m.rig->context().pixel(260, 55), frame) << "inside stays the control's";
    m.rig->expectImage("tests/data/HB_View/Modulation/finder-highlights.png");
}

TEST(HB_View_ModTargetFinder, LasersRunFromTheAssignerToTheFramesNearestHorizontalEdge)
{
    FinderRig m("", HB_View_ModAssigner::kFinderLasers);
    m.rig->hover("A5");
    // Along the line between the centres, y = 100 is reached at x = 232 + 28 * 36 / 81, about 244,
    // which is the pixel tested as on the beam.
    m.rig->tick();
    // the beam ends on the frame's bottom edge (the assigner lies below the target)
    // from the assigner's centre (232,136) towards the target's (260,55), ending on the bottom edge y = 71
    EXPECT_GT(m.rig->context().pixel(244, 100)[0], 0x80) << "on the beam";
    // Continued to y = 60 the line would pass at about x = 258, so finding Sel's own fill here
    // shows that the beam ended.
    EXPECT_EQ(m.rig->context().pixel(257, 60), (Pixel{0x50, 0x58, 0x60, 0xff})) << "the beam stops at the frame";
    EXPECT_EQ(m.rig->context().pixel(150, 20), (Pixel{0x20, 0x24, 0x28, 0xff})) << "nothing far from it";
    m.rig->expectImage("tests/data/HB_View/Modulation/finder-lasers.png");
}

TEST(HB_View_ModTargetFinder, ATargetHiddenBehindAnotherControlGetsNothingButTheFinderStarts)
{
    // Spans 230 to 290 and 30 to 80, hiding Sel entirely. It has no parameter, so it isn't a
    // target itself.
    FinderRig m("CONTROL type='PortCounter' name='Cover' parent='root' bounds='230 30 60 50'\n");
    m.rig->hover("A5");
    HB_View_ModAssigner* a = m.assigner("A5");
    EXPECT_TRUE(a->areTargetsShown());
    EXPECT_TRUE(a->getTargetRects().empty());
    EXPECT_TRUE(a->getTargetSpots().empty());
}

TEST(HB_View_ModTargetFinder, TheTargetsAreFoundOncePerEnteringNotPerFrame)
{
    FinderRig m;
    m.rig->hover("A5");
    ASSERT_EQ(m.assigner("A5")->getTargetRects().size(), 1u);
    const vecT<float> by{-100.f, 40.f};
    m.rig->control("Sel")->offsetBy(&by); // moves while the pointer rests on the assigner
    for (int i = 0; i < 3; ++i) m.rig->tick();
    // The stored rectangle is the control's bounds, 240, and not the grown 239; the extra pixel
    // comes with drawing.
    EXPECT_EQ(m.assigner("A5")->getTargetRects()[0].x, 240.f) << "the frame found on entering";
    // The pointer must leave first, or the next hover wouldn't count as entering.
    m.rig->hover(vecT<float>{5.f, 5.f});
    EXPECT_FALSE(m.assigner("A5")->areTargetsShown());
    m.rig->hover("A5");
    // 240 - 100, the place Sel was moved to.
    EXPECT_EQ(m.assigner("A5")->getTargetRects()[0].x, 140.f) << "found again on the next entering";
}

TEST(HB_View_ModTargetFinder, ModeOffCollectsButDrawsNothing)
{
    FinderRig m("", HB_View_ModAssigner::kFinderOff);
    m.rig->hover("A5");
    EXPECT_TRUE(m.assigner("A5")->areTargetsShown());
    m.rig->tick();
    // The frame's left edge in highlight mode, here still the background colour.
    EXPECT_EQ(m.rig->context().pixel(239, 55), (Pixel{0x20, 0x24, 0x28, 0xff}));
}

/*
 * Drives a MIDI learn pane laid over a small skin and checks what clicks, wheel turns, paints and
 * messages do to it. A click lands on the pane, which looks up the control beneath it and changes
 * the learn target in the view manager. The view manager keeps the target and sends a command pair
 * to the MidiC parameter, where the bridge catches it, so a test can compare both the kept state
 * and the sent commands. LearnRig shows the pane and then empties the command list, so that pairs
 * from the setup are not counted.
 */
#include "Controls/Modulation/HB_View_MidiLearnPane.h"

#include "Controls/Racks/HB_View_Rack.h"
#include "Core/Params/HB_Types.h"
#include "Drawing/HB_Context.h"
#include "Support/ViewTestRig.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Core/HB_ViewManMidiLearn.h"
#include "ViewMan/Input/HB_InputState.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Keeps the learn commands (parameter, command) written to "MidiC".
class LearnCommandBridge : public RigBridge
{
  public:
    // Diverts MidiC writes and hands other parameters to the base class. The test for index >= 0
    // keeps a negative index from matching a negative answer of indexOf.
    void view_setParameter(int32_t index, const void* value) override
    {
        if (index >= 0 && index == indexOf("MidiC"))
        {
            // The value is read as two consecutive int32_t, so the sender must pass at least eight
            // bytes. Both numbers are copied; the pointer is not kept after the call.
            const auto* request = static_cast<const int32_t*>(value);
            learnCommands.emplace_back(request[0], request[1]);
            return;
        }
        RigBridge::view_setParameter(index, value);
    }
    // In the order sent. As the expectations below use them, command 1 sets a target, 3 adds one,
    // 0 unlearns a parameter, and parameter -1 with command 1 clears the targets.
    std::vector<std::pair<int32_t, int32_t>> learnCommands;
};

// Two knobs, a layer selector and a rack under a learn pane over the whole window.
struct LearnRig
{
    // The text in extra goes in before the pane's own line and paneLines after it, so controls to
    // lie under the pane belong in extra and properties of the pane in paneLines.
    explicit LearnRig(const std::string& extra = "", const std::string& paneLines = "")
        : rig(skin(extra) + paneLines, 300, 200, options())
    {
        pane = rig.controlAs<HB_View_MidiLearnPane>("MidiLearnPane");
        rack = rig.controlAs<HB_View_Rack>("Rack");
        pane->setVisible(true);
        bridge.learnCommands.clear();
    }
    ViewTestRig::Options options()
    {
        ViewTestRig::Options o;
        o.bridge = &bridge;
        o.parameters = [this](RigBridge& b)
        {
            b.add(HB_parameter("MidiC", "MIDI Learn Cmd", k_complex, kUnitGeneric, 0.f, 8.f, 0.f), 0, 0.f);
            cutoff = b.add(viewcoretest::floatParameter("Cut", 0.f, 1.f), 1, 0.5f);
            resonance = b.add(viewcoretest::floatParameter("Res", 0.f, 1.f), 1, 0.5f);
        };
        return o;
    }
    static std::string skin(const std::string& extra)
    {
        return "COLOUR name='dim' rgba='000000c0'\n"
               "CONTROL type='Knob' name='A' parent='root' bounds='10 10 40 40'\n"
               "PARAMETER control='A' port='Knob Value' module='Osc1' parameter='Cut'\n"
               "CONTROL type='Knob' name='B' parent='root' bounds='60 10 40 40'\n"
               "PARAMETER control='B' port='Knob Value' module='Osc1' parameter='Res'\n"
               "CONTROL type='LayerSelector' name='Sel' parent='root' bounds='10 160 100 20'\n"
               "CONTROL type='Rack' name='Rack' parent='root' bounds='150 0 150 200'\n"
               "CONTROL type='Pane' name='P0' parent='Rack' bounds='0 0 140 200'\n"
               "CONTROL type='Pane' name='P1' parent='Rack' bounds='0 0 140 200'\n"
               "CONTROL type='Pane' name='P2' parent='Rack' bounds='0 0 140 200'\n" +
               extra +
               "CONTROL type='MidiLearnPane' name='MidiLearnPane' parent='root' bounds='0 0 300 200'\n"
               "PROPERTY control='MidiLearnPane' name='colours' id='0' value='dim'\n";
    }
    // -1 when nothing is being learned; with several targets, the first one set.
    int32_t target() { return rig.viewMan().getMidiLearn().getMidiLearnTarget(); }

    // bridge, cutoff and resonance must stay declared before rig. Members are built in declaration
    // order, and building rig runs the callback that stores the two indices; declared later, they
    // would be reset to -1 afterwards, and the bridge would not exist yet when rig uses it.
    LearnCommandBridge bridge;
    int32_t cutoff = -1, resonance = -1;
    ViewTestRig rig;
    HB_View_MidiLearnPane* pane = nullptr;
    HB_View_Rack* rack = nullptr;
};

// The stride is added to the pixel pointer before the cast, so it counts pixels, not bytes; index
// 3 then picks the alpha byte. The pane must have been painted first, so that there is an image,
// and x and y must lie inside it.
uint8_t overlayAlphaAt(HB_View_MidiLearnPane* pane, int x, int y)
{
    HB_Context* image = pane->getOverlayImage();
    return reinterpret_cast<const uint8_t*>(image->getPixels() + y * image->getStride() + x)[3];
}

} // namespace

TEST(HB_View_MidiLearnPane, TheRegistryMakesAPaneAboveTheControls)
{
    LearnRig r;
    ASSERT_NE(r.pane, nullptr);
    EXPECT_STREQ(r.pane->getTypeName(), "MidiLearnPane");
    EXPECT_EQ(r.pane->getLayer(), HB_View_MidiLearnPane::kPaneLayer);
    EXPECT_TRUE(r.rig.viewMan().hasMidiLearnPane());
    EXPECT_FLOAT_EQ(r.pane->getClickThroughAlpha(), 0.5f) << "a skin without the property keeps the start value";
    HB_View_Property::Descriptor d[4];
    ASSERT_EQ(r.pane->getPropertyDescriptors(d), 1);
}

TEST(HB_View_MidiLearnPane, ClicksPickReplaceAndClearTheLearnTarget)
{
    LearnRig r;
    r.rig.click("A");
    EXPECT_EQ(r.target(), r.cutoff);
    r.rig.click("B");
    EXPECT_EQ(r.target(), r.resonance) << "a second knob replaces the first";
    r.rig.clickAt({120.f, 100.f}); // nothing under the pane there
    EXPECT_EQ(r.target(), -1);
    // Clearing is sent too, so three clicks give three pairs. Replacing A by B sends no unlearn in
    // between.
    const std::vector<std::pair<int32_t, int32_t>> expected = {{r.cutoff, 1}, {r.resonance, 1}, {-1, 1}};
    EXPECT_EQ(r.bridge.learnCommands, expected);
}

TEST(HB_View_MidiLearnPane, ADoubleClickUnlearnsTheKnob)
{
    LearnRig r;
    r.rig.doubleClick("A");
    // The comparison takes just the last two pairs, because the clicks that make up the double
    // click may send learn commands of their own first. The size check keeps end() - 2 inside the
    // list.
    const std::vector<std::pair<int32_t, int32_t>> tail = {{r.cutoff, 0}, {-1, 1}};
    ASSERT_GE(r.bridge.learnCommands.size(), 2u);
    EXPECT_EQ(std::vector(r.bridge.learnCommands.end() - 2, r.bridge.learnCommands.end()), tail);
    EXPECT_EQ(r.target(), -1);
}

TEST(HB_View_MidiLearnPane, ALayerSelectorClearsUnlessItLetsClicksThrough)
{
    struct Case
    {
        const char* extra;
        bool passedOn;
    };
    const Case cases[] = {{"", false},
                          {"PROPERTY control='Sel' name='throughMidiLearn' id='0' value='YES'\n", true}};
    for (const Case& c : cases)
    {
        LearnRig r(c.extra);
        r.rig.click("A");
        // With A learned and its command dropped, an empty list means that the selector's click
        // sent nothing, and a target of -1 means that it cleared A.
        r.bridge.learnCommands.clear();
        r.rig.clickAt(r.rig.centerOf("Sel"));
        EXPECT_EQ(r.bridge.learnCommands.empty(), c.passedOn) << c.extra;
        EXPECT_EQ(r.target(), c.passedOn ? r.cutoff : -1) << c.extra;
    }
}

TEST(HB_View_MidiLearnPane, TheViewManagerKeepsAtMostEightTargetsButSendsEveryOne)
{
    LearnRig r;
    HB_ViewMan& viewMan = r.rig.viewMan();
    viewMan.getMidiLearn().setMidiLearnTarget(100);
    // One set and eleven adds make 12 commands, for ids 100 to 111. The list stops growing at
    // eight, which leaves 100 to 107, so 107 is selected and 108 is not, though both were sent.
    for (int32_t id = 101; id < 112; ++id) viewMan.getMidiLearn().addMidiLearnTarget(id);
    EXPECT_EQ(viewMan.getMidiLearn().getMidiLearnTargets().size(),
              static_cast<size_t>(HB_ViewManMidiLearn::kMaxMidiLearnTargets));
    EXPECT_EQ(r.bridge.learnCommands.size(), 12u);
    EXPECT_EQ(r.bridge.learnCommands.back(), std::make_pair(111, 3));
    EXPECT_EQ(viewMan.getMidiLearn().getMidiLearnTarget(), 100);
    EXPECT_TRUE(viewMan.getMidiLearn().isMidiLearnSelected(107));
    EXPECT_FALSE(viewMan.getMidiLearn().isMidiLearnSelected(108));
    viewMan.getMidiLearn().clearMidiLearnTarget();
    EXPECT_TRUE(viewMan.getMidiLearn().getMidiLearnTargets().empty());
    EXPECT_FALSE(viewMan.getMidiLearn().isMidiLearnSelected(100));
}

TEST(HB_View_MidiLearnPane, TheWheelScrollsTheRackAtThePanesCentre)
{
    struct Case
    {
        float paneX; // moves the pane's centre over the rack or over empty space
        bool scrolls;
    };
    // The pane is 300 wide, so its centre starts at x 150. Moved by 75 it is at 225, inside the
    // rack's 150 to 300; moved by -90 it is at 60, where no control lies at half height.
    for (const Case c : {Case{75.f, true}, Case{-90.f, false}})
    {
        LearnRig r;
        r.pane->moveBy(false, false, c.paneX, 0.f);
        const vecT<float> pointer{30.f, 30.f}; // over knob A, far from the rack
        r.pane->mouseWheel(0, -2, 0, &pointer, 0);
        EXPECT_EQ(r.rack->getScrollOffset() < 0.f, c.scrolls) << c.paneX;
        // The pane takes hold of the wheel only when there was a rack to scroll.
        EXPECT_EQ(r.rig.viewMan().getInput().wheelControl == r.pane, c.scrolls) << c.paneX;
        EXPECT_EQ(r.target(), -1) << "the wheel learns nothing";
    }
}

TEST(HB_View_MidiLearnPane, TheOverlayDimsEvenlyOrOpensSoftHolesOverPassThroughSelectors)
{
    struct Case
    {
        const char* alpha;
        bool hole;
    };
    for (const Case c : {Case{"1.0", false}, Case{"0.0", true}})
    {
        LearnRig r("PROPERTY control='Sel' name='throughMidiLearn' id='0' value='YES'\n");
        r.pane->setProperty("clickThroughAlpha", 0, c.alpha);
        r.rig.paintAll();
        ASSERT_NE(r.pane->getOverlayImage(), nullptr) << c.alpha;
        const uint8_t outside = overlayAlphaAt(r.pane, 200, 100);
        const uint8_t inside = overlayAlphaAt(r.pane, 60, 170);
        const uint8_t edge = overlayAlphaAt(r.pane, 10, 170);
        EXPECT_EQ(outside, 0xc0) << c.alpha;
        if (c.hole)
        {
            EXPECT_EQ(inside, 0) << "fully clear over the selector";
            // the rim after one 3 x 3 pass (neighbours 0.2, centre 1): inside 0.6 / 2.6, outside 2.0 / 2.6
            EXPECT_EQ(edge, 45) << "the hole's rim is softened";
            // At x 10 the three neighbours in column 9 are dim, 3 x 0.2 = 0.6. At x 9 the centre
            // and five neighbours are dim, 1 + 5 x 0.2 = 2.0, and 192 x 2.0 / 2.6 is about 147. At
            // x 8 all nine are dim, so the full 192 stays.
            EXPECT_EQ(overlayAlphaAt(r.pane, 9, 170), 147);
            EXPECT_EQ(overlayAlphaAt(r.pane, 8, 170), outside) << "two pixels out: untouched";
        }
        else
            EXPECT_EQ(inside, outside) << "uniform without holes";
    }
}

TEST(HB_View_MidiLearnPane, TheOverlayIsBuiltOnceUntilSizeOrAlphaChange)
{
    LearnRig r;
    r.rig.paintAll();
    // Later counts are compared relative to this one, since showing the pane and the first paint
    // may build more than once.
    const int built = r.pane->getOverlayBuildCount();
    ASSERT_GE(built, 1);
    r.rig.paintAll();
    r.rig.paintAll();
    EXPECT_EQ(r.pane->getOverlayBuildCount(), built) << "repaints reuse the picture";
    r.pane->setProperty("clickThroughAlpha", 0, "0.3");
    r.rig.paintAll();
    EXPECT_EQ(r.pane->getOverlayBuildCount(), built + 1);
    r.pane->setBounds(false, 0.f, 0.f, -20.f, 0.f); // 20 narrower
    r.rig.paintAll();
    r.rig.paintAll();
    EXPECT_EQ(r.pane->getOverlayBuildCount(), built + 2);
}

TEST(HB_View_MidiLearnPane, ARepeatedAssignChangeCountNeitherReloadsNorClears)
{
    LearnRig r;
    // Makes 7 the known count before A is learned; sent for the first time afterwards, it would
    // count as new and clear the target.
    r.pane->receiveCom("MIDI_ASSIGN_MAP_CHANGED", "7");
    r.rig.click("A");
    r.bridge.learnCommands.clear();
    for (const char* text : {"7", "garbage"})
    {
        r.pane->receiveCom("MIDI_ASSIGN_MAP_CHANGED", text);
        EXPECT_EQ(r.target(), r.cutoff) << text;
    }
    r.pane->receiveCom("MIDI_ASSIGN_MAP_CHANGED", "8");
    EXPECT_EQ(r.target(), -1) << "a new count clears the target";
}

TEST(HB_View_MidiLearnPane, WheelTurnsThroughTheViewManagerKeepScrollingTheRackAtTheCentre)
{
    LearnRig r;
    r.pane->moveBy(false, false, 75.f, 0.f); // the centre over the rack
    HB_ViewMan& viewMan = r.rig.viewMan();
    const vecT<float> pointer{120.f, 30.f}; // over knob A, far from the rack
    float last = r.rack->getScrollOffset();
    for (int turn = 0; turn < 3; ++turn)
    {
        viewMan.handleMouseWheel(pointer, 0, 0.f, -2.f, 0);
        // Comparing with the previous turn shows that the rack still moves on later turns, when
        // the pane already holds the wheel from the first.
        EXPECT_LT(r.rack->getScrollOffset(), last) << "turn " << turn;
        last = r.rack->getScrollOffset();
    }
    EXPECT_EQ(r.target(), -1) << "the wheel learns nothing";
}

TEST(HB_View_MidiLearnPane, TheSkinsClickThroughAlphaIsKept)
{
    LearnRig r("", "PROPERTY control='MidiLearnPane' name='clickThroughAlpha' id='0' value='0.8'\n");
    EXPECT_FLOAT_EQ(r.pane->getClickThroughAlpha(), 0.8f);
    r.rig.paintAll();
    EXPECT_FLOAT_EQ(r.pane->getClickThroughAlpha(), 0.8f) << "shown and drawn";
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);
    r.pane->outputProperties(file);
    // The stream must be closed before buffer and size are read, as open_memstream fills them in
    // on a flush or close. The buffer comes from malloc, so it is copied and then freed here.
    std::fclose(file);
    const std::string written(buffer, size);
    std::free(buffer);
    // The closing quote is left out of the search, so 0.8 and 0.800000 both match.
    EXPECT_NE(written.find("name='clickThroughAlpha' id='0' value='0.8"), std::string::npos) << written;
}

TEST(HB_View_MidiLearnPane, AControlLinkLearnsBothLinkedParametersUnlessNotLearnable)
{
    const std::string link = "CONTROL type='ControlLink' name='Link' parent='root' bounds='110 10 30 30'\n"
                             "PROPERTY control='Link' name='linkedControl1' id='1' value='A'\n"
                             "PROPERTY control='Link' name='linkedControl2' id='1' value='B'\n";
    {
        LearnRig r(link);
        const float before = r.rig.control("A")->getValue(0);
        r.rig.click("Link");
        const std::vector<std::pair<int32_t, int32_t>> learned = {{r.cutoff, 1}, {r.resonance, 3}};
        EXPECT_EQ(r.bridge.learnCommands, learned) << "the first set, the second added";
        EXPECT_EQ(r.target(), r.cutoff);
        EXPECT_TRUE(r.rig.viewMan().getMidiLearn().isMidiLearnSelected(r.resonance));
        EXPECT_EQ(r.rig.control("A")->getValue(0), before) << "the press is not passed on to the linked knobs";
        r.bridge.learnCommands.clear();
        r.rig.doubleClick("Link");
        // One unlearn for each linked parameter, then a single clear, after whatever the clicks
        // sent before.
        const std::vector<std::pair<int32_t, int32_t>> unlearned = {{r.cutoff, 0}, {r.resonance, 0}, {-1, 1}};
        ASSERT_GE(r.bridge.learnCommands.size(), 3u);
        EXPECT_EQ(std::vector(r.bridge.learnCommands.end() - 3, r.bridge.learnCommands.end()), unlearned);
    }
    {
        LearnRig r(link + "PROPERTY control='Link' name='isMidiLearnable' id='1' value='no'\n");
        // Learning A first gives the link's click a target to clear.
        r.rig.click("A");
        r.bridge.learnCommands.clear();
        r.rig.click("Link");
        const std::vector<std::pair<int32_t, int32_t>> cleared = {{-1, 1}};
        EXPECT_EQ(r.bridge.learnCommands, cleared) << "a link left out of learning is an ordinary control";
        EXPECT_EQ(r.target(), -1);
    }
}

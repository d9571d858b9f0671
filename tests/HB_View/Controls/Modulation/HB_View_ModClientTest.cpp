/*
 * Exercises the matrix spot of HB_View_ModClient: its hit area, the gestures that edit a route's
 * depth, its right-click menu and its drawing. Tests build a rig from skin text, route a source to
 * a parameter through the bridge, send pointer events through the view manager, then read the
 * result back from the bridge, the undo list, the gesture log or drawn pixels. A spot can show
 * merely because its parameter is modulated, but editing a depth needs an attached matrix target,
 * so the gesture tests attach one first.
 */
#include "Controls/Modulation/HB_View_ModClient.h"

#include "Controls/Modulation/ModulationTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>

using modtest::ModulationRig;
using modtest::TestModClient;

namespace
{

// Bounds read as x, y, width, height, so Cutoff covers x 50 to 150 and y 50 to 90. The pixel and
// spot positions expected below depend on these numbers.
const char kClientSkin[] = "COLOUR name='ModMatrixBeamOver' rgba='30c0f0ff'\n"
                           "CONTROL type='TestModClient' name='Cutoff' parent='root' bounds='50 50 100 40'\n"
                           "PARAMETER control='Cutoff' port='Value' module='Osc1' parameter='Cutoff'\n"
                           "CONTROL type='TestModClient' name='Reso' parent='root' bounds='200 50 100 40'\n"
                           "PARAMETER control='Reso' port='Value' module='Osc1' parameter='Reso'\n";

// Source 5 routed by MM1 to Cutoff; the client's spot edits that route's depth.
struct ClientRig : ModulationRig
{
    // The base class loads the skin and sets up the bridge before this body runs. A destination is
    // a parameter index stored as a float, hence the cast.
    ClientRig() : ModulationRig(kClientSkin)
    {
        bridge.route("MM1", 5.f, static_cast<float>(cutoff()));
        depth = bridge.findParameter("MM1", "Depth1");
    }
    // Gives the client a depth to edit with no assigner behind it. Without this call the spot is
    // visible but its gestures change nothing.
    void attachDepth() { client("Cutoff")->attach(depth, nullptr); }
    float depthValue() { return bridge.get("MM1", "Depth1"); }
    const HB_parameter* depth = nullptr;
};

} // namespace

TEST(HB_View_ModClient, TheSpotSitsAtItsPercentagesAndTakesThePointerWithinItsRadius)
{
    ClientRig m;
    TestModClient* c = m.client("Cutoff");
    // 50 + 90% of the width 100 gives 140, and 50 + 10% of the height 40 gives 54.
    EXPECT_EQ(c->getSpotCenter().x, 140.f);
    EXPECT_EQ(c->getSpotCenter().y, 54.f);
    EXPECT_EQ(c->getSpotRadius(), 8.f);
    const struct
    {
        vecT<float> point;
        // The pointer reaches a little past the drawn radius of 8: offset (6,7) is about 9.2 away
        // and hits, while a distance of 10 misses. A NaN coordinate must count as a miss.
        bool hits;
    } cases[] = {{{140.f, 54.f}, true}, {{149.f, 54.f}, true}, {{150.f, 54.f}, false}, {{140.f, 45.f}, true},
                 {{146.f, 61.f}, true}, {{147.f, 62.f}, false}, {{NAN, 54.f}, false}};
    for (const auto& k : cases) EXPECT_EQ(c->hitsMatrixSpot(k.point), k.hits) << k.point.x << "," << k.point.y;
    ASSERT_TRUE(c->isMatrixSpotVisible()) << "its parameter is modulated";
    // Five pixels above the control's top edge but 9 from the spot's centre, so only the spot can
    // claim this point.
    const vecT<float> above{140.f, 45.f};
    EXPECT_EQ(m.rig->root()->getControlInPoint(&above, false, nullptr), c) << "above its bounds, on its spot";
    EXPECT_FALSE(m.client("Reso")->isMatrixSpotVisible()) << "neither modulated nor attached";
    m.rig->viewMan().setEditMode(true);
    EXPECT_NE(m.rig->root()->getControlInPoint(&above, false, nullptr), c) << "never in edit mode";
}

TEST(HB_View_ModClient, DisablingTheSpotRemovesItsHitAndItsPicture)
{
    ClientRig m;
    TestModClient* c = m.client("Cutoff");
    // MM1 still modulates Cutoff here, so the property alone has to hide the spot and refuse even
    // its exact centre.
    m.rig->read("PROPERTY control='Cutoff' name='Enable MatrixSpot' id='0' value='0'\n");
    EXPECT_FALSE(c->hitsMatrixSpot(c->getSpotCenter()));
    EXPECT_FALSE(c->isMatrixSpotVisible());
}

TEST(HB_View_ModClient, DraggingTheSpotMovesTheDepthByPixelsOrHundredths)
{
    // Moving up raises the depth, one unit per pixel, or a hundredth with the fine modifier: 25
    // pixels up gives 25 or 0.25. Drags of 300 pixels stop at the range ends, 100 and -100.
    const struct
    {
        float dy;
        uint32_t modifiers;
        float start, expected;
    } cases[] = {{-25.f, 0, 0.f, 25.f},
                 {-25.f, HB_ViewControl::kModifierFine, 0.f, 0.25f},
                 {10.f, 0, 0.f, -10.f},
                 {-300.f, 0, 0.f, 100.f},
                 {300.f, 0, 0.f, -100.f}};
    for (const auto& k : cases)
    {
        // A new rig per case keeps the depth and the undo list of one drag out of the next.
        ClientRig m;
        m.attachDepth();
        m.bridge.set("MM1", "Depth1", k.start);
        const vecT<float> spot = m.client("Cutoff")->getSpotCenter();
        m.rig->dragFromTo(spot, {spot.x, spot.y + k.dy}, k.modifiers, 5);
        EXPECT_NEAR(m.depthValue(), k.expected, 1e-4f) << k.dy << " " << k.modifiers;
        EXPECT_EQ(m.bridge.get("Osc1", "Cutoff"), 50.f) << "the control's own value stays";
        // Searches the whole list, so the test doesn't depend on where the depth step stands among
        // other steps.
        EXPECT_NE(std::find(m.rig->undoSteps().begin(), m.rig->undoSteps().end(), "Change Mod Depth"),
                  m.rig->undoSteps().end());
    }
}

TEST(HB_View_ModClient, SpotGesturesWithoutATargetLeaveTheDepthAlone)
{
    ClientRig m; // modulated, so the spot shows, but not attached
    const vecT<float> spot = m.client("Cutoff")->getSpotCenter();
    // A non-zero start makes both failures visible: a drag would shift the 7 and a double click
    // would reset it to 0.
    m.bridge.set("MM1", "Depth1", 7.f);
    m.rig->dragFromTo(spot, {spot.x, spot.y - 30.f});
    m.rig->doubleClickAt(spot);
    EXPECT_EQ(m.depthValue(), 7.f);
}

TEST(HB_View_ModClient, TheWheelOverTheSpotStepsTheDepthInOneGesture)
{
    ClientRig m;
    m.attachDepth();
    m.bridge.set("MM1", "Depth1", 1.f);
    // Three fine notches add 0.03 to the starting depth of 1.
    m.rig->viewMan().handleMouseWheel(m.client("Cutoff")->getSpotCenter(), HB_ViewControl::kModifierFine, 0.f, 3.f, 0);
    EXPECT_NEAR(m.depthValue(), 1.03f, 1e-5f);
    // Without the modifier a notch is a whole unit, so 1.03 - 2 = -0.97. Both turns share one
    // begin and end pair, since no press comes between them.
    m.rig->viewMan().handleMouseWheel(m.client("Cutoff")->getSpotCenter(), 0, 0.f, -2.f, 0);
    EXPECT_NEAR(m.depthValue(), -0.97f, 1e-5f);
    m.rig->clickAt({5.f, 5.f}); // a press elsewhere ends the wheel gesture
    // the control's own parameter first, as for every wheel gesture, then the route's depth
    EXPECT_EQ(m.rig->gestures(), (std::vector<std::string>{"begin Cutoff", "begin Depth1", "end Depth1", "end Cutoff"}));
}

TEST(HB_View_ModClient, ADoubleClickOnTheSpotResetsTheDepth)
{
    ClientRig m;
    m.attachDepth();
    m.bridge.set("MM1", "Depth1", 42.f);
    // Emptied so that the last step read below can only come from the double click.
    m.rig->viewMan().undoSteps.clear();
    m.rig->doubleClickAt(m.client("Cutoff")->getSpotCenter());
    EXPECT_EQ(m.depthValue(), 0.f);
    EXPECT_EQ(m.rig->undoSteps().back(), "Reset Parameter");
}

TEST(HB_View_ModClient, TheMenuListsRoutesWithTheirDepths)
{
    ClientRig m;
    m.bridge.route("MM2", 7.f, static_cast<float>(m.cutoff()));
    m.bridge.set("MM2", "Depth1", -12.5f);
    m.rig->rightClick("Cutoff");
    const std::vector<std::string> top = m.rig->menuItems();
    // One heading plus one entry per route. An assert, because the lines after it index into the
    // list.
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0], "Remove All Modulation (2 sources)");
    EXPECT_EQ(top[1], "Lfo2 (MM1:1)  |  +0.00");
    EXPECT_EQ(top[2], "Lfo3 (MM2:1)  |  -12.50");
    EXPECT_EQ(m.rig->menuItems("Remove Modulation"), (std::vector<std::string>{"Lfo2 (MM1:1)", "Lfo3 (MM2:1)"}));

    // Entries are found by their full text, including the signed depth with two decimals. Choosing
    // one makes that route's depth the client's target, here replacing nothing since the client
    // wasn't attached.
    ASSERT_TRUE(m.rig->chooseMenu("Lfo3 (MM2:1)  |  -12.50"));
    EXPECT_EQ(m.client("Cutoff")->getMatrixTarget(), m.bridge.findParameter("MM2", "Depth1"));
    EXPECT_EQ(m.client("Cutoff")->getAssigner(), nullptr) << "no assigner shows source 7";

    // Source 0 with destination -1 empties the slot, leaving MM1 as the only route and the heading
    // in the singular.
    m.bridge.route("MM2", 0.f, -1.f);
    m.rig->rightClick("Cutoff");
    EXPECT_EQ(m.rig->menuItems()[0], "Remove All Modulation (1 source)");
}

TEST(HB_View_ModClient, RemovingARouteFromAStaleMenuRemovesThatRouteWhereverItMoved)
{
    ClientRig m;
    // This route leads to another parameter, so it isn't in Cutoff's menu. It exists to be deleted
    // while that menu is open.
    m.bridge.route("MM2", 6.f, 3.f);
    m.bridge.route("MM3", 7.f, static_cast<float>(m.cutoff()));
    m.rig->rightClick("Cutoff"); // lists MM1 (5) and MM3 (7)
    // meanwhile MM2 goes, so the source-7 route moves from MM3 to MM2
    m.matrix().deleteSlot(1);
    // deleteSlot counts from 0, so 1 meant MM2. This assert proves the shift happened; otherwise
    // the stale entry would still name the right slot and the test would show nothing.
    ASSERT_EQ(m.bridge.get("MM2", "Source"), 7.f);
    ASSERT_TRUE(m.rig->chooseMenu("Lfo3 (MM3:1)", "Remove Modulation"));
    EXPECT_EQ(m.bridge.get("MM1", "Source"), 5.f) << "the source-5 route stays";
    EXPECT_EQ(m.bridge.get("MM2", "Source"), 0.f) << "the source-7 route went";
    EXPECT_EQ(m.rig->undoSteps().back(), "ModMatrix Complete Undo");
    // One undo is enough, because the removal is recorded as a single step for the matrix.
    m.rig->viewMan().undo();
    EXPECT_EQ(m.bridge.get("MM2", "Source"), 7.f) << "the whole matrix comes back";
}

TEST(HB_View_ModClient, AddingASourceTakesAFreeSlotWithZeroDepth)
{
    ClientRig m;
    m.rig->rightClick("Reso");
    ASSERT_TRUE(m.rig->chooseMenu("Lfo3", "Add Modulation"));
    EXPECT_EQ(m.bridge.get("MM2", "Source"), 7.f);
    // MM1 is taken, so MM2 is the first free slot. Its destination holds the index of Reso, the
    // control that was right-clicked.
    EXPECT_EQ(m.bridge.get("MM2", "Dest1"), static_cast<float>(m.bridge.index("Osc1", "Reso")));
    EXPECT_EQ(m.bridge.get("MM2", "Depth1"), 0.f);
    EXPECT_EQ(m.bridge.get("MM1", "Source"), 5.f);
}

TEST(HB_View_ModClient, AnotherSourceDetachesTheClientAndItsOwnKeepsIt)
{
    ModulationRig m(std::string(kClientSkin) +
                    "CONTROL type='ModAssigner' name='A5' parent='root' bounds='10 200 64 12'\n"
                    "PROPERTY control='A5' name='ModSource' id='0' value='Lfo2'\n");
    m.bridge.route("MM1", 5.f, static_cast<float>(m.cutoff()));
    // Clicking the assigner of source 5 attaches the client, because MM1 carries that source to
    // Cutoff.
    m.rig->click("A5");
    TestModClient* c = m.client("Cutoff");
    ASSERT_EQ(c->getAssigner(), m.assigner("A5"));
    ASSERT_EQ(c->getMatrixTarget(), m.bridge.findParameter("MM1", "Depth1"));
    // The cases run in order on one client, so the detaching one must stay last. Another source
    // detaches only when the message carries no data.
    const struct
    {
        int32_t value;
        bool withData;
        bool attached;
    } cases[] = {{5, false, true}, {7, true, true}, {7, false, false}};
    // Serves only as a non-null pointer for the message.
    int data = 0;
    for (const auto& k : cases)
    {
        c->receiveMessage(nullptr, HB_View_ModClient::kMessageSourceSelected, k.value, k.withData ? &data : nullptr);
        EXPECT_EQ(c->hasMatrixTarget(), k.attached) << k.value;
    }
}

TEST(HB_View_ModClient, TheSpotAndTheModulationShowInTheAssignersColours)
{
    ModulationRig m(std::string(kClientSkin) +
                    "COLOUR name='assignerBeam' rgba='f04080ff'\n"
                    "CONTROL type='ModAssigner' name='A5' parent='root' bounds='10 200 64 12'\n"
                    "PROPERTY control='A5' name='ModSource' id='0' value='Lfo2'\n"
                    "PROPERTY control='A5' name='Display Text' id='0' value='LFO 2'\n"
                    "PROPERTY control='A5' name='colours' id='3' value='assignerBeam'\n"
                    "COLOUR name='assignerFace' rgba='485060ff'\n"
                    "PROPERTY control='A5' name='colours' id='0' value='assignerFace'\n"
                    "PROPERTY control='A5' name='colours' id='1' value='white'\n"
                    "PROPERTY control='Cutoff' name='MatrixSpot Y' id='0' value='30'\n");
    m.bridge.route("MM1", 5.f, static_cast<float>(m.cutoff()));
    // Half of the full depth of 100, so the bar should fill half of the client's width, x 50 to
    // 100.
    m.bridge.set("MM1", "Depth1", 50.f);
    m.rig->click("A5");
    m.rig->tick();
    TestModClient* c = m.client("Cutoff");
    EXPECT_EQ(c->lastDepth, 50.f);
    // MatrixSpot Y of 30 moves the centre to 50 + 30% of 40 = 62. The colour is assignerBeam, the
    // assigner's colour 3, and not the skin's ModMatrixBeamOver.
    EXPECT_EQ(m.rig->context().pixel(140, 62), (Pixel{0xf0, 0x40, 0x80, 0xff})) << "the spot";
    EXPECT_EQ(m.rig->context().pixel(60, 87), (Pixel{0xf0, 0x40, 0x80, 0xff})) << "the bar at half depth";
    EXPECT_EQ(m.rig->context().pixel(110, 87), (Pixel{0x3a, 0x40, 0x48, 0xff})) << "beyond half the width";
    m.rig->expectImage("tests/data/HB_View/Modulation/client-attached.png");
}

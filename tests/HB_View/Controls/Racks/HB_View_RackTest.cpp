/*
 * Drives a rack of three stacked panes with layer commands, wheel steps and script lines, and
 * checks where panes and scroll offset end up. Panes travel to their places in steps, one for each
 * arrangePanes call. RackRig therefore repeats the call until they rest, while the glide test
 * makes single calls to see the steps. The panes are 600 high together in a rack of 400, so the
 * scroll offset runs from -200 to 0.
 */
#include "Controls/Racks/HB_View_Rack.h"

#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

// A rack 400 high with three panes of 200 on the layers "Osc", "Env" and "FX".
std::string rackSkin()
{
    return "CONTROL type='Rack' name='Rack' parent='root' bounds='0 0 200 400'\n"
           "PROPERTY control='Rack' name='layer' id='0' value='Osc'\n"
           "PROPERTY control='Rack' name='layer' id='1' value='Env'\n"
           "PROPERTY control='Rack' name='layer' id='2' value='FX'\n"
           "CONTROL type='Pane' name='P0' parent='Rack' bounds='0 0 180 200'\n"
           "CONTROL type='Pane' name='P1' parent='Rack' bounds='0 0 180 200'\n"
           "CONTROL type='Pane' name='P2' parent='Rack' bounds='0 0 180 200'\n";
}

struct RackRig
{
    RackRig() : rig(rackSkin(), 220, 420)
    {
        rack = rig.controlAs<HB_View_Rack>("Rack");
        for (int i = 0; i < 3; ++i)
        {
            panes[i] = rig.control(("P" + std::to_string(i)).c_str());
            // P0 gets mask 1, P1 mask 2 and P2 mask 4, matching the layers named Osc, Env and FX.
            // A command for "FX" thus reaches P2.
            panes[i]->setLayerMask(1u << i);
        }
        settle();
    }
    void settle()
    {
        // More calls than needed: a pane 600 away is 150, then about 38, then about 10 away, and
        // arrives soon after.
        for (int i = 0; i < 40; ++i) rack->arrangePanes();
    }
    ViewTestRig rig;
    HB_View_Rack* rack = nullptr;
    HB_ViewControl* panes[3] = {};
};

// Counts module selections broadcast to the controls.
class SelectionCounter : public viewcoretest::TestControl
{
  public:
    using TestControl::TestControl;
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override
    {
        // Value 0 takes a selection back, so only messages with value 1 count.
        if (message == HB_View_Rack::kMessageModuleSelected && value == 1) ++selections;
        TestControl::receiveMessage(sender, message, value, data);
    }
    int selections = 0;
};

} // namespace

TEST(HB_View_Rack, PanesStackAndGlideBackWhenTheirLayerReturns)
{
    RackRig r;
    ASSERT_NE(r.rack, nullptr);
    EXPECT_EQ(r.rack->getContentHeight(), 600.f);
    EXPECT_EQ(r.panes[0]->getBounds().y, 0.f);
    EXPECT_EQ(r.panes[1]->getBounds().y, 200.f);
    EXPECT_EQ(r.panes[0]->getBounds().x, 0.f) << "content longer than the rack: the bar shows, no indent";

    r.rack->applyLayerCommand("FX", HB_View_Rack::kHideLayer);
    r.settle();
    EXPECT_FALSE(r.panes[2]->isVisible());
    EXPECT_EQ(r.rack->getContentHeight(), 400.f);
    EXPECT_EQ(r.panes[0]->getBounds().x, HB_View_Rack::kBarMargin) << "the content fits: panes move right";

    r.panes[1]->moveBy(false, false, 0.f, 100.f); // 100 away from its place
    r.rack->applyLayerCommand("FX", HB_View_Rack::kShowLayer);
    r.rack->arrangePanes();
    EXPECT_EQ(r.panes[1]->getBounds().y, 225.f) << "a quarter of 100 is left after one tick at 0.75";
    r.rack->arrangePanes();
    // A quarter of the remaining 25 is 6.25, and the pane lands on the whole unit above 206.25.
    EXPECT_EQ(r.panes[1]->getBounds().y, 207.f);
    r.rack->arrangePanes();
    EXPECT_EQ(r.panes[1]->getBounds().y, 200.f) << "the last 10 or less in one step";
}

TEST(HB_View_Rack, TheWheelScrollsThirtyUnitsAStepWithinTheContent)
{
    RackRig r;
    r.rig.wheel("Rack", -2);
    // Two steps of 30 make -60. Twenty more would reach -660 but stop at 400 - 600 = -200, and
    // fifty steps back stop at 0.
    EXPECT_EQ(r.rack->getScrollOffset(), -60.f);
    EXPECT_EQ(r.rack->getApproachFactor(), 1.f);
    r.rig.wheel("Rack", -20);
    EXPECT_EQ(r.rack->getScrollOffset(), -200.f);
    r.rig.wheel("Rack", 50);
    EXPECT_EQ(r.rack->getScrollOffset(), 0.f);
}

TEST(HB_View_Rack, SelectingTheSameLayerTwiceAnnouncesItOnce)
{
    RackRig r;
    // Added below the root, so that the rack's broadcast reaches it.
    auto* counter = new SelectionCounter(&r.rig.viewMan());
    r.rig.root()->addChildControl(counter);
    r.rack->applyLayerCommand("FX", HB_View_Rack::kSelectLayer);
    // P2 covers 400 to 600. Centring it in the rack would need an offset of -300, which is held at
    // -200, the end of the content.
    EXPECT_EQ(r.rack->getScrollOffset(), -200.f) << "auto scroll centres the pane within the content";
    r.rack->applyLayerCommand("FX", HB_View_Rack::kSelectLayer);
    EXPECT_EQ(counter->selections, 1);

    // a layer name longer than the selected-name buffer is compared as it was kept
    r.rig.read("PROPERTY control='Rack' name='layer' id='1' value='AVeryLongModuleNameIndeed'\n");
    // Only the first 15 letters are kept as the selected name. Comparing them with the full name
    // would find a difference on the second call and announce the layer again, making three
    // selections and not two.
    r.rack->applyLayerCommand("AVeryLongModuleNameIndeed", HB_View_Rack::kSelectLayer);
    r.rack->applyLayerCommand("AVeryLongModuleNameIndeed", HB_View_Rack::kSelectLayer);
    EXPECT_EQ(counter->selections, 2);
    EXPECT_STREQ(r.rack->getSelectedLayerName(), "AVeryLongModule");
}

TEST(HB_View_Rack, ScriptLinesRoundTrip)
{
    RackRig r;
    const int layers = r.rack->getNumLayers(); // three named, and one more for each pane added without a mask
    r.rig.read("PROPERTY control='Rack' name='allowSwapping' id='0' value='NO'\n"
               "PROPERTY control='Rack' name='layer' id='40' value='Nowhere'\n");
    EXPECT_FALSE(r.rack->allowsSwapping());
    EXPECT_EQ(r.rack->getNumLayers(), layers) << "an id beyond 31 is refused";
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);
    r.rack->outputControl(file);
    std::fclose(file);
    const std::string written(buffer, size);
    std::free(buffer);
    EXPECT_NE(written.find("name='allowSwapping' id='0' value='NO'"), std::string::npos) << written;
    EXPECT_NE(written.find("name='layer' id='2' value='FX'"), std::string::npos);
    // The rack was never made movable in this test, so its saved text must not mention the
    // property.
    EXPECT_EQ(written.find("movable"), std::string::npos) << "defaults are not written";
}

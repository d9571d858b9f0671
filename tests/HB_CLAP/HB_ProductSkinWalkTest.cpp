// The product's editor as a user meets it, in a host's window with the real pointer (XTest): what
// the voice page's racks show when it opens.
#include "ClapScreenRig.h"
#include "Controls/Racks/HB_View_StackedRack.h"
#include "Core/HB_GuiObject.h"
#include "HB_CLAP_Entry.h"
#include "HB_CLAP_Plugin.h"
#include "HB_CLAP_View_Interface.h"
#include "Platform/clap/ClapGui.h"
#include "ViewMan/HB_ViewMan.h"
#include "ViewMan/HB_X11_ViewMan.h"
#include "X11TestRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

struct ProductWalk : claptest::ProductScreenTest
{
    void SetUp() override
    {
        claptest::ProductScreenTest::SetUp();
        if (HasFatalFailure()) return;
        X11_REQUIRE(screen);
        rig = std::make_unique<claptest::ProductRig>();
        ASSERT_TRUE(rig->create());
        gui = rig->ext<clap_plugin_gui>(CLAP_EXT_GUI);
        ASSERT_NE(gui, nullptr);
        clap_window window{CLAP_WINDOW_API_X11, {}};
        window.x11 = screen.parentId();
        ASSERT_TRUE(gui->create(rig->plugin, CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE(gui->set_parent(rig->plugin, &window));
        ASSERT_TRUE(gui->show(rig->plugin));
        std::this_thread::sleep_for(HB_X11_ViewMan::kFirstTickDelay + std::chrono::milliseconds(50));
        settle();
        viewMan = rig->object()->getViewInterface()->getViewMan();
        ASSERT_NE(viewMan, nullptr);
    }
    void TearDown() override
    {
        if (gui && rig) gui->destroy(rig->plugin);
        rig.reset(); // the plug-in goes before the entry
        claptest::ProductScreenTest::TearDown();
    }
    // Host timer ticks over a little more than the editor's animations last (200 ms).
    void settle()
    {
        for (int tick = 0; tick < 16; ++tick)
        {
            screen.host.sync();
            rig->ext<clap_plugin_timer_support>(CLAP_EXT_TIMER_SUPPORT)->on_timer(rig->plugin, 7);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    }
    HB_ViewControl* find(const char* name) const
    {
        return dynamic_cast<HB_ViewControl*>(HB_GuiObject::findByName(viewMan->getRootControl(), name));
    }
    // The item names of a rack's members, in their order.
    std::vector<std::string> members(const char* rackName) const
    {
        std::vector<std::string> names;
        if (auto* rack = dynamic_cast<HB_View_StackedRack*>(find(rackName)))
            for (HB_ViewControl* member : rack->getMembers())
                names.emplace_back(rack->extractItemName(member->getName()));
        return names;
    }

    x11test::HostRig screen{1200, 600};
    std::unique_ptr<claptest::ProductRig> rig;
    const clap_plugin_gui* gui = nullptr;
    HB_ViewMan* viewMan = nullptr;
};

} // namespace

// The opening voice grid holds Osc1 alone; the modulator rack shows what the opening patch's
// matrix slots select (slot 1 Envelope 2, slot 12 LFO 1), named as the slots' displays name them
// (the engine's modulation menu: the selectors have no value texts of their own).
TEST_F(ProductWalk, TheOpeningRacksShowTheGridsModuleAndTheSourcesTheMatrixSelects)
{
    EXPECT_EQ(members("VoiceRack"), (std::vector<std::string>{"Osc1"}));
    EXPECT_EQ(members("ModRack"), (std::vector<std::string>{"LFO 1", "Envelope 2"}));
    for (const char* panel : {"Osc1", "Mod LFO 1", "Mod Envelope 2"})
    {
        const HB_ViewControl* control = find(panel);
        ASSERT_NE(control, nullptr) << panel;
        EXPECT_TRUE(control->isVisible(true)) << panel;
    }
}

/*
 * Builds the context menu of a control from the parameters on its ports, and checks both the items
 * and what choosing them does. ContextRig supplies parameters of several kinds and a control to
 * connect them to. Menus are checked in two forms: as an HB_Menu::Menu tree, and as native
 * entries, which are set up with getMainMenu() and given back with releaseMenu(). A chosen entry
 * then changes parameter flags, the MIDI learn target or a stored preference.
 */
#include "Core/HB_ViewControl.h"

#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/HB_Menu.h"
#include "ViewMan/HB_ViewMan.h"

#include <gtest/gtest.h>

using viewcoretest::floatParameter;
using viewcoretest::TableBridge;
using viewcoretest::TestControl;

namespace
{

// Lists one level of the menu, without going into submenus. An item with no title reads "-", which
// is how separators show in the expected lists.
std::vector<std::string> contextTitles(const HB_Menu::Menu& menu)
{
    std::vector<std::string> titles;
    for (const auto& item : menu.getItems())
        titles.push_back(item->getTitle().empty() ? "-" : item->getTitle());
    return titles;
}

struct ContextRig
{
    ContextRig()
    {
        cut = bridge.add(floatParameter("Cut", 0.f, 10.f), 1, 1.f);
        res = bridge.add(floatParameter("Res", 0.f, 1.f), 1, 0.f);
        meter = bridge.add(HB_parameter("Lvl", "Level", k_meter, kUnitGeneric, 0.f, 1.f, 0.f), 1, 0.f);
        midiC = bridge.add(HB_parameter("MidiC", "MidiC", k_complex, kUnitGeneric, 0.f, 8.f, 0.f), 0, 0.f);
        message = bridge.add(HB_parameter("iMSG", "iMSG", k_complex, kUnitGeneric, 0.f, 1024.f, 0.f), 2, 0.f);
        viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        control = new TestControl(viewMan.get());
        viewMan->addTopControl(control, false);
    }
    const HB_parameter* info(int32_t i) { return bridge.getParamInfo(i, false); }
    // Connects the parameters to ports 0, 1 and so on. Connections stay on the control after the
    // call, so each expected list is checked on a new rig.
    std::vector<std::string> menuFor(std::initializer_list<int32_t> parameters)
    {
        int port = 0;
        for (int32_t p : parameters)
            control->connectParameterPort(port++, info(p));
        HB_Menu::Menu menu(viewMan.get(), 0);
        control->addParameterMenuItems(&menu);
        return contextTitles(menu);
    }

    // The constructor above puts iMSG in module 2, so "iCom" must be in the table before that body
    // runs. As a member, bridge is complete by then.
    struct Bridge : TableBridge
    {
        Bridge() { addModule("iCom"); }
    } bridge;
    int32_t cut, res, meter, midiC, message;
    std::unique_ptr<HB_ViewMan> viewMan;
    TestControl* control; // owned by the view manager
};

TEST(HB_ViewControlMenus, TheStandardItemsFollowThePortParameters)
{
    {
        ContextRig rig;
        EXPECT_TRUE(rig.menuFor({}).empty());
    }
    {
        ContextRig rig; // meter only: nothing to lock or learn
        rig.control->connectParameterPort(TestControl::kMeter, rig.info(rig.meter));
        HB_Menu::Menu menu(rig.viewMan.get(), 0);
        rig.control->addParameterMenuItems(&menu);
        EXPECT_EQ(menu.getNumItems(), 0);
    }
    {
        ContextRig rig;
        EXPECT_EQ(rig.menuFor({rig.cut}), (std::vector<std::string>{"Lock", "-", "MidiLearn", "MidiUnLearn",
                                                                    "-", "MouseWheel is rastered"}));
    }
    {
        // Two parameters give the same top-level titles as one; the difference is inside
        // MidiLearn, which becomes a submenu.
        ContextRig rig;
        EXPECT_EQ(rig.menuFor({rig.cut, rig.res}),
                  (std::vector<std::string>{"Lock", "-", "MidiLearn", "MidiUnLearn", "-",
                                            "MouseWheel is rastered"}));
    }
    {
        ContextRig rig;
        // A child control with this name takes the learn items and the wheel item away and leaves
        // Lock.
        auto* pane = new TestControl(rig.viewMan.get());
        pane->setName("MidiLearnPane");
        rig.control->addChildControl(pane);
        EXPECT_EQ(rig.menuFor({rig.cut}), std::vector<std::string>{"Lock"});
    }
}

TEST(HB_ViewControlMenus, SeveralLearnableParametersGetSubmenusOfLongNames)
{
    ContextRig rig;
    rig.control->connectParameterPort(0, rig.info(rig.cut));
    rig.control->connectParameterPort(1, rig.info(rig.res));
    HB_Menu::Menu menu(rig.viewMan.get(), 0);
    rig.control->addParameterMenuItems(&menu);
    auto it = std::next(menu.getItems().begin(), 2);
    auto* learn = dynamic_cast<HB_Menu::Menu*>(it->get());
    ASSERT_NE(learn, nullptr);
    EXPECT_EQ(contextTitles(*learn), (std::vector<std::string>{"Cut", "Res"}));
}

TEST(HB_ViewControlMenus, ChoosingLockedUnlocksEveryLockableParameter)
{
    ContextRig rig;
    rig.control->connectParameterPort(0, rig.info(rig.cut));
    rig.control->connectParameterPort(1, rig.info(rig.res));
    // One locked parameter out of two is enough for the title "Locked", and choosing it unlocks
    // rather than locking the other one.
    rig.bridge.lockParameter(rig.info(rig.cut), true);
    rig.viewMan->getMainMenu(rig.control, {}, 0);
    rig.control->addParameterMenus(0);
    // Native entries count from 1; the same number goes to handleMenuResult() below as the choice.
    const HB_NativeMenuEntry* lock = rig.viewMan->getNativeMenuEntry(1);
    ASSERT_NE(lock, nullptr);
    EXPECT_STREQ(lock->title, "Locked");
    EXPECT_EQ(lock->flags & 0x60000u, 0x60000u);
    EXPECT_TRUE(rig.viewMan->handleMenuResult(rig.control, {}, 0, 1, lock));
    EXPECT_EQ(rig.info(rig.cut)->flags & kParamFlagLocked, 0u);
    EXPECT_EQ(rig.info(rig.res)->flags & kParamFlagLocked, 0u);
    rig.viewMan->releaseMenu();
    // a dismissed context menu is handled and changes nothing
    EXPECT_EQ(rig.control->handleMenuPerformed({}, 0, false, nullptr), 1);
    // The same entry with 5 as the second argument isn't taken: 0 means not handled.
    EXPECT_EQ(rig.control->handleMenuPerformed({}, 5, true, lock), 0);
}

TEST(HB_ViewControlMenus, LearnItemsReachTheViewManager)
{
    ContextRig rig;
    rig.control->connectParameterPort(0, rig.info(rig.cut));
    rig.viewMan->getMainMenu(rig.control, {}, 0);
    rig.control->addMidiLearnNativeItems(0);
    // One parameter gives plain learn and unlearn entries, numbered 1 and 2. Learn stores the
    // parameter's index as the target, and unlearn puts back -1, which is no target.
    ASSERT_EQ(rig.viewMan->getNativeMenuCount(), 2);
    const HB_NativeMenuEntry* learn = rig.viewMan->getNativeMenuEntry(1);
    EXPECT_EQ(learn->id, HB_ViewControl::kCommandMidiLearn);
    EXPECT_EQ(rig.control->handleMenuPerformed({}, 0, true, learn), 1);
    EXPECT_EQ(rig.viewMan->getMidiLearnTarget(), rig.cut);
    EXPECT_EQ(rig.control->handleMenuPerformed({}, 0, true, rig.viewMan->getNativeMenuEntry(2)), 1);
    EXPECT_EQ(rig.viewMan->getMidiLearnTarget(), -1);
    rig.viewMan->releaseMenu();
}

// The stored text must equal "YES" to the letter. "YES " with a trailing space reads as off, so
// the item is unchecked and choosing it writes "YES"; from "YES" it writes "NO".
TEST(HB_ViewControlMenus, TheWheelItemReadsExactlyYes)
{
    for (const char* stored : {"YES", "YES ", "NO"})
    {
        ContextRig rig;
        rig.viewMan->setPreference("All", "MouseWheel Raster", stored, 0, 0, false);
        rig.control->connectParameterPort(0, rig.info(rig.cut));
        HB_Menu::Menu menu(rig.viewMan.get(), 0);
        rig.control->addParameterMenuItems(&menu);
        auto* wheel = dynamic_cast<HB_Menu::Action*>(menu.getItems().back().get());
        ASSERT_NE(wheel, nullptr);
        const bool rastered = std::string(stored) == "YES";
        EXPECT_EQ((wheel->getFlags() & HB_Menu::Action::kChecked) != 0, rastered) << stored;
        rig.viewMan->getMainMenu(nullptr, {}, 0);
        int counter = 0;
        menu.addItemsToNativeMenu(rig.viewMan.get(), 0, HB_ViewMan::kMenuTag, counter);
        menu.perform(wheel->getId());
        EXPECT_STREQ(rig.viewMan->getPreference("All", "MouseWheel Raster", 0), rastered ? "NO" : "YES")
            << stored;
        rig.viewMan->releaseMenu();
    }
}

} // namespace

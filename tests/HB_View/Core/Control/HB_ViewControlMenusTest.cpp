/*
 * Builds a control's menus from the parameters, converters and graphics it is given, then checks
 * both the items and what choosing them does. ContextRig supplies a bridge with a few parameters,
 * a view manager and one top control, and the tests connect the control's ports before asking for
 * a menu. Some tests read an HB_Menu tree directly, others read the view manager's native entries,
 * which are added between getMainMenu and releaseMenu and numbered from 1. Choices go back either
 * through the control's handleMenuPerformed or through the menu's perform, which needs a native
 * layout first. Ports stay connected, so separate cases use separate rigs.
 */
#include "Core/Control/HB_ViewControl.h"

#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "Drawing/HB_Graphic.h"
#include "Model/HB_ValueToString.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Menus/HB_ViewManMenuTable.h"
#include "ViewMan/Core/HB_ViewManMidiLearn.h"
#include "ViewMan/Skin/HB_GraphicPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <strings.h>
#include <tuple>

using viewcoretest::floatParameter;
using viewcoretest::TableBridge;
using viewcoretest::TestControl;

namespace
{

// An item without a title comes out as "-", which is how separators appear in the expected lists.
// Submenus give their own title and are not entered, so a submenu and a plain action look alike
// here.
std::vector<std::string> contextTitles(const HB_Menu::Menu& menu)
{
    std::vector<std::string> titles;
    for (const auto& item : menu.getItems())
        titles.push_back(item->getTitle().empty() ? "-" : item->getTitle());
    return titles;
}

// Member order matters: the view manager holds a pointer to the bridge, and being declared later
// it is destroyed first.
struct ContextRig
{
    // The parameters are in the bridge before the view manager is created on it; the numbers that
    // add returns are kept for info().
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
    // Ports are filled in list order from 0, so {cut, res} puts cut on port 0 and res on port 1.
    // The menu dies on return, so its titles are handed back as copies. An empty list connects
    // nothing and asks for the menu of a bare control.
    std::vector<std::string> menuFor(std::initializer_list<int32_t> parameters)
    {
        int port = 0;
        for (int32_t p : parameters)
            control->connectParameterPort(port++, info(p));
        HB_Menu::Menu menu(viewMan.get(), 0);
        control->addParameterMenuItems(&menu);
        return contextTitles(menu);
    }

    struct Bridge : TableBridge
    {
        // Runs while the rig's members are being set up, so the module exists before the rig's
        // constructor body adds the first parameter.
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
        // Connected by hand, because menuFor starts at port 0 and could not reach the meter port
        // on its own.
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
        ContextRig rig;
        // The titles equal those for one parameter, though with two the learn item is a submenu;
        // the titles alone cannot tell, so the next test looks inside.
        EXPECT_EQ(rig.menuFor({rig.cut, rig.res}),
                  (std::vector<std::string>{"Lock", "-", "MidiLearn", "MidiUnLearn", "-",
                                            "MouseWheel is rastered"}));
    }
    {
        ContextRig rig;
        auto* pane = new TestControl(rig.viewMan.get());
        // A child with this name takes away the learn items, and the wheel item and the separators
        // go with them, leaving Lock alone.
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
    // Skips "Lock" and the separator, so position 2 is the MidiLearn item. If it were a plain
    // action, the cast would give null and the assertion would end the test.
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
    // Only cut is locked, which shows that one locked parameter of two is enough for the title
    // "Locked".
    rig.bridge.lockParameter(rig.info(rig.cut), true);
    rig.viewMan->getMainMenu(rig.control, {}, 0);
    rig.control->addParameterMenus(0);
    const HB_NativeMenuEntry* lock = rig.viewMan->getNativeMenuEntry(1);
    ASSERT_NE(lock, nullptr);
    EXPECT_STREQ(lock->title, "Locked");
    EXPECT_EQ(lock->flags & 0x60000u, 0x60000u);
    // The entry goes in through the view manager, which has to pass it on to the control. It has
    // to be handled before releaseMenu ends the menu it came from.
    EXPECT_TRUE(rig.viewMan->handleMenuResult(rig.control, {}, 0, 1, lock));
    EXPECT_EQ(rig.info(rig.cut)->flags & kParamFlagLocked, 0u);
    // res was never locked; checking it shows that the choice unlocks all rather than flipping
    // each parameter, which would have locked this one.
    EXPECT_EQ(rig.info(rig.res)->flags & kParamFlagLocked, 0u);
    rig.viewMan->releaseMenu();
    // a dismissed context menu is handled and changes nothing
    EXPECT_EQ(rig.control->handleMenuPerformed({}, 0, false, nullptr), 1);
    EXPECT_EQ(rig.control->handleMenuPerformed({}, 5, true, lock), 0);
}

TEST(HB_ViewControlMenus, LearnItemsReachTheViewManager)
{
    ContextRig rig;
    rig.control->connectParameterPort(0, rig.info(rig.cut));
    rig.viewMan->getMainMenu(rig.control, {}, 0);
    rig.control->addMidiLearnNativeItems(0);
    // Two entries are expected: 1 is learn and 2 is unlearn, used in that order below.
    ASSERT_EQ(rig.viewMan->getNativeMenuCount(), 2);
    const HB_NativeMenuEntry* learn = rig.viewMan->getNativeMenuEntry(1);
    EXPECT_EQ(learn->id, HB_ViewControl::kCommandMidiLearn);
    EXPECT_EQ(rig.control->handleMenuPerformed({}, 0, true, learn), 1);
    // The target is the parameter's number in the bridge; choosing unlearn afterwards sets it back
    // to -1, which stands for no target.
    EXPECT_EQ(rig.viewMan->getMidiLearn().getMidiLearnTarget(), rig.cut);
    EXPECT_EQ(rig.control->handleMenuPerformed({}, 0, true, rig.viewMan->getNativeMenuEntry(2)), 1);
    EXPECT_EQ(rig.viewMan->getMidiLearn().getMidiLearnTarget(), -1);
    rig.viewMan->releaseMenu();
}

TEST(HB_ViewControlMenus, TheWheelItemReadsExactlyYes)
{
    // The value with a trailing blank is the edge case: it must count as off, so its item is
    // unchecked and choosing it writes "YES", just as for "NO".
    for (const char* stored : {"YES", "YES ", "NO"})
    {
        ContextRig rig;
        rig.viewMan->setPreference("All", "MouseWheel Raster", stored, 0, 0, false);
        rig.control->connectParameterPort(0, rig.info(rig.cut));
        HB_Menu::Menu menu(rig.viewMan.get(), 0);
        rig.control->addParameterMenuItems(&menu);
        // The wheel item closes the menu, so back() finds it; the menu keeps ownership and must
        // outlive this pointer.
        auto* wheel = dynamic_cast<HB_Menu::Action*>(menu.getItems().back().get());
        ASSERT_NE(wheel, nullptr);
        const bool rastered = std::string(stored) == "YES";
        EXPECT_EQ((wheel->getFlags() & HB_Menu::Action::kChecked) != 0, rastered) << stored;
        rig.viewMan->getMainMenu(nullptr, {}, 0);
        int counter = 0;
        menu.addItemsToNativeMenu(rig.viewMan.get(), 0, HB_ViewManMenuTable::kMenuTag, counter);
        menu.perform(wheel->getId());
        // The choice flips the state that was shown: a checked item stores "NO" and an unchecked
        // one stores "YES".
        EXPECT_STREQ(rig.viewMan->getPreference("All", "MouseWheel Raster", 0), rastered ? "NO" : "YES")
            << stored;
        rig.viewMan->releaseMenu();
    }
}

// Actions get their ids when the menu is laid out as a native menu.
void performChoice(ContextRig& rig, HB_Menu::Menu& menu, HB_Menu::Action* action)
{
    // The action must belong to menu or to one of its submenus, as perform finds it by id. The id
    // is read after this call's own layout, and the native menu is released at the end, so a test
    // can make several choices in a row.
    rig.viewMan->getMainMenu(nullptr, {}, 0);
    int counter = 0;
    menu.addItemsToNativeMenu(rig.viewMan.get(), 0, HB_ViewManMenuTable::kMenuTag, counter);
    menu.perform(action->getId());
    rig.viewMan->releaseMenu();
}

TEST(HB_ViewControlMenus, TheNativeMenuEndsWithTheWheelItem)
{
    for (const char* stored : {"YES", "NO"})
    {
        ContextRig rig;
        rig.viewMan->setPreference("All", "MouseWheel Raster", stored, 0, 0, false);
        rig.control->connectParameterPort(0, rig.info(rig.cut));
        rig.viewMan->getMainMenu(rig.control, {}, 0);
        rig.control->addParameterMenus(0);
        // Entries count from 1, so the count itself is the number of the last entry.
        const HB_NativeMenuEntry* wheel = rig.viewMan->getNativeMenuEntry(rig.viewMan->getNativeMenuCount());
        ASSERT_NE(wheel, nullptr);
        EXPECT_STREQ(wheel->title, "MouseWheel is rastered");
        EXPECT_EQ(wheel->id, 0x10022);
        const bool rastered = std::string(stored) == "YES";
        // The bits under this mask show the state: 0x60000 while the preference is "YES", 0x20000
        // while it is "NO".
        EXPECT_EQ(wheel->flags & 0x60000u, rastered ? 0x60000u : 0x20000u);
        // A result of 0 does not mean that nothing happened: the preference is flipped all the
        // same. The learn items, by contrast, return 1.
        EXPECT_EQ(rig.control->handleMenuPerformed({}, 0, true, wheel), 0);
        EXPECT_STREQ(rig.viewMan->getPreference("All", "MouseWheel Raster", 0), rastered ? "NO" : "YES");
        rig.viewMan->releaseMenu();
    }
    ContextRig rig; // a meter only: no items at all
    rig.control->connectParameterPort(TestControl::kMeter, rig.info(rig.meter));
    rig.viewMan->getMainMenu(rig.control, {}, 0);
    rig.control->addParameterMenus(0);
    EXPECT_EQ(rig.viewMan->getNativeMenuCount(), 0);
    rig.viewMan->releaseMenu();
}

TEST(HB_ViewControlMenus, ValueToStringChoosesPortZerosConverter)
{
    ContextRig rig;
    rig.viewMan->registerValueToString(new HB_ValueToString::Converter());
    rig.viewMan->registerValueToString(new HB_ValueToString::RatioConverter());
    rig.control->connectParameterPort(0, rig.info(rig.cut));

    rig.viewMan->getMainMenu(rig.control, {}, 0);
    // Returns the number of the new submenu, which must be above 0. The two command ids differ:
    // "None" carries the 0x10011 passed in here, and the converters carry 0x10010, one less.
    const int32_t sub = rig.control->buildValueToStringMenu(0, "Format", 0x10011);
    ASSERT_GT(sub, 0);
    std::vector<std::tuple<std::string, int32_t, uint32_t>> native;
    // Entry 1 is the "Format" submenu itself, so its contents start at 2.
    for (int32_t n = 2; n <= rig.viewMan->getNativeMenuCount(); ++n)
    {
        const HB_NativeMenuEntry* e = rig.viewMan->getNativeMenuEntry(n);
        native.emplace_back(e->title, e->id, e->flags & 0x160000u);
    }
    // No converter has been chosen yet, so "None" has the extra bit 0x40000 that marks the current
    // choice, and the two converters lack it.
    EXPECT_EQ(native, (std::vector<std::tuple<std::string, int32_t, uint32_t>>{
                          {"None", 0x10011, 0x160000u}, {"generic", 0x10010, 0x120000u}, {"ratio", 0x10010, 0x120000u}}));
    rig.viewMan->releaseMenu();

    HB_Menu::Menu menu(rig.viewMan.get(), 0);
    // The edit menu offers the same converters as the native one but has no "None" item.
    rig.control->addValueToStringEditMenu(&menu);
    auto* choices = dynamic_cast<HB_Menu::Menu*>(menu.getItems().front().get());
    ASSERT_NE(choices, nullptr);
    EXPECT_EQ(choices->getTitle(), "Value To String");
    EXPECT_EQ(contextTitles(*choices), (std::vector<std::string>{"generic", "ratio"}));
    auto* generic = dynamic_cast<HB_Menu::Action*>(choices->getItems().front().get());
    auto* ratio = dynamic_cast<HB_Menu::Action*>(choices->getItems().back().get());
    EXPECT_NE(generic->getFlags() & HB_Menu::Action::kChecked, 0u); // generic until another is chosen
    EXPECT_EQ(ratio->getFlags() & HB_Menu::Action::kChecked, 0u);
    // ratio sits in a submenu while the parent menu is laid out and performed, so this also covers
    // finding an id one level down.
    performChoice(rig, menu, ratio);
    ASSERT_NE(rig.control->getPort(0)->converter, nullptr);
    EXPECT_EQ(rig.control->getPort(0)->converter->getName(), "ratio");
}

// A graphic that paints nothing; its name, path and listed flag are all that the graphics menu is
// tested on.
class MenusTestGraphic : public HB_Graphic
{
  public:
    MenusTestGraphic(HB_ViewMan* viewMan, const char* name, int path, bool listed) : HB_Graphic(viewMan, 0)
    {
        setName(name);
        setPathIndex(path);
        // The first flag decides whether the graphic is offered in the menu; "Hidden" is the one
        // that passes false.
        setSelectionFlags(listed, false, false);
    }
    void draw(HB_Context*, const HB_Rect&, HB_Colour*, HB_Colour*, float, float, float) override {}
};

TEST(HB_ViewControlMenus, TheGraphicsMenuGroupsListedGraphicsByPath)
{
    ContextRig rig;
    // Has one graphic slot, so slot 0 exists for setGraphic and for the check mark in the menu.
    struct Pictured : TestControl
    {
        explicit Pictured(HB_ViewMan* viewMan) : TestControl(viewMan)
        {
            // Static, so the array outlives the constructor whether or not setup keeps the
            // pointer.
            static const HB_Name32 slots[] = {{"Picture"}};
            setup(0, 0, nullptr, 0, nullptr, 0, nullptr, 1, slots, false);
        }
    };
    auto* control = new Pictured(rig.viewMan.get());
    rig.control->addChildControl(control);
    const int controls = HB_GraphicPaths::find("Controls"), panes = HB_GraphicPaths::find("Panes");
    // Added before alpha and written with a capital, so neither the order of adding nor a plain
    // byte comparison, where 'Z' sorts before 'a', would give the expected alpha, Zeta.
    auto* zeta = new MenusTestGraphic(rig.viewMan.get(), "Zeta", controls, true);
    auto* alpha = new MenusTestGraphic(rig.viewMan.get(), "alpha", controls, true);
    // The casts give the elements one common type, without which the braced list could not be
    // looped over.
    for (HB_Graphic* g : {static_cast<HB_Graphic*>(zeta), static_cast<HB_Graphic*>(alpha),
                          static_cast<HB_Graphic*>(new MenusTestGraphic(rig.viewMan.get(), "Back", panes, true)),
                          static_cast<HB_Graphic*>(new MenusTestGraphic(rig.viewMan.get(), "Loose", 0, true)),
                          static_cast<HB_Graphic*>(new MenusTestGraphic(rig.viewMan.get(), "Hidden", controls, false))})
        rig.viewMan->addGraphic(g);
    // Puts alpha in use, so its item must be checked while Zeta and "none" are not.
    control->setGraphic(alpha, 0);

    std::vector<HB_Graphic*> chosen;
    HB_Menu::Menu menu(rig.viewMan.get(), 0);
    // Both callbacks append to one list, so the test records which graphic was chosen but not
    // which callback ran. They hold chosen by reference, so it is declared before the menu and
    // outlives it.
    control->addGraphicsMenu(
        &menu, [&](HB_Graphic* g) { chosen.push_back(g); }, [&](HB_Graphic* g) { chosen.push_back(g); }, true);
    const auto titles = contextTitles(menu);
    ASSERT_EQ(titles.size(), static_cast<size_t>(HB_GraphicPaths::kCount)); // "none" and one per group
    EXPECT_EQ(titles[0], "none");
    // Starts after "none", which stays first whatever the order of the group titles.
    EXPECT_TRUE(std::is_sorted(titles.begin() + 1, titles.end(),
                               [](const std::string& a, const std::string& b)
                               { return strcasecmp(a.c_str(), b.c_str()) < 0; }));
    HB_Menu::Menu* controlsMenu = nullptr;
    HB_Menu::Menu* panesMenu = nullptr;
    for (const auto& item : menu.getItems())
    {
        if (item->getTitle() == "Controls") controlsMenu = dynamic_cast<HB_Menu::Menu*>(item.get());
        if (item->getTitle() == "Panes") panesMenu = dynamic_cast<HB_Menu::Menu*>(item.get());
    }
    ASSERT_NE(controlsMenu, nullptr);
    ASSERT_NE(panesMenu, nullptr);
    EXPECT_EQ(contextTitles(*controlsMenu), (std::vector<std::string>{"alpha", "Zeta"})); // no unlisted one
    // "Loose", at path 0, must turn up neither here nor under Controls.
    EXPECT_EQ(contextTitles(*panesMenu), std::vector<std::string>{"Back"});
    auto* alphaItem = dynamic_cast<HB_Menu::Action*>(controlsMenu->getItems().front().get());
    auto* zetaItem = dynamic_cast<HB_Menu::Action*>(controlsMenu->getItems().back().get());
    EXPECT_NE(alphaItem->getFlags() & HB_Menu::Action::kChecked, 0u);
    EXPECT_EQ(zetaItem->getFlags() & HB_Menu::Action::kChecked, 0u);
    auto* none = dynamic_cast<HB_Menu::Action*>(menu.getItems().front().get());
    EXPECT_EQ(none->getFlags() & HB_Menu::Action::kChecked, 0u);
    performChoice(rig, menu, zetaItem);
    performChoice(rig, menu, none);
    // The two choices arrive in order, and "none" is reported as a null graphic, so a callback has
    // to accept null.
    EXPECT_EQ(chosen, (std::vector<HB_Graphic*>{zeta, nullptr}));
}

} // namespace

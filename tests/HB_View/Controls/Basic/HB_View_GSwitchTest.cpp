/*
 * Opens the menu of a GSwitch control in an 800 x 600 window and checks its groups: skins, window
 * sizes, text antialiasing and gamma. switchRig builds the window with a "GScale" parameter for
 * the switch to send to and a ScaleListener that hears the resulting messages. The tests click the
 * switch to open the menu, read or choose items by title, then look at the parameter, the
 * preference or the view manager. A choice is followed by a new click before the menu is read
 * again.
 */
#include "Controls/Basic/HB_View_GSwitch.h"

#include "Support/ViewTestRig.h"
#include "ViewMan/Skin/HB_SkinScripts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t kCheckedFlag = 0x40000;

// Hears the GUI scale's own message and the child-resize message it must not be taken for.
class ScaleListener : public viewcoretest::TestControl
{
  public:
    ScaleListener(HB_ViewMan* viewMan, const HB_Rect* bounds) : TestControl(viewMan, *bounds) {}
    const char* getTypeName() const override { return "ScaleListener"; }
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds) { return new ScaleListener(viewMan, bounds); }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override
    {
        // The value is the scale in percent, so a scale of 0.5 arrives as 50.
        if (message == HB_ViewMan::kMessageGUIScaleChanged) scales.push_back(value);
        if (message == kMessageChildBoundsChanged) ++resizes;
        TestControl::receiveMessage(sender, message, value, data);
    }
    static constexpr HB_AOMessage kMessageChildBoundsChanged = 76;
    std::vector<int32_t> scales;
    int resizes = 0;
};

// An 800 x 600 window with the switch and the core module's "GScale".
std::unique_ptr<ViewTestRig> switchRig()
{
    ViewTestRig::Options options;
    options.controlTypes.push_back(HB_ControlTypeInfo{"ScaleListener", 20, 20, 0, ScaleListener::create});
    options.parameters = [](RigBridge& bridge) {
        // The steps run from -5 to 10 with 0 as normal size, and each is worth 10%: -5 gives a
        // scale of 0.5 and 10 gives 2.
        bridge.add(HB_parameter("GScale", "GUI Scale", k_int, kUnitGeneric, -5.f, 10.f, 0.f), 0, 0.f);
    };
    return std::make_unique<ViewTestRig>("CONTROL type='GSwitch' name='G' parent='root' bounds='10 10 16 16'\n"
                                         "CONTROL type='ScaleListener' name='L' parent='root' bounds='40 10 20 20'\n", 800,
                                         600, options);
}

// The checked items' titles of the open menu.
std::vector<std::string> checkedItems(const HB_ViewMan& viewMan)
{
    std::vector<std::string> titles;
    // Menu entries are numbered from 1, so the count itself is the last valid number.
    for (int32_t n = 1; n <= viewMan.getNativeMenuCount(); ++n)
    {
        const HB_NativeMenuEntry* e = viewMan.getNativeMenuEntry(n);
        // An entry may lack a title, and a string can't be built from null, so such an entry is
        // passed over.
        if ((e->flags & kCheckedFlag) && e->title) titles.emplace_back(e->title);
    }
    return titles;
}

TEST(SkinSwitch, SizesListHalfToDoubleAndCheckTheCurrentScale)
{
    auto rig = switchRig();
    rig->click("G");
    const std::vector<std::string> items = rig->menuItems();
    // Stops the test here if the list is short, since item 15 is read below. Sizes from 50% to
    // 200% in steps of 10% make 16 items, with 100% at index 5.
    ASSERT_GE(items.size(), 16u);
    EXPECT_EQ(items[0], "50% - 400 x 300"); // no skins: no "make default" and no leading separator
    EXPECT_EQ(items[5], "100% - 800 x 600");
    EXPECT_EQ(items[15], "200% - 1600 x 1200");
    // The menu carries one check mark for the size, one for antialiasing and one for gamma, all in
    // the same list.
    EXPECT_EQ(checkedItems(rig->viewMan()), (std::vector<std::string>{"100% - 800 x 600", "Text Antialiasing", "neutral"}));
}

TEST(SkinSwitch, ChoosingASizeSendsTheScaleStepAndScales)
{
    struct Case
    {
        const char* title;
        float sent, scale;
    };
    for (const Case& c : {Case{"200% - 1600 x 1200", 10.f, 2.f}, Case{"50% - 400 x 300", -5.f, 0.5f}})
    {
        // Needs a new rig per case: the titles hold sizes worked out from the 800 x 600 window,
        // and the listener must start with no messages.
        auto rig = switchRig();
        rig->click("G");
        ASSERT_TRUE(rig->chooseMenu(c.title));
        EXPECT_EQ(rig->lastSent("GScale"), c.sent) << c.title;
        EXPECT_FLOAT_EQ(rig->viewMan().getGUIScale(), c.scale) << c.title;
        auto* listener = rig->controlAs<ScaleListener>("L");
        ASSERT_NE(listener, nullptr);
        // Exactly one scale message is expected, 200 or 50, and no child-resize message beside it.
        EXPECT_EQ(listener->scales, std::vector<int32_t>{static_cast<int32_t>(c.scale * 100)});
        EXPECT_EQ(listener->resizes, 0);
    }
}

TEST(SkinSwitch, AntialiasingUnsetCountsAsOnAndToggles)
{
    auto rig = switchRig();
    rig->click("G");
    ASSERT_TRUE(rig->chooseMenu("Text Antialiasing"));
    // The preference was never stored before, yet the item began as checked, so the first choice
    // turns it off and stores "NO".
    EXPECT_EQ(rig->viewMan().getPreferenceOrDefault("AllViews", "Text Antialiasing", 0, "", 0), "NO");
    rig->click("G");
    EXPECT_EQ(checkedItems(rig->viewMan()), (std::vector<std::string>{"100% - 800 x 600", "neutral"}));
    ASSERT_TRUE(rig->chooseMenu("Text Antialiasing"));
    EXPECT_EQ(rig->viewMan().getPreferenceOrDefault("AllViews", "Text Antialiasing", 0, "", 0), "YES");
}

TEST(SkinSwitch, GammaListsFiveEntriesAndChecksTheCurrentOne)
{
    auto rig = switchRig();
    // Gamma values follow the order of the submenu counted from 0: 2 is "neutral" and 3 is "dark".
    rig->viewMan().setGraphicsGamma(2);
    rig->click("G");
    EXPECT_EQ(rig->menuItems("Gamma"), (std::vector<std::string>{"brighter", "bright", "neutral", "dark", "darker"}));
    const std::vector<std::string> checked = checkedItems(rig->viewMan());
    EXPECT_NE(std::find(checked.begin(), checked.end(), "neutral"), checked.end());
    ASSERT_TRUE(rig->chooseMenu("dark", "Gamma"));
    EXPECT_EQ(rig->viewMan().getGraphicsGamma(), 3);
}

TEST(SkinSwitch, SkinsComeFirstAndPosition999IsNeverOffered)
{
    auto rig = switchRig();
    // 1001 scripts fill positions 0 to 1000, so the list reaches past 999 and the gap at that one
    // position can be seen, with skin998 still offered.
    for (int i = 0; i < 1001; ++i)
    {
        const std::string number = std::to_string(i);
        rig->viewMan().getSkin().getScripts().addScript("Skin" + number + ".txt", "skin" + number, 0, 0);
    }
    rig->click("G");
    const std::vector<std::string> items = rig->menuItems();
    EXPECT_EQ(items.front(), "skin0");
    EXPECT_EQ(std::count(items.begin(), items.end(), "skin998"), 1);
    EXPECT_EQ(std::count(items.begin(), items.end(), "skin999"), 0) << "its id is that of \"make default\"";
    EXPECT_EQ(std::count(items.begin(), items.end(), "make default"), 1);
    ASSERT_TRUE(rig->chooseMenu("skin3"));
    rig->click("G");
    ASSERT_TRUE(rig->chooseMenu("make default")); // reaches the view manager, which reports its own failure
}

} // namespace

/*
 * Opens the context and edit menus of panes, picks entries by title and checks what follows:
 * parameters sent, GUI scale, theme request or log line. Further tests call the static helpers
 * that rename and round child controls, and record the messages a pane sends when it is clicked.
 * The menu tests set up parameters, scripts or edit mode before opening the menu, because the
 * entries depend on them.
 */
#include "Controls/Racks/HB_View_Pane.h"

#include "Controls/Modulation/ModulationTestRig.h"
#include "Support/NativeMenuRig.h"
#include "Support/ViewTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Skin/HB_SkinScripts.h"
#include "ViewMan/Tick/HB_TickRequests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{

ViewTestRig::Options scaleParameters()
{
    // The size entries send their choice through these two parameters. GScale counts from 0 for
    // 100%, so 120% is sent as 2, and GScSet is sent as 1 along with it.
    ViewTestRig::Options o;
    o.parameters = [](RigBridge& b)
    {
        b.add(HB_parameter("GScale", "GScale", k_int, kUnitGeneric, -5.f, 10.f, 0.f), 0, 0.f);
        b.add(HB_parameter("GScSet", "GScSet", k_int, kUnitGeneric, 0.f, 1.f, 0.f), 0, 0.f);
    };
    return o;
}

bool has(const std::vector<std::string>& items, const std::string& title)
{
    // Titles must match in full: "100%" alone would not find "100% - 800 x 600".
    return std::find(items.begin(), items.end(), title) != items.end();
}

void openContextMenu(ViewTestRig& rig, const char* name)
{
    // The event goes straight to the named control with the context modifier, and the menu stays
    // open for menuItems and chooseMenu.
    const vecT<float> p = rig.centerOf(name);
    rig.control(name)->mouseDown(&p, HB_ViewControl::kModifierContext);
}

} // namespace

TEST(HB_View_PaneMenus, TheContextMenuOffersEveryGuiSize)
{
    ViewTestRig rig("CONTROL type='Pane' name='Panel' parent='root' bounds='0 0 200 200'\n", 800, 600,
                    scaleParameters());
    openContextMenu(rig, "Panel");
    const std::vector<std::string> items = rig.menuItems();
    EXPECT_TRUE(has(items, "150% - 1200 x 900"));
    EXPECT_TRUE(has(items, "50% - 400 x 300"));
    const int32_t current = nativemenurig::findEntry(rig.viewMan(), "100% - 800 x 600", nullptr);
    // Zero means that no entry was found, so the flags can be read only after this check.
    ASSERT_NE(current, 0);
    EXPECT_NE(rig.viewMan().getNativeMenuEntry(current)->flags & kNativeMenuChecked, 0u);
    EXPECT_TRUE(has(items, "Text Antialiasing"));
    EXPECT_TRUE(has(rig.menuItems("Gamma"), "neutral"));

    ASSERT_TRUE(rig.chooseMenu("120% - 960 x 720"));
    EXPECT_EQ(rig.lastSent("GScale"), 2.f);
    EXPECT_EQ(rig.lastSent("GScSet"), 1.f);
    EXPECT_FLOAT_EQ(rig.viewMan().getGUIScale(), 1.2f);
}

TEST(HB_View_PaneMenus, ALearnPaneLeavesOutTheLookEntries)
{
    // The menu is opened on Panel; it is the mere presence of a control named MidiLearnPane that
    // removes the entries. The sizes stay, even without the scale parameters of the test before.
    ViewTestRig rig("CONTROL type='Pane' name='Panel' parent='root' bounds='0 0 200 200'\n"
                    "CONTROL type='Pane' name='MidiLearnPane' parent='root' bounds='200 0 20 20'\n",
                    800, 600);
    openContextMenu(rig, "Panel");
    const std::vector<std::string> items = rig.menuItems();
    EXPECT_TRUE(has(items, "100% - 800 x 600"));
    for (const char* absent : {"make default", "Text Antialiasing", "Gamma"}) EXPECT_FALSE(has(items, absent)) << absent;
}

TEST(HB_View_PaneMenus, ThemesComeFirstWhenThereAreTwoOrMore)
{
    const char skin[] = "CONTROL type='Pane' name='Panel' parent='root' bounds='0 0 200 200'\n";
    ViewTestRig rig(skin, 800, 600);
    HB_ViewMan& vm = rig.viewMan();
    vm.getSkin().getScripts().addScript("/skins/plain.txt", "Plain", 0, 0); // a skin, no theme
    vm.getSkin().getScripts().addScript("/themes/Dark", "Dark", 1, 0);
    openContextMenu(rig, "Panel");
    EXPECT_EQ(rig.menuItems().front(), "50% - 400 x 300") << "one theme alone is not offered";

    vm.getSkin().getScripts().addScript("/themes/Light", "Light", 2, 0);
    // The menu has to be opened again to pick up the second theme.
    openContextMenu(rig, "Panel");
    const std::vector<std::string> items = rig.menuItems();
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(items.begin(), items.begin() + 3),
              (std::vector<std::string>{"Dark", "Light", "make default"}));
    // Light is second among the offered themes but third in the script list, after Plain and Dark,
    // so the request must carry 2 and not the menu position 1.
    ASSERT_TRUE(rig.chooseMenu("Light"));
    EXPECT_EQ(vm.getTickRequests().getSelectedSkin(), 2) << "the script list's place of the theme, switched on the next tick";
}

TEST(HB_View_PaneMenus, InjectFileWithoutAnInjectScriptOnlyLogs)
{
    ViewTestRig rig("CONTROL type='Pane' name='Panel' parent='root' bounds='0 0 200 200'\n", 300, 300);
    rig.viewMan().setEditMode(true);
    auto* pane = rig.controlAs<HB_View_Pane>("Panel");
    pane->performEditMenu(rig.centerOf("Panel"), true);
    LogCapture log;
    ASSERT_TRUE(rig.chooseMenu("inject file"));
    EXPECT_TRUE(log.contains("ERROR(HB_ViewMan::injectSetup): could not load inject file."));
    EXPECT_EQ(pane->getFirstChild(), nullptr);
}

TEST(HB_View_PaneMenus, EnumerateAndIntegerizeChildren)
{
    ViewTestRig rig("CONTROL type='Pane' name='Osc' parent='root' bounds='0 0 200 200'\n"
                    "CONTROL type='Knob' name='first' parent='Osc' bounds='10.7 5.2 30.9 30.2'\n"
                    "CONTROL type='Label' name='second' parent='Osc' bounds='50 50 40.5 20.5'\n",
                    220, 220);
    // Both pointers are fetched before the renaming, as the old names no longer find the controls
    // afterwards.
    HB_ViewControl* knob = rig.control("first");
    HB_ViewControl* label = rig.control("second");
    int counter = 0;
    // Starts at the first child and goes on through its siblings, with the counter carried along
    // by reference. A new name is the prefix, two letters of the type and the counter: Osc, Kn, 0,
    // then Osc, La, 1.
    HB_View_Pane::enumerateChildren(HB_ViewControl::controlOf(rig.control("Osc")->getFirstChild()), "Osc", counter);
    EXPECT_STREQ(knob->getName(), "OscKn0");
    EXPECT_STREQ(label->getName(), "OscLa1");

    // Given the first child, this also reaches the label beside it. Values are cut, not rounded:
    // 10.7 becomes 10 and 30.9 becomes 30.
    HB_View_Pane::integerizeChildren(knob);
    const HB_Rect& k = knob->getBounds();
    EXPECT_EQ(k.x, 10.f);
    EXPECT_EQ(k.y, 5.f);
    EXPECT_EQ(k.w, 30.f);
    EXPECT_EQ(k.h, 30.f);
    EXPECT_EQ(label->getBounds().w, 40.f);
    EXPECT_EQ(label->getBounds().h, 20.f);
}

namespace
{

// Hears the selection messages a pane broadcasts to the controls.
class SelectionListener : public viewcoretest::TestControl
{
  public:
    using TestControl::TestControl;
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds)
    {
        return new SelectionListener(viewMan, *bounds);
    }
    const char* getTypeName() const override { return "SelectionListener"; }
    // Lets the base class handle the message, then notes it as text in order of arrival. Null data
    // is written as an empty name, since building a string from a null pointer is undefined.
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override
    {
        TestControl::receiveMessage(sender, message, value, data);
        if (message == HB_View_Pane::kMessageModuleSelected)
            heard.push_back("79 " + std::to_string(value) + " " + (data ? static_cast<const char*>(data) : ""));
        if (message == HB_View_Pane::kMessageSourceSelected) heard.push_back("29 " + std::to_string(value));
    }
    std::vector<std::string> heard;
};

} // namespace

TEST(HB_View_PaneMenus, APaneOfAModulationSourceSelectsThatSourceAlone)
{
    const std::string skin = "CONTROL type='SelectionListener' name='Ear' parent='root' bounds='300 0 10 10'\n"
                             "CONTROL type='Pane' name='LfoPanel' parent='root' bounds='0 0 200 100'\n";
    modtest::ModulationRig m(skin, 2, 400, 300, 1,
                             {HB_ControlTypeInfo{"SelectionListener", 10, 10, 0, SelectionListener::create}});
    const HB_View_Interface::ModulatorList* names = m.bridge.getModulatorList();
    ASSERT_NE(names, nullptr);
    std::vector<std::string> sources;
    // Skips index 0 and stops at the first empty name, so sources[j] is entry j + 1 of the
    // modulator list.
    for (size_t j = 1; j < names->size() && (*names)[j][0]; ++j) sources.emplace_back((*names)[j].data());
    ASSERT_GE(sources.size(), 2u);
    const std::string chosen = sources[1];
    m.rig->control("LfoPanel")->setProperty("Associated Module", 0, chosen.c_str());
    m.rig->click("LfoPanel");
    std::vector<std::string> expected;
    // The pane first deselects the other sources, then announces the chosen one by its list index,
    // 1 + 1 = 2, and last selects it by name. Comparing whole vectors checks this order and rules
    // out extra messages.
    for (size_t j = 0; j < sources.size(); ++j)
        if (j != 1) expected.push_back("79 0 " + sources[j]);
    expected.push_back("29 2");
    expected.push_back("79 1 " + chosen);
    EXPECT_EQ(m.rig->controlAs<SelectionListener>("Ear")->heard, expected);
}

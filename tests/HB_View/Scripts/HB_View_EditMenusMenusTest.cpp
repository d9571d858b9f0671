/*
 * Drives the pop-up menus of HB_View_EditMenus riders against a faked native menu. A test points a
 * rider at a colour slot, value list, parameter port or colour component, presses on it, then
 * reads the entries the menu recorded. A choice is made either by setting pendingChoice before the
 * press, or by calling choose() after it. In both cases releaseMenu() ends the round before the
 * next press. Results are read from the inspected control, the edited value, the colour or the
 * clipboard.
 */
#include "Scripts/HB_View_EditMenus.h"

#include "Exchange/HB_Clipboard.h"
#include "Scripts/HB_ColourTexts.h"
#include "InspectorTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_EditState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using inspectortest::InspectorRig;

namespace
{

// The bounds span x 300 to 364 and y 100 to 112, so the press at 310, 105 used throughout lands
// inside the rider. The rig places the control and hands back the same pointer.
HB_View_EditMenus* newMenuRider(InspectorRig& rig)
{
    const HB_Rect bounds{300.f, 100.f, 64.f, 12.f};
    return rig.add(new HB_View_EditMenus(rig.viewMan.get(), &bounds));
}

bool hasPath(const std::vector<std::string>& paths, const std::string& path)
{
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// Clearing first leaves a single text item, so a paste cannot pick up what an earlier round or a
// copy put there.
void putTextOnClipboard(HB_ViewMan& viewMan, const std::string& text)
{
    viewMan.getClipboard().clear();
    HB_Clipboard::Item item;
    item.addValue(text, HB_Clipboard::kText);
    viewMan.getClipboard().addItem(std::move(item));
}

} // namespace

TEST(HB_View_EditMenusMenus, TheColourMenuGroupsSortedListedColours)
{
    InspectorRig rig;
    for (const char* name : {"Knob Red", "knob blue", "Knob-Green", "Panel Grey", "defaultBackground",
                             "DefaultBackground", "WireC9"})
        rig.colour(name, 0x808080FF);
    rig.colour("Alpha One", 0x808080FF, false);
    rig.colour("Alpha Two", 0x808080FF, false);
    HB_Colour* hidden = rig.colour("Knob Hidden", 0x808080FF);
    hidden->setSelectionFlags(false, false, false); // not listed
    HB_View_EditMenus* rider = newMenuRider(rig);
    rider->showColourSlot(rig.inspected, 0);
    const vecT<float> p{310.f, 105.f};
    rider->mouseDown(&p, 0);
    const std::vector<std::string> paths = rig.viewMan->entryPaths();

    ASSERT_GE(paths.size(), 3u);
    EXPECT_EQ(paths[0], "None");
    // A missing path yields paths.end(), which is greater than any real position and would satisfy
    // a less-than check. The chain of two comparisons plus the check of its last member against
    // end() therefore proves that all three entries are present and in order.
    const auto at = [&](const std::string& path) { return std::find(paths.begin(), paths.end(), path); };
    EXPECT_LT(at("knob/knob blue"), at("knob/Knob Red"));
    EXPECT_LT(at("knob/Knob Red"), at("knob/Knob-Green"));
    EXPECT_NE(at("knob/Knob-Green"), paths.end());
    EXPECT_FALSE(hasPath(paths, "knob/Knob Hidden"));
    // Grouping goes by the leading word, ignoring case, and a space or a hyphen ends that word:
    // "knob blue", "Knob Red" and "Knob-Green" share the group "knob". A lone name such as "Panel
    // Grey" stays at the top level. The two background names differ only in case, yet land in
    // different groups.
    const struct
    {
        const char* path;
        bool present;
    } cases[] = {
        {"Panel Grey", true},
        {"Default/defaultBackground", true},
        {"Default/DefaultBackground", false},
        {"defaultBackground/DefaultBackground", true},
        {"Default/WireC9", true},
        {"Standard/Alpha One", true},
        {"Standard/Alpha Two", true},
        {"Alpha", true}, // the group stays, empty
        {"Standard/black", true},
        {"Knob Red", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hasPath(paths, c.path), c.present) << c.path;

    rig.viewMan->releaseMenu();

    rig.viewMan->pendingChoice = "Panel Grey"; // chosen while the menu is open, as it is modal
    rider->mouseDown(&p, 0);
    rig.viewMan->releaseMenu();
    EXPECT_STREQ(rig.inspected->getColour(0)->getName(), "Panel Grey");
    EXPECT_STREQ(rider->getText(), "Panel Grey"); // the rider's tick after the menu
    rider->mouseDown(&p, 0);
    // Entry 0 is "None", so a recent colour shows up at index 2, ahead of the groups. Once "None"
    // has been chosen the same index holds "Standard".
    EXPECT_EQ(rig.viewMan->entryPaths()[2], "Panel Grey"); // the recent colour comes first
    rig.viewMan->releaseMenu();
    rig.viewMan->pendingChoice = "None";
    rider->mouseDown(&p, 0);
    rig.viewMan->releaseMenu();
    EXPECT_EQ(rig.inspected->getColour(0), nullptr);
    EXPECT_EQ(rig.viewMan->getEditState().getRecentColour(), nullptr);
    EXPECT_STREQ(rider->getText(), " . ");
    rider->mouseDown(&p, 0);
    EXPECT_EQ(rig.viewMan->entryPaths()[2], "Standard"); // no recent item after "None"
    rig.viewMan->releaseMenu();

    // The count of menus shown is compared with its value just before the press, since the presses
    // above have already raised it.
    rider->showColourSlot(rig.inspected, 7); // no such slot: nothing opens
    const int shown = rig.viewMan->shown;
    rider->mouseDown(&p, 0);
    EXPECT_EQ(rig.viewMan->shown, shown);
}

TEST(HB_View_EditMenusMenus, ChoosingANameSetsMinimumPlusItsPlace)
{
    InspectorRig rig;
    const HB_Name32 names[] = {"two", "three", "four"};
    int32_t value = 2;
    HB_View_EditMenus* rider = newMenuRider(rig);
    // The value range is 2 to 4 and the names are numbered from the minimum: value 2 is "two" at
    // place 0, and choosing "three" at place 1 stores 2 + 1 = 3.
    rider->showValueList(rig.inspected, nullptr, &value, names, 2, 4);
    rig.viewMan->pendingChoice = "three";
    const vecT<float> p{310.f, 105.f};
    rider->mouseDown(&p, 0);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(rig.viewMan->lastPreselected, 1); // the current name is the checked entry
    // The entries keep the state they had when the menu was built, so "two" is still checked here
    // although the value has become 3.
    EXPECT_TRUE(rig.viewMan->findEntry("two")->flags & kNativeMenuChecked);
    rig.viewMan->releaseMenu();
}

TEST(HB_View_EditMenusMenus, TheParameterMenuListsOneModule)
{
    InspectorRig rig(
        [](viewcoretest::TableBridge& bridge)
        {
            // Parameter indexes follow the order of these calls: Wave is 0, Cut is 1 and Vol is 2.
            // The second argument is the module, so Wave and Cut belong to module 1 and Vol to
            // module 0.
            bridge.add(HB_parameter("Wav", "Wave", k_int, kUnitGeneric, 0.f, 3.f, 0.f), 1, 0.f);
            bridge.add(viewcoretest::floatParameter("Cut", 0.f, 1.f), 1, 0.f);
            bridge.add(viewcoretest::floatParameter("Vol", 0.f, 1.f), 0, 0.f);
        });
    for (HB_ModuleInfo* m : {rig.bridge.getModuleInfo(0), rig.bridge.getModuleInfo(1)})
        m->hasParameters = 1;
    std::snprintf(rig.bridge.getModuleInfo(1)->longName, 24, "Oscillator");
    std::snprintf(rig.bridge.getModuleInfo(0)->longName, 24, "Main");
    // The selected module is static and shared by all controls, so it is reset to -1 here.
    // Otherwise a selection left by another test could decide which module the menu lists.
    HB_ViewControl::setEditorSelectedModule(-1);
    rig.inspected->connectParameterPort(0, rig.bridge.getParamInfo(1, false)); // Cut of module 1
    HB_View_EditMenus* rider = newMenuRider(rig);
    const vecT<float> p{310.f, 105.f};

    rider->showParameterPort(rig.inspected, viewcoretest::TestControl::kMeter); // takes no parameter here
    rider->mouseDown(&p, 0);
    const HB_NativeMenuEntry* only = rig.viewMan->findEntry("Meter");
    ASSERT_NE(only, nullptr);
    EXPECT_TRUE(only->flags & kNativeMenuDisabled);
    rig.viewMan->releaseMenu();

    rider->showParameterPort(rig.inspected, 0);
    rider->mouseDown(&p, 0);
    auto paths = rig.viewMan->entryPaths();
    EXPECT_TRUE(hasPath(paths, "Module: Oscillator/Main"));
    EXPECT_TRUE(hasPath(paths, "Wave"));
    EXPECT_TRUE(hasPath(paths, "Unassign Cut"));
    EXPECT_FALSE(hasPath(paths, "Vol"));
    EXPECT_TRUE(rig.viewMan->choose("Main")); // module 0: not kept as the selected module
    rig.viewMan->releaseMenu();
    rider->mouseDown(&p, 0);
    // Module 1 is listed again because the port is still connected to Cut; picking "Main" changed
    // neither the connection nor the module shown on the next press.
    EXPECT_TRUE(hasPath(rig.viewMan->entryPaths(), "Wave")); // still the connected port's module
    EXPECT_TRUE(rig.viewMan->choose("Wave"));
    EXPECT_EQ(rig.inspected->getPort(0)->parameter, rig.bridge.getParamInfo(0, false));
    rig.viewMan->releaseMenu();
    rider->mouseDown(&p, 0);
    // The unassign entry carries the name of the parameter connected now, so it has changed from
    // "Unassign Cut" to "Unassign Wave" after the choice above.
    EXPECT_TRUE(rig.viewMan->choose("Unassign Wave"));
    EXPECT_EQ(rig.inspected->getPort(0)->parameter, nullptr);
    rig.viewMan->releaseMenu();
}

TEST(HB_View_EditMenusMenus, ComponentCopyAndPasteUseTheClipboards)
{
    InspectorRig rig;
    HB_Colour* white = rig.colour("white half", 0xFFFFFFFF);
    white->setRGBA(1.f, 1.f, 1.f, 0.5f);
    HB_View_EditMenus* rider = newMenuRider(rig);
    rider->showColourComponent(rig.inspected, white, HB_View_EditMenus::kRed, false);
    const vecT<float> p{310.f, 105.f};
    rig.viewMan->pendingChoice = "copy";
    rider->mouseDown(&p, HB_ViewControl::kModifierContext);
    // The text holds the colour channels multiplied by alpha: 1 x 0.5 x 255 = 127.5, cut down to
    // 127, which is 7F. Alpha itself gives the same 7F. The colour clipboard is filled by the same
    // copy and keeps the values as floats.
    EXPECT_EQ(rig.viewMan->getClipboard().getText(HB_Clipboard::kText).value_or(""), "7F7F7F7F");
    EXPECT_TRUE(HB_ColourClipboard::get().filled);
    rig.viewMan->releaseMenu();

    HB_Colour* target = rig.colour("target", 0x000000FF);
    rider->showColourComponent(rig.inspected, target, HB_View_EditMenus::kRed, false);
    // Six hex digits set an opaque colour and eight include alpha, so the trailing 80 gives
    // 128/255. "12AB", "GG0000" and the empty text fall back to the colour clipboard, which still
    // holds the half transparent white copied above: red 1, alpha 0.5. With twelve digits or a
    // single one, red and alpha stay as they were.
    const struct
    {
        const char* text;
        float red, alpha; // expected afterwards, from black
    } cases[] = {
        {"FF0000", 1.f, 1.f}, {"FF000080", 1.f, 128.f / 255.f}, {"12AB", 1.f, 0.5f}, {"GG0000", 1.f, 0.5f},
        {"", 1.f, 0.5f},      {"0123456789AB", 0.f, 1.f},       {"1", 0.f, 1.f},
    };
    for (const auto& c : cases)
    {
        // Resetting to opaque black in each round makes a paste that changes nothing visible as
        // red 0 and alpha 1, and keeps one case from passing on the result of the previous one.
        target->setRGBA(0.f, 0.f, 0.f, 1.f);
        putTextOnClipboard(*rig.viewMan, c.text);
        rig.viewMan->pendingChoice = "paste";
        rider->mouseDown(&p, HB_ViewControl::kModifierContext);
        rig.viewMan->releaseMenu();
        EXPECT_NEAR(target->getRed(), c.red, 1e-3f) << c.text;
        EXPECT_NEAR(target->getAlpha(), c.alpha, 1e-3f) << c.text;
    }
}

TEST(HB_View_EditMenusMenus, TheRiderEditMenuTogglesIterate)
{
    InspectorRig rig;
    HB_View_EditMenus* rider = newMenuRider(rig);
    // The rider's own edit menu belongs to editing the layout, so edit mode is switched on before
    // it is opened.
    rig.viewMan->setEditMode(true);
    rig.viewMan->pendingChoice = "iterate";
    rider->performEditMenu({310.f, 105.f}, true);
    EXPECT_TRUE(rider->getIterate());
    rig.viewMan->releaseMenu();
}

/*
 * Drives one display control with clicks, menu choices and drags, and checks which values reach
 * the bridge. The options' parameter callback fills the bridge's table while the rig is built, the
 * skin text binds the control "Wave" to one of those parameters, and a click then opens the menu
 * under test. The first group of tests covers lists of the parameter's own values; the second
 * covers a parameter whose value is the table index of another parameter, set by menu or by
 * dragging a beam onto a control. Menu items have to be read before one is chosen, because
 * choosing closes the menu.
 */
#include "Controls/Displays/HB_View_Display.h"

#include "Controls/Displays/DisplayTestRig.h"
#include "Model/HB_ValueMenu.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using displaytest::DisplayBridge;
using displaytest::intParameter;
using displaytest::MeasuringContext;

namespace displaymenus_test
{

// Goes into the flags of the slot parameter, which also has the type k_target.
constexpr uint32_t kMatrixTarget = 0x10000;
// Marks the Cutoff parameters that may be chosen as targets. Drive and Depth lack it and must not
// be offered.
constexpr uint32_t kModulatable = 0x8;

// The control is named "Wave" whichever parameter it is bound to, so the target tests click "Wave"
// too. The extra text is inserted between the CONTROL and PARAMETER lines and must consist of
// whole lines, each with its newline.
std::string displaySkin(const char* port = "integer", const char* module = "Osc1",
                        const char* parameter = "Wave", const char* extra = "")
{
    return std::string("CONTROL type='Display' name='Wave' parent='root' bounds='10 10 64 12'\n") + extra +
           "PARAMETER control='Wave' port='" + port + "' module='" + module + "' parameter='" + parameter +
           "'\n";
}

HB_View_Display* display(ViewTestRig& rig)
{
    return rig.controlAs<HB_View_Display>("Wave");
}

// --- value menus ---

TEST(HB_View_DisplayMenus, HiddenTextsGetNoItemAndUpsideDownRunsFromTheTop)
{
    for (const bool upsideDown : {false, true})
    {
        // Declared before the rig because the options hold its address, so it is still alive when
        // the rig is destroyed.
        DisplayBridge bridge;
        ViewTestRig::Options options;
        options.bridge = &bridge;
        // The texts are keyed by the index that add returns, and a text's place in the list is its
        // offset from the minimum: "Sine" stands for 2.
        options.parameters = [&bridge](RigBridge& b) {
            bridge.texts[b.add(intParameter("Wave", 0.f, 3.f), 1, 0.f)] = {"Saw", "#hidden", "Sine", "Noise"};
        };
        ViewTestRig rig(
            displaySkin("integer", "Osc1", "Wave",
                        upsideDown
                            ? "PROPERTY control='Wave' name='Value Menu upside down' id='0' value='YES'\n"
                            : ""),
            100, 40, options);
        rig.click("Wave");
        const std::vector<std::string> expected = upsideDown
                                                      ? std::vector<std::string>{"Noise", "Sine", "Saw"}
                                                      : std::vector<std::string>{"Saw", "Sine", "Noise"};
        EXPECT_EQ(rig.menuItems(), expected);
        ASSERT_TRUE(rig.chooseMenu("Sine"));
        // The hidden text at 1 gets no item but still takes up its value, so "Sine" sends 2
        // although it is the second item in both orders.
        EXPECT_EQ(rig.lastSent("Wave"), 2.f);
    }
}

// A value list opens on the current value, checked: a list longer than the screen (the filter
// types) would otherwise open at its top, far from it. A click and a context click alike.
TEST(HB_View_DisplayMenus, TheValueMenuOpensOnTheCurrentValue)
{
    for (const uint32_t modifiers : {0u, HB_ViewControl::kModifierContext})
    {
        DisplayBridge bridge;
        ViewTestRig::Options options;
        options.bridge = &bridge;
        // The parameter starts at 2, so "Sine" is the entry that must be preselected. The first
        // entry would prove nothing, as a menu opened at its top would also show it.
        options.parameters = [&bridge](RigBridge& b) {
            bridge.texts[b.add(intParameter("Wave", 0.f, 3.f), 1, 2.f)] = {"Saw", "Square", "Sine", "Noise"};
        };
        ViewTestRig rig(displaySkin(), 100, 40, options);
        rig.click("Wave", modifiers);
        // Menu entries are numbered from 1, so a preselected entry has a number above 0.
        const HB_NativeMenuEntry* current = rig.viewMan().getNativeMenuEntry(rig.viewMan().preselected);
        ASSERT_NE(current, nullptr) << modifiers;
        ASSERT_GT(rig.viewMan().preselected, 0) << modifiers;
        EXPECT_STREQ(current->title, "Sine") << modifiers;
        EXPECT_TRUE(current->flags & kNativeMenuChecked) << modifiers;
    }
}

TEST(HB_View_DisplayMenus, NamedMenuSeparatorsAndTheDefaultEntry)
{
    // Static, so the menu name is registered once even when the test is repeated in the same
    // process.
    static const HB_ValueMenu* menu = HB_ValueMenu::add(
        "DispTestMenu", {{0, "Off"}, {-1, "-"}, {7, "default"}, {9, "#hidden"}, {4, "Four"}, {40, "Far"}});
    ASSERT_NE(menu, nullptr);
    // The range 0 to 10 drops "Far" at 40. The default of 6 differs from the 7 listed beside
    // "default", so the value sent shows which of the two was used.
    HB_parameter p = intParameter("Wave", 0.f, 10.f, 6.f);
    p.extraFlags |= kParamExtraHasMenuName;
    p.setMenuName("DispTestMenu");
    ViewTestRig::Options options;
    options.parameters = [p](RigBridge& b) { b.add(p, 1, 0.f); };
    ViewTestRig rig(displaySkin(), 100, 40, options);
    EXPECT_EQ(display(rig)->getDragMode(), HB_View_Display::kDragMenu);
    rig.click("Wave");
    EXPECT_EQ(rig.menuItems(), (std::vector<std::string>{"Off", "default", "Four"}))
        << "'Far' lies outside the range";
    // The expected item list holds no separator, so separators are counted by their flag over the
    // raw entries, numbered from 1.
    int separators = 0;
    for (int32_t n = 1; n <= rig.viewMan().getNativeMenuCount(); ++n)
        separators += (rig.viewMan().getNativeMenuEntry(n)->flags & kNativeMenuSeparator) ? 1 : 0;
    EXPECT_EQ(separators, 1);
    ASSERT_TRUE(rig.chooseMenu("default"));
    EXPECT_EQ(rig.lastSent("Wave"), 6.f) << "the parameter's default";
}

TEST(HB_View_DisplayMenus, AContextClickOnAWideRangeShowsOnlyLinkedSelectorsAndPortItems)
{
    DisplayBridge bridge;
    ViewTestRig::Options options;
    options.bridge = &bridge;
    options.parameters = [&bridge](RigBridge& b)
    {
        HB_parameter wide = intParameter("Wave", 0.f, 40.f);
        // This bit is set in extraFlags, a different field from the flags that take kMatrixTarget,
        // though the number is the same.
        wide.extraFlags |= 0x10000;
        b.add(wide, 1, 0.f);
        // Shape carries the display parameter's name as its linked name and so gets its values
        // listed. Other has no such link.
        const int32_t linked = b.add(intParameter("Shape", 0.f, 1.f).withLinkedName("Wave"), 1, 0.f);
        bridge.texts[linked] = {"Smooth", "Hard"};
        b.add(intParameter("Other", 0.f, 1.f), 1, 0.f);
    };
    ViewTestRig rig(displaySkin(), 100, 40, options);
    rig.click("Wave", HB_ViewControl::kModifierContext);
    const std::vector<std::string> items = rig.menuItems();
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[0], "Smooth");
    EXPECT_EQ(items[1], "Hard");
    // Wave has no texts in the bridge, so its own values would appear as numbers, starting with
    // "0".
    for (const std::string& item : items)
        EXPECT_NE(item, "0") << "no value item of its own";
    ASSERT_TRUE(rig.chooseMenu("Hard"));
    // The choice goes to the linked parameter, not to the one the display shows.
    EXPECT_EQ(rig.lastSent("Shape"), 1.f);
}

// --- modulation targets ---

// A matrix slot "MSlot" in module "ModMatrix" (long name "Matrix"): its target, an integer
// companion (default 2) and a float companion; four one-parameter modules and one with two.
struct MatrixTable
{
    // Has to run inside the rig's parameter callback. The indices it keeps are the values a target
    // takes, so the tests compare them with what was sent.
    explicit MatrixTable(DisplayBridge& b, float target)
    {
        b.setModuleLongName(1, "Oscillator");
        const int32_t matrix = b.addNamedModule("ModMatrix", "Matrix");
        // The value is a parameter index, with -1 for no target, so the range starts at -1 and its
        // upper end must lie above the indices used here.
        HB_parameter slot = intParameter("Target", -1.f, 1000.f);
        slot.type = k_target;
        slot.flags |= kMatrixTarget;
        targetIndex = b.add(slot, matrix, target);
        // Starts at 3 with a default of 2, so a reset is visible as a change.
        companion = b.add(intParameter("Curve", 0.f, 3.f, 2.f), matrix, 3.f);
        floatCompanion = b.add(viewcoretest::floatParameter("Depth", 0.f, 1.f), matrix, 0.7f);
        for (const char* name : {"Filter 1", "Filter 2", "Filter 3", "Filter 4"})
        {
            const int32_t m = b.addNamedModule(name, name, HB_View_Interface::kModuleInUse);
            HB_parameter cutoff = viewcoretest::floatParameter("Cutoff", 0.f, 1.f);
            cutoff.flags |= kModulatable;
            std::snprintf(cutoff.longName, sizeof cutoff.longName, "Cutoff");
            const int32_t index = b.add(cutoff, m, 0.5f);
            // Keeps the first cutoff only. Each filter module adds exactly one parameter, so the
            // following cutoffs are at firstCutoff + 1, + 2 and + 3, which the tests count on.
            if (firstCutoff < 0) firstCutoff = index;
        }
        // A float without the modulatable bit, there to be left out of the target menu.
        HB_parameter unmodulated = viewcoretest::floatParameter("Drive", 0.f, 1.f);
        b.add(unmodulated, 2, 0.f);
    }
    // The -1 also means "not set yet" for firstCutoff, which the loop above tests.
    int32_t targetIndex = -1, companion = -1, floatCompanion = -1, firstCutoff = -1;
};

TEST(HB_View_DisplayTargets, NotAssignedResetsIntegerCompanionsOnly)
{
    DisplayBridge bridge;
    MatrixTable* table = nullptr;
    ViewTestRig::Options options;
    options.bridge = &bridge;
    // The table can only be made while the rig is being built, so the callback stores a bare
    // pointer and a unique_ptr takes it over right after the rig exists.
    options.parameters = [&](RigBridge&) { table = new MatrixTable(bridge, -1.f); };
    ViewTestRig rig(displaySkin("integer", "ModMatrix", "Target"), 100, 40, options);
    std::unique_ptr<MatrixTable> owned(table);
    const float assigned = static_cast<float>(table->firstCutoff);
    // A real target is assigned first, so that taking it away is a change and the companions have
    // a reason to be reset.
    display(rig)->setParameterValue(HB_View_Display::kPortValue, &assigned);
    display(rig)->setValueIndex(HB_View_Display::kUnassignIndex, nullptr);
    EXPECT_EQ(rig.lastSent("Target"), -1.f);
    EXPECT_EQ(bridge.values[static_cast<size_t>(table->companion)], 2.f) << "back to its default";
    EXPECT_FLOAT_EQ(bridge.values[static_cast<size_t>(table->floatCompanion)], 0.7f)
        << "a float keeps its value";
}

TEST(HB_View_DisplayTargets, TheTargetMenuListsOnlyModulatableFloatsAndCompactsSections)
{
    for (const int compact : {0, 1})
    {
        SCOPED_TRACE(compact);
        DisplayBridge bridge;
        MatrixTable* table = nullptr;
        ViewTestRig::Options options;
        options.bridge = &bridge;
        options.parameters = [&](RigBridge&) { table = new MatrixTable(bridge, -1.f); };
        const std::string extra = "PROPERTY control='Wave' name='Menu Compact Mode' id='0' value='" +
                                  std::to_string(compact) + "'\n";
        ViewTestRig rig(displaySkin("integer", "ModMatrix", "Target", extra.c_str()), 100, 40, options);
        std::unique_ptr<MatrixTable> owned(table);
        rig.click("Wave", HB_ViewControl::kModifierContext);
        const std::vector<std::string> top = rig.menuItems();
        EXPECT_EQ(top.front(), "not assigned");
        for (const std::string& item : top)
            EXPECT_EQ(item.find("Drive"), std::string::npos);
        if (compact == 1)
        {
            // In compact mode the four modules with one parameter each share a submenu titled with
            // their common prefix, and the items carry the full module name. Otherwise each module
            // has its own submenu with just "Cutoff".
            EXPECT_EQ(rig.menuItems("Filter "),
                      (std::vector<std::string>{"Filter 1 Cutoff", "Filter 2 Cutoff", "Filter 3 Cutoff",
                                                "Filter 4 Cutoff"}));
        }
        else
            EXPECT_EQ(rig.menuItems("Filter 3"), std::vector<std::string>{"Cutoff"});
        // read while the menu is open: choosing an item ends the menu and frees its titles
        EXPECT_EQ(rig.menuItems("Curve").size(), 4u) << "the integer companion's submenu";
        // The two modes pick different filters: Filter 2 in compact mode, which must send
        // firstCutoff + 1, and Filter 1 otherwise, which must send firstCutoff itself.
        ASSERT_TRUE(rig.chooseMenu(compact == 1 ? "Filter 2 Cutoff" : "Cutoff",
                                   compact == 1 ? "Filter " : "Filter 1"));
        EXPECT_EQ(rig.lastSent("Target"), static_cast<float>(table->firstCutoff + (compact == 1 ? 1 : 0)));
    }
}

TEST(HB_View_DisplayTargets, AnAssignedTargetOffersItsUnassignItemAndDrawsItsName)
{
    DisplayBridge bridge;
    MatrixTable* table = nullptr;
    ViewTestRig::Options options;
    options.bridge = &bridge;
    options.parameters = [&](RigBridge&) { table = new MatrixTable(bridge, -1.f); };
    ViewTestRig rig(displaySkin("integer", "ModMatrix", "Target"), 100, 40, options);
    std::unique_ptr<MatrixTable> owned(table);
    MeasuringContext context;
    display(rig)->draw(&context, display(rig)->getBounds());
    EXPECT_EQ(context.drawn, std::vector<std::string>{"none"});

    const float assigned = static_cast<float>(table->firstCutoff);
    display(rig)->setParameterValue(HB_View_Display::kPortValue, &assigned);
    rig.click("Wave", HB_ViewControl::kModifierContext);
    // The menu item joins module and parameter with a bare colon, while the drawn text below has a
    // space after it.
    EXPECT_EQ(rig.menuItems().front(), "Unassign Filter 1:Cutoff");
    // A new context, because the first one still holds the recorded "none".
    MeasuringContext named;
    display(rig)->draw(&named, display(rig)->getBounds());
    EXPECT_EQ(named.drawn, std::vector<std::string>{"Filter 1: Cutoff"});
}

TEST(HB_View_DisplayTargets, CompanionMenusStopAtNinetyNineItems)
{
    DisplayBridge bridge;
    ViewTestRig::Options options;
    options.bridge = &bridge;
    options.parameters = [&](RigBridge& b)
    {
        const int32_t matrix = bridge.addNamedModule("ModMatrix", "Matrix");
        HB_parameter slot = intParameter("Target", -1.f, 1000.f);
        slot.type = k_target;
        slot.flags |= kMatrixTarget;
        b.add(slot, matrix, -1.f);
        // The range 0 to 59 gives 60 values, so two such companions would need 120 items.
        b.add(intParameter("Big1", 0.f, 59.f), matrix, 0.f);
        b.add(intParameter("Big2", 0.f, 59.f), matrix, 0.f);
    };
    ViewTestRig rig(displaySkin("integer", "ModMatrix", "Target"), 100, 40, options);
    rig.click("Wave", HB_ViewControl::kModifierContext);
    EXPECT_EQ(rig.menuItems("Big1").size(), 60u);
    // The limit is shared by the companion submenus: Big1 takes 60 of the 99 items, which leaves
    // 39 for Big2.
    EXPECT_EQ(rig.menuItems("Big2").size(), 39u);
}

TEST(HB_View_DisplayTargets, TheBeamAssignsTheControlUnderItsEndButNotTheCurrentTargetAgain)
{
    DisplayBridge bridge;
    MatrixTable* table = nullptr;
    ViewTestRig::Options options;
    options.bridge = &bridge;
    options.parameters = [&](RigBridge&) { table = new MatrixTable(bridge, -1.f); };
    // The second control is the drop target. Its bounds put its centre at (140, 30), while Wave's
    // centre is at (42, 16).
    ViewTestRig rig(displaySkin("integer", "ModMatrix", "Target") +
                        "CONTROL type='Display' name='Cut' parent='root' bounds='120 10 40 40'\n"
                        "PARAMETER control='Cut' port='target' module='Filter 2' parameter='Cutoff'\n",
                    200, 80, options);
    std::unique_ptr<MatrixTable> owned(table);
    const vecT<float> from = rig.centerOf("Wave"), to = rig.centerOf("Cut");
    // Press and move are separate steps here, without the release, because the beam and its target
    // can only be checked while the button is held.
    rig.press(from);
    rig.moveTo(to);
    EXPECT_TRUE(display(rig)->isBeamActive());
    EXPECT_EQ(HB_View_Display::getBeamTarget(), rig.control("Cut"));
    rig.expectImage("tests/data/HB_View/Displays/beam.png");
    // the beam runs from (140, 30) to (42, 16): through the centre of pixel (94, 23)
    const Pixel core = rig.context().pixel(94, 23), edge = rig.context().pixel(94, 24);
    // The beam falls 14 over 98 pixels, one in seven. At x 94.5 it is 52.5 from Wave's centre and
    // so 7.5 below it, at y 23.5, the middle of this pixel.
    EXPECT_GT(core[0], 150) << "the white core, width 1";
    // White is high in every channel, cyan is low in the first and high in the third, so these two
    // channels tell the core from the border.
    EXPECT_LT(edge[0], 60) << "beside it only the cyan, width 3";
    EXPECT_GT(edge[2], 170);
    rig.release(to);
    EXPECT_FALSE(display(rig)->isBeamActive());
    EXPECT_EQ(rig.lastSent("Target"), static_cast<float>(table->firstCutoff + 1));
    // The number of sends is compared, not the last value, since sending the same target again
    // would leave that value unchanged.
    const int sent = rig.sentCount(table->targetIndex);
    rig.dragFromTo(from, to);
    EXPECT_EQ(rig.sentCount(table->targetIndex), sent) << "dropped on the current target: nothing changes";
}

TEST(HB_View_DisplayTargets, AComplexAlienParameterIsRefused)
{
    DisplayBridge bridge;
    ViewTestRig::Options options;
    options.bridge = &bridge;
    options.parameters = [&](RigBridge& b)
    {
        b.add(intParameter("Wave", 0.f, 3.f), 1, 0.f);
        b.add(HB_parameter("Blob", "Blob", k_complex, kUnitGeneric, 0.f, 64.f, 0.f), 1, 0.f);
    };
    ViewTestRig rig(displaySkin(), 100, 40, options);
    LogCapture log;
    // Blob is in the table, so the call gets a real record and not a null pointer; the refusal
    // comes from its complex type.
    display(rig)->setValueIndex(1, rig.bridge().getParamInfo(rig.bridge().indexOf("Blob"), false));
    EXPECT_TRUE(log.contains("ALERT! InfoDisplay sets value for unknown parameter (nullptr or complex)"));
    // The log line alone would not prove the refusal: no text may have reached the engine either.
    EXPECT_TRUE(bridge.sentTexts.empty());
}

} // namespace displaymenus_test

namespace displaymenus_test
{

TEST(HB_View_DisplayTargets, AssignRecentOffersOnlyRecentModulatableFloats)
{
    DisplayBridge bridge;
    MatrixTable* table = nullptr;
    ViewTestRig::Options options;
    options.bridge = &bridge;
    options.parameters = [&](RigBridge&) { table = new MatrixTable(bridge, -1.f); };
    ViewTestRig rig(displaySkin("integer", "ModMatrix", "Target"), 100, 40, options);
    std::unique_ptr<MatrixTable> owned(table);
    // Both parameters are recent, but only the cutoff has the modulatable bit, so the submenu must
    // hold one item. An offset of 2 from the first cutoff is Filter 3.
    rig.viewMan().getRecentParameters().touch(bridge.getParamInfo(table->firstCutoff + 2, false));
    rig.viewMan().getRecentParameters().touch(bridge.getParamInfo(table->floatCompanion, false)); // not modulatable
    rig.click("Wave", HB_ViewControl::kModifierContext);
    EXPECT_EQ(rig.menuItems("Assign Recent"), std::vector<std::string>{"Filter 3: Cutoff"});
    ASSERT_TRUE(rig.chooseMenu("Filter 3: Cutoff", "Assign Recent"));
    EXPECT_EQ(rig.lastSent("Target"), static_cast<float>(table->firstCutoff + 2));
}

} // namespace displaymenus_test

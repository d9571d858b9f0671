/*
 * Checks the row of cells that switches the layers of attached panes, or picks a parameter's value
 * when no pane is attached. Each test loads a skin text with two panes of four layers and one
 * selector, then acts through clicks, wheel steps, menus or parameter values and looks at the
 * panes, the values sent and the script written back. Cell rectangles come from layoutCells, so a
 * test lays the cells out again before it reads or clicks them after a change.
 */
#include "Controls/Racks/HB_View_LayerSelector.h"

#include "Controls/Racks/HB_View_Pane.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace
{

// The options keep only a pointer, so the bridge has to be declared before the rig that uses it
// and outlive it.
ViewTestRig::Options selectorOptions(RigBridge& bridge)
{
    ViewTestRig::Options options;
    options.bridge = &bridge;
    return options;
}

// Integer parameters of the custom unit name their values from a list.
class SelectorBridge : public RigBridge
{
  public:
    SelectorBridge()
    {
        // Reserved up front so that adding up to 64 parameters moves no entry already stored.
        parameters.reserve(64);
        values.reserve(64);
    }
    HB_ValueToString::ValueString getCustomValueString(int32_t index, float value, int32_t alternative) override
    {
        const auto found = names.find(index);
        if (found == names.end()) return RigBridge::getCustomValueString(index, value, alternative);
        // Names are listed from the parameter's minimum: with a minimum of -1, value 2 is entry 3,
        // "FX" in the View parameter below. A value past the list gives "?".
        const auto i = static_cast<size_t>(value - getParamInfo(index, false)->minValue);
        return {i < found->second.size() ? found->second[i] : "?", "", "{value} {unit}"};
    }
    int32_t addNamed(const char* name, float minimum, float defaultValue, std::vector<std::string> valueNames)
    {
        // The maximum follows from the list: five names from -1 upwards end at 3. The size is read
        // here, before the list is moved into the map.
        HB_parameter p(name, name, k_int, kUnitCustom, minimum,
                       minimum + static_cast<float>(valueNames.size()) - 1.f, defaultValue);
        const int32_t id = add(p, 1, defaultValue);
        names[id] = std::move(valueNames);
        return id;
    }
    std::map<int32_t, std::vector<std::string>> names;
};

// Panes "Pages" (Main Mod FX Env) and "Twin" (A B C D), the selector "Sel" over both.
std::string selectorSkin(const std::string& selectorLines = "")
{
    // The panes come before the selector, and the caller's lines come last, because those lines
    // refer to controls that must already exist.
    std::string text = "COLOUR name='SelBack' rgba='303840ff'\n"
                       "COLOUR name='SelBorder' rgba='8090a0ff'\n"
                       "COLOUR name='SelText' rgba='e0e0e0ff'\n"
                       "COLOUR name='SelHilite' rgba='4070c0ff'\n"
                       "CONTROL type='Pane' name='Pages' parent='root' bounds='0 30 200 60'\n"
                       "CONTROL type='Pane' name='Twin' parent='root' bounds='0 100 200 60'\n";
    const char* pages[] = {"Main", "Mod", "FX", "Env"};
    const char* twin[] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i)
    {
        text += "PROPERTY control='Pages' name='layer' id='" + std::to_string(i) + "' value='" + pages[i] + "'\n";
        text += "PROPERTY control='Twin' name='layer' id='" + std::to_string(i) + "' value='" + twin[i] + "'\n";
    }
    text += "CONTROL type='LayerSelector' name='Sel' parent='root' bounds='0 0 200 16'\n"
            "PROPERTY control='Sel' name='colours' id='0' value='SelBack'\n"
            "PROPERTY control='Sel' name='colours' id='1' value='SelBorder'\n"
            "PROPERTY control='Sel' name='colours' id='2' value='SelText'\n"
            "PROPERTY control='Sel' name='colours' id='3' value='SelHilite'\n";
    return text + selectorLines;
}

// The ids are the selector's pane slots, 0 for Pages and 1 for Twin.
const std::string kBothPanes = "PROPERTY control='Sel' name='clientpane' id='0' value='Pages'\n"
                               "PROPERTY control='Sel' name='clientpane' id='1' value='Twin'\n";

std::string writtenSelectorScript(HB_ViewControl* control)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);
    control->outputProperties(file);
    // Closing the stream completes the buffer and its size, so the copy is made only afterwards;
    // the buffer itself has to be freed by hand.
    std::fclose(file);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

vecT<float> cellCentre(HB_View_LayerSelector* selector, int cell)
{
    // Lays the cells out first, since the selection or a property may have changed since the last
    // layout. A cell that doesn't exist makes at() throw instead of giving a wrong point to click.
    selector->layoutCells();
    const HB_Rect& r = selector->getCellRects().at(static_cast<size_t>(cell));
    return {r.x + r.w / 2.f, r.y + r.h / 2.f};
}

} // namespace

TEST(HB_View_LayerSelector, SwitchesEveryAttachedPaneFromItsCells)
{
    ViewTestRig rig(selectorSkin(kBothPanes), 220, 170);
    auto* selector = rig.controlAs<HB_View_LayerSelector>("Sel");
    auto* pages = rig.controlAs<HB_View_Pane>("Pages");
    auto* twin = rig.controlAs<HB_View_Pane>("Twin");
    selector->layoutCells();
    EXPECT_EQ(selector->getCellRects().size(), 4u);
    // One click has to move both panes, not just the one in slot 0.
    rig.clickAt(cellCentre(selector, 2));
    EXPECT_EQ(pages->getCurrentLayer(), 2);
    EXPECT_EQ(twin->getCurrentLayer(), 2);
    rig.expectImage("tests/data/HB_View/LayerSelector/fx-selected.png");
}

TEST(HB_View_LayerSelector, SkippingTheSelectedLayerShiftsTheCellsBehindIt)
{
    ViewTestRig rig(selectorSkin(kBothPanes + "PROPERTY control='Sel' name='skipselected' id='1' value='YES'\n"), 220,
                    170);
    auto* selector = rig.controlAs<HB_View_LayerSelector>("Sel");
    auto* pages = rig.controlAs<HB_View_Pane>("Pages");
    // With Mod selected the cells are Main, FX and Env, so cell 2 stands for layer 3. After that
    // click Env is the one left out, and cell 0 is Main again.
    pages->setCurrentLayer(1);
    selector->layoutCells();
    ASSERT_EQ(selector->getCellRects().size(), 3u);
    rig.clickAt(cellCentre(selector, 2));
    EXPECT_EQ(pages->getCurrentLayer(), 3);
    rig.clickAt(cellCentre(selector, 0));
    EXPECT_EQ(pages->getCurrentLayer(), 0);
    EXPECT_EQ(rig.controlAs<HB_View_Pane>("Twin")->getCurrentLayer(), 0);
}

TEST(HB_View_LayerSelector, AParameterWithoutDefaultRestoresTheStoredView)
{
    SelectorBridge bridge;
    // The minimum of -1 stands for "none", which is what makes the selector treat the parameter as
    // having no default. Only the values from 0 up get a text, so entry 0 is "Main".
    bridge.addNamed("View", -1.f, -1.f, {"none", "Main", "Mod", "FX", "Env"});
    ViewTestRig rig(selectorSkin("PROPERTY control='Sel' name='clientpane' id='0' value='Pages'\n"
                                 "PARAMETER control='Sel' port='integer' module='Osc1' parameter='View'\n"),
                    220, 170, selectorOptions(bridge));
    auto* selector = rig.controlAs<HB_View_LayerSelector>("Sel");
    auto* pages = rig.controlAs<HB_View_Pane>("Pages");
    EXPECT_TRUE(selector->hasNoDefaultValue());
    ASSERT_EQ(selector->getValueTexts().size(), 4u) << "values 0 to 3";
    EXPECT_STREQ(selector->getValueTexts()[0].data(), "Main");

    pages->setCurrentLayer(1);
    const float unset = -1.f;
    // Runs before a preference exists, to show that an unset value alone doesn't move the pane to
    // layer 0.
    selector->setParameterValue(0, &unset);
    EXPECT_EQ(pages->getCurrentLayer(), 1) << "nothing stored: the panes stay";

    // The preference holds the layer's name. The next unset value looks it up, switches to layer 2
    // and sends 2, so the parameter no longer stays at -1.
    rig.viewMan().setPreferenceAndNotify("Sel", "default", "FX", 0, 0, false);
    selector->setParameterValue(0, &unset);
    EXPECT_EQ(pages->getCurrentLayer(), 2);
    EXPECT_EQ(rig.lastSent("View"), 2.f) << "selected by name and sent";
}

TEST(HB_View_LayerSelector, TheContextClickStoresTheDefaultViewOnlyWhenNotBound)
{
    ViewTestRig rig(selectorSkin("PROPERTY control='Sel' name='clientpane' id='0' value='Pages'\n"), 220, 170);
    auto* pages = rig.controlAs<HB_View_Pane>("Pages");
    // Moved off layer 0, so that the stored name has to come from the current selection and not
    // from a default.
    pages->setCurrentLayer(3);
    rig.rightClick("Sel");
    ASSERT_TRUE(rig.chooseMenu("Set as Default View"));
    const char* stored = rig.viewMan().getPreference("Sel", "default", 0);
    ASSERT_NE(stored, nullptr);
    // The name is stored and not the number 3; choosing the menu item leaves the pane where it
    // was.
    EXPECT_STREQ(stored, "Env");
    EXPECT_EQ(pages->getCurrentLayer(), 3);

    // a regular parameter turns the context click into a plain click
    SelectorBridge bridge;
    // A minimum of 0 leaves no value for "none", unlike the View parameter above.
    bridge.addNamed("Page", 0.f, 0.f, {"Main", "Mod", "FX", "Env"});
    ViewTestRig bound(selectorSkin("PROPERTY control='Sel' name='clientpane' id='0' value='Pages'\n"
                                   "PARAMETER control='Sel' port='integer' module='Osc1' parameter='Page'\n"),
                      220, 170, selectorOptions(bridge));
    auto* selector = bound.controlAs<HB_View_LayerSelector>("Sel");
    // With such a parameter no menu opens; the click selects layer 1 and sends it.
    bound.clickAt(cellCentre(selector, 1), HB_ViewControl::kModifierContext);
    EXPECT_EQ(bound.controlAs<HB_View_Pane>("Pages")->getCurrentLayer(), 1);
    EXPECT_EQ(bound.lastSent("Page"), 1.f);
}

TEST(HB_View_LayerSelector, AttachingTogglesAndHoldsAtMostEightPanes)
{
    // Starts without attached panes, so all slots are empty. The nine extra panes are one more
    // than the selector can hold.
    std::string skin = selectorSkin();
    for (int i = 0; i < 9; ++i)
        skin += "CONTROL type='Pane' name='P" + std::to_string(i) + "' parent='root' bounds='0 0 10 10'\n";
    ViewTestRig rig(skin, 220, 170);
    auto* selector = rig.controlAs<HB_View_LayerSelector>("Sel");
    HB_ViewControl* first = rig.control("P0");
    // An index of -1 leaves the choice of slot to the selector. A pane that is already attached is
    // removed instead.
    selector->attachClientPane(first, -1);
    selector->attachClientPane(first, -1);
    EXPECT_EQ(selector->getClientPane(0), nullptr) << "attaching twice detaches";
    // The panes fill the slots in order, P0 in slot 0 up to P7 in slot 7. P8 finds no free slot
    // and replaces none.
    for (int i = 0; i < 9; ++i)
        selector->attachClientPane(rig.control(("P" + std::to_string(i)).c_str()), -1);
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_EQ(selector->getClientPane(slot), rig.control(("P" + std::to_string(slot)).c_str()));
    // Tried once more, since a refused pane must not count as attached and toggle anything.
    selector->attachClientPane(rig.control("P8"), -1);
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_NE(selector->getClientPane(slot), rig.control("P8")) << "a ninth is refused";
    // Passing null empties the slots; slot 0 stands for the others here.
    selector->attachClientPane(nullptr, -1);
    EXPECT_EQ(selector->getClientPane(0), nullptr);
}

TEST(HB_View_LayerSelector, ScrollingWrapsAroundTheLayers)
{
    ViewTestRig rig(selectorSkin(kBothPanes + "PROPERTY control='Sel' name='scrolling' id='1' value='YES'\n"), 220, 170);
    auto* selector = rig.controlAs<HB_View_LayerSelector>("Sel");
    auto* pages = rig.controlAs<HB_View_Pane>("Pages");
    const vecT<float> at = rig.centerOf("Sel");
    // Starts at the last layer, so a single step forward has to wrap from 3 to 0.
    pages->setCurrentLayer(3);
    selector->mouseWheel(0, 1, 0, &at, 0);
    EXPECT_EQ(pages->getCurrentLayer(), 0);
    EXPECT_EQ(rig.controlAs<HB_View_Pane>("Twin")->getCurrentLayer(), 0);
    // Only a delta above 0 steps forward, so 0 steps back, from layer 0 round to 3.
    selector->mouseWheel(0, 0, 0, &at, 0);
    EXPECT_EQ(pages->getCurrentLayer(), 3) << "a delta of 0 goes back one";

    // The same skin without the scrolling property. The point taken from the first window fits
    // here too, because the selector has the same bounds.
    ViewTestRig still(selectorSkin(kBothPanes), 220, 170);
    still.controlAs<HB_View_LayerSelector>("Sel")->mouseWheel(0, 1, 0, &at, 0);
    EXPECT_EQ(still.controlAs<HB_View_Pane>("Pages")->getCurrentLayer(), 0) << "without scrolling the wheel does nothing";
}

TEST(HB_View_LayerSelector, WithoutAPaneItSelectsTheParameterValue)
{
    SelectorBridge bridge;
    // Starts at 1 so that cell numbers and values differ: cell 2 must send 1 + 2 = 3.
    bridge.addNamed("Mode", 1.f, 1.f, {"One", "Two", "Three"});
    ViewTestRig rig(selectorSkin("PARAMETER control='Sel' port='integer' module='Osc1' parameter='Mode'\n"), 220, 170,
                    selectorOptions(bridge));
    auto* selector = rig.controlAs<HB_View_LayerSelector>("Sel");
    selector->layoutCells();
    ASSERT_EQ(selector->getCellRects().size(), 3u);
    rig.clickAt(cellCentre(selector, 2));
    EXPECT_EQ(rig.lastSent("Mode"), 3.f);
    // The selector is 16 high, so 15.8 still hits the control but none of its cells. The 3 sent
    // before makes the minimum of 1 show up as a change.
    rig.clickAt({100.f, 15.8f}); // below the cells: outside every cell
    EXPECT_EQ(rig.lastSent("Mode"), 1.f) << "a miss sends the minimum";
    // Selects value 2, so the image shows the middle cell highlighted.
    rig.clickAt(cellCentre(selector, 1));
    rig.expectImage("tests/data/HB_View/LayerSelector/parameter-two.png");
}

TEST(HB_View_LayerSelector, ScriptSwitchesAndLabelsRoundTrip)
{
    // Longer than a label can hold; 31 characters are kept.
    const std::string forty(40, 'x');
    ViewTestRig rig(selectorSkin(kBothPanes + "PROPERTY control='Sel' name='throughMidiLearn' id='0' value='YES'\n"
                                              "PROPERTY control='Sel' name='scrolling' id='1' value='yes'\n"
                                              "PROPERTY control='Sel' name='vertical' id='1' value='no'\n"
                                              "PROPERTY control='Sel' name='CustomString' id='1' value='" +
                                 forty + "'\nPROPERTY control='Sel' name='CustomString' id='2' value='Effects'\n"
                                         "PROPERTY control='Sel' name='CustomString' id='9' value='Nowhere'\n"
                                         "PROPERTY control='Sel' name='clientpane' id='2' value='Missing'\n"),
                    220, 170);
    auto* selector = rig.controlAs<HB_View_LayerSelector>("Sel");
    EXPECT_TRUE(selector->isThroughMidiLearn());
    // There is one label for each layer, so the text for id 9 is dropped and doesn't lengthen the
    // list.
    ASSERT_EQ(selector->getCustomLabels().size(), 4u);
    EXPECT_EQ(std::string(selector->getCustomLabels()[1].data()), std::string(31, 'x'));
    EXPECT_STREQ(selector->getCustomLabels()[2].data(), "Effects");
    // An unknown pane name leaves its slot empty.
    EXPECT_EQ(selector->getClientPane(2), nullptr);

    const std::string written = writtenSelectorScript(selector);
    // The lower-case "yes" was accepted on reading and is written as "YES".
    for (const char* line : {"name='clientpane' id='0' value='Pages'", "name='clientpane' id='1' value='Twin'",
                             "name='scrolling' id='1' value='YES'", "name='throughMidiLearn' id='0' value='YES'",
                             "name='CustomString' id='2' value='Effects'"})
        EXPECT_NE(written.find(line), std::string::npos) << line << "\n" << written;
    // A switch that is off is left out of the script, even when the skin set it to "no"
    // explicitly.
    EXPECT_EQ(written.find("vertical"), std::string::npos);

    // The written text includes the clientpane lines, so it can replace kBothPanes. Loading it and
    // writing it again must give the same text, which shows that no property is lost or changed on
    // the way.
    ViewTestRig again(selectorSkin(written + "\n"), 220, 170);
    EXPECT_EQ(writtenSelectorScript(again.control("Sel")), written);

    selector->setProperty("CustomString", 2, "");
    EXPECT_STREQ(selector->getCustomLabels()[2].data(), "") << "an empty text clears the label";
    selector->setProperty("throughMidiLearn", 0, "NO");
    EXPECT_FALSE(selector->isThroughMidiLearn());
}

TEST(HB_View_LayerSelector, VerticalLayoutSwitchesCustomSpacingOff)
{
    ViewTestRig rig(selectorSkin(kBothPanes + "PROPERTY control='Sel' name='CustomSpacing' id='0' value='YES'\n"
                                              "PROPERTY control='Sel' name='LayerSpacing' id='0' value='80,5'\n"
                                              "PROPERTY control='Sel' name='TextOffset' id='1' value='3'\n"),
                    220, 170);
    auto* selector = rig.controlAs<HB_View_LayerSelector>("Sel");
    ASSERT_TRUE(selector->isCustomSpacing());
    selector->layoutCells();
    // the width from the script (a comma as decimal point), then all cells scaled to the inner width
    const float equal = (200.f - 3.f) / 4.f;
    EXPECT_NEAR(selector->getCellRects()[0].w, 80.5f * (200.f - 3.f) / (80.5f + 3.f * equal), 1.f);
    EXPECT_EQ(selector->getTextOffsets()[1], 3.f);
    std::string written = writtenSelectorScript(selector);
    // The script set a width for id 0 only, yet once custom spacing is on the widths of the other
    // cells are written too.
    EXPECT_NE(written.find("name='LayerSpacing' id='3'"), std::string::npos) << written;
    EXPECT_NE(written.find("name='TextOffset' id='1' value='3.000000'"), std::string::npos) << written;

    // Custom widths apply only to a horizontal row. The check for this comes after a paint, and
    // from then on neither the switch nor the widths are written.
    selector->setProperty("vertical", 1, "YES");
    rig.paintAll();
    EXPECT_FALSE(selector->isCustomSpacing());
    written = writtenSelectorScript(selector);
    EXPECT_EQ(written.find("CustomSpacing"), std::string::npos) << written;
    EXPECT_EQ(written.find("LayerSpacing"), std::string::npos) << written;
    EXPECT_NE(written.find("name='vertical' id='1' value='YES'"), std::string::npos);
}

TEST(HB_View_LayerSelector, TheEditModeWheelKeepsCellsAtLeastMinimumWide)
{
    ViewTestRig rig(selectorSkin(kBothPanes + "PROPERTY control='Sel' name='CustomSpacing' id='0' value='YES'\n"),
                    220, 170);
    rig.viewMan().setEditMode(true);
    auto* selector = rig.controlAs<HB_View_LayerSelector>("Sel");
    const vecT<float> first = cellCentre(selector, 0);
    // Goes through the view manager and not straight to the selector, so that the wheel takes the
    // path it has in edit mode.
    const auto wheelAt = [&rig](vecT<float> at, float dy, uint32_t modifiers)
    { rig.viewMan().handleMouseWheel(at, modifiers, 0.f, dy, 0); };
    for (int step = 0; step < 10; ++step)
        wheelAt(first, -20.f, 0);
    selector->layoutCells();
    // the cells already fill the inner width, so the layout scales nothing; 1 of slack for the
    // snapping of each cell's x to a pixel centre
    EXPECT_GE(selector->getCellRects()[0].w, HB_View_LayerSelector::kMinCellWidth - 1.f);
    // Together with the lower bound this pins the cell to the minimum within 1, so the ten steps
    // really reached the limit.
    EXPECT_LT(selector->getCellRects()[0].w, HB_View_LayerSelector::kMinCellWidth + 1.f);
    // Widening the first cell takes room from the others, so the neighbour has to stop at the
    // minimum as well.
    for (int step = 0; step < 20; ++step)
        wheelAt(first, 20.f, 0);
    selector->layoutCells();
    EXPECT_GE(selector->getCellRects()[1].w, HB_View_LayerSelector::kMinCellWidth - 1.f);

    const float before = selector->getCellRects()[0].w;
    // The text offset of exactly 5 below also shows that the earlier steps without shift left the
    // text alone.
    wheelAt(first, 5.f, 1 /* shift */);
    selector->layoutCells();
    EXPECT_EQ(selector->getCellRects()[0].w, before) << "shift moves only the text";
    EXPECT_EQ(selector->getTextOffsets()[0], 5.f);
}

TEST(HB_View_LayerSelector, TheEditorMenuTogglesSwitchesAndCustomisesALabel)
{
    ViewTestRig rig(selectorSkin(kBothPanes), 220, 170);
    rig.viewMan().setEditMode(true);
    auto* selector = rig.controlAs<HB_View_LayerSelector>("Sel");
    // Opens the editor menu directly at a cell. It is opened again before each further choice, as
    // every choice uses up the menu.
    selector->performEditMenu(cellCentre(selector, 1), true);
    // The switch was off, so choosing it turns it on, and the selected layer loses its cell: four
    // become three.
    ASSERT_TRUE(rig.chooseMenu("skip selected"));
    selector->layoutCells();
    EXPECT_EQ(selector->getCellRects().size(), 3u);

    selector->performEditMenu(cellCentre(selector, 1), true);
    ASSERT_TRUE(rig.chooseMenu("Customise Mod"));
    // Answers the text prompt that the menu item opened; the new label replaces only the text, at
    // the index of layer 1.
    ASSERT_TRUE(rig.type("Modulation"));
    EXPECT_STREQ(selector->getCustomLabels()[1].data(), "Modulation");

    selector->performEditMenu(cellCentre(selector, 1), true);
    // The second argument names the submenu. Twin already sits in slot 1, so the choice works as a
    // toggle and empties that slot.
    ASSERT_TRUE(rig.chooseMenu("Twin", "Attach Pane"));
    EXPECT_EQ(selector->getClientPane(1), nullptr) << "choosing an attached pane detaches it";
}

TEST(HB_View_LayerSelector, ALayerOutsideThePaneIsIgnored)
{
    SelectorBridge bridge;
    // Six values against the four layers of the pane, so a value such as 5 is valid for the
    // parameter but has no layer.
    bridge.addNamed("Page", 0.f, 0.f, {"Main", "Mod", "FX", "Env", "Extra", "More"});
    ViewTestRig rig(selectorSkin("PROPERTY control='Sel' name='clientpane' id='0' value='Pages'\n"
                                 "PARAMETER control='Sel' port='integer' module='Osc1' parameter='Page'\n"),
                    220, 170, selectorOptions(bridge));
    auto* selector = rig.controlAs<HB_View_LayerSelector>("Sel");
    auto* pages = rig.controlAs<HB_View_Pane>("Pages");
    pages->setCurrentLayer(2);
    // Covers a value just too large for the pane, one below zero and one far beyond any layer.
    // Each has to leave layer 2 in place and not be clamped to the first or last layer.
    for (const float value : {5.f, -4.f, 1e9f})
    {
        selector->setParameterValue(0, &value);
        EXPECT_EQ(pages->getCurrentLayer(), 2) << value;
    }
}

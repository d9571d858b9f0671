/*
 * Builds the controls for a module's parameters inside a container and compares type, position and
 * parameter with a written list. The rig creates the container from a one-line script and fills
 * the bridge through a callback; buildModuleParameterControls then does the work, and placedIn
 * reads the result back in child order. The bridge's parameter table thus decides which controls
 * appear, and its value texts decide whether a whole number becomes a button.
 */
#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/Params/HB_Types.h"
#include "Support/ViewTestRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

using viewcoretest::floatParameter;

// The parameter is the short name of the control's first parameter, or empty when it has none.
struct Placed
{
    std::string type;
    float x, y;
    std::string parameter;
};

// The container's children as type, place inside the container and connected parameter.
std::vector<Placed> placedIn(HB_ViewControl* container)
{
    std::vector<Placed> placed;
    // The walk ends at the first child that is not an HB_ViewControl, so a foreign child would cut
    // the list short and show up as a size mismatch.
    for (auto* c = dynamic_cast<HB_ViewControl*>(container->getFirstChild()); c;
         c = dynamic_cast<HB_ViewControl*>(c->getNextSibling()))
    {
        const HB_parameter* p = c->getParamInfo(0);
        placed.push_back({c->getTypeName(), c->getRelativeX(), c->getRelativeY(), p ? p->shortName : ""});
    }
    return placed;
}

// Works on a copy, so it can wrap another factory call directly inside add().
HB_parameter hidden(HB_parameter p)
{
    p.flags |= kParamFlagHidden;
    return p;
}

HB_parameter meter(const char* name)
{
    return HB_parameter(name, name, k_meter, kUnitGeneric, 0.f, 1.f, 0.f);
}

HB_parameter wholeNumber(const char* name, int32_t maximum)
{
    return HB_parameter(name, name, k_int, kUnitGeneric, 0.f, static_cast<float>(maximum), 0.f);
}

// Names the value 1 of the parameter "Sync" "On", as a module's switch does.
class SwitchBridge : public RigBridge
{
  public:
    HB_ValueToString::ValueString getValueStringForValue(int32_t index, HB_ParamValue value,
                                                         int32_t alternative) override
    {
        // Only "Sync" gets its own texts. Other parameters keep the base's text, which is what
        // lets the test tell two parameters with the same 0..1 range apart.
        if (index == indexOf("Sync")) return {value.toFloat() == 1.f ? "On" : "Off", "", "{value}"};
        return RigBridge::getValueStringForValue(index, value, alternative);
    }
};

void expectPlaced(const std::vector<Placed>& placed, const std::vector<Placed>& expected)
{
    // The sizes are asserted first because the loop indexes both vectors by the same number; on a
    // mismatch the function returns before reading past the shorter one.
    ASSERT_EQ(placed.size(), expected.size());
    for (size_t i = 0; i < placed.size(); ++i)
    {
        EXPECT_EQ(placed[i].type, expected[i].type) << i;
        EXPECT_FLOAT_EQ(placed[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(placed[i].y, expected[i].y) << i;
        EXPECT_EQ(placed[i].parameter, expected[i].parameter) << i;
    }
}

} // namespace

TEST(HB_ViewManModuleControls, KnobsFillRowsFromTheMarginAndSkipWhatIsNotShown)
{
    ViewTestRig rig("CONTROL type='Pane' name='Box' parent='root' bounds='10 10 200 200'\n", 240, 240,
                    {.parameters = [](RigBridge& b)
                     {
                         // Building for module 1 must drop three of these seven: "Hid" carries the
                         // hidden flag, "Other" belongs to module 0 and "Level" is a meter. They
                         // sit between the knobs, so a skipped entry that still used up a place
                         // would shift the ones after it.
                         b.add(floatParameter("Cut", 0, 1), 1, 0.f);
                         b.add(hidden(floatParameter("Hid", 0, 1)), 1, 0.f);
                         b.add(floatParameter("Other", 0, 1), 0, 0.f);
                         b.add(floatParameter("Res", 0, 1), 1, 0.f);
                         b.add(meter("Level"), 1, 0.f);
                         b.add(floatParameter("Env", 0, 1), 1, 0.f);
                         b.add(floatParameter("Amt", 0, 1), 1, 0.f);
                     }});
    HB_ViewControl* box = rig.control("Box");
    ASSERT_NE(box, nullptr);
    rig.viewMan().buildModuleParameterControls(box, 1);
    // A knob advances x by 48 + 12 = 60, giving 12, 72 and 132. The next would start at 192 and
    // end at 240, beyond the limit of 188, so x returns to 12 and y becomes 12 + 72 = 84.
    const std::vector<Placed> placed = placedIn(box);
    // 48-wide knobs with 12 between them; the fourth would pass 200 - 12 and opens a row 48 + 24 lower
    expectPlaced(placed,
                 {{"Knob", 12, 12, "Cut"}, {"Knob", 72, 12, "Res"}, {"Knob", 132, 12, "Env"}, {"Knob", 12, 84, "Amt"}});
    // The new controls must be usable at once: visible and with the edit mode flag set.
    for (auto* c = dynamic_cast<HB_ViewControl*>(box->getFirstChild()); c;
         c = dynamic_cast<HB_ViewControl*>(c->getNextSibling()))
    {
        EXPECT_TRUE(c->isVisible());
        EXPECT_NE(c->getEditFlags() & HB_ViewControl::kEditMode, 0u);
    }
}

TEST(HB_ViewManModuleControls, AModuleWithoutParametersLeavesTheContainerEmpty)
{
    ViewTestRig rig("CONTROL type='Pane' name='Box' parent='root' bounds='10 10 200 200'\n", 240, 240,
                    {.parameters = [](RigBridge& b) { b.add(floatParameter("Cut", 0, 1), 1, 0.f); }});
    // "Cut" belongs to module 1, so module 0 has nothing to show.
    rig.viewMan().buildModuleParameterControls(rig.control("Box"), 0);
    EXPECT_EQ(rig.control("Box")->getFirstChild(), nullptr);
    rig.viewMan().buildModuleParameterControls(nullptr, 1); // no container: nothing happens
}

TEST(HB_ViewManModuleControls, SwitchesNamedOnGetButtonsAndOtherWholeNumbersDisplays)
{
    // Declared before the rig, which receives its address, so that it is destroyed after it.
    SwitchBridge bridge;
    ViewTestRig rig("CONTROL type='Pane' name='Box' parent='root' bounds='10 10 300 200'\n", 340, 240,
                    {.parameters =
                         [](RigBridge& b)
                     {
                         b.add(floatParameter("Cut", 0, 1), 1, 0.f);
                         // A whole number needs both the range 0..1 and the text "On" for its
                         // value 1 to become a button. "Mode" fails on the range, "Bits" on the
                         // text, and both become displays.
                         b.add(wholeNumber("Sync", 1), 1, 0.f);
                         b.add(wholeNumber("Mode", 3), 1, 0.f);
                         b.add(wholeNumber("Bits", 1), 1, 0.f); // 0..1 but not named "On"
                     },
                     .bridge = &bridge});
    rig.viewMan().buildModuleParameterControls(rig.control("Box"), 1);
    // knob 48 wide, button 26, displays 64, each followed by 12
    expectPlaced(placedIn(rig.control("Box")), {{"Knob", 12, 12, "Cut"},
                                                {"Button On-Off", 72, 12, "Sync"},
                                                {"Display", 110, 12, "Mode"},
                                                {"Display", 186, 12, "Bits"}});
}

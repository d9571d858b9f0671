#include "Core/Interface/HB_View_Interface.h"

#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Core/HB_ViewManInfoRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <limits>

using viewcoretest::floatParameter;
using viewcoretest::TableBridge;
using viewcoretest::TestControl;

namespace
{

// Builds an integer parameter that accepts only the listed values. Value v sets bit v % 32 of word
// v / 32, so {2, 5} gives a first word of 4 + 32 = 36. The values must not be negative and must
// fit in the mask.
HB_parameter optionWithAllowed(std::initializer_list<int> allowed, float maximum)
{
    HB_parameter p("Src", "Source", k_int, kUnitGeneric, 0.f, maximum, 0.f); // selectors are integers
    p.flags |= kParamFlagModSource;
    p.hasMask = 1;
    // The loop below only ORs bits in, so the words have to start at zero.
    std::fill(std::begin(p.allowedMask), std::end(p.allowedMask), 0u);
    for (const int v : allowed) p.allowedMask[v / 32] |= 1u << (v % 32);
    return p;
}

struct BridgeRig
{
    // The parameters get indexes 0 to 4 in the order they are added, and tests rely on those
    // numbers: the warning names "Param 0" for cutoff, and 5 is the first index past the end.
    BridgeRig()
    {
        cutoff = bridge.add(floatParameter("Cut", -12.f, 12.f), 1, 0.f);
        positive = bridge.add(floatParameter("Pos", 2.f, 10.f), 1, 2.f);
        // The range reaches 6 but the mask stops at 5, so 6 is in range and still not allowed.
        source = bridge.add(optionWithAllowed({2, 5}, 6.f), 1, 2.f);
        wide = bridge.add(HB_parameter("Wide", "Wide", k_target, kUnitGeneric, 0.f, 400.f, 0.f), 1, 0.f);
        // The only automatable parameter: its published ID is 0 while its index in the table is 4,
        // so a test can tell the two numberings apart.
        HB_parameter automated = floatParameter("Auto", 0.f, 1.f);
        automated.flags |= kParamFlagAutomatable;
        published = bridge.add(automated, 0, 0.f);
        viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        bridge.publish();
    }
    TestControl* newControl()
    {
        auto* control = new TestControl(viewMan.get());
        viewMan->addTopControl(control, false);
        return control;
    }
    // Returns what a port shows after an edit from outside. The control is connected before the
    // value is pushed, so the edit itself has to reach it.
    float external(int32_t index, float value)
    {
        TestControl* control = newControl();
        control->connectParameterPort(TestControl::kValue, bridge.getParamInfo(index, false));
        bridge.extern_setParameter(index, &value, false);
        return control->getValue(TestControl::kValue);
    }

    // Members are destroyed in reverse order, so the view manager goes before the bridge it was
    // built on.
    TableBridge bridge;
    int32_t cutoff, positive, source, wide, published;
    std::unique_ptr<HB_ViewMan> viewMan;
};

// Fills every slot of one parameter, then checks that the next connection is refused without side
// effects: the refused port holds no parameter, and the controls already connected still follow
// edits.
TEST(HB_View_Interface, ASixtySeventhPortIsRefused)
{
    BridgeRig rig;
    std::vector<TestControl*> controls;
    for (int i = 0; i < HB_View_Interface::kSlotsPerParameter; ++i)
    {
        controls.push_back(rig.newControl());
        ASSERT_TRUE(controls.back()->connectParameterPort(TestControl::kValue, rig.bridge.getParamInfo(rig.cutoff, false)));
    }
    LogCapture log;
    TestControl* extra = rig.newControl();
    EXPECT_FALSE(extra->connectParameterPort(TestControl::kValue, rig.bridge.getParamInfo(rig.cutoff, false)));
    EXPECT_TRUE(log.contains("Error: HB_View_Interface::connect, no empty slot found to connect parameter. param: Cut"));
    EXPECT_EQ(extra->getParamInfo(TestControl::kValue), nullptr);
    const float v = 3.f;
    rig.bridge.extern_setParameter(rig.cutoff, &v, false);
    EXPECT_FLOAT_EQ(controls.back()->getValue(TestControl::kValue), 3.f); // the 66 keep working
    EXPECT_EQ(rig.bridge.getConnectedControls(rig.cutoff, false).size(), 66u);
}

// Were a second slot taken, the control would be listed twice and repeated connections would use
// up the parameter's slots.
TEST(HB_View_Interface, ReconnectingToTheSameParameterKeepsOneSlot)
{
    BridgeRig rig;
    TestControl* control = rig.newControl();
    const HB_parameter* cut = rig.bridge.getParamInfo(rig.cutoff, false);
    ASSERT_TRUE(control->connectParameterPort(TestControl::kValue, cut));
    ASSERT_TRUE(control->connectParameterPort(TestControl::kValue, cut));
    EXPECT_EQ(rig.bridge.getConnectedControls(rig.cutoff, false).size(), 1u);
}

TEST(HB_View_Interface, OutsideValuesAreSnappedBeforeTheyReachAPort)
{
    struct Case
    {
        const char* what;
        // A pointer to member, because the index exists only once the case's own rig is built.
        int32_t BridgeRig::*parameter;
        float given;
        float shown;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"allowed above", &BridgeRig::source, 3.4f, 5.f},
        {"nothing above: first below", &BridgeRig::source, 6.f, 5.f},
        {"selector far above", &BridgeRig::source, 300.f, 5.f},
        {"selector below", &BridgeRig::source, -3.f, 2.f},
        {"NaN selector", &BridgeRig::source, nan, 2.f},
        {"option far above is clamped", &BridgeRig::wide, 1000.f, 400.f},
        {"option below is clamped", &BridgeRig::wide, -3.f, 0.f},
        {"NaN float", &BridgeRig::cutoff, nan, 0.f},
        {"NaN below the range", &BridgeRig::positive, nan, 2.f},
        {"infinity", &BridgeRig::cutoff, inf, 12.f},
        {"minus infinity", &BridgeRig::cutoff, -inf, -12.f},
        {"option past the mask", &BridgeRig::wide, 399.6f, 400.f},
    };
    for (const Case& c : cases)
    {
        // Each case has its own rig: the first three all expect 5, so a value left over from one
        // could hide a lost edit in the next.
        BridgeRig rig;
        EXPECT_FLOAT_EQ(rig.external(rig.*(c.parameter), c.given), c.shown) << c.what;
    }
}

TEST(HB_View_Interface, TheTwoHundredthUnconnectedEditWarns)
{
    BridgeRig rig;
    LogCapture log;
    const float v = 1.f;
    // One edit short of the warning, which must stay silent until the 200th.
    for (int i = 0; i < 199; ++i) rig.bridge.view_setParameter(rig.cutoff, &v);
    EXPECT_FALSE(log.contains("is not connected to any control"));
    rig.bridge.view_setParameter(rig.cutoff, &v);
    EXPECT_TRUE(log.contains("Param 0 is not connected to any control"));
    EXPECT_STREQ(rig.viewMan->getInfoDisplayRecord(0)->getTitle(), "Cut");
    EXPECT_EQ(rig.viewMan->getInfoDisplayRecord(0)->getState(), 1);
}

// Between two openings the interface points at no view manager: a host's edit then reaches no
// editor, and the next opening's manager is the one it knows.
TEST(HB_View_Interface, AnEditorGoneLeavesItNoViewManagerUntilTheNextOpening)
{
    BridgeRig rig;
    ASSERT_EQ(rig.bridge.getViewMan(), rig.viewMan.get());
    // Destroying the manager also clears the bridge's pointer to it, so the bridge is not left
    // with a dangling one.
    rig.viewMan.reset();
    EXPECT_EQ(rig.bridge.getViewMan(), nullptr);
    const float v = 3.f;
    rig.bridge.extern_setParameter(rig.cutoff, &v, false);
    EXPECT_TRUE(rig.bridge.getConnectedControls(rig.cutoff, false).empty());
    // Construction alone registers the new manager with the bridge; no further call is needed.
    HB_ViewMan next(&rig.bridge, 0, nullptr);
    EXPECT_EQ(rig.bridge.getViewMan(), &next);
}

// The first control takes slot 0 and the second slot 1. Disconnecting the first leaves slot 0
// empty, and the second does not move down. The second control still receives each edit, yet the
// edits count as unconnected and the info display shows the parameter.
TEST(HB_View_Interface, SlotZeroAloneDecidesWhetherAnEditIsShownByAControl)
{
    BridgeRig rig;
    const HB_parameter* cut = rig.bridge.getParamInfo(rig.cutoff, false);
    TestControl* first = rig.newControl();
    TestControl* second = rig.newControl();
    first->connectParameterPort(TestControl::kValue, cut);
    second->connectParameterPort(TestControl::kValue, cut);
    // Connecting to null is how a port is disconnected.
    first->connectParameterPort(TestControl::kValue, nullptr);
    const float v = 7.f;
    for (int i = 0; i < HB_View_Interface::kUnconnectedWarningPeriod; ++i) rig.bridge.view_setParameter(rig.cutoff, &v);
    EXPECT_FLOAT_EQ(second->getValue(TestControl::kValue), 7.f);
    EXPECT_STREQ(rig.viewMan->getInfoDisplayRecord(0)->getTitle(), "Cut");
}

// An index from outside is read as a published ID or as a table index, depending on the flag. Only
// one parameter is published, so ID 1 is already too high, while table indexes run from 0 to 4. A
// refused edit is logged and leaves the port at 0.5.
TEST(HB_View_Interface, IndexesFromOutsideAreResolvedOrRefused)
{
    struct Case
    {
        int32_t index;
        bool automatable;
        const char* logged;
    };
    BridgeRig rig;
    TestControl* control = rig.newControl();
    control->connectParameterPort(TestControl::kValue, rig.bridge.getParamInfo(rig.published, false));
    const float v = 0.5f;
    rig.bridge.extern_setParameter(0, &v, true); // published ID 0
    EXPECT_FLOAT_EQ(control->getValue(TestControl::kValue), 0.5f);
    const Case cases[] = {
        {1, true, "HB_View_Interface::getParameterIdSafe with numAutomatable paramID 1 (>=1)"},
        {-4, false, "HB_View_Interface::getParameterIdSafe with paramID -4"},
        {5, false, "HB_View_Interface::getParameterIdSafe with excessive paramID 5"},
        {1 << 30, false, "with excessive paramID 1073741824"},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case, since all of them log the same "didn't successfully
        // resolve" text and an earlier one would satisfy the check.
        LogCapture log;
        const float other = 0.25f;
        rig.bridge.extern_setParameter(c.index, &other, c.automatable);
        EXPECT_TRUE(log.contains(c.logged)) << c.index;
        EXPECT_TRUE(log.contains("extern_setParameter didn't successfully resolve paramID")) << c.index;
        EXPECT_FLOAT_EQ(control->getValue(TestControl::kValue), 0.5f);
    }
    LogCapture log;
    rig.bridge.extern_setParameter(rig.cutoff, nullptr, false);
    EXPECT_TRUE(log.contains("HB_View_Interface::extern_setParameter with NULL value"));
}

TEST(HB_View_Interface, ParametersAreFoundByModuleAndAlias)
{
    TableBridge bridge;
    HB_parameter aliased = floatParameter("Pitch", 0.f, 1.f).withAlias("Tune");
    const int32_t pitch = bridge.add(aliased, 1, 0.f);
    const int32_t led = bridge.add(floatParameter("LED", 0.f, 1.f), 0, 0.f);
    bridge.add(floatParameter("Stray", 0.f, 1.f), 7, 0.f); // a module index past the table
    // The capture must exist before the view manager, whose construction logs the index of the LED
    // parameter.
    LogCapture log;
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    EXPECT_TRUE(log.contains("LEDParam 1"));
    ASSERT_NE(bridge.findParameter("Osc1", "Pitch"), nullptr);
    EXPECT_EQ(bridge.findParameter("Osc", "Tune")->paramNumber, pitch);
    EXPECT_EQ(bridge.findParameter("VAzad", "LED")->paramNumber, led);
    EXPECT_EQ(bridge.findParameter("Osc1", "LED"), nullptr);
    EXPECT_EQ(bridge.findParameter("Osc9", "Pitch"), nullptr);
    EXPECT_EQ(bridge.findParameterInModule(7, "Stray"), nullptr);
    // a name two modules answer to is the first one's; a module added after a look-up is found
    bridge.addModule("Osc2", "Osc");
    // Both modules now answer to "Osc", and the first one added still wins.
    EXPECT_EQ(bridge.findParameter("Osc", "Tune")->paramNumber, pitch);
    EXPECT_EQ(bridge.findParameter("Osc2", "Tune"), nullptr);
    // No control is connected to the LED parameter; its value arrives in the view manager's info
    // records instead.
    const float on = 1.f;
    bridge.extern_setParameter(led, &on, false);
    EXPECT_FLOAT_EQ(viewMan.getInfoRecords().getLedValue(), 1.f);
}

// The look-up answers as the walk from the module's first parameter does: the lowest index whose name
// or alias is the one asked for, an alias that fills the name field matching every name it begins.
TEST(HB_View_Interface, ALookUpFindsTheModulesFirstParameterOfThatName)
{
    TableBridge bridge;
    bridge.addModule("Osc2");
    const int32_t pitch = bridge.add(floatParameter("Pitch", 0.f, 1.f).withAlias("Tune"), 1, 0.f);
    const int32_t tune = bridge.add(floatParameter("Tune", 0.f, 1.f), 1, 0.f); // behind Pitch's alias
    const int32_t other = bridge.add(floatParameter("Tune", 0.f, 1.f), 2, 0.f);
    HB_parameter filled = floatParameter("Long", 0.f, 1.f);
    // "Long" and its terminator take bytes 0 to 4, so the alias starts at byte 5 and runs to the
    // end of the field with no terminator. A comparison must stop at the field's end, which is why
    // the same x's followed by "more" also match, while one x fewer does not.
    std::memset(filled.shortName + 5, 'x', sizeof filled.shortName - 5); // an alias to the field's end
    filled.hasAlias = 1;
    const int32_t cut = bridge.add(filled, 2, 0.f);
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    const int32_t late = bridge.add(floatParameter("Late", 0.f, 1.f), 2, 0.f); // after the index was made
    const std::string xs(sizeof filled.shortName - 5, 'x');
    const struct
    {
        int32_t module;
        std::string name;
        int32_t expected; // -1: none
    } cases[] = {
        {1, "Pitch", pitch}, {1, "Tune", pitch}, {2, "Tune", other}, {2, "Long", cut},
        {2, xs, cut},        {2, xs + "more", cut}, {2, xs.substr(1), -1}, {2, "Late", late},
        {1, "Late", -1},     {1, "Pitc", -1},     {1, "", -1},
    };
    for (const auto& c : cases)
    {
        const HB_parameter* found = bridge.findParameterInModule(c.module, c.name.c_str());
        EXPECT_EQ(found ? found->paramNumber : -1, c.expected) << c.module << " " << c.name;
    }
    // Were the two indexes equal, the "Tune" case could not show that the lower one wins.
    EXPECT_NE(tune, pitch);
}

// A timer pass reads a value from the engine once; outside a pass, and in the next one, afresh.
TEST(HB_View_Interface, APassReadsAValueOnce)
{
    BridgeRig rig;
    auto& values = rig.bridge.values;
    values[static_cast<size_t>(rig.cutoff)] = 1.f;
    rig.bridge.beginTimerPass();
    EXPECT_FLOAT_EQ(rig.bridge.getParameterValueBitsOncePerPass(rig.cutoff), 1.f);
    values[static_cast<size_t>(rig.cutoff)] = 2.f;
    EXPECT_FLOAT_EQ(rig.bridge.getParameterValueBitsOncePerPass(rig.cutoff), 1.f) << "the pass's copy";
    // The plain read goes to the engine even during a pass and ignores the pass's copy.
    EXPECT_FLOAT_EQ(rig.bridge.getParameterValueBits(rig.cutoff), 2.f);
    rig.bridge.endTimerPass();
    EXPECT_FLOAT_EQ(rig.bridge.getParameterValueBitsOncePerPass(rig.cutoff), 2.f);
    values[static_cast<size_t>(rig.cutoff)] = 3.f;
    rig.bridge.beginTimerPass();
    EXPECT_FLOAT_EQ(rig.bridge.getParameterValueBitsOncePerPass(rig.cutoff), 3.f);
    // An index below zero or past the table reads as 0, also within a pass.
    EXPECT_FLOAT_EQ(rig.bridge.getParameterValueBitsOncePerPass(-1), 0.f);
    EXPECT_FLOAT_EQ(rig.bridge.getParameterValueBitsOncePerPass(1 << 20), 0.f);
    rig.bridge.endTimerPass();
}

TEST(HB_View_Interface, RefreshingAModuleUpdatesItsConnectedControls)
{
    BridgeRig rig;
    TestControl* control = rig.newControl();
    control->connectParameterPort(TestControl::kValue, rig.bridge.getParamInfo(rig.cutoff, false));
    // Written straight into the engine's table, so no edit tells the control; only a refresh can
    // bring -6 to the port.
    rig.bridge.values[static_cast<size_t>(rig.cutoff)] = -6.f;
    rig.bridge.refreshModuleControls(0, false); // another module
    EXPECT_FLOAT_EQ(control->getValue(TestControl::kValue), 0.f);
    // Despite its name this call also refreshes the connected controls. The refresh runs from
    // engine to view only, so nothing is sent back.
    rig.bridge.getFirstParameter();
    EXPECT_FLOAT_EQ(control->getValue(TestControl::kValue), -6.f);
    EXPECT_TRUE(rig.bridge.sent.empty());
}

// The parameter's maximum of 8 is its buffer size in bytes, terminator included, so a longer text
// keeps seven characters: "a much " with its trailing space.
TEST(HB_View_Interface, TextsAreCutToTheParametersBuffer)
{
    TableBridge bridge;
    const int32_t name = bridge.add(HB_parameter("Name", "Name", k_complex, kUnitGeneric, 0.f, 8.f, 0.f), 1, 0.f);
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    bridge.sendStringParameterByName("Osc1", "Name", "a much longer text than eight bytes");
    bridge.sendStringParameterById(name, "short");
    bridge.sendStringParameterById(-1, "nowhere");
    bridge.sendStringParameterByName("Osc1", "Missing", "nowhere");
    // Index 0 is a valid parameter here, so it is the null text alone that stops the send.
    bridge.sendStringParameterById(0, nullptr);
    EXPECT_EQ(bridge.sentTexts, (std::vector<std::pair<int32_t, std::string>>{{name, "a much "}, {name, "short"}}));
    EXPECT_TRUE(bridge.sent.empty());
}

} // namespace

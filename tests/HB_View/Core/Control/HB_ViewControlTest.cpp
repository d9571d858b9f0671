/*
 * Covers how a control's ports work with the parameters of a bridge: which kinds a port accepts,
 * how edits are quantised and sent, and how values from outside arrive without being sent back.
 * ControlRig fills a table bridge with one parameter of each needed sort, then builds a view
 * manager and one control on top. Tests connect a port, change a value from one side and read the
 * control, the bridge's list of sent values or the info display. Later tests cover listen ports,
 * the timer chain and the default colours of colour slots.
 */
#include "Core/Control/HB_ViewControl.h"

#include "Drawing/HB_Colour.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using viewcoretest::floatParameter;
using viewcoretest::TableBridge;
using viewcoretest::TestControl;

namespace
{

struct ControlRig
{
    // The parameters are added before the view manager is built on the bridge. The values the
    // tests start from are 2 for the cutoff, 1 for the steps and 0.25 for the level.
    ControlRig()
    {
        cutoff = bridge.add(floatParameter("Cut", 0.f, 10.f), 1, 2.f);
        steps = bridge.add(HB_parameter("Steps", "Steps", k_int, kUnitGeneric, 0.f, 8.f, 0.f), 1, 1.f);
        level = bridge.add(HB_parameter("Lvl", "Level", k_meter, kUnitGeneric, 0.f, 1.f, 0.f), 1, 0.25f);
        skewed = bridge.add(floatParameter("Skew", -5.f, 5.f, 0.2f), 1, 0.f);
        // The flag is set on a local copy first, because add() receives the finished description.
        HB_parameter hiddenValue = floatParameter("Hid", 0.f, 1.f);
        hiddenValue.flags |= kParamFlagHidden;
        hidden = bridge.add(hiddenValue, 1, 0.f);
        viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        control = new TestControl(viewMan.get());
        viewMan->addTopControl(control, false);
    }
    const HB_parameter* info(int32_t index) { return bridge.getParamInfo(index, false); }

    // Declared before the view manager, so the bridge is still alive while the view manager is
    // destroyed.
    TableBridge bridge;
    int32_t cutoff, steps, level, skewed, hidden;
    std::unique_ptr<HB_ViewMan> viewMan;
    TestControl* control; // owned by the view manager's tree
};

TEST(HB_ViewControl, APortRefusesAKindItDoesNotAccept)
{
    ControlRig rig;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(rig.control->connectParameterPort(TestControl::kWhole, rig.info(rig.cutoff)));
    const std::string out = testing::internal::GetCapturedStdout();
    // The 2 in the message is the index of the refused port. This port takes whole-number
    // parameters such as "Steps", while "Cut" is a float.
    EXPECT_NE(out.find("trying to connect wrong parameter type! " + std::string(rig.control->getName()) + " 2 Cut\n"),
              std::string::npos);
    EXPECT_EQ(rig.control->getParamInfo(TestControl::kWhole), nullptr);
    EXPECT_FALSE(rig.bridge.findFreeConnection(rig.cutoff));
}

TEST(HB_ViewControl, AMeterIsReadFromTheParameterEveryTime)
{
    ControlRig rig;
    ASSERT_TRUE(rig.control->connectParameterPort(TestControl::kMeter, rig.info(rig.level)));
    EXPECT_FALSE(rig.bridge.findFreeConnection(rig.level)); // never registered at the bridge
    EXPECT_FLOAT_EQ(rig.control->getValue(TestControl::kMeter), 0.25f);
    // Changes the stored value behind the control's back, with no notification. A control that had
    // cached 0.25 would still answer 0.25.
    rig.bridge.values[static_cast<size_t>(rig.level)] = 0.75f;
    EXPECT_FLOAT_EQ(rig.control->getValue(TestControl::kMeter), 0.75f);
}

TEST(HB_ViewControl, ConnectingLoadsTheValueAndOnlyTheFirstPortNamesTheLabel)
{
    ControlRig rig;
    ASSERT_TRUE(rig.control->connectParameterPort(TestControl::kValue, rig.info(rig.cutoff)));
    EXPECT_EQ(rig.control->label, "Cut");
    EXPECT_FLOAT_EQ(rig.control->getValue(TestControl::kValue), 2.f);
    ASSERT_TRUE(rig.control->connectParameterPort(TestControl::kSecond, rig.info(rig.skewed)));
    EXPECT_EQ(rig.control->label, "Cut");
    // Connecting null is how a port is disconnected, and it counts as a success. The range then
    // falls back from 0 to 10 to the 0 to 1 of an unconnected port.
    EXPECT_TRUE(rig.control->connectParameterPort(TestControl::kValue, nullptr));
    EXPECT_FALSE(rig.bridge.findFreeConnection(rig.cutoff));
    EXPECT_FLOAT_EQ(rig.control->getMinValue(TestControl::kValue), 0.f); // unconnected
    EXPECT_FLOAT_EQ(rig.control->getMaxValue(TestControl::kValue), 1.f);
}

TEST(HB_ViewControl, AUserEditIsQuantisedSentAndStored)
{
    struct Case
    {
        int port;
        float typed;
        float expected;
    };
    ControlRig rig;
    ASSERT_TRUE(rig.control->connectParameterPort(TestControl::kWhole, rig.info(rig.steps)));
    ASSERT_TRUE(rig.control->connectParameterPort(TestControl::kValue, rig.info(rig.cutoff)));
    // Indexed by port. The port in the middle takes no part in this test, hence the -1.
    const int32_t indexOf[] = {rig.cutoff, -1, rig.steps};
    // Shows the three ways a typed value changes: 2.6 goes to the nearest whole step 3, 3.14159
    // keeps two decimals as 3.14, and 12 is limited to the cutoff's maximum of 10.
    for (const Case c : {Case{TestControl::kWhole, 2.6f, 3.f}, Case{TestControl::kValue, 3.14159f, 3.14f},
                         Case{TestControl::kValue, 12.f, 10.f}})
    {
        // Cleared for each case, so a size of 1 means that this edit was sent exactly once.
        rig.bridge.sent.clear();
        rig.control->setAndSendParameterValue(c.port, &c.typed);
        ASSERT_EQ(rig.bridge.sent.size(), 1u);
        EXPECT_EQ(rig.bridge.sent[0].first, indexOf[c.port]);
        EXPECT_FLOAT_EQ(rig.bridge.sent[0].second, c.expected);
        EXPECT_FLOAT_EQ(rig.control->getValue(c.port), c.expected);
    }
    // the edit is shown in the info display
    EXPECT_STREQ(rig.viewMan->getInfoDisplayRecord(0)->getTitle(), "Cut");
    EXPECT_STREQ(rig.viewMan->getInfoDisplayRecord(0)->getOwner(), "Oscillator 1");
}

// A value with no text to show (a hidden one, as a data block) is sent but leaves the info field as it
// was: what the user points at stays shown.
TEST(HB_ViewControl, AValueWithoutTextLeavesTheShownRecordAlone)
{
    ControlRig rig;
    ASSERT_TRUE(rig.control->connectParameterPort(TestControl::kValue, rig.info(rig.cutoff)));
    ASSERT_TRUE(rig.control->connectParameterPort(TestControl::kSecond, rig.info(rig.hidden)));
    const float cut = 4.f, other = 0.5f;
    rig.control->setAndSendParameterValue(TestControl::kValue, &cut);
    // Copied into a string, so the comparison at the end is with the old text and not with
    // whatever the record holds by then.
    const std::string shown = rig.viewMan->getInfoDisplayRecord(0)->getValueText();
    ASSERT_FALSE(shown.empty());
    rig.bridge.sent.clear();
    rig.control->setAndSendParameterValue(TestControl::kSecond, &other);
    ASSERT_EQ(rig.bridge.sent.size(), 1u) << "the hidden value still reaches the engine";
    EXPECT_STREQ(rig.viewMan->getInfoDisplayRecord(0)->getTitle(), "Cut");
    EXPECT_EQ(rig.viewMan->getInfoDisplayRecord(0)->getValueText(), shown);
}

TEST(HB_ViewControl, QuantisingThereAndBackReturnsTheValue)
{
    ControlRig rig;
    ASSERT_TRUE(rig.control->connectParameterPort(TestControl::kValue, rig.info(rig.skewed)));
    for (const float v : {-4.5f, -1.f, 0.f, 0.37f, 2.f, 4.99f})
    {
        // Direction 0 turns a parameter value into the shaped one and direction 1 turns it back.
        // The parameter runs from -5 to 5 with a skew of 0.2, and the tolerance of 0.02 leaves
        // room for rounding on the way.
        const float shaped = rig.control->quantiseValue(TestControl::kValue, 0, v);
        EXPECT_NEAR(rig.control->quantiseValue(TestControl::kValue, 1, shaped), v, 0.02f) << v;
    }
    // Without a parameter there is nothing to round or limit, so 7.77 comes back unchanged
    // although an unconnected port reports a range of 0 to 1.
    EXPECT_FLOAT_EQ(rig.control->quantiseValue(TestControl::kSecond, 0, 7.77f), 7.77f); // unconnected
}

TEST(HB_ViewControl, PortIndexesPastTheTableAnswerNothing)
{
    ControlRig rig;
    LogCapture log;
    // There are four ports, 0 to 3, so kNumPorts is the first index past the end. A bad index
    // answers 0 or null and leaves a log line.
    EXPECT_EQ(rig.control->getValue(TestControl::kNumPorts), 0.f);
    EXPECT_EQ(rig.control->getValue(-1), 0.f);
    // A port outside the table reports a maximum of 0, whereas an existing but unconnected port
    // reports 1.
    EXPECT_EQ(rig.control->getMaxValue(TestControl::kNumPorts), 0.f);
    EXPECT_EQ(rig.control->getParamInfo(300), nullptr);
    EXPECT_TRUE(log.contains("HB_ViewControl::getValue( 4 ) exceeds port in " + std::string(rig.control->getName())));
    EXPECT_TRUE(log.contains("HB_ViewControl::getMaxValue( 4 ) exceeds port in"));
    EXPECT_TRUE(log.contains("HB_ViewControl::getParamInfo( 300 ) exceeds port in"));
    EXPECT_FALSE(rig.control->connectParameterPort(9, rig.info(rig.cutoff)));
}

TEST(HB_ViewControl, AValueFromOutsideIsNeverSentBack)
{
    ControlRig rig;
    ASSERT_TRUE(rig.control->connectParameterPort(TestControl::kValue, rig.info(rig.cutoff)));
    rig.control->setEditFlags(0); // play mode: redraw requests are counted
    const int before = rig.control->getRedrawCount();
    for (int i = 0; i < 100; ++i)
    {
        const float v = static_cast<float>(i) * 0.1f;
        // Brings the value in from the bridge's side. If the control answered by sending it on,
        // the list of sent values would not stay empty.
        rig.bridge.extern_setParameter(rig.cutoff, &v, false);
    }
    EXPECT_TRUE(rig.bridge.sent.empty());
    // The last of the 100 values is 99 * 0.1 = 9.9.
    EXPECT_FLOAT_EQ(rig.control->getValue(TestControl::kValue), 9.9f);
    EXPECT_EQ(rig.control->getRedrawCount(), before + 100); // still redraws, queues nothing
    EXPECT_TRUE(rig.viewMan->getTaskQueue().empty());
}

TEST(HB_ViewControl, ListenPortsHearTheirProviderUntilItGoes)
{
    ControlRig rig;
    auto* listener = new TestControl(rig.viewMan.get());
    rig.viewMan->addTopControl(listener, false);
    ASSERT_TRUE(rig.control->connectParameterPort(TestControl::kValue, rig.info(rig.cutoff)));
    // A link names the provider and the description of the port to follow. The listener's own
    // listen port is chosen by the index passed with it.
    HB_ViewControl::ListenLink link{&viewcoretest::kTestPorts[TestControl::kValue], rig.control};
    listener->setListenPortLink(0, &link);
    // The provider counts the links to each port. Dropping the link with null has to bring the
    // count back to 0.
    EXPECT_EQ(rig.control->getPort(TestControl::kValue)->notifyCount, 1u);
    const float v = 4.f;
    rig.control->setParameterValue(TestControl::kValue, &v);
    rig.control->setParameterValue(TestControl::kSecond, &v); // another port: not heard
    ASSERT_EQ(listener->heard.size(), 1u);
    // The pair holds the listener's listen port, 0, and the new value, not the provider's port.
    EXPECT_EQ(listener->heard[0], (std::pair<int, float>{0, 4.f}));
    listener->setListenPortLink(0, nullptr);
    EXPECT_EQ(rig.control->getPort(TestControl::kValue)->notifyCount, 0u);
}

TEST(HB_ViewControl, TheTimerChainRunsTimerControlsOnce)
{
    ControlRig rig;
    rig.control->setEditFlags(0);
    rig.control->setTimerActive(true);
    // The three controls differ in one point: the parent and this child are out of edit mode, the
    // second child is not. All have their timer switched on.
    auto* child = new TestControl(rig.viewMan.get());
    child->setEditFlags(0);
    child->setTimerActive(true);
    rig.control->addChildControl(child);
    auto* editing = new TestControl(rig.viewMan.get()); // still in edit mode: left out
    editing->setTimerActive(true);
    rig.control->addChildControl(editing);
    rig.viewMan->timerTick();
    EXPECT_EQ(rig.control->ticks, 1);
    EXPECT_EQ(child->ticks, 1);
    EXPECT_EQ(editing->ticks, 0);
    // The chain starts at the parent and goes on to its child, which shows that the control in
    // edit mode was never linked in.
    EXPECT_EQ(rig.viewMan->getTimerChainHead(), rig.control);
    EXPECT_EQ(rig.control->getTimerNext(), child);
}


// The third name has 24 characters. With the 7 of "default" in front that makes 31, which leaves
// one byte for the terminator in a 32-byte name.
const HB_Name32 kColourSlots[] = {"Background", "A", "TwentyFourCharacterSlotX", "Text"};

class SlottedControl : public HB_ViewControl
{
  public:
    explicit SlottedControl(HB_ViewMan* viewMan, HB_Rect bounds = {0.f, 0.f, 10.f, 10.f})
        : HB_ViewControl(viewMan, &bounds)
    {
        // No ports and no listen ports, just the four colour slots.
        setup(0, 0, nullptr, 0, nullptr, 4, kColourSlots, 0, nullptr, false);
    }
    const char* getTypeName() const override { return "SlottedControl"; }
};

// Each colour slot starts with the colour named "default" and the slot's name, from one letter to
// the longest a colour's name can hold, also after a longer slot name.
TEST(HB_ViewControl, EachColourSlotStartsWithItsDefaultColour)
{
    ControlRig rig;
    std::vector<HB_Colour*> colours;
    // The last two are near misses: "defaultAB" must not be taken for slot "A", nor the plain
    // "Background" for the slot of that name.
    for (const char* name : {"defaultBackground", "defaultA", "defaultTwentyFourCharacterSlotX", "defaultText",
                             "defaultAB", "Background"})
    {
        colours.push_back(new HB_Colour(rig.viewMan.get(), name, 0x102030FFu));
        rig.viewMan->addColour(colours.back());
    }
    // Built after the colours were added, since its slots are filled from the colours known at
    // that time. It lives on the stack outside the tree and is destroyed before the rig.
    SlottedControl control(rig.viewMan.get());
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(control.getColour(slot), colours[static_cast<size_t>(slot)]) << kColourSlots[slot];
}

} // namespace

/*
 * Checks how a control takes the keyboard focus and how keys, typed names and pasted text turn
 * into parameter values. KeysRig offers one parameter for each situation: named values, a masked
 * selector, a plain float, a meter, a range of zero width and one barred from the keyboard. A test
 * focuses port 0 on one of them, sends keys and reads either the bridge's value or the text in the
 * info display. The two can differ, since typing a name shows a match before return sends it.
 */
#include "Core/Control/HB_ViewControl.h"

#include "Model/HB_ValueMenu.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <tuple>

using viewcoretest::floatParameter;
using viewcoretest::TableBridge;
using viewcoretest::TestControl;

namespace
{

// The static menu is added under its name just once and shared by every rig. Its -1 entry is no
// pickable value: typing "s" shows Sine, although Shapes stands first and also fits.
const HB_ValueMenu* keysWaveNames()
{
    static const HB_ValueMenu* menu = HB_ValueMenu::add(
        "KeysTestWaves", {{-1, "Shapes"}, {0, "Sine"}, {1, "Saw"}, {2, "Square"}, {3, "Triangle"}});
    return menu;
}

// Port 0 shows its integer values by name.
class NamedValueControl : public TestControl
{
  public:
    using TestControl::TestControl;
    const HB_ValueMenu* getPortValueNames(int port) override { return port == 0 ? keysWaveNames() : nullptr; }
};

// Members are declared so that the bridge outlives the view manager that was given its address.
struct KeysRig
{
    KeysRig()
    {
        wave = bridge.add(HB_parameter("Wave", "Wave", k_int, kUnitGeneric, 0.f, 3.f, 1.f), 1, 1.f);
        HB_parameter selector("Src", "Source", k_int, kUnitGeneric, 0.f, 10.f, 0.f);
        selector.flags |= kParamFlagModSource;
        // Makes the mask count, so the selector accepts only the marked values and not the whole
        // range 0 to 10.
        selector.hasMask = 1;
        // All words are cleared first, because the loop below only adds bits; it leaves 1 + 8 +
        // 128 = 137 in word 0.
        std::fill(std::begin(selector.allowedMask), std::end(selector.allowedMask), 0u);
        for (int allowed : {0, 3, 7})
            selector.allowedMask[0] |= 1u << allowed;
        source = bridge.add(selector, 1, 3.f);
        cut = bridge.add(floatParameter("Cut", 0.f, 10.f), 1, 1.f);
        level = bridge.add(HB_parameter("Lvl", "Level", k_meter, kUnitGeneric, 0.f, 1.f, 0.f), 1, 0.f);
        // Minimum and maximum are both 2, so there is nothing to edit and the port must refuse the
        // focus.
        HB_parameter fixed = floatParameter("Fix", 2.f, 2.f);
        flat = bridge.add(fixed, 1, 2.f);
        HB_parameter locked = floatParameter("NoKey", 0.f, 1.f);
        locked.flags |= kParamFlagNoKeyboard;
        noKeys = bridge.add(locked, 1, 0.f);
        viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        control = new NamedValueControl(viewMan.get());
        viewMan->addTopControl(control, false);
        control->setEditFlags(0);
        // Without this preference no control takes the focus, whatever its ports hold.
        viewMan->setPreference("AllViews", "KeyControl", "YES", 0, 0, false);
    }
    float value(int32_t parameter) const { return bridge.values[static_cast<size_t>(parameter)]; }
    void focus(int32_t parameter)
    {
        control->connectParameterPort(0, bridge.getParamInfo(parameter, false));
        control->setKeyFocusPort(0);
    }
    // Returns the info display's text, not the value; the value may still be unchanged at that
    // point.
    std::string typed(std::initializer_list<int> keys, uint32_t modifiers = 0)
    {
        for (int key : keys)
            control->handleKeyEvent(key, modifiers);
        return viewMan->getInfoDisplayRecord(0)->getValueText();
    }
    void putOnClipboard(const char* text)
    {
        // Emptied first, so the text added below is the only item a paste can find.
        viewMan->getClipboard().clear();
        HB_Clipboard::Item item;
        item.addValue(text, HB_Clipboard::kText);
        viewMan->getClipboard().addItem(std::move(item));
    }

    TableBridge bridge;
    int32_t wave, source, cut, level, flat, noKeys;
    std::unique_ptr<HB_ViewMan> viewMan;
    NamedValueControl* control; // owned by the view manager
};

TEST(HB_ViewControlKeys, FocusNeedsKeyControlAndAnEditableRange)
{
    // The preference must be exactly "YES"; one trailing blank already counts as off.
    const struct
    {
        const char* what;
        const char* keyControl;
        bool connect;
        bool expected;
    } cases[] = {
        {"float port", "YES", true, true},
        {"keyboard control off", "NO", true, false},
        {"keyboard control almost on", "YES ", true, false},
        {"unconnected port", "YES", false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        KeysRig rig;
        // Replaces the "YES" the rig has just set.
        rig.viewMan->setPreference("AllViews", "KeyControl", c.keyControl, 0, 0, false);
        if (c.connect) rig.focus(rig.cut);
        EXPECT_EQ(rig.control->canTakeKeyFocus(), c.expected);
    }
    for (const auto& [name, takes] :
         std::vector<std::pair<const char*, bool>>{{"Wave", true}, {"Fix", false}, {"NoKey", false}})
    {
        KeysRig rig;
        const HB_parameter* p = rig.bridge.findParameter("Osc1", name);
        ASSERT_TRUE(rig.control->connectParameterPort(0, p));
        EXPECT_EQ(rig.control->canTakeKeyFocus(), takes) << name;
    }
    KeysRig rig; // a page container never takes it
    struct Pages : TestControl
    {
        using TestControl::TestControl;
        // A local subclass is used because the flag can be set from inside the class but not by
        // the test.
        void makePageContainer() { mIsPageContainer = true; }
    };
    auto* pages = new Pages(rig.viewMan.get());
    rig.control->addChildControl(pages);
    pages->connectParameterPort(0, rig.bridge.getParamInfo(rig.cut, false));
    // Checked before the flag is set, so the refusal afterwards can only come from being a page
    // container.
    EXPECT_TRUE(pages->canTakeKeyFocus());
    pages->makePageContainer();
    EXPECT_FALSE(pages->canTakeKeyFocus());
}

TEST(HB_ViewControlKeys, TypedTextPicksTheBestMatchingName)
{
    // Wave starts at 1, Saw. Letters need only appear in order, so "tg" finds Triangle. "sat" fits
    // no name, so the search restarts with "t" and return picks Triangle, 3. Steps stop at 0 and
    // 3, and return with no text or no match leaves 1.
    const struct
    {
        const char* what;
        std::vector<int> keys;
        uint32_t modifiers;
        float expected;
    } cases[] = {
        {"prefix then return", {'s', 'q', 13}, 0, 2.f},
        {"scattered letters, enter", {'t', 'g', 3}, 0, 3.f},
        {"a word that stops matching restarts with its last key", {'s', 'a', 't', 13}, 0, 3.f},
        {"plus steps up", {'+'}, 0, 2.f},
        {"minus steps down", {'-'}, 0, 0.f},
        {"minus never leaves the range", {'-', '-'}, 0, 0.f},
        {"plus never leaves the range", {'+', '+', '+'}, 0, 3.f},
        {"backspace gives the default", {'+', 8}, 0, 1.f},
        {"return without typing changes nothing", {13}, 0, 1.f},
        {"nothing matches", {'x', 13}, 0, 1.f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        KeysRig rig;
        rig.focus(rig.wave);
        for (int key : c.keys)
            rig.control->handleKeyEvent(key, c.modifiers);
        EXPECT_FLOAT_EQ(rig.value(rig.wave), c.expected);
    }
}

TEST(HB_ViewControlKeys, TheInfoDisplayShowsTheNameBeingTyped)
{
    KeysRig rig;
    rig.focus(rig.wave);
    EXPECT_EQ(rig.typed({'s'}), "Sine");
    EXPECT_STREQ(rig.viewMan->getInfoDisplayRecord(0)->getTitle(), "Value");
    EXPECT_EQ(rig.typed({'q'}), "Square");
    EXPECT_EQ(rig.typed({'x'}), "?!?"); // "sqx" names nothing, and neither does "x"
    // Typing has only changed the display so far; the value waits for a return, which this test
    // does not send.
    EXPECT_FLOAT_EQ(rig.value(rig.wave), 1.f);
    EXPECT_EQ(rig.typed({'s', 'a'}), "Saw"); // "xs" restarts at "s"
}

TEST(HB_ViewControlKeys, NamedValuesCopyAndPasteAsText)
{
    KeysRig rig;
    rig.focus(rig.wave);
    EXPECT_TRUE(rig.control->handleKeyEvent('c', HB_ViewControl::kModifierCommand));
    EXPECT_EQ(rig.viewMan->getClipboard().getText(HB_Clipboard::kText).value_or(""), "Saw");
    // Pasted text is matched like typed text, ignoring case, but takes effect without a return.
    // "zz" comes last, so the 3 left by "Tri" shows that a refused paste changes nothing.
    for (const auto& [text, handled, expected] :
         std::vector<std::tuple<const char*, bool, float>>{{"squ", true, 2.f}, {"Tri", true, 3.f}, {"zz", false, 3.f}})
    {
        rig.putOnClipboard(text);
        EXPECT_EQ(rig.control->handleKeyEvent('V', HB_ViewControl::kModifierCommand), handled) << text;
        EXPECT_FLOAT_EQ(rig.value(rig.wave), expected) << text;
    }
}

// A step goes to the next allowed value, not to the next number: from 3, plus gives 7 and minus
// gives 0. At either end the key is reported as not handled, so the caller can tell that nothing
// moved.
TEST(HB_ViewControlKeys, SelectorsStepOverTheValuesTheyAllow)
{
    const struct
    {
        float start;
        int key;
        bool handled;
        float expected;
    } cases[] = {
        {3.f, '+', true, 7.f}, {3.f, '-', true, 0.f}, {7.f, '+', false, 7.f}, {0.f, '-', false, 0.f},
    };
    for (const auto& c : cases)
    {
        KeysRig rig;
        // Written straight into the table, so the start value does not depend on the key handling
        // under test.
        rig.bridge.values[static_cast<size_t>(rig.source)] = c.start;
        // The rig's own control names the values of port 0, which would lead the keys into the
        // name menu instead of the mask.
        auto* plain = new TestControl(rig.viewMan.get()); // no value names
        rig.control->addChildControl(plain);
        plain->connectParameterPort(0, rig.bridge.getParamInfo(rig.source, false));
        plain->setKeyFocusPort(0);
        EXPECT_EQ(plain->handleKeyEvent(c.key, 0), c.handled) << c.start << " " << char(c.key);
        EXPECT_FLOAT_EQ(rig.value(rig.source), c.expected) << c.start << " " << char(c.key);
    }
}

TEST(HB_ViewControlKeys, FindDataPortAnswersTheFirstDataPort)
{
    KeysRig rig;
    EXPECT_EQ(rig.control->findDataPort(), -1); // the test ports take no data parameters
    // Static, like the ports below, so both tables outlive the control that is handed pointers to
    // them.
    static const int32_t dataKinds[] = {1, 4};
    static const HB_PortDescriptor ports[] = {{0, "Value", 1, viewcoretest::kNumericKinds}, {1, "Data", 2, dataKinds}};
    struct DataControl : HB_ViewControl
    {
        explicit DataControl(HB_ViewMan* viewMan) : HB_ViewControl(viewMan, nullptr)
        {
            setup(0, 2, ports, 0, nullptr, 0, nullptr, 0, nullptr, false);
        }
        const char* getTypeName() const override { return "DataControl"; }
    };
    auto* data = new DataControl(rig.viewMan.get());
    rig.control->addChildControl(data);
    // The answer is the port's index: port 0 takes numeric kinds only, so the search passes over
    // it to port 1.
    EXPECT_EQ(data->findDataPort(), 1);
}

} // namespace

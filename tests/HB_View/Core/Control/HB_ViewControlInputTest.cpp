/*
 * Drives a control with keys, mouse events and messages and checks what reaches the bridge, the
 * undo history, the clipboard and the info display. InputRig fills a bridge with a float, an
 * integer and an option parameter, then puts one InputControl on top of a view manager. Most tests
 * connect a parameter to a port first, since keys and drags act through ports, and then read the
 * result from the bridge's value table. Clearing the control's edit flags separates editing a
 * value from editing the layout.
 */
#include "Core/Control/HB_ViewControl.h"

#include "Core/Objects/HB_UndoObject.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_EditState.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Undo/HB_UndoHistory.h"

#include <gtest/gtest.h>

using viewcoretest::floatParameter;
using viewcoretest::TableBridge;
using viewcoretest::TestControl;

namespace
{

// Logs gesture begins and ends in the order they arrive, so a test can check that each begin got
// its end.
class GestureBridge : public TableBridge
{
  public:
    void setParameterGesture(int32_t index, bool begin) override { gestures.emplace_back(index, begin); }
    std::vector<std::pair<int32_t, bool>> gestures;
};

// Declines mouse-downs unless told otherwise; moves its value on drag.
class InputControl : public TestControl
{
  public:
    using TestControl::TestControl;
    // The answer decides how handleMouseDown goes on: true keeps the gesture and the pending undo
    // open until the mouse-up, false closes both at once.
    bool mouseDown(const vecT<float>*, uint32_t) override { return accepts; }
    bool accepts = false;
};

struct InputRig
{
    InputRig()
    {
        HB_parameter wide = floatParameter("Wide", -100.f, 100.f);
        wide.flags |= kParamFlagAutomatable;
        wideF = bridge.add(wide, 1, 0.f);
        // The start value 3 differs from the default 7, so a reset by backspace can be told from
        // no change at all.
        HB_parameter steps("Steps", "Steps", k_int, kUnitGeneric, 0.f, 20.f, 7.f);
        steps.flags |= kParamFlagAutomatable;
        stepsI = bridge.add(steps, 1, 3.f);
        option = bridge.add(HB_parameter("Src", "Source", k_target, kUnitGeneric, -1.f, 200.f, -1.f), 1, 2.f);
        bridge.publish();
        viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        control = new InputControl(viewMan.get());
        viewMan->addTopControl(control, false);
        // With its edit flags left on, a mouse-down would grab the control to move it instead of
        // working on its value.
        control->setEditFlags(0);
    }
    // Connects port 0 and gives it the focus before the keys, because keys go to the focused port.
    // The result is read from the bridge, so it is the value that was really sent.
    float typed(int32_t parameter, std::initializer_list<int> keys, uint32_t modifiers = 0)
    {
        control->connectParameterPort(0, bridge.getParamInfo(parameter, false));
        control->setKeyFocusPort(0);
        for (int key : keys)
            control->handleKeyEvent(key, modifiers);
        return bridge.values[static_cast<size_t>(parameter)];
    }

    // Declared before viewMan, which is given its address; members are destroyed in reverse order,
    // so the view manager goes first.
    GestureBridge bridge;
    int32_t wideF, stepsI, option;
    std::unique_ptr<HB_ViewMan> viewMan;
    InputControl* control;
};

TEST(HB_ViewControlInput, KeysEditTheFocusedPort)
{
    // A minus after digits flips the sign, so 1, 2, - gives -12, while a minus with nothing typed
    // steps down by 1. Keys 13 and 3 both finish a number. A step is 0.01 fine, 1 plain and 10
    // coarse; integers step by 1 even when fine, and a typed 99 is held to the maximum of 20.
    const struct
    {
        const char* what;
        bool integer;
        std::vector<int> keys;
        uint32_t modifiers;
        float expected;
    } cases[] = {
        {"typed negative number", false, {'1', '2', '-', 13}, 0, -12.f},
        {"comma is a point", false, {'1', ',', '5', 3}, 0, 1.5f},
        {"fine step", false, {'+'}, HB_ViewControl::kModifierFine, 0.01f},
        {"coarse step", false, {'+'}, HB_ViewControl::kModifierCoarse, 10.f},
        {"plain step down", false, {'-'}, 0, -1.f},
        {"backspace gives the default", true, {8}, 0, 7.f},
        {"integer steps ignore fine", true, {'+'}, HB_ViewControl::kModifierFine, 4.f},
        {"typed integer clamped", true, {'9', '9', 13}, 0, 20.f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new rig for each case, so neither the value nor half-typed text carries over.
        InputRig rig;
        const int32_t p = c.integer ? rig.stepsI : rig.wideF;
        rig.control->connectParameterPort(0, rig.bridge.getParamInfo(p, false));
        rig.control->setKeyFocusPort(0);
        for (int key : c.keys)
            rig.control->handleKeyEvent(key, c.modifiers);
        EXPECT_NEAR(rig.bridge.values[static_cast<size_t>(p)], c.expected, 1e-5f);
    }
}

TEST(HB_ViewControlInput, ElevenTypedDigitsKeepTen)
{
    InputRig rig;
    // The eleventh key is dropped and the first ten digits stay; no return is sent, so the display
    // shows the text as typed.
    rig.typed(rig.wideF, {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '7'});
    EXPECT_STREQ(rig.viewMan->getInfoDisplayRecord(0)->getValueText(), "1234567890");
    EXPECT_STREQ(rig.viewMan->getInfoDisplayRecord(0)->getTitle(), "Number");
}

TEST(HB_ViewControlInput, OptionPortsClearAndPasteByName)
{
    InputRig rig;
    // Backspace puts back the default -1. It also leaves the focus on the option port for the
    // copies and pastes below.
    EXPECT_FLOAT_EQ(rig.typed(rig.option, {8}), -1.f);
    rig.control->handleKeyEvent('c', HB_ViewControl::kModifierCommand); // below 1: "none"
    EXPECT_EQ(rig.viewMan->getClipboard().getText(HB_Clipboard::kText).value_or(""), "none");
    // Text is looked up as module, colon, parameter. The valid name comes first, so the check
    // after the loop also shows that the two refused texts left its value alone.
    for (const char* text : {"Osc1:Steps", "Nowhere:Steps", "NoColon"})
    {
        rig.viewMan->getClipboard().clear();
        HB_Clipboard::Item pasted;
        pasted.addValue(text, HB_Clipboard::kText);
        rig.viewMan->getClipboard().addItem(std::move(pasted));
        const bool known = std::string(text) == "Osc1:Steps";
        EXPECT_EQ(rig.control->handleKeyEvent('v', HB_ViewControl::kModifierCommand), known) << text;
    }
    // An option stores the index of the chosen parameter as a float.
    EXPECT_FLOAT_EQ(rig.bridge.values[static_cast<size_t>(rig.option)], static_cast<float>(rig.stepsI));
    rig.control->handleKeyEvent('C', HB_ViewControl::kModifierCommand);
    EXPECT_EQ(rig.viewMan->getClipboard().getText(HB_Clipboard::kText).value_or(""), "Osc1:Steps");
}

TEST(HB_ViewControlInput, ADeclinedMouseDownClosesItsGesturesAndUndoAtOnce)
{
    InputRig rig;
    rig.control->connectParameterPort(0, rig.bridge.getParamInfo(rig.wideF, false));
    // Two ports on one parameter must still open a single gesture, so the log below holds one
    // begin and one end.
    rig.control->connectParameterPort(1, rig.bridge.getParamInfo(rig.wideF, false)); // once per id
    const vecT<float> p{5.f, 5.f};
    EXPECT_FALSE(rig.control->handleMouseDown(&p, 0));
    EXPECT_EQ(rig.bridge.gestures,
              (std::vector<std::pair<int32_t, bool>>{{rig.wideF, true}, {rig.wideF, false}}));
    EXPECT_EQ(rig.viewMan->getUndo().getPending(), nullptr);
    EXPECT_FALSE(rig.control->isMouseEditActive());

    rig.control->accepts = true;
    // Empties the log, so the count of 2 below belongs to the second press alone.
    rig.bridge.gestures.clear();
    EXPECT_TRUE(rig.control->handleMouseDown(&p, 0));
    EXPECT_NE(rig.viewMan->getUndo().getPending(), nullptr);
    const float moved = 40.f;
    rig.control->setAndSendParameterValue(0, &moved);
    rig.control->handleMouseUp(&p, 0);
    EXPECT_EQ(rig.bridge.gestures.size(), 2u);
    // Stops the test here if the drag left no undo step, since the undo below would have nothing
    // to take back.
    ASSERT_NE(rig.viewMan->getUndo().getHistory(), nullptr);
    rig.viewMan->undo();
    EXPECT_FLOAT_EQ(rig.bridge.values[static_cast<size_t>(rig.wideF)], 0.f);
}

TEST(HB_ViewControlInput, EditModeDragsMoveAndResize)
{
    InputRig rig;
    // Keeps the edit flags it was built with, unlike the rig's control, so dragging moves it.
    auto* c = new InputControl(rig.viewMan.get(), {10.f, 10.f, 20.f, 20.f});
    rig.control->addChildControl(c);
    const vecT<float> grab{15.f, 15.f}, to{25.f, 20.f};
    EXPECT_TRUE(c->handleMouseDown(&grab, 0));
    // The control moves by the distance dragged, 10 and 5, not to the pointer itself: 10, 10
    // becomes 20, 15.
    c->handleMouseDrag(&to, 0);
    c->handleMouseUp(&to, 0);
    EXPECT_FLOAT_EQ(c->getBounds().x, 20.f);
    EXPECT_FLOAT_EQ(c->getBounds().y, 15.f);
    // The move is still pending after the mouse-up and must be committed before undo can take it
    // back.
    rig.viewMan->commitPendingUndo();
    rig.viewMan->undo();
    EXPECT_FLOAT_EQ(c->getBounds().x, 10.f);

    // Sizes are checked below before any mouse-up, so the resize has to take effect during the
    // drag.
    rig.viewMan->getEditState().setLiveScale(true);
    // After the undo the control spans 10 to 30 again, so 30, 30 is its corner. Dragging that by
    // 10 and 5 makes 20 by 20 into 30 by 25.
    const vecT<float> corner{30.f, 30.f}, out{40.f, 35.f};
    EXPECT_TRUE(c->handleMouseDown(&corner, 0)); // bottom right handle
    c->handleMouseDrag(&out, 0);
    EXPECT_FLOAT_EQ(c->getBounds().w, 30.f);
    EXPECT_FLOAT_EQ(c->getBounds().h, 25.f);
    const vecT<float> context{15.f, 15.f};
    EXPECT_FALSE(c->handleMouseDown(&context, HB_ViewControl::kModifierContext)); // no move
}

TEST(HB_ViewControlInput, RenamesKeepTheOldNameWhenRefused)
{
    InputRig rig;
    auto* a = new InputControl(rig.viewMan.get());
    auto* b = new InputControl(rig.viewMan.get());
    rig.control->addChildControl(a);
    rig.control->addChildControl(b);
    a->setName("Alpha");
    b->setName("Beta");
    // Each case starts from the name the one before it left, so the accepted Gamma has to come
    // last.
    const struct
    {
        const char* typed;
        const char* kept;
        const char* printed;
    } cases[] = {{"ab", "Alpha", ""},
                 {"Beta", "Alpha", "A Control called Beta already exists!\n"},
                 {"Gamma", "Gamma", ""}};
    for (const auto& c : cases)
    {
        // Must come before setName, which overwrites the only copy of the old name the control
        // holds.
        rig.viewMan->getEditState().beginRename(a, a->getName());
        a->setName(c.typed); // the editor's text field writes the name buffer
        testing::internal::CaptureStdout();
        // Ends the rename: the control judges the name in its buffer and puts the old one back if
        // it is refused.
        a->receiveMessage(nullptr, 68, 0, const_cast<char*>(a->getName()));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_STREQ(a->getName(), c.kept);
    }
}

TEST(HB_ViewControlInput, AHandlerTakesItsMessageWhole)
{
    InputRig rig;
    auto* provider = new InputControl(rig.viewMan.get());
    rig.control->addChildControl(provider);
    provider->connectParameterPort(0, rig.bridge.getParamInfo(rig.wideF, false));
    HB_ViewControl::ListenLink link{&viewcoretest::kTestPorts[0], provider};
    rig.control->setListenPortLink(0, &link);
    int heard = 0;
    // A registered handler replaces the built-in reaction, which would have dropped the link to
    // the sender.
    rig.control->registerMsgHandler(HB_ViewControl::kMessageControlGone,
                                    [&](HB_Object*, int32_t, void*) { ++heard; });
    rig.control->receiveMessage(provider, HB_ViewControl::kMessageControlGone, 0, nullptr);
    EXPECT_EQ(heard, 1);
    const float v = 3.f;
    provider->setAndSendParameterValue(0, &v); // the link stayed
    EXPECT_FALSE(rig.control->heard.empty());
    // Drops the link by hand, because the handler above still keeps a farewell from doing it.
    rig.control->setListenPortLink(0, nullptr);
}

} // namespace

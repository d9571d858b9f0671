/*
 * Pins down what one timer tick of the view manager does and in which order. The bridge, the view
 * manager, the timer clients and the controls below each write a word to one shared list when the
 * tick reaches them, and the tests compare that list with the expected sequence. The fixture
 * points the shared list at its own vector and empties it before each tick it runs, so a result
 * holds the steps of a single tick. Requests are made between ticks and are expected to show up in
 * the next one that runs.
 */
#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/Layout/HB_Animation.h"
#include "Core/System/HB_TimerClient.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_EditorPreferences.h"
#include "ViewMan/Input/HB_InputState.h"
#include "ViewMan/Tick/HB_TickRequests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include <string>
#include <vector>

namespace
{

std::vector<std::string>* gTickSteps = nullptr;

void tickStep(const std::string& step)
{
    if (gTickSteps) gTickSteps->push_back(step);
}

// Besides logging, it holds the three parameters of the relay test: a plain one, the relay itself
// and a complex one that the relay can name.
class TickBridge : public viewcoretest::TableBridge
{
  public:
    TickBridge()
    {
        add(viewcoretest::floatParameter("Level", 0.f, 1.f), 1, 0.f); // ids from 1: 0 means no relay
        relay = add(HB_parameter("updCplx", "update complex", k_complex, kUnitGeneric, 0.f, 4.f, 0.f), 0, 0.f);
        complex = add(HB_parameter("Wave", "Wave", k_complex, kUnitGeneric, 0.f, 1.f, 0.f), 1, 0.f);
    }
    void refreshModuleControls(int32_t, bool) override { tickStep("refresh"); }
    void extern_setParameter(int32_t index, const void* value, bool automatableNumbering) override
    {
        tickStep("relay " + std::to_string(index));
        HB_View_Interface::extern_setParameter(index, value, automatableNumbering);
    }
    // "updCplx" answers as the engine's parameter manager does: the int32 id taken out of its set
    const void* getParameterValue(int32_t index) override
    {
        // The relay's value is not the float from the table but an int32 that names another
        // parameter, so the pointer returned here must be read as an int32.
        return index == relay ? &relayedId : viewcoretest::TableBridge::getParameterValue(index);
    }
    void onEditorTimer() override { tickStep("hook"); }
    bool isReady() override { return ready; }
    void receiveInterComMessages() override
    {
        // The messages step comes on every tick, so tests that look at other steps silence it
        // through quiet to keep their lists short.
        if (!quiet) tickStep("messages");
    }
    bool quiet = false;
    bool ready = true;
    int32_t relay = -1, complex = -1;
    int32_t relayedId = 0;
};

// Logs the overridden steps. The chain update and the scale still run the real code; painting and
// the skin switch are replaced, so no window and no skin are needed.
class TickViewMan : public HB_ViewMan
{
  public:
    using HB_ViewMan::HB_ViewMan;
    void stepPresetList(int32_t direction) override { tickStep(direction > 0 ? "next" : "previous"); }
    void updateTimerChain() override
    {
        tickStep("chain update");
        HB_ViewMan::updateTimerChain();
    }
    void drawDirtyRegions(const HB_Rect*) override
    {
        tickStep("paint");
        // Calls the tick from inside its own paint step, to show that a nested tick does nothing.
        // If the nested call ran its steps, it would paint and so call itself again without end.
        if (reenter) timerTick();
    }
    void setGUIScale(float scale) override
    {
        tickStep("scale");
        HB_ViewMan::setGUIScale(scale);
    }
    bool switchSkin(size_t position) override
    {
        tickStep("switch " + std::to_string(position));
        return true;
    }
    bool reenter = false;
};

// A client that asks to stay for a given number of ticks and can remove another client in the
// middle of the pass.
class TickClient : public HB_TimerClient
{
  public:
    TickClient(const char* name, int ticks, HB_ViewMan* viewMan = nullptr, HB_TimerClient* victim = nullptr)
        : mName(name), mTicks(ticks), mViewMan(viewMan), mVictim(victim)
    {
    }
    bool onTimer() override
    {
        tickStep(mName);
        if (mViewMan && mVictim) mViewMan->getTickRequests().removeTimerClient(mVictim);
        // True keeps the client registered. With ticks = 1 the first call counts down to 0 and
        // returns false, so it runs exactly once.
        return --mTicks > 0;
    }

  private:
    std::string mName;
    int mTicks;
    HB_ViewMan* mViewMan;
    HB_TimerClient* mVictim;
};

class TickTimedControl : public viewcoretest::TestControl
{
  public:
    using viewcoretest::TestControl::TestControl;
    void timer() override { tickStep("control"); }
    void endWheelEdit() override
    {
        tickStep("wheel edit ends");
        viewcoretest::TestControl::endWheelEdit();
    }
};

class ViewManTickTest : public testing::Test
{
  protected:
    // Runs after the members are built, so steps taken while the view manager is constructed are
    // not recorded. The destructor body clears the pointer before the members go, which keeps
    // teardown out of the list as well.
    ViewManTickTest() { gTickSteps = &steps; }
    ~ViewManTickTest() override { gTickSteps = nullptr; }
    std::vector<std::string> tick()
    {
        // Steps logged between ticks, for example while a test sets up its requests, are thrown
        // away here.
        steps.clear();
        viewMan.timerTick();
        return steps;
    }

    std::vector<std::string> steps;
    TickBridge bridge;
    // Declared after the bridge whose address it takes, so it is built later and destroyed
    // earlier.
    TickViewMan viewMan{&bridge, 0, nullptr};
};

} // namespace

TEST_F(ViewManTickTest, StepsRunInTheirFixedOrder)
{
    auto* control = new TickTimedControl(&viewMan);
    viewMan.addTopControl(control, false);
    control->setEditFlags(0); // controls in edit mode keep still
    control->setTimerActive(true);
    TickClient client("client", 100);
    viewMan.getTickRequests().addTimerClient(&client);
    // Registered twice on purpose: the expected list holds one client step per tick.
    viewMan.getTickRequests().addTimerClient(&client);
    viewMan.requestParameterRefresh();
    viewMan.getTickRequests().requestPresetSteps(1);
    viewMan.getTaskQueue().add({[](HB_ViewMan*)
                                {
                                    tickStep("task");
                                    return HB_Exec::Repeat::Done;
                                }});
    viewMan.requestTimerChainUpdate();
    viewMan.getTickRequests().selectSkin(3);
    viewMan.getTickRequests().selectSkin(1); // the last request wins
    EXPECT_EQ(tick(), (std::vector<std::string>{"refresh", "next", "messages", "task", "switch 1", "chain update",
                                                "client", "control", "paint", "hook"}));
    // The requests were used up by the first tick; what is left are the steps that come back each
    // time.
    EXPECT_EQ(tick(), (std::vector<std::string>{"messages", "client", "control", "paint", "hook"}));
}

// A window that cannot be drawn into, or a bridge whose host side is not ready, stops the tick
// before any step: the requests wait for the first tick that runs.
TEST_F(ViewManTickTest, NoDrawingAndAnUnreadyBridgeStopTheTickBeforeItsSteps)
{
    struct Case
    {
        const char* what;
        bool noDrawing, ready;
        const char* logged;
    };
    for (const Case& c : {Case{"absolutely no drawing", true, true, "absolutelyNoDrawing"},
                          Case{"no drawing beats the bridge", true, false, "absolutelyNoDrawing"},
                          Case{"the bridge is not ready", false, false, nullptr}})
    {
        viewMan.requestParameterRefresh();
        viewMan.setAbsolutelyNoDrawing(c.noDrawing);
        bridge.ready = c.ready;
        LogCapture log;
        EXPECT_TRUE(tick().empty()) << c.what;
        EXPECT_EQ(log.contains("absolutelyNoDrawing"), c.logged != nullptr) << c.what;
        // Both obstacles are lifted and the next tick must begin with the refresh asked for before
        // the blocked one, which shows that the request was neither served nor lost.
        viewMan.setAbsolutelyNoDrawing(false);
        bridge.ready = true;
        const std::vector<std::string> steps = tick();
        ASSERT_FALSE(steps.empty()) << c.what;
        EXPECT_EQ(steps.front(), "refresh") << c.what;
    }
}

TEST_F(ViewManTickTest, RequestsAreServedOnePerTickOrOnce)
{
    viewMan.getTickRequests().requestPresetSteps(3);
    viewMan.getTickRequests().requestPresetSteps(-1);
    // The requests add up to 3 - 1 + 1 = 3 steps forward. One is served per tick, so three ticks
    // step and the fourth finds none left.
    viewMan.getTickRequests().requestPresetSteps(1);
    int next = 0;
    for (int i = 0; i < 4; ++i)
        for (const std::string& step : tick())
            next += step == "next";
    bridge.quiet = true;
    EXPECT_EQ(next, 3);
    EXPECT_EQ(viewMan.getTickRequests().getPendingPresetSteps(), 0);

    // the scale is applied once more five ticks after construction (four ticks ran above)
    EXPECT_EQ(tick(), (std::vector<std::string>{"paint", "scale", "paint", "hook"})); // the scale asks a redraw
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(tick(), (std::vector<std::string>{"paint", "hook"}));

    // The list is the same as without the nested call: one paint and one hook.
    viewMan.reenter = true;
    EXPECT_EQ(tick(), (std::vector<std::string>{"paint", "hook"}));
}

TEST_F(ViewManTickTest, TimerClientsLeaveAfterThePass)
{
    TickClient second("second", 100);
    TickClient first("first", 1, &viewMan, &second); // done after one tick, and takes second along
    bridge.quiet = true;
    TickClient third("third", 100);
    viewMan.getTickRequests().addTimerClient(&first);
    viewMan.getTickRequests().addTimerClient(&second);
    viewMan.getTickRequests().addTimerClient(&third);
    // first removes second while the pass is running, yet second still gets its turn; both are
    // gone from the next tick on.
    EXPECT_EQ(tick(), (std::vector<std::string>{"first", "second", "third", "paint", "hook"}));
    EXPECT_EQ(tick(), (std::vector<std::string>{"third", "paint", "hook"}));
    viewMan.getTickRequests().removeTimerClient(&third);
    // first has already left by returning false, so removing it again changes nothing.
    viewMan.getTickRequests().removeTimerClient(&first);
    EXPECT_EQ(tick(), (std::vector<std::string>{"paint", "hook"}));
}

TEST_F(ViewManTickTest, TheComplexParameterRelayDeliversTheNamedValueAfterTheTasks)
{
    bridge.quiet = true;
    // Without these ticks the scale step and its extra paint would land among the steps compared
    // below.
    for (int i = 0; i < 5; ++i) viewMan.timerTick(); // past the scale's re-apply
    viewMan.getTaskQueue().add({[](HB_ViewMan*)
                                {
                                    tickStep("task");
                                    return HB_Exec::Repeat::Done;
                                }});
    // The cases share one view manager and run in order, one tick each. The task above is done
    // after its first run, so it shows up in the first case only, where it proves that the relay
    // comes after the tasks.
    const struct
    {
        const char* what;
        int32_t relayed;
        std::vector<std::string> steps;
    } cases[] = {
        {"a changed complex value goes to its controls", bridge.complex,
         {"task", "relay " + std::to_string(bridge.complex), "paint", "hook"}},
        {"0: nothing changed", 0, {"paint", "hook"}},
        {"an id the engine lacks is dropped", 5000, {"paint", "hook"}},
        {"a negative id is dropped", -3, {"paint", "hook"}},
    };
    for (const auto& c : cases)
    {
        // The bridge does not reset this id after it is read, so each case must set its own.
        bridge.relayedId = c.relayed;
        EXPECT_EQ(tick(), c.steps) << c.what;
    }
}

TEST_F(ViewManTickTest, AnimationsAdvanceBeforeTheTimerClientsSeeTheFrame)
{
    bridge.quiet = true;
    // Its timer is not made active, so no control step appears in this test or in the wheel test
    // below.
    auto* control = new TickTimedControl(&viewMan);
    viewMan.addTopControl(control, false);
    TickClient client("client", 100);
    viewMan.getTickRequests().addTimerClient(&client);
    viewMan.getAnimationManager().add(HB::Animation::Anim(
        control, [](HB_ViewControl*, float) { tickStep("frame"); }, [](float t) { return t; }, nullptr));
    steps.clear(); // adding applies the first frame
    const std::vector<std::string> order = tick();
    // Must stop the test here, since front() on an empty vector is undefined.
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), "frame");
    EXPECT_LT(std::find(order.begin(), order.end(), "frame"), std::find(order.begin(), order.end(), "client"));
}

TEST_F(ViewManTickTest, AnIdleWheelEditEndsOnTheTickWithoutAnyMouseEvent)
{
    bridge.quiet = true;
    auto* control = new TickTimedControl(&viewMan);
    viewMan.addTopControl(control, false);
    viewMan.setWheelEditControl(control);
    EXPECT_EQ(tick(), (std::vector<std::string>{"paint", "hook"})) << "within the timeout the edit stays open";
    // Waits in real time, 50 ms past the preference, because the timeout runs on a clock and not
    // on a number of ticks.
    std::this_thread::sleep_for(std::chrono::duration<double>(viewMan.getEditorPreferences().getMouseWheelTimeout() + 0.05));
    EXPECT_EQ(tick(), (std::vector<std::string>{"wheel edit ends", "paint", "hook"}));
    // The tick lets go of the control when it ends the edit, so the next tick has nothing to end a
    // second time.
    EXPECT_EQ(viewMan.getInput().wheelEditControl, nullptr);
    EXPECT_EQ(tick(), (std::vector<std::string>{"paint", "hook"}));
}

/*
 * Drives the engine's idle tick and checks what comes out of it: host calls, log lines and
 * messages to the modules. Host calls are collected in order as (code, index) pairs, so the
 * comparisons cover their order as well as their content. Some effects need two ticks, because one
 * tick finds a latency change and the next one reports it. The watchdog test moves the shared
 * clock gFakeNow by hand and relies on an alert that is given once per process, so it must be the
 * first test in the process to raise it.
 */
#include "Engine/Manager/HB_EngineMessages.h"
#include "Engine/Meters/HB_StopWatch.h"
#include "EngineManTestSupport.h"
#include "Model/HB_MainLoopCircuit.h"
#include "Platform/mac/CFRunLoopTimer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

using namespace enginetest;

namespace
{

using Calls = std::vector<std::pair<int32_t, int32_t>>;

// The data pointer must be a Calls vector; it is cast and dereferenced without a check.
void recordHostCall(int32_t code, int32_t index, void* data)
{
    static_cast<Calls*>(data)->emplace_back(code, index);
}

size_t countOf(const std::vector<HB_AOMessage>& messages, HB_AOMessage message)
{
    size_t n = 0;
    for (HB_AOMessage m : messages)
        n += m == message;
    return n;
}

} // namespace

TEST(EngineManIdle, EveryTickTellsTheHostAndCallsIdle)
{
    EngagedEngine e;
    Calls calls;
    e.engine.setHostCallback(&recordHostCall, &calls);
    int idles = 0;
    e.engine.setIdleCallback([](void* data) { ++*static_cast<int*>(data); }, &idles);
    e.engine.idleTick(true);
    e.engine.idleTick(true);
    // One pair per tick and nothing else: an idle engine has no other news for the host.
    EXPECT_EQ(calls, (Calls{{11, 0}, {11, 0}}));
    EXPECT_EQ(idles, 2);
    EXPECT_EQ(e.engine.idleCalls.size(), 2u);
    EXPECT_GE(e.engine.idleCalls[1], 0.f);
    // run by the render: no host call, no idle callback, but the idle hook runs
    e.engine.idleTick(false);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(idles, 2);
    EXPECT_EQ(e.engine.idleCalls.size(), 3u);
    // without data the tick does not call
    e.engine.setHostCallback(&recordHostCall, nullptr);
    // recordHostCall would dereference the null pointer, so getting past this line is the check.
    e.engine.idleTick(true);
}

// The render (offline mode) and the host's timer both tick: one thread at a time runs the idle,
// and a tick that finds the other thread inside passes instead of waiting.
TEST(EngineManIdle, OneThreadAtATimeRunsTheIdle)
{
    EngagedEngine e;
    // inside counts the threads in the idle right now, most keeps the highest count seen, and runs
    // counts the finished passes.
    std::atomic<int> inside{0}, most{0}, runs{0};
    e.engine.duringIdle = [&]
    {
        const int now = ++inside;
        int seen = most.load();
        // Raises most to now without a lock. A failed exchange reloads seen, so the loop ends once
        // this thread has stored its count or another has stored one at least as high.
        while (now > seen && !most.compare_exchange_weak(seen, now))
        {
        }
        // The pause keeps a thread inside long enough for the other to arrive, otherwise an
        // overlap would rarely be provoked.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        --inside;
        ++runs;
    };
    std::thread render(
        [&]
        {
            for (int i = 0; i < 300; ++i)
                e.engine.idleTick(false);
        });
    for (int i = 0; i < 300; ++i)
        e.engine.idleTick(true);
    // The join must come before the checks, because both threads append to idleCalls.
    render.join();
    EXPECT_EQ(most.load(), 1);
    EXPECT_GT(runs.load(), 0);
    // Of the 600 ticks, those that found the other thread inside leave no entry, so the size is
    // compared with runs and not with 600.
    EXPECT_EQ(e.engine.idleCalls.size(), static_cast<size_t>(runs.load()));
}

TEST(EngineManIdle, ALatencyChangeReachesTheHostOnTheNextTick)
{
    EngagedEngine e;
    Calls calls;
    e.engine.setHostCallback(&recordHostCall, &calls);
    // This tick and the clear get rid of whatever engage left to report.
    e.engine.idleTick(true);
    calls.clear();
    e.module->setLatencySamples(32);
    e.engine.idleTick(true); // finds the change
    // The tick that finds the change updates the process description and the engine's own figure,
    // but the host gets only the usual call.
    EXPECT_EQ(calls, (Calls{{11, 0}}));
    EXPECT_EQ(e.engine.getProcessDescription()->latencySamples, 32u);
    EXPECT_EQ(e.engine.getLatencySamples(), 32);
    calls.clear();
    e.engine.idleTick(true); // tells the host
    // The latency report comes before the tick's usual call and carries the new latency as its
    // index.
    EXPECT_EQ(calls, (Calls{{3, 32}, {11, 0}}));
    calls.clear();
    e.engine.idleTick(true); // once only
    EXPECT_EQ(calls, (Calls{{11, 0}}));
}

TEST(EngineManIdle, SafeReportingTellsTheLatencyOnlyAfterResetOrTransport)
{
    EngagedEngine e;
    // This host name switches the engine to the held-back way of reporting.
    e.engine.setHostName("Cubase 13");
    Calls calls;
    e.engine.setHostCallback(&recordHostCall, &calls);
    e.module->setLatencySamples(48);
    // Two ticks are enough to report a change in the normal way, so 25 without a report show that
    // it is being held.
    for (int i = 0; i < 25; ++i)
        e.engine.idleTick(true);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), std::make_pair(3, 48)), 0);
    e.engine.setTransportChanged();
    e.engine.idleTick(true);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), std::make_pair(3, 48)), 1);

    e.module->setLatencySamples(64);
    // This tick finds the change to 64. Its calls are cleared, so the report below can only be due
    // to the reset.
    e.engine.idleTick(true);
    calls.clear();
    e.engine.reset();
    e.engine.idleTick(true);
    EXPECT_EQ(calls, (Calls{{3, 64}, {11, 0}}));
}

TEST(EngineManIdle, TheHostCallbackWaitsForEngage)
{
    TestAudioMan engine;
    Calls calls;
    engine.setHostCallback(&recordHostCall, &calls);
    // The call is dropped, not queued: after engage only the second one arrives.
    engine.callHostCallback(1, 5);
    EXPECT_TRUE(calls.empty());
    engine.engage();
    engine.callHostCallback(1, 5);
    EXPECT_EQ(calls, (Calls{{1, 5}}));
    engine.shutdown(); // forgets the callback
    engine.callHostCallback(1, 6);
    EXPECT_EQ(calls.size(), 1u);
}

TEST(EngineManIdle, TheWatchdogReportsAHangingRenderOncePerProcess)
{
    EngagedEngine first;
    // A second engine is needed to show that the limit of one alert holds for the process and not
    // for each engine.
    EngagedEngine second;
    LogCapture log;
    gFakeNow = 1'000;
    // The measurement is started and never ended, which is how a hanging render looks to the
    // watchdog.
    first.engine.getStopWatch()->measure(HB_StopWatch::kStart, 64, 48000.0);
    gFakeNow += 1'000'000'000;
    first.engine.idleTick(true);
    EXPECT_FALSE(log.contains("ALERT: Render longer than 2 sec. Crash?"));
    // Now 1.0 + 1.5 = 2.5 seconds have passed since the start, over the limit of 2.
    gFakeNow += 1'500'000'000;
    first.engine.idleTick(true);
    EXPECT_TRUE(log.contains("ALERT: Render longer than 2 sec. Crash?"));
    log.clear();
    second.engine.getStopWatch()->measure(HB_StopWatch::kStart, 64, 48000.0);
    // Both engines are now well over the limit, but the one alert is already spent.
    gFakeNow += 3'000'000'000;
    first.engine.idleTick(true);
    second.engine.idleTick(true);
    EXPECT_FALSE(log.contains("Render longer"));
}

TEST(EngineManIdle, TimerCallbacksAreABoundary)
{
    EngagedEngine e;
    e.engine.throwInIdle = true;
    LogCapture log;
    // The tick comes in through the run-loop timer here. The engine has to catch the exception and
    // log it, so that it does not unwind into the timer's caller.
    EXPECT_NO_THROW(RunLoopTimers::main().tickAt(RunLoopTimers::now() + 1.0));
    EXPECT_TRUE(log.contains("ERROR: HB_AudioMan idle timer: idle failed"));
    EXPECT_EQ(e.engine.idleCalls.size(), 1u);
}

TEST(EngineManIdle, ResetWorksOncePerRender)
{
    EngagedEngine e;
    // Engage may already have sent this message, so only the increase is checked. With no render
    // in between, the second reset adds nothing.
    const size_t activations = countOf(e.module->messages, -3);
    e.engine.reset();
    e.engine.reset();
    EXPECT_EQ(countOf(e.module->messages, -3), activations + 1);
}

TEST(EngineManIdle, ResetBeforeEngageTouchesNoMemory)
{
    TestAudioMan engine;
    // There is no global data before engage, so reset has to cope with a null pointer.
    engine.reset();
    EXPECT_EQ(engine.getGlobalData(), nullptr);
}

TEST(EngineManIdle, RenderModeChangesAreAnnouncedOnce)
{
    EngagedEngine e;
    LogCapture log;
    e.engine.renderModeChanged(1);
    // The mode is already 1, so this call must neither reach the module nor count as a change.
    e.engine.renderModeChanged(1);
    EXPECT_EQ(e.engine.getRenderMode(), 1);
    EXPECT_EQ(countOf(e.module->messages, HB_Message_RenderModeChanged), 1u);
    EXPECT_TRUE(log.contains("HB_Message_RenderModeChanged! 1"));
}

TEST(EngineManIdle, PagesSetTheCoreParameterAndTellTheHost)
{
    EngagedEngine e;
    Calls calls;
    e.engine.setHostCallback(&recordHostCall, &calls);
    const int32_t page = e.engine.getParameterIndex("VAzad", "PAGE");
    // An unknown name gives index -1, which would make the comparisons below meaningless.
    ASSERT_GE(page, 0);
    e.engine.setPage(3);
    EXPECT_EQ(e.engine.getPage(), 3);
    EXPECT_EQ(e.engine.getParameterValue(page, false), 3.f);
    // The order is fixed: first the parameter change with the parameter's index, then the page
    // call with the page number.
    EXPECT_EQ(calls, (Calls{{1, page}, {0, 3}}));
    calls.clear();
    e.engine.setPage(3);
    EXPECT_TRUE(calls.empty());
}

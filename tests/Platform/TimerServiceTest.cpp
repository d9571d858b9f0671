/*
 * Drives RunLoopTimers with hand-picked times, so due times, order and repeats are checked without
 * waiting for a clock. Timers go in through add with a first fire time and an interval, where 0.0
 * means one shot. Then tickAt runs what is due on the calling thread and returns how many
 * callbacks it ran. The test of the shared main service uses now() and tick() instead, and the
 * others work on timers of their own.
 */
#include "Platform/mac/CFRunLoopTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{

TEST(TimerService, OneShotFiresOnceAtItsTime)
{
    RunLoopTimers timers;
    int calls = 0;
    timers.add(10.0, 0.0, [&] { ++calls; });
    // The due time is inclusive: 9.99 is too early for a timer at 10.0, and 10.0 itself fires it.
    EXPECT_EQ(timers.tickAt(9.99), 0);
    EXPECT_EQ(timers.tickAt(10.0), 1);
    EXPECT_EQ(timers.tickAt(20.0), 0);
    EXPECT_EQ(calls, 1);
}

TEST(TimerService, DueTimersRunInFireTimeOrder)
{
    RunLoopTimers timers;
    std::string order;
    // Added as c, a, b, so running in insertion order would give "cab".
    timers.add(3.0, 0.0, [&] { order += 'c'; });
    timers.add(1.0, 0.0, [&] { order += 'a'; });
    timers.add(2.0, 0.0, [&] { order += 'b'; });
    EXPECT_EQ(timers.tickAt(5.0), 3);
    EXPECT_EQ(order, "abc");
}

TEST(TimerService, RepeatingTimerDropsMissedFires)
{
    RunLoopTimers timers;
    int calls = 0;
    timers.add(1.0, 0.5, [&] { ++calls; });
    timers.tickAt(1.0);  // fires, next at 1.5
    timers.tickAt(1.4);  // not due
    timers.tickAt(3.2);  // fires once for 1.5 .. 3.0, next at 3.5
    timers.tickAt(3.49); // not due
    EXPECT_EQ(calls, 2);
    // The next fire stays on the grid of 1.0 plus multiples of 0.5; counted from the late tick at
    // 3.2 it would be 3.7 and this tick would miss it.
    timers.tickAt(3.5);
    EXPECT_EQ(calls, 3);
}

TEST(TimerService, RemoveStopsTimerAndAnswersWhetherItWasKnown)
{
    RunLoopTimers timers;
    int calls = 0;
    const auto id = timers.add(1.0, 1.0, [&] { ++calls; });
    EXPECT_TRUE(timers.remove(id));
    EXPECT_FALSE(timers.remove(id));
    EXPECT_FALSE(timers.remove(0));
    timers.tickAt(5.0);
    EXPECT_EQ(calls, 0);
}

TEST(TimerService, CallbacksMayRemoveAndAddTimers)
{
    RunLoopTimers timers;
    std::vector<std::string> calls;
    // Captured by reference, because the callback needs ids that exist only after both add calls
    // have returned.
    RunLoopTimers::TimerId self = 0, later = 0;
    self = timers.add(1.0, 1.0,
                      [&]
                      {
                          calls.push_back("self");
                          timers.remove(self);  // itself: must not wait for its own call
                          timers.remove(later); // a due timer not yet run this tick
                          timers.add(0.0, 0.0, [&] { calls.push_back("added"); });
                      });
    later = timers.add(2.0, 0.0, [&] { calls.push_back("later"); });
    EXPECT_EQ(timers.tickAt(2.0), 1); // the added timer waits for the next tick
    EXPECT_EQ(timers.tickAt(2.0), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "added"}));
}

TEST(TimerService, ThrowingCallbackDoesNotStopTheTick)
{
    RunLoopTimers timers;
    int calls = 0;
    timers.add(1.0, 1.0, [] { throw std::runtime_error("boom"); });
    // Throws a plain string, which a handler for std::exception alone would let through.
    timers.add(1.0, 0.0, [] { throw "text"; });
    timers.add(2.0, 0.0, [&] { ++calls; });
    // Callbacks that throw count as run.
    EXPECT_EQ(timers.tickAt(2.0), 3);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(timers.tickAt(3.0), 1); // the repeating one is still scheduled
}

TEST(TimerService, RemoveFromAnotherThreadWaitsForRunningCallback)
{
    RunLoopTimers timers;
    std::atomic<bool> started{false}, finished{false}, finishedBeforeRemoveReturned{false};
    const auto id = timers.add(0.0, 1.0,
                               [&]
                               {
                                   started = true;
                                   std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                   finished = true;
                               });
    std::thread other(
        [&]
        {
            // Spins until the callback is inside its sleep, so remove meets a call in progress and
            // not one still to come.
            while (!started)
                std::this_thread::yield();
            timers.remove(id);
            finishedBeforeRemoveReturned = finished.load();
        });
    timers.tickAt(1.0);
    other.join();
    EXPECT_TRUE(finishedBeforeRemoveReturned);
}

TEST(TimerService, MainServiceIsSharedAndRunsOnTheTickingThread)
{
    EXPECT_EQ(&RunLoopTimers::main(), &RunLoopTimers::main());
    std::thread::id ranOn;
    std::thread adder(
        [&] {
            RunLoopTimers::main().add(RunLoopTimers::now(), 0.0, [&] { ranOn = std::this_thread::get_id(); });
        });
    // The join puts the add before the tick, and makes the plain ranOn write in order with the
    // read below.
    adder.join();
    EXPECT_EQ(RunLoopTimers::main().tick(), 1);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(TimerService, NowIsMonotonic)
{
    const double a = RunLoopTimers::now();
    const double b = RunLoopTimers::now();
    EXPECT_LE(a, b);
}

} // namespace

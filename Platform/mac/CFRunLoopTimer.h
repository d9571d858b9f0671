#pragma once
/* Run-loop timers on Linux.

   A plug-in has no run loop of its own there: the host's main thread drives this service by
   calling tick() (the format wrappers from the host's timer support, q3host from its main loop,
   tests by hand). Every callback runs inside tick(), so work scheduled here runs on the thread
   that ticks, as work on the main run loop does on macOS. RunLoopTimers::main() is the one
   service of the main thread, shared by every plug-in instance of the process.

   Times are seconds of the monotonic clock (now()). A timer fires first at its fire time, then
   every interval seconds; fires missed while nobody ticked are dropped, not caught up. An
   interval of 0 or less makes a one-shot timer, forgotten after it fired. */

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class RunLoopTimers
{
  public:
    using TimerId = uint64_t; // 0 never names a timer
    using Callback = std::function<void()>;

    RunLoopTimers() = default;
    RunLoopTimers(const RunLoopTimers&) = delete;
    RunLoopTimers& operator=(const RunLoopTimers&) = delete;

    static RunLoopTimers& main(); // the main thread's service
    static double now();          // monotonic seconds

    // Any thread. A callback that throws is reported on stderr; the tick goes on.
    TimerId add(double fireTime, double intervalSeconds, Callback callback);
    // Any thread, also from inside a callback. Called from another thread than the ticking one
    // while the timer's callback runs, it waits for that call to end, so the callback's objects
    // may be destroyed after it returns. False for an unknown (or already finished) id.
    bool remove(TimerId id);

    // Runs every timer due at the start of the tick once, in fire-time order; timers added
    // during the tick wait for the next one. Returns the number of callbacks run.
    int tick();
    int tickAt(double nowSeconds);

  private:
    struct Timer
    {
        TimerId id;
        double fireTime;
        double interval;
        Callback callback;
    };

    bool takeDue(TimerId id, double nowSeconds, Callback& callback);

    std::mutex mMutex;
    std::condition_variable mCallbackEnded;
    std::vector<Timer> mTimers; // guarded by mMutex
    TimerId mNextId = 1;        // guarded by mMutex
    TimerId mRunning = 0;       // the timer whose callback runs now; guarded by mMutex
    std::thread::id mTickThread;
};

/*
 * Keeps timers in a list under one mutex and runs the due ones on whichever thread ticks. tickAt()
 * first collects the ids that are due, then claims them one by one through takeDue() and calls
 * each callback with the mutex released, so a callback may add or remove timers. mRunning links
 * the two sides: takeDue() sets it, tickAt() clears it, and remove() on another thread waits for
 * that change.
 */
#include "CFRunLoopTimer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

RunLoopTimers& RunLoopTimers::main()
{
    static RunLoopTimers service;
    return service;
}

double RunLoopTimers::now()
{
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

RunLoopTimers::TimerId RunLoopTimers::add(double fireTime, double intervalSeconds, Callback callback)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const TimerId id = mNextId++;
    mTimers.push_back({id, fireTime, intervalSeconds, std::move(callback)});
    return id;
}

bool RunLoopTimers::remove(TimerId id)
{
    std::unique_lock<std::mutex> lock(mMutex);
    const auto found =
        std::find_if(mTimers.begin(), mTimers.end(), [id](const Timer& t) { return t.id == id; });
    const bool known = found != mTimers.end();
    if (known) mTimers.erase(found);
    // The ticking thread must not wait, as it would wait for the callback it is inside. Id 0 is
    // left out because mRunning is 0 while idle, so the wait would not end.
    if (id != 0 && std::this_thread::get_id() != mTickThread)
        mCallbackEnded.wait(lock, [this, id] { return mRunning != id; });
    return known;
}

int RunLoopTimers::tick()
{
    return tickAt(now());
}

int RunLoopTimers::tickAt(double nowSeconds)
{
    std::vector<std::pair<double, TimerId>> due;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mTickThread = std::this_thread::get_id();
        for (const Timer& timer : mTimers)
            if (timer.fireTime <= nowSeconds) due.emplace_back(timer.fireTime, timer.id);
    }
    // Pairs compare by time, then by id, so timers due at the same moment run in the order they
    // were added.
    std::sort(due.begin(), due.end());

    int fired = 0;
    for (const auto& [fireTime, id] : due)
    {
        Callback callback;
        if (!takeDue(id, nowSeconds, callback)) continue; // removed by an earlier callback
        try
        {
            callback();
        }
        catch (...)
        {
            std::fputs("RunLoopTimers: a timer callback threw; the exception was dropped\n", stderr);
        }
        ++fired;
        std::lock_guard<std::mutex> lock(mMutex);
        mRunning = 0;
        mCallbackEnded.notify_all();
    }
    return fired;
}

// Hands out the timer's callback and schedules its next fire (or forgets a one-shot timer).
bool RunLoopTimers::takeDue(TimerId id, double nowSeconds, Callback& callback)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found =
        std::find_if(mTimers.begin(), mTimers.end(), [id](const Timer& t) { return t.id == id; });
    if (found == mTimers.end()) return false;
    mRunning = id;
    if (found->interval > 0.0)
    {
        callback = found->callback;
        // Drops missed fires but keeps the rhythm: fire time 10, interval 2 and now 15 give missed
        // = 2 and a next fire at 16.
        const double missed = std::floor((nowSeconds - found->fireTime) / found->interval);
        found->fireTime += (missed + 1.0) * found->interval;
    }
    else
    {
        // Erased before the callback runs, so a remove() during the call returns false, yet from
        // another thread it still waits on mRunning.
        callback = std::move(found->callback);
        mTimers.erase(found);
    }
    return true;
}

/*
 * Runs a stored task on one worker thread, once per post. post raises pending under the lock and
 * notifies; threadBody runs the task until pending is 0, then wakes a waiting owner and sleeps
 * until more work or stop arrives.
 */
#include "Voices/HB_WorkerThread.h"

#include "Core/HB_STD_Log.h"

#include <exception>

PersistentThread::PersistentThread(int priorityMode)
{
    std::unique_lock<std::mutex> guard(lock);
    bool started = false;
    // The lock is already held, so the worker cannot set started before the wait below releases
    // it. started lives on this stack, so the constructor must not return earlier.
    thread = std::thread(&PersistentThread::threadBody, this, &started, priorityMode);
    wake.wait(guard, [&started] { return started; });
}

PersistentThread::~PersistentThread()
{
    stopAndJoin();
}

void PersistentThread::stopAndJoin()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        task = nullptr;
        stop = true;
    }
    wake.notify_one();
    if (thread.joinable()) thread.join();
}

void PersistentThread::setTask(std::function<void()> newTask)
{
    std::lock_guard<std::mutex> guard(lock);
    // The old task ends up in the parameter and is destroyed after the guard has released the
    // lock.
    task.swap(newTask);
}

void PersistentThread::post()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        addPendingLocked();
    }
    notifyWorker();
}

void PersistentThread::waitUntilIdle()
{
    std::unique_lock<std::mutex> guard(lock);
    wake.wait(guard, [this] { return pending == 0; });
}

int32_t PersistentThread::getPending()
{
    std::lock_guard<std::mutex> guard(lock);
    return pending;
}

void PersistentThread::run()
{
    if (task) task();
}

void PersistentThread::threadBody(bool* started, int /*priorityMode: no scheduling class on Linux*/)
{
    std::unique_lock<std::mutex> guard(lock);
    *started = true;
    wake.notify_one();
    for (;;)
    {
        while (pending > 0)
        {
            if (stop) return;
            // an exception must not leave the thread: it would end the process
            try
            {
                run();
            }
            catch (const std::exception& error)
            {
                HB_STD::debugPrint("PersistentThread: task failed: %s\n", error.what());
            }
            catch (...)
            {
                HB_STD::debugPrint("PersistentThread: task failed\n");
            }
            // Failed runs count as done too; otherwise a task that throws would be repeated and
            // keep waitUntilIdle blocked.
            --pending;
        }
        wake.notify_one(); // wakes an owner in waitUntilIdle
        if (stop) return;
        wake.wait(guard, [this] { return stop || pending > 0; });
        if (stop) return;
    }
}

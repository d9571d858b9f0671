#pragma once
/* Persistent worker threads: an operating-system thread that lives as long as its owner and runs
   one kind of task again and again, each time with arguments the owner hands over.

   One mutex guards every shared field and is held by the worker whenever it is not waiting, so
   a task runs under the lock: post and waitUntilIdle block while the worker is busy. One
   condition variable serves both directions (owner to worker: a task is pending; worker to
   owner: nothing is pending any more; worker to constructor: started). Every wait re-checks its
   condition, so spurious wake-ups do no harm.

   Scheduling: Linux has no quality-of-service class for a thread; every priority mode keeps the
   thread's default scheduling. */

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

class PersistentThread
{
  public:
    // Returns only after the thread has started; a refused thread throws std::system_error.
    explicit PersistentThread(int priorityMode);
    PersistentThread(const PersistentThread&) = delete;
    PersistentThread& operator=(const PersistentThread&) = delete;
    // Waits for a running task to finish, then stops the thread even when tasks are pending.
    virtual ~PersistentThread();

    // Installs the argument-less task of this class.
    void setTask(std::function<void()> newTask);
    // Counts one more run of the task and wakes the worker.
    void post();
    // Returns when every posted task has run (at once when none is pending).
    void waitUntilIdle();
    int32_t getPending();

  protected:
    // Runs one task with lock held; calls task when it is set.
    virtual void run();
    // Sets stop and joins the thread; a second call does nothing. Derived classes call it first in
    // their destructors so that the thread never runs while their members are destroyed.
    void stopAndJoin();
    // Under lock: pending += 1. The caller notifies after unlocking.
    void addPendingLocked() { ++pending; }
    void notifyWorker() { wake.notify_one(); }

    bool stop = false;
    std::mutex lock;
    int32_t pending = 0;

  private:
    void threadBody(bool* started, int priorityMode);

    std::thread thread;
    std::condition_variable wake;
    std::function<void()> task;
};

template <class A1, class A2, class A3, class A4, class A5, class A6>
class TPersistentThread : public PersistentThread
{
  public:
    using Function = std::function<void(const A1&, const A2&, A3, A4, A5, A6)>;

    explicit TPersistentThread(int priorityMode) : PersistentThread(priorityMode) {}
    ~TPersistentThread() override { stopAndJoin(); }

    void setFunction(Function newFunction)
    {
        std::lock_guard<std::mutex> guard(lock);
        function.swap(newFunction);
    }

    // Stores the arguments of the next run; posting again before it ran overwrites them.
    void post(A1 v1, A2 v2, A3 v3, A4 v4, A5 v5, A6 v6)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            a1 = v1;
            a2 = v2;
            a3 = v3;
            a4 = v4;
            a5 = v5;
            a6 = v6;
            addPendingLocked();
        }
        notifyWorker();
    }

  protected:
    void run() override
    {
        if (!function) return;
        const A1 c1 = a1;
        const A2 c2 = a2;
        function(c1, c2, a3, a4, a5, a6);
    }

  private:
    Function function;
    A1 a1{};
    A2 a2{};
    A3 a3{};
    A4 a4{};
    A5 a5{};
    A6 a6{};
};

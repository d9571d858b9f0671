#pragma once
/* Persistent worker threads: an operating-system thread that lives as long as its owner and runs
   one kind of task again and again, each time with arguments the owner hands over.

   Hand-off: the count of pending tasks is an atomic. The owner (the audio thread) stores the
   arguments and raises the count; the worker takes tasks while the count is above 0 and lowers
   it after each. Both sides spin briefly on the count before they park: sub-blocks follow each
   other within tens of microseconds, and a parked thread takes tens of microseconds to wake. The
   long spins (kWorkerSpinNs, kOwnerSpinNs) are for threads in a real-time class, which ordinary
   threads cannot push aside; in the ordinary class, on a busy machine, a spinning thread only
   takes the core its partner needs, so the spins shrink to kOrdinarySpinNs. A thread parks in an
   atomic wait (a futex: no lock on either side), the worker on a wake word the owner steps, the
   owner on the count itself; a side that parks says so in an atomic flag, and the other side
   notifies only then. The mutex only guards the task's installation and the start.

   Withdrawal: the count's word also marks the task the worker has begun (kBegun), so the owner
   can take back a posted task the worker has not begun (withdraw), with one exchange that the
   worker's own exchange to begin it either precedes or finds undone. An owner whose lanes share
   out the work finds a late worker's share taken and need not wait for it to wake.

   In the ordinary class each side also keeps the outcome of its last eight waits: while at least
   a quarter of them ended (by the other side's stamp of its post or its finish) within the long
   spin, it spins that long again. Sub-blocks that follow each
   other closely (a host block of several, a render faster than real time) then hand over
   without a wake-up, whose latency would lie on the block's critical path, while waits that
   outlast the long spin (a block per host period) or a partner that cannot run beside it (a
   shared core) bring the short spin back within a few waits. Not half: on a loaded machine a
   few waits outlast the spin because the partner was late, and a history tipped into short
   spins makes each side park, so that its wake-up makes the other later still.

   Scheduling: with priority mode 1 the worker takes the scheduling class and priority the owner
   hands over (adoptScheduling, from the audio thread's own), before its next task; a class the
   system refuses leaves the thread as it is, silently. Other modes keep the default class. */

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

class PersistentThread
{
  public:
    static constexpr int64_t kWorkerSpinNs = 100'000; // after a task, before parking: as the owner's
    static constexpr int64_t kOwnerSpinNs = 100'000;  // in waitUntilIdle, before parking
    static constexpr int64_t kOrdinarySpinNs = 3'000; // either side, outside a real-time class
    static constexpr int kSpinHistory = 8;            // waits that decide the ordinary class's spin
    static constexpr int32_t kBegun = 1 << 30;        // in the pending word: the worker runs a counted task

    // Returns only after the thread has started; a refused thread throws std::system_error.
    explicit PersistentThread(int priorityMode);
    PersistentThread(const PersistentThread&) = delete;
    PersistentThread& operator=(const PersistentThread&) = delete;
    // Waits for a running task to finish, then stops the thread even when tasks are pending.
    virtual ~PersistentThread();

    // Installs the argument-less task of this class. Main thread, while nothing is posted.
    void setTask(std::function<void()> newTask);
    // Counts one more run of the task and wakes the worker. Owner; never waits.
    void post() noexcept;
    // Returns when every posted task has run (at once when none is pending). Owner.
    void waitUntilIdle() noexcept;
    // Takes back one posted task the worker has not begun; false when there is none (every
    // pending task, if any, is running). The worker never runs a task taken back. Owner; never
    // waits.
    bool withdraw() noexcept;
    int32_t getPending() const noexcept { return pending.load(std::memory_order_acquire) & ~kBegun; }
    // The class (SCHED_OTHER, SCHED_FIFO, ...) and priority the worker should run with from its
    // next task on; only with priority mode 1. A real-time class also lengthens the spins of both
    // sides. Owner; never waits.
    void adoptScheduling(int policy, int priority) noexcept;
    // The calling thread's class and priority; false when the system does not say.
    static bool readScheduling(int* policy, int* priority) noexcept;

  protected:
    // Runs one task, without the lock; calls task when it is set.
    virtual void run();
    // Sets stop and joins the thread; a second call does nothing. Derived classes call it first in
    // their destructors so that the thread never runs while their members are destroyed.
    void stopAndJoin();
    // pending += 1 and wakes a parked worker; the arguments must be stored before.
    void addPending() noexcept;

    std::atomic<bool> stop{false};
    std::mutex lock; // guards the task's installation and the start; never taken while rendering
    std::atomic<int32_t> pending{0}; // posted tasks not finished, | kBegun while one runs

  private:
    void threadBody(bool* started);
    bool awaitWork();             // worker: false once stopped
    void runPending();            // worker: every pending task
    bool beginOne() noexcept;     // worker: marks a pending task begun; false when none is left
    void runOne();                // worker: one task, with its failure logged
    void applyWantedScheduling(); // worker
    void wakeWorker() noexcept;   // steps the wake word and notifies a parked worker

    std::thread thread;
    std::condition_variable threadStarted;
    std::function<void()> task;
    const int mPriorityMode;
    std::atomic<uint32_t> wakeWord{0}; // a parked worker waits for a step
    std::atomic<bool> workerParked{false};
    std::atomic<bool> ownerParked{false};
    // owner writes, worker applies; the worker's own copy of what it last asked the system for
    std::atomic<int64_t> wantedScheduling{-1}; // policy << 32 | priority; -1 none
    int64_t appliedScheduling = -1;
    std::atomic<bool> realTimeSpins{false}; // the owner runs in a real-time class
    // Bit i: the i-th last wait ended within the long spin. Each side's own: the worker's
    // awaitWork, the owner's waitUntilIdle.
    uint32_t workerWaits = 0;
    uint32_t ownerWaits = 0;
    // steady-clock ns, stamped before the pending count's step that orders them: the owner's last
    // post, the worker's last finished task (relaxed: a post that overwrites one must not race)
    std::atomic<int64_t> postedNs{0};
    std::atomic<int64_t> finishedNs{0};
};

template <class A1, class A2, class A3, class A4, class A5, class A6>
class TPersistentThread : public PersistentThread
{
  public:
    using Function = std::function<void(const A1&, const A2&, A3, A4, A5, A6)>;

    explicit TPersistentThread(int priorityMode) : PersistentThread(priorityMode) {}
    ~TPersistentThread() override { stopAndJoin(); }

    // Main thread, while nothing is posted.
    void setFunction(Function newFunction)
    {
        std::lock_guard<std::mutex> guard(lock);
        function.swap(newFunction);
    }

    // Stores the arguments of the next run; posting again before it ran overwrites them. Owner;
    // never waits.
    void post(A1 v1, A2 v2, A3 v3, A4 v4, A5 v5, A6 v6) noexcept
    {
        a1 = v1;
        a2 = v2;
        a3 = v3;
        a4 = v4;
        a5 = v5;
        a6 = v6;
        addPending(); // publishes the arguments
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
    // written by the owner before pending rises, read by the worker after it saw the rise
    A1 a1{};
    A2 a2{};
    A3 a3{};
    A4 a4{};
    A5 a5{};
    A6 a6{};
};

#include "Voices/Manager/HB_WorkerThread.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <pthread.h>
#include <sched.h>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{

using Worker = TPersistentThread<int, int, const char*, const float*, int*, double*>;

struct Call
{
    int a1;
    int a2;
    const char* a3;
    const float* a4;
    int* a5;
    double* a6;
};

} // namespace

TEST(VoiceWorkerThread, AWorkerThatNeverGotATaskEndsWithoutRunning)
{
    for (int priorityMode : {0, 1})
    {
        int baseRuns = 0;
        int functionRuns = 0;
        {
            PersistentThread base(priorityMode);
            base.setTask([&baseRuns] { ++baseRuns; });
            Worker worker(priorityMode);
            worker.setFunction([&functionRuns](const int&, const int&, const char*, const float*, int*,
                                               double*) { ++functionRuns; });
        }
        EXPECT_EQ(baseRuns, 0) << priorityMode;
        EXPECT_EQ(functionRuns, 0) << priorityMode;
    }
}

TEST(VoiceWorkerThread, WaitUntilIdleReturnsAtOnceWithNothingPending)
{
    Worker worker(1);
    EXPECT_EQ(worker.getPending(), 0);
    worker.waitUntilIdle();
    worker.waitUntilIdle();
    EXPECT_EQ(worker.getPending(), 0);
}

TEST(VoiceWorkerThread, PostedTasksRunWithTheirArgumentsAndPendingReturnsToZero)
{
    Worker worker(1);
    std::vector<Call> calls;
    worker.setFunction(
        [&calls](const int& a1, const int& a2, const char* a3, const float* a4, int* a5, double* a6) {
            calls.push_back({a1, a2, a3, a4, a5, a6});
        });

    const float pitch = 1.f;
    int voices = 0;
    double gain = 0.0;
    const Call posts[] = {{0, 4, "a", &pitch, &voices, &gain},
                          {4, 8, nullptr, nullptr, nullptr, nullptr},
                          {-1, 1 << 30, "b", &pitch, &voices, nullptr}};
    for (const Call& p : posts)
    {
        worker.post(p.a1, p.a2, p.a3, p.a4, p.a5, p.a6);
        worker.waitUntilIdle();
        EXPECT_EQ(worker.getPending(), 0);
    }
    ASSERT_EQ(calls.size(), std::size(posts));
    for (size_t i = 0; i < calls.size(); ++i)
    {
        EXPECT_EQ(calls[i].a1, posts[i].a1) << i;
        EXPECT_EQ(calls[i].a2, posts[i].a2) << i;
        EXPECT_EQ(calls[i].a3, posts[i].a3) << i;
        EXPECT_EQ(calls[i].a4, posts[i].a4) << i;
        EXPECT_EQ(calls[i].a5, posts[i].a5) << i;
        EXPECT_EQ(calls[i].a6, posts[i].a6) << i;
    }
}

TEST(VoiceWorkerThread, TheBaseTaskRunsOncePerPostAndAnEmptyTaskIsConsumed)
{
    PersistentThread worker(0);
    worker.post();
    worker.post();
    worker.waitUntilIdle();
    EXPECT_EQ(worker.getPending(), 0);

    int runs = 0;
    worker.setTask([&runs] { ++runs; });
    for (int i = 1; i <= 3; ++i)
    {
        worker.post();
        worker.waitUntilIdle();
        EXPECT_EQ(runs, i);
    }
    EXPECT_EQ(worker.getPending(), 0);
}

// A worker busy in a task holds up no other worker: a second one still takes and runs tasks.
TEST(VoiceWorkerThread, ABusyWorkerHoldsUpNoOtherWorker)
{
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    PersistentThread busy(1);
    busy.setTask(
        [&entered, released]
        {
            entered.set_value();
            released.wait();
        });
    busy.post();
    entered.get_future().wait();

    int runs = 0;
    PersistentThread other(1);
    other.setTask([&runs] { ++runs; });
    other.post();
    other.waitUntilIdle();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(other.getPending(), 0);

    release.set_value();
    busy.waitUntilIdle();
    EXPECT_EQ(busy.getPending(), 0);
}

// The owner takes back a task only while the worker has not begun it: never the one running, and
// a task taken back never runs.
TEST(VoiceWorkerThread, WithdrawTakesBackOnlyATaskTheWorkerHasNotBegun)
{
    PersistentThread idle(1);
    EXPECT_FALSE(idle.withdraw()) << "nothing posted";

    std::promise<void> entered;
    std::atomic<bool> held{true};
    std::atomic<int> runs{0};
    PersistentThread worker(1);
    worker.setTask(
        [&entered, &held, &runs]
        {
            if (runs.fetch_add(1) != 0) return;
            entered.set_value();
            while (held.load())
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        });
    // the first task ends even when a check below fails, before the worker joins its thread
    struct Release
    {
        std::atomic<bool>& held;
        ~Release() { held.store(false); }
    } release{held};
    worker.post();
    entered.get_future().wait();
    ASSERT_FALSE(worker.withdraw()) << "the running task";
    EXPECT_EQ(worker.getPending(), 1);
    worker.post();
    EXPECT_EQ(worker.getPending(), 2);
    EXPECT_TRUE(worker.withdraw()) << "the task behind the running one";
    EXPECT_EQ(worker.getPending(), 1);
    EXPECT_FALSE(worker.withdraw()) << "only the running one is left";
    held.store(false);
    worker.waitUntilIdle();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(worker.getPending(), 0);
    worker.post();
    worker.waitUntilIdle();
    EXPECT_EQ(runs.load(), 2) << "the worker goes on after a withdrawal";
}

// Withdrawing right after a post races the worker's start: either the task is taken back and never
// runs, or it was begun and runs once, whether the worker spun or parked.
TEST(VoiceWorkerThread, AWithdrawalRacingTheWorkersStartLeavesEachTaskRunOnceOrNever)
{
    std::atomic<int> runs{0};
    PersistentThread worker(0);
    worker.setTask([&runs] { runs.fetch_add(1); });
    int expected = 0;
    for (int round = 0; round < 200; ++round)
    {
        // now and then long enough for the worker to park
        if (round % 50 == 49) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        worker.post();
        if (!worker.withdraw()) ++expected;
        worker.waitUntilIdle();
        ASSERT_EQ(runs.load(), expected) << round;
        ASSERT_EQ(worker.getPending(), 0) << round;
    }
}

// Parking and waking take no lock: with the worker's mutex held elsewhere all along, tasks are
// still handed over and waited for, the worker parking before each and the owner during each.
TEST(VoiceWorkerThread, HandOversTakeNoLockWhenEitherSideParks)
{
    struct Exposed : PersistentThread
    {
        using PersistentThread::lock;
        using PersistentThread::PersistentThread;
    };
    Exposed worker(0);
    std::atomic<int> runs{0};
    worker.setTask(
        [&runs]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1)); // longer than the owner's spin
            ++runs;
        });
    worker.lock.lock();
    auto handOvers = std::async(std::launch::async,
                                [&worker]
                                {
                                    for (int i = 0; i < 5; ++i)
                                    {
                                        // longer than the worker's spin
                                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                        worker.post();
                                        worker.waitUntilIdle();
                                    }
                                });
    const bool done = handOvers.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    worker.lock.unlock();
    handOvers.wait();
    EXPECT_TRUE(done) << "a hand-over waited for the mutex";
    EXPECT_EQ(runs.load(), 5);
}

namespace
{

int workerPolicyAfterTask(PersistentThread& worker)
{
    int policy = -2;
    worker.setTask([&policy] { policy = sched_getscheduler(0); });
    worker.post();
    worker.waitUntilIdle();
    return policy;
}

} // namespace

// Without a class handed over, every mode keeps the class the thread was made with.
TEST(VoiceWorkerThread, WithoutAnOwnerClassEveryModeKeepsTheDefault)
{
    const int ownPolicy = sched_getscheduler(0);
    for (int priorityMode : {0, 1, 2})
    {
        PersistentThread worker(priorityMode);
        EXPECT_EQ(workerPolicyAfterTask(worker), ownPolicy) << priorityMode;
    }
}

// Mode 1 takes the owner's class (SCHED_BATCH needs no privilege); other modes ignore it.
TEST(VoiceWorkerThread, ModeOneTakesTheOwnersSchedulingClass)
{
    const int ownPolicy = sched_getscheduler(0);
    for (int priorityMode : {0, 1, 2})
    {
        PersistentThread worker(priorityMode);
        worker.adoptScheduling(SCHED_BATCH, 0);
        EXPECT_EQ(workerPolicyAfterTask(worker), priorityMode == 1 ? SCHED_BATCH : ownPolicy) << priorityMode;
    }
}

// A real-time class the system refuses (no privilege) leaves the worker as it was, and the task
// still runs; with the privilege the worker takes it.
TEST(VoiceWorkerThread, ARefusedRealTimeClassKeepsTheDefaultSilently)
{
    const int ownPolicy = sched_getscheduler(0);
    PersistentThread worker(1);
    worker.adoptScheduling(SCHED_FIFO, 10);
    const int policy = workerPolicyAfterTask(worker);
    EXPECT_TRUE(policy == ownPolicy || policy == SCHED_FIFO) << policy;
}

// The audio thread's class reaches the workers through readScheduling.
TEST(VoiceWorkerThread, ReadSchedulingReportsTheCallersClass)
{
    std::thread probe(
        []
        {
            sched_param param{};
            ASSERT_EQ(pthread_setschedparam(pthread_self(), SCHED_BATCH, &param), 0);
            int policy = -1;
            int priority = -1;
            ASSERT_TRUE(PersistentThread::readScheduling(&policy, &priority));
            EXPECT_EQ(policy, SCHED_BATCH);
            EXPECT_EQ(priority, 0);
        });
    probe.join();
}

TEST(VoiceWorkerThread, AFailingTaskIsLoggedAndTheWorkerGoesOn)
{
    LogCapture log;
    int runs = 0;
    PersistentThread worker(1);
    worker.setTask(
        [&runs]
        {
            if (++runs == 1) throw std::runtime_error("voice lost");
        });
    worker.post();
    worker.waitUntilIdle();
    worker.post();
    worker.waitUntilIdle();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(worker.getPending(), 0);
    EXPECT_TRUE(log.contains("PersistentThread: task failed: voice lost"));
}

TEST(VoiceWorkerThread, DestroyingRightAfterAPostStopsCleanly)
{
    for (int round = 0; round < 20; ++round)
    {
        int runs = 0;
        {
            Worker worker(1);
            worker.setFunction([&runs](const int&, const int&, const char*, const float*, int*, double*)
                               { ++runs; });
            worker.post(1, 2, nullptr, nullptr, nullptr, nullptr);
        }
        EXPECT_LE(runs, 1) << round;
    }
}

namespace
{

// Its first task sets the stop flag and counts one more task, as if a post and the destructor
// had come in between: the worker must leave without running the counted task.
class StoppingWorker : public PersistentThread
{
  public:
    StoppingWorker() : PersistentThread(1) {}
    ~StoppingWorker() override { stopAndJoin(); }
    void join() { stopAndJoin(); }
    int runs = 0;
    std::promise<void> ran;

  protected:
    void run() override
    {
        ++runs;
        stop = true;
        addPending();
        ran.set_value();
    }
};

} // namespace

TEST(VoiceWorkerThread, AStoppedWorkerLeavesWithTasksPendingWithoutRunningThem)
{
    StoppingWorker worker;
    std::future<void> ran = worker.ran.get_future();
    worker.post();
    ran.wait();
    worker.join();
    EXPECT_EQ(worker.runs, 1);
    EXPECT_EQ(worker.getPending(), 1);
}

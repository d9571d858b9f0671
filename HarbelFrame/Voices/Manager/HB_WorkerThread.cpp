#include "Voices/Manager/HB_WorkerThread.h"

#include "Core/System/HB_RealTimeThread.h"
#include "Core/Log/HB_STD_Log.h"

#include <bit>
#include <chrono>
#include <exception>
#include <pthread.h>
#include <sched.h>

#if defined(__SSE__) || defined(__x86_64__)
#include <immintrin.h>
#endif

namespace
{

void cpuRelax() noexcept
{
#if defined(__SSE__) || defined(__x86_64__)
    _mm_pause();
#endif
}

int64_t workerNowNs() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Spins until done() or spinNs passed; the clock is read every 32 pauses.
template <class Done> bool spinUntil(Done done, int64_t spinNs) noexcept
{
    const int64_t until = workerNowNs() + spinNs;
    for (;;)
    {
        for (int i = 0; i < 32; ++i)
        {
            if (done()) return true;
            cpuRelax();
        }
        if (workerNowNs() >= until) return done();
    }
}

// The spin of a side outside a real-time class: long while at least a quarter of its last waits
// ended within it.
int64_t ordinarySpinNs(uint32_t waits, int64_t longNs) noexcept
{
    const uint32_t last = waits & ((1u << PersistentThread::kSpinHistory) - 1);
    return std::popcount(last) * 4 >= PersistentThread::kSpinHistory ? longNs
                                                                     : PersistentThread::kOrdinarySpinNs;
}

// waits with the outcome of one more: it ended at endNs, the wait began at beganNs.
uint32_t noteWait(uint32_t waits, int64_t beganNs, int64_t endNs, int64_t longNs) noexcept
{
    return (waits << 1) | (endNs - beganNs <= longNs ? 1u : 0u);
}

int64_t packScheduling(int policy, int priority) noexcept
{
    return (static_cast<int64_t>(policy) << 32) | static_cast<uint32_t>(priority);
}

} // namespace

PersistentThread::PersistentThread(int priorityMode) : mPriorityMode(priorityMode)
{
    std::unique_lock<std::mutex> guard(lock);
    bool started = false;
    thread = std::thread(&PersistentThread::threadBody, this, &started);
    threadStarted.wait(guard, [&started] { return started; });
}

PersistentThread::~PersistentThread()
{
    stopAndJoin();
}

void PersistentThread::stopAndJoin()
{
    stop.store(true, std::memory_order_seq_cst);
    wakeWorker();
    if (thread.joinable()) thread.join();
    task = nullptr;
}

void PersistentThread::setTask(std::function<void()> newTask)
{
    std::lock_guard<std::mutex> guard(lock);
    task.swap(newTask);
}

void PersistentThread::post() noexcept
{
    addPending();
}

void PersistentThread::addPending() noexcept
{
    postedNs.store(workerNowNs(), std::memory_order_relaxed);
    pending.fetch_add(1, std::memory_order_seq_cst);
    if (workerParked.load(std::memory_order_seq_cst)) wakeWorker();
}

void PersistentThread::wakeWorker() noexcept
{
    // a parked worker either reads the word after this step (and finds its work) or waits on the
    // old word, which the step ends
    wakeWord.fetch_add(1, std::memory_order_seq_cst);
    wakeWord.notify_one();
}

void PersistentThread::waitUntilIdle() noexcept
{
    auto idle = [this] { return pending.load(std::memory_order_seq_cst) == 0; };
    if (idle()) return;
    const int64_t began = workerNowNs();
    const bool realTime = realTimeSpins.load(std::memory_order_relaxed);
    if (!spinUntil(idle, realTime ? kOwnerSpinNs : ordinarySpinNs(ownerWaits, kOwnerSpinNs)))
    {
        // seq_cst with the worker's count step and its look at the flag: either this sees the
        // count at 0, or the worker sees the flag and notifies after its step
        ownerParked.store(true, std::memory_order_seq_cst);
        for (int32_t left = pending.load(std::memory_order_seq_cst); left != 0;
             left = pending.load(std::memory_order_seq_cst))
            pending.wait(left, std::memory_order_seq_cst);
        ownerParked.store(false, std::memory_order_relaxed);
    }
    ownerWaits = noteWait(ownerWaits, began, finishedNs.load(std::memory_order_relaxed), kOwnerSpinNs);
}

bool PersistentThread::withdraw() noexcept
{
    // the worker's beginOne and this exchange the same word: a task it has begun stays counted
    int32_t seen = pending.load(std::memory_order_seq_cst);
    while ((seen & ~kBegun) > ((seen & kBegun) != 0 ? 1 : 0))
        if (pending.compare_exchange_weak(seen, seen - 1, std::memory_order_seq_cst)) return true;
    return false;
}

void PersistentThread::adoptScheduling(int policy, int priority) noexcept
{
    realTimeSpins.store(policy == SCHED_FIFO || policy == SCHED_RR, std::memory_order_relaxed);
    wantedScheduling.store(packScheduling(policy, priority), std::memory_order_relaxed);
}

bool PersistentThread::readScheduling(int* policy, int* priority) noexcept
{
    sched_param param{};
    int own = 0;
    if (pthread_getschedparam(pthread_self(), &own, &param) != 0) return false;
    *policy = own;
    *priority = param.sched_priority;
    return true;
}

void PersistentThread::run()
{
    if (task) task();
}

void PersistentThread::threadBody(bool* started)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        *started = true;
    }
    threadStarted.notify_all();
    while (awaitWork())
    {
        applyWantedScheduling();
        runPending();
        if (ownerParked.load(std::memory_order_seq_cst)) pending.notify_all();
    }
}

bool PersistentThread::awaitWork()
{
    auto ready = [this] { return stop.load(std::memory_order_acquire) || pending.load() > 0; };
    if (ready()) return !stop.load(std::memory_order_acquire);
    const int64_t began = workerNowNs();
    const bool realTime = realTimeSpins.load(std::memory_order_relaxed);
    if (!spinUntil(ready, realTime ? kWorkerSpinNs : ordinarySpinNs(workerWaits, kWorkerSpinNs)))
    {
        // seq_cst with the owner's count step and its look at the flag (wakeWorker)
        workerParked.store(true, std::memory_order_seq_cst);
        for (uint32_t seen = wakeWord.load(std::memory_order_seq_cst); !ready();
             seen = wakeWord.load(std::memory_order_seq_cst))
            wakeWord.wait(seen, std::memory_order_seq_cst);
        workerParked.store(false, std::memory_order_relaxed);
    }
    if (stop.load(std::memory_order_acquire)) return false;
    workerWaits = noteWait(workerWaits, began, postedNs.load(std::memory_order_relaxed), kWorkerSpinNs);
    return true;
}

void PersistentThread::runPending()
{
    while (!stop.load(std::memory_order_acquire) && beginOne())
    {
        runOne();
        finishedNs.store(workerNowNs(), std::memory_order_relaxed);
        pending.fetch_sub(kBegun + 1, std::memory_order_seq_cst);
    }
}

bool PersistentThread::beginOne() noexcept
{
    // acquire: the arguments stored before the post that counted the task
    int32_t seen = pending.load(std::memory_order_acquire);
    while (seen > 0)
        if (pending.compare_exchange_weak(seen, seen | kBegun, std::memory_order_acq_rel,
                                          std::memory_order_acquire))
            return true;
    return false;
}

void PersistentThread::runOne()
{
    const HB_RealTime::Scope realTime(HB_RealTime::Role::kWorker);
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
}

void PersistentThread::applyWantedScheduling()
{
    const int64_t wanted = wantedScheduling.load(std::memory_order_relaxed);
    if (mPriorityMode != 1 || wanted < 0 || wanted == appliedScheduling) return;
    appliedScheduling = wanted; // asked once: a refusal is not retried every block
    sched_param param{};
    param.sched_priority = static_cast<int32_t>(wanted & 0xFFFFFFFF);
    // refused (no permission for a real-time class): the thread keeps its class, silently
    (void)pthread_setschedparam(pthread_self(), static_cast<int>(wanted >> 32), &param);
}

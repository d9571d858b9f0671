/*
 * Shares out the tasks of one request by compare-and-swap on a single atomic word, so that each
 * index goes to one thread. run publishes the request and steps mGeneration, woken workers join
 * the calling thread in takeTasks, and run returns once mDone reaches the task count. Only one run
 * may be in flight at a time, since its fields are shared.
 */
#include "q3host/LanePool.h"

#include "q3host/HostContext.h"

namespace q3host
{

namespace
{
constexpr uint64_t kTaskMask = 0xFFFFFF;
uint64_t claimGeneration(uint64_t claim)
{
    return claim >> 48;
}
uint64_t claimTasks(uint64_t claim)
{
    return (claim >> 24) & kTaskMask;
}
uint64_t claimNext(uint64_t claim)
{
    return claim & kTaskMask;
}
} // namespace

LanePool::LanePool(int lanes)
{
    // the generation a worker starts from is taken here, so a step made before it runs still wakes it
    const uint32_t start = mGeneration.load();
    for (int i = 1; i < lanes; ++i)
        mWorkers.emplace_back([this, start] { workerLoop(start); });
}

LanePool::~LanePool()
{
    // Set before the generation step, so a worker woken by that step finds it and returns.
    mQuit.store(true);
    mGeneration.fetch_add(1);
    mGeneration.notify_all();
    for (auto& worker : mWorkers)
        worker.join();
}

void LanePool::run(const clap_plugin* plugin, const clap_plugin_thread_pool* pool, uint32_t tasks) noexcept
{
    tasks = static_cast<uint32_t>(std::min<uint64_t>(tasks, kTaskMask));
    mPlugin = plugin;
    mPool = pool;
    mDone.store(0);
    // Wraps from 65535 to 0 to stay within its 16 bits.
    const uint64_t generation = (claimGeneration(mClaim.load()) + 1) & 0xFFFF;
    mClaim.store(generation << 48 | uint64_t(tasks) << 24, std::memory_order_release);
    mGeneration.fetch_add(1, std::memory_order_release);
    mGeneration.notify_all();
    takeTasks(generation);
    while (mDone.load(std::memory_order_acquire) < tasks)
        std::this_thread::yield();
}

void LanePool::workerLoop(uint32_t seen) noexcept
{
    HostContext::markAudioThread();
    for (;;)
    {
        // Returns at once if the counter has already moved on, so a step made while the worker was
        // busy is not lost.
        mGeneration.wait(seen);
        seen = mGeneration.load(std::memory_order_acquire);
        if (mQuit.load()) return;
        takeTasks(claimGeneration(mClaim.load(std::memory_order_acquire)));
    }
}

void LanePool::takeTasks(uint64_t generation) noexcept
{
    for (;;)
    {
        uint64_t claim = mClaim.load(std::memory_order_acquire);
        if (claimGeneration(claim) != generation || claimNext(claim) >= claimTasks(claim)) return;
        // The next task is the lowest field and still below the count here, so adding 1 cannot
        // carry into the count.
        if (!mClaim.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel)) continue;
        mPool->exec(mPlugin, static_cast<uint32_t>(claimNext(claim)));
        mDone.fetch_add(1, std::memory_order_release);
    }
}

} // namespace q3host

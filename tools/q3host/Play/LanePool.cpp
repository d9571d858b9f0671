/*
 * Shares the tasks of one request between the calling thread and a set of waiting workers. run()
 * stores the request, packs its size into one claim word and steps the generation; the lanes then
 * draw task numbers from that word in takeTasks() until none is left. The count in mDone tells
 * run() when it may return, and the stamps the lanes leave go into the profile. Requests must
 * follow one another from one thread, since they reuse the same fields.
 */
#include "q3host/Play/LanePool.h"

#include "q3host/Clap/HostContext.h"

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
// Adding 1 to a whole claim advances just this field: it stops at the task count, which fits in 24
// bits, so no carry gets out. Generation 3 with 8 tasks, 2 of them taken, is 3 << 48 | 8 << 24 |
// 2.
uint64_t claimNext(uint64_t claim)
{
    return claim & kTaskMask;
}
int64_t nowNs() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
// Spins until done() or `spin` passed; the clock is read every 32 pauses.
template <class Done> bool spinUntil(Done done, std::chrono::microseconds spin)
{
    const auto until = std::chrono::steady_clock::now() + spin;
    for (;;)
    {
        for (int i = 0; i < 32; ++i)
        {
            if (done()) return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        if (std::chrono::steady_clock::now() >= until) return done();
    }
}
} // namespace

LanePool::LanePool(int lanes) : mStamps(static_cast<size_t>(std::max(lanes, 1)))
{
    // the generation a worker starts from is taken here, so a step made before it runs still wakes it
    const uint32_t start = mGeneration.load();
    for (int i = 1; i < lanes; ++i)
        mWorkers.emplace_back([this, start, i] { workerLoop(start, static_cast<size_t>(i)); });
}

LanePool::~LanePool()
{
    // Set before the step, so a worker that sees the new generation also sees the flag.
    mQuit.store(true);
    mGeneration.fetch_add(1);
    mGeneration.notify_all();
    for (auto& worker : mWorkers)
        worker.join();
}

void LanePool::run(const clap_plugin* plugin, const clap_plugin_thread_pool* pool, uint32_t tasks) noexcept
{
    tasks = static_cast<uint32_t>(std::min<uint64_t>(tasks, kTaskMask));
    const int64_t startNs = nowNs();
    // The stamps and mDone are reset before the new claim is stored; from then on a lane may
    // already be finishing tasks.
    for (LaneStamps& stamps : mStamps)
        stamps = LaneStamps{};
    mPlugin = plugin;
    mPool = pool;
    mDone.store(0);
    const uint64_t generation = (claimGeneration(mClaim.load()) + 1) & 0xFFFF;
    mClaim.store(generation << 48 | uint64_t(tasks) << 24, std::memory_order_release);
    // seq_cst pairs with awaitStep: either this sees the sleeper, or the sleeper sees the step
    mGeneration.fetch_add(1);
    if (mSleeping.load() > 0) mGeneration.notify_all();
    takeTasks(generation, 0);
    // what is left runs on a lane already: spin, and give the core away only after a while
    auto done = [this, tasks] { return mDone.load(std::memory_order_acquire) >= tasks; };
    if (!spinUntil(done, kSpin))
        while (!done())
            std::this_thread::yield();
    addToProfile(startNs, nowNs());
}

void LanePool::addToProfile(int64_t startNs, int64_t endNs) noexcept
{
    // The first real stamp replaces these seeds. When no lane took a task, lastEnd stays before
    // firstEnd, and the clamp to 0 below absorbs that.
    int64_t longest = 0, firstEnd = endNs, lastEnd = startNs, lag = 0, lagging = 0;
    size_t lastLane = 0;
    for (size_t lane = 0; lane < mStamps.size(); ++lane)
    {
        const LaneStamps& stamps = mStamps[lane];
        if (stamps.tasks == 0)
        {
            ++mProfile.idleLanes;
            continue;
        }
        mProfile.tasks += stamps.tasks;
        mProfile.busySeconds += 1e-9 * static_cast<double>(stamps.busyNs);
        longest = std::max(longest, stamps.busyNs);
        firstEnd = std::min(firstEnd, stamps.lastEndNs);
        // Compared before lastEnd moves; on a tie the higher lane counts as last.
        if (stamps.lastEndNs >= lastEnd) lastLane = lane;
        lastEnd = std::max(lastEnd, stamps.lastEndNs);
        if (lane < LaneProfile::kShownLanes)
            mProfile.laneBusySeconds[lane] += 1e-9 * static_cast<double>(stamps.busyNs);
        if (lane > 0) lag += stamps.firstStartNs - startNs, ++lagging;
    }
    ++mProfile.requests;
    if (lastLane < LaneProfile::kShownLanes) ++mProfile.lastToFinish[lastLane];
    mProfile.spanSeconds += 1e-9 * static_cast<double>(endNs - startNs);
    mProfile.longestLaneSeconds += 1e-9 * static_cast<double>(longest);
    mProfile.unevenFinishSeconds += 1e-9 * static_cast<double>(std::max<int64_t>(lastEnd - firstEnd, 0));
    if (lagging > 0)
        mProfile.startLagSeconds += 1e-9 * static_cast<double>(lag) / static_cast<double>(lagging);
}

void LanePool::workerLoop(uint32_t seen, size_t lane) noexcept
{
    HostContext::markAudioThread();
    for (;;)
    {
        awaitStep(seen);
        // This may be several steps on from the old value; the claim read below is at least as
        // new, so the worker joins the latest request.
        seen = mGeneration.load(std::memory_order_acquire);
        if (mQuit.load()) return;
        takeTasks(claimGeneration(mClaim.load(std::memory_order_acquire)), lane);
    }
}

void LanePool::awaitStep(uint32_t seen) noexcept
{
    if (spinUntil([this, seen] { return mGeneration.load(std::memory_order_acquire) != seen; }, kSpin))
        return;
    mSleeping.fetch_add(1);
    mGeneration.wait(seen);
    mSleeping.fetch_sub(1);
}

void LanePool::takeTasks(uint64_t generation, size_t lane) noexcept
{
    LaneStamps& stamps = mStamps[lane];
    for (;;)
    {
        uint64_t claim = mClaim.load(std::memory_order_acquire);
        if (claimGeneration(claim) != generation || claimNext(claim) >= claimTasks(claim)) return;
        // On success claim still holds the old word, so its next field is the task this lane won.
        // A failed exchange, spurious or lost to another lane, reads the word afresh.
        if (!mClaim.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel)) continue;
        const int64_t began = nowNs();
        mPool->exec(mPlugin, static_cast<uint32_t>(claimNext(claim)));
        const int64_t ended = nowNs();
        if (stamps.tasks++ == 0) stamps.firstStartNs = began;
        stamps.busyNs += ended - began;
        stamps.lastEndNs = ended;
        // After this step the lane touches only mClaim until it wins another task: run() may
        // return on the last one, and the next request clears the stamps.
        mDone.fetch_add(1, std::memory_order_release);
    }
}

} // namespace q3host

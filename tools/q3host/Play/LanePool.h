/* The host's thread pool behind clap_host_thread_pool.request_exec: lanes - 1 workers and the calling
   audio thread share the tasks of one request, which returns when all are done. Workers wait on an
   atomic generation counter, so handing out a request takes no lock and no allocation. A worker spins
   on the counter for a while before it sleeps: requests follow each other within tens of
   microseconds while a plug-in renders, and a sleeping worker takes as long to wake; the audio
   thread only makes the wake-up call when a worker sleeps. Each lane stamps its tasks with the
   steady clock (two vDSO reads a task), so the bench can show where the wall time of a request
   goes: work, uneven finish, late starts, and the serial part between requests. */
#pragma once

#include "Platform/clap/ClapExtensions.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace q3host
{

// What the lanes did over the requests since LanePool::resetProfile(); times are sums in seconds.
struct LaneProfile
{
    static constexpr int kShownLanes = 8; // lanes with a figure of their own below
    uint64_t requests = 0;
    uint64_t tasks = 0;
    uint64_t idleLanes = 0;           // lanes that took no task of a request
    double spanSeconds = 0.0;         // run() from entry to return on the audio thread
    double busySeconds = 0.0;         // inside exec, every lane
    double longestLaneSeconds = 0.0;  // inside exec, the busiest lane of each request
    double unevenFinishSeconds = 0.0; // the last lane's last task end - the first lane's, per request
    double startLagSeconds = 0.0;     // a worker's first task start after run() began, mean of the
                                      // workers that took one, per request
    double laneBusySeconds[kShownLanes] = {}; // inside exec, per lane (0: the audio thread)
    uint64_t lastToFinish[kShownLanes] = {};  // requests whose last task end was that lane's
};

class LanePool
{
  public:
    explicit LanePool(int lanes);
    ~LanePool();
    LanePool(const LanePool&) = delete;
    LanePool& operator=(const LanePool&) = delete;

    int lanes() const { return static_cast<int>(mWorkers.size()) + 1; }
    // Runs plugin->exec(i) for i in 0 .. tasks - 1 on every lane; audio thread, never allocates.
    void run(const clap_plugin* plugin, const clap_plugin_thread_pool* pool, uint32_t tasks) noexcept;

    // The audio thread's: both only between requests.
    void resetProfile() noexcept { mProfile = LaneProfile{}; }
    const LaneProfile& profile() const { return mProfile; }

    // a worker's spin before it sleeps; the audio thread's before it yields to tasks still running
    static constexpr auto kSpin = std::chrono::microseconds(100);

  private:
    void workerLoop(uint32_t seen, size_t lane) noexcept;
    void awaitStep(uint32_t seen) noexcept;
    void takeTasks(uint64_t generation, size_t lane) noexcept;
    void addToProfile(int64_t startNs, int64_t endNs) noexcept;

    // One lane's stamps in the request in flight: written by that lane before the mDone step of
    // each task, read by the audio thread after the join, cleared by it before the next request.
    struct alignas(64) LaneStamps
    {
        int64_t busyNs = 0;
        int64_t firstStartNs = 0;
        int64_t lastEndNs = 0;
        uint32_t tasks = 0;
    };

    std::vector<std::thread> mWorkers;
    std::atomic<uint32_t> mGeneration{0}; // wakes the workers
    std::atomic<int> mSleeping{0};        // workers inside the generation's wait
    std::atomic<bool> mQuit{false};
    // the request in flight, written before the generation step that publishes it
    const clap_plugin* mPlugin = nullptr;
    const clap_plugin_thread_pool* mPool = nullptr;
    // one word: generation (16 bits), task count (24), next task (24), so a late worker can only
    // claim tasks of the request it woke for
    std::atomic<uint64_t> mClaim{0};
    std::atomic<uint32_t> mDone{0};
    std::vector<LaneStamps> mStamps; // lane 0 is the audio thread; sized once here
    LaneProfile mProfile;            // audio thread only
};

} // namespace q3host

/* The host's thread pool behind clap_host_thread_pool.request_exec: lanes - 1 workers and the calling
   audio thread share the tasks of one request, which returns when all are done. Workers wait on an
   atomic generation counter, so handing out a request takes no lock and no allocation. A worker spins
   on the counter for a while before it sleeps: requests follow each other within tens of
   microseconds while a plug-in renders, and a sleeping worker takes as long to wake; the audio
   thread only makes the wake-up call when a worker sleeps. */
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

    // a worker's spin before it sleeps; the audio thread's before it yields to tasks still running
    static constexpr auto kSpin = std::chrono::microseconds(100);

  private:
    void workerLoop(uint32_t seen) noexcept;
    void awaitStep(uint32_t seen) noexcept;
    void takeTasks(uint64_t generation) noexcept;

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
};

} // namespace q3host

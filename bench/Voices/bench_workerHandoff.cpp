// The hand-off of a voice block to three workers: post to each, then wait until all are idle,
// with an empty task, so the figure is the cost of waking and collecting alone. "hot": the next
// block follows at once (the workers are still spinning); "parked": 2 ms pass between blocks, as
// between host blocks, and the workers have parked. Only the hand-off is timed. "withdraw": the
// owner, having taken every worker's share itself (as the circuit's audio thread does with the
// lists of late workers), takes back the tasks the workers have not begun and waits only for the
// others. Run it under "chrt -f 10" for the figures of a host whose audio thread has a real-time
// class.
// Outside a real-time class "hot" has two figures: about 1.3 us while both sides keep their long
// spins, and 120 to 250 us once other programs share the four cores. A spinning thread there loses
// its core to them for milliseconds, its partner's waits outlast the long spin, both sides turn to
// the short spin and park, and each wake-up, behind another program on its core, keeps the waits
// past the long spin. "parked" wakes threads that slept 2 ms, which the system seems to let in
// sooner than threads that just spun, so it can be the faster; under "chrt -f 10" hot takes 1.4 us.

#include "Voices/Manager/HB_WorkerThread.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <thread>

namespace
{

constexpr int kWorkers = 3;

void BM_WakeAndCollect(benchmark::State& state)
{
    const bool parked = state.range(0) != 0;
    const bool withdraw = state.range(1) != 0;
    std::array<std::unique_ptr<PersistentThread>, kWorkers> workers;
    for (auto& worker : workers)
    {
        worker = std::make_unique<PersistentThread>(1);
        worker->setTask([] {});
        // as the voice circuit does: the workers take the owner's class (run under chrt -f to
        // measure the real-time class a host's audio thread has)
        int policy = 0;
        int priority = 0;
        if (PersistentThread::readScheduling(&policy, &priority)) worker->adoptScheduling(policy, priority);
    }
    for (auto _ : state)
    {
        if (parked) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const auto start = std::chrono::steady_clock::now();
        for (auto& worker : workers)
            worker->post();
        for (auto& worker : workers)
            if (!withdraw || !worker->withdraw()) worker->waitUntilIdle();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

BENCHMARK(BM_WakeAndCollect)
    ->ArgNames({"parked", "withdraw"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

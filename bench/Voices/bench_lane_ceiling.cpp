// Four units of work handed to three of the voice circuit's workers and the calling thread one
// request at a time, as a block's voice groups are, against one thread doing the four in a row.
// Each iteration times a few requests both ways, so drift weighs on both alike; "speed_up" is their
// ratio. "throughput": a unit loads, multiplies and stores 4 KB of state, as the oscillators and
// filters of a four-voice group do; "latency": one dependent chain. A unit takes about as long as a
// group of four heavy voices (about 180 us). This is the hand-off's and the units' scaling, not the
// machine's ceiling: plain FMA units that share nothing scale further in the same minutes
// (bench_lanes_against_ceiling measures those beside the lanes). Run it as `q3host bench --lanes 4`
// runs: taskset -c 10-14 build/bench/bench_lane_ceiling (the calling thread keeps the first core).

#include "Core/Log/HB_SystemInfo.h"
#include "Voices/Manager/HB_WorkerThread.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <immintrin.h>
#include <memory>
#include <pthread.h>
#include <sched.h>

namespace
{

constexpr int kLanes = 4;
constexpr int kUnitFloats = 1024; // 4 KB of state: every unit stays in its core's L1
constexpr int kRequests = 4;      // back to back, as the blocks of a held chord come

struct alignas(64) Unit
{
    float state[kUnitFloats];
};

[[gnu::target("avx2,fma")]] void throughputUnit(Unit& u, int rounds) noexcept
{
    const __m256 m = _mm256_set1_ps(0.9999f);
    const __m256 c = _mm256_set1_ps(0.0001f);
    for (int r = 0; r < rounds; ++r)
        for (int i = 0; i < kUnitFloats; i += 8)
        {
            __m256 v = _mm256_load_ps(u.state + i);
            v = _mm256_fmadd_ps(_mm256_fmadd_ps(_mm256_fmadd_ps(v, m, c), m, c), m, c);
            _mm256_store_ps(u.state + i, v);
        }
}

[[gnu::target("avx2,fma")]] void latencyUnit(Unit& u, int rounds) noexcept
{
    const __m256 m = _mm256_set1_ps(0.9999f);
    const __m256 c = _mm256_set1_ps(0.0001f);
    __m256 v = _mm256_load_ps(u.state);
    for (int r = 0; r < rounds * 128; ++r)
        v = _mm256_fmadd_ps(v, m, c);
    _mm256_store_ps(u.state, v);
}

// The cores the program was given, read once: the calling thread keeps the first, the workers get
// the others (as q3host bench keeps its audio thread's core to itself).
const cpu_set_t& givenCores() noexcept
{
    static const cpu_set_t given = []
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        sched_getaffinity(0, sizeof(set), &set);
        return set;
    }();
    return given;
}

// The calling thread on the first given core (firstOnly), or on all the others, which threads it
// starts afterwards take over. With one core given, or none read, nothing moves.
void keepToCores(bool firstOnly) noexcept
{
    const cpu_set_t& given = givenCores();
    if (CPU_COUNT(&given) < 2) return;
    int first = 0;
    while (!CPU_ISSET(first, &given))
        ++first;
    cpu_set_t set = given;
    if (firstOnly)
    {
        CPU_ZERO(&set);
        CPU_SET(first, &set);
    }
    else
        CPU_CLR(first, &set);
    sched_setaffinity(0, sizeof(set), &set);
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// state.range(0): 1 for throughput units, 0 for latency units.
void BM_LaneCeiling(benchmark::State& state)
{
    if (!HB_SystemInfo::hasAvx2()) // as the filter's AVX2 and FMA kernels ask
    {
        state.SkipWithError("needs AVX2");
        return;
    }
    const bool throughput = state.range(0) != 0;
    const int rounds = throughput ? 1600 : 1000; // about 180 us a unit
    const auto unit = throughput ? throughputUnit : latencyUnit;
    static std::array<Unit, kLanes> units;
    for (Unit& u : units)
        for (float& x : u.state)
            x = 1.f;
    keepToCores(false);
    std::array<std::unique_ptr<PersistentThread>, kLanes - 1> workers;
    for (int w = 0; w < kLanes - 1; ++w)
    {
        workers[w] = std::make_unique<PersistentThread>(1);
        workers[w]->setTask([&, w] { unit(units[w + 1], rounds); });
    }
    keepToCores(true);
    const auto request = [&]
    {
        for (auto& worker : workers)
            worker->post();
        unit(units[0], rounds);
        for (auto& worker : workers)
            worker->waitUntilIdle();
    };
    double oneLane = 0.0;
    double lanes = 0.0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < kRequests; ++r)
            for (Unit& u : units)
                unit(u, rounds);
        oneLane += secondsSince(start);
        request(); // wakes the workers, which parked during the one-lane run
        start = std::chrono::steady_clock::now();
        for (int r = 0; r < kRequests; ++r)
            request();
        const double timed = secondsSince(start);
        lanes += timed;
        state.SetIterationTime(timed / kRequests);
    }
    benchmark::DoNotOptimize(units[0].state[0]);
    const double n = static_cast<double>(state.iterations());
    state.counters["one_lane_us"] = 1e6 * oneLane / (n * kRequests);
    state.counters["speed_up"] = lanes > 0.0 ? oneLane / lanes : 0.0;
}

BENCHMARK(BM_LaneCeiling)
    ->ArgNames({"throughput"})
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Repetitions(3)
    ->Unit(benchmark::kMicrosecond);

} // namespace

// Four lanes against one, and against what four cores give plain work in the same minute. Sixteen
// held heavy voices (the cmp voice on "Ladder LP 24 dB", keys 36 to 81) through the whole product
// engine at 48 kHz: a stretch of audio on one lane, then on four, either on the voice circuit's own
// workers (mode 0) or on a host thread pool of four lanes (mode 1, the caller and three threads).
// The ceiling: four plain AVX2 FMA units that share nothing (ten independent chains in
// registers each), one per core and started together, against one core doing the four in a row.
// Each round measures the ceiling's one core, the one lane, the ceiling's four cores and the four
// lanes in turn, so that the machine's drifting load weighs on all alike; the counters are
// medians of kRounds rounds:
//   lanes_x        one lane's wall time / four lanes'
//   ceiling_x      the FMA units' one core / four cores
//   of_ceiling     lanes_x / ceiling_x of the same round
//   work_pct       pool: four lanes' total work (the audio thread outside the pool's requests plus
//                  every lane's time inside them) over one lane's wall time, in % above it
//   busiest_of_mean  pool: over the requests, the busiest lane's time / the mean lane's
//   preempted      the times the system took a core from one of this program's threads (its
//                  involuntary context switches) during the four lanes' stretch
//   slept          the times one of this program's threads parked (its voluntary context
//                  switches) during the four lanes' stretch: each wake-up lies on a block's path
//   list_spread    the costliest of the four lists over their mean: each list's voices' smoothed
//                  costs (ns a block, measured on the lane that renders the list) summed, after
//                  the four lanes' stretch; a block waits for its slowest lane
//   list0_of_rest  list 0 (the audio thread's own with the circuit's workers) over the mean of
//                  the other three
//   several_pct    the four lanes' host blocks whose last sub-block the lanes' chooser gave to
//                  several lanes, in %: below 100 the chooser tried or kept one lane
// Each round's line also gives, for the pool, the audio thread's time outside the requests and
// each lane's time inside them, and for both stretches how often a thread was preempted: another
// program on the four cores, which none of the figures above can tell from the lanes' own cost;
// of the sleeps, the audio thread's own (its joins), and each list's cost.
// Run it on four cores of its own; the first is the audio thread's:
// taskset -c 11-14 build/bench/bench_lanes_against_ceiling
// Under `chrt -f 10` the program's threads run in a real-time class, as a host's audio thread and
// the workers that take its class do.

#include "Engine/Midi/HB_MidiEvent.h"
#include "Engine/Quenta3_AudioMan.h"
#include "Engine/Quenta3_PluginDefinitions.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_GridCircuit.h"
#include "Voices/Circuits/HB_SimpleBufferedVoiceCircuit.h"

#include "BenchUserDomain.h"
#include "Core/Log/HB_SystemInfo.h"
#include "Shared/BenchHeldVoices.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <immintrin.h>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr int32_t kRate = 48000;
constexpr int32_t kVoices = 16;
constexpr int32_t kLanes = 4;
constexpr int32_t kRounds = 3;
constexpr int32_t kStretchSamples = kRate / 2; // audio per timed stretch
constexpr int32_t kWarmSamples = kRate / 20;   // untimed, after each change of lanes
constexpr int64_t kUnitRounds = 15'000'000; // about 25 ms: four take about as long as the four lanes' stretch

int64_t nowNs() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---------------------------------------------------------------- cores

// The cores the program was given, read once (the calling thread moves afterwards): the first for
// the calling thread, the rest for the others.
const std::vector<int>& givenCores()
{
    static const std::vector<int> given = []
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        std::vector<int> cores;
        if (sched_getaffinity(0, sizeof(set), &set) != 0) return cores;
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set)) cores.push_back(c);
        return cores;
    }();
    return given;
}

void pinTo(const std::vector<int>& cores)
{
    if (cores.empty()) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cores)
        CPU_SET(c, &set);
    pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
}

int coreOf(const std::vector<int>& cores, int lane)
{
    return cores.empty() ? -1 : cores[static_cast<size_t>(lane) % cores.size()];
}

// The context switches of one kind ("nonvoluntary_ctxt_switches:": the system took the core;
// "voluntary_ctxt_switches:": the thread slept) a thread's status file gives (0 where the system
// does not say).
int64_t switchesIn(const std::filesystem::path& status, const std::string& kind)
{
    std::ifstream lines(status);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(kind, 0) == 0) return std::stoll(line.substr(line.find(':') + 1));
    return 0;
}

// Those of every thread of this program so far (/proc/self/task/*/status).
int64_t contextSwitches(const std::string& kind)
{
    int64_t sum = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error))
        sum += switchesIn(task.path() / "status", kind);
    return sum;
}

// The calling thread's own sleeps so far.
int64_t ownVoluntarySwitches()
{
    return switchesIn("/proc/thread-self/status", "voluntary_ctxt_switches:");
}

int64_t involuntarySwitches()
{
    return contextSwitches("nonvoluntary_ctxt_switches:");
}

int64_t voluntarySwitches()
{
    return contextSwitches("voluntary_ctxt_switches:");
}

// ---------------------------------------------------------------- the ceiling

// Ten independent FMA chains in registers (named, so that none lives in memory): the FMA units
// busy, nothing read or written. The seed keeps the compiler from merging calls.
[[gnu::target("avx2,fma")]] float fmaUnit(int64_t rounds, float seed) noexcept
{
    const __m256 m = _mm256_set1_ps(0.9999f);
    const __m256 c = _mm256_set1_ps(0.0001f);
    __m256 a0 = _mm256_set1_ps(seed), a1 = _mm256_set1_ps(seed + 0.1f), a2 = _mm256_set1_ps(seed + 0.2f);
    __m256 a3 = _mm256_set1_ps(seed + 0.3f), a4 = _mm256_set1_ps(seed + 0.4f),
           a5 = _mm256_set1_ps(seed + 0.5f);
    __m256 a6 = _mm256_set1_ps(seed + 0.6f), a7 = _mm256_set1_ps(seed + 0.7f),
           a8 = _mm256_set1_ps(seed + 0.8f);
    __m256 a9 = _mm256_set1_ps(seed + 0.9f);
    for (int64_t r = 0; r < rounds; ++r)
    {
        a0 = _mm256_fmadd_ps(a0, m, c);
        a1 = _mm256_fmadd_ps(a1, m, c);
        a2 = _mm256_fmadd_ps(a2, m, c);
        a3 = _mm256_fmadd_ps(a3, m, c);
        a4 = _mm256_fmadd_ps(a4, m, c);
        a5 = _mm256_fmadd_ps(a5, m, c);
        a6 = _mm256_fmadd_ps(a6, m, c);
        a7 = _mm256_fmadd_ps(a7, m, c);
        a8 = _mm256_fmadd_ps(a8, m, c);
        a9 = _mm256_fmadd_ps(a9, m, c);
    }
    const __m256 sum = _mm256_add_ps(
        _mm256_add_ps(_mm256_add_ps(a0, a1), _mm256_add_ps(a2, a3)),
        _mm256_add_ps(_mm256_add_ps(a4, a5), _mm256_add_ps(_mm256_add_ps(a6, a7), _mm256_add_ps(a8, a9))));
    return _mm_cvtss_f32(_mm256_castps256_ps128(sum));
}

double ceilingOneCore()
{
    const int64_t began = nowNs();
    float sink = 0.f;
    for (int u = 0; u < kLanes; ++u)
        sink += fmaUnit(kUnitRounds, 1.f + static_cast<float>(u));
    benchmark::DoNotOptimize(sink);
    return 1e-9 * static_cast<double>(nowNs() - began);
}

// One unit on each core, started together: the wall time from the start to the last end.
double ceilingFourCores(const std::vector<int>& cores)
{
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::array<int64_t, kLanes> ends{};
    std::vector<std::thread> threads;
    // made from the calling thread's own core, which it gives up, sleeping, until they have moved to
    // theirs: under a real-time class (chrt -f) a thread runs only on a core that no thread of its
    // priority holds, and a maker that made them from their cores could find each of those held
    // by a unit spinning for the start (it hung in the thread's creation)
    pinTo({coreOf(cores, 0)});
    for (int lane = 1; lane < kLanes; ++lane)
        threads.emplace_back(
            [&, lane]
            {
                if (const int core = coreOf(cores, lane); core >= 0) pinTo({core});
                ready.fetch_add(1);
                while (!go.load(std::memory_order_acquire))
                    _mm_pause();
                benchmark::DoNotOptimize(fmaUnit(kUnitRounds, 1.f + static_cast<float>(lane)));
                ends[static_cast<size_t>(lane)] = nowNs();
            });
    while (ready.load() < kLanes - 1)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    // the threads spin on their cores a while first, as the lanes' workers do between blocks
    for (const int64_t until = nowNs() + 1'000'000; nowNs() < until;)
        _mm_pause();
    const int64_t began = nowNs();
    go.store(true, std::memory_order_release);
    benchmark::DoNotOptimize(fmaUnit(kUnitRounds, 1.f));
    ends[0] = nowNs();
    for (std::thread& t : threads)
        t.join();
    return 1e-9 * static_cast<double>(*std::max_element(ends.begin(), ends.end()) - began);
}

// ---------------------------------------------------------------- the host's pool

// The caller and three threads, each on a core of its own, take the request's tasks; each lane
// stamps its time inside exec. A thread spins a while for the next request, then sleeps.
class BenchPool
{
  public:
    explicit BenchPool(const std::vector<int>& cores)
    {
        for (int lane = 1; lane < kLanes; ++lane)
            mThreads.emplace_back(
                [this, lane, core = coreOf(cores, lane)]
                {
                    if (core >= 0) pinTo({core});
                    loop(lane);
                });
    }
    ~BenchPool()
    {
        mQuit.store(true);
        mGeneration.fetch_add(1);
        mGeneration.notify_all();
        for (std::thread& t : mThreads)
            t.join();
    }

    bool run(Quenta3_AudioMan& engine, uint32_t tasks) noexcept
    {
        const int64_t began = nowNs();
        mEngine = &engine;
        mTasks = tasks;
        mNext.store(0, std::memory_order_relaxed);
        mDone.store(0, std::memory_order_relaxed);
        mGeneration.fetch_add(1, std::memory_order_release);
        mGeneration.notify_all();
        take(0);
        while (mDone.load(std::memory_order_acquire) < kLanes - 1)
            _mm_pause();
        int64_t longest = 0;
        for (size_t lane = 0; lane < mBusy.size(); ++lane)
        {
            longest = std::max(longest, mBusy[lane]);
            busySum += mBusy[lane];
            laneSum[lane] += mBusy[lane];
            mBusy[lane] = 0;
        }
        longestSum += longest;
        spanSum += nowNs() - began;
        return true;
    }

    void resetFigures() noexcept
    {
        busySum = longestSum = spanSum = 0;
        laneSum = {};
    }

    std::array<int64_t, kLanes> laneSum{}; // each lane inside exec (0: the caller)
    int64_t busySum = 0;                   // every lane inside exec
    int64_t longestSum = 0;                // the busiest lane of each request
    int64_t spanSum = 0;                   // the requests' wall time on the caller

  private:
    void loop(int lane) noexcept
    {
        uint32_t seen = 0;
        for (;;)
        {
            const int64_t until = nowNs() + 100'000;
            while (mGeneration.load(std::memory_order_acquire) == seen && nowNs() < until)
                _mm_pause();
            while (mGeneration.load(std::memory_order_acquire) == seen)
                mGeneration.wait(seen);
            seen = mGeneration.load(std::memory_order_acquire);
            if (mQuit.load()) return;
            take(lane);
            mDone.fetch_add(1, std::memory_order_release);
        }
    }

    void take(int lane) noexcept
    {
        for (uint32_t i = mNext.fetch_add(1); i < mTasks; i = mNext.fetch_add(1))
        {
            const int64_t began = nowNs();
            mEngine->exec(i);
            mBusy[static_cast<size_t>(lane)] += nowNs() - began;
        }
    }

    std::vector<std::thread> mThreads;
    std::atomic<uint32_t> mGeneration{0};
    std::atomic<uint32_t> mNext{0};
    std::atomic<int> mDone{0};
    std::atomic<bool> mQuit{false};
    Quenta3_AudioMan* mEngine = nullptr;
    uint32_t mTasks = 0;
    std::array<int64_t, kLanes> mBusy{}; // written by each lane before its mDone step
};

// ---------------------------------------------------------------- the lanes

// Mode 48: "Ladder LP 24 dB"
std::unique_ptr<Quenta3_AudioMan> heavyVoices(BenchPool* pool)
{
    return benchsupport::heldVoicesEngine(kRate, 48.f,
                                          [pool](Quenta3_AudioMan& engine)
                                          {
                                              if (!pool) return;
                                              Quenta3_AudioMan* self = &engine;
                                              engine.requestExec = [pool, self](uint32_t n)
                                              { return pool->run(*self, n); };
                                          });
}

void setLanes(Quenta3_AudioMan& engine, bool four)
{
    if (HB_SimpleBufferedVoiceCircuit* circuit = engine.getVoiceCircuit())
        circuit->getExtraCells()[HB_AbstractBufferedVoiceCircuit::kCellMultiCore] = four ? 1 : 0;
}

// The wall time of `samples` rendered in host blocks of `block`; `several`, when given, counts the
// host blocks whose last sub-block went to several lanes.
double renderFor(Quenta3_AudioMan& engine, int32_t samples, int32_t block, std::vector<float>& left,
                 std::vector<float>& right, int32_t* several = nullptr)
{
    globalData& g = *engine.getGlobalData();
    HB_SimpleBufferedVoiceCircuit* circuit = engine.getVoiceCircuit();
    const int64_t began = nowNs();
    for (int32_t done = 0; done < samples; done += block)
    {
        g.numSamples = block;
        g.outputs[0] = left.data();
        g.outputs[1] = right.data();
        engine.render();
        if (several && circuit && circuit->renderedOnSeveralLanes()) ++*several;
    }
    benchmark::DoNotOptimize(left.data());
    return 1e-9 * static_cast<double>(nowNs() - began);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Each round's figures, one entry a round.
struct Figures
{
    std::vector<double> one, four; // the lanes' wall times, s
    std::vector<double> lanesX, ceilingX, ofCeiling, work, busiest;
    std::vector<double> preemptedOne, preemptedFour; // involuntary context switches in each stretch
    std::vector<double> sleptFour;            // the four lanes' stretch: voluntary ones (a thread parked)
    std::vector<double> severalFour;          // the four lanes' stretch: % of host blocks on several lanes
    std::vector<double> sleptOwn;             // the four lanes' stretch: the audio thread's own sleeps
    std::vector<double> listSpread, listZero; // after it: the lists' costs, costliest and list 0
    std::array<double, kLanes> listUs{};      // this round's lists' costs, us a block
};

// The summed smoothed costs of the voices each of the four lists holds (us a block): a list
// renders as one group on one lane, so each is the pace of the lane that takes it.
std::array<double, kLanes> listCosts(Quenta3_AudioMan& engine)
{
    std::array<double, kLanes> us{};
    if (const HB_SimpleBufferedVoiceCircuit* circuit = engine.getVoiceCircuit())
        for (const auto& entry : circuit->getVoiceEntries())
            if (entry.lastList >= 0 && entry.lastList < kLanes && entry.handle &&
                entry.handle->state != HB_VoiceManager::kVoiceFree)
                us[static_cast<size_t>(entry.lastList)] += 1e-3 * static_cast<double>(entry.cost);
    return us;
}

void noteListCosts(Figures& f, const std::array<double, kLanes>& us)
{
    double sum = 0.0;
    for (double u : us)
        sum += u;
    f.listUs = us;
    if (sum <= 0.0) return;
    f.listSpread.push_back(*std::max_element(us.begin(), us.end()) * kLanes / sum);
    f.listZero.push_back(us[0] * (kLanes - 1) / (sum - us[0]));
}

// One round: the ceiling's one core, the one lane, the ceiling's four cores, the four lanes.
void measureRound(Quenta3_AudioMan& engine, BenchPool* pool, const std::vector<int>& cores, int32_t block,
                  Figures& f, std::vector<float>& left, std::vector<float>& right)
{
    const double ceilingOne = ceilingOneCore();
    setLanes(engine, false);
    renderFor(engine, kWarmSamples, block, left, right);
    const int64_t beforeOne = involuntarySwitches();
    const double one = renderFor(engine, kStretchSamples, block, left, right);
    f.preemptedOne.push_back(static_cast<double>(involuntarySwitches() - beforeOne));
    const double ceilingFour = ceilingFourCores(cores);
    setLanes(engine, true);
    renderFor(engine, kWarmSamples, block, left, right);
    if (pool) pool->resetFigures();
    const int64_t beforeFour = involuntarySwitches();
    const int64_t sleptBefore = voluntarySwitches();
    const int64_t ownBefore = ownVoluntarySwitches();
    int32_t several = 0;
    const double four = renderFor(engine, kStretchSamples, block, left, right, &several);
    f.sleptFour.push_back(static_cast<double>(voluntarySwitches() - sleptBefore));
    f.sleptOwn.push_back(static_cast<double>(ownVoluntarySwitches() - ownBefore));
    f.severalFour.push_back(100.0 * several * block / kStretchSamples);
    noteListCosts(f, listCosts(engine));
    f.preemptedFour.push_back(static_cast<double>(involuntarySwitches() - beforeFour));
    f.one.push_back(one);
    f.four.push_back(four);
    f.lanesX.push_back(one / four);
    f.ceilingX.push_back(ceilingOne / ceilingFour);
    f.ofCeiling.push_back(f.lanesX.back() / f.ceilingX.back());
    if (!pool || pool->busySum <= 0) return;
    const double total = four - 1e-9 * static_cast<double>(pool->spanSum - pool->busySum);
    f.work.push_back(100.0 * (total / one - 1.0));
    f.busiest.push_back(static_cast<double>(pool->longestSum) * kLanes / static_cast<double>(pool->busySum));
}

void printRound(const BenchPool* pool, int32_t block, int32_t round, const Figures& f)
{
    std::printf("  %s block %d round %d: one lane %.1f ms, four %.1f ms, lanes %.2fx, ceiling %.2fx, "
                "of ceiling %.3f",
                pool ? "pool" : "own workers", block, round, 1e3 * f.one.back(), 1e3 * f.four.back(),
                f.lanesX.back(), f.ceilingX.back(), f.ofCeiling.back());
    std::printf(", preempted %.0f / %.0f, slept %.0f (audio thread %.0f), several lanes %.0f %%",
                f.preemptedOne.back(), f.preemptedFour.back(), f.sleptFour.back(), f.sleptOwn.back(),
                f.severalFour.back());
    std::printf(", lists us a block %.0f %.0f %.0f %.0f", f.listUs[0], f.listUs[1], f.listUs[2], f.listUs[3]);
    if (pool && pool->busySum > 0)
    {
        std::printf("; outside the requests %.1f ms, work %+.1f %%, busiest of mean %.2f, lanes busy ms",
                    1e3 * f.four.back() - 1e-6 * static_cast<double>(pool->spanSum), f.work.back(),
                    f.busiest.back());
        for (int64_t lane : pool->laneSum)
            std::printf(" %.1f", 1e-6 * static_cast<double>(lane));
    }
    std::printf("\n");
}

// state.range(0): 0 the circuit's own workers, 1 the host's pool; state.range(1): the block.
void BM_LanesAgainstCeiling(benchmark::State& state)
{
    if (!HB_SystemInfo::hasAvx2())
    {
        state.SkipWithError("needs AVX2");
        return;
    }
    const std::vector<int>& cores = givenCores();
    if (cores.size() < static_cast<size_t>(kLanes)) // the ceiling needs a core for each unit
    {
        state.SkipWithError("needs four cores of its own: taskset -c 11-14");
        return;
    }
    const bool pooled = state.range(0) != 0;
    const auto block = static_cast<int32_t>(state.range(1));
    const std::vector<int> others(cores.size() > 1 ? cores.begin() + 1 : cores.end(), cores.end());
    // the circuit's workers start on the other cores; the calling thread keeps the first
    pinTo(others);
    std::unique_ptr<BenchPool> pool = pooled ? std::make_unique<BenchPool>(cores) : nullptr;
    std::unique_ptr<Quenta3_AudioMan> engine = heavyVoices(pool.get());
    pinTo({coreOf(cores, 0)});
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    renderFor(*engine, kRate, block, left, right); // the parameters settle, the start-up fade passes
    for (int32_t k = 0; k < kVoices; ++k)
        engine->queueMidiEventFields(kMidiEventNoteOn, 0, 0, static_cast<float>(36 + 3 * k), 100.f);
    renderFor(*engine, kRate, block, left, right); // past the attack
    Figures f;
    for (auto _ : state)
        for (int32_t round = 0; round < kRounds; ++round)
        {
            measureRound(*engine, pool.get(), cores, block, f, left, right);
            printRound(pool.get(), block, round, f);
        }
    state.counters["lanes_x"] = median(f.lanesX);
    state.counters["ceiling_x"] = median(f.ceilingX);
    state.counters["of_ceiling"] = median(f.ofCeiling);
    state.counters["preempted"] = median(f.preemptedFour);
    state.counters["slept"] = median(f.sleptFour);
    state.counters["several_pct"] = median(f.severalFour);
    state.counters["list_spread"] = median(f.listSpread);
    state.counters["list0_of_rest"] = median(f.listZero);
    if (!f.work.empty())
    {
        state.counters["work_pct"] = median(f.work);
        state.counters["busiest_of_mean"] = median(f.busiest);
    }
    engine.reset(); // before the pool it reaches
}
BENCHMARK(BM_LanesAgainstCeiling)
    ->ArgsProduct({{0, 1}, {64, 256}})
    ->ArgNames({"pool", "block"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

// Speed of the parameter store: one setParam, and one smoothing pass with 64 ramping parameters.

#include "ParaManTestSupport.h"

#include <benchmark/benchmark.h>

using namespace paramantest;

namespace
{
// Both benchmarks fill a rig with identical smoothed parameters, told apart by rig id, and step it
// once before timing. One then times setParam alone, the other the step that follows new targets.
std::vector<HB_parameter> smoothedRecords(int count)
{
    std::vector<HB_parameter> records;
    for (int k = 0; k < count; ++k)
        records.push_back(floatParam("S", 0, 1, 0, kParamFlagSmoothed));
    return records;
}
} // namespace

static void BM_SetParam(benchmark::State& state)
{
    Rig rig(smoothedRecords(4));
    rig.step();
    float value = 0.f;
    for (auto _ : state)
    {
        // Climbs by 0.01 and restarts at 0 once past 0.9, so successive calls carry different
        // values.
        value = value > 0.9f ? 0.f : value + 0.01f;
        rig.paraMan->setParam(rig.id(0), false, value, 0.f);
    }
}
BENCHMARK(BM_SetParam);

static void BM_SmoothingPass64(benchmark::State& state)
{
    Rig rig(smoothedRecords(64));
    rig.step();
    int64_t passes = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // New targets every 40 passes, untimed: pass 40 sets 1, pass 80 sets 0.
        if (passes++ % 40 == 0)
            for (int k = 0; k < 64; ++k)
                rig.paraMan->setParam(rig.id(k), false, (passes / 40) % 2 ? 1.f : 0.f, 0.f);
        state.ResumeTiming();
        rig.step();
    }
}
BENCHMARK(BM_SmoothingPass64);

BENCHMARK_MAIN();

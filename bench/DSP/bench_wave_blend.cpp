// The wave blend kernels for a voice of several sounding unison lanes, 16 samples per call as the
// oscillator renders them: table A alone and the crossfade of two tables; and one sounding lane
// into two channels, 64 samples per call. Arguments: the lanes (4, 8 or 16), the phases'
// direction (1: rising, where the kernels truncate; 0: falling below 0, where they take the
// floor), and the road (1: VEX-encoded where the processor has AVX, 0: plain); and the standing
// oscillator's held write, 64 samples per call (arguments below). The counter is samples per
// second.

#include "Core/Log/HB_SystemInfo.h"
#include "DSP/HB_WaveBlend.h"
#include "WaveBlendLanes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

constexpr int kSize = 2048;
constexpr int kSamples = 16;

struct BlendBench
{
    BlendBench(int laneCount, bool rising)
        : lanes(laneCount, kSize, kSize), a(kSize + 9), b(kSize + 9), frames(2 * kSamples), count(laneCount)
    {
        for (int i = 0; i <= kSize; ++i)
        {
            a[i] = std::sin(0.0031f * float(i % kSize));
            b[i] = std::cos(0.0047f * float(i % kSize));
        }
        for (int lane = 0; lane < laneCount; ++lane)
        {
            lanes.phase[lane] = rising ? 37.0f * float(lane) : -37.0f * float(lane + 1);
            lanes.increment[lane] = (rising ? 1.0f : -1.0f) * (11.3f + 0.01f * float(lane));
            lanes.setGains(lane, 0.2f, 0.3f);
        }
    }

    // The oscillator keeps every phase within a cycle; left to run, a rising phase would pass the
    // range the kernels' truncating road takes. Every 1024 calls is often enough and costs nothing.
    void keepWithinCycle(int64_t call) noexcept
    {
        if ((call & 1023) != 0) return;
        for (int lane = 0; lane < count; ++lane)
        {
            float& phase = lanes.phase[lane];
            const float cycles = phase / 2048.0f;
            phase -= 2048.0f * (phase >= 0.0f ? std::floor(cycles) : std::ceil(cycles));
        }
    }

    void run(benchmark::State& bench, HB_WaveBlend::Kernel kernel)
    {
        HB_SystemInfo::allowVexRoad(bench.range(2) != 0);
        int64_t call = 0;
        for (auto _ : bench)
        {
            kernel(lanes.state, a.data(), b.data(), count, kSamples, frames.data(), false);
            benchmark::DoNotOptimize(frames.data());
            keepWithinCycle(++call);
        }
        HB_SystemInfo::allowVexRoad(true);
        bench.counters["samples/s"] =
            benchmark::Counter(double(bench.iterations()) * kSamples, benchmark::Counter::kIsRate);
    }

    WaveBlendLanes lanes;
    std::vector<float> a, b, frames;
    int count;
};

void BM_SingleTable(benchmark::State& bench)
{
    BlendBench blend(static_cast<int>(bench.range(0)), bench.range(1) != 0);
    blend.run(bench, HB_WaveBlend::singleTable);
}

void BM_TwoTables(benchmark::State& bench)
{
    BlendBench blend(static_cast<int>(bench.range(0)), bench.range(1) != 0);
    blend.lanes.state.blend = 0.25f;
    blend.run(bench, HB_WaveBlend::twoTables);
}

void BM_OneLaneToChannels(benchmark::State& bench)
{
    BlendBench blend(4, bench.range(1) != 0);
    for (int lane = 1; lane < 4; ++lane)
        blend.lanes.setGains(lane, 0.0f, 0.0f);
    std::vector<float> bus(4 * 64, 0.0f);
    const HB_WaveBlend::Channels channels{bus.data(), bus.data() + 64, bus.data() + 128, bus.data() + 192};
    HB_SystemInfo::allowVexRoad(bench.range(2) != 0);
    int64_t call = 0;
    for (auto _ : bench)
    {
        HB_WaveBlend::singleLaneToChannels(blend.lanes.state, blend.a.data(), 4, 64, channels, false);
        benchmark::DoNotOptimize(bus.data());
        blend.keepWithinCycle(++call);
    }
    HB_SystemInfo::allowVexRoad(true);
    bench.counters["samples/s"] =
        benchmark::Counter(double(bench.iterations()) * 64, benchmark::Counter::kIsRate);
}

// The standing oscillator's held write: one sounding lane at gains that hold still, 64 samples a
// call into two channels, at a step of range(0) table samples a sample (3 to 42: the keys 36 to 83
// of a 16-voice chord), each call on the next of range(1) tables of its own (1: always in the
// level-1 cache; 32: the 16 voices' two oscillators, whose tables together outgrow it).
void BM_HeldLaneToChannels(benchmark::State& bench)
{
    const float step = static_cast<float>(bench.range(0));
    const int tableCount = static_cast<int>(bench.range(1));
    std::vector<std::vector<float>> tables(tableCount, std::vector<float>(kSize + 4));
    for (std::vector<float>& table : tables)
        for (int i = 0; i < kSize + 4; ++i)
            table[i] = std::sin(0.0031f * float(i % kSize));
    std::vector<WaveBlendLanes> voices;
    voices.reserve(tableCount);
    for (int t = 0; t < tableCount; ++t)
    {
        WaveBlendLanes& lanes = voices.emplace_back(4, kSize, kSize);
        for (int lane = 0; lane < 4; ++lane)
        {
            lanes.phase[lane] = 61.0f * float(t);
            lanes.increment[lane] = step;
        }
        lanes.setGains(0, 0.2f, 0.3f); // lanes 1 to 3 silent
    }
    std::vector<float> bus(4 * 64, 0.0f);
    const HB_WaveBlend::Channels channels{bus.data(), bus.data() + 64, bus.data() + 128, bus.data() + 192};
    int t = 0;
    for (auto _ : bench)
    {
        WaveBlendLanes& lanes = voices[t];
        HB_WaveBlend::heldFirstLaneToChannels<kSize>(lanes.state, tables[t].data(), 64, channels);
        benchmark::DoNotOptimize(bus.data());
        for (int lane = 0; lane < 4; ++lane) // within a cycle, as the oscillator keeps it
            if (lanes.phase[lane] >= float(kSize)) lanes.phase[lane] -= float(kSize);
        t = t + 1 < tableCount ? t + 1 : 0;
    }
    bench.counters["samples/s"] =
        benchmark::Counter(double(bench.iterations()) * 64, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_SingleTable)->ArgsProduct({{4, 8, 16}, {1, 0}, {1, 0}});
BENCHMARK(BM_TwoTables)->ArgsProduct({{4, 8, 16}, {1, 0}, {1, 0}});
BENCHMARK(BM_OneLaneToChannels)->ArgsProduct({{1}, {1, 0}, {1, 0}});
BENCHMARK(BM_HeldLaneToChannels)->ArgsProduct({{3, 11, 22, 42}, {1, 32}});

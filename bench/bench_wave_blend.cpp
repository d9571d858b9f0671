// The wave blend kernels for a voice of several sounding unison lanes, 16 samples per call as the
// oscillator renders them: table A alone and the crossfade of two tables; and one sounding lane
// into two channels, 64 samples per call. Arguments: the lanes (4, 8 or 16), the phases'
// direction (1: rising, where the kernels truncate; 0: falling below 0, where they take the
// floor), and the road (1: VEX-encoded where the processor has AVX, 0: plain). The counter is
// samples per second.

#include "DSP/HB_WaveBlend.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

constexpr int kSize = 2048;
constexpr int kSamples = 16;

struct BlendBench
{
    BlendBench(int lanes, bool rising)
        : a(kSize + 9), b(kSize + 9), phase(lanes), increment(lanes), gain1Old(lanes, 0.2f),
          gain1New(lanes, 0.2f), gain2Old(lanes, 0.3f), gain2New(lanes, 0.3f), lastA(lanes), lastB(lanes),
          frames(2 * kSamples)
    {
        for (int i = 0; i <= kSize; ++i)
        {
            a[i] = std::sin(0.0031f * float(i % kSize));
            b[i] = std::cos(0.0047f * float(i % kSize));
        }
        for (int lane = 0; lane < lanes; ++lane)
        {
            phase[lane] = rising ? 37.0f * float(lane) : -37.0f * float(lane + 1);
            increment[lane] = (rising ? 1.0f : -1.0f) * (11.3f + 0.01f * float(lane));
        }
        state.sizeA = state.sizeB = kSize;
        state.phase = phase.data();
        state.increment = increment.data();
        state.gain1Old = gain1Old.data();
        state.gain1New = gain1New.data();
        state.gain2Old = gain2Old.data();
        state.gain2New = gain2New.data();
        state.lastA = lastA.data();
        state.lastB = lastB.data();
    }

    void run(benchmark::State& bench, HB_WaveBlend::Kernel kernel)
    {
        const int lanes = static_cast<int>(phase.size());
        HB_WaveBlend::allowVexEncoding(bench.range(2) != 0);
        for (auto _ : bench)
        {
            kernel(state, a.data(), b.data(), lanes, kSamples, frames.data(), false);
            benchmark::DoNotOptimize(frames.data());
        }
        HB_WaveBlend::allowVexEncoding(true);
        bench.counters["samples/s"] =
            benchmark::Counter(double(bench.iterations()) * kSamples, benchmark::Counter::kIsRate);
    }

    std::vector<float> a, b, phase, increment, gain1Old, gain1New, gain2Old, gain2New, lastA, lastB, frames;
    HB_WaveBlend::State state;
};

void BM_SingleTable(benchmark::State& bench)
{
    BlendBench blend(static_cast<int>(bench.range(0)), bench.range(1) != 0);
    blend.run(bench, HB_WaveBlend::singleTable);
}

void BM_TwoTables(benchmark::State& bench)
{
    BlendBench blend(static_cast<int>(bench.range(0)), bench.range(1) != 0);
    blend.state.blend = 0.25f;
    blend.run(bench, HB_WaveBlend::twoTables);
}

void BM_OneLaneToChannels(benchmark::State& bench)
{
    BlendBench blend(4, bench.range(1) != 0);
    for (int lane = 1; lane < 4; ++lane)
        blend.gain1Old[lane] = blend.gain1New[lane] = blend.gain2Old[lane] = blend.gain2New[lane] = 0.0f;
    std::vector<float> bus(4 * 64, 0.0f);
    const HB_WaveBlend::Channels channels{bus.data(), bus.data() + 64, bus.data() + 128, bus.data() + 192};
    HB_WaveBlend::allowVexEncoding(bench.range(2) != 0);
    for (auto _ : bench)
    {
        HB_WaveBlend::singleLaneToChannels(blend.state, blend.a.data(), 4, 64, channels, false);
        benchmark::DoNotOptimize(bus.data());
    }
    HB_WaveBlend::allowVexEncoding(true);
    bench.counters["samples/s"] = benchmark::Counter(double(bench.iterations()) * 64, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_SingleTable)->ArgsProduct({{4, 8, 16}, {1, 0}, {1, 0}});
BENCHMARK(BM_TwoTables)->ArgsProduct({{4, 8, 16}, {1, 0}, {1, 0}});
BENCHMARK(BM_OneLaneToChannels)->ArgsProduct({{1}, {1, 0}, {1, 0}});

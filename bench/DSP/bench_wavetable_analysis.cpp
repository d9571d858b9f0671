// The wavetable analyser on the import's largest input (64000 samples at 44.1 kHz) of a 100 Hz
// and a 2 kHz sawtooth: construction, then frame selection by mode 0 and mode 3 at L 256 and 2048;
// and the whole import analysis (construction, selection of 16 frames, frames and positions) of
// the 2 kHz sawtooth (about 2900 cycles) in every mode, which the bounded pairwise stage keeps
// within 2 s.

#include "Wavetable/WavetableAnalyser.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{

WaveAnalysis::RealVector benchSaw(double hz)
{
    WaveAnalysis::RealVector v(64000);
    for (Eigen::Index i = 0; i < v.size(); ++i)
        v(i) = 2.0 * std::fmod(double(i) * hz / 44100.0, 1.0) - 1.0;
    return v;
}

void BM_AnalyserConstruct(benchmark::State& state)
{
    const WaveAnalysis::RealVector saw = benchSaw(double(state.range(0)));
    size_t cycles = 0;
    for (auto _ : state)
    {
        WavetableAnalyser analyser(saw, 32, 44100, 1024, 0.04);
        cycles = analyser.getCycles().size();
    }
    state.counters["cycles"] = double(cycles);
}

// range: frequency, mode, L
void BM_AnalyserSelect(benchmark::State& state)
{
    const WaveAnalysis::RealVector saw = benchSaw(double(state.range(0)));
    for (auto _ : state)
    {
        state.PauseTiming();
        WavetableAnalyser analyser(saw, 32, 44100, 1024, 0.04);
        state.ResumeTiming();
        benchmark::DoNotOptimize(analyser.get_FrameIndices(16, uint32_t(state.range(2)), 1, unsigned(state.range(1))));
    }
}

// range: mode, L
void BM_ImportAnalysis(benchmark::State& state)
{
    const WaveAnalysis::RealVector saw = benchSaw(2000.0);
    for (auto _ : state)
    {
        WavetableAnalyser analyser(saw, 32, 44100, 1024, 0.04);
        const auto indices = analyser.get_FrameIndices(16, uint32_t(state.range(1)), 1, unsigned(state.range(0)));
        benchmark::DoNotOptimize(analyser.get_Frames(indices, 0));
        benchmark::DoNotOptimize(analyser.get_FramePositions(indices));
    }
}

} // namespace

BENCHMARK(BM_ImportAnalysis)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {256, 2048}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_AnalyserConstruct)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyserSelect)
    ->Args({100, 0, 256})
    ->Args({100, 0, 2048})
    ->Args({100, 3, 256})
    ->Args({100, 3, 2048})
    ->Args({2000, 0, 256})
    ->Args({2000, 0, 2048})
    ->Args({2000, 3, 256})
    ->Args({2000, 3, 2048})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

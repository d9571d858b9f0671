// Cost of the second-order anti-aliased clip shapes per sample, through BaseNL::process.

#include "DSP/BaseNL.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <random>
#include <vector>

namespace
{

constexpr int kSamples = 1024;

template <class Shape> void BM_ClipShape(benchmark::State& state)
{
    // The fixed seed gives each shape the same input, and the range of -2.5 to 2.5 reaches well
    // past full scale on both sides.
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> dist(-2.5f, 2.5f);
    std::vector<float> in(kSamples), out(kSamples);
    for (float& x : in)
        x = dist(gen);
    // Created once outside the timed loop, so allocation isn't measured and any state in the shape
    // carries over from one block to the next.
    std::unique_ptr<BaseNL> shape = std::make_unique<Shape>();
    for (auto _ : state)
    {
        for (int i = 0; i < kSamples; ++i)
            out[i] = shape->process(in[i]);
        // Together with ClobberMemory this makes the writes to out count as used, so the compiler
        // can't drop the loop.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // seconds per sample, printed with an SI prefix (n = nanoseconds)
    state.counters["per_sample"] = benchmark::Counter(
        double(kSamples), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK_TEMPLATE(BM_ClipShape, HardClip<ADAA2>);
BENCHMARK_TEMPLATE(BM_ClipShape, ParabolaClip<ADAA2>);
BENCHMARK_TEMPLATE(BM_ClipShape, FoldbackClip<ADAA2>);
BENCHMARK_TEMPLATE(BM_ClipShape, CheatClip<ADAA2>);
BENCHMARK_TEMPLATE(BM_ClipShape, Trifolder<ADAA2>);
BENCHMARK_TEMPLATE(BM_ClipShape, Parafolder<ADAA2>);

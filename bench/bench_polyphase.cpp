// Throughput of the polyphase oversampler: one stereo block up and back down, as a module runs it.

#include "DSP/HB_Polyphase.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{

constexpr int kFrames = 64; // one engine sub-block

void BM_PolyphaseRoundTrip(benchmark::State& state)
{
    const int factor = int(state.range(0));
    std::vector<float> left(kFrames), right(kFrames), outL(kFrames), outR(kFrames);
    for (int i = 0; i < kFrames; ++i)
    {
        left[i] = std::sin(0.1f * i);
        right[i] = std::cos(0.13f * i);
    }
    float* frames = static_cast<float*>(std::aligned_alloc(16, sizeof(float) * 2 * kFrames * factor));
    HB_Polyphase polyphase;
    for (auto _ : state)
    {
        polyphase.upsample_Interleave(frames, left.data(), right.data(), kFrames, factor);
        polyphase.downsample_DeInterleave(outL.data(), outR.data(), frames, kFrames, factor);
        benchmark::DoNotOptimize(outL.data());
        benchmark::ClobberMemory();
    }
    std::free(frames);
    // base-rate stereo samples (frames) converted up and back down per second
    state.counters["samples/s"] =
        benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(BM_PolyphaseRoundTrip)->Arg(2)->Arg(8)->ArgName("factor");

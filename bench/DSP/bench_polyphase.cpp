// Throughput of the polyphase oversampler: one stereo block up and back down, as a module runs it,
// alone and four voices at once as the grouped voices of a filter run it.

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

// Four voices' blocks through the four-object forms, each voice's signal its own; with the second
// range 1 centred voices (both channels alike) whose ways down take downsampleFourAlike.
void BM_PolyphaseFourRoundTrip(benchmark::State& state)
{
    const int factor = int(state.range(0));
    const bool alike = state.range(1) == 1;
    std::vector<float> in(4 * 2 * kFrames), out(4 * 2 * kFrames);
    for (int i = 0; i < 4 * 2 * kFrames; ++i)
        in[i] = std::sin(0.1f * float(i % kFrames) + 0.3f * float(alike ? i / (2 * kFrames) : i / kFrames));
    HB_Polyphase polyphase[4];
    HB_Polyphase* const objects[4] = {&polyphase[0], &polyphase[1], &polyphase[2], &polyphase[3]};
    float* frames[4];
    const float *left[4], *right[4];
    float *outL[4], *outR[4];
    for (int v = 0; v < 4; ++v)
    {
        frames[v] = static_cast<float*>(std::aligned_alloc(16, sizeof(float) * 2 * kFrames * factor));
        left[v] = in.data() + 2 * v * kFrames;
        right[v] = left[v] + kFrames;
        outL[v] = out.data() + 2 * v * kFrames;
        outR[v] = outL[v] + kFrames;
    }
    for (auto _ : state)
    {
        HB_Polyphase::upsampleFour(objects, frames, left, right, kFrames, factor);
        if (alike)
            HB_Polyphase::downsampleFourAlike(objects, outL, outR, frames, kFrames, factor);
        else
            HB_Polyphase::downsampleFour(objects, outL, outR, frames, kFrames, factor);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    for (float* f : frames)
        std::free(f);
    // base-rate stereo samples of all four voices per second
    state.counters["samples/s"] =
        benchmark::Counter(double(4 * kFrames), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(BM_PolyphaseRoundTrip)->Arg(2)->Arg(8)->ArgName("factor");
BENCHMARK(BM_PolyphaseFourRoundTrip)
    ->Args({2, 0})
    ->Args({8, 0})
    ->Args({2, 1})
    ->Args({8, 1})
    ->ArgNames({"factor", "alike"});

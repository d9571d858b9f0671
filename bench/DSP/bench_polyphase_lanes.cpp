// The 2x oversampler of four voices, one voice after another against the four-object form whose
// dependency chains interleave (one voice per SSE register, or two per AVX2 register): one 64-frame sub-block
// up and back down per voice, as the matrix filter runs it. The counter is base-rate stereo frames per second
// over all four voices.

#include "DSP/HB_Polyphase.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace
{

constexpr int kFrames = 64; // one engine sub-block
constexpr int kMaxFactor = 8;

struct alignas(16) VoiceBuffers
{
    float left[kFrames];
    float right[kFrames];
    float frames[2 * kFrames * kMaxFactor];
};

void fill(VoiceBuffers (&voices)[4])
{
    for (int v = 0; v < 4; ++v)
        for (int i = 0; i < kFrames; ++i)
        {
            voices[v].left[i] = std::sin(0.1f * i + v);
            voices[v].right[i] = std::cos(0.13f * i + v);
        }
}

void count(benchmark::State& state)
{
    state.counters["frames/s"] =
        benchmark::Counter(double(4 * kFrames), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PolyphaseOneVoicePerCall(benchmark::State& state)
{
    const int factor = int(state.range(0));
    VoiceBuffers voices[4];
    fill(voices);
    HB_Polyphase polyphase[4];
    for (auto _ : state)
    {
        for (int v = 0; v < 4; ++v)
        {
            VoiceBuffers& b = voices[v];
            polyphase[v].upsample_Interleave(b.frames, b.left, b.right, kFrames, factor);
            polyphase[v].downsample_DeInterleave(b.left, b.right, b.frames, kFrames, factor);
        }
        benchmark::DoNotOptimize(voices);
        benchmark::ClobberMemory();
    }
    count(state);
}

void BM_PolyphaseFourVoicesPerCall(benchmark::State& state)
{
    const int factor = int(state.range(0));
    HB_Polyphase::allowWideRegisters(state.range(1) != 0);
    VoiceBuffers voices[4];
    fill(voices);
    HB_Polyphase polyphase[4];
    HB_Polyphase* const group[4] = {&polyphase[0], &polyphase[1], &polyphase[2], &polyphase[3]};
    float* const frames[4] = {voices[0].frames, voices[1].frames, voices[2].frames, voices[3].frames};
    float* const left[4] = {voices[0].left, voices[1].left, voices[2].left, voices[3].left};
    float* const right[4] = {voices[0].right, voices[1].right, voices[2].right, voices[3].right};
    const float* const leftIn[4] = {left[0], left[1], left[2], left[3]};
    const float* const rightIn[4] = {right[0], right[1], right[2], right[3]};
    for (auto _ : state)
    {
        HB_Polyphase::upsampleFour(group, frames, leftIn, rightIn, kFrames, factor);
        HB_Polyphase::downsampleFour(group, left, right, frames, kFrames, factor);
        benchmark::DoNotOptimize(voices);
        benchmark::ClobberMemory();
    }
    count(state);
    HB_Polyphase::allowWideRegisters(true);
}

} // namespace

BENCHMARK(BM_PolyphaseOneVoicePerCall)->Arg(2)->Arg(8)->ArgName("factor");
// wide: two voices per AVX2 register where the processor has AVX2, else one per SSE register
BENCHMARK(BM_PolyphaseFourVoicesPerCall)->ArgsProduct({{2, 8}, {0, 1}})->ArgNames({"factor", "wide"});

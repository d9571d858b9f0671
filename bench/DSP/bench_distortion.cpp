// Cost of the distortion module per host sample (stereo), one voice run block by block as a
// circuit runs it, at each oversampling factor (host rate 48 kHz: 4, 96 kHz: 2, 192 kHz: 1).

#include "Effects/HB_Distortion.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace
{

constexpr int kBlock = 64;
constexpr int kBlocks = 64; // input cycled through

void BM_Distortion(benchmark::State& state)
{
    const float rate = float(state.range(0));
    const int32_t type = int32_t(state.range(1));
    HB_DistortionPellor module(nullptr, "Dist3: Distortion 3", false);
    HB_DistortionPellor::ParameterBlock parameters{24.f, 60.f, 100.f, 30.f, 20.f, type, 1, 0};

    std::vector<float> channels(4 * kBlock);
    globalData g;
    g.sampleRate = rate;
    g.numChannels = 4;
    g.busScratch = channels.data();
    circuitModule record{};
    record.dataBlock = &parameters;
    record.module = &module;
    record.outputOffset = 2;
    record.numChannels = 2;

    alignas(16) unsigned char place[sizeof(HB_DistortionPellor::DistortionPellorVoice)];
    HB_SimpleAudioObject::Voice* voice = module.constructVoice(place);
    voice->record = &record;
    voice->globals = &g;
    voice->owner = &module;

    std::vector<float> left(kBlock * kBlocks), right(kBlock * kBlocks);
    for (int i = 0; i < kBlock * kBlocks; ++i)
    {
        left[i] = 0.8f * std::sin(0.031f * float(i));
        right[i] = 0.8f * std::sin(0.017f * float(i));
    }
    int block = 0;
    for (auto _ : state)
    {
        std::memcpy(channels.data(), &left[block * kBlock], sizeof(float) * kBlock);
        std::memcpy(channels.data() + kBlock, &right[block * kBlock], sizeof(float) * kBlock);
        block = (block + 1) % kBlocks;
        voice->processBlock(0, 4);
        g.totalTicks += 4;
        benchmark::DoNotOptimize(channels.data());
        benchmark::ClobberMemory();
    }
    voice->~Voice();
    // seconds per stereo host sample, printed with an SI prefix (n = nanoseconds)
    state.counters["per_sample"] = benchmark::Counter(
        double(kBlock), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

// (host rate, type): Soft Clip at factors 4, 2 and 1, Wedge (first order) at 4, Corrode at 48 kHz
BENCHMARK(BM_Distortion)
    ->Args({48000, DistortionDSP::kSoftClip})
    ->Args({96000, DistortionDSP::kSoftClip})
    ->Args({192000, DistortionDSP::kSoftClip})
    ->Args({48000, DistortionDSP::kWedge})
    ->Args({48000, DistortionDSP::kCorrode})
    ->ArgNames({"rate", "type"});

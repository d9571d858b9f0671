// Cost of the modulation effect per stereo host sample at 48 kHz, one instance as the FX grid
// runs it (the counter is in nanoseconds although the report appends "s"): chorus (2 and 16 voices), flanger
// and phaser, in both models where the model matters.

#include "Effects/ModFX/Quenta3_StereoEffect.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <xmmintrin.h>

namespace
{

using namespace Quenta3_StereoEffect;

// One engine sub-block, which processBlock(0, 4) covers as four ticks of 16 samples. It is also
// the distance between channels in the bus buffer.
constexpr int kModFxBlock = 64;
// 64 blocks of 64 samples give 4096 samples per channel, after which the input starts again from
// its first block.
constexpr int kModFxBlocks = 64; // input cycled through

// Memory from std::aligned_alloc has to go back through std::free, and std::unique_ptr<void> has
// no usable default deleter. This releases the storage only and runs no destructor.
struct ModFxAlignedFree
{
    void operator()(void* p) const { std::free(p); }
};

// The voices argument is the stored parameter value and not a count: the callers pass 0 for two
// voices and 5 for sixteen.
void runModFx(benchmark::State& state, int32_t effect, int32_t model, int32_t voices)
{
    Quenta3_StereoEffectImpl* module = Quenta3_StereoEffectImpl::create(nullptr, "ModFX1: ModFX 1");
    Data data{};
    for (int32_t i = 0; i < kNumParams; ++i)
    {
        const HB_parameter& p = Quenta3_StereoEffectImpl::parameterTable()[i];
        void* at = reinterpret_cast<uint8_t*>(&data) + Quenta3_StereoEffectImpl::storageOffset(i);
        if (p.type == k_int)
            *static_cast<int32_t*>(at) = int32_t(p.defaultValue);
        else
            *static_cast<float*>(at) = p.defaultValue;
    }
    // These follow the default loop, which would otherwise overwrite them.
    data.effect = effect;
    data.model = model;
    data.voices = voices;
    data.feedback = 50.f;

    // Four channels lie end to end: samples 0 to 127 are the stereo input (channels 0 and 1), 128
    // to 255 the output (channels 2 and 3).
    std::vector<float> channels(4 * kModFxBlock);
    globalData g;
    g.sampleRate = 48000.f;
    g.samplePeriod = 1.f / 48000.f;
    g.numChannels = 4;
    g.busScratch = channels.data();
    circuitModule record{};
    record.dataBlock = &data;
    record.module = module;
    record.inputOffset = 0;
    record.outputOffset = 2;
    record.numChannels = 2;
    // std::aligned_alloc expects a size that is a multiple of the alignment, so the voice size is
    // rounded up to 16: 100 bytes become 112.
    std::unique_ptr<void, ModFxAlignedFree> place(
        std::aligned_alloc(16, (size_t(module->getVoiceSize()) + 15) & ~size_t(15)));
    HB_SimpleAudioObject::Voice* voice = module->constructVoice(place.get());
    voice->record = &record;
    voice->globals = &g;
    voice->owner = module;
    voice->attach(&g);
    voice->reset();

    std::vector<float> left(kModFxBlock * kModFxBlocks), right(kModFxBlock * kModFxBlocks);
    for (int i = 0; i < kModFxBlock * kModFxBlocks; ++i)
    {
        left[size_t(i)] = 0.8f * std::sin(0.031f * float(i));
        right[size_t(i)] = 0.8f * std::sin(0.017f * float(i));
    }
    _mm_setcsr(_mm_getcsr() | 0x8040); // flush-to-zero and denormals-are-zero, as the render sets them
    int block = 0;
    for (auto _ : state)
    {
        std::memcpy(&channels[0], &left[size_t(block) * kModFxBlock], sizeof(float) * kModFxBlock);
        std::memcpy(&channels[kModFxBlock], &right[size_t(block) * kModFxBlock], sizeof(float) * kModFxBlock);
        voice->processBlock(0, 4);
        block = (block + 1) % kModFxBlocks;
        g.totalTicks += 4;
        benchmark::DoNotOptimize(channels.data());
        benchmark::ClobberMemory();
    }
    // The rate multiplies by the iterations and divides by the time, and the inversion turns that
    // over. With 640 ns per block the result is 640e-9 / (64 * 1e-9) = 10.
    state.counters["ns_per_stereo_sample"] =
        benchmark::Counter(double(kModFxBlock) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // The voice was built in place, so its destructor is called by hand, while the module it
    // points to as owner still exists. The storage itself is freed when place leaves scope.
    voice->~Voice();
    delete module;
}

void BM_ChorusAnalog2(benchmark::State& s)
{
    runModFx(s, kChorus, kAnalog, 0);
}
void BM_ChorusDigital2(benchmark::State& s)
{
    runModFx(s, kChorus, kDigital, 0);
}
void BM_ChorusAnalog16(benchmark::State& s)
{
    runModFx(s, kChorus, kAnalog, 5);
}
void BM_ChorusDigital16(benchmark::State& s)
{
    runModFx(s, kChorus, kDigital, 5);
}
void BM_FlangerAnalog(benchmark::State& s)
{
    runModFx(s, kFlanger, kAnalog, 0);
}
void BM_FlangerDigital(benchmark::State& s)
{
    runModFx(s, kFlanger, kDigital, 0);
}
void BM_Phaser16(benchmark::State& s)
{
    runModFx(s, kPhaser, kAnalog, 0);
}

} // namespace

BENCHMARK(BM_ChorusAnalog2);
BENCHMARK(BM_ChorusDigital2);
BENCHMARK(BM_ChorusAnalog16);
BENCHMARK(BM_ChorusDigital16);
BENCHMARK(BM_FlangerAnalog);
BENCHMARK(BM_FlangerDigital);
BENCHMARK(BM_Phaser16);

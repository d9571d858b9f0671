// Cost of the delays and reverbs per host sample (stereo) at 48 kHz: one instance as the FX grid
// runs it, and the delay and texture reverb with several voices as the voice grid would run them.

#include "Effects/Delay/Quenta3_Delay8Tap.h"
#include "Effects/Delay/Quenta3_DelayWrap.h"
#include "Effects/Reverb/Quenta3_Reverb2.h"
#include "Effects/Reverb/Quenta3_TextureVerb.h"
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

constexpr int kBlock = 64;
// Together with the block size this gives 4096 samples, two periods of the 2048-sample gate on the
// input, so the wrap to the first block goes from a rest to a note.
constexpr int kBlocks = 64; // input cycled through

// Memory from std::aligned_alloc has to go back through std::free, and a void pointer has no
// default delete. No destructors run here, so the voices must be destroyed by hand first.
struct AlignedFree
{
    void operator()(void* p) const { std::free(p); }
};

// Runs `voices` voices of Module over a 48 kHz signal, each on its own channel pair.
template <class Module> void runEffect(benchmark::State& state, int32_t setting, int32_t settingValue)
{
    const int32_t voices = int32_t(state.range(0));
    Module* module = Module::create(nullptr, "FX1: Effect 1");
    std::vector<uint8_t> data(size_t(module->getDataSize()), 0);
    for (int32_t i = 0; i < Module::kNumParams; ++i)
    {
        const int32_t offset = Module::storageOffset(i);
        const HB_parameter& p = Module::parameterTable()[i];
        // A negative offset means the parameter has no place in the data block.
        if (offset < 0) continue;
        if (p.type == k_int)
            *reinterpret_cast<int32_t*>(&data[size_t(offset)]) = int32_t(p.defaultValue);
        else
            *reinterpret_cast<float*>(&data[size_t(offset)]) = p.defaultValue;
    }
    // Comes after the defaults so that it overrides them; -1 keeps them all. The value is written
    // as int32_t, so setting must name an integer parameter that has storage.
    if (setting >= 0)
        *reinterpret_cast<int32_t*>(&data[size_t(Module::storageOffset(setting))]) = settingValue;

    // Channels lie one after another, 64 floats each, four per voice: voice 3 reads 12 and 13 and
    // writes 14 and 15.
    std::vector<float> channels(size_t(4 * voices) * kBlock);
    globalData g;
    g.sampleRate = 48000.f;
    g.samplePeriod = 1.f / 48000.f;
    g.numChannels = 4 * voices;
    g.busScratch = channels.data();
    // Sized once, since each voice keeps the address of its element.
    std::vector<circuitModule> records(static_cast<size_t>(voices), circuitModule{});
    // Rounds up to a multiple of 16, for instance 1000 to 1008, so each voice in the shared
    // allocation starts aligned.
    const size_t stride = (size_t(module->getVoiceSize()) + 15) & ~size_t(15);
    std::unique_ptr<void, AlignedFree> place(std::aligned_alloc(16, stride * size_t(voices)));
    std::vector<HB_SimpleAudioObject::Voice*> built;
    for (int32_t v = 0; v < voices; ++v)
    {
        circuitModule& r = records[size_t(v)];
        r.dataBlock = data.data();
        r.module = module;
        // The offsets are eight bits wide: 16 voices reach 62, and 64 voices, reaching 254, are
        // the most that fit.
        r.inputOffset = uint8_t(4 * v);
        r.outputOffset = uint8_t(4 * v + 2);
        r.numChannels = 2;
        HB_SimpleAudioObject::Voice* voice =
            module->constructVoice(static_cast<uint8_t*>(place.get()) + stride * v);
        voice->record = &r;
        voice->globals = &g;
        voice->owner = module;
        voice->attach(&g);
        voice->reset();
        built.push_back(voice);
    }
    std::vector<float> left(kBlock * kBlocks), right(kBlock * kBlocks);
    for (int i = 0; i < kBlock * kBlocks; ++i)
    {
        const float gate = (i / 1024) % 2 == 0 ? 0.8f : 0.f; // notes and rests
        left[size_t(i)] = gate * std::sin(0.031f * float(i));
        right[size_t(i)] = gate * std::sin(0.017f * float(i));
    }
    // Set before the timed loop because tails decaying in the rests can sink to denormal floats,
    // which are slow to compute with and would distort the figure.
    _mm_setcsr(_mm_getcsr() | 0x8040); // flush-to-zero and denormals-are-zero, as the render sets them
    int block = 0;
    for (auto _ : state)
    {
        for (int32_t v = 0; v < voices; ++v)
        {
            std::memcpy(&channels[size_t(4 * v) * kBlock], &left[size_t(block) * kBlock],
                        sizeof(float) * kBlock);
            std::memcpy(&channels[size_t(4 * v + 1) * kBlock], &right[size_t(block) * kBlock],
                        sizeof(float) * kBlock);
            built[size_t(v)]->processBlock(0, 4);
        }
        // Moves on after the inner loop, so all voices hear the same block; the shared tick count
        // likewise advances once per block, not once per voice.
        block = (block + 1) % kBlocks;
        g.totalTicks += 4;
        benchmark::DoNotOptimize(channels.data());
        benchmark::ClobberMemory();
    }
    // The library multiplies by the iterations, divides by the time and inverts. With 16 voices a
    // pass counts 1024 samples, so 10.24 microseconds per pass reads as 10 ns.
    state.counters["per_sample_per_voice"] = benchmark::Counter(
        double(kBlock) * voices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // The voices live in memory they do not own, so their destructors are called here, while the
    // module they point to still exists.
    for (HB_SimpleAudioObject::Voice* voice : built)
        voice->~Voice();
    delete module;
}

void BM_DelayDigital(benchmark::State& s)
{
    runEffect<Quenta3_DelayWrapImpl>(s, Quenta3_DelayWrap::kColour, Quenta3_DelayWrap::kDigital);
}
void BM_DelayHaze(benchmark::State& s)
{
    runEffect<Quenta3_DelayWrapImpl>(s, Quenta3_DelayWrap::kColour, Quenta3_DelayWrap::kHaze);
}
void BM_Delay8Tap(benchmark::State& s)
{
    runEffect<Quenta3_Delay8TapImpl>(s, -1, 0);
}
void BM_ReverbLush(benchmark::State& s)
{
    runEffect<Quenta3_Reverb2Impl>(s, Quenta3_Reverb2::kAlgorithm, Quenta3_Reverb2::kLush);
}
void BM_ReverbClassic(benchmark::State& s)
{
    runEffect<Quenta3_Reverb2Impl>(s, Quenta3_Reverb2::kAlgorithm, Quenta3_Reverb2::kClassic);
}
void BM_TextureVerb(benchmark::State& s)
{
    runEffect<Quenta3_TextureVerbImpl>(s, -1, 0);
}

} // namespace

BENCHMARK(BM_DelayDigital)->Arg(1)->Arg(16);
BENCHMARK(BM_DelayHaze)->Arg(1)->Arg(16);
BENCHMARK(BM_Delay8Tap)->Arg(1);
BENCHMARK(BM_ReverbLush)->Arg(1);
BENCHMARK(BM_ReverbClassic)->Arg(1);
BENCHMARK(BM_TextureVerb)->Arg(1)->Arg(16);

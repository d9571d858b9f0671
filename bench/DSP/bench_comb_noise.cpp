// Cost of the comb filter per mode and of the noise module per colour: one voice at 48 kHz, block
// by block through the module's process function. The figure is the time per 64-sample block
// divided by 64, that is nanoseconds per sample per voice.

#include "Effects/Comb/HB_CombFilter.h"
#include "Effects/Noise/HB_Noise.h"

#include "../Quenta3/Effects/EffectTestRig.h"

#include <array>
#include <benchmark/benchmark.h>
#include <random>
#include <xmmintrin.h>

namespace
{

void perSample(benchmark::State& state)
{
    state.counters["ns/sample"] = benchmark::Counter(
        64.0 * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Each mode rings on a noise input at middle C with strong feedback.
void CombMode(benchmark::State& state)
{
    _mm_setcsr(_mm_getcsr() | 0x8040); // FTZ and DAZ, as the engine's render sets them
    effecttest::EffectRig<HB_CombFilterImpl> rig(48000.f, "Comb1: Comb Filter 1");
    rig.set(HB_CombFilter::kMode, float(state.range(0)));
    rig.set(HB_CombFilter::kFeedback, 90.f);
    rig.set(HB_CombFilter::kPartial, 8.f);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 64; ++s)
            rig.engine.channel(c)[s] = noise(rng);
    for (auto _ : state)
    {
        rig.call(0, 4);
        benchmark::DoNotOptimize(rig.engine.channel(2)[0]);
    }
    perSample(state);
    state.SetLabel(std::array<const char*, 6>{"simple", "complex4", "complex8", "dissonant", "blown",
                                              "reverb"}[size_t(state.range(0))]);
}
BENCHMARK(CombMode)->DenseRange(0, 5);

// Each colour with the gate open, Constant shape, default filters.
void NoiseType(benchmark::State& state)
{
    _mm_setcsr(_mm_getcsr() | 0x8040);
    effecttest::EffectRig<HB_NoiseImpl> rig(48000.f, "Noise1: Noise 1");
    rig.engine.sources = {{"Gate", 3}};
    rig.module->init();
    for (int i = 0; i < 16; ++i)
        rig.engine.modSignals[3 * 16 + i] = 1.f;
    rig.set(HB_Noise::kType, float(state.range(0)));
    for (auto _ : state)
    {
        rig.call(0, 4);
        benchmark::DoNotOptimize(rig.engine.channel(2)[0]);
    }
    perSample(state);
    state.SetLabel(std::array<const char*, 9>{"White", "Pink", "Digital", "Crackles", "Static", "Velvet",
                                              "Grey", "Green", "Low Bit"}[size_t(state.range(0))]);
}
BENCHMARK(NoiseType)->DenseRange(0, 8);

} // namespace

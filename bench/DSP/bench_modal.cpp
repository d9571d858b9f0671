// Cost of the modal resonator: one voice at 32, 128 and 256 sounding modes per bank over a noise
// input at 48 kHz (the figure is ns per stereo sample and per voice, so a 64-sample block costs 64
// times it), and one morph step of two 256-mode profiles.

#include "Effects/Modal/Quenta3_HB_ModalResonator.h"
#include "Effects/Modal/Quenta3_MultiModeMorpher.h"

#include "../Quenta3/Effects/EffectTestRig.h"

#include <benchmark/benchmark.h>
#include <random>
#include <xmmintrin.h>

namespace
{

using Modal = Quenta3_HB_ModalResonatorImpl;

// 256 audible modes at inharmonic ratios between 1 and about 40.
resonator::ModalTable benchProfile(float stretch)
{
    resonator::ModalTable t;
    for (int32_t i = 0; i < resonator::kMaxModes; ++i)
        t.modes[i] =
            resonator::Mode{1.f + stretch * 0.15f * float(i), -0.2f * float(i), 1.f / (1.f + 0.05f * i)};
    t.computeNormalisationGain();
    return t;
}

void installProfiles(Modal& module)
{
    Quenta3_HB_ModalResonator::ModalTableSet* set = module.tables().beginWrite();
    if (!set) return;
    set->slotA = benchProfile(1.f);
    set->slotB = benchProfile(1.1f);
    Quenta3_HB_ModalResonator::buildMatchTables(*set, resonator::kMaxModes);
    module.tables().publish(set);
}

void ModalVoice(benchmark::State& state)
{
    _mm_setcsr(_mm_getcsr() | 0x8040); // FTZ and DAZ, as the engine's render sets them
    effecttest::EffectRig<Modal> rig(48000.f, "Modal1: Modal Resonator 1");
    installProfiles(*rig.module);
    const int32_t modes = static_cast<int32_t>(state.range(0));
    int32_t density = 0;
    while ((8 << density) < modes)
        ++density;
    rig.set(Quenta3_HB_ModalResonator::kDensity, float(density));
    rig.set(Quenta3_HB_ModalResonator::kBlendType, float(Quenta3_HB_ModalResonator::kInterpolate));
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 64; ++s)
            rig.engine.channel(c)[s] = noise(rng);
    rig.call(0, 4);
    for (auto _ : state)
    {
        rig.call(0, 4);
        benchmark::DoNotOptimize(rig.engine.channel(2)[0]);
    }
    state.counters["ns/sample"] = benchmark::Counter(
        64.0 * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(ModalVoice)->Arg(32)->Arg(128)->Arg(256);

void ModalMorphStep(benchmark::State& state)
{
    const resonator::ModalTable a = benchProfile(1.f), b = benchProfile(1.3f);
    resonator::MultiModeMorpher morpher;
    morpher.prepare(resonator::kMaxModes, &a, &b);
    float position = 0.f;
    for (auto _ : state)
    {
        position = position >= 1.f ? 0.f : position + 0.01f;
        morpher.setPosition(position);
        benchmark::DoNotOptimize(morpher.getMode(0));
    }
}
BENCHMARK(ModalMorphStep);

} // namespace

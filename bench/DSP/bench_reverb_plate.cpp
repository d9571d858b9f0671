// The Classic reverb's plate tank per sample: the run form the reverb uses (positions kept in
// registers over a run; its stages eight samples to an AVX2 register where the processor has AVX2,
// and, as PlateTankRunFour, four to an SSE register) against the sample-at-a-time tank calls it
// must match bit for bit.
// 64-sample blocks at 48 kHz, Size 80, a decaying noise in; items are tank samples.

#include "Effects/Reverb/Quenta3_Reverb2Plate.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>
#include <xmmintrin.h>

namespace
{

using Quenta3_Reverb2::PlateNetwork;

constexpr int32_t kBlock = 64;

struct PlateRig
{
    std::vector<float> pool = std::vector<float>(PlateNetwork::kPoolSamples);
    PlateNetwork plate;
    float x[kBlock], decay[kBlock], out[2 * kBlock];
    uint32_t noise = 99;

    PlateRig()
    {
        plate.place(pool.data(), PlateNetwork::kPoolSamples);
        plate.update(settings(true));
    }
    static PlateNetwork::Settings settings(bool reinit)
    {
        return {80.f, 100.f, 50.f, 0.f, 30.f, 48000.f, kBlock, reinit};
    }
    void nextInput()
    {
        for (int32_t i = 0; i < kBlock; ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            x[i] = float(int32_t(noise >> 8) - (1 << 23)) / float(1 << 23);
            decay[i] = 0.6f;
        }
    }
};

template <bool Run> void plateTank(benchmark::State& state, bool wide = true)
{
    PlateNetwork::allowWideRegisters(wide);
    const uint32_t savedControl = _mm_getcsr();
    _mm_setcsr(savedControl | 0x8040); // flush-to-zero, as the engine renders
    PlateRig rig;
    rig.nextInput();
    for (auto _ : state)
    {
        rig.plate.update(PlateRig::settings(false));
        if constexpr (Run)
            rig.plate.run(rig.x, rig.decay, kBlock, rig.out);
        else
            for (int32_t i = 0; i < kBlock; ++i)
                rig.plate.tank(rig.x[i], rig.decay[i], rig.out + 2 * i);
        rig.plate.finishBlock(kBlock);
        benchmark::DoNotOptimize(rig.out);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    _mm_setcsr(savedControl);
    PlateNetwork::allowWideRegisters(true);
}

void PlateTankRun(benchmark::State& state)
{
    plateTank<true>(state);
}
void PlateTankRunFour(benchmark::State& state)
{
    plateTank<true>(state, false);
}
void PlateTankPerSample(benchmark::State& state)
{
    plateTank<false>(state);
}

} // namespace

BENCHMARK(PlateTankRun);
BENCHMARK(PlateTankRunFour);
BENCHMARK(PlateTankPerSample);

// Cost of the channel mixers and the small effects per stereo sample at 48 kHz: one instance
// (one voice, as the FX grid runs it) over a noise input, block by block through its process
// function. The figure is the time per 64-sample block divided by 64.

#include "Effects/Mixers/HB_ChannelMixer2in1.h"
#include "Effects/Mixers/HB_ChannelMixer4in1.h"
#include "Effects/Mixers/HB_ChannelMixer4in4.h"
#include "Effects/EQ/Quenta3_EqResonator.h"
#include "Effects/Dynamics/Quenta3_HB_Compressor.h"
#include "Effects/Ring/Quenta3_HB_Ringmod.h"
#include "Effects/Dynamics/Quenta3_HB_Utility.h"
#include "Effects/Dynamics/Quenta3_HB_Wavefolder.h"

#include "../Quenta3/Effects/EffectTestRig.h"
#include "../Quenta3/Effects/MixerTestRig.h"

#include <benchmark/benchmark.h>
#include <random>
#include <xmmintrin.h>

namespace
{

// The fixed seed repeats the same input on every run. One generator runs on through the channels,
// so each gets its own 64 values and left differs from right.
void benchFillNoise(moduletest::TestEngine& engine, int channels)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (int c = 0; c < channels; ++c)
        for (int s = 0; s < 64; ++s)
            engine.channel(c)[s] = noise(rng);
}

// The control register belongs to the thread, so each benchmark calls this itself before its loop.
void benchFlushDenormals()
{
    _mm_setcsr(_mm_getcsr() | 0x8040); // FTZ and DAZ, as the engine's render sets them
}

// Sets the given index and value pairs on a fresh rig, fills the input pair once and then times
// one 64-sample block per pass. An empty list leaves the rig's own settings. Because output
// becomes input, an effect that halves the level would bring 0.5 below the smallest normal float
// after 126 passes, which is why denormals are flushed first.
template <class Module>
void benchEffect(benchmark::State& state, std::initializer_list<std::pair<int, float>> params)
{
    benchFlushDenormals();
    effecttest::EffectRig<Module> rig;
    for (const auto& [index, value] : params)
        rig.set(index, value);
    benchFillNoise(rig.engine, 2);
    for (auto _ : state)
    {
        rig.call(0, 4);
        // the output pair feeds back as input so the signal stays alive without refilling
        std::memcpy(rig.engine.channel(0), rig.engine.channel(2), sizeof(float) * 64);
        std::memcpy(rig.engine.channel(1), rig.engine.channel(3), sizeof(float) * 64);
        benchmark::DoNotOptimize(rig.engine.channel(2)[0]);
    }
    // Read after the loop, when iterations() is the total. The inverted rate is time divided by
    // samples: 1000 passes in 320 microseconds are 64000 samples, so 5 ns each.
    state.counters["ns/sample"] = benchmark::Counter(
        64.0 * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The trailing arguments go unchanged to the rig's constructor, so their number and order must
// suit the mixer type. A negative mode leaves parameter 1 alone, for a mixer without that choice.
template <class Module, class... Args> void benchMixer(benchmark::State& state, int mode, Args... args)
{
    benchFlushDenormals();
    mixertest::MixerRig<Module> rig(args...);
    if (mode >= 0) rig.set(1, float(mode)); // the 4in1 mixer's "Mode"
    // Puts the output behind the eight noise channels, 0 to 7. The inputs are not overwritten, so
    // one fill before the loop serves every pass.
    rig.record.outputOffset = 8;
    benchFillNoise(rig.engine, 8);
    for (auto _ : state)
    {
        rig.run();
        benchmark::DoNotOptimize(rig.engine.channel(8)[0]);
    }
    state.counters["ns/sample"] = benchmark::Counter(
        64.0 * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Kept apart from benchMixer because the module also needs its side chain buffer set before the
// first run. The noise fill covers channels 0 to 7, so the side chain at 4 carries signal too.
void Mixer2in1(benchmark::State& state)
{
    benchFlushDenormals();
    mixertest::MixerRig<HB_ChannelMixer2in1Impl> rig(2);
    rig.module->setSideChainBuffer(4);
    rig.record.outputOffset = 8;
    benchFillNoise(rig.engine, 8);
    for (auto _ : state)
    {
        rig.run();
        benchmark::DoNotOptimize(rig.engine.channel(8)[0]);
    }
    state.counters["ns/sample"] = benchmark::Counter(
        64.0 * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(Mixer2in1);

void Mixer4in1Sum(benchmark::State& state)
{
    benchMixer<HB_ChannelMixer4in1Impl>(state, HB_ChannelMixer4in1::kSum, 2, 0, 2, 4, 6);
}
void Mixer4in1Scan(benchmark::State& state)
{
    benchMixer<HB_ChannelMixer4in1Impl>(state, HB_ChannelMixer4in1::kScanMode, 2, 0, 2, 4, 6);
}
void Mixer4in1Vector(benchmark::State& state)
{
    benchMixer<HB_ChannelMixer4in1Impl>(state, HB_ChannelMixer4in1::kVector, 2, 0, 2, 4, 6);
}
void Mixer4in4(benchmark::State& state)
{
    // The -1 skips the mode setting; the rig gets the same arguments as for the 4in1 mixers, so
    // the figures can be compared.
    benchMixer<HB_ChannelMixer4in4Impl>(state, -1, 2, 0, 2, 4, 6);
}
BENCHMARK(Mixer4in1Sum);
BENCHMARK(Mixer4in1Scan);
BENCHMARK(Mixer4in1Vector);
BENCHMARK(Mixer4in4);

void UtilityGain(benchmark::State& state)
{
    benchEffect<Quenta3_HB_UtilityImpl>(state, {});
}
void UtilityBassMono(benchmark::State& state)
{
    // Mode choices travel as floats like any other value, since the rig's setter is called with
    // one type for all parameters.
    benchEffect<Quenta3_HB_UtilityImpl>(state,
                                        {{Quenta3_HB_Utility::kMode, Quenta3_HB_Utility::kModeBassMono}});
}
void WavefolderTriangular(benchmark::State& state)
{
    benchEffect<Quenta3_HB_WavefolderImpl>(state, {{Quenta3_HB_Wavefolder::kAmount, 24.f}});
}
void WavefolderSinusoidal(benchmark::State& state)
{
    // The amount matches the triangular run, so the two figures differ by the type setting alone.
    benchEffect<Quenta3_HB_WavefolderImpl>(
        state, {{Quenta3_HB_Wavefolder::kAmount, 24.f}, {Quenta3_HB_Wavefolder::kType, 1.f}});
}
void RingmodBode(benchmark::State& state)
{
    benchEffect<Quenta3_HB_RingmodImpl>(state, {{Quenta3_HB_Ringmod::kExternal, 50.f}});
}
void RingmodDiode(benchmark::State& state)
{
    benchEffect<Quenta3_HB_RingmodImpl>(state, {{Quenta3_HB_Ringmod::kType, 1.f}});
}
void CompressorRms(benchmark::State& state)
{
    benchEffect<Quenta3_HB_CompressorImpl>(state, {{Quenta3_HB_Compressor::kDetector, 1.f}});
}
void Limiter(benchmark::State& state)
{
    // Same module as CompressorRms, switched by its mode; the detector stays at the rig's setting
    // here.
    benchEffect<Quenta3_HB_CompressorImpl>(state, {{Quenta3_HB_Compressor::kMode, 1.f}});
}
void EqSpectralPan(benchmark::State& state)
{
    benchEffect<Quenta3_EqResonatorImpl>(state, {});
}
void EqResonator(benchmark::State& state)
{
    // Differs from EqSpectralPan in the mode alone, so the pair compares two paths of one module.
    benchEffect<Quenta3_EqResonatorImpl>(state, {{Quenta3_EqResonator::kMode, 1.f}});
}
// Registration order sets the order of the runs and of the printed rows, whatever the order of the
// functions above.
BENCHMARK(EqSpectralPan);
BENCHMARK(EqResonator);
BENCHMARK(UtilityGain);
BENCHMARK(UtilityBassMono);
BENCHMARK(WavefolderTriangular);
BENCHMARK(WavefolderSinusoidal);
BENCHMARK(RingmodBode);
BENCHMARK(RingmodDiode);
BENCHMARK(CompressorRms);
BENCHMARK(Limiter);

} // namespace

// Cost of one matrix-filter voice per host sample (stereo) at 48 kHz, run block by block as a
// circuit runs it: one type of every family (Linear, the Drive families, Vanilla, SVF 2x; Ladder,
// Cascade, Impossible C, Expanse 4x; Yellow 16x; Allpass and Phaser 2x), resonant, on a saw with
// the cutoff swept by a modulation source (and for two types held steady). The counter us_per_voice_s is the
// filter's CPU time per voice and second of sound. BM_MatrixFilterFourVoices: four voices of one type
// through the four-voice entry, as a voice circuit's group runs them. BM_LinearSteadyLanes: the Linear
// kernel's held stretch for sixteen voices, one voice after the other against four voices per register.
// BM_LinearSteadyUpDown: the same stretch of sixteen centred voices with the resamplers' way up and way
// down in its loop.

#include "DSP/HB_Polyphase.h"
#include "DSP/HB_PolyphaseAlikeDown.h"
#include "DSP/HB_PolyphaseAlikeUp.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Filter/Q3LinearKernels.h"
#include "Filter/Q3MatrixFilterImpl.h"
#include "Filter/Q3MatrixFilterImpl_FVoice.h"
#include "Model/HB_Circuit.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

constexpr int kBlock = 64;
constexpr int kBlocks = 750; // one second at 48 kHz, cycled through
constexpr float kRate = 48000.f;
constexpr int32_t kSweepSource = 1;

struct FreeVoiceMemory
{
    void operator()(void* p) const { std::free(p); }
};

// The input: two detuned saws, a second of them.
std::vector<float> detunedSaws()
{
    std::vector<float> saw(kBlock * kBlocks);
    for (int i = 0; i < kBlock * kBlocks; ++i)
    {
        const float a = 110.f * float(i) / kRate, b = 110.7f * float(i) / kRate;
        saw[i] = 0.4f * ((a - std::floor(a)) + (b - std::floor(b)) - 1.f);
    }
    return saw;
}

// A slow sweep of the cutoff: one modulation value per 4 samples.
std::vector<float> slowSweep()
{
    std::vector<float> sweep(16 * kBlocks);
    for (int i = 0; i < 16 * kBlocks; ++i)
        sweep[i] = 0.5f + 0.5f * std::sin(6.2831853f * float(i) / float(16 * kBlocks));
    return sweep;
}

void runVoice(benchmark::State& state, int32_t mode, bool fm, bool swept)
{
    Q3MatrixFilterImpl module(nullptr, "Filter1: Filter 1");
    Quenta3_MatrixFilter::Parameter p{};
    p.Mode = mode;
    p.Cut = 70.f;
    p.Res = 60.f;
    p.Drv = 40.f;
    p.FM1 = swept ? 24.f : 0.f;
    p.FS1 = kSweepSource;
    p.filtFM = fm ? 12.f : 0.f;
    p.s1FT = module.stage1Response(mode);
    p.s2FT = module.stage2Response(mode);
    module.setSideChainBuffer(4);

    std::vector<float> channels(6 * kBlock);
    std::vector<float> signals(2 * 16, 0.f);
    globalData g;
    g.sampleRate = kRate;
    g.samplePeriod = 1.f / kRate;
    g.numChannels = 6;
    g.busScratch = channels.data();
    g.modSignals = reinterpret_cast<HB_ModSignalRecord*>(signals.data());
    g.modSignalCount = 2;
    circuitModule record{};
    record.dataBlock = &p;
    record.module = &module;
    record.outputOffset = 2;
    record.numChannels = 2;

    std::unique_ptr<void, FreeVoiceMemory> place(
        std::aligned_alloc(16, (module.getVoiceSize() + 15) / 16 * 16));
    HB_SimpleAudioObject::Voice* voice = module.constructVoice(place.get());
    voice->record = &record;
    voice->globals = &g;
    voice->owner = &module;

    const std::vector<float> saw = detunedSaws(), sweep = slowSweep();
    int block = 0;
    for (auto _ : state)
    {
        std::memcpy(channels.data(), &saw[block * kBlock], sizeof(float) * kBlock);
        std::memcpy(channels.data() + kBlock, &saw[block * kBlock], sizeof(float) * kBlock);
        std::memcpy(channels.data() + 4 * kBlock, &saw[block * kBlock], sizeof(float) * kBlock);
        std::memcpy(channels.data() + 5 * kBlock, &saw[block * kBlock], sizeof(float) * kBlock);
        std::memcpy(signals.data() + 16 * kSweepSource, &sweep[block * 16], sizeof(float) * 16);
        block = (block + 1) % kBlocks;
        voice->processBlock(0, 4);
        g.totalTicks += 4;
        benchmark::DoNotOptimize(channels.data());
        benchmark::ClobberMemory();
    }
    voice->~Voice();
    const double samples = double(state.iterations()) * kBlock;
    state.counters["ns_per_sample"] =
        benchmark::Counter(samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["us_per_voice_s"] = benchmark::Counter(
        samples / (kRate * 1e6), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MatrixFilterVoice(benchmark::State& state)
{
    runVoice(state, int32_t(state.range(0)), state.range(1) != 0, true);
}

// The same voice with the cutoff held: the sweep's depth is 0.
void BM_MatrixFilterVoiceSteady(benchmark::State& state)
{
    runVoice(state, int32_t(state.range(0)), false, false);
}

// Four voices of one type through the four-voice entry (FVoice::processFourBlocks), each with its
// own record, cutoff and output channels, on the same saw: range 1 sweeps every voice's cutoff by a
// modulation source, range 0 holds it (the held Linear voices then run their stretch together). The
// input is centred: four Ladder (Cascade, Impossible C, Expanse) voices share one solve, on 256-bit
// registers where the machine has AVX2 unless the third range is 0.
void BM_MatrixFilterFourVoices(benchmark::State& state)
{
    using FVoice = Q3MatrixFilterImpl::FVoice;
    constexpr int32_t kVoices = 4;
    const int32_t mode = int32_t(state.range(0));
    const bool swept = state.range(1) != 0;
    UniversalFourPoleFilter::allowWideLanes(state.range(2) != 0);
    Q3MatrixFilterImpl module(nullptr, "Filter1: Filter 1");
    Quenta3_MatrixFilter::Parameter p[kVoices]{};
    std::vector<float> channels((2 + 2 * kVoices) * kBlock);
    std::vector<float> signals(2 * 16, 0.f);
    globalData g;
    g.sampleRate = kRate;
    g.samplePeriod = 1.f / kRate;
    g.numChannels = 2 + 2 * kVoices;
    g.busScratch = channels.data();
    g.modSignals = reinterpret_cast<HB_ModSignalRecord*>(signals.data());
    g.modSignalCount = 2;
    circuitModule records[kVoices]{};
    std::unique_ptr<void, FreeVoiceMemory> places[kVoices];
    FVoice* voices[kVoices];
    for (int32_t v = 0; v < kVoices; ++v)
    {
        p[v].Mode = mode;
        p[v].Cut = 60.f + 6.f * float(v);
        p[v].Res = 60.f;
        p[v].FM1 = swept ? 24.f : 0.f;
        p[v].FS1 = kSweepSource;
        p[v].s1FT = module.stage1Response(mode);
        p[v].s2FT = module.stage2Response(mode);
        records[v].dataBlock = &p[v];
        records[v].module = &module;
        records[v].outputOffset = 2 + 2 * v;
        records[v].numChannels = 2;
        places[v].reset(std::aligned_alloc(16, (module.getVoiceSize() + 15) / 16 * 16));
        voices[v] = static_cast<FVoice*>(module.constructVoice(places[v].get()));
        voices[v]->record = &records[v];
        voices[v]->globals = &g;
        voices[v]->owner = &module;
    }
    const std::vector<float> saw = detunedSaws(), sweep = slowSweep();
    const int32_t start[kVoices] = {0, 0, 0, 0}, count[kVoices] = {4, 4, 4, 4};
    int block = 0;
    for (auto _ : state)
    {
        std::memcpy(channels.data(), &saw[block * kBlock], sizeof(float) * kBlock);
        std::memcpy(channels.data() + kBlock, &saw[block * kBlock], sizeof(float) * kBlock);
        std::memcpy(signals.data() + 16 * kSweepSource, &sweep[block * 16], sizeof(float) * 16);
        block = (block + 1) % kBlocks;
        FVoice::processFourBlocks(voices, start, count);
        g.totalTicks += 4;
        benchmark::DoNotOptimize(channels.data());
        benchmark::ClobberMemory();
    }
    for (FVoice* voice : voices)
        voice->~FVoice();
    const double samples = double(state.iterations()) * kBlock;
    state.counters["us_per_voice_s"] = benchmark::Counter(
        samples * kVoices / (kRate * 1e6), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    UniversalFourPoleFilter::allowWideLanes(true);
}

// Sixteen held voices of the Linear kernel's steady stretch (Linear LP 24, resonance 50, cutoffs
// spread over the voices), one 64-sample block at factor 2: each voice on its own (range 1), four
// voices per 128-bit register (range 4), or two sections of four voices per 256-bit register where
// the machine has AVX2 (range 8), with the fused steps where it has AVX-512 and FMA (second range
// 1), or with both channels of every voice alike (a centred voice, third range 1: one channel on
// 256-bit registers). Each round filters a fresh copy of each voice's frames in place,
// as the resampler leaves them. The counter us_per_voice_s as above.
void BM_LinearSteadyLanes(benchmark::State& state)
{
    using namespace MatrixFilterDSP;
    constexpr int32_t kVoices = 16;
    constexpr int32_t kSamples = 128;
    const bool fourPerRegister = state.range(0) >= 4;
    allowWideRegisters(state.range(0) == 8);
    allowFusedSteps(state.range(1) == 1);
    Quenta3_MatrixFilter::Parameter p{};
    p.Res = 50.f;
    p.s2FT = 0; // low-pass sections
    p.s1FT = 0;
    const SectionResponses r = SectionResponses::of(p);
    struct Voice
    {
        TwoSectionFilter filter;
        CoefficientSwitch steady;
        float input[2 * kSamples], frames[2 * kSamples]; // (left, right)
    };
    std::vector<Voice> voices(kVoices);
    for (int32_t v = 0; v < kVoices; ++v)
    {
        Voice& voice = voices[static_cast<size_t>(v)];
        setSectionCoefficients(voice.filter, 0, r, prewarp(200.f + 150.f * float(v), 2.f * kRate), sectionQ(p.Res));
        copyCoefficientsToRight(voice.filter, r);
        voice.steady = CoefficientSwitch{0, CoefficientLanes::of(voice.filter, r)};
        for (int32_t i = 0; i < kSamples; ++i)
        {
            voice.input[2 * i] = std::fmod(float(i * (v + 1)) * 0.01f, 1.f) - 0.5f; // saws
            voice.input[2 * i + 1] = state.range(2) == 1 ? voice.input[2 * i] : -voice.input[2 * i];
        }
    }
    KernelCall call;
    call.count = 4;
    call.factor = 2;
    for (auto _ : state)
    {
        for (Voice& voice : voices)
            std::memcpy(voice.frames, voice.input, sizeof voice.frames);
        if (fourPerRegister)
            for (int32_t v = 0; v < kVoices; v += 4)
            {
                SteadyLinearVoice four[4];
                for (int32_t k = 0; k < 4; ++k)
                {
                    Voice& voice = voices[static_cast<size_t>(v + k)];
                    four[k] = {&voice.filter, voice.steady.lanes, voice.frames, state.range(2) == 1};
                }
                runSteadyLinearFourVoices(four, kSamples);
            }
        else
            for (Voice& voice : voices)
            {
                call.frames = voice.frames;
                runLinearStretch(voice.filter, call, &voice.steady, 1, 0, kSamples);
            }
        benchmark::DoNotOptimize(voices.data());
        benchmark::ClobberMemory();
    }
    const double seconds = static_cast<double>(state.iterations()) * 64.0 / kRate;
    state.counters["us_per_voice_s"] = benchmark::Counter(
        seconds * kVoices * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    allowWideRegisters(true);
    allowFusedSteps(true);
}

// Sixteen held, centred Linear voices as BM_LinearSteadyLanes holds them, four at a time through the
// road with the way up and the way down in its loop (runSteadyLinearFourVoicesUpDown), one 64-sample
// block at factor 2 from base-rate frames to the output channels. The counter us_per_voice_s as above.
void BM_LinearSteadyUpDown(benchmark::State& state)
{
    using namespace MatrixFilterDSP;
    constexpr int32_t kVoices = 16;
    constexpr int32_t kBase = 64;
    Quenta3_MatrixFilter::Parameter p{};
    p.Res = 50.f;
    const SectionResponses r = SectionResponses::of(p);
    struct Group
    {
        TwoSectionFilter filters[4];
        CoefficientLanes lanes[4];
        HB_Polyphase resamplers[4];
        alignas(32) float base[4][2 * kBase];
        alignas(32) float left[4][kBase], right[4][kBase];
    };
    std::vector<Group> groups(kVoices / 4);
    for (int32_t g = 0; g < kVoices / 4; ++g)
        for (int32_t k = 0; k < 4; ++k)
        {
            Group& group = groups[static_cast<size_t>(g)];
            const int32_t v = 4 * g + k;
            TwoSectionFilter& f = group.filters[k];
            setSectionCoefficients(f, 0, r, prewarp(200.f + 150.f * float(v), 2.f * kRate), sectionQ(p.Res));
            copyCoefficientsToRight(f, r);
            group.lanes[k] = CoefficientLanes::of(f, r);
            for (int32_t i = 0; i < kBase; ++i)
                group.base[k][2 * i] = group.base[k][2 * i + 1] =
                    std::fmod(float(i * (v + 1)) * 0.01f, 1.f) - 0.5f;
        }
    for (auto _ : state)
    {
        for (Group& group : groups)
        {
            HB_Polyphase* const resamplers[4] = {&group.resamplers[0], &group.resamplers[1],
                                                 &group.resamplers[2], &group.resamplers[3]};
            const float* const in[4] = {group.base[0], group.base[1], group.base[2], group.base[3]};
            float* const left[4] = {group.left[0], group.left[1], group.left[2], group.left[3]};
            float* const right[4] = {group.right[0], group.right[1], group.right[2], group.right[3]};
            HB_PolyphaseAlikeUp::Gathered gathered;
            HB_PolyphaseAlikeUp up(resamplers, in, kBase, HB_PolyphaseAlikeUp::Input::kFrames, gathered);
            HB_PolyphaseAlikeDown::Staged staged;
            HB_PolyphaseAlikeDown down(resamplers, left, right, kBase, staged);
            SteadyLinearVoice four[4];
            for (int32_t k = 0; k < 4; ++k)
                four[k] = {&group.filters[k], group.lanes[k], left[k], true};
            if (!runSteadyLinearFourVoicesUpDown(four, 2 * kBase, up, down))
            {
                state.SkipWithError("the road with both ways in its loop is not taken");
                return;
            }
        }
        benchmark::DoNotOptimize(groups.data());
        benchmark::ClobberMemory();
    }
    const double seconds = static_cast<double>(state.iterations()) * 64.0 / kRate;
    state.counters["us_per_voice_s"] = benchmark::Counter(
        seconds * kVoices * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

// Linear LP 24, Excite LP 24, Mid Drive LP 24, Old Drive LP 24, Ladder LP 24, Cascade LP 24,
// Impossible C LP 24 and HP 24, Expanse LP 24 and HP 24 (a mix), Vanilla LP 24, SVF LP 12,
// Yellow LP 12, Allpass 8 Pole (double precision) and 12 Pole, Phaser 12 Pole; plain, then FM
BENCHMARK(BM_MatrixFilterVoice)
    ->ArgsProduct({{3, 15, 27, 39, 48, 54, 60, 62, 66, 74, 76, 81, 84, 91, 95, 104}, {0, 1}})
    ->ArgNames({"mode", "fm"})
    ->Unit(benchmark::kMicrosecond);
// Linear LP 24 and Ladder LP 24 at a steady cutoff, plain
BENCHMARK(BM_MatrixFilterVoiceSteady)->Arg(3)->Arg(48)->ArgName("mode")->Unit(benchmark::kMicrosecond);
// Linear LP 24, Ladder LP 24, Cascade LP 24, Impossible C LP 24 and the first Expanse mix, held and
// swept; the Ladder solve also on 128-bit registers alone
BENCHMARK(BM_MatrixFilterFourVoices)
    ->Args({3, 0, 1})
    ->Args({3, 1, 1})
    ->Args({48, 0, 1})
    ->Args({48, 1, 1})
    ->Args({48, 1, 0})
    ->Args({54, 0, 1})
    ->Args({54, 1, 1})
    ->Args({60, 0, 1})
    ->Args({60, 1, 1})
    ->Args({63, 0, 1})
    ->Args({63, 1, 1})
    ->ArgNames({"mode", "swept", "wide"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinearSteadyLanes)
    ->Args({1, 0, 0})
    ->Args({4, 0, 0})
    ->Args({8, 0, 0})
    ->Args({8, 1, 0})
    ->Args({8, 0, 1})
    ->ArgNames({"voices_per_register", "fused", "alike"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinearSteadyUpDown)->Unit(benchmark::kMicrosecond);

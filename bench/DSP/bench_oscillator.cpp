// Cost of the oscillator at 48 kHz: its wavetable render per output sample for 1, 4 and 16 unison
// voices, one wave rebuild (the band limit alone, and with a curve morph and render), and the
// pitch module plus the oscillator as one voice runs them, in microseconds of CPU per second of
// sound. One voice run block by block through the modules' process functions.

#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"
#include "ModuleTestSupport.h"
#include "Oscillator/Quenta3_Oscillator.h"
#include "Pitch/Quenta3_Pitches.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr float kRate = 48000.f;
constexpr int32_t kKeyRow = 20;
constexpr int32_t kGateRow = 21;
constexpr int32_t kRows = 24;

class BenchEngine : public moduletest::TestEngine
{
  public:
    int32_t findModulationSource(const char* name) override
    {
        const std::string n = name ? name : "";
        return n == "KeyFollow" ? kKeyRow : (n == "Gate" ? kGateRow : 0);
    }
};

template <class Module> void setDefaults(Module* module)
{
    for (int32_t i = 0; i < module->getNumParameters(); ++i)
    {
        const HB_parameter* info = module->getParamInfo(i);
        void* place = module->getParameterPointer(i);
        const uint32_t type = info->type & 0xFF;
        if (place == nullptr || type == k_complex || type == k_meter) continue;
        if (type == k_int)
            *static_cast<int32_t*>(place) = static_cast<int32_t>(std::lround(info->defaultValue));
        else
            *static_cast<float*>(place) = info->defaultValue;
    }
}

// A pitch module feeding an oscillator, one voice each.
struct BenchVoice
{
    // resolution: "Reso" 0..2, or the default for -1
    explicit BenchVoice(int32_t unison, float detune, int32_t resolution = -1)
    {
        engine.globals.sampleRate = kRate;
        engine.globals.samplePeriod = 1.f / kRate;
        engine.globals.sampleRateD = kRate;
        pitch = new Quenta3_Pitches(&engine, "PG1: Pitches 1", "Pitch 1");
        engine.addModule(pitch);
        osc = new Quenta3_Oscillator(&engine, "Osc1: Oscillator 1", 0, 0);
        engine.addModule(osc);
        engine.engageTree();
        engine.modSignals.assign(kRows * 16, 0.f);
        engine.globals.modSignals = reinterpret_cast<HB_ModSignalRecord*>(engine.modSignals.data());
        engine.globals.modSignalCount = kRows;
        engine.globals.activeSignals[0] = engine.globals.activeSignals[1] = ~0u;
        setDefaults(pitch);
        setDefaults(osc);
        auto& p = *static_cast<Quenta3_Oscillator::Params*>(osc->getDataBlock());
        p.pitchSource = pitch->getFirstModulationOutput();
        p.voices = unison;
        p.detune = detune;
        if (resolution >= 0) p.resolution = resolution;
        std::fill_n(engine.signalRow(kKeyRow), 16, (45.f - 60.f) / 60.f); // A2
        std::fill_n(engine.signalRow(kGateRow), 16, 1.f);
        pitchRecord = record(pitch);
        oscRecord = record(osc);
        osc->activate();
        for (int b = 0; b < 16; ++b)
            block(true);
    }

    circuitModule record(HB_AudioObject* module)
    {
        circuitModule r{};
        r.module = module;
        r.voiceData = module->getVoiceData(0);
        r.dataBlock = module->getDataBlock();
        r.process = module->getProcessFunction(&engine.globals);
        r.numChannels = 2;
        r.displayFlag = 1;
        return r;
    }

    void block(bool withPitch) noexcept
    {
        int32_t start = 0, count = 4;
        osc->preProcess(&engine.globals);
        if (withPitch)
        {
            pitch->prepareBlock();
            pitchRecord.process(&start, &count, &pitchRecord, &engine.globals);
        }
        std::memset(engine.channel(0), 0, 2 * 64 * sizeof(float));
        oscRecord.process(&start, &count, &oscRecord, &engine.globals);
        engine.globals.totalTicks += 4;
    }

    BenchEngine engine;
    Quenta3_Pitches* pitch = nullptr;
    Quenta3_Oscillator* osc = nullptr;
    circuitModule pitchRecord{}, oscRecord{};
};

// Renders a block per iteration; CPU time divided by (samples / 1e9): nanoseconds per output sample.
void renderBlocks(benchmark::State& state, BenchVoice& voice)
{
    for (auto _ : state)
    {
        voice.block(false);
        benchmark::DoNotOptimize(voice.engine.channel(0)[63]);
    }
    state.counters["ns_per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 64.0 * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_OscillatorRender(benchmark::State& state)
{
    BenchVoice voice(static_cast<int32_t>(state.range(0)), 20.f);
    renderBlocks(state, voice);
}
BENCHMARK(BM_OscillatorRender)->Arg(1)->Arg(4)->Arg(16);

// One unison voice at each "Reso": up to three wave updates in a block of 64 samples at 2 kHz.
void BM_OscillatorRenderAtResolution(benchmark::State& state)
{
    BenchVoice voice(1, 20.f, static_cast<int32_t>(state.range(0)));
    renderBlocks(state, voice);
}
BENCHMARK(BM_OscillatorRenderAtResolution)->Arg(0)->Arg(1)->Arg(2);

// The same for a voice the editor does not show, as all voices but one of a full patch are: its
// updates note no plot.
void BM_OscillatorRenderUnshownAtResolution(benchmark::State& state)
{
    BenchVoice voice(1, 20.f, static_cast<int32_t>(state.range(0)));
    voice.engine.globals.lastVoice = -1;
    renderBlocks(state, voice);
}
BENCHMARK(BM_OscillatorRenderUnshownAtResolution)->Arg(0)->Arg(1)->Arg(2);

// A voice nobody shows, with "Tone Works" in the first effect slot (a static effect): once its
// two tables hold the wave, an update copies nothing and transforms nothing.
void BM_OscillatorRenderToneWorks(benchmark::State& state)
{
    BenchVoice voice(static_cast<int32_t>(state.range(0)), 20.f);
    auto& p = *static_cast<Quenta3_Oscillator::Params*>(voice.osc->getDataBlock());
    p.fx[0].fx = 2;
    p.fx[0].value = 50.f;
    voice.engine.globals.lastVoice = -1;
    renderBlocks(state, voice);
}
BENCHMARK(BM_OscillatorRenderToneWorks)->Arg(1)->Arg(16);

// One rebuild: 0 the band limit of an unchanged curve wave, 1 with a morph and exact render,
// 2 with a morph and the fine-lines render.
void BM_OscillatorRebuild(benchmark::State& state)
{
    BenchVoice voice(1, 0.f);
    auto& p = *static_cast<Quenta3_Oscillator::Params*>(voice.osc->getDataBlock());
    p.curveMaths = state.range(0) == 2 ? 1 : 0;
    voice.block(false);
    Quenta3_Oscillator::Voice& v = *voice.osc->voiceAt(0);
    alignas(16) static float table[Quenta3_Oscillator::kTableLength];
    float position = 10.f;
    for (auto _ : state)
    {
        if (state.range(0) != 0) position = position > 90.f ? 10.f : position + 0.37f;
        voice.osc->buildWave(table, p, v, 0, 0.01f, position, &voice.engine.globals);
        benchmark::DoNotOptimize(table[5]);
    }
}
BENCHMARK(BM_OscillatorRebuild)->Arg(0)->Arg(1)->Arg(2);

// Pitch module and oscillator for one voice (two detuned unison saws), in microseconds of CPU per
// second of sound.
void BM_PitchAndOscillatorPerVoice(benchmark::State& state)
{
    BenchVoice voice(2, 15.f);
    for (auto _ : state)
    {
        voice.block(true);
        benchmark::DoNotOptimize(voice.engine.channel(0)[63]);
    }
    const double blocksPerSecond = kRate / 64.0;
    // CPU time divided by (seconds of sound * 1e-6): microseconds per voice-second
    state.counters["us_per_voice_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / blocksPerSecond * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PitchAndOscillatorPerVoice);

// The pitch module alone for the same voice, in microseconds of CPU per second of sound.
void BM_PitchPerVoice(benchmark::State& state)
{
    BenchVoice voice(2, 15.f);
    for (auto _ : state)
    {
        int32_t start = 0, count = 4;
        voice.pitch->prepareBlock();
        voice.pitchRecord.process(&start, &count, &voice.pitchRecord, &voice.engine.globals);
        voice.engine.globals.totalTicks += 4;
        benchmark::DoNotOptimize(voice.engine.signalRow(voice.pitch->getFirstModulationOutput())[15]);
    }
    state.counters["us_per_voice_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / (kRate / 64.0) * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PitchPerVoice);

} // namespace

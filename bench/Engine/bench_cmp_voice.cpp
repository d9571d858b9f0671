// The "cmp" voice through the whole product engine at 48 kHz: "Osc1" playing two saws detuned
// by 7 cents (a unison pair), "Filter1" below it as a resonant "Linear LP 24 dB", and "Envelope 1"
// shaping the grid amplifier; the FX grid off. Keys are held for the whole measurement.
//
// BM_CmpVoice/voices/block: one second of audio per iteration in host blocks of 64 or 256 samples;
// "us_per_voice_s" is the CPU microseconds per second of one voice (0 voices: the "us_per_s" of
// the engine's fixed cost with no notes).

#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Midi/HB_MidiEvent.h"
#include "Engine/Quenta3_AudioMan.h"
#include "Engine/Quenta3_PluginDefinitions.h"
#include "Model/HB_GridCircuit.h"

#include "BenchUserDomain.h"
#include "Shared/BenchHeldVoices.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int32_t kRate = 48000;
constexpr float kEnvelope1 = 5.f; // the amplifier's source list: "Gate", "MSEG 1" .. "MSEG 4", "Envelope 1"
constexpr float kLinearLp24 = 3.f;

const std::vector<int32_t>& keysFor(int32_t voices)
{
    static const std::vector<int32_t> one = {60};
    static const std::vector<int32_t> eight = {48, 52, 55, 59, 60, 64, 67, 71};
    static const std::vector<int32_t> sixteen = {36, 40, 43, 47, 48, 52, 55, 59,
                                                 60, 64, 67, 71, 72, 76, 79, 83};
    static const std::vector<int32_t> none;
    return voices == 1 ? one : voices == 8 ? eight : voices == 16 ? sixteen : none;
}

using benchsupport::useTemporaryUserDomain;

class CmpEngine
{
  public:
    CmpEngine()
    {
        useTemporaryUserDomain();
        mEngine = std::make_unique<Quenta3_AudioMan>(static_cast<int32_t>(kQuenta3PluginID));
        mEngine->engage();
        benchsupport::setEngineRate(*mEngine->getGlobalData(), kRate);
        const char defaults[] = "#HB=Quenta3\n"; // every parameter at its default
        mEngine->setStateInfo(defaults, sizeof defaults);
        set("Logic1", "Voices", 16.f);
        set("Osc1", "Voices", 2.f);
        set("Osc1", "Detune", 7.f);
        set("Filter1", "Mode", kLinearLp24);
        set("Filter1", "Cut", 90.f);
        set("Filter1", "Res", 50.f);
        set("GridAmp", "Amp1Src", kEnvelope1);
        mEngine->getVoiceGrid()->setCellActive(0, 0, 1); // "Osc1"
        mEngine->getVoiceGrid()->setCellActive(1, 0, 1); // "Filter1"
        mEngine->getFXGrid()->setCellActive(0, 0, 0);
    }
    void set(const char* key, const char* name, float value)
    {
        if (const HB_parameter* p = mEngine->findParameter(key, name))
            mEngine->setParameterValue(p->paramNumber, false, value);
    }
    void hold(const std::vector<int32_t>& keys)
    {
        for (int32_t key : keys)
            mEngine->queueMidiEventFields(kMidiEventNoteOn, 0, 0, static_cast<float>(key), 100.f);
    }
    void release(const std::vector<int32_t>& keys)
    {
        for (int32_t key : keys)
            mEngine->queueMidiEventFields(kMidiEventNoteOn, 0, 0, static_cast<float>(key), 0.f); // velocity 0: off
    }
    void renderSecond(int32_t block)
    {
        mLeft.resize(static_cast<size_t>(block));
        mRight.resize(static_cast<size_t>(block));
        globalData& g = *mEngine->getGlobalData();
        for (int32_t done = 0; done < kRate; done += block)
        {
            g.numSamples = block;
            g.outputs[0] = mLeft.data();
            g.outputs[1] = mRight.data();
            mEngine->render();
        }
        benchmark::DoNotOptimize(mLeft.data());
    }
    // the level of the last block: a voice that does not sound would measure nothing
    float level() const
    {
        double sum = 0.0;
        for (float x : mLeft)
            sum += static_cast<double>(x) * x;
        return mLeft.empty() ? 0.f : static_cast<float>(std::sqrt(sum / static_cast<double>(mLeft.size())));
    }

  private:
    std::unique_ptr<Quenta3_AudioMan> mEngine;
    std::vector<float> mLeft;
    std::vector<float> mRight;
};

void BM_CmpVoice(benchmark::State& state)
{
    const auto voices = static_cast<int32_t>(state.range(0));
    const auto block = static_cast<int32_t>(state.range(1));
    CmpEngine e;
    e.renderSecond(block); // the parameters settle, the start-up fade passes
    e.hold(keysFor(voices));
    e.renderSecond(block); // past the attack
    for (auto _ : state)
        e.renderSecond(block);
    // CPU seconds / (iterations x voices) x 1e6: microseconds per voice-second (per second with no notes)
    const double units = static_cast<double>(state.iterations()) * (voices > 0 ? voices : 1) * 1e-6;
    state.counters["level"] = e.level();
    state.counters[voices > 0 ? "us_per_voice_s" : "us_per_s"] =
        benchmark::Counter(units, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CmpVoice)
    ->ArgsProduct({{0, 1, 8, 16}, {64, 256}})
    ->ArgNames({"voices", "block"})
    ->Unit(benchmark::kMillisecond);

// BM_CmpReleased/block: the 16 cmp voices after their notes were released and their sound ended:
// what finished voices cost while they wait, beside the never-played slots of voices:0.
void BM_CmpReleased(benchmark::State& state)
{
    const auto block = static_cast<int32_t>(state.range(0));
    CmpEngine e;
    e.renderSecond(block);
    e.hold(keysFor(16));
    e.renderSecond(block);
    e.release(keysFor(16));
    for (int32_t s = 0; s < 30 && (s < 1 || e.level() > 0.f); ++s)
        e.renderSecond(block); // past the release
    for (auto _ : state)
        e.renderSecond(block);
    state.counters["level"] = e.level();
    state.counters["us_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CmpReleased)->Arg(64)->Arg(256)->ArgName("block")->Unit(benchmark::kMillisecond);

} // namespace

// Voice render cost. BM_VoiceRender: the voice circuit alone per 64-sample block at 44.1 kHz, 16
// held voices on one lane (the audio thread alone) and on four lanes (audio thread + three
// workers), each voice running a trivial sine module, or no module at all, which leaves the
// scheduling and the modulation buffer work of the circuit. BM_EngineRender: one host block of
// 256 samples through HB_AudioMan::render with 16 voices, a light voice (the sine) and a heavy
// one (about 20 us of work per voice and 64-sample block), on one and four lanes. Wall-clock
// time: the workers' time counts. The real-time budget of a 64-sample block is 1451 us at
// 44.1 kHz, of a 256-sample block 5333 us at 48 kHz.

#include "BenchUserDomain.h"
#include "RealTimeScenarioRig.h"
#include "Voice_SimpleCircuitTestRig.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

using simplevoicetest::Circuit;
using simplevoicetest::SimpleVoiceRig;

constexpr int32_t kVoices = 16;
constexpr int32_t kHeavyRounds = 16; // per sample: about 20 us per voice and 64-sample block here

// state.range(0): lanes (1 or 4); state.range(1): 1 with the sine module, 0 without modules.
void BM_VoiceRender(benchmark::State& state)
{
    const bool fourLanes = state.range(0) == 4;
    const bool withTone = state.range(1) != 0;
    SimpleVoiceRig rig(kVoices);
    if (withTone) rig.addTone();
    rig.engage();
    rig.setMultiCore(fourLanes);
    for (int32_t v = 0; v < kVoices; ++v)
        rig.noteOn(v % 4, 40 + 3 * v, 100.f, static_cast<uint32_t>(v * 4));
    rig.event(kMidiEventPitchBend, 0, 0, 0.f, 0.5f);
    rig.render(); // the notes start
    for (auto _ : state)
    {
        rig.render();
        benchmark::DoNotOptimize(rig.voiceChannel(kVoices - 1, 0)[63]);
    }
    state.counters["voices"] = kVoices;
    state.counters["realtime_x"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 64.0 / 44100.0, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_VoiceRender)
    ->ArgNames({"lanes", "tone"})
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({1, 1})
    ->Args({4, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// state.range(0): lanes (1 or 4); state.range(1): 1 the heavy voice, 0 the light one.
void BM_EngineRender(benchmark::State& state)
{
    benchsupport::useTemporaryUserDomain(); // engage reads and writes the user's folders
    const bool heavy = state.range(1) != 0;
    realtimetest::ScenarioRig rig(heavy ? realtimetest::ScenarioRig::AddModules(
                                              [](realtimetest::ScenarioRig& r, HB_AudioMan& e)
                                              { r.addVoice(new realtimetest::WorkVoice(&e, kHeavyRounds)); })
                                        : nullptr);
    rig.setLanes(static_cast<int32_t>(state.range(0)));
    rig.render();
    for (int32_t v = 0; v < kVoices; ++v)
        rig.midi(static_cast<uint8_t>(0x90 | (v % 4)), static_cast<uint8_t>(40 + 3 * v), 100);
    rig.render();
    for (auto _ : state)
    {
        rig.render();
        benchmark::DoNotOptimize(rig.left[realtimetest::ScenarioRig::kBlock - 1]);
    }
    const double seconds = static_cast<double>(realtimetest::ScenarioRig::kBlock) / 48000.0;
    state.counters["voices"] = kVoices;
    state.counters["realtime_x"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * seconds, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_EngineRender)
    ->ArgNames({"lanes", "heavy"})
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({1, 1})
    ->Args({4, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

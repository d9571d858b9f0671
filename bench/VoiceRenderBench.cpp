// Voice circuit render cost per 64-sample block at 44.1 kHz: 16 held voices on one lane (the
// audio thread alone) and on four lanes (audio thread + three workers), each voice running a
// trivial sine module, or no module at all, which leaves the scheduling and the modulation
// buffer work of the circuit (hand-over, claims, waits, per-voice globalData copies and hooks).
// Wall-clock time: the workers' time counts. One iteration = one block; the real-time budget of a
// block is 64 / 44100 s = 1451 us.

#include "Voice_SimpleCircuitTestRig.h"

#include <benchmark/benchmark.h>

namespace
{

using simplevoicetest::Circuit;
using simplevoicetest::SimpleVoiceRig;

constexpr int32_t kVoices = 16;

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
    state.counters["blocks_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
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

} // namespace

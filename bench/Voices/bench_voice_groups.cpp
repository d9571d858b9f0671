// The voice circuit's one-lane road with its voices in groups (up to the voice the engine shows),
// rendered module by module, against each voice rendered whole before the next: sixteen held "cmp"
// voices (two saws 7 cents apart, "Linear LP 24 dB" at resonance 50, "Envelope 1" on the grid
// amplifier, no effects) through the whole product engine at 48 kHz, one thread. Both roads give the
// same samples.
//
// BM_VoiceGroups/grouped/block: one second of audio per iteration in host blocks of 64 or 256
// samples; "us_per_voice_s" is the CPU microseconds per second of one voice, the engine's fixed
// cost included.

#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Midi/HB_MidiEvent.h"
#include "Engine/Quenta3_AudioMan.h"
#include "Engine/Quenta3_PluginDefinitions.h"
#include "Model/HB_GridCircuit.h"
#include "Voices/Circuits/HB_SimpleBufferedVoiceCircuit.h"

#include "BenchUserDomain.h"
#include "Shared/BenchHeldVoices.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace
{

constexpr int32_t kGroupBenchRate = 48000;
constexpr int32_t kGroupBenchVoices = 16;

// The engine with the cmp voice set up and sixteen keys held.
std::unique_ptr<Quenta3_AudioMan> heldCmpVoices()
{
    return benchsupport::heldVoicesEngine(kGroupBenchRate, 3.f); // Mode 3: "Linear LP 24 dB"
}

void renderSecond(Quenta3_AudioMan& engine, std::vector<float>& left, std::vector<float>& right,
                  int32_t block)
{
    globalData& g = *engine.getGlobalData();
    for (int32_t done = 0; done < kGroupBenchRate; done += block)
    {
        g.numSamples = block;
        g.outputs[0] = left.data();
        g.outputs[1] = right.data();
        engine.render();
    }
    benchmark::DoNotOptimize(left.data());
}

void BM_VoiceGroups(benchmark::State& state)
{
    const bool grouped = state.range(0) != 0;
    const auto block = static_cast<int32_t>(state.range(1));
    std::unique_ptr<Quenta3_AudioMan> engine = heldCmpVoices();
    if (HB_SimpleBufferedVoiceCircuit* circuit = engine->getVoiceCircuit())
        circuit->setVoiceGrouping(grouped);
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    renderSecond(*engine, left, right, block); // the parameters settle, the start-up fade passes
    for (int32_t k = 0; k < kGroupBenchVoices; ++k)
        engine->queueMidiEventFields(kMidiEventNoteOn, 0, 0, static_cast<float>(36 + 3 * k), 100.f);
    renderSecond(*engine, left, right, block); // past the attack
    for (auto _ : state)
        renderSecond(*engine, left, right, block);
    // the share of voice groups that took the voice grid's cells together (HB_GridCircuit::runGroup)
    if (HB_SimpleBufferedVoiceCircuit* circuit = engine->getVoiceCircuit())
        state.counters["grid_groups"] = static_cast<double>(circuit->getGridGroupsRendered()) /
                                        static_cast<double>(std::max(1u, circuit->getVoiceGroupsRendered()));
    state.counters["us_per_voice_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kGroupBenchVoices * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VoiceGroups)
    ->ArgsProduct({{0, 1}, {64, 256}})
    ->ArgNames({"grouped", "block"})
    ->Unit(benchmark::kMillisecond);

} // namespace

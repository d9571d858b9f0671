// Cost of each modulation source per voice and 64-sample sub-block: the module's process function
// called directly for one held voice of the framework's voice circuit (its own rows, parameter
// block and voice state), in the settings that cost the most or are played the most.

#include "Modulation/ModNoise.h"
#include "Modulation/Quenta3_Envelope.h"
#include "Modulation/Quenta3_LFO.h"
#include "Modulation/Quenta3_MSEG.h"
#include "Modulation/Quenta3_ModMath.h"

#include "ModulatorTestRig.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <utility>
#include <vector>

namespace
{

using Settings = std::vector<std::pair<int32_t, float>>;

struct BenchRig : modrig::ModRig
{
    // Defaults go in before the settings, so that a setting replaces its default. The note and one
    // render come last, which puts the voice in a held, already running state before anything is
    // timed.
    BenchRig(HB_AudioObject* (*make)(HB_AudioMan*), const Settings& settings) : ModRig(1)
    {
        module = add(make(&engine));
        engage();
        applyDefaults(module);
        for (const auto& [index, value] : settings)
            setStored(module, index, value);
        // The cast gives null for the other module types, which turns beforeBlock into a no-op for
        // them. It is done ahead of render so that the hook finds the pointer set.
        mseg = dynamic_cast<Quenta3_MSEG*>(module);
        noteOn(60);
        render();
    }
    // The timed loop calls the process function directly and not this hook, so the cost of
    // prepareBlock is not part of the MSEG figures.
    void beforeBlock() override
    {
        if (mseg) mseg->prepareBlock();
    }
    HB_AudioObject* module;
    Quenta3_MSEG* mseg = nullptr;
};

void runModulator(benchmark::State& state, HB_AudioObject* (*make)(HB_AudioMan*), Settings settings,
                  bool displayed = true)
{
    BenchRig rig(make, settings);
    globalData* g = rig.voiceData(0);
    // The record below plays voice 0, so 0 makes it the display voice and 1 makes it a voice that
    // is not shown.
    g->lastVoice = displayed ? 0 : 1; // the display voice also publishes what it played
    circuitModule record{};
    record.module = rig.module;
    record.voiceData = rig.module->getSlotVoiceData(0);
    record.dataBlock = rig.module->getDataBlock();
    record.process = rig.module->getProcessFunction(g);
    record.voice = 0;
    // Four ticks make the 64-sample sub-block. Both values are passed by address and live outside
    // the loop, so a call sees whatever the one before left in them.
    int32_t start = 0, count = 4;
    for (auto _ : state)
    {
        record.process(&start, &count, &record, g);
        g->totalTicks += 4;
        // Index 15 is the last of the 16 values a sub-block writes to the module's first output
        // row.
        benchmark::DoNotOptimize(g->modSignals[rig.module->getFirstModulationOutput()][15]);
    }
    // One iteration counts as one item, so 50 ns per iteration reads as 20 million items per
    // second.
    state.SetItemsProcessed(state.iterations()); // voice sub-blocks
}

// The make functions give the differing constructors one signature, so that runModulator can take
// any of them as a plain function pointer.
HB_AudioObject* makeEnvelope(HB_AudioMan* e)
{
    return new Quenta3_Envelope(e, "Env1: Envelope 1");
}
HB_AudioObject* makeLfo(HB_AudioMan* e)
{
    return new Quenta3_LFO(e, "LFO1: LFO 1");
}
HB_AudioObject* makeMseg(HB_AudioMan* e)
{
    return new Quenta3_MSEG(e, "MSEG1: MSEG 1", 0);
}
HB_AudioObject* makeModNoise(HB_AudioMan* e)
{
    return new ModNoise(e, "MNoise: ModNoise");
}
HB_AudioObject* makeModMath(HB_AudioMan* e)
{
    return new Quenta3_ModMathImpl(e, "MMath1: ModMath 1");
}

using Env = Quenta3_Envelope;
using LFO = Quenta3_LFO;
using MS = Quenta3_MSEG;
using MM = Quenta3_ModMathImpl;

// The commas inside the braces split the macro's arguments, and the variadic capture joins them
// again into one Settings value.
BENCHMARK_CAPTURE(runModulator, Envelope_Decay, makeEnvelope,
                  Settings{{Env::kParamDecay, 100.f}, {Env::kParamSustain, 20.f}});
BENCHMARK_CAPTURE(runModulator, LFO_SineSlew, makeLfo,
                  Settings{{LFO::kParamWave, LFO::kWaveSine}, {LFO::kParamSlew, 30.f}});
BENCHMARK_CAPTURE(runModulator, LFO_RandGlideNoise, makeLfo,
                  Settings{{LFO::kParamWave, LFO::kWaveRandomGlide},
                           {LFO::kParamSpiceType, LFO::kSpiceNoise},
                           {LFO::kParamSpiceValue, 50.f}});
BENCHMARK_CAPTURE(runModulator, MSEG_DefaultCurve, makeMseg, Settings{{MS::kParamTimeBase, MS::kSeconds}});
// Same settings as the capture above with only the display flag changed, so the difference between
// the two is the cost of publishing the played values.
BENCHMARK_CAPTURE(runModulator, MSEG_DefaultCurve_NotDisplayed, makeMseg,
                  Settings{{MS::kParamTimeBase, MS::kSeconds}}, false);
// Not displayed either, so it compares directly with the capture above and shows what the curve
// morph adds.
BENCHMARK_CAPTURE(runModulator, MSEG_MorphHalfway, makeMseg,
                  Settings{{MS::kParamTimeBase, MS::kSeconds}, {MS::kParamCurveMorph, 50.f}}, false);
// the filter's states are one dependent chain through the sub-block's 16 values
BENCHMARK_CAPTURE(runModulator, ModNoise, makeModNoise, Settings{});
// The ModMath captures differ in the mode alone and leave the other parameters at their defaults.
BENCHMARK_CAPTURE(runModulator, ModMath_Sum, makeModMath, Settings{{MM::kParamMode, Quenta3_ModMath::kSum}});
BENCHMARK_CAPTURE(runModulator, ModMath_SlewWithB, makeModMath,
                  Settings{{MM::kParamMode, Quenta3_ModMath::kSlewWithB}});
BENCHMARK_CAPTURE(runModulator, ModMath_Delay, makeModMath,
                  Settings{{MM::kParamMode, Quenta3_ModMath::kDelay}});
BENCHMARK_CAPTURE(runModulator, ModMath_LFO, makeModMath, Settings{{MM::kParamMode, Quenta3_ModMath::kLFO}});

} // namespace

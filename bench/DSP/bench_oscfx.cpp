// Cost of the oscillator's effects and additive renderer and of the FM oscillator and exciter at
// 48 kHz: one effect update on its own (by "FX" index), one wave rebuild with the effect in a slot
// (curve render, transforms and band limit included), the additive renderer per output sample
// for 64, 368 and 1024 partials, and one voice of the FM oscillator and of the exciter per
// 64-sample block.

#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"
#include "ModuleTestSupport.h"
#include "Oscillator/Quenta3_Exciter.h"
#include "Oscillator/Quenta3_FMO.h"
#include "Oscillator/Quenta3_OscFX.h"
#include "Oscillator/Quenta3_Oscillator.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

constexpr float kRate = 48000.f;
constexpr int32_t kPitchRow = 1;
constexpr int32_t kTriggerRow = 2;

class BenchEngine : public moduletest::TestEngine
{
  public:
    int32_t findModulationSource(const char* name) override
    {
        return name && std::strcmp(name, "Trigger") == 0 ? kTriggerRow : 0;
    }
};

// One module with one voice, driven block by block through its process function.
template <class Module> struct BenchRig
{
    explicit BenchRig(Module* (*make)(HB_AudioMan*))
    {
        engine.setTestRate(kRate);
        module = make(&engine);
        engine.addModule(module);
        engine.engageTree();
        engine.useSignalRows(8);
        for (int32_t i = 0; i < module->getNumParameters(); ++i)
        {
            const HB_parameter* info = module->getParamInfo(i);
            const uint32_t type = info->type & 0xFF;
            if (type != k_complex && type != k_meter)
                moduletest::writeStoredParameter(module, i, info->defaultValue);
        }
        record.module = module;
        record.voiceData = module->getVoiceData(0);
        record.dataBlock = module->getDataBlock();
        record.numChannels = 2;
        record.displayFlag = 1;
        module->activate();
        std::fill_n(engine.signalRow(kPitchRow), 16, -9.f / 60.f); // key 51
    }
    void set(int32_t index, float value) { moduletest::writeStoredParameter(module, index, value); }
    void block()
    {
        int32_t start = 0;
        int32_t units = 4;
        record.process(&start, &units, &record, &engine.globals);
        engine.globals.totalTicks += 4;
    }
    BenchEngine engine;
    Module* module = nullptr;
    circuitModule record{};
};

Quenta3_Oscillator* makeOscillator(HB_AudioMan* e)
{
    return new Quenta3_Oscillator(e, "Osc1: Oscillator 1", 0, 0);
}
Quenta3_FMO* makeFMO(HB_AudioMan* e)
{
    return new Quenta3_FMO(e, "FMO1: FMO 1");
}
Quenta3_ExciterImpl* makeExciter(HB_AudioMan* e)
{
    return Quenta3_ExciterImpl::create(e, "Excitr1: Exciter 1");
}

// One update of effect fx on a cycle or a spectrum, as the wave builder runs it.
void BM_OscFX_Update(benchmark::State& state)
{
    const auto fxIndex = static_cast<int32_t>(state.range(0));
    Q3_OscFXBank bank;
    Q3_OscFX* fx = bank.get(fxIndex);
    std::vector<float> guides(3 * 2048), tables(3 * 1024);
    for (int i = 0; i < 2048; ++i)
        guides[i] = guides[2048 + i] = guides[4096 + i] = std::sin(6.2831853f * i / 2048.f);
    std::fill(tables.begin(), tables.end(), 0.6f);
    Q3_OscFXSlot slot{};
    slot.fx = fxIndex;
    slot.trigger = 0;
    slot.morph = 30.f;
    slot.guideWaves = guides.data();
    slot.guideTables = tables.data();
    auto fxState = std::make_unique<Q3_OscFXState>();
    std::memset(fxState.get(), 0, sizeof(Q3_OscFXState));
    fxState->updateRate = 2000.f;
    fxState->sampleRate = kRate;
    fx->reset(slot, *fxState);
    std::vector<float> input(2048), data(2048);
    for (int i = 0; i < 2048; ++i)
        input[i] = 0.5f * std::sin(6.2831853f * 3.f * i / 2048.f) / (1.f + (i & 7));
    for (auto _ : state)
    {
        std::copy(input.begin(), input.end(), data.begin());
        fx->process(data.data(), slot, *fxState, nullptr, 0.6f, 200.f);
        fxState->lastEffect = fx;
        benchmark::DoNotOptimize(data.data());
    }
    state.SetLabel(fx->getName());
}
BENCHMARK(BM_OscFX_Update)->DenseRange(1, 21)->Unit(benchmark::kMicrosecond);

// One wave rebuild with the effect in slot 1 (0: none): curve render, transforms, band limit.
void BM_OscFX_Rebuild(benchmark::State& state)
{
    BenchRig<Quenta3_Oscillator> rig(&makeOscillator);
    rig.record.process = rig.module->getProcessFunction(&rig.engine.globals);
    auto& params = *static_cast<Quenta3_Oscillator::Params*>(rig.module->getDataBlock());
    params.fx[0].fx = static_cast<int32_t>(state.range(0));
    params.fx[0].value = 60.f;
    rig.block();
    Quenta3_Oscillator::Voice& voice = *rig.module->voiceAt(0);
    alignas(16) static float table[Quenta3_Oscillator::kTableLength];
    float position = 0.f;
    for (auto _ : state)
    {
        position = position > 99.f ? 0.f : position + 1.f; // a new curve reading every time
        rig.module->buildWave(table, params, voice, 0, 0.005f, position, &rig.engine.globals);
        benchmark::DoNotOptimize(table);
    }
}
BENCHMARK(BM_OscFX_Rebuild)->Arg(0)->Arg(1)->Arg(8)->Arg(15)->Arg(17)->Unit(benchmark::kMicrosecond);

// The additive renderer per output sample ("Harmonics" 3, 8 and 11: 64, 368 and 1024 partials),
// on the four-lane bank (instruction set 5) and the eight-lane one (7, where the processor has it).
void BM_Additive_Render(benchmark::State& state)
{
    BenchRig<Quenta3_Oscillator> rig(&makeOscillator);
    rig.set(Quenta3_Oscillator::kRender, 1.f);
    rig.set(Quenta3_Oscillator::kHrmncs, static_cast<float>(state.range(0)));
    rig.engine.globals.instructionSet = static_cast<int32_t>(state.range(1));
    rig.record.process = rig.module->getProcessFunction(&rig.engine.globals);
    std::fill_n(rig.engine.signalRow(kPitchRow), 16, -36.f / 60.f); // key 24: every partial sounds
    for (int b = 0; b < 4; ++b)
        rig.block();
    for (auto _ : state)
        rig.block();
    state.SetItemsProcessed(state.iterations() * 64);
    state.counters["ns_per_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 64,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
    state.SetLabel(std::to_string(Quenta3_Oscillator::partialCount(static_cast<int32_t>(state.range(0)))) +
                   " partials, instruction set " + std::to_string(state.range(1)));
}
BENCHMARK(BM_Additive_Render)->ArgsProduct({{3, 8, 11}, {5, 7}})->Unit(benchmark::kMicrosecond);

// One voice of the FM oscillator per 64-sample block, by "Quality" (2 Classic, 3 Modern, 0 Ancient).
void BM_FMO_VoiceBlock(benchmark::State& state)
{
    BenchRig<Quenta3_FMO> rig(&makeFMO);
    rig.set(Quenta3_FMO::kPSrc, static_cast<float>(kPitchRow));
    rig.set(Quenta3_FMO::kQual, static_cast<float>(state.range(0)));
    rig.set(Quenta3_FMO::kFM, 40.f);
    rig.set(Quenta3_FMO::kFB, 20.f);
    rig.set(Quenta3_FMO::kVoices, 2.f);
    rig.record.process = rig.module->getProcessFunction(&rig.engine.globals);
    for (auto _ : state)
    {
        std::memset(rig.engine.channel(0), 0, sizeof(float) * 128);
        rig.block();
        benchmark::DoNotOptimize(rig.engine.channel(0));
    }
}
BENCHMARK(BM_FMO_VoiceBlock)->Arg(2)->Arg(3)->Arg(0)->Unit(benchmark::kMicrosecond);

// One voice of the exciter per 64-sample block while a 128-impulse train with noise plays.
void BM_Exciter_VoiceBlock(benchmark::State& state)
{
    BenchRig<Quenta3_ExciterImpl> rig(&makeExciter);
    rig.set(Quenta3_Exciter::kNImp, 100.f);
    rig.set(Quenta3_Exciter::kImDist, 1.f);
    rig.set(Quenta3_Exciter::kNsAmp, 50.f);
    rig.record.process = rig.module->getProcessFunction(&rig.engine.globals);
    auto* voice = static_cast<Quenta3_ExciterImpl::Quenta3_ExciterVoice*>(rig.module->getVoice(0));
    int32_t blocks = 0;
    for (auto _ : state)
    {
        if (blocks++ % 64 == 0) voice->event(1, 1.f, 0.f);
        std::memset(rig.engine.channel(0), 0, sizeof(float) * 128);
        rig.block();
        benchmark::DoNotOptimize(rig.engine.channel(0));
    }
}
BENCHMARK(BM_Exciter_VoiceBlock)->Unit(benchmark::kMicrosecond);

} // namespace

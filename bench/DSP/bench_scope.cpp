// The scope's capture cost per 64-sample block: four traces (four modulation sources), and the
// default two audio traces, at 48 kHz; and the default traces in silence, written (0) and skipped
// over a history that holds only silence (1); and the main plot's build in silence.

#include "Model/HB_Circuit.h"
#include "ModuleTestSupport.h"
#include "Patch/HB_ModSourceName.h"
#include "Scope/HB_Scope.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

class BenchEngine : public moduletest::TestEngine
{
  public:
    int32_t getNumModulationSources() override { return 6; }
    const char* getModulationSourceName(int32_t) override { return mName.label; }
    HB_ModSourceName mName{"Source", 0, 1};
};

struct Setup
{
    explicit Setup(bool fourSources, bool silent = false)
    {
        scope = new HB_Scope(&engine, "Scope: Scope", 10.f);
        engine.addModule(scope);
        engine.engageTree();
        signals.assign(8 * 16, 0.f);
        for (size_t i = 0; i < signals.size(); ++i)
            signals[i] = static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
        engine.globals.modSignals = reinterpret_cast<HB_ModSignalRecord*>(signals.data());
        engine.globals.modSignalCount = 8;
        engine.globals.sampleRateD = 48000.0;
        engine.globals.samplePeriodD = 1.0 / 48000.0;
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < 64; ++i)
                engine.channel(c)[i] = silent ? 0.f : static_cast<float>(std::sin(0.1 * i + c));
        if (fourSources)
            for (int32_t k = 0; k < 4; ++k)
                *static_cast<int32_t*>(scope->getParameterPointer(HB_Scope::kMod1 + k)) = k + 1;
        record.voiceData = scope->getVoiceData(0);
        record.dataBlock = scope->getDataBlock();
        record.module = scope;
        process = scope->getProcessFunction(&engine.globals);
    }

    void block()
    {
        int32_t start = 0;
        int32_t count = 4;
        process(&start, &count, &record, &engine.globals);
    }

    BenchEngine engine;
    HB_Scope* scope = nullptr;
    std::vector<float> signals;
    circuitModule record{};
    HB_ProcessFunction process = nullptr;
};

void runCapture(benchmark::State& state, bool fourSources, bool silent = false, bool skips = true)
{
    Setup setup(fourSources, silent);
    setup.scope->allowSilentSkips(skips);
    int64_t blocks = 0;
    for (auto _ : state)
    {
        if (blocks++ % 4096 == 0) setup.scope->getParameterData(HB_Scope::kPlot); // keeps it awake
        setup.block();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["ns_per_block"] = benchmark::Counter(
        static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ScopeCaptureFourSources(benchmark::State& state)
{
    runCapture(state, true);
}
BENCHMARK(BM_ScopeCaptureFourSources);

void BM_ScopeCaptureAudioDefault(benchmark::State& state)
{
    runCapture(state, false);
}
BENCHMARK(BM_ScopeCaptureAudioDefault);

void BM_ScopeCaptureSilence(benchmark::State& state)
{
    runCapture(state, false, true, state.range(0) != 0);
}
BENCHMARK(BM_ScopeCaptureSilence)->Arg(0)->Arg(1);

// A block and the main plot's build, the default traces in silence: what each forced redraw of the
// editor's graph asks of a scope whose host keeps processing.
void BM_ScopeMainPlotInSilence(benchmark::State& state)
{
    Setup setup(false, true);
    for (auto _ : state)
    {
        setup.block();
        benchmark::DoNotOptimize(setup.scope->getParameterData(HB_Scope::kPlot));
    }
}
BENCHMARK(BM_ScopeMainPlotInSilence);

} // namespace

// Speed of the render road: queueing 1,000 events, and one render call of an idle engine (no
// modules beyond the core) at 64, 256 and 1024 samples, on the direct path and with the base
// latency buffer.

#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Midi/HB_MidiEvent.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <vector>

namespace
{

// An engine with no product modules; something receives events, so they are really queued.
class IdleEngine : public HB_AudioMan
{
  public:
    explicit IdleEngine(bool baseLatency) : HB_AudioMan(nullptr, 16, 0)
    {
        setenv("HB_LOG_QUIET", "1", 0);
        engage();
        globalData& g = *getGlobalData();
        g.sampleRate = 48000.f;
        g.samplePeriod = 1.f / 48000.f;
        g.sampleRateD = 48000.0;
        g.samplePeriodD = 1.0 / 48000.0;
        if (baseLatency) setOverride(kOverrideBaseLatency, 1);
        reset();
        setNextMidiChain(&mSink);
    }
    ~IdleEngine() override { setNextMidiChain(nullptr); }

    void renderBlock(int32_t n)
    {
        globalData& g = *getGlobalData();
        left.resize(static_cast<size_t>(n));
        right.resize(static_cast<size_t>(n));
        g.numSamples = n;
        g.outputs[0] = left.data();
        g.outputs[1] = right.data();
        render();
    }

    std::vector<float> left;
    std::vector<float> right;

  private:
    HB_MidiEventChain mSink;
};

} // namespace

static void BM_Queue1000Events(benchmark::State& state)
{
    IdleEngine engine(true);
    for (auto _ : state)
    {
        for (int i = 0; i < 1000; ++i)
            engine.queueMidiEventFields(kMidiEventController, i & 15, static_cast<uint32_t>(i), 1.f, 0.5f);
        state.PauseTiming();
        engine.setOverride(HB_AudioMan::kOverrideNoEventOffset, 1);
        engine.renderBlock(1024); // delivers them all
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Queue1000Events);

static void BM_RenderIdle(benchmark::State& state)
{
    IdleEngine engine(state.range(1) != 0);
    const int32_t n = static_cast<int32_t>(state.range(0));
    engine.renderBlock(n);
    for (auto _ : state)
        engine.renderBlock(n);
    // real-time factor: audio seconds per second of rendering
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(n) / 48000.0 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderIdle)->ArgNames({"samples", "latencyBuffer"})->ArgsProduct({{64, 256, 1024}, {0, 1}});

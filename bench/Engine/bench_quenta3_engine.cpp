// The product engine's fixed cost and the grid mixer's cost per voice.
//
// BM_Quenta3EngineSilence: the engaged engine (every module built so far) renders one second of
// silence at 48 kHz, no notes, in host blocks of 64 or 256 samples; the CPU time per iteration is
// the CPU microseconds spent per second of audio.
// BM_Quenta3GridMixer: one 64-sample sub-block of the grid mixer over n voices; "per_voice" is the
// time per voice and sub-block.

#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Quenta3_AudioMan.h"
#include "Engine/Quenta3_GridMixer.h"
#include "Engine/Quenta3_PluginDefinitions.h"
#include "Model/HB_Circuit.h"

#include "BenchUserDomain.h"
#include "Shared/BenchHeldVoices.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int32_t kBenchRate = 48000;

using benchsupport::useTemporaryUserDomain;

struct SilentEngine
{
    SilentEngine()
    {
        useTemporaryUserDomain();
        engine = std::make_unique<Quenta3_AudioMan>(static_cast<int32_t>(kQuenta3PluginID));
        engine->engage();
        benchsupport::setEngineRate(*engine->getGlobalData(), kBenchRate);
    }
    void render(int32_t n)
    {
        left.resize(static_cast<size_t>(n));
        right.resize(static_cast<size_t>(n));
        globalData& g = *engine->getGlobalData();
        g.numSamples = n;
        g.outputs[0] = left.data();
        g.outputs[1] = right.data();
        engine->render();
    }

    std::unique_ptr<Quenta3_AudioMan> engine;
    std::vector<float> left;
    std::vector<float> right;
};

void BM_Quenta3EngineSilence(benchmark::State& state)
{
    SilentEngine e;
    const auto block = static_cast<int32_t>(state.range(0));
    const int32_t blocks = kBenchRate / block; // 64 and 256 divide 48000
    for (int32_t b = 0; b < blocks; ++b)       // past the start-up fade
        e.render(block);
    for (auto _ : state)
    {
        for (int32_t b = 0; b < blocks; ++b)
            e.render(block);
        benchmark::DoNotOptimize(e.left.data());
    }
    state.SetLabel("CPU time = us per second of audio");
}
BENCHMARK(BM_Quenta3EngineSilence)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

// Voices as the voice circuit hands them to the mixer, each with eight lanes of noise.
class BenchVoices : public HB_BufferedVoiceCircuitStateProvider
{
  public:
    explicit BenchVoices(int32_t count)
        : records(static_cast<size_t>(count)), lanes(static_cast<size_t>(count))
    {
        for (int32_t i = 0; i < count; ++i)
        {
            lanes[static_cast<size_t>(i)].assign(8 * 64, 0.f);
            for (size_t k = 0; k < lanes[static_cast<size_t>(i)].size(); ++k)
                lanes[static_cast<size_t>(i)][k] =
                    static_cast<float>((k * 7919 + static_cast<size_t>(i)) % 200) / 100.f - 1.f;
            records[static_cast<size_t>(i)].busScratch = lanes[static_cast<size_t>(i)].data();
            records[static_cast<size_t>(i)].modValues[2] = 1.f; // gate open
        }
    }
    int32_t getNumVoices() override { return static_cast<int32_t>(records.size()); }
    int32_t getNumAssignedVoices() override { return getNumVoices(); }
    globalData* getVoiceGlobalData(int32_t voice) override { return &records[static_cast<size_t>(voice)]; }
    HB_VoiceStatus getVoiceState(int32_t) override { return {}; }
    int32_t getLastVoice() override { return 0; }
    int32_t getLastVoiceTime() override { return 0; }

    std::vector<globalData> records;
    std::vector<std::vector<float>> lanes;
};

void BM_Quenta3GridMixer(benchmark::State& state)
{
    const auto voiceCount = static_cast<int32_t>(state.range(0));
    SilentEngine e;
    Quenta3_GridMixer* mixer = e.engine->getGridMixer();
    BenchVoices voices(voiceCount);
    HB_BufferedVoiceCircuitStateProvider* own = mixer->getVoiceSource();
    mixer->setVoiceStateProvider(&voices);
    auto* params = static_cast<Quenta3_GridMixer::Params*>(mixer->getDataBlock());
    params->laneOut[1] = 1; // one lane to a bus, sends in use: the full mix
    params->send[0] = 30.f;
    params->send[2] = 10.f;
    circuitModule record{};
    record.voiceData = mixer->getVoiceData(0);
    record.dataBlock = mixer->getDataBlock();
    record.module = mixer;
    record.numChannels = 8;
    globalData& g = *e.engine->getGlobalData();
    for (auto _ : state)
    {
        int32_t start = 0;
        int32_t count = 4;
        Quenta3_GridMixer::mixVoices(&start, &count, &record, &g);
        ++g.totalTicks;
        benchmark::DoNotOptimize(g.busScratch);
    }
    state.counters["per_voice"] =
        benchmark::Counter(static_cast<double>(voiceCount),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    mixer->setVoiceStateProvider(own);
}
BENCHMARK(BM_Quenta3GridMixer)->Arg(1)->Arg(8)->Arg(16)->Arg(32);

} // namespace

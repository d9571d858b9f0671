// The grid amplifier for four held voices: each voice's render in turn against one group call that
// renders them one voice per SSE lane. Argument: the columns that sound (1 as in the cmp patch, 4,
// or 0: every column rests in silence); the others hold silence and rest; for the one-voice calls
// a second argument, the road: 1 the VEX road where the processor has AVX (a voice alone takes the
// group's road as a group of one), 0 the plain one. The counter is voice sub-blocks per second.

#include "Engine/Quenta3_GridAmp.h"

#include "Core/Log/HB_SystemInfo.h"
#include "ModuleTestSupport.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

using Rows = moduletest::GateRowsEngine;

constexpr int32_t kRows = 8;
constexpr int32_t kVoices = 4;

struct BenchVoice
{
    std::vector<float> channels = std::vector<float>(16 * 64, 0.f);
    std::vector<float> input = std::vector<float>(8 * 64, 0.f);
    std::vector<float> rows = std::vector<float>(kRows * 16, 0.f);
    int32_t activity[kRows] = {};
    globalData g{};
    circuitModule record{};
};

// Four voices past their triggers, gate held; `sounding` columns get a tone, the rest silence.
struct AmpBench
{
    explicit AmpBench(int32_t sounding) : sounding(sounding)
    {
        amp = new Quenta3_GridAmp(&engine, "GridAmp: Grid Amp");
        amp->setVoiceCount(kVoices);
        engine.addModule(amp);
        engine.engageTree();
        auto& p = *static_cast<Quenta3_GridAmp::Params*>(amp->getDataBlock());
        for (int32_t c = 0; c < 4; ++c)
        {
            p.columns[c].vol = 70.f;
            p.columns[c].pan = 20.f * static_cast<float>(c) - 30.f;
        }
        p.discharge = Quenta3_GridAmp::kDischargeFast;
        amp->init();
        amp->activate();
        for (int32_t v = 0; v < kVoices; ++v)
        {
            BenchVoice& voice = voices[v];
            voice.g = engine.globals;
            voice.g.busScratch = voice.channels.data();
            voice.g.numChannels = 16;
            voice.g.modSignals = reinterpret_cast<HB_ModSignalRecord*>(voice.rows.data());
            voice.g.modSignalCount = kRows;
            voice.g.flaggedSources = vca;
            voice.g.flaggedSourceCount = 1;
            voice.g.gateFlags = voice.activity;
            voice.record.voiceData = amp->getSlotVoiceData(v);
            voice.record.dataBlock = amp->getDataBlock();
            voice.record.module = amp;
            voice.record.numChannels = 8;
            voice.record.voice = static_cast<uint8_t>(v);
            std::fill_n(voice.rows.data() + Rows::kGateRow * 16, 16, 1.f);
            voice.rows[Rows::kTriggerRow * 16] = 1.f;
        }
        makeInput();
        fill();
        renderAlone(); // past the triggers
        for (BenchVoice& voice : voices)
            std::fill_n(voice.rows.data() + Rows::kTriggerRow * 16, 16, 0.f);
    }
    // the input every call starts from: the amplifier works in place
    void fill()
    {
        for (BenchVoice& voice : voices)
            std::memcpy(voice.channels.data(), voice.input.data(), sizeof(float) * voice.input.size());
    }
    void makeInput()
    {
        for (int32_t v = 0; v < kVoices; ++v)
            for (int32_t lane = 0; lane < 8; ++lane)
                for (int32_t i = 0; i < 64; ++i)
                    voices[v].input[static_cast<size_t>(lane * 64 + i)] =
                        lane / 2 < sounding ? 0.5f * std::sin(0.05f * static_cast<float>(i * (v + 1) + lane))
                                            : 0.f;
    }
    void renderAlone()
    {
        for (BenchVoice& voice : voices)
        {
            int32_t start = 0;
            int32_t count = 4;
            Quenta3_GridAmp::render(&start, &count, &voice.record, &voice.g);
        }
    }
    void renderGroup()
    {
        HB_VoiceGroupCall calls[kVoices];
        for (int32_t v = 0; v < kVoices; ++v)
            calls[v] = HB_VoiceGroupCall{&voices[v].record, &voices[v].g, 0, 4};
        Quenta3_GridAmp::renderGroup(calls, kVoices);
    }

    moduletest::GateRowsEngine engine;
    Quenta3_GridAmp* amp = nullptr;
    int32_t sounding;
    int32_t vca[1] = {Rows::kGateRow};
    std::array<BenchVoice, kVoices> voices;
};

void count(benchmark::State& state)
{
    state.counters["voice sub-blocks/s"] =
        benchmark::Counter(double(kVoices), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_GridAmpOneVoicePerCall(benchmark::State& state)
{
    AmpBench bench(static_cast<int32_t>(state.range(0)));
    HB_SystemInfo::allowVexRoad(state.range(1) != 0);
    for (auto _ : state)
    {
        bench.fill();
        bench.renderAlone();
        benchmark::ClobberMemory();
    }
    HB_SystemInfo::allowVexRoad(true);
    count(state);
}

void BM_GridAmpFourVoicesPerCall(benchmark::State& state)
{
    AmpBench bench(static_cast<int32_t>(state.range(0)));
    for (auto _ : state)
    {
        bench.fill();
        bench.renderGroup();
        benchmark::ClobberMemory();
    }
    count(state);
}

// the refill alone, to take off both
void BM_GridAmpRefillOnly(benchmark::State& state)
{
    AmpBench bench(static_cast<int32_t>(state.range(0)));
    for (auto _ : state)
    {
        bench.fill();
        benchmark::ClobberMemory();
    }
    count(state);
}

} // namespace

BENCHMARK(BM_GridAmpOneVoicePerCall)->ArgsProduct({{0, 1, 4}, {0, 1}});
BENCHMARK(BM_GridAmpFourVoicesPerCall)->Arg(0)->Arg(1)->Arg(4);
BENCHMARK(BM_GridAmpRefillOnly)->Arg(0)->Arg(1)->Arg(4);

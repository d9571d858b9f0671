#include "Core/Log/HB_SystemInfo.h"
#include "Voices/Circuits/HB_AbstractBufferedVoiceCircuit.h"

#include "TestSupport.h"
#include "VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

using voicetest::TestVoiceModule;
using voicetest::VoiceRig;
using C = HB_AbstractBufferedVoiceCircuit;

namespace
{

// Records the events the engine delivers down its chain.
class EventRecorder : public HB_MidiEventChain
{
  public:
    bool handleEvent(HB_MidiEvent* event, uint32_t* timeStamp) override
    {
        events.emplace_back(event->type, event->id, *timeStamp);
        return true;
    }
    std::vector<std::tuple<int32_t, int32_t, uint32_t>> events;
};

int32_t count(const std::vector<int32_t>& list, int32_t value)
{
    return static_cast<int32_t>(std::count(list.begin(), list.end(), value));
}

float steps(int32_t, int32_t sample, int32_t)
{
    return sample < 5 ? 1.f : -1.f; // a zero crossing at sample 5
}

float crossingAt20(int32_t, int32_t sample, int32_t)
{
    return sample < 20 ? 1.f : -1.f;
}

// A 4-voice circuit with an oscillator and a modulator of one output; the tests play on channel 5.
struct PassRig : VoiceRig
{
    PassRig() : VoiceRig(4)
    {
        addLogic();
        osc = addModule("Osc1: Osc");
        lfo = addModule("LFO1: Lfo", 1);
        engine.setNextMidiChain(&recorder);
    }
    void start()
    {
        engage();
        render();
    }
    HB_VoiceManager::AVoiceHandle& h(int32_t voice) { return *circuit->getVoiceEntry(voice)->handle; }
    void requestFade(int32_t voice, bool steal, int32_t blocks, float gain = 1.f)
    {
        HB_VoiceManager::AVoiceHandle& handle = h(voice);
        handle.fadePending = 1;
        handle.restartAfterFade = steal ? 1 : 0;
        handle.fadeBlock = 0;
        handle.fadeBlockCount = blocks;
        handle.fadeGain = gain;
    }
    float* out(int32_t voice, int32_t c = 0) { return voiceChannel(voice, c); }
    int32_t row() const { return lfo->getFirstModulationOutput(); }

    TestVoiceModule* osc = nullptr;
    TestVoiceModule* lfo = nullptr;
    EventRecorder recorder;
};

} // namespace

TEST(VoiceRenderPass, AFreeVoiceIsSkippedWithoutAnyHook)
{
    PassRig rig;
    rig.engage();
    rig.circuit->getVoiceManager().configureStacks(HB_VoiceManager::makeStackRequest(1, 1)); // 1..3 free
    rig.render();
    EXPECT_EQ(rig.circuit->begun, (std::vector<int32_t>{0}));
    EXPECT_EQ(rig.circuit->ended, (std::vector<int32_t>{0}));
}

TEST(VoiceRenderPass, SilentVoiceModes)
{
    struct Case
    {
        int32_t mode;
        int32_t lfoRuns[3];
        int32_t oscRuns[3];
    };
    // voice 0 is the last assigned voice; all three have finished
    const Case cases[] = {{C::kSilentRenderFully, {1, 1, 1}, {1, 1, 1}},
                          {C::kSilentRenderModulators, {1, 1, 1}, {0, 0, 0}},
                          {C::kSilentRenderLastVoice, {1, 0, 0}, {0, 0, 0}},
                          {7, {0, 0, 0}, {0, 0, 0}}};
    for (const Case& k : cases)
    {
        PassRig rig;
        rig.osc->finish.fill(true);
        rig.circuit->setSilentVoiceMode(k.mode);
        rig.start();
        rig.render(); // first renders finish every voice
        for (auto* module : {rig.osc, rig.lfo})
            for (auto& runs : module->runs)
                runs = 0;
        rig.circuit->clearRecords();
        rig.render();
        for (int32_t v = 0; v < 3; ++v)
        {
            EXPECT_EQ(rig.lfo->runsOf(v), k.lfoRuns[v]) << k.mode << " voice " << v;
            EXPECT_EQ(rig.osc->runsOf(v), k.oscRuns[v]) << k.mode << " voice " << v;
        }
        // hooks run for every voice that is not free, the silent flag stays
        EXPECT_EQ(rig.circuit->begun.size(), 4u);
        EXPECT_EQ(rig.circuit->ended.size(), 4u);
        EXPECT_TRUE(rig.circuit->finished.empty());
        EXPECT_EQ(rig.circuit->isVoiceSilent(&rig.h(1)), 1);
    }
}

TEST(VoiceRenderPass, AFinishedBitMarksTheVoiceFinishedEvenWhileHeld)
{
    PassRig rig;
    rig.osc->finish[0] = true;
    rig.start();
    rig.noteOn(5, 60);
    rig.circuit->clearRecords();
    rig.render();
    EXPECT_EQ(count(rig.circuit->finished, 0), 1);
    EXPECT_EQ(rig.circuit->isVoiceSilent(&rig.h(0)), 1);
    EXPECT_TRUE(rig.lfo->endedBitSeen[0]); // later modules see the bit
    rig.render();                          // held again: the flag clears, and sets again
    EXPECT_EQ(count(rig.circuit->finished, 0), 2);
    rig.osc->finish[0] = false;
    rig.render();
    EXPECT_EQ(rig.circuit->isVoiceSilent(&rig.h(0)), 0);
    EXPECT_FALSE(rig.lfo->endedBitSeen[0]);
}

TEST(VoiceRenderPass, AChokeCutsAtTheNextZeroCrossing)
{
    PassRig rig;
    rig.osc->wave = steps;
    rig.start();
    rig.noteOn(5, 60);
    rig.render();
    rig.noteOff(5, 60);
    rig.requestFade(0, false, 4);
    rig.circuit->clearRecords();
    rig.render();
    const float* x = rig.out(0);
    // bent to zero at the crossing, silent after it
    EXPECT_FLOAT_EQ(x[0], 1.f);
    EXPECT_FLOAT_EQ(x[4], 1.8f);
    EXPECT_FLOAT_EQ(x[5], 0.f);
    for (int32_t i = 6; i < 64; ++i)
        ASSERT_EQ(x[i], 0.f) << i;
    EXPECT_EQ(rig.h(0).fadePending, 0);
    EXPECT_EQ(rig.h(0).fadeBlockCount, 1);
    EXPECT_EQ(count(rig.circuit->finished, 0), 1);
    EXPECT_TRUE(rig.circuit->restarts.empty());
    EXPECT_TRUE(rig.recorder.events.empty());
}

TEST(VoiceRenderPass, AStealRestartsTheVoiceInsideTheSameSubBlock)
{
    PassRig rig;
    rig.osc->wave = crossingAt20;
    rig.osc->restartLevel = 0.5f;
    rig.start();
    rig.noteOn(5, 60);
    rig.render();
    rig.requestFade(0, true, 1);
    rig.circuit->clearRecords();
    rig.render();

    ASSERT_EQ(rig.circuit->restarts.size(), 1u);
    EXPECT_EQ(rig.circuit->restarts[0], (std::pair<int32_t, int32_t>{0, 20}));
    ASSERT_EQ(rig.recorder.events.size(), 1u);
    EXPECT_EQ(std::get<0>(rig.recorder.events[0]), kMidiEventVoiceReset);
    EXPECT_EQ(std::get<1>(rig.recorder.events[0]), 0);
    EXPECT_EQ(std::get<2>(rig.recorder.events[0]), 0u);
    EXPECT_EQ(rig.osc->restartingSeen[0], 1);
    EXPECT_EQ(rig.circuit->getVoiceGlobalData(0)->restarting, 0);

    // the old sound, lowered towards 0.01 and bent to zero at the cut, then the new note fading in
    const double r = std::pow(0.01, 1.0 / 63.0);
    const float cutValue = -static_cast<float>(std::pow(r, 20));
    for (int32_t c = 0; c < 2; ++c)
    {
        const float* x = rig.out(0, c);
        EXPECT_NEAR(x[0], 1.f, 1e-6f);
        EXPECT_NEAR(x[19], std::pow(r, 19) - 19.f * cutValue / 20.f, 1e-5f);
        EXPECT_EQ(x[20], 0.f);
        EXPECT_NEAR(x[42], 0.5f * 22.f / 43.f, 1e-6f);
        EXPECT_FLOAT_EQ(x[63], 0.5f);
    }
    EXPECT_EQ(rig.h(0).fadePending, 0);
    EXPECT_EQ(rig.h(0).restartAfterFade, 0);
    EXPECT_EQ(rig.h(0).restartOffset, 0);
    EXPECT_EQ(rig.circuit->isVoiceSilent(&rig.h(0)), 0); // the new note sounds
    EXPECT_TRUE(rig.circuit->finished.empty());
}

TEST(VoiceRenderPass, AStealOverSilenceCutsAtSampleOne)
{
    PassRig rig;
    rig.osc->restartLevel = 0.5f;
    rig.start();
    rig.noteOn(5, 60);
    rig.render();
    rig.requestFade(0, true, 3);
    rig.render();
    ASSERT_EQ(rig.circuit->restarts.size(), 1u);
    EXPECT_EQ(rig.circuit->restarts[0].second, 1);
    EXPECT_EQ(rig.out(0)[0], 0.f);
    EXPECT_FLOAT_EQ(rig.out(0)[63], 0.5f);
}

TEST(VoiceRenderPass, AStealKeepsFadingUntilItsLastSubBlockThenCutsAtTheQuietestSample)
{
    PassRig rig;
    rig.osc->level[0] = 1.f;
    rig.start();
    rig.noteOn(5, 60);
    rig.render();
    rig.requestFade(0, true, 4);
    const float v = std::pow(0.01f, 0.25f);
    for (int32_t block = 1; block <= 3; ++block)
    {
        rig.render();
        EXPECT_EQ(rig.h(0).fadePending, 1) << block;
        EXPECT_EQ(rig.h(0).fadeBlock, block);
        EXPECT_NEAR(rig.h(0).fadeGain, std::pow(v, static_cast<float>(block)), 1e-5f);
        EXPECT_NEAR(rig.out(0)[63], std::pow(v, static_cast<float>(block)), 1e-5f);
        EXPECT_TRUE(rig.circuit->restarts.empty());
        EXPECT_EQ(rig.circuit->isVoiceSilent(&rig.h(0)), 0);
    }
    rig.render();
    ASSERT_EQ(rig.circuit->restarts.size(), 1u);
    EXPECT_EQ(rig.circuit->restarts[0].second, 63);
    EXPECT_EQ(rig.h(0).fadePending, 0);
}

TEST(VoiceRenderPass, AChokeWithoutAQuietPointFadesTheSubBlockOut)
{
    PassRig rig;
    rig.osc->level[0] = 1.f;
    rig.start();
    rig.noteOn(5, 60);
    rig.render();
    rig.noteOff(5, 60);
    rig.requestFade(0, false, 1);
    rig.render();
    const float* x = rig.out(0);
    for (int32_t i = 0; i < 63; ++i)
        ASSERT_NEAR(x[i], 1.f - static_cast<float>(i) / 63.f, 1e-6f) << i;
    EXPECT_EQ(x[63], 0.f);
    EXPECT_EQ(rig.h(0).fadePending, 0);
    EXPECT_EQ(rig.circuit->isVoiceSilent(&rig.h(0)), 1);
}

TEST(VoiceRenderPass, AStealRampStartsAtOneWhenTheGainIsOutOfRange)
{
    for (float gain : {5.f, 0.f, -1.f, std::numeric_limits<float>::quiet_NaN()})
    {
        PassRig rig;
        rig.osc->level[0] = 1.f;
        rig.start();
        rig.noteOn(5, 60);
        rig.render();
        rig.requestFade(0, true, 4, gain);
        rig.render();
        EXPECT_NEAR(rig.out(0)[0], 1.f, 1e-6f) << gain;
    }
}

TEST(VoiceRenderPass, ASubBlockWithoutSamplesClearsTheFade)
{
    PassRig rig;
    rig.start();
    rig.noteOn(5, 60);
    rig.requestFade(0, true, 4, 0.5f);
    C::VoiceEntry* entry = rig.circuit->getVoiceEntry(0);
    int32_t start = 0;
    int32_t none = 0;
    rig.circuit->processVoiceFade(*entry, entry->globals.get(), &start, &none, entry->moduleRecord.get(), 2);
    EXPECT_EQ(rig.h(0).fadePending, 0);
    EXPECT_EQ(rig.h(0).fadeBlockCount, 1);
    EXPECT_EQ(rig.h(0).fadeGain, 1.f);
}

TEST(VoiceRenderPass, TheLastVoicePublishesItsModulationToTheEngine)
{
    PassRig rig;
    rig.start();
    rig.noteOn(5, 60); // voice 0
    rig.noteOn(5, 62); // voice 1, the last assigned
    rig.render();
    const int32_t row = rig.row();
    ASSERT_GT(row, 0);
    // the buffers come from the last assigned voice alone
    for (int32_t q = 0; q < 16; ++q)
        EXPECT_EQ(rig.engine.signalRow(row)[q], 1.f) << q;
    // the current values from every voice lane 0 rendered, the last one (voice 3) staying
    EXPECT_EQ(rig.engine.globals.modValues[row], 3.f);
    // each voice keeps its own value of the voice-level sources
    EXPECT_EQ(rig.circuit->getVoiceGlobalData(0)->modValues[row], 0.f);
    EXPECT_EQ(rig.circuit->getVoiceGlobalData(2)->modValues[row], 2.f);
}

TEST(VoiceRenderPass, RefreshKeepsTheVoiceLevelValuesAndTakesTheRest)
{
    PassRig rig;
    rig.engage();
    auto* voice = static_cast<ManagedGlobalData*>(rig.circuit->getVoiceGlobalData(1));
    voice->modValues[10] = 3.f;
    voice->modValues[20] = 4.f;
    rig.engine.globals.modValues[10] = 9.f;
    rig.engine.globals.modValues[20] = 9.f;
    rig.engine.globals.tempo = 90.0;
    rig.engine.channel(0)[7] = 0.125f;
    voice->refreshFrom(rig.engine.globals, 5, 15);
    EXPECT_EQ(voice->modValues[10], 3.f);
    EXPECT_EQ(voice->modValues[20], 9.f);
    EXPECT_EQ(voice->tempo, 90.0);
    EXPECT_EQ(voice->channel(0)[7], 0.125f);
    EXPECT_NE(voice->busScratch, rig.engine.globals.busScratch);
    // ranges beyond the 128 values are cut, not followed
    rig.engine.globals.modValues[127] = 9.f;
    voice->modValues[127] = 5.f;
    voice->refreshFrom(rig.engine.globals, -50, 500);
    EXPECT_EQ(voice->modValues[10], 3.f);
    EXPECT_EQ(voice->modValues[127], 5.f);
}

// The record's refresh copies the engine's record around the values it keeps: every byte it
// leaves is the byte the old road left (the kept values saved, the whole record copied, the kept
// values put back), for kept ranges empty, overlapping, at either end and beyond the 128 values.
TEST(VoiceRenderPass, RecordRefreshLeavesWhatACopyAndPutBackLeft)
{
    struct Case
    {
        int32_t below, first, last;
    };
    const Case cases[] = {{0, 0, -1},    {0, 5, 15},    {5, 0, 15},     {3, 2, 1},    {0, 0, 127},
                          {0, 127, 127}, {128, 0, -1},  {-7, -50, 500}, {10, 10, 10}, {4, 60, 200},
                          {1, 1, 0},     {0, 126, 126}, {127, 0, 0},    {64, 32, 96}};
    constexpr int32_t kValues = 128;
    for (const Case& k : cases)
    {
        globalData engine{};
        engine.tempo = 97.0;
        engine.lastVoice = 3;
        engine.modSignalCount = 4;
        engine.activeSignals[0] = 0x1234;
        engine.activeSignals[1] = 0x5678;
        engine.moduleCount = 11;
        engine.channelState[15] = 6;
        for (int32_t i = 0; i < kValues; ++i)
            engine.modValues[i] = static_cast<float>(i);
        ManagedGlobalData voice(engine, 2);
        for (int32_t i = 0; i < kValues; ++i)
            voice.modValues[i] = -1.f - static_cast<float>(i);
        voice.tempo = 60.0;
        voice.moduleCount = 2;

        // the old road: keep, copy everything, point to the own buffers, put back
        const int32_t below = std::clamp(k.below, 0, kValues);
        const int32_t first = std::clamp(k.first, below, kValues);
        const int32_t after = std::max(std::min(k.last, kValues - 1) + 1, first);
        globalData expected{};
        std::memcpy(static_cast<void*>(&expected), &engine, sizeof(globalData));
        expected.busScratch = voice.busScratch;
        expected.modSignals = voice.modSignals;
        expected.gateFlags = voice.gateFlags;
        for (int32_t i = 0; i < kValues; ++i)
            if (i < below || (i >= first && i < after)) expected.modValues[i] = voice.modValues[i];

        voice.refreshRecord(engine, k.below, k.first, k.last);
        const globalData& found = voice;
        EXPECT_EQ(std::memcmp(&found, &expected, sizeof(globalData)), 0)
            << "kept below " << k.below << " and " << k.first << " .. " << k.last;
        for (int32_t i = 0; i < kValues; ++i)
            ASSERT_EQ(found.modValues[i], expected.modValues[i])
                << "value " << i << ", kept below " << k.below << " and " << k.first << " .. " << k.last;
    }
}

// Both roads of the refresh: what refreshRecord takes of the record, and of the buffers what the
// masks name, from the engine as it stands at each refresh. One record follows the engine through
// steps that keep what the refresh before copied and steps that move the engine's buffers, its row
// count, the values kept or the masks.
class VoiceRefreshRoad : public ::testing::TestWithParam<bool>
{
  protected:
    void SetUp() override { HB_SystemInfo::allowVexRoad(GetParam()); }
    void TearDown() override { HB_SystemInfo::allowVexRoad(true); }
};

TEST_P(VoiceRefreshRoad, TakesTheEngineAsItStandsAtEachRefresh)
{
    constexpr int32_t kBuffers = 6;
    constexpr int32_t kSignals = 10;
    constexpr int32_t kValues = 128;
    // two sets of engine buffers; each value names its set and place
    struct Buffers
    {
        std::vector<float> channels;
        std::vector<float> rows;
        std::vector<int32_t> gates;
    };
    const auto buffersOf = [](int32_t set)
    {
        Buffers b{std::vector<float>(kBuffers * 64), std::vector<float>(kSignals * 16),
                  std::vector<int32_t>(kSignals)};
        for (size_t i = 0; i < b.channels.size(); ++i)
            b.channels[i] = static_cast<float>(set * 10000 + static_cast<int32_t>(i));
        for (size_t i = 0; i < b.rows.size(); ++i)
            b.rows[i] = static_cast<float>(set * 10000 + 5000 + static_cast<int32_t>(i));
        for (size_t i = 0; i < b.gates.size(); ++i)
            b.gates[i] = set * 100 + static_cast<int32_t>(i);
        return b;
    };
    Buffers sets[2] = {buffersOf(1), buffersOf(2)};
    globalData engine{};
    const auto point = [&](int32_t channels, int32_t rows, int32_t gates, int32_t count)
    {
        engine.busScratch = sets[channels].channels.data();
        engine.modSignals = reinterpret_cast<HB_ModSignalRecord*>(sets[rows].rows.data());
        engine.gateFlags = sets[gates].gates.data();
        engine.modSignalCount = count;
    };
    point(0, 0, 0, kSignals);
    ManagedGlobalData voice(engine, kBuffers);

    struct Step
    {
        int32_t channels, rows, gates, count; // the engine's buffer sets and row count
        int32_t below, first, last;           // the values kept
        uint64_t mask, rewritten;
    };
    constexpr uint64_t kAll = ~uint64_t{0};
    const Step steps[] = {
        {0, 0, 0, kSignals, 0, 0, -1, kAll, 0},     {0, 0, 0, kSignals, 0, 0, -1, kAll, 0},
        {1, 0, 0, kSignals, 0, 0, -1, kAll, 0},     {1, 1, 0, kSignals, 0, 0, -1, kAll, 0},
        {1, 1, 1, kSignals, 0, 0, -1, kAll, 0},     {1, 1, 1, 6, 0, 0, -1, kAll, 0},
        {1, 1, 1, kSignals, 3, 5, 8, kAll, 0},      {1, 1, 1, kSignals, 0, 40, 127, kAll, 0},
        {1, 1, 1, kSignals, 0, 0, -1, 0x25, 0x1E},  {1, 1, 1, kSignals, 0, 0, -1, 0x25, 0x1E},
        {0, 0, 0, kSignals, 0, 0, -1, 0x12, 0x201}, {0, 0, 0, kSignals, 128, 0, -1, kAll, kAll >> 1}};
    int32_t n = 0;
    for (const Step& k : steps)
    {
        SCOPED_TRACE(testing::Message() << "step " << n);
        point(k.channels, k.rows, k.gates, k.count);
        engine.tempo = 90.0 + n;
        for (int32_t i = 0; i < kValues; ++i)
            engine.modValues[i] = static_cast<float>(n * 1000 + i);
        for (int32_t c = 0; c < kBuffers; ++c)
            std::fill_n(voice.channel(c), 64, -1.f);
        for (int32_t r = 0; r < kSignals; ++r)
        {
            std::fill_n(voice.modSignals[r], 16, -1.f);
            voice.gateFlags[r] = -1;
        }
        for (int32_t i = 0; i < kValues; ++i)
            voice.modValues[i] = -1.f - static_cast<float>(i);
        voice.refreshFrom(engine, k.first, k.last, k.mask, k.below, {k.rewritten, 0});
        ++n;

        EXPECT_EQ(voice.tempo, engine.tempo);
        EXPECT_EQ(voice.modSignalCount, k.count);
        const int32_t below = std::clamp(k.below, 0, kValues);
        const int32_t first = std::clamp(k.first, below, kValues);
        const int32_t after = std::max(std::min(k.last, kValues - 1) + 1, first);
        for (int32_t i = 0; i < kValues; ++i)
        {
            const bool kept = i < below || (i >= first && i < after);
            ASSERT_EQ(voice.modValues[i], kept ? -1.f - static_cast<float>(i) : engine.modValues[i])
                << "value " << i;
        }
        for (int32_t c = 0; c < kBuffers; ++c)
            for (int32_t i = 0; i < 64; ++i)
                ASSERT_EQ(voice.channel(c)[i],
                          ((k.mask >> c) & 1u) != 0 ? engine.busScratch[c * 64 + i] : -1.f)
                    << "channel " << c;
        for (int32_t r = 0; r < kSignals; ++r)
        {
            const bool taken = r < k.count && ((k.rewritten >> r) & 1u) == 0;
            for (int32_t q = 0; q < 16; ++q)
                ASSERT_EQ(voice.modSignals[r][q], taken ? engine.modSignals[r][q] : -1.f) << "row " << r;
            EXPECT_EQ(voice.gateFlags[r], r < k.count ? engine.gateFlags[r] : -1) << "gate flag " << r;
        }
    }
}

// A row the render before left unwritten (noteRowsLeft) is left as it stands only by the next
// refresh, at the ticks the render named, while the engine's watched rows have not changed (their
// count stands), the row is watched and lies within the rows, and the engine's rows are the same
// record; the rows left go into standingRows only after a render that ended on the last quarter.
TEST_P(VoiceRefreshRoad, LeavesTheRowsThatStoodWhileNothingMoved)
{
    constexpr int32_t kSignals = 10;
    std::vector<float> rows[2] = {std::vector<float>(kSignals * 16), std::vector<float>(kSignals * 16)};
    globalData engine{};
    engine.modSignals = reinterpret_cast<HB_ModSignalRecord*>(rows[0].data());
    engine.modSignalCount = kSignals;
    ManagedGlobalData voice(engine, 2);
    struct Step
    {
        const char* what;
        bool noted;            // noteRowsLeft(left, noteFor, quarter) before the refresh
        uint64_t left;         //
        uint64_t noteFor;      //
        int32_t quarter;       //
        uint64_t ticks;        // the engine's totalTicks at the refresh
        uint64_t watched;      // what the watch says
        uint64_t changes;      //
        int32_t record;        // the engine's rows: 0 or 1
        uint64_t expectedLeft; // rows the refresh leaves
    };
    constexpr uint64_t kHigh = uint64_t{1} << 63;
    const Step steps[] = {
        {"the first refresh", false, 0, 0, 15, 4, 0x0E, 1, 0, 0},
        {"the rows that stood", true, 0x06, 8, 15, 8, 0x0E, 1, 0, 0x06},
        {"another sub-block came between", true, 0x06, 12, 15, 13, 0x0E, 1, 0, 0},
        {"a watched row changed", true, 0x06, 17, 15, 17, 0x0E, 2, 0, 0},
        {"only watched rows", true, 0x06, 21, 15, 21, 0x04, 2, 0, 0x04},
        {"a render that ended early", true, 0x06, 25, 7, 25, 0x0E, 2, 0, 0x06},
        {"rows beyond the record and bit 63", true, kHigh | (uint64_t{1} << 12) | 0x02, 29, 15, 29,
         ~uint64_t{0}, 2, 0, 0x02},
        {"another record of rows", true, 0x02, 33, 15, 33, 0x0E, 2, 1, 0},
        {"the rows that stood again", true, 0x06, 37, 15, 37, 0x0E, 2, 1, 0x06},
        {"nothing noted", false, 0, 0, 15, 41, 0x0E, 2, 1, 0},
    };
    int32_t n = 0;
    for (const Step& k : steps)
    {
        SCOPED_TRACE(k.what);
        engine.modSignals = reinterpret_cast<HB_ModSignalRecord*>(rows[k.record].data());
        engine.totalTicks = k.ticks;
        for (size_t i = 0; i < rows[k.record].size(); ++i)
            rows[k.record][i] = static_cast<float>(n * 1000 + static_cast<int32_t>(i));
        for (int32_t r = 0; r < kSignals; ++r)
            std::fill_n(voice.modSignals[r], 16, -1.f);
        if (k.noted) voice.noteRowsLeft(k.left, k.noteFor, k.quarter);
        voice.refreshFrom(engine, 0, -1, ~uint64_t{0}, 0, {0, 0, k.watched, k.changes});
        ++n;
        for (int32_t r = 0; r < kSignals; ++r)
        {
            const bool left = ((k.expectedLeft >> r) & 1u) != 0;
            for (int32_t q = 0; q < 16; ++q)
                ASSERT_EQ(voice.modSignals[r][q], left ? -1.f : engine.modSignals[r][q]) << "row " << r;
        }
        EXPECT_EQ(voice.standingRows, k.quarter == 15 ? k.expectedLeft : 0);
        EXPECT_EQ(voice.idleRows, globalData::kNoGraphRows);
        EXPECT_EQ(voice.getLeftRows(), 0u) << "a refresh takes what was noted";
    }
    // a voice that took engine rows since it noted them (a finished voice kept) leaves nothing
    engine.totalTicks = 45;
    voice.noteRowsLeft(0x06, 45, 15);
    voice.refreshRecord(engine, 0, 0, -1);
    std::fill_n(voice.modSignals[1], 16, -1.f);
    voice.refreshFrom(engine, 0, -1, ~uint64_t{0}, 0, {0, 0, 0x0E, 2});
    EXPECT_EQ(voice.modSignals[1][0], engine.modSignals[1][0]);
}

// The watch's count moves when rows voices left join it at a look, when a copy into the engine's
// rows writes a watched row that the copying voice did not leave (the watch then starts again), when
// a writer says the rows moved and at a reset, and stands otherwise.
TEST(VoiceRenderPass, TheRowWatchCountsEveryWayTheWatchedRowsMayMove)
{
    EngineRowWatch watch;
    enum class Step
    {
        kLeft,    // noteLeft(rows)
        kLook,    // look()
        kWritten, // noteWritten(rows, left)
        kMoved,   // moved()
        kReset,   // reset()
    };
    struct Case
    {
        const char* what;
        Step step;
        uint64_t rows, left;
        bool moves;
        uint64_t watched; // after the step
    };
    const Case cases[] = {
        {"a look with nothing left", Step::kLook, 0, 0, false, 0},
        {"rows left", Step::kLeft, 0x16, 0, false, 0},
        {"which join at the look", Step::kLook, 0, 0, true, 0x16},
        {"rows left again", Step::kLeft, 0x06, 0, false, 0x16},
        {"a look that adds none", Step::kLook, 0, 0, false, 0x16},
        {"a row not watched written", Step::kWritten, 0x09, 0, false, 0x16},
        {"watched rows written that the voice left", Step::kWritten, 0x06, 0x06, false, 0x16},
        {"a watched row it did not leave", Step::kWritten, 0x06, 0x02, true, 0},
        {"the rows left after it", Step::kLeft, 0x06, 0, false, 0},
        {"join at the next look", Step::kLook, 0, 0, true, 0x06},
        {"a writer says so", Step::kMoved, 0, 0, true, 0x06},
        {"rows left before a reset", Step::kLeft, 0x30, 0, false, 0x06},
        {"the reset", Step::kReset, 0, 0, true, 0},
        {"a look after it finds none", Step::kLook, 0, 0, false, 0},
    };
    uint64_t changes = watch.getChanges();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        switch (c.step)
        {
        case Step::kLeft:
            watch.noteLeft(c.rows);
            break;
        case Step::kLook:
            watch.look();
            break;
        case Step::kWritten:
            watch.noteWritten(c.rows, c.left);
            break;
        case Step::kMoved:
            watch.moved();
            break;
        case Step::kReset:
            watch.reset();
            break;
        }
        EXPECT_EQ(watch.getChanges() != changes, c.moves);
        EXPECT_EQ(watch.getWatched(), c.watched);
        changes = watch.getChanges();
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, VoiceRefreshRoad, ::testing::Values(false, true));

// The refresh takes of the engine's channel buffers those its mask names (bit 63: every buffer
// from 63 on) and leaves the others as they are, in runs of any length and place.
TEST(VoiceRenderPass, RefreshTakesTheChannelsItsMaskNames)
{
    struct Case
    {
        uint64_t mask;
        int32_t buffers;
    };
    const Case cases[] = {{0, 10},
                          {1, 10},
                          {0xB, 10},
                          {0x3F0, 10},
                          {~uint64_t{0}, 10},
                          {0xF000, 10}, // past the buffers
                          {uint64_t{1} << 63, 70},
                          {uint64_t{3} << 62, 70},
                          {0x5555555555555555, 66},
                          {~uint64_t{0}, 64},
                          {~uint64_t{0} >> 1, 70},
                          {0x8000000000000001, 64}};
    // one refresh of a record that holds -1 everywhere with the mask
    const auto check = [](ManagedGlobalData& voice, const globalData& engine, uint64_t mask, int32_t buffers)
    {
        for (int32_t c = 0; c < buffers; ++c)
            std::fill_n(voice.channel(c), 64, -1.f);
        voice.refreshFrom(engine, 0, -1, mask);
        for (int32_t c = 0; c < buffers; ++c)
        {
            const bool wanted = ((mask >> std::min(c, 63)) & 1u) != 0;
            for (int32_t i = 0; i < 64; ++i)
                ASSERT_EQ(voice.channel(c)[i], wanted ? static_cast<float>(c) : -1.f)
                    << std::hex << mask << std::dec << " of " << buffers << ", channel " << c;
        }
    };
    const auto engineOf = [](std::vector<float>& channels, int32_t buffers)
    {
        channels.assign(static_cast<size_t>(buffers) * 64, 0.f);
        for (int32_t c = 0; c < buffers; ++c)
            std::fill_n(channels.data() + c * 64, 64, static_cast<float>(c));
        globalData engine{};
        engine.busScratch = channels.data();
        return engine;
    };
    for (const Case& k : cases)
    {
        std::vector<float> engineChannels;
        const globalData engine = engineOf(engineChannels, k.buffers);
        ManagedGlobalData voice(engine, k.buffers);
        check(voice, engine, k.mask, k.buffers);
    }
    // one record through every mask in turn, each twice: a refresh copies what its own mask names,
    // whichever masks the refreshes before it had
    std::vector<float> engineChannels;
    const globalData engine = engineOf(engineChannels, 70);
    ManagedGlobalData voice(engine, 70);
    for (const Case& k : cases)
        for (int32_t twice = 0; twice < 2; ++twice)
            check(voice, engine, k.mask, 70);
}

namespace
{

// A test module that says what it reads: its channels from its record's first channel on.
class DeclaringModule : public TestVoiceModule
{
  public:
    using TestVoiceModule::TestVoiceModule;
    uint64_t getChannelsRead(const circuitModule&, uint64_t firsts) override
    {
        return spreadChannels(firsts, getNumChannels());
    }
};

// A test module that reads and writes no channel, as a modulator, on a record of two channels: only
// a switch fade of its record would mix the record's input pair into its output pair.
class SilentPairModule : public TestVoiceModule
{
  public:
    SilentPairModule(HB_AudioMan* owner, const char* name) : TestVoiceModule(owner, name, 0, 0, 2) {}
    uint64_t getChannelsRead(const circuitModule&, uint64_t) override { return 0; }
};

// A mixer that reads the given channels of every voice (every channel when it does not say).
class ReadingMixer : public HB_ABufferedVoiceMixer
{
  public:
    explicit ReadingMixer(std::optional<uint64_t> channels) : channels(channels) {}
    void setVoiceStateProvider(HB_BufferedVoiceCircuitStateProvider*) override {}
    uint64_t getVoiceChannelsRead() const override
    {
        return channels ? *channels : HB_ABufferedVoiceMixer::getVoiceChannelsRead();
    }
    std::optional<uint64_t> channels;
};

// A test module that does not say what it reads, and adds channel 5 (a side chain of its own)
// into its first channel.
class SideReadingModule : public TestVoiceModule
{
  public:
    using TestVoiceModule::TestVoiceModule;
    void process(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept override
    {
        TestVoiceModule::process(start, count, record, g);
        for (int32_t i = *start * 16; i < (*start + *count) * 16; ++i)
            g->busScratch[i] += g->busScratch[5 * 64 + i];
    }
};

} // namespace

// The refresh copies only the channels that the voice's modules and the mixer may read; a
// module or mixer that does not say counts as reading all, so a channel it reads before writing
// still comes from the engine's record each block. Voice 0 renders two blocks over a marker in
// its channel `probe`, the engine's channel holding 0.25; the module adds 0.5 to its own channels.
// A switch fade of a record reads its input and output pairs, but only where its output pair is
// read after it (by the mixer, or by a fade whose own output is): records `fades` run after the
// module, each reading no channel itself, with its input and output pairs at the first channels
// given; the first `nested` of them in a circuit of two channels of its own, which the voice's
// circuit runs first.
TEST(VoiceRenderPass, TheRefreshTakesEveryChannelThatMayBeRead)
{
    constexpr float kMarker = -1.f;
    constexpr float kEngine = 0.25f;
    constexpr float kLevel = 0.5f;
    struct Fade
    {
        int32_t input;
        int32_t output;
    };
    struct Case
    {
        const char* what;
        bool declares;                 // the module says what it reads; else it reads channel 5 too
        int32_t channels;              // the module's, from channel 0
        std::optional<uint64_t> mixed; // what the mixer reads; none: it does not say
        int32_t probe;
        bool refreshed;
        std::vector<Fade> fades;
        size_t nested = 0;
    };
    const Case cases[] = {
        {"a module that does not say reads channel 5 first", false, 2, 0x3, 5, true, {}},
        {"a declared channel that the module reads first", true, 2, 0x3, 1, true, {}},
        {"a channel that nothing reads", true, 2, 0x3, 5, false, {}},
        {"a channel that the mixer reads", true, 2, 0x23, 5, true, {}},
        {"a mixer that does not say", true, 2, std::nullopt, 5, true, {}},
        {"the output of a fade that nothing reads", true, 2, 0x3, 7, false, {{4, 6}}},
        {"the input of a fade that nothing reads", true, 2, 0x3, 5, false, {{4, 6}}},
        {"the input of a fade whose output the mixer reads", true, 2, 0x43, 5, true, {{4, 6}}},
        {"the input of a fade into the mixed channels", true, 2, 0x3, 3, true, {{2, 0}}},
        {"the input of a fade whose output a later fade takes in", true, 2, 0x3, 5, true, {{4, 6}, {6, 0}}},
        {"the input of a fade only an unread fade takes in", true, 2, 0x3, 5, false, {{4, 6}, {6, 2}}},
        {"a nested fade whose output a later fade takes in", true, 2, 0x3, 5, true, {{4, 6}, {6, 0}}, 1},
        {"a nested fade that nothing reads", true, 2, 0x3, 5, false, {{4, 6}, {6, 2}}, 1},
    };
    for (const Case& k : cases)
    {
        ReadingMixer mixer(k.mixed); // outlives the circuit
        VoiceRig rig(4, 8);
        rig.addLogic();
        TestVoiceModule* module = nullptr;
        if (k.declares)
            module = new DeclaringModule(&rig.engine, "Osc1: Osc", 0, 0, k.channels);
        else
            module = new SideReadingModule(&rig.engine, "Osc1: Osc", 0, 0, k.channels);
        rig.circuit->add(module);
        module->setHost(rig.engine.getHost());
        module->level[0] = kLevel;
        HB_CircuitObject* inner =
            k.nested > 0 ? new HB_CircuitObject(&rig.engine, "Sub: Sub", 2, 0) : nullptr;
        if (inner) rig.circuit->add(inner);
        std::vector<std::string> fadeNames;
        for (size_t f = 0; f < k.fades.size(); ++f)
        {
            fadeNames.push_back("Mod" + std::to_string(f + 1) + ": Mod");
            auto* fader = new SilentPairModule(&rig.engine, fadeNames.back().c_str());
            (f < k.nested ? inner : rig.circuit)->add(fader);
            fader->setHost(rig.engine.getHost());
        }
        rig.circuit->setVoiceMixer(&mixer);
        rig.engage();
        for (size_t f = 0; f < k.fades.size(); ++f)
        {
            HB_CircuitObject* owner = f < k.nested ? inner : rig.circuit;
            ASSERT_TRUE(
                owner->setChannelOffsets(fadeNames[f].c_str(), k.fades[f].input, 0, k.fades[f].output));
        }
        rig.circuit->activate(); // the channels read follow the offsets just set
        rig.noteOn(5, 60); // voice 0
        std::fill_n(rig.voiceChannel(0, k.probe), 64, kMarker);
        globalData& g = rig.engine.globals;
        for (int32_t block = 0; block < 2; ++block)
        {
            std::fill_n(g.busScratch, rig.engine.channelBuffers.size(), 0.f);
            std::fill_n(g.busScratch + k.probe * 64, 64, kEngine);
            int32_t start = 0;
            int32_t count = 4;
            rig.circuit->getProcessFunction(&g)(&start, &count, &rig.record, &g);
            g.totalTicks += 4;
        }
        const float added = k.probe < k.channels ? kLevel : 0.f;
        const float expected = k.refreshed ? kEngine + added : kMarker + 2.f * added;
        for (int32_t i = 0; i < 64; ++i)
            ASSERT_EQ(rig.voiceChannel(0, k.probe)[i], expected) << k.what << ", sample " << i;
        rig.circuit->setVoiceMixer(nullptr);
    }
}

// The channels a module finds holding +0 only after its render, which it tells the circuit: the
// circuit hands them to its mixer for that sub-block only, only from the module that ends the run
// list, not through a steal or choke fade, which writes the channels again afterwards, and not
// after the record takes other channels.
class PlusZeroTeller : public TestVoiceModule
{
  public:
    PlusZeroTeller(HB_AudioMan* owner, HB_AbstractBufferedVoiceCircuit* circuit)
        : TestVoiceModule(owner, "Amp1: Amp", 0, 0, circuit->getChannels()), mCircuit(circuit)
    {
    }
    void process(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept override
    {
        TestVoiceModule::process(start, count, record, g);
        uint64_t channels = 0;
        for (int32_t c = 0; c < getNumChannels(); ++c)
        {
            bool plusZero = true;
            for (int32_t i = *start * 16; i < (*start + *count) * 16; ++i)
                plusZero = plusZero && std::bit_cast<uint32_t>(g->busScratch[c * 64 + i]) == 0u;
            if (plusZero) channels |= uint64_t{1} << c;
        }
        mCircuit->notePlusZeroChannels(*record, *g, *start, *count, channels);
    }

  private:
    HB_AbstractBufferedVoiceCircuit* mCircuit;
};

struct PlusZeroCase
{
    const char* name;
    bool tellerLast;   // else a module writing sound follows it
    float oldLevel;    // the sounding note's level (0: silent)
    int32_t fade;      // 0 none, 1 a steal, 2 a choke
    uint64_t expected; // the channels handed for the sub-block
};

void PrintTo(const PlusZeroCase& c, std::ostream* out)
{
    *out << c.name;
}

class VoiceRenderPassPlusZero : public ::testing::TestWithParam<PlusZeroCase>
{
};

TEST_P(VoiceRenderPassPlusZero, OnlyChannelsHoldingPlusZeroAreHanded)
{
    const PlusZeroCase& c = GetParam();
    PassRig rig;
    TestVoiceModule* after = nullptr;
    auto* teller = new PlusZeroTeller(&rig.engine, rig.circuit);
    rig.circuit->add(teller);
    teller->setHost(rig.engine.getHost());
    if (!c.tellerLast)
    {
        after = rig.addModule("Osc2: Osc");
        after->level[0] = 0.25f;
    }
    rig.osc->level[0] = c.oldLevel;
    rig.osc->restartLevel = 0.f; // the new note of a steal is silent
    rig.start();
    rig.noteOn(5, 60);
    rig.render();
    if (c.fade != 0) rig.requestFade(0, c.fade == 1, 1);
    rig.render();
    uint64_t handed[4] = {};
    const uint64_t ticks = rig.engine.globals.totalTicks - 4;
    ASSERT_TRUE(rig.circuit->getPlusZeroChannels(4, ticks, 0, 4, handed));
    EXPECT_EQ(handed[0], c.expected);
    for (int32_t ch = 0; ch < 2; ++ch)
    {
        if (((handed[0] >> ch) & 1u) == 0) continue;
        for (int32_t i = 0; i < 64; ++i)
            ASSERT_EQ(std::bit_cast<uint32_t>(rig.out(0, ch)[i]), 0u) << ch << " " << i;
    }
    // another sub-block, or one not rendered, knows nothing
    EXPECT_FALSE(rig.circuit->getPlusZeroChannels(4, ticks + 4, 0, 4, handed));
    EXPECT_FALSE(rig.circuit->getPlusZeroChannels(4, ticks, 0, 3, handed));
    // nor once the record takes the engine's channels (as a voice kept without a render does)
    static_cast<ManagedGlobalData*>(rig.circuit->getVoiceOutputs(0))->takeChannels(rig.engine.globals, false);
    ASSERT_TRUE(rig.circuit->getPlusZeroChannels(4, ticks, 0, 4, handed));
    EXPECT_EQ(handed[0], 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, VoiceRenderPassPlusZero,
                         ::testing::Values(PlusZeroCase{"silent, told last", true, 0.f, 0, 3},
                                           PlusZeroCase{"sounding", true, 0.5f, 0, 0},
                                           PlusZeroCase{"silent, a module after it", false, 0.f, 0, 0},
                                           PlusZeroCase{"a steal into a silent note", true, 0.5f, 1, 0},
                                           PlusZeroCase{"a choke of a silent note", true, 0.f, 2, 0}),
                         [](const auto& info) { return std::to_string(info.index); });

// A voice whose channels its last module left holding +0 takes again only the engine's channels
// that hold anything but +0: after two silent sub-blocks over the engine's +0, the third finds
// the engine's channel holding the case's samples, which the voice's channel holds (plus the
// modules' silent levels) afterwards, bit for bit.
TEST(VoiceRenderPass, AVoiceHoldingPlusZeroTakesTheEnginesChannelsThatHoldMore)
{
    const struct
    {
        const char* what;
        int32_t channel;
        float value; // in the engine's channel
        int32_t at;  // the one sample that holds it, or -1: all of them
    } cases[] = {
        {"+0 all over", 1, 0.f, -1}, {"-0 all over", 1, -0.f, -1},       {"a level", 0, 0.25f, -1},
        {"one sample", 1, 0.5f, 63}, {"one negative zero", 0, -0.f, 17},
    };
    for (const auto& k : cases)
    {
        PassRig rig;
        auto* teller = new PlusZeroTeller(&rig.engine, rig.circuit);
        rig.circuit->add(teller);
        teller->setHost(rig.engine.getHost());
        rig.osc->level[0] = 0.f;
        rig.start();
        rig.noteOn(5, 60);
        rig.render();
        rig.render();
        globalData& g = rig.engine.globals;
        std::fill_n(g.busScratch, rig.engine.channelBuffers.size(), 0.f);
        float* engine = g.busScratch + k.channel * 64;
        if (k.at < 0)
            std::fill_n(engine, 64, k.value);
        else
            engine[k.at] = k.value;
        std::vector<float> expected(engine, engine + 64);
        for (float& x : expected)
            x = x + 0.f + 0.f; // the oscillator's and the teller's levels
        int32_t start = 0;
        int32_t count = 4;
        rig.circuit->getProcessFunction (&g)(&start, &count, &rig.record, &g);
        for (int32_t i = 0; i < 64; ++i)
            ASSERT_EQ(std::bit_cast<uint32_t>(rig.out(0, k.channel)[i]),
                      std::bit_cast<uint32_t>(expected[static_cast<size_t>(i)]))
                << k.what << ", sample " << i;
    }
}

TEST(VoiceRenderPass, StatusBytesAndTheVoiceRecord)
{
    PassRig rig;
    rig.start();
    rig.noteOn(5, 60);
    rig.render();
    const HB_VoiceStatus held = rig.circuit->getVoiceState(0);
    EXPECT_EQ(held.voiceListSize, 4);
    EXPECT_EQ(held.groupVoices, 1);
    EXPECT_EQ(held.groupTag, 0);
    EXPECT_EQ(held.indexInGroup, 0);
    EXPECT_EQ(held.heldTag, 5);
    EXPECT_EQ(rig.circuit->getVoiceState(2).groupTag, 2);

    C::VoiceEntry* entry = rig.circuit->getVoiceEntry(2);
    EXPECT_EQ(entry->moduleRecord->voice, 2);
    EXPECT_EQ(entry->moduleRecord->voiceOffset, rig.circuit->getVoiceDataStride() * 2 / 4);
    EXPECT_EQ(entry->moduleRecord->voiceState, reinterpret_cast<uint64_t>(&entry->status));
    EXPECT_EQ(rig.circuit->getVoiceEntry(0)->moduleRecord->displayFlag, 1);
    // each voice runs the modules on its own voice data
    EXPECT_EQ(static_cast<const uint8_t*>(rig.osc->voiceDataSeen[2]) -
                  static_cast<const uint8_t*>(rig.osc->voiceDataSeen[0]),
              rig.circuit->getVoiceDataStride() * 2);
}

TEST(VoiceRenderPass, FinishedVoicesDisplayOnlyWhileSettling)
{
    PassRig rig;
    rig.osc->finish.fill(true);
    rig.start();
    rig.render();
    EXPECT_EQ(rig.circuit->getVoiceEntry(1)->moduleRecord->displayFlag, 0);
}

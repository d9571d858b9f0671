// The modulation noise: seeding from the shared generator (also from several threads at once),
// reseeding after a rate change, the amplitude law and the control-rate output row.

#include "Modulation/ModNoise.h"

#include "Core/Log/HB_SystemInfo.h"
#include "Model/HB_VoiceGroupCall.h"
#include "ModuleTestSupport.h"
#include "Patch/HB_ModSourceName.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <thread>
#include <vector>
#include <xmmintrin.h>

namespace
{

uint32_t seedAfter(uint32_t seed)
{
    return seed * 461846541u + 0xBC4A8C1Du;
}

class ModNoiseTest : public ::testing::Test
{
  protected:
    ModNoiseTest()
    {
        noise = new ModNoise(&engine, "MNoise: ModNoise");
        engine.addModule(noise);
        engine.engageTree();
        engine.globals.sampleRate = 44100.f;
    }
    // One sub-block (count ticks) for the given voice state.
    void run(ModNoise::VoiceState& state, int32_t count = 4)
    {
        circuitModule record{};
        record.voiceData = &state;
        record.module = noise;
        int32_t start = 0;
        ModNoise::processVoice(&start, &count, &record, &engine.globals);
    }
    float* out() { return engine.signalRow(noise->getFirstModulationOutput()); }

    moduletest::TestEngine engine;
    ModNoise* noise = nullptr;
};

// The group calls on the VEX road and on the plain one, whose four-lane steps differ.
class ModNoiseRoadTest : public ModNoiseTest, public ::testing::WithParamInterface<bool>
{
  protected:
    void SetUp() override { HB_SystemInfo::allowVexRoad(GetParam()); }
    void TearDown() override { HB_SystemInfo::allowVexRoad(true); }
};

TEST_F(ModNoiseTest, AmplitudeGrowsWithTheRootOfTheRate)
{
    EXPECT_FLOAT_EQ(ModNoise::amplitudeFor(44100.f), 6.f);
    EXPECT_NEAR(ModNoise::amplitudeFor(88200.f), 8.485281f, 1e-5f);
    EXPECT_FLOAT_EQ(ModNoise::amplitudeFor(176400.f), 12.f);
}

TEST_F(ModNoiseTest, VoicesSeedFromConsecutiveSharedValues)
{
    ModNoise::VoiceState first{};
    ModNoise::VoiceState second{};
    run(first);
    run(second);
    EXPECT_EQ(first.initialised, 1);
    // the first block advanced the voice's own generator 16 times: compare the seeds instead
    ModNoise::VoiceState a{};
    ModNoise::VoiceState b{};
    run(a, 0);
    run(b, 0);
    EXPECT_EQ(b.noiseState, seedAfter(a.noiseState));
    EXPECT_NE(first.noiseState, second.noiseState);
}

TEST_F(ModNoiseTest, EmptyBlockOnlySeeds)
{
    ModNoise::VoiceState v{};
    const float before = out()[0] = 123.f;
    run(v, 0);
    EXPECT_EQ(v.initialised, 1);
    EXPECT_EQ(v.ic1eq, 0.f);
    EXPECT_EQ(out()[0], before);
    const uint32_t seeded = v.noiseState;
    run(v, 0);
    EXPECT_EQ(v.noiseState, seeded); // an initialised voice keeps its state
}

TEST_F(ModNoiseTest, OutputIsSmoothBoundedNoise)
{
    ModNoise::VoiceState v{};
    std::vector<float> values;
    for (int32_t block = 0; block < 200; ++block)
    {
        run(v);
        values.insert(values.end(), out(), out() + 16);
    }
    float largestStep = 0.f;
    float largest = 0.f;
    for (size_t i = 1; i < values.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(values[i]));
        largestStep = std::max(largestStep, std::fabs(values[i] - values[i - 1]));
        largest = std::max(largest, std::fabs(values[i]));
    }
    EXPECT_GT(largest, 0.f);
    EXPECT_LT(largest, 3.f);      // the input spans +-3 at 44.1 kHz
    EXPECT_LT(largestStep, 0.5f); // low-passed: no jumps of white noise
}

// A group call: six voices of several spans (one empty), each writes the bits its own call writes
// and leaves the state its own call leaves, block after block. Voices of the first voice's span
// run side by side, four, three or two of them; the others run by themselves.
TEST_P(ModNoiseRoadTest, AGroupsVoicesWriteWhatTheirOwnCallsWrite)
{
    constexpr int32_t kVoices = 6;
    const int32_t spanSets[][kVoices][2] = {{{0, 4}, {0, 4}, {1, 3}, {0, 4}, {0, 0}, {0, 4}},
                                            {{1, 3}, {1, 3}, {1, 3}, {0, 4}, {1, 3}, {3, 1}},
                                            {{3, 1}, {0, 0}, {3, 1}, {3, 1}, {2, 2}, {2, 2}},
                                            {{2, 2}, {2, 2}, {0, 4}, {1, 3}, {0, 0}, {3, 1}}};
    for (const auto& spans : spanSets)
    {
        SCOPED_TRACE(testing::Message() << "first span " << spans[0][0] << ", " << spans[0][1]);
        struct Voice
        {
            ModNoise::VoiceState state{};
            std::vector<float> rows;
            globalData g{};
            circuitModule record{};
        };
        std::array<Voice, kVoices> grouped, alone;
        const int32_t row = noise->getFirstModulationOutput();
        for (auto* set : {&grouped, &alone})
            for (Voice& v : *set)
            {
                v.rows.assign(static_cast<size_t>(engine.globals.modSignalCount) * 16, 0.f);
                v.g = engine.globals;
                v.g.modSignals = reinterpret_cast<HB_ModSignalRecord*>(v.rows.data());
                v.record.voiceData = &v.state;
                v.record.module = noise;
            }
        for (int32_t k = 0; k < kVoices; ++k) // the same seeds for both
        {
            int32_t start = 0, count = 0;
            ModNoise::processVoice(&start, &count, &alone[k].record, &alone[k].g);
            grouped[k].state = alone[k].state;
        }
        for (int32_t block = 0; block < 20; ++block)
        {
            HB_VoiceGroupCall calls[kVoices];
            for (int32_t k = 0; k < kVoices; ++k)
            {
                calls[k] = {&grouped[k].record, &grouped[k].g, spans[k][0], spans[k][1]};
                int32_t start = spans[k][0], count = spans[k][1];
                ModNoise::processVoice(&start, &count, &alone[k].record, &alone[k].g);
            }
            ModNoise::processGroup(calls, kVoices);
            for (int32_t k = 0; k < kVoices; ++k)
            {
                for (int32_t q = 0; q < 16; ++q)
                    ASSERT_EQ(std::bit_cast<uint32_t>(grouped[k].rows[row * 16 + q]),
                              std::bit_cast<uint32_t>(alone[k].rows[row * 16 + q]))
                        << "voice " << k << ", block " << block << ", value " << q;
                ASSERT_EQ(std::memcmp(&grouped[k].state, &alone[k].state, sizeof(ModNoise::VoiceState)), 0)
                    << "voice " << k << ", block " << block;
            }
        }
    }
}

// Groups of two, three and four voices, one per lane, against each voice's own call at the edges
// of the arithmetic: filter states that overflow in float but not in double, a NaN, a subnormal,
// a -0, a zero coefficient and a huge amplitude (a huge rate) in the first and the last voice.
TEST_P(ModNoiseRoadTest, GroupsKeepEachVoicesOwnArithmeticAtTheEdges)
{
    struct Edge
    {
        const char* name;
        float ic1eq, ic2eq, a1, rate;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Edge edges[] = {
        {"plain", 0.f, 0.f, -1.f, 44100.f},        {"overflow", 3e38f, -3e38f, -1.f, 44100.f},
        {"nan", nan, 0.f, -1.f, 44100.f},          {"subnormal", 1e-42f, -1e-42f, -1.f, 44100.f},
        {"minus zero", -0.f, -0.f, -1.f, 44100.f}, {"zero a1", 0.5f, 0.f, 0.f, 44100.f},
        {"huge rate", 0.f, 0.f, -1.f, 1e30f}};
    struct Voice
    {
        ModNoise::VoiceState state{};
        std::vector<float> rows;
        globalData g{};
        circuitModule record{};
    };
    const int32_t row = noise->getFirstModulationOutput();
    for (int32_t size = 2; size <= 4; ++size)
        for (const Edge& edge : edges)
        {
            SCOPED_TRACE(testing::Message() << size << " voices, " << edge.name);
            std::array<Voice, 4> grouped, alone;
            for (auto* set : {&grouped, &alone})
                for (int32_t k = 0; k < size; ++k)
                {
                    Voice& v = (*set)[static_cast<size_t>(k)];
                    v.rows.assign(static_cast<size_t>(engine.globals.modSignalCount) * 16, 0.f);
                    v.g = engine.globals;
                    v.g.modSignals = reinterpret_cast<HB_ModSignalRecord*>(v.rows.data());
                    v.g.sampleRate = k == 0 || k == size - 1 ? edge.rate : 44100.f;
                    v.record.voiceData = &v.state;
                    v.record.module = noise;
                }
            for (int32_t k = 0; k < size; ++k) // the same seeds for both, the edge in the first and last
            {
                int32_t start = 0, count = 0;
                ModNoise::processVoice(&start, &count, &alone[k].record, &alone[k].g);
                if (k == 0 || k == size - 1)
                {
                    alone[k].state.ic1eq = edge.ic1eq;
                    alone[k].state.ic2eq = edge.ic2eq;
                    if (edge.a1 >= 0.f) alone[k].state.a1 = edge.a1;
                }
                grouped[k].state = alone[k].state;
            }
            for (int32_t block = 0; block < 3; ++block)
            {
                HB_VoiceGroupCall calls[4];
                for (int32_t k = 0; k < size; ++k)
                {
                    calls[k] = {&grouped[k].record, &grouped[k].g, 0, 4};
                    int32_t start = 0, count = 4;
                    ModNoise::processVoice(&start, &count, &alone[k].record, &alone[k].g);
                }
                ModNoise::processGroup(calls, size);
                for (int32_t k = 0; k < size; ++k)
                {
                    for (int32_t q = 0; q < 16; ++q)
                        ASSERT_EQ(std::bit_cast<uint32_t>(grouped[k].rows[row * 16 + q]),
                                  std::bit_cast<uint32_t>(alone[k].rows[row * 16 + q]))
                            << "voice " << k << ", block " << block << ", value " << q;
                    ASSERT_EQ(std::memcmp(&grouped[k].state, &alone[k].state, sizeof(ModNoise::VoiceState)),
                              0)
                        << "voice " << k << ", block " << block;
                }
            }
        }
}

// The filter's states step in float; they once stepped as float(2 double(x) - double(y)). One
// voice's call and a group of four, block after block, give the values and states of that form at
// several rates, from starting states at the edges the filter's own states can reach (a subnormal,
// -0, a NaN, large values whose doubles stay finite in float), with denormals flushed as the
// engine renders and kept as a bare call does.
TEST_P(ModNoiseRoadTest, StatesStepAsInTheirDoubleForm)
{
    struct Start
    {
        const char* name;
        float ic1eq, ic2eq, rate;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Start starts[] = {{"rest", 0.f, 0.f, 44100.f},
                            {"rest, 48 kHz", 0.f, 0.f, 48000.f},
                            {"8 kHz", 0.7f, -0.2f, 8000.f},
                            {"192 kHz", -1.f, 2.f, 192000.f},
                            {"subnormal", 1e-42f, -3e-41f, 44100.f},
                            {"minus zero", -0.f, -0.f, 96000.f},
                            {"nan", nan, 0.5f, 44100.f},
                            {"large", 8e37f, -8e37f, 44100.f},
                            {"huge rate", 1e9f, -1e9f, 1e30f}};
    // the former road: runLane with the double state updates
    const auto reference = [](ModNoise::VoiceState& v, float amplitude, float* out)
    {
        for (int32_t i = 0; i < 16; ++i)
        {
            v.noiseState = v.noiseState * 1664525u + 1013904223u;
            const float noise = std::bit_cast<float>((v.noiseState & 0x7FFFFFu) | 0x3F800000u);
            const float input = (noise - 1.5f) * amplitude;
            const float diff = input - v.ic2eq;
            const float band = v.a1 * v.ic1eq + v.a2 * diff;
            const float low = v.ic2eq + v.a2 * v.ic1eq + v.a3 * diff;
            v.ic1eq = static_cast<float>(2.0 * band - v.ic1eq);
            v.ic2eq = static_cast<float>(2.0 * low - v.ic2eq);
            out[i] = low;
        }
    };
    const uint32_t savedControl = _mm_getcsr();
    struct Restore
    {
        uint32_t control;
        ~Restore() { _mm_setcsr(control); }
    } restore{savedControl};
    const int32_t row = noise->getFirstModulationOutput();
    for (const bool flush : {false, true})
        for (const Start& start : starts)
        {
            SCOPED_TRACE(testing::Message() << start.name << (flush ? ", flushed" : ""));
            _mm_setcsr(flush ? savedControl | 0x8040 : savedControl & ~0x8040u);
            struct Voice
            {
                ModNoise::VoiceState state{}, expected{};
                std::vector<float> rows;
                globalData g{};
                circuitModule record{};
            };
            std::array<Voice, 5> voices; // the last alone, the others in a group
            for (Voice& v : voices)
            {
                v.rows.assign(static_cast<size_t>(engine.globals.modSignalCount) * 16, 0.f);
                v.g = engine.globals;
                v.g.modSignals = reinterpret_cast<HB_ModSignalRecord*>(v.rows.data());
                v.g.sampleRate = start.rate;
                v.record.voiceData = &v.state;
                v.record.module = noise;
                int32_t first = 0, count = 0;
                ModNoise::processVoice(&first, &count, &v.record, &v.g); // seeds
                v.state.ic1eq = start.ic1eq;
                v.state.ic2eq = start.ic2eq;
                v.expected = v.state;
            }
            for (int32_t block = 0; block < 40; ++block)
            {
                HB_VoiceGroupCall calls[4];
                for (int32_t k = 0; k < 4; ++k)
                    calls[k] = {&voices[static_cast<size_t>(k)].record, &voices[static_cast<size_t>(k)].g, 0,
                                4};
                ModNoise::processGroup(calls, 4);
                int32_t first = 0, count = 4;
                ModNoise::processVoice(&first, &count, &voices[4].record, &voices[4].g);
                for (size_t k = 0; k < voices.size(); ++k)
                {
                    Voice& v = voices[k];
                    float expected[16];
                    reference(v.expected, ModNoise::amplitudeFor(start.rate), expected);
                    for (int32_t q = 0; q < 16; ++q)
                        ASSERT_EQ(std::bit_cast<uint32_t>(v.rows[static_cast<size_t>(row * 16 + q)]),
                                  std::bit_cast<uint32_t>(expected[q]))
                            << "voice " << k << ", block " << block << ", value " << q;
                    ASSERT_EQ(std::memcmp(&v.state, &v.expected, sizeof(ModNoise::VoiceState)), 0)
                        << "voice " << k << ", block " << block;
                }
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Roads, ModNoiseRoadTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? "Vex" : "Plain"; });

TEST_F(ModNoiseTest, RateChangeReseedsEveryVoiceAndKeepsTheFilter)
{
    ModNoise::VoiceState* v = noise->getVoiceState(0);
    ASSERT_NE(v, nullptr);
    run(*v);
    const float ic2 = v->ic2eq;
    const uint32_t state = v->noiseState;
    noise->activate();
    EXPECT_EQ(v->initialised, 0);
    EXPECT_EQ(v->ic2eq, ic2);
    engine.globals.sampleRate = 88200.f;
    run(*v, 0);
    EXPECT_NE(v->noiseState, state);
    EXPECT_NEAR(v->g, std::tan(1256.6371f / 88200.f), 1e-7f);
}

TEST_F(ModNoiseTest, SeedsDrawnOnSeveralThreadsAreOneStepEach)
{
    constexpr int32_t kThreads = 4;
    constexpr int32_t kDraws = 1000;
    const uint32_t start = ModNoise::drawSeed();
    std::vector<std::vector<uint32_t>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&drawn, t]
            {
                for (int32_t i = 0; i < kDraws; ++i)
                    drawn[static_cast<size_t>(t)].push_back(ModNoise::drawSeed());
            });
    for (std::thread& t : threads)
        t.join();
    std::set<uint32_t> expected;
    uint32_t seed = start;
    for (int32_t i = 0; i < kThreads * kDraws; ++i)
        expected.insert(seed = seedAfter(seed));
    std::set<uint32_t> seen;
    for (const auto& list : drawn)
        seen.insert(list.begin(), list.end());
    EXPECT_EQ(seen, expected);
}

TEST_F(ModNoiseTest, LabelIsTheLongNameWithOneValue)
{
    HB_ModSourceName label{};
    noise->getModulationSourceLabel(0, &label);
    EXPECT_STREQ(label.label, "ModNoise");
    EXPECT_EQ(label.valueCount, 1);
    EXPECT_EQ(label.flags & 0x1u, 0u);
    EXPECT_EQ(noise->getDataSize(), 0);
}

} // namespace

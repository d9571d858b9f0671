// The modulation noise: seeding from the shared generator (also from several threads at once),
// reseeding after a rate change, the amplitude law and the control-rate output row.

#include "Modulation/ModNoise.h"

#include "ModuleTestSupport.h"
#include "Patch/HB_ModSourceName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>
#include <vector>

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

/*
 * Checks the engine's global record as data: its starting values, two ways of copying it into a
 * voice's record, and the restart of the swing grid. One copy is a plain memcpy of the whole
 * record; the other, copyFromKeepingValues, leaves chosen stretches of modValues as the voice had
 * them. That second copy runs once with allowVexRoad off and once with it on, and must give the
 * same bytes both times.
 */
#include "Engine/Render/HB_GlobalData.h"

#include "Core/Log/HB_SystemInfo.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

// The voice circuit's private copies start as fresh records and are then overwritten.
TEST(EngineGlobalData, FreshRecordHasEmptyChannelsAndSseKernels)
{
    const auto g = std::make_unique<globalData>();
    EXPECT_EQ(g->numInputs, 0u);
    EXPECT_EQ(g->numOutputs, 0u);
    EXPECT_EQ(g->numSideChains, 0u);
    EXPECT_EQ(g->restarting, 0);
    EXPECT_EQ(g->monoOutput, 0);
    EXPECT_EQ(g->monoInput, 0);
    EXPECT_EQ(g->arrangementAdapted, 0);
    EXPECT_EQ(g->instructionSet, 5);
    for (int c = 0; c < 16; ++c)
    {
        EXPECT_EQ(g->outputs[c], nullptr);
        EXPECT_EQ(g->inputs[c], nullptr);
        EXPECT_EQ(g->sideChains[c], nullptr);
    }
    for (float v : g->modValues)
        EXPECT_EQ(v, 0.f);
    // the clock runs at the engage defaults until a wrapper writes the host's values
    EXPECT_EQ(g->tempo, 120.0);
    EXPECT_EQ(g->quartersPerBar, 4.f);
    EXPECT_EQ(g->songPosition, 0.0);
    EXPECT_EQ(g->barStart, 0.0);
}

TEST(EngineGlobalData, CopiesByteForByteIntoAVoiceRecord)
{
    auto engine = std::make_unique<globalData>();
    float buffer[64] = {};
    engine->outputs[3] = buffer;
    engine->modValues[127] = 0.25f;
    engine->songPosition = 17.5;
    engine->lastBarTick = 1234;
    auto voice = std::make_unique<globalData>();
    // The cast to void* tells the compiler that a raw byte copy over a class object is meant.
    // Pointers are copied as they are, so both records end up naming the same buffer.
    std::memcpy(static_cast<void*>(voice.get()), engine.get(), sizeof(globalData));
    EXPECT_EQ(voice->outputs[3], buffer);
    EXPECT_EQ(voice->modValues[127], 0.25f);
    EXPECT_EQ(voice->songPosition, 17.5);
    EXPECT_EQ(voice->lastBarTick, 1234u);
}

// Both roads of the voice's copy: every byte of the engine's record but the values kept.
class EngineGlobalDataCopyRoad : public ::testing::TestWithParam<bool>
{
  protected:
    void SetUp() override { HB_SystemInfo::allowVexRoad(GetParam()); }
    // The setting is made through a static call and outlives the test, so it has to be put back
    // before other tests run.
    void TearDown() override { HB_SystemInfo::allowVexRoad(true); }
};

TEST_P(EngineGlobalDataCopyRoad, TakesEveryByteButTheValuesKept)
{
    struct Kept
    {
        // Values [0, below) and [first, after) stay as the voice had them. With 5, 20, 30 these
        // are 0 to 4 and 20 to 29, while 5 to 19 and 30 to 127 are copied.
        int32_t below, first, after;
    };
    // the kept stretches inside, none, all, and the copied ones at either end of the values
    for (const Kept& k :
         {Kept{5, 20, 30}, Kept{0, 0, 0}, Kept{0, 0, 128}, Kept{42, 42, 42}, Kept{0, 64, 127}})
    {
        SCOPED_TRACE(testing::Message() << k.below << " " << k.first << " " << k.after);
        auto engine = std::make_unique<globalData>();
        auto voice = std::make_unique<globalData>();
        auto* from = reinterpret_cast<unsigned char*>(engine.get());
        auto* to = reinterpret_cast<unsigned char*>(voice.get());
        for (size_t b = 0; b < sizeof(globalData); ++b)
        {
            // The two patterns differ by one at each byte, even after wrapping at 256, so a byte
            // shows which record it came from.
            from[b] = static_cast<unsigned char>(b * 7 + 1);
            to[b] = static_cast<unsigned char>(b * 7 + 2);
        }
        const auto was = std::make_unique<globalData>();
        std::memcpy(static_cast<void*>(was.get()), voice.get(), sizeof(globalData));
        voice->copyFromKeepingValues(*engine, k.below, k.first, k.after);
        const auto* before = reinterpret_cast<const unsigned char*>(was.get());
        const size_t values = offsetof(globalData, modValues);
        for (size_t b = 0; b < sizeof(globalData); ++b)
        {
            const bool inValues = b >= values && b < values + sizeof(globalData::modValues);
            // For bytes before modValues the subtraction wraps and index means nothing; keeps
            // tests inValues first, so index is not used then.
            const auto index = static_cast<int32_t>((b - values) / sizeof(float));
            const bool keeps = inValues && (index < k.below || (index >= k.first && index < k.after));
            ASSERT_EQ(to[b], keeps ? before[b] : from[b]) << "byte " << b;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, EngineGlobalDataCopyRoad, ::testing::Values(false, true));

TEST(EngineGlobalData, ReanchorRestartsTheSwingGridOnlyWhileAnchored)
{
    struct Case
    {
        int32_t anchored;
        double anchorAfter;
        double counterAfter;
    };
    // When anchored, the grid restarts at the song position 9.25 with a count of 0; otherwise 2.0
    // and 5.0 stay.
    const Case cases[] = {{1, 9.25, 0.0}, {0, 2.0, 5.0}};
    for (const Case& c : cases)
    {
        globalData g;
        g.swingAnchored = c.anchored;
        g.swingAnchor = 2.0;
        g.beatCounter = 5.0;
        g.songPosition = 9.25;
        g.reanchorSwing();
        EXPECT_EQ(g.swingAnchor, c.anchorAfter) << c.anchored;
        EXPECT_EQ(g.beatCounter, c.counterAfter) << c.anchored;
    }
}

/*
 * Tests the flags that mark voice sources as bipolar, kept as single bits in the two words of
 * voiceSources. Word 0 holds sources 0 to 22 and word 1 sources 23 to 54. Setting one flag must
 * leave its neighbours alone, even when two threads change the same word.
 */
#include "Engine/Render/HB_GlobalData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(GlobalDataBipolar, SourcesMapToTheirWordAndBit)
{
    struct Case
    {
        int32_t source;
        int32_t word;
        uint32_t bit;
    };
    // The cases sit at the ends of both words: source 54 lands on bit 54 - 23 = 31 of word 1.
    for (const Case c : {Case{0, 0, 1u}, Case{22, 0, 1u << 22}, Case{23, 1, 1u}, Case{54, 1, 1u << 31}})
    {
        globalData g;
        g.setBipolarSource(c.source, true);
        EXPECT_EQ(g.voiceSources[c.word], c.bit) << c.source;
        EXPECT_EQ(g.voiceSources[1 - c.word], 0u) << c.source;
        EXPECT_TRUE(g.isBipolarSource(c.source));
        g.setBipolarSource(c.source, false);
        EXPECT_EQ(g.voiceSources[c.word], 0u);
    }
}

TEST(GlobalDataBipolar, SourcesOutsideTheWordsAreNeverBipolarNorWritten)
{
    globalData g;
    // With all bits set, a stray clear would show in the words and a stray read would return true.
    g.voiceSources[0] = g.voiceSources[1] = 0xFFFFFFFFu;
    for (int32_t source : {-1, -23, 55, 1000})
    {
        EXPECT_FALSE(g.isBipolarSource(source)) << source;
        g.setBipolarSource(source, false);
    }
    EXPECT_EQ(g.voiceSources[0], 0xFFFFFFFFu);
    EXPECT_EQ(g.voiceSources[1], 0xFFFFFFFFu);
}

TEST(GlobalDataBipolar, TwoWritersOfDifferentBitsLoseNoUpdate)
{
    globalData g;
    std::atomic<bool> go{false};
    auto toggle = [&](int32_t source)
    {
        while (!go.load())
        {
        }
        for (int32_t i = 0; i < 100000; ++i)
            g.setBipolarSource(source, (i & 1) == 0);
        // The loop ends on i = 99999, which is odd and clears the bit, so this call decides the
        // state expected after the joins.
        g.setBipolarSource(source, true);
    };
    std::thread a(toggle, 3);
    std::thread b(toggle, 4);
    go.store(true);
    a.join();
    b.join();
    EXPECT_EQ(g.voiceSources[0], (1u << 3) | (1u << 4));
}

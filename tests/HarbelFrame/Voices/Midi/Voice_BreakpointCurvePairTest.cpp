/*
 * Checks curves of four breakpoints that map an unsigned input to a level, first one curve alone
 * and then two multiplied as a pair. Positions and levels are each packed into one word by pack(),
 * and level() gives the expected result in 127ths. Between two points the curve is linear, and
 * outside them it keeps the first or last level.
 */
#include "Voices/Midi/HB_BreakpointCurvePair.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// The first point goes into the top byte: pack(10, 20, 60, 100) is 0x0a143c64. Arguments are not
// masked, so they must stay below 256 or they spill into the byte above.
uint32_t pack(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3)
{
    return (p0 << 24) | (p1 << 16) | (p2 << 8) | p3;
}

float level(uint32_t k)
{
    return (float)k / 127.0f;
}

} // namespace

TEST(VoiceBreakpointCurve, EvaluatesSegmentsAndEnds)
{
    const uint32_t x = pack(10, 20, 60, 100);
    const uint32_t y = pack(0, 127, 27, 64);
    // 15 lies halfway from 10 to 20 and gives half of 0 to 127. 40 lies halfway from 20 to 60 and
    // gives (127 + 27) / 2 = 77, as 77 / 127.
    const struct
    {
        uint32_t v;
        float expected;
    } cases[] = {
        {0, level(0)},
        {10, level(0)}, // at x0: y0
        {15, level(0) + (level(127) - level(0)) * 0.5f},
        {20, level(127)}, // on a breakpoint: the segment below, fraction 1
        {40, level(127) + (level(27) - level(127)) * 0.5f},
        {60, level(27)},
        {100, level(64)},
        {101, level(64)},         // above x3: y3
        {0xffffffffu, level(64)}, // compared unsigned
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(evalBreakpointCurve(x, y, c.v), c.expected) << c.v;
}

TEST(VoiceBreakpointCurve, SeparatorBitsAreIgnored)
{
    const uint32_t x = pack(10, 20, 60, 100);
    const uint32_t y = pack(0, 127, 27, 64);
    // Bit 7 of the three lower bytes. The top byte has no such bit and is read in full, so its
    // value can exceed 127.
    const uint32_t separators = 0x00808080u;
    for (uint32_t v : {5u, 15u, 20u, 33u, 77u, 200u})
        EXPECT_EQ(evalBreakpointCurve(x | separators, y | separators, v), evalBreakpointCurve(x, y, v)) << v;
}

TEST(VoiceBreakpointCurve, UnorderedPositionsTakeTheFirstTestThatHolds)
{
    // x1 below x0: an input between them falls to the x2 segment, measured from x1.
    const uint32_t x = pack(50, 10, 90, 90);
    const uint32_t y = pack(127, 0, 127, 0);
    EXPECT_FLOAT_EQ(evalBreakpointCurve(x, y, 50), level(127));
    // 70 is above x0 = 50 and x1 = 10 but not above x2 = 90, so it is measured from x1: (70 - 10)
    // / 80 = 0.75.
    EXPECT_FLOAT_EQ(evalBreakpointCurve(x, y, 70), (70.0f - 10.0f) / 80.0f);
    EXPECT_FLOAT_EQ(evalBreakpointCurve(x, y, 91), level(0));
    // Equal positions never divide by zero.
    const uint32_t flat = pack(30, 30, 30, 30);
    for (uint32_t v : {29u, 30u, 31u})
        EXPECT_TRUE(std::isfinite(evalBreakpointCurve(flat, y, v))) << v;
}

TEST(VoiceBreakpointCurve, TopByteBeyondTheTableIsClamped)
{
    const uint32_t y = pack(255, 0, 0, 0);
    // 150 is below x0 = 200, so the result is y0. Its 255 is limited to 129, which gives a level
    // slightly above 1, while 128 in the next line is kept as it is.
    EXPECT_FLOAT_EQ(evalBreakpointCurve(pack(200, 0, 0, 0), y, 150), level(129));
    EXPECT_FLOAT_EQ(evalBreakpointCurve(0, pack(128, 0, 0, 0), 0), level(128));
    EXPECT_FLOAT_EQ(breakpointLevel(127), 1.0f);
}

TEST(VoiceBreakpointCurve, UnityPairGivesOneEverywhere)
{
    const uint32_t x = pack(0, 127, 127, 127);
    const uint32_t y = pack(127, 127, 127, 127);
    const BreakpointCurvePair pair{x, y, x, y};
    for (uint32_t a : {0u, 1u, 64u, 127u, 128u, 1000u})
    {
        // Runs against a and stays within 0..127, so the two inputs differ: a = 1000 gives 127 -
        // 104 = 23.
        const uint32_t b = 127 - (a % 128);
        EXPECT_EQ(evalBreakpointCurvePair(pair, &a, &b), 1.0f) << a;
    }
}

TEST(VoiceBreakpointCurve, PairMultipliesBothCurves)
{
    const BreakpointCurvePair pair{pack(0, 127, 127, 127), pack(0, 127, 127, 127), pack(10, 127, 127, 127),
                                   pack(64, 64, 64, 64)};
    const uint32_t a = 127;
    const uint32_t b = 5;
    // b = 5 lies below curve B's first position of 10, so B gives its first level, 64 / 127.
    EXPECT_FLOAT_EQ(evalBreakpointCurvePair(pair, &a, &b), 1.0f * level(64));
    const uint32_t half = 0x3f; // 63 of 127 on curve A's rising segment
    EXPECT_FLOAT_EQ(evalBreakpointCurvePair(pair, &half, &b), (63.0f / 127.0f) * level(64));
    // An input of 0 puts curve A at level 0, which makes the whole product 0.
    EXPECT_FLOAT_EQ(evalBreakpointCurvePair(pair, nullptr, nullptr), 0.0f); // missing inputs read 0
}

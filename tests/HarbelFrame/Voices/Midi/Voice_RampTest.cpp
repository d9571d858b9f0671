/*
 * Checks the ramp that smooths controller values over a 64-sample buffer, holding one value for
 * every four samples, a quarter. Events enter through writeAt with a sample time, advanceTo fills
 * the quarters up to a position, and rewind starts the next block in the same buffer while the
 * ramp's progress carries on. Most tests put a ramp at rest with makeIdle, write events, finish
 * the block and compare single quarters. The remaining ones cover the length calculation, an
 * unbound ramp and input out of range.
 */
#include "Voices/Midi/HB_ControllerRamp.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// A bound ramp of the given length, idle at `holding`.
void makeIdle(HB_ControllerRamp& ramp, uint32_t length, float holding)
{
    ramp.bind();
    // The length has to be set before progress is derived from it below.
    ramp.setLength(length);
    ramp.current = holding;
    ramp.target = holding;
    ramp.step = 0.f;
    // A ramp is idle once progress equals length. The value is read back from the ramp because
    // setLength stores 0 as 1, and the raw parameter would then not match.
    ramp.progress = ramp.length;
}

// Completes the buffer and rewinds, as the circuit does at every block begin.
void finishBlock(HB_ControllerRamp& ramp)
{
    ramp.advanceTo(HB_ControllerRamp::kQuarters);
    ramp.rewind();
}

} // namespace

TEST(VoiceRampLength, FollowsTheSmoothingSettingAt44100)
{
    // Settings 0 to 2 select a smoothing time; others, such as 5 and -1, give the shortest ramp of
    // one quarter.
    const struct
    {
        int32_t setting;
        uint32_t quarters;
    } cases[] = {{0, 14}, {1, 100}, {2, 334}, {5, 1}, {-1, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(HB_ControllerRamp::lengthFor(c.setting, 44100.f), c.quarters) << "setting " << c.setting;
}

TEST(VoiceRampLength, UnusableSampleRatesGiveOneQuarter)
{
    const float rates[] = {0.f, -44100.f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity()};
    for (float rate : rates)
        for (int32_t setting = 0; setting < 3; ++setting)
            EXPECT_EQ(HB_ControllerRamp::lengthFor(setting, rate), 1u) << rate << " setting " << setting;
}

TEST(VoiceRampLength, AHugeSampleRateGivesABoundedLength)
{
    // A length in proportion to this rate would be far beyond what uint32_t can hold, so it must
    // be limited before the conversion to an integer.
    const uint32_t quarters = HB_ControllerRamp::lengthFor(2, 1e30f);
    EXPECT_GE(quarters, 1u);
    EXPECT_LE(quarters, 1u << 24);
}

TEST(VoiceRamp, WithoutBufferWritesAreIgnored)
{
    HB_ControllerRamp ramp;
    EXPECT_EQ(ramp.values(), nullptr);
    // Until bind is called there is no buffer, so neither the target nor the position may move.
    ramp.writeAt(0, 1.f);
    ramp.advanceTo(16);
    EXPECT_FALSE(ramp.hasBuffer());
    EXPECT_EQ(ramp.target, 0.f);
    EXPECT_EQ(ramp.position, 0u);
}

TEST(VoiceRamp, RampAtTimeZeroReachesTheTargetAfterItsLength)
{
    HB_ControllerRamp ramp;
    makeIdle(ramp, 14, 0.f);
    ramp.writeAt(0, 1.f);
    finishBlock(ramp);
    const float* v = ramp.values();
    // The first step is taken in the event's own quarter: quarter 0 holds 1/14, not 0, and quarter
    // 13 reaches 1.
    for (int q = 0; q < 14; ++q)
        EXPECT_NEAR(v[q], (q + 1) / 14.f, 1e-6f) << "quarter " << q;
    EXPECT_FLOAT_EQ(v[14], 1.f);
    EXPECT_FLOAT_EQ(v[15], 1.f);
    EXPECT_FALSE(ramp.isRunning());
}

TEST(VoiceRamp, LaterEventHoldsThePreviousValueUntilItsQuarter)
{
    HB_ControllerRamp ramp;
    makeIdle(ramp, 14, 0.5f);
    ramp.writeAt(40, 1.f); // quarter 10
    finishBlock(ramp);
    const float* v = ramp.values();
    for (int q = 0; q < 10; ++q)
        EXPECT_FLOAT_EQ(v[q], 0.5f) << "quarter " << q;
    // Quarter 10 already has one step of 0.5/14, about 0.536. Quarter 15 has six, about 0.714, and
    // the rest of the ramp falls into the next block.
    EXPECT_NEAR(v[10], 0.5f + 0.5f / 14.f, 1e-6f);
    EXPECT_NEAR(v[15], 0.5f + 6 * 0.5f / 14.f, 1e-6f);
}

TEST(VoiceRamp, SecondEventInTheSameQuarterReplacesTheFirst)
{
    HB_ControllerRamp ramp;
    makeIdle(ramp, 4, 0.f);
    ramp.writeAt(8, 1.f);   // quarter 2
    ramp.writeAt(11, -1.f); // quarter 2 again: starts from 0, not from the first ramp
    finishBlock(ramp);
    const float* v = ramp.values();
    EXPECT_FLOAT_EQ(v[1], 0.f);
    // Samples 8 and 11 both divide down to quarter 2. The second ramp goes from 0 to -1 in four
    // steps of -0.25, so quarter 2 holds -0.25 and quarter 5 reaches -1.
    EXPECT_FLOAT_EQ(v[2], -0.25f);
    EXPECT_FLOAT_EQ(v[5], -1.f);
    EXPECT_FLOAT_EQ(v[15], -1.f);
}

TEST(VoiceRamp, NewValueDuringARampStartsFromTheValueReached)
{
    HB_ControllerRamp ramp;
    makeIdle(ramp, 10, 0.f);
    ramp.writeAt(0, 1.f);
    ramp.writeAt(20, 0.f); // quarter 5: quarters 0..4 reached 0.5
    finishBlock(ramp);
    const float* v = ramp.values();
    EXPECT_NEAR(v[4], 0.5f, 1e-6f);
    // The second event gets a full length of its own: 0.5 down to 0 in ten steps of 0.05, so
    // quarter 5 holds 0.45 and quarter 14 reaches 0.
    EXPECT_NEAR(v[5], 0.45f, 1e-6f);
    EXPECT_NEAR(v[14], 0.f, 1e-6f);
}

TEST(VoiceRamp, RampCarriesOverIntoTheNextBuffer)
{
    HB_ControllerRamp ramp;
    makeIdle(ramp, 100, 0.f);
    ramp.writeAt(0, 1.f);
    finishBlock(ramp);
    finishBlock(ramp);
    // The first block took 16 of the 100 steps. The second overwrites the buffer with steps 17 to
    // 32.
    EXPECT_NEAR(ramp.values()[0], 17 / 100.f, 1e-5f);
    EXPECT_NEAR(ramp.values()[15], 32 / 100.f, 1e-5f);
    EXPECT_TRUE(ramp.isRunning());
}

TEST(VoiceRamp, NewLengthContinuesARunningRampFromItsCurrentValue)
{
    HB_ControllerRamp ramp;
    makeIdle(ramp, 10, 0.f);
    ramp.writeAt(0, 1.f);
    ramp.advanceTo(5); // current 0.5
    ramp.setLength(5);
    ramp.advanceTo(16);
    const float* v = ramp.values();
    // The remaining 0.5 is spread over the new length of 5 quarters in steps of 0.1: quarter 5
    // holds 0.6 and quarter 9 reaches 1.
    EXPECT_NEAR(v[5], 0.6f, 1e-6f);
    EXPECT_NEAR(v[9], 1.f, 1e-6f);
    EXPECT_FLOAT_EQ(v[10], 1.f);
    EXPECT_EQ(ramp.length, 5u);
}

TEST(VoiceRamp, ZeroLengthBecomesOneQuarter)
{
    HB_ControllerRamp ramp;
    makeIdle(ramp, 0, 0.f);
    EXPECT_EQ(ramp.length, 1u);
    ramp.writeAt(0, 1.f);
    finishBlock(ramp);
    EXPECT_FLOAT_EQ(ramp.values()[0], 1.f);
}

TEST(VoiceRamp, AdvanceNeverWritesPastTheBuffer)
{
    HB_ControllerRamp ramp;
    makeIdle(ramp, 4, 0.f);
    ramp.writeAt(0, 1.f);
    ramp.advanceTo(1000);
    EXPECT_EQ(ramp.position, 16u);
}

TEST(VoiceRamp, TimeStampBeyondTheBufferIsLoggedAndIgnored)
{
    HB_ControllerRamp ramp;
    makeIdle(ramp, 4, 0.25f);
    LogCapture log;
    // Valid times are 0 to 63; 64 would be quarter 16, one past the last.
    ramp.writeAt(64, 1.f);
    EXPECT_TRUE(log.contains("timeStamp >= HB_SIZE_BUFFER 64 64"));
    EXPECT_EQ(ramp.target, 0.25f);
    EXPECT_EQ(ramp.position, 0u);
}

TEST(VoiceRamp, ClearLeavesTheRampIdleAtZero)
{
    HB_ControllerRamp ramp;
    makeIdle(ramp, 14, 0.f);
    ramp.writeAt(0, 1.f);
    ramp.advanceTo(8);
    ramp.clear();
    EXPECT_FALSE(ramp.isRunning());
    EXPECT_EQ(ramp.current, 0.f);
    EXPECT_EQ(ramp.target, 0.f);
    EXPECT_EQ(ramp.length, 14u);
    // Quarters 0 to 7 already held ramp values, so clear has to zero the buffer as well as the
    // state. The length is a setting and survives.
    for (uint32_t q = 0; q < HB_ControllerRamp::kQuarters; ++q)
        EXPECT_EQ(ramp.values()[q], 0.f);
}

TEST(VoiceRamp, ARestingBufferFollowsEveryLaterChange)
{
    // blocks in which nothing moves leave the held values as they are; whatever comes next must
    // still reach every quarter of the following block
    struct Case
    {
        const char* name;
        void (*change)(HB_ControllerRamp&);
        float (*expected)(int);
    };
    // A target written directly takes effect at once, without a ramp, since the ramp is idle. The
    // event at sample 24 starts in quarter 6 and climbs from 0.5 in steps of 0.125 to reach 1 in
    // quarter 9.
    const Case cases[] = {
        {"target set directly", [](HB_ControllerRamp& r) { r.target = 0.75f; }, [](int) { return 0.75f; }},
        {"event at quarter 6", [](HB_ControllerRamp& r) { r.writeAt(24, 1.f); },
         [](int q) { return q < 6 ? 0.5f : std::min(1.f, 0.5f + 0.125f * float(q - 5)); }},
        {"cleared", [](HB_ControllerRamp& r) { r.clear(); }, [](int) { return 0.f; }},
        {"cleared, then a target", [](HB_ControllerRamp& r) { r.clear(), r.target = 0.5f; },
         [](int) { return 0.5f; }},
        {"bound again", [](HB_ControllerRamp& r) { r.bind(); }, [](int) { return 0.5f; }},
        {"part of a block, then the rest", [](HB_ControllerRamp& r) { r.advanceTo(7), r.target = -1.f; },
         [](int q) { return q < 7 ? 0.5f : -1.f; }},
        {"nothing", [](HB_ControllerRamp&) {}, [](int) { return 0.5f; }},
    };
    for (const Case& c : cases)
    {
        HB_ControllerRamp ramp;
        makeIdle(ramp, 4, 0.5f);
        // The first block fills the buffer with 0.5 and the second finds it already at rest, which
        // is the state each change has to break out of.
        finishBlock(ramp);
        finishBlock(ramp);
        c.change(ramp);
        finishBlock(ramp);
        for (int q = 0; q < static_cast<int>(HB_ControllerRamp::kQuarters); ++q)
            EXPECT_NEAR(ramp.values()[q], c.expected(q), 1e-6f) << c.name << ", quarter " << q;
    }
}

// The six global controllers of the main loop: events, the three smoothing modes and the control
// values they write into the modulation buffers.

#include "Model/HB_MainLoopCircuit.h"
#include "Model/MainLoopTestRig.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

using mainlooptest::MainLoopRig;

namespace
{

constexpr int32_t kModWheelEvent = 5;
constexpr int32_t kPitchWheelEvent = 4;
// Lies outside the values these tests send, so an entry that still holds it was not written.
constexpr float kSentinel = 7.f;

class MainLoopSmoother : public ::testing::Test
{
  protected:
    // Events that arrive before engage() are lost, so every test here starts with an engaged rig.
    void SetUp() override { rig.engage(); }

    // Returns a copy, which later renders do not change. The 16 values are a full block of four
    // ticks with four control values each.
    std::vector<float> row(int32_t source)
    {
        const float* values = rig.values(source);
        return std::vector<float>(values, values + 16);
    }
    void fillRows(float value)
    {
        for (int32_t i = 0; i < HB_MainLoopCircuit::kNumSources; ++i)
            std::fill_n(rig.values(i), 16, value);
    }

    MainLoopRig rig;
};

TEST_F(MainLoopSmoother, OffRampsStraightToTheTargetWithinOneSubBlock)
{
    rig.setMode(HB_MainLoopCircuit::kSmoothingOff);
    rig.event(kModWheelEvent, 1.f);
    rig.render();
    const std::vector<float> values = row(HB_MainLoopCircuit::kModWheel);
    // The ramp has no entry for the starting value: it begins one step in, at 1/16, and ends
    // exactly on the target.
    for (int k = 0; k < 16; ++k)
        EXPECT_FLOAT_EQ(values[static_cast<size_t>(k)], static_cast<float>(k + 1) / 16.f) << k;
    EXPECT_EQ(rig.sourceValue(HB_MainLoopCircuit::kModWheel), 1.f);
    rig.render();
    for (float value : row(HB_MainLoopCircuit::kModWheel))
        EXPECT_EQ(value, 1.f);
}

TEST_F(MainLoopSmoother, LightCoversThirtyPercentPerSubBlockAndContinues)
{
    rig.setMode(HB_MainLoopCircuit::kSmoothingLight);
    rig.event(kModWheelEvent, 1.f);
    rig.render();
    std::vector<float> values = row(HB_MainLoopCircuit::kModWheel);
    // 30 percent of the distance 1 spread over 16 values is 0.3 / 16 = 0.01875 per value.
    EXPECT_NEAR(values[0], 0.01875f, 1e-7f);
    for (size_t k = 1; k < 16; ++k)
        EXPECT_NEAR(values[k] - values[k - 1], 0.01875f, 1e-6f) << k;
    EXPECT_NEAR(values[15], 0.3f, 1e-6f);
    EXPECT_NEAR(rig.sourceValue(HB_MainLoopCircuit::kModWheel), 0.3f, 1e-6f);

    rig.render(); // 30 % of the remaining 0.7
    values = row(HB_MainLoopCircuit::kModWheel);
    EXPECT_NEAR(values[0], 0.3f + 0.7f * 0.3f / 16.f, 1e-6f);
    // The second sub-block adds 0.3 * 0.7 = 0.21 to the 0.3 reached before.
    EXPECT_NEAR(values[15], 0.51f, 1e-5f);
}

// At 44.1 kHz k = 0.000625 and the slope is about 0.435 per control value: the first value passes
// the target, so the controller lands on it at once.
TEST_F(MainLoopSmoother, SmoothLandsAtOnceWhenTheProjectionPassesTheTarget)
{
    rig.setSampleRate(44100.f);
    rig.setMode(HB_MainLoopCircuit::kSmoothingSmooth);
    rig.event(kModWheelEvent, 1.f);
    rig.render();
    for (float value : row(HB_MainLoopCircuit::kModWheel))
        EXPECT_EQ(value, 1.f);
    EXPECT_EQ(rig.sourceValue(HB_MainLoopCircuit::kModWheel), 1.f);
}

TEST_F(MainLoopSmoother, SmoothRampsASmallChangeAndNeverSlowsDown)
{
    rig.setSampleRate(44100.f);
    rig.setMode(HB_MainLoopCircuit::kSmoothingSmooth);
    rig.event(kModWheelEvent, 0.1f);
    rig.render();
    // For a distance of 0.1, k is 0.475 squared, about 0.2256, and the slope is about 0.00012 per
    // control value. One sub-block covers only about 0.0019 of the way, so nothing lands here.
    const float k = std::pow((1.05f - 0.1f) * 0.5f, 2.f);
    const float slope = 12.f / 44100.f * 0.1f / k;
    std::vector<float> values = row(HB_MainLoopCircuit::kModWheel);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(values[i], slope * static_cast<float>(i + 1), 1e-7f) << i;

    // closer to the target the formula asks for less: the slope in use stays
    rig.render();
    values = row(HB_MainLoopCircuit::kModWheel);
    // Both sub-blocks advance by the same slope, 32 steps in all. A slope worked out again from
    // the shorter distance would fall slightly behind this.
    EXPECT_NEAR(values[15], slope * 32.f, 1e-6f);
    EXPECT_LT(values[15], 0.1f);
}

// Any mode: closer than 6.103888e-05 lands on the target with no ramp.
TEST_F(MainLoopSmoother, ATinyDifferenceLandsAtOnceInEveryMode)
{
    for (int32_t mode : {HB_MainLoopCircuit::kSmoothingOff, HB_MainLoopCircuit::kSmoothingLight,
                         HB_MainLoopCircuit::kSmoothingSmooth})
    {
        SCOPED_TRACE(mode);
        // The reset brings the controller back to 0; without it the second mode would start on the
        // target and prove nothing.
        rig.message(HB_Message_ResetPlayState, 0);
        rig.setMode(mode);
        rig.event(kModWheelEvent, 5e-05f);
        rig.render();
        for (float value : row(HB_MainLoopCircuit::kModWheel))
            EXPECT_EQ(value, 5e-05f);
    }
}

TEST_F(MainLoopSmoother, CountZeroLeavesTheBuffersUntouched)
{
    for (int32_t mode : {HB_MainLoopCircuit::kSmoothingOff, HB_MainLoopCircuit::kSmoothingLight,
                         HB_MainLoopCircuit::kSmoothingSmooth})
    {
        SCOPED_TRACE(mode);
        rig.message(HB_Message_ResetPlayState, 0);
        rig.setMode(mode);
        // This comes after the reset, which clears the rows and would wipe the sentinel.
        fillRows(kSentinel);
        rig.event(kModWheelEvent, 0.5f);
        rig.render(0, 0);
        for (int32_t i = 0; i < HB_MainLoopCircuit::kNumSources; ++i)
            for (float value : row(i))
                EXPECT_EQ(value, kSentinel);
        EXPECT_EQ(rig.sourceValue(HB_MainLoopCircuit::kModWheel), 0.f); // not moved
        // the next sub-block ramps as usual
        rig.render(0, 4);
        // The modes cover different distances, so the check asks just for movement.
        EXPECT_GT(row(HB_MainLoopCircuit::kModWheel)[15], 0.f);
    }
}

TEST_F(MainLoopSmoother, APartialSpanWritesOnlyItsOwnControlValues)
{
    rig.setMode(HB_MainLoopCircuit::kSmoothingOff);
    fillRows(kSentinel);
    rig.event(kModWheelEvent, 1.f);
    rig.render(2, 2);
    const std::vector<float> values = row(HB_MainLoopCircuit::kModWheel);
    for (size_t k = 0; k < 8; ++k)
        EXPECT_EQ(values[k], kSentinel);
    // The ramp is spread over the values of the span, not of the block: two ticks give eight steps
    // of 1/8, and the target is still reached at the end.
    for (size_t k = 8; k < 16; ++k)
        EXPECT_FLOAT_EQ(values[k], static_cast<float>(k - 7) / 8.f);
}

// A controller on its target writes its value, to the bit, into its span of every sub-block, also
// over whatever the row held before; a -0 target reached from +0 is a value of its own.
TEST_F(MainLoopSmoother, AControllerAtRestRewritesItsSpanEverySubBlock)
{
    struct Case
    {
        float target;
        int32_t start;
        int32_t count;
    };
    const Case cases[] = {{0.5f, 0, 4}, {0.5f, 1, 2}, {-0.f, 0, 4}, {-0.f, 3, 1}, {0.f, 2, 2}};
    rig.setMode(HB_MainLoopCircuit::kSmoothingOff);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.target << " span " << c.start << "+" << c.count);
        // Each case has to start from +0, so that the -0 target is a real change of sign.
        rig.message(HB_Message_ResetPlayState, 0);
        rig.event(kPitchWheelEvent, c.target);
        rig.render(); // lands on the target
        fillRows(kSentinel);
        rig.render(c.start, c.count);
        const std::vector<float> values = row(HB_MainLoopCircuit::kPitchWheel);
        for (int32_t k = 0; k < 16; ++k)
        {
            // A tick covers four values: the span 1+2 takes indexes 4 to 11 and the rest keeps the
            // sentinel.
            const bool inSpan = k >= 4 * c.start && k < 4 * (c.start + c.count);
            const float expected = inSpan ? c.target : kSentinel;
            // The bits are compared because -0 and +0 are equal as floats.
            EXPECT_EQ(std::bit_cast<uint32_t>(values[static_cast<size_t>(k)]),
                      std::bit_cast<uint32_t>(expected))
                << k;
        }
        const float published = rig.sourceValue(HB_MainLoopCircuit::kPitchWheel);
        EXPECT_EQ(std::bit_cast<uint32_t>(published), std::bit_cast<uint32_t>(c.target));
    }
}

TEST_F(MainLoopSmoother, EachEventTypeFeedsItsOwnSourceOnly)
{
    struct Case
    {
        int32_t type;
        int32_t source;
    };
    // The event types do not follow the order of the sources: 5 is the first source and 4 the
    // second.
    const Case cases[] = {{kModWheelEvent, HB_MainLoopCircuit::kModWheel},
                          {kPitchWheelEvent, HB_MainLoopCircuit::kPitchWheel},
                          {18, HB_MainLoopCircuit::kControlA},
                          {19, HB_MainLoopCircuit::kControlB},
                          {20, HB_MainLoopCircuit::kControlC},
                          {21, HB_MainLoopCircuit::kControlD}};
    rig.setMode(HB_MainLoopCircuit::kSmoothingOff);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        // Clears the source of the previous case, which would otherwise still show -0.5.
        rig.message(HB_Message_ResetPlayState, 0);
        rig.event(c.type, -0.5f);
        rig.render();
        for (int32_t i = 0; i < HB_MainLoopCircuit::kNumSources; ++i)
            EXPECT_EQ(rig.sourceValue(i), i == c.source ? -0.5f : 0.f) << i;
    }
}

TEST_F(MainLoopSmoother, OtherEventTypesAndNonFiniteValuesAreIgnored)
{
    rig.setMode(HB_MainLoopCircuit::kSmoothingOff);
    // The types 3, 6, 17 and 22 border the accepted ones, 4 and 5 and 18 to 21.
    for (int32_t type : {0, 3, 6, 17, 22, 41, -1})
        rig.event(type, 1.f);
    rig.event(kModWheelEvent, 0.25f);
    // The NaN must leave the earlier target of 0.25 in place, not just be kept out of the buffer.
    rig.event(kModWheelEvent, std::numeric_limits<float>::quiet_NaN());
    rig.event(kPitchWheelEvent, std::numeric_limits<float>::infinity());
    rig.render();
    EXPECT_EQ(rig.sourceValue(HB_MainLoopCircuit::kModWheel), 0.25f);
    for (int32_t i = 0; i < HB_MainLoopCircuit::kNumSources; ++i)
        for (float value : row(i))
            EXPECT_TRUE(std::isfinite(value));
    for (int32_t i = 1; i < HB_MainLoopCircuit::kNumSources; ++i)
        EXPECT_EQ(rig.sourceValue(i), 0.f) << i;
}

// A distance of exactly 1.05 makes the smooth slope unbounded: the controller lands on the target
// instead of carrying an infinite slope, also in a sub-block without control values.
TEST_F(MainLoopSmoother, AnUnboundedSmoothSlopeLandsOnTheTarget)
{
    // With this distance k is ((1.05 - 1.05) * 0.5) squared, which is 0, and the slope divides by
    // it.
    rig.setMode(HB_MainLoopCircuit::kSmoothingSmooth);
    rig.event(kModWheelEvent, 1.05f);
    rig.render(0, 0);
    // Unlike an ordinary target, which a sub-block with count 0 leaves unreached, this one is
    // taken over at once.
    EXPECT_EQ(rig.sourceValue(HB_MainLoopCircuit::kModWheel), 1.05f);
    rig.render();
    for (float value : row(HB_MainLoopCircuit::kModWheel))
        EXPECT_EQ(value, 1.05f);
}

TEST_F(MainLoopSmoother, SpansOutsideTheBlockAreCutToIt)
{
    rig.setMode(HB_MainLoopCircuit::kSmoothingOff);
    fillRows(kSentinel);
    rig.event(kModWheelEvent, 1.f);
    // The span 3+4 would end at tick 7 and is cut at 4, leaving indexes 12 to 15. The ramp fits
    // the shortened span, so it still reaches 1 at index 15.
    rig.render(3, 4); // only one tick is left in the block
    std::vector<float> values = row(HB_MainLoopCircuit::kModWheel);
    for (size_t k = 0; k < 12; ++k)
        EXPECT_EQ(values[k], kSentinel);
    EXPECT_EQ(values[15], 1.f);
    // The spans are one that lies before the block, one past its end, one with a negative count
    // and one that is far too long. The wheel rests at 1 by now, so any value written must be 1.
    for (auto [start, count] : {std::pair{-3, 2}, std::pair{9, 1}, std::pair{0, -4}, std::pair{0, 100}})
        rig.render(start, count);
    for (float value : row(HB_MainLoopCircuit::kModWheel))
        EXPECT_TRUE(value == 1.f || value == kSentinel);
}

TEST_F(MainLoopSmoother, AnUnknownModeSmoothsLikeSmooth)
{
    rig.setSampleRate(44100.f);
    rig.setMode(7);
    rig.event(kModWheelEvent, 0.1f);
    rig.render();
    const float k = std::pow((1.05f - 0.1f) * 0.5f, 2.f);
    // The first value is one step of the smooth slope, about 0.00012. Smoothing off would give 0.1
    // / 16 = 0.00625 instead, and light 0.001875.
    EXPECT_NEAR(row(HB_MainLoopCircuit::kModWheel)[0], 12.f / 44100.f * 0.1f / k, 1e-7f);
}

} // namespace

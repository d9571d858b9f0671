/*
 * Covers three layers of the chorus oscillators: the formula from time base, rate and tempo to a
 * frequency, the linear ramp used for smoothing, and the bank that turns both into slot values.
 * The bank is stepped once per block of 64 samples, so its increments refer to the block rate of
 * 48000 / 64 = 750 Hz. Reading an even slot moves its oscillator on, so the order of reads is part
 * of what is tested.
 */
#include "ReadableParamName.h"
#include "Effects/ModFX/Q3_LfoRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

struct LfoFrequencyCase
{
    int32_t timeBase;
    double rate;
    double tempo;
    float hz;
};

class LfoBaseFrequency : public ::testing::TestWithParam<LfoFrequencyCase>
{
};

TEST_P(LfoBaseFrequency, FollowsTimeBaseRateAndTempo)
{
    const LfoFrequencyCase& c = GetParam();
    // The tolerance scales with the expected value, so 0.0625 Hz and 32 Hz are held to the same
    // relative error.
    EXPECT_NEAR(q3BaseFrequency(c.timeBase, c.rate, c.tempo), c.hz, c.hz * 1e-5f);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// At tempo 120 a whole note lasts 2 s, giving 0.5 Hz, and a quarter triplet 1/3 s, giving 3 Hz.
// The rate multiplies the result: 2 Hz * 1/32 = 0.0625 Hz. Zero, NaN and negative tempos count as
// 120.
INSTANTIATE_TEST_SUITE_P(Table, LfoBaseFrequency,
                         ::testing::Values(LfoFrequencyCase{1, 1.0, 120.0, 0.5f},  // "1/1"
                                           LfoFrequencyCase{-2, 1.0, 120.0, 10.f}, // "0.1s"
                                           LfoFrequencyCase{3, 1.0, 120.0, 3.f},   // "1/4 T"
                                           LfoFrequencyCase{-1, 32.0, 90.0, 32.f}, // "1s" ignores the tempo
                                           LfoFrequencyCase{0, 1.0 / 32, 120.0, 2.f / 32},
                                           LfoFrequencyCase{2, 1.0, 120.0, 4.f / 3.f},
                                           LfoFrequencyCase{0, 1.0, 0.0, 2.f}, // no tempo: 120
                                           LfoFrequencyCase{0, 1.0, kNaN, 2.f},
                                           LfoFrequencyCase{0, 1.0, -60.0, 2.f},
                                           LfoFrequencyCase{9, 1.0, 120.0, 3.f}, // clamped to "1/4 T"
                                           LfoFrequencyCase{-7, 1.0, 120.0, 10.f}), ReadableParamName());

TEST(LfoRamp, MovesAcrossTheBlockAndLandsOnTheTarget)
{
    Q3_LinearRamp r;
    r.rest(0.25f);
    r.set(0.25f, 64);
    EXPECT_EQ(r.step, 0.f);
    // A distance of 1.0 over 4 steps gives 0.25 a step.
    r.set(1.25f, 4);
    EXPECT_FLOAT_EQ(r.step, 0.25f);
    for (int i = 0; i < 4; ++i)
        r.advance();
    EXPECT_FLOAT_EQ(r.current, 1.25f);
    // A length of 0 jumps to the target, with no division by the length.
    r.set(3.f, 0);
    EXPECT_EQ(r.current, 3.f);
    EXPECT_EQ(r.step, 0.f);
    // Floats near 3 are about 2.4e-7 apart, so 3 + 1e-7 rounds back to 3 and the distance is 0.
    r.set(3.f + 1e-7f, 64); // too small to move the value
    EXPECT_EQ(r.step, 0.f);
}

TEST(LfoBank, ShapeBlendsTriangleIntoTheInterpolatedSine)
{
    Q3_LfoBank a, b;
    a.restart();
    b.restart();
    a.setAll(64, 48000.f, 7.f);
    b.setAll(64, 48000.f, 7.f);
    for (int block = 0; block < 40; ++block)
    {
        const float tri = a.readSlot(0, 0.f, 0.f);
        // Read after the call, because the triangle returns the value at its advanced phase. The
        // sine returns the value at the phase it had before, so that one is saved first.
        const float phase = a.lfo[0].triPhase;
        // Phase 0 gives -1, 0.25 gives 0, 0.5 gives 1 and 0.75 gives 0 again.
        const float expectedTri = phase < 0.5f ? 4.f * phase - 1.f : 1.f - 4.f * (phase - 0.5f);
        EXPECT_NEAR(tri, expectedTri, 1e-6f);
        const float before = b.sine[0].phase;
        const float sine = b.readSlot(0, 0.f, 1.f);
        EXPECT_NEAR(sine, std::sin(6.2831853f * before / 2048.f), 1e-5f);
    }
}

TEST(LfoBank, OddSlotsReadWithoutAdvancing)
{
    Q3_LfoBank bank;
    bank.restart();
    bank.setAll(64, 48000.f, 3.f);
    // Slots 2 and 3 share an oscillator. The even slot has to be read first, since it does the
    // advancing.
    const float even = bank.readSlot(2, 0.f, 0.f);
    const float odd = bank.readSlot(3, 0.f, 0.f);
    EXPECT_FLOAT_EQ(even, odd);
    EXPECT_FLOAT_EQ(bank.readSlot(3, 0.5f, 0.f), -odd); // half a cycle on
    EXPECT_EQ(bank.lfo[0].triPhase, 0.f);               // other oscillators untouched
}

TEST(LfoBank, SineStopsAtHalfTheBlockRateWhileTheTriangleDoesNot)
{
    Q3_LfoBank bank;
    bank.restart();
    bank.setAll(64, 48000.f, 5000.f); // block rate 750 Hz
    // 5000 Hz would need 6.67 cycles a block. The sine is held at 1024 of its 2048 table
    // positions, while the triangle keeps the full increment and has to wrap it.
    EXPECT_FLOAT_EQ(bank.sine[0].increment, 1024.f);
    EXPECT_FLOAT_EQ(bank.lfo[0].triIncrement, 5000.f / 750.f);
    for (int i = 0; i < 100; ++i)
    {
        const float v = bank.readSlot(0, 0.3f, 0.5f);
        ASSERT_TRUE(std::isfinite(v));
        ASSERT_LE(std::fabs(v), 1.f);
    }
    bank.setAll(64, 0.f, 1.f); // no rate: ignored
    EXPECT_FLOAT_EQ(bank.sine[0].increment, 1024.f);
}

} // namespace

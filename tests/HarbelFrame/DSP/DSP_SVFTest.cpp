/*
 * Checks two state-variable filters: DSP_SVF, whose coefficients come from a response, g, Q and A,
 * and DSP_SVF_ZeroDelay, which works from a coefficient block. Coefficients are compared at points
 * worked out by hand, and whole responses are measured by gainAt, which drives a tick with a
 * cosine and returns the gain it finds. ZeroDelayFilter keeps a block and its filter together and
 * prepares the block in its constructor, so a test can tick or measure at once. The last suite
 * compares runChain with chained ticks under a global switch that its fixture sets and puts back.
 */
#include "DSP/DSP_SVF.h"
#include "Core/Log/HB_SystemInfo.h"

#include "TestSupport.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

namespace
{

// Steady-state gain of a filter at a frequency (cycles per sample), by correlating its output.
template <class Tick> double gainAt(Tick tick, double frequency)
{
    // The first 4000 samples let the start-up transient die away before anything is summed. The
    // 4000 measured ones hold a whole number of cycles at the frequencies used here (4 at 0.001,
    // 1800 at 0.45), so the ripple in the products cancels; a new frequency or length has to keep
    // that.
    const int settle = 4000, measure = 4000;
    double re = 0.0, im = 0.0;
    for (int i = 0; i < settle + measure; ++i)
    {
        const double w = 2.0 * M_PI * frequency * i;
        const float y = tick(float(std::cos(w)));
        if (i < settle) continue;
        re += y * std::cos(w);
        im += y * std::sin(w);
    }
    // For an output G cos(w + phase) the two sums have the magnitude G * measure / 2 whatever the
    // phase, so this gives G. Sign and phase are lost: an inverted output also reads as a positive
    // gain.
    return 2.0 * std::hypot(re, im) / measure;
}

// Each call fills a new record, so no filter state carries over from an earlier measurement.
double coefficientGain(int response, float g, float Q, float A, double frequency)
{
    DSP_SVF::Coefficients c;
    DSP_SVF::computeCoefficients(c, response, g, Q, A);
    return gainAt([&](float x) { return c.tick(x); }, frequency);
}

struct ZeroDelayFilter
{
    DSP_SVF_ZeroDelay::CoefficientBlock block{};
    // Members are initialised in declaration order, so block has to stay above the filter built
    // from it.
    DSP_SVF_ZeroDelay filter{block};

    // The cutoff is a fraction of Nyquist: 0.1 means 0.05 cycles per sample, which is where the
    // bell's centre is measured below.
    ZeroDelayFilter(int shape, float cutoff, float resonance, float gainDb)
    {
        block.shape = shape;
        block.cutoff = cutoff;
        block.resonance = resonance;
        block.gain = gainDb;
        DSP_SVF_ZeroDelay::setShape(block);
        DSP_SVF_ZeroDelay::computeStepCoefficients(block);
    }
    double gain(double frequency)
    {
        // Without the reset a second measurement would start from the state the first one left.
        filter.reset();
        return gainAt([&](float x) { return filter.tick(x); }, frequency);
    }
};

} // namespace

// With g, Q and A all 1, k = 1/Q = 1 and c = 1 + g * (g + k) = 3. Then a1 = 1/c, and a2 and a3
// each take one more factor g, so all three are 1/3.
TEST(Dsp2SVF, HighPassCoefficientsAtUnitG)
{
    DSP_SVF::Coefficients c;
    const DSP_SVF::Computed r = DSP_SVF::computeCoefficients(c, DSP_SVF::kHighPass, 1.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(c.k, 1.0f);
    EXPECT_FLOAT_EQ(c.m0, 1.0f);
    EXPECT_FLOAT_EQ(c.m1, -1.0f);
    EXPECT_FLOAT_EQ(c.m2, -1.0f);
    EXPECT_FLOAT_EQ(r.c, 3.0f);
    EXPECT_FLOAT_EQ(r.g, 1.0f);
    EXPECT_FLOAT_EQ(c.a1, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(c.a2, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(c.a3, 1.0f / 3.0f);
}

// The low shelf divides g by sqrt(A): 1 / sqrt(4) = 0.5, and that moved g is both stored and
// returned. With k = 1/Q = 0.5 the mix is m1 = (A - 1) * k = 1.5 and m2 = A * A - 1 = 15. The high
// shelf multiplies g by sqrt(A) instead, giving 2, and the bell leaves g to put A in the damping:
// k = 1 / (Q * A) = 1/8.
TEST(Dsp2SVF, LowShelfMovesG)
{
    DSP_SVF::Coefficients c;
    const DSP_SVF::Computed r = DSP_SVF::computeCoefficients(c, DSP_SVF::kLowShelf, 1.0f, 2.0f, 4.0f);
    EXPECT_FLOAT_EQ(r.g, 0.5f);
    EXPECT_FLOAT_EQ(c.g, 0.5f);
    EXPECT_FLOAT_EQ(c.k, 0.5f);
    EXPECT_FLOAT_EQ(c.m0, 1.0f);
    EXPECT_FLOAT_EQ(c.m1, 3.0f * 0.5f);
    EXPECT_FLOAT_EQ(c.m2, 15.0f);
    EXPECT_FLOAT_EQ(r.c, 1.0f + 0.5f * (0.5f + 0.5f));

    DSP_SVF::computeCoefficients(c, DSP_SVF::kHighShelf, 1.0f, 1.0f, 4.0f);
    EXPECT_FLOAT_EQ(c.g, 2.0f);
    DSP_SVF::computeCoefficients(c, DSP_SVF::kBell, 1.0f, 2.0f, 4.0f);
    EXPECT_FLOAT_EQ(c.k, 1.0f / 8.0f);
}

TEST(Dsp2SVF, UnknownResponseKeepsDampingAndMix)
{
    for (int response : {12, 99, -1})
    {
        DSP_SVF::Coefficients c;
        // The peak call gives k and the mix known values first, as the second call leaves them
        // unwritten. Only g and what follows from it change: c = 1 + 3 * (3 + 0.5) = 11.5, with
        // the old k of 0.5 and not the 1/10 that Q would give.
        DSP_SVF::computeCoefficients(c, DSP_SVF::kPeak, 1.0f, 2.0f, 1.0f);
        const DSP_SVF::Computed r = DSP_SVF::computeCoefficients(c, response, 3.0f, 10.0f, 7.0f);
        EXPECT_FLOAT_EQ(c.k, 0.5f);
        EXPECT_FLOAT_EQ(c.m0, 1.0f);
        EXPECT_FLOAT_EQ(c.m1, -0.5f);
        EXPECT_FLOAT_EQ(c.m2, -2.0f);
        EXPECT_FLOAT_EQ(c.g, 3.0f);
        EXPECT_FLOAT_EQ(r.c, 1.0f + 3.0f * 3.5f);
        EXPECT_FLOAT_EQ(c.a2, 3.0f / r.c);
    }
}

// The documented responses, measured through the record's filter step.
TEST(Dsp2SVF, ResponsesBehaveAsNamed)
{
    const float g = float(std::tan(M_PI * 0.05)); // cutoff at 0.05 cycles per sample
    struct Case
    {
        int response;
        double dc, cutoff, high; // gains at 0.001, 0.05 and 0.45 cycles per sample; cutoff -1: unchecked
    };
    const Case cases[] = {
        {DSP_SVF::kLowPass, 1.0, 1.0, 0.0},      {DSP_SVF::kBandPass, 0.0, 1.0, 0.0},
        {DSP_SVF::kHighPass, 0.0, 1.0, 1.0},     {DSP_SVF::kNotch, 1.0, 0.0, 1.0},
        {DSP_SVF::kGain, 1.0, 1.0, 1.0},         {DSP_SVF::kAllPass, 1.0, 1.0, 1.0},
        {DSP_SVF::kBandPlusLow, 1.0, -1.0, 0.0}, {DSP_SVF::kHighPlusBand, 0.0, -1.0, 1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.response);
        EXPECT_NEAR(coefficientGain(c.response, g, 1.0f, 1.0f, 0.001), c.dc, 0.02);
        if (c.cutoff >= 0.0)
        {
            EXPECT_NEAR(coefficientGain(c.response, g, 1.0f, 1.0f, 0.05), c.cutoff, 0.02);
        }
        EXPECT_NEAR(coefficientGain(c.response, g, 1.0f, 1.0f, 0.45), c.high, 0.05);
    }
    // gains follow A
    EXPECT_NEAR(coefficientGain(DSP_SVF::kLowPass, g, 1.0f, 2.0f, 0.001), 2.0, 0.04);
    // A is 2 here: the low pass above scales by A, while the shelves and the bell reach A squared,
    // 4, in the range they lift and stay at 1 outside it.
    EXPECT_NEAR(coefficientGain(DSP_SVF::kLowShelf, g, 0.7071f, 2.0f, 0.001), 4.0, 0.08);
    EXPECT_NEAR(coefficientGain(DSP_SVF::kLowShelf, g, 0.7071f, 2.0f, 0.45), 1.0, 0.02);
    EXPECT_NEAR(coefficientGain(DSP_SVF::kHighShelf, g, 0.7071f, 2.0f, 0.45), 4.0, 0.1);
    EXPECT_NEAR(coefficientGain(DSP_SVF::kBell, g, 1.0f, 2.0f, 0.05), 4.0, 0.08);
    EXPECT_NEAR(coefficientGain(DSP_SVF::kBell, g, 1.0f, 2.0f, 0.45), 1.0, 0.05);
}

TEST(Dsp2SVF, FastAmp)
{
    EXPECT_EQ(fastAmp(0.0f), 1.0f);
    // At -120 the result is still above zero, while -120.5 and anything lower, and NaN too, give
    // exactly 0.
    EXPECT_EQ(fastAmp(-120.5f), 0.0f);
    EXPECT_EQ(fastAmp(-1e30f), 0.0f);
    EXPECT_EQ(fastAmp(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_GT(fastAmp(-120.0f), 0.0f);
    // fastAmp(gain / 2) approximates 10^(gain / 40)
    for (float gain : {-48.0f, -12.0f, -3.0f, 6.0f, 12.0f, 24.0f})
        EXPECT_NEAR(fastAmp(gain / 2.0f) / std::pow(10.0f, gain / 40.0f), 1.0f, 0.02f) << gain;
    // monotonic and finite up to the largest exponent
    float previous = 0.0f;
    // A true 10^(x / 20) leaves the float range near x = 770, so most of this sweep checks that
    // the result stops growing instead of turning infinite. Equal neighbours are allowed, since it
    // may stay flat there.
    for (float x = -119.0f; x < 2000.0f; x += 0.37f)
    {
        const float y = fastAmp(x);
        ASSERT_TRUE(std::isfinite(y)) << x;
        EXPECT_GE(y, previous) << x;
        previous = y;
    }
}

TEST(Dsp2SVF, ZeroDelayShapes)
{
    struct Case
    {
        int shape;
        float gainDb;
        double dc, high; // gains at 0.001 and 0.45 cycles per sample
    };
    const double shelf = std::pow(10.0, 12.0 / 40.0) * std::pow(10.0, 12.0 / 40.0); // A^2 at 12 dB
    // Gains are magnitudes, so low minus high reads 1 at both ends though the high end is
    // inverted. The bell also reads 1 at both, as its lift is only around the centre.
    const Case cases[] = {
        {DSP_SVF_ZeroDelay::kShapeLowPass, 0.0f, 1.0, 0.0},
        {DSP_SVF_ZeroDelay::kShapeHighPass, 0.0f, 0.0, 1.0},
        {DSP_SVF_ZeroDelay::kShapeBandPass, 0.0f, 0.0, 0.0},
        {DSP_SVF_ZeroDelay::kShapeNotch, 0.0f, 1.0, 1.0},
        {DSP_SVF_ZeroDelay::kShapeLowShelf, 12.0f, shelf, 1.0},
        {DSP_SVF_ZeroDelay::kShapeHighShelf, 12.0f, 1.0, shelf},
        {DSP_SVF_ZeroDelay::kShapeBell, 12.0f, 1.0, 1.0},
        {DSP_SVF_ZeroDelay::kShapeLowMinusHigh, 0.0f, 1.0, 1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shape);
        ZeroDelayFilter f(c.shape, 0.1f, 0.3f, c.gainDb);
        // The tolerance grows with gains above 1: a shelf of 3.98 may be off by about 0.12, while
        // an expected 0 or 1 keeps the plain 0.03.
        EXPECT_NEAR(f.gain(0.001), c.dc, 0.03 * std::max(1.0, c.dc));
        EXPECT_NEAR(f.gain(0.45), c.high, 0.05 * std::max(1.0, c.high));
    }
    // the bell lifts its centre by A^2
    ZeroDelayFilter bell(DSP_SVF_ZeroDelay::kShapeBell, 0.1f, 0.3f, 12.0f);
    EXPECT_NEAR(bell.gain(0.05), shelf, 0.05 * shelf);
    // tilt: low end down, high end up by the same amount
    ZeroDelayFilter tilt(DSP_SVF_ZeroDelay::kShapeTilt, 0.1f, 0.0f, 12.0f);
    // The 12 dB are split between the ends: about 0.50 at the bottom and 2.0 at the top, 6 dB each
    // way.
    EXPECT_NEAR(tilt.gain(0.0005), std::pow(10.0, -12.0 / 40.0), 0.03);
    EXPECT_NEAR(tilt.gain(0.45), std::pow(10.0, 12.0 / 40.0), 0.06);
}

// At 0 dB the bell has nothing to lift, so inputScale becomes 0 and each tick returns its input
// from the first sample on, also for values beyond 1 such as 7.
TEST(Dsp2SVF, BellAtZeroGainIsTheDryInput)
{
    ZeroDelayFilter f(DSP_SVF_ZeroDelay::kShapeBell, 0.2f, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(f.block.k, 1.0f);
    EXPECT_FLOAT_EQ(f.block.inputScale, 0.0f);
    const float inputs[] = {0.3f, -1.0f, 0.25f, 7.0f};
    for (float x : inputs)
        EXPECT_FLOAT_EQ(f.filter.tick(x), x);
}

TEST(Dsp2SVF, TiltBelowTheFloorGivesMinusOne)
{
    DSP_SVF_ZeroDelay::CoefficientBlock block{};
    block.shape = DSP_SVF_ZeroDelay::kShapeTilt;
    block.gain = -300.0f; // fastAmp(-150) is 0
    DSP_SVF_ZeroDelay::setShape(block);
    // A mix is the end's gain less 1, so a gain of 0 gives -1. The low end takes the opposite sign
    // of the gain, which is why +300 brings lowMix down there.
    EXPECT_EQ(block.highMix, -1.0f);
    block.gain = 300.0f;
    DSP_SVF_ZeroDelay::setShape(block);
    EXPECT_EQ(block.lowMix, -1.0f);
}

TEST(Dsp2SVF, BadShapeLogsAndFallsSilent)
{
    // The capture has to exist before the filter, because the message is logged while the
    // constructor prepares the block. The exact match also shows that it is logged once, not by
    // both preparation steps.
    LogCapture log;
    ZeroDelayFilter f(9, 0.1f, 0.2f, 3.0f);
    EXPECT_EQ(log.text(), "Bad filter shape 9\n");
    EXPECT_EQ(f.block.bandMix, 0.0f);
    EXPECT_EQ(f.block.lowMix, 0.0f);
    EXPECT_EQ(f.block.inputMix, 0.0f);
    EXPECT_EQ(f.block.inputScale, 1.0f);
    for (float x : {1.0f, -0.5f, 0.75f})
        EXPECT_EQ(f.filter.tick(x), 0.0f);
    log.clear();
    ZeroDelayFilter negative(-3, 0.1f, 0.2f, 3.0f);
    EXPECT_EQ(log.text(), "Bad filter shape -3\n");
}

TEST(Dsp2SVF, CutoffAtOrAboveNyquistStaysStable)
{
    // Nyquist is where the tangent behind g has its pole, and just above it the tangent is
    // negative. These cutoffs, a negative one and NaN must all still give a finite g of 0 or more.
    for (float cutoff : {1.0f, 1.5f, -0.2f, std::numeric_limits<float>::quiet_NaN()})
    {
        ZeroDelayFilter f(DSP_SVF_ZeroDelay::kShapeLowPass, cutoff, 0.1f, 0.0f);
        EXPECT_TRUE(std::isfinite(f.block.g) && f.block.g >= 0.0f) << cutoff;
        float y = 0.0f;
        // The input alternates at Nyquist. Looking at the last output is enough, since a NaN in a
        // recursive filter's state stays there.
        for (int i = 0; i < 10000; ++i)
            y = f.filter.tick(i % 2 ? 1.0f : -1.0f);
        EXPECT_TRUE(std::isfinite(y)) << cutoff;
    }
}

TEST(Dsp2SVF, ResetClearsTheState)
{
    ZeroDelayFilter f(DSP_SVF_ZeroDelay::kShapeLowPass, 0.05f, 0.2f, 0.0f);
    const float first = f.filter.tick(1.0f);
    for (int i = 0; i < 50; ++i)
        f.filter.tick(1.0f);
    f.filter.reset();
    EXPECT_EQ(f.filter.tick(1.0f), first);
}

// runChain gives the chained ticks' samples and leaves their states, bit for bit, for every shape
// (the second filter of another shape), across blocks of several lengths (0 and 1 included) on noise,
// with the VEX encoding (where the processor has AVX) and without.
class Dsp2SVFChain : public ::testing::TestWithParam<bool>
{
  protected:
    void SetUp() override { HB_SystemInfo::allowVexRoad(GetParam()); }
    // The switch is global to the process, so it is allowed again for the tests that run after
    // this one.
    void TearDown() override { HB_SystemInfo::allowVexRoad(true); }
};

TEST_P(Dsp2SVFChain, RunChainGivesWhatChainedTicksGive)
{
    for (int shape = 0; shape < DSP_SVF_ZeroDelay::kNumShapes; ++shape)
    {
        SCOPED_TRACE(shape);
        const int other = (shape + 4) % DSP_SVF_ZeroDelay::kNumShapes;
        ZeroDelayFilter eachFirst(shape, 0.07f, 0.6f, 6.0f), eachSecond(other, 0.3f, 0.2f, -4.0f);
        // The run pair has the same settings as the each pair but its own state, so the two can be
        // compared sample by sample. State carries on from block to block.
        ZeroDelayFilter runFirst(shape, 0.07f, 0.6f, 6.0f), runSecond(other, 0.3f, 0.2f, -4.0f);
        uint32_t seed = 12345;
        int sample = 0;
        for (const int n : {1, 0, 7, 64, 2, 33})
        {
            float x[64];
            for (int i = 0; i < n; ++i)
            {
                // Unsigned arithmetic wraps, so the sequence is the same on each run. Read as
                // signed and scaled, the values lie just inside -1 to 1.
                seed = seed * 1664525u + 1013904223u;
                x[i] = float(int32_t(seed)) * 4.6566e-10f;
            }
            float y[64];
            // runChain works in place, so x keeps the input for the reference ticks.
            std::copy(x, x + n, y);
            DSP_SVF_ZeroDelay::runChain(runFirst.filter, runSecond.filter, y, n);
            for (int i = 0; i < n; ++i, ++sample)
                ASSERT_EQ(std::bit_cast<uint32_t>(y[i]),
                          std::bit_cast<uint32_t>(eachSecond.filter.tick(eachFirst.filter.tick(x[i]))))
                    << "sample " << sample;
        }
        // the states: the same next samples from each filter alone
        ASSERT_EQ(std::bit_cast<uint32_t>(runFirst.filter.tick(0.5f)), std::bit_cast<uint32_t>(eachFirst.filter.tick(0.5f)));
        ASSERT_EQ(std::bit_cast<uint32_t>(runSecond.filter.tick(0.5f)),
                  std::bit_cast<uint32_t>(eachSecond.filter.tick(0.5f)));
    }
}

INSTANTIATE_TEST_SUITE_P(Dsp2SVF, Dsp2SVFChain, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? "Vex" : "Plain"; });

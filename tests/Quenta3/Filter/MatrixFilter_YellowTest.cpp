// The Yellow family: its oversampling by host rate, the damping by resonance, the cutoff
// coefficient and its cap, the fade-in after a reset, the bounded Newton evaluations with NaN
// audio, the states' limits and the trigger mute.
#include "Filter/MatrixFilterKernelRig.h"
#include "Filter/MatrixFilterTestRig.h"
#include "Filter/Q3YellowKernels.h"

#include <gtest/gtest.h>

#include <limits>

using namespace MatrixFilterDSP;
using namespace matrixfiltertest;

namespace
{

// The running rate of a 48 kHz host at the factor 16: 768000 samples a second.
constexpr float kYellowRate = 48000.f * 16.f;

// One voice's filter state and its parameter ramps, kept together because both carry over from one
// kernel call to the next.
struct YellowVoice
{
    explicit YellowVoice(float rate = kYellowRate) { core.prepare(rate); }
    YellowCore core;
    Ramps ramps;
};

} // namespace

TEST(MatrixFilterYellow, RunsNearSevenHundredKilohertzAtEveryHostRate)
{
    struct Case
    {
        float rate;
        int32_t factor;
    };
    // Each product of rate and factor is 705600 or 768000: 44100 x 16 and 176400 x 4 give the
    // first, 96000 x 8 the second.
    const Case cases[] = {{44100.f, 16}, {48000.f, 16}, {88200.f, 8},
                          {96000.f, 8},  {176400.f, 4}, {192000.f, 4}};
    for (const Case& c : cases)
        for (int32_t type : {84, 85, 86})
            EXPECT_EQ(oversamplingFactor(type, c.rate), c.factor) << c.rate << " " << type;
    // The table checks the function alone; this render checks that a playing voice takes up the
    // same factor.
    FilterRig rig(96000.f);
    rig.setMode(85);
    rig.render(sineSignal(64, 0.1f, 440.f, 96000.f));
    EXPECT_EQ(rig.voice()->getFactor(), 8);
}

TEST(MatrixFilterYellow, DampingFallsThroughZeroAtEightyPercent)
{
    // Damping starts at 2 and is 0.6 at a resonance of 0.4. Past 0.8 it turns negative, so the
    // filter feeds energy in and can oscillate without input.
    EXPECT_NEAR(yellowDamping(0.f), 2.f, 1e-6f);
    EXPECT_NEAR(yellowDamping(0.4f), 2.f * (1.f - 0.7f), 1e-5f);
    EXPECT_NEAR(yellowDamping(0.8f), 0.f, 1e-5f);
    EXPECT_NEAR(yellowDamping(1.f), -0.5f, 1e-5f);
}

TEST(MatrixFilterYellow, CoefficientIsTheTangentOfTheRaisedCutoffUpToItsCap)
{
    YellowVoice v;
    const double piOverRate = 3.141592653589793 / kYellowRate;
    const double at440 = std::tan(1.0628000497817993 * noteToFrequency(93.f) * piOverRate);
    EXPECT_NEAR(yellowCoefficient(v.core, 0, 93.f), at440, 5e-5 * at440); // a rational fit of tan
    // Note 200 lies far above the cap, so the cutoff stops at about 42512 Hz: an angle of 0.1739
    // at 768 kHz, whose tangent is about 0.1757.
    const double top = std::tan(42512.00390625 * piOverRate);
    EXPECT_NEAR(yellowCoefficient(v.core, 1, 200.f), top, 5e-6 * top);
    // at a low running rate the angle stops at 1, below the fit's pole
    YellowVoice slow(44100.f);
    // Uncapped, 42512 Hz at 44100 would give an angle near 3.03, past pi/2, where the tangent is
    // negative.
    EXPECT_NEAR(yellowCoefficient(slow.core, 0, 200.f), std::tan(1.0), 1e-6);
    // Even a note far below the audible range must leave a coefficient above zero.
    EXPECT_GT(yellowCoefficient(v.core, 0, -100.f), 0.0);
}

TEST(MatrixFilterYellow, EveryResetFadesIn)
{
    Quenta3_MatrixFilter::Parameter p{};
    p.Cut = 150.f;
    p.Drv = 100.f;
    YellowVoice v;
    InPlaceBlock b(p, 16);
    b.fill(0.9f, -0.9f);
    runYellow(0, v.core, v.ramps, b.call, false);
    // The input is at 0.9 from the first sample, so a start below 0.01 can only come from the
    // fade.
    EXPECT_LT(std::fabs(b.left(0)), 0.01);
    EXPECT_LT(std::fabs(b.right(1)), 0.01);
    EXPECT_EQ(v.ramps.outputGain.value, 1.f);
    EXPECT_NEAR(v.ramps.drive.value, 4.f, 1e-5f);
    // The fade has to be over within this one call, so its last sample is loud again.
    EXPECT_GT(std::fabs(b.left(b.samples() - 1)), 0.3);
}

TEST(MatrixFilterYellow, NanAudioIsBoundedAndKeepsTheStatesInRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int32_t variant : {0, 1, 2})
    {
        Quenta3_MatrixFilter::Parameter p{};
        p.Cut = 90.f;
        p.Res = 100.f;
        YellowVoice v;
        InPlaceBlock b(p, 16);
        // The right lane gets a value close to the largest float, whose square already overflows
        // to infinity.
        b.fill(nan, 3e38f);
        runYellow(variant, v.core, v.ramps, b.call, false);
        EXPECT_TRUE(b.finite()) << variant;
        // Comparisons with NaN are false, so a test for convergence alone could not be relied on
        // to end the iteration; the count has to.
        EXPECT_LE(v.core.evaluations, YellowCore::kMaxEvaluations);
        for (int lane = 0; lane < 2; ++lane)
        {
            EXPECT_LE(std::fabs(v.core.s1[lane]), YellowCore::kLimit) << variant;
            EXPECT_LE(std::fabs(v.core.s2[lane]), YellowCore::kLimit) << variant;
        }
        b.next();
        b.call.resetPending = true;
        runYellow(variant, v.core, v.ramps, b.call, false);
        b.next();
        runYellow(variant, v.core, v.ramps, b.call, false);
        EXPECT_TRUE(b.finite()) << variant;
        // Silence would pass the finite check too, so the output must also carry signal again.
        EXPECT_GT(b.peak(), 1e-3) << variant;
    }
}

TEST(MatrixFilterYellow, TriggerMuteHoldsTheStates)
{
    Quenta3_MatrixFilter::Parameter p{};
    p.Cut = 90.f;
    YellowVoice v;
    InPlaceBlock warm(p, 16);
    runYellow(0, v.core, v.ramps, warm.call, false);
    // A copy by value, taken before the muted calls, as the reference for the held states.
    const YellowCore before = v.core;
    InPlaceBlock b(p, 16);
    b.call.resetPending = false;
    b.call.triggerGroup = 16 - 1;
    runYellow(0, v.core, v.ramps, b.call, false);
    // A group is 4 host samples, 64 at the running rate; groups 0 to 14 are muted, which makes 960
    // samples.
    const size_t muted = size_t(4 * 16 * 15);
    for (size_t i = 0; i < muted; ++i)
        ASSERT_EQ(b.left(i), 0.f) << i;
    EXPECT_NE(b.left(muted + 10), 0.f);
    YellowVoice held;
    held.core = before;
    held.ramps = v.ramps;
    InPlaceBlock silent(p, 16, 48000.f, 1);
    silent.call.resetPending = false;
    silent.call.triggerGroup = 4; // the whole call muted
    runYellow(0, held.core, held.ramps, silent.call, false);
    // Compared exactly, since a muted call must not step the states at all, not even by a rounding
    // error.
    EXPECT_EQ(held.core.s1[0], before.s1[0]);
    EXPECT_EQ(held.core.dc[1], before.dc[1]);
}

TEST(MatrixFilterYellow, FullResonanceOscillatesWithinTheSaturator)
{
    FilterRig rig;
    rig.setMode(84);
    rig.params().Cut = cutoffFor(800.0);
    rig.params().Res = 100.f;
    Stereo in = sineSignal(8192, 0.5f, 800.f, 48000.f);
    // The input stops at sample 2048 in both channels, so a level still present from sample 6000
    // on is the filter's own oscillation.
    std::fill(in.left.begin() + 2048, in.left.end(), 0.f);
    std::fill(in.right.begin() + 2048, in.right.end(), 0.f);
    const Stereo out = rig.render(in);
    EXPECT_TRUE(allFinite(out));
    EXPECT_GT(peakOf(out.left, 6000), 0.1);
    EXPECT_LT(peakOf(out.left), 2.5);
}

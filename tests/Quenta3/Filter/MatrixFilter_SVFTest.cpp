// The SVF family: its rational cutoff coefficient, the damping from the resonance with its cap at
// high notes, the fast exponential and its range, the capped Newton iteration, NaN audio into the
// iteration and recovery after a reset.
#include "Filter/MatrixFilterKernelRig.h"
#include "Filter/MatrixFilterTestRig.h"
#include "Filter/Q3SVFKernels.h"

#include <gtest/gtest.h>

#include <limits>

using namespace MatrixFilterDSP;
using namespace matrixfiltertest;

TEST(MatrixFilterSVF, CoefficientFollowsThePrewarpedTangent)
{
    SVFCore core;
    core.prepare(88200.f);
    EXPECT_NEAR(core.noteOffset[0], 0.0, 1e-9);
    core.setCoefficients(0, 69.0, 0.0);
    // Note 69 is 440 Hz, where the tangent of pi * 440 / 88200 is 0.015674.
    EXPECT_NEAR(core.g[0], 0.015674, 2e-6);
    core.setCoefficients(0, 129.0, 0.0);
    // Note 129 is 14080 Hz, where the true tangent is about 0.5483. The expected 0.55029 belongs
    // to the rational approximation, so std::tan in its place would fail here.
    EXPECT_NEAR(core.g[0], 0.55029, 1e-4);
    core.prepare(96000.f);
    EXPECT_NEAR(core.noteOffset[1], 12.0 * std::log2(88200.0 / 96000.0), 1e-9);
    // below the reference rate the coefficient stays clear of its pole
    core.prepare(32000.f);
    // Note 136 is about 21096 Hz, above half of 32000, where the plain tangent has already turned
    // negative; the two checks below rule that out.
    core.setCoefficients(0, 136.0, 0.0);
    EXPECT_TRUE(std::isfinite(core.g[0]));
    EXPECT_GT(core.g[0], 0.0);
}

TEST(MatrixFilterSVF, DampingFallsWithResonanceAndIsCappedAtHighNotes)
{
    struct Case
    {
        double P;
        double zCap;
        double k;
    };
    // A resonance of 1.0375 lies above each cap in the table, so the cap decides k: 0.83 at note
    // 100 and 1.08 - 0.0025 * 133 = 0.7475 at note 133. The 0.5 at note 60 passes unchanged and
    // gives k = 0.66.
    const double fullCap = 5.0 * 0.25 * 0.83;
    const Case cases[] = {{60.0, 0.0, 2.0},
                          {100.0, fullCap, 2.0 - 2.68 * 0.83},
                          {133.0, fullCap, 2.0 - 2.68 * 0.7475},
                          {120.0, fullCap, 2.0 - 2.68 * (1.08 - 0.0025 * 120.0)},
                          {60.0, 0.5, 2.0 - 2.68 * 0.5}};
    SVFCore core;
    core.prepare(88200.f);
    for (const Case& c : cases)
    {
        core.setCoefficients(1, c.P, c.zCap);
        EXPECT_NEAR(core.k[1], c.k, 1e-9) << c.P << " " << c.zCap;
        const double g = core.g[1];
        // With k = -0.2244, the lowest here, L is -g * g + 1.4488 * g - 1, which has no real root
        // and so stays below 0 for any g.
        EXPECT_NEAR(core.L[1], ((2.0 * 0.5) * g - g * g) - (2.0 * g) * c.k - 1.0, 1e-12);
        EXPECT_LT(core.L[1], 0.0); // F strictly decreasing: the iteration converges
    }
}

TEST(MatrixFilterSVF, ExponentialFollowsExpAndStaysInsideTheDoubleRange)
{
    for (double v = -30.0; v <= 30.0; v += 0.37)
        ASSERT_NEAR(svfExp(v) / std::exp(v), 1.0, 1e-9) << v;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // exp(710) overflows a double and exp(-745) is subnormal with an infinite reciprocal, so both
    // show whether the argument is limited before use.
    for (double v : {1e6, -1e6, 1e300, -1e300, nan, 710.0, -745.0})
    {
        const double e = svfExp(v);
        EXPECT_TRUE(std::isfinite(e)) << v;
        EXPECT_GT(e, 0.0) << v;
        EXPECT_TRUE(std::isfinite(1.0 / e)) << v;
    }
}

TEST(MatrixFilterSVF, NanAudioEndsTheIterationAndResetRecovers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (SVFOutput output : {SVFOutput::kLowPass, SVFOutput::kBandPass, SVFOutput::kHighPass})
    {
        Quenta3_MatrixFilter::Parameter p{};
        p.Cut = 70.f;
        p.Res = 100.f;
        SVFCore core;
        core.prepare(96000.f);
        LadderFrame frame;
        Ramps ramps;
        InPlaceBlock b(p, 2);
        b.frames[20] = nan;
        b.frames[41] = std::numeric_limits<float>::infinity();
        runSVF(output, core, frame, ramps, TypeConstants{}, b.call, false);
        EXPECT_TRUE(b.finite()) << int(output);
        // A NaN residual never compares as below a tolerance, so only the step cap can end such a
        // solve.
        EXPECT_LE(core.steps, SVFCore::kMaxSteps);
        b.next();
        // core, frame and ramps are the ones the bad block went through, so the second run shows
        // that the pending reset clears them.
        b.call.resetPending = true;
        runSVF(output, core, frame, ramps, TypeConstants{}, b.call, false);
        EXPECT_TRUE(b.finite()) << int(output);
        EXPECT_GT(b.peak(), 1e-3) << int(output);
    }
}

TEST(MatrixFilterSVF, HugeInputIsBoundedByTheSinhTerm)
{
    Quenta3_MatrixFilter::Parameter p{};
    p.Cut = 80.f;
    p.Res = 100.f;
    p.Drv = 100.f;
    SVFCore core;
    core.prepare(96000.f);
    LadderFrame frame;
    Ramps ramps;
    InPlaceBlock b(p, 2);
    b.fill(1e30f, -1e30f);
    runSVF(SVFOutput::kBandPass, core, frame, ramps, TypeConstants{}, b.call, false);
    EXPECT_TRUE(b.finite());
    EXPECT_LE(core.steps, SVFCore::kMaxSteps);
}

// At full resonance the linear damping is negative: the filter rings on after the input stops,
// bounded by the sinh term.
TEST(MatrixFilterSVF, FullResonanceSelfOscillatesWithinBounds)
{
    FilterRig rig;
    rig.setMode(82);
    rig.params().Cut = cutoffFor(1000.0);
    rig.params().Res = 100.f;
    Stereo in = sineSignal(16384, 0.5f, 1000.f, 48000.f);
    // At sample 12000 the input has been zero for 10976 samples, about 229 ms, so what is measured
    // from there is the filter's own ringing.
    std::fill(in.left.begin() + 1024, in.left.end(), 0.f);
    std::fill(in.right.begin() + 1024, in.right.end(), 0.f);
    const Stereo out = rig.render(in);
    EXPECT_TRUE(allFinite(out));
    EXPECT_GT(peakOf(out.left, 12000), 0.05);
    EXPECT_LT(peakOf(out.left), 20.0);
    // The same input with Res left at the rig's default has died away by then, which ties the
    // ringing to the resonance.
    FilterRig damped;
    damped.setMode(82);
    damped.params().Cut = cutoffFor(1000.0);
    EXPECT_LT(peakOf(damped.render(in).left, 12000), 1e-4);
}

// The Vanilla family: its coefficients (held cutoff, feedback limited to 0..5), the tap weights of
// the mixing types and every response's level at the cutoff without resonance, measured.
#include "Filter/MatrixFilterKernelRig.h"
#include "Filter/MatrixFilterTestRig.h"
#include "Filter/Q3VanillaKernels.h"

#include <gtest/gtest.h>

#include <limits>

using namespace MatrixFilterDSP;
using namespace matrixfiltertest;

TEST(MatrixFilterVanilla, CoefficientsHoldTheCutoffAndLimitTheFeedback)
{
    using Vec = UniversalFourPoleFilter::Vec;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    VanillaRecord r;
    r.rate = UniversalFourPoleFilter::splat(96000.f);
    // a note far above 0.45 of the rate is held there; a NaN note closes the filter
    setVanillaCoefficients(r, Vec{200.f, nan, 93.f, -500.f}, Vec{30.f, -3.f, nan, 4.f});
    EXPECT_NEAR(r.g[0], std::tan(0.45 * 3.14159265), 1e-3);
    EXPECT_EQ(r.g[1], 0.f);
    EXPECT_NEAR(r.g[2], std::tan(3.14159265 * 440.0 / 96000.0), 1e-6);
    EXPECT_GE(r.g[3], 0.f);
    EXPECT_EQ(r.k[0], 5.f);
    EXPECT_EQ(r.k[1], 0.f);
    EXPECT_EQ(r.k[2], 0.f);
    EXPECT_EQ(r.k[3], 4.f);
    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_NEAR(r.h[lane], 1.f / (1.f + r.g[lane]), 1e-6f) << lane;
        EXPECT_NEAR(r.G[lane], r.g[lane] / (1.f + r.g[lane]), 1e-6f) << lane;
        EXPECT_NEAR(r.G2[lane], r.G[lane] * r.G[lane], 1e-6f) << lane;
    }
}

TEST(MatrixFilterVanilla, ResonanceRampsToFiveTimesItsFraction)
{
    for (auto [res, k] : {std::pair{0.f, 0.f}, std::pair{80.f, 4.f}, std::pair{100.f, 5.f}})
    {
        Quenta3_MatrixFilter::Parameter p{};
        p.Res = res;
        p.Cut = 70.f;
        InPlaceBlock b(p, 2);
        VanillaRecord r;
        r.rate = UniversalFourPoleFilter::splat(96000.f);
        LadderFrame frame;
        Ramps ramps;
        const float w[5] = {};
        runVanilla(VanillaTap::kLP24, r, frame, ramps, TypeConstants{}, w, b.call, false);
        EXPECT_NEAR(r.k[0], k, 1e-5f) << res;
        EXPECT_EQ(frame.kick, 0.0) << res;
        EXPECT_TRUE(b.finite());
    }
}

TEST(MatrixFilterVanilla, TapWeightsOfTheMixingTypes)
{
    struct Case
    {
        int32_t type;
        float w[5];
    };
    const Case cases[] = {
        {77, {0, 1, -1, 0, 0}}, {78, {0, 0, 1, -2, 1}}, {79, {1, -2, 1, 0, 0}}, {80, {1, -4, 6, -4, 1}}};
    for (const Case& c : cases)
    {
        float w[5];
        ASSERT_TRUE(vanillaTapWeights(c.type, w));
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(w[i], c.w[i]) << c.type << " " << i;
    }
    float w[5];
    for (int32_t other : {75, 76, 81, -3})
        EXPECT_FALSE(vanillaTapWeights(other, w)) << other;
}

// Without resonance every stage is a zero-delay one-pole, -3 dB at the cutoff with its complement
// also at -3 dB, so each response sits at -3 dB per factor.
TEST(MatrixFilterVanilla, ResponsesAtTheCutoffWithoutResonance)
{
    struct Case
    {
        int32_t mode;
        double db;
    };
    const Case cases[] = {{75, -6.02}, {76, -12.04}, {77, -6.02}, {78, -12.04}, {79, -6.02}, {80, -12.04}};
    for (const Case& c : cases)
    {
        FilterRig rig;
        rig.setMode(c.mode);
        rig.params().Cut = cutoffFor(1000.0);
        EXPECT_NEAR(toDb(rig.gainAt(1000.0)), c.db, 0.5) << c.mode;
    }
}

TEST(MatrixFilterVanilla, FullResonanceRingsButStaysBounded)
{
    FilterRig rig;
    rig.setMode(76);
    rig.params().Cut = cutoffFor(1000.0);
    rig.params().Res = 100.f;
    rig.params().Drv = 100.f;
    const Stereo out = rig.render(sineSignal(8192, 0.9f, 1000.f, 48000.f));
    EXPECT_TRUE(allFinite(out));
    EXPECT_LT(peakOf(out.left), 10.0);
    EXPECT_GT(peakOf(out.left, 4096), 0.1);
}

// The Expanse family: the mix table with its negated coefficients, its own LP 24 kernels against
// the mix, the cutoff table with ln g and g, the stages' exponential and its range, the drive and
// output gains and the halved kick.
#include "Filter/MatrixFilterKernelRig.h"
#include "Filter/MatrixFilterTestRig.h"
#include "Filter/Q3ExpanseKernels.h"

#include <gtest/gtest.h>

#include <limits>

using namespace MatrixFilterDSP;
using namespace matrixfiltertest;

namespace
{

// Runs the kernels and lookup functions directly on state the tests own, and ends with one check
// of the responses through the module. A kernel call needs a record with its sample rate and
// feedback high-pass already set, a frame and ramps that live on between calls, and a block that
// brings the parameters in and takes the sound out. The mix weights are looked up by type number
// first and handed over with the block.
constexpr TypeConstants kExpanseConstants{1.f, -2.f, 1.f, 0.5f};

struct ExpanseRecord
{
    ExpanseRecord()
    {
        record.setSampleRate(192000.f);
        record.setFeedbackHighPass(2.f);
    }
    UniversalFourPoleFilter record;
    LadderFrame frame;
    Ramps ramps;
};

} // namespace

// With L for one stage's low-pass, type 67 is L^2(1 - L) = L^2 - L^3, weights 0, 0, 1, -1, 0;
// flipping stages one and three gives the 0, 0, 1, 1, 0 expected here. In the same way the 1, -4,
// 6, -4, 1 of type 74 turns all positive.
TEST(MatrixFilterExpanse, MixWeightsAreLoadedWithStagesOneAndThreeNegated)
{
    struct Case
    {
        int32_t type;
        float w[5];
    };
    const Case cases[] = {{63, {0, -1, 0, 0, 0}}, {66, {0, 0, 0, 0, 1}},    {67, {0, 0, 1, 1, 0}},
                          {69, {0, 0, 1, 2, 1}},  {70, {0, -1, -2, -1, 0}}, {71, {1, 1, 0, 0, 0}},
                          {73, {1, 3, 3, 1, 0}},  {74, {1, 4, 6, 4, 1}}};
    for (const Case& c : cases)
    {
        float w[5];
        ASSERT_TRUE(expanseMixWeights(c.type, w)) << c.type;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(w[i], c.w[i]) << c.type << " " << i;
    }
    float w[5];
    // 62 and 75 lie just outside the family's 63 to 74 and catch a bound that is off by one.
    for (int32_t other : {62, 75, -1, 1000})
        EXPECT_FALSE(expanseMixWeights(other, w)) << other;
}

TEST(MatrixFilterExpanse, LowPass24KernelsEqualTheMixOfTheFourthStage)
{
    Quenta3_MatrixFilter::Parameter p{};
    p.Cut = 75.f;
    p.Res = 85.f;
    p.Drv = 40.f;
    float weights[5];
    // Type 66 weighs the fourth stage by one and the rest by zero, so the general mix must come
    // down to the LP 24 kernel's own output.
    ASSERT_TRUE(expanseMixWeights(66, weights));
    InPlaceBlock own(p, 4), mixed(p, 4);
    ExpanseRecord a, b;
    // State carries over the calls, so a difference left in the filter's memory still reaches the
    // compared frames.
    for (int call = 0; call < 3; ++call)
    {
        runExpanse(ExpanseOutput::kLP24, a.record, a.frame, a.ramps, kExpanseConstants, weights, own.call,
                   false);
        runExpanse(ExpanseOutput::kMix, b.record, b.frame, b.ramps, kExpanseConstants, weights, mixed.call,
                   false);
        ASSERT_EQ(own.frames, mixed.frames) << call;
        own.next();
        mixed.next();
    }
}

TEST(MatrixFilterExpanse, CutoffTableHoldsCoefficientItsLogarithmAndItself)
{
    const StageCoefficients row0 = expanseCutoffCoefficients(0.f);
    EXPECT_NEAR(row0.g, 2.77258841e-05f, 1e-11f);
    EXPECT_NEAR(row0.A, -10.493144f, 1e-5f);
    EXPECT_NEAR(row0.B, 2.77258823e-05f, 1e-11f);
    // From note 169 up the coefficient stands still, with ln 0.5345 = -0.6264 beside it.
    for (float top : {169.f, 190.f, 300.f})
    {
        const StageCoefficients c = expanseCutoffCoefficients(top);
        EXPECT_NEAR(c.g, 0.534511149f, 1e-7f) << top;
        EXPECT_NEAR(c.A, -0.626402676f, 1e-6f) << top;
    }
    EXPECT_EQ(expanseCutoffCoefficients(std::nanf("")).g, row0.g);
    float previous = 0.f;
    for (float n = 0.f; n <= 199.f; n += 1.f)
    {
        const StageCoefficients c = expanseCutoffCoefficients(n);
        ASSERT_GE(c.g, previous) << n;
        previous = c.g;
        ASSERT_NEAR(c.A, std::log(double(c.g)), 2e-3) << n;
        ASSERT_EQ(c.B, c.g) << n;
    }
}

TEST(MatrixFilterExpanse, StageExponentialFollowsExpAndStaysInRange)
{
    using Vec = UniversalFourPoleFilter::Vec;
    // A ratio is compared because exp runs from about 2e-9 to 5e8 here, too wide for one absolute
    // tolerance.
    for (float u = -20.f; u <= 20.f; u += 0.173f)
        ASSERT_NEAR(UniversalFourPoleFilter::expanseExp(UniversalFourPoleFilter::splat(u))[0] / std::exp(u),
                    1.0, 2e-6)
            << u;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The true exp of 1e6 overflows a float, so the function has to limit its argument, and the
    // NaN lane must come out finite too.
    const Vec extreme = UniversalFourPoleFilter::expanseExp(Vec{1e6f, -1e6f, nan, 3e38f});
    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_TRUE(std::isfinite(extreme[lane])) << lane;
        EXPECT_GE(extreme[lane], 0.f) << lane;
    }
    EXPECT_GT(extreme[0], 1e30f);
    EXPECT_LT(extreme[1], 1e-30f);
}

TEST(MatrixFilterExpanse, DriveOutputGainAndHalvedKick)
{
    Quenta3_MatrixFilter::Parameter p{};
    p.Res = 100.f;
    p.Cut = cutoffFor(100.0);
    float weights[5];
    expanseMixWeights(71, weights);
    for (float drive : {0.f, 100.f})
    {
        p.Drv = drive;
        InPlaceBlock b(p, 4);
        ExpanseRecord r;
        runExpanse(ExpanseOutput::kMix, r.record, r.frame, r.ramps, kExpanseConstants, weights, b.call,
                   false);
        EXPECT_NEAR(r.ramps.drive.value, drive == 0.f ? 0.25f : 2.f, 1e-6f);
        // At drive 0 the gain of 4 undoes the drive of 0.25; at 100 the two multiply to about
        // 2.83.
        EXPECT_NEAR(r.ramps.outputGain.value, drive == 0.f ? 4.f : std::sqrt(2.f), 1e-5f);
        EXPECT_NEAR(r.frame.kick, 0.5, 1e-3);
        EXPECT_TRUE(b.finite());
    }
    p.Res = 50.f;
    InPlaceBlock b(p, 4);
    ExpanseRecord r;
    runExpanse(ExpanseOutput::kMix, r.record, r.frame, r.ramps, kExpanseConstants, weights, b.call, false);
    EXPECT_EQ(r.frame.kick, 0.0);
}

// Every Expanse response is a product of one stage's small-signal low-pass L and its complement
// 1 - L: measured through the module near the cutoff, its level in dB is the sum of its factors'.
TEST(MatrixFilterExpanse, ResponsesAreBinomialsOfOneStage)
{
    auto levelDb = [](int32_t mode)
    {
        FilterRig rig;
        rig.setMode(mode);
        rig.params().Cut = cutoffFor(1000.0);
        return toDb(rig.gainAt(1000.0));
    };
    const double low = levelDb(63);  // L
    const double high = levelDb(71); // 1 - L
    // Both factors must attenuate clearly: near 0 dB every sum below would be near 0 as well and
    // the comparison would show nothing.
    EXPECT_LT(low, -1.0);
    EXPECT_LT(high, -1.0);
    struct Case
    {
        int32_t mode;
        int32_t lows, highs;
    };
    // If L and 1 - L both read -3 dB, mode 69 with two of each should read -12 dB.
    const Case cases[] = {{64, 2, 0}, {65, 3, 0}, {66, 4, 0}, {67, 2, 1}, {68, 1, 1},
                          {69, 2, 2}, {70, 1, 2}, {72, 0, 2}, {73, 0, 3}, {74, 0, 4}};
    for (const Case& c : cases)
        EXPECT_NEAR(levelDb(c.mode), c.lows * low + c.highs * high, 1.0) << c.mode;
}

// The Cascade family: its cutoff table and high-pass coefficient, the kick that only the low-pass
// and high-pass types get, the 12 dB types' tap of the same solve, per-channel FM cutoffs and the
// band-pass types' output scaling through the module.
#include "Filter/MatrixFilterKernelRig.h"
#include "Filter/MatrixFilterTestRig.h"
#include "Filter/Q3CascadeKernels.h"

#include <gtest/gtest.h>

using namespace MatrixFilterDSP;
using namespace matrixfiltertest;

namespace
{

constexpr TypeConstants kLowPassConstants{1.f, 0.f, 1.f, 1.f};
constexpr TypeConstants kBandPassConstants{4.f, 0.f, -0.8f, 0.f};

struct CascadeRecord
{
    explicit CascadeRecord(float fHp = 2.f)
    {
        record.setSampleRate(192000.f);
        record.setFeedbackHighPass(fHp);
    }
    UniversalFourPoleFilter record;
    LadderFrame frame;
    Ramps ramps;
};

} // namespace

TEST(MatrixFilterCascade, CutoffTableHoldsItsTunedRowsAndClamps)
{
    struct Case
    {
        float n;
        float g;
    };
    const Case cases[] = {{0.f, 2.6953041e-05f},          {10.f, 6.36663e-05f}, {93.f, 0.012523406f},
                          {150.f, 0.25891325f},           {180.f, 0.69681644f}, {185.f, 0.69747967f},
                          {199.f, 0.69747967f},           {250.f, 0.69747967f}, {-5.f, 2.6953041e-05f},
                          {std::nanf(""), 2.6953041e-05f}};
    for (const Case& c : cases)
        EXPECT_NEAR(cascadeCutoffCoefficient(c.n), c.g, 1e-6f * c.g) << c.n;
    float previous = 0.f;
    for (float n = 0.f; n <= 180.f; n += 0.5f)
    {
        const float g = cascadeCutoffCoefficient(n);
        ASSERT_GT(g, previous) << n;
        previous = g;
    }
    // through the middle G doubles about every 12 rows
    EXPECT_NEAR(cascadeCutoffCoefficient(112.f) / cascadeCutoffCoefficient(100.f), 2.0, 0.1);
}

TEST(MatrixFilterCascade, HighPassCoefficientIsTheWarpedNotesTangent)
{
    EXPECT_NEAR(cascadeHighPassCoefficient(93.f), 0.0151633f, 2e-6f);
    // rises over every reachable index and stays near tan(t) for t up to 0.52
    float previous = 0.f;
    for (float n = 0.f; n <= 180.06f; n += 0.5f)
    {
        const float g = cascadeHighPassCoefficient(n);
        ASSERT_GT(g, previous) << n;
        previous = g;
    }
    EXPECT_LT(cascadeHighPassCoefficient(180.06f), std::tan(0.52f) * 1.001f);
}

TEST(MatrixFilterCascade, OnlyLowPassAndHighPassTypesKickAboveHalfResonance)
{
    struct Case
    {
        CascadeType type;
        TypeConstants constants;
        float res;
        double hz;
        double kick;
    };
    const Case cases[] = {{CascadeType::kLP24, kLowPassConstants, 100.f, 100.0, 1.0},
                          {CascadeType::kLP12, kLowPassConstants, 100.f, 1000.0, 0.1},
                          {CascadeType::kHP24, kLowPassConstants, 100.f, 100.0, 1.0},
                          {CascadeType::kLP24, kLowPassConstants, 50.f, 100.0, 0.0},
                          {CascadeType::kBP12, kBandPassConstants, 100.f, 100.0, 0.0},
                          {CascadeType::kBP6, kBandPassConstants, 100.f, 100.0, 0.0}};
    for (const Case& c : cases)
    {
        Quenta3_MatrixFilter::Parameter p{};
        p.Res = c.res;
        p.Cut = cutoffFor(c.hz);
        InPlaceBlock b(p, 4);
        CascadeRecord r;
        runCascade(c.type, r.record, r.frame, r.ramps, c.constants, b.call, false);
        EXPECT_NEAR(r.frame.kick, c.kick, 2e-3 * c.kick + 1e-9) << int(c.type) << " " << c.hz;
        EXPECT_TRUE(b.finite());
    }
}

TEST(MatrixFilterCascade, TwelveDecibelTypesTapTheSecondStageOfTheSameSolve)
{
    for (auto [full, half] :
         {std::pair{CascadeType::kLP24, CascadeType::kLP12}, std::pair{CascadeType::kBP12, CascadeType::kBP6},
          std::pair{CascadeType::kHP24, CascadeType::kHP12}})
    {
        Quenta3_MatrixFilter::Parameter p{};
        p.Res = 70.f;
        p.Cut = 70.f;
        InPlaceBlock a(p, 4), b(p, 4);
        CascadeRecord ra, rb;
        runCascade(full, ra.record, ra.frame, ra.ramps, kLowPassConstants, a.call, false);
        runCascade(half, rb.record, rb.frame, rb.ramps, kLowPassConstants, b.call, false);
        for (int stage = 0; stage < 4; ++stage)
            EXPECT_EQ(ra.record.estimate(stage, 0), rb.record.estimate(stage, 0)) << int(full);
        EXPECT_NE(a.left(200), b.left(200)) << int(full);
    }
}

TEST(MatrixFilterCascade, FmGivesEachChannelItsCutoff)
{
    for (CascadeType type : {CascadeType::kLP24, CascadeType::kBP6, CascadeType::kHP24})
    {
        Quenta3_MatrixFilter::Parameter p{};
        p.Cut = 60.f;
        p.filtFM = 12.f;
        InPlaceBlock b(p, 4);
        b.withSideChain();
        std::fill(b.sideL.begin(), b.sideL.end(), 1.f);
        std::fill(b.sideR.begin(), b.sideR.end(), -1.f);
        CascadeRecord r;
        runCascade(type, r.record, r.frame, r.ramps, kLowPassConstants, b.call, true);
        EXPECT_NEAR(r.record.note[0] - r.record.note[1], 24.f, 1e-3f) << int(type);
        EXPECT_GT(r.record.G[0], r.record.G[1]) << int(type);
        EXPECT_EQ(r.record.G[2], r.record.G[0]) << int(type); // every stage of a channel at its cutoff
    }
}

TEST(MatrixFilterCascade, SilenceWithoutKickStaysSilent)
{
    Quenta3_MatrixFilter::Parameter p{};
    p.Res = 40.f;
    p.Cut = 60.f;
    for (CascadeType type : {CascadeType::kLP24, CascadeType::kBP12, CascadeType::kHP24})
    {
        InPlaceBlock b(p, 4);
        b.fill(0.f, 0.f);
        CascadeRecord r;
        runCascade(type, r.record, r.frame, r.ramps, kLowPassConstants, b.call, false);
        EXPECT_EQ(b.peak(), 0.0) << int(type);
    }
}

// The band-pass types: four times and twice the output, and no kick, through the module.
TEST(MatrixFilterCascade, BandPassTypesScaleTheirOutputAndNeverKick)
{
    auto render = [](int32_t mode, float gain)
    {
        FilterRig rig;
        rig.setMode(mode);
        rig.params().Cut = cutoffFor(1000.0);
        rig.params().Res = 100.f;
        rig.render(sineSignal(64, 0.f, 1000.f, 48000.f));
        EXPECT_EQ(rig.voice()->getConstants().gainFactor, gain) << mode;
        return rig.voice()->getLadderFrame().kick;
    };
    EXPECT_EQ(render(56, 4.f), 0.0);
    EXPECT_EQ(render(57, 2.f), 0.0);
    EXPECT_GT(render(54, 1.f), 0.0);
    EXPECT_GT(render(58, 1.f), 0.0);
}

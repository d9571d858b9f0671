// The Impossible C family: its cutoff table with bias and rest value, the high-pass type's
// coefficients and their 30 kHz cap, the retrigger rule at the resonance threshold (an exact
// single-precision comparison), the kick and per-channel FM cutoffs.
#include "Filter/MatrixFilterKernelRig.h"
#include "Filter/MatrixFilterTestRig.h"
#include "Filter/Q3ImpossibleKernels.h"

#include <gtest/gtest.h>

using namespace MatrixFilterDSP;
using namespace matrixfiltertest;

namespace
{

// Calls the kernels on state the tests own and then reads that state back: the stage coefficients,
// the filter's memory and the kick, more than the sound itself. A record needs its sample rate and
// feedback high-pass before the first call. Repeated calls on one record act as one continuing
// voice, and a block with a pending reset stands for a new note.
constexpr TypeConstants kRingingConstants{1.f, 0.f, 1.f, 1.f};

// A second call with the same object finds what the first left behind, which the retrigger test
// depends on; a new object has no past.
struct ImpossibleRecord
{
    explicit ImpossibleRecord(float fHp = 2.f)
    {
        record.setSampleRate(192000.f);
        record.setFeedbackHighPass(fHp);
    }
    UniversalFourPoleFilter record;
    LadderFrame frame;
    Ramps ramps;
};

} // namespace

TEST(MatrixFilterImpossible, CutoffTableHoldsCoefficientBiasAndRestValue)
{
    // Traced for this row: 1 - 0.00298 = 0.99702, its square root is 0.9985 (B), and atanh of that
    // is 3.600 (A).
    const StageCoefficients row69 = impossibleCutoffCoefficients(69.f);
    EXPECT_NEAR(row69.g, 0.00298117497f, 1e-9f);
    EXPECT_NEAR(row69.A, 3.60011983f, 1e-5f);
    EXPECT_NEAR(row69.B, 0.998506963f, 1e-7f);
    EXPECT_NEAR(impossibleCutoffCoefficients(0.f).g, 2.27961009e-05f, 1e-11f);
    EXPECT_NEAR(impossibleCutoffCoefficients(120.f).g, 0.0540406927f, 1e-8f);
    for (float beyond : {181.f, 199.f, 260.f})
        EXPECT_NEAR(impossibleCutoffCoefficients(beyond).g, 0.512877226f, 1e-7f) << beyond;
    // A negative note and a NaN both read the first row, so neither can index outside the table.
    EXPECT_EQ(impossibleCutoffCoefficients(-3.f).g, impossibleCutoffCoefficients(0.f).g);
    EXPECT_EQ(impossibleCutoffCoefficients(std::nanf("")).A, impossibleCutoffCoefficients(0.f).A);
    float previous = 0.f;
    for (float n = 0.f; n <= 199.f; n += 1.f)
    {
        const StageCoefficients c = impossibleCutoffCoefficients(n);
        ASSERT_GE(c.g, previous) << n;
        previous = c.g;
        // the stage's slope at its bias is the coefficient: A = atanh(sqrt(1 - g)), B = tanh(A)
        ASSERT_NEAR(c.A, std::atanh(std::sqrt(1.0 - c.g)), 2e-4 * c.A) << n;
        // The slope of tanh is 1 - tanh^2, so B^2 has to be 1 - g for the slope to come out as g.
        ASSERT_NEAR(c.B, std::sqrt(1.0 - c.g), 3e-6) << n;
    }
}

TEST(MatrixFilterImpossible, HighPassCoefficientsFollowTheWarpedNoteUpToThirtyKilohertz)
{
    UniversalFourPoleFilter r;
    r.setSampleRate(192000.f);
    for (float note : {24.f, 69.f, 120.f, 170.f})
    {
        const UniversalFourPoleFilter::Vec g =
            r.setImpossibleHPCoefficients(UniversalFourPoleFilter::splat(note));
        // The cap also keeps the square roots below real: at 192 kHz, g = tan(pi * fc / 192000)
        // would reach 1 at 48 kHz, and 1 - g would turn negative above that.
        EXPECT_LE(r.fc[0], 30000.f) << note;
        EXPECT_NEAR(r.ratio[0], r.fc[0] / 192000.f, 1e-7f) << note;
        EXPECT_NEAR(g[0], std::tan(3.14159265 * r.ratio[0]), 1e-6) << note;
        EXPECT_NEAR(r.A[0], std::atanh(std::sqrt(1.0 - g[0])), 1e-4) << note;
        EXPECT_NEAR(r.B[0], std::sqrt(1.0 - g[0]), 1e-5) << note;
        EXPECT_TRUE(std::isfinite(r.A[0])) << note;
    }
    r.setImpossibleHPCoefficients(UniversalFourPoleFilter::splat(170.f));
    EXPECT_EQ(r.fc[0], 30000.f);
    // At the cap the ratio is 30000 / 192000 = 0.15625, and tan(pi * 0.15625) = 0.5345.
    EXPECT_NEAR(r.g[0], 0.534511149f, 1e-6f);
}

// Types 60 and 62 keep their record through a reset when this call's and the last call's
// resonance fraction (Res times 0.01 in single precision) both reach 0.800000012: Res 80 gives
// 0.79999995, just below.
TEST(MatrixFilterImpossible, RetriggerAtHighResonanceKeepsTheRecordAndSkipsTheKick)
{
    struct Case
    {
        ImpossibleType type;
        bool keepOnReset;
        float before, now;
        bool kept;
    };
    // The second row shows that the two resonances need not be equal, the next two that one of
    // them below the threshold is enough to clear the record, and the last that the band-pass is
    // cleared even at full resonance.
    const Case cases[] = {{ImpossibleType::kLP24, true, 81.f, 81.f, true},
                          {ImpossibleType::kHP24, true, 100.f, 81.f, true},
                          {ImpossibleType::kLP24, true, 80.f, 81.f, false},
                          {ImpossibleType::kLP24, true, 81.f, 80.f, false},
                          {ImpossibleType::kHP24, true, 80.f, 80.f, false},
                          {ImpossibleType::kBP12, false, 100.f, 100.f, false}};
    const TypeConstants bandPass{1.f, 0.f, -1.f, 0.f};
    // The cases use 80 and 81 as just below and just above, so this rounding is pinned before they
    // run.
    ASSERT_LT(80.f * 0.01f, kKeepResonance);
    ASSERT_GE(81.f * 0.01f, kKeepResonance);
    for (const Case& c : cases)
    {
        Quenta3_MatrixFilter::Parameter p{};
        p.Cut = cutoffFor(200.0);
        p.Res = c.before;
        ImpossibleRecord r;
        InPlaceBlock first(p, 4);
        const TypeConstants& k = c.type == ImpossibleType::kBP12 ? bandPass : kRingingConstants;
        runImpossible(c.type, r.record, r.frame, r.ramps, k, c.keepOnReset, first.call, false);
        const float state = r.record.state(0, 0);
        // With a state of zero, a kept record and a cleared one would look the same.
        ASSERT_NE(state, 0.f);
        p.Res = c.now;
        // Without samples nothing moves the state after the reset, so it is either exactly the old
        // value or exactly zero.
        InPlaceBlock retrigger(p, 4, 48000.f, 0); // a reset with no samples
        runImpossible(c.type, r.record, r.frame, r.ramps, k, c.keepOnReset, retrigger.call, false);
        EXPECT_EQ(r.record.state(0, 0), c.kept ? state : 0.f) << c.before << " " << c.now;
        // The kick goes with clearing: a low-pass or high-pass that starts afresh gets one, a
        // record that rings on does not, and the band-pass gets none either way.
        const bool kicks = c.type != ImpossibleType::kBP12 && !c.kept;
        EXPECT_EQ(r.frame.kick > 0.0, kicks) << c.before << " " << c.now;
    }
}

TEST(MatrixFilterImpossible, FmGivesEveryStageOfAChannelItsCutoff)
{
    for (ImpossibleType type : {ImpossibleType::kLP24, ImpossibleType::kBP12, ImpossibleType::kHP24})
    {
        Quenta3_MatrixFilter::Parameter p{};
        p.Cut = 60.f;
        p.filtFM = 12.f;
        InPlaceBlock b(p, 4);
        b.withSideChain();
        // Side chains of +1 and -1 at an amount of 12 move the note from 60 to 72 on the left and
        // 48 on the right, hence the 24 between lanes 0 and 1.
        std::fill(b.sideL.begin(), b.sideL.end(), 1.f);
        std::fill(b.sideR.begin(), b.sideR.end(), -1.f);
        ImpossibleRecord r;
        runImpossible(type, r.record, r.frame, r.ramps, TypeConstants{}, false, b.call, true);
        EXPECT_NEAR(r.record.note[0] - r.record.note[1], 24.f, 1e-3f) << int(type);
        EXPECT_GT(r.record.g[0], r.record.g[1]) << int(type);
        // Lane 2 is another stage of lane 0's channel and must share its bias exactly.
        EXPECT_EQ(r.record.A[2], r.record.A[0]) << int(type);
        EXPECT_EQ(r.record.G[1], r.record.g[1]) << int(type);
        EXPECT_TRUE(b.finite());
    }
}

// The stages rest at sat7(A) while B is sat9(A): silence settles to a small offset inside the
// solver, which the output high-pass takes away.
TEST(MatrixFilterImpossible, KickAndSilence)
{
    // The band-pass is left out because it gets no kick.
    for (ImpossibleType type : {ImpossibleType::kLP24, ImpossibleType::kHP24})
    {
        Quenta3_MatrixFilter::Parameter p{};
        p.Res = 100.f;
        p.Cut = cutoffFor(100.0);
        InPlaceBlock b(p, 4);
        ImpossibleRecord r;
        runImpossible(type, r.record, r.frame, r.ramps, kRingingConstants, true, b.call, false);
        EXPECT_NEAR(r.frame.kick, 1.0, 2e-3) << int(type);
        p.Res = 40.f;
        InPlaceBlock quiet(p, 4);
        ImpossibleRecord q;
        for (int block = 0; block < 60; ++block)
        {
            // The kernel writes its output over its input, so the silence has to be put back
            // before each call.
            quiet.fill(0.f, 0.f);
            runImpossible(type, q.record, q.frame, q.ramps, kRingingConstants, true, quiet.call, false);
            // Just the first block starts a note; with the reset still pending, each block would
            // start over and the offset could never settle.
            quiet.call.resetPending = false;
            ASSERT_LT(quiet.peak(), 0.01) << int(type) << " " << block;
        }
        // The looser bound in the loop leaves room for the settling, while this one holds for the
        // last block alone.
        EXPECT_LT(quiet.peak(), 1e-3) << int(type);
    }
}

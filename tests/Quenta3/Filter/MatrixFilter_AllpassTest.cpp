// The Allpass and Phaser families: feedback from the resonance and its limits, the note and
// frequency limits, the chain's closed form against the stage recursion, and each pole count's
// gain at the cutoff, measured through the module.
#include "Filter/MatrixFilterKernelRig.h"
#include "Filter/MatrixFilterTestRig.h"
#include "Filter/Q3AllpassKernels.h"

#include <gtest/gtest.h>

#include <complex>
#include <limits>

using namespace MatrixFilterDSP;
using namespace matrixfiltertest;

TEST(MatrixFilterAllpass, FeedbackFollowsTheResonanceWithinItsLimits)
{
    struct Case
    {
        float z;
        float fb;
    };
    const Case cases[] = {{0.f, 0.f},   {2.5f, 0.45f}, {5.f, 0.9f},
                          {12.f, 0.9f}, {-3.f, 0.f},   {std::numeric_limits<float>::quiet_NaN(), 0.f}};
    const float notes[4] = {80.f, 80.f, 80.f, 80.f};
    for (const Case& c : cases)
    {
        AllpassChain<6> single;
        single.prepare(96000.f);
        setChainCoefficients<6>(ChainKind::kAllpass, single, notes, c.z);
        EXPECT_NEAR(single.feedback[0], c.fb, 1e-6f) << c.z;
        AllpassChain<9> wide;
        wide.prepare(96000.f);
        setChainCoefficients<9>(ChainKind::kPhaser, wide, notes, c.z);
        EXPECT_NEAR(wide.feedback[1], -c.fb, 1e-6) << c.z; // the Phaser adds the output back
    }
}

TEST(MatrixFilterAllpass, NotesAndFrequencyAreLimited)
{
    const double pi = 3.1415927;
    auto gFor = [](float note, float rate)
    {
        AllpassChain<4> chain;
        chain.prepare(rate);
        const float notes[4] = {note, note, note, note};
        setChainCoefficients<4>(ChainKind::kAllpass, chain, notes, 0.f);
        return double(chain.power[0][0]);
    };
    EXPECT_NEAR(gFor(-20.f, 96000.f), std::tan(pi * noteToFrequency(0.f) / 96000.0), 1e-8);
    EXPECT_NEAR(noteToFrequency(0.f), 2.044, 0.01);
    EXPECT_EQ(gFor(std::nanf(""), 96000.f), gFor(0.f, 96000.f));
    EXPECT_NEAR(gFor(200.f, 96000.f), std::tan(pi * noteToFrequency(150.f) / 96000.0), 1e-6);
    EXPECT_NEAR(noteToFrequency(150.f), 11840.0, 10.0);
    // at low running rates 0.3 of the rate binds first
    EXPECT_NEAR(gFor(150.f, 32000.f), std::tan(0.3 * pi), 1e-5);
    AllpassChain<8> wide;
    wide.prepare(96000.f);
    const float notes[4] = {93.f, 81.f, 0.f, 0.f};
    setChainCoefficients<8>(ChainKind::kAllpass, wide, notes, 0.f);
    EXPECT_NEAR(wide.power[0][0], std::tan(double(3.1415927f) * noteToFrequency(93.f) / 96000.0), 1e-12);
    EXPECT_GT(wide.power[0][0], wide.power[0][1]);
    EXPECT_NEAR(wide.power[7][0], std::pow(wide.power[0][0], 8.0), 1e-15);
}

// The closed-form loop against the same chain run stage by stage with the output of the sample
// found by fixed-point iteration of the feedback.
template <int32_t N> void expectClosedFormSolvesTheLoop(ChainKind kind)
{
    using Chain = AllpassChain<N>;
    Chain chain;
    chain.prepare(96000.f);
    const float notes[4] = {90.f, 100.f, 90.f, 100.f};
    setChainCoefficients<N>(kind, chain, notes, 4.f);
    for (int32_t k = 0; k < N; ++k)
        for (int32_t lane = 0; lane < 2; ++lane)
            chain.s[k][lane] = typename Chain::Scalar(0.1 * std::sin(1.0 + k + 3 * lane));
    Chain reference = chain;
    typename Chain::Vec x{};
    x[0] = 0.3f;
    x[1] = -0.2f;
    const typename Chain::Vec result = tickChain<N>(kind, chain, x);
    for (int32_t lane = 0; lane < 2; ++lane)
    {
        const double g = reference.power[0][lane], fb = reference.feedback[lane];
        auto run = [&](double u, double* states)
        {
            double v = u;
            for (int32_t k = 0; k < N; ++k)
            {
                const double lp = (g * v + states[k]) / (1.0 + g);
                states[k] = 2.0 * lp - states[k];
                v -= 2.0 * lp;
            }
            return v;
        };
        double y = 0.0;
        for (int it = 0; it < 200; ++it) // |fb| < 1 and the instantaneous gain below 1: converges
        {
            double states[N];
            for (int32_t k = 0; k < N; ++k)
                states[k] = reference.s[k][lane];
            y = run(x[lane] - fb * y, states);
        }
        const double u = x[lane] - fb * y;
        const double expected = kind == ChainKind::kPhaser ? 0.5 * (u + y) : y;
        EXPECT_NEAR(result[lane], expected, Chain::kDouble ? 1e-12 : 2e-6) << N << " " << lane;
    }
}

TEST(MatrixFilterAllpass, ClosedFormSolvesTheFeedbackLoop)
{
    for (ChainKind kind : {ChainKind::kAllpass, ChainKind::kPhaser})
    {
        expectClosedFormSolvesTheLoop<4>(kind);
        expectClosedFormSolvesTheLoop<5>(kind);
        expectClosedFormSolvesTheLoop<6>(kind);
        expectClosedFormSolvesTheLoop<7>(kind);
        expectClosedFormSolvesTheLoop<8>(kind);
        expectClosedFormSolvesTheLoop<9>(kind);
        expectClosedFormSolvesTheLoop<10>(kind);
        expectClosedFormSolvesTheLoop<11>(kind);
        expectClosedFormSolvesTheLoop<12>(kind);
    }
}

namespace
{

// The chain's response at its cutoff, where every stage turns the phase by 90 degrees: A = j^N
// (the stage is -1 at 0 Hz and +1 at half the rate, so the sign of j is the one at the cutoff).
double gainAtCutoff(int32_t poles, double fb, bool phaser)
{
    std::complex<double> a = 1.0;
    for (int32_t k = 0; k < poles; ++k)
        a *= std::complex<double>(0.0, -1.0);
    const std::complex<double> h = phaser ? 0.5 * (1.0 + a) / (1.0 - fb * a) : a / (1.0 + fb * a);
    return std::abs(h);
}

} // namespace

TEST(MatrixFilterAllpass, EveryPoleCountHasItsGainAtTheCutoff)
{
    for (int32_t poles = 4; poles <= 12; ++poles)
        for (bool phaser : {false, true})
            for (float res : {0.f, 100.f})
            {
                const int32_t mode = (phaser ? 96 : 87) + poles - 4;
                FilterRig rig;
                rig.setMode(mode);
                rig.params().Cut = cutoffFor(1000.0);
                rig.params().Res = res;
                const double expected = gainAtCutoff(poles, 0.009 * res, phaser);
                const double measured = rig.gainAt(1000.0);
                if (expected < 1e-3)
                    EXPECT_LT(measured, 0.02) << mode << " " << res;
                else
                    EXPECT_NEAR(toDb(measured), toDb(expected), 0.5) << mode << " " << res;
            }
}

TEST(MatrixFilterAllpass, WithoutResonanceTheAllpassTypesPassEveryFrequency)
{
    for (int32_t mode = 87; mode <= 95; ++mode)
        for (double hz : {300.0, 3000.0})
        {
            FilterRig rig;
            rig.setMode(mode);
            rig.params().Cut = cutoffFor(1000.0);
            EXPECT_NEAR(toDb(rig.gainAt(hz)), 0.0, 0.3) << mode << " " << hz;
        }
}

// A change between types of the same pole count starts the new chain cleared and leaves the other.
TEST(MatrixFilterAllpass, EachTypeKeepsItsOwnChain)
{
    Quenta3_MatrixFilter::Parameter p{};
    p.Cut = 80.f;
    p.Res = 60.f;
    AllpassChain<6> allpass, phaser;
    allpass.prepare(96000.f);
    phaser.prepare(96000.f);
    LadderFrame frame;
    Ramps ramps;
    InPlaceBlock a(p, 2);
    runChain<6>(ChainKind::kAllpass, allpass, frame, ramps, TypeConstants{}, a.call, false);
    const float state = allpass.s[2][0];
    ASSERT_NE(state, 0.f);
    InPlaceBlock b(p, 2);
    runChain<6>(ChainKind::kPhaser, phaser, frame, ramps, TypeConstants{}, b.call, false);
    EXPECT_EQ(allpass.s[2][0], state);
    EXPECT_NE(a.frames, b.frames);
}

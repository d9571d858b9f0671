// The kernels on their own, through KernelCall: shared helpers, the Linear and Drive families'
// two-section frame, and the Ladder frame's drive, kick and gains.
#include "DSP/HB_Polyphase.h"
#include "DSP/HB_PolyphaseAlikeDown.h"
#include "DSP/HB_PolyphaseAlikeUp.h"
#include "Filter/Q3DriveKernels.h"
#include "Filter/Q3LadderKernels.h"
#include "Filter/Q3LinearKernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

using namespace MatrixFilterDSP;
using Quenta3_MatrixFilter::Parameter;

namespace
{

constexpr float kKernelRate = 96000.f; // 48 kHz at factor 2

Parameter kernelParams(int32_t s2FT, int32_t s1FT)
{
    Parameter p{};
    p.Cut = 60.f;
    p.Res = 30.f;
    p.s2FT = s2FT;
    p.s1FT = s1FT;
    return p;
}

// One call of count ticks at factor 2 over a test signal; the modulation rows are zero.
struct KernelBlock
{
    explicit KernelBlock(const Parameter& parameters, int32_t ticks = 4, int32_t factor = 2)
    {
        call.params = &parameters;
        call.count = ticks;
        call.factor = factor;
        call.runRate = 48000.f * static_cast<float>(factor);
        call.runRateInv = 1.f / call.runRate;
        call.mod1 = call.mod2 = call.pitch = zeros;
        const size_t n = static_cast<size_t>(call.samples());
        inL.resize(n);
        inR.resize(n);
        outL.assign(n, 0.f);
        outR.assign(n, 0.f);
        silent.assign(n, 0.f);
        frames.assign(2 * n, 0.f);
        for (size_t i = 0; i < n; ++i)
        {
            inL[i] = 0.5f * std::sin(0.05f * float(i)) + 0.2f * std::sin(0.31f * float(i));
            inR[i] = 0.4f * std::cos(0.07f * float(i));
            frames[2 * i] = inL[i];
            frames[2 * i + 1] = inR[i];
        }
        call.inL = inL.data();
        call.inR = inR.data();
        call.outL = outL.data();
        call.outR = outR.data();
        call.frames = frames.data();
        call.resetPending = true;
    }
    void withSilentSideChain()
    {
        call.fmL = silent.data();
        call.fmR = silent.data();
    }

    float zeros[16] = {};
    std::vector<float> inL, inR, outL, outR, silent, frames;
    KernelCall call;
};

} // namespace

TEST(MatrixFilterKernels, FastPowerOfTwoFollowsExp2)
{
    for (float x = -10.f; x <= 10.f; x += 0.037f)
        ASSERT_NEAR(MatrixFilterDSP::fastPow2(x) / std::exp2(x), 1.f, 2e-4f) << x; // a cubic on the fraction
    EXPECT_NEAR(noteToFrequency(69.f), 110.f, 0.01f);
    EXPECT_NEAR(noteToFrequency(93.f), 440.f, 0.05f);
    EXPECT_TRUE(std::isnan(fastPow2(std::nanf(""))));
    EXPECT_TRUE(std::isfinite(fastPow2(1e30f)));
    EXPECT_EQ(fastPow2(-1e30f) >= 0.f, true);
}

TEST(MatrixFilterKernels, RampsReachTheirTargetAtTheLastGroup)
{
    Ramp r;
    r.jump(1.f);
    r.setUp(5.f, 4);
    EXPECT_EQ(r.increment, 0.25f);
    float value = 0.f;
    for (int g = 0; g < 16; ++g)
        value = r.advance();
    EXPECT_EQ(value, 5.f);
    r.setUp(7.f, 0); // an empty call: straight to the target
    EXPECT_EQ(r.value, 7.f);
    EXPECT_EQ(r.increment, 0.f);
    r.setUp(7.f + 1e-6f, 4); // a step too small to move the value
    EXPECT_EQ(r.value, 7.f + 1e-6f);
    EXPECT_EQ(r.increment, 0.f);
    r.value = std::nanf("");
    r.setUp(3.f, 4);
    EXPECT_EQ(r.value, 3.f);
    EXPECT_EQ(keyFollow(0.5f, 100.f), 30.f);
    EXPECT_EQ(keyFollow(1.f, 50.f), 30.f);
}

TEST(MatrixFilterKernels, SectionQualityAndFrequencyLimits)
{
    EXPECT_EQ(sectionQ(0.f), 0.5f);
    EXPECT_NEAR(sectionQ(50.f), 11.75f, 1e-5f);
    EXPECT_NEAR(sectionQ(100.f), 45.5f, 1e-5f);
    EXPECT_EQ(limitSectionFrequency(std::nanf(""), 88200.f), 10.f);
    EXPECT_EQ(limitSectionFrequency(3.f, 88200.f), 10.f);
    EXPECT_EQ(limitSectionFrequency(47000.f, 88200.f), 0.49f * 88200.f);
    EXPECT_EQ(limitSectionFrequency(1000.f, 88200.f), 1000.f);
    // "Cutoff" 150 plus 24 is about 47 kHz: at 44.1 kHz the frequency stops at 43218 Hz
    EXPECT_EQ(limitSectionFrequency(noteToFrequency(174.f), 88200.f), 0.49f * 88200.f);
}

TEST(MatrixFilterKernels, BothSectionsNoneOutputTheInput)
{
    for (int32_t bad : {12, 13, -2})
    {
        const Parameter p = kernelParams(bad, 12);
        KernelBlock b(p);
        TwoSectionFilter f;
        Ramps ramps;
        runLinear(f, ramps, b.call, false);
        EXPECT_EQ(b.outL, b.inL) << bad;
        EXPECT_EQ(b.outR, b.inR) << bad;
    }
}

TEST(MatrixFilterKernels, FmKernelWithASilentSideChainEqualsThePlainOne)
{
    for (int32_t position = 0; position < 12; ++position)
    {
        const int32_t stage[12][2] = {{9, 12}, {0, 12}, {0, 9},   {0, 0},  {2, 9},  {1, 12},
                                      {0, 10}, {1, 1},  {10, 12}, {2, 12}, {2, 10}, {2, 2}};
        Parameter p = kernelParams(stage[position][0], stage[position][1]);
        p.filtFM = 40.f;
        KernelBlock plain(p), fm(p);
        fm.withSilentSideChain();
        TwoSectionFilter a, b;
        Ramps ra, rb;
        runLinear(a, ra, plain.call, false);
        runLinear(b, rb, fm.call, true);
        // the plain kernel runs both sections of both channels as vector lanes, the FM kernel one
        // section at a time: the same operations in the same order give the same samples
        for (size_t i = 0; i < plain.outL.size(); ++i)
        {
            ASSERT_EQ(plain.outL[i], fm.outL[i]) << position << " " << i;
            ASSERT_EQ(plain.outR[i], fm.outR[i]) << position << " " << i;
        }
    }
}

// The plain kernel computes a group's coefficients only when its note or quality changes, and
// skips the later groups when their modulation cannot change them; the FM kernel with a silent
// side chain computes every sample's, so the two agree whatever the rows, depths and ramps do,
// and whether the two depths read one row or rows of their own.
TEST(MatrixFilterKernels, PlainKernelFollowsModulationAsTheFmKernelDoes)
{
    enum Row
    {
        kZero,
        kSteady,
        kSwept,
        kSweptWithInfinity
    };
    enum Rows
    {
        kOneRow,     // both depths read the row
        kSecondZero, // the second depth reads a row of zeros
        kFirstZero,  // the first does
    };
    struct Case
    {
        Row row;
        float depth;
        float nextCutoff; // the second call's, ramped to over it
        float secondDepth;
        Rows rows = kOneRow;
    };
    const Case cases[] = {{kZero, 0.f, 60.f, 0.f},
                          {kSteady, 24.f, 60.f, 24.f},
                          {kSwept, 0.f, 60.f, 0.f},
                          {kSwept, -0.f, 60.f, -0.f},
                          {kSwept, 24.f, 60.f, 24.f},
                          {kSweptWithInfinity, 0.f, 60.f, 0.f},
                          {kSteady, 24.f, 80.f, 24.f},
                          {kSwept, 0.f, 80.f, 0.f},
                          {kSwept, 0.f, 60.f, 24.f},
                          {kSwept, 24.f, 60.f, 0.f},
                          {kSweptWithInfinity, 0.f, 60.f, 24.f},
                          {kSwept, 0.f, 60.f, 24.f, kSecondZero},
                          {kSwept, 24.f, 60.f, 0.f, kFirstZero},
                          {kSwept, 0.f, 60.f, 24.f, kFirstZero}};
    for (const Case& c : cases)
    {
        Parameter p = kernelParams(0, 9);
        p.FM1 = c.depth;
        p.FM2 = c.secondDepth;
        p.filtFM = 40.f;
        float row[16];
        for (int32_t g = 0; g < 16; ++g)
            row[g] = c.row == kZero ? 0.f : c.row == kSteady ? 0.3f : 0.1f * float(g) - 0.5f;
        if (c.row == kSweptWithInfinity) row[5] = std::numeric_limits<float>::infinity();
        const float zeros[16] = {};
        KernelBlock plain(p), fm(p);
        fm.withSilentSideChain();
        for (KernelBlock* b : {&plain, &fm})
        {
            b->call.mod1 = c.rows == kFirstZero ? zeros : row;
            b->call.mod2 = c.rows == kSecondZero ? zeros : row;
        }
        TwoSectionFilter a, b;
        Ramps ra, rb;
        for (int32_t call = 0; call < 2; ++call)
        {
            runLinear(a, ra, plain.call, false);
            runLinear(b, rb, fm.call, true);
            for (size_t i = 0; i < plain.outL.size(); ++i)
            {
                ASSERT_EQ(plain.outL[i], fm.outL[i])
                    << c.row << " " << c.depth << " " << c.secondDepth << " " << c.rows << " " << call << " " << i;
                ASSERT_EQ(plain.outR[i], fm.outR[i])
                    << c.row << " " << c.depth << " " << c.secondDepth << " " << c.rows << " " << call << " " << i;
            }
            p.Cut = c.nextCutoff;
            plain.call.resetPending = fm.call.resetPending = false;
        }
        EXPECT_EQ(ra.cutoff.value, rb.cutoff.value);
    }
}

// The plain kernel on a call's stereo frames in place gives the samples it gives on channel
// buffers: whole calls, a trigger's mute, a stretch too short for the longer lag, a swept cutoff.
TEST(MatrixFilterKernels, PlainKernelOnFramesInPlaceEqualsChannelBuffers)
{
    struct Case
    {
        int32_t ticks;
        int32_t triggerGroup;
        bool swept;
    };
    const Case cases[] = {{4, kNoTrigger, false}, {4, 5, false}, {1, 3, false}, {4, kNoTrigger, true}, {2, 3, true}};
    for (const Case& c : cases)
    {
        Parameter p = kernelParams(0, 9);
        p.FM1 = 24.f;
        float sweep[16];
        for (int32_t g = 0; g < 16; ++g)
            sweep[g] = c.swept ? 0.1f * float(g) - 0.5f : 0.f;
        KernelBlock split(p, c.ticks), inPlace(p, c.ticks);
        for (KernelBlock* b : {&split, &inPlace})
            b->call.mod1 = sweep;
        inPlace.call.inL = inPlace.call.inR = nullptr;
        inPlace.call.outL = inPlace.call.outR = nullptr;
        TwoSectionFilter a, b;
        Ramps ra, rb;
        for (int32_t call = 0; call < 2; ++call) // the second call carries the states on
        {
            split.call.triggerGroup = inPlace.call.triggerGroup = call == 0 ? c.triggerGroup : kNoTrigger;
            for (size_t i = 0; i < split.inL.size(); ++i)
            {
                inPlace.frames[2 * i] = split.inL[i];
                inPlace.frames[2 * i + 1] = split.inR[i];
            }
            runLinear(a, ra, split.call, false);
            runLinear(b, rb, inPlace.call, false);
            split.call.resetPending = inPlace.call.resetPending = false;
            for (size_t i = 0; i < split.outL.size(); ++i)
            {
                ASSERT_EQ(split.outL[i], inPlace.frames[2 * i]) << c.ticks << " " << c.triggerGroup << " " << i;
                ASSERT_EQ(split.outR[i], inPlace.frames[2 * i + 1]) << c.ticks << " " << c.triggerGroup << " " << i;
            }
        }
        EXPECT_NE(split.outL.back(), 0.f);
    }
}

TEST(MatrixFilterKernels, DriveAtZeroEqualsLinearToSinglePrecision)
{
    for (DriveFamily family : {DriveFamily::kExcite, DriveFamily::kMidDrive, DriveFamily::kOldDrive})
        for (int32_t response : {0, 1, 2, 9, 10})
        {
            const Parameter p = kernelParams(response, response == 1 ? 1 : 9);
            KernelBlock linear(p), driven(p);
            TwoSectionFilter a, b;
            DriveState state;
            Ramps ra, rb;
            for (int call = 0; call < 4; ++call)
            {
                runLinear(a, ra, linear.call, false);
                runDrive(family, b, state, rb, driven.call, false);
                linear.call.resetPending = driven.call.resetPending = false;
                for (size_t i = 0; i < linear.outL.size(); ++i)
                    ASSERT_NEAR(driven.outL[i], linear.outL[i], 2e-6f + 2e-6f * std::fabs(linear.outL[i]))
                        << int(family) << " " << response << " " << i;
            }
        }
}

TEST(MatrixFilterKernels, SplitCoefficientRisesFromZeroOverTheFirstCall)
{
    Parameter p = kernelParams(0, 0);
    p.Drv = 50.f;
    KernelBlock b(p);
    TwoSectionFilter f;
    DriveState state;
    Ramps ramps;
    runDrive(DriveFamily::kExcite, f, state, ramps, b.call, false);
    const float split = noteToFrequency(24.f + p.Cut);
    EXPECT_NEAR(state.cs, 2.f * std::sin(3.1415927f * split / kKernelRate), 1e-5f);
    // Old Drive: a fixed split at 4 kHz and a bias drifting towards 0.41 per processed sample
    DriveState old;
    KernelBlock c(p);
    runDrive(DriveFamily::kOldDrive, f, old, ramps, c.call, false);
    EXPECT_NEAR(old.cs, 2.f * std::sin(12566.371f / kKernelRate), 1e-5f);
    EXPECT_NEAR(old.bias, 0.41f * 0.0001f * 128.f, 1e-6f);
    old.bias = 0.4f;
    c.call.resetPending = false;
    runDrive(DriveFamily::kOldDrive, f, old, ramps, c.call, false);
    EXPECT_EQ(old.bias, 0.4f);
}

TEST(MatrixFilterKernels, TriggerMutesAndHoldsTheSections)
{
    const Parameter p = kernelParams(0, 0);
    KernelBlock b(p);
    b.call.triggerGroup = 5;
    TwoSectionFilter f;
    Ramps ramps;
    runLinear(f, ramps, b.call, false);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(b.outL[static_cast<size_t>(i)], 0.f) << i;
    // from sample 40 on, the output is what a fresh filter makes of the input from there
    KernelBlock late(p);
    late.call.count = 4;
    TwoSectionFilter g;
    Ramps r2;
    std::vector<float> shifted(b.inL.begin() + 40, b.inL.end());
    shifted.resize(b.inL.size(), 0.f);
    late.inL = shifted;
    late.call.inL = late.inL.data();
    runLinear(g, r2, late.call, false);
    EXPECT_NEAR(b.outL[40], late.outL[0], 1e-6f);
    EXPECT_NEAR(b.outL[60], late.outL[20], 1e-6f);
}

TEST(MatrixFilterKernels, LadderKicksOnlyLowPassTypesAboveHalfResonance)
{
    struct Case
    {
        LadderType type;
        float kickScale;
        float res;
        double hz;
        double kick;
    };
    const Case cases[] = {
        {LadderType::kLP24, 1.f, 100.f, 100.0, 1.0},  {LadderType::kLP24, 1.f, 100.f, 1000.0, 0.1},
        {LadderType::kLP12, 1.f, 75.f, 1000.0, 0.05}, {LadderType::kLP24, 1.f, 50.f, 100.0, 0.0},
        {LadderType::kLP24, 1.f, 20.f, 100.0, 0.0},   {LadderType::kBP12, 0.f, 100.f, 100.0, 0.0},
        {LadderType::kHP24, 0.f, 100.f, 100.0, 0.0},  {LadderType::kLP24, 1.f, 100.f, 20.0, 1.0}};
    for (const Case& c : cases)
    {
        Parameter p{};
        p.Res = c.res;
        p.Cut = static_cast<float>(69.0 + 12.0 * std::log2(c.hz / 440.0));
        KernelBlock b(p, 4, 4);
        UniversalFourPoleFilter record;
        record.setSampleRate(192000.f);
        LadderFrame frame;
        Ramps ramps;
        TypeConstants k;
        k.kickScale = c.kickScale;
        runLadder(c.type, record, frame, ramps, k, b.call, false);
        EXPECT_NEAR(frame.kick, c.kick, 2e-3 * c.kick + 1e-9) << c.res << " " << c.hz;
        EXPECT_EQ(frame.lastRes, c.res / 100.f);
    }
}

TEST(MatrixFilterKernels, LadderDriveAndOutputGains)
{
    struct Case
    {
        float drive;
        float gainFactor;
        float into;
        float out;
    };
    const Case cases[] = {{0.f, 1.f, 0.70710678f, 1.41421356f},
                          {0.f, 2.f, 0.70710678f, 2.82842712f},
                          {100.f, 1.f, 5.65685425f, 0.5f},
                          {100.f, 1.5f, 5.65685425f, 0.75f}};
    for (const Case& c : cases)
    {
        Parameter p{};
        p.Drv = c.drive;
        KernelBlock b(p, 4, 4);
        UniversalFourPoleFilter record;
        record.setSampleRate(192000.f);
        LadderFrame frame;
        Ramps ramps;
        TypeConstants k{c.gainFactor, -0.5f, 1.5f, 1.f};
        runLadder(LadderType::kLP24, record, frame, ramps, k, b.call, false);
        EXPECT_NEAR(ramps.drive.value, c.into, 1e-5f) << c.drive;
        EXPECT_NEAR(ramps.outputGain.value, c.out, 1e-5f) << c.drive << " " << c.gainFactor;
    }
}

TEST(MatrixFilterKernels, LadderStaysSilentOnSilenceWithoutKick)
{
    Parameter p{};
    p.Res = 40.f;
    p.Cut = 60.f;
    KernelBlock b(p, 4, 4);
    std::fill(b.frames.begin(), b.frames.end(), 0.f);
    UniversalFourPoleFilter record;
    record.setSampleRate(192000.f);
    LadderFrame frame;
    Ramps ramps;
    runLadder(LadderType::kLP24, record, frame, ramps, TypeConstants{1.f, -0.5f, 1.5f, 1.f}, b.call, false);
    for (float x : b.frames)
        ASSERT_EQ(x, 0.f);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(record.state(k, 0), 0.f);
}

TEST(MatrixFilterKernels, LadderTwelveDecibelTypesTapTheSameSolve)
{
    Parameter p{};
    p.Res = 70.f;
    p.Cut = 70.f;
    KernelBlock a(p, 4, 4), b(p, 4, 4);
    UniversalFourPoleFilter ra, rb;
    ra.setSampleRate(192000.f);
    rb.setSampleRate(192000.f);
    LadderFrame fa, fb;
    Ramps sa, sb;
    const TypeConstants k{1.f, -0.5f, 1.5f, 1.f};
    runLadder(LadderType::kLP24, ra, fa, sa, k, a.call, false);
    runLadder(LadderType::kLP12, rb, fb, sb, k, b.call, false);
    for (int stage = 0; stage < 4; ++stage)
        EXPECT_EQ(ra.estimate(stage, 0), rb.estimate(stage, 0)) << stage;
    EXPECT_NE(a.frames[200], b.frames[200]);
}

TEST(MatrixFilterKernels, LadderFmGivesEachChannelItsCutoff)
{
    for (LadderType type : {LadderType::kLP24, LadderType::kBP6, LadderType::kHP24})
    {
        Parameter p{};
        p.Cut = 60.f;
        p.filtFM = 12.f;
        KernelBlock b(p, 4, 4);
        std::vector<float> up(b.silent.size(), 1.f), down(b.silent.size(), -1.f);
        b.call.fmL = up.data();
        b.call.fmR = down.data();
        UniversalFourPoleFilter record;
        record.setSampleRate(192000.f);
        LadderFrame frame;
        Ramps ramps;
        runLadder(type, record, frame, ramps, TypeConstants{}, b.call, true);
        EXPECT_NEAR(record.note[0] - record.note[1], 24.f, 1e-3f) << int(type);
        EXPECT_GT(record.G[0], record.G[1]) << int(type);
    }
}

TEST(MatrixFilterKernels, LadderCutoffTableIsMonotoneAndClamped)
{
    EXPECT_NEAR(ladderCutoffCoefficient(0.f), 1.451995e-06f, 1e-12f);
    EXPECT_NEAR(ladderCutoffCoefficient(110.f), 0.026736462f, 1e-8f);
    EXPECT_NEAR(ladderCutoffCoefficient(180.f), 1.3239456f, 1e-6f);
    EXPECT_EQ(ladderCutoffCoefficient(-5.f), ladderCutoffCoefficient(0.f));
    EXPECT_EQ(ladderCutoffCoefficient(std::nanf("")), ladderCutoffCoefficient(0.f));
    EXPECT_NEAR(ladderCutoffCoefficient(250.f), 1.3288622f, 1e-6f);
    float previous = 0.f;
    for (float n = 0.f; n <= 199.f; n += 0.25f)
    {
        const float g = ladderCutoffCoefficient(n);
        ASSERT_GE(g, previous) << n;
        previous = g;
    }
    // around row 93 (440 Hz at 192 kHz) G is about 1.35 tan(pi f / 192000)
    EXPECT_NEAR(ladderCutoffCoefficient(93.f) / std::tan(3.14159265f * 440.f / 192000.f), 1.35f, 0.1f);
}

TEST(MatrixFilterKernels, SplitStaysBetweenItsLimits)
{
    struct Case
    {
        DriveFamily family;
        float cut;
        float splitHz;
    };
    const Case cases[] = {{DriveFamily::kExcite, -100.f, 8.18f},
                          {DriveFamily::kExcite, 200.f, 6645.f},
                          {DriveFamily::kMidDrive, 10.f, 8.18f},
                          {DriveFamily::kMidDrive, 150.f, 6645.f},
                          {DriveFamily::kExcite, std::nanf(""), 8.18f}};
    for (const Case& c : cases)
    {
        Parameter p = kernelParams(0, 0);
        p.Cut = c.cut;
        KernelBlock b(p);
        TwoSectionFilter f;
        DriveState state;
        Ramps ramps;
        runDrive(c.family, f, state, ramps, b.call, false);
        EXPECT_NEAR(state.cs / (2.f * std::sin(3.1415927f * c.splitHz / kKernelRate)), 1.f, 2e-3f) << c.cut;
    }
}

TEST(MatrixFilterKernels, DrivePairsAgreeWithASilentSideChain)
{
    for (DriveFamily family : {DriveFamily::kExcite, DriveFamily::kMidDrive, DriveFamily::kOldDrive})
    {
        Parameter p = kernelParams(0, 2);
        p.Drv = 70.f;
        p.filtFM = 30.f;
        KernelBlock plain(p), fm(p);
        fm.withSilentSideChain();
        TwoSectionFilter a, b;
        DriveState sa, sb;
        Ramps ra, rb;
        runDrive(family, a, sa, ra, plain.call, false);
        runDrive(family, b, sb, rb, fm.call, true);
        for (size_t i = 0; i < plain.outL.size(); ++i)
            ASSERT_NEAR(plain.outR[i], fm.outR[i], 1e-6f) << int(family) << " " << i;
    }
}

// Four voices, one per lane, against each voice's own run: the same bits out and in the states,
// over whole steps of four samples and a tail, with a section left out in two of the voices; on
// 256-bit registers where the machine has them, with and without the fused steps of AVX-512 and
// FMA, and on 128-bit ones. The voices filter their frames in place, from the first or the second
// frame of a buffer, and leave the frames after the last as they were. Loud input takes the fused
// road past its bound: one frame of 2^25 in the third sixteen (the rest of the call unfused), and
// held levels of 3 10^38 and -2 10^38, which the low-pass states approach until their doubling
// overflows, where a doubling fused into its subtraction would still give a finite state, and
// states of 2.5 10^38 at the start. Voices whose two channels are alike (a centred voice: the same
// frames, states and coefficients left and right) take one channel on 256-bit registers; a voice
// whose caller knows a frame to differ, or a single state that differs by its last bit, keeps the
// four on both channels.
TEST(MatrixFilterKernels, FourVoicesPerRegisterEqualEachVoiceOnItsOwn)
{
    const Parameter params[4] = {kernelParams(0, 0), kernelParams(1, 12), kernelParams(12, 2), kernelParams(3, 0)};
    const float cutoffs[4] = {60.f, 40.f, 90.f, 75.f};
    const float resonances[4] = {30.f, 80.f, 10.f, 55.f};
    struct KeepRoads
    {
        ~KeepRoads()
        {
            allowWideRegisters(true);
            allowFusedSteps(true);
            allowAlikeChannels(true);
        }
    } keepRoads;
    enum class Road
    {
        kFused,
        kWide,
        kNarrow
    };
    enum class Input
    {
        kPlain,
        kLoudFrame,
        kOverflowing,
        kOverflowingStates,
        kAlike,          // both channels alike in every voice
        kAlikeButFrame,  // ... but for the last bit of one right sample of voice 2
        kAlikeButState,  // ... but for the last bit of one right state of voice 3
        kAlikeElsewhere, // alike, with the one-channel road not allowed
    };
    struct Case
    {
        Road road;
        int32_t n, offset; // frames filtered, and the first of them in the buffer
        Input input = Input::kPlain;
    };
    const Case cases[] = {{Road::kFused, 128, 0},
                          {Road::kFused, 37, 1},
                          {Road::kFused, 16, 1},
                          {Road::kFused, 4, 1},
                          {Road::kFused, 3, 0},
                          {Road::kFused, 0, 0},
                          {Road::kFused, 128, 0, Input::kLoudFrame},
                          {Road::kFused, 127, 1, Input::kOverflowing},
                          {Road::kFused, 128, 0, Input::kOverflowingStates},
                          {Road::kWide, 128, 0},
                          {Road::kWide, 37, 1},
                          {Road::kWide, 4, 1},
                          {Road::kWide, 3, 0},
                          {Road::kWide, 1, 1},
                          {Road::kWide, 0, 0},
                          {Road::kWide, 128, 0, Input::kOverflowing},
                          {Road::kWide, 128, 0, Input::kAlike},
                          {Road::kWide, 37, 1, Input::kAlike},
                          {Road::kWide, 5, 0, Input::kAlike},
                          {Road::kWide, 4, 1, Input::kAlike},
                          {Road::kWide, 3, 0, Input::kAlike},
                          {Road::kWide, 1, 1, Input::kAlike},
                          {Road::kWide, 0, 0, Input::kAlike},
                          {Road::kWide, 128, 0, Input::kAlikeButFrame},
                          {Road::kWide, 37, 1, Input::kAlikeButFrame},
                          {Road::kWide, 128, 0, Input::kAlikeButState},
                          {Road::kWide, 128, 0, Input::kAlikeElsewhere},
                          {Road::kFused, 128, 0, Input::kAlike},
                          {Road::kNarrow, 37, 1, Input::kAlike},
                          {Road::kNarrow, 128, 0},
                          {Road::kNarrow, 37, 1},
                          {Road::kNarrow, 4, 1},
                          {Road::kNarrow, 3, 0},
                          {Road::kNarrow, 1, 1},
                          {Road::kNarrow, 0, 0}};
    for (const auto& [road, n, offset, input] : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "road " << int(road) << ", " << n << " from " << offset << ", input " << int(input));
        allowWideRegisters(road != Road::kNarrow);
        allowFusedSteps(road == Road::kFused);
        allowAlikeChannels(input != Input::kAlikeElsewhere);
        const bool alike = input == Input::kAlike || input == Input::kAlikeButFrame ||
                           input == Input::kAlikeButState || input == Input::kAlikeElsewhere;
        std::vector<KernelBlock> blocks;
        Parameter p[4];
        for (int32_t v = 0; v < 4; ++v)
        {
            p[v] = params[v];
            p[v].Cut = cutoffs[v];
            p[v].Res = resonances[v];
        }
        blocks.reserve(4);
        TwoSectionFilter own[4], shared[4];
        SteadyLinearVoice voices[4];
        std::vector<float> ownL[4], ownR[4];
        for (int32_t v = 0; v < 4; ++v)
        {
            blocks.emplace_back(p[v]);
            KernelBlock& b = blocks.back();
            ASSERT_LE(static_cast<size_t>(offset + n), b.inL.size()) << "a row filters frames of its buffer only";
            for (size_t i = 0; i < b.inL.size(); ++i)
            {
                b.inL[i] *= 1.f + 0.3f * float(v); // each voice its own signal
                b.inR[i] = alike ? b.inL[i] : b.inR[i] - 0.1f * float(v);
            }
            Ramps ramps;
            runLinear(own[v], ramps, b.call, false); // states and coefficients of a held note
            if (input == Input::kLoudFrame) b.inL[static_cast<size_t>(offset + 40)] = 33554432.f; // 2^25
            if (input == Input::kOverflowing) // held levels the low-pass states approach
            {
                std::fill(b.inL.begin(), b.inL.end(), 3e38f);
                std::fill(b.inR.begin(), b.inR.end(), -2e38f);
            }
            if (input == Input::kOverflowingStates)
                for (DSP_SVF::Coefficients* section :
                     {&own[v].sectionA[0], &own[v].sectionA[1], &own[v].sectionB[0], &own[v].sectionB[1]})
                    section->ic2eq = 2.5e38f;
            const auto nextBits = [](float& x) { x = std::nextafter(x, 2.f * x + 1.f); };
            if (input == Input::kAlikeButFrame && v == 2)
                nextBits(b.inR[static_cast<size_t>(offset + n - 1)]);
            if (input == Input::kAlikeButState && v == 3) nextBits(own[v].sectionB[1].ic1eq);
            shared[v] = own[v];
            const SectionResponses r = SectionResponses::of(p[v]);
            const CoefficientSwitch steady{0, CoefficientLanes::of(own[v], r)};
            b.call.triggerGroup = kNoTrigger;
            ownL[v].assign(b.inL.size(), 0.f);
            ownR[v].assign(b.inR.size(), 0.f);
            KernelCall alone = b.call;
            alone.inL = b.inL.data() + offset;
            alone.inR = b.inR.data() + offset;
            alone.outL = ownL[v].data();
            alone.outR = ownR[v].data();
            runLinearStretch(own[v], alone, &steady, 1, 0, n);
            for (size_t i = 0; i < b.inL.size(); ++i)
            {
                b.frames[2 * i] = b.inL[i];
                b.frames[2 * i + 1] = b.inR[i];
            }
            const bool framesAlike =
                alike && !(input == Input::kAlikeButFrame && v == 2); // as a caller knows
            voices[v] =
                SteadyLinearVoice{&shared[v], steady.lanes, b.frames.data() + 2 * offset, framesAlike};
        }
        runSteadyLinearFourVoices(voices, n);
        for (int32_t v = 0; v < 4; ++v)
        {
            SCOPED_TRACE(v);
            const KernelBlock& b = blocks[static_cast<size_t>(v)];
            const float* frames = b.frames.data() + 2 * offset;
            for (int32_t i = 0; i < n; ++i)
            {
                ASSERT_EQ(std::bit_cast<uint32_t>(ownL[v][i]), std::bit_cast<uint32_t>(frames[2 * i])) << i;
                ASSERT_EQ(std::bit_cast<uint32_t>(ownR[v][i]), std::bit_cast<uint32_t>(frames[2 * i + 1])) << i;
            }
            for (size_t i = static_cast<size_t>(offset + n); i < b.inL.size(); ++i)
            {
                ASSERT_EQ(std::bit_cast<uint32_t>(b.inL[i]), std::bit_cast<uint32_t>(b.frames[2 * i])) << i;
                ASSERT_EQ(std::bit_cast<uint32_t>(b.inR[i]), std::bit_cast<uint32_t>(b.frames[2 * i + 1])) << i;
            }
            for (int32_t k = 0; k < 2; ++k)
                for (const auto& [a, b2] : {std::pair{own[v].sectionA[k], shared[v].sectionA[k]},
                                            std::pair{own[v].sectionB[k], shared[v].sectionB[k]}})
                {
                    EXPECT_EQ(std::bit_cast<uint32_t>(a.ic1eq), std::bit_cast<uint32_t>(b2.ic1eq));
                    EXPECT_EQ(std::bit_cast<uint32_t>(a.ic2eq), std::bit_cast<uint32_t>(b2.ic2eq));
                }
        }
    }
}

namespace
{

// Four held, centred Linear voices and their resamplers, block after block at factor 2: through the
// way up, the steady road and the way down one after another, or through the road with both ways
// in its loop.
struct CentredFour
{
    static constexpr int32_t kMaxBase = HB_PolyphaseAlikeDown::kMaxSamples;

    CentredFour()
    {
        const Parameter params[4] = {kernelParams(0, 0), kernelParams(1, 12), kernelParams(12, 2),
                                     kernelParams(3, 0)};
        const float cutoffs[4] = {60.f, 40.f, 90.f, 75.f}, resonances[4] = {30.f, 80.f, 10.f, 55.f};
        for (int32_t v = 0; v < 4; ++v)
        {
            Parameter p = params[v];
            p.Cut = cutoffs[v];
            p.Res = resonances[v];
            KernelBlock b(p);
            b.inR = b.inL; // centred: the sections' states alike left and right
            Ramps ramps;
            runLinear(filters[v], ramps, b.call, false);
            lanes[v] = CoefficientLanes::of(filters[v], SectionResponses::of(p));
        }
    }

    // Block `block` of n base-rate frames: each voice's own centred signal.
    void fill(int32_t block, int32_t n)
    {
        for (int32_t v = 0; v < 4; ++v)
            for (int32_t i = 0; i < n; ++i)
            {
                const float t = float(64 * block + i);
                base[v][2 * i] = base[v][2 * i + 1] =
                    (0.6f - 0.1f * float(v)) * std::sin(0.037f * float(v + 1) * t) +
                    0.1f * std::cos(0.9f * t);
            }
    }

    void runApart(int32_t n)
    {
        float* const up[4] = {frames[0], frames[1], frames[2], frames[3]};
        const float* const in[4] = {base[0], base[1], base[2], base[3]};
        HB_Polyphase::upsampleFourFrames(resamplerGroup, up, in, n, 2);
        runSteadyLinearFourVoices(steady(), 2 * n);
        HB_Polyphase::downsampleFourAlike(resamplerGroup, leftGroup, rightGroup, up, n, 2);
    }

    bool runInOneLoop(int32_t n)
    {
        float* const buffers[4] = {frames[0], frames[1], frames[2], frames[3]};
        if (!HB_PolyphaseAlikeDown::takes(resamplerGroup, buffers, n)) return false;
        const float* const in[4] = {base[0], base[1], base[2], base[3]};
        HB_PolyphaseAlikeUp::Gathered gathered;
        HB_PolyphaseAlikeUp up(resamplerGroup, in, n, HB_PolyphaseAlikeUp::Input::kFrames, gathered);
        HB_PolyphaseAlikeDown::Staged staged;
        HB_PolyphaseAlikeDown down(resamplerGroup, leftGroup, rightGroup, n, staged);
        return runSteadyLinearFourVoicesUpDown(steady(), 2 * n, up, down);
    }

    const SteadyLinearVoice (&steady())[4]
    {
        for (int32_t v = 0; v < 4; ++v)
            held[v] = SteadyLinearVoice{&filters[v], lanes[v], frames[v], true};
        return held;
    }

    TwoSectionFilter filters[4];
    CoefficientLanes lanes[4];
    HB_Polyphase resamplers[4];
    HB_Polyphase* const resamplerGroup[4] = {&resamplers[0], &resamplers[1], &resamplers[2], &resamplers[3]};
    SteadyLinearVoice held[4];
    alignas(32) float base[4][2 * kMaxBase] = {};
    alignas(32) float frames[4][4 * kMaxBase] = {};
    alignas(32) float left[4][kMaxBase] = {};
    alignas(32) float right[4][kMaxBase] = {};
    float* const leftGroup[4] = {left[0], left[1], left[2], left[3]};
    float* const rightGroup[4] = {right[0], right[1], right[2], right[3]};
};

} // namespace

// The road with the way up and the way down in its loop against the three one after another, block
// after block: the lengths put the loop's end at every place of the way down's round, so each
// place's last steps and histories are met; the outputs, the sections' states and (through the next
// block) the resamplers' histories, bit for bit.
TEST(MatrixFilterKernels, UpAndDownInTheLoopEqualTheThreeApart)
{
    CentredFour apart, together;
    float* const frames[4] = {together.frames[0], together.frames[1], together.frames[2], together.frames[3]};
    if (!HB_PolyphaseAlikeDown::takes(together.resamplerGroup, frames, 64) || !HB_PolyphaseAlikeUp::takes(64))
        GTEST_SKIP() << "no AVX2";
    const int32_t lengths[] = {64, 8, 64, 16, 24, 32, 40, 48, 56, 64, 40, 8, 8};
    int32_t block = 0;
    for (const int32_t n : lengths)
    {
        SCOPED_TRACE(testing::Message() << "block " << block << ", " << n << " base-rate frames");
        apart.fill(block, n);
        together.fill(block, n);
        apart.runApart(n);
        ASSERT_TRUE(together.runInOneLoop(n));
        for (int32_t v = 0; v < 4; ++v)
        {
            for (int32_t i = 0; i < n; ++i)
            {
                ASSERT_EQ(std::bit_cast<uint32_t>(apart.left[v][i]),
                          std::bit_cast<uint32_t>(together.left[v][i]))
                    << "voice " << v << " left " << i;
                ASSERT_EQ(std::bit_cast<uint32_t>(apart.right[v][i]),
                          std::bit_cast<uint32_t>(together.right[v][i]))
                    << "voice " << v << " right " << i;
            }
            for (int32_t k = 0; k < 2; ++k)
                for (const auto& [a, b] :
                     {std::pair{apart.filters[v].sectionA[k], together.filters[v].sectionA[k]},
                      std::pair{apart.filters[v].sectionB[k], together.filters[v].sectionB[k]}})
                {
                    ASSERT_EQ(std::bit_cast<uint32_t>(a.ic1eq), std::bit_cast<uint32_t>(b.ic1eq))
                        << "voice " << v;
                    ASSERT_EQ(std::bit_cast<uint32_t>(a.ic2eq), std::bit_cast<uint32_t>(b.ic2eq))
                        << "voice " << v;
                }
        }
        ++block;
    }
}

// UniversalFourPoleFilter on its own: the saturator, rate preparation, convergence, the failure
// paths with their rate-limited reports, and recovery; four records solved as the lanes of one.
#include "Filter/UniversalFourPoleFilter.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{

using Vec = UniversalFourPoleFilter::Vec;

// Builds a solver with a 50 Hz feedback high-pass and two biases, each followed by its saturated
// value: sat(0.02) is 0.0199973173 and sat(0.08) is 0.0798288733, so a change of bias needs both
// numbers changed. Nothing here picks a response; the tests also tick the result as band-pass,
// high-pass and the other topologies.
UniversalFourPoleFilter lowPassAt(float rate)
{
    UniversalFourPoleFilter f;
    f.setSampleRate(rate);
    f.setFeedbackHighPass(50.f);
    f.setBias(0.02f, 0.0199973173f, 0.08f, 0.0798288733f);
    return f;
}

// Counts lines, not occurrences: a line holding the piece twice adds one.
int countLines(const LogCapture& log, const std::string& piece)
{
    int n = 0;
    for (const std::string& line : log.lines())
        if (line.find(piece) != std::string::npos) ++n;
    return n;
}

} // namespace

TEST(MatrixFilterSolver, SaturatorIsASmoothOddCurveBoundedByOne)
{
    using F = UniversalFourPoleFilter;
    EXPECT_EQ(F::sat(0.f), 0.f);
    EXPECT_NEAR(F::sat(0.02f), 0.0199973173f, 1e-8f);
    EXPECT_NEAR(F::sat(0.08f), 0.0798288733f, 1e-7f);
    for (float x : {0.01f, 0.1f, 0.5f, 1.f, 2.f, 5.f})
    {
        EXPECT_EQ(F::sat(-x), -F::sat(x)) << x;
        EXPECT_NEAR(F::sat(x), std::tanh(x), 0.03f) << x;
    }
    // far beyond the knee the curve is 1, never the overflowed 0 or NaN
    for (float x : {100.f, 1e5f, 1e30f, std::numeric_limits<float>::infinity()})
    {
        EXPECT_EQ(F::sat(x), 1.f) << x;
        EXPECT_EQ(F::sat(-x), -1.f) << x;
    }
    // NaN must pass through instead of ending at a bound, as a clamp built from min and max could
    // make it.
    EXPECT_TRUE(std::isnan(F::sat(std::nanf(""))));
}

// The offset is 12 * log2(192000 / rate), so 96000 gives 12 and 384000 gives -12. The highest note
// is the lower of 170 and the note at 0.35 of the rate: 0.35 * 96000 = 33600 Hz is note 168.06,
// while at 192000 the limit of 170 is reached first. Notes here count from 110 Hz at note 69.
TEST(MatrixFilterSolver, SampleRateSetsNoteOffsetAndHighestNote)
{
    struct Case
    {
        float rate;
        float noteOffset;
        float maxNote;
    };
    const Case cases[] = {{192000.f, 0.f, 170.f},
                          {96000.f, 12.f, 168.06f},
                          {88200.f, 13.47f, 166.59f},
                          {384000.f, -12.f, 170.f}};
    for (const Case& c : cases)
    {
        UniversalFourPoleFilter f;
        f.setSampleRate(c.rate);
        EXPECT_NEAR(f.noteOffset[0], c.noteOffset, c.noteOffset == 0.f ? 2e-6f : 0.01f) << c.rate;
        EXPECT_NEAR(f.maxNote[0], c.maxNote, 0.01f) << c.rate;
        EXPECT_NEAR(f.maxRatio[0], f.maxFreq[0] / c.rate, 1e-6f);
        // Only setSampleRate has run on this filter, so that call alone leaves the feedback
        // high-pass at 50 Hz for the new rate.
        EXPECT_NEAR(f.gHp[0], std::tan(3.1415927f * 50.f / c.rate), 1e-7f);
    }
    UniversalFourPoleFilter f;
    f.setSampleRate(192000.f);
    EXPECT_NEAR(f.maxFreq[0], 110.f * std::exp2((170.f - 69.f) / 12.f), 30.f);
}

TEST(MatrixFilterSolver, LowPassSettlesWithInvertingStages)
{
    UniversalFourPoleFilter f = lowPassAt(192000.f);
    f.G = UniversalFourPoleFilter::pair(0.05f, 0.02f);
    int most = 0;
    for (int i = 0; i < 4000; ++i)
    {
        f.tickLadderLP(UniversalFourPoleFilter::pair(0.1f, -0.2f));
        // Keeps the largest step count of the run, since a settled last tick says little about the
        // ones before it.
        most = std::max(most, f.iterations);
    }
    // at DC every stage copies its input with the sign turned: E2 and E4 follow +x
    EXPECT_NEAR(f.estimate(3, 0), 0.1f, 2e-3f);
    EXPECT_NEAR(f.estimate(3, 1), -0.2f, 2e-3f);
    EXPECT_NEAR(f.estimate(0, 0), -0.1f, 2e-3f);
    EXPECT_NEAR(f.estimate(1, 1), -0.2f, 2e-3f);
    EXPECT_LT(most, 10);
    // lanes 2 and 3 mirror the channels
    EXPECT_EQ(f.E[3][2], f.E[3][0]);
    EXPECT_EQ(f.E[3][3], f.E[3][1]);
}

TEST(MatrixFilterSolver, SilenceConvergesAtTheFirstStep)
{
    UniversalFourPoleFilter f = lowPassAt(192000.f);
    f.G = UniversalFourPoleFilter::splat(0.1f);
    f.tickLadderLP(Vec{});
    // The starting estimate already solves the silent tick, and the count stands at 1 for that
    // first check.
    EXPECT_EQ(f.iterations, 1);
    EXPECT_EQ(f.estimate(3, 0), 0.f);
}

TEST(MatrixFilterSolver, ConvergenceFailureIsReportedOnceEveryFiftyOneFailures)
{
    UniversalFourPoleFilter f = lowPassAt(192000.f);
    f.G = UniversalFourPoleFilter::splat(0.1f);
    f.tickLadderLP(UniversalFourPoleFilter::splat(0.3f));
    LogCapture log;
    const Vec nan = UniversalFourPoleFilter::splat(std::nanf(""));
    for (int i = 1; i <= 103; ++i)
    {
        f.tickLadderLP(nan);
        // Reports fall on failures 1, 52 and 103: after each one, the next 50 failures stay quiet.
        const int expected = i >= 103 ? 3 : i >= 52 ? 2 : 1;
        ASSERT_EQ(countLines(log, "UniversalFourPoleFilter: failed to converge after 50 iterations"),
                  expected)
            << i;
    }
    const char* prefixes[] = {"UniversalFourPoleFilter: failed",
                              "Recents L: ",
                              "Recents R: ",
                              "States L: ",
                              "States R: ",
                              "Estimates L: ",
                              "Estimates R: "};
    // the report's lines in order (the formatter adds notes of its own about NaN arguments)
    std::vector<std::string> report;
    for (const std::string& line : log.lines())
        for (const char* prefix : prefixes)
            if (line.rfind(prefix, 0) == 0) report.push_back(line);
    ASSERT_EQ(report.size(), 21u);
    for (size_t k = 0; k < report.size(); ++k)
        EXPECT_EQ(report[k].rfind(prefixes[k % 7], 0), 0u) << report[k];
    EXPECT_EQ(countLines(log, "Recents L: "), 3);
    // A failed tick leaves the step limit in iterations, which the recovery test below uses to
    // tell failure from success.
    EXPECT_EQ(f.iterations, 50);
}

TEST(MatrixFilterSolver, AFailedTickConfinesTheEstimatesToTheStates)
{
    UniversalFourPoleFilter f = lowPassAt(192000.f);
    f.G = UniversalFourPoleFilter::splat(0.2f);
    for (int i = 0; i < 50; ++i)
        f.tickLadderLP(UniversalFourPoleFilter::pair(0.5f, -0.4f));
    // The range is taken before the failing tick, from the states it starts with, and for each
    // channel apart, so a left estimate cannot pass by lying in the range of the right.
    Vec lo = f.S[0], hi = f.S[0];
    for (int k = 1; k < 4; ++k)
        for (int lane = 0; lane < 2; ++lane)
        {
            lo[lane] = std::min(lo[lane], f.S[k][lane]);
            hi[lane] = std::max(hi[lane], f.S[k][lane]);
        }
    LogCapture quiet;
    f.tickLadderLP(UniversalFourPoleFilter::splat(std::nanf("")));
    for (int k = 0; k < 4; ++k)
        for (int lane = 0; lane < 2; ++lane)
        {
            // A NaN estimate fails both comparisons, so the bounds also prove the estimates
            // finite.
            EXPECT_GE(f.estimate(k, lane), lo[lane]) << k << " " << lane;
            EXPECT_LE(f.estimate(k, lane), hi[lane]) << k << " " << lane;
        }
}

TEST(MatrixFilterSolver, NearSingularJacobianIsReportedRarelyAndSkipsTheStep)
{
    UniversalFourPoleFilter f;
    f.setSampleRate(192000.f);
    f.G = UniversalFourPoleFilter::splat(-1.f); // every diagonal entry 0 at rest
    LogCapture log;
    for (int i = 1; i <= 103; ++i)
        f.tickLadderBP(Vec{});
    // Ticks 1, 52 and 103 report, the same spacing as for failed convergence. The estimate stays
    // exactly 0 because the step is skipped; dividing by a determinant of 0 could make it NaN.
    EXPECT_EQ(countLines(log, "super small determinant"), 3);
    EXPECT_EQ(f.estimate(3, 0), 0.f);
}

TEST(MatrixFilterSolver, RecoversAfterAResetFromNonFiniteInput)
{
    // 0 is low-pass, 1 band-pass and 2 high-pass, each with a filter of its own, so damage from
    // one does not reach the next.
    for (int topology = 0; topology < 3; ++topology)
    {
        UniversalFourPoleFilter f = lowPassAt(192000.f);
        f.G = UniversalFourPoleFilter::splat(0.1f);
        auto tick = [&](Vec x) {
            return topology == 0 ? f.tickLadderLP(x) : topology == 1 ? f.tickLadderBP(x) : f.tickLadderHP(x);
        };
        LogCapture quiet;
        for (float bad : {std::nanf(""), std::numeric_limits<float>::infinity()})
            for (int i = 0; i < 20; ++i)
                tick(UniversalFourPoleFilter::splat(bad));
        f.reset();
        Vec y{};
        for (int i = 0; i < 200; ++i)
            y = tick(UniversalFourPoleFilter::splat(0.2f * std::sin(0.05f * i)));
        EXPECT_TRUE(std::isfinite(y[0]) && std::isfinite(y[1])) << topology;
        // The limit is 50 steps, so a last tick below 49 has converged and not merely run out.
        EXPECT_LT(f.iterations, 49) << topology;
    }
}

TEST(MatrixFilterSolver, HighPassCutoffIsWarpedAboutThirteenSemitonesUp)
{
    UniversalFourPoleFilter f;
    f.setSampleRate(192000.f);
    // The polynomial lifts note 93 to about 105.9 and note 48 to about 61.1. With note 69 at 110
    // Hz the first is some 927 Hz, giving G near 0.01517 at 192000.
    f.setLadderHPCutoff(UniversalFourPoleFilter::pair(93.f, 48.f), UniversalFourPoleFilter::splat(2.f));
    auto expectedG = [](float n)
    {
        const float w =
            (((-1.71788272e-07f * n + 4.78148177e-05f) * n - 0.00483176252f) * n + 1.20424187f) * n +
            10.0818033f;
        return std::tan(3.1415927f * 110.f * std::exp2((w - 69.f) / 12.f) / 192000.f);
    };
    EXPECT_NEAR(f.G[0], expectedG(93.f), 1e-5f);
    EXPECT_NEAR(f.G[1], expectedG(48.f), 1e-6f);
    EXPECT_EQ(f.G[2], f.G[0]);
    EXPECT_EQ(f.Z[0], 2.f);
    // note keeps the limited value: NaN becomes 0 and 500 becomes 170, so the tangent never meets
    // a frequency that would make G non-finite.
    f.setLadderHPCutoff(UniversalFourPoleFilter::pair(std::nanf(""), 500.f), Vec{});
    EXPECT_EQ(f.note[0], 0.f);
    EXPECT_EQ(f.note[1], 170.f);
    EXPECT_TRUE(std::isfinite(f.G[1]));
}

TEST(MatrixFilterSolver, ResetClearsTheSolutionButKeepsChangesAndLevel)
{
    UniversalFourPoleFilter f = lowPassAt(192000.f);
    f.G = UniversalFourPoleFilter::splat(0.3f);
    // A moving input gives the changes and the level something to keep; after silence, kept and
    // cleared values would both read 0.
    for (int i = 0; i < 30; ++i)
        f.tickLadderLP(UniversalFourPoleFilter::splat(0.5f * std::sin(0.3f * i)));
    const float change = f.D[2][0];
    const float level = f.level[0];
    f.reset();
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(f.state(k, 0), 0.f);
        EXPECT_EQ(f.estimate(k, 1), 0.f);
    }
    EXPECT_EQ(f.hpState[0], 0.f);
    EXPECT_EQ(f.D[2][0], change);
    EXPECT_EQ(f.level[0], level);
}

namespace
{

// Four records of one topology, each at its own coefficient, resonance and input: a sine of an
// amplitude (NaN: the sine, but non-finite input from tick 200 to 259).
struct LaneCase
{
    const char* name;
    // Ladder 0 low-pass, 1 band-pass, 2 high-pass; Cascade 3 to 5, Impossible C 6 to 8 likewise;
    // Expanse 9
    int topology;
    float g[4];
    float z[4];
    float amplitude[4];
    const char* report = nullptr; // a report the lanes must log
};

// Long enough to leave 140 ticks after the non-finite stretch of 200 to 259 for that lane to
// recover.
constexpr int kLaneTicks = 400;

// Ticks one record by itself. The table is indexed by LaneCase::topology, so its order, the
// numbers in the cases and the table in tickLanes must change together.
Vec tickAlone(UniversalFourPoleFilter& f, int topology, Vec x)
{
    using Tick = Vec (UniversalFourPoleFilter::*)(Vec) noexcept;
    static constexpr Tick kTicks[] = {
        &UniversalFourPoleFilter::tickLadderLP,     &UniversalFourPoleFilter::tickLadderBP,
        &UniversalFourPoleFilter::tickLadderHP,     &UniversalFourPoleFilter::tickCascadeLP,
        &UniversalFourPoleFilter::tickCascadeBP,    &UniversalFourPoleFilter::tickCascadeHP,
        &UniversalFourPoleFilter::tickImpossibleLP, &UniversalFourPoleFilter::tickImpossibleBP,
        &UniversalFourPoleFilter::tickImpossibleHP, &UniversalFourPoleFilter::tickExpanse};
    return (f.*kTicks[topology])(x);
}

// Ticks four records as the lanes of f. The records go along with each tick, and the test reads
// their iterations straight after it; the signal state in them is compared only after
// scatterLanes.
Vec tickLanes(UniversalFourPoleFilter& f, int topology, Vec x, UniversalFourPoleFilter* const (&records)[4])
{
    using Tick = Vec (UniversalFourPoleFilter::*)(Vec, UniversalFourPoleFilter* const(&)[4]) noexcept;
    static constexpr Tick kTicks[] = {
        &UniversalFourPoleFilter::tickLadderLPLanes,     &UniversalFourPoleFilter::tickLadderBPLanes,
        &UniversalFourPoleFilter::tickLadderHPLanes,     &UniversalFourPoleFilter::tickCascadeLPLanes,
        &UniversalFourPoleFilter::tickCascadeBPLanes,    &UniversalFourPoleFilter::tickCascadeHPLanes,
        &UniversalFourPoleFilter::tickImpossibleLPLanes, &UniversalFourPoleFilter::tickImpossibleBPLanes,
        &UniversalFourPoleFilter::tickImpossibleHPLanes, &UniversalFourPoleFilter::tickExpanseLanes};
    return (f.*kTicks[topology])(x, records);
}

// A NaN amplitude counts as 0.4 outside the bad stretch; inside it even ticks give infinity and
// odd ones NaN, starting with infinity at 200. The angle grows by 0.03, 0.06, 0.09 and 0.12 per
// tick in lanes 0 to 3, so their signals differ even at equal amplitudes.
float laneInput(const LaneCase& c, int lane, int tick)
{
    const float a = c.amplitude[lane];
    if (std::isnan(a) && tick >= 200 && tick < 260) return tick % 2 ? std::nanf("") : INFINITY;
    return (std::isnan(a) ? 0.4f : a) * std::sin(0.03f * float(lane + 1) * float(tick));
}

// Compares bytes, so a NaN equals an identical NaN while 0 and -0 differ, both unlike the ==
// operator.
bool sameBits(const Vec& a, const Vec& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Names the first group that differs. The report counters are included because each record limits
// its own reports: a lane that counted wrongly would report at a different tick later on.
testing::AssertionResult sameRecords(const UniversalFourPoleFilter& a, const UniversalFourPoleFilter& b)
{
    for (int k = 0; k < 4; ++k)
        if (!sameBits(a.S[k], b.S[k]) || !sameBits(a.E[k], b.E[k]) || !sameBits(a.D[k], b.D[k]) ||
            !sameBits(a.h[k], b.h[k]))
            return testing::AssertionFailure() << "states, solution, changes or inputs " << k;
    if (!sameBits(a.level, b.level) || !sameBits(a.hpState, b.hpState))
        return testing::AssertionFailure() << "level";
    if (a.iterations != b.iterations)
        return testing::AssertionFailure() << a.iterations << " steps against " << b.iterations;
    if (a.reportCounter != b.reportCounter || a.determinantReportCounter != b.determinantReportCounter)
        return testing::AssertionFailure() << "report counters";
    return testing::AssertionSuccess();
}

} // namespace

// Runs four records twice, each alone and all four as lanes, and asks for the same bits at each
// tick. A lane that has converged must then stand still while slower neighbours go on, as an extra
// step could change its bits or its count. Silent lanes beside loud ones bring that about.
TEST(MatrixFilterSolver, FourRecordsInLanesStepAsEachAlone)
{
    const float bad = std::nanf("");
    const LaneCase cases[] = {
        {"low-pass, a silent lane beside fast ones",
         0,
         {0.02f, 0.05f, 0.3f, 1.2f},
         {0.f, 1.f, 2.5f, 3.5f},
         {0.f, 0.3f, 0.8f, 2.f}},
        {"band-pass, a silent lane beside loud ones",
         1,
         {0.01f, 0.1f, 0.4f, 0.9f},
         {0.5f, 1.5f, 2.5f, 3.5f},
         {0.f, 0.5f, 1.5f, 4.f}},
        {"high-pass, a silent lane beside loud ones",
         2,
         {0.01f, 0.1f, 0.4f, 0.9f},
         {0.5f, 1.5f, 2.5f, 3.f},
         {0.f, 0.5f, 1.5f, 4.f}},
        {"low-pass, a lane that fails to converge for a while",
         0,
         {0.1f, 0.2f, 0.1f, 0.5f},
         {1.f, 2.f, 3.f, 1.f},
         {0.3f, bad, 0.3f, 0.6f},
         "failed to converge"},
        {"band-pass, a lane near-singular at rest",
         1,
         {0.1f, -1.f, 0.2f, 0.4f},
         {1.f, 0.f, 2.f, 3.f},
         {0.3f, 0.f, 0.5f, 0.7f},
         "super small determinant"},
        {"Cascade low-pass, a silent lane beside fast ones",
         3,
         {0.02f, 0.05f, 0.3f, 0.6f},
         {0.f, 1.f, 2.5f, 3.5f},
         {0.f, 0.3f, 0.8f, 2.f}},
        {"Cascade band-pass, a silent lane beside loud ones",
         4,
         {0.01f, 0.1f, 0.4f, 0.6f},
         {0.5f, 1.5f, 2.5f, 3.5f},
         {0.f, 0.5f, 1.5f, 4.f}},
        {"Cascade high-pass, a silent lane beside loud ones",
         5,
         {0.01f, 0.1f, 0.4f, 0.6f},
         {0.5f, 1.5f, 2.5f, 3.f},
         {0.f, 0.5f, 1.5f, 4.f}},
        {"Cascade low-pass, a lane that fails to converge for a while",
         3,
         {0.1f, 0.2f, 0.1f, 0.5f},
         {1.f, 2.f, 3.f, 1.f},
         {0.3f, bad, 0.3f, 0.6f},
         "failed to converge"},
        {"Impossible C low-pass, a silent lane beside fast ones",
         6,
         {0.02f, 0.05f, 0.3f, 0.6f},
         {0.f, 1.f, 2.5f, 3.5f},
         {0.f, 0.3f, 0.8f, 2.f}},
        {"Impossible C band-pass, a silent lane beside loud ones",
         7,
         {0.01f, 0.1f, 0.4f, 0.6f},
         {0.5f, 1.5f, 2.5f, 3.5f},
         {0.f, 0.5f, 1.5f, 4.f}},
        {"Impossible C high-pass, a silent lane beside loud ones",
         8,
         {0.01f, 0.1f, 0.4f, 0.6f},
         {0.5f, 1.5f, 2.5f, 3.f},
         {0.f, 0.5f, 1.5f, 4.f}},
        {"Expanse, a silent lane beside fast ones",
         9,
         {0.02f, 0.05f, 0.3f, 0.6f},
         {0.f, 1.f, 2.5f, 3.5f},
         {0.f, 0.3f, 0.8f, 2.f}},
    };
    for (const bool wide : {true, false})
        for (const LaneCase& c : cases)
        {
            SCOPED_TRACE(wide ? "256-bit registers where the processor has them" : "128-bit registers");
            UniversalFourPoleFilter::allowWideLanes(wide);
            UniversalFourPoleFilter alone[4], shared[4];
            for (int v = 0; v < 4; ++v)
            {
                alone[v] = lowPassAt(192000.f);
                alone[v].G = UniversalFourPoleFilter::splat(c.g[v]);
                alone[v].Z = UniversalFourPoleFilter::splat(c.z[v]);
                // the Impossible C or Expanse stages' bias and rest value at the coefficient
                const bool expanse = c.topology == 9;
                // For Impossible C the bias is the point where tanh has the slope g, as 1 -
                // tanh(A)^2 = g: g = 0.6 gives atanh(sqrt(0.4)), about 0.745. This needs g above 0
                // and at most 1, and those cases stay at 0.6 or less. For Expanse exp(A) is g, so
                // the rest value is G itself.
                alone[v].A = UniversalFourPoleFilter::splat(expanse ? std::log(c.g[v])
                                                                    : std::atanh(std::sqrt(1.f - c.g[v])));
                alone[v].B = expanse ? alone[v].G : UniversalFourPoleFilter::sat9(alone[v].A);
                // Copied once all settings are made, so that both sides start from equal records.
                shared[v] = alone[v];
            }
            UniversalFourPoleFilter* const records[4] = {&shared[0], &shared[1], &shared[2], &shared[3]};
            UniversalFourPoleFilter lanes;
            lanes.gatherLanes(records);
            int apart = 0; // ticks at which the lanes took different step counts
            std::vector<std::string> aloneLog, lanesLog;
            for (int tick = 0; tick < kLaneTicks; ++tick)
            {
                Vec x, y;
                {
                    // The inner scope ends this capture before the next begins, so each log holds
                    // one side's reports.
                    LogCapture log;
                    for (int v = 0; v < 4; ++v)
                    {
                        x[v] = laneInput(c, v, tick);
                        // A lone record works in stereo, so it gets the value in both channels and
                        // its left output is the one compared.
                        y[v] = tickAlone(alone[v], c.topology, UniversalFourPoleFilter::splat(x[v]))[0];
                    }
                    for (const std::string& line : log.lines())
                        aloneLog.push_back(line);
                }
                LogCapture log;
                const Vec fourth = tickLanes(lanes, c.topology, x, records);
                for (const std::string& line : log.lines())
                    lanesLog.push_back(line);
                // Stops at the first difference, because state carried onward could make later
                // ticks differ too.
                ASSERT_TRUE(sameBits(fourth, y)) << c.name << ", tick " << tick;
                for (int v = 0; v < 4; ++v)
                    ASSERT_EQ(shared[v].iterations, alone[v].iterations)
                        << c.name << ", tick " << tick << ", lane " << v;
                apart += shared[0].iterations != shared[3].iterations ||
                         shared[1].iterations != shared[2].iterations;
            }
            lanes.scatterLanes(records);
            for (int v = 0; v < 4; ++v)
            {
                EXPECT_TRUE(shared[v].centred()) << c.name;
                EXPECT_TRUE(sameRecords(shared[v], alone[v])) << c.name << ", lane " << v;
            }
            // The lanes may report in another order than records run one after another, so the
            // sorted lines are compared; sorting keeps repeated lines, so their number must agree
            // as well.
            std::sort(aloneLog.begin(), aloneLog.end());
            std::sort(lanesLog.begin(), lanesLog.end());
            EXPECT_EQ(lanesLog, aloneLog) << c.name;
            if (c.report)
            {
                EXPECT_TRUE(std::any_of(lanesLog.begin(), lanesLog.end(),
                                        [&](const std::string& line)
                                        { return line.find(c.report) != std::string::npos; }))
                    << c.name;
            }
            // More than 40 of the 400 ticks must have had lanes with unequal step counts; lanes
            // that stop together would pass the checks above without testing the hold of a
            // finished lane.
            EXPECT_GT(apart, kLaneTicks / 10) << c.name;
        }
    // The switch belongs to the class and not to one filter, so it is put back for the tests that
    // follow.
    UniversalFourPoleFilter::allowWideLanes(true);
}

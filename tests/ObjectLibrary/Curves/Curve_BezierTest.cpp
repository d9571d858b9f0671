/*
 * Checks the Bezier segment solvers, the curve evaluation and the splitting of curves at a given
 * X. The reference casteljauY works in double precision and shares no code with the solvers, so
 * both can be compared at any X inside a segment. The random tests draw their curves from
 * randomCurve with fixed seeds. The solver tests look at the returned parameter and also at the
 * slope and step outputs, preset to -7 where a call must leave them alone. The split tests keep a
 * copy of the curve and compare values or bytes with it afterwards.
 */
#include "Curves/CurveTestHelpers.h"
#include "Curves/UnoSpline_Array.h"
#include "Curves/UnoSpline_Bezier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace UnoSpline;
using CurveTest::bits;
using CurveTest::makeCurve;
using CurveTest::sameBytes;

namespace
{

// The straight default segment (0, 0)-(1, 1) with handles 1/3 and 2/3.
const BezierSegment kDiagonal{{0, 0}, {kOneThird, kOneThird}, {kTwoThirds, kTwoThirds}, {1, 1}};

// Reference: de Casteljau evaluation in double precision, X solved by bisection (x(t) rises).
double casteljauY(const BezierSegment& s, double x)
{
    // Evaluates one coordinate at t by three rounds of linear interpolation. The float control
    // points are widened to double before the arithmetic, which keeps the reference's own rounding
    // far below the tolerances used here.
    const auto at = [&](double t, bool wantY)
    {
        const auto v = [&](Vec2 p) { return wantY ? double{p.y} : double{p.x}; };
        const double q0 = v(s.P0) + (v(s.C1) - v(s.P0)) * t;
        const double q1 = v(s.C1) + (v(s.C2) - v(s.C1)) * t;
        const double q2 = v(s.C2) + (v(s.P3) - v(s.C2)) * t;
        const double r0 = q0 + (q1 - q0) * t;
        const double r1 = q1 + (q2 - q1) * t;
        return r0 + (r1 - r0) * t;
    };
    // 200 halvings are more than a double can resolve. Once lo and hi are neighbouring values the
    // remaining rounds change nothing that matters.
    double lo = 0.0, hi = 1.0;
    for (int k = 0; k < 200; ++k)
    {
        // The root stays between lo and hi: a midpoint whose X is still below x becomes lo, any
        // other becomes hi. On the straight segment with x = 0.25 the first midpoint 0.5 gives
        // 0.5, so hi moves to 0.5. This needs x(t) to rise.
        const double mid = 0.5 * (lo + hi);
        (at(mid, false) < x ? lo : hi) = mid;
    }
    return at(0.5 * (lo + hi), true);
}

// A random curve with rising X and handle X components in [0, 1].
Array randomCurve(std::mt19937& rng, int n)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Array curve;
    for (int i = 0; i < n; ++i)
    {
        Point& p = curve.points[i];
        // X is spread evenly as i / (n - 1), so n has to be at least 2. With n = 5 the points sit
        // at 0, 0.25, 0.5, 0.75 and 1.
        p.XY = {static_cast<float>(i) / static_cast<float>(n - 1), unit(rng)};
        // Handle Y components range from -0.5 to 1.5 and can push the curve beyond its points,
        // while the X components stay within 0 to 1 so that x(t) doesn't turn back. Draws in a
        // braced list run left to right, which fixes the order in which the generator is used.
        p.IV = {unit(rng), unit(rng) * 2.0f - 0.5f};
        p.OV = {unit(rng), unit(rng) * 2.0f - 0.5f};
    }
    // The points were written straight into their slots, so the count has to be set by hand before
    // sanitize works on the record.
    curve.numPoints = n;
    curve.sanitize();
    return curve;
}

} // namespace

// A compile-time check: dropping noexcept from valueAt breaks the build here instead of failing at
// run time.
static_assert(noexcept(std::declval<const Array&>().valueAt(true, 0.5f)), "valueAt runs on the audio thread");

// ---------------------------------------------------------------------------------------------
// Solvers

TEST(CurveBezierSolve, StraightSegmentSolvesInAFewSteps)
{
    double slope = 0.0;
    int steps = 0;
    const double t = findBezierParameterForX(kDiagonal, 0.25, -1.0, 1e-10, &slope, &steps);
    // the single-precision thirds put the exact root 7e-9 below 0.25
    EXPECT_NEAR(t, 0.25, 1e-8);
    // x(t) is almost exactly t here, so a Newton step lands next to the root. The bound leaves
    // room for the step that confirms it.
    EXPECT_LE(steps, 3);
    // The slope output is dx/dt at the solution, which is 1 for x(t) = t.
    EXPECT_NEAR(slope, 1.0, 1e-6);
}

// The end X values are answered without iterating, so slope and steps keep what the caller put in.
// A caller that reads them afterwards has to initialise them.
TEST(CurveBezierSolve, EndXGivesExactlyZeroOrOneAndLeavesTheOutputs)
{
    double slope = -7.0;
    int steps = -7;
    EXPECT_EQ(findBezierParameterForX(kDiagonal, 0.0, -1.0, 1e-10, &slope, &steps), 0.0);
    EXPECT_EQ(findBezierParameterForX(kDiagonal, 1.0, 0.5, 1e-10, &slope, &steps), 1.0);
    EXPECT_EQ(slope, -7.0);
    EXPECT_EQ(steps, -7);
}

TEST(CurveBezierSolve, StepsOutOfRangeRestartAtTheSinglePrecisionConstants)
{
    // x(t) = t^3: from the guess 0.01 the first step jumps far above 1 and restarts at 0.9
    const BezierSegment cube{{0, 0}, {0, 0}, {0, 0}, {1, 1}};
    // The float constant widened to double differs from the double 0.9. The exact comparison below
    // only holds with the float literal, since that is the value the solver restarts from.
    const double high = 0.9f;
    int steps = 0;
    // At t = 0.01 the slope is 3 * 0.01 * 0.01 = 0.0003, so a distance of about 0.729 gives a step
    // of about 2430. The target is the restart value's own X, so the second step meets the
    // tolerance at once.
    EXPECT_EQ(findBezierParameterForX(cube, high * high * high, 0.01, 1e-12, nullptr, &steps), high);
    EXPECT_EQ(steps, 2);

    // x(t) = 1 - (1 - t)^3: from the guess 0.99 the first step jumps below 0 and restarts at 0.1
    const BezierSegment easeOut{{0, 0}, {1, 0}, {1, 0}, {1, 1}};
    const double low = 0.1f;
    // The mirrored case: x is about 0.271 and the slope at 0.99 is again 0.0003, so the first step
    // goes to about -2429.
    const double x = 1.0 - (1.0 - low) * (1.0 - low) * (1.0 - low);
    EXPECT_EQ(findBezierParameterForX(easeOut, x, 0.99, 1e-12, nullptr, &steps), low);
    EXPECT_EQ(steps, 2);
}

TEST(CurveBezierSolve, UnmetToleranceReports101Steps)
{
    int steps = 0;
    // A tolerance of 0 isn't reached, so the solver runs to its limit. The parameter is still good
    // to 1e-8, and the step count is what tells a caller that the tolerance was missed.
    const double t = findBezierParameterForX(kDiagonal, 0.3, -1.0, 0.0, nullptr, &steps);
    EXPECT_EQ(steps, 101);
    EXPECT_NEAR(t, 0.3, 1e-8);
}

TEST(CurveBezierSolve, LimitedSolverOnASegmentWithoutXExtent)
{
    // All four X values are equal, so dx/dt is 0 everywhere and a Newton step would divide by
    // zero. The answer depends only on the side: 0 when x lies left of the segment, 1 when it lies
    // on it or to the right.
    const BezierSegment vertical{{0.5f, 0}, {0.5f, 0.3f}, {0.5f, 0.6f}, {0.5f, 1}};
    float slope = -7.0f;
    int steps = -7;
    EXPECT_EQ(findBezierParameterForXLimited(vertical, &slope, &steps, 20, 0.4f, -1.0f, 0.001f), 0.0f);
    EXPECT_EQ(findBezierParameterForXLimited(vertical, &slope, &steps, 20, 0.5f, -1.0f, 0.001f), 1.0f);
    EXPECT_EQ(findBezierParameterForXLimited(vertical, &slope, &steps, 20, 0.6f, -1.0f, 0.001f), 1.0f);
    EXPECT_EQ(slope, -7.0f);
    EXPECT_EQ(steps, -7);
}

TEST(CurveBezierSolve, LimitedSolverWithoutStepsMakesOneStepAndReportsTwo)
{
    const BezierSegment cube{{0, 0}, {0, 0}, {0, 0}, {1, 1}};
    int steps = 0;
    float slope = 0.0f;
    const float t = findBezierParameterForXLimited(cube, &slope, &steps, 0, 0.5f, -1.0f, 1e-6f);
    EXPECT_EQ(steps, 2);
    // one Newton step from the linear estimate 0.5: 0.5 - (0.125 - 0.5) / 0.75 = 1
    EXPECT_EQ(t, 1.0f);
    // The slope belongs to the point the step started from, 3 * 0.5 * 0.5 = 0.75, not to the
    // returned t = 1, where it would be 3.
    EXPECT_FLOAT_EQ(slope, 0.75f);
}

TEST(CurveBezierSolve, LimitedSolverConvergesLikeTheDoubleOne)
{
    int steps = 0;
    const float t = findBezierParameterForXLimited(kDiagonal, nullptr, &steps, 20, 0.7f, -1.0f, 0.001f);
    // With a slope of 1 an error in X is an equally large error in t, so the solver's X tolerance
    // of 0.001 also bounds t.
    EXPECT_NEAR(t, 0.7f, 1e-3f);
    EXPECT_LE(steps, 3);
}

TEST(CurveBezierSolve, PointAtXReturnsTheEndsExactly)
{
    const BezierSegment s{{0.1f, 0.3f}, {0.2f, 0.9f}, {0.3f, -0.2f}, {0.7f, 0.6f}};
    const Vec2 start = bezierPointAtX(s, 0.1f);
    const Vec2 end = bezierPointAtX(s, 0.7f);
    // Compared by bits: the end values must be the stored ones and not results of the polynomial
    // with rounding in them.
    EXPECT_EQ(bits(start.y), bits(0.3f));
    EXPECT_EQ(bits(end.y), bits(0.6f));
    const Vec2 mid = bezierPointAtX(s, 0.4f);
    EXPECT_NEAR(mid.x, 0.4f, 1e-6f);
    EXPECT_NEAR(mid.y, casteljauY(s, 0.4), 1e-5);
}

TEST(CurveBezierSolve, NearestParameter)
{
    const BezierSegment flat{{0, 0}, {kOneThird, 0}, {kTwoThirds, 0}, {1, 0}};
    float distance = 0.0f;
    EXPECT_NEAR(findNearestParameter(flat, &distance, {0.3f, 0.5f}), 0.3f, 1e-3f);
    EXPECT_NEAR(distance, 0.5f, 1e-5f);
    EXPECT_EQ(findNearestParameter(flat, &distance, {-1.0f, 0.0f}), 0.0f);
    EXPECT_FLOAT_EQ(distance, 1.0f);
    EXPECT_NEAR(findNearestParameter(flat, &distance, {2.0f, 0.0f}), 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(distance, 1.0f);
    // The end at (1, 0) is nearest, yet the point lies beyond the distance of 1000 that the search
    // covers. Parameter 0 and distance 1000 come back together, so a distance of 1000 means that
    // nothing was found.
    EXPECT_EQ(findNearestParameter(flat, &distance, {5000.0f, 0.0f}), 0.0f);
    EXPECT_EQ(distance, 1000.0f);
}

// ---------------------------------------------------------------------------------------------
// Curve evaluation

TEST(CurveBezierValue, VerticalJumpsPickTheUpperOrLowerValue)
{
    const Array curve = makeCurve({{0, 0.2f}, {0.5f, 0.2f}, {0.5f, 0.9f}, {1, 0.9f}});
    struct Case
    {
        float x;
        bool upper;
        float expected;
    };
    // Two points share X = 0.5, so the flag decides which side of the jump counts. Outside the
    // points it picks a fixed value, 0 for upper and 1 for lower, while X = 0 and X = 1 still
    // count as inside.
    const Case cases[] = {
        {0.5f, true, 0.9f},  {0.5f, false, 0.2f},  {0.25f, true, 0.2f}, {0.25f, false, 0.2f},
        {0.0f, true, 0.2f},  {1.0f, false, 0.9f},  {1.5f, true, 0.0f},  {1.5f, false, 1.0f},
        {-0.1f, true, 0.0f}, {-0.1f, false, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(curve.valueAt(c.upper, c.x), c.expected, 1e-6f) << c.x << (c.upper ? " upper" : " lower");
}

TEST(CurveBezierValue, FewerThanTwoPointsGiveTheOutsideValues)
{
    const Array one = makeCurve({{0.5f, 0.4f}});
    EXPECT_EQ(one.valueAt(true, 0.5f), 0.0f);
    EXPECT_EQ(one.valueAt(false, 0.5f), 1.0f);
    const Array none;
    EXPECT_EQ(none.valueAt(true, 0.5f), 0.0f);
}

TEST(CurveBezierValue, MatchesDeCasteljauSubdivision)
{
    std::mt19937 rng(17);
    for (int round = 0; round < 20; ++round)
    {
        const Array curve = randomCurve(rng, 2 + round % 7);
        for (int k = 1; k < 200; ++k)
        {
            const float x = static_cast<float>(k) / 200.0f;
            int i = curve.pointCount() - 2;
            // Walks back to the segment that starts left of x. With points at 0, 0.25, 0.5, 0.75
            // and 1 and x = 0.6, i starts at 3 and stops at 2.
            while (i > 0 && curve.points[i].XY.x >= x)
                --i;
            if (curve.points[i].XY.x == x) continue;
            const double expected = casteljauY(curve.segmentAt(i), x);
            EXPECT_NEAR(curve.valueAt(true, x), expected, 2e-5) << "round " << round << " x " << x;
        }
    }
}

TEST(CurveBezierValue, ValuesOneStepFromAPointMeetIt)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 20; ++round)
    {
        const Array curve = randomCurve(rng, 5);
        for (int i = 1; i < curve.pointCount() - 1; ++i)
        {
            const Point& p = curve.points[i];
            // The neighbouring floats fall into the segments on either side of the point, at
            // parameters close to 1 and 0, where a badly converged solve would show as a click.
            // The end points are left out because one of their neighbours lies outside the curve.
            const float below = std::nextafter(p.XY.x, -1.0f);
            const float above = std::nextafter(p.XY.x, 2.0f);
            EXPECT_NEAR(curve.valueAt(true, below), p.XY.y, 1e-5f) << "round " << round << " point " << i;
            EXPECT_NEAR(curve.valueAt(true, above), p.XY.y, 1e-5f) << "round " << round << " point " << i;
        }
    }
}

TEST(CurveBezierValue, NaNAndInfiniteXStayFinite)
{
    std::mt19937 rng(3);
    const Array curve = randomCurve(rng, 6);
    // NaN compares false with everything, so a range check that only looks for x too small or too
    // large would let it through to the solver. It has to end in the same outside values as the
    // infinities.
    for (float x : {std::nanf(""), INFINITY, -INFINITY})
    {
        EXPECT_EQ(curve.valueAt(true, x), 0.0f);
        EXPECT_EQ(curve.valueAt(false, x), 1.0f);
    }
}

// ---------------------------------------------------------------------------------------------
// Split

TEST(CurveBezierSplit, StraightSegmentSplitsIntoDefaultHandles)
{
    Array curve;
    // sanitize gives the empty curve its two default points, which is why one split leads to
    // three.
    curve.sanitize();
    const Array before = curve;
    ASSERT_TRUE(curve.splitAtX(0.5f));
    ASSERT_EQ(curve.pointCount(), 3);
    EXPECT_FLOAT_EQ(curve.points[1].XY.x, 0.5f);
    EXPECT_FLOAT_EQ(curve.points[1].XY.y, 0.5f);
    for (int i = 0; i < 3; ++i)
    {
        // The bit comparison asks for exactly these handles on all three points. A split rewrites
        // the handles at both ends of the segment, and a tolerance would hide rounding left in
        // them.
        EXPECT_EQ(bits(curve.points[i].IV.x), 0x3F2AAAABu) << i;
        EXPECT_EQ(bits(curve.points[i].IV.y), 0x3F2AAAABu) << i;
        EXPECT_EQ(bits(curve.points[i].OV.x), 0x3EAAAAABu) << i;
        EXPECT_EQ(bits(curve.points[i].OV.y), 0x3EAAAAABu) << i;
        EXPECT_EQ(curve.points[i].index, i);
    }
    EXPECT_EQ(curve.points[1].flags, 0);
    for (int k = 0; k <= 100; ++k)
    {
        const float x = static_cast<float>(k) / 100.0f;
        EXPECT_NEAR(curve.valueAt(true, x), before.valueAt(true, x), 1e-6f) << x;
    }
}

TEST(CurveBezierSplit, CurvedSegmentKeepsItsShape)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 10; ++round)
    {
        Array curve = randomCurve(rng, 4);
        const Array before = curve;
        // The positions run from 0.05 to 0.86 and so reach all three segments of the four-point
        // curve.
        const float at = 0.05f + 0.09f * static_cast<float>(round);
        if (!curve.splitAtX(at)) continue; // an existing point there
        EXPECT_EQ(curve.pointCount(), before.pointCount() + 1);
        for (int k = 0; k <= 200; ++k)
        {
            const float x = static_cast<float>(k) / 200.0f;
            EXPECT_NEAR(curve.valueAt(true, x), before.valueAt(true, x), 2e-5f)
                << "round " << round << " x " << x;
        }
    }
}

TEST(CurveBezierSplit, RefusedWhereNoSegmentContainsX)
{
    Array curve = makeCurve({{0, 0}, {0.5f, 1}, {1, 0}});
    const Array before = curve;
    // Covers both ends, an inner point, X outside the curve and NaN. The byte comparison shows
    // that a refusal changes nothing, not even a handle.
    for (float x : {0.0f, 0.5f, 1.0f, 1.5f, -0.5f, std::nanf("")})
    {
        EXPECT_FALSE(curve.splitAtX(x)) << x;
        EXPECT_TRUE(sameBytes(before, curve)) << x;
    }
    Array one = makeCurve({{0.5f, 0.5f}});
    EXPECT_FALSE(one.splitAtX(0.4f));
}

TEST(CurveBezierSplit, AFullCurveIsLeftUntouched)
{
    Array curve;
    Point p;
    for (int i = 0; i < Array::kMaxPoints; ++i)
    {
        p.XY = {static_cast<float>(i) / 254.0f, static_cast<float>(i % 2)};
        p.OV = {0.1f, 0.9f}; // curved segments, so a split would change the handles
        curve.insertPoint(p, -1);
    }
    const Array before = curve;
    // X lies halfway between the first two points, so only the missing room can refuse the split.
    // The room has to be checked before the neighbouring handles are rewritten.
    EXPECT_FALSE(curve.splitAtX(0.5f / 254.0f));
    EXPECT_TRUE(sameBytes(before, curve));
}

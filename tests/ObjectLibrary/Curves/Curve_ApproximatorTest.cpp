/*
 * Checks the fitting of spline curves to lists of points, and the distance, sampling and
 * resampling steps that go with it. A test sets switches such as passes or chordDistance, hands
 * over the input with setPoints, runs approximate or resample and inspects the resulting curve;
 * some place a curve directly to test one step alone. Handles are stored relative to their
 * segment, with (0, 0) at its start and (1, 1) at its end, so expected handle values do not depend
 * on the segment's size. Several tests use NaN, empty or oversized input and check just that the
 * run ends with a point count within bounds.
 */
#include "Curves/CurveTestHelpers.h"
#include "Curves/UnoSpline_Approximator.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace UnoSpline;
using CurveTest::makeCurve;

namespace
{

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void expectVec(Vec2 got, Vec2 expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(got.x, expected.x, tolerance);
    EXPECT_NEAR(got.y, expected.y, tolerance);
}

// n points at X 0..1 alternating between Y 0.2 and 0.8.
std::vector<Vec2> zigzag(int n)
{
    std::vector<Vec2> points;
    // n must be at least 2, as the X step divides by n - 1.
    for (int i = 0; i < n; ++i)
        points.push_back({static_cast<float>(i) / static_cast<float>(n - 1), i % 2 == 0 ? 0.2f : 0.8f});
    return points;
}

// n points evenly spaced on y = x from (0, 0) to (1, 1); n must be at least 2 here too.
std::vector<Vec2> line(int n)
{
    std::vector<Vec2> points;
    for (int i = 0; i < n; ++i)
        points.push_back(
            {static_cast<float>(i) / static_cast<float>(n - 1), static_cast<float>(i) / (n - 1)});
    return points;
}

bool anySelected(const Array& curve)
{
    // Looks at both the point and the segment flag, because a fit must leave neither behind.
    for (int i = 0; i < curve.pointCount(); ++i)
        if ((curve.points[i].flags & (kFlagSelected | kFlagSegmentSelected)) != 0) return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Approximation

TEST(CurveFitApproximate, ThreeInputPointsGiveOneSmoothedSegment)
{
    Approximator fit;
    fit.setPoints({{0, 0.2f}, {0.5f, 0.9f}, {1, 0.4f}});
    fit.approximate(0, false, 0.0f);
    ASSERT_EQ(fit.curve.pointCount(), 2);
    expectVec(fit.curve.points[0].XY, {0, 0.2f});
    expectVec(fit.curve.points[1].XY, {1, 0.4f});
    // the segment holds only 3 samples: smoothed with strength 0.5 after the fit
    expectVec(fit.curve.points[0].OV, {0.5f, 0.0f});
    // Y 1 is the level of the segment's end, so this handle is flat, just as Y 0 makes the
    // out-handle flat at the start.
    expectVec(fit.curve.points[1].IV, {0.5f, 1.0f});
    EXPECT_FALSE(anySelected(fit.curve));
}

TEST(CurveFitApproximate, ToleranceStopsEarlyWithoutSmoothingAndTheKnotCountSmooths)
{
    const std::vector<Vec2> concave = {{0, 0}, {0.25f, 0.4f}, {0.5f, 0.7f}, {0.75f, 0.9f}, {1, 1}};
    Approximator early;
    early.setPoints(concave);
    // The tolerance of 10 is met by the first segment, so the fit ends with the two end points
    // although 3 knots are allowed.
    early.approximate(3, false, 10.0f);
    ASSERT_EQ(early.curve.pointCount(), 2);
    // fitted to the fast start; smoothing would have made it an S
    for (const Vec2 p : concave)
        EXPECT_NEAR(early.curve.valueAt(true, p.x), p.y, 0.03f) << "x " << p.x;

    Approximator full;
    full.setPoints(concave);
    // Tolerance 0 lets the fit go on to all 3 knots. The new point belongs to both halves, which
    // is why 5 inputs give two segments of 3 samples.
    full.approximate(3, false, 0.0f);
    ASSERT_EQ(full.curve.pointCount(), 3);
    // both segments hold 3 samples: smoothed, so the first point (a turn) gets a flat handle
    expectVec(full.curve.points[0].OV, {0.5f, 0.0f});
    EXPECT_FALSE(anySelected(full.curve));
}

TEST(CurveFitApproximate, FitFollowsASmoothInput)
{
    std::vector<Vec2> sine;
    for (int i = 0; i <= 200; ++i)
    {
        const float x = i / 200.0f;
        sine.push_back({x, 0.5f + 0.4f * std::sin(6.2831853f * x)});
    }
    Approximator fit;
    fit.passes = 30;
    fit.setPoints(sine);
    fit.approximate(8, false, 0.005f);
    ASSERT_GE(fit.curve.pointCount(), 3);
    // Either limit may end the fit, the 8 knots or the tolerance, so the count is checked as a
    // range.
    ASSERT_LE(fit.curve.pointCount(), 8);
    for (const Vec2 p : sine)
        EXPECT_NEAR(fit.curve.valueAt(true, p.x), p.y, 0.05f) << "x " << p.x;
}

TEST(CurveFitApproximate, DefaultKnotCountAboveTheCapacityStopsAt255Points)
{
    struct Case
    {
        int inputs;
        int knots;
    };
    // A knot count of 0 asks for the default. Both cases call for more points than a curve can
    // hold, and tolerance 0 rules out an early end, so the capacity is what stops them.
    for (const Case c : {Case{800, 0}, Case{300, 1000}})
    {
        Approximator fit;
        fit.passes = 2;
        fit.setPoints(zigzag(c.inputs));
        fit.approximate(c.knots, false, 0.0f);
        EXPECT_EQ(fit.curve.pointCount(), Array::kMaxPoints)
            << c.inputs << " inputs, " << c.knots << " knots";
    }
}

TEST(CurveFitApproximate, NeighbourDirectionsAimTheNewPointsHandles)
{
    std::vector<Vec2> tent;
    for (int i = 0; i <= 20; ++i)
        tent.push_back({i / 20.0f, 1.0f - std::fabs(i / 20.0f - 0.5f) * 2.0f});
    Approximator fit;
    fit.passes = 0; // keep the aimed handles
    fit.setPoints(tent);
    fit.approximate(3, true, 0.0f);
    ASSERT_EQ(fit.curve.pointCount(), 3);
    // The new point goes where the input is farthest from the straight line between the ends, at
    // the peak.
    expectVec(fit.curve.points[1].XY, {0.5f, 1.0f});
    // in-handle at input point (0.45, 0.9), out-handle at (0.55, 0.9), relative to their segments
    expectVec(fit.curve.points[1].IV, {0.9f, 0.9f});
    expectVec(fit.curve.points[1].OV, {0.1f, 0.1f});
}

TEST(CurveFitApproximate, SparseSegmentTakesHandlesFromItsNeighbours)
{
    Approximator fit;
    fit.setPoints({{0, 0}, {0.1f, 0.1f}, {0.9f, 0.2f}, {1, 1}});
    // Segment 1 is 0.8 wide and 0.1 high and holds just its two ends. In its units the piece
    // before it, (0.1, 0.1), becomes (0.125, 1), and the piece after it, (0.1, 0.8), becomes
    // (0.125, 8), whose Y is clamped to 1.
    fit.curve = makeCurve({{0, 0}, {0.1f, 0.1f}, {0.9f, 0.2f}, {1, 1}});
    LogCapture log;
    EXPECT_EQ(fit.runApproximate(1, 0.0f), 0.0f);
    EXPECT_TRUE(log.contains("runApproximate 1 has only 2 subsamples"));
    const Vec2 out = fit.curve.points[1].OV;
    // The in-handle is measured back from the segment's end, so 1 - IV gives its direction and
    // length in the same form as the out-handle.
    const Vec2 in{1.0f - fit.curve.points[2].IV.x, 1.0f - fit.curve.points[2].IV.y};
    EXPECT_NEAR(std::hypot(out.x, out.y), 0.5f, 1e-5f); // (0.125, 1) shortened to 0.5
    EXPECT_NEAR(out.y / out.x, 8.0f, 1e-3f);
    EXPECT_NEAR(std::hypot(in.x, in.y), 0.5f, 1e-5f); // (0.125, 1) clamped, then shortened
    EXPECT_NEAR(in.y / in.x, 8.0f, 1e-3f);

    // with another out-handle test kind the handles stay
    fit.curve = makeCurve({{0, 0}, {0.1f, 0.1f}, {0.9f, 0.2f}, {1, 1}});
    // The curve is rebuilt first, so the handles start again at the default third, and that value
    // remaining shows that nothing was taken over.
    fit.outTestKind = 0;
    fit.runApproximate(1, 0.0f);
    expectVec(fit.curve.points[1].OV, {kOneThird, kOneThird});
}

TEST(CurveFitApproximate, InvalidSegmentsAndMissingInput)
{
    Approximator fit;
    fit.curve = makeCurve({{0, 0}, {1, 1}});
    EXPECT_EQ(fit.runApproximate(-1, 0.0f), -1.0f);
    // Two points make one segment, number 0, so 1 is already out of range. An invalid index
    // returns -1, distinct from the 0 returned for a sparse segment.
    EXPECT_EQ(fit.runApproximate(1, 0.0f), -1.0f);

    Approximator empty;
    empty.approximate(0, true, 0.0f);
    EXPECT_EQ(empty.curve.pointCount(), 0);

    Approximator single;
    single.setPoints({{0.5f, 0.5f}});
    single.approximate(0, false, 0.0f);
    // A single input point still gives a curve with both a first and a last point.
    EXPECT_EQ(single.curve.pointCount(), 2);
}

TEST(CurveFitApproximate, EndPointsGiveTheStartingSegment)
{
    Point first;
    first.XY = {0.0f, 0.5f};
    first.OV = {0.2f, 0.2f};
    Point last;
    last.XY = {1.0f, 0.5f};
    Approximator fit;
    // There is no last point, so its test kind of 1 is dropped and inTestKind keeps the 2 it had.
    fit.setEndPoints(&first, nullptr, 0, 1);
    EXPECT_EQ(fit.curve.numPoints, 1);
    EXPECT_EQ(fit.outTestKind, 0);
    EXPECT_EQ(fit.inTestKind, 2); // stored only with its point

    fit.setEndPoints(&first, &last, 2, 2);
    fit.setPoints({{-1, 0}, {0.5f, 0.9f}, {2, 0}}); // different ends: the given points are kept
    fit.approximate(2, false, 0.0f);
    ASSERT_EQ(fit.curve.pointCount(), 2);
    expectVec(fit.curve.points[0].XY, {0.0f, 0.5f});
    expectVec(fit.curve.points[1].XY, {1.0f, 0.5f});
}

TEST(CurveFitApproximate, NaNInputEndsAndStaysInsideTheRecord)
{
    std::vector<Vec2> points = zigzag(40);
    // One point lacks a usable X and another a usable Y. Comparisons with NaN are false, so loops
    // and searches must not depend on one coming true; the fitted values themselves are not
    // checked.
    points[7] = {kNaN, 0.5f};
    points[12] = {0.3f, kNaN};
    Approximator fit;
    fit.passes = 3;
    fit.setPoints(points);
    fit.approximate(0, true, 0.0f);
    EXPECT_LE(fit.curve.pointCount(), Array::kMaxPoints);
}

// ---------------------------------------------------------------------------------------------
// Distances and samples

TEST(CurveFitDistance, DistanceModes)
{
    Approximator fit;
    fit.curve = makeCurve({{0, 0}, {1, 0}, {1, 1}});
    EXPECT_NEAR(fit.distanceToCurve({0.5f, 0.3f}), 0.3f, 1e-6f); // |Y(x) - y|
    fit.chordDistance = true;
    EXPECT_NEAR(fit.distanceToCurve({1.5f, 0.0f}), 0.0f, 1e-6f) << "outside the curve";
    EXPECT_NEAR(fit.distanceToCurve({0.5f, -0.4f}), 0.4f, 1e-6f);
    // Switched off first, so that the nearest-point measure is tested by itself. Its result has a
    // wider tolerance than the others below.
    fit.chordDistance = false;
    fit.nearestInUse = true;
    EXPECT_NEAR(fit.distanceToCurve({-1.0f, 0.0f}), 0.0f, 1e-6f);
    EXPECT_NEAR(fit.distanceToCurve({0.5f, 0.25f}), 0.25f, 1e-4f);

    // at a point's X the segment runs on over the following points at that X
    fit.nearestInUse = false;
    EXPECT_NEAR(fit.distanceToCurve({1.0f, 0.5f}), 0.5f, 1e-6f);
    // a vertical segment measures to the interval of its Y
    fit.curve = makeCurve({{0, 0.2f}, {0, 0.8f}, {1, 1}});
    EXPECT_NEAR(fit.distanceToCurve({0.0f, 0.5f}), 0.0f, 1e-6f);
    // The vertical segment covers Y 0.2 to 0.8: 0.5 lies inside and has distance 0, while 1.0 is
    // 0.2 above its top.
    EXPECT_NEAR(fit.distanceToCurve({0.0f, 1.0f}), 0.2f, 1e-6f);

    LogCapture log;
    // X 2 is beyond the curve, where the default measure has no value to compare with; it logs
    // this and returns 0.
    EXPECT_EQ(fit.distanceToCurve({2.0f, 0.5f}), 0.0f);
    EXPECT_TRUE(log.contains("Oi, no spline for this!"));
}

TEST(CurveFitDistance, SamplesAreThinnedToTheFarthestPoints)
{
    std::vector<Vec2> input = line(11);
    input[5].y = 0.9f; // a bump
    input[8].y = 0.7f; // a smaller one
    Approximator fit;
    fit.setPoints(input);
    std::vector<Vec2> samples = fit.selectSamples(3, 0.0f, 1.0f);
    ASSERT_EQ(samples.size(), 3u);
    // The two ends come first, and the third sample is the input farthest from the line between
    // them: input 5 is off by 0.4 in Y, input 8 by 0.1.
    expectVec(samples[0], input[0]);
    expectVec(samples[1], input[5]);
    expectVec(samples[2], input[10]);
    // then the point farthest from the chords of the chosen ones
    samples = fit.selectSamples(4, 0.0f, 1.0f);
    ASSERT_EQ(samples.size(), 4u);
    // The chord from (0.5, 0.9) to (1, 1) passes 0.32 above input 6 but only 0.26 above input 8,
    // so the smaller bump loses. Samples come back in X order, hence index 2.
    expectVec(samples[2], input[6]);

    // points on one straight line add nothing beyond the two ends
    fit.setPoints(line(50));
    EXPECT_EQ(fit.selectSamples(10, 0.0f, 1.0f).size(), 2u);

    // the range runs from the last point at or before x0 to the last one at or before x1
    fit.setPoints(line(11));
    samples = fit.selectSamples(2048, 0.25f, 0.65f);
    // The inputs at 0.2, 0.3, 0.4, 0.5 and 0.6. They lie on one line as well, but five are within
    // the limit of 2048, so nothing is thinned out.
    ASSERT_EQ(samples.size(), 5u);
    EXPECT_NEAR(samples.front().x, 0.2f, 1e-6f);
    EXPECT_NEAR(samples.back().x, 0.6f, 1e-6f);
}

// ---------------------------------------------------------------------------------------------
// Resampling

TEST(CurveFitResample, SimplificationKeepsAtMostNPoints)
{
    Approximator fit;
    fit.setPoints({{0, 0}, {0.5f, 0.5f}, {1, 1}, {1.5f, 0}});
    fit.resample(10, 0.01f);
    ASSERT_EQ(fit.curve.pointCount(), 3); // the collinear point goes in the first pass
    expectVec(fit.curve.points[1].XY, {1, 1});
    expectVec(fit.curve.points[1].IV, {kTwoThirds, kTwoThirds}, 0.0f);
    expectVec(fit.curve.points[1].OV, {kOneThird, kOneThird}, 0.0f);

    fit.setPoints(zigzag(20));
    fit.resample(5, 0.01f);
    // Every zigzag point lies far from the line between its neighbours, so the limit of 5 decides
    // here, not the tolerance. How many points remain below it is left open.
    EXPECT_LE(fit.curve.pointCount(), 5);
    EXPECT_GE(fit.curve.pointCount(), 2);
}

TEST(CurveFitResample, ArcLengthPlacesPointsAtEqualSteps)
{
    Approximator fit;
    fit.arcLengthResampling = true;
    fit.setPoints(line(101));
    // Five points make four equal steps along the line, each 0.25 in X.
    fit.resample(5, 0.0f);
    ASSERT_EQ(fit.curve.pointCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(fit.curve.points[i].XY.x, i * 0.25f, 1e-4f);

    // one piece longer than the step: one point per piece only
    fit.setPoints({{0, 0}, {1, 1}});
    fit.resample(5, 0.0f);
    // Start, one point a quarter of the way along, and the end.
    ASSERT_EQ(fit.curve.pointCount(), 3);
    EXPECT_NEAR(fit.curve.points[1].XY.x, 0.25f, 1e-6f);
}

TEST(CurveFitResample, NoSimplificationAloneLeavesTheCurveEmpty)
{
    Approximator fit;
    // The old curve is there to show that resample discards it even when no method is left to
    // build a new one: simplification is off and arc-length resampling was not turned on.
    fit.curve = makeCurve({{0, 0}, {1, 1}});
    fit.noSimplification = true;
    fit.setPoints(zigzag(10));
    fit.resample(5, 0.1f);
    EXPECT_EQ(fit.curve.pointCount(), 0);
}

TEST(CurveFitResample, ResampleAndSmoothFlattensPeaksAndTroughs)
{
    Approximator fit;
    fit.setPoints(zigzag(7));
    // A limit of 7 leaves room for all the points, and each inner one is a peak or a trough, so
    // all five must come out with flat handles on both sides.
    fit.resampleAndSmooth(7, 0.01f);
    ASSERT_EQ(fit.curve.pointCount(), 7);
    for (int i = 1; i < 6; ++i)
    {
        expectVec(fit.curve.points[i].OV, {0.5f, 0.0f});
        expectVec(fit.curve.points[i].IV, {0.5f, 1.0f});
    }
}

TEST(CurveFitResample, BadCountsTolerancesAndPointsEnd)
{
    struct Case
    {
        const char* what;
        bool arcLength;
        int count;
        float tolerance;
    };
    // Unusable counts and tolerances must neither keep the passes running for good nor push the
    // result outside 2 to 255 points.
    const Case cases[] = {
        {"zero count", false, 0, 0.01f},
        {"negative count", false, -5, 0.01f},
        {"zero tolerance", false, 3, 0.0f},
        {"NaN tolerance", false, 3, kNaN},
        {"negative tolerance", false, 3, -1.0f},
        {"count above capacity", false, 100000, 0.0f},
        {"arc zero count", true, 0, 0.0f},
        {"arc one point", true, 1, 0.0f},
        {"arc above capacity", true, 100000, 0.0f},
    };
    for (const Case& c : cases)
    {
        // More points than a curve can hold, so each case has to drop some, whatever its count and
        // tolerance say.
        std::vector<Vec2> points = zigzag(600);
        points[100] = {kNaN, kNaN};
        points[101] = points[102]; // a piece of length 0
        Approximator fit;
        fit.arcLengthResampling = c.arcLength;
        fit.setPoints(points);
        fit.resample(c.count, c.tolerance);
        EXPECT_LE(fit.curve.pointCount(), Array::kMaxPoints) << c.what;
        EXPECT_GE(fit.curve.pointCount(), 2) << c.what;
    }

    Approximator none;
    // Without input there are no ends to keep, so the minimum of two points does not apply.
    none.resample(5, 0.1f);
    EXPECT_EQ(none.curve.pointCount(), 0);
}

TEST(CurveFitResample, SimplifyPathKeepsEndsAndFarPoints)
{
    std::vector<Vec2> points = {{0, 0}, {0.25f, 0.01f}, {0.5f, 1}, {0.75f, 0.01f}, {1, 0}};
    // The middle point is 1 away from the line between the ends and stays. The point (0.25, 0.01)
    // is about 0.22 from the line (0, 0) to (0.5, 1), less than 0.25, and goes; (0.75, 0.01) is
    // its mirror image.
    simplifyPath(points, 0.25f);
    ASSERT_EQ(points.size(), 3u);
    expectVec(points[1], {0.5f, 1});

    std::vector<Vec2> two = {{0, 0}, {1, 1}};
    // The two ends stay even when the tolerance is larger than the whole path.
    simplifyPath(two, 10.0f);
    EXPECT_EQ(two.size(), 2u);
}

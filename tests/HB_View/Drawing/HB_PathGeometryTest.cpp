/*
 * Checks the path geometry functions on shapes with known answers: building arcs, flattening,
 * closing gaps, solving cubics, clipping, simplifying, outlining and measuring distances. Curves
 * are held as arrays of Bezier segments and flattened into polylines, and in both forms
 * END_OF_PATH separates sub-paths, so several tests check that a marker survives or stops an
 * operation. The clipping tests depend on the vertex order of the clip polygon, which decides
 * which side counts as inside. Tests that expect a message create their LogCapture before the call
 * that logs it.
 */
#include "Drawing/HB_PathGeometry.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

// The clip rectangle (x, y, w, h) in the vertex order whose interior is on the negative side.
Polyline geometryClipRect(float x, float y, float w, float h)
{
    // Clip edges are reported by the index of the vertex they end at, so with this order edge 2 is
    // the right side, from (x + w, y + h) to (x + w, y). Reversing the order would swap inside and
    // outside.
    return {{x, y + h}, {x + w, y + h}, {x + w, y}, {x, y}};
}

bool geometryContains(const Polyline& path, vec2 p)
{
    for (const vec2& q : path)
        if (std::fabs(q.x - p.x) < 1e-3f && std::fabs(q.y - p.y) < 1e-3f) return true;
    return false;
}

} // namespace

TEST(HB_PathGeometry, ArcsAreCutIntoPiecesOfAtMostNinetyDegrees)
{
    // The count is the sweep's size divided by 90 and rounded up: 200 gives 3 and -181 gives 3,
    // while 90 and 270 divide evenly and must not gain an extra piece.
    const struct
    {
        float sweep;
        size_t pieces;
    } cases[] = {{200.f, 3}, {-90.f, 1}, {0.f, 0}, {90.f, 1}, {270.f, 3}, {-181.f, 3}};
    for (const auto& c : cases)
    {
        SplineArray path;
        appendArc(path, {0.f, 0.f}, {100.f, 0.f}, c.sweep);
        EXPECT_EQ(path.size(), c.pieces) << c.sweep;
    }
    // a positive sweep turns from +x towards +y and ends on the circle
    SplineArray quarter;
    appendArc(quarter, {0.f, 0.f}, {100.f, 0.f}, 90.f);
    EXPECT_NEAR(quarter[0].p3.x, 0.f, 1e-3f);
    EXPECT_NEAR(quarter[0].p3.y, 100.f, 1e-3f);
    // A cubic quarter circle has its control point at 4/3 x tan(22.5 degrees) = 0.55228 of the
    // radius along the tangent.
    EXPECT_NEAR(quarter[0].c1.y, 55.228f, 0.01f);
}

TEST(HB_PathGeometry, ArcsOfUnboundedSweepEndWithoutRunningAway)
{
    for (float sweep : {INFINITY, -INFINITY, NAN, 1e30f})
    {
        SplineArray path;
        appendArc(path, {0.f, 0.f}, {10.f, 0.f}, sweep);
        // An upper bound rather than an expected count; a path left empty passes as well.
        EXPECT_LE(path.size(), 401u) << sweep;
    }
}

TEST(HB_PathGeometry, FlatteningFollowsTheCurvature)
{
    SplineArray quarter;
    appendArc(quarter, {0.f, 0.f}, {100.f, 0.f}, 90.f);
    Polyline out;
    appendFlattenedSegment(out, quarter[0]);
    EXPECT_EQ(out.size(), 40u); // the start, 38 interior points and the end: 39 pieces
    // A cubic quarter circle strays from the true one by about 0.027% of the radius, 0.027 here,
    // so 0.1 leaves room for that and for rounding.
    for (const vec2& p : out)
        EXPECT_NEAR(length(p), 100.f, 0.1f);

    Polyline straight;
    appendFlattenedSegment(straight, straightSegment({0.f, 0.f}, {30.f, 60.f}));
    EXPECT_EQ(straight.size(), 2u);

    // a loop whose end is its start adds nothing
    Polyline loop;
    appendFlattenedSegment(loop, {{5.f, 5.f}, {50.f, -40.f}, {-40.f, 50.f}, {5.f, 5.f}});
    EXPECT_TRUE(loop.empty());

    // markers survive flattening
    SplineArray two = {straightSegment({0.f, 0.f}, {10.f, 0.f}),
                       {END_OF_PATH, END_OF_PATH, END_OF_PATH, END_OF_PATH},
                       straightSegment({0.f, 5.f}, {10.f, 5.f})};
    Polyline flat;
    flattenSplineArray(flat, two);
    // Two points, the marker, two points: the marker segment becomes a single entry, not four.
    ASSERT_EQ(flat.size(), 5u);
    EXPECT_TRUE(isEndOfPath(flat[2]));
}

TEST(HB_PathGeometry, HolesAreClosedButNotAcrossMarkers)
{
    const BezierSegment marker{END_OF_PATH, END_OF_PATH, END_OF_PATH, END_OF_PATH};
    SplineArray path = {straightSegment({0.f, 0.f}, {10.f, 0.f}), straightSegment({12.f, 0.f}, {20.f, 0.f}),
                        marker, straightSegment({0.f, 9.f}, {5.f, 9.f})};
    closeHolesInSplineArray(path);
    // The gap from (10,0) to (12,0) gains a bridging segment at index 1, which moves the marker to
    // index 3 and the segment after it to index 4.
    ASSERT_EQ(path.size(), 5u);
    EXPECT_EQ(path[1].p0, (vec2{10.f, 0.f}));
    EXPECT_EQ(path[1].p3, (vec2{12.f, 0.f}));
    EXPECT_EQ(path[4].p0, (vec2{0.f, 9.f})); // the first segment after the marker stays as it was
}

TEST(HB_PathGeometry, ClosingASubPathAddsOneChordAfterItsLastSegment)
{
    SplineArray path = {straightSegment({0.f, 0.f}, {10.f, 0.f}), straightSegment({10.f, 0.f}, {10.f, 10.f}),
                        straightSegment({10.f, 10.f}, {0.f, 10.f})};
    prepareSplineArray(path, true);
    ASSERT_EQ(path.size(), 4u);
    EXPECT_EQ(path[3].p0, (vec2{0.f, 10.f}));
    EXPECT_EQ(path[3].p3, (vec2{0.f, 0.f}));
    Polyline flat;
    flattenSplineArray(flat, path);
    // Neighbouring segments share their joint, so four segments flatten to five points, not eight.
    // The last repeats the first because the closing chord was added.
    EXPECT_EQ(flat, (Polyline{{0.f, 0.f}, {10.f, 0.f}, {10.f, 10.f}, {0.f, 10.f}, {0.f, 0.f}}));

    SplineArray open = {straightSegment({0.f, 0.f}, {10.f, 0.f}), straightSegment({10.f, 0.f}, {10.f, 10.f})};
    prepareSplineArray(open, false);
    EXPECT_EQ(open.size(), 2u);
}

TEST(HB_PathGeometry, CubicRoots)
{
    float roots[3];
    // Coefficients run from the cube down to the constant.
    ASSERT_EQ(solveCubic(roots, 1.f, -6.f, 11.f, -6.f), 3); // (t-1)(t-2)(t-3)
    // Sorted first so that the test doesn't depend on the order in which the roots are returned.
    std::sort(roots, roots + 3);
    EXPECT_NEAR(roots[0], 1.f, 1e-3f);
    EXPECT_NEAR(roots[1], 2.f, 1e-3f);
    EXPECT_NEAR(roots[2], 3.f, 1e-3f);
    // With the two leading coefficients at 0 this is 2t - 1 = 0; the solver has to drop to the
    // lower degree instead of dividing by zero.
    ASSERT_EQ(solveCubic(roots, 0.f, 0.f, 2.f, -1.f), 1);
    EXPECT_FLOAT_EQ(roots[0], 0.5f);
    EXPECT_EQ(solveCubic(roots, 0.f, 1.f, 0.f, 1.f), 0); // t^2 + 1
    EXPECT_EQ(solveCubic(roots, 0.f, 0.f, 0.f, 1.f), 0);
    // t^3 = 8 has one real root and two complex ones; the complex pair isn't counted, so nothing
    // past roots[0] is read.
    ASSERT_EQ(solveCubic(roots, 1.f, 0.f, 0.f, -8.f), 1);
    EXPECT_NEAR(roots[0], 2.f, 1e-4f);
}

TEST(HB_PathGeometry, PointsAreClassifiedAgainstTheClipPolygon)
{
    // The result is 1 inside, 0 on the boundary and -1 outside. (-5,100) lies on the line through
    // an edge but past its end, so it must count as outside, not as boundary.
    const Polyline clip = geometryClipRect(0.f, 0.f, 100.f, 100.f);
    const struct
    {
        vec2 p;
        int expected;
    } cases[] = {{{50.f, 50.f}, 1},   {{50.f, 100.f}, 0}, {{100.f, 100.f}, 0},
                 {{150.f, 50.f}, -1}, {{50.f, -1.f}, -1}, {{-5.f, 100.f}, -1}};
    for (const auto& c : cases)
    {
        int hint = 0;
        EXPECT_EQ(classifyPointInPolygon(c.p, clip, &hint, false), c.expected) << c.p.x << "," << c.p.y;
    }
    int hint = 7; // not an edge: starts at 0
    // The hint is read and written: 7 is out of range for four edges, and the call leaves behind
    // the index of the edge that put the point outside.
    EXPECT_EQ(classifyPointInPolygon({150.f, 50.f}, clip, &hint, true), -1);
    EXPECT_EQ(hint, 2); // the right edge, from (100,100) to (100,0)
}

TEST(HB_PathGeometry, PolylinesInsideTheClipComeBackUnchanged)
{
    const Polyline clip = geometryClipRect(0.f, 0.f, 100.f, 100.f);
    const Polyline inside = {{10.f, 10.f}, {90.f, 10.f}, {50.f, 80.f}};
    Polyline out;
    ASSERT_TRUE(clipPathToPolygon(inside, clip, out));
    EXPECT_EQ(out, inside);

    Polyline none;
    LogCapture log;
    // A single point is too short both as subject and as clip polygon; each case returns false and
    // logs its own message.
    EXPECT_FALSE(clipPathToPolygon({{1.f, 1.f}}, clip, none));
    EXPECT_FALSE(clipPathToPolygon(inside, {{0.f, 0.f}}, none));
    EXPECT_TRUE(log.contains("Path to small to clip"));
    EXPECT_TRUE(log.contains("Path to small to be clipping path"));
}

TEST(HB_PathGeometry, APolylineCirclingACornerGainsThatCorner)
{
    // Both subjects are the square from 50 to 150 with different starting points. Its overlap with
    // the clip is the square from 50 to 100, whose corner (100,100) is a vertex of the clip and
    // not of the subject, so it has to come from the walk along the clip's edges.
    const Polyline clip = geometryClipRect(0.f, 0.f, 100.f, 100.f);
    // starting inside, and starting outside: both runs go round the corner (100, 100)
    const Polyline subjects[] = {{{50.f, 50.f}, {150.f, 50.f}, {150.f, 150.f}, {50.f, 150.f}},
                                 {{150.f, 150.f}, {50.f, 150.f}, {50.f, 50.f}, {150.f, 50.f}}};
    for (const Polyline& subject : subjects)
    {
        Polyline out;
        ASSERT_TRUE(clipPathToPolygon(subject, clip, out));
        EXPECT_EQ(out.size(), 4u);
        for (vec2 p : {vec2{50.f, 100.f}, vec2{50.f, 50.f}, vec2{100.f, 50.f}, vec2{100.f, 100.f}})
            EXPECT_TRUE(geometryContains(out, p)) << p.x << "," << p.y;
        // (0,0) is the opposite corner of the clip, which a walk the long way round would pass
        // through.
        for (const vec2& p : out)
            EXPECT_FALSE(p == (vec2{0.f, 0.f}));
    }
}

TEST(HB_PathGeometry, ShootThroughCountsCrossingsOfAClipPolygonOfAnySize)
{
    // twelve vertices: more than the eight crossings a fixed table would hold
    Polyline clip;
    // Vertices lie 30 degrees apart on a circle of radius 100, two of them at (100,0) and
    // (-100,0).
    for (int i = 0; i < 12; ++i)
    {
        const double a = -2.0 * M_PI * i / 12.0; // clockwise in y-down order: interior on the negative side
        clip.push_back({static_cast<float>(100.0 * std::cos(a)), static_cast<float>(100.0 * std::sin(a))});
    }
    int hint = 0;
    ASSERT_EQ(classifyPointInPolygon({0.f, 0.f}, clip, &hint, false), 1);
    Polyline out;
    std::vector<int32_t> walk;
    int entry = -1, exit = -1;
    // The line runs at y = 1 so that it misses the vertices on the x axis and crosses two edges in
    // their interiors.
    ASSERT_TRUE(resolveShootThrough({-200.f, 1.f}, {200.f, 1.f}, clip, out, walk, &entry, &exit));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_LT(out[0].x, 0.f); // the entry is the crossing nearer to the start
    EXPECT_GT(out[1].x, 0.f);
    EXPECT_NE(entry, exit);
    // At y = 300 the line passes clear of the radius of 100, so there is no crossing to report.
    EXPECT_FALSE(resolveShootThrough({-200.f, 300.f}, {200.f, 300.f}, clip, out, walk, &entry, &exit));
}

TEST(HB_PathGeometry, TheEdgeWalkTakesTheShortWayRound)
{
    std::vector<int32_t> walk;
    extendEdgeWalk(walk, 1, 8);
    // Going from edge 1 to edge 3 must also record edge 2; a gap in the walk would lose a corner
    // of the clip.
    extendEdgeWalk(walk, 3, 8);
    EXPECT_EQ(walk, (std::vector<int32_t>{1, 2, 3}));
    extendEdgeWalk(walk, 2, 8); // one step back removes the last entry
    EXPECT_EQ(walk, (std::vector<int32_t>{1, 2}));
    std::vector<int32_t> wrap{1};
    // From 1 to 7 of 8 edges is six steps forward but two back through 0, so the walk wraps.
    extendEdgeWalk(wrap, 7, 8);
    EXPECT_EQ(wrap, (std::vector<int32_t>{1, 0, 7}));
}

TEST(HB_PathGeometry, BezierPathsAreClippedToThePolygon)
{
    const Polyline clip = geometryClipRect(0.f, 0.f, 100.f, 100.f);
    SplineArray path = {straightSegment({-50.f, 50.f}, {150.f, 50.f}),
                        straightSegment({200.f, 0.f}, {300.f, 0.f})};
    clipSplineArrayToPolygon(path, clip);
    ASSERT_EQ(path.size(), 1u); // the second lies wholly outside
    // The cut points are held to 0.05 and not to equality, unlike the polyline that came back
    // unchanged above.
    EXPECT_NEAR(path[0].p0.x, 0.f, 0.05f);
    EXPECT_NEAR(path[0].p3.x, 100.f, 0.05f);
}

TEST(HB_PathGeometry, OptimizeDropsSpikesAndClosePoints)
{
    // The path goes out to q and straight back to p before it moves on to r. The array is
    // rewritten in place and the return value is its new length, so entries past that count must
    // not be read.
    const vec2 p{0.f, 0.f}, q{50.f, 80.f}, r{100.f, 0.f};
    vec2 spike[] = {p, q, p, r};
    ASSERT_EQ(optimizePath(spike, 4, 0.5f, 0.1f), 2);
    EXPECT_EQ(spike[0], p);
    EXPECT_EQ(spike[1], r);

    vec2 collinear[] = {{0.f, 0.f}, {5.f, 0.01f}, {10.f, 0.f}};
    EXPECT_EQ(optimizePath(collinear, 3, 0.5f, 0.1f), 2);
    // Two equal points shrink to one, never to none.
    vec2 same[] = {p, p};
    EXPECT_EQ(optimizePath(same, 2, 0.5f, 0.1f), 1);
}

TEST(HB_PathGeometry, SimplifyingKeepsCornersAndDropsNearlyCollinearPoints)
{
    // (10,0.05) is 0.05 off the line between its neighbours, under the tolerance of 0.125, and
    // goes. (20,0) is 14.1 off the chord from (0,0) to (20,20) and stays.
    Polyline path = {{0.f, 0.f}, {10.f, 0.05f}, {20.f, 0.f}, {20.f, 20.f}};
    simplifyPath(path, 0, 0.125f);
    EXPECT_EQ(path, (Polyline{{0.f, 0.f}, {20.f, 0.f}, {20.f, 20.f}}));

    Polyline polygons = {{0.f, 0.f}, {0.f, 10.f}, {10.f, 10.f}, {10.f, 0.f}};
    const Polyline before = polygons;
    // Even with a tolerance of 0 the square has to keep its four corners.
    simplifyPolygons(polygons, 0, 0.f);
    EXPECT_EQ(polygons, before);

    // a sub-path of two points after a marker is kept and reported
    LogCapture log;
    Polyline withSliver = {{0.f, 0.f}, {0.f, 10.f}, {10.f, 10.f}, END_OF_PATH, {50.f, 50.f}, {60.f, 60.f}};
    simplifyPolygons(withSliver, 0, 0.125f);
    EXPECT_TRUE(log.contains("simplifyPolygons 2 hasMalFormedSubPath and kept it"));

    Polyline shortFirst = {{0.f, 0.f}, END_OF_PATH, {0.f, 0.f}, {0.f, 10.f}, {10.f, 10.f}};
    removeClosePoints(shortFirst, 0, 3, 0.1f);
    EXPECT_EQ(shortFirst.size(), 4u); // the one-point sub-path went; a leading marker remains
}

TEST(HB_PathGeometry, ACircleDrawnOverAndOverSimplifiesWithinTheTolerance)
{
    // half circles back and forth over one another: every split found its farthest point tied with
    // the others' and peeled off one arc, the square of the point count in all
    constexpr int kArcs = 2000, kPerArc = 96;
    // A chord that bulges 0.125 on a radius of 30 spans about 0.18 radians, five steps of pi / 96.
    // An arc can therefore shrink well below half of its 96 points.
    constexpr float kTolerance = 0.125f;
    Polyline original;
    for (int arc = 0; arc < kArcs; ++arc)
        for (int k = 0; k < kPerArc; ++k)
        {
            // t stops one step short of pi because the next arc begins at that very spot. Odd arcs
            // mirror x and so retrace the same half circle backwards.
            const float t = 3.14159265f * static_cast<float>(k) / kPerArc;
            const float x = 32.f - 30.f * std::cos(t);
            original.push_back({arc % 2 == 0 ? x : 64.f - x, 32.f - 30.f * std::sin(t)});
        }
    // The last arc is an odd one and heads for x = 2; this point supplies the end that its loop
    // left out.
    original.push_back({2.f, 32.f});
    for (const bool asPolygon : {false, true})
    {
        SCOPED_TRACE(asPolygon ? "polygon" : "polyline");
        Polyline path = original;
        if (asPolygon) simplifyPolygons(path, 0, kTolerance);
        else simplifyPath(path, 0, kTolerance);
        ASSERT_GT(path.size(), static_cast<size_t>(kArcs)) << "every arc keeps its turn";
        ASSERT_LT(path.size(), original.size() / 2) << "and loses its straight stretches";
        // the kept points are a subsequence: every dropped point lies near the kept segment over it
        size_t kept = 0;
        float worst = 0.f;
        for (const vec2& p : original)
        {
            if (kept + 1 < path.size() && p == path[kept + 1])
            {
                ++kept;
                continue;
            }
            // Once the last kept point is matched there is no segment ahead to measure against.
            if (kept + 1 < path.size()) worst = std::max(worst, distanceToSegment(p, path[kept], path[kept + 1]));
        }
        EXPECT_EQ(kept + 1, path.size()) << "the kept points come in their order";
        EXPECT_LE(worst, kTolerance * 1.01f) << (asPolygon ? "polygon" : "polyline");
    }
}

TEST(HB_PathGeometry, OutlineOfAThickPolyline)
{
    const vec2 points[] = {{0.f, 0.f}, {10.f, 0.f}, {20.f, 0.f}};
    vec2 out[12];
    // Three points need 2 x 3 + 6 = 12 entries. With 11, one too few, the call reports 0 written
    // through the same variable, so it must be set again before the next call.
    unsigned capacity = 2 * 3 + 5;
    outlinePath(points, 3, out, &capacity, 1.f);
    EXPECT_EQ(capacity, 0u);
    capacity = 12;
    outlinePath(points, 3, out, &capacity, 1.f);
    ASSERT_EQ(capacity, 12u);
    EXPECT_EQ(out[0], (vec2{-1.f, 0.f}));     // behind the start
    EXPECT_EQ(out[3 + 3], (vec2{21.f, 0.f})); // ahead of the end
    // The three points are collinear, so the segment from first to last stands for the whole path;
    // 1.001 is the half width plus rounding.
    for (const vec2& p : out)
        EXPECT_LE(distanceToSegment(p, points[0], points[2]), 1.001f);
}

TEST(HB_PathGeometry, DistancesAndNearestSegments)
{
    vec2 offset;
    const vec2 nearest = vectorToSegment({5.f, 3.f}, {0.f, 0.f}, {10.f, 0.f}, &offset);
    EXPECT_EQ(nearest, (vec2{5.f, 0.f}));
    EXPECT_EQ(offset, (vec2{0.f, 3.f}));
    float squared = 0.f;
    // The foot is clamped to the end (10,0), which leaves offsets of 3 and 4 and hence a distance
    // of 5; the unclamped line would give 4.
    EXPECT_FLOAT_EQ(distanceToSegment({13.f, 4.f}, {0.f, 0.f}, {10.f, 0.f}, &squared), 5.f);
    EXPECT_FLOAT_EQ(squared, 25.f);
    const float p[3] = {0.f, 5.f, 0.f}, a[3] = {-1.f, 0.f, 0.f}, b[3] = {1.f, 0.f, 0.f};
    float foot[3];
    EXPECT_FLOAT_EQ(distanceToLine3(p, foot, a, b), 5.f);
    EXPECT_FLOAT_EQ(foot[1], 0.f);

    const vec2 path[] = {{0.f, 0.f}, {10.f, 0.f}, {20.f, 0.f}};
    vec2 segments[2][2];
    int count = 0;
    // (11,1) is close to the middle vertex, so both segments that meet there are returned; before
    // the start of the path there is just one.
    findNearestPathSegments({11.f, 1.f}, path, 3, segments, &count);
    EXPECT_EQ(count, 2);
    findNearestPathSegments({-5.f, 0.f}, path, 3, segments, &count);
    EXPECT_EQ(count, 1);
    LogCapture log;
    // count still holds 1 from the call above, so the 0 shows that a null path resets it.
    findNearestPathSegments({0.f, 0.f}, nullptr, 3, segments, &count);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(log.contains("no points in path found!"));
}

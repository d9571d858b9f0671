/*
 * Checks the operations that reshape a curve: scaling runs of points, transforming a region,
 * smoothing handles, removing redundant points and pasting one curve into another. Curves are
 * small enough for the expected coordinates to be worked out by hand, and tolerances are used
 * where rounding or sampling comes in. Depending on the operation, its target is given by index
 * arguments, by regionFirst and regionLast, or by the selection flags, so these must be set before
 * the call. The last test runs many of the operations on records with impossible counts, regions
 * and NaN coordinates.
 */
#include "Curves/CurveTestHelpers.h"
#include "Curves/UnoSpline_Array.h"
#include "Curves/UnoSpline_Shaping.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace UnoSpline;
using CurveTest::makeCurve;
using CurveTest::select;

namespace
{

constexpr float kShapingNaN = std::numeric_limits<float>::quiet_NaN();

std::vector<float> xs(const Array& curve)
{
    std::vector<float> out;
    for (int i = 0; i < curve.pointCount(); ++i)
        out.push_back(curve.points[i].XY.x);
    return out;
}

// Compares the X values of all points in order, and with them the point count.
void expectXs(const Array& curve, std::initializer_list<float> expected)
{
    const std::vector<float> got = xs(curve);
    // A wrong count ends this helper before got[i] could read past the vector. It returns from the
    // helper alone, so the calling test goes on with its next line.
    ASSERT_EQ(got.size(), expected.size());
    size_t i = 0;
    for (const float e : expected)
    {
        EXPECT_NEAR(got[i], e, 1e-6f) << "point " << i;
        ++i;
    }
}

void expectShapingVec(Vec2 got, Vec2 expected, float tolerance = 1e-6f)
{
    EXPECT_NEAR(got.x, expected.x, tolerance);
    EXPECT_NEAR(got.y, expected.y, tolerance);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Spans and X ranges

TEST(CurveShapeSpans, LonePointFormsNoSpan)
{
    // Of the selected points, 1 to 3 are adjacent and give the pair 1, 3, while 6 stands alone and
    // is left out.
    Array curve = makeCurve({{0, 0},
                             {0.1f, 0},
                             {0.2f, 0},
                             {0.3f, 0},
                             {0.4f, 0},
                             {0.5f, 0},
                             {0.6f, 0},
                             {0.7f, 0},
                             {0.8f, 0},
                             {1, 0}});
    select(curve, {1, 2, 3, 6});
    std::vector<int32_t> spans;
    EXPECT_FALSE(curve.collectSelectedSpans(spans));
    EXPECT_EQ(spans, (std::vector<int32_t>{1, 3}));
}

TEST(CurveShapeRanges, StretchAndScaleMoveTheRunLinearly)
{
    Array curve = makeCurve({{0, 0}, {0.5f, 1}, {1, 0}});
    // The two offsets belong to the ends of the run and are blended in between: point 0 moves by
    // 0.1, point 2 by 0, and point 1 halfway between them by 0.05, to 0.55.
    stretchRangeX(curve, 0, 2, 0.1f, 0.0f);
    expectXs(curve, {0.1f, 0.55f, 1.0f});

    Array wide = makeCurve({{0, 0}, {0.2f, 1}, {0.6f, 0}, {1, 1}});
    // The run from 0 to 1 is mapped onto 0.25 to 0.75, so X becomes 0.25 + 0.5 * X: 0.2 gives 0.35
    // and 0.6 gives 0.55.
    scaleRangeX(wide, 0, 3, 0.25f, 0.75f);
    expectXs(wide, {0.25f, 0.35f, 0.55f, 0.75f});
}

TEST(CurveShapeRanges, DegenerateOrInvalidRunsChangeNothing)
{
    struct Case
    {
        const char* what;
        int first;
        int last;
    };
    // The curve has the indexes 0 to 2, so 3 is the first one out of range. A run of one point has
    // no length to divide by, and it must stay put as well.
    const Case cases[] = {{"reversed", 2, 1},
                          {"zero length", 1, 1},
                          {"negative", -1, 2},
                          {"beyond the points", 0, 3},
                          {"far beyond", 0, 100000}};
    for (const Case& c : cases)
    {
        const Array before = makeCurve({{0, 0}, {0.5f, 1}, {1, 0}});
        Array curve = before;
        scaleRangeX(curve, c.first, c.last, 0.2f, 0.4f);
        stretchRangeX(curve, c.first, c.last, 0.1f, 0.1f);
        EXPECT_TRUE(CurveTest::sameBytes(curve, before)) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// Region transforms

TEST(CurveShapeRegion, BoundsCoverPointZeroAndTheRegion)
{
    // Y runs from 0.1 at point 2 to 0.5 at point 0, which gives the height 0.4. Points 2 and 3
    // alone would give 0.2, so point 0 counts although the region starts at 2.
    Array curve = makeCurve({{0, 0.5f}, {0.2f, 0.9f}, {0.6f, 0.1f}, {1, 0.3f}});
    curve.regionFirst = 2;
    curve.regionLast = 3;
    const Rect r = regionBounds(curve);
    EXPECT_FLOAT_EQ(r.x, 0.0f);
    EXPECT_FLOAT_EQ(r.width, 1.0f);
    EXPECT_FLOAT_EQ(r.y, 0.1f);
    EXPECT_FLOAT_EQ(r.height, 0.4f); // point 1 (Y 0.9) lies outside the region
}

TEST(CurveShapeRegion, FitIntoRectScalesTheRegionAndZeroExtentsByZero)
{
    Array curve = makeCurve({{0, 0}, {2, 1}, {4, 0.5f}});
    // The old bounds are X 0 to 4 and Y 0 to 1. Point 1 goes to X 0.5 + 2/4 * 0.5 = 0.75 and Y
    // 0.25 + 1 * 0.5 = 0.75; point 2 has Y 0.5 and stays there, because 0.25 + 0.5 * 0.5 = 0.5.
    fitRegionIntoRect(curve, {0.5f, 0.25f, 0.5f, 0.5f});
    expectXs(curve, {0.5f, 0.75f, 1.0f});
    EXPECT_FLOAT_EQ(curve.points[1].XY.y, 0.75f);
    EXPECT_FLOAT_EQ(curve.points[2].XY.y, 0.5f);

    // With equal Y values the height is 0 and can't be used as a divisor; a scale of 0 keeps the
    // result finite.
    Array flat = makeCurve({{0, 0.3f}, {1, 0.3f}});
    fitRegionIntoRect(flat, {0, 0.6f, 1, 0.2f});
    EXPECT_FLOAT_EQ(flat.points[0].XY.y, 0.6f); // no height: every Y goes to the box's bottom
    EXPECT_FLOAT_EQ(flat.points[1].XY.y, 0.6f);
}

TEST(CurveShapeRegion, MatchXRangeTakesTheOtherExtentAndKeepsY)
{
    Array curve = makeCurve({{0, 0.2f}, {0.5f, 0.8f}, {1, 0.4f}});
    const Array other = makeCurve({{1, 0}, {3, 1}});
    matchXRange(curve, other);
    expectXs(curve, {1.0f, 2.0f, 3.0f});
    EXPECT_FLOAT_EQ(curve.points[1].XY.y, 0.8f);
    EXPECT_FLOAT_EQ(curve.points[2].XY.y, 0.4f);

    // The X range already matches now, so a second call must be a true no-op, without even a
    // rounding change.
    const Array before = curve;
    matchXRange(curve, other);
    EXPECT_TRUE(CurveTest::sameBytes(curve, before));
}

TEST(CurveShapeRegion, FlipTouchesOnlyTheRegion)
{
    Array curve = makeCurve({{0, 0.2f}, {0.5f, 0.8f}, {1, 0.4f}});
    // Y becomes 1 - Y from point 1 on: 0.8 gives 0.2 and 0.4 gives 0.6. Point 0 is outside the
    // region and keeps 0.2.
    curve.regionFirst = 1;
    flipRegionVertically(curve);
    EXPECT_FLOAT_EQ(curve.points[0].XY.y, 0.2f);
    EXPECT_NEAR(curve.points[1].XY.y, 0.2f, 1e-6f);
    EXPECT_NEAR(curve.points[2].XY.y, 0.6f, 1e-6f);
}

TEST(CurveShapeRegion, MirrorReversesPointsAndComplementsHandles)
{
    Array curve = makeCurve({{0, 0}, {0.25f, 1}, {1, 0}});
    curve.points[0].IV = {0.11f, 0.12f}; // outer handles keep their values
    curve.points[2].OV = {0.13f, 0.14f};
    curve.points[0].OV = {0.1f, 0.2f};
    curve.points[1].IV = {0.3f, 0.4f};
    curve.points[1].OV = {0.5f, 0.6f};
    curve.points[2].IV = {0.7f, 0.8f};
    curve.points[2].flags |= kFlagMorphVector;
    curve.points[2].MV = {0.9f, 0.1f};
    const Array original = curve;

    // Reversing the order swaps the roles of the handles, and each component becomes 1 minus its
    // old value. The out-handle of point 0 comes from the in-handle of point 2: (0.7, 0.8) gives
    // (0.3, 0.2). Point 1 swaps its own two handles in the same way. The outermost handles belong
    // to no segment of the region, so they are left alone.
    mirrorRegionHorizontally(curve);
    expectXs(curve, {0.0f, 0.75f, 1.0f});
    EXPECT_FLOAT_EQ(curve.points[1].XY.y, 1.0f);
    expectShapingVec(curve.points[0].IV, {0.11f, 0.12f});
    expectShapingVec(curve.points[0].OV, {0.3f, 0.2f});
    expectShapingVec(curve.points[1].IV, {0.5f, 0.4f});
    expectShapingVec(curve.points[1].OV, {0.7f, 0.6f});
    expectShapingVec(curve.points[2].IV, {0.9f, 0.8f});
    expectShapingVec(curve.points[2].OV, {0.13f, 0.14f});
    // the morph vector travels with its point, the end flags stay with the positions
    EXPECT_NE(curve.points[0].flags & kFlagMorphVector, 0);
    expectShapingVec(curve.points[0].MV, {0.9f, 0.1f});
    EXPECT_EQ(curve.points[2].flags & kFlagMorphVector, 0);
    EXPECT_NE(curve.points[0].flags & kFlagFirst, 0);
    EXPECT_NE(curve.points[2].flags & kFlagLast, 0);

    // the shape is the mirror image
    for (float x = 0.0f; x <= 1.0f; x += 0.0625f)
        EXPECT_NEAR(curve.valueAt(true, x), original.valueAt(true, 1.0f - x), 1e-4f) << "x " << x;
}

// ---------------------------------------------------------------------------------------------
// Smoothing

TEST(CurveShapeSmooth, PeaksValleysAndFlatSpotsGetHorizontalHandles)
{
    const Vec2 cases[][3] = {{{0, 0}, {0.5f, 1}, {1, 0}},        // peak
                             {{0, 1}, {0.5f, 0}, {1, 1}},        // valley
                             {{0, 0.5f}, {0.5f, 0.5f}, {1, 1}}}; // flat on one side
    for (const auto& c : cases)
    {
        Array curve = makeCurve({c[0], c[1], c[2]});
        // Handles are fractions of their segment's box. The out-handle starts at (0, 0) and the
        // in-handle is measured back from (1, 1), so a length of 0.4 with no Y part gives (0.4, 0)
        // and (0.6, 1).
        smoothPoint(curve, 1, 0.4f);
        expectShapingVec(curve.points[1].OV, {0.4f, 0.0f});
        expectShapingVec(curve.points[1].IV, {0.6f, 1.0f});
    }
}

TEST(CurveShapeSmooth, SlopesGetTheNeighboursChordAsTangent)
{
    Array curve = makeCurve({{0, 0}, {0.5f, 0.5f}, {1, 1}});
    smoothPoint(curve, 1, 0.5f);
    // The chord from (0, 0) to (1, 1) runs at 45 degrees, so a length of 0.5 splits into two equal
    // parts of about 0.354.
    const float h = 0.5f * std::sqrt(0.5f);
    expectShapingVec(curve.points[1].IV, {1.0f - h, 1.0f - h});
    expectShapingVec(curve.points[1].OV, {h, h});

    // a segment without X extent counts as extent 1 with the direction component 0.5
    Array step = makeCurve({{0, 0.2f}, {0.5f, 0.5f}, {0.5f, 0.9f}, {1, 1}});
    smoothPoint(step, 1, 0.5f);
    // The 0.7 is the Y distance between the neighbours, 0.9 - 0.2, and the 0.4 is the height of
    // the segment from point 1 to 2. The direction (0.5, 1.75) is then scaled to length 0.5, which
    // gives about (0.137, 0.481).
    const float ux = 0.5f, uy = 0.7f / 0.4f;
    const float length = std::hypot(ux, uy);
    expectShapingVec(step.points[1].OV, {0.5f * ux / length, 0.5f * uy / length});
}

TEST(CurveShapeSmooth, EnvelopeEndsAndClosedCurves)
{
    Array envelope = makeCurve({{0, 0}, {1, 1}, {3, 0}});
    // In this mode the ends get fixed directions: the first segment leaves point 0 vertically and
    // the last one arrives at point 2 horizontally.
    envelope.modeBits = kModeLoopRegion;
    smoothPoint(envelope, 0, 0.3f);
    smoothPoint(envelope, 2, 0.3f);
    expectShapingVec(envelope.points[0].OV, {0.0f, 0.3f});
    expectShapingVec(envelope.points[2].IV, {0.7f, 1.0f});
    expectShapingVec(envelope.points[0].IV, {kTwoThirds, kTwoThirds}); // nothing else changes
    expectShapingVec(envelope.points[2].OV, {kOneThird, kOneThird});

    // first Y equals last Y: point 0's previous is point n-2, not the duplicate end
    Array closed = makeCurve({{0, 0.5f}, {0.3f, 0.9f}, {0.6f, 0.1f}, {1, 0.5f}});
    // The end point has the same Y 0.5 as point 0, so using it as the previous point would look
    // like a flat spot and give (0.5, 0). Point 2 at 0.1 and point 1 at 0.9 lie on either side of
    // 0.5, so point 0 is treated as a slope.
    smoothPoint(closed, 0, 0.5f);
    const float h = 0.5f * std::sqrt(0.5f);
    expectShapingVec(closed.points[0].OV, {h, h});
}

TEST(CurveShapeSmooth, SelectionWithOneSelectedNeighbourTurnsOnlyThatHandle)
{
    Array curve = makeCurve({{0, 0}, {0.25f, 0.5f}, {0.5f, 0.75f}, {1, 1}});
    select(curve, {0, 1});
    smoothSelection(curve, 0.5f);
    // point 1: previous selected, next not: its in-handle continues the out-handle's direction
    const float vx = kOneThird * 0.25f / 0.25f, vy = kOneThird * 0.25f / 0.5f;
    // The out-handle of one third is first turned into curve units with its own segment's size,
    // 0.25 by 0.25, and then divided by the size of the segment before, 0.25 by 0.5. That gives
    // (1/3, 1/6), so the tangent keeps its direction across boxes of different height.
    const float length = std::hypot(vx, vy);
    expectShapingVec(curve.points[1].IV, {1.0f - 0.5f * vx / length, 1.0f - 0.5f * vy / length});
    expectShapingVec(curve.points[1].OV, {kOneThird, kOneThird});
    // point 0 is a turn (its cyclic previous is the last point): flat out-handle only
    expectShapingVec(curve.points[0].OV, {0.5f, 0.0f});
    expectShapingVec(curve.points[0].IV, {kTwoThirds, kTwoThirds});
    // unselected points keep their handles
    expectShapingVec(curve.points[2].IV, {kTwoThirds, kTwoThirds});
}

// ---------------------------------------------------------------------------------------------
// Point reduction

TEST(CurveShapeReduce, SampleSegmentGives511Points)
{
    const Array curve = makeCurve({{0, 0}, {1, 1}});
    std::vector<Vec2> list;
    sampleSegment(list, curve.segmentAt(0));
    // The samples lie 1/512 apart up to index 509, and index 510 is the exact end point. The last
    // step is therefore three times as wide as the others checked here.
    ASSERT_EQ(list.size(), 511u);
    expectShapingVec(list.front(), {0, 0});
    expectShapingVec(list[1], {1.0f / 512, 1.0f / 512});
    expectShapingVec(list[509], {509.0f / 512, 509.0f / 512});
    expectShapingVec(list.back(), {1, 1});
}

TEST(CurveShapeReduce, StraightRunLosesTheInnerSelectedPoints)
{
    Array curve;
    for (int i = 0; i <= 10; ++i)
        curve.insertPoint(Point{{i / 10.0f, i / 10.0f}}, -1);
    select(curve, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    reducePoints(curve);
    // The points all lie on one line, yet 0.1 and 0.9 remain: the outermost selected points are
    // kept as the ends of the reduced run, and the seven between them go.
    expectXs(curve, {0.0f, 0.1f, 0.9f, 1.0f});
    for (float x = 0.05f; x < 1.0f; x += 0.1f)
        EXPECT_NEAR(curve.valueAt(true, x), x, 1e-3f);

    // The inner points are just as redundant here, but without a selection the call has nothing it
    // may remove.
    Array unselected = makeCurve({{0, 0}, {0.1f, 0.1f}, {0.5f, 0.5f}, {1, 1}});
    reducePoints(unselected);
    EXPECT_EQ(unselected.pointCount(), 4);
}

TEST(CurveShapeReduce, StrictPassKeepsCornersAndRemovesRedundantPoints)
{
    Array line = makeCurve({{0, 0}, {0.3f, 0.3f}, {1, 1}});
    select(line, {1});
    // The return value is the number of points removed.
    EXPECT_EQ(reducePass(line, true, 0.01f), 1);
    expectXs(line, {0.0f, 1.0f});

    Array corner = makeCurve({{0, 0}, {0.45f, 0}, {0.55f, 1}, {1, 1}});
    // Point 1 is where the flat part turns into the steep rise. Joining (0, 0) directly to (0.55,
    // 1) would change the shape far beyond the tolerance of 0.01, so the point stays.
    select(corner, {1});
    EXPECT_EQ(reducePass(corner, true, 0.01f), 0);
    EXPECT_EQ(corner.pointCount(), 4);

    // a peak outside the neighbours' Y range plus tolerance is never a candidate
    Array peak = makeCurve({{0, 0}, {0.5f, 0.3f}, {1, 0}});
    select(peak, {1});
    // Both neighbours have Y 0, so the tolerance of 0.2 allows Y up to 0.2, and the point at 0.3
    // is out.
    EXPECT_EQ(reducePass(peak, true, 0.2f), 0);
}

// ---------------------------------------------------------------------------------------------
// Paste

TEST(CurveShapePaste, NothingSelectedReplacesTheCurveStretchedToItsExtent)
{
    Array curve = makeCurve({{0, 1}, {0.5f, 0.5f}, {1, 0}});
    Array source = makeCurve({{0, 0}, {2, 1}, {4, 0}});
    source.morphType = kMorphClosestX;
    // The source spans X 0 to 4 and is squeezed onto 0 to 1, so its peak at 2 lands at 0.5. Its
    // morph type comes along, because the whole curve is replaced.
    curve.pasteCurve(source, true);
    expectXs(curve, {0.0f, 0.5f, 1.0f});
    EXPECT_FLOAT_EQ(curve.points[1].XY.y, 1.0f);
    EXPECT_EQ(curve.morphType, kMorphClosestX);
}

TEST(CurveShapePaste, TwoSpansGetTheSourceSqueezedIntoEach)
{
    Array curve = makeCurve({{0, 0}, {0.1f, 0}, {0.2f, 0}, {0.3f, 0}, {0.6f, 0}, {0.7f, 0}, {1, 0}});
    // The spans cover X 0.1 to 0.2 and 0.6 to 0.7. Each gets a complete copy of the triangle with
    // the peak in its middle, at 0.15 and 0.65; the samples at 0.45 and 0.85 show that the parts
    // outside stay at 0.
    select(curve, {1, 2, 4, 5});
    const Array triangle = makeCurve({{0, 0}, {0.5f, 1}, {1, 0}});
    curve.pasteCurve(triangle, true);
    EXPECT_NEAR(curve.valueAt(true, 0.15f), 1.0f, 1e-5f);
    EXPECT_NEAR(curve.valueAt(true, 0.65f), 1.0f, 1e-5f);
    EXPECT_NEAR(curve.valueAt(true, 0.45f), 0.0f, 1e-5f);
    EXPECT_NEAR(curve.valueAt(true, 0.85f), 0.0f, 1e-5f);
}

TEST(CurveShapePaste, CrossingsOfTwoLines)
{
    std::vector<float> crossings;
    findCrossings(crossings, makeCurve({{0, 1}, {1, 0}}), makeCurve({{0, 0}, {1, 1}}), true);
    ASSERT_EQ(crossings.size(), 1u);
    EXPECT_NEAR(crossings[0], 0.5f, 1e-5f);

    // The vector still holds the crossing found above, so the empty result also shows that each
    // call starts its list anew.
    findCrossings(crossings, makeCurve({{0, 1}, {1e-6f, 0}}), makeCurve({{0, 0}, {1e-6f, 1}}), true);
    EXPECT_TRUE(crossings.empty()); // shorter than 2 millionths
}

TEST(CurveShapePaste, UpperAndLowerEnvelopesOfTwoCrossingLines)
{
    const Array rising = makeCurve({{0, 0}, {1, 1}});
    struct Case
    {
        bool upper;
        float at25;
        float at75;
    };
    // The lines are 1 - X and X. At 0.25 they have the values 0.75 and 0.25, at 0.75 the reverse,
    // so the upper envelope is 0.75 at both places and the lower one 0.25. The winner changes at
    // 0.5, and that crossing becomes the one inner point of the result.
    for (const Case c : {Case{true, 0.75f, 0.75f}, Case{false, 0.25f, 0.25f}})
    {
        Array curve = makeCurve({{0, 1}, {1, 0}});
        pasteIntoRegion(curve, rising, c.upper);
        EXPECT_NEAR(curve.valueAt(true, 0.25f), c.at25, 1e-4f) << "upper " << c.upper;
        EXPECT_NEAR(curve.valueAt(true, 0.75f), c.at75, 1e-4f) << "upper " << c.upper;
        EXPECT_NEAR(curve.valueAt(true, 0.5f), 0.5f, 1e-4f) << "upper " << c.upper;
        ASSERT_EQ(curve.pointCount(), 3);
        EXPECT_NEAR(curve.points[1].XY.x, 0.5f, 1e-4f);
    }
}

TEST(CurveShapePaste, CurvesThatNeverCrossKeepTheWinnerEverywhere)
{
    const Array high = makeCurve({{0, 0.8f}, {2, 0.9f}}); // fitted onto X 0..1 first
    Array curve = makeCurve({{0, 0.1f}, {1, 0.2f}});
    pasteIntoRegion(curve, high, false); // the curve is already the lower envelope
    EXPECT_NEAR(curve.valueAt(true, 0.5f), 0.15f, 1e-5f);

    // Runs on the curve left by the call above. The pasted line wins everywhere now, and its
    // middle value is (0.8 + 0.9) / 2 = 0.85 at X 0.5, after its X range 0 to 2 has been halved.
    pasteIntoRegion(curve, high, true);
    EXPECT_NEAR(curve.valueAt(true, 0.5f), 0.85f, 1e-5f);
    EXPECT_NEAR(curve.points[curve.pointCount() - 1].XY.x, 1.0f, 1e-6f);
}

// ---------------------------------------------------------------------------------------------
// Untrusted records

TEST(CurveShapeBadInput, CountsOutsideTheSlotsAndNaNsNeverLeaveTheRecord)
{
    // Each entry takes the curve by reference and runs one operation, so the loops below can give
    // each of them a freshly damaged record.
    const std::vector<std::function<void(Array&)>> operations = {
        [](Array& c) { scaleRangeX(c, 0, 255, 0, 1); },
        [](Array& c) { stretchRangeX(c, 0, 255, 0.1f, 0); },
        [](Array& c) { (void)regionBounds(c); },
        [](Array& c) {
            fitRegionIntoRect(c, {0, 0, 1, 1});
        },
        [](Array& c) {
            matchXRange(c, makeCurve({{0, 0}, {1, 1}}));
        },
        [](Array& c) { flipRegionVertically(c); },
        [](Array& c) { mirrorRegionHorizontally(c); },
        [](Array& c) { smoothPoint(c, 3, 0.5f); },
        [](Array& c) { smoothSelection(c, 0.5f); },
        [](Array& c) { reducePass(c, false, 0.01f); },
        [](Array& c) {
            pasteIntoRegion(c, makeCurve({{0, 0}, {1, 1}}), true);
        },
    };
    for (const int32_t count : {-7, 0, 1, 256, 100000})
    {
        // Each operation runs twice per count: k / 2 picks it, and an odd k also sets a region far
        // outside the slots. For example, k = 5 runs regionBounds, entry 2, with the bad region.
        for (size_t k = 0; k < operations.size() * 2; ++k)
        {
            Array curve;
            for (int i = 0; i < Array::kNumSlots; ++i)
                curve.points[i].XY = {i / 255.0f, (i % 3) * 0.4f};
            // Both NaNs lie inside the selection of points 2 to 6, one in Y and one in X, so
            // operations that work on the selection meet them too.
            curve.points[3].XY.y = kShapingNaN;
            curve.points[5].XY.x = kShapingNaN;
            select(curve, {2, 3, 4, 5, 6});
            // Written straight into the field after the slots are filled, so the points hold the
            // same data whatever the count claims.
            curve.numPoints = count;
            if (k % 2 == 1)
            {
                curve.regionFirst = 9999;
                curve.regionLast = 100000;
            }
            operations[k / 2](curve);
            // The resulting shape is not compared. A run passes if the operation returns and the
            // reported count fits the slots, even where numPoints was set to 100000.
            EXPECT_LE(curve.pointCount(), Array::kNumSlots) << "operation " << k << " count " << count;
        }
    }
}

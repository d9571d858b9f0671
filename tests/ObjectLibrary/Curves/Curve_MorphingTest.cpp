/*
 * Checks how one curve is morphed into another, for each of the five morph kinds. Two curves go
 * into a shared morph data, the chosen logic writes a match table of source and target indices
 * there, and morph reads the table with a position from 0 to 1 to fill an output curve. Since the
 * logics of a kit share one data, preparing a kind replaces the table of the one before. The tests
 * compare tables row by row, then morphed points, and end with allocation counts and records whose
 * counts or coordinates make no sense.
 */
#include "AllocationCounter.h"
#include "Curves/CurveTestHelpers.h"
#include "Curves/HB_UnorderedSpline_MorphStrategies.h"
#include "Curves/HB_UnorderedSpline_Morphing.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

using namespace UnoSpline;
using CurveTest::makeCurve;
using CurveTest::sameBytes;

namespace
{

constexpr float kMorphNaN = std::numeric_limits<float>::quiet_NaN();

using Rows = std::vector<std::vector<int>>; // {source, target} or {source, target, sourceRole, targetRole}

// Copies the table into nested vectors so that a whole table is compared in one EXPECT_EQ.
// matchCount is taken as it stands, so call this only while the count lies within the table.
Rows rowsOf(const UNO_MorphLogic::morphData& data, bool withRoles = false)
{
    Rows rows;
    for (int r = 0; r < data.matchCount; ++r)
    {
        const MatchEntry& m = data.matches[r];
        if (withRoles)
            rows.push_back({m.sourceIndex, m.targetIndex, m.sourceRole, m.targetRole});
        else
            rows.push_back({m.sourceIndex, m.targetIndex});
    }
    return rows;
}

// Curve whose points sit at the given X, Y alternating between 0.2 and 0.8.
Array curveAtX(std::initializer_list<float> xs)
{
    Array curve;
    int i = 0;
    for (const float x : xs)
        curve.insertPoint(Point{{x, i++ % 2 == 0 ? 0.2f : 0.8f}}, -1);
    return curve;
}

// Samples a sine at n even X positions from 0 to 1, which gives a bit more than six full waves
// between Y 0.1 and 0.9 and so many peaks and valleys. The phase shifts them, so two curves with
// the same n do not line up. n must be at least 2, as the step divides by n - 1.
Array morphZigzag(int n, float phase)
{
    Array curve;
    for (int i = 0; i < n; ++i)
    {
        const float x = static_cast<float>(i) / static_cast<float>(n - 1);
        curve.insertPoint(Point{{x, 0.5f + 0.4f * std::sin(40.0f * x + phase)}}, -1);
    }
    return curve;
}

// A morph data and one logic object of every kind, in morphType order.
struct MorphKit
{
    // Declared first and so destroyed last: the logics below hold a plain pointer to it.
    std::unique_ptr<UNO_MorphLogic::morphData> data = std::make_unique<UNO_MorphLogic::morphData>();
    Crossfade_Morph crossfade;
    PointByPoint_Morph pointByPoint;
    ClosestX_Morph closestX;
    ClosestXY_Morph closestXY;
    PeaksAndValleys_Morph peaksAndValleys;

    // Indexed by morph type without a range check, so the order has to follow the kMorph
    // constants. The pointers lead to members of this same kit, which therefore has to stay where
    // it was constructed.
    UNO_MorphLogic* const kinds[kNumMorphTypes] = {&crossfade, &pointByPoint, &closestX, &closestXY,
                                                   &peaksAndValleys};

    MorphKit()
    {
        for (UNO_MorphLogic* logic : kinds)
            logic->setMorphData(data.get());
    }
    UNO_MorphLogic& kind(int morphType) { return *kinds[morphType]; }

    // The curves go in before the table is made, because the table is computed from them. The
    // returned logic is a member of the kit, and its table holds until the next prepare or
    // setCurves on this kit.
    UNO_MorphLogic& prepare(int morphType, const Array& source, const Array& target)
    {
        data->setCurves(source, target);
        UNO_MorphLogic& logic = kind(morphType);
        logic.createMatchTable();
        return logic;
    }
};

void expectMorphVec(Vec2 got, Vec2 expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(got.x, expected.x, tolerance);
    EXPECT_NEAR(got.y, expected.y, tolerance);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Match table roles

TEST(CurveMorphMatches, RolesFromHowPointsAreShared)
{
    // Three source points share target 0. The side that is shared gets its rows numbered 1, 2, 3,
    // while a role of 0 says that the point on that side is not shared out.
    MatchEntry fan[] = {{0, 0}, {1, 0}, {2, 0}};
    LogCapture log;
    UNO_MorphLogic::createMatches(fan, 3);
    for (int r = 0; r < 3; ++r)
    {
        EXPECT_EQ(fan[r].sourceRole, 0);
        EXPECT_EQ(fan[r].targetRole, r + 1);
    }
    EXPECT_FALSE(log.contains("createMatches error"));

    // The same fan with its source indices falling instead of rising. The order is reported but
    // changes no role.
    MatchEntry reversed[] = {{2, 0}, {1, 0}, {0, 0}};
    UNO_MorphLogic::createMatches(reversed, 3);
    EXPECT_TRUE(log.contains("createMatches error 2"));
    EXPECT_TRUE(log.contains("createMatches error 3"));
    EXPECT_EQ(reversed[0].targetRole, 1); // roles are set all the same
    EXPECT_EQ(reversed[2].targetRole, 3);

    MatchEntry repeated[] = {{1, 1}, {1, 1}, {1, 1}};
    log.clear();
    UNO_MorphLogic::createMatches(repeated, 3);
    EXPECT_EQ(repeated[0].sourceRole, 0); // one target point, however often
    EXPECT_TRUE(log.contains("createMatches error 4"));

    // Indices outside the curve range, -1 and 300, must leave the roles at 0 and not be used to
    // look anything up.
    MatchEntry outside[] = {{-1, 0}, {0, 300}, {0, 0}};
    UNO_MorphLogic::createMatches(outside, 3);
    EXPECT_EQ(outside[0].sourceRole, 0);
    EXPECT_EQ(outside[1].targetRole, 0);
}

// ---------------------------------------------------------------------------------------------
// Point by point and the shared morph

TEST(CurveMorphPointByPoint, ShorterSourceFansOutItsLastPoint)
{
    // Three source points meet five target points. Rows 0 and 1 pair one to one, then source point
    // 2 serves targets 2, 3 and 4 with source roles 1 to 3. At 0.5, row 3 lies halfway between (1,
    // 0) and (0.75, 0), which is (0.875, 0).
    MorphKit kit;
    const Array source = makeCurve({{0, 0}, {0.5f, 1}, {1, 0}});
    const Array target = makeCurve({{0, 1}, {0.25f, 0}, {0.5f, 1}, {0.75f, 0}, {1, 1}});
    UNO_MorphLogic& logic = kit.prepare(kMorphPointByPoint, source, target);
    EXPECT_EQ(rowsOf(*kit.data, true),
              (Rows{{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 2, 1, 0}, {2, 3, 2, 0}, {2, 4, 3, 0}}));

    Array out;
    logic.morph(out, 0.5f);
    ASSERT_EQ(out.pointCount(), 5);
    expectMorphVec(out.points[2].XY, {0.75f, 0.5f});
    expectMorphVec(out.points[3].XY, {0.875f, 0.0f});
    expectMorphVec(out.points[4].XY, {1.0f, 0.5f});

    // the longer side decides the row order either way round
    kit.prepare(kMorphPointByPoint, target, source);
    EXPECT_EQ(rowsOf(*kit.data), (Rows{{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 2}}));
}

TEST(CurveMorphPointByPoint, EqualCountsInterpolateEveryPointAndHandle)
{
    MorphKit kit;
    Array source = makeCurve({{0, 0}, {0.4f, 1}, {1, 0}});
    Array target = makeCurve({{0, 1}, {0.6f, 0}, {1, 1}});
    source.points[1].IV = {0.2f, 0.4f};
    target.points[1].IV = {0.6f, 0.8f};
    source.points[1].OV = {0.1f, 0.1f};
    target.points[1].OV = {0.5f, 0.3f};
    UNO_MorphLogic& logic = kit.prepare(kMorphPointByPoint, source, target);
    EXPECT_EQ(rowsOf(*kit.data, true), (Rows{{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 2, 0, 0}}));
    Array out;
    // A quarter of the way from source to target: X goes from 0.4 to 0.6 and gives 0.45, Y from 1
    // to 0 gives 0.75. The handles follow the same rule, for example IV.x from 0.2 to 0.6 gives
    // 0.3.
    logic.morph(out, 0.25f);
    ASSERT_EQ(out.pointCount(), 3);
    expectMorphVec(out.points[1].XY, {0.45f, 0.75f});
    expectMorphVec(out.points[1].IV, {0.3f, 0.5f});
    expectMorphVec(out.points[1].OV, {0.2f, 0.15f});
}

TEST(CurveMorphShared, EndsAreWholeRecordsAndTinyPositionsUseTheTable)
{
    for (int kind = 0; kind < kNumMorphTypes; ++kind)
    {
        MorphKit kit;
        // Three points against four, with different names, loop points and mode bits, so a morph
        // that only moved points would fail the byte comparison at the ends.
        Array source = makeCurve({{0, 0.2f}, {0.3f, 0.9f}, {1, 0.1f}});
        Array target = makeCurve({{0, 0.7f}, {0.2f, 0.1f}, {0.7f, 0.8f}, {1, 0.3f}});
        source.morphType = kind;
        target.morphType = kMorphClosestXY;
        source.modeBits = kModeLoopRegion;
        source.loopStartX = 0.25f;
        target.loopEndX = 0.75f;
        std::strcpy(source.name, "from");
        std::strcpy(target.name, "to");
        UNO_MorphLogic& logic = kit.prepare(kind, source, target);
        Array out;
        logic.morph(out, 0.0f);
        if (kind != kMorphCrossfade)
        {
            EXPECT_TRUE(sameBytes(out, source)) << "kind " << kind;
            logic.morph(out, 1.0f);
            EXPECT_TRUE(sameBytes(out, target)) << "kind " << kind;
            // Just above 0 the shortcut for the end no longer applies: the output has one point
            // per table row, not the source's point count.
            logic.morph(out, 0.000001f);
            EXPECT_EQ(out.pointCount(), kit.data->matchCount) << "kind " << kind;
        }
        else
        {
            // crossfade reproduces the aligned copies: the source at 0, the target's shape at 1
            for (float x = 0.0f; x <= 1.0f; x += 0.125f)
                EXPECT_NEAR(out.valueAt(true, x), source.valueAt(true, x), 1e-4f) << "x " << x;
            logic.morph(out, 1.0f);
            for (float x = 0.0f; x <= 1.0f; x += 0.125f)
                EXPECT_NEAR(out.valueAt(true, x), target.valueAt(true, x), 1e-4f) << "x " << x;
            EXPECT_EQ(out.morphType, kMorphCrossfade); // the source copy's settings
            EXPECT_STREQ(out.name, "from");
        }
    }
}

TEST(CurveMorphShared, EasedPositionsAndLoopPoints)
{
    MorphKit kit;
    Array source = makeCurve({{0, 0}, {1, 1}});
    Array target = makeCurve({{0, 1}, {1, 0}});
    source.loopStartX = 0.2f;
    source.loopEndX = 0.4f;
    target.loopStartX = 0.6f;
    target.loopEndX = 1.0f;
    kit.prepare(kMorphPointByPoint, source, target);
    UNO_MorphLogic& logic = kit.pointByPoint;
    // Without easing the shaped position is the position itself, within the tolerance of the curve
    // evaluation.
    for (const float x : {0.0f, 0.1f, 0.37f, 0.5f, 0.9f, 1.0f})
        EXPECT_NEAR(logic.shapePosition(x), x, 1e-3f);
    float start = 0.0f, end = 0.0f;
    // Halfway from 0.2 to 0.6 is 0.4 for the start, and halfway from 0.4 to 1.0 is 0.7 for the
    // end.
    logic.morphLoopRegion(start, end, 0.5f);
    EXPECT_NEAR(start, 0.4f, 1e-3f);
    EXPECT_NEAR(end, 0.7f, 1e-3f);

    // The easing is read from the source curve held by the data, so the change needs another
    // prepare to take effect.
    source.morphEaseIn = 1.0f;
    kit.prepare(kMorphPointByPoint, source, target);
    const float shaped = logic.shapePosition(0.5f);
    EXPECT_NEAR(shaped, 0.11f, 0.005f);
    Array out;
    logic.morphShaped(out, 0.5f);
    // Point 0 goes from Y 0 to Y 1, so its morphed Y is the eased position itself.
    EXPECT_NEAR(out.points[0].XY.y, shaped, 1e-6f);
    logic.morphLoopRegion(start, end, 0.5f);
    // The loop region takes the plain position and eases it on its own; passing an already shaped
    // value would ease twice. With about 0.11 the start comes to roughly 0.244.
    EXPECT_NEAR(start, 0.2f + 0.4f * shaped, 1e-6f);

    // an easing segment without X extent jumps
    EXPECT_EQ(bezierValueAtX({0.5f, 0}, {0.5f, 0}, {0.5f, 1}, {0.5f, 1}, 0.4f), 0.0f);
    // At the segment's own X the end value already counts; 0.4 lies before it and still gives the
    // start value.
    EXPECT_EQ(bezierValueAtX({0.5f, 0}, {0.5f, 0}, {0.5f, 1}, {0.5f, 1}, 0.5f), 1.0f);
}

TEST(CurveMorphShared, MorphVectorsMoveAnchorsAndStretchTheRest)
{
    MorphKit kit;
    const Array plain = makeCurve({{0, 0}, {0.25f, 0.5f}, {0.5f, 1}, {0.75f, 0.5f}, {1, 0}});
    kit.data->setCurves(plain, plain);
    // With no point flagged, the working copy has to equal the source byte for byte.
    kit.closestX.applyMorphVectors();
    EXPECT_TRUE(sameBytes(kit.data->workSource, *kit.data->source));

    Array steered = plain;
    // Point 2 moves from X 0.5 to 0.3 and becomes an anchor beside the two ends. Point 1 lay
    // halfway between 0 and 0.5 and is now halfway between 0 and 0.3, at 0.15; point 3 was halfway
    // from 0.5 to 1 and lands at 0.65. Both keep their Y of 0.5.
    steered.points[2].flags |= kFlagMorphVector;
    steered.points[2].MV = {0.3f, 0.8f};
    kit.data->setCurves(steered, plain);
    kit.closestX.applyMorphVectors();
    const Array& work = kit.data->workSource;
    expectMorphVec(work.points[1].XY, {0.15f, 0.5f});
    expectMorphVec(work.points[2].XY, {0.3f, 0.8f});
    expectMorphVec(work.points[3].XY, {0.65f, 0.5f});
    expectMorphVec(work.points[4].XY, {1.0f, 0.0f});
    expectMorphVec(kit.data->source->points[1].XY, {0.25f, 0.5f}); // the source keeps its points
}

TEST(CurveMorphShared, MissingCurvesAndForeignTablesAreHarmless)
{
    // This logic was never given a morph data. Making the table and morphing must then do nothing,
    // leaving the output curve byte for byte as it was.
    PointByPoint_Morph unbound;
    Array out = makeCurve({{0, 0}, {1, 1}});
    const Array before = out;
    unbound.createMatchTable();
    unbound.morph(out, 0.5f);
    EXPECT_FALSE(unbound.hasCurves());
    EXPECT_TRUE(sameBytes(out, before));

    // Here the data is bound but holds no curves yet, a separate state with the same outcome.
    MorphKit kit;
    EXPECT_FALSE(kit.pointByPoint.hasCurves());
    kit.pointByPoint.morph(out, 0.5f);
    EXPECT_TRUE(sameBytes(out, before));

    // a table that names points the curves do not have: those rows are skipped
    kit.data->setCurves(makeCurve({{0, 0}, {1, 1}}), makeCurve({{0, 1}, {1, 0}}));
    // The table is written by hand after setCurves, without createMatchTable. Row 1 names source
    // point 7 and row 2 target point -3, though each curve has just two points. Row 3 has valid
    // indices and keeps its point in spite of its role 9.
    kit.data->matchCount = 4;
    kit.data->matches[0] = {0, 0, 0, 0};
    kit.data->matches[1] = {7, 1, 0, 0};
    kit.data->matches[2] = {1, -3, 9, 9};
    kit.data->matches[3] = {1, 1, 9, 0};
    LogCapture log;
    kit.pointByPoint.morph(out, 0.5f);
    EXPECT_EQ(out.pointCount(), 2); // rows 0 and 3
    EXPECT_TRUE(log.contains("UnoSpline::UNO_MorphLogic::morphPoint Missing case!"));
    kit.data->matchCount = 100000; // limited to the table
    kit.pointByPoint.morph(out, 0.5f);
    EXPECT_EQ(out.pointCount(), Array::kMaxPoints);

    // one empty curve: nothing to pair
    kit.prepare(kMorphPointByPoint, Array{}, makeCurve({{0, 1}, {1, 0}}));
    EXPECT_EQ(kit.data->matchCount, 0);
}

// ---------------------------------------------------------------------------------------------
// Closest X, closest X and Y

TEST(CurveMorphClosest, ForwardThenUnpairedTargetPoints)
{
    // Each source point first takes the target point nearest in X, then a target point that nobody
    // took is joined to its own nearest source point. Source 0.5 takes target 1 at 0.4, which
    // leaves target 2 at 0.6 to be added as row {1, 2}.
    MorphKit kit;
    kit.prepare(kMorphClosestX, curveAtX({0, 0.5f, 1}), curveAtX({0, 0.4f, 0.6f, 1}));
    EXPECT_EQ(rowsOf(*kit.data), (Rows{{0, 0}, {1, 1}, {1, 2}, {2, 3}}));

    // a tie pairs with the lower index
    kit.prepare(kMorphClosestX, curveAtX({0, 0.5f, 1}), curveAtX({0, 0.25f, 0.75f, 1}));
    EXPECT_EQ(rowsOf(*kit.data), (Rows{{0, 0}, {1, 1}, {1, 2}, {2, 3}}));

    // the X positions are compared after evening out the extents
    kit.prepare(kMorphClosestX, curveAtX({0, 1, 2}), curveAtX({0, 0.3f, 0.55f, 1}));
    // The source is twice as wide, so its middle point counts as 0.5 and takes 0.55 at index 2.
    // Compared raw, X 1 would have taken target 3. The added row {1, 1} comes after the one from
    // the first pass.
    EXPECT_EQ(rowsOf(*kit.data), (Rows{{0, 0}, {1, 2}, {1, 1}, {2, 3}}));

    for (const int kind : {kMorphClosestX, kMorphClosestXY})
    {
        kit.prepare(kind, curveAtX({0, 1}), curveAtX({0, 1}));
        EXPECT_EQ(rowsOf(*kit.data), (Rows{{0, 0}, {1, 1}})) << "kind " << kind;
    }
}

TEST(CurveMorphClosest, XAndYWeighsXBy314)
{
    // source point (0.5, 0.5) against A = (0.4, 0.5), 0.1 away in X, and B = (0.5, y), y away in Y
    struct Case
    {
        float y;
        int expected;
    };
    // A is 0.1 away in X, which weighs as 0.314. With y 0.8, B is 0.3 away and wins; with 0.82 it
    // is 0.32 away and A wins. The target's ends sit at Y 5, too far off to take part.
    for (const Case c : {Case{0.8f, 2}, Case{0.82f, 1}})
    {
        MorphKit kit;
        const Array source = makeCurve({{0, 0.5f}, {0.5f, 0.5f}, {1, 0.5f}});
        const Array target = makeCurve({{0, 5}, {0.4f, 0.5f}, {0.5f, c.y}, {1, 5}});
        kit.prepare(kMorphClosestXY, source, target);
        EXPECT_EQ(kit.data->matches[1].targetIndex, c.expected) << "y " << c.y;
        // By X alone B wins for both values of y, as it shares the source point's X.
        kit.prepare(kMorphClosestX, source, target);
        EXPECT_EQ(kit.data->matches[1].targetIndex, 2) << "y " << c.y;
    }
}

TEST(CurveMorphClosest, MorphVectorsSteerThePairing)
{
    MorphKit kit;
    Array source = curveAtX({0, 0.5f, 1});
    // The morph vector puts the point at X 0.9 for the pairing, right on target 2. Unsteered, 0.5
    // would lie about as far from 0.1 as from 0.9.
    source.points[1].flags |= kFlagMorphVector;
    source.points[1].MV = {0.9f, 0.8f};
    kit.prepare(kMorphClosestX, source, curveAtX({0, 0.1f, 0.9f, 1}));
    EXPECT_EQ(kit.data->matches[1].targetIndex, 2);
    // the morph itself interpolates the unsteered source point
    Array out;
    kit.closestX.morph(out, 0.5f);
    // Halfway from the point's own 0.5 to the target's 0.9. Starting from the steered 0.9, the
    // result would have stayed at 0.9.
    EXPECT_NEAR(out.points[2].XY.x, 0.7f, 1e-6f);
}

TEST(CurveMorphClosest, ZeroExtentPairsWithPointZero)
{
    MorphKit kit;
    // All source points share one X, so there is no extent to scale by. The middle point pairs
    // with target 0 even though target 1 has the very same X.
    kit.prepare(kMorphClosestX, makeCurve({{0.5f, 0}, {0.5f, 0.5f}, {0.5f, 1}}), curveAtX({0, 0.5f, 1}));
    EXPECT_EQ(kit.data->matches[1].sourceIndex, 1);
    EXPECT_EQ(kit.data->matches[1].targetIndex, 0);
}

// ---------------------------------------------------------------------------------------------
// Peaks and valleys

TEST(CurveMorphPeaks, FlatCurvesWalkInStep)
{
    MorphKit kit;
    const Array five = makeCurve({{0, 0.5f}, {0.25f, 0.5f}, {0.5f, 0.5f}, {0.75f, 0.5f}, {1, 0.5f}});
    const Array three = makeCurve({{0, 0.5f}, {0.5f, 0.5f}, {1, 0.5f}});
    // Without inner peaks or valleys only the ends are fixed, and the longer side sets the number
    // of rows. Source step 1 falls on target position 0.5, which goes up to 1, and step 3 on 1.5,
    // which goes up to 2.
    kit.prepare(kMorphPeaksAndValleys, five, three);
    // from (0, 0) to (4, 2): one row per source step, the target following by halves
    EXPECT_EQ(rowsOf(*kit.data), (Rows{{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}));

    kit.prepare(kMorphPeaksAndValleys, three, five);
    EXPECT_EQ(rowsOf(*kit.data), (Rows{{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}));
}

TEST(CurveMorphPeaks, ExtraPeaksOfTheSourceGoWeakestFirst)
{
    MorphKit kit;
    // The source peaks are 1, 0.3 and 0.9 at points 1, 3 and 5. The target has a single peak, so
    // the two lower ones lose their partner and the highest keeps it.
    const Array threePeaks = makeCurve(
        {{0, 0}, {1 / 6.0f, 1}, {2 / 6.0f, 0}, {3 / 6.0f, 0.3f}, {4 / 6.0f, 0}, {5 / 6.0f, 0.9f}, {1, 0}});
    const Array onePeak = makeCurve({{0, 0}, {0.5f, 1}, {1, 0}});
    kit.prepare(kMorphPeaksAndValleys, threePeaks, onePeak);
    // the high peak at point 1 meets the target's peak; the rest falls to the target's end valley
    EXPECT_EQ(rowsOf(*kit.data), (Rows{{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}}));
}

TEST(CurveMorphPeaks, SourceStartingLateIsMovedToZero)
{
    MorphKit kit;
    LogCapture log;
    // Both curves are temporaries that are gone after this statement, so the checks below read the
    // copy held by the data. That copy is the one whose first point is moved from 0.1 to 0.
    kit.prepare(kMorphPeaksAndValleys, makeCurve({{0.1f, 0}, {0.5f, 1}, {1, 0}}),
                makeCurve({{0, 0}, {1, 1}}));
    EXPECT_TRUE(log.contains("U[0].x() is 0.1000000"));
    EXPECT_EQ(kit.data->source->points[0].XY.x, 0.0f);
    Array out;
    kit.peaksAndValleys.morph(out, 0.5f);
    EXPECT_EQ(out.points[0].XY.x, 0.0f);
}

TEST(CurveMorphPeaks, MissingDataAndPointsAreLogged)
{
    LogCapture log;
    // Unlike the point by point logic, where the test expects only that nothing changes, this one
    // has to log what is missing: first the data itself, then, in a bound kit, each of the two
    // curves.
    PeaksAndValleys_Morph unbound;
    unbound.createMatchTable();
    EXPECT_TRUE(log.contains("MorphData == nullptr"));

    MorphKit kit;
    kit.peaksAndValleys.createMatchTable();
    EXPECT_TRUE(log.contains("MorphData->source == nullptr"));
    EXPECT_TRUE(log.contains("MorphData->target == nullptr"));

    kit.prepare(kMorphPeaksAndValleys, Array{}, makeCurve({{0, 0}}));
    EXPECT_TRUE(log.contains("ugh, no points here"));
    EXPECT_TRUE(log.contains("ugh, no points here two"));
    // How many rows come out is left open; any row that does must stay on index 0 on both sides.
    for (int r = 0; r < kit.data->matchCount; ++r)
    {
        EXPECT_EQ(kit.data->matches[r].sourceIndex, 0);
        EXPECT_EQ(kit.data->matches[r].targetIndex, 0);
    }
}

TEST(CurveMorphPeaks, FullCurvesFitTheTableAndLongTablesAreReported)
{
    MorphKit kit;
    LogCapture log;
    const Array source = morphZigzag(255, 0.0f);
    const Array target = morphZigzag(255, 1.3f);
    // The alert about a long table has to turn up somewhere in these 400 rebuilds; the test does
    // not fix in which one. The table checks below look at the last rebuild.
    for (int run = 0; run < 400; ++run)
        kit.prepare(kMorphPeaksAndValleys, source, target);
    ASSERT_GT(kit.data->matchCount, 200);
    ASSERT_LE(kit.data->matchCount, UNO_MorphLogic::kMatchRows);
    // However many points were paired in between, the table has to finish with the last point of
    // both curves, index 254 of 255.
    const MatchEntry& last = kit.data->matches[kit.data->matchCount - 1];
    EXPECT_EQ(last.sourceIndex, 254);
    EXPECT_EQ(last.targetIndex, 254);
    EXPECT_TRUE(log.contains("ALERT! numInterConnects >= 100: "));
}

// ---------------------------------------------------------------------------------------------
// Crossfade

TEST(CurveMorphCrossfade, AlignsTheTwoCopies)
{
    MorphKit kit;
    // Equal X positions need no added points, so both copies keep three. The table lists only the
    // two ends, not the middle point.
    kit.prepare(kMorphCrossfade, curveAtX({0, 0.3f, 1}), curveAtX({0, 0.3f, 1}));
    EXPECT_EQ(kit.data->crossSource.pointCount(), 3);
    EXPECT_EQ(kit.data->crossTarget.pointCount(), 3);
    EXPECT_EQ(rowsOf(*kit.data), (Rows{{0, 0}, {2, 2}}));

    // a vertical step in the source: the smooth target gets a repeated point there
    const Array step = makeCurve({{0, 0.2f}, {0.5f, 0.2f}, {0.5f, 0.9f}, {1, 0.9f}});
    kit.prepare(kMorphCrossfade, step, makeCurve({{0, 0}, {1, 1}}));
    const Array& target = kit.data->crossTarget;
    ASSERT_EQ(kit.data->crossSource.pointCount(), 4);
    ASSERT_EQ(target.pointCount(), 4);
    EXPECT_EQ(target.points[1].XY.x, 0.5f);
    EXPECT_EQ(target.points[2].XY.x, 0.5f);
    EXPECT_EQ(target.points[1].XY.y, target.points[2].XY.y);

    Array out;
    kit.crossfade.morph(out, 0.5f);
    ASSERT_EQ(out.pointCount(), 4);
    // The flag picks the side of the step at X 0.5: true reads after it, false before it. The
    // target is 0.5 there on both sides, so the halves are (0.9 + 0.5) / 2 = 0.7 and (0.2 + 0.5) /
    // 2 = 0.35.
    EXPECT_NEAR(out.valueAt(true, 0.5f), 0.7f, 1e-5f);
    EXPECT_NEAR(out.valueAt(false, 0.5f), 0.35f, 1e-5f);
}

TEST(CurveMorphCrossfade, HandlesTurnAndStretchInPolarForm)
{
    MorphKit kit;
    Array source = makeCurve({{0, 0}, {1, 1}});
    Array target = makeCurve({{0, 0}, {1, 1}});
    // Handle (0.1, 0.4) stands at about 76 degrees and (0.4, 0.4) at 45. Halfway gives about 60.5
    // degrees and length 0.489, which is (0.2409, 0.4256).
    source.points[0].OV = {0.1f, 0.4f};
    target.points[0].OV = {0.4f, 0.4f};
    kit.prepare(kMorphCrossfade, source, target);
    Array out;
    kit.crossfade.morph(out, 0.5f);
    // length halfway between 0.412 and 0.566, angle halfway: not the linear (0.25, 0.4)
    expectMorphVec(out.points[0].OV, {0.2409f, 0.4256f}, 1e-3f);

    // a handle without X offset in either curve is interpolated linearly only
    source.points[0].OV = {0.0f, 0.4f};
    kit.prepare(kMorphCrossfade, source, target);
    kit.crossfade.morph(out, 0.5f);
    expectMorphVec(out.points[0].OV, {0.2f, 0.4f});
}

// ---------------------------------------------------------------------------------------------
// Real-time promises and untrusted records

TEST(CurveMorphRealTime, MorphsAreNoexceptAndAllocateNothing)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "allocations are not counted under the address sanitizer";
    MorphKit kit;
    // Checked at compile time: the operand of noexcept is not run. It covers the whole expression,
    // so for setCurves the making and destroying of the temporary curves must not throw either.
    static_assert(noexcept(kit.crossfade.morph(std::declval<Array&>(), 0.5f)));
    static_assert(noexcept(kit.pointByPoint.createMatchTable()));
    static_assert(noexcept(kit.peaksAndValleys.morphShaped(std::declval<Array&>(), 0.5f)));
    static_assert(noexcept(kit.data->setCurves(Array{}, Array{})));
    // The curves and the output are made before counting starts, so only the morphing itself is
    // measured.
    const Array source = morphZigzag(64, 0.0f);
    const Array target = morphZigzag(64, 2.0f);
    auto out = std::make_unique<Array>();
    for (int kind = 0; kind < kNumMorphTypes; ++kind)
    {
        // Counting starts before prepare, since setting the curves and building the table have to
        // do without allocations as well. The checks come after stop and stay out of the count.
        AllocationCounter::start();
        UNO_MorphLogic& logic = kit.prepare(kind, source, target);
        for (const float t : {0.0f, 0.3f, 0.7f, 1.0f})
        {
            logic.morphShaped(*out, t);
            float start = 0.0f, end = 0.0f;
            logic.morphLoopRegion(start, end, t);
        }
        EXPECT_EQ(AllocationCounter::stop(), 0) << "kind " << kind;
        EXPECT_GT(out->pointCount(), 1) << "kind " << kind;
    }
}

TEST(CurveMorphBadInput, UntrustedCountsAndNaNsStayInsideTheRecords)
{
    struct Case
    {
        const char* what;
        int32_t sourceCount;
        int32_t targetCount;
        bool nan;
    };
    const Case cases[] = {
        {"counts far above the slots", 100000, 7000, false},
        {"negative counts", -5, -1, false},
        {"one empty curve", 0, 12, false},
        {"NaN coordinates", 40, 30, true},
        {"full slots with NaN", 256, 256, true},
    };
    for (const Case& c : cases)
    {
        Array source = morphZigzag(255, 0.0f);
        Array target = morphZigzag(255, 0.7f);
        if (c.nan)
        {
            // The points with NaN have indices 0, 3, 5 and 9, all below the counts 30 and 40, so
            // they are among the points in use.
            source.points[3].XY = {kMorphNaN, kMorphNaN};
            source.points[9].IV.y = kMorphNaN;
            target.points[5].XY.y = kMorphNaN;
            target.points[0].XY.x = kMorphNaN;
        }
        // The counts are overwritten after the slots are filled, so they contradict the 255 points
        // really inserted. The data's own copy must bring them back into the range from 0 to
        // kNumSlots.
        source.numPoints = c.sourceCount;
        target.numPoints = c.targetCount;
        MorphKit kit;
        for (int kind = 0; kind < kNumMorphTypes; ++kind)
        {
            // One kit serves all kinds in turn, and each prepare starts again from the unchanged
            // curves, so a count or point corrected for one kind does not carry over to the next.
            UNO_MorphLogic& logic = kit.prepare(kind, source, target);
            EXPECT_GE(kit.data->source->numPoints, 0) << c.what;
            EXPECT_LE(kit.data->source->numPoints, Array::kNumSlots) << c.what;
            EXPECT_LE(kit.data->matchCount, UNO_MorphLogic::kMatchRows) << c.what;
            Array out;
            // The position may be bad too: NaN, below 0 or above 1. Only the point count of the
            // result is bounded here, its coordinates are not checked.
            for (const float t : {0.5f, kMorphNaN, -3.0f, 7.0f})
            {
                logic.morphShaped(out, t);
                EXPECT_LE(out.pointCount(), Array::kNumSlots) << c.what << " kind " << kind;
            }
        }
    }
}

/*
 * Checks how a curve reacts to edits of its selected points: moving them, stepping or growing the
 * selection, finding similar points, reading a value and collecting spans. The tests share one
 * pattern: build a small curve, mark points through their flags, call one operation, then compare
 * coordinates, flags or the whole record. The selection is held in the points themselves, as
 * kFlagSelected for a point and kFlagSegmentSelected for the segment that starts at it, so an
 * operation reads and rewrites the same flags that the test set. Several tests call an operation
 * twice on one curve, and the second expectation then builds on the first result.
 */
#include "Curves/CurveTestHelpers.h"
#include "Curves/UnoSpline_Selection.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace UnoSpline;
using CurveTest::makeCurve;
using CurveTest::sameBytes;
using CurveTest::select;

namespace
{

// Returns the selected indexes as an ordered set, so a test can compare a whole selection at once,
// and a point that is wrongly selected fails as surely as a missing one.
std::set<int> selection(const Array& curve)
{
    std::set<int> out;
    for (int i = 0; i < curve.pointCount(); ++i)
        if (curve.points[i].flags & kFlagSelected) out.insert(i);
    return out;
}

// n points evenly from X 0 to 1 with alternating Y.
Array evenCurve(int n)
{
    Array curve;
    // Needs n of at least 2, because X is divided by n - 1. With n = 5 the points are (0, 0.2),
    // (0.25, 0.8), (0.5, 0.2), (0.75, 0.8) and (1, 0.2), so even indexes are valleys and odd ones
    // are peaks.
    for (int i = 0; i < n; ++i)
        curve.points[i].XY = {static_cast<float>(i) / static_cast<float>(n - 1), (i % 2) ? 0.8f : 0.2f};
    curve.numPoints = n;
    curve.sanitize();
    return curve;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Moving

TEST(CurveSelectionMove, ASelectedPointStaysBetweenItsUnselectedNeighbours)
{
    // Point 2 may travel between X 0.4 and 0.6. The first move asks for 0.5 + 0.3 = 0.8 and stops
    // at 0.6; the second starts there, asks for 0.1 and stops at 0.4.
    Array curve = makeCurve({{0, 0}, {0.4f, 0.5f}, {0.5f, 0.5f}, {0.6f, 0.5f}, {1, 0}});
    select(curve, {2});
    curve.moveSelection(kMoveBetweenNeighbours, {0.3f, 0.0f});
    EXPECT_FLOAT_EQ(curve.points[2].XY.x, 0.6f);
    curve.moveSelection(kMoveBetweenNeighbours, {-0.5f, 0.0f});
    EXPECT_FLOAT_EQ(curve.points[2].XY.x, 0.4f);
}

// Here 0.5 + 0.3 = 0.8 is allowed to pass the neighbour at 0.6, so the moved point ends in slot 3
// and its index field still gives its old slot 2. The plain number 17 must act like the two named
// modes; int{...} gives the list the single element type that a braced range needs.
TEST(CurveSelectionMove, OtherModesLetThePointPassItsNeighbours)
{
    for (int mode : {int{kMoveInsideBox}, int{kMoveFree}, 17})
    {
        Array curve = makeCurve({{0, 0}, {0.4f, 0.5f}, {0.5f, 0.5f}, {0.6f, 0.5f}, {1, 0}});
        select(curve, {2});
        curve.moveSelection(mode, {0.3f, 0.0f});
        EXPECT_FLOAT_EQ(curve.points[3].XY.x, 0.8f) << mode; // sorted behind its old neighbour
        EXPECT_EQ(curve.points[3].index, 2) << mode;         // the index still finds it
    }
}

// The X part of the delta is dropped in all four modes, but the Y part still applies: 0.5 + 0.1 =
// 0.6.
TEST(CurveSelectionMove, TheFirstPointNeverMovesInX)
{
    for (int mode : {kMoveBetweenNeighbours, kMoveInsideBox, kMoveFree, kMoveShiftRight})
    {
        Array curve = makeCurve({{0, 0.5f}, {0.5f, 0.5f}, {1, 0}});
        select(curve, {0});
        curve.moveSelection(mode, {0.2f, 0.1f});
        EXPECT_FLOAT_EQ(curve.points[0].XY.x, 0.0f) << mode;
        EXPECT_FLOAT_EQ(curve.points[0].XY.y, 0.6f) << mode;
    }
}

TEST(CurveSelectionMove, TheLastPointMovesInXOnlyInALoopRegion)
{
    Array curve = makeCurve({{0, 0}, {0.5f, 0.5f}, {1, 0.5f}});
    select(curve, {2});
    // Without the loop region the X step of -0.2 has no effect, while Y still rises from 0.5 to
    // 0.6.
    curve.moveSelection(kMoveFree, {-0.2f, 0.1f});
    EXPECT_FLOAT_EQ(curve.points[2].XY.x, 1.0f);
    EXPECT_FLOAT_EQ(curve.points[2].XY.y, 0.6f);

    curve.modeBits = kModeLoopRegion;
    curve.moveSelection(kMoveInsideBox, {100.0f, 0.0f});
    EXPECT_FLOAT_EQ(curve.points[2].XY.x, 101.0f);
    // The end point now stands at 101; another 100 would give 201, which is cut to the upper limit
    // of 128.
    curve.moveSelection(kMoveInsideBox, {100.0f, 0.0f});
    EXPECT_FLOAT_EQ(curve.points[2].XY.x, 128.0f);
}

// X moves for the selected point and those behind it: 0.4, 0.6 and 1 each gain 0.1. Y changes for
// the selected point alone, from 0.6 to 0.7. The loop region is switched on so that the last point
// can go beyond 1.
TEST(CurveSelectionMove, ShiftRightMovesEverythingBehindTheSelection)
{
    Array curve = makeCurve({{0, 0}, {0.2f, 0.3f}, {0.4f, 0.6f}, {0.6f, 0.9f}, {1, 0.1f}});
    curve.modeBits = kModeLoopRegion;
    select(curve, {2});
    curve.moveSelection(kMoveShiftRight, {0.1f, 0.1f});
    const float x[] = {0.0f, 0.2f, 0.5f, 0.7f, 1.1f};
    const float y[] = {0.0f, 0.3f, 0.7f, 0.9f, 0.1f};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_FLOAT_EQ(curve.points[i].XY.x, x[i]) << i;
        EXPECT_FLOAT_EQ(curve.points[i].XY.y, y[i]) << i;
    }
}

TEST(CurveSelectionMove, WithoutALoopRegionNothingPassesTheFormerLastX)
{
    // Point 3 would land at 0.9 + 0.3 = 1.2, behind the end of the curve. The X of the last point
    // before the move is the limit for the shifted points, and the last point itself stays exactly
    // there.
    Array curve = makeCurve({{0, 0}, {0.2f, 0.3f}, {0.4f, 0.6f}, {0.9f, 0.9f}, {1, 0.1f}});
    select(curve, {2});
    curve.moveSelection(kMoveShiftRight, {0.3f, 0.0f});
    for (int i = 0; i < 5; ++i)
        EXPECT_LE(curve.points[i].XY.x, 1.0f) << i;
    EXPECT_FLOAT_EQ(curve.points[4].XY.x, 1.0f);
}

// The leftmost selected point limits the whole shift. It can go from 0.4 to 0.2 at most, so the
// requested -0.5 becomes -0.2 and point 3 follows from 0.6 to 0.4, keeping its distance. Two
// points may share an X afterwards, as points 1 and 2 do.
TEST(CurveSelectionMove, ShiftRightToTheLeftStopsAtTheLeftNeighbour)
{
    Array curve = makeCurve({{0, 0}, {0.2f, 0.3f}, {0.4f, 0.6f}, {0.6f, 0.9f}, {1, 0.1f}});
    select(curve, {2, 3});
    curve.moveSelection(kMoveShiftRight, {-0.5f, 0.0f});
    EXPECT_FLOAT_EQ(curve.points[1].XY.x, 0.2f);
    EXPECT_FLOAT_EQ(curve.points[2].XY.x, 0.2f);
    EXPECT_FLOAT_EQ(curve.points[3].XY.x, 0.4f);
}

// The curve ends at X 0.8 and not at 1, which shows that the limit comes from the last point. In a
// loop region that limit is lifted, and the shift takes the last point to 0.9 while its Y stays,
// since it isn't selected.
TEST(CurveSelectionMove, WithNothingSelectedOnlyShiftRightMovesTheLastPoint)
{
    const Array base = makeCurve({{0, 0}, {0.5f, 0.5f}, {0.8f, 0.3f}});
    for (int mode : {kMoveBetweenNeighbours, kMoveInsideBox, kMoveFree, kMoveShiftRight})
    {
        Array curve = base;
        curve.moveSelection(mode, {0.1f, 0.1f});
        EXPECT_TRUE(sameBytes(base, curve)) << mode; // the last X is also the right end
    }
    Array loop = base;
    loop.modeBits = kModeLoopRegion;
    const Array before = loop;
    loop.moveSelection(kMoveShiftRight, {0.1f, 0.1f});
    EXPECT_FLOAT_EQ(loop.points[2].XY.x, 0.9f);
    EXPECT_FLOAT_EQ(loop.points[2].XY.y, 0.3f);
    EXPECT_FLOAT_EQ(loop.points[1].XY.x, 0.5f);
    // Putting the one expected change back lets the comparison show that the move altered nothing
    // else in the record.
    loop.points[2].XY.x = 0.8f;
    EXPECT_TRUE(sameBytes(before, loop));
}

// Y is clamped after adding the delta: 0.9 + 0.5 = 1.4 becomes 1, then 1 - 3 = -2 becomes 0. A
// delta with a NaN or an infinite part must leave the curve as it was, or the bad number would
// spread into the stored coordinates.
TEST(CurveSelectionMove, YStaysInsideZeroToOneAndBadDeltasAreIgnored)
{
    Array curve = makeCurve({{0, 0}, {0.5f, 0.9f}, {1, 0}});
    select(curve, {1});
    curve.moveSelection(kMoveFree, {0.0f, 0.5f});
    EXPECT_FLOAT_EQ(curve.points[1].XY.y, 1.0f);
    curve.moveSelection(kMoveInsideBox, {0.0f, -3.0f});
    EXPECT_FLOAT_EQ(curve.points[1].XY.y, 0.0f);
    const Array before = curve;
    curve.moveSelection(kMoveFree, {std::nanf(""), INFINITY});
    EXPECT_TRUE(sameBytes(before, curve));
}

// The test sets just the loop flags, so loopStartX and loopEndX have to be brought in line by the
// move. The start goes from 0.3 to 0.8 and passes the end at 0.6; the smaller X must then be the
// loop start.
TEST(CurveSelectionMove, LoopPointsAreValidatedAfterTheMove)
{
    Array curve = makeCurve({{0, 0}, {0.3f, 1}, {0.6f, 0.5f}, {1, 0}});
    curve.modeBits = kModeLoopRegion;
    curve.points[1].flags |= kFlagLoopStart;
    curve.points[2].flags |= kFlagLoopEnd;
    select(curve, {1});
    curve.moveSelection(kMoveFree, {0.5f, 0.0f});
    // the loop start passed the loop end: they change roles
    EXPECT_FLOAT_EQ(curve.loopStartX, 0.6f);
    EXPECT_FLOAT_EQ(curve.loopEndX, 0.8f);
}

// ---------------------------------------------------------------------------------------------
// Stepping and growing

TEST(CurveSelectionChange, StepsAndGrowth)
{
    struct Case
    {
        const char* what;
        int points;
        uint32_t modeBits;
        std::set<int> before;
        int mode;
        std::set<int> after;
    };
    // With this bit the first and last point count as one: reaching either selects both, and a
    // step left from them goes to point 4 of 6. Without it they are separate, and stepping off one
    // end selects the point at the other.
    const uint32_t wrap = kModeWrapEnd;
    const Case cases[] = {
        {"left", 6, 0, {3}, kStepLeft, {2}},
        {"left off the start selects the last", 6, 0, {0}, kStepLeft, {5}},
        {"left wraps", 6, wrap, {0, 5}, kStepLeft, {4}},
        {"left wraps from point 1", 6, wrap, {1}, kStepLeft, {0, 5}},
        {"right", 6, 0, {2, 3}, kStepRight, {3, 4}},
        {"right off the end selects the first", 6, 0, {5}, kStepRight, {0}},
        {"right wraps", 6, wrap, {4}, kStepRight, {0, 5}},
        {"grow left", 6, 0, {3}, kGrowLeft, {2, 3}},
        {"grow left wraps", 6, wrap, {1}, kGrowLeft, {0, 1, 5}},
        {"grow left from nothing", 6, 0, {}, kGrowLeft, {5}},
        {"grow right", 6, 0, {3}, kGrowRight, {3, 4}},
        {"grow right from nothing, wrapped", 6, wrap, {}, kGrowRight, {0, 5}},
        {"one point grows left", 1, 0, {}, kGrowLeft, {0}},
    };
    for (const Case& c : cases)
    {
        // Filled by hand because the table has a curve of one point, for which evenCurve would
        // divide by zero.
        Array curve;
        for (int i = 0; i < c.points; ++i)
            curve.points[i].XY = {static_cast<float>(i), 0.5f};
        curve.numPoints = c.points;
        curve.modeBits = c.modeBits;
        for (int i : c.before)
            curve.points[i].flags |= kFlagSelected;
        curve.changeSelection(c.mode);
        EXPECT_EQ(selection(curve), c.after) << c.what;
    }
}

// Each call adds one neighbour to the run: 5, then 4 and 5, then 3 to 5. Points selected during a
// call must not grow further in that same call.
TEST(CurveSelectionChange, GrowingLeftTwiceFromOnePoint)
{
    Array curve = evenCurve(8);
    select(curve, {5});
    curve.changeSelection(kGrowLeft);
    curve.changeSelection(kGrowLeft);
    EXPECT_EQ(selection(curve), (std::set<int>{3, 4, 5}));
}

// The selection goes from {2, 3} to {3, 4}. Point 2 drops out and must lose its segment mark too,
// since a mark on an unselected point would describe a selected segment that no longer exists.
TEST(CurveSelectionChange, UnselectedPointsLoseTheSegmentMark)
{
    Array curve = evenCurve(6);
    select(curve, {2, 3});
    curve.points[2].flags |= kFlagSegmentSelected;
    curve.changeSelection(kStepRight);
    EXPECT_EQ(curve.points[2].flags & kFlagSegmentSelected, 0);
    for (int i = 0; i < 6; ++i)
        if ((curve.points[i].flags & kFlagSelected) == 0)
        {
            EXPECT_EQ(curve.points[i].flags & kFlagSegmentSelected, 0) << i;
        }
}

TEST(CurveSelectionChange, UnknownModesAndEmptyCurvesChangeNothing)
{
    // Must exist before the call whose message it is asked for.
    LogCapture log;
    Array curve = evenCurve(4);
    select(curve, {1});
    const Array before = curve;
    curve.changeSelection(9);
    EXPECT_TRUE(sameBytes(before, curve));
    EXPECT_TRUE(log.contains("UnoSpline::Array::changeSelection Missing case!"));
    Array empty;
    empty.changeSelection(kStepLeft);
    EXPECT_TRUE(sameBytes(Array{}, empty));
}

// ---------------------------------------------------------------------------------------------
// Similar points

TEST(CurveSelectionSimilar, ARunOfSelectedSegmentsFindsTheSameShapeElsewhere)
{
    // a repeating shape every 3 points: rise, hold, fall
    Array curve;
    const float shape[] = {0.2f, 0.8f, 0.8f};
    for (int i = 0; i < 12; ++i)
        curve.points[i].XY = {static_cast<float>(i) / 11.0f, shape[i % 3]};
    curve.numPoints = 12;
    curve.sanitize();
    // Points 3 to 5 have the Y values 0.2, 0.8, 0.8. The marks set below on points 3 and 4 join
    // them into one run of two segments; point 5 ends the run and so carries no mark. The same
    // shape starts at 0 and 6.
    select(curve, {3, 4, 5});
    curve.points[3].flags |= kFlagSegmentSelected;
    curve.points[4].flags |= kFlagSegmentSelected;
    curve.changeSelection(kSelectSimilar);
    // windows never include the last point: the run at 9..11 is not found
    EXPECT_EQ(selection(curve), (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(CurveSelectionSimilar, LonePointsSelectPointsWithSimilarHandles)
{
    LogCapture log;
    Array curve = evenCurve(7);
    curve.points[4].IV = {0.9f, 0.1f}; // a point with a different in-handle
    // No segment mark is set, so point 2 counts as a lone point and its handles are compared
    // instead of a run's shape.
    select(curve, {2});
    curve.changeSelection(kSelectSimilar);
    // the valleys share point 2's handles and segment directions, except point 4's in-handle;
    // the ends have only one handle to compare; the peaks' segments run the other way
    EXPECT_EQ(selection(curve), (std::set<int>{0, 2, 6}));
    EXPECT_TRUE(log.contains("SELECTING"));
}

// Index 99 is beyond the five points, and {2} names a single point, which has no segment to
// compare. Negative and too large indexes must be skipped before they are used to reach a slot.
TEST(CurveSelectionSimilar, PatternSearchIgnoresUnknownIndexes)
{
    Array curve = evenCurve(5);
    const Array before = curve;
    curve.selectSimilarPattern({1, 99});
    curve.selectSimilarPattern({2});
    curve.selectSimilarHandles({-4, 300});
    EXPECT_TRUE(sameBytes(before, curve));
}

// ---------------------------------------------------------------------------------------------
// Value of the selection

TEST(CurveSelectionValue, ValueOfTheSelectionAtX)
{
    Array curve = makeCurve({{0, 0}, {0.25f, 1}, {0.5f, 0.5f}, {0.5f, 0.7f}, {1, 0.2f}});
    // The -1 is a marker that the calls don't produce here: with nothing selected the call
    // succeeds and overwrites it with 0, whereas the refused calls further down must leave it in
    // place.
    float value = -1.0f;
    EXPECT_TRUE(curve.selectedValueAt(&value, 0.3f)); // nothing selected
    EXPECT_EQ(value, 0.0f);

    select(curve, {1, 2, 3});
    value = -1.0f;
    EXPECT_TRUE(curve.selectedValueAt(&value, 0.5f));
    EXPECT_FLOAT_EQ(value, 0.7f); // the last selected point at that X
    EXPECT_TRUE(curve.selectedValueAt(&value, 0.4f));
    EXPECT_FLOAT_EQ(value, curve.valueAt(true, 0.4f));
    value = -1.0f;
    EXPECT_FALSE(curve.selectedValueAt(&value, 0.1f)); // segment 0..1 is not selected
    EXPECT_FALSE(curve.selectedValueAt(&value, 0.75f));
    EXPECT_FALSE(curve.selectedValueAt(&value, 1.5f));
    EXPECT_EQ(value, -1.0f);
    // The output pointer may be null when the caller just wants to know whether X lies in the
    // selection.
    EXPECT_TRUE(curve.selectedValueAt(nullptr, 0.4f));
}

// ---------------------------------------------------------------------------------------------
// Spans

TEST(CurveSelectionSpans, ALonePointFormsNoSpan)
{
    // The result is a flat list of first and last indexes, here the pair 1, 3. Point 6 has no
    // selected neighbour and adds nothing. The call also sets the segment marks: points 1 and 2
    // start a segment inside the span, point 3 ends it and stays unmarked.
    Array curve = evenCurve(10);
    select(curve, {1, 2, 3, 6});
    std::vector<int32_t> spans;
    EXPECT_FALSE(curve.collectSelectedSpans(spans));
    EXPECT_EQ(spans, (std::vector<int32_t>{1, 3}));
    EXPECT_NE(curve.points[1].flags & kFlagSegmentSelected, 0);
    EXPECT_NE(curve.points[2].flags & kFlagSegmentSelected, 0);
    EXPECT_EQ(curve.points[3].flags & kFlagSegmentSelected, 0);
    EXPECT_EQ(curve.points[6].flags & kFlagSegmentSelected, 0);
}

// When no span is found, or one span covers everything, the call returns true and gives the whole
// curve as 0, 4. The set {4} takes this path because a lone point forms no span.
TEST(CurveSelectionSpans, NothingOrEverythingIsTheWholeCurve)
{
    for (const std::set<int>& chosen : {std::set<int>{}, std::set<int>{4}, std::set<int>{0, 1, 2, 3, 4}})
    {
        Array curve = evenCurve(5);
        for (int i : chosen)
            curve.points[i].flags |= kFlagSelected;
        std::vector<int32_t> spans;
        EXPECT_TRUE(curve.collectSelectedSpans(spans));
        EXPECT_EQ(spans, (std::vector<int32_t>{0, 4}));
    }
}

// Runs that touch the first or last point are closed there: 0 to 2 and 5 to 7 give two pairs. The
// result is false because points 3 and 4 lie outside.
TEST(CurveSelectionSpans, SpansAtTheEndsOfTheCurveCount)
{
    Array curve = evenCurve(8);
    select(curve, {0, 1, 2, 5, 6, 7});
    std::vector<int32_t> spans;
    EXPECT_FALSE(curve.collectSelectedSpans(spans));
    EXPECT_EQ(spans, (std::vector<int32_t>{0, 2, 5, 7}));
}

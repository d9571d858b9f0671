/*
 * Exercises the curve record UnoSpline::Array through its stored bytes, its fields and its editing
 * calls. A typical test builds a small curve with makeCurve or by writing slots directly, runs one
 * operation, and compares positions, flags, indices or raw bytes with hand-worked results. The
 * operations that edit points may leave flags or indices stale, and sanitize is the step that
 * restores them, so expectConsistent is applied after a repair or after a range operation that has
 * to end in the same state. Where a message matters, a LogCapture is created before the call that
 * logs it.
 */
#include "Curves/CurveTestHelpers.h"
#include "Curves/UnoSpline_Array.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace UnoSpline;
using CurveTest::bits;
using CurveTest::makeCurve;
using CurveTest::sameBytes;

namespace
{

constexpr float kArrayNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kArrayInf = std::numeric_limits<float>::infinity();

// Walks pointCount() rather than the raw numPoints field, so a count outside the slots cannot take
// the loop past the array.
std::vector<Vec2> positions(const Array& curve)
{
    std::vector<Vec2> out;
    for (int i = 0; i < curve.pointCount(); ++i)
        out.push_back(curve.points[i].XY);
    return out;
}

// Compares order as well as values. The fatal size check protects got[i] below, but it leaves just
// this helper: the calling test goes on to its next statement.
void expectPositions(const Array& curve, std::initializer_list<Vec2> expected)
{
    const std::vector<Vec2> got = positions(curve);
    ASSERT_EQ(got.size(), expected.size());
    size_t i = 0;
    for (const Vec2 e : expected)
    {
        EXPECT_FLOAT_EQ(got[i].x, e.x) << "point " << i;
        EXPECT_FLOAT_EQ(got[i].y, e.y) << "point " << i;
        ++i;
    }
}

// States the invariants of a repaired curve: at least two points, indices equal to positions, the
// first flag on position 0 and nowhere else, the last flag on position n - 1 and nowhere else, and
// X never falling. Interior flags such as selection or loop marks are not judged.
void expectConsistent(const Array& curve)
{
    const int n = curve.pointCount();
    // Must be fatal, because the last check reads points[n - 1], which for an empty curve would be
    // index -1.
    ASSERT_GE(n, 2);
    for (int i = 0; i < n; ++i)
    {
        const Point& p = curve.points[i];
        EXPECT_EQ(p.index, i);
        // Comparing two booleans catches both a missing flag at the end and a stray one in the
        // middle.
        EXPECT_EQ((p.flags & kFlagFirst) != 0, i == 0) << "point " << i;
        EXPECT_EQ((p.flags & kFlagLast) != 0, i == n - 1) << "point " << i;
        if (i > 0)
        {
            // Equal X is allowed, since two points at one X form a vertical step. A NaN on either
            // side makes the comparison false and fails here too.
            EXPECT_LE(curve.points[i - 1].XY.x, p.XY.x);
        }
    }
    // Compared by bit pattern, so a value that is merely close to one third is not accepted.
    EXPECT_EQ(bits(curve.points[n - 1].OV.x), bits(kOneThird));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The record as a stored format

TEST(CurveArrayRecord, DefaultRecordHasTheStoredLayout)
{
    // Pins byte offsets and default values. Moving, resizing or reordering a field breaks this
    // test even if the code using the field still works, because records already stored would then
    // be read wrongly.
    const Array curve;
    unsigned char bytes[sizeof(Array)];
    std::memcpy(bytes, &curve, sizeof bytes);
    const unsigned char tag[8] = {0x41, 0x3A, 0x3A, 0x55, 0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(bytes, tag, 8), 0);
    // Reads through memcpy, which avoids aliasing and alignment trouble when viewing a byte buffer
    // as integers.
    const auto u32 = [&](size_t offset)
    {
        uint32_t v;
        std::memcpy(&v, bytes + offset, 4);
        return v;
    };
    // The expected value matches the layout: the last field checked sits at offset 9324 and takes
    // 4 bytes, which ends at 9328.
    EXPECT_EQ(u32(8), 9328u);
    EXPECT_EQ(u32(16), 36u);
    EXPECT_EQ(u32(24), 0u);   // curveID
    EXPECT_EQ(u32(28), 0u);   // numPoints
    EXPECT_EQ(u32(32), 256u); // capacity
    EXPECT_EQ(u32(9284), 4u); // morphType
    EXPECT_EQ(u32(9320), 0u);
    EXPECT_EQ(u32(9324), 0xFFFFFFFFu); // regionLast -1
    // 9252 is the first byte after the slots: 36 + 36 * 256 = 9252.
    for (size_t off : {9252u, 9288u, 9292u, 9296u, 9300u, 9304u, 9308u, 9312u, 9316u})
        EXPECT_EQ(u32(off), 0u) << "offset " << off;
    for (int slot = 0; slot < Array::kNumSlots; ++slot)
    {
        // Slots are 36 bytes each and start at byte 36, so slot 0 is at 36 and slot 255 at 9216.
        // Unused slots are checked as well, since they are part of the stored bytes.
        const size_t p = 36 + 36 * static_cast<size_t>(slot);
        EXPECT_EQ(u32(p), 0u);
        EXPECT_EQ(u32(p + 4), 0u);
        // The two patterns are the floats nearest 2/3 (0x3F2AAAAB) and 1/3 (0x3EAAAAAB), so a
        // fresh slot already holds usable handles and is not all zeros.
        EXPECT_EQ(u32(p + 8), 0x3F2AAAABu);
        EXPECT_EQ(u32(p + 12), 0x3F2AAAABu);
        EXPECT_EQ(u32(p + 16), 0x3EAAAAABu);
        EXPECT_EQ(u32(p + 20), 0x3EAAAAABu);
        EXPECT_EQ(u32(p + 24), 0u);
        EXPECT_EQ(u32(p + 28), 0u);
        EXPECT_EQ(u32(p + 32), 0u); // flags and index
    }
}

TEST(CurveArrayRecord, DefaultRecordsCompareEqualAndHoldNoPoints)
{
    const Array a;
    const Array b;
    EXPECT_FALSE(Array::isDifferent(a, b));
    EXPECT_EQ(a.pointCount(), 0);
    EXPECT_TRUE(sameBytes(a, b));
}

TEST(CurveArrayRecord, SanitizeOfAnEmptyRecordGivesTheFallingLine)
{
    LogCapture log;
    Array curve;
    curve.sanitize();
    expectPositions(curve, {{0, 1}, {1, 0}});
    // Compares the whole flags value, so a generated end point must carry its end flag and nothing
    // else.
    EXPECT_EQ(curve.points[0].flags, kFlagFirst);
    EXPECT_EQ(curve.points[1].flags, kFlagLast);
    EXPECT_EQ(bits(curve.points[1].OV.x), 0x3EAAAAABu);
    EXPECT_EQ(bits(curve.points[1].OV.y), 0x3EAAAAABu);
    EXPECT_TRUE(log.contains("less than 2 points..."));
}

TEST(CurveArrayRecord, IsDifferentComparesTheCurveNotTheEditorState)
{
    // One row per field: change edits a copy of the base curve and different says whether
    // isDifferent must notice. The lambdas capture nothing, which lets them convert to plain
    // function pointers.
    struct Case
    {
        const char* what;
        void (*change)(Array&);
        bool different;
    };
    // The rows share one base, so each result depends on a single edit. The morph type row works
    // because 1 differs from the default of 4, and the NaN row requires that a NaN against an
    // ordinary number counts as a difference.
    const Case cases[] = {
        {"selection flags", [](Array& c) { c.points[0].flags |= kFlagSelected; }, false},
        {"index", [](Array& c) { c.points[1].index = 7; }, false},
        {"name", [](Array& c) { c.name[0] = 'x'; }, false},
        {"region", [](Array& c) { c.regionFirst = 1; }, false},
        {"mode bits", [](Array& c) { c.modeBits = kModeWrapEnd; }, false},
        {"loop X without loop region", [](Array& c) { c.loopEndX = 0.5f; }, false},
        {"ease in", [](Array& c) { c.morphEaseIn = 0.25f; }, true},
        {"ease out", [](Array& c) { c.morphEaseOut = 0.25f; }, true},
        {"morph type", [](Array& c) { c.morphType = 1; }, true},
        {"point count", [](Array& c) { c.numPoints = 1; }, true},
        {"Y", [](Array& c) { c.points[1].XY.y = 0.5f; }, true},
        {"morph vector", [](Array& c) { c.points[0].MV.x = 0.1f; }, true},
        {"NaN handle", [](Array& c) { c.points[0].OV.x = kArrayNaN; }, true},
    };
    const Array base = makeCurve({{0, 1}, {1, 0}});
    for (const Case& c : cases)
    {
        Array changed = base;
        c.change(changed);
        EXPECT_EQ(Array::isDifferent(base, changed), c.different) << c.what;
    }
}

TEST(CurveArrayRecord, LoopXValuesCountOnlyWhenTheFirstRecordHasTheLoopRegion)
{
    Array a = makeCurve({{0, 1}, {1, 0}});
    // The copy is taken before the loop region bit is set on a, so later the two records differ in
    // modeBits as well. That difference alone is not reported; the bit just decides whether the
    // loop X values are looked at.
    Array b = a;
    b.loopStartX = 0.5f;
    EXPECT_FALSE(Array::isDifferent(a, b));
    a.modeBits = kModeLoopRegion;
    EXPECT_TRUE(Array::isDifferent(a, b));
    // The comparison is not symmetric: the mode bits of the first argument decide. Callers have to
    // pass the record whose loop setting counts as the first one.
    EXPECT_FALSE(Array::isDifferent(b, a)); // b has no loop region bit
}

// ---------------------------------------------------------------------------------------------
// Insertion and removal

TEST(CurveArrayInsert, APointAtAnExistingXGoesBehindIt)
{
    Array curve = makeCurve({{0, 0}, {0.5f, 0.2f}, {1, 1}});
    Point p;
    p.XY = {0.5f, 0.9f};
    // Position -1 asks for insertion in X order, and the return value is the position taken. With
    // an equal X at position 1 the new point lands at 2, so repeated insertion at one X keeps the
    // order of the calls.
    EXPECT_EQ(curve.insertPoint(p, -1), 2);
    expectPositions(curve, {{0, 0}, {0.5f, 0.2f}, {0.5f, 0.9f}, {1, 1}});
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(curve.points[i].index, i);
}

TEST(CurveArrayInsert, InXOrderTheFirstPointKeepsItsOwnFlagsUntilRepair)
{
    Array curve = makeCurve({{0.5f, 0.5f}});
    Point p;
    p.XY = {0.2f, 0.1f};
    EXPECT_EQ(curve.insertPoint(p, -1), 0);
    expectPositions(curve, {{0.2f, 0.1f}, {0.5f, 0.5f}});
    // Inserting in front of an existing point does not hand over the first flag, so code that
    // relies on the end flags has to run sanitize first.
    EXPECT_EQ(curve.points[0].flags & kFlagFirst, 0);
    curve.sanitize();
    EXPECT_NE(curve.points[0].flags & kFlagFirst, 0);
}

TEST(CurveArrayInsert, EmptyCurveAndAppendSetTheEndFlags)
{
    Array curve;
    Point p;
    p.XY = {0.3f, 0.3f};
    EXPECT_EQ(curve.insertPoint(p, -1), 0);
    // A single point is marked as first but not as last; the last flag appears when a second point
    // is appended.
    EXPECT_EQ(curve.points[0].flags, kFlagFirst);
    p.XY = {0.7f, 0.1f};
    EXPECT_EQ(curve.insertPoint(p, -1), 1);
    EXPECT_EQ(curve.points[0].flags, kFlagFirst);
    EXPECT_EQ(curve.points[1].flags, kFlagLast);
}

TEST(CurveArrayInsert, PositionalInsertionStoresThePointUnchanged)
{
    Array curve = makeCurve({{0, 0}, {0.5f, 0.5f}, {1, 1}});
    Point p;
    p.XY = {0.9f, 0.7f}; // out of X order: the caller's business
    p.flags = kFlagSelected | kFlagMorphVector;
    // A position inside the curve means "behind this point", so 0 gives 1. X order is not enforced
    // and the flags stay as given, but indices are renumbered.
    EXPECT_EQ(curve.insertPoint(p, 0), 1);
    expectPositions(curve, {{0, 0}, {0.9f, 0.7f}, {0.5f, 0.5f}, {1, 1}});
    EXPECT_EQ(curve.points[1].flags, kFlagSelected | kFlagMorphVector);
    EXPECT_EQ(curve.points[1].index, 1);
    EXPECT_EQ(curve.points[3].index, 3);
}

TEST(CurveArrayInsert, AfterTheLastPointInsertsInXOrder)
{
    Array curve = makeCurve({{0, 0}, {0.5f, 0.5f}, {1, 1}});
    Point p;
    p.XY = {0.25f, 0.7f};
    // Position 2 is the last point, and nothing is placed behind it blindly: the call falls back
    // to X order, where 0.25 belongs between 0 and 0.5, at position 1.
    EXPECT_EQ(curve.insertPoint(p, 2), 1);
    EXPECT_FLOAT_EQ(curve.points[1].XY.x, 0.25f);
}

TEST(CurveArrayInsert, The256thPointIsRefusedAndNothingChanges)
{
    Array curve;
    Point p;
    for (int i = 0; i < Array::kMaxPoints; ++i)
    {
        // X rises with i, so each insertion is an append and returns i. A different return value
        // would show the refusal coming too early.
        p.XY = {static_cast<float>(i) / 255.0f, 0.5f};
        ASSERT_EQ(curve.insertPoint(p, -1), i);
    }
    const Array before = curve;
    p.XY = {0.5f, 0.1f};
    // Both ways of inserting must refuse a full curve with -1, and the byte comparison shows that
    // no slot was shifted before the refusal.
    EXPECT_EQ(curve.insertPoint(p, -1), -1);
    EXPECT_EQ(curve.insertPoint(p, 3), -1);
    EXPECT_TRUE(sameBytes(before, curve));
}

TEST(CurveArrayInsert, RemovePointShiftsDownAndIgnoresInvalidPositions)
{
    Array curve = makeCurve({{0, 0}, {0.5f, 0.5f}, {1, 1}});
    const Array before = curve;
    // 3 equals the point count, the first position past the end; -1 and 1000 cover the other side
    // and a far overshoot.
    for (int bad : {-1, 3, 1000})
    {
        curve.removePoint(bad);
        EXPECT_TRUE(sameBytes(before, curve)) << bad;
    }
    curve.removePoint(1);
    expectPositions(curve, {{0, 0}, {1, 1}});
    EXPECT_EQ(curve.points[1].index, 2); // removal does not renumber
    // Nothing stops removal below two points, the minimum that sanitize restores.
    curve.removePoint(1);
    EXPECT_EQ(curve.pointCount(), 1);
}

// ---------------------------------------------------------------------------------------------
// Neighbours

TEST(CurveArrayNeighbours, NearestPointsInX)
{
    const Array two = makeCurve({{0, 0}, {1, 1}});
    // An end point has no neighbour on its outer side and is returned as its own neighbour.
    // Callers can index with the result, but must compare it with the input to detect the end.
    EXPECT_EQ(two.findLeftNeighbour(0), 0);
    EXPECT_EQ(two.findRightNeighbour(1), 1);

    // positions:               0       1             2             3             4           5
    const Array curve = makeCurve({{0, 0}, {0.2f, 0.1f}, {0.5f, 0.2f}, {0.5f, 0.8f}, {0.7f, 1}, {1, 0}});
    struct Case
    {
        int position, left, right;
    };
    const Case cases[] = {
        {2, 1, 3}, // the later point at the same X is the right neighbour
        {3, 2, 4}, // the earlier point at the same X is the left neighbour
        {1, 0, 2}, {4, 3, 5}, {0, 0, 1}, {5, 4, 5},
    };
    // Neighbours are checked in pairs, so two points sharing an X must name each other: 2 has 3 on
    // its right and 3 has 2 on its left.
    for (const Case& c : cases)
    {
        EXPECT_EQ(curve.findLeftNeighbour(c.position), c.left) << c.position;
        EXPECT_EQ(curve.findRightNeighbour(c.position), c.right) << c.position;
    }
}

// ---------------------------------------------------------------------------------------------
// Repair

TEST(CurveArraySanitize, DropsLeadingAndTrailingDuplicates)
{
    // At each end the inner point of the pair survives: of the two at X 0 the later one, (0, 0.5),
    // and of the two at X 1 the earlier one, (1, 0).
    Array curve = makeCurve({{0, 0}, {0, 0.5f}, {0.5f, 1}, {1, 0}, {1, 0.5f}});
    curve.sanitize();
    expectPositions(curve, {{0, 0.5f}, {0.5f, 1}, {1, 0}});
    expectConsistent(curve);
}

TEST(CurveArraySanitize, RemovesPointsWithBadValuesButNotForABadMorphVector)
{
    LogCapture log;
    Array curve = makeCurve({{0, 0}, {0.25f, 0.5f}, {0.5f, 0.5f}, {0.75f, 0.2f}, {1, 1}});
    // The morph vector is no reason for removal and is not repaired either, so code reading MV
    // after sanitize can still meet a NaN.
    curve.points[1].MV = {kArrayNaN, kArrayNaN};
    curve.points[2].OV.y = kArrayInf;
    curve.points[3].XY.y = kArrayNaN;
    curve.sanitize();
    expectPositions(curve, {{0, 0}, {0.25f, 0.5f}, {1, 1}});
    EXPECT_TRUE(std::isnan(curve.points[1].MV.x));
    // Both messages give the starting positions. That fits removal from the back; going forwards,
    // dropping point 2 would shift the other bad point from 3 down to 2.
    EXPECT_TRUE(log.contains("removing a bad point 3"));
    EXPECT_TRUE(log.contains("removing a bad point 2"));
    expectConsistent(curve);
}

TEST(CurveArraySanitize, AllBadPointsLeaveTheDefaultLine)
{
    // Each point is bad in a different field: X, Y and the in handle. With none left, the result
    // is the same line an empty record gets.
    Array curve = makeCurve({{kArrayNaN, 0}, {0.5f, kArrayInf}, {1, 0}});
    curve.points[2].IV.x = -kArrayInf;
    curve.sanitize();
    expectPositions(curve, {{0, 1}, {1, 0}});
    expectConsistent(curve);
}

TEST(CurveArraySanitize, ThreePointsAtOneXLoseTheMiddleOne)
{
    // Two points at one X are enough for a jump from 0.1 to 0.9, so the outer two stay and the one
    // between them has no effect on the shape.
    Array curve = makeCurve({{0, 0}, {0.5f, 0.1f}, {0.5f, 0.5f}, {0.5f, 0.9f}, {1, 1}});
    curve.sanitize();
    expectPositions(curve, {{0, 0}, {0.5f, 0.1f}, {0.5f, 0.9f}, {1, 1}});
}

TEST(CurveArraySanitize, CoincidingPointsMergeKeepingTheLaterOutHandle)
{
    Array curve = makeCurve({{0, 0}, {0.5f, 0.5f}, {0.5f, 0.5f}, {1, 1}});
    // The merged point arrives with one handle and leaves with the other. Keeping the later out
    // handle preserves the segment that follows; dropping the later point whole would lose it.
    curve.points[2].OV = {0.1f, 0.9f};
    curve.sanitize();
    expectPositions(curve, {{0, 0}, {0.5f, 0.5f}, {1, 1}});
    EXPECT_FLOAT_EQ(curve.points[1].OV.y, 0.9f);
}

TEST(CurveArraySanitize, VerticalEndsLeftByBadPointsAreCutOff)
{
    // the NaN points hide the duplicate ends from the first two steps
    Array curve = makeCurve({{0, 0}, {kArrayNaN, 0}, {0, 0.5f}, {1, 0}, {kArrayNaN, 0}, {1, 0.5f}});
    // Once the NaN points are gone the X values read 0, 0, 1, 1, so both end segments are
    // vertical. Cutting them keeps the inner points (0, 0.5) and (1, 0).
    curve.sanitize();
    expectPositions(curve, {{0, 0.5f}, {1, 0}});
    expectConsistent(curve);
}

TEST(CurveArraySanitize, UnorderedPointsComeBackInXOrder)
{
    Array curve = makeCurve({{0, 0}, {0.8f, 0.3f}, {0.4f, 0.6f}, {1, 1}});
    curve.sanitize();
    expectPositions(curve, {{0, 0}, {0.4f, 0.6f}, {0.8f, 0.3f}, {1, 1}});
    expectConsistent(curve);
}

TEST(CurveArraySanitize, WrapBitsCloseTheCurve)
{
    // The first Y is 0.2 and the last 0.7. Wrapping the start adds a point at the first X with the
    // last Y, (0.1, 0.7); wrapping the end adds one at the last X with the first Y, (1, 0.2).
    // These vertical ends must survive, although duplicate ends are otherwise dropped.
    Array start = makeCurve({{0.1f, 0.2f}, {0.5f, 0.5f}, {1, 0.7f}});
    start.modeBits = kModeWrapStart;
    start.sanitize();
    expectPositions(start, {{0.1f, 0.7f}, {0.1f, 0.2f}, {0.5f, 0.5f}, {1, 0.7f}});
    expectConsistent(start);

    Array end = makeCurve({{0.1f, 0.2f}, {0.5f, 0.5f}, {1, 0.7f}});
    end.modeBits = kModeWrapEnd;
    end.sanitize();
    expectPositions(end, {{0.1f, 0.2f}, {0.5f, 0.5f}, {1, 0.7f}, {1, 0.2f}});
    expectConsistent(end);
}

TEST(CurveArraySanitize, LoopRegionEndsAtLevelZeroAtXOneOrLater)
{
    Array curve = makeCurve({{0, 0}, {0.3f, 1}, {0.6f, 0.4f}});
    curve.modeBits = kModeLoopRegion;
    // The flags are set on the old last point to show that the closing point added behind it does
    // not inherit them.
    curve.points[2].flags |= kFlagLoopEnd | kFlagSelected;
    curve.loopStartX = -3.0f;
    curve.loopEndX = 7.0f;
    curve.sanitize();
    expectPositions(curve, {{0, 0}, {0.3f, 1}, {0.6f, 0.4f}, {1, 0}});
    EXPECT_EQ(curve.points[3].flags & (kFlagLoopEnd | kFlagSelected), 0);
    EXPECT_NE(curve.points[2].flags & kFlagLoopEnd, 0);
    EXPECT_FLOAT_EQ(curve.loopStartX, 0.0f);
    // 7 is limited to the last X after the closing point exists, giving 1 and not 0.6. The loop
    // end flag on the point at 0.6 does not set this value here.
    EXPECT_FLOAT_EQ(curve.loopEndX, 1.0f);
    expectConsistent(curve);
}

TEST(CurveArraySanitize, NaNLoopXValuesAreRepaired)
{
    Array curve = makeCurve({{0, 0}, {0.5f, 1}, {2, 0}});
    curve.modeBits = kModeLoopRegion;
    // Comparisons with NaN are false, so a plain range check would let these values through; they
    // need a test of their own.
    curve.loopStartX = kArrayNaN;
    curve.loopEndX = kArrayNaN;
    curve.sanitize();
    EXPECT_FALSE(std::isnan(curve.loopStartX));
    EXPECT_FALSE(std::isnan(curve.loopEndX));
    EXPECT_LE(curve.loopStartX, 2.0f);
}

TEST(CurveArraySanitize, HandleXOutsideZeroToOneIsClamped)
{
    LogCapture log;
    Array curve = makeCurve({{0, 0}, {0.5f, 1}, {1, 0}});
    curve.points[0].OV = {-4.0f, 3.0f};
    curve.points[1].IV = {9.0f, -2.0f};
    curve.sanitize();
    EXPECT_EQ(curve.points[0].OV.x, 0.0f);
    EXPECT_EQ(curve.points[1].IV.x, 1.0f);
    EXPECT_EQ(curve.points[0].OV.y, 3.0f); // Y overshoot is a shape, kept
    EXPECT_EQ(curve.points[1].IV.y, -2.0f);
    EXPECT_TRUE(log.contains("clamping the handles of point 0"));
    // Sweeps X from 0 to 1 in steps of 0.01, both ends included, to show that the clamped handles
    // give a finite value across the curve.
    for (int k = 0; k <= 100; ++k)
        EXPECT_TRUE(std::isfinite(curve.valueAt(true, static_cast<float>(k) / 100.0f)));
}

// A record whose count runs past its slots must never make an operation leave the block.
TEST(CurveArrayUntrusted, CountsBeyondTheSlotsStayInsideTheRecord)
{
    // The guard lies directly behind the record, so a write running past the end changes its 0xAB
    // bytes. It spans 256 bytes, about seven slots of 36.
    struct Guarded
    {
        Array curve;
        unsigned char guard[256];
    };
    // 257 is one past the slots, 0x7FFFFFFF would overflow if anything added to it, and negative
    // counts must read as zero points.
    for (int32_t claimed : {257, 1000, 0x7FFFFFFF, -1, -100000})
    {
        Guarded g;
        std::memset(g.guard, 0xAB, sizeof g.guard);
        g.curve.numPoints = claimed;
        for (int i = 0; i < Array::kNumSlots; ++i)
            g.curve.points[i].XY = {static_cast<float>(i) / 256.0f, 0.5f};
        g.curve.regionFirst = 1000;
        g.curve.regionLast = 5000;
        // The copy carries the same bad count, so isDifferent and replacePointsInRange meet it in
        // their argument as well.
        Array other = g.curve;
        EXPECT_EQ(g.curve.pointCount(), claimed < 0 ? 0 : 256);
        // Return values are ignored from here on; what counts is that the guard stays intact.
        g.curve.valueAt(true, 0.5f);
        g.curve.findLeftNeighbour(300);
        g.curve.findRightNeighbour(300);
        Array::isDifferent(g.curve, other);
        Point p;
        g.curve.insertPoint(p, 400);
        g.curve.splitAtX(0.3f);
        g.curve.setLoopStartPoint(300);
        g.curve.setLoopEndPoint(-2);
        g.curve.validateLoopPoints();
        g.curve.setLoopStartX(0.5f);
        g.curve.setLoopEndX(0.5f);
        g.curve.sanitize();
        EXPECT_GE(g.curve.numPoints, 2);
        EXPECT_LE(g.curve.numPoints, Array::kNumSlots);
        // sanitize has just repaired the count, so the bad one is put back. Without this,
        // cropToRange would run on a valid record and the case would prove nothing; the same holds
        // before the replacement.
        g.curve.numPoints = claimed;
        g.curve.cropToRange(0.1f, 0.9f);
        g.curve.numPoints = claimed;
        g.curve.replacePointsInRange(other, true);
        for (unsigned char b : g.guard)
            ASSERT_EQ(b, 0xAB) << "claimed " << claimed;
    }
}

TEST(CurveArraySanitize, ACountAboveTheSlotsIsClampedAndLogged)
{
    LogCapture log;
    Array curve;
    for (int i = 0; i < Array::kNumSlots; ++i)
        curve.points[i].XY = {static_cast<float>(i) / 255.0f, 0.5f};
    curve.numPoints = 5000;
    curve.sanitize();
    EXPECT_EQ(curve.numPoints, 256);
    EXPECT_TRUE(log.contains("numPoints 5000 out of range"));
    expectConsistent(curve);
}

// ---------------------------------------------------------------------------------------------
// Crop, clear, replace

TEST(CurveArrayRange, CropOfTheFallingLine)
{
    Array curve;
    // A new record has no points; sanitize supplies the line y = 1 - x, which is why the crop
    // gives 0.75 at X 0.25 and 0.25 at X 0.75.
    curve.sanitize();
    curve.cropToRange(0.25f, 0.75f);
    expectPositions(curve, {{0.25f, 0.75f}, {0.75f, 0.25f}});
    expectConsistent(curve);
}

TEST(CurveArrayRange, ClearRangeKeepsOnePointAtEachLimit)
{
    Array curve = makeCurve({{0, 0}, {0.2f, 0.5f}, {0.4f, 0.1f}, {0.4f, 0.3f}, {0.6f, 0.9f}, {1, 1}});
    curve.clearRange(0.2f, 0.5f);
    // 0.2 exists; 0.5 is split into the segment 0.4..0.6; everything between goes
    ASSERT_EQ(curve.pointCount(), 5);
    EXPECT_FLOAT_EQ(curve.points[1].XY.x, 0.2f);
    EXPECT_FLOAT_EQ(curve.points[2].XY.x, 0.5f);
    EXPECT_FLOAT_EQ(curve.points[3].XY.x, 0.6f);
    for (int i = 0; i < curve.pointCount(); ++i)
        EXPECT_EQ(curve.points[i].flags & kFlagRemove, 0);

    Array empty;
    // Clearing must not invent points at the limits when there is no curve to take their values
    // from.
    empty.clearRange(0.1f, 0.2f);
    EXPECT_EQ(empty.pointCount(), 0);
}

TEST(CurveArrayRange, ReplacingWithASourceRightOfTheCurveChangesNothing)
{
    Array curve = makeCurve({{0, 0}, {0.5f, 1}, {1, 0}});
    const Array before = curve;
    // The source begins at 1.5 while the curve ends at 1, so the ranges do not overlap. The empty
    // source below must be just as harmless, down to the byte.
    const Array source = makeCurve({{1.5f, 0}, {2, 1}});
    curve.replacePointsInRange(source, true);
    EXPECT_TRUE(sameBytes(before, curve));
    curve.replacePointsInRange(Array{}, true);
    EXPECT_TRUE(sameBytes(before, curve));
}

TEST(CurveArrayRange, ReplacedPointsEndSelectedAndTheBordersNot)
{
    struct Case
    {
        bool cutFirst;
        Vec2 borders[2]; // cut: the points made at the limits; else the neighbours outside
    };
    // The curve follows y = x and the source covers 0.3 to 0.7. Cutting first makes new points on
    // the old curve at those limits; without it, the nearest old points outside, 0.2 and 0.8, are
    // the borders.
    const Case cases[] = {{true, {{0.3f, 0.3f}, {0.7f, 0.7f}}}, {false, {{0.2f, 0.2f}, {0.8f, 0.8f}}}};
    // Matches Y as well as X, because after a cut the border (0.3, 0.3) and the source point (0.3,
    // 0.9) share an X. Returns -1 when nothing matches.
    const auto find = [](const Array& c, Vec2 xy)
    {
        for (int i = 0; i < c.pointCount(); ++i)
            if (std::fabs(c.points[i].XY.x - xy.x) < 1e-6f && std::fabs(c.points[i].XY.y - xy.y) < 1e-6f)
                return i;
        return -1;
    };
    for (const Case& c : cases)
    {
        Array curve = makeCurve({{0, 0}, {0.2f, 0.2f}, {0.5f, 0.5f}, {0.8f, 0.8f}, {1, 1}});
        // Everything starts selected, so the unselected borders show that the replacement clears
        // the old selection and does not merely add to it.
        CurveTest::select(curve, {0, 1, 2, 3, 4});
        const Array source = makeCurve({{0.3f, 0.9f}, {0.5f, 0.1f}, {0.7f, 0.9f}});
        curve.replacePointsInRange(source, c.cutFirst);
        expectConsistent(curve);
        EXPECT_EQ(find(curve, {0.5f, 0.5f}), -1) << "cut " << c.cutFirst;
        for (int k = 0; k < 3; ++k)
        {
            const int at = find(curve, source.points[k].XY);
            ASSERT_GE(at, 0) << "cut " << c.cutFirst << " source " << k;
            EXPECT_NE(curve.points[at].flags & kFlagSelected, 0) << "cut " << c.cutFirst << " source " << k;
        }
        for (const Vec2 border : c.borders)
        {
            const int at = find(curve, border);
            ASSERT_GE(at, 0) << "cut " << c.cutFirst << " border " << border.x;
            EXPECT_EQ(curve.points[at].flags & kFlagSelected, 0)
                << "cut " << c.cutFirst << " border " << border.x;
        }
        EXPECT_FLOAT_EQ(curve.points[0].XY.x, 0.0f);
        EXPECT_FLOAT_EQ(curve.points[curve.pointCount() - 1].XY.x, 1.0f);
    }
}

TEST(CurveArrayRange, ASourceReachingPastTheCurveIsCroppedToIt)
{
    Array curve = makeCurve({{0.2f, 0.5f}, {0.8f, 0.5f}});
    const Array source = makeCurve({{0, 0}, {0.5f, 1}, {1, 0}});
    curve.replacePointsInRange(source, true);
    expectConsistent(curve);
    EXPECT_FLOAT_EQ(curve.points[0].XY.x, 0.2f);
    EXPECT_FLOAT_EQ(curve.points[curve.pointCount() - 1].XY.x, 0.8f);
    // The source's peak at (0.5, 1) lies inside 0.2 to 0.8 and must come through the crop
    // unchanged.
    EXPECT_NEAR(curve.valueAt(true, 0.5f), 1.0f, 1e-6f);
}

TEST(CurveArrayRange, TooManyPointsAreDroppedWithTheAlert)
{
    LogCapture log;
    Array curve;
    Point p;
    for (int i = 0; i < 250; ++i)
    {
        p.XY = {static_cast<float>(i) / 249.0f, 0.5f};
        curve.insertPoint(p, -1);
    }
    curve.sanitize();
    Array source;
    for (int i = 0; i < 20; ++i)
    {
        // The source spans X 0.4 to 0.419, which covers curve points 100 to 104 (0.4 * 249 = 99.6,
        // 0.419 * 249 = 104.3). Losing those five leaves 245, and 245 + 20 = 265 exceeds the 256
        // slots.
        p.XY = {0.4f + static_cast<float>(i) * 0.001f, 0.9f};
        source.insertPoint(p, -1);
    }
    curve.replacePointsInRange(source, false);
    EXPECT_TRUE(log.contains("ALERT: Can't insert point because it's too many?"));
    EXPECT_LE(curve.pointCount(), 256);
}

// ---------------------------------------------------------------------------------------------
// Loop points

TEST(CurveArrayLoop, LoopStartRightOfTheLoopEndBecomesBoth)
{
    Array curve = makeCurve({{0, 0}, {0.25f, 1}, {0.5f, 0.5f}, {0.75f, 0.4f}, {1, 0}});
    curve.modeBits = kModeLoopRegion;
    curve.setLoopStartPoint(1);
    curve.setLoopEndPoint(2);
    EXPECT_FLOAT_EQ(curve.loopStartX, 0.25f);
    EXPECT_FLOAT_EQ(curve.loopEndX, 0.5f);
    // The new start at 0.75 lies past the loop end at 0.5. Point 3 takes both flags and the old
    // holders lose theirs, so the loop shrinks to one point and is never reversed.
    curve.setLoopStartPoint(3);
    EXPECT_EQ(curve.points[3].flags & (kFlagLoopStart | kFlagLoopEnd), kFlagLoopStart | kFlagLoopEnd);
    EXPECT_EQ(curve.points[2].flags & kFlagLoopEnd, 0);
    EXPECT_EQ(curve.points[1].flags & kFlagLoopStart, 0);
}

TEST(CurveArrayLoop, LoopEndLeftOfTheLoopStartBecomesBoth)
{
    LogCapture log;
    Array curve = makeCurve({{0, 0}, {0.25f, 1}, {0.5f, 0.5f}, {0.75f, 0.4f}, {1, 0}});
    // The loop region mode bit is not set here: loop flags can be placed on points without it.
    curve.setLoopStartPoint(3);
    curve.setLoopEndPoint(1);
    EXPECT_TRUE(log.contains("setLoopEndPoint 1"));
    EXPECT_EQ(curve.points[1].flags & (kFlagLoopStart | kFlagLoopEnd), kFlagLoopStart | kFlagLoopEnd);
    EXPECT_EQ(curve.points[3].flags & kFlagLoopStart, 0);
}

TEST(CurveArrayLoop, ValidationSwapsAReversedPair)
{
    Array curve = makeCurve({{0, 0}, {0.25f, 1}, {0.5f, 0.5f}, {1, 0}});
    curve.points[1].flags |= kFlagLoopEnd;
    curve.points[2].flags |= kFlagLoopStart;
    // The flags were written directly, bypassing the setters that keep them in order. Validation
    // exchanges the two roles and then takes loopStartX and loopEndX from the flagged points.
    curve.validateLoopPoints();
    EXPECT_NE(curve.points[1].flags & kFlagLoopStart, 0);
    EXPECT_NE(curve.points[2].flags & kFlagLoopEnd, 0);
    EXPECT_FLOAT_EQ(curve.loopStartX, 0.25f);
    EXPECT_FLOAT_EQ(curve.loopEndX, 0.5f);
}

TEST(CurveArrayLoop, ALoneStartPastTheLoopEndAlsoEndsTheLoop)
{
    Array curve = makeCurve({{0, 0}, {0.25f, 1}, {0.5f, 0.5f}, {1, 0}});
    curve.points[2].flags |= kFlagLoopStart;
    // No point lies at 0.3 and none carries the end flag, so the stored X is all there is to
    // compare with. The start at 0.5 is past it, and the end moves up to 0.5.
    curve.loopEndX = 0.3f;
    curve.validateLoopPoints();
    EXPECT_NE(curve.points[2].flags & kFlagLoopEnd, 0);
    EXPECT_FLOAT_EQ(curve.loopEndX, 0.5f);
}

TEST(CurveArrayLoop, SettingLoopXValuesMovesTheFlags)
{
    Array curve = makeCurve({{0, 0}, {0.25f, 1}, {0.5f, 0.5f}, {0.5f, 0.3f}, {1, 0}});
    curve.points[1].flags |= kFlagLoopEnd;
    // Both points at X 0.5 receive the start flag, while the end flag goes to the later one alone.
    curve.setLoopStartX(0.5f);
    // the loop end before the new start is moved to the last point at that X
    EXPECT_EQ(curve.points[1].flags & kFlagLoopEnd, 0);
    EXPECT_NE(curve.points[2].flags & kFlagLoopStart, 0);
    EXPECT_NE(curve.points[3].flags & kFlagLoopStart, 0);
    EXPECT_NE(curve.points[3].flags & kFlagLoopEnd, 0);
    EXPECT_FLOAT_EQ(curve.loopStartX, 0.5f);

    curve.setLoopEndX(0.25f);
    // a start past the new end is dropped and the first point at that X takes it
    EXPECT_EQ(curve.points[2].flags & kFlagLoopStart, 0);
    EXPECT_EQ(curve.points[3].flags & (kFlagLoopStart | kFlagLoopEnd), 0);
    EXPECT_EQ(curve.points[1].flags & (kFlagLoopStart | kFlagLoopEnd), kFlagLoopStart | kFlagLoopEnd);
    EXPECT_FLOAT_EQ(curve.loopEndX, 0.25f);
}

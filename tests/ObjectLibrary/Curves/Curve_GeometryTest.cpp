/*
 * Checks the geometry module that stores the curves, guides and curve positions and hands the
 * curves to the audio thread. A write enters through setParameterComplex, which checks its size
 * and repairs the record before it is published. The tests then read it back in two ways: stored
 * takes the parameter's bytes, audioCopy reads the versioned buffer as the audio thread does. A
 * change mark, taken with takeCurvesChanged, tells the reader that something new is there. The
 * last test runs a writer and a reader at once and looks for records mixed from two writes.
 */
#include "Curves/CurveTestHelpers.h"
#include "Curves/HB_UnorderedSpline_Geometry.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using CurveTest::makeCurve;
using CurveTest::sameBytes;
using UnoSpline::Array;
using UnoSpline::Point;
using UnoSpline::Vec2;
using Geometry = HB_UnorderedSpline_Geometry;

namespace
{

constexpr float kGeometryNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kGeometryInf = std::numeric_limits<float>::infinity();
constexpr float kThird = UnoSpline::kOneThird;
constexpr int32_t kCurves = 4;
constexpr int32_t kGuides = 2;
// The parameters are laid out as 0 for pre-listen, 1 to 4 for the curves, 5 and 6 for the guides
// and 7 for the positions.
constexpr int32_t kPositions = kCurves + kGuides + 1; // local index of "CrvPos"

// These three calls belong to the reading side, where an exception must not escape. Losing
// noexcept on one of them stops the build.
static_assert(noexcept(std::declval<Geometry&>().tryReadCurve(0, std::declval<Array&>())));
static_assert(noexcept(std::declval<const Geometry&>().getCurvePosition(0)));
static_assert(noexcept(std::declval<Geometry&>().takeCurvesChanged()));
// An atomic flag that used a lock could make the audio thread wait for another thread.
static_assert(std::atomic<bool>::is_always_lock_free);

// The envelope module's kind: every parameter takes the envelope defaults.
class EnvelopeGeometry : public Geometry
{
  public:
    EnvelopeGeometry()
        : Geometry(nullptr, "Env: Envelope Geometry", kCurves, kGuides, Geometry::DefaultShape::Envelope)
    {
    }
};

// Takes a parameter index, which must be a valid one because getParameterData gives null for
// others. Copying the raw bytes lets sameBytes compare the whole record.
Array stored(Geometry& g, int32_t index)
{
    Array out;
    std::memcpy(static_cast<void*>(&out), g.getParameterData(index), sizeof(out));
    return out;
}

// Takes a curve number from 0 to 3, one less than the parameter index that stored takes for the
// same curve. A failed read is reported as a test failure, and the record returned is then a
// default one.
Array audioCopy(Geometry& g, int32_t curve)
{
    Array out;
    EXPECT_TRUE(g.tryReadCurve(curve, out));
    return out;
}

// A sane record as the module stores it: the slots beyond the points are cleared to zero bytes.
Array withClearedSlots(Array a)
{
    // The record came by value, so clearing its slots leaves the caller's copy as it was. Tests
    // need this form before they compare a record of their own with the module's bytes.
    for (int i = a.numPoints; i < Array::kNumSlots; ++i)
        std::memset(static_cast<void*>(&a.points[i]), 0, sizeof(Point));
    return a;
}

void write(Geometry& g, int32_t index, const Array& record)
{
    // The size passed is always the right one. Tests of the size check therefore call
    // setParameterComplex themselves.
    g.setParameterComplex(index, &record, Geometry::kCurveBytes);
}

void expectPoint(const Point& p, Vec2 xy, Vec2 iv, Vec2 ov, uint16_t flags, int16_t index)
{
    EXPECT_FLOAT_EQ(p.XY.x, xy.x);
    EXPECT_FLOAT_EQ(p.XY.y, xy.y);
    EXPECT_FLOAT_EQ(p.IV.x, iv.x);
    EXPECT_FLOAT_EQ(p.IV.y, iv.y);
    EXPECT_FLOAT_EQ(p.OV.x, ov.x);
    EXPECT_FLOAT_EQ(p.OV.y, ov.y);
    EXPECT_EQ(p.flags, flags);
    EXPECT_EQ(p.index, index);
}

void expectFallingLine(const Array& a)
{
    // A failed ASSERT leaves only this helper, before points that may not exist are read. The
    // calling test goes on.
    ASSERT_EQ(a.numPoints, 2);
    expectPoint(a.points[0], {0.f, 1.f}, {kThird, kThird}, {kThird, kThird}, UnoSpline::kFlagFirst, 0);
    expectPoint(a.points[1], {1.f, 0.f}, {kThird, kThird}, {kThird, kThird}, UnoSpline::kFlagLast, 1);
    EXPECT_EQ(a.modeBits, 0u);
}

void expectTriangle(const Array& a)
{
    ASSERT_EQ(a.numPoints, 3);
    expectPoint(a.points[0], {0.f, 0.f}, {kThird, kThird}, {kThird, kThird}, UnoSpline::kFlagFirst, 0);
    expectPoint(a.points[1], {0.5f, 1.f}, {kThird, kThird}, {kThird, kThird}, 0, 1);
    expectPoint(a.points[2], {1.f, 0.f}, {kThird, kThird}, {kThird, kThird}, UnoSpline::kFlagLast, 2);
}

void expectHeaderAndEmptySlots(const Array& a)
{
    EXPECT_EQ(a.tag, Array::kTag);
    // 256 slots of 36 bytes make 9216, which leaves 112 bytes for the other fields of the record.
    EXPECT_EQ(a.byteSize, 9328u);
    EXPECT_EQ(a.pointSize, 36u);
    EXPECT_EQ(a.capacity, 256u);
    EXPECT_EQ(a.morphType, UnoSpline::kMorphPeaksAndValleys);
    EXPECT_EQ(a.regionFirst, 0);
    EXPECT_EQ(a.regionLast, -1);
    // the defaults are stored as a loaded record is: empty slots cleared to zero bytes
    Point empty;
    // The reference is zeroed by hand because a cleared slot is all zero bytes, whatever a default
    // Point holds.
    std::memset(static_cast<void*>(&empty), 0, sizeof(Point));
    for (int i = a.numPoints; i < Array::kNumSlots; ++i)
        ASSERT_EQ(std::memcmp(&a.points[i], &empty, sizeof(Point)), 0) << "slot " << i;
}

void expectGeometryPositions(const Geometry& g, const std::vector<Geometry::CurvePosition>& expected)
{
    for (int32_t i = 0; i < static_cast<int32_t>(expected.size()); ++i)
    {
        // Compared without tolerance, since valid positions are stored unchanged and not
        // recomputed.
        EXPECT_EQ(g.getCurvePosition(i).position, expected[static_cast<size_t>(i)].position) << "entry " << i;
        EXPECT_EQ(g.getCurvePosition(i).flags, expected[static_cast<size_t>(i)].flags) << "entry " << i;
    }
}

// Every point and every float the morphing reads is finite, X rises from 0 or above, Y in 0..1.
void expectRepaired(const Array& a)
{
    // The count is checked first because the loop below uses it to index the slots.
    ASSERT_GE(a.numPoints, 2);
    ASSERT_LE(a.numPoints, Array::kNumSlots);
    for (int i = 0; i < a.numPoints; ++i)
    {
        const Point& p = a.points[i];
        // The morph vector is checked even on points that don't have its flag set.
        for (const float v : {p.XY.x, p.XY.y, p.IV.x, p.IV.y, p.OV.x, p.OV.y, p.MV.x, p.MV.y})
            ASSERT_TRUE(std::isfinite(v)) << "point " << i;
        EXPECT_GE(p.XY.y, 0.f);
        EXPECT_LE(p.XY.y, 1.f);
        // Equal X values pass, as they form a vertical jump. Only a step back to the left fails,
        // and the first point is measured against 0.
        EXPECT_GE(p.XY.x, i == 0 ? 0.f : a.points[i - 1].XY.x) << "point " << i;
    }
    for (const float v : {a.morphEaseIn, a.morphEaseOut, a.loopStartX, a.loopEndX})
        EXPECT_TRUE(std::isfinite(v));
}

// --- a fresh module ---

TEST(CurveGeometry, FreshModuleHoldsTheDefaultCurves)
{
    Geometry g(nullptr, "Geo: Geometry", kCurves, kGuides);
    // The two extra parameters are the pre-listen curve and the positions table, so the total is 4
    // + 2 + 2 = 8.
    EXPECT_EQ(g.getNumParameters(), kCurves + kGuides + 2);
    EXPECT_EQ(g.getDataSize(), 0);
    EXPECT_EQ(g.getVoiceDataSize(), 0);
    EXPECT_EQ(g.getNumChannels(), 0);
    EXPECT_EQ(g.getNumModulationOutputs(), 0);
    // Filling in the defaults doesn't raise the change mark, so a first true answer comes from a
    // real write.
    EXPECT_FALSE(g.takeCurvesChanged());

    const Array preListen = stored(g, 0);
    expectFallingLine(preListen);
    expectHeaderAndEmptySlots(preListen);
    EXPECT_STREQ(preListen.name, "PreListen");

    // The first curve has the falling shape of the pre-listen curve and the guides, while the
    // other three are triangles. The loop therefore starts at 1.
    expectFallingLine(audioCopy(g, 0));
    for (int32_t c = 1; c < kCurves; ++c)
    {
        SCOPED_TRACE(c);
        const Array curve = audioCopy(g, c);
        expectTriangle(curve);
        expectHeaderAndEmptySlots(curve);
        // The buffer the audio thread reads and the parameter's own bytes must agree; parameter c
        // + 1 is curve c.
        EXPECT_TRUE(sameBytes(curve, stored(g, c + 1)));
    }
    for (int32_t k = 0; k < kGuides; ++k)
    {
        const Array guide = stored(g, kCurves + 1 + k);
        expectFallingLine(guide);
        EXPECT_EQ(std::string(guide.name), "Guide " + std::to_string(k + 1));
    }
    // Curves 0 and 1 are on, at 0 and 100. The other two are off and hold their own index as
    // position.
    expectGeometryPositions(g, {{0.f, 3u}, {100.f, 1u}, {2.f, 0u}, {3.f, 0u}});

    // each buffer's first write, the default, took slot 0 with version 2
    const HB_VersionedCopy<Array>* buffers[] = {&g.getPreListenBuffer(), &g.getCurveBuffer(0),
                                                &g.getCurveBuffer(3)};
    for (const HB_VersionedCopy<Array>* b : buffers)
    {
        EXPECT_EQ(b->currentSlot(), 0);
        EXPECT_EQ(b->versionOf(0), 2);
        EXPECT_EQ(b->versionOf(1), 1);
    }
}

TEST(CurveGeometry, EnvelopeDefaultsReplaceEveryCurve)
{
    EnvelopeGeometry g;
    // Runs over pre-listen, the curves and the guides, and stops short of the positions at index
    // 7, which hold no curve record.
    for (int32_t index = 0; index <= kCurves + kGuides; ++index)
    {
        SCOPED_TRACE(index);
        const Array a = stored(g, index);
        ASSERT_EQ(a.numPoints, 4);
        // stored as a loaded record is: the last point's out-handle repaired to a third, and a
        // guide wider than the unit square fitted into it
        const float x = index > kCurves ? 0.25f : 1.f;
        // A guide's X values are divided by the outline's width of 4, so 0, 1, 3 and 4 become 0,
        // 0.25, 0.75 and 1. Y and the handles stay the same for both kinds.
        expectPoint(a.points[0], {0.f, 0.f}, {0.5f, 0.5f}, {0.15f, 0.47f}, UnoSpline::kFlagFirst, 0);
        expectPoint(a.points[1], {1.f * x, 1.f}, {0.53f, 0.85f}, {0.02f, 0.79f}, 0, 1);
        expectPoint(a.points[2], {3.f * x, 0.5f}, {0.21f, 0.98f}, {0.1f, 0.57f}, 0, 2);
        expectPoint(a.points[3], {4.f * x, 0.f}, {0.43f, 0.9f}, {kThird, kThird}, UnoSpline::kFlagLast, 3);
        // guides never keep the loop region
        EXPECT_EQ(a.modeBits, index > kCurves ? 0u : UnoSpline::kModeLoopRegion);
        if (index > kCurves) continue;
        // Start and end of the loop both lie at X = 3, the third point. Guides were skipped above
        // because their loop region is switched off.
        EXPECT_EQ(a.loopStartX, 3.f);
        EXPECT_EQ(a.loopEndX, 3.f);
    }
    expectGeometryPositions(g, {{0.f, 3u}, {100.f, 1u}, {2.f, 0u}, {3.f, 0u}});
    EXPECT_FALSE(g.takeCurvesChanged());
}

// The defaults are built once per process: a default guide holds the bytes that storing its
// outline as a guide from outside leaves, in either kind of geometry.
TEST(CurveGeometry, DefaultGuidesMatchTheirOutlineStoredAsAGuide)
{
    for (const Geometry::DefaultShape shape :
         {Geometry::DefaultShape::Curves, Geometry::DefaultShape::Envelope})
    {
        SCOPED_TRACE(static_cast<int>(shape));
        // One module keeps its defaults and supplies the outline, the other gets that outline
        // written from outside. Both use the same shape, so the guides can be compared byte by
        // byte.
        Geometry fresh(nullptr, "Geo: Geometry", kCurves, kGuides, shape);
        Geometry written(nullptr, "Geo: Geometry", kCurves, kGuides, shape);
        for (int32_t k = 1; k <= kGuides; ++k)
        {
            Array outline = stored(fresh, 0); // the pre-listen curve has the guides' outline
            // The whole name is cleared because sameBytes also sees what follows the terminator.
            // \"Guide 1\" with its terminator takes 8 bytes and would leave the ninth letter of
            // \"PreListen\" behind.
            std::memset(outline.name, 0, sizeof(outline.name));
            std::snprintf(outline.name, sizeof(outline.name), "Guide %d", k);
            written.setParameterComplex(kCurves + k, &outline, static_cast<int32_t>(sizeof(outline)));
            EXPECT_TRUE(sameBytes(stored(written, kCurves + k), stored(fresh, kCurves + k))) << k;
        }
    }
}

TEST(CurveGeometry, DefaultsAnswerTrueForCurvesOnly)
{
    // The capture starts before the module is built, so messages from the constructor are caught
    // as well.
    LogCapture log;
    Geometry g(nullptr, "Geo: Geometry", kCurves, kGuides);
    // A false answer doesn't mean that nothing happened: the positions index answers false and
    // still gets its default back, as the end of this test shows. Indexes out of range answer
    // false too.
    const std::pair<int32_t, bool> cases[] = {
        {0, true},           {1, true},   {kCurves, true},        {kCurves + 1, true},
        {kPositions, false}, {-1, false}, {kPositions + 1, false}};
    for (const auto& [index, answer] : cases)
        EXPECT_EQ(g.setComplexParameterDefault(index), answer) << "index " << index;
    EXPECT_FALSE(g.takeCurvesChanged());
    EXPECT_FALSE(log.contains("Magic mismatch"));

    // the positions default brings back the fresh table
    const Geometry::CurvePosition moved[kCurves] = {{5.f, 1u}, {6.f, 1u}, {7.f, 1u}, {8.f, 1u}};
    // Moves all four entries away from the fresh table first, so that the reset has something to
    // undo.
    g.setParameterComplex(kPositions, moved, sizeof(moved));
    EXPECT_FALSE(g.setComplexParameterDefault(kPositions));
    expectGeometryPositions(g, {{0.f, 3u}, {100.f, 1u}, {2.f, 0u}, {3.f, 0u}});
}

// --- parameter descriptors ---

TEST(CurveGeometry, DescriptorsNameEachIndex)
{
    Geometry g(nullptr, "Geo: Geometry", kCurves, kGuides);
    struct Case
    {
        int32_t index;
        const char* shortName;
        const char* longName;
        uint32_t type;
        float maximum;
        uint32_t flags;
    };
    // The order of the rows matters. Curves and guides share one descriptor that is renamed at
    // each request, so the rows out of range show the name of the row for Guide2. The positions
    // row in between has a descriptor of its own and doesn't disturb it. The maximum is the
    // parameter's size in bytes.
    const Case cases[] = {
        {0, "PreList", "PreListen", 0x204, 9328.f, 0x180},
        {1, "Curve1", "Curve1", 0x204, 9328.f, 0x80},
        {kCurves, "Curve4", "Curve4", 0x204, 9328.f, 0x80},
        {kCurves + 1, "Guide1", "Guide1", 0x204, 9328.f, 0x80},
        {kCurves + kGuides, "Guide2", "Guide2", 0x204, 9328.f, 0x80},
        {kPositions, "CrvPos", "Curve Positions", 0xA04, 8.f * kCurves, 0x80},
        // out of range: the curve descriptor as last named
        {kPositions + 4, "Guide2", "Guide2", 0x204, 9328.f, 0x80},
        {-1, "Guide2", "Guide2", 0x204, 9328.f, 0x80},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        // The fields are checked before the next request, because that may rewrite the same
        // descriptor.
        const HB_parameter* p = g.getParamInfo(c.index);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->shortName, c.shortName);
        EXPECT_STREQ(p->longName, c.longName);
        EXPECT_EQ(p->type, c.type);
        EXPECT_EQ(p->unit, 0);
        EXPECT_EQ(p->minValue, 0.f);
        EXPECT_EQ(p->maxValue, c.maximum);
        EXPECT_EQ(p->defaultValue, 1.f);
        EXPECT_EQ(p->flags, c.flags);
    }

    // one shared positions descriptor, sized for the module that asks
    Geometry wide(nullptr, "Wide: Geometry", 16, 3);
    // 16 entries of 8 bytes give 128. Asking the smaller module afterwards sets the shared
    // descriptor to 4 * 8 = 32, so the size has to be read right after the request.
    EXPECT_EQ(wide.getParamInfo(16 + 3 + 1)->maxValue, 128.f);
    EXPECT_EQ(g.getParamInfo(kPositions)->maxValue, 32.f);
}

TEST(CurveGeometry, IndexesOutsideTheParametersAreIgnored)
{
    Geometry g(nullptr, "Geo: Geometry", kCurves, kGuides);
    const Array before = stored(g, 1);
    // A valid record, so the index is the only reason left for ignoring the write.
    const Array other = makeCurve({{0.f, 0.5f}, {1.f, 0.5f}});
    for (const int32_t index : {-1, kPositions + 1, 1000})
    {
        write(g, index, other);
        EXPECT_EQ(g.getParameterData(index), nullptr);
    }
    EXPECT_FALSE(g.takeCurvesChanged());
    EXPECT_TRUE(sameBytes(stored(g, 1), before));
    Array out;
    // Curve numbers end at kCurves - 1. A position asked for beyond them comes back with flags 0,
    // which reads as a curve that is off.
    EXPECT_FALSE(g.tryReadCurve(-1, out));
    EXPECT_FALSE(g.tryReadCurve(kCurves, out));
    EXPECT_EQ(g.getCurvePosition(kCurves).flags, 0u);
    // no index hands out storage: every write, guides included, goes through the module's checks
    for (int32_t index = -1; index <= kPositions + 1; ++index)
        EXPECT_EQ(g.getParameterPointer(index), nullptr);
}

// --- writes ---

TEST(CurveGeometry, CurveWritesAlternateSlotsAndReachTheReader)
{
    Geometry g(nullptr, "Geo: Geometry", kCurves, kGuides);
    const Array first = makeCurve({{0.f, 0.2f}, {1.f, 0.8f}});
    const Array second = makeCurve({{0.f, 0.1f}, {0.5f, 0.9f}, {1.f, 0.1f}});
    // Buffer 2 belongs to parameter 3. The reference follows the buffer through both writes.
    const HB_VersionedCopy<Array>& buffer = g.getCurveBuffer(2);

    write(g, 3, first);
    // The default took slot 0 with version 2, so this write goes to slot 1 with version 3 and the
    // next one to slot 0 with version 4. The slot published last stays whole while the other is
    // being filled.
    EXPECT_EQ(buffer.currentSlot(), 1);
    EXPECT_EQ(buffer.versionOf(1), 3);
    // Taking the mark also clears it, so a second call without a write in between answers false.
    EXPECT_TRUE(g.takeCurvesChanged());
    EXPECT_FALSE(g.takeCurvesChanged());
    write(g, 3, second);
    EXPECT_EQ(buffer.currentSlot(), 0);
    EXPECT_EQ(buffer.versionOf(0), 4);
    EXPECT_TRUE(g.takeCurvesChanged());

    const Array read = audioCopy(g, 2);
    // The test's own record gets its unused slots cleared first, because the module stores them as
    // zero bytes.
    EXPECT_TRUE(sameBytes(read, withClearedSlots(second)));
    EXPECT_TRUE(sameBytes(read, stored(g, 3)));
    expectTriangle(audioCopy(g, 1)); // the neighbours are untouched
}

TEST(CurveGeometry, ChangeMarkFollowsCurvesGuidesAndPositionsButNotPreListen)
{
    Geometry g(nullptr, "Geo: Geometry", kCurves, kGuides);
    const Array curve = makeCurve({{0.f, 0.3f}, {1.f, 0.6f}});
    const Geometry::CurvePosition positions[kCurves] = {{0.f, 1u}, {10.f, 3u}, {20.f, 1u}, {30.f, 0u}};
    // A pre-listen write is stored but raises no mark, since the mark covers curves, guides and
    // positions.
    write(g, 0, curve);
    EXPECT_FALSE(g.takeCurvesChanged());
    EXPECT_TRUE(sameBytes(stored(g, 0), withClearedSlots(curve)));

    // The mark is taken after each write. One left standing would hide a later write that fails to
    // raise it.
    write(g, 1, curve);
    EXPECT_TRUE(g.takeCurvesChanged());
    write(g, kCurves + 1, curve);
    EXPECT_TRUE(g.takeCurvesChanged());
    g.setParameterComplex(kPositions, positions, sizeof(positions));
    EXPECT_TRUE(g.takeCurvesChanged());
    expectGeometryPositions(g, {{0.f, 1u}, {10.f, 3u}, {20.f, 1u}, {30.f, 0u}});
    EXPECT_EQ(std::memcmp(g.getParameterData(kPositions), positions, sizeof(positions)), 0);
}

TEST(CurveGeometry, UnorderedCurveIsRepairedBeforeItIsPublished)
{
    Geometry g(nullptr, "Geo: Geometry", kCurves, kGuides);
    // X starts below 0 and falls from 0.6 back to 0.3, and three Y values lie outside 0 to 1, so
    // one record needs several repairs.
    const Array incoming = makeCurve({{-0.5f, 1.5f}, {0.6f, -0.2f}, {0.3f, 0.5f}, {0.9f, 2.f}, {1.f, 0.4f}});
    write(g, 2, incoming);
    const Array out = audioCopy(g, 1);
    expectRepaired(out);
    // The repaired record has to be in both places, not just in the one the audio thread reads.
    EXPECT_TRUE(sameBytes(out, stored(g, 2)));
    EXPECT_EQ(out.points[0].XY.x, 0.f); // raised to 0
    EXPECT_EQ(out.points[0].XY.y, 1.f); // clamped
    EXPECT_EQ(out.points[out.numPoints - 1].XY.x, 1.f);
    // the caller's bytes may be a read-only preset: they stay as they came
    EXPECT_TRUE(sameBytes(incoming,
                          makeCurve({{-0.5f, 1.5f}, {0.6f, -0.2f}, {0.3f, 0.5f}, {0.9f, 2.f}, {1.f, 0.4f}})));
}

TEST(CurveGeometry, WideGuideIsFittedIntoTheUnitSquareWithoutLoopRegion)
{
    Geometry g(nullptr, "Geo: Geometry", kCurves, kGuides);
    // The last X is 4, so X is divided by 4: 2 becomes 0.5 and 4 becomes 1. Y already fits and
    // stays.
    Array guide = makeCurve({{0.f, 0.f}, {2.f, 1.f}, {4.f, 0.5f}});
    // The loop flag is set on purpose, since a guide has to lose it when it is stored.
    guide.modeBits = UnoSpline::kModeLoopRegion;
    write(g, kCurves + 2, guide);
    const Array out = stored(g, kCurves + 2);
    ASSERT_EQ(out.numPoints, 3);
    EXPECT_FLOAT_EQ(out.points[0].XY.x, 0.f);
    EXPECT_FLOAT_EQ(out.points[1].XY.x, 0.5f);
    EXPECT_FLOAT_EQ(out.points[2].XY.x, 1.f);
    EXPECT_FLOAT_EQ(out.points[1].XY.y, 1.f);
    EXPECT_FLOAT_EQ(out.points[2].XY.y, 0.5f);
    EXPECT_EQ(out.modeBits & UnoSpline::kModeLoopRegion, 0u);
    expectFallingLine(stored(g, kCurves + 1)); // the other guide stays
}

// --- untrusted records ---

TEST(CurveGeometry, WrongSizesAreRefusedWithALogLine)
{
    Geometry g(nullptr, "Geo: Geometry", kCurves, kGuides);
    const Array curve = makeCurve({{0.f, 0.5f}, {1.f, 0.5f}});
    // The buffer is 8 bytes longer than a record, so even the largest size claimed below is backed
    // by real memory.
    unsigned char big[Geometry::kCurveBytes + 8] = {};
    std::memcpy(big, &curve, sizeof(curve));
    // The size has to match exactly: one byte short is refused just like 8 bytes too many.
    // Pre-listen, curves and guides follow the same rule.
    for (const int32_t index : {0, 1, kCurves, kCurves + 1})
        for (const int32_t size : {0, 100, Geometry::kCurveBytes - 1, Geometry::kCurveBytes + 8})
        {
            SCOPED_TRACE(std::to_string(index) + " / " + std::to_string(size));
            const Array before = stored(g, index);
            // Each case has its own capture, so a message from an earlier case can't satisfy the
            // check.
            LogCapture log;
            g.setParameterComplex(index, big, size);
            EXPECT_TRUE(log.contains("refused"));
            EXPECT_TRUE(sameBytes(stored(g, index), before));
            EXPECT_FALSE(g.takeCurvesChanged());
        }
    // Five entries back the longer of the two sizes. A table for four curves has 32 bytes, and the
    // loop tries 24 and 40.
    const Geometry::CurvePosition positions[kCurves + 1] = {
        {9.f, 1u}, {9.f, 1u}, {9.f, 1u}, {9.f, 1u}, {9.f, 1u}};
    for (const int32_t size : {8 * (kCurves - 1), 8 * (kCurves + 1)})
    {
        LogCapture log;
        g.setParameterComplex(kPositions, positions, size);
        EXPECT_TRUE(log.contains("refused"));
        EXPECT_FALSE(g.takeCurvesChanged());
    }
    // Had one of the refused tables been copied even in part, a position of 9 would show up here.
    expectGeometryPositions(g, {{0.f, 3u}, {100.f, 1u}, {2.f, 0u}, {3.f, 0u}});
}

// A record may claim any point count: the repair works on the 256 slots only.
TEST(CurveGeometry, PointCountsOutsideTheSlotsAreLimitedFirst)
{
    // Just above the limit, far above it and negative. The count has to be limited before a loop
    // uses it, or the repair would run past the slots.
    for (const int32_t claimed : {257, 100000, -5})
    {
        SCOPED_TRACE(claimed);
        Geometry g(nullptr, "Geo: Geometry", kCurves, kGuides);
        // The slots from 2 on get rising X values from 3 to 256, so a count limited to 256 meets
        // real points and not empty slots.
        Array incoming = makeCurve({{0.f, 0.f}, {1.f, 1.f}});
        for (int i = 2; i < Array::kNumSlots; ++i)
            incoming.points[i].XY = {1.f + static_cast<float>(i), 0.5f};
        // The false count is set last, so that makeCurve and the loop work on an honest record.
        incoming.numPoints = claimed;
        LogCapture log;
        write(g, 1, incoming);
        write(g, kCurves + 1, incoming);
        EXPECT_TRUE(log.contains("numPoints"));
        expectRepaired(audioCopy(g, 0));
        expectRepaired(stored(g, kCurves + 1));
    }
}

// Non-finite values anywhere the morphing looks never reach the audio thread.
TEST(CurveGeometry, NonFiniteValuesAreRepairedBeforePublishing)
{
    struct Case
    {
        const char* what;
        // The lambdas below capture nothing, so they convert to this plain function pointer.
        void (*spoil)(Array&);
    };
    const Case cases[] = {
        {"X", [](Array& a) { a.points[1].XY.x = kGeometryNaN; }},
        {"Y", [](Array& a) { a.points[1].XY.y = kGeometryNaN; }},
        {"infinite X", [](Array& a) { a.points[2].XY.x = kGeometryInf; }},
        {"in-handle", [](Array& a) { a.points[1].IV.y = kGeometryNaN; }},
        {"out-handle", [](Array& a) { a.points[0].OV.x = -kGeometryInf; }},
        {"morph vector",
         [](Array& a)
         {
             // The flag is set together with the bad vector, so the point claims a vector that the
             // morphing would use.
             a.points[1].MV = {kGeometryNaN, 0.5f};
             a.points[1].flags |= UnoSpline::kFlagMorphVector;
         }},
        {"easing",
         [](Array& a)
         {
             a.morphEaseIn = kGeometryNaN;
             a.morphEaseOut = kGeometryInf;
         }},
        {"loop",
         [](Array& a)
         {
             a.loopStartX = kGeometryNaN;
             a.loopEndX = -kGeometryInf;
         }},
        {"every point",
         [](Array& a)
         {
             for (int i = 0; i < a.numPoints; ++i)
                 a.points[i].XY = {kGeometryNaN, kGeometryNaN};
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Geometry g(nullptr, "Geo: Geometry", kCurves, kGuides);
        Array incoming = makeCurve({{0.f, 0.2f}, {0.4f, 0.9f}, {0.7f, 0.1f}, {1.f, 0.5f}});
        // The record is spoiled after it was built, so the bad value arrives at the module itself.
        c.spoil(incoming);
        // Writes the same record as pre-listen, as a curve and as a guide, since each kind must be
        // repaired.
        for (const int32_t index : {0, 1, kCurves + 1})
            write(g, index, incoming);
        expectRepaired(audioCopy(g, 0));
        Array preListen;
        // tryReadCurve reaches only the numbered curves, so the pre-listen record is read from its
        // own buffer.
        ASSERT_TRUE(g.getPreListenBuffer().tryRead(preListen));
        expectRepaired(preListen);
        expectRepaired(stored(g, kCurves + 1));
    }
}

// --- threads ---

// A record whose points all carry its sequence number: a copy mixing two writes shows.
Array sequenceCurve(int s)
{
    Array a;
    // Count and height both follow from s: 1234 gives 36 points at 0.234. Records written one
    // after the other differ in both, so a mix of two can't look like either.
    a.numPoints = 2 + s % 200;
    const float y = static_cast<float>(s % 1000) / 1000.f;
    for (int i = 0; i < a.numPoints; ++i)
        a.points[i].XY = {static_cast<float>(i) / static_cast<float>(a.numPoints - 1), y};
    // The name carries s, which lets the reader rebuild the record it should have received.
    std::snprintf(a.name, sizeof(a.name), "%d", s);
    // Brings the record into the form in which the module stores it, so the bytes read back can be
    // compared directly.
    a.sanitize();
    return withClearedSlots(a);
}

bool isWholeSequenceCurve(const Array& a)
{
    // If the name came from one write and the points from another, the record rebuilt from the
    // name differs from the copy.
    const int s = std::atoi(a.name);
    return sameBytes(a, sequenceCurve(s));
}

TEST(CurveGeometry, AudioThreadReadsOnlyWholeRecordsWhileCurvesAreWritten)
{
    constexpr int kWrites = 3000;
    Geometry g(nullptr, "Geo: Geometry", kCurves, kGuides);
    // All records are built before the thread starts, so the writer spends its time writing and
    // collides with the reader more often.
    std::vector<Array> records;
    for (int s = 1; s <= kWrites; ++s)
        records.push_back(sequenceCurve(s));
    std::atomic<bool> writing{true};
    std::thread writer(
        [&]
        {
            for (const Array& r : records)
                write(g, 2, r);
            // Set after the last write, so the reader's loop doesn't end while records are still
            // to come.
            writing.store(false);
        });

    Array out;
    int torn = 0;
    while (writing.load())
    {
        // The mark is taken before the read. A write that arrives during the read raises it again,
        // and the newer record is fetched in a later round.
        if (!g.takeCurvesChanged()) continue;
        // A read that fails isn't counted, as only a torn copy is an error. Sequence numbers start
        // at 1, so a name that yields 0 doesn't come from the writer and is passed over.
        if (g.tryReadCurve(1, out) && std::atoi(out.name) > 0 && !isWholeSequenceCurve(out)) ++torn;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    // The loop may end before the last record was seen. After the join nothing writes any more, so
    // this read has to succeed and give exactly that record.
    ASSERT_TRUE(g.tryReadCurve(1, out));
    EXPECT_TRUE(sameBytes(out, records.back()));
}

} // namespace

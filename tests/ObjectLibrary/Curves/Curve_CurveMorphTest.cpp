/*
 * Checks how the morph collects the enabled curves of a geometry, orders them by position and
 * answers lookups at any position between and beyond them. The tests store curves or positions in
 * a geometry with 16 curves and 3 guides, call update, and then read the result with getCurve.
 * Geometry parameters and morph curves are numbered differently: parameter 0 is the pre-listen
 * curve, so curve i of the morph is parameter i + 1. The last test also registers a morph with the
 * geometry, so that storing positions can already build its records.
 */
#include "Core/System/HB_RealTimeThread.h"
#include "Curves/CurveTestHelpers.h"
#include "Curves/HB_UnorderedSpline_Geometry.h"
#include "Curves/HB_UnorderedSpline_Morphing.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>

using CurveTest::makeCurve;
using UnoSpline::Array;

namespace
{

using CurveMorph16 = HB_UnorderedSpline_CurveMorph<16>;

void curveMorphPositions(HB_UnorderedSpline_Geometry& geometry,
                         std::initializer_list<std::pair<float, uint32_t>> entries)
{
    // Entries that aren't listed stay zero, and a flags value of 0 means the curve is off. The
    // table replaces the default positions completely. It has room for 16 entries at most.
    HB_UnorderedSpline_Geometry::CurvePosition positions[16] = {};
    int i = 0;
    for (const auto& [position, flags] : entries)
        positions[i++] = {position, flags};
    // The positions follow the pre-listen curve, the 16 curves and the guides: with 3 guides that
    // is parameter 17 + 3 = 20. The size must be exactly 16 entries of 8 bytes, since the geometry
    // refuses others.
    geometry.setParameterComplex(17 + geometry.getNumGuides(), positions, 16 * 8);
}

} // namespace

TEST(CurveMorph, OrdersEnabledCurvesByPosition)
{
    HB_UnorderedSpline_Geometry geometry(nullptr, "O1Geo1: Geometry", 16, 3);
    // Curve 2 is off. Curves 1 and 3 share position 20 and come before curve 0 at 80, so the order
    // is 1, 3, 0, and asking past the count gives -1.
    curveMorphPositions(geometry, {{80.f, 1}, {20.f, 1}, {50.f, 0}, {20.f, 1}});
    CurveMorph16 morph;
    morph.update(geometry);
    ASSERT_EQ(morph.getCurveCount(), 3);
    EXPECT_EQ(morph.getOrderedCurve(0), 1); // ties keep index order
    EXPECT_EQ(morph.getOrderedCurve(1), 3);
    EXPECT_EQ(morph.getOrderedCurve(2), 0);
    EXPECT_EQ(morph.getOrderedCurve(3), -1);
}

TEST(CurveMorph, OutsideTheKeysGivesTheEndCurves)
{
    HB_UnorderedSpline_Geometry geometry(nullptr, "O1Geo1: Geometry", 16, 3);
    CurveMorph16 morph;
    morph.update(geometry); // defaults: curve 1 at 0, curve 2 at 100
    const Array* first = static_cast<const Array*>(geometry.getParameterData(1));
    const Array* second = static_cast<const Array*>(geometry.getParameterData(2));
    EXPECT_FALSE(Array::isDifferent(morph.getCurve(0, -5.f), *first));
    EXPECT_FALSE(Array::isDifferent(morph.getCurve(0, 0.f), *first));
    EXPECT_FALSE(Array::isDifferent(morph.getCurve(0, 100.f), *second));
    EXPECT_FALSE(Array::isDifferent(morph.getCurve(0, 400.f), *second));
    // The reference leads to a record owned by the morph, which a later lookup may take again.
    // Here it is compared before many lookups have followed.
    const Array& middle = morph.getCurve(0, 50.f);
    EXPECT_GE(middle.pointCount(), 2);
    EXPECT_TRUE(Array::isDifferent(middle, *first));
    EXPECT_TRUE(Array::isDifferent(middle, *second));
}

TEST(CurveMorph, SingleCurvePlaysEverywhere)
{
    HB_UnorderedSpline_Geometry geometry(nullptr, "O1Geo1: Geometry", 16, 3);
    // Only curve 1 is on, at 40. With no second key there is nothing to blend, so positions on
    // both sides give the same curve.
    curveMorphPositions(geometry, {{0.f, 0}, {40.f, 1}});
    CurveMorph16 morph;
    morph.update(geometry);
    const Array* second = static_cast<const Array*>(geometry.getParameterData(2));
    for (float position : {0.f, 40.f, 77.f, 100.f})
        EXPECT_FALSE(Array::isDifferent(morph.getCurve(0, position), *second)) << position;
}

TEST(CurveMorph, NoCurvesGiveAnEmptyRecord)
{
    HB_UnorderedSpline_Geometry geometry(nullptr, "O1Geo1: Geometry", 16, 3);
    // An empty list also switches off the two curves that are on by default.
    curveMorphPositions(geometry, {});
    CurveMorph16 morph;
    morph.update(geometry);
    EXPECT_EQ(morph.getCurveCount(), 0);
    EXPECT_EQ(morph.getCurve(0, 50.f).numPoints, 0);
}

TEST(CurveMorph, InvalidCurveEmptiesTheBank)
{
    HB_UnorderedSpline_Geometry geometry(nullptr, "O1Geo1: Geometry", 16, 3);
    const Array flat = makeCurve({{0.f, 0.f}, {0.f, 1.f}}); // the last point's X is 0
    // Parameter 2 is curve 1, which the default positions enable at 100, so the update has to look
    // at it.
    geometry.setParameterComplex(2, &flat, sizeof(flat));
    CurveMorph16 morph;
    // The capture has to exist before update runs, or the message would be missed.
    LogCapture log;
    morph.update(geometry);
    EXPECT_TRUE(log.contains("invalid curve"));
    // One invalid curve takes the valid ones with it: the count is 0, not 1.
    EXPECT_EQ(morph.getCurveCount(), 0);
    EXPECT_EQ(morph.getCurve(0, 30.f).numPoints, 0);
}

// The geometry repairs a stored morph type; whatever arrives, the morph still plays a curve.
TEST(CurveMorph, OutOfRangeMorphTypeStillMorphs)
{
    HB_UnorderedSpline_Geometry geometry(nullptr, "O1Geo1: Geometry", 16, 3);
    Array odd = makeCurve({{0.f, 0.f}, {1.f, 1.f}});
    odd.morphType = 9;
    geometry.setParameterComplex(1, &odd, sizeof(odd));
    CurveMorph16 morph;
    morph.update(geometry);
    // Position 50 lies between the default keys at 0 and 100, so a blended curve is needed and the
    // morph type comes into play.
    EXPECT_GE(morph.getCurve(0, 50.f).pointCount(), 2);
}

TEST(CurveMorph, ChangedCurvesAreMarked)
{
    HB_UnorderedSpline_Geometry geometry(nullptr, "O1Geo1: Geometry", 16, 3);
    CurveMorph16 morph;
    morph.update(geometry);
    morph.update(geometry); // both banks filled
    // By now either bank was filled from the same curves, so this comparison finds no difference.
    morph.update(geometry);
    EXPECT_FALSE(morph.wasChanged(0));
    const Array line = makeCurve({{0.f, 0.3f}, {1.f, 0.6f}});
    geometry.setParameterComplex(1, &line, sizeof(line));
    morph.update(geometry);
    // Parameter 1 is curve 0, so only that one is marked. An index outside the curves answers
    // false.
    EXPECT_TRUE(morph.wasChanged(0));
    EXPECT_FALSE(morph.wasChanged(1));
    EXPECT_FALSE(morph.wasChanged(99));
}

// 64 lookups in a row each get their own scratch record.
TEST(CurveMorph, ScratchRecordsRotate)
{
    HB_UnorderedSpline_Geometry geometry(nullptr, "O1Geo1: Geometry", 16, 3);
    CurveMorph16 morph;
    morph.update(geometry);
    // The set holds addresses. A record handed out twice would collapse into one entry and make
    // the size too small.
    std::set<const Array*> seen;
    const Array* first = &morph.getCurve(0, 10.f);
    seen.insert(first);
    // The positions stay between the default keys at 0 and 100, so no lookup falls on an end
    // curve.
    for (int i = 1; i < CurveMorph16::kScratchCurves; ++i)
        seen.insert(&morph.getCurve(i, 10.f + i));
    EXPECT_EQ(seen.size(), static_cast<size_t>(CurveMorph16::kScratchCurves));
    EXPECT_EQ(&morph.getCurve(0, 33.f), first); // the 65th takes the first again
}

// Positions a state, preset or the editor sets (the main thread) have the morph's records built
// before they are stored, so the audio thread's update never builds one; positions set on the
// audio thread are left to its update. Either way the morph gives the curves a morph that built
// everything itself gives.
TEST(CurveMorph, PositionsSetOnTheMainThreadArePreparedAndMorphAsBefore)
{
    const std::initializer_list<std::pair<float, uint32_t>> entries = {
        {0.f, 1},  {0.f, 0}, {30.f, 1}, {0.f, 0}, {0.f, 0},
        {60.f, 1}, {0.f, 0}, {0.f, 0},  {0.f, 0}, {100.f, 1}};
    const int used[] = {0, 2, 5, 9};
    for (const bool onAudioThread : {false, true})
    {
        HB_UnorderedSpline_Geometry geometry(nullptr, "O1Geo1: Geometry", 16, 3);
        for (int i : used)
        {
            // The end values depend on i, so each used curve differs. Curve 9 starts at 0.9 and
            // ends at 0.45.
            const Array curve = makeCurve({{0.f, 0.1f * float(i)}, {0.5f, -0.3f}, {1.f, 0.05f * float(i)}});
            geometry.setParameterComplex(i + 1, &curve, sizeof(curve));
        }
        CurveMorph16 prepared;
        // The morph is registered before the positions are stored, since the geometry prepares
        // records at that moment.
        geometry.setPreparedMorph(&prepared);
        std::thread setter(
            [&]
            {
                // The role is set on a thread of its own, so the test's thread keeps its role. The
                // join below makes the written state visible before it is checked.
                HB_RealTime::Scope role(onAudioThread ? HB_RealTime::Role::kAudio : HB_RealTime::Role::kNone);
                curveMorphPositions(geometry, entries);
            });
        setter.join();
        // After a main-thread write all four are prepared. After an audio-thread write only curve
        // 0 is, while 2, 5 and 9 wait for the update.
        for (int i : used)
            EXPECT_EQ(prepared.isPrepared(i), !onAudioThread || i < 2) << i; // the first two come built
        // Curve 3 is off in the table, so neither way of storing prepares it.
        EXPECT_FALSE(prepared.isPrepared(3));

        // This morph isn't registered with the geometry, so it shows the result without any
        // preparation.
        CurveMorph16 eager; // builds what it needs in its own update
        prepared.update(geometry);
        eager.update(geometry);
        ASSERT_EQ(prepared.getCurveCount(), 4);
        for (float position : {0.f, 12.f, 30.f, 45.f, 77.f, 100.f})
            EXPECT_FALSE(Array::isDifferent(prepared.getCurve(0, position), eager.getCurve(0, position)))
                << position;
    }
}

/*
 * Checks how a geometry module turns guide curves into two lookup rows each: guideWave with 2048
 * points between -1 and 1, and guideTable with 1024 entries, one per harmonic. Curves enter
 * through setParameterComplex, and the tests then read the public rows directly. A guide's
 * parameter index minus kFirstGuideIndex selects its row, while the ordinary curves leave these
 * rows alone.
 */
#include "Oscillator/Quenta3_OscGeometry.h"

#include "ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

using UnoSpline::Array;
using UnoSpline::Vec2;
using Geo = Quenta3_OscGeometry;

namespace
{

// Only the point positions are set; the handles keep the defaults of Array, and a test that needs
// others writes them afterwards. The list has to fit into the points array.
Array oscGeometryCurve(std::initializer_list<Vec2> points)
{
    Array curve;
    for (const Vec2 p : points)
        curve.points[curve.numPoints++].XY = p;
    return curve;
}

// Copying a row into a vector lets one EXPECT_EQ compare all of its values.
std::vector<float> oscGeometryRow(const float* row, int n)
{
    return std::vector<float>(row, row + n);
}

} // namespace

TEST(OscGeometry, CurvesGuidesAndParameters)
{
    moduletest::TestEngine engine;
    Geo geometry(&engine, "O1Geo1: Osc1 Geometry 1");
    EXPECT_EQ(geometry.getNumCurves(), 16);
    EXPECT_EQ(geometry.getNumGuides(), 3);
    // The list head, 16 curves, 3 guides and the curve position make 1 + 16 + 3 + 1 = 21, so the
    // curves take indices 1 to 16 and the guides 17 to 19.
    EXPECT_EQ(geometry.getNumParameters(), 21);
    EXPECT_STREQ(geometry.getParamInfo(0)->shortName, "PreList");
    EXPECT_STREQ(geometry.getParamInfo(16)->shortName, "Curve16");
    EXPECT_STREQ(geometry.getParamInfo(19)->shortName, "Guide3");
    EXPECT_STREQ(geometry.getParamInfo(20)->shortName, "CrvPos");
    // defaults: a falling line first, triangles after; the guide buffers start at zero
    const auto* first = static_cast<const Array*>(geometry.getParameterData(1));
    const auto* second = static_cast<const Array*>(geometry.getParameterData(2));
    EXPECT_EQ(first->numPoints, 2);
    EXPECT_EQ(first->points[0].XY.y, 1.f);
    EXPECT_EQ(second->numPoints, 3);
    for (int g = 0; g < 3; ++g)
        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ(geometry.guideWave[g][i], 0.f);
}

TEST(OscGeometry, SettingAGuideRewritesOnlyItsRow)
{
    moduletest::TestEngine engine;
    Geo geometry(&engine, "O1Geo1: Osc1 Geometry 1");
    const Array line = oscGeometryCurve({{0.f, 0.f}, {1.f, 1.f}});
    geometry.setParameterComplex(3, &line, sizeof(line)); // "Curve3": no guide change
    for (int g = 0; g < 3; ++g)
        EXPECT_EQ(geometry.guideTable[g][1023], 0.f);
    geometry.setParameterComplex(Geo::kFirstGuideIndex + 1, &line, sizeof(line)); // "Guide2"
    // The wave maps Y from 0..1 to -1..1. Point 1024 lies at X 0.5, where the line has Y 0.5,
    // giving 2 * 0.5 - 1 = 0.
    EXPECT_NEAR(geometry.guideWave[1][1024], 0.f, 2e-5);
    EXPECT_NEAR(geometry.guideWave[1][0], -1.f, 2e-5);
    // Entry i stands for harmonic i + 1 at X = log2(i + 1) / 10. Entry 1 is thus X 0.1 and entry
    // 1023 X 1, and the line returns X itself as Y.
    EXPECT_NEAR(geometry.guideTable[1][1], 0.1f, 1e-5);
    EXPECT_NEAR(geometry.guideTable[1][1023], 1.f, 1e-5);
    for (int g : {0, 2})
    {
        EXPECT_EQ(oscGeometryRow(geometry.guideWave[g], 2048), std::vector<float>(2048, 0.f));
        EXPECT_EQ(oscGeometryRow(geometry.guideTable[g], 1024), std::vector<float>(1024, 0.f));
    }
}

TEST(OscGeometry, GuideWaveIsClampedAndTableIsNot)
{
    moduletest::TestEngine engine;
    Geo geometry(&engine, "O1Geo1: Osc1 Geometry 1");
    // handles pulling far above the top and below the bottom
    Array wild = oscGeometryCurve({{0.f, 0.f}, {0.5f, 1.f}, {1.f, 0.f}});
    wild.points[0].OV = {0.3f, 2.5f};
    wild.points[1].IV = {0.7f, 2.5f};
    wild.points[1].OV = {0.3f, 2.5f};
    wild.points[2].IV = {0.7f, 2.5f};
    geometry.setParameterComplex(Geo::kFirstGuideIndex, &wild, sizeof(wild));
    // Both start outside the wave's range, so the exact checks below can only pass on values found
    // in the row.
    float high = -10.f, low = 10.f;
    for (int i = 0; i < 2048; ++i)
    {
        high = std::max(high, geometry.guideWave[0][i]);
        low = std::min(low, geometry.guideWave[0][i]);
    }
    EXPECT_EQ(high, 1.f);
    EXPECT_EQ(low, -1.f);
    float tableHigh = 0.f;
    for (int i = 0; i < 1024; ++i)
        tableHigh = std::max(tableHigh, geometry.guideTable[0][i]);
    // The table keeps the overshoot that the wave cuts off: a curve height of 1.2 would stay 1.2
    // here but become 1 in the wave.
    EXPECT_GT(tableHigh, 1.f);
}

TEST(OscGeometry, GuideTableAtPointsAndBeyondTheCurve)
{
    moduletest::TestEngine engine;
    Geo geometry(&engine, "O1Geo1: Osc1 Geometry 1");
    // a vertical step exactly at harmonic 2 (X 0.1), and a curve ending at X 0.5
    const Array step = oscGeometryCurve({{0.f, 0.2f}, {0.1f, 0.3f}, {0.1f, 0.9f}, {0.5f, 0.4f}});
    geometry.setParameterComplex(Geo::kFirstGuideIndex + 2, &step, sizeof(step));
    // Two points share X 0.1, with Y 0.3 and 0.9, so the lookup has to choose between them.
    EXPECT_NEAR(geometry.guideTable[2][1], 0.9f, 1e-6); // the largest Y at that X
    // Harmonic 1024 lies at X 1, past the end at 0.5; the entry drops to zero instead of holding
    // the last Y of 0.4.
    EXPECT_EQ(geometry.guideTable[2][1023], 0.f);       // beyond the last point
}

TEST(OscGeometry, GuideWithBadValuesStaysInRange)
{
    moduletest::TestEngine engine;
    Geo geometry(&engine, "O1Geo1: Osc1 Geometry 1");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Array bad = oscGeometryCurve({{0.f, 0.5f}, {nan, 1.f}, {1.f, nan}});
    bad.points[0].OV = {nan, nan};
    geometry.setParameterComplex(Geo::kFirstGuideIndex, &bad, sizeof(bad));
    // A comparison with NaN is false, so this range check also rejects any NaN that reached the
    // row.
    for (int i = 0; i < 2048; ++i)
        ASSERT_TRUE(geometry.guideWave[0][i] >= -1.f && geometry.guideWave[0][i] <= 1.f) << i;
    Array wrongSize;
    geometry.setParameterComplex(Geo::kFirstGuideIndex, &wrongSize, 12); // refused by the base
}

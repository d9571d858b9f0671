/*
 * Renders spline curves into waves and harmonic tables and compares them with values worked out by
 * hand, for the scalar path and the vector levels the machine offers. Waves map a curve height y
 * to 2y - 1, while tables keep y as it is. The exact renderer and the line renderer use different
 * grids: exact sample i lies at i / 2048 of the curve's length, line sample i at i / 2047 of the
 * full axis. The helpers prefill the output with NaN, so a sample that a kernel fails to write is
 * caught.
 */
#include "Oscillator/Q3O_CurveRender.h"

#include "Engine/Render/HB_GlobalData.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

using UnoSpline::Array;
using UnoSpline::Vec2;

namespace
{

constexpr int kCurveRenderWave = Q3O::kWaveLength;
constexpr int kCurveRenderTable = Q3O::kTableLength;

// Straight handles: each segment a line.
Array curveRenderLine(std::initializer_list<Vec2> points)
{
    // Starts from an Array without points and sets positions only, so the handles keep their
    // default values. The list has to fit the Array's fixed storage.
    Array curve;
    for (const Vec2 p : points)
        curve.points[curve.numPoints++].XY = p;
    return curve;
}

// The levels this machine renders at: scalar, SSE and every wider one it has, plus the levels
// that name no vector set.
std::vector<int32_t> curveRenderLevels()
{
    std::vector<int32_t> levels{0, 1, 2, 3, 4, 5};
    // On a machine whose widest level is 7 the list becomes 0 to 5, then 6, 7 and 9; where the
    // widest is 5 this loop adds nothing.
    for (int32_t level = 6; level <= Q3O_CurveRender::widestLevel(); ++level)
        levels.push_back(level);
    levels.push_back(9);
    return levels;
}

std::vector<float> curveRenderWave(const Array& curve, int32_t level)
{
    // A comparison with NaN fails, so any sample the renderer leaves out shows up in the tests
    // that use this helper.
    std::vector<float> out(kCurveRenderWave, std::numeric_limits<float>::quiet_NaN());
    Q3O_CurveRender::renderWaveExact(curve, out.data(), level);
    return out;
}

std::vector<float> curveRenderTable(const Array& curve, int32_t level)
{
    std::vector<float> out(kCurveRenderTable, std::numeric_limits<float>::quiet_NaN());
    // Lives until the function returns, so messages logged during the table render go to the
    // capture.
    LogCapture quiet;
    Q3O_CurveRender::renderSpectrumExact(curve, Q3O::harmonicPositions, kCurveRenderTable, out.data(), level);
    return out;
}

} // namespace

TEST(OscCurveRender, StraightLineExactAtEveryLevel)
{
    const Array line = curveRenderLine({{0.f, 0.f}, {1.f, 1.f}});
    for (int32_t level : curveRenderLevels())
    {
        const std::vector<float> wave = curveRenderWave(line, level);
        // The exact grid stops one step short of the curve's end: sample 2047 is 2 * 2047 / 2048 -
        // 1, about 0.999, and not 1.
        for (int i = 0; i < kCurveRenderWave; ++i)
            ASSERT_NEAR(wave[i], 2.0 * (i / 2048.0) - 1.0, 2e-5) << "level " << level << " sample " << i;
    }
}

TEST(OscCurveRender, StraightLineFineLines)
{
    const Array line = curveRenderLine({{0.f, 0.f}, {1.f, 1.f}});
    std::vector<float> wave(kCurveRenderWave);
    Q3O_CurveRender::renderWaveLines(line, wave.data(), 64);
    // Here the grid includes both ends, so sample 0 is -1 and sample 2047 is exactly 1 within
    // tolerance.
    for (int i = 0; i < kCurveRenderWave; ++i)
        ASSERT_NEAR(wave[i], 2.0 * (i / 2047.0) - 1.0, 4e-6) << "sample " << i;
}

TEST(OscCurveRender, EveryLevelRendersTheSameCurvedWave)
{
    Array curve = curveRenderLine({{0.f, 0.1f}, {0.3f, 0.9f}, {0.65f, 0.f}, {1.f, 0.6f}});
    curve.points[0].OV = {0.1f, 0.9f};
    curve.points[1].IV = {0.8f, 0.2f};
    curve.points[1].OV = {0.5f, 0.0f};
    curve.points[2].IV = {0.9f, 1.0f};
    curve.points[2].OV = {0.2f, 0.7f};
    curve.points[3].IV = {0.6f, 0.1f};
    // The scalar path is the yardstick, so this test shows that the levels agree with each other
    // and not that the shape is right; the straight-line tests cover that.
    const std::vector<float> reference = curveRenderWave(curve, 0);
    for (int32_t level : curveRenderLevels())
    {
        const std::vector<float> wave = curveRenderWave(curve, level);
        for (int i = 0; i < kCurveRenderWave; ++i)
            ASSERT_NEAR(wave[i], reference[i], 2e-3) << "level " << level << " sample " << i;
    }
}

// Levels 1 to 4 name no vector set: they render with the widest kernel rather than leaving the
// caller's buffer as it was.
TEST(OscCurveRender, LevelsWithoutVectorSetStillRender)
{
    const Array line = curveRenderLine({{0.f, 1.f}, {1.f, 0.f}});
    const std::vector<float> widest = curveRenderWave(line, Q3O_CurveRender::widestLevel());
    for (int32_t level = 1; level <= 4; ++level)
    {
        EXPECT_EQ(Q3O_CurveRender::waveLanesForLevel(level),
                  Q3O_CurveRender::waveLanesForLevel(Q3O_CurveRender::widestLevel()));
        // Compared without tolerance, since the same kernel must have run and so give the same
        // bits.
        EXPECT_EQ(curveRenderWave(line, level), widest) << "level " << level;
    }
    // Level 0 handles one sample at a time and level 5 four.
    EXPECT_EQ(Q3O_CurveRender::waveLanesForLevel(0), 1);
    EXPECT_EQ(Q3O_CurveRender::waveLanesForLevel(5), 4);
}

TEST(OscCurveRender, StraightLineTableHoldsHarmonicPositions)
{
    const Array line = curveRenderLine({{0.f, 0.f}, {1.f, 1.f}});
    for (int32_t level : curveRenderLevels())
    {
        const std::vector<float> table = curveRenderTable(line, level);
        EXPECT_NEAR(table[0], 0.0, 1e-5) << level;
        EXPECT_NEAR(table[1], 0.1, 1e-5) << level;
        EXPECT_NEAR(table[1023], 1.0, 1e-5) << level;
        // Harmonic h sits at log2(h) / 10 on the curve's axis: harmonic 1 at 0, harmonic 2 at 0.1
        // and harmonic 1024 at 1. A straight line returns these positions unchanged.
        for (int h = 1; h <= kCurveRenderTable; ++h)
            ASSERT_NEAR(table[h - 1], std::log2(h) / 10.0, 2e-5) << "level " << level << " harmonic " << h;
    }
}

TEST(OscCurveRender, LineModesFollowTheHarmonicAxis)
{
    const Array line = curveRenderLine({{0.f, 0.f}, {1.f, 1.f}});
    std::vector<float> table(kCurveRenderTable);
    Q3O_CurveRender::renderSpectrumLines(line, Q3O::harmonicPositions, kCurveRenderTable, table.data(), 4,
                                         1.f, 0.f);
    for (int h = 1; h < kCurveRenderTable; ++h)
        ASSERT_NEAR(table[h - 1], std::log2(h) / 10.0, 1e-5) << h;
    // the last position lies on the curve's end, not below it: it repeats the value before
    EXPECT_EQ(table[kCurveRenderTable - 1], table[kCurveRenderTable - 2]);
}

TEST(OscCurveRender, ShortCurveStretchesOrHoldsItsLastSample)
{
    const Array half = curveRenderLine({{0.f, 0.f}, {0.5f, 1.f}});
    // The exact renderer spreads the curve's own length over the wave, so a curve that ends at 0.5
    // still fills all samples with one full rise.
    const std::vector<float> exact = curveRenderWave(half, 5);
    for (int i = 0; i < kCurveRenderWave; ++i)
        ASSERT_NEAR(exact[i], 2.0 * (i / 2048.0) - 1.0, 2e-5) << i;
    std::vector<float> lines(kCurveRenderWave);
    Q3O_CurveRender::renderWaveLines(half, lines.data(), 64);
    // The line renderer keeps the axis: sample 1000 lies at x = 0.4885, where this curve, twice as
    // steep, has reached 0.977.
    EXPECT_NEAR(lines[1000], 2.0 * (2.0 * 1000 / 2047.0) - 1.0, 1e-4);
    EXPECT_NEAR(lines[1023], 1.0, 2e-3);
    // Sample 1024 lies at 1024 / 2047, just past the curve's end at 0.5, so it and all later ones
    // repeat sample 1023.
    for (int i = 1024; i < kCurveRenderWave; ++i)
        ASSERT_EQ(lines[i], lines[1023]) << i;
}

TEST(OscCurveRender, VerticalStepsInTheTable)
{
    // Both steps stand at 0.1, exactly where harmonic 2 is read. The vector kernels give 0.8 for
    // the rise and for the fall, so they take the higher side and not the later one.
    const Array up = curveRenderLine({{0.f, 0.2f}, {0.1f, 0.2f}, {0.1f, 0.8f}, {1.f, 0.8f}});
    const Array down = curveRenderLine({{0.f, 0.8f}, {0.1f, 0.8f}, {0.1f, 0.2f}, {1.f, 0.2f}});
    for (int32_t level = 5; level <= Q3O_CurveRender::widestLevel(); ++level)
    {
        EXPECT_NEAR(curveRenderTable(up, level)[1], 0.8f, 1e-5) << level;
        EXPECT_NEAR(curveRenderTable(down, level)[1], 0.8f, 1e-5) << level;
    }
    EXPECT_NEAR(curveRenderTable(down, 0)[1], 0.2f, 1e-5); // the scalar path takes the later side
}

TEST(OscCurveRender, VerticalStepInTheWaveTakesTheLaterValue)
{
    const Array step = curveRenderLine({{0.f, 0.2f}, {0.25f, 0.2f}, {0.25f, 0.9f}, {1.f, 0.9f}});
    for (int32_t level : curveRenderLevels())
        EXPECT_NEAR(curveRenderWave(step, level)[512], 2 * 0.9 - 1, 1e-4) << level;
}

TEST(OscCurveRender, LeadingVerticalEdgeGivesItsHigherValueToTheFundamental)
{
    // Two points share x = 0, where harmonic 1 is read, so the lookup has a choice between 0.2 and
    // 0.8.
    const Array edge = curveRenderLine({{0.f, 0.2f}, {0.f, 0.8f}, {1.f, 0.5f}});
    for (int32_t level = 5; level <= Q3O_CurveRender::widestLevel(); ++level)
        EXPECT_NEAR(curveRenderTable(edge, level)[0], 0.8f, 1e-4) << level;
}

// Curves the model should never store still render as silence, never as NaN or a hang.
TEST(OscCurveRender, DegenerateCurvesAreSilent)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // No points, one point, a curve without width, a NaN position and a NaN height. None of them
    // gives a length to divide by or a value to interpolate.
    const Array cases[] = {
        Array{}, curveRenderLine({{0.3f, 0.5f}}), curveRenderLine({{0.f, 0.f}, {0.f, 1.f}}),
        curveRenderLine({{0.f, 0.f}, {nan, 1.f}}), curveRenderLine({{0.f, nan}, {1.f, 1.f}})};
    for (const Array& curve : cases)
    {
        for (int32_t level : curveRenderLevels())
        {
            for (float v : curveRenderWave(curve, level))
                ASSERT_EQ(v, 0.f) << level;
            for (float v : curveRenderTable(curve, level))
                ASSERT_EQ(v, 0.f) << level;
        }
        for (int cap : {64, 4})
        {
            // Filled with 1 so that a renderer returning early without clearing the buffer fails.
            std::vector<float> lines(kCurveRenderWave, 1.f);
            Q3O_CurveRender::renderWaveLines(curve, lines.data(), cap);
            for (float v : lines)
                ASSERT_EQ(v, 0.f);
        }
    }
}

// Zero-width segments inside a curve and a curve that ends on a vertical edge stay finite.
TEST(OscCurveRender, ZeroWidthSegmentsStayFinite)
{
    // Three segments meet at x = 0.5, two of them without width, and the curve ends on another. A
    // slope taken across them would divide by zero.
    const Array curve =
        curveRenderLine({{0.f, 0.f}, {0.5f, 1.f}, {0.5f, 0.f}, {0.5f, 0.5f}, {1.f, 1.f}, {1.f, 0.f}});
    for (int32_t level : curveRenderLevels())
    {
        for (float v : curveRenderWave(curve, level))
            ASSERT_TRUE(std::isfinite(v) && v >= -1.0001f && v <= 1.0001f) << level;
        for (float v : curveRenderTable(curve, level))
            ASSERT_TRUE(std::isfinite(v)) << level;
    }
}

TEST(OscCurveRender, RenderModesThroughTheProvider)
{
    const Array line = curveRenderLine({{0.f, 0.f}, {1.f, 1.f}});
    globalData g;
    g.instructionSet = 0;
    std::vector<float> exact(kCurveRenderWave), fine(kCurveRenderWave), coarse(kCurveRenderWave),
        other(kCurveRenderWave);
    Q3O_CurveRender render;
    // renderWave is given neither the curve nor the settings, so attach has to come first. The
    // mode then applies to later renders until it is set again.
    render.attach(&line, &g);
    render.renderWave(0, exact.data(), 0.f);
    render.setMode(Q3O_CurveRender::FineLines);
    render.renderWave(0, fine.data(), 0.f);
    render.setMode(Q3O_CurveRender::CoarseLines);
    render.renderWave(0, coarse.data(), 0.f);
    render.setMode(7); // unknown modes render exactly
    render.renderWave(0, other.data(), 0.f);
    // Tells the grids apart: sample 1024 is 0 on the exact grid, but 2 * 1024 / 2047 - 1, about
    // 0.0005, on the line grid, which is outside the tolerance. So a renderer whose mode was not
    // set renders exactly.
    EXPECT_NEAR(exact[1024], 0.0, 2e-5);
    // The line modes reach the curve's end at the last sample, where the exact one would give
    // about 0.999.
    EXPECT_NEAR(fine[2047], 1.0, 1e-5);
    EXPECT_NEAR(coarse[2047], 1.0, 1e-5);
    EXPECT_EQ(other, exact);
}

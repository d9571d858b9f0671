/*
 * Feeds outlinePolyline small polylines whose outlines can be worked out by hand, then checks the
 * vertices, counts and log messages that come back. The cases call it through outlined(), except
 * the loop over join styles, which fills in its own settings because the helper has no parameter
 * for them. END_OF_PATH entries separate sub-paths in the input and contours in the output, so a
 * test that counts points has to count the markers too.
 */
#include "Drawing/HB_LineOutline.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

std::vector<vec2> outlined(std::vector<vec2> points, float width, bool closed = false, int cap = 0,
                           float limit = 3.f)
{
    LineOutlineSettings settings;
    settings.capStyle = cap;
    settings.miterLimit = limit;
    std::vector<vec2> out;
    outlinePolyline(settings, points.data(), static_cast<int>(points.size()), out, closed, width);
    return out;
}

bool outlineHasPoint(const std::vector<vec2>& out, vec2 p, float tolerance = 1e-4f)
{
    for (const vec2& q : out)
        if (std::fabs(q.x - p.x) < tolerance && std::fabs(q.y - p.y) < tolerance) return true;
    return false;
}

int outlineMarkers(const std::vector<vec2>& out)
{
    int n = 0;
    for (const vec2& p : out)
        n += isEndOfPath(p);
    return n;
}

} // namespace

TEST(HB_LineOutline, TwoPointLinesAndTheirCaps)
{
    EXPECT_EQ(outlined({{0.f, 0.f}, {10.f, 0.f}}, 2.f),
              (std::vector<vec2>{{0.f, -1.f}, {0.f, 1.f}, {10.f, 1.f}, {10.f, -1.f}}));
    // The half width is 1, so square caps move the ends from x = 0 and 10 to -1 and 11.
    EXPECT_EQ(outlined({{0.f, 0.f}, {10.f, 0.f}}, 2.f, false, LineOutlineSettings::kCapSquare),
              (std::vector<vec2>{{-1.f, -1.f}, {-1.f, 1.f}, {11.f, 1.f}, {11.f, -1.f}}));
    // round caps: half circles of the half width round both ends, 6 points between each pair
    const auto round = outlined({{0.f, 0.f}, {10.f, 0.f}}, 8.f, false, LineOutlineSettings::kCapRound);
    // Two side points at each end plus the 6 between them: 2 x 8 = 16.
    ASSERT_EQ(round.size(), 16u);
    for (const vec2& p : round)
        EXPECT_NEAR(std::min(length(p), length(p - vec2{10.f, 0.f})), 4.f, 1e-3f);
    // Seven steps of 180/7 degrees leave points 3 and 4 astride the tip, 12.9 degrees off the
    // axis: x = -4 x cos(12.9) = -3.9. Point 12 lies likewise at the other end.
    EXPECT_LT(round[4].x, -3.85f);
    EXPECT_GT(round[12].x, 13.85f);
}

TEST(HB_LineOutline, MiterCornersAreUsedWithinTheLimitAndCutBeyondIt)
{
    const std::vector<vec2> corner = {{0.f, 0.f}, {10.f, 0.f}, {10.f, 10.f}};
    // With half width 1, half width x limit / 2 is 1.5 here, beyond the miter point's 1.414; with
    // limit 2 it is 1, so the corner is cut.
    const auto withinLimit = outlined(corner, 2.f, false, 0, 3.f);
    EXPECT_TRUE(outlineHasPoint(withinLimit, {11.f, -1.f})); // the miter point, sqrt(2) from the vertex
    EXPECT_TRUE(outlineHasPoint(withinLimit, {9.f, 1.f}));   // the inner point
    const auto cut = outlined(corner, 2.f, false, 0, 2.f);
    EXPECT_FALSE(outlineHasPoint(cut, {11.f, -1.f}));
    EXPECT_EQ(cut.size(), withinLimit.size() + 2);
    // cut square to the diagonal, one miter length / 2 from the vertex
    EXPECT_TRUE(outlineHasPoint(cut, {10.f + 0.41421f, -1.f}, 1e-3f));
    EXPECT_TRUE(outlineHasPoint(cut, {11.f, -0.41421f}, 1e-3f));
}

TEST(HB_LineOutline, StraightRunsAndTurnsBack)
{
    EXPECT_EQ(outlined({{0.f, 0.f}, {5.f, 0.f}, {10.f, 0.f}}, 2.f).size(), 4u); // no middle point
    // out and straight back: a squared end pushed out by half width x limit / 2
    const auto back = outlined({{0.f, 0.f}, {10.f, 0.f}, {0.f, 0.f}}, 2.f);
    EXPECT_TRUE(outlineHasPoint(back, {11.5f, -1.f}));
    EXPECT_TRUE(outlineHasPoint(back, {11.5f, 1.f}));
}

TEST(HB_LineOutline, SubPathsAndClosedPaths)
{
    const auto square = outlined({{0.f, 0.f}, {10.f, 0.f}, {10.f, 10.f}, {0.f, 10.f}}, 2.f, true);
    EXPECT_EQ(outlineMarkers(square), 1); // two contours
    const auto parts =
        outlined({{0.f, 0.f}, {10.f, 0.f}, END_OF_PATH, {0.f, 5.f}, {10.f, 5.f}, END_OF_PATH}, 2.f);
    // Four points, a marker and four points; the marker that ends the input leaves none at the end
    // of the output.
    EXPECT_EQ(parts.size(), 9u);
    EXPECT_EQ(outlineMarkers(parts), 1);
    EXPECT_FALSE(isEndOfPath(parts.back()));

    LogCapture log;
    EXPECT_TRUE(outlined({{1.f, 1.f}, {1.f, 1.f}, {5.f, 5.f}}, 2.f).empty());
    EXPECT_TRUE(log.contains("empty line not being outlined"));
    EXPECT_TRUE(outlined({{1.f, 1.f}}, 2.f).empty());
    EXPECT_TRUE(log.contains("inNumPoints < 2"));
}

TEST(HB_LineOutline, NearlyParallelOffsetsNeverSpikeToTheOrigin)
{
    // a hairpin far from the origin: the offset lines almost parallel, far apart
    const std::vector<vec2> hairpin = {{1000.f, 1000.f}, {1100.f, 1000.f}, {1000.f, 1000.0001f}};
    for (int join :
         {LineOutlineSettings::kJoinMiter, LineOutlineSettings::kJoinBevel, LineOutlineSettings::kJoinRound})
    {
        LineOutlineSettings settings;
        settings.joinStyle = join;
        std::vector<vec2> out;
        outlinePolyline(settings, hairpin.data(), 3, out, false, 4.f);
        for (const vec2& p : out)
        {
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
            EXPECT_GT(p.x, 900.f) << "join " << join;
        }
    }
    // The results are dropped: with these widths the calls only have to return.
    for (float width : {NAN, INFINITY, 1e30f})
        outlined({{0.f, 0.f}, {10.f, 0.f}, {10.f, 10.f}}, width, false, LineOutlineSettings::kCapRound);
}

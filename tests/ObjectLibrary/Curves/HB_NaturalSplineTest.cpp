/*
 * Checks natural cubic spline fitting and the resampling built on it. The helper runs one resample
 * on a fresh spline, while the cases that look at coefficients or repeated fits keep their own
 * object.
 */
#include "Curves/HB_NaturalSpline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using Points = std::vector<vecT<float>>;

Points resampled(const Points& in)
{
    // Starts with a stale point, so an empty result proves that resample clears its output.
    Points out{{9.f, 9.f}};
    HB_NaturalSpline().resample(in, out);
    return out;
}

TEST(NaturalSpline, ThreePointsGiveTheFirstPointTheWholeSamplesAndTheLast)
{
    const Points out = resampled({{0, 0}, {1, 1}, {2, 0}});
    ASSERT_EQ(out.size(), 4u);
    // The first point is copied, then whole x values are sampled from 0, so (0, 0) appears twice
    // before 1 and the end point.
    const float expected[4][2] = {{0, 0}, {0, 0}, {1, 1}, {2, 0}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(out[i].x, expected[i][0]) << i;
        EXPECT_NEAR(out[i].y, expected[i][1], 1e-6f) << i;
    }
}

TEST(NaturalSpline, TwoPointsOrFewerGiveNothing)
{
    for (const Points& in : {Points{}, Points{{0, 1}}, Points{{0, 0}, {5, 5}}})
        EXPECT_TRUE(resampled(in).empty());
}

TEST(NaturalSpline, FractionalStartSamplesFromItsWholePart)
{
    const Points out = resampled({{2.5f, 1}, {4, 2}, {6, 3}});
    ASSERT_GE(out.size(), 3u);
    EXPECT_FLOAT_EQ(out[0].x, 2.5f);
    EXPECT_FLOAT_EQ(out[1].x, 2.f); // extrapolated from the first piece
    EXPECT_FLOAT_EQ(out.back().x, 6.f);
    EXPECT_FLOAT_EQ(out[out.size() - 2].x, 5.f);
}

TEST(NaturalSpline, StraightLineStaysStraight)
{
    Points in;
    for (int i = 0; i <= 10; ++i)
        in.push_back({3.f * i, 2.f * i + 1.f});
    HB_NaturalSpline spline;
    Points out;
    spline.resample(in, out);
    for (const auto& s : spline.getSegments())
    {
        EXPECT_NEAR(s.c, 0.f, 1e-5f);
        EXPECT_NEAR(s.d, 0.f, 1e-6f);
    }
    for (size_t i = 1; i + 1 < out.size(); ++i)
        EXPECT_NEAR(out[i].y, out[i].x * 2.f / 3.f + 1.f, 1e-4f);
}

TEST(NaturalSpline, RepeatedAbscissaeStayFinite)
{
    // Repeated x values give pieces of zero width, where a plain slope would divide by zero.
    const Points out = resampled({{0, 0}, {1, 1}, {1, 5}, {3, 2}, {3, 2}, {4, 0}});
    ASSERT_FALSE(out.empty());
    for (const auto& p : out)
        EXPECT_TRUE(std::isfinite(p.y)) << p.x;
}

TEST(NaturalSpline, FitAppendsAndEndPiecesExtrapolate)
{
    HB_NaturalSpline spline;
    spline.fit({{0, 0}, {1, 1}, {2, 2}});
    spline.fit({{0, 0}, {1, 1}, {2, 2}});
    // Three points make two pieces, and the second fit adds two more.
    EXPECT_EQ(spline.getSegments().size(), 4u);
    // Without a fit there are no pieces, and the value is 0.
    EXPECT_FLOAT_EQ(HB_NaturalSpline().evaluate(3.f), 0.f);
    HB_NaturalSpline line;
    line.fit({{0, 0}, {1, 1}, {2, 2}});
    EXPECT_NEAR(line.evaluate(-1.f), -1.f, 1e-5f);
    EXPECT_NEAR(line.evaluate(5.f), 5.f, 1e-5f);
}

TEST(NaturalSpline, NonFiniteEndsGiveNothing)
{
    EXPECT_TRUE(resampled({{NAN, 0}, {1, 1}, {2, 0}}).empty());
    EXPECT_TRUE(resampled({{0, 0}, {1, 1}, {INFINITY, 0}}).empty());
}

} // namespace

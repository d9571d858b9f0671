#include "Core/Layout/HB_RectPath.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{

TEST(HB_RectPath, PlainOutlineRunsFromBottomLeft)
{
    HB_PointList points{{-1.f, -1.f}};
    appendRectPath(points, {1.f, 2.f, 3.f, 4.f});
    ASSERT_EQ(points.size(), 5u); // appended after what was there
    EXPECT_FLOAT_EQ(points[1].x, 1.f);
    EXPECT_FLOAT_EQ(points[1].y, 6.f);
    EXPECT_FLOAT_EQ(points[3].x, 4.f);
    EXPECT_FLOAT_EQ(points[3].y, 2.f);
}

TEST(HB_RectPath, SlantedCornersMakeAHexagonOrAnOctagon)
{
    const struct
    {
        HB_Rect r;
        float percent;
        int count;
    } cases[] = {
        {{0.f, 0.f, 202.f, 22.f}, 10.f, 6}, // wide and low: the slants meet at mid height
        {{0.f, 0.f, 22.f, 202.f}, 10.f, 8}, // tall and narrow: they reach the sides first
        {{0.f, 0.f, 22.f, 22.f}, 0.f, 0},
        {{0.f, 0.f, 22.f, 22.f}, -5.f, 0},
    };
    for (const auto& c : cases)
    {
        HB_PointList points;
        EXPECT_EQ(appendHexaRectPath(points, c.r, 1, c.percent), c.count);
        ASSERT_EQ(points.size(), static_cast<size_t>(c.count));
        for (const auto& p : points) // every vertex lies inside the rectangle inset by 1
        {
            EXPECT_GE(p.x, c.r.x + 1.f - 1e-3f);
            EXPECT_LE(p.x, c.r.x + c.r.w - 1.f + 1e-3f);
            EXPECT_GE(p.y, c.r.y + 1.f - 1e-3f);
            EXPECT_LE(p.y, c.r.y + c.r.h - 1.f + 1e-3f);
        }
    }
    HB_PointList hexagon;
    appendHexaRectPath(hexagon, {0.f, 0.f, 202.f, 22.f}, 1, 10.f);
    EXPECT_FLOAT_EQ(hexagon[0].x, 21.f);                    // G = left + 10 % of the inner width
    EXPECT_NEAR(hexagon[1].y, 11.f, 1e-4f);                 // the left vertex at mid height
    EXPECT_NEAR(hexagon[1].x + hexagon[4].x, 202.f, 1e-3f); // mirrored about the centre
}

TEST(HB_RectPath, ParallelRaysFallBack)
{
    LogCapture log;
    const auto same = vec2RayIntersect({0.f, 0.f}, {1.f, 0.f}, {4.f, 0.f}, {-1.f, 0.f});
    EXPECT_FLOAT_EQ(same.x, 2.f); // collinear: the midpoint
    const auto apart = vec2RayIntersect({0.f, 0.f}, {1.f, 0.f}, {4.f, 1.f}, {1.f, 0.f});
    EXPECT_FLOAT_EQ(apart.x, 0.f);
    EXPECT_FLOAT_EQ(apart.y, 0.f);
    EXPECT_TRUE(log.contains("HB_ShapeHexaRect !vec2RayIntersect"));
    const auto cross = vec2RayIntersect({0.f, 0.f}, {1.f, 1.f}, {4.f, 0.f}, {0.f, 1.f});
    EXPECT_FLOAT_EQ(cross.y, 4.f);
}

} // namespace

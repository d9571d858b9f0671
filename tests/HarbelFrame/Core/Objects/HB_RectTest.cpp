/*
 * Checks HB_Rect's geometry by comparing results with rectangles worked out by hand. One test runs
 * the conversions one by one; the other two walk tables of cases for aligning one rectangle to
 * another and for finding the resize handle under a point. The tests share only expectRect, which
 * compares the four floats with gtest's tolerance for rounding.
 */
#include "Core/Objects/HB_Rect.h"

#include <gtest/gtest.h>

namespace
{

void expectRect(const HB_Rect& r, float x, float y, float w, float h)
{
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.w, w);
    EXPECT_FLOAT_EQ(r.h, h);
}

TEST(HB_Rect, CornerEdgeAndGridConversions)
{
    expectRect(HB_Rect::fromCorners({10.f, 5.f}, {2.f, 8.f}), 2.f, 5.f, 8.f, 3.f);
    // At scale 2 the origin 0.3 becomes 0.6 and drops to 0, while the far edge 1.3 becomes 2.6 and
    // rises to 3, which is 1.5 after dividing back.
    expectRect(HB_Rect{0.3f, 0.3f, 1.f, 1.f}.snapToScale(2.f), 0.f, 0.f, 1.5f, 1.5f);
    expectRect(HB_Rect::toEdges({1.f, 2.f, 3.f, 4.f}), 1.f, 2.f, 4.f, 6.f);
    expectRect(HB_Rect::fromEdges({1.f, 2.f, 4.f, 6.f}), 1.f, 2.f, 3.f, 4.f);
    expectRect(HB_Rect::roundOutward({0.5f, -0.5f, 1.f, 1.2f}), 0.f, -1.f, 2.f, 2.f);
    // no special case for an empty rectangle: the origin counts
    expectRect(HB_Rect{}.unite({5.f, 5.f, 2.f, 2.f}), 0.f, 0.f, 7.f, 7.f);
    expectRect(HB_Rect{1.f, 1.f, 2.f, 2.f}.include({-1.f, 4.f}), -1.f, 1.f, 4.f, 3.f);
}

TEST(HB_Rect, AlignmentCodesPlaceEachAxis)
{
    const HB_Rect target{0.f, 0.f, 100.f, 50.f};
    const HB_Rect small{7.f, 9.f, 10.f, 10.f};
    const struct
    {
        // The code is horizontal * 6 + vertical: 21 is 3 and 3, which centres, so x = (100 - 10) /
        // 2 = 45 and y = (50 - 10) / 2 = 20.
        int code;
        float x, y;
    } cases[] = {
        {0, 7.f, 9.f},           {21, 45.f, 20.f},         {1 * 6 + 1, -10.f, -10.f}, {2 * 6 + 2, 0.f, 0.f},
        {4 * 6 + 4, 90.f, 40.f}, {5 * 6 + 5, 100.f, 50.f}, {6 * 6, 7.f, 9.f}, // h 6 leaves x alone
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        expectRect(small.alignTo(target, c.code), c.x, c.y, 10.f, 10.f);
    }
}

TEST(HB_Rect, ResizeHandlesAreFoundInTheirOrder)
{
    const HB_Rect small{0.f, 0.f, 10.f, 10.f};
    const HB_Rect large{0.f, 0.f, 20.f, 20.f};
    const struct
    {
        const HB_Rect& r;
        vecT<float> p;
        // Handles run clockwise from the top left, corners even and edge midpoints odd; -1 means
        // no handle was hit.
        int handle;
    } cases[] = {
        {small, {0.f, 0.f}, 0},    {small, {10.f, 10.f}, 4},  {small, {5.f, 5.f}, -1},
        {small, {10.f, 0.f}, 2},   {small, {0.f, 10.f}, 6},   {large, {10.f, 0.f}, 1},
        {large, {20.f, 10.f}, 3},  {large, {10.f, 20.f}, 5},  {large, {0.f, 10.f}, 7},
        {large, {6.5f, 6.5f}, 0}, // inside the 7-unit handle, outside a 5-unit one
        {large, {10.f, 10.f}, -1}, {small, {30.f, 30.f}, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
        EXPECT_EQ(c.r.resizeHandleAt(c.p), c.handle);
    }
}

} // namespace

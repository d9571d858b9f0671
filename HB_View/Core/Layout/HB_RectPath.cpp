/*
 * Builds outlines by appending corner points to a list. The slanted outline intersects an edge
 * from each corner point with the horizontal centre line; if that meeting point falls outside the
 * inset rectangle, it intersects the slants with the vertical sides instead. Both shapes run down
 * the left side, along the bottom and up the right.
 */
#include "Core/Layout/HB_RectPath.h"

#include "Core/Log/HB_STD_Log.h"

#include <cmath>

namespace
{

// The directions passed in this code have unit length, so the limit compares with the sine of the
// angle between them.
constexpr float kParallelLimit = 1e-5f;
// 120 degrees with y downwards: the slanted edge leaving the top left corner point.
constexpr vecT<float> kSlant{-0.49999982f, 0.8660254f};

float edgeCross(vecT<float> a, vecT<float> b)
{
    return a.x * b.y - a.y * b.x;
}

} // namespace

void appendRectPath(HB_PointList& points, const HB_Rect& r)
{
    points.push_back({r.x, r.y + r.h});
    points.push_back({r.x + r.w, r.y + r.h});
    points.push_back({r.x + r.w, r.y});
    points.push_back({r.x, r.y});
}

vecT<float> vec2RayIntersect(vecT<float> p0, vecT<float> d0, vecT<float> p1, vecT<float> d1)
{
    const vecT<float> between{p1.x - p0.x, p1.y - p0.y};
    const float det = edgeCross(d0, d1);
    if (std::fabs(det) < kParallelLimit)
    {
        HB_STD::debugPrint("HB_ShapeHexaRect !vec2RayIntersect");
        // A zero cross product here means that p1 lies on the first line, so the two coincide.
        if (std::fabs(edgeCross(between, d0)) < kParallelLimit) return {(p0.x + p1.x) / 2.f, (p0.y + p1.y) / 2.f};
        return {0.f, 0.f};
    }
    // s is not clamped, so a point behind p0 is a valid answer too.
    const float s = edgeCross(between, d1) / det;
    return {p0.x + s * d0.x, p0.y + s * d0.y};
}

int appendHexaRectPath(HB_PointList& points, const HB_Rect& r, int tag, float percent)
{
    if (percent <= 0.f) return 0;
    const float left = r.x + 1.f, top = r.y + 1.f, width = r.w - 2.f, height = r.h - 2.f;
    const vecT<float> centre{left + width / 2.f, top + height / 2.f};
    const float corner = width * percent * 0.01f;
    const vecT<float> g{left + corner, top}, u{left + width - corner, top};
    const vecT<float> b{left + corner, top + height}, s{left + width - corner, top + height};
    // For r of 102 by 42 at the origin and 20 per cent, g is (21, 1) and v about (9.45, 21),
    // giving a hexagon. At 5 per cent v.x is about -5.55, left of the inset edge, so eight points
    // follow.
    const vecT<float> v = vec2RayIntersect(g, kSlant, centre, {-1.f, 0.f});
    if (left <= v.x && v.x <= left + width && top <= v.y && v.y <= top + height)
    {
        const vecT<float> mirrored{2.f * centre.x - v.x, v.y};
        points.insert(points.end(), {g, v, b, s, mirrored, u});
        return 6;
    }
    const vecT<float> down{0.f, 1.f};
    const vecT<float> leftSide{left, top}, rightSide{left + width, top};
    const vecT<float> upperLeft = vec2RayIntersect(g, kSlant, leftSide, down);
    // The signs of kSlant are flipped per corner to mirror the same slope.
    const vecT<float> lowerLeft = vec2RayIntersect(b, {kSlant.x, -kSlant.y}, leftSide, down);
    const vecT<float> lowerRight = vec2RayIntersect(s, {-kSlant.x, -kSlant.y}, rightSide, down);
    const vecT<float> upperRight = vec2RayIntersect(u, {-kSlant.x, kSlant.y}, rightSide, down);
    HB_STD::debugPrint("appendHexaRectPath %d: slanted corners meet the sides", tag);
    points.insert(points.end(), {upperLeft, lowerLeft, b, s, lowerRight, upperRight, u, g});
    return 8;
}

// HB_View_DataGraph: ribbons, the closed outline of a polyline thickened by a width law. The left
// edge runs from the first point to the last, the right edge back; joins are mitred up to 3 pixels
// and bevelled beyond; there are no end caps.

#include "Controls/Graphs/HB_View_DataGraph.h"

#include <cmath>

namespace
{

constexpr float kMaxMiter = 3.f; // pixels

vec2 unit(vec2 v)
{
    const float length = std::hypot(v.x, v.y);
    return length > 0.f ? vec2{v.x / length, v.y / length} : vec2{0.f, 0.f};
}
vec2 add(vec2 a, vec2 b, float k)
{
    return {a.x + b.x * k, a.y + b.y * k};
}
float distanceSquared(vec2 a, vec2 b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

struct Law
{
    int law;
    float w, depth;
    bool sparse;
    // The half width at a join and whether the normals stay those of the segments.
    float halfWidth(vec2 a, vec2 b, bool& vertical) const
    {
        vertical = false;
        switch (law)
        {
        case 1:
            return w * (1.f + depth * (a.x + b.x) * (a.x + b.x));
        case 2:
            if (sparse) return w * (1.f + depth * std::sqrt(std::fabs(a.x - b.y)));
            vertical = true;
            return w;
        case 3:
            return w * (1.f + depth * std::fabs(a.x - b.y));
        case 4:
            return w * (1.f + depth * (a.x - b.y) * (a.x - b.y));
        default:
            return w;
        }
    }
};

void ribbon(const std::vector<vec2>& in, size_t stride, std::vector<vec2>& out, const Law& law)
{
    out.clear();
    std::vector<vec2> left, right;
    bool started = false;
    for (size_t q = stride; q + stride < in.size(); q += stride)
    {
        const vec2 p = in[q - stride], m = in[q], r = in[q + stride];
        const vec2 a = unit({m.x - p.x, m.y - p.y}), b = unit({r.x - m.x, r.y - m.y});
        vec2 nA{-a.y, a.x}, nB{-b.y, b.x};
        bool vertical = false;
        const float h = law.halfWidth(a, b, vertical);
        if (vertical) nA = nB = {0.f, 1.f};
        if (!started)
        {
            left.push_back(add(p, nA, h));
            right.push_back(add(p, nA, -h));
            started = true;
        }
        const vec2 mid = unit({nA.x + nB.x, nA.y + nB.y});
        const float cosine = std::sqrt(std::max(0.f, (1.f + nA.x * nB.x + nA.y * nB.y) / 2.f));
        const float miter = cosine > 0.f ? h / cosine : INFINITY;
        if (miter <= kMaxMiter)
        {
            left.push_back(add(m, mid, miter));
            right.push_back(add(m, mid, -miter));
            continue;
        }
        // bevel the side whose mitre point lies farther from the previous point
        const vec2 miterLeft = add(m, mid, std::isfinite(miter) ? miter : h);
        const vec2 miterRight = add(m, mid, std::isfinite(miter) ? -miter : -h);
        if (distanceSquared(miterLeft, p) >= distanceSquared(miterRight, p))
        {
            left.push_back(add(m, nA, h));
            left.push_back(add(m, nB, h));
            right.push_back(miterRight);
        }
        else
        {
            right.push_back(add(m, nA, -h));
            right.push_back(add(m, nB, -h));
            left.push_back(miterLeft);
        }
    }
    out = std::move(left);
    out.insert(out.end(), right.rbegin(), right.rend());
}

} // namespace

void HB_View_DataGraph::buildRibbon(const std::vector<vec2>& in, std::vector<vec2>& out, int law, float width,
                                    float depth)
{
    if (in.size() < 3)
    {
        out.clear();
        return;
    }
    ribbon(in, 1, out, {law, width * 0.5f, depth, false});
}

void HB_View_DataGraph::buildRibbonSparse(const std::vector<vec2>& in, std::vector<vec2>& out, int law,
                                          float width, float depth)
{
    if (in.size() <= 5)
    {
        out.clear();
        return;
    }
    ribbon(in, 2, out, {law, width * 0.5f, depth, true});
}

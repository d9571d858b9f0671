/*
 * Finds what lies under the pointer in one curve frame: points, handles, segments, morph vectors
 * and parts of the loop region. hitTest runs the separate searches and gathers their answers in
 * one MouseParameters record. Distances are measured in pixels after the frame's mapping, so the
 * reach does not change with zoom. The point, handle, segment and vector searches start with the
 * reach as the best distance and accept only something strictly closer; the nearest candidate wins
 * and the first one found wins a tie.
 */
#include "Controls/CurveEditor/Controllers/UNO_MouseParameters.h"

#include "Curves/UnoSpline_Array.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace UNO_HitTest
{

namespace
{

using UnoSpline::Array;
using UnoSpline::Vec2;

float distance(vecT<float> a, vecT<float> b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The frame's mapping with E measured once per test.
struct PixelMap
{
    // Borrowed, so a PixelMap must not outlive the frame it was made from.
    const CurveFrame& frame;
    float extent;
    vecT<float> operator()(Vec2 p) const { return frame.toPixel({p.x, p.y}, extent); }
};

// Handles are stored as fractions of the step between two points. From (0, 0) to (4, 2), the
// handle (0.5, 0.5) lies at (2, 1). Between points of equal y it stays on their level.
Vec2 mouseHandleAlong(Vec2 from, Vec2 to, Vec2 handle)
{
    return {from.x + handle.x * (to.x - from.x), from.y + handle.y * (to.y - from.y)};
}

vecT<float> onBezier(const UnoSpline::BezierSegment& b, float t)
{
    const Vec2 p = UnoSpline::bezierPoint(b, t);
    return {p.x, p.y};
}

// The edges count as inside, so a rectangle without height or width can still be hit.
bool inside(const HB_Rect& r, vecT<float> p)
{
    return p.x >= r.x && p.x <= r.x + r.w && p.y >= r.y && p.y <= r.y + r.h;
}

// Bisection on t for the pointer's y; the segment's y runs from B0 to B3.
float solveForY(const UnoSpline::BezierSegment& b, float y)
{
    // lo is the t at the end with the smaller y, so it may be greater than hi. With B0 at y = 100
    // and B3 at 20, lo starts at 1 and hi at 0; if the curve is at 70 for t = 0.5 and y = 60 is
    // wanted, hi becomes 0.5 and 0.75 is tried next.
    float lo = b.P3.y < b.P0.y ? 1.f : 0.f;
    float hi = 1.f - lo;
    float m = 0.5f;
    for (int i = 0; i < 50; ++i)
    {
        m = (lo + hi) / 2.f;
        const float my = onBezier(b, m).y;
        if (my == y) break;
        if (my < y)
            lo = m;
        else
            hi = m;
    }
    return m;
}

UnoSpline::BezierSegment segmentPixels(const PixelMap& pixelOf, const Array& curve, int first, int second)
{
    const UnoSpline::Point& a = curve.points[first];
    const UnoSpline::Point& b = curve.points[second];
    const auto px = [&pixelOf](Vec2 p)
    {
        const vecT<float> q = pixelOf(p);
        return Vec2{q.x, q.y};
    };
    // Both handles are measured along the step from a to b, the incoming one of b too. findHandle
    // places them the same way, so hits on handles and segments agree.
    return {px(a.XY), px(mouseHandleAlong(a.XY, b.XY, a.OV)), px(mouseHandleAlong(a.XY, b.XY, b.IV)), px(b.XY)};
}

} // namespace

UnoSpline::BezierSegment segmentHandlePixels(const CurveFrame& frame, const Array& curve, int first, int second)
{
    return segmentPixels(PixelMap{frame, frame.extent()}, curve, first, second);
}

// Returns the index of the nearest point within reach, or -1. hitPosition must not be null and is
// written only on a hit.
int32_t findPoint(const CurveFrame& frame, vecT<float> position, vecT<float>* hitPosition)
{
    if (!frame.curve) return -1;
    const PixelMap pixelOf{frame, frame.extent()};
    float best = kPointReach;
    int32_t found = -1;
    for (int i = 0; i < frame.curve->pointCount(); ++i)
    {
        const vecT<float> p = pixelOf(frame.curve->points[i].XY);
        const float d = distance(position, p);
        if (d < best)
        {
            best = d;
            found = i;
            *hitPosition = p;
        }
    }
    return found;
}

// Only selected points offer handles. A result of -1 comes with kind 0, and hitPosition is then
// left untouched.
int32_t findHandle(const CurveFrame& frame, vecT<float> position, int32_t* kind, vecT<float>* hitPosition)
{
    *kind = 0;
    const Array* curve = frame.curve;
    if (!curve || curve->pointCount() < 2) return -1;
    const int n = curve->pointCount();
    const auto selected = [curve](int i) { return (curve->points[i].flags & UnoSpline::kFlagSelected) != 0; };
    const PixelMap pixelOf{frame, frame.extent()};
    float best = kPointReach;
    int32_t found = -1;
    const auto consider = [&](Vec2 handle, int i, int32_t handleKind)
    {
        const vecT<float> p = pixelOf(handle);
        const float d = distance(position, p);
        if (d >= best) return;
        best = d;
        found = i;
        *kind = handleKind;
        *hitPosition = p;
    };
    for (int i = 1; i < n; ++i)
    {
        // The neighbour is looked up because the handle's place depends on the point at the other
        // end of its segment; without one there is no handle to test.
        const int left = selected(i) ? curve->findLeftNeighbour(i) : -1;
        if (left >= 0 && left < n)
            consider(mouseHandleAlong(curve->points[left].XY, curve->points[i].XY, curve->points[i].IV), i,
                     MouseParameters::kHandleIn);
    }
    for (int i = 0; i + 1 < n; ++i)
    {
        const int right = selected(i) ? curve->findRightNeighbour(i) : -1;
        if (right >= 0 && right < n)
            consider(mouseHandleAlong(curve->points[i].XY, curve->points[right].XY, curve->points[i].OV), i,
                     MouseParameters::kHandleOut);
    }
    return found;
}

bool findSegment(const CurveFrame& frame, vecT<float> position, int32_t* first, int32_t* second, float* t)
{
    if (!frame.curve || frame.curve->pointCount() < 2 || !inside(frame.rect, position)) return false;
    // 9 kB: kept off the stack of the event handlers
    auto sorted = std::make_unique<Array>(*frame.curve);
    // Neighbours in x form the segments, so the copy is sorted and the caller's curve keeps its
    // order. The ends are reported through the index field, as k counts places in the sorted copy.
    sorted->sortByX();
    const PixelMap pixelOf{frame, frame.extent()};
    float best = kSegmentReach;
    bool hit = false;
    const auto consider = [&](const UnoSpline::BezierSegment& b, float candidateT, int k)
    {
        const float d = distance(position, onBezier(b, candidateT));
        // Written this way round so that a distance of NaN is rejected too.
        if (!(d < best)) return;
        best = d;
        hit = true;
        *first = sorted->points[k].index;
        *second = sorted->points[k + 1].index;
        *t = candidateT;
    };
    for (int k = 0; k + 1 < sorted->pointCount(); ++k)
    {
        const UnoSpline::BezierSegment b = segmentPixels(pixelOf, *sorted, k, k + 1);
        HB_Rect box = HB_Rect::fromCorners({b.P0.x, b.P0.y}, {b.P3.x, b.P3.y});
        // Widens the box by 5 px above and below; a flat segment at y = 80 can then be hit from 75
        // to 85.
        box.y -= 5.f;
        box.h += 10.f;
        if (inside(box, position))
        {
            int steps = 0;
            float derivative = 0.f;
            consider(b, UnoSpline::findBezierParameterForXLimited(b, &derivative, &steps, 20, position.x, -1.f, 0.001f),
                     k);
        }
        // Steep segments are searched a second time by the pointer's y, where a small sideways
        // offset would put the solution for x far off. A flat segment has no y to solve for.
        if (b.P0.y == b.P3.y) continue;
        box.x -= 3.f;
        box.w += 6.f;
        if (inside(box, position)) consider(b, solveForY(b, position.y), k);
    }
    return hit;
}

int32_t findMorphVector(const CurveFrame& frame, vecT<float> position, vecT<float>* hitPosition)
{
    if (!frame.curve) return -1;
    const PixelMap pixelOf{frame, frame.extent()};
    float best = kPointReach;
    int32_t found = -1;
    for (int i = 0; i < frame.curve->pointCount(); ++i)
    {
        const UnoSpline::Point& point = frame.curve->points[i];
        // The vector is hit at its end, not along its line.
        if (!(point.flags & UnoSpline::kFlagMorphVector)) continue;
        const vecT<float> p = pixelOf(point.MV);
        const float d = distance(position, p);
        if (d < best)
        {
            best = d;
            found = i;
            *hitPosition = p;
        }
    }
    return found;
}

int32_t findRegionPart(const CurveFrame& frame, vecT<float> position)
{
    if (!frame.curve || !(frame.curve->modeBits & UnoSpline::kModeLoopRegion)) return 0;
    const HB_Rect& r = frame.rect;
    const float spread = frame.regionHandleSpread, half = frame.regionHandleWidth / 2.f;
    // The band lies above the frame. With r.y = 100, an offset of 4 and a size of 10 it reaches
    // from 86 to 96, and it is wider than the frame to make room for the handles at both ends.
    const HB_Rect band{r.x - spread - half, r.y - frame.regionOffset - frame.regionSize, r.w + 2.f * (spread + half),
                       frame.regionSize};
    if (!inside(band, position)) return 0;
    // The handles are moved outwards by the spread, so even a loop of no length keeps them two
    // spreads apart.
    const float start = frame.toPixel({frame.curve->loopStartX, 0.f}).x - spread;
    const float end = frame.toPixel({frame.curve->loopEndX, 0.f}).x + spread;
    const float dS = std::fabs(position.x - start), dN = std::fabs(position.x - end);
    const float reach = std::hypot(frame.regionSize + 0.5f, half);
    // Where both handles are within reach the nearer one wins, and the end handle wins a tie.
    if (dS < reach && dS < dN) return MouseParameters::kRegionStart;
    if (dN < reach) return MouseParameters::kRegionEnd;
    if (start < position.x && position.x < end) return MouseParameters::kRegionInside;
    return 0;
}

// The searches do not exclude each other, so several hit flags can be set at once and the caller
// has to choose. hitPosition holds the last hit in the order point, handle, morph vector; segments
// and the loop region do not set it.
MouseParameters hitTest(const CurveFrame& frame, vecT<float> position)
{
    MouseParameters m;
    vecT<float> at{};
    m.pointIndex = findPoint(frame, position, &at);
    m.hitPoint = m.pointIndex >= 0;
    if (m.hitPoint) m.hitPosition = at;
    m.handlePoint = findHandle(frame, position, &m.handleKind, &at);
    m.hitHandle = m.handlePoint >= 0;
    if (m.hitHandle) m.hitPosition = at;
    m.hitSegment = findSegment(frame, position, &m.segmentStart, &m.segmentEnd, &m.segmentT);
    m.morphVectorPoint = findMorphVector(frame, position, &at);
    m.hitMorphVector = m.morphVectorPoint >= 0;
    if (m.hitMorphVector) m.hitPosition = at;
    m.regionPart = findRegionPart(frame, position);
    m.hitRegion = m.regionPart != 0;
    m.hitBackground = true;
    return m;
}

} // namespace UNO_HitTest

/*
 * Keeps curves as gapless runs of segments and holds them chained while they are edited. Lookups
 * walk the array from its start and count end bits, so a slot index goes stale once an insertion
 * or removal shifts the slots. Insertions copy the new segments in and let rechain close the
 * joints; removals drop a zero-width end segment or merge the two segments that meet at the point.
 * An inner point lives in two segments, whose coordinates and selection bits have to agree.
 */
#include "Controls/CurveEditor/SplineEditor/SplineContainer.h"

#include "Core/Log/HB_STD_Log.h"

#include <algorithm>
#include <cmath>

namespace
{

// NaN and both infinities become 0, so +infinity ends at the bottom, not at 1. The finite test is
// needed because std::clamp passes NaN through.
float clamp01(float v)
{
    return std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 0.f;
}

} // namespace

void SplineSegment::normalise()
{
    // Y is clamped before the switch because the line case derives its handles from start and end:
    // Y 0 to 0.9 puts them at 0.3 and 0.6.
    start.y = clamp01(start.y), handle1.y = clamp01(handle1.y), handle2.y = clamp01(handle2.y), end.y = clamp01(end.y);
    switch (type())
    {
    case kLine:
        handle1 = {start.x + (end.x - start.x) / 3.f, start.y + (end.y - start.y) / 3.f};
        handle2 = {start.x + 2.f * (end.x - start.x) / 3.f, start.y + 2.f * (end.y - start.y) / 3.f};
        break;
    case kSharedHandle:
        handle1 = handle2 = {(handle1.x + handle2.x) * 0.5f, (handle1.y + handle2.y) * 0.5f};
        break;
    default:
        // std::max keeps the upper bound from falling below the lower one, which std::clamp
        // requires. With end left of start both handles sit at start.x.
        handle1.x = std::clamp(handle1.x, start.x, std::max(start.x, end.x));
        handle2.x = std::clamp(handle2.x, start.x, std::max(start.x, end.x));
        break;
    }
}

vecT<float> SplineSegment::pointAt(float t) const
{
    const float u = 1.f - t;
    const float a = u * u * u, b = 3.f * u * u * t, c = 3.f * u * t * t, d = t * t * t;
    return {a * start.x + b * handle1.x + c * handle2.x + d * end.x, a * start.y + b * handle1.y + c * handle2.y + d * end.y};
}

float SplineSegment::tForX(float x) const
{
    if (x == start.x) return 0.f;
    if (x == end.x) return 1.f;
    float t = end.x != start.x ? std::clamp((x - start.x) / (end.x - start.x), 0.f, 1.f) : 0.f;
    for (int step = 0; step < 20; ++step)
    {
        const float u = 1.f - t;
        const float error = pointAt(t).x - x;
        if (std::fabs(error) < 0.001f) break;
        const float slope = 3.f * u * u * (handle1.x - start.x) + 6.f * u * t * (handle2.x - handle1.x) +
                            3.f * t * t * (end.x - handle2.x);
        if (slope == 0.f) break;
        t = std::clamp(t - error / slope, 0.f, 1.f);
    }
    return t;
}

int SplineContainer::segmentsUsed() const
{
    int n = 0;
    while (n < static_cast<int>(kMaxSegments) && !segments[size_t(n)].isFree()) ++n;
    return n;
}

int SplineContainer::getCurve(int curve) const
{
    const int used = segmentsUsed();
    int index = 0;
    // Each end bit passed moves on by one curve: with curves of 2 and 3 segments, curve 1 stops at
    // index 2, while curve 2 reaches index 5, which equals used and counts as not found.
    for (int c = 0; c < curve && index < used; ++index)
        if (segments[size_t(index)].isEndOfCurve()) ++c;
    if (curve >= 0 && index < used) return index;
    HB_STD::debugPrint("SplineContainer::getCurve( %d ) called, but wasn't found!", curve);
    return -1;
}

int SplineContainer::getNumSegments(int curve) const
{
    const int first = getCurve(curve);
    if (first < 0) return 0;
    const int used = segmentsUsed();
    for (int i = first; i < used; ++i)
        if (segments[size_t(i)].isEndOfCurve()) return i - first + 1;
    HB_STD::debugPrint("SplineContainer::getNumSegments( %d ) called, found no end!", curve);
    return 0;
}

float SplineContainer::curveLength(int curve) const
{
    const int first = getCurve(curve), n = getNumSegments(curve);
    return n > 0 ? segments[size_t(first + n - 1)].end.x : 0.f;
}

void SplineContainer::insertCurve(int curve, const SplineSegment* added, int count)
{
    const int used = segmentsUsed();
    if (count <= 0) return;
    if (static_cast<uint32_t>(count + used) > maxSegments)
    {
        HB_STD::debugPrint("insertCurve: (inNumSegments + segmentsUsed()) > maxSegments");
        return;
    }
    // Zero or below inserts in front; a number without a curve appends behind the last one, after
    // getCurve has logged the miss.
    const int at = curve <= 0 ? 0 : (getCurve(curve) >= 0 ? getCurve(curve) : used);
    std::move_backward(segments.begin() + at, segments.begin() + used, segments.begin() + used + count);
    for (int i = 0; i < count; ++i)
    {
        SplineSegment s = added[i];
        // Flags from the source are dropped: a stray free bit would end the used part here, and a
        // stray end bit would split the curve.
        s.kind &= ~(SplineSegment::kEndOfCurve | SplineSegment::kFree);
        s.reference = 0;
        if (i == count - 1) s.kind |= SplineSegment::kEndOfCurve;
        segments[size_t(at + i)] = s;
    }
    rechain();
}

void SplineContainer::insertSegments(int curve, int position, const SplineSegment* added, int count)
{
    const int used = segmentsUsed(), first = getCurve(curve), n = getNumSegments(curve);
    if (count <= 0 || first < 0 || n == 0) return;
    if (static_cast<uint32_t>(count + used) > maxSegments)
    {
        HB_STD::debugPrint("insertSegments: (inNumSegments + segmentsUsed()) > maxSegments");
        return;
    }
    position = std::clamp(position, 0, n);
    const int at = first + position;
    const bool appended = position == n;
    // Appending hands the end bit from the old last segment to the last new one; at an earlier
    // position it stays where it is.
    if (appended) segments[size_t(at - 1)].kind &= ~SplineSegment::kEndOfCurve;
    std::move_backward(segments.begin() + at, segments.begin() + used, segments.begin() + used + count);
    for (int i = 0; i < count; ++i)
    {
        SplineSegment s = added[i];
        s.kind &= ~(SplineSegment::kEndOfCurve | SplineSegment::kFree);
        s.reference = 0;
        if (appended && i == count - 1) s.kind |= SplineSegment::kEndOfCurve;
        segments[size_t(at + i)] = s;
    }
    rechain();
}

// Slides each segment sideways with its width kept: behind a segment ending at X = 4, one spanning
// 0 to 2 becomes 4 to 6.
void SplineContainer::rechain()
{
    const int used = segmentsUsed();
    bool firstOfCurve = true;
    for (int i = 0; i < used; ++i)
    {
        SplineSegment& s = segments[size_t(i)];
        const float startX = firstOfCurve ? 0.f : segments[size_t(i - 1)].end.x;
        const float dx = startX - s.start.x;
        s.start.x += dx, s.handle1.x += dx, s.handle2.x += dx, s.end.x += dx;
        if (!firstOfCurve && s.start.y != segments[size_t(i - 1)].end.y)
        {
            // A height mismatch moves the start and its handle but not the end, so the step is not
            // passed on to later segments.
            const float dy = segments[size_t(i - 1)].end.y - s.start.y;
            s.start.y += dy;
            s.handle1.y += dy;
            s.normalise();
        }
        firstOfCurve = s.isEndOfCurve();
    }
}

// Leaves the end bit and the joints to the caller; index must be a used slot.
void SplineContainer::removeSlot(int index)
{
    const int used = segmentsUsed();
    std::move(segments.begin() + index + 1, segments.begin() + used, segments.begin() + index);
    segments[size_t(used - 1)] = SplineSegment{};
}

// The result keeps the type, start and first handle of a and takes the second handle, end, end bit
// and end selection of b. All of b is read before removeSlot, which overwrites its slot.
void SplineContainer::mergeAt(int first)
{
    SplineSegment& a = segments[size_t(first)];
    const SplineSegment& b = segments[size_t(first + 1)];
    a.handle2 = b.handle2;
    a.end = b.end;
    a.kind = static_cast<uint8_t>((a.kind & ~SplineSegment::kEndOfCurve) | (b.kind & SplineSegment::kEndOfCurve));
    a.selection = static_cast<uint8_t>((a.selection & 1) | (b.selection & 2));
    removeSlot(first + 1);
    a.normalise();
}

bool SplineContainer::removePoint(int curve, int point)
{
    const int first = getCurve(curve), n = getNumSegments(curve);
    if (first < 0 || n == 0 || point < 0 || point > n) return false;
    if (point == 0)
    {
        if (n == 1) return HB_STD::debugPrint("Trying to remove start point from very last segment"), false;
        // Only a zero-width first segment may go, so the curve keeps its length. As n is above 1
        // here, that segment does not carry the end bit.
        if (segments[size_t(first)].start.x != segments[size_t(first)].end.x)
            return HB_STD::debugPrint("Trying to remove Point 0 of curve"), false;
        removeSlot(first);
        rechain();
        return true;
    }
    if (point == n)
    {
        HB_STD::debugPrint("Trying to remove last point...");
        const SplineSegment& last = segments[size_t(first + n - 1)];
        if (n == 1) return HB_STD::debugPrint("Trying to remove end point from very last segment"), false;
        if (last.start.x != last.end.x)
            return HB_STD::debugPrint("Trying to remove last Point of curve with fixed length"), false;
        removeSlot(first + n - 1);
        // The removed segment carried the end bit; without it here the curve would run on into the
        // next one.
        segments[size_t(first + n - 2)].kind |= SplineSegment::kEndOfCurve;
        HB_STD::debugPrint("Done trying to remove last point...");
        return true;
    }
    mergeAt(first + point - 1);
    return true;
}

bool SplineContainer::isPointSelected(int curve, int point) const
{
    const int first = getCurve(curve), n = getNumSegments(curve);
    if (first < 0 || point < 0 || point > n) return false;
    return point == 0 ? (segments[size_t(first)].selection & 1) != 0
                      : (segments[size_t(first + point - 1)].selection & 2) != 0;
}

// Writes an inner point to both segments that share it: point 1 sets bit 1 of segment 0 and bit 0
// of segment 1. isPointSelected reads just the first of these.
void SplineContainer::setPointSelected(int curve, int point, bool selected)
{
    const int first = getCurve(curve), n = getNumSegments(curve);
    if (first < 0 || point < 0 || point > n) return;
    const auto set = [selected](uint8_t& bits, uint8_t bit) { bits = selected ? (bits | bit) : (bits & ~bit); };
    if (point > 0) set(segments[size_t(first + point - 1)].selection, 2);
    if (point < n) set(segments[size_t(first + point)].selection, 1);
}

int SplineContainer::countSelected(int curve) const
{
    int count = 0;
    for (int i = 0; i <= getNumSegments(curve); ++i) count += isPointSelected(curve, i) ? 1 : 0;
    return count;
}

void SplineContainer::clearSelection()
{
    for (SplineSegment& s : segments) s.selection = 0;
}

// The caller passes a point from 0 to getNumSegments(curve); an unknown curve yields a default
// point.
vecT<float> SplineContainer::pointOf(int curve, int point) const
{
    const int first = getCurve(curve);
    if (first < 0) return {};
    return point == 0 ? segments[size_t(first)].start : segments[size_t(first + point - 1)].end;
}

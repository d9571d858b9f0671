#include "Curves/UnoSpline_Array.h"

#include "Core/Log/HB_STD_Log.h"

#include <algorithm>
#include <cmath>

namespace UnoSpline
{

namespace
{

bool isFinitePoint(Vec2 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

bool hasBadValue(const Point& p)
{
    return !isFinitePoint(p.XY) || !isFinitePoint(p.IV) || !isFinitePoint(p.OV);
}

bool differs(Vec2 a, Vec2 b)
{
    return !(a.x == b.x) || !(a.y == b.y); // NaN differs from everything
}

float clampedTo(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace

PointRange Array::region() const noexcept
{
    const int n = pointCount();
    const int first = std::clamp(regionFirst, 0, n);
    const bool toLast = regionLast < 0 || regionLast < regionFirst;
    const int end = toLast ? n : std::clamp(regionLast + 1, first, n);
    return {first, end};
}

bool Array::isDifferent(const Array& a, const Array& b) noexcept
{
    if (a.numPoints != b.numPoints) return true;
    for (int i = 0, n = a.pointCount(); i < n; ++i)
    {
        const Point& p = a.points[i];
        const Point& q = b.points[i];
        if (differs(p.XY, q.XY) || differs(p.IV, q.IV) || differs(p.OV, q.OV) || differs(p.MV, q.MV))
            return true;
    }
    if (a.morphType != b.morphType || !(a.morphEaseIn == b.morphEaseIn) ||
        !(a.morphEaseOut == b.morphEaseOut))
        return true;
    if ((a.modeBits & kModeLoopRegion) != 0)
        return !(a.loopStartX == b.loopStartX) || !(a.loopEndX == b.loopEndX);
    return false;
}

int Array::insertPoint(const Point& point, int after) noexcept
{
    const int n = pointCount();
    if (n > kMaxPoints - 1) return -1;
    numPoints = n;
    renumber(); // the new point is found again by its index after the sort
    if (after >= 0 && after < n && (points[after].flags & kFlagLast) == 0)
    {
        std::copy_backward(points + after + 1, points + n, points + n + 1);
        points[after + 1] = point;
        numPoints = n + 1;
        renumber();
        return after + 1;
    }
    int16_t newIndex = 0;
    if (n == 0)
    {
        points[0] = point;
        points[0].flags |= kFlagFirst;
    }
    else if (point.XY.x >= points[n - 1].XY.x)
    {
        points[n - 1].flags &= ~kFlagLast;
        points[n] = point;
        points[n].flags |= kFlagLast;
        newIndex = static_cast<int16_t>(n);
    }
    else
    {
        points[n] = points[n - 1];
        points[n].index = static_cast<int16_t>(n);
        points[n - 1] = point;
        newIndex = static_cast<int16_t>(n - 1);
    }
    points[newIndex].index = newIndex;
    numPoints = n + 1;
    sortByX();
    int position = 0;
    while (points[position].index != newIndex)
        ++position;
    renumber();
    return position;
}

void Array::removePoint(int position) noexcept
{
    const int n = pointCount();
    if (position < 0 || position >= n) return;
    std::copy(points + position + 1, points + n, points + position);
    numPoints = n - 1;
}

void Array::removeMarkedPoints() noexcept
{
    const int n = pointCount();
    int kept = 0;
    for (int i = 0; i < n; ++i)
        if ((points[i].flags & kFlagRemove) == 0) points[kept++] = points[i];
    numPoints = kept;
    sortByX();
    renumber();
}

void Array::clearFlags(uint16_t mask) noexcept
{
    for (int i = 0, n = pointCount(); i < n; ++i)
        points[i].flags &= static_cast<uint16_t>(~mask);
}

void Array::sortByX() noexcept
{
    for (int i = 1, n = pointCount(); i < n; ++i)
    {
        const Point moving = points[i];
        int j = i;
        for (; j > 0 && points[j - 1].XY.x > moving.XY.x; --j)
            points[j] = points[j - 1];
        points[j] = moving;
    }
}

void Array::renumber() noexcept
{
    for (int i = 0, n = pointCount(); i < n; ++i)
        points[i].index = static_cast<int16_t>(i);
}

int Array::findLeftNeighbour(int position) const noexcept
{
    const int n = pointCount();
    if (n < 3 || position < 0 || position >= n) return 0;
    const float x = points[position].XY.x;
    int result = 0;
    float bound = points[0].XY.x;
    for (int k = 1; k <= n - 2; ++k)
    {
        if (k == position) continue;
        const float xk = points[k].XY.x;
        if ((xk == x && k < position) || (bound <= xk && xk < x))
        {
            result = k;
            bound = xk;
        }
    }
    return result;
}

int Array::findRightNeighbour(int position) const noexcept
{
    const int n = pointCount();
    if (n < 3 || position < 0 || position >= n) return n - 1;
    const float x = points[position].XY.x;
    int result = n - 1;
    float bound = points[n - 1].XY.x;
    for (int k = n - 2; k >= 1; --k)
    {
        if (k == position) continue;
        const float xk = points[k].XY.x;
        if ((xk == x && k > position) || (x < xk && xk <= bound))
        {
            result = k;
            bound = xk;
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Repair

namespace
{

// Removal inside the repair: every removal is followed by sorting and renumbering.
void removeAndResort(Array& curve, int position)
{
    curve.removePoint(position);
    curve.sortByX();
    curve.renumber();
}

void clampCount(Array& curve)
{
    if (curve.numPoints < 0 || curve.numPoints > Array::kNumSlots)
    {
        HB_STD::debugPrint("sanitize: numPoints %d out of range", curve.numPoints);
        curve.numPoints = curve.pointCount();
    }
}

// Returns false when the repair goes on at the bad-value step, skipping the trailing one.
bool removeLeadingDuplicates(Array& curve)
{
    Point* p = curve.points;
    while (curve.numPoints >= 2 && p[0].XY.x == p[1].XY.x)
    {
        if (curve.numPoints < 3) return false;
        p[0] = p[1];
        removeAndResort(curve, 1);
    }
    return true;
}

void removeTrailingDuplicates(Array& curve)
{
    const int n = curve.numPoints;
    if (n <= 2 || curve.points[n - 1].XY.x != curve.points[n - 2].XY.x) return;
    int first = n - 2;
    while (first > 0 && curve.points[first - 1].XY.x == curve.points[n - 1].XY.x)
        --first;
    curve.numPoints = first + 1;
}

void removeBadPoints(Array& curve)
{
    for (int j = curve.numPoints - 1; j >= 0;)
    {
        if (!hasBadValue(curve.points[j]))
        {
            --j;
            continue;
        }
        HB_STD::debugPrint("removing a bad point %d", j);
        removeAndResort(curve, j);
        j = curve.numPoints - 1;
    }
}

// The solvers need x(t) to rise over each segment, which holds for handle X in [0, 1] only.
void clampHandleX(Array& curve)
{
    for (int i = 0; i < curve.numPoints; ++i)
    {
        Point& p = curve.points[i];
        const float iv = clampedTo(p.IV.x, 0.0f, 1.0f);
        const float ov = clampedTo(p.OV.x, 0.0f, 1.0f);
        if (iv == p.IV.x && ov == p.OV.x) continue;
        HB_STD::debugPrint("clamping the handles of point %d", i);
        p.IV.x = iv;
        p.OV.x = ov;
    }
}

void removeCoincidingPoints(Array& curve)
{
    for (int j = curve.numPoints - 2; j >= 0;)
    {
        Point* p = curve.points;
        if (p[j].XY.x != p[j + 1].XY.x || p[j].XY.y != p[j + 1].XY.y)
        {
            --j;
            continue;
        }
        p[j].OV = p[j + 1].OV;
        removeAndResort(curve, j + 1);
        j = curve.numPoints - 2;
    }
}

void removeVerticalRuns(Array& curve)
{
    for (int j = curve.numPoints - 3; j >= 0;)
    {
        if (curve.points[j].XY.x != curve.points[j + 2].XY.x)
        {
            --j;
            continue;
        }
        removeAndResort(curve, j + 1);
        j = curve.numPoints - 3;
    }
}

void completeTooFewPoints(Array& curve)
{
    if (curve.numPoints >= 2) return;
    HB_STD::debugPrint("less than 2 points...");
    const PointRange r = curve.region();
    for (int i = r.first; i < r.end; ++i)
        HB_STD::debugPrint("Point %f %f", curve.points[i].XY.x, curve.points[i].XY.y);
    Point p;
    if (curve.numPoints == 0)
    {
        p.XY = {0.0f, 1.0f};
        curve.insertPoint(p, -1);
    }
    p.XY = {1.0f, 0.0f};
    curve.insertPoint(p, -1);
}

void removeVerticalEnds(Array& curve)
{
    const int n = curve.numPoints;
    const Point* p = curve.points;
    if (n < 3 || p[0].XY.x != p[1].XY.x || p[n - 1].XY.x != p[n - 2].XY.x) return;
    removeAndResort(curve, n - 1);
    removeAndResort(curve, 0);
}

void wrapStart(Array& curve)
{
    const int n = curve.numPoints;
    Point* p = curve.points;
    if ((curve.modeBits & kModeWrapStart) == 0 || n >= Array::kNumSlots || p[0].XY.y == p[n - 1].XY.y) return;
    const float firstX = p[0].XY.x;
    std::copy_backward(p, p + n, p + n + 1);
    p[0] = p[n];
    p[0].XY.x = firstX;
    curve.numPoints = n + 1;
}

void wrapEnd(Array& curve)
{
    const int n = curve.numPoints;
    Point* p = curve.points;
    if ((curve.modeBits & kModeWrapEnd) == 0 || n >= Array::kNumSlots || p[0].XY.y == p[n - 1].XY.y) return;
    p[n] = p[0];
    p[n].XY.x = p[n - 1].XY.x;
    curve.numPoints = n + 1;
}

// An envelope ends at level 0, at X 1 or later, with its loop inside the curve.
void repairLoopRegion(Array& curve)
{
    if ((curve.modeBits & kModeLoopRegion) == 0) return;
    Point* p = curve.points;
    int n = curve.numPoints;
    if (n < Array::kNumSlots && p[n - 1].XY.y != 0.0f)
    {
        p[n] = p[n - 1];
        p[n].XY.y = 0.0f;
        const uint16_t dropped = kFlagLoopStart | kFlagLoopEnd | kFlagSelected | kFlagSegmentSelected;
        p[n].flags = static_cast<uint16_t>((p[n].flags & ~dropped) | kFlagLast);
        p[n - 1].flags &= ~kFlagLast;
        curve.numPoints = ++n;
    }
    if (p[n - 1].XY.x < 1.0f) p[n - 1].XY.x = 1.0f;
    const float firstX = p[0].XY.x;
    const float lastX = p[n - 1].XY.x;
    // written so that a NaN loop X is repaired too
    if (!(curve.loopStartX <= lastX)) curve.loopStartX = lastX;
    if (!(curve.loopEndX <= lastX)) curve.loopEndX = lastX;
    if (!(curve.loopStartX >= firstX)) curve.loopStartX = firstX;
    if (!(curve.loopEndX >= firstX)) curve.loopEndX = firstX;
}

void repairEndFlags(Array& curve)
{
    const int n = curve.numPoints;
    curve.clearFlags(kFlagFirst | kFlagLast);
    curve.points[0].flags |= kFlagFirst;
    curve.points[n - 1].flags |= kFlagLast;
    curve.points[n - 1].OV = {kOneThird, kOneThird};
}

} // namespace

void Array::sanitize() noexcept
{
    clampCount(*this);
    sortByX(); // records from outside may arrive unordered
    renumber();
    if (removeLeadingDuplicates(*this)) removeTrailingDuplicates(*this);
    removeBadPoints(*this);
    clampHandleX(*this);
    removeCoincidingPoints(*this);
    removeVerticalRuns(*this);
    completeTooFewPoints(*this);
    removeVerticalEnds(*this);
    wrapStart(*this);
    wrapEnd(*this);
    repairLoopRegion(*this);
    repairEndFlags(*this);
    renumber();
}

// ---------------------------------------------------------------------------------------------
// Cropping and range replacement

void Array::cropToRange(float from, float to) noexcept
{
    splitAtX(from);
    splitAtX(to);
    clearFlags(kFlagRemove);
    const int n = pointCount();
    for (int i = 0; i < n; ++i)
        if (points[i].XY.x < from || points[i].XY.x > to) points[i].flags |= kFlagRemove;
    removeMarkedPoints();
    for (int i = 0, m = pointCount(); i < m; ++i)
        points[i].XY.x = clampedTo(points[i].XY.x, from, to);
    sanitize();
}

void Array::clearRange(float x0, float x1) noexcept
{
    splitAtX(x0);
    splitAtX(x1);
    const int n = pointCount();
    if (n == 0) return;
    clearFlags(kFlagRemove);
    int keepFirst = -1;
    int keepLast = -1;
    for (int i = 0; i < n; ++i)
    {
        if (points[i].XY.x == x0 && keepFirst < 0) keepFirst = i;
        if (points[i].XY.x == x1) keepLast = i;
    }
    for (int i = 0; i < n; ++i)
    {
        const float x = points[i].XY.x;
        if (x0 <= x && x <= x1 && i != keepFirst && i != keepLast) points[i].flags |= kFlagRemove;
    }
    removeMarkedPoints();
}

namespace
{

void deselect(Point& p)
{
    p.flags &= ~(kFlagSelected | kFlagSegmentSelected);
}

// The points on both sides of the insertion place, and across the wrap, end unselected.
void deselectBorders(Array& curve, int g)
{
    const int n = curve.pointCount();
    if (g >= 0 && g < n) deselect(curve.points[g]);
    if (g + 1 >= 0 && g + 1 < n) deselect(curve.points[g + 1]);
    if ((curve.modeBits & (kModeWrapStart | kModeWrapEnd)) == 0 || n == 0) return;
    if (g <= 0) deselect(curve.points[n - 1]);
    if (g == n - 1 || g + 1 == n - 1) deselect(curve.points[0]);
}

// Position after which the source goes: the last point with X <= f (cut) or X < f, or -1.
int insertionPlace(const Array& curve, float f, bool inclusive)
{
    int g = -1;
    for (int i = 0, n = curve.pointCount(); i < n; ++i)
        if (curve.points[i].XY.x < f || (inclusive && curve.points[i].XY.x == f)) g = i;
    return g;
}

} // namespace

void Array::replacePointsInRange(const Array& source, bool cutFirst) noexcept
{
    const int m = source.pointCount();
    const int n = pointCount();
    if (m == 0 || n == 0) return;
    const float f = source.points[0].XY.x;
    const float l = source.points[m - 1].XY.x;
    const float firstX = points[0].XY.x;
    const float lastX = points[n - 1].XY.x;
    if (f > lastX || l < firstX) return;
    if (f < firstX && n < kNumSlots)
    {
        std::copy_backward(points, points + n, points + n + 1);
        points[0].XY.x = f;
        numPoints = n + 1;
    }
    int g;
    if (cutFirst)
    {
        clearRange(f, l);
        g = insertionPlace(*this, f, true);
    }
    else
    {
        clearFlags(kFlagRemove);
        for (int i = 0, c = pointCount(); i < c; ++i)
            if (f <= points[i].XY.x && points[i].XY.x <= l) points[i].flags |= kFlagRemove;
        removeMarkedPoints();
        g = insertionPlace(*this, f, false);
    }
    deselectBorders(*this, g);
    for (int i = 0, c = pointCount(); i < c; ++i)
    {
        if (points[i].XY.x != source.points[0].XY.x || points[i].XY.y != source.points[0].XY.y) continue;
        HB_STD::debugPrint("insertionPoint %d index %d", i, points[i].index);
        points[i].flags |= kFlagSelected;
        break;
    }
    for (int k = 0; k < m; ++k)
    {
        const int at = insertPoint(source.points[k], g + k);
        if (at < 0)
        {
            HB_STD::debugPrint("ALERT: Can't insert point because it's too many?");
            continue;
        }
        points[at].flags |= kFlagSelected;
    }
    cropToRange(firstX, lastX);
}

// ---------------------------------------------------------------------------------------------
// Loop points

void Array::validateLoopPoints() noexcept
{
    const PointRange r = region();
    // each swap or completion settles one pair; the bound only guards against malformed flags
    for (int round = 0; round <= r.end - r.first + 2; ++round)
    {
        int s = -1;
        int e = -1;
        for (int i = r.first; i < r.end; ++i)
        {
            if (points[i].flags & kFlagLoopStart)
            {
                loopStartX = points[i].XY.x;
                s = i;
            }
            if (points[i].flags & kFlagLoopEnd)
            {
                loopEndX = points[i].XY.x;
                e = i;
            }
        }
        if (s == e) return;
        if (s >= 0 && e >= 0)
        {
            if (points[s].XY.x <= points[e].XY.x) return;
            points[s].flags = static_cast<uint16_t>((points[s].flags & ~kFlagLoopStart) | kFlagLoopEnd);
            points[e].flags = static_cast<uint16_t>((points[e].flags & ~kFlagLoopEnd) | kFlagLoopStart);
        }
        else if (s >= 0)
        {
            if (points[s].XY.x < loopEndX) return;
            points[s].flags |= kFlagLoopEnd;
        }
        else
        {
            if (loopStartX < points[e].XY.x) return;
            points[e].flags |= kFlagLoopStart;
        }
    }
}

void Array::setLoopStartPoint(int position) noexcept
{
    if (position < 0 || position >= pointCount()) return;
    const PointRange r = region();
    Point& p = points[position];
    if (r.first == r.end)
    {
        p.flags |= kFlagLoopStart;
        return;
    }
    int e = -1;
    for (int i = r.first; i < r.end; ++i)
    {
        points[i].flags &= ~kFlagLoopStart;
        if (points[i].flags & kFlagLoopEnd) e = i;
    }
    p.flags |= kFlagLoopStart;
    if (e >= 0 && (p.XY.x > points[e].XY.x || points[e].index < p.index))
    {
        points[e].flags &= ~kFlagLoopEnd;
        p.flags |= kFlagLoopEnd;
    }
    validateLoopPoints();
}

void Array::setLoopEndPoint(int position) noexcept
{
    HB_STD::debugPrint("setLoopEndPoint %d", position);
    if (position < 0 || position >= pointCount()) return;
    const PointRange r = region();
    Point& p = points[position];
    if (r.first == r.end)
    {
        p.flags |= kFlagLoopEnd;
        return;
    }
    int s = -1;
    for (int i = r.first; i < r.end; ++i)
    {
        points[i].flags &= ~kFlagLoopEnd;
        if (points[i].flags & kFlagLoopStart) s = i;
    }
    p.flags |= kFlagLoopEnd;
    if (s >= 0 && (points[s].XY.x > p.XY.x || p.index < points[s].index))
    {
        points[s].flags &= ~kFlagLoopStart;
        p.flags |= kFlagLoopStart;
    }
    validateLoopPoints();
}

void Array::setLoopStartX(float x) noexcept
{
    const PointRange r = region();
    bool endRemoved = false;
    for (int i = r.first; i < r.end; ++i)
    {
        Point& p = points[i];
        if (p.XY.x == x)
            p.flags |= kFlagLoopStart;
        else
            p.flags &= ~kFlagLoopStart;
        if (p.XY.x < x && (p.flags & kFlagLoopEnd))
        {
            p.flags &= ~kFlagLoopEnd;
            endRemoved = true;
        }
    }
    if (endRemoved)
        for (int i = r.end - 1; i >= r.first; --i)
            if (points[i].XY.x == x)
            {
                points[i].flags |= kFlagLoopEnd;
                break;
            }
    loopStartX = x;
}

void Array::setLoopEndX(float x) noexcept
{
    const PointRange r = region();
    bool startRemoved = false;
    int firstAtX = -1;
    int lastAtX = -1;
    for (int i = r.first; i < r.end; ++i)
    {
        Point& p = points[i];
        if ((p.flags & kFlagLoopStart) && p.XY.x > x)
        {
            p.flags &= ~kFlagLoopStart;
            startRemoved = true;
        }
        if (p.XY.x != x)
            p.flags &= ~kFlagLoopEnd;
        else
        {
            if (firstAtX < 0) firstAtX = i;
            lastAtX = i;
        }
    }
    if (lastAtX >= 0) points[lastAtX].flags |= kFlagLoopEnd;
    if (startRemoved && firstAtX >= 0) points[firstAtX].flags |= kFlagLoopStart;
    loopEndX = x;
}

} // namespace UnoSpline

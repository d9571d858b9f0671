#include "Curves/HB_UnorderedSpline_MorphStrategies.h"

#include "Core/Log/HB_STD_Log.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace UnoSpline
{

namespace
{

using morphData = UNO_MorphLogic::morphData;

float extentOf(const Array& curve)
{
    float largest = curve.points[0].XY.x;
    for (int i = 1, n = curve.pointCount(); i < n; ++i)
        largest = std::max(largest, curve.points[i].XY.x);
    return largest - curve.points[0].XY.x;
}

// Appends rows while the table has room; the bound of two full curves (511 rows) fits.
struct RowWriter
{
    morphData& data;
    int count = 0;

    void add(int sourceIndex, int targetIndex)
    {
        if (count < UNO_MorphLogic::kMatchRows) data.matches[count++] = MatchEntry{sourceIndex, targetIndex};
    }
    void finish()
    {
        data.matchCount = count;
        UNO_MorphLogic::createMatches(data.matches, count);
    }
};

// ---------------------------------------------------------------------------------------------
// Closest X, closest X and Y

// Index of the point of curve nearest to b by distance(a, b, ratio); ties keep the lower index,
// and no distance below 1000 (a NaN ratio, say) leaves index 0.
template <class Distance> int nearestPoint(const Array& curve, Vec2 b, float ratio, Distance distance)
{
    float best = 1000.0f;
    int index = 0;
    for (int k = 0, n = curve.pointCount(); k < n; ++k)
    {
        const float d = distance(curve.points[k].XY, b, ratio);
        if (d < best)
        {
            best = d;
            index = k;
        }
    }
    return index;
}

template <class Distance> void buildClosestTable(morphData& data, Distance distance)
{
    const Array& source = data.workSource;
    Array& target = *data.target;
    const int sourceCount = source.pointCount();
    const int targetCount = target.pointCount();
    const float forward = extentOf(target) / extentOf(source);
    const float backward = extentOf(source) / extentOf(target);

    RowWriter rows{data};
    rows.add(0, 0);
    target.clearFlags(kFlagSelected | kFlagSegmentSelected); // kFlagSelected: paired already
    for (int i = 1; i <= sourceCount - 2; ++i)
    {
        const int j = nearestPoint(target, source.points[i].XY, forward, distance);
        rows.add(i, j);
        target.points[j].flags |= kFlagSelected;
    }
    for (int j = 1; j <= targetCount - 2; ++j)
    {
        if ((target.points[j].flags & kFlagSelected) != 0) continue;
        rows.add(nearestPoint(source, target.points[j].XY, backward, distance), j);
    }
    rows.add(std::max(sourceCount - 1, 0), std::max(targetCount - 1, 0));
    target.clearFlags(kFlagSelected); // the marks were working state only
    rows.finish();
}

float distanceInX(Vec2 a, Vec2 b, float ratio)
{
    return std::fabs(a.x - ratio * b.x);
}

float distanceInXY(Vec2 a, Vec2 b, float ratio)
{
    constexpr float kWeightX = 3.14f;
    const float dx = kWeightX * a.x - kWeightX * (ratio * b.x);
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// ---------------------------------------------------------------------------------------------
// Peaks and valleys

struct Extremum
{
    int32_t first; // first point at the extreme value
    int32_t last;  // last point before the curve leaves it
    float value;
    bool isPeak;
};

// Alternating peaks and valleys of one curve, in point order. A curve of n points has at most
// n + 1 entries (one per direction change and a closing one).
class ExtremumList
{
  public:
    static constexpr int kCapacity = Array::kNumSlots + 4;

    int size() const { return mCount; }
    Extremum& operator[](int k) { return mEntries[k]; }
    const Extremum& operator[](int k) const { return mEntries[k]; }

    void push(Extremum e)
    {
        if (mCount < kCapacity) mEntries[mCount++] = e;
    }
    void erase(int k)
    {
        std::copy(mEntries + k + 1, mEntries + mCount, mEntries + k);
        --mCount;
    }
    int peaks() const
    {
        int count = 0;
        for (int k = 0; k < mCount; ++k)
            count += mEntries[k].isPeak ? 1 : 0;
        return count;
    }

  private:
    Extremum mEntries[kCapacity];
    int mCount = 0;
};

// The plateaus of extreme Y, the curve taken as wrapping around (the first point follows the
// last). A flat curve lists a peak at point 0; a single entry gets a valley at the last point.
void findExtrema(const Array& curve, ExtremumList& out)
{
    const int n = curve.pointCount();
    if (n < 1) return;
    const auto at = [n](int i) { return std::clamp(i, 0, n - 1); }; // odd Y values stay in range
    const auto y = [&curve](int i) { return curve.points[i].XY.y; };
    float prev = y(n - 1);
    float peak = -10.0f, valley = 10.0f; // candidates beyond any Y in 0..1
    int peakStart = -1, valleyStart = -1;
    bool rising = false;
    for (int i = 0; i <= n; ++i)
    {
        const float v = i < n ? y(i) : (rising ? -9.0f : 9.0f); // closes the open plateau
        if (v < prev)
        {
            if (peak > v)
            {
                out.push({at(peakStart), at(i - 1), peak, true});
                peak = -10.0f;
            }
            if (valley > v) valleyStart = i;
            valley = std::min(valley, v);
            rising = false;
        }
        else if (v > prev)
        {
            if (v > valley)
            {
                out.push({at(valleyStart), at(i - 1), valley, false});
                valley = 10.0f;
            }
            if (v > peak) peakStart = i;
            peak = std::max(peak, v);
            rising = true;
        }
        prev = v;
    }
    if (out.size() == 0) out.push({0, 0, y(0), true});
    if (out.size() == 1) out.push({n - 1, n - 1, y(n - 1), false});
}

// Drops the least prominent extremum (distance of its value from its cyclic neighbours' mean);
// an interior one takes the opposite neighbour with it so that peaks and valleys alternate.
// False when no entry qualifies (no entries, or prominences not below 100, NaN among them).
bool removeWeakestExtremum(ExtremumList& list)
{
    const int m = list.size();
    if (m == 0) return false;
    int valley = -1, peak = -1;
    float valleyProminence = 100.0f, peakProminence = 100.0f;
    for (int k = 0; k < m; ++k)
    {
        const float mean = 0.5f * (list[(k - 1 + m) % m].value + list[(k + 1) % m].value);
        const float prominence = std::fabs(list[k].value - mean);
        float& best = list[k].isPeak ? peakProminence : valleyProminence;
        if (prominence < best)
        {
            best = prominence;
            (list[k].isPeak ? peak : valley) = k;
        }
    }
    const auto interior = [m](int k) { return k > 0 && k < m - 1; };
    const bool dropPeak =
        (interior(peak) && valley >= 0 && !interior(valley)) ||
        (valleyProminence > peakProminence && (valley <= 0 || valley >= m - 1 || interior(peak)));
    const int k = dropPeak ? peak : valley;
    if (k < 0) return false;
    if (!interior(k))
    {
        list.erase(k);
        return true;
    }
    Extremum& before = list[k - 1];
    const Extremum& after = list[k + 1];
    before.value = dropPeak ? std::min(before.value, after.value) : std::max(before.value, after.value);
    before.last = after.last;
    list.erase(k + 1);
    list.erase(k);
    return true;
}

// Rows from 200 on count down this shared counter; each time it runs out a line is logged.
std::atomic<int> gLongTableCountdown{10000};

// Walks from the current index pair to the next one, one row per step of the curve with the
// farther way to go, the other index following proportionally.
struct InterConnectWalk
{
    RowWriter rows;
    float sourceAt = 0.0f;
    float targetAt = 0.0f;

    static int nearest(float v) { return static_cast<int>(std::floor(v + 0.5f)); }

    void append(int sourceIndex, int targetIndex)
    {
        if (rows.count >= 200 && gLongTableCountdown.fetch_sub(1) <= 1)
        {
            gLongTableCountdown.store(10000);
            HB_STD::debugPrint("ALERT! numInterConnects >= 100: %d", rows.count);
        }
        rows.add(sourceIndex, targetIndex);
    }

    void to(int a, int b)
    {
        const int ds = a - nearest(sourceAt);
        const int dt = b - nearest(targetAt);
        const int steps = std::max(ds, dt);
        if (steps == 0) return;
        if (steps > 0)
        {
            for (int s = 0; s < steps; ++s)
            {
                sourceAt += static_cast<float>(ds) / static_cast<float>(steps);
                targetAt += static_cast<float>(dt) / static_cast<float>(steps);
                append(nearest(sourceAt), nearest(targetAt));
            }
        }
        sourceAt = static_cast<float>(a);
        targetAt = static_cast<float>(b);
    }
};

void startAtZero(Array& curve, const char* format)
{
    if (curve.pointCount() > 0 && curve.points[0].XY.x != 0.0f)
    {
        HB_STD::debugPrint(format, curve.points[0].XY.x);
        curve.points[0].XY.x = 0.0f;
    }
}

// Pads list to count entries with valleys at the curve's last point.
void padTo(ExtremumList& list, int count, const Array& curve)
{
    const int last = std::max(curve.pointCount() - 1, 0);
    while (list.size() < count)
        list.push({last, last, curve.points[last].XY.y, false});
}

// ---------------------------------------------------------------------------------------------
// Crossfade

Vec2 lerp(Vec2 a, Vec2 b, float t)
{
    return {(1.0f - t) * a.x + t * b.x, (1.0f - t) * a.y + t * b.y};
}

// Handles as absolute positions (in-handles from point 1, out-handles up to point n-2; the two
// outer ones have no segment and stay relative).
void handlesToAbsolute(Array& c)
{
    const int n = c.pointCount();
    for (int i = 0; i + 1 < n; ++i)
    {
        const Vec2 p0 = c.points[i].XY;
        const Vec2 p1 = c.points[i + 1].XY;
        const Vec2 d{p1.x - p0.x, p1.y - p0.y};
        c.points[i].OV = {p0.x + c.points[i].OV.x * d.x, p0.y + c.points[i].OV.y * d.y};
        c.points[i + 1].IV = {p0.x + c.points[i + 1].IV.x * d.x, p0.y + c.points[i + 1].IV.y * d.y};
    }
}

float relative(float control, float start, float extent)
{
    return extent == 0.0f ? 0.5f : (control - start) / extent;
}

void handlesToRelative(Array& c)
{
    const int n = c.pointCount();
    for (int i = 0; i + 1 < n; ++i)
    {
        const Vec2 p0 = c.points[i].XY;
        const Vec2 p1 = c.points[i + 1].XY;
        const Vec2 d{p1.x - p0.x, p1.y - p0.y};
        Vec2& out = c.points[i].OV;
        Vec2& in = c.points[i + 1].IV;
        out = {relative(out.x, p0.x, d.x), relative(out.y, p0.y, d.y)};
        in = {relative(in.x, p0.x, d.x), relative(in.y, p0.y, d.y)};
    }
}

// A handle interpolated by length and angle. from and to are the two curves' handle vectors
// (pointing away from the point for an out-handle, towards it for an in-handle: sign -1),
// point the interpolated point, linear the linearly interpolated handle end.
Vec2 polarHandle(Vec2 from, Vec2 to, Vec2 point, Vec2 linear, float t, float sign)
{
    if (from.x == 0.0f || to.x == 0.0f) return linear; // a NaN counts as non-zero
    const float fromLength = std::hypot(from.x, from.y);
    const float length = fromLength + (std::hypot(to.x, to.y) - fromLength) * t;
    if (length == 0.0f) return linear;
    const float fromAngle = std::atan2(from.x, -from.y);
    const float angle = fromAngle + (std::atan2(to.x, -to.y) - fromAngle) * t;
    const Vec2 d{sign * length * std::sin(angle), -sign * length * std::cos(angle)};
    // no further than the linear handle's X
    if (std::fabs(d.x) >= 1e-7f)
    {
        const float u = (linear.x - point.x) / d.x;
        if (u >= 0.0f && u <= 1.0f) return {point.x + u * d.x, point.y + u * d.y};
    }
    return {point.x + d.x, point.y + d.y};
}

Vec2 minus(Vec2 a, Vec2 b)
{
    return {a.x - b.x, a.y - b.y};
}

} // namespace

// ---------------------------------------------------------------------------------------------

void ClosestX_Morph::createMatchTable() noexcept
{
    if (!hasCurves()) return;
    applyMorphVectors();
    buildClosestTable(*mData, distanceInX);
}

void ClosestXY_Morph::createMatchTable() noexcept
{
    if (!hasCurves()) return;
    applyMorphVectors();
    buildClosestTable(*mData, distanceInXY);
}

void PeaksAndValleys_Morph::createMatchTable() noexcept
{
    if (mData == nullptr)
    {
        HB_STD::debugPrint("MorphData == nullptr");
        return;
    }
    if (mData->source == nullptr) HB_STD::debugPrint("MorphData->source == nullptr");
    if (mData->target == nullptr) HB_STD::debugPrint("MorphData->target == nullptr");
    if (!hasCurves())
    {
        mData->matchCount = 0;
        return;
    }
    Array& source = *mData->source;
    Array& target = *mData->target;
    const int sourceCount = source.pointCount();
    const int targetCount = target.pointCount();
    if (targetCount <= 1) HB_STD::debugPrint("ugh, no points here");
    if (sourceCount <= 1) HB_STD::debugPrint("ugh, no points here two");
    startAtZero(target, "L[0].x() is %.7f");
    startAtZero(source, "U[0].x() is %.7f");

    ExtremumList sourceExtrema, targetExtrema;
    findExtrema(source, sourceExtrema);
    findExtrema(target, targetExtrema);
    while (sourceExtrema.peaks() > targetExtrema.peaks() && removeWeakestExtremum(sourceExtrema))
    {
    }
    while (sourceExtrema.peaks() < targetExtrema.peaks() && removeWeakestExtremum(targetExtrema))
    {
    }
    if (sourceExtrema.size() > 0 && targetExtrema.size() > 0 &&
        sourceExtrema[0].isPeak != targetExtrema[0].isPeak)
        (sourceExtrema[0].isPeak ? targetExtrema : sourceExtrema).erase(0);
    padTo(sourceExtrema, targetExtrema.size(), source);
    padTo(targetExtrema, sourceExtrema.size(), target);

    InterConnectWalk walk{RowWriter{*mData}};
    walk.rows.add(0, 0);
    for (int j = 0; j < sourceExtrema.size(); ++j)
    {
        const Extremum& s = sourceExtrema[j];
        const Extremum& t = targetExtrema[j];
        walk.to(s.first, t.first);
        if (s.first != s.last || t.first != t.last) walk.to(s.last, t.last);
    }
    walk.to(std::max(sourceCount - 1, 0), std::max(targetCount - 1, 0));
    walk.rows.finish();
}

void Crossfade_Morph::createMatchTable() noexcept
{
    if (!hasCurves()) return;
    morphData& d = *mData;
    const Array& source = *d.source;
    const Array& target = *d.target;
    d.crossSource = source;
    d.crossTarget = target;
    const float sourceExtent = extentOf(source);
    const float targetExtent = extentOf(target);
    const float toTarget = targetExtent / sourceExtent;
    const float toSource = sourceExtent / targetExtent;
    for (int i = 0; i < kCurveSamples; ++i)
    {
        const float at = static_cast<float>(i) / (kCurveSamples - 1);
        d.sourceSamples[i] = source.valueAt(true, at * sourceExtent);
        d.targetSamples[i] = target.valueAt(true, at * targetExtent);
    }

    const PointRange sourceRegion = source.region();
    for (int i = sourceRegion.first; i < sourceRegion.end; ++i)
        d.crossTarget.splitAtX(toTarget * source.points[i].XY.x);
    const PointRange targetRegion = target.region();
    for (int j = targetRegion.first; j < targetRegion.end; ++j)
        d.crossSource.splitAtX(toSource * target.points[j].XY.x);

    // a vertical step in one copy becomes a repeated point in the other
    Array& a = d.crossSource;
    Array& b = d.crossTarget;
    for (int i = 0; i + 1 < a.pointCount() && i + 1 < b.pointCount(); ++i)
    {
        if (a.points[i + 1].XY.x == toSource * b.points[i + 1].XY.x) continue;
        Array* into = nullptr;
        if (a.points[i].XY.x == a.points[i + 1].XY.x)
            into = &b;
        else if (b.points[i].XY.x == b.points[i + 1].XY.x)
            into = &a;
        if (into == nullptr) continue;
        Point copy = into->points[i];
        copy.flags &= static_cast<uint16_t>(~(kFlagFirst | kFlagLast));
        into->insertPoint(copy, i);
    }

    d.matches[0] = MatchEntry{0, 0};
    d.matches[1] = MatchEntry{std::max(source.pointCount() - 1, 0), std::max(target.pointCount() - 1, 0)};
    d.matchCount = 2;
    handlesToAbsolute(a);
    handlesToAbsolute(b);
}

void Crossfade_Morph::morph(Array& out, float t) noexcept
{
    if (!hasCurves()) return;
    const Array& s = mData->crossSource;
    const Array& d = mData->crossTarget;
    out = s;
    const int n = s.pointCount();
    const int targetCount = d.pointCount();
    // copies that did not align pair by index, the target's last point standing in for missing ones
    const auto partner = [&](int i) -> const Point&
    { return targetCount > 0 ? d.points[std::min(i, targetCount - 1)] : s.points[i]; };
    for (int i = 0; i < n; ++i)
    {
        Point& p = out.points[i];
        const Point& to = partner(i);
        p.XY = lerp(s.points[i].XY, to.XY, t);
        p.IV = lerp(s.points[i].IV, to.IV, t);
        p.OV = lerp(s.points[i].OV, to.OV, t);
    }
    for (int k = 0; k + 1 < n; ++k)
    {
        Point& p0 = out.points[k];
        Point& p1 = out.points[k + 1];
        p0.OV = polarHandle(minus(s.points[k].OV, s.points[k].XY), minus(partner(k).OV, partner(k).XY), p0.XY,
                            p0.OV, t, 1.0f);
        p1.IV = polarHandle(minus(s.points[k + 1].XY, s.points[k + 1].IV),
                            minus(partner(k + 1).XY, partner(k + 1).IV), p1.XY, p1.IV, t, -1.0f);
    }
    handlesToRelative(out);
}

} // namespace UnoSpline

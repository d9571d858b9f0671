#include "Curves/UnoSpline_Approximator.h"

#include "Core/Log/HB_STD_Log.h"
#include "Curves/UnoSpline_Shaping.h"

#include <algorithm>
#include <cmath>

namespace UnoSpline
{

namespace
{

constexpr Vec2 kHalf{0.5f, 0.5f};
constexpr float kStepShrink = 0.6666667f; // pattern-search step factor after a pass without gain
constexpr float kSmallestStep = 1e-14f;
// Simplification restarts from this tolerance when the given one cannot grow, and gives up after
// this many rounds: non-finite input points may never simplify away.
constexpr float kSmallestSimplifyTolerance = 1e-6f;
constexpr int kMaxSimplifyRounds = 256;

Vec2 sub(Vec2 a, Vec2 b)
{
    return {a.x - b.x, a.y - b.y};
}

Vec2 oneMinus(Vec2 v)
{
    return {1.0f - v.x, 1.0f - v.y};
}

float magnitude(Vec2 v)
{
    return std::hypot(v.x, v.y);
}

Vec2 normalisedVector(Vec2 v)
{
    const float l = magnitude(v);
    return l == 0.0f ? Vec2{0.0f, 0.0f} : Vec2{v.x / l, v.y / l};
}

Vec2 limitedLength(Vec2 v, float limit)
{
    const float l = magnitude(v);
    return l > limit ? Vec2{v.x * limit / l, v.y * limit / l} : v;
}

// Control point relative to the box from start to end; an axis without extent gives 0.5.
Vec2 relativeTo(Vec2 control, Vec2 start, Vec2 end)
{
    const Vec2 e = sub(end, start);
    return {e.x == 0.0f ? 0.5f : (control.x - start.x) / e.x,
            e.y == 0.0f ? 0.5f : (control.y - start.y) / e.y};
}

Vec2 clamped01(Vec2 v)
{
    return {std::clamp(v.x, 0.0f, 1.0f), std::clamp(v.y, 0.0f, 1.0f)};
}

BezierSegment trialSegment(Vec2 p0, Vec2 p3, Vec2 outHandle, Vec2 inHandle)
{
    const Vec2 d = sub(p3, p0);
    return {p0,
            {p0.x + outHandle.x * d.x, p0.y + outHandle.y * d.y},
            {p0.x + inHandle.x * d.x, p0.y + inHandle.y * d.y},
            p3};
}

// RMS of the Y differences over the samples inside the segment's X span; 0 without any.
float segmentError(const BezierSegment& s, const std::vector<Vec2>& samples)
{
    double sum = 0.0;
    int count = 0;
    for (const Vec2 q : samples)
    {
        if (!(s.P0.x <= q.x && q.x <= s.P3.x)) continue;
        const double d = static_cast<double>(q.y) - bezierPointAtX(s, q.x).y;
        sum += d * d;
        ++count;
    }
    return count == 0 ? 0.0f : static_cast<float>(std::sqrt(sum / count));
}

// Distance of p to the infinite line through a and b (to a when they coincide).
float distanceToLine(Vec2 p, Vec2 a, Vec2 b)
{
    const Vec2 d = sub(b, a);
    const float l = magnitude(d);
    if (l == 0.0f) return magnitude(sub(p, a));
    return std::fabs(d.x * (p.y - a.y) - d.y * (p.x - a.x)) / l;
}

Point straightPoint(Vec2 xy)
{
    Point p;
    p.XY = xy;
    return p;
}

} // namespace

void simplifyPath(std::vector<Vec2>& points, float tolerance)
{
    const int n = static_cast<int>(points.size());
    if (n < 3) return;
    std::vector<char> keep(n, 0);
    keep[0] = keep[n - 1] = 1;
    std::vector<std::pair<int, int>> runs{{0, n - 1}};
    while (!runs.empty())
    {
        const auto [a, b] = runs.back();
        runs.pop_back();
        int farthest = -1;
        float best = -1.0f;
        for (int k = a + 1; k < b; ++k)
        {
            const float d = distanceToLine(points[k], points[a], points[b]);
            if (d > best)
            {
                best = d;
                farthest = k;
            }
        }
        if (farthest < 0 || !(best >= tolerance)) continue;
        keep[farthest] = 1;
        runs.push_back({a, farthest});
        runs.push_back({farthest, b});
    }
    int kept = 0;
    for (int k = 0; k < n; ++k)
        if (keep[k]) points[kept++] = points[k];
    points.resize(kept);
}

// ---------------------------------------------------------------------------------------------
// Input and lookup

void Approximator::setPoints(const std::vector<Vec2>& points)
{
    mInput = points;
}

void Approximator::setEndPoints(const Point* first, const Point* last, int outKind, int inKind)
{
    curve.numPoints = 0;
    if (first != nullptr)
    {
        curve.points[curve.numPoints++] = *first;
        outTestKind = outKind;
    }
    if (last != nullptr)
    {
        curve.points[curve.numPoints++] = *last;
        inTestKind = inKind;
    }
    mSegmentFirst = -1;
}

bool Approximator::findSegmentForX(float x) noexcept
{
    const int n = curve.pointCount();
    for (int i = 0; i + 1 < n; ++i)
    {
        if (!(curve.points[i].XY.x <= x && x <= curve.points[i + 1].XY.x)) continue;
        int j = i + 1;
        while (j + 1 < n && curve.points[j + 1].XY.x == x)
            ++j;
        const Point& a = curve.points[i];
        const Point& b = curve.points[j];
        mSegment = trialSegment(a.XY, b.XY, a.OV, b.IV);
        mSegmentFirst = i;
        mSegmentLast = j;
        return true;
    }
    return false;
}

float Approximator::distanceToCurve(Vec2 p) noexcept
{
    const bool cached = mSegmentFirst >= 0 && mSegment.P0.x < p.x && p.x < mSegment.P3.x;
    if (!cached && !findSegmentForX(p.x))
    {
        HB_STD::debugPrint("Oi, no spline for this!");
        return 0.0f;
    }
    const BezierSegment& s = mSegment;
    if (nearestInUse)
    {
        float d = 0.0f;
        findNearestParameter(s, &d, p);
        return d;
    }
    if (chordDistance) return distanceToSegment(p, s.P0, s.P3);
    if (s.P0.x != s.P3.x) return std::fabs(bezierPointAtX(s, p.x).y - p.y);
    const float lo = std::min(s.P0.y, s.P3.y);
    const float hi = std::max(s.P0.y, s.P3.y);
    return p.y < lo ? lo - p.y : (p.y > hi ? p.y - hi : 0.0f);
}

std::vector<Vec2> Approximator::selectSamples(int maximum, float x0, float x1) const
{
    const int n = static_cast<int>(mInput.size());
    if (n == 0) return {};
    int start = 0;
    for (int k = 0; k < n; ++k)
        if (mInput[k].x <= x0) start = k;
    start = std::max(0, std::min(start, n - 2));
    // the range ends at the last point before one beyond x1 (at its start when the very next
    // point is beyond x1)
    int end = start;
    while (end + 1 < n && mInput[end + 1].x <= x1)
        ++end;
    const int count = end - start + 1;
    const int m = std::max(maximum, 2);
    if (count <= m) return {mInput.begin() + start, mInput.begin() + end + 1};

    // Thinning: each gap between chosen points knows its farthest point from its chord; the
    // first gap with the largest distance gives the next point.
    struct Gap
    {
        int a, b, farthest;
        float distance;
    };
    const auto measure = [&](int a, int b)
    {
        Gap g{a, b, -1, 0.0f};
        for (int k = a + 1; k < b; ++k)
        {
            const float d = distanceToSegment(mInput[k], mInput[a], mInput[b]);
            if (d > g.distance)
            {
                g.distance = d;
                g.farthest = k;
            }
        }
        return g;
    };
    std::vector<Gap> gaps{measure(start, end)};
    for (int added = 0; added < m - 2; ++added)
    {
        size_t best = 0;
        for (size_t g = 1; g < gaps.size(); ++g)
            if (gaps[g].distance > gaps[best].distance) best = g;
        if (gaps[best].farthest < 0) break; // every distance is 0: nothing more is ever added
        const Gap split = gaps[best];
        gaps[best] = measure(split.a, split.farthest);
        gaps.insert(gaps.begin() + static_cast<long>(best) + 1, measure(split.farthest, split.b));
    }
    std::vector<Vec2> samples;
    samples.reserve(gaps.size() + 1);
    for (const Gap& g : gaps)
        samples.push_back(mInput[g.a]);
    samples.push_back(mInput[end]);
    std::stable_sort(samples.begin(), samples.end(), [](Vec2 p, Vec2 q) { return p.x < q.x; });
    return samples;
}

// ---------------------------------------------------------------------------------------------
// Handle fitting

Approximator::TestSet Approximator::makeTestSet(int kind, Vec2 h, Vec2 u, float s) const
{
    TestSet set;
    const auto add = [&set](Vec2 v) { set.candidates[set.count++] = v; };
    if (kind == 1 && (u.x != 0.0f || u.y != 0.0f))
    {
        const float l = magnitude(h);
        if (s < l)
            add({u.x * (l - s), u.y * (l - s)});
        else
        {
            add({0.0f, 0.0f});
            HB_STD::debugPrint("Tangent length %.5f y resolution %.5f", l, s);
        }
        Vec2 longer{u.x * (l + s), u.y * (l + s)};
        const float biggest = std::max(longer.x, longer.y);
        if (biggest > 1.0f)
        {
            longer = {longer.x / biggest, longer.y / biggest};
            HB_STD::debugPrint("biggestExtent %.5f y resolution %.5f", biggest, s);
        }
        add(longer);
        return set;
    }
    if (kind == 1 || kind == 2)
    {
        add(clamped01({h.x - s, h.y - s}));
        add(clamped01({h.x - s, h.y + s}));
        add(clamped01({h.x + s, h.y - s}));
        add(clamped01({h.x + s, h.y + s}));
        add(h);
        return set;
    }
    if (kind != 0) HB_STD::debugPrint("UnoSpline::Approximator::makeTestSet Missing case!");
    add(h);
    return set;
}

float Approximator::fitSegmentHandles(int k, const std::vector<Vec2>& samples, float step, float error)
{
    Point& start = curve.points[k];
    Point& end = curve.points[k + 1];
    const Vec2 p0 = start.XY;
    const Vec2 p3 = end.XY;
    if (error < 0.0f)
    {
        error = segmentError(trialSegment(p0, p3, start.OV, end.IV), samples);
        mOutDirection = normalisedVector(start.OV);
        mInDirection = normalisedVector(oneMinus(end.IV));
    }
    // B holds in-handles measured back from the end point
    const TestSet a = makeTestSet(outTestKind, start.OV, mOutDirection, step);
    const TestSet b = makeTestSet(inTestKind, oneMinus(end.IV), mInDirection, step);
    if (a.count < 2) HB_STD::debugPrint(" TestSetA.size() < 2");
    if (b.count < 2) HB_STD::debugPrint(" TestSetB.size() < 2");
    float best = error;
    for (int i = 0; i < a.count; ++i)
        for (int j = 0; j < b.count; ++j)
        {
            const Vec2 in = oneMinus(b.candidates[j]);
            const float e = segmentError(trialSegment(p0, p3, a.candidates[i], in), samples);
            if (e < best)
            {
                best = e;
                start.OV = a.candidates[i];
                end.IV = in;
            }
        }
    return best;
}

// A segment too sparse to fit continues its neighbours' directions: the control points mirror
// the outer neighbours through the segment's ends, each handle at most 0.5 long.
void Approximator::setHandlesFromNeighbours(int k)
{
    if (outTestKind != 2) return;
    const int n = curve.pointCount();
    const Vec2 before = curve.points[(k - 1 + n) % n].XY;
    const Vec2 p0 = curve.points[k].XY;
    const Vec2 p3 = curve.points[k + 1].XY;
    const Vec2 after = curve.points[(k + 2) % n].XY;
    const Vec2 c1{2.0f * p0.x - before.x, 2.0f * p0.y - before.y};
    const Vec2 c2{2.0f * p3.x - after.x, 2.0f * p3.y - after.y};
    curve.points[k].OV = limitedLength(clamped01(relativeTo(c1, p0, p3)), 0.5f);
    curve.points[k + 1].IV = oneMinus(limitedLength(oneMinus(clamped01(relativeTo(c2, p0, p3))), 0.5f));
}

float Approximator::runApproximate(int k, float tolerance)
{
    if (k < 0 || k + 1 >= curve.pointCount()) return -1.0f;
    const std::vector<Vec2> samples =
        selectSamples(maxSamples, curve.points[k].XY.x, curve.points[k + 1].XY.x);
    const int count = static_cast<int>(samples.size());
    if (count < 3)
    {
        HB_STD::debugPrint("runApproximate %d has only %d subsamples", k, count);
        setHandlesFromNeighbours(k);
        return 0.0f;
    }
    if (passes <= 0) return -1.0f;
    float step = 0.25f;
    float error = -1.0f;
    for (int pass = 0; pass < passes; ++pass)
    {
        const float e = fitSegmentHandles(k, samples, step, error);
        bool done = e < tolerance;
        if (e == error)
        {
            step *= kStepShrink;
            done = done || step < kSmallestStep;
        }
        error = e;
        if (done) break;
    }
    outTestKind = 2;
    inTestKind = 2;
    mSegmentFirst = -1; // the handles changed under the cache
    return error;
}

// ---------------------------------------------------------------------------------------------
// Approximation

Approximator::Farthest Approximator::findFarthest() noexcept
{
    Farthest f;
    mSegmentFirst = -1;
    for (int i = 0, n = static_cast<int>(mInput.size()); i < n; ++i)
    {
        const float d = distanceToCurve(mInput[i]);
        if (d > f.distance)
        {
            f = {i, mSegmentFirst, d};
        }
    }
    return f;
}

bool Approximator::isLocalExtremum(int i) const noexcept
{
    if (i <= 0 || i + 1 >= static_cast<int>(mInput.size())) return true;
    const float a = mInput[i - 1].y, y = mInput[i].y, b = mInput[i + 1].y;
    return !((a < y && y < b) || (a > y && y > b));
}

void Approximator::aimAtNeighbours(int m, int l) noexcept
{
    const int last = static_cast<int>(mInput.size()) - 1;
    const Vec2 in = mInput[std::max(l - 1, 0)];
    const Vec2 out = mInput[std::min(l + 1, last)];
    Point& p = curve.points[m];
    p.IV = relativeTo(in, curve.points[m - 1].XY, p.XY);
    p.OV = relativeTo(out, p.XY, curve.points[m + 1].XY);
    outTestKind = 1;
    inTestKind = 1;
}

void Approximator::smoothSparseSegments()
{
    constexpr int kSparse = 3;
    const int n = curve.pointCount();
    const bool wraps = (curve.modeBits & (kModeWrapStart | kModeWrapEnd)) != 0;
    curve.clearFlags(kFlagSelected | kFlagSegmentSelected);
    for (int i = 0; i + 1 < n; ++i)
    {
        if (static_cast<int>(selectSamples(2048, curve.points[i].XY.x, curve.points[i + 1].XY.x).size()) >
            kSparse)
            continue;
        curve.points[i].flags |= kFlagSelected;
        curve.points[i + 1].flags |= kFlagSelected;
        if (wraps && i == 0) curve.points[n - 1].flags |= kFlagSelected;
        if (wraps && i + 1 == n - 1) curve.points[0].flags |= kFlagSelected;
    }
    smoothSelection(curve, 0.5f);
    curve.clearFlags(kFlagSelected | kFlagSegmentSelected);
}

void Approximator::approximate(int knotCount, bool takeNeighbourDirections, float tolerance)
{
    nearestInUse = nearestByDefault;
    if (knotCount == 0) knotCount = std::max(static_cast<int>(mInput.size()) / 3, 2);
    // insertion stops at the record's capacity: a larger count would never be reached
    knotCount = std::min(knotCount, static_cast<int>(Array::kMaxPoints));
    if (curve.pointCount() != 2)
    {
        curve.numPoints = 0;
        if (mInput.empty()) return;
        for (const Vec2 p : {mInput.front(), mInput.back()})
        {
            Point end = straightPoint(p);
            end.IV = end.OV = kHalf;
            curve.insertPoint(end, -1);
        }
    }
    mSegmentFirst = -1;
    findSegmentForX(curve.points[0].XY.x);
    runApproximate(0, tolerance);

    while (curve.pointCount() < knotCount)
    {
        Farthest f = findFarthest();
        if (f.input >= 0 && f.distance < 0.1f && !nearestInUse && !isLocalExtremum(f.input))
        {
            nearestInUse = true;
            f = findFarthest();
        }
        if (f.input < 0 || tolerance >= f.distance) return;
        const int m = curve.insertPoint(straightPoint(mInput[f.input]), f.segment);
        if (m <= 0 || m + 1 >= curve.pointCount()) break; // refused, or not inside a segment
        curve.points[m - 1].OV = kHalf;
        curve.points[m].IV = curve.points[m].OV = kHalf;
        curve.points[m + 1].IV = kHalf;
        if (takeNeighbourDirections) aimAtNeighbours(m, f.input);
        runApproximate(m - 1, tolerance);
        runApproximate(m, tolerance);
    }
    smoothSparseSegments();
}

// ---------------------------------------------------------------------------------------------
// Resampling

void Approximator::insertStraight(Vec2 p) noexcept
{
    curve.insertPoint(straightPoint(p), -1);
}

void Approximator::simplifyInto(int n, float tolerance)
{
    std::vector<Vec2> kept = mInput;
    if (kept.size() >= 3)
    {
        simplifyPath(kept, tolerance);
        for (int round = 0; static_cast<int>(kept.size()) > n && round < kMaxSimplifyRounds; ++round)
        {
            const bool grows = tolerance > 0.0f && std::isfinite(tolerance);
            tolerance = grows ? tolerance * 1.5f : kSmallestSimplifyTolerance;
            simplifyPath(kept, tolerance);
        }
    }
    for (const Vec2 p : kept)
        insertStraight(p);
}

void Approximator::resampleByArcLength(int n)
{
    const int count = static_cast<int>(mInput.size());
    if (count == 0) return;
    float total = 0.0f;
    for (int k = 0; k + 1 < count; ++k)
        total += magnitude(sub(mInput[k + 1], mInput[k]));
    HB_STD::debugPrint("Length = %.5f", total);
    const float step = total / static_cast<float>(n - 1);
    HB_STD::debugPrint("singleDist = %.5f", step);
    insertStraight(mInput[0]);
    float walked = 0.0f; // length since the last placed point
    for (int k = 0; k + 1 < count && curve.pointCount() < n - 1; ++k)
    {
        const Vec2 g = mInput[k];
        const Vec2 e = mInput[k + 1];
        const float l = magnitude(sub(e, g));
        if (!(l > 0.0f)) continue; // no direction to place along
        if (walked + l > step)
        {
            const float f = 1.0f - (walked + l - step) / l;
            insertStraight({g.x + (e.x - g.x) * f, g.y + (e.y - g.y) * f});
            HB_STD::debugPrint("point after %.5f", walked);
            walked = walked + l - step;
        }
        else
            walked += l;
    }
    insertStraight(mInput[count - 1]);
}

void Approximator::resample(int pointCount, float tolerance)
{
    curve.numPoints = 0;
    mSegmentFirst = -1;
    // 2 points at least (fewer can never be reached), 255 at most (the record's capacity)
    const int n = std::clamp(pointCount, 2, static_cast<int>(Array::kMaxPoints));
    if (arcLengthResampling)
        resampleByArcLength(n);
    else if (!noSimplification)
        simplifyInto(n, tolerance);
}

void Approximator::resampleAndSmooth(int pointCount, float tolerance)
{
    resample(pointCount, tolerance);
    for (int i = 0, n = curve.pointCount(); i < n; ++i)
        smoothPoint(curve, i, 0.5f);
}

} // namespace UnoSpline

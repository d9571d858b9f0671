/*
 * Joins, clips and flattens paths of cubic segments, and clips, thins and outlines paths of
 * points. One array can hold several sub-paths with END_OF_PATH entries between them; joining,
 * flattening and polygon thinning work between those entries, while clipPathToPolygon and
 * optimizePath treat their input as a single run. prepareSplineArray bridges the gaps first and
 * then closes whole sub-paths, and flattening turns the segments into points through one shared
 * piece count. Point clipping numbers a clip edge by the vertex it ends at and remembers the edges
 * passed while outside, so that the corners between exit and re-entry can be put back. No state
 * outlives a call: edge hints and edge walks are passed in and updated.
 */
#include "Drawing/HB_PathGeometry.h"

#include "Core/Log/HB_STD_Log.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace
{

// Zero, NaN and infinite lengths all give the zero vector, so callers can test for it or let the
// offset vanish instead of spreading NaN. (3, 4) gives (0.6, 0.8).
vec2 unitOrZero(vec2 v)
{
    const float l = length(v);
    return l > 0.f && std::isfinite(l) ? v * (1.f / l) : vec2{0.f, 0.f};
}

// A quarter turn without scaling: (1, 0) becomes (0, 1). classifyPointInPolygon takes this side of
// a clip edge as the outside, so the sign fixes which way round clip polygons must run.
vec2 leftNormal(vec2 direction)
{
    return {-direction.y, direction.x};
}

// de Casteljau's construction at t.
void splitSegment(const BezierSegment& s, float t, BezierSegment* first, BezierSegment* second)
{
    // Both halves get the same m, so they meet exactly and need no joining segment. With x values
    // 0, 0, 4, 4 and t = 0.5: a, b, c = 0, 2, 4, then d, e = 1, 3 and m = 2, giving 0, 0, 1, 2 and
    // 2, 3, 4, 4.
    const auto mix = [t](vec2 a, vec2 b) { return a + (b - a) * t; };
    const vec2 a = mix(s.p0, s.c1), b = mix(s.c1, s.c2), c = mix(s.c2, s.p3);
    const vec2 d = mix(a, b), e = mix(b, c);
    const vec2 m = mix(d, e);
    *first = {s.p0, a, d, m};
    *second = {m, e, c, s.p3};
}

// The crossing of the subject segment a->b with the clip edge u->v.
bool edgeCrossing(vec2 a, vec2 b, vec2 u, vec2 v, vec2* crossing)
{
    // Solves a + d*t = u + e*s with cross products, t = nt / den and s = ns / den. For a = (0, 0),
    // b = (4, 0), u = (1, -1), v = (1, 1): den = 8, nt = 2, ns = 4, so t = 0.25, s = 0.5 and the
    // crossing is (1, 0).
    const vec2 d = b - a, e = v - u;
    const float den = e.y * d.x - e.x * d.y;
    const float nt = e.x * (a.y - u.y) - e.y * (a.x - u.x);
    const float ns = (a.y - u.y) * d.x - (a.x - u.x) * d.y;
    // With all three near zero the two lines coincide and no single t exists; the middle of a->b
    // stands in. This must come before the parallel test, which would refuse the case.
    if (std::fabs(nt) < 1e-5f && std::fabs(ns) < 1e-5f && std::fabs(den) < 1e-5f)
    {
        *crossing = (a + b) * 0.5f;
        return true;
    }
    if (std::fabs(den) < 1e-5f) return false;
    const float t = nt / den, s = ns / den;
    // Written as a negated range so that a NaN is refused too. Both ends are inclusive, so a
    // segment through a clip corner can be reported on both edges that meet there.
    if (!(t >= 0.f && t <= 1.f && s >= 0.f && s <= 1.f)) return false;
    *crossing = a + d * t;
    return true;
}

// Wraps in both directions, so edge 0 can ask for V(-1): with n = 4, index -1 gives 3. The polygon
// must not be empty, or the remainder divides by zero.
vec2 clipVertex(const Polyline& clip, int index)
{
    const int n = static_cast<int>(clip.size());
    return clip[static_cast<size_t>(((index % n) + n) % n)];
}

// Edge k runs from V(k-1) to V(k). Searches once around from the given edge.
bool findCrossingFrom(vec2 a, vec2 b, const Polyline& clip, int fromEdge, vec2* crossing, int* edge)
{
    const int n = static_cast<int>(clip.size());
    // Returns the first crossing in edge order from the hint, not the one nearest to a. From edge
    // 3 of 4 the order is 3, 0, 1, 2. When nothing is found, crossing and edge stay unwritten.
    for (int i = 0; i < n; ++i)
    {
        const int k = (fromEdge + i) % n;
        if (edgeCrossing(a, b, clipVertex(clip, k - 1), clipVertex(clip, k), crossing))
        {
            *edge = k;
            return true;
        }
    }
    return false;
}

vec2 nearestBoundaryPoint(vec2 p, const Polyline& clip, int* edge)
{
    const int n = static_cast<int>(clip.size());
    // Only edges closer than 1000 units compete; beyond that the answer stays clip[0] with edge 0.
    // The strict comparison below leaves a tie, such as at a shared corner, with the lower edge
    // number.
    float best = 1000.f;
    vec2 nearest = clip[0];
    *edge = 0;
    for (int k = 0; k < n; ++k)
    {
        vec2 offset;
        const vec2 q = vectorToSegment(p, clipVertex(clip, k - 1), clipVertex(clip, k), &offset);
        const float d = length(offset);
        if (d < best)
        {
            best = d;
            nearest = q;
            *edge = k;
        }
    }
    return nearest;
}

// The crossing of a->b searched from an edge; where none is found the boundary point nearest to
// the fallback point stands in, never the origin.
vec2 crossingOrNearest(vec2 a, vec2 b, const Polyline& clip, int fromEdge, vec2 fallback, int* edge)
{
    vec2 crossing;
    // A crossing at exactly (0, 0) counts as none, and the edge is then overwritten by the
    // nearest-point search. fromEdge is taken by value, so callers may pass one variable as both
    // hint and result.
    if (findCrossingFrom(a, b, clip, fromEdge, &crossing, edge) && !(crossing == vec2{0.f, 0.f}))
        return crossing;
    return nearestBoundaryPoint(fallback, clip, edge);
}

// Turns edges passed into corners passed. Edge k ends at V(k), so stepping from k to k + 1 rounds
// V(k), while stepping from k to k - 1 rounds V(k - 1), the end of the edge entered. Walk {1, 2,
// 3} emits V1, V2 and walk {3, 2, 1} emits V2, V1. The direction is read from the first step
// alone, so a walk must not turn round midway; extendEdgeWalk removes such turns.
void emitEdgeWalk(const std::vector<int32_t>& walk, const Polyline& clip, Polyline& out)
{
    // A walk that stays on one edge rounds no corner.
    if (walk.size() < 2) return;
    const int n = static_cast<int>(clip.size());
    const bool forward = walk[1] == (walk[0] + 1) % n;
    if (forward)
        for (size_t i = 0; i + 1 < walk.size(); ++i)
            appendPathPoint(clipVertex(clip, walk[i]), out);
    else
        for (size_t i = 1; i < walk.size(); ++i)
            appendPathPoint(clipVertex(clip, walk[i]), out);
}

// Picks the way round the ring from the difference of the edge numbers. With n = 8 and half = 4: 1
// to 3 goes forward (2 < 4), 1 to 6 goes backward (5 is not below 4), and 6 to 1 goes forward
// through 7 and 0 (5 >= 4).
bool isForwardStep(int32_t from, int32_t to, int32_t half)
{
    return (to > from && to - from < half) || (to < from && from - to >= half);
}

// A path made of markers alone ends up empty, so callers must test for that afterwards.
void removeLeadingMarkers(Polyline& path)
{
    size_t first = 0;
    while (first < path.size() && isEndOfPath(path[first]))
        ++first;
    path.erase(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(first));
}

// The first point strictly between i and j farthest from the line through them (unnormalised:
// |cross|) and that distance; -1 when no point is comparable.
float farthestFromLine(const Polyline& path, size_t i, size_t j, size_t* farthest)
{
    const vec2 a = path[i], ab = path[j] - a;
    float maximum = -1.f;
    for (size_t k = i + 1; k < j; ++k)
    {
        // This is the distance times the length of ab; the caller divides once by the chord
        // instead of here for every point. From (0, 0) to (4, 0) the point (1, 3) gives 12, and 12
        // / 4 = 3.
        const float d = std::fabs(cross(ab, path[k] - a));
        if (d > maximum)
        {
            maximum = d;
            *farthest = k;
        }
    }
    return maximum;
}

// As above, to the segment. Square roots are taken only where the squared distance grows: a
// correctly rounded root never falls as its argument grows, so the point chosen is the same.
float farthestFromSegment(const Polyline& path, size_t i, size_t j, size_t* farthest)
{
    const vec2 a = path[i], ab = path[j] - a;
    const float l2 = dot(ab, ab);
    float maximum = -1.f, maximumSquared = -1.f;
    for (size_t k = i + 1; k < j; ++k)
    {
        // vectorToSegment's arithmetic, with the segment's terms taken out of the loop
        const float t = l2 > 0.f ? std::clamp(dot(path[k] - a, ab) / l2, 0.f, 1.f) : 0.f;
        const vec2 offset = path[k] - (a + ab * t);
        const float squared = dot(offset, offset);
        if (!(squared > maximumSquared)) continue;
        const float d = std::sqrt(squared);
        // Two different squares can round to the same root; the earlier point then stays, just as
        // if every root had been compared.
        if (d > maximum)
        {
            maximum = d;
            maximumSquared = squared;
            *farthest = k;
        }
    }
    return maximum;
}

// Douglas-Peucker over [first, last] with an explicit stack (no recursion depth to exhaust).
// The distance is to the infinite line (asLine) or to the segment.
void markDouglasPeuckerRange(const Polyline& path, size_t first, size_t last, float tolerance, bool asLine,
                             std::vector<char>& keep, std::vector<std::pair<size_t, size_t>>& ranges)
{
    keep[first] = keep[last] = 1;
    // ranges is scratch space handed in by the caller, so its buffer is reused from one window to
    // the next.
    ranges.assign(1, {first, last});
    while (!ranges.empty())
    {
        // Copied out before the pop, since the pushes below reuse the slot.
        const auto [i, j] = ranges.back();
        ranges.pop_back();
        if (j <= i + 1) continue;
        const vec2 a = path[i], b = path[j];
        const float chord = length(b - a);
        // A closed range has a chord of zero length and so no line to measure from; the segment
        // form then gives the plain distance to the shared end point.
        const bool toLine = asLine && chord > 0.f;
        size_t farthest = i + 1;
        const float maximum =
            toLine ? farthestFromLine(path, i, j, &farthest) : farthestFromSegment(path, i, j, &farthest);
        const float distance = toLine ? maximum / chord : maximum;
        // Only a tolerance strictly above the distance drops the points between. For (0, 0), (2,
        // 1), (4, 0) the distance is 1: tolerance 1 keeps the middle point and 1.5 drops it.
        // Tolerance 0 keeps even points lying exactly on the line.
        if (tolerance > distance) continue;
        keep[farthest] = 1;
        ranges.push_back({farthest, j});
        ranges.push_back({i, farthest});
    }
}

// A split costs the length of its range, and when every split peels one point off (a row of equal
// arcs: the first farthest point is always next to an end) a range of n points costs n^2 / 2. Long
// ranges are cut into windows whose ends are kept: the work stays below n * kSimplifyWindow / 2,
// and since a window's ends are points of the path, every dropped point is still within the
// tolerance; only a few more points are kept.
constexpr size_t kSimplifyWindow = 32;

void markDouglasPeucker(const Polyline& path, size_t first, size_t last, float tolerance, bool asLine,
                        std::vector<char>& keep)
{
    std::vector<std::pair<size_t, size_t>> ranges;
    for (size_t from = first;; from += kSimplifyWindow)
    {
        // Neighbouring windows share their end point: 0 to 70 is handled as 0-32, 32-64 and 64-70.
        // Needs first <= last, otherwise the loop's end test is not met.
        const size_t to = std::min(last, from + kSimplifyWindow);
        markDouglasPeuckerRange(path, from, to, tolerance, asLine, keep, ranges);
        if (to == last) return;
    }
}

// Works in place because the write index cannot pass the read index. Entries before from are left
// alone whatever their flags say, and the caller must shrink the path to the returned size.
size_t compactKept(Polyline& path, size_t from, const std::vector<char>& keep)
{
    size_t w = from;
    for (size_t r = from; r < path.size(); ++r)
        if (keep[r]) path[w++] = path[r];
    return w;
}

// Adds the two arms and follows their bisector out to the radius. Around (0, 0) with arms (-1, 0)
// and (0, 1) and radius 1 this gives about (-0.707, 0.707). Arms that cancel out give the centre
// itself.
vec2 halfwayOnCircle(vec2 centre, vec2 a, vec2 b, float radius)
{
    return centre + unitOrZero((a - centre) + (b - centre)) * radius;
}

} // namespace

// One or two points cannot enclose an area, so such a run is malformed. A run of no points, as
// between two adjacent markers, is accepted.
bool hasMalformedSubPath(const Polyline& path)
{
    size_t run = 0;
    for (const vec2& p : path)
    {
        if (isEndOfPath(p))
        {
            if (run == 1 || run == 2) return true;
            run = 0;
        }
        else
            ++run;
    }
    // The last sub-path has no marker after it, so its run is tested here.
    return run == 1 || run == 2;
}

void logPathPoints(const Polyline& path)
{
    for (const vec2& p : path)
        HB_STD::debugPrint("%.7f %.7f", p.x, p.y);
}

// Control points at the thirds make the curve run at even speed, so t = 0.5 is the middle. (0, 0)
// to (3, 0) gets the controls (1, 0) and (2, 0).
BezierSegment straightSegment(vec2 from, vec2 to)
{
    const vec2 third = (to - from) * (1.f / 3.f);
    return {from, from + third, to - third, to};
}

vec2 bezierPoint(const BezierSegment& s, float t)
{
    const float u = 1.f - t;
    return s.p0 * (u * u * u) + s.c1 * (3.f * u * u * t) + s.c2 * (3.f * u * t * t) + s.p3 * (t * t * t);
}

namespace
{

// The number of straight pieces a segment is drawn with: 1 when it is straight, else enough that
// its control points' distance from the chord spreads to about 0.08 per piece, at most 256.
int flattenedPieceCount(const BezierSegment& s)
{
    const vec2 h = s.p3 - s.p0, f = s.c1 - s.p0, g = s.c2 - s.p0;
    // a division by zero fails the test: such a segment is treated as curved
    const bool straight = h.x != 0.f && h.y != 0.f && f.x / h.x == f.y / h.y && g.x / h.x == g.y / h.y;
    if (straight) return 1;
    const float chord = length(h);
    // Distance of each control point from the chord. For (0, 0), (0, 3), (4, 3), (4, 0) the chord
    // is 4 and both distances are 12 / 4 = 3, so sqrt(3 * 3 / 0.08) = 10.6 is rounded up to 11
    // pieces.
    const float d1 = std::fabs(cross(f, h)) / chord;
    const float d2 = std::fabs(cross(h, g)) / chord;
    // Only d1 needs the NaN test: std::max returns its first argument when the comparison fails,
    // so a NaN in d2 already leaves d1.
    const float m = std::isnan(d1) ? d2 : std::max(d1, d2);
    const float pieces = std::ceil(std::sqrt(3.f * m / 0.08f));
    // Zero and NaN both fail the test and give one piece. Horizontal and vertical straight
    // segments, which the ratio test above does not recognise, end here with m = 0. The cap is
    // applied before the cast, so an infinite count cannot overflow int.
    return pieces >= 1.f ? static_cast<int>(std::min(pieces, 256.f)) : 1;
}

void appendFlattenedPieces(Polyline& out, const BezierSegment& s, int n)
{
    // The start point is left out when the last point lies within 0.1 of it, so joined segments do
    // not repeat their common point.
    if (out.empty() || length(s.p0 - out.back()) > 0.1f) out.push_back(s.p0);
    const float step = 1.f / static_cast<float>(n);
    float t = 0.f;
    for (int i = 1; i < n; ++i)
    {
        t += step;
        out.push_back(bezierPoint(s, t));
    }
    // t is a running sum and drifts with rounding; pushing p3 itself makes the piece end exactly
    // where the next segment begins.
    out.push_back(s.p3);
}

} // namespace

void appendFlattenedSegment(Polyline& out, const BezierSegment& s)
{
    // Coinciding ends would give a zero chord to divide by in flattenedPieceCount, so such a
    // segment adds no points.
    if (s.p0 == s.p3) return;
    appendFlattenedPieces(out, s, flattenedPieceCount(s));
}

void flattenSplineArray(Polyline& out, const SplineArray& path)
{
    // counted first: a long path grows its buffer once instead of copying it at every doubling
    std::vector<int> pieces(path.size(), 0);
    size_t total = out.size();
    for (size_t i = 0; i < path.size(); ++i)
    {
        const BezierSegment& s = path[i];
        if (isEndOfPath(s.p0) || s.p0 == s.p3)
            ++total;
        else
        {
            pieces[i] = flattenedPieceCount(s);
            // An upper bound: n pieces give n - 1 inner points and the two ends, and the start may
            // be left out when it is appended.
            total += static_cast<size_t>(pieces[i]) + 1;
        }
    }
    out.reserve(total);
    for (size_t i = 0; i < path.size(); ++i)
    {
        // A count of 0 is left for markers and for segments whose ends coincide; the marker is
        // tested first, so the latter add nothing.
        const BezierSegment& s = path[i];
        if (isEndOfPath(s.p0))
            out.push_back(END_OF_PATH);
        else if (pieces[i] > 0)
            appendFlattenedPieces(out, s, pieces[i]);
    }
}

void closeHolesInSplineArray(SplineArray& path)
{
    if (path.size() < 2) return;
    size_t i = 1;
    while (i < path.size())
    {
        if (isEndOfPath(path[i].p0))
        {
            // Skips the marker and the segment after it. In A, marker, B, C the marker at 1 leads
            // to 3, where C is compared with B. The marker test on path[i - 1] below covers two
            // markers in a row.
            i += 2; // the first segment of a sub-path has no predecessor to meet
            continue;
        }
        if (!isEndOfPath(path[i - 1].p0) && !(path[i].p0 == path[i - 1].p3))
        {
            path.insert(path.begin() + static_cast<std::ptrdiff_t>(i),
                        straightSegment(path[i - 1].p3, path[i].p0));
            // The old segment i now sits at i + 1 and already meets the bridge, so the next pair
            // to compare starts at i + 2. Ends are compared exactly: even a tiny gap gets a
            // bridge.
            i += 2;
            continue;
        }
        ++i;
    }
}

void prepareSplineArray(SplineArray& path, bool close)
{
    // A path of a single entry is returned untouched, whether or not close is set.
    if (path.size() < 2) return;
    // Must run before the loop, which relies on each segment starting at the end of the one before
    // it.
    closeHolesInSplineArray(path);
    bool open = false;
    vec2 first{}, end{};
    for (size_t i = 0; i < path.size(); ++i)
    {
        if (isEndOfPath(path[i].p0))
        {
            if (open && close && !(end == first))
            {
                path.insert(path.begin() + static_cast<std::ptrdiff_t>(i), straightSegment(end, first));
                // The closing segment went in before the marker, so stepping on once puts i back
                // on the marker; otherwise the marker would be met a second time.
                ++i;
            }
            open = false;
            continue;
        }
        if (!open)
        {
            open = true;
            first = path[i].p0;
        }
        else if (!(path[i].p0 == end))
        {
            HB_STD::debugPrint("WHY? Should be closed by closeHolesInSplineArray");
            path[i - 1].p3 = first;
        }
        end = path[i].p3;
    }
    // the last sub-path is closed after its last segment, so a closed stroke draws no extra chord
    if (open && close && !(end == first)) path.push_back(straightSegment(end, first));
}

// Gives a 2x2 rotation as two pairs: x' = x * diagonal.x + y * offDiagonal.x and y' = x *
// offDiagonal.y + y * diagonal.y. At 90 degrees the pairs are about (0, 0) and (-1, 1), so (1, 0)
// goes to (0, 1).
void rotationFromDegrees(double degrees, vec2* diagonal, vec2* offDiagonal)
{
    const double radians = degrees * static_cast<double>(kSinglePi) / 180.0;
    const float c = static_cast<float>(std::cos(radians)), s = static_cast<float>(std::sin(radians));
    *diagonal = {c, c};
    *offDiagonal = {-s, s};
}

namespace
{

void appendArcPiece(SplineArray& path, vec2 centre, vec2 start, float sweep)
{
    const float r = length(start - centre);
    const double alpha = static_cast<double>(kSinglePi * sweep) / 180.0;
    // The arc is built at the origin from the positive x axis, then place turns it by beta and
    // moves it to the centre. k sets the length of the control arms in radii: about 0.5523 for 90
    // degrees, so radius 100 gives the controls (100, 55.2) and (55.2, 100) and the end (0, 100).
    // A negative sweep makes k negative and mirrors the piece.
    const double k = 4.0 / 3.0 * std::tan(alpha / 4.0);
    const double beta =
        std::atan2(start.y - centre.y, start.x - centre.x) * 180.0 / static_cast<double>(kSinglePi);
    const double ca = std::cos(alpha), sa = std::sin(alpha);
    vec2 diagonal, offDiagonal;
    rotationFromDegrees(beta, &diagonal, &offDiagonal);
    const auto place = [&](double x, double y)
    {
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        return vec2{fx * diagonal.x + fy * offDiagonal.x + centre.x,
                    fx * offDiagonal.y + fy * diagonal.y + centre.y};
    };
    const vec2 c1 = place(r, r * k);
    // The end point moved back along its tangent by r * k.
    const vec2 c2 = place(r * ca + r * k * sa, r * sa - r * k * ca);
    const vec2 p3 = place(r * ca, r * sa);
    HB_STD::debugPrint("end %f %f %f %f", r * ca, r * sa, r * std::cos(alpha), r * std::sin(alpha));
    HB_STD::debugPrint("%f rotate %f", sweep, beta);
    // start is stored as given rather than recomputed, so a piece joins the previous one's p3
    // exactly.
    path.push_back({start, c1, c2, p3});
}

} // namespace

void appendArc(SplineArray& path, vec2 centre, vec2 start, float sweepDegrees)
{
    // Zero, NaN and infinite sweeps add nothing; a NaN would also pass unchanged through the clamp
    // below.
    if (sweepDegrees == 0.f || !std::isfinite(sweepDegrees)) return;
    // beyond a hundred turns the pieces only repeat themselves: bounded so no sweep runs away
    float sweep = std::clamp(sweepDegrees, -36000.f, 36000.f);
    vec2 from = start;
    // The strict comparison leaves a last piece that is not empty: 200 degrees becomes 90, 90 and
    // 20, and 180 becomes 90 and 90. Each piece starts from the stored end of the one before it.
    while (sweep > 90.f)
    {
        appendArcPiece(path, centre, from, 90.f);
        sweep -= 90.f;
        from = path.back().p3;
    }
    while (sweep < -90.f)
    {
        appendArcPiece(path, centre, from, -90.f);
        sweep += 90.f;
        from = path.back().p3;
    }
    appendArcPiece(path, centre, from, sweep);
}

// Returns the number of real roots written, in no particular order; callers must sort and
// range-check them. Entries past the count are unwritten.
int solveCubic(float roots[3], float a, float b, float c, float d)
{
    // Leading coefficients below 0.001 count as zero, and the equation falls to a quadratic, then
    // a linear one. The limit is absolute, so the scale of the coefficients matters:
    // clipSplineArrayToPolygon multiplies its own by 0.01. A mere constant reports no roots, even
    // when it is zero.
    if (std::fabs(a) < 0.001f)
    {
        if (std::fabs(b) < 0.001f)
        {
            if (std::fabs(c) < 0.001f) return 0;
            roots[0] = -d / c;
            return 1;
        }
        const float disc = c * c - 4.f * b * d;
        if (disc < 0.f) return 0;
        const float root = std::sqrt(disc);
        roots[0] = (root - c) / (2.f * b);
        roots[1] = (-c - root) / (2.f * b);
        return 2;
    }
    b /= a;
    c /= a;
    d /= a;
    // Substituting x = y - b / 3 removes the square term and leaves y^3 + p*y + q = 0, which is
    // why each root below subtracts b / 3. The sign of h then tells the cases apart.
    const float p = (3.f * c - b * b) / 3.f;
    const float q = (2.f * b * b * b - 9.f * b * c + 27.f * d) / 27.f;
    const float h = q * q / 4.f + p * p * p / 27.f;
    // Three real roots, found by cosines. h < 0 implies p < 0, so the square root is real. For x^3
    // - 6x^2 + 11x - 6: p = -1, q = 0, phi = pi / 2, and the roots come out as 3, 1, 2.
    if (h < 0.f)
    {
        const float r = std::sqrt(-p / 3.f * (-p / 3.f) * (-p / 3.f));
        // Rounding can push the ratio just past 1, where acos would return NaN.
        const float x = std::clamp(-q / (2.f * r), -1.f, 1.f);
        const float phi = std::acos(x);
        const float m = 2.f * std::cbrt(r);
        roots[0] = m * std::cos(phi / 3.f) - b / 3.f;
        roots[1] = m * std::cos((phi + 2.f * std::numbers::pi_v<float>) / 3.f) - b / 3.f;
        roots[2] = m * std::cos((phi + 12.566371f) / 3.f) - b / 3.f;
        return 3;
    }
    // A repeated root is reported once. For x^3 - 3x + 2, p = -3 and q = 2 give u = -1 and the
    // roots -2 and 1. A triple root fills both entries with the same value.
    if (h == 0.f)
    {
        const float u = q / 2.f < 0.f ? std::cbrt(-q / 2.f) : -std::cbrt(q / 2.f);
        roots[0] = 2.f * u - b / 3.f;
        roots[1] = -u - b / 3.f;
        return 2;
    }
    const float sh = std::sqrt(h);
    // One real root by Cardano's formula: x^3 - 8 has q = -8 and sh = 4, so cbrt(8) - cbrt(0) = 2.
    // A NaN in h also ends here, as one NaN root.
    roots[0] = std::cbrt(sh - q / 2.f) - std::cbrt(q / 2.f + sh) - b / 3.f;
    return 1;
}

// Cuts the path by the infinite line through each clip edge in turn, keeping the side where the
// signed distance is not positive. What remains is the part on the inner side of every line, so
// the polygon has to be convex.
void clipSplineArrayToPolygon(SplineArray& path, const Polyline& clip)
{
    const size_t n = clip.size();
    for (size_t k = 0; k < n; ++k)
    {
        if (path.empty()) return;
        const vec2 origin = clip[k];
        const vec2 u = unitOrZero(clip[(k + 1) % n] - origin);
        // A repeated clip point, such as a closing copy of the first, has no direction to cut
        // along.
        if (u == vec2{0.f, 0.f}) continue;
        const auto distance = [&](vec2 p) { return cross(u, p - origin); };
        // every split leaves a shorter piece; the bound only guards against numeric ping-pong
        size_t budget = 16 * path.size() + 64;
        size_t i = 0;
        bool edgeDone = false;
        while (i < path.size() && !edgeDone && budget-- > 0)
        {
            // A copy, because the path is overwritten, erased from and inserted into below.
            const BezierSegment seg = path[i];
            if (isEndOfPath(seg.p0))
            {
                ++i;
                continue;
            }
            const float d0 = distance(seg.p0), d1 = distance(seg.c1), d2 = distance(seg.c2),
                        d3 = distance(seg.p3);
            // Distance to a line is linear in the point, so along the curve it is a cubic with
            // d0..d3 as control values, written here as powers of t. Distances running evenly from
            // -10 to 30 give a3 = a2 = 0, a1 = 0.4, a0 = -0.1 and the root 0.25. The factor 0.01
            // does not move the roots but sets the scale for the fixed limits in solveCubic and in
            // the slope test.
            const float a3 = 0.01f * (-d0 + 3.f * d1 - 3.f * d2 + d3);
            const float a2 = 0.01f * (3.f * d0 - 6.f * d1 + 3.f * d2);
            const float a1 = 0.01f * (3.f * d1 - 3.f * d0);
            const float a0 = 0.01f * d0;
            float found[3];
            const int count = solveCubic(found, a3, a2, a1, a0);
            float roots[3];
            int kept = 0;
            for (int r = 0; r < count; ++r)
                if (found[r] >= 0.01f && found[r] <= 1.f) roots[kept++] = found[r];
            for (int a = 1; a < kept; ++a) // at most three: sorted in place
                for (int b = a; b > 0 && roots[b] < roots[b - 1]; --b)
                    std::swap(roots[b], roots[b - 1]);
            const auto erase = [&] { path.erase(path.begin() + static_cast<std::ptrdiff_t>(i)); };
            // Without a crossing the whole segment lies on one side, so its start decides. After
            // an erase the next segment slides into i, hence no step forward.
            if (kept == 0)
            {
                if (d0 > 0.f)
                    erase();
                else
                    ++i;
                continue;
            }
            if (kept == 1 && roots[0] > 0.99f)
            {
                if (d0 > 0.f) erase();
                edgeDone = true;
                continue;
            }
            bool split = false;
            for (int r = 0; r < kept && !split; ++r)
            {
                const float t = roots[r];
                // The sign of the slope tells the direction: a growing distance means the curve is
                // leaving, a falling one that it is entering.
                const float slope = 3.f * a3 * t * t + 2.f * a2 * t + a1;
                if (std::fabs(slope) < 0.01f) continue; // touching point
                split = true;
                const bool more = r + 1 < kept;
                BezierSegment first, second;
                splitSegment(seg, t, &first, &second);
                if (slope < 0.f)
                {
                    path[i] = second; // entering: the part inside is examined again when more roots remain
                    if (!more) ++i;
                }
                else
                {
                    path[i] = first;
                    // The part past the exit is kept only when more roots follow, since it may
                    // come back in; it is then examined as the next segment. Otherwise it is
                    // dropped.
                    if (more) path.insert(path.begin() + static_cast<std::ptrdiff_t>(i + 1), second);
                    ++i;
                }
            }
            if (!split) ++i;
        }
    }
}

// Both tests only log, with a backtrace; the point is appended in every case. The jump is tested
// first, so a zero point that is also a large jump is logged as a jump.
void appendPathPoint(vec2 point, Polyline& out)
{
    if (!out.empty() &&
        (std::fabs(point.x - out.back().x) > 1500.f || std::fabs(point.y - out.back().y) > 1500.f))
    {
        HB_STD::debugPrint("Large Jump %f %f - %f %f", point.x, point.y, out.back().x, out.back().y);
        HB_STD::printBacktrace();
    }
    else if (point == vec2{0.f, 0.f})
    {
        HB_STD::debugPrint("ZeroVector");
        HB_STD::printBacktrace();
    }
    out.push_back(point);
}

// Returns 1 inside, 0 on the boundary and -1 outside. A point is outside as soon as it lies on the
// left-normal side of one edge, which holds for convex polygons only. edgeHint is both the edge to
// start from and, for an outside point, the edge it lies beyond, so a path that stays beyond one
// edge is settled in one step. With findNearest all edges are tried and the one whose middle the
// point faces best is chosen.
int classifyPointInPolygon(vec2 p, const Polyline& clip, int* edgeHint, bool findNearest)
{
    const int n = static_cast<int>(clip.size());
    // An empty polygon does not restrict anything, so each point counts as inside.
    if (n == 0) return 1;
    if (*edgeHint < 0 || *edgeHint >= n) *edgeHint = 0;
    int result = 1;
    float best = 1000.f;
    int bestEdge = *edgeHint;
    for (int step = 0; step < n; ++step)
    {
        const int k = *edgeHint;
        const vec2 a = clipVertex(clip, k - 1), b = clipVertex(clip, k);
        const vec2 e = b - a;
        const auto passOver = [&] { *edgeHint = (k + 1) % n; };
        if (e == vec2{0.f, 0.f})
        {
            passOver();
            continue;
        }
        // Later edges begin at the vertex the step before ended on, so p == a is tested on the
        // first one alone.
        if (p == b || (step == 0 && p == a)) return 0;
        const float t = dot(p - a, e) / dot(e, e);
        const vec2 o = p - (a + e * t);
        const vec2 normal = leftNormal(e) * (1.f / length(e));
        float side = 0.f;
        // o is parallel to the normal, so comparing the signs of one component is enough, with y
        // used when x is zero. For the edge (0, 0) to (0, 10) the normal is (-1, 0): (-3, 5) has o
        // = (-3, 0) and lies outside, (5, 5) has o = (5, 0) and lies inside.
        if (o.x != 0.f && normal.x != 0.f)
            side = (o.x > 0.f) == (normal.x > 0.f) ? 1.f : -1.f;
        else if (o.y != 0.f && normal.y != 0.f)
            side = (o.y > 0.f) == (normal.y > 0.f) ? 1.f : -1.f;
        if (side == 0.f)
        {
            // On the edge's line but beyond its ends says nothing about the other edges, so the
            // search goes on.
            if (t >= 0.f && t <= 1.f) return 0;
            passOver();
            continue;
        }
        if (side < 0.f)
        {
            passOver();
            continue;
        }
        if (!findNearest) return -1;
        result = -1;
        if (std::fabs(t - 0.5f) < best)
        {
            best = std::fabs(t - 0.5f);
            bestEdge = k;
        }
        passOver();
    }
    // For an inside point the hint has gone once round and is back at the edge it started from.
    if (result < 0) *edgeHint = bestEdge;
    return result;
}

// Extends the list of edges passed up to target, pushing each edge on the way because emitEdgeWalk
// needs a corner for each step. Edge numbers must lie in 0..n-1.
void extendEdgeWalk(std::vector<int32_t>& walk, int32_t target, int32_t n)
{
    if (n <= 0) return;
    const int32_t half = n / 2;
    if (walk.empty())
    {
        walk.push_back(target);
        return;
    }
    if (walk.back() == target) return;
    bool forward = isForwardStep(walk.back(), target, half);
    if (walk.size() >= 2)
    {
        // Going back to the edge before the last undoes one step: {1, 2} with target 1 becomes
        // {1}.
        if (walk[walk.size() - 2] == target)
        {
            walk.pop_back();
            return;
        }
        // The path has turned round, so the walk is unwound until it meets the target or one edge
        // is left. With n = 8, {2, 3, 4, 5} and target 3 becomes {2, 3}; with target 1 it shrinks
        // to {2} and then grows the other way to {2, 1}.
        if (isForwardStep(walk[walk.size() - 2], walk.back(), half) != forward)
        {
            while (walk.size() > 1 && walk.back() != target)
                walk.pop_back();
            if (walk.back() == target) return;
            forward = isForwardStep(walk.back(), target, half);
        }
    }
    int32_t current = walk.back();
    // Bounded by n, so a target outside the ring cannot keep the loop running.
    for (int32_t pushed = 0; pushed < n; ++pushed)
    {
        current = forward ? (current + 1) % n : (current - 1 + n) % n;
        walk.push_back(current);
        if (current == target) break;
    }
}

// Handles a segment with both ends outside that still passes through the polygon: it emits the
// corners walked up to the entry edge, then the entry and exit points. Any count of crossings
// other than two returns false with out, walk and both edges untouched. On success the walk still
// ends at the entry edge, so the caller must restart it.
bool resolveShootThrough(vec2 a, vec2 b, const Polyline& clip, Polyline& out, std::vector<int32_t>& walk,
                         int* entryEdge, int* exitEdge)
{
    // Only the first two crossings matter: any other count is refused, so a clip polygon of any
    // size is counted without a table of its own size.
    const int n = static_cast<int>(clip.size());
    vec2 points[2];
    int edges[2];
    int found = 0;
    for (int k = 0; k < n; ++k)
    {
        vec2 crossing;
        if (!edgeCrossing(a, b, clipVertex(clip, k - 1), clipVertex(clip, k), &crossing)) continue;
        if (found < 2)
        {
            points[found] = crossing;
            edges[found] = k;
        }
        ++found;
    }
    if (found == 0) return false;
    if (found != 2)
    {
        HB_STD::debugPrint("ALERT resolveShootThrough numCrossingsFound != 0");
        return false;
    }
    // Crossings were found in edge order, so the one nearer to a is taken as the entry.
    const int entry = length(points[0] - a) < length(points[1] - a) ? 0 : 1;
    *entryEdge = edges[entry];
    *exitEdge = edges[1 - entry];
    extendEdgeWalk(walk, *entryEdge, n);
    emitEdgeWalk(walk, clip, out);
    out.push_back(points[entry]);
    out.push_back(points[1 - entry]);
    return true;
}

// Clips a closed path: the segment from the last point back to the first is clipped too. While the
// path is outside, current is the edge it lies beyond and walk lists the edges passed since the
// exit; on re-entry the walk becomes corner points. out is appended to and must come in empty,
// because an empty out is how the first entry is recognised.
bool clipPathToPolygon(const Polyline& subject, const Polyline& clip, Polyline& out)
{
    if (subject.size() < 2)
    {
        HB_STD::debugPrint("Path to small to clip");
        return false;
    }
    if (clip.size() < 2)
    {
        HB_STD::debugPrint("Path to small to be clipping path");
        return false;
    }
    const int n = static_cast<int>(clip.size());
    const vec2 first = subject.front(), last = subject.back();
    int h = 0, lastHint = 0, startEntry = -1, current = -1;
    std::vector<int32_t> walk;
    const int firstState = classifyPointInPolygon(first, clip, &h, true);
    const int lastState = classifyPointInPolygon(last, clip, &lastHint, true);
    if (firstState < 0)
    {
        // First and last both outside but beyond different edges: the closing segment may cut
        // through. Its entry is remembered in startEntry for the end of the path, and h becomes
        // its exit edge, from which the new walk begins.
        if (lastState < 0 && lastHint != h)
        {
            if (resolveShootThrough(last, first, clip, out, walk, &startEntry, &h)) walk.clear();
        }
        else if (lastState > 0)
            out.push_back(crossingOrNearest(last, first, clip, h, first, &h));
        extendEdgeWalk(walk, h, n);
        current = h;
    }
    else
    {
        // the closing segment enters here: the walk from the last exit is emitted at the end
        if (lastState < 0) out.push_back(crossingOrNearest(last, first, clip, 0, first, &startEntry));
        out.push_back(first);
    }
    int previousState = firstState;
    for (size_t i = 1; i < subject.size(); ++i)
    {
        const vec2 p = subject[i], q = subject[i - 1];
        const int state = classifyPointInPolygon(p, clip, &h, false);
        const bool pOut = state < 0, qOut = previousState < 0;
        if (pOut && qOut)
        {
            // classifyPointInPolygon starts at the current edge, so an unchanged hint means both
            // points lie beyond the same edge and the segment between them cannot reach the
            // polygon. Only a change of edge needs the crossing search.
            if (current != h)
            {
                int entry = 0;
                if (resolveShootThrough(q, p, clip, out, walk, &entry, &h))
                    walk.assign(1, h);
                else
                    extendEdgeWalk(walk, h, n);
            }
            current = h;
        }
        else if (pOut)
        {
            out.push_back(crossingOrNearest(q, p, clip, h, p, &h));
            current = h;
            // The path has just left the polygon, so corners are counted from the exit edge.
            walk.assign(1, h);
        }
        else if (qOut)
        {
            int edge = h;
            const vec2 crossing = crossingOrNearest(q, p, clip, h, p, &edge);
            if (!out.empty())
            {
                // Order matters: first the corners rounded outside, then the crossing, then the
                // point inside.
                if (current != edge) extendEdgeWalk(walk, edge, n);
                emitEdgeWalk(walk, clip, out);
            }
            else
                startEntry = edge;
            out.push_back(crossing);
            current = h;
            walk.clear();
            out.push_back(p);
        }
        else
            out.push_back(p);
        previousState = state;
    }
    // Joins the last outside edge to the first entry. Clipping (5, 5), (20, 5), (5, 20) to the
    // square (0, 0), (0, 10), (10, 10), (10, 0) starts with (5, 10) on edge 2 and (5, 5), leaves
    // at (10, 5) on edge 3 and walks {3, 2}; emitting that walk adds the missing corner (10, 10).
    if (startEntry >= 0)
    {
        if (h != startEntry) extendEdgeWalk(walk, startEntry, n);
        emitEdgeWalk(walk, clip, out);
    }
    return true;
}

// Returns the nearest point and puts the offset from it to p in out. For p = (5, 3) and the
// segment (0, 0) to (4, 0), t is clamped from 1.25 to 1, giving (4, 0) and the offset (1, 3). A
// segment without length gives a.
vec2 vectorToSegment(vec2 p, vec2 a, vec2 b, vec2* out)
{
    const vec2 ab = b - a;
    const float l2 = dot(ab, ab);
    const float t = l2 > 0.f ? std::clamp(dot(p - a, ab) / l2, 0.f, 1.f) : 0.f;
    const vec2 nearest = a + ab * t;
    *out = p - nearest;
    return nearest;
}

float distanceToSegment(vec2 p, vec2 a, vec2 b, float* squared)
{
    vec2 offset;
    vectorToSegment(p, a, b, &offset);
    const float d2 = dot(offset, offset);
    if (squared) *squared = d2;
    return std::sqrt(d2);
}

// Measures to the infinite line: t is not clamped, so the foot may lie beyond a or b. Coinciding a
// and b give the distance to a. foot may be null.
float distanceToLine3(const float p[3], float* foot, const float a[3], const float b[3])
{
    float ab[3], ap[3];
    float l2 = 0.f, along = 0.f;
    for (int i = 0; i < 3; ++i)
    {
        ab[i] = b[i] - a[i];
        ap[i] = p[i] - a[i];
        l2 += ab[i] * ab[i];
        along += ab[i] * ap[i];
    }
    const float t = l2 > 0.f ? along / l2 : 0.f;
    float d2 = 0.f;
    for (int i = 0; i < 3; ++i)
    {
        const float f = a[i] + ab[i] * t;
        if (foot) foot[i] = f;
        d2 += (p[i] - f) * (p[i] - f);
    }
    return std::sqrt(d2);
}

// Points before start stay as they are, and at least three points from start on are needed for one
// to be dropped. Markers are not looked for, so that stretch must be a single sub-path.
void simplifyPath(Polyline& path, int start, float tolerance)
{
    if (start < 0 || path.size() < static_cast<size_t>(start) + 3) return;
    std::vector<char> keep(path.size(), 0);
    markDouglasPeucker(path, static_cast<size_t>(start), path.size() - 1, tolerance, true, keep);
    path.resize(compactKept(path, static_cast<size_t>(start), keep));
}

void removeClosePoints(Polyline& path, int start, int minPoints, float minDistance)
{
    if (path.size() < 2 || start < 0 || static_cast<size_t>(start) >= path.size()) return;
    const float minSquared = minDistance * minDistance;
    const size_t minimum = static_cast<size_t>(std::max(minPoints, 0));
    // a sub-path runs from its opening marker (counted with it) or from index 0
    size_t w = static_cast<size_t>(start) + 1, subStart = 0;
    vec2 last = path[static_cast<size_t>(start)];
    bool hasLast = true;
    const auto dropShortSubPath = [&]
    {
        // Rewinds the write index over a sub-path that came out too short, its opening marker
        // included, and restores last to the entry before it.
        if (w - subStart >= minimum) return;
        w = subStart;
        hasLast = w > 0;
        if (hasLast) last = path[w - 1];
    };
    for (size_t r = static_cast<size_t>(start) + 1; r < path.size(); ++r)
    {
        const vec2 p = path[r];
        if (isEndOfPath(p))
        {
            dropShortSubPath();
            // When a short sub-path has just been dropped, the entry before may itself be a
            // marker; skipping this one avoids two in a row.
            if (hasLast && p == last) continue;
            subStart = w;
            path[w++] = p;
            last = p;
            hasLast = true;
            continue;
        }
        const vec2 d = p - last;
        // Measured from the last point kept, not the last one read, so slow drift still adds
        // points: x = 0, 0.6, 1.2, 1.8 with distance 1 keeps 0 and 1.2. The equality test catches
        // repeats when the distance is 0.
        if (hasLast && (p == last || dot(d, d) < minSquared)) continue;
        path[w++] = p;
        last = p;
        hasLast = true;
    }
    dropShortSubPath();
    path.resize(w);
}

void simplifyPolygons(Polyline& path, int start, float tolerance)
{
    // Written as a negation so that a NaN tolerance leaves the path alone, as zero and negative
    // ones do.
    if (!(tolerance > 0.f) || path.empty()) return;
    removeLeadingMarkers(path);
    removeClosePoints(path, start, 3, tolerance);
    // Dropping a short first sub-path leaves the next one's marker in front, so leading markers
    // are removed again.
    removeLeadingMarkers(path);
    if (path.empty() || static_cast<size_t>(std::max(start, 0)) >= path.size()) return;
    // each sub-path is simplified on its own, between its markers
    std::vector<char> keep(path.size(), 0);
    size_t subStart = static_cast<size_t>(std::max(start, 0));
    // i runs one past the last point, so the end of the path closes the last sub-path as a marker
    // would.
    for (size_t i = subStart; i <= path.size(); ++i)
    {
        if (i < path.size() && !isEndOfPath(path[i])) continue;
        // The test skips empty sub-paths, for which i - 1 would lie before subStart. Distances go
        // to the segment here, unlike in simplifyPath.
        if (i > subStart) markDouglasPeucker(path, subStart, i - 1, tolerance, false, keep);
        if (i < path.size()) keep[i] = 1;
        subStart = i + 1;
    }
    path.resize(compactKept(path, static_cast<size_t>(std::max(start, 0)), keep));
    // Thinning can leave a sub-path with only its two ends, so the short ones are cleaned out once
    // more.
    if (!hasMalformedSubPath(path)) return;
    removeLeadingMarkers(path);
    removeClosePoints(path, start, 3, tolerance);
    removeLeadingMarkers(path);
    if (path.size() <= 2)
        path.clear();
    else if (hasMalformedSubPath(path))
    {
        HB_STD::debugPrint("simplifyPolygons 2 hasMalFormedSubPath and kept it");
        logPathPoints(path);
    }
}

// Thins the array in place and returns the new count; kept does not pass j, so points still to be
// read are not overwritten. The first point stays, and the last is added even if it lies within
// minDistance of the one before.
int optimizePath(vec2* points, int count, float minDistance, float lineTolerance)
{
    if (count <= 2) return count == 2 && points[0] == points[1] ? 1 : count;
    // Saved before the loop because its slot may be overwritten.
    const vec2 finalPoint = points[count - 1];
    int kept = 1;
    vec2 last = points[0];
    for (int j = 1; j < count; ++j)
    {
        const vec2 p = points[j];
        if (std::isnan(p.x) || std::isnan(p.y)) HB_STD::debugPrint("optimizePath %d is NaN", j);
        if (j < count - 2 && points[j + 2] == last)
        {
            j += 2; // out and back: a spike
            continue;
        }
        // The shorter spike: in A, B, A both B and the second A are dropped, as A is already kept.
        if (j < count - 1 && points[j + 1] == last)
        {
            j += 1;
            continue;
        }
        const vec2 d = p - last;
        if (dot(d, d) < minDistance * minDistance) continue;
        // Only the next point is looked at, so p goes when it lies close to the straight line from
        // the last kept point to its follower.
        if (j < count - 1 && distanceToSegment(p, last, points[j + 1]) < lineTolerance) continue;
        points[kept++] = p;
        last = p;
    }
    if (!(finalPoint == last)) points[kept++] = finalPoint;
    return kept;
}

// Writes a closed ring of 2 * count + 6 points at distance w on either side of the path: start
// tip, left side forwards, end tip, right side backwards, with a halfway point at each quarter of
// the two caps. capacity holds the slots available on entry and the points written on return, or 0
// when nothing was written.
void outlinePath(const vec2* points, int count, vec2* out, unsigned* capacity, float w)
{
    const long needed = 2L * count + 6;
    if (count < 2 || needed > static_cast<long>(*capacity))
    {
        *capacity = 0;
        HB_STD::debugPrint("too many points in outline path!");
        return;
    }
    const int n = count;
    const vec2 p0 = points[0], pl = points[n - 1];
    const vec2 u0 = unitOrZero(points[1] - p0), n0 = leftNormal(u0);
    // For (0, 0), (10, 0) and w = 1, out[0] is the tip (-1, 0), out[2] is (0, 1) and out[5], the
    // end tip, is (11, 0).
    out[0] = p0 - u0 * w;
    out[2] = p0 + n0 * w;
    out[1] = halfwayOnCircle(p0, out[0], out[2], w);
    out[2 * n + 4] = p0 - n0 * w;
    out[2 * n + 5] = halfwayOnCircle(p0, out[2 * n + 4], out[0], w);
    for (int i = 1; i <= n - 2; ++i)
    {
        // The direction at an inner point runs from its predecessor to its successor. If those two
        // coincide the normal is zero and both sides fall onto the point itself.
        const vec2 normal = leftNormal(unitOrZero(points[i + 1] - points[i - 1]));
        out[i + 2] = points[i] + normal * w;
        out[2 * n + 4 - i] = points[i] - normal * w;
    }
    const vec2 u = unitOrZero(pl - points[n - 2]), normal = leftNormal(u);
    out[n + 1] = pl + normal * w;
    out[n + 3] = pl + u * w;
    out[n + 5] = pl - normal * w;
    out[n + 2] = halfwayOnCircle(pl, out[n + 1], out[n + 3], w);
    out[n + 4] = halfwayOnCircle(pl, out[n + 3], out[n + 5], w);
    *capacity = static_cast<unsigned>(needed);
}

// Finds the nearest vertex, not the nearest segment, and returns the one or two segments that meet
// there. At an end of the path the vertex comes first in its pair; in the middle it comes second
// in both.
void findNearestPathSegments(vec2 p, const vec2* points, int count, vec2 out[2][2], int* numSegments)
{
    *numSegments = 0;
    if (!points)
    {
        HB_STD::debugPrint("NULL? Why would you do that?!");
        count = 0;
    }
    else if (count == 0)
        HB_STD::debugPrint("numberOfPointsInPath = 0? Why would you do that?!");
    int nearest = -1;
    float best = std::numeric_limits<float>::max();
    for (int i = 0; i < count; ++i)
    {
        const vec2 d = points[i] - p;
        // A NaN distance fails the comparison, so nearest stays -1 when no point is comparable and
        // the function returns with zero segments.
        if (dot(d, d) < best)
        {
            best = dot(d, d);
            nearest = i;
        }
    }
    if (nearest < 0)
    {
        HB_STD::debugPrint("no points in path found!");
        return;
    }
    if (count == 1)
    {
        // A lone point is given as a segment of zero length, so callers still get one pair.
        out[0][0] = out[0][1] = points[0];
        *numSegments = 1;
    }
    else if (nearest == 0)
    {
        out[0][0] = points[0];
        out[0][1] = points[1];
        *numSegments = 1;
    }
    else if (nearest == count - 1)
    {
        out[0][0] = points[count - 1];
        out[0][1] = points[count - 2];
        *numSegments = 1;
    }
    else
    {
        out[0][0] = points[nearest - 1];
        out[0][1] = points[nearest];
        out[1][0] = points[nearest + 1];
        out[1][1] = points[nearest];
        *numSegments = 2;
    }
}

/*
 * Reshapes curves: it rescales and mirrors point ranges, smooths handles, removes points that a
 * single refitted segment can replace, and pastes one curve over another. Handles are fractions of
 * their segment's extent, both counted from the segment's start, so moving or scaling points
 * carries the curve shape along without touching the handles. Point reduction samples two
 * neighbouring segments into a polyline, searches for the handles of one segment that follows it,
 * and keeps the result if the error is within tolerance. Pasting first fits a copy to the X range
 * of the target, then finds the crossings and decides each stretch between them at its middle.
 */
#include "Curves/UnoSpline_Shaping.h"

#include <algorithm>
#include <cmath>

namespace UnoSpline
{

namespace
{

bool isPointSelected(const Point& p)
{
    return (p.flags & kFlagSelected) != 0;
}

Vec2 offsetBetween(Vec2 a, Vec2 b)
{
    return {a.x - b.x, a.y - b.y};
}

Vec2 mul(Vec2 a, Vec2 b)
{
    return {a.x * b.x, a.y * b.y};
}

// Counts a handle from the opposite end of its segment. Mirroring a segment turns the out-handle
// (0.2, 0) into the in-handle (0.8, 1).
Vec2 complement(Vec2 v)
{
    return {1.0f - v.x, 1.0f - v.y};
}

// Scaled to length 1; a zero vector stays as it is.
Vec2 unit(Vec2 v)
{
    const float length = std::hypot(v.x, v.y);
    return length == 0.0f ? v : Vec2{v.x / length, v.y / length};
}

// Direction per unit of segment extent; an axis without extent counts as extent 1 with the
// direction component 0.5.
Vec2 perExtent(Vec2 direction, Vec2 extent)
{
    return {extent.x == 0.0f ? 0.5f : direction.x / extent.x,
            extent.y == 0.0f ? 0.5f : direction.y / extent.y};
}

// Reads point 0 without a count check, as largestX does too; the callers here return early on
// empty curves.
float firstX(const Array& curve)
{
    return curve.points[0].XY.x;
}

float largestX(const Array& curve)
{
    float x = curve.points[0].XY.x;
    for (int i = 1, n = curve.pointCount(); i < n; ++i)
        x = std::max(x, curve.points[i].XY.x);
    return x;
}

// The neighbours that smoothing looks at: cyclic, skipping the duplicate end of a closed curve
// (first Y equal to last Y). At the ends the missing neighbour's X is mirrored through the point.
struct Around
{
    int prev;
    int next;
    Vec2 prevXY;
    Vec2 nextXY;
};

Around around(const Array& curve, int i, int n)
{
    Around a{(i - 1 + n) % n, (i + 1) % n, {}, {}};
    if (n > 2 && curve.points[0].XY.y == curve.points[n - 1].XY.y)
    {
        if (i == 0) a.prev = n - 2;
        if (i == n - 1) a.next = 1;
    }
    a.prevXY = curve.points[a.prev].XY;
    a.nextXY = curve.points[a.next].XY;
    // Only X is mirrored; Y stays that of the cyclic neighbour. With point 0 at X 0 and the next
    // point at 0.2, the previous one is taken to lie at -0.2.
    if (i == 0) a.prevXY.x = 2.0f * curve.points[0].XY.x - curve.points[a.next].XY.x;
    if (i == n - 1) a.nextXY.x = 2.0f * curve.points[i].XY.x - curve.points[a.prev].XY.x;
    return a;
}

// A peak, a valley or a flat spot.
bool isTurn(const Array& curve, int i, const Around& a)
{
    const float y = curve.points[i].XY.y;
    // The product of the two Y steps is negative when the direction reverses and 0 when a
    // neighbour has the same Y. Y values 0.2, 0.8, 0.5 give 0.6 * -0.3, a turn.
    return (y - curve.points[a.prev].XY.y) * (curve.points[a.next].XY.y - y) <= 0.0f;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Geometry helpers

Rect Rect::fromCorners(Vec2 a, Vec2 b) noexcept
{
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
}

void Rect::include(Vec2 p) noexcept
{
    if (p.x < x)
    {
        // The width grows before x moves, which keeps the right edge in place: x 0.2 and width 0.3
        // with a point at 0.1 become x 0.1 and width 0.4.
        width += x - p.x;
        x = p.x;
    }
    if (p.x > x + width) width = p.x - x;
    if (p.y < y)
    {
        height += y - p.y;
        y = p.y;
    }
    if (p.y > y + height) height = p.y - y;
}

float distanceToSegment(Vec2 p, Vec2 a, Vec2 b) noexcept
{
    const Vec2 d = offsetBetween(b, a);
    const float lengthSquared = d.x * d.x + d.y * d.y;
    float t = 0.0f;
    // The clamp keeps the foot of the perpendicular on the segment, so beyond an end the distance
    // to that end counts. When a equals b, t stays 0 and the result is the distance to a.
    if (lengthSquared > 0.0f)
        t = std::clamp(((p.x - a.x) * d.x + (p.y - a.y) * d.y) / lengthSquared, 0.0f, 1.0f);
    return std::hypot(p.x - (a.x + t * d.x), p.y - (a.y + t * d.y));
}

// ---------------------------------------------------------------------------------------------
// Region transforms

void scaleRangeX(Array& curve, int first, int last, float x0, float x1) noexcept
{
    if (first < 0 || last < first || last >= curve.pointCount()) return;
    // Start and extent are copied before the loop because its first step overwrites points[first].
    // The range maps linearly onto x0 to x1: with 0.2 to 0.6 mapped onto 0 to 1, X 0.3 becomes
    // 0.25.
    const float c = curve.points[first].XY.x;
    const float d = curve.points[last].XY.x - c;
    if (d == 0.0f) return;
    for (int k = first; k <= last; ++k)
    {
        float& x = curve.points[k].XY.x;
        x = (x - c) * (x1 - x0) / d + x0;
    }
}

void stretchRangeX(Array& curve, int first, int last, float leftShift, float rightShift) noexcept
{
    if (first < 0 || last < first || last >= curve.pointCount()) return;
    const float c = curve.points[first].XY.x;
    const float d = curve.points[last].XY.x - c;
    if (d == 0.0f) return;
    for (int k = first; k <= last; ++k)
    {
        float& x = curve.points[k].XY.x;
        // The first point moves by leftShift, the last by rightShift, and those between in
        // proportion. For 0.2 to 0.6 with shifts 0.1 and 0.2, the middle 0.4 goes to 0.55, the
        // middle of 0.3 to 0.8.
        x = (x - c) * (d - leftShift + rightShift) / d + c + leftShift;
    }
}

Rect regionBounds(const Array& curve) noexcept
{
    // The box is seeded with point 0, so it contains that point even when the region starts later.
    // The curve must have at least one point.
    Rect r = Rect::fromCorners(curve.points[0].XY, curve.points[0].XY);
    const PointRange region = curve.region();
    for (int i = region.first; i < region.end; ++i)
        r.include(curve.points[i].XY);
    return r;
}

void fitRegionIntoRect(Array& curve, const Rect& r) noexcept
{
    const Rect b = regionBounds(curve);
    // An axis without extent gets the scale 0, which avoids the division and puts all region
    // points on the rectangle's x or y.
    const float sx = b.width == 0.0f ? 0.0f : r.width / b.width;
    const float sy = b.height == 0.0f ? 0.0f : r.height / b.height;
    const PointRange region = curve.region();
    for (int i = region.first; i < region.end; ++i)
    {
        Vec2& p = curve.points[i].XY;
        p = {(p.x - b.x) * sx + r.x, (p.y - b.y) * sy + r.y};
    }
}

void matchXRange(Array& curve, const Array& other) noexcept
{
    if (curve.pointCount() == 0 || other.pointCount() == 0) return;
    const float first = firstX(other);
    const float width = largestX(other) - first;
    // An exact match returns early, so a curve that already fits is not changed by rounding.
    if (firstX(curve) == first && largestX(curve) - firstX(curve) == width) return;
    const Rect b = regionBounds(curve);
    // Passing the curve's own y and height leaves Y in place; a flat curve gets the Y scale 0 and
    // lands on b.y again.
    fitRegionIntoRect(curve, {first, b.y, width, b.height});
}

// Handles need no change: a control point lies at a fraction of the way between the two end Ys,
// and flipping both ends flips it too.
void flipRegionVertically(Array& curve) noexcept
{
    const PointRange region = curve.region();
    for (int i = region.first; i < region.end; ++i)
        curve.points[i].XY.y = 1.0f - curve.points[i].XY.y;
}

void mirrorRegionHorizontally(Array& curve) noexcept
{
    const PointRange region = curve.region();
    const int m = region.end - region.first;
    if (m <= 0) return;
    Point copies[Array::kNumSlots];
    std::copy(curve.points + region.first, curve.points + region.end, copies);
    // The region's outer handles belong to segments that are not mirrored. Swapping their
    // complements in the copies makes the loop's own swap and complement cancel out, so the first
    // point keeps its in-handle and the last its out-handle.
    const Vec2 firstIV = copies[0].IV;
    copies[0].IV = complement(copies[m - 1].OV);
    copies[m - 1].OV = complement(firstIV);
    // X is reflected about the middle of the region: for 0.2 to 0.8 the sum is 1, and a point at
    // 0.3 goes to 0.7.
    const float sumX = copies[0].XY.x + copies[m - 1].XY.x;
    for (int j = 0; j < m; ++j)
    {
        const Point& s = copies[m - 1 - j];
        Point& d = curve.points[region.first + j];
        d.XY = {sumX - s.XY.x, s.XY.y};
        d.IV = complement(s.OV);
        d.OV = complement(s.IV);
        d.MV = s.MV;
        // The morph flag travels with its vector MV, while the other flags stay with the slot.
        d.flags = static_cast<uint16_t>((d.flags & ~kFlagMorphVector) | (s.flags & kFlagMorphVector));
    }
}

// ---------------------------------------------------------------------------------------------
// Smoothing

void smoothPoint(Array& curve, int i, float s) noexcept
{
    const int n = curve.pointCount();
    if (i < 0 || i >= n) return;
    Point& p = curve.points[i];
    // With a loop region the ends ignore their neighbours: the first segment leaves vertically,
    // and the last one arrives horizontally.
    if ((curve.modeBits & kModeLoopRegion) != 0)
    {
        if (i == 0)
        {
            p.OV = {0.0f, s};
            return;
        }
        if (i == n - 1)
        {
            p.IV = {1.0f - s, 1.0f};
            return;
        }
    }
    const Around a = around(curve, i, n);
    if (isTurn(curve, i, a))
    {
        // Both tangents become horizontal, so the curve does not overshoot the turn. An in-handle
        // Y of 1 is the point's own Y, since fractions count from the segment's start.
        p.OV = {s, 0.0f};
        p.IV = {1.0f - s, 1.0f};
        return;
    }
    // The line from the previous to the next point gives the common tangent, converted to
    // fractions for each side. For (0, 0), (0.5, 0.5), (1, 1) and s = 0.5, the out-handle is about
    // (0.354, 0.354) and the in-handle (0.646, 0.646).
    const Vec2 chord = offsetBetween(a.nextXY, a.prevXY);
    const Vec2 in = unit(perExtent(chord, offsetBetween(p.XY, a.prevXY)));
    const Vec2 out = unit(perExtent(chord, offsetBetween(a.nextXY, p.XY)));
    p.IV = {1.0f - s * in.x, 1.0f - s * in.y};
    p.OV = {s * out.x, s * out.y};
}

void smoothSelection(Array& curve, float s) noexcept
{
    const int n = curve.pointCount();
    for (int i = 0; i < n; ++i)
    {
        if (!isPointSelected(curve.points[i])) continue;
        const Around a = around(curve, i, n);
        const bool prevSelected = isPointSelected(curve.points[a.prev]);
        // With both neighbours selected, or neither, both handles are set. At the border of a
        // selection only the handle on the selected side changes, so the segment to the unselected
        // neighbour keeps its shape.
        if (prevSelected == isPointSelected(curve.points[a.next]))
        {
            smoothPoint(curve, i, s);
            continue;
        }
        Point& p = curve.points[i];
        const bool turn = isTurn(curve, i, a);
        if (prevSelected)
        {
            // the in-handle continues the unchanged out-handle's direction
            const Vec2 v = mul(p.OV, offsetBetween(curve.points[a.next].XY, p.XY));
            const Vec2 u = unit(perExtent(v, offsetBetween(p.XY, a.prevXY)));
            p.IV = turn ? Vec2{1.0f - s, 1.0f} : Vec2{1.0f - s * u.x, 1.0f - s * u.y};
        }
        else
        {
            const Vec2 prevXY = curve.points[a.prev].XY;
            // The in-handle is turned into an absolute control point first; the line from there
            // through the point is the direction in which the out-handle continues.
            const Vec2 inControl = {prevXY.x + p.IV.x * (p.XY.x - prevXY.x),
                                    prevXY.y + p.IV.y * (p.XY.y - prevXY.y)};
            const Vec2 u = unit(perExtent(offsetBetween(p.XY, inControl), offsetBetween(a.nextXY, p.XY)));
            p.OV = turn ? Vec2{s, 0.0f} : Vec2{s * u.x, s * u.y};
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Point reduction

void sampleSegment(std::vector<Vec2>& list, const BezierSegment& segment)
{
    // Adds 511 points, both ends included. Sampling two neighbouring segments gives 1022 points,
    // with the shared point in the list twice.
    list.push_back(segment.P0);
    for (int k = 1; k <= 509; ++k)
        list.push_back(bezierPoint(segment, k / 512.0));
    list.push_back(segment.P3);
}

namespace
{

// Distance queries against the sampled polyline of two segments: the nearest block's chord
// first (a 32nd of the polyline, at least 4 points), then that block's pieces.
class PolylineDistance
{
  public:
    // Keeps a reference and fixes the block size here, so the vector must outlive this object and
    // keep its contents meanwhile. 1022 points give blocks of 31 pieces.
    explicit PolylineDistance(const std::vector<Vec2>& points)
        : mPoints(points), mBlock(std::max(static_cast<int>(points.size()) / 32, 4))
    {
    }

    float operator()(Vec2 q) const
    {
        const int last = static_cast<int>(mPoints.size()) - 1;
        int bestStart = 0;
        float best = INFINITY;
        for (int start = 0; start < last; start += mBlock)
        {
            const float d = distanceToSegment(q, mPoints[start], mPoints[std::min(start + mBlock, last)]);
            if (d < best)
            {
                best = d;
                bestStart = start;
            }
        }
        float nearest = INFINITY;
        // Only the winning block is searched in detail, so the result can be larger than the true
        // distance to the polyline but not smaller.
        for (int k = bestStart, end = std::min(bestStart + mBlock, last); k < end; ++k)
            nearest = std::min(nearest, distanceToSegment(q, mPoints[k], mPoints[k + 1]));
        return nearest;
    }

  private:
    const std::vector<Vec2>& mPoints;
    int mBlock;
};

// Handles of a replacement segment: out-handle x, y of its start, in-handle x, y of its end.
struct TrialHandles
{
    float h[4];
};

// RMS distance of the trial segment's 127 samples to the polyline; gives up with infinity as
// soon as the result can no longer beat limit.
float trialError(const PolylineDistance& distance, Vec2 p0, Vec2 p3, const TrialHandles& t, float limit)
{
    const Vec2 d = offsetBetween(p3, p0);
    const BezierSegment s{
        p0, {p0.x + t.h[0] * d.x, p0.y + t.h[1] * d.y}, {p0.x + t.h[2] * d.x, p0.y + t.h[3] * d.y}, p3};
    // The limit is turned into a sum of squares, which can only grow, so the loop may stop early
    // without changing the outcome: a limit of 0.1 gives up at 1.27.
    const double giveUp = static_cast<double>(limit) * limit * 127.0;
    double sum = 0.0;
    for (int j = 1; j <= 127; ++j)
    {
        const float e = distance(bezierPoint(s, j / 128.0));
        sum += static_cast<double>(e) * e;
        if (sum >= giveUp) return INFINITY;
    }
    return static_cast<float>(std::sqrt(sum / 127.0));
}

// Pattern search for the segment from p0 to p3 closest to the polyline; returns its error.
float fitReplacement(const std::vector<Vec2>& polyline, Vec2 p0, Vec2 p3, TrialHandles& best)
{
    const PolylineDistance distance(polyline);
    // Starts from the middle and halves the step width each round. The widths add up to less than
    // 0.5, which keeps all four handles between 0 and 1. If no trial gets below 1, the start
    // handles and the error 1 are returned.
    best = {{0.5f, 0.5f, 0.5f, 0.5f}};
    float bestError = 1.0f;
    float width = 0.25f;
    for (int step = 0; step < 20; ++step, width *= 0.5f)
    {
        const TrialHandles centre = best;
        for (int combination = 0; combination < 81; ++combination)
        {
            TrialHandles trial = centre;
            // The base 3 digits of the combination choose -1, 0 or +1 step for each handle, 81
            // cases in all. Combination 5 has the digits 2, 1, 0, 0 and gives +1, 0, -1, -1; 40 is
            // the centre itself.
            for (int k = 0, c = combination; k < 4; ++k, c /= 3)
                trial.h[k] += static_cast<float>(c % 3 - 1) * width;
            const float e = trialError(distance, p0, p3, trial, bestError);
            if (e < bestError)
            {
                bestError = e;
                best = trial;
            }
        }
    }
    return bestError;
}

// A removable point is selected, and its neighbours are both unselected or, unless strict, both
// selected. Its Y must lie in their Y range widened by the tolerance, which protects peaks and
// valleys: neighbours at 0.2 and 0.5 with tolerance 0.1 admit 0.1 to 0.6. Both neighbours must
// exist.
bool isCandidate(const Array& curve, int b, bool strict, float tolerance)
{
    const Point& left = curve.points[b - 1];
    const Point& right = curve.points[b + 1];
    if (!isPointSelected(curve.points[b])) return false;
    const bool bothOff = !isPointSelected(left) && !isPointSelected(right);
    const bool bothOn = isPointSelected(left) && isPointSelected(right);
    if (!bothOff && (strict || !bothOn)) return false;
    const float y = curve.points[b].XY.y;
    return y >= std::min(left.XY.y, right.XY.y) - tolerance &&
           y <= std::max(left.XY.y, right.XY.y) + tolerance;
}

} // namespace

// Repeats scan and removal until a scan finds nothing more, and returns the number of points taken
// out. Points are only marked during a scan, so positions stay valid until it ends. The first and
// last points are never candidates.
int reducePass(Array& curve, bool strict, float tolerance)
{
    int removed = 0;
    std::vector<Vec2> polyline;
    for (;;)
    {
        // Clears old marks first, otherwise the removal below would also take points marked
        // earlier.
        curve.clearFlags(kFlagRemove);
        const int n = curve.pointCount();
        if (n < 3) return removed;
        bool marked = false;
        for (int b = 1; b <= n - 2; ++b)
        {
            if (!isCandidate(curve, b, strict, tolerance)) continue;
            polyline.clear();
            sampleSegment(polyline, curve.segmentAt(b - 1));
            sampleSegment(polyline, curve.segmentAt(b));
            TrialHandles best;
            if (fitReplacement(polyline, curve.points[b - 1].XY, curve.points[b + 1].XY, best) > tolerance)
                continue;
            // The fitted handles go to the two neighbours, which form one segment once this point
            // is gone. The right neighbour is skipped because its left segment still starts at the
            // marked point.
            curve.points[b].flags |= kFlagRemove;
            curve.points[b - 1].OV = {best.h[0], best.h[1]};
            curve.points[b + 1].IV = {best.h[2], best.h[3]};
            marked = true;
            ++removed;
            ++b; // the right neighbour is no candidate in this scan
        }
        if (!marked) return removed;
        curve.removeMarkedPoints();
    }
}

void reducePoints(Array& curve)
{
    // All four strict passes run, thinning out isolated selected points. The second loop also
    // admits points within selected runs and stops at the smallest tolerance that removes
    // anything.
    for (const float tolerance : {0.1f, 0.2f, 0.3f, 0.4f})
        reducePass(curve, true, tolerance);
    for (int k = 1; k <= 49; ++k)
        if (reducePass(curve, false, static_cast<float>(k) / 100.0f) > 0) return;
}

// ---------------------------------------------------------------------------------------------
// Envelope paste

void findCrossings(std::vector<float>& out, const Array& a, const Array& b, bool upperAtJumps)
{
    out.clear();
    const int na = a.pointCount();
    const int nb = b.pointCount();
    if (na == 0 || nb == 0) return;
    const float start = std::max(firstX(a), firstX(b));
    const float end = std::max(a.points[na - 1].XY.x, b.points[nb - 1].XY.x);
    const double span = static_cast<double>(end) - start;
    if (!std::isfinite(span) || !(span * 1e6 > 1.0)) return;
    // a million samples per unit of X, at most over the largest legitimate extent (envelopes
    // reach X 128): untrusted X values must not turn this into an endless scan
    constexpr double kMaxSamples = 128e6;
    // An extent of 1 gives a million steps. Beyond the cap the steps become wider instead of more
    // numerous.
    const long steps = static_cast<long>(std::min(span * 1e6, kMaxSamples));
    if (steps <= 1) return;

    const auto delta = [&](float x) { return a.valueAt(upperAtJumps, x) - b.valueAt(upperAtJumps, x); };
    // The arguments are named by the sign of the difference, not by X order: for a fall, below
    // lies to the right of above. Halving stops at an exact zero or when no float is left between
    // the two.
    const auto bisect = [&](float below, float above)
    {
        float mid = below;
        for (int k = 0; k < 100; ++k)
        {
            mid = 0.5f * (below + above);
            if (mid == below || mid == above) break;
            const float d = delta(mid);
            if (d == 0.0f) break;
            (d < 0.0f ? below : above) = mid;
        }
        return mid;
    };

    bool aAbove = delta(start) > 0.0f;
    float lastBelow = start; // a rise is searched back to where a was last below b
    float previous = start;
    for (long i = 1; i < steps; ++i)
    {
        // Each X is computed from the step number in double precision, so rounding errors do not
        // add up over the scan.
        const float x =
            static_cast<float>(start + static_cast<double>(i) * span / static_cast<double>(steps));
        const float d = delta(x);
        // The two thresholds on either side of 0 keep curves that nearly coincide from producing a
        // crossing at every rounding flicker.
        if (d > 1e-10f && !aAbove)
        {
            out.push_back(bisect(lastBelow, x));
            aAbove = true;
        }
        else if (d < -1e-9f && aAbove)
        {
            out.push_back(bisect(x, previous));
            aAbove = false;
        }
        if (d < 0.0f) lastBelow = x;
        previous = x;
    }
}

// Turns curve into the greater of the two curves when upper is set, and into the lesser otherwise.
// The other curve stays unchanged, because a copy of it is fitted to the target's X range.
void pasteIntoRegion(Array& curve, const Array& other, bool upper)
{
    const int n = curve.pointCount();
    if (n == 0 || other.pointCount() == 0) return;
    Array q = other;
    const float first = firstX(curve);
    const float width = largestX(curve) - first;
    if (firstX(q) != first || largestX(q) - firstX(q) != width)
    {
        const Rect b = regionBounds(q);
        fitRegionIntoRect(q, {first, b.y, width, b.height});
    }
    std::vector<float> crossings;
    findCrossings(crossings, curve, q, !upper);
    // without any crossing the whole extent is one stretch, judged like the ones between crossings
    const float lastX = curve.points[n - 1].XY.x;
    // The end of the curve closes the last stretch: a single crossing at 0.3 and lastX 1 give 0 to
    // 0.3, judged at 0.15, and 0.3 to 1, judged at 0.65.
    if (crossings.empty() || lastX > crossings.back()) crossings.push_back(lastX);

    float p = 0.0f;
    for (const float c : crossings)
    {
        const float u = 0.5f * (p + c);
        if (u != 0.0f)
        {
            const bool curveAbove = curve.valueAt(!upper, u) > q.valueAt(!upper, u);
            if (upper ? !curveAbove : curveAbove)
            {
                Array piece = q;
                piece.cropToRange(p, c);
                curve.replacePointsInRange(piece, true);
                // The order by X is restored before the next stretch evaluates the changed curve.
                curve.sortByX();
                curve.renumber();
            }
        }
        p = c;
    }
}

} // namespace UnoSpline

/*
 * Moves curve points and changes which of them are selected; the selection lives in flag bits of
 * the points themselves. A move first cuts the requested delta down to what its mode permits, then
 * shifts the points and sorts the record by X. A selection change starts with a snapshot of the
 * old selected states, because the step and grow helpers overwrite the flags in place while they
 * still need the old ones. The similarity searches receive point indices and look up the current
 * positions. Segment marks are rebuilt from the selected flags when spans are collected, and the
 * similar search uses such marks to tell runs from lone points.
 */
#include "Curves/UnoSpline_Selection.h"

#include "Core/Log/HB_STD_Log.h"

#include <algorithm>
#include <cmath>

namespace UnoSpline
{

namespace
{

constexpr float kHandleTolerance = 0.1f;    // largest handle difference of a similar point
constexpr float kDirectionTolerance = 0.2f; // largest difference of the unit segment vectors
constexpr float kShortSegment = 0.001f;     // segments this short have no direction

bool isSelected(const Point& p)
{
    return (p.flags & kFlagSelected) != 0;
}

// Unselecting also drops the segment mark.
void setSelected(Point& p, bool selected)
{
    if (selected)
        p.flags |= kFlagSelected;
    else
        p.flags &= ~(kFlagSelected | kFlagSegmentSelected);
}

float vectorNorm(Vec2 v)
{
    return std::hypot(v.x, v.y);
}

Vec2 difference(Vec2 a, Vec2 b)
{
    return {a.x - b.x, a.y - b.y};
}

// Has no test for length zero; similarSide calls it only after both vectors have proved longer
// than kShortSegment.
Vec2 unitDirection(Vec2 v)
{
    const float l = vectorNorm(v);
    return {v.x / l, v.y / l};
}

float clampedBetween(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Bounding box of the selected points; all zero when none is selected.
struct Box
{
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};

Box selectionBox(const Array& curve)
{
    bool any = false;
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    for (int i = 0, n = curve.pointCount(); i < n; ++i)
    {
        const Vec2 p = curve.points[i].XY;
        if (!isSelected(curve.points[i])) continue;
        // The first selected point seeds all four edges. Plain minima and maxima from the zero
        // start values would stretch the box to the origin.
        x0 = any ? std::min(x0, p.x) : p.x;
        y0 = any ? std::min(y0, p.y) : p.y;
        x1 = any ? std::max(x1, p.x) : p.x;
        y1 = any ? std::max(y1, p.y) : p.y;
        any = true;
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

float limited(float delta, float lo, float hi)
{
    return delta <= lo ? lo : std::min(delta, hi);
}

// The delta that keeps the selection inside the limits of modes 0, 1 and 3.
Vec2 limitDelta(const Array& curve, int mode, Vec2 d)
{
    const int n = curve.pointCount();
    const Point* p = curve.points;
    const bool loop = (curve.modeBits & kModeLoopRegion) != 0;
    const Box b = selectionBox(curve);
    // The X that the selection's right edge may reach: with a loop region the last point's X, or
    // the region maximum when that point is selected or pushed along; without one, 1.
    float right = mode == kMoveShiftRight ? Array::kLoopRegionMaxX : p[n - 1].XY.x;
    if (!loop) right = 1.0f;
    if (isSelected(p[n - 1])) right = loop ? Array::kLoopRegionMaxX : 1.0f;
    // The limits bound the delta, not a position: a box from 0.2 to 0.5 with right at 1 permits
    // -0.2 to 0.5.
    float loX = -b.x;
    float hiX = right - (b.x + b.width);
    if (mode == kMoveBetweenNeighbours)
        for (int i = 1; i <= n - 2; ++i)
        {
            if (!isSelected(p[i])) continue;
            // Only unselected neighbours limit a point, since selected ones travel with it. The
            // tightest gap wins: a neighbour at 0.3 and a point at 0.4 raise loX to -0.1.
            if (!isSelected(p[i - 1])) loX = std::max(loX, p[i - 1].XY.x - p[i].XY.x);
            if (!isSelected(p[i + 1])) hiX = std::min(hiX, p[i + 1].XY.x - p[i].XY.x);
        }
    if (mode == kMoveShiftRight && d.x < 0.0f)
    {
        // Everything behind the first selected point moves along, so only the gap in front of that
        // point limits a move to the left. With point 0 selected there is no gap, and the X part
        // becomes 0.
        if (isSelected(p[0]))
            loX = 0.0f;
        else
            for (int k = 1; k < n; ++k)
                if (isSelected(p[k]))
                {
                    loX = p[k - 1].XY.x - p[k].XY.x;
                    break;
                }
    }
    return {limited(d.x, loX, hiX), limited(d.y, -b.y, 1.0f - (b.y + b.height))};
}

bool noneSelected(const Array& curve)
{
    for (int i = 0, n = curve.pointCount(); i < n; ++i)
        if (isSelected(curve.points[i])) return false;
    return true;
}

} // namespace

// Handles the first point, the last point and the points between separately, because the two ends
// follow their own rules in X. An empty curve returns at once, and a NaN or infinite component of
// the delta counts as 0.
void Array::moveSelection(int mode, Vec2 delta) noexcept
{
    const int n = pointCount();
    if (n == 0) return;
    Vec2 d{std::isfinite(delta.x) ? delta.x : 0.0f, std::isfinite(delta.y) ? delta.y : 0.0f};
    if (mode == kMoveBetweenNeighbours || mode == kMoveInsideBox || mode == kMoveShiftRight)
        d = limitDelta(*this, mode, d);

    const bool loop = (modeBits & kModeLoopRegion) != 0;
    // Both bounds are read before any point moves, so shifting the last point does not narrow the
    // range of the points handled after it.
    const float left = points[0].XY.x;
    const float right = loop ? kLoopRegionMaxX : points[n - 1].XY.x;
    const auto move = [&](Point& p, float dx, float dy)
    {
        p.XY.x = clampedBetween(p.XY.x + dx, left, right);
        p.XY.y = clampedBetween(p.XY.y + dy, 0.0f, 1.0f);
    };
    const bool shift = mode == kMoveShiftRight;
    if (isSelected(points[0])) move(points[0], 0.0f, d.y); // the first point never moves in X
    if (n >= 2)
    {
        Point& last = points[n - 1];
        if (isSelected(last))
            move(last, loop ? d.x : 0.0f, d.y);
        else if (shift)
            move(last, d.x, 0.0f);
    }
    // True from the first selected point on. In the shift mode, unselected points behind it take
    // the X part only and keep their Y.
    bool behindSelection = isSelected(points[0]);
    for (int i = 1; i <= n - 2; ++i)
    {
        if (isSelected(points[i]))
        {
            move(points[i], d.x, d.y);
            behindSelection = true;
        }
        else if (shift && behindSelection)
            move(points[i], d.x, 0.0f);
    }
    // A free move can carry points past each other, while the interval search in selectedValueAt
    // needs ascending X.
    sortByX();
    if (loop) validateLoopPoints();
}

// ---------------------------------------------------------------------------------------------
// Selection steps

namespace
{

// Each point takes the old state of its right neighbour. With wrap, the first and last points act
// as one place: the last copies the first, and the old state of point 0 goes to n - 2. With five
// points, a selection on 0 and 4 steps to 3.
void stepLeft(Array& c, const bool* was, bool wrap)
{
    const int n = c.pointCount();
    for (int i = 0; i <= n - 2; ++i)
        setSelected(c.points[i], was[i + 1]);
    if (!wrap)
        setSelected(c.points[n - 1], false);
    else if (n >= 2)
    {
        setSelected(c.points[n - 2], was[0]);
        setSelected(c.points[n - 1], isSelected(c.points[0]));
    }
    // A selection that has stepped off the left end, or was empty from the start, enters at the
    // right end.
    if (!noneSelected(c)) return;
    setSelected(c.points[n - 1], true);
    if (wrap) setSelected(c.points[0], true);
}

// The mirror of stepLeft, except that the shift covers only the points of the region. Its first
// point is cleared because no state is carried in from outside.
void stepRight(Array& c, const bool* was, bool wrap)
{
    const int n = c.pointCount();
    const PointRange r = c.region();
    for (int i = r.first + 1; i < r.end; ++i)
        setSelected(c.points[i], was[i - 1]);
    if (r.first < r.end) setSelected(c.points[r.first], false);
    setSelected(c.points[0], false);
    if (wrap)
    {
        // With wrap the last point is decided anew, together with point 0: both are selected when
        // n - 2 was, otherwise both are cleared.
        setSelected(c.points[n - 1], false);
        if (n >= 3 && was[n - 2])
        {
            setSelected(c.points[n - 1], true);
            setSelected(c.points[0], true);
        }
    }
    if (!noneSelected(c)) return;
    setSelected(c.points[0], true);
    if (wrap) setSelected(c.points[n - 1], true);
}

// Only adds points: one joins when its right neighbour was selected. With wrap, the two ends are
// treated as a pair first, and the loop then starts at 1.
void growLeft(Array& c, const bool* was, bool wrap)
{
    const int n = c.pointCount();
    int from = 0;
    if (wrap && n >= 2)
    {
        if (was[0] || was[1])
        {
            setSelected(c.points[0], true);
            setSelected(c.points[n - 1], true);
        }
        from = 1;
    }
    for (int i = from; i <= n - 2; ++i)
        if (was[i] || was[i + 1]) setSelected(c.points[i], true);
    if (!noneSelected(c)) return;
    setSelected(c.points[n - 1], true);
    if (wrap || n == 1) setSelected(c.points[0], true);
}

// The snapshot matters here because the loop runs in the direction of growth: with live flags, one
// selected point would spread to the end of the region in a single call.
void growRight(Array& c, const bool* was, bool wrap)
{
    const int n = c.pointCount();
    const PointRange r = c.region();
    for (int i = r.first; i < r.end; ++i)
        if (was[i] || (i > 0 && was[i - 1])) setSelected(c.points[i], true);
    if (!noneSelected(c)) return;
    setSelected(c.points[0], true);
    if (wrap) setSelected(c.points[n - 1], true);
}

// Runs of selected segments go to the pattern search, lone selected points to the handle search;
// both are gathered before either search changes the selection.
void selectSimilar(Array& c)
{
    std::vector<std::vector<int32_t>> runs;
    std::vector<int32_t> run;
    std::vector<int32_t> singles;
    const PointRange r = c.region();
    for (int i = r.first; i < r.end; ++i)
    {
        const Point& p = c.points[i];
        const bool segment = (p.flags & kFlagSegmentSelected) != 0;
        if (!run.empty())
        {
            // The first point without a segment mark still belongs to the run, as the end point of
            // its last segment: marks on 2 and 3 give the run 2, 3, 4.
            run.push_back(p.index);
            if (segment) continue;
            runs.push_back(run);
            run.clear();
        }
        else if (isSelected(p) && segment)
            run.push_back(p.index);
        else if (isSelected(p))
            singles.push_back(p.index);
    }
    for (const auto& each : runs)
        c.selectSimilarPattern(each);
    if (!singles.empty()) c.selectSimilarHandles(singles);
}

} // namespace

void Array::changeSelection(int mode)
{
    const int n = pointCount();
    if (n == 0) return;
    const bool wrap = (modeBits & (kModeWrapStart | kModeWrapEnd)) != 0;
    bool was[kNumSlots];
    for (int i = 0; i < n; ++i)
        was[i] = isSelected(points[i]);
    switch (mode)
    {
    case kStepLeft:
        stepLeft(*this, was, wrap);
        break;
    case kStepRight:
        stepRight(*this, was, wrap);
        break;
    case kGrowLeft:
        growLeft(*this, was, wrap);
        break;
    case kGrowRight:
        growRight(*this, was, wrap);
        break;
    case kSelectSimilar:
        selectSimilar(*this);
        break;
    default:
        HB_STD::debugPrint("UnoSpline::Array::changeSelection Missing case!");
        break;
    }
    // Unselecting an already unselected point is not idle: it removes a segment mark that was left
    // on it.
    for (int i = 0; i < n; ++i)
        if (!isSelected(points[i])) setSelected(points[i], false);
}

namespace
{

// Looks at the index alone; whether the point is selected plays no part. Returns -1 when no point
// has the index.
int selectedPositionOfIndex(const Array& curve, int32_t index)
{
    for (int i = 0, n = curve.pointCount(); i < n; ++i)
        if (curve.points[i].index == index) return i;
    return -1;
}

} // namespace

// Slides a window over the curve and selects it where its points repeat the shape of the run,
// moved by one common offset. Only positions are compared, not handles. A run of fewer than two
// points, or with an index that is not found, changes nothing.
void Array::selectSimilarPattern(const std::vector<int32_t>& run) noexcept
{
    const int n = pointCount();
    const int k = static_cast<int>(run.size());
    if (k < 2 || k > n) return;
    int at[kNumSlots];
    for (int j = 0; j < k; ++j)
        if ((at[j] = selectedPositionOfIndex(*this, run[static_cast<size_t>(j)])) < 0) return;
    float total = 0.0f;
    for (int j = 0; j + 1 < k; ++j)
        total += vectorNorm(difference(points[at[j + 1]].XY, points[at[j]].XY));
    // One percent of the run's average segment length: three points with a total length of 0.6
    // allow a deviation of 0.003.
    const float tolerance = total / 100.0f / static_cast<float>(k - 1);
    for (int i = 0; i <= n - k - 1; ++i)
    {
        const Vec2 offset = difference(points[i].XY, points[at[0]].XY);
        bool match = true;
        for (int j = 1; j < k && match; ++j)
            match = vectorNorm(difference(difference(points[i + j].XY, points[at[j]].XY), offset)) <= tolerance;
        if (!match) continue;
        for (int j = 0; j < k; ++j)
            setSelected(points[i + j], true);
    }
}

namespace
{

// The handle and the direction of the neighbouring segment agree within the tolerances.
bool similarSide(const Array& c, int q, int r, int step, Vec2 handleQ, Vec2 handleR)
{
    if (vectorNorm(difference(handleQ, handleR)) > kHandleTolerance) return false;
    const int n = c.pointCount();
    const int nq = q + step;
    const int nr = r + step;
    // Where either point has no neighbour on this side there is no direction to compare, and the
    // handle test alone decides.
    if (nq < 0 || nq >= n || nr < 0 || nr >= n) return true;
    const Vec2 sq = difference(c.points[q].XY, c.points[nq].XY);
    const Vec2 sr = difference(c.points[r].XY, c.points[nr].XY);
    if (!(vectorNorm(sr) > kShortSegment && vectorNorm(sq) > kShortSegment)) return true;
    // Compares directions regardless of segment lengths. Unit vectors 0.2 apart enclose an angle
    // of about 11 degrees.
    return vectorNorm(difference(unitDirection(sq), unitDirection(sr))) <= kDirectionTolerance;
}

// Compares the in side and the out side separately, and leaves a side out when either point is
// flagged as having none there.
bool similarHandles(const Array& c, int q, int r)
{
    const Point& a = c.points[q];
    const Point& b = c.points[r];
    if (((a.flags | b.flags) & kFlagFirst) == 0 && !similarSide(c, q, r, -1, a.IV, b.IV)) return false;
    if (((a.flags | b.flags) & kFlagLast) == 0 && !similarSide(c, q, r, +1, a.OV, b.OV)) return false;
    return true;
}

} // namespace

void Array::selectSimilarHandles(const std::vector<int32_t>& references) noexcept
{
    const int n = pointCount();
    for (const int32_t index : references)
    {
        const int r = selectedPositionOfIndex(*this, index);
        if (r < 0) continue;
        for (int q = 0; q < n; ++q)
        {
            // Points already selected, including those found for an earlier reference, are
            // skipped. Matches never become references themselves, so similarity does not chain
            // from point to point.
            if (isSelected(points[q])) continue;
            if (similarHandles(*this, q, r))
            {
                setSelected(points[q], true);
                HB_STD::debugPrint("SELECTING %d", q);
            }
            else
                points[q].flags &= ~kFlagSegmentSelected;
        }
    }
}

// Succeeds when x hits a selected point or lies strictly between two selected neighbours. Without
// any selection it reports 0 as a success; when it returns false, value is left untouched.
bool Array::selectedValueAt(float* value, float x) const noexcept
{
    if (noneSelected(*this))
    {
        if (value != nullptr) *value = 0.0f;
        return true;
    }
    const PointRange r = region();
    bool found = false;
    float y = 0.0f;
    // The loop does not stop at a hit, so among selected points sharing the same X the last one
    // gives the value, the upper side of a jump in record order.
    for (int i = r.first; i < r.end; ++i)
        if (isSelected(points[i]) && points[i].XY.x == x)
        {
            y = points[i].XY.y;
            found = true;
        }
    for (int i = 0, n = pointCount(); !found && i + 1 < n; ++i)
    {
        if (!(points[i].XY.x < x && x < points[i + 1].XY.x)) continue;
        if (!isSelected(points[i]) || !isSelected(points[i + 1])) return false;
        y = valueAt(true, x);
        found = true;
    }
    if (found && value != nullptr) *value = y;
    return found;
}

// Rebuilds the segment marks over the whole curve, then lists the selected spans of the region as
// pairs of start and end index. Returns true when the spans stand for the whole curve: if
// everything is selected, or no two neighbours are.
bool Array::collectSelectedSpans(std::vector<int32_t>& spans)
{
    spans.clear();
    const int n = pointCount();
    bool anySegment = false;
    bool all = true;
    for (int i = 0; i < n; ++i)
    {
        Point& p = points[i];
        const bool segment = isSelected(p) && i + 1 < n && isSelected(points[i + 1]);
        p.flags = static_cast<uint16_t>(segment ? (p.flags | kFlagSegmentSelected)
                                                : (p.flags & ~kFlagSegmentSelected));
        anySegment = anySegment || segment;
        all = all && isSelected(p);
    }
    if (!anySegment || all)
    {
        spans = {0, n - 1};
        return true;
    }
    const PointRange r = region();
    int32_t start = -1;
    int32_t end = -1;
    // a span open at the region's start or end counts as bordered by unselected points
    for (int i = r.first; i <= r.end; ++i)
    {
        if (i < r.end && isSelected(points[i]))
        {
            if (start < 0) start = points[i].index;
            end = points[i].index;
            continue;
        }
        // A lone selected point has end equal to start and yields no pair. With indices equal to
        // positions, selected points 1, 2, 3 and 5 give just the pair 1, 3.
        if (start >= 0 && end > start)
        {
            spans.push_back(start);
            spans.push_back(end);
        }
        start = -1;
    }
    return false;
}

} // namespace UnoSpline

/*
 * Works out which points a gesture affects and then scales, warps, clones, rotates or pinches
 * them. The hit sets the range indices and edge flags, mouse down takes the anchor, and each drag
 * position goes to the tool's processSelection, except in the pinch tool, which works from pointer
 * travel in dragTravel. The indices stay those of the hit, so each step needs the curve as it was
 * at mouse down. Warps and pinch move points in place; cloning, rotating and sideways growth build
 * a separate Array and merge it in, which can change slot numbers.
 */
#include "Controls/CurveEditor/Tools/UNO_SelectionProcessorTool.h"

#include "Curves/UnoSpline_Array.h"
#include "Curves/UnoSpline_Shaping.h"

#include <algorithm>
#include <cmath>
#include <memory>

using UnoSpline::Array;

namespace
{

constexpr double kBiasLow = 1e-5, kBiasHigh = 0.9999; // brackets of the bias solve
constexpr int kBiasHalvings = 50;
constexpr double kVerticalEdge = 1e-5, kHorizontalEdge = 1e-4; // the warps keep s off 0 and 1

bool processorPointSelected(const Array& k, int i)
{
    return (k.points[i].flags & UnoSpline::kFlagSelected) != 0;
}

bool hasFlag(const Array& k, int i, uint16_t flag)
{
    // flag may be a mask; one matching bit is enough.
    return (k.points[i].flags & flag) != 0;
}

// Points first..last copied in X order into a fresh record, without selection and loop marks
// unless keepMarks.
std::unique_ptr<Array> copyRange(const Array& k, int first, int last, bool keepMarks = false)
{
    auto copy = std::make_unique<Array>(); // 9 kB: kept off the event handler's stack
    for (int i = first; i <= last; ++i) copy->insertPoint(k.points[i], -1);
    // A copy placed beside its source must not bring a second loop start or loop end, nor extend
    // the selection by itself.
    for (int i = 0; i < copy->pointCount() && !keepMarks; ++i)
        copy->points[i].flags &= ~(UnoSpline::kFlagSelected | UnoSpline::kFlagSegmentSelected |
                                   UnoSpline::kFlagLoopStart | UnoSpline::kFlagLoopEnd);
    return copy;
}

void shiftX(Array& k, float dx)
{
    for (int i = 0; i < k.pointCount(); ++i) k.points[i].XY.x += dx;
}

void selectAll(Array& k)
{
    for (int i = 0; i < k.pointCount(); ++i) k.points[i].flags |= UnoSpline::kFlagSelected;
}

void sortAndRenumber(Array& k)
{
    k.sortByX();
    k.renumber();
}

float firstSelectedX(const Array& k)
{
    // Reads slot 0 whatever its flags, so with points in X order this is the left end of the whole
    // curve, just as lastSelectedX gives the right end.
    return k.points[0].XY.x;
}

float lastSelectedX(const Array& k)
{
    return k.points[k.pointCount() - 1].XY.x;
}

// The shared horizontal frame of the warps: s of x within [left, right].
struct Span
{
    float left, right;
    // Divides by the width, so callers must leave first when left equals right.
    double toUnit(float x) const { return (static_cast<double>(x) - left) / (static_cast<double>(right) - left); }
    float fromUnit(double s) const { return static_cast<float>(left + (static_cast<double>(right) - left) * s); }
};

} // namespace

// --- range determination ---

const char* UNO_SelectionProcessorTool::getCursorAndHint(int32_t hitKind, std::string& cursorName)
{
    if (hitKind != HitKind::Point || !cursor()) return Abstract_UNO_Edit::getCursorAndHint(hitKind, cursorName);
    cursorName = cursor();
    return hint();
}

bool UNO_SelectionProcessorTool::isValid(int32_t i) const
{
    return curve && i >= 0 && i < curve->pointCount();
}

bool UNO_SelectionProcessorTool::workRangeSelected() const
{
    const int g = workFirst(), l = workLast();
    return isValid(g) && isValid(l) && processorPointSelected(*curve, g) && processorPointSelected(*curve, l);
}

void UNO_SelectionProcessorTool::setHitPoint(int32_t a)
{
    hitPoint = a;
    startsAtHit = endsAtHit = false;
    active = false;
    if (!isValid(a)) return;
    const Array& k = *curve;
    if (hasFlag(k, a, UnoSpline::kFlagFirst | UnoSpline::kFlagLast)) return;
    const int right = k.findRightNeighbour(a), left = k.findLeftNeighbour(a);
    rangeLast = right;
    rangeFirst = left;
    if (processorPointSelected(k, a))
    {
        // through the selected run, or over unselected points up to the next selected one
        const bool runRight = processorPointSelected(k, right);
        // With points 0 to 6 and 2, 3, 4 selected, a hit on 3 gives the range 2..4. A hit on 2
        // also ends at 4, but its left side meets no selected point and runs on to 0. The test for
        // an unchanged neighbour stops a walk that no longer advances.
        while (!hasFlag(k, rangeLast, UnoSpline::kFlagLast))
        {
            const int next = k.findRightNeighbour(rangeLast);
            if (next == rangeLast || (runRight ? !processorPointSelected(k, next) : processorPointSelected(k, rangeLast))) break;
            rangeLast = next;
        }
        const bool runLeft = processorPointSelected(k, left);
        while (rangeFirst > 0)
        {
            const int previous = k.findLeftNeighbour(rangeFirst);
            if (previous == rangeFirst || (runLeft ? !processorPointSelected(k, previous) : processorPointSelected(k, rangeFirst))) break;
            rangeFirst = previous;
        }
    }
    active = true;
    // With just one neighbour selected, the hit point is the edge of the range to work on. In the
    // example above, a hit on 2 sets startsAtHit, so the work range is 2..4 while the warps still
    // take 0..4.
    if (processorPointSelected(k, right) != processorPointSelected(k, left))
    {
        startsAtHit = processorPointSelected(k, right);
        endsAtHit = processorPointSelected(k, left);
    }
}

bool UNO_SelectionProcessorTool::mouseDown(vecT<float> /*position*/)
{
    if (active && isValid(hitPoint)) anchor = {curve->points[hitPoint].XY.x, curve->points[hitPoint].XY.y};
    return active;
}

bool UNO_SelectionProcessorTool::mouseDrag(vecT<float> position)
{
    if (active && curve) processSelection(position);
    return active;
}

// --- scale ---

void UNO_ScaleTool::processSelection(vecT<float> p)
{
    if (!workRangeSelected()) return;
    const int g = workFirst(), l = workLast();
    // Height goes first: sideways growth can replace points, after which g, l and hitPoint may
    // name other slots.
    scaleVertically(g, l, p.y);
    if (startsAtHit || endsAtHit) scaleHorizontally(g, l, p.x);
}

void UNO_ScaleTool::scaleVertically(int g, int l, float py)
{
    Array& k = *curve;
    float yMax = 0.f, yMin = 1.f;
    for (int i = g; i <= l; ++i)
    {
        yMax = std::max(yMax, k.points[i].XY.y);
        yMin = std::min(yMin, k.points[i].XY.y);
    }
    // A flat range has no height to scale and would divide by zero.
    if (l < g || yMax == yMin) return;
    const float hy = k.points[hitPoint].XY.y;
    // The exact comparison holds because hy is one of the values just searched. The opposite
    // extreme stays fixed: with heights 0.2 to 0.8, a hit at 0.8 and the pointer at 0.5, e is 0.5
    // and a point at 0.6 goes to 0.4. A hit point between the extremes scales nothing vertically.
    if (hy == yMax)
    {
        const float e = (std::clamp(py, yMin, 1.f) - yMin) / (yMax - yMin);
        for (int i = g; i <= l; ++i) k.points[i].XY.y = yMin + (k.points[i].XY.y - yMin) * e;
    }
    else if (hy == yMin)
    {
        const float e = (yMax - std::clamp(py, 0.f, yMax)) / (yMax - yMin);
        for (int i = g; i <= l; ++i) k.points[i].XY.y = yMax - (yMax - k.points[i].XY.y) * e;
    }
}

void UNO_ScaleTool::scaleHorizontally(int g, int l, float px)
{
    Array& k = *curve;
    const float left = k.points[g].XY.x, right = k.points[l].XY.x, width = right - left;
    if (width == 0.f) return;
    const float w = std::clamp(px, firstSelectedX(k), lastSelectedX(k)) - anchor.x;
    float x0 = left, x1 = right;
    bool grows = false;
    if (startsAtHit)
    {
        grows = w < 0.f;
        // For a range 10..20, w = -3 moves the left end to 7, while w = 15 is cut to the width and
        // collapses the range onto 20, so it can't turn inside out.
        x0 = grows ? left + w : left + std::min(width, w);
    }
    else
    {
        grows = w > 0.f;
        x1 = grows ? right + w : right + std::max(w, -width);
    }
    if (!grows)
    {
        UnoSpline::scaleRangeX(k, g, l, x0, x1);
        return;
    }
    // the grown range replaces the points it now covers
    std::unique_ptr<Array> moved = copyRange(k, g, l, true);
    UnoSpline::scaleRangeX(*moved, 0, moved->pointCount() - 1, x0, x1);
    k.replacePointsInRange(*moved, false);
}

// --- linear warp ---

void UNO_LinWarpTool::processSelection(vecT<float> p)
{
    Array& k = *curve;
    const int n = k.pointCount();
    if (!isValid(rangeFirst) || !isValid(rangeLast) || rangeFirst > rangeLast) return;
    const float y = std::clamp(p.y, 0.f, 1.f), d = anchor.y;
    // Heights up to the anchor scale from 0, those above it from 1. With the anchor at 0.5 and the
    // pointer at 0.75, the factors are 1.5 and 0.5: 0.2 goes to 0.3, 0.9 to 0.95, and the anchor
    // lands on the pointer.
    const float below = d == 0.f ? 0.f : y / d, above = d == 1.f ? 0.f : (1.f - y) / (1.f - d);
    int selected = 0;
    for (int i = 0; i < n; ++i) selected += processorPointSelected(k, i) ? 1 : 0;
    const bool all = selected < 2 || selected == n;
    const auto selectedOrOutside = [&](int i) { return i < 0 || i >= n || processorPointSelected(k, i); };
    // In a partial selection the ends of a selected run keep their height, so the run still joins
    // its surroundings: with 2..5 selected and 3 hit, 3 and 4 move.
    bool moves[Array::kNumSlots] = {};
    for (int i = rangeFirst; i <= rangeLast; ++i)
        moves[i] = all || i == hitPoint || (processorPointSelected(k, i) && selectedOrOutside(i - 1) && selectedOrOutside(i + 1));
    for (int i = rangeFirst; i <= rangeLast; ++i)
    {
        if (!moves[i]) continue;
        float& py = k.points[i].XY.y;
        py = py <= d ? py * below : 1.f - (1.f - py) * above;
    }
    const float left = k.points[rangeFirst].XY.x, right = k.points[rangeLast].XY.x;
    // The range ends stay fixed. For a range 0..100, anchor 40 and pointer 60, x = 20 goes to 30
    // and x = 70 to 80.
    const float px = std::clamp(p.x, left, right);
    // a hit point level with a range end in X leaves that side alone (it would divide by zero)
    const float sL = anchor.x == left ? 1.f : (px - left) / (anchor.x - left);
    const float sR = anchor.x == right ? 1.f : (right - px) / (right - anchor.x);
    for (int i = rangeFirst; i <= rangeLast; ++i)
    {
        float& x = k.points[i].XY.x;
        x = x <= anchor.x ? left + (x - left) * sL : right - (right - x) * sR;
    }
}

// --- cubic warp ---

double UNO_WarpTool::bias(double s, double k)
{
    // The denominator equals s k + (1 - s)(1 - k), which is positive for s in 0..1 and k strictly
    // between 0 and 1. k = 0.5 gives back s, 0 and 1 stay fixed, and s = 0.5 maps to k.
    return k * s / ((2.0 * s - 1.0) * k + (1.0 - s));
}

double UNO_WarpTool::solveBias(double s0, double s1)
{
    // The result grows with k, so lowering s0 needs k below 0.5 and raising it needs k above.
    double lo = s0 > s1 ? kBiasLow : 0.5, hi = s0 > s1 ? 0.5 : kBiasHigh;
    const double atLo = bias(s0, lo), atHi = bias(s0, hi);
    // A target outside what the bracket can reach takes the bracket end that comes nearest.
    if (s1 > atLo && s1 > atHi) return atLo > atHi ? lo : hi;
    if (s1 < atLo && s1 < atHi) return atLo < atHi ? lo : hi;
    double mid = (lo + hi) / 2.0;
    for (int i = 0; i < kBiasHalvings; ++i)
    {
        mid = (lo + hi) / 2.0;
        // Keeps the half in which the difference to s1 changes sign. For s0 = 0.25 and s1 = 0.5
        // this closes in on k = 0.75.
        const bool signChangesBelow = ((bias(s0, lo) - s1) < 0.0) != ((bias(s0, mid) - s1) < 0.0);
        (signChangesBelow ? hi : lo) = mid;
    }
    return mid;
}

void UNO_WarpTool::processSelection(vecT<float> p)
{
    Array& k = *curve;
    if (!isValid(rangeFirst) || !isValid(rangeLast) || rangeFirst > rangeLast) return;
    // 0 and 1 are fixed for every k, so an anchor there could not be solved for; the clamp keeps
    // it just inside.
    const double s0 = std::clamp(static_cast<double>(anchor.y), kVerticalEdge, 1.0 - kVerticalEdge);
    const double s1 = std::clamp(std::clamp(static_cast<double>(p.y), 0.0, 1.0), kVerticalEdge, 1.0 - kVerticalEdge);
    if (s0 != s1)
        if (const double b = solveBias(s0, s1); b != 0.5)
            for (int i = rangeFirst; i <= rangeLast; ++i)
                k.points[i].XY.y = static_cast<float>(bias(k.points[i].XY.y, b));
    const Span span{k.points[rangeFirst].XY.x, k.points[rangeLast].XY.x};
    if (span.right == span.left) return;
    const double h0 = std::clamp(span.toUnit(anchor.x), kHorizontalEdge, 1.0 - kHorizontalEdge);
    const double h1 = std::clamp(span.toUnit(std::clamp(p.x, span.left, span.right)), kHorizontalEdge, 1.0 - kHorizontalEdge);
    if (h0 == h1) return;
    const double b = solveBias(h0, h1);
    if (b == 0.5) return;
    for (int i = rangeFirst; i <= rangeLast; ++i)
        k.points[i].XY.x = span.fromUnit(bias(span.toUnit(k.points[i].XY.x), b));
}

// --- exponential warp ---

namespace
{

struct ExpoMap
{
    double p, q;
    // p makes s0^p equal s1, and q makes (1 - s0)^q equal 1 - s1, so the mean of both curves at s0
    // is s1. For 0.5 to 0.25, p is 2, q about 0.415, and (0.25 + 1 - 0.75) / 2 is 0.25. Both
    // arguments must lie strictly between 0 and 1, or the logarithms become infinite or the
    // divisor zero.
    ExpoMap(double s0, double s1) : p(std::log(s1) / std::log(s0)), q(std::log(1.0 - s1) / std::log(1.0 - s0)) {}
    double operator()(double s) const { return (std::pow(s, p) + 1.0 - std::pow(1.0 - s, q)) / 2.0; }
};

} // namespace

void UNO_ExpLogWarpTool::processSelection(vecT<float> p)
{
    Array& k = *curve;
    if (!isValid(rangeFirst) || !isValid(rangeLast) || rangeFirst > rangeLast) return;
    const auto edge = [](double s) { return std::clamp(s, kHorizontalEdge, 1.0 - kHorizontalEdge); };
    const double s0 = edge(anchor.y), s1 = edge(std::clamp(static_cast<double>(p.y), 0.0, 1.0));
    if (const ExpoMap e(s0, s1); s0 != s1 && e.p != 0.0)
        for (int i = rangeFirst; i <= rangeLast; ++i) k.points[i].XY.y = static_cast<float>(e(k.points[i].XY.y));
    const Span span{k.points[rangeFirst].XY.x, k.points[rangeLast].XY.x};
    if (span.right == span.left) return;
    const double h0 = edge(span.toUnit(anchor.x)), h1 = edge(span.toUnit(std::clamp(p.x, span.left, span.right)));
    if (const ExpoMap e(h0, h1); h0 != h1 && e.p != 0.0)
        for (int i = rangeFirst; i <= rangeLast; ++i)
            k.points[i].XY.x = span.fromUnit(e(span.toUnit(k.points[i].XY.x)));
}

// --- clone ---

void UNO_MultiplyTool::processSelection(vecT<float> p)
{
    if (!workRangeSelected()) return;
    Array& k = *curve;
    const int g = workFirst(), l = workLast();
    const float dx = p.x - anchor.x;
    if (optionHeld)
    {
        cloneAndPlace(g, l, dx);
        return;
    }
    const float width = k.points[l].XY.x - k.points[g].XY.x;
    // Nothing is cloned to the left of the curve's first point, nor before the drag covers a full
    // width.
    if ((g == 0 && dx < 0.f) || width == 0.f || std::fabs(dx) < width) return;
    std::unique_ptr<Array> copies = copyRange(k, g, l);
    // Truncation counts full widths: a range 10..20 dragged by 35 gives three copies, at 20..30,
    // 30..40 and 40..50, because the shift below adds up.
    const int n = static_cast<int>(std::fabs(dx) / width);
    const float step = dx < 0.f ? -width : width;
    for (int c = 1; c <= n; ++c)
    {
        shiftX(*copies, step);
        if (c == n)
        {
            // The selection passes to the last copy, so it is cleared on the curve before that
            // copy is merged.
            k.clearFlags(UnoSpline::kFlagSelected | UnoSpline::kFlagSegmentSelected);
            selectAll(*copies);
        }
        // The sum ignores points the copy would replace, so the limit is tested against the
        // largest possible count.
        if (k.pointCount() + copies->pointCount() <= kMostPointsAfter) k.replacePointsInRange(*copies, true);
    }
    sortAndRenumber(k);
}

void UNO_MultiplyTool::cloneAndPlace(int g, int l, float dx)
{
    if (dx == 0.f) return;
    Array& k = *curve;
    std::unique_ptr<Array> copy = copyRange(k, g, l);
    shiftX(*copy, dx);
    // The copy is already taken, so clearing the old selection leaves just the placed clone
    // selected.
    k.clearFlags(UnoSpline::kFlagSelected | UnoSpline::kFlagSegmentSelected);
    selectAll(*copy);
    k.replacePointsInRange(*copy, true);
    sortAndRenumber(k);
}

// --- rotate ---

void UNO_RotateTool::processSelection(vecT<float> p)
{
    const int g = workFirst(), l = workLast();
    if (!isValid(g) || !isValid(l)) return;
    Array& k = *curve;
    const float left = k.points[g].XY.x, right = k.points[l].XY.x, width = right - left;
    if (width <= 0.f) return;
    float o = p.x - anchor.x;
    while (o > width) o -= width;
    while (o < -width) o += width;
    // a shift to the right is the same cycle as one to the left by the rest of the width; taken
    // that way the wrapped copy always covers the range's right end
    if (o > 0.f) o -= width;
    if (o == 0.f) return;
    // For a range 10..20 dragged by 3, o is -7: the copy covers 3..13 and its wrapped twin 13..23.
    // After the crop to 10..20, a point from 12 is at 15 and one from 18 at 11.
    std::unique_ptr<Array> copies = copyRange(k, g, l);
    shiftX(*copies, o);
    const int count = copies->pointCount();
    float largest = copies->points[0].XY.x;
    for (int i = 0; i < count; ++i) largest = std::max(largest, copies->points[i].XY.x);
    const float extent = largest - copies->points[0].XY.x;
    // count is fixed beforehand, so the twins added here are not wrapped again. Each is a copy by
    // value, since the insertion changes the array it came from.
    for (int i = 0; i < count; ++i)
    {
        UnoSpline::Point wrapped = copies->points[i];
        wrapped.XY.x += extent;
        copies->insertPoint(wrapped, -1);
    }
    copies->cropToRange(left, right);
    selectAll(*copies);
    k.replacePointsInRange(*copies, true);
    sortAndRenumber(k);
}

// --- pinch ---

bool UNO_PinchTool::dragTravel(float /*dx*/, float dy)
{
    if (!active || !curve) return true;
    const int g = workFirst(), l = workLast();
    if (!isValid(g) || !isValid(l) || g > l || !isValid(hitPoint)) return true;
    Array& k = *curve;
    const UnoSpline::Vec2 h = k.points[hitPoint].XY;
    // The farthest reach on each side is measured before anything moves. A point lying on one side
    // makes that side's reach positive, so the divisions below can't meet zero.
    float left = 0.f, right = 0.f, below = 0.f, above = 0.f;
    for (int i = g; i <= l; ++i)
    {
        const UnoSpline::Vec2 q = k.points[i].XY;
        left = std::max(left, h.x - q.x);
        right = std::max(right, q.x - h.x);
        below = std::max(below, h.y - q.y);
        above = std::max(above, q.y - h.y);
    }
    for (int i = g; i <= l; ++i)
    {
        UnoSpline::Vec2& q = k.points[i].XY;
        const float w = q.y < h.y ? (h.y - q.y) / below : q.y > h.y ? (q.y - h.y) / above : 0.f;
        if (w == 0.f) continue;
        const float bx = q.x < h.x ? (h.x - q.x) / left : q.x > h.x ? (q.x - h.x) / right : 0.f;
        // The pull is strongest at the highest and lowest points and fades to nothing at the
        // horizontal ends. With h.y 0.5, a topmost point at 0.9 halfway to the end and dy 0.5, the
        // change is -0.4 * 1 * 0.5 * 0.5, which gives 0.8.
        q.y += (h.y - q.y) * w * (1.f - bx) * dy;
    }
    return true;
}

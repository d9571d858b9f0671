/*
 * Moves the start, the end or the whole of the loop region, with or without the curve points.
 * mouseDown looks up the marked points and decides whether points travel along; mouseDrag then
 * takes one of four routes according to grabStart, grabEnd and that decision. The routes that
 * carry points use the selected and remove flags as working marks, so the user's selection does
 * not survive them. mouseUp only takes the drag bits off the curve.
 */
#include "Controls/CurveEditor/Tools/UNO_Region_Tool.h"

#include "Curves/UnoSpline_Array.h"
#include "Curves/UnoSpline_Selection.h"

#include <algorithm>

using UnoSpline::Array;

namespace
{

constexpr uint16_t kSelectionFlags = UnoSpline::kFlagSelected | UnoSpline::kFlagSegmentSelected;

float extentOf(const Array& curve)
{
    const int n = curve.pointCount();
    float last = n > 0 ? curve.points[0].XY.x : 0.f;
    for (int i = 1; i < n; ++i) last = std::max(last, curve.points[i].XY.x);
    return n > 0 ? last - curve.points[0].XY.x : 0.f;
}

} // namespace

const char* UNO_Region_Tool::getCursorAndHint(int32_t hitKind, std::string& cursorName)
{
    if (hitKind != HitKind::Region) return Abstract_UNO_Edit::getCursorAndHint(hitKind, cursorName);
    if (grabStart && !grabEnd)
    {
        cursorName = "UnoSplineWave.MoveRegionLeft";
        return "Click & drag: Move Loop Start.";
    }
    if (grabEnd && !grabStart)
    {
        cursorName = "UnoSplineWave.MoveRegionRight";
        return "Click & drag: Move Loop End.";
    }
    cursorName = "System.OpenHand";
    return "Click & drag: Move Loop Region.";
}

void UNO_Region_Tool::markDragged()
{
    // Both bits are cleared first, so a side that is no longer grabbed does not keep its mark.
    curve->modeBits &= ~(kModeStartDragged | kModeEndDragged);
    if (grabStart) curve->modeBits |= kModeStartDragged;
    if (grabEnd) curve->modeBits |= kModeEndDragged;
}

bool UNO_Region_Tool::mouseDown(vecT<float> position)
{
    if (!curve) return false;
    markDragged();
    anchor = position;
    startPoint = endPoint = -1;
    const UnoSpline::PointRange r = curve->region();
    for (int i = r.first; i < r.end; ++i)
    {
        if (curve->points[i].flags & UnoSpline::kFlagLoopStart) startPoint = i;
        if (curve->points[i].flags & UnoSpline::kFlagLoopEnd) endPoint = i;
    }
    // Without loop marks both indices are still -1 and therefore equal, so only the markers move.
    // Option has the same effect on a region with marked points.
    movePoints = startPoint != endPoint && !optionHeld;
    const bool startAtFirst = curve->loopStartX == 0.f && curve->pointCount() > 0 &&
                              (curve->points[0].flags & UnoSpline::kFlagLoopStart) != 0;
    if (grabStart && grabEnd && movePoints && startAtFirst)
    {
        // a region that starts at the first point can only grow or shrink at its end
        grabStart = false;
        curve->modeBits &= ~kModeStartDragged;
    }
    else if (grabStart && !grabEnd && startAtFirst)
        movePoints = false;
    return true;
}

bool UNO_Region_Tool::mouseDrag(vecT<float> position)
{
    if (!curve) return false;
    markDragged();
    if (grabStart && grabEnd)
        moveRegion(position.x - anchor.x);
    else if (grabStart && movePoints && startPoint >= 0)
        moveLoopStartWithPoints(position.x - curve->loopStartX);
    else if (grabEnd && movePoints && endPoint >= 0)
        moveLoopEndWithPoints(position.x - curve->loopEndX);
    else
        moveMarkers(position.x);
    return true;
}

bool UNO_Region_Tool::mouseUp(vecT<float> /*position*/)
{
    if (curve) curve->modeBits &= ~(kModeStartDragged | kModeEndDragged);
    return false;
}

void UNO_Region_Tool::moveMarkers(float x)
{
    x = std::min(std::max(x, 0.f), Array::kLoopRegionMaxX);
    const int n = curve->pointCount();
    // A marker past the end of the curve takes the last point with it: with an extent of 1 and x
    // at 1.5, the last point moves to 1.5.
    if (n > 0 && x > extentOf(*curve)) curve->points[n - 1].XY.x = x;
    if (grabStart)
    {
        curve->setLoopStartX(x);
        // The dragged marker pushes the other one along, so the start never passes the end.
        if (x > curve->loopEndX) curve->setLoopEndX(x);
    }
    if (grabEnd)
    {
        curve->setLoopEndX(x);
        if (x < curve->loopStartX) curve->setLoopStartX(x);
    }
}

bool UNO_Region_Tool::moveRegion(float dx)
{
    const float s = curve->loopStartX, e = curve->loopEndX;
    // Keeps the start at or above 0 and the end at or below the limit. std::clamp needs ordered
    // bounds, which holds as long as the region is no longer than kLoopRegionMaxX.
    dx = std::clamp(dx, -s, Array::kLoopRegionMaxX - e);
    if (movePoints && startPoint >= 0 && s > 0.f)
    {
        // the part before the loop stretches to meet the moved start; the loop moves whole
        const float factor = s + dx > 0.f ? (s + dx) / s : 0.f;
        const UnoSpline::PointRange r = curve->region();
        bool fromMark = false;
        for (int i = r.first; i < r.end; ++i)
        {
            UnoSpline::Point& p = curve->points[i];
            // Once the start mark is met, every later point counts as part of what moves whole,
            // including the points after the loop.
            fromMark = fromMark || (p.flags & UnoSpline::kFlagLoopStart) != 0;
            if (fromMark)
                p.flags |= UnoSpline::kFlagSelected;
            else
            {
                p.XY.x *= factor;
                p.flags &= ~kSelectionFlags;
            }
        }
        curve->moveSelection(UnoSpline::kMoveShiftRight, {dx, 0.f});
        return true;
    }
    if (movePoints) return false; // a region at 0, or no marked points: nothing to carry
    curve->setLoopStartX(s + dx);
    curve->setLoopEndX(e + dx);
    curve->clearFlags(kSelectionFlags);
    return true;
}

void UNO_Region_Tool::removeStrictlyBetween(float from, float to)
{
    curve->clearFlags(UnoSpline::kFlagRemove);
    const UnoSpline::PointRange r = curve->region();
    // Both bounds are exclusive, so points lying exactly on a loop edge stay.
    for (int i = r.first; i < r.end; ++i)
        if (curve->points[i].XY.x > from && curve->points[i].XY.x < to) curve->points[i].flags |= UnoSpline::kFlagRemove;
    curve->removeMarkedPoints();
}

void UNO_Region_Tool::selectFrom(float x)
{
    curve->clearFlags(kSelectionFlags);
    const UnoSpline::PointRange r = curve->region();
    for (int i = r.first; i < r.end; ++i)
        if (curve->points[i].XY.x >= x) curve->points[i].flags |= UnoSpline::kFlagSelected;
}

void UNO_Region_Tool::moveLoopEndWithPoints(float dx)
{
    const float s = curve->loopStartX, oldEnd = curve->loopEndX;
    dx = std::max(dx, -oldEnd);
    const float e = oldEnd + dx;
    // The loop shrinks to nothing here, so its inner points have no room left and go before
    // anything is moved.
    if (e <= s) removeStrictlyBetween(s, oldEnd);
    // Selected by the old end, before any X changes; this fixes which points are shifted by dx at
    // the bottom.
    selectFrom(oldEnd);
    const UnoSpline::PointRange r = curve->region();
    if (e < s)
    {
        // the end passes the start: what lay before the start is squeezed in front of the new end
        const float scale = s > 0.f ? e / s : 0.f;
        float runningMax = 0.f;
        curve->clearFlags(UnoSpline::kFlagRemove);
        for (int i = r.first; i < r.end; ++i)
        {
            UnoSpline::Point& p = curve->points[i];
            if (p.flags & UnoSpline::kFlagSelected) continue;
            const bool startMark = (p.flags & UnoSpline::kFlagLoopStart) != 0;
            p.flags &= ~UnoSpline::kFlagLoopStart;
            if (p.XY.x <= s)
                p.XY.x = std::min(p.XY.x * scale, e);
            else
            {
                p.XY.x = e;
                if (!startMark) p.flags |= UnoSpline::kFlagRemove;
            }
            // Rounding or equal positions must not turn the order round, so no point may fall
            // below the one before it.
            p.XY.x = std::max(p.XY.x, runningMax);
            runningMax = p.XY.x;
        }
        curve->removeMarkedPoints();
    }
    else if (dx < 0.f && oldEnd > s)
    {
        for (int i = r.first; i < r.end; ++i)
        {
            float& x = curve->points[i].XY.x;
            // Shrinks the inside of the loop in proportion: with start 2, old end 6 and new end 4,
            // a point at 5 goes to 3.5. The test on oldEnd above rules out a division by zero.
            if (x > s && x < oldEnd) x = s + (x - s) * (e - s) / (oldEnd - s);
        }
    }
    // Comes last, because the scaling above compares the points with the old end.
    curve->moveSelection(UnoSpline::kMoveShiftRight, {dx, 0.f});
    curve->clearFlags(kSelectionFlags);
    curve->sortByX();
    curve->renumber();
}

void UNO_Region_Tool::moveLoopStartWithPoints(float dx)
{
    const float s = curve->loopStartX, e = curve->loopEndX;
    dx = std::max(dx, -s);
    const float t = std::min(s + dx, Array::kLoopRegionMaxX);
    if (t >= e) removeStrictlyBetween(s, e);
    curve->clearFlags(kSelectionFlags | UnoSpline::kFlagRemove);
    curve->sortByX();
    curve->renumber();
    // Scale for the part before the loop: moving the start from 2 to 4 doubles it, so a point at 1
    // goes to 2. It is 0 when either position is 0, which also avoids dividing by zero.
    const float u = t > 0.f && s > 0.f ? t / s : 0.f;
    const UnoSpline::PointRange r = curve->region();
    if (t > e)
    {
        // The selection has to come before the loop below: points placed at t lie beyond e and
        // would otherwise be selected and shifted a second time.
        selectFrom(e);
        for (int i = r.first; i < r.end; ++i)
        {
            float& x = curve->points[i].XY.x;
            if (x >= s && x < e)
                x = t;
            else if (x < s)
                x *= u;
        }
        // Everything from the old end onwards shifts by the overshoot, so the old end position
        // lands on t as well.
        curve->moveSelection(UnoSpline::kMoveShiftRight, {t - e, 0.f});
    }
    else
    {
        for (int i = r.first; i < r.end; ++i)
        {
            float& x = curve->points[i].XY.x;
            if (x > s && x < e)
                x = e - (e - t) / (e - s) * (e - x);
            else if (x < s)
                x *= u;
            else if (x == s)
                x = t;
        }
        curve->setLoopStartX(t);
    }
    curve->clearFlags(kSelectionFlags);
}

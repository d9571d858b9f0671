/*
 * Drags the selection by the pointer's whole travel since mouse down, not by the step since the
 * last drag. mouseDown sets the anchor and decides between moving and copying; mouseDrag then
 * either moves the selection and drops the points it covers, or inserts a shifted copy of the run.
 * setHitPoint has to come before mouseDown, and mouseUp forgets the hit again.
 */
#include "Controls/CurveEditor/Tools/UNO_Point_Tool.h"

#include "Core/Log/HB_STD_Log.h"
#include "Curves/UnoSpline_Array.h"

#include <memory>

using UnoSpline::Array;

namespace
{

bool toolPointSelected(const UnoSpline::Point& p)
{
    return (p.flags & UnoSpline::kFlagSelected) != 0;
}

} // namespace

const char* UNO_Point_Tool::getCursorAndHint(int32_t hitKind, std::string& cursorName)
{
    if (hitKind != HitKind::Point) return Abstract_UNO_Edit::getCursorAndHint(hitKind, cursorName);
    cursorName = "UnoSplineWave.Arrow";
    return "Click & drag: Move points (multiple if selected).";
}

bool UNO_Point_Tool::findSingleSelectedRun(Array& curve, int32_t& first, int32_t& last)
{
    const int n = curve.pointCount();
    if (n < 2) return false;
    int pairs = 0;
    for (int i = 0; i + 1 < n; ++i)
    {
        // A segment is marked on its left point, and only when both of its ends are selected.
        const bool both = toolPointSelected(curve.points[i]) && toolPointSelected(curve.points[i + 1]);
        if (both)
        {
            curve.points[i].flags |= UnoSpline::kFlagSegmentSelected;
            ++pairs;
        }
        else
            curve.points[i].flags &= ~UnoSpline::kFlagSegmentSelected;
    }
    // Single selected points form no pair and so never count as a run to copy.
    if (pairs == 0 || pairs == n - 1) return false;
    int runs = 0;
    for (int i = 0; i < n; ++i)
    {
        // A run starts at a selected point whose predecessor is not selected. Points 2 to 4 of 8
        // give one run with bounds 2 and 4; with point 6 selected as well there are two, and the
        // result is false although the bounds were written.
        if (!toolPointSelected(curve.points[i]) || (i > 0 && toolPointSelected(curve.points[i - 1]))) continue;
        int end = i;
        while (end + 1 < n && toolPointSelected(curve.points[end + 1])) ++end;
        ++runs;
        first = i;
        last = end;
    }
    HB_STD::debugPrint("singeSelectionRegion: %d", runs);
    return runs == 1;
}

void UNO_Point_Tool::removeCoveredPoints(Array& curve)
{
    curve.clearFlags(UnoSpline::kFlagRemove);
    const int n = curve.pointCount();
    bool inside = false;
    for (int i = 0; i + 1 < n; ++i)
    {
        UnoSpline::Point& p = curve.points[i];
        // A marked segment opens a stretch and a selected point without the mark closes it;
        // unselected points met in between are removed. The walk relies on segment marks that are
        // up to date and on the array order, and it never examines the last point.
        if (p.flags & UnoSpline::kFlagSegmentSelected)
            inside = true;
        else if (toolPointSelected(p))
            inside = false;
        else if (inside)
            p.flags |= UnoSpline::kFlagRemove;
    }
    curve.removeMarkedPoints();
    curve.renumber();
}

bool UNO_Point_Tool::mouseDown(vecT<float> position)
{
    copyRun = false;
    anchor = position;
    // Anchoring on the hit point rather than the pointer makes that point land under the pointer,
    // with no leftover offset from an inexact press.
    if (curve && hitPoint >= 0 && hitPoint < curve->pointCount())
        anchor = {curve->points[hitPoint].XY.x, curve->points[hitPoint].XY.y};
    if (curve && optionHeld && findSingleSelectedRun(*curve, runFirst, runLast)) copyRun = true;
    return true;
}

bool UNO_Point_Tool::mouseDrag(vecT<float> position)
{
    const UnoSpline::Vec2 d{position.x - anchor.x, position.y - anchor.y};
    if (!curve || (d.x == 0.f && d.y == 0.f)) return false;
    if (copyRun)
        placeCopyOfRun(d.x);
    else
    {
        curve->moveSelection(moveMode, d);
        removeCoveredPoints(*curve);
    }
    return true;
}

void UNO_Point_Tool::placeCopyOfRun(float dx)
{
    // 9 kB each: kept off the event handler's stack
    auto copies = std::make_unique<Array>();
    for (int i = runFirst; i <= runLast && i < curve->pointCount(); ++i) copies->insertPoint(curve->points[i], -1);
    for (int i = 0; i < copies->pointCount(); ++i)
    {
        UnoSpline::Point& p = copies->points[i];
        // The originals keep the loop marks; copied marks would put a second loop start or end
        // into the curve.
        p.flags &= ~(UnoSpline::kFlagLoopStart | UnoSpline::kFlagLoopEnd | UnoSpline::kFlagSegmentSelected);
        p.flags |= UnoSpline::kFlagSelected;
        p.XY.x += dx;
    }
    // Done after the copies were taken and before they go in, so that only the copies end up
    // selected.
    curve->clearFlags(UnoSpline::kFlagSelected | UnoSpline::kFlagSegmentSelected);
    curve->replacePointsInRange(*copies, true);
    curve->sortByX();
    curve->renumber();
}

bool UNO_Point_Tool::mouseUp(vecT<float> /*position*/)
{
    hitPoint = -1;
    return false;
}

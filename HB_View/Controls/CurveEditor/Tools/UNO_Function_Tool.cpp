/*
 * Runs a stored action on the curve at mouse down, choosing by mode how much of the curve the
 * action is pointed at. The scope is handed over through the curve itself: selection flags plus
 * regionFirst and regionLast, which go back to 0 and -1 after being narrowed. Whatever the mode,
 * the curve is then sorted and renumbered and the remembered hit is dropped, so a hit has to be
 * set before each mouse down that relies on it.
 */
#include "Controls/CurveEditor/Tools/UNO_Function_Tool.h"

#include "Curves/UnoSpline_Array.h"

#include <vector>

using UnoSpline::Array;

namespace
{

constexpr uint16_t kFunctionSelectionFlags = UnoSpline::kFlagSelected | UnoSpline::kFlagSegmentSelected;

bool endsLinked(const Array& curve)
{
    return (curve.modeBits & (UnoSpline::kModeWrapStart | UnoSpline::kModeWrapEnd)) != 0;
}

// Maps a point's stored index to its current array position, or -1 when no point carries it.
int positionOfIndex(const Array& curve, int32_t unsortedIndex)
{
    for (int i = 0; i < curve.pointCount(); ++i)
        if (curve.points[i].index == unsortedIndex) return i;
    return -1;
}

} // namespace

UNO_Function_Tool::UNO_Function_Tool(int32_t toolMode, Action action, Condition condition, int32_t key,
                                     int32_t modifiers)
    : mode(toolMode), keyCode(key), keyModifiers(modifiers), mAction(std::move(action)),
      mCondition(std::move(condition))
{
}

UNO_Function_Tool::UNO_Function_Tool(int32_t toolMode, Action action, int32_t key, int32_t modifiers)
    : UNO_Function_Tool(toolMode, std::move(action), Condition{}, key, modifiers)
{
}

UNO_Function_Tool::UNO_Function_Tool(int32_t toolMode, Action action, Condition condition)
    : UNO_Function_Tool(toolMode, std::move(action), std::move(condition), 0, 0)
{
}

void UNO_Function_Tool::setHitPoint(int32_t pointIndex)
{
    hitPoint = pointIndex;
    hitSecondPoint = -1;
}

void UNO_Function_Tool::setHitSegment(int32_t firstIndex, int32_t secondIndex, float /*t*/)
{
    hitPoint = firstIndex;
    hitSecondPoint = secondIndex;
}

void UNO_Function_Tool::execute()
{
    if (mAction) mAction(curve);
}

bool UNO_Function_Tool::canExecute()
{
    return !mCondition || mCondition(curve);
}

bool UNO_Function_Tool::mouseDown(vecT<float> /*position*/)
{
    if (!curve) return true;
    if (mode == FunctionToolMode::WholeCurve)
        execute();
    else if (mode == FunctionToolMode::HitPoint)
    {
        // An out-of-range hit counts as a hit on the curve, and its tests come first so that
        // points[hitPoint] is read only with a valid position. A hit on a selected point acts on
        // the existing selection.
        const bool onCurve = hitPoint < 0 || hitPoint >= curve->pointCount() ||
                             (curve->points[hitPoint].flags & UnoSpline::kFlagSelected) != 0;
        if (onCurve)
            execute();
        else
            runOnPoint(hitPoint);
    }
    else if (mode == FunctionToolMode::SelectedSpans)
        runPerSpan();
    curve->sortByX();
    curve->renumber();
    hitPoint = hitSecondPoint = -1;
    return true;
}

void UNO_Function_Tool::runOnPoint(int i)
{
    Array& k = *curve;
    const int16_t identity = k.points[i].index;
    const int n = k.pointCount();
    k.points[i].flags |= UnoSpline::kFlagSelected;
    if (endsLinked(k) && n >= 2)
    {
        // With linked ends the first and last point are selected together, so the action finds
        // both marked.
        if (i == 0) k.points[n - 1].flags |= UnoSpline::kFlagSelected;
        if (i == n - 1) k.points[0].flags |= UnoSpline::kFlagSelected;
    }
    k.regionFirst = k.regionLast = i;
    execute();
    // the action may have moved or removed points: the point is found again by its index
    const int at = positionOfIndex(k, identity);
    const int last = k.pointCount() - 1;
    if (at >= 0)
    {
        // The selection was made only for the action and must not outlive it.
        k.points[at].flags &= ~kFunctionSelectionFlags;
        if (endsLinked(k) && last >= 1)
        {
            if (at == 0) k.points[last].flags &= ~kFunctionSelectionFlags;
            if (at == last) k.points[0].flags &= ~kFunctionSelectionFlags;
        }
    }
    k.regionFirst = 0;
    k.regionLast = -1;
}

void UNO_Function_Tool::runPerSpan()
{
    Array& k = *curve;
    std::vector<int32_t> spans;
    if (k.collectSelectedSpans(spans))
    {
        execute();
        return;
    }
    for (size_t s = 0; s + 1 < spans.size(); s += 2)
    {
        // Positions are looked up anew for each pair, since the action on an earlier span may have
        // shifted the points.
        k.regionFirst = positionOfIndex(k, spans[s]);
        k.regionLast = positionOfIndex(k, spans[s + 1]);
        execute();
    }
    k.regionFirst = 0;
    k.regionLast = -1;
}

/*
 * Holds two ways of adding points. The first clamps the pointer into the curve's box, inserts one
 * point there and makes it the selection; at or beyond the right edge it goes through addBeforeEnd
 * instead. The second walks the selected points, duplicates each that has room beside it and
 * pushes the halves apart, stretching the stretches between neighbours to make way.
 */
#include "Controls/CurveEditor/Tools/UNO_PointAdd_Tool.h"

#include "Curves/UnoSpline_Array.h"
#include "Curves/UnoSpline_Shaping.h"

#include <algorithm>

using UnoSpline::Array;

namespace
{

constexpr float kOutside = 0.5f;     // how far outside the curve's box a position still adds
constexpr float kSplitPerTravel = 0.1f;

bool addPointSelected(const Array& k, int i)
{
    return (k.points[i].flags & UnoSpline::kFlagSelected) != 0;
}

float addCurveExtentX(const Array& k)
{
    float largest = k.points[0].XY.x;
    for (int i = 0; i < k.pointCount(); ++i) largest = std::max(largest, k.points[i].XY.x);
    return largest - k.points[0].XY.x;
}

// The point comes just before the end point, which keeps its place at the end.
void addBeforeEnd(Array& k, const UnoSpline::Point& point)
{
    const int last = k.pointCount() - 1;
    // This writes one slot past the current count without a check, so the caller has to make sure
    // there is room; addAt does so with its point limit.
    k.points[last + 1] = k.points[last];
    k.points[last] = point;
    k.numPoints = last + 2;
    k.sortByX();
    k.renumber();
}

} // namespace

// --- point add ---

const char* UNO_PointAdd_Tool::getCursorAndHint(int32_t hitKind, std::string& cursorName)
{
    if (hitKind != HitKind::Background) return Abstract_UNO_Edit::getCursorAndHint(hitKind, cursorName);
    cursorName = "UnoSplineWave.AddPoints";
    return "Click & drag: Add new points.";
}

bool UNO_PointAdd_Tool::addAt(vecT<float> p)
{
    if (!curve || curve->pointCount() < 2) return true;
    const float extent = addCurveExtentX(*curve);
    // A position slightly outside still counts and is clamped below: Y 1.3 becomes 1, Y 1.6 adds
    // nothing.
    if (p.x < -kOutside || p.y < -kOutside || p.y > 1.f + kOutside || p.x > extent + kOutside) return true;
    // A curve of exactly 250 points still takes one more; at 251 it is refused.
    if (curve->pointCount() > kMaxPointsBefore) return true;
    UnoSpline::Point point;
    point.XY = {std::clamp(p.x, 0.f, extent), std::clamp(p.y, 0.f, 1.f)};
    point.IV = point.OV = {0.5f, 0.5f};
    if (point.XY.x >= extent)
    {
        addBeforeEnd(*curve, point);
        return true;
    }
    addedPoint = curve->insertPoint(point, -1);
    // The old selection is cleared only after this test, so a failed insertion leaves it as it
    // was.
    if (addedPoint < 0) return true;
    curve->clearFlags(UnoSpline::kFlagSelected | UnoSpline::kFlagSegmentSelected);
    curve->points[addedPoint].flags |= UnoSpline::kFlagSelected;
    // With either wrap mode on, the first and last points are selected together when the new point
    // is one of them.
    if (curve->modeBits & (UnoSpline::kModeWrapStart | UnoSpline::kModeWrapEnd))
    {
        const int last = curve->pointCount() - 1;
        if (addedPoint == 0) curve->points[last].flags |= UnoSpline::kFlagSelected;
        if (addedPoint == last) curve->points[0].flags |= UnoSpline::kFlagSelected;
    }
    return true;
}

// --- point split ---

const char* UNO_pointSplitTool::getCursorAndHint(int32_t hitKind, std::string& cursorName)
{
    if (hitKind != HitKind::Point) return Abstract_UNO_Edit::getCursorAndHint(hitKind, cursorName);
    cursorName = "UnoSplineWave.SplitPoints";
    return "Click & drag up: Split point in two and then move them apart horizontally";
}

bool UNO_pointSplitTool::dragTravel(float /*dx*/, float dy)
{
    if (!curve || dy < 0.f) return true;
    Array& k = *curve;
    const float s = kSplitPerTravel * dy;
    for (int i = 0; i < k.pointCount(); ++i)
    {
        if (!addPointSelected(k, i)) continue;
        const int n = k.pointCount();
        int left = 0, right = n - 1;
        // Point 0 is left out of the search because it is already the default, selected or not.
        for (int j = i - 1; j >= 1; --j)
            if (addPointSelected(k, j))
            {
                left = j;
                break;
            }
        for (int j = i + 1; j < n; ++j)
            if (addPointSelected(k, j))
            {
                right = j;
                break;
            }
        float gapL = k.points[i].XY.x - k.points[left].XY.x, gapR = k.points[right].XY.x - k.points[i].XY.x;
        // A selected neighbour is split as well and needs part of the gap, so this point may use
        // only half of it.
        if (addPointSelected(k, left)) gapL /= 2.f;
        if (addPointSelected(k, right)) gapR /= 2.f;
        // Without room on either side the halves would lie on top of each other, so the point is
        // not split.
        if (gapL == 0.f && gapR == 0.f) continue;
        const float moveL = std::min(s, gapL), moveR = std::min(s, gapR);
        // Copied before the stretch moves the original. With points at 0, 0.5 and 1, the middle
        // one selected and a travel of 1, the copy goes to 0.6 and the original to 0.4.
        UnoSpline::Point copy = k.points[i];
        copy.XY.x += moveR;
        UnoSpline::stretchRangeX(k, left, i, 0.f, -moveL);
        UnoSpline::stretchRangeX(k, i + 1, right - 1, moveR, 0.f);
        // The copy carries the selected flag too; without this step the loop would split it again.
        if (k.insertPoint(copy, i) >= 0) ++i; // go on after the copy
    }
    return true;
}

/*
 * Turns a mouse gesture into point selection on the edited curve. mouseDown stores the start
 * corner, each mouseDrag rebuilds the rectangle and passes the points inside it to
 * applySelectMode, and mouseUp empties the rectangle so that getFeedbackRect stops reporting it. A
 * press with option held takes another path: it splits the curve at the pointer and starts no
 * rectangle.
 */
#include "Controls/CurveEditor/Tools/UNO_SelectionRectangle.h"

#include "Curves/UnoSpline_Array.h"

#include <vector>

using UnoSpline::Array;

namespace
{

constexpr uint16_t kRectangleSelectionFlags = UnoSpline::kFlagSelected | UnoSpline::kFlagSegmentSelected;

bool endsLinked(const Array& curve)
{
    return (curve.modeBits & (UnoSpline::kModeWrapStart | UnoSpline::kModeWrapEnd)) != 0;
}

// Edges count as inside, so a rectangle drawn exactly to x 1 still catches a point at x 1.
bool containsClosed(const HB_Rect& r, float x, float y)
{
    return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h;
}

float curveExtent(const Array& curve)
{
    const int n = curve.pointCount();
    return n > 0 ? curve.points[n - 1].XY.x - curve.points[0].XY.x : 0.f;
}

} // namespace

const char* UNO_SelectionRectangle::getCursorAndHint(int32_t hitKind, std::string& cursorName)
{
    if (hitKind != HitKind::Background) return Abstract_UNO_Edit::getCursorAndHint(hitKind, cursorName);
    if (horizontal == kHorizontal)
    {
        cursorName = "UnoSplineWave.ArrowHSelect";
        return "Click & drag: Select points horizontally. With Shift: Add more points. Click only: Deselect all.";
    }
    cursorName = "UnoSplineWave.ArrowSelect";
    return "Click & drag: Select points in rectangle. With Shift: Add more points. Click only: Deselect all.";
}

void UNO_SelectionRectangle::applySelectMode(Array& curve, int index, int32_t mode)
{
    const int n = curve.pointCount();
    // An index outside the curve is ignored, so callers need no check of their own.
    if (index < 0 || index >= n) return;
    uint16_t& flags = curve.points[index].flags;
    if (mode == kAdd)
        flags |= UnoSpline::kFlagSelected;
    else if (mode == kToggle)
        flags = (flags & UnoSpline::kFlagSelected) ? uint16_t(flags & ~kRectangleSelectionFlags)
                                                    : uint16_t(flags | UnoSpline::kFlagSelected);
    else if (mode == kRemove)
        flags &= ~kRectangleSelectionFlags;
    // Only the two end points have a partner. The partner copies the resulting state instead of
    // applying the mode itself, so two ends that differed before a toggle agree after it.
    if (!endsLinked(curve) || n < 2 || (index != 0 && index != n - 1)) return;
    uint16_t& partner = curve.points[index == 0 ? n - 1 : 0].flags;
    partner = (flags & UnoSpline::kFlagSelected) ? uint16_t(partner | UnoSpline::kFlagSelected)
                                                 : uint16_t(partner & ~kRectangleSelectionFlags);
}

bool UNO_SelectionRectangle::mouseDown(vecT<float> position)
{
    if (optionHeld)
    {
        addPointAt(position);
        return false;
    }
    start = position;
    // Together with the 1 set in mouseDrag this makes the band span y 0 to 1, whatever the
    // pointer's height.
    if (horizontal == kHorizontal) start.y = 0.f;
    rect = {start.x, start.y, 0.f, 0.f};
    return true;
}

void UNO_SelectionRectangle::addPointAt(vecT<float> p)
{
    // The negated comparisons also reject NaN coordinates, which would pass a plain "less than 0"
    // test.
    if (!curve || !(p.x >= 0.f) || p.x > curveExtent(*curve) || !(p.y >= 0.f && p.y <= 1.f)) return;
    if (!curve->splitAtX(p.x)) return;
    const int n = curve->pointCount();
    for (int i = 0; i < n; ++i)
        if (curve->points[i].XY.x == p.x)
        {
            curve->points[i].XY.y = p.y;
            break;
        }
    curve->sortByX();
    curve->renumber();
    // The split and the sort change which points are neighbours, so the segment marks are derived
    // again from the point flags.
    for (int i = 0; i + 1 < n; ++i)
    {
        const bool both = (curve->points[i].flags & UnoSpline::kFlagSelected) &&
                          (curve->points[i + 1].flags & UnoSpline::kFlagSelected);
        if (both)
            curve->points[i].flags |= UnoSpline::kFlagSegmentSelected;
        else
            curve->points[i].flags &= ~UnoSpline::kFlagSegmentSelected;
    }
    curve->sanitize();
}

bool UNO_SelectionRectangle::mouseDrag(vecT<float> position)
{
    if (horizontal == kHorizontal) position.y = 1.f;
    rect = HB_Rect::fromCorners(start, position);
    // A drag without width or height selects nothing.
    if (!curve || !(rect.w > 0.f && rect.h > 0.f)) return false;
    const int n = curve->pointCount();
    // decided on the mouse-down state first: applying one end may change its linked partner
    std::vector<int> inside;
    for (int i = 0; i < n; ++i)
        if (containsClosed(rect, curve->points[i].XY.x, curve->points[i].XY.y)) inside.push_back(i);
    // In toggle mode, treating both linked ends would flip the pair twice and leave it as it was.
    const bool linked = endsLinked(*curve) && n >= 2;
    for (int i : inside)
    {
        // a linked pair inside the rectangle changes once, through its first point
        if (linked && i == n - 1 && !inside.empty() && inside.front() == 0) continue;
        applySelectMode(*curve, i, selectMode);
    }
    return true;
}

bool UNO_SelectionRectangle::mouseUp(vecT<float> /*position*/)
{
    rect.w = rect.h = 0.f;
    return true;
}

bool UNO_SelectionRectangle::getFeedbackRect(HB_Rect& out)
{
    if (!(rect.w > 0.f && rect.h > 0.f)) return false;
    out = rect;
    return true;
}

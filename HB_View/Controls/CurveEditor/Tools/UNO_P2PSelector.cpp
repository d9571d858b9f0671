/*
 * Applies a select mode to a run of points by index while the pointer is dragged, and keeps the
 * box around those that end up selected for feedback. setHitPoint supplies the start index,
 * mouseDown and mouseUp empty the box, and mouseDrag rebuilds it from nothing at each step.
 */
#include "Controls/CurveEditor/Tools/UNO_P2PSelector.h"

#include "Controls/CurveEditor/Tools/UNO_SelectionRectangle.h"
#include "Curves/UnoSpline_Array.h"

#include <algorithm>
#include <cmath>

const char* UNO_P2PSelector::getCursorAndHint(int32_t hitKind, std::string& cursorName)
{
    if (hitKind != HitKind::Background) return Abstract_UNO_Edit::getCursorAndHint(hitKind, cursorName);
    cursorName = "System.PointingHand";
    return "Click & drag: Select from point to point. With Shift: Add more points. Click only: Deselect all.";
}

bool UNO_P2PSelector::mouseDown(vecT<float> position)
{
    rect = {position.x, position.y, 0.f, 0.f};
    return true;
}

int UNO_P2PSelector::nearestPoint(vecT<float> p) const
{
    float best = kReach;
    int found = -1;
    for (int i = 0; i < curve->pointCount(); ++i)
    {
        // X differences count three times: 0.1 in X and 0.2 in Y give a distance of about 0.36.
        // The strict comparison below lets the lower index win a tie, and -1 comes back when no
        // point is nearer than kReach.
        const float dx = 3.f * (curve->points[i].XY.x - p.x), dy = curve->points[i].XY.y - p.y;
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d < best)
        {
            best = d;
            found = i;
        }
    }
    return found;
}

bool UNO_P2PSelector::mouseDrag(vecT<float> position)
{
    rect.w = rect.h = 0.f;
    // nearestPoint reads the curve without a check, so this test has to come first.
    if (!curve) return false;
    const int to = nearestPoint(position);
    if (to < 0 || to == fromPoint) return true;
    const int n = curve->pointCount();
    bool any = false;
    for (int i = std::min(to, fromPoint); i <= std::max(to, fromPoint); ++i)
    {
        // With no start point fromPoint is -1; the loop then begins at -1, skips it and runs from
        // point 0 up to the nearest one.
        if (i < 0 || i >= n) continue;
        UNO_SelectionRectangle::applySelectMode(*curve, i, selectMode);
        const UnoSpline::Point& p = curve->points[i];
        // The flag is read after the mode was applied, so a point that the mode leaves unselected
        // does not widen the box.
        if (!(p.flags & UnoSpline::kFlagSelected)) continue;
        const HB_Rect at{p.XY.x, p.XY.y, 0.f, 0.f};
        rect = any ? HB_Rect::fromCorners({std::min(rect.x, at.x), std::min(rect.y, at.y)},
                                          {std::max(rect.x + rect.w, at.x), std::max(rect.y + rect.h, at.y)})
                   : at;
        any = true;
    }
    return rect.w > 0.f;
}

bool UNO_P2PSelector::mouseUp(vecT<float> /*position*/)
{
    rect.w = rect.h = 0.f;
    return true;
}

bool UNO_P2PSelector::getFeedbackRect(HB_Rect& out)
{
    if (!(rect.w > 0.f && rect.h > 0.f)) return false;
    out = rect;
    return true;
}

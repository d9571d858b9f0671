/*
 * Offers each control of a tree to four direction tests, and a control that passes one competes on
 * distance for that direction's slot. The tests read rowRect, columnRect and focused, so the
 * caller fills these before the walk. The slots keep their values between calls, so a new search
 * starts from a fresh struct.
 */
#include "ViewMan/Input/HB_FocusSearch.h"

#include "Core/Control/HB_ViewControl.h"

#include <algorithm>
#include <cmath>

namespace
{

// Projects p onto the edge from a to b and clamps the foot to its ends. For p (0,5) and an edge
// from (10,0) to (10,20), t is 100 / 400 = 0.25, the foot is (10,5) and the distance 10. An edge
// of no length leaves t at 0 and measures to a.
float distanceToEdge(vecT<float> p, vecT<float> a, vecT<float> b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float lengthSquared = dx * dx + dy * dy;
    float t = lengthSquared > 0.f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared : 0.f;
    t = std::clamp(t, 0.f, 1.f);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

void keepIfNearer(HB_FocusSearch& search, int direction, HB_ViewControl* control, float distance)
{
    if (distance >= search.bestDistance[size_t(direction)]) return; // ties keep the earlier control
    search.bestDistance[size_t(direction)] = distance;
    search.best[size_t(direction)] = control;
}

} // namespace

void HB_FocusSearch::considerFocusCandidate(HB_ViewControl* control)
{
    if (!control || control == focused || !control->isVisible(true) || !control->canTakeKeyFocus()) return;
    const HB_Rect& c = control->getBounds();
    const float right = c.x + c.w, bottom = c.y + c.h;
    const HB_Rect& row = rowRect;
    const HB_Rect& col = columnRect;
    const bool rowsTouch = c.y <= row.y + row.h && row.y <= bottom;
    const bool columnsTouch = col.x <= right && c.x <= col.x + col.w;
    // The candidate must end at or before the reference's middle, so it may overlap the near half:
    // with x 100 and w 40, its right edge may reach 120.
    if (rowsTouch && right <= row.x + row.w / 2.f)
        keepIfNearer(*this, kFocusLeft, control,
                     distanceToEdge({row.x, row.y + row.h / 2.f}, {right, c.y}, {right, bottom}) / 2.f);
    if (rowsTouch && row.x + row.w / 2.f <= c.x)
        keepIfNearer(*this, kFocusRight, control,
                     distanceToEdge({row.x + row.w, row.y + row.h / 2.f}, {c.x, c.y}, {c.x, bottom}) / 2.f);
    if (columnsTouch && bottom <= col.y + col.h / 2.f)
        keepIfNearer(*this, kFocusUp, control,
                     distanceToEdge({col.x + col.w / 2.f, col.y}, {c.x, bottom}, {right, bottom}) / 2.f);
    if (columnsTouch && col.y + col.h / 2.f <= c.y)
        keepIfNearer(*this, kFocusDown, control,
                     distanceToEdge({col.x + col.w / 2.f, col.y + col.h}, {c.x, c.y}, {right, c.y}) / 2.f);
}

void HB_FocusSearch::findKeyNavigationTargets(HB_ViewControl* root)
{
    for (HB_ViewControl* c = root; c; c = HB_ViewControl::controlOf(c->getNextSibling()))
    {
        considerFocusCandidate(c);
        if (HB_ViewControl* child = HB_ViewControl::controlOf(c->getFirstChild()))
            findKeyNavigationTargets(child);
    }
}

/*
 * Maps points between a curve's units and view pixels and collects cursor hints from tools.
 * toPixel and toCurve apply the same rectangle and visible window in opposite directions, with the
 * curve's extent as the X scale.
 */
#include "Controls/CurveEditor/Controllers/Abstract_UNO_EditController.h"

#include "Controls/CurveEditor/Tools/Abstract_UNO_Edit.h"
#include "Curves/UnoSpline_Array.h"

#include <cmath>

float CurveFrame::extent() const noexcept
{
    if (curve == nullptr || curve->pointCount() < 2) return 0.f;
    const int n = curve->pointCount();
    float last = curve->points[0].XY.x;
    for (int i = 1; i < n; ++i)
        if (curve->points[i].XY.x > last) last = curve->points[i].XY.x;
    const float e = last - curve->points[0].XY.x;
    return std::isfinite(e) && e > 0.f ? e : 0.f;
}

vecT<float> CurveFrame::toPixel(vecT<float> p, float e) const noexcept
{
    const float window = visibleEnd - visibleStart;
    // a zero extent or window would divide by zero: everything sits at the frame's left edge
    const float fraction = e > 0.f && std::isfinite(e) ? p.x / e : 0.f;
    // With rect.x 100, width 200 and a window of 0.5..1, a fraction of 0.75 lands at 100 + 400 *
    // 0.25 = 200, the middle.
    const float x = window != 0.f ? rect.x + rect.w / window * (fraction - visibleStart) : rect.x;
    return {x, rect.y + rect.h * (1.f - p.y)};
}

vecT<float> CurveFrame::toCurve(vecT<float> p) const noexcept
{
    const float across = rect.w != 0.f ? (p.x - rect.x) / rect.w : 0.f;
    const float down = rect.h != 0.f ? (p.y - rect.y) / rect.h : 0.f;
    return {(across * (visibleEnd - visibleStart) + visibleStart) * extent(), 1.f - down};
}

void appendCursorHint(std::vector<CursorHint>& hints, Abstract_UNO_Edit* tool, int32_t hitKind, int64_t hintCode)
{
    if (!tool) return;
    std::string cursorName;
    // cursorName is filled by the call in the condition, so it is read afterwards.
    if (const char* hint = tool->getCursorAndHint(hitKind, cursorName)) hints.push_back({hint, hintCode, cursorName});
}

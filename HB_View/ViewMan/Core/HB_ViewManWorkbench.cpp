// HB_ViewMan: off-screen contexts for the edit-mode workbenches.
#include "ViewMan/Core/HB_ViewMan.h"

#include "Drawing/HB_X11_Context.h"

#include <algorithm>
#include <cmath>

// Limited before the cast, so the value fits an int: -3 gives 0, 10.9 gives 10, and infinity or
// NaN gives 0.
int HB_ViewMan::offscreenSide(float pixels)
{
    return std::isfinite(pixels) ? static_cast<int>(std::clamp(pixels, 0.f, float(kMaxOffscreenSide))) : 0;
}

std::unique_ptr<HB_Context> HB_ViewMan::createOffscreenContext(const HB_Rect& rect)
{
    return std::make_unique<HB_X11_Context>(offscreenSide(rect.w), offscreenSide(rect.h));
}

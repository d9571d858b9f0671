// HB_ViewMan: the user's wheel preferences as controls ask for them.
#include "ViewMan/Core/HB_ViewMan.h"

#include <cstring>

namespace
{

bool preferenceIs(const char* value, const char* option)
{
    return value && std::strcmp(value, option) == 0;
}

} // namespace

// Gives 1 for vertical only, 2 for both directions and 0 when the preference is unset or has
// another value.
int HB_ViewMan::getWheelMode()
{
    const char* value = getPreference("All", "Mouse Wheel Mode", 0);
    return preferenceIs(value, "vertical only") ? 1 : preferenceIs(value, "vertical & horizontal") ? 2 : 0;
}

bool HB_ViewMan::isHorizontalWheelEnabled()
{
    // Mode 0 leaves the choice to whether a horizontal wheel has been detected.
    const int mode = getWheelMode();
    return mode == 2 || (mode == 0 && mInput.horizontalWheelDetected);
}

// "inverted" covers everything; "invert sliders only" leaves scroll bars as they are.
bool HB_ViewMan::isHorizontalScrollInverted(bool scrollBar)
{
    const char* value = getPreference("All", "Scroll Horizontal", 0);
    return preferenceIs(value, "inverted") || (preferenceIs(value, "invert sliders only") && !scrollBar);
}

// An unset preference gives 2, not 0.
int HB_ViewMan::getNaturalScrollingMode()
{
    return preferenceIs(getPreference("All", "Natural Scrolling", 0), "only on scrollbar") ? 0 : 2;
}

void HB_ViewMan::applyWheelDirection(int32_t& dx, int32_t& dy)
{
    if (!isWheelDirectionInverted()) return;
    dx = -dx;
    dy = -dy;
}

// HB_ViewControl: the wheel as the view manager hands it on. Whether a control takes the keyboard
// focus is decided with the keyboard editing (HB_ViewControlKeys.cpp).
#include "Core/Control/HB_ViewControl.h"

void HB_ViewControl::handleMouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase)
{
    mouseWheel(dx, dy, modifiers, p, phase);
}

void HB_ViewControl::mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase)
{
    if (HB_ViewControl* parent = controlOf(getParent())) parent->mouseWheel(dx, dy, modifiers, p, phase);
}

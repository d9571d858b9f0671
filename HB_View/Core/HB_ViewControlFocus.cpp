// HB_ViewControl: the wheel as the view manager hands it on, and whether a control takes the
// keyboard focus that the arrow keys move.
#include "Core/HB_ViewControl.h"

#include "Core/HB_Types.h"
#include "ViewMan/HB_ViewMan.h"

void HB_ViewControl::handleMouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase)
{
    mouseWheel(dx, dy, modifiers, p, phase);
}

void HB_ViewControl::mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase)
{
    if (HB_ViewControl* parent = controlOf(getParent())) parent->mouseWheel(dx, dy, modifiers, p, phase);
}

namespace
{

// Port 0's parameter when it is a number or option the keyboard may edit.
const HB_parameter* keyEditableParameter(HB_ViewControl& control)
{
    const HB_ControlPort* port = control.getNumPorts() > 0 ? control.getPort(0) : nullptr;
    const HB_parameter* p = port ? port->parameter : nullptr;
    if (!p || (p->flags & kParamFlagNoKeyboard)) return nullptr;
    const uint32_t kind = p->type & 0xFF;
    return kind == k_int || kind == k_float || kind == k_target ? p : nullptr;
}

} // namespace

bool HB_ViewControl::canTakeKeyFocus()
{
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan || !viewMan->isKeyControlEnabled() || isPageContainer()) return false;
    const HB_parameter* p = keyEditableParameter(*this);
    return p && p->minValue != p->maxValue;
}

void HB_ViewControl::showFirstPortValue()
{
    if (!keyEditableParameter(*this)) return;
    if (const void* value = getPortParameterValue(0)) showParameterValue(0, value);
}

int HB_ViewControl::findDataPort() const
{
    for (size_t i = 0; i < mPorts.size(); ++i)
    {
        const HB_PortDescriptor* d = mPorts[i].descriptor;
        for (int k = 0; d && k < d->numKinds; ++k)
            if (d->kinds[k] == k_complex) return static_cast<int>(i);
    }
    return -1;
}

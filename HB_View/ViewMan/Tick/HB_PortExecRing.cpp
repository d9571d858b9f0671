#include "ViewMan/Tick/HB_PortExecRing.h"

#include "Core/Control/HB_ViewControl.h"

bool HB_PortExecRing::tryPublish(HB_ControlPort* port) noexcept
{
    return mPorts.tryPush(port);
}

void HB_PortExecRing::forget(const void* owner)
{
    mPorts.forEachWaiting(
        [owner](HB_ControlPort*& port)
        {
            if (port && port->owner == owner) port = nullptr;
        });
}

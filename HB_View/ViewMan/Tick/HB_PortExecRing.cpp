#include "ViewMan/Tick/HB_PortExecRing.h"

#include "Core/Control/HB_ViewControl.h"

bool HB_PortExecRing::tryPublish(HB_ControlPort* port) noexcept
{
    return mPorts.tryPush(port);
}

void HB_PortExecRing::drain(const std::function<void(HB_ControlPort*)>& take)
{
    HB_ControlPort* port = nullptr;
    while (mPorts.tryPop(port))
        if (port) take(port);
}

void HB_PortExecRing::forget(const void* owner)
{
    mPorts.forEachWaiting(
        [owner](HB_ControlPort*& port)
        {
            if (port && port->owner == owner) port = nullptr;
        });
}

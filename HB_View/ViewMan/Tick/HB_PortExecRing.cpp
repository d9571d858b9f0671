#include "ViewMan/Tick/HB_PortExecRing.h"

#include "Core/Control/HB_ViewControl.h"

bool HB_PortExecRing::tryPublish(HB_ControlPort* port) noexcept
{
    if (!mPorts.tryPush(port)) return false;
    // after the push: a drain that reads the count finds the port
    mPublished.fetch_add(1, std::memory_order_release);
    return true;
}

void HB_PortExecRing::forget(const void* owner)
{
    mPorts.forEachWaiting(
        [owner](HB_ControlPort*& port)
        {
            if (port && port->owner == owner) port = nullptr;
        });
}

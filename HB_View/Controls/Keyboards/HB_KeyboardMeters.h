#pragma once
/* The keyboards' meter ports ("KeyMeter", "VelMeter") carry values the engine writes without a
   message, so both keyboards poll them on their timer. */

#include "Core/Control/HB_ViewControl.h"

// Copies a connected float port's current value into shown; true when it changed.
inline bool pollFloatPort(HB_ViewControl& control, int port, float& shown)
{
    const auto* value = static_cast<const float*>(control.getPortParameterValue(port));
    if (!value || *value == shown) return false;
    shown = *value;
    return true;
}

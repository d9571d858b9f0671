#pragma once
// The knob's base: the modulation client (matrix spot, depth drag, ring overlay, modulation menu).

#include "Controls/Modulation/HB_View_ModClient.h"

using HB_View_KnobBase = HB_View_ModClient;

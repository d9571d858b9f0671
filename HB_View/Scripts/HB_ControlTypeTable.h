#pragma once
/* The control types an editor offers, in registration order: the name a CONTROL line uses, the
   default size in GUI units, the flags and "create control" menu category kept with the type, the
   control class, and its factory. A class that has not been built yet has no factory: its row is
   skipped at registration with a log line, and the type joins when the class does. */

#include "Scripts/HB_View_ControlsRegistrar.h"

#include <cstdint>
#include <span>

struct HB_ControlTypeRow
{
    const char* name;
    float defaultWidth;
    float defaultHeight;
    uint32_t flags;
    uint32_t menuCategory;
    const char* className;
    HB_ControlFactory factory; // null until the class exists
    uint32_t instanceSize = 0;
};

std::span<const HB_ControlTypeRow> getControlTypeTable();

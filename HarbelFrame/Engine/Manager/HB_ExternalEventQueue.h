#pragma once
/* iHB_ExternalEventQueue: a wrapper's source of host events that the render pulls while it runs
   (HB_AudioMan::setExternalEventQueue). The render calls deliverEvents(start, end) once per
   sub-block with the sample range [start, end) of its own time line, and once more after the last
   sub-block with end 0; the queue hands the host's events of that range to the engine's queueing
   calls, which deliver them inside the running sub-block. Audio thread only. */

#include "Engine/Midi/HB_MidiEvent.h"

#include <cstdint>

class iHB_ExternalEventQueue : public HB_RenderEventSource
{
  public:
    virtual void deliverEvents(uint32_t start, uint32_t end) = 0;

  private:
    void supplyEvents(uint32_t windowStart, uint32_t windowEnd) final
    {
        deliverEvents(windowStart, windowEnd);
    }
};

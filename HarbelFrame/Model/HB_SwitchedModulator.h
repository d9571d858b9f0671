#pragma once
/* HB_SwitchedModulator: a modulator whose voice call does nothing at all while it is switched off.

   The modulation graph leaves such a module out of its runs meanwhile (HB_ModulationGraph), so a
   switched-off module costs its voices nothing but the publication of its rows. The module keeps
   its switch state in a flag of its own, refreshed once per host block before the graph's update,
   and counts a routing change (HB_AudioMan::countRoutingChange) whenever the answer below changes:
   the graph reads it only when that count moves. */

#include "Model/HB_AudioObject.h"

class HB_SwitchedModulator
{
  public:
    // The process function whose call for any voice now returns without writing anything; null
    // while the module is switched on or its call still does something.
    virtual HB_ProcessFunction getEmptyCall() const noexcept = 0;

  protected:
    ~HB_SwitchedModulator() = default;
};

#pragma once
/* HB_ParameterProcessor: a module that changes other modules' parameter values for the length of
   one process call, never the values the parameter manager stores.

   Circuits rely on three operations (HB_CircuitRun.cpp): updateTargets at every collection of
   the running modules, applySlot for each attached entry before a module runs, and
   restoreParameters after an in-place run. All processors of an engine form one chain in
   creation order through their previous links; restoring walks it back to the first, so where
   several processors wrote one parameter the value the earliest writer found remains.

   A processor has no process function: it acts only through the circuits' modulation pass. */

#include "HB_AudioObject.h"

class ModulationEntry;

class HB_ParameterProcessor : public HB_AudioObject
{
  public:
    HB_ParameterProcessor(HB_AudioMan* owner, const char* name, HB_ParameterProcessor* previous);

    // Resolves changed targets and attaches the entries of valid targets (audio thread).
    virtual void updateTargets(globalData* g) noexcept = 0;
    // Writes the entry's modulated value into block (the module's parameter block or a copy) and
    // remembers what it overwrote; true when it wrote. depth is 0 when a circuit calls.
    virtual bool applySlot(ModulationEntry* entry, int32_t voice, int32_t controlIndex, globalData* g,
                           void* block, int32_t depth) noexcept = 0;
    // Puts back, last slot first, what this processor wrote into module's block.
    virtual void restoreParameters(HB_AudioObject* module) noexcept = 0;

    HB_ProcessFunction getProcessFunction(globalData* g) override;

    HB_ParameterProcessor* getPreviousProcessor() const { return mPrevious; }

  private:
    HB_ParameterProcessor* mPrevious; // created just before this one; none for the first
};

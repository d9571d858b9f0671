/*
 * Chains entries per module and tick: each takes the place of the module's last entry and links
 * itself to the one it replaced.
 */
#include "Model/HB_ModulationEntry.h"

#include "Model/HB_AudioObject.h"

ModulationEntry::ModulationEntry(HB_ParameterProcessor* entryOwner, int32_t slotNumber)
    : owner(entryOwner), slot(slotNumber)
{
}

ModulationEntry* ModulationEntry::attachTo(HB_AudioObject* module, int64_t tick)
{
    if (!module) return nullptr;
    ModulationEntry* before = module->setAttachedObject(this, tick);
    if (before == this) return before; // attached twice in one tick: the list must not loop
    // Drops the link of an earlier tick.
    next = nullptr;
    previous = before;
    if (before) before->next = this;
    return before;
}

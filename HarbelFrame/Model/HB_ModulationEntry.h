#pragma once
/* Modulation entries: how parameter processors reach the modules they modulate.

   A parameter processor (a modulation matrix slot or a per-parameter modulator) embeds one
   ModulationEntry per target parameter. At every collection of the running modules it attaches
   each entry whose target is valid to its target module (HB_AudioObject::setAttachedObject); the
   entries attached at one collection form a list from the module's first to its last attached
   entry. When a circuit is about to run the module it walks that list (at most kMaxApplied
   entries) and lets each entry's owner write a modulated value into the parameter block the
   module reads (HB_CircuitRun.cpp); after an in-place run the processors put the overwritten
   values back.

   Threads: attachment and the walk run on the audio thread (or a voice worker). */

#include <cstdint>

class HB_AudioObject;
class HB_ParameterProcessor;
struct HB_parameter;

class ModulationEntry
{
  public:
    static constexpr int32_t kMaxApplied = 31; // entries a circuit applies per module run

    ModulationEntry(HB_ParameterProcessor* entryOwner, int32_t slotNumber);

    // Links this entry behind the module's entries of this tick; returns the entry before it.
    ModulationEntry* attachTo(HB_AudioObject* module, int64_t tick);

    HB_ParameterProcessor* owner;           // the processor that holds the entry
    int32_t slot;                           // 0..3
    HB_AudioObject* targetModule = nullptr; // none while the slot has no valid target
    int32_t targetParameter = -1;           // engine-wide index; 0 or less: none
    const HB_parameter* targetDescription = nullptr;
    ModulationEntry* next = nullptr; // entries attached to the same module, in attach order
    ModulationEntry* previous = nullptr;
    int32_t source = 0; // mirrors of a matrix slot's Source and Via
    int32_t via = 0;
};

#pragma once
/* ModGraphRecord: the data of the modulation graph's "Graph" parameter, 3592 bytes, little-endian,
   fixed byte for byte. The engine's graph module (HB_ModulationGraph) writes it on request; the
   editor's graph view (HB_View_ModGraphView) reads it. The entries are the modules in display
   order, entry 0 at the top. */

#include <cstddef>
#include <cstdint>

struct ModGraphRecord
{
    static constexpr int kMaxEntries = 64;
    static constexpr int kNameSize = 32;

    struct Entry
    {
        char name[kNameSize]; // zero-terminated text shown in the cell
        int32_t nodeIndex;    // the module's index in the engine's module list
        int32_t unused;
        uint64_t linkMask;      // the modules this one modulates, by node index
        int32_t moduleId;       // not read by the view
        int32_t modSourceIndex; // the module's first modulation source; not read by the view
    };

    int32_t count; // valid entries, 0..64
    int32_t unused;
    Entry entries[kMaxEntries];
};

static_assert(sizeof(ModGraphRecord::Entry) == 56);
static_assert(offsetof(ModGraphRecord::Entry, nodeIndex) == 32 &&
              offsetof(ModGraphRecord::Entry, linkMask) == 40);
static_assert(offsetof(ModGraphRecord::Entry, moduleId) == 48 &&
              offsetof(ModGraphRecord::Entry, modSourceIndex) == 52);
static_assert(offsetof(ModGraphRecord, entries) == 8 && sizeof(ModGraphRecord) == 3592);

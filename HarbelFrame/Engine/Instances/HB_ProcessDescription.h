#pragma once
/* What the engine tells wrappers and editors about itself. One per engine; it is copied as one
   contiguous block (the Audio Unit hands it whole to its editor), so the field order and widths
   below are fixed. The product constructor overwrites name, main, sub, editorEnabled and
   Version; setPluginDefinition the four bus fields; latencyChanged keeps latencySamples. */

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct HB_ProcessDescription
{
    char name[32] = "HB_Plugin";          // display name
    char manufacturer[32] = "ostrel";     // maker name
    char main[32] = "HB_PluginComponent"; // component name, used for file and folder names
    char sub[32] = "HB_Plugin";           // selects the definition row and the preference files
    uint32_t inputBusses = 1;
    uint32_t outputBusses = 1;
    uint32_t channelsPerBusMax = 2; // also the number of state channels
    uint32_t channelsPerBusMin = 2;
    uint32_t latencySamples = 64; // reported to the host: the base latency buffer's
    bool editorEnabled = true;
    bool isSynth = false;       // the definition row's category is 0
    bool hasModSources = false; // set together with isSynth
    bool prefixParameterNames = false;
    uint32_t Version = 0; // major * 65536 + minor * 256 + patch
};

static_assert(std::is_standard_layout_v<HB_ProcessDescription>);
static_assert(std::is_trivially_copyable_v<HB_ProcessDescription>);
static_assert(offsetof(HB_ProcessDescription, inputBusses) == 128);
static_assert(offsetof(HB_ProcessDescription, editorEnabled) == 148);
static_assert(offsetof(HB_ProcessDescription, Version) == 152);
static_assert(sizeof(HB_ProcessDescription) == 156);

#pragma once
/* The bundle's CLAP face: the exported entry clap_entry, the factory lookup, the plug-in factory
   with one descriptor per row of the plug-in definition table, and the records that CLAP-to-VST3
   and CLAP-to-Audio-Unit wrappers read. init builds the lists (and the state converters), deinit
   empties them; between the two the factories only read them, from any thread. */

#include "Platform/clap/ClapExtensions.h"

#include <cstdint>

extern "C" __attribute__((visibility("default"))) const clap_plugin_entry clap_entry;

// The descriptor of definition row `row`, or null outside the built list.
const clap_plugin_descriptor* HB_CLAP_getDescriptor(int32_t row);

#pragma once
/* The state converters a CLAP host asks for when a project holds the VST2 or VST3 build of the
   same instrument: two per definition row, each passing the state through unchanged and mapping
   every parameter to itself. The entry's init builds the list and deinit empties it; in between
   the factory and the converters are callable from any thread. */

#include "Platform/clap/ClapExtensions.h"

#include <cstdint>
#include <string>

struct HB_CLAP_StateConverter
{
    int32_t kind = 0; // 0 a VST2 source, 1 a VST3 source
    std::string id;
    std::string name;
    std::string sourceId;
    std::string destinationId;
    clap_plugin_state_converter_descriptor descriptor{};
    clap_plugin_state_converter converter{};
};

bool buildStateConverters();
void clearStateConverters();
const clap_plugin_state_converter_factory* getStateConverterFactory();

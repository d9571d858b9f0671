#pragma once
/* The bundle's preset-discovery factory: one provider per plug-in definition row. A provider tells
   the host's indexer the preset file type, the user's and the machine's preset folders, and for
   each file the host finds there the metadata its meta header carries (author, bank and tags as
   features, favourite marks, description). The registry is built by the entry's init and freed by
   its deinit; the host calls a provider from its indexing thread, one call at a time. */

#include "Platform/clap/ClapExtensions.h"

// Builds the registry anew from the definition table; true.
bool buildPresetProviderRegistry();
void freePresetProviderRegistry();
const clap_preset_discovery_factory* getPresetDiscoveryFactory();

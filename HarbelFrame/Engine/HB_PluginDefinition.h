#pragma once
/* The plug-in definition table: one row per plug-in variant the bundle offers. The product's
   static initialiser fills it when the bundle loads, before any format entry point runs; after
   that it is only read, from any thread. Rows in use come first: every scan stops at the first
   row whose pluginID is 0, or after the last row. This is the engine's view of a row. */

#include "Core/HB_VersionInfo.h"

#include <cstdint>

struct HB_PluginDefinition
{
    int32_t category = 0;  // 0 instrument; other values are effect kinds
    uint32_t pluginID = 0; // four-character code, first character in the top byte; 0 ends the table
    const char* productName = nullptr; // key of the row; matched against HB_ProcessDescription::sub
    int32_t inputBusses = 0;
    int32_t channelsPerBusMax = 0;
    int32_t channelsPerBusMin = 0;
    int32_t outputBusses = 0;
    HB_VersionInfo version;
};

inline constexpr int kMaxPluginDefinitions = 32;

// Constant-initialised (all rows empty), so a filler running in another unit's static
// initialiser never finds it unconstructed or sees its rows wiped afterwards.
extern HB_PluginDefinition gPluginDefinitions[kMaxPluginDefinitions];

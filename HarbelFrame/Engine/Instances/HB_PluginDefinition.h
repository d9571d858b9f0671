#pragma once
/* The plug-in definition table: one row per plug-in variant the bundle offers. The product's
   table initialiser fills it once, before any format entry point or engine reads it; after that
   it is only read, from any thread. Rows in use come first: every scan stops at the first row
   whose pluginID is 0, or after the last row. Wrappers read the identity, bus shape, editor size
   and feature words; the engine reads the ID, product name, category and bus counts. */

#include "Core/Log/HB_VersionInfo.h"

#include <cstdint>

struct HB_PluginDefinition
{
    int32_t category = 0;  // 0 instrument; effect kinds 1 delay, 2 modulation, 3 reverb, 4 harmonic,
                           // 5 equaliser, 6 dynamics, 7 modulation, 8 harmonic
    uint32_t pluginID = 0; // four-character code, first character in the top byte; 0 ends the table
    int32_t reserved1 = 0;
    const char* productName = nullptr; // key of the row; matched against HB_ProcessDescription::sub
    uint32_t manufacturerCode = 0;     // four-character code
    const char* makerName = nullptr;
    int32_t inputBusses = 0;       // 0 none, 1 main input, 2 main input and side chain
    int32_t channelsPerBusMax = 0; // also the number of channel configurations offered (1 .. max)
    int32_t channelsPerBusMin = 0;
    int32_t outputBusses = 0;
    int32_t editorWidth = 0; // points
    int32_t editorHeight = 0;
    int32_t reserved2 = 0;
    HB_VersionInfo version;
    const char* description = ""; // never null
    const char* productUrl = "";
    const char* manualUrl = "";
    const char* supportUrl = "";
    const char* const* features = nullptr; // ended by a null pointer; null in an empty row
    uint8_t aaxIdVariant = 0;
    uint8_t hasGainReductionMeter = 0;
};

inline constexpr int kMaxPluginDefinitions = 32;

// Constant-initialised (all rows empty), so a filler running in another unit's static
// initialiser never finds it unconstructed or sees its rows wiped afterwards.
extern HB_PluginDefinition gPluginDefinitions[kMaxPluginDefinitions];

// The rows in use: the index of the first row whose pluginID is 0 (32 when none is).
int32_t countPluginDefinitions();

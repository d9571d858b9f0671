#pragma once
/* The preset file name a format wrapper reads from the engine's "PFile" text, split for the
   "Presets" list: the extension runs from the last point when that point lies before the last
   three characters; a text shorter than five characters names nothing. */

#include <string>

struct HB_PresetFileName
{
    std::string name;
    std::string extension; // with its point, or empty
};

bool HB_splitPresetFileName(const std::string& fileName, HB_PresetFileName* out);

/*
 * Cuts a name at its last point: "Lead.abc" gives "Lead" and ".abc", while "Lead.ab" stays whole.
 */
#include "Core/Interface/HB_PresetFileName.h"

bool HB_splitPresetFileName(const std::string& fileName, HB_PresetFileName* out)
{
    // On refusal out is left untouched.
    if (fileName.size() < 5) return false;
    const size_t point = fileName.rfind('.');
    if (point != std::string::npos && point < fileName.size() - 3)
        *out = {fileName.substr(0, point), fileName.substr(point)};
    else
        *out = {fileName, ""};
    return true;
}

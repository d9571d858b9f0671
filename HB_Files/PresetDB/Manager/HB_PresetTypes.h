#pragma once
/* Preset types of modules and the questions about preset file names that the lists, the scan and
   the edits ask. A module is known by its instance names (a key such as "Osc2", a display name
   such as "LFO 3"); every instance of a family shares one preset type: the long type (from the
   display name) names folders and the database file, the short type (from the key) is what
   preset files record as their module. All functions are pure; texts are UTF-8 bytes, and digits
   and white space are ASCII only. Extensions are compared case-sensitively. */

#include <cstdint>
#include <optional>
#include <string>

struct HB_ModuleInfo;

// The format number stored in preset rows; 0 is not a preset file.
enum HB_PresetFormat : int32_t
{
    HB_PresetFormatNone = 0,
    HB_PresetFormatNative = 1, // ".vqp"
    HB_PresetFormatNKS = 2,
    HB_PresetFormatAU = 3,
    HB_PresetFormatFXP = 4,
    HB_PresetFormatVST3 = 5,
    HB_PresetFormatNKSFX = 6,
    HB_PresetFormatVUV = 7,
};

std::string presetTypeFromModuleLongName(const std::string& longName);
// Without a count, trailing digits and white space go; with one, that many characters (all of a
// shorter text).
std::string presetTypeFromModuleName(const std::string& key, std::optional<size_t> digitCount = std::nullopt);
// The key loses as many characters as the long name has trailing digits.
std::string presetTypeOfModule(const HB_ModuleInfo& info);
std::string firstPathComponent(const std::string& text);

// The extension as the file system library of the scan gives it: from the last '.' of the file
// name ("." and ".." have none), the dot included.
std::string pathExtension(const std::string& path);

bool isPresetFile(const std::string& path); // ".vqp" and not an AppleDouble companion
bool isNotAppleDoubleFile(const std::string& path);
// List kinds: 0 patches, 1 module presets, 2 whole-file module data, 4 tuning files.
bool isPresetFileOfKind(int32_t listKind, const std::string& path);
HB_PresetFormat presetFormatFromExtension(const std::string& pathOrExtension);
std::string presetFormatExtension(int32_t format);
// One "/" between the parts; none added when the first is empty or ends with "/" or the second
// begins with "/".
std::string joinPath(const std::string& first, const std::string& second);

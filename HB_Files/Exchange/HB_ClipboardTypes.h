#pragma once
/* What a clipboard entry holds: a tree of types (a VST3 preset is a native patch, which is a
   patch, which is a preset), each with the file extensions that recognise it. The table is
   constant data, read without locks from any thread. Extensions compare exactly: Linux file
   systems are case-sensitive, and ".NKSF" is not ".nksf". */

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace HB_Clipboard
{

// Stored in clipboards and printed by log lines under these names: never renumber.
enum Type : uint32_t
{
    kNone = 0,
    kFile = 1,
    kFolder = 2,
    kFolderPacked = 3,
    kZIPArchive = 4,
    kPreset = 5,
    kPatch = 6,
    kNativePatch = 7,
    kModulePreset = 8,
    kVQPPreset = 9,
    kVST2Preset = 10,
    kVST3Preset = 11,
    kAUPreset = 12,
    kNKSPreset = 13,
    kNKSSynthPreset = 14,
    kNKSEffectPreset = 15,
    kTune = 16,
    kMidiFile = 17,
    kFavourites = 18,
    kSoundset = 19,
    kQVM_Script = 20,
    kSVG_Image = 21,
    kPNG_Image = 22,
    kWav_Audio = 23,
    kText = 24,
    kXML = 25,
    kJSON = 26,
    kPrivate = 27,
    kProduct = 28,
    kSubProduct = 29,
    kShortModuleType = 30,
    kFolderDBPath = 31,
    kShortModuleName = 32,
    kPresetName = 33,
    kNumTypes = 34,
};

struct TypeInfo
{
    const char* enumeratorName; // what log lines print for the type
    const char* name;
    std::vector<std::string_view> extensions; // with the leading dot
    Type parent;
    uint32_t productBound; // 1: addModuleInfo tags the content with its product
};

// The row of a type, null for kNone and values past the table.
const TypeInfo* typeInfo(Type type);

bool isKindOf(Type type, Type base);
// Types below root, depth first (latest pushed first); with includeInner false only the leaves.
std::vector<Type> getDerivedTypes(Type root, bool includeInner);
// By the extension of the path's last component; restricted to kinds of base when given.
std::optional<Type> typeForPath(const std::string& path, std::optional<Type> base = std::nullopt);
Type typeForModuleName(const std::string& moduleName);
// The enumerator name, "" for a value past the table.
const char* formatType(Type type);

} // namespace HB_Clipboard

template <> struct fmt::formatter<HB_Clipboard::Type> : fmt::formatter<std::string_view>
{
    auto format(HB_Clipboard::Type type, format_context& context) const
    {
        return fmt::formatter<std::string_view>::format(HB_Clipboard::formatType(type), context);
    }
};

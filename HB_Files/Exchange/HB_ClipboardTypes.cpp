/*
 * Answers questions about clipboard content types from one constant table whose row index is the
 * Type value. Each row names its parent, so kinship tests walk upwards through the parents, while
 * listing derived types scans the rows for children. Path lookup takes the extension from the
 * path's last component and tries the rows in ascending order, using the kinship test when the
 * caller restricts the result.
 */
#include "Exchange/HB_ClipboardTypes.h"

#include <array>

namespace HB_Clipboard
{

namespace
{

// Ascending by type: the first matching extension of an unrestricted lookup wins (".zip" is a
// Packed Folder before a ZIP Archive, ".vqp" a Module Preset before a VQP Preset).
const std::array<TypeInfo, kNumTypes>& table()
{
    // The position of a row is its type: row 6 must be kPatch, because lookups index with the
    // enumerator and nothing checks the match. A new type therefore needs its enumerator and its
    // row at the same place. The local static is built on the first call, which C++ makes
    // thread-safe.
    static const std::array<TypeInfo, kNumTypes> rows = {{
        {"kNone", "", {}, kNone, 0},
        {"kFile", "File", {}, kNone, 0},
        {"kFolder", "Folder", {}, kNone, 0},
        {"kFolderPacked", "Packed Folder", {".zip"}, kZIPArchive, 1},
        {"kZIPArchive", "ZIP Archive", {".zip"}, kNone, 0},
        {"kPreset", "Preset", {}, kNone, 1},
        {"kPatch", "Patch", {}, kPreset, 1},
        {"kNativePatch", "Native Patch", {}, kPatch, 1},
        {"kModulePreset", "Module Preset", {".vqp"}, kPreset, 1},
        {"kVQPPreset", "Ostrel Preset", {".vqp"}, kPatch, 1},
        {"kVST2Preset", "VST2 Preset", {".fxp"}, kNativePatch, 1},
        {"kVST3Preset", "VST3 Preset", {".vstpreset"}, kNativePatch, 1},
        {"kAUPreset", "Audio Unit Preset", {".aupreset"}, kNativePatch, 1},
        {"kNKSPreset", "NKS Preset", {}, kNativePatch, 1},
        {"kNKSSynthPreset", "NKS Synth Preset", {".nksf"}, kNKSPreset, 1},
        {"kNKSEffectPreset", "NKS Effekt Preset", {".nksfx"}, kNKSPreset, 1},
        {"kTune", "Tuning", {".tun"}, kText, 0},
        {"kMidiFile", "MIDI File", {".mid", ".midi"}, kNone, 0},
        {"kFavourites", "Favourites", {".ostrel-fav"}, kJSON, 1},
        {"kSoundset", "Soundset", {".ostrel-soundset"}, kNone, 1},
        {"kQVM_Script", "QVM Script", {".qvm"}, kText, 0},
        {"kSVG_Image", "SVG Image", {".svg"}, kXML, 0},
        {"kPNG_Image", "PNG Image", {".png"}, kNone, 0},
        {"kWav_Audio", "Wav Audio", {".wav"}, kNone, 0},
        {"kText", "Text", {".txt", ".text"}, kNone, 0},
        {"kXML", "XML", {".xml"}, kText, 0},
        {"kJSON", "JSON", {".json"}, kText, 0},
        {"kPrivate", "Private", {}, kText, 0},
        {"kProduct", "Product", {}, kPrivate, 0},
        {"kSubProduct", "Sub-Product", {}, kPrivate, 0},
        {"kShortModuleType", "Short-Module-Type", {}, kPrivate, 0},
        {"kFolderDBPath", "FolderDBPath", {}, kPrivate, 0},
        {"kShortModuleName", "Short-Module-Name", {}, kPrivate, 0},
        {"kPresetName", "Preset-Name", {}, kPrivate, 0},
    }};
    return rows;
}

// Root types have kNone as parent, so without the kNone test kNone itself would count as having
// derived types.
bool hasDerived(Type type)
{
    for (const TypeInfo& row : table())
        if (type != kNone && row.parent == type) return true;
    return false;
}

std::string_view extensionOf(const std::string& path)
{
    // Cutting at the last slash first keeps a dot in a folder name out of the result:
    // "/a.b/readme" has no extension. "x.tar.zip" gives ".zip". The view points into path, so it
    // must not outlive that string.
    const size_t slash = path.find_last_of('/');
    const std::string_view last = slash == std::string::npos ? std::string_view(path)
                                                             : std::string_view(path).substr(slash + 1);
    if (last == "." || last == "..") return {};
    const size_t dot = last.find_last_of('.');
    return dot == std::string_view::npos ? std::string_view{} : last.substr(dot);
}

} // namespace

const TypeInfo* typeInfo(Type type)
{
    // kNone has a row in the table but answers null here, which also ends a walk up the parents.
    if (type == kNone || type >= kNumTypes) return nullptr;
    return &table()[type];
}

// A type is a kind of itself, but nothing is a kind of kNone, not even kNone. kVST3Preset passes
// for kPreset by way of kNativePatch and kPatch.
bool isKindOf(Type type, Type base)
{
    // the parent chain is at most five deep; the bound only guards the loop
    for (uint32_t depth = 0; depth < kNumTypes && type != kNone; ++depth)
    {
        if (type == base) return true;
        const TypeInfo* row = typeInfo(type);
        if (!row) return false;
        type = row->parent;
    }
    return false;
}

// The root itself is left out, so a leaf gives an empty list. For kNativePatch without inner
// types, the first pass adds 10, 11 and 12 and only stacks 13 (kNKSPreset), whose children 14 and
// 15 follow.
std::vector<Type> getDerivedTypes(Type root, bool includeInner)
{
    std::vector<Type> result;
    std::vector<Type> stack{root};
    while (!stack.empty())
    {
        const Type current = stack.back();
        stack.pop_back();
        if (current == kNone) continue;
        for (uint32_t t = 1; t < kNumTypes; ++t)
        {
            if (table()[t].parent != current) continue;
            const auto type = static_cast<Type>(t);
            if (includeInner || !hasDerived(type)) result.push_back(type);
            stack.push_back(type);
        }
    }
    return result;
}

std::optional<Type> typeForPath(const std::string& path, std::optional<Type> base)
{
    const std::string_view extension = extensionOf(path);
    if (extension.empty()) return std::nullopt;
    for (uint32_t t = 1; t < kNumTypes; ++t)
        for (const std::string_view candidate : table()[t].extensions)
        {
            if (candidate != extension) continue;
            const auto type = static_cast<Type>(t);
            // A row that fails the base test does not end the search: ".vqp" with base kPatch
            // skips kModulePreset and gives kVQPPreset. A base of kNone matches nothing.
            if (!base || isKindOf(type, *base)) return type;
        }
    return std::nullopt;
}

Type typeForModuleName(const std::string& moduleName)
{
    if (moduleName.empty()) return kNone;
    if (moduleName == "main") return kPatch;
    if (moduleName == "Tuning") return kTune;
    return kModulePreset;
}

const char* formatType(Type type)
{
    return type < kNumTypes ? table()[type].enumeratorName : "";
}

} // namespace HB_Clipboard

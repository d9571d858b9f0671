/*
 * Finds out what type of content a path holds, from its extension and, for some formats, from the
 * file's content. determinteTypeFromFile first rejects missing and special files, then answers for
 * folders, then runs the scanners whose table row lists the extension. Scanners share one
 * signature, so content readers and fixed types can stand in the same table. An optional product
 * narrows the native patch, AU preset and favourites scanners to files of that product. A result
 * of type kNone means not recognised.
 */
#include "PresetDB/Manager/HB_PresetFileType.h"

#include "Core/Log/HB_STD_Log.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Instances/HB_PluginDefinition.h"
#include "Files/HB_FileView.h"
#include "PresetDB/Scan/HB_Parser.h"
#include "PresetDB/Database/HB_PresetFavouritesFile.h"
#include "PresetDB/Manager/HB_PresetTypes.h"

#include <filesystem>
#include <limits>
#include <locale>
#include <vector>

namespace fs = std::filesystem;

namespace HB_Parser
{

namespace
{

using namespace HB_Clipboard;

// One table row: the scanner runs when the file's lower-case extension equals one of these strings
// exactly.
struct TypeScannerRow
{
    std::vector<std::string> extensions; // lower case, with the dot
    TypeScanner scanner;
};

// Binds a type to scanFixedType so that it fits the scanner signature; the type is captured by
// value because the function outlives this call.
TypeScanner fixedType(Type type)
{
    return [type](const std::string& path, const std::optional<std::string>& product)
    { return scanFixedType(path, product, type); };
}

// Tried in order; the first scanner that names a type answers.
const std::vector<TypeScannerRow>& typeScanners()
{
    // Built once, on the first call; C++ makes that initialisation thread-safe. New extensions
    // must be in lower case, since the path's extension is lowered before the comparison.
    static const std::vector<TypeScannerRow> rows = {
        {{".vqp"}, scanPresetFile},
        {{".fxp", ".vstpreset", ".vuv"}, scanNativePatchFile},
        {{".aupreset"}, scanAUPresetFile},
        {{".ostrel-soundset"}, fixedType(kSoundset)},
        {{".zip"}, fixedType(kFolderPacked)},
        {{".tun"}, scanTuningFile},
        {{".wav"}, fixedType(kWav_Audio)},
        {{".svg"}, fixedType(kSVG_Image)},
        {{".png"}, fixedType(kPNG_Image)},
        {{".qvm"}, fixedType(kQVM_Script)},
        {{".ostrel-fav"}, scanFavouritesFile},
        {{".mid", ".midi"}, fixedType(kMidiFile)},
        {{".json"}, fixedType(kJSON)},
        {{".xml"}, fixedType(kXML)},
    };
    return rows;
}

void logAccessError(const std::string& path)
{
    HB_STD::debugPrint("Error(determinteTypeFromFile): exception while accessing path:%s", path.c_str());
}

// The number after "<integer>": digits accumulate, other bytes are skipped, "<" ends it. No
// value for a sign, an overflow or a text that ends first.
std::optional<uint32_t> readPlistInteger(std::string_view digits)
{
    // Wider than the result, so the limit test works: value is at most 4294967295 before each
    // step, and ten times that plus 9 still fits. "4294967295<" is accepted, "4294967296<" gives
    // no value. "<" straight away gives 0.
    uint64_t value = 0;
    for (const char c : digits)
    {
        if (c == '<') return static_cast<uint32_t>(value);
        if (c == '-') return std::nullopt;
        if (c < '0' || c > '9') continue;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

// Lowers one char at a time with the global locale, so ".VQP" matches ".vqp"; multi-byte
// characters are not treated as units.
std::string lowerCaseExtension(const std::string& path)
{
    std::string extension = pathExtension(path);
    const std::locale locale;
    for (char& c : extension)
        c = std::tolower(c, locale);
    return extension;
}

TypeScanResult determinteTypeFromFile(const std::string& path, const std::optional<std::string>& product)
{
    const std::string extension = lowerCaseExtension(path);
    // fs::status reports a missing file as a status, not as an exception; what is caught here are
    // failures such as a denied access.
    try
    {
        const fs::file_status status = fs::status(path);
        if (!fs::exists(status))
        {
            HB_STD::debugPrint("Error(determinteTypeFromFile): can't find file path:%s", path.c_str());
            return {};
        }
        // pipes and devices would block or never end the content read
        if (!fs::is_regular_file(status) && !fs::is_directory(status))
        {
            HB_STD::debugPrint("Error(determinteTypeFromFile): not a regular file:%s", path.c_str());
            return {};
        }
    }
    catch (const fs::filesystem_error&)
    {
        logAccessError(path);
        return {};
    }
    // Folders are settled before the extensions, so a folder named "Bass.vqp" is a folder and no
    // scanner tries to read it.
    TypeScanResult result = typeOfDirectory(path);
    if (result.type != kNone) return result;
    for (const TypeScannerRow& row : typeScanners())
        for (const std::string& candidate : row.extensions)
        {
            if (candidate != extension) continue;
            result = row.scanner(path, product);
            // A scanner that answers kNone does not end the search, so a later row with the same
            // extension would still get its turn.
            if (result.type != kNone) return result;
        }
    return result; // type 0 with what the last scanner read
}

// Takes the type from the module name in the file; a plain patch becomes kVQPPreset, to tell it
// from the native formats. An empty module name leaves the type at none but keeps the product that
// was read. The wanted product is not compared here.
TypeScanResult scanPresetFile(const std::string& path, const std::optional<std::string>&)
{
    TypeScanResult result;
    if (!readModuleAndProductNameFromFile(path, result.module, result.product))
    {
        HB_STD::debugPrint("Error(determinteTypeFromFile): Can't parse vqp file %s", path.c_str());
        return {};
    }
    if (!result.module.empty())
    {
        const Type type = typeForModuleName(result.module);
        result.type = type == kPatch ? kVQPPreset : type;
    }
    return result;
}

// Gives a type only if the product matches, the module is a patch and the path's type is a kind of
// native patch. When one of these fails, module and product are still returned without a type, so
// the caller can see what the file contains.
TypeScanResult scanNativePatchFile(const std::string& path, const std::optional<std::string>& product)
{
    TypeScanResult result;
    if (!readModuleAndProductNameFromFile(path, result.module, result.product))
    {
        HB_STD::debugPrint("Error(determinteTypeFromFile): Can't parse file '%s'", path.c_str());
        return {};
    }
    if (product && *product != result.product) return result;
    if (typeForModuleName(result.module) != kPatch) return result;
    if (const std::optional<Type> type = typeForPath(path); type && isKindOf(*type, kNativePatch))
        result.type = *type;
    return result;
}

TypeScanResult scanAUPresetFile(const std::string& path, const std::optional<std::string>& product)
{
    // The text is a view into the mapping, not a copy, so the mapping has to live until the scan
    // has returned; the results hold their own strings.
    const HB_FileView::FileMap view(path);
    return scanAUPresetText(std::string_view(reinterpret_cast<const char*>(view.begin()), view.size()), product);
}

// Searches the text for the subtype key and takes the first "<integer>" after it, without parsing
// the XML. The number identifies the plug-in. With a product given, that product's definition must
// have this id; without one, the id is looked up and the definition supplies the product name.
TypeScanResult scanAUPresetText(std::string_view text, const std::optional<std::string>& product)
{
    const size_t key = text.find("<key>subtype</key>");
    if (key == std::string_view::npos) return {};
    constexpr std::string_view kInteger = "<integer>";
    const size_t integer = text.find(kInteger, key);
    if (integer == std::string_view::npos) return {};
    const std::optional<uint32_t> subtype = readPlistInteger(text.substr(integer + kInteger.size()));
    if (!subtype) return {};
    if (product)
    {
        const HB_PluginDefinition* row = HB_AudioMan::findPluginDefinitionByName(product->c_str());
        if (!row || row->pluginID != *subtype) return {};
        return {kAUPreset, *product, "main"};
    }
    // The lookup takes a signed id, so numbers above 2147483647 turn negative in the cast, with
    // the same bits.
    const HB_PluginDefinition* row = HB_AudioMan::findPluginDefinition(static_cast<int32_t>(*subtype));
    if (!row) return {};
    // A definition may have no product name; the test keeps a null pointer from being made into a
    // string.
    return {kAUPreset, row->productName ? row->productName : "", "main"};
}

TypeScanResult scanTuningFile(const std::string&, const std::optional<std::string>&)
{
    return {kTune, "", "Tuning"};
}

// An unreadable file and one of another sub product both give an empty result.
TypeScanResult scanFavouritesFile(const std::string& path, const std::optional<std::string>& product)
{
    const HB_Presets::FavouritesFileInfo info = HB_Presets::readFavouritesFile(path);
    if (info.error || (product && info.subProduct != *product)) return {};
    return {kFavourites, info.subProduct, ""};
}

TypeScanResult scanFixedType(const std::string&, const std::optional<std::string>&, Type type)
{
    return {static_cast<int32_t>(type), "", ""};
}

// Uses the overload with an error code, so nothing is thrown. A missing path gives no type without
// a log line; other errors are logged.
TypeScanResult typeOfDirectory(const std::string& path)
{
    std::error_code error;
    const bool isFolder = fs::is_directory(path, error);
    if (error && error != std::errc::no_such_file_or_directory)
    {
        logAccessError(path);
        return {};
    }
    return isFolder ? TypeScanResult{kFolder, "", ""} : TypeScanResult{};
}

} // namespace HB_Parser

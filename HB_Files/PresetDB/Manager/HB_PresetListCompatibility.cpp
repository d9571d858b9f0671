/*
 * Narrows a file down step by step: the extension picks the check, the check reads module and
 * product names from the text, and the two tables settle names that are not equal. Control runs
 * from scanFolder to scanFile, which maps the bytes, and on to scanText. Patches end in
 * compareProductNames, module presets in compareModuleTypes; compareOrigin reaches the same pair
 * for items without a file. Functions take the list's product before the file's, while table rows
 * hold the file's product first, so a swap would reverse the one-way rules.
 */
#include "PresetDB/Manager/HB_PresetListCompatibility.h"

#include "Files/HB_FileView.h"
#include "PresetDB/Scan/HB_Parser.h"
#include "PresetDB/Manager/HB_PresetFileType.h"
#include "PresetDB/Manager/HB_PresetTypes.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>

namespace fs = std::filesystem;

namespace HB_Parser
{

namespace
{

using namespace HB_Clipboard;

// (file product, list product): presets of the first are accepted in lists of the second.
constexpr std::string_view kProductAliases[][2] = {
    {"Quenta2", "QuentaVX"},
    {"Quentalina", "Quenta2"},
    {"Quentalina", "QuentaVX"},
    {"Quentalina3", "Quenta 3"},
    {"Quenta 3", "Quentalina3"},
    {"Quentalina3", "Quenta3"},
    {"Quenta3", "Quentalina3"},
    {"QuentaKX", "Quenta2"},
    {"QuentaKX", "QuentaVX"},
    {"Falkirt", "Glimmerfield"},
    {"Tamzor", "Drumlin"},
    {"DrumlinKX", "Drumlin"},
    {"Ferrow-K", "Ferrow Kestrel"},
    {"Ferrow-L", "Ferrow Larkspur"},
    {"Ferrow-M", "Ferrow Marlin"},
    {"Ferrow-N", "Ferrow Nimbus"},
    {"Ferrow-R", "Ferrow Raven"},
    {"Ferrow-V", "Ferrow Vesper"},
    {"Ferrow-W", "Ferrow Willow"},
    {"Ferrow-X", "Ferrow Xylem"},
    {"Pennick", "Ferrow Pennick"},
    {"Ferrow-Z", "Ferrow Zephyr"},
};

// An empty field matches anything; rows with both types empty accept equal preset types.
struct ModuleCompatibility
{
    std::string_view fileProduct, listProduct, fileType, listType;
};

// Each row works one way, so the four products of the family need twelve rows to take each other's
// module presets. The last row leaves both products open, which lets a tuning pass between
// products that share nothing else.
constexpr ModuleCompatibility kModuleCompatibility[] = {
    {"QuentaVX", "Quenta2", "", ""},     {"Quenta2", "QuentaVX", "", ""},
    {"QuentaVX", "Quentalina", "", ""},  {"Quentalina", "QuentaVX", "", ""},
    {"Quenta2", "Quentalina", "", ""},   {"Quentalina", "Quenta2", "", ""},
    {"QuentaVX", "Quentify", "", ""},    {"Quentify", "QuentaVX", "", ""},
    {"Quentify", "Quenta2", "", ""},     {"Quenta2", "Quentify", "", ""},
    {"Quentify", "Quentalina", "", ""},  {"Quentalina", "Quentify", "", ""},
    {"", "", "Tuning", "Tuning"},
};

bool matchesOrAny(std::string_view field, const std::string& value)
{
    return field.empty() || field == value;
}

bool isOneOf(const std::string& extension, std::initializer_list<std::string_view> candidates)
{
    return std::find(candidates.begin(), candidates.end(), extension) != candidates.end();
}

// A backup ("Pad.vqp.bak") is judged by the extension before its own.
std::string judgedExtension(const std::string& path)
{
    const std::string extension = lowerCaseExtension(path);
    // The prefix test also takes numbered backups such as ".bak2". One layer is removed:
    // "Pad.vqp.bak" is judged as ".vqp", while "Pad.bak" is left with no extension and ends as
    // kFileNotForList.
    if (!extension.starts_with(".bak")) return extension;
    return lowerCaseExtension(fs::path(path).filename().stem().string());
}

// A patch in a format that carries the patch text: only its product counts.
FileScanResult checkCarriedPatch(std::string_view text, const std::string& listProduct)
{
    std::string module, product;
    if (!readModuleAndProductName(text, module, product)) return {kFileNotForList, ""};
    if (compareProductNames(listProduct, product) != 0) return {kFileOfOtherProduct, product};
    return {};
}

FileScanResult checkNativePreset(std::string_view text, const std::string& listProduct,
                                 const std::string& listModule, const std::string& listType)
{
    std::string module, product;
    if (!readModuleAndProductName(text, module, product)) return {kFileNotForList, ""};
    const Type fileClipboardType = typeForModuleName(module);
    // Compared before any product, so a module preset dropped on a patch list is reported by its
    // type even if its product would not fit either.
    if (fileClipboardType != typeForModuleName(listModule)) return {kFileOfOtherType, module};
    if (fileClipboardType == kPatch)
    {
        if (compareProductNames(listProduct, product) != 0) return {kFileOfOtherProduct, product};
        return {};
    }
    if (fileClipboardType == kModulePreset || fileClipboardType == kTune)
    {
        // Say a "Filter" list of Quenta2 gets an "LFO" preset, both being module presets. From
        // QuentaVX the first call gives 2, the second, asked as if the list were an "LFO" list,
        // gives 0, and the text is "LFO". From Tamzor both give 2 and the text is "Tamzor:LFO".
        if (compareModuleTypes(listProduct, product, listType, module) == 0) return {};
        // the product is named only when the list takes no presets of it at all
        if (compareModuleTypes(listProduct, product, module, module) == 0) return {kFileOfOtherType, module};
        return {kFileOfOtherType, fmt::format("{}:{}", product, module)};
    }
    return {kFileNotForList, ""}; // neither side names a module
}

} // namespace

FileScanResult scanFile(const std::string& path, const std::string& listProduct, const std::string& listModule,
                        int32_t acceptNKS, int32_t acceptForeign)
{
    // The text passed on points into this mapping, so the view has to live until scanText returns;
    // the result owns its string and may outlive it.
    const HB_FileView::FileMap view(path); // logs a file it cannot map
    if (view.size() == 0) return {kFileEmptyOrUnreadable, ""};
    return scanText(path, std::string_view(reinterpret_cast<const char*>(view.begin()), view.size()), listProduct,
                    listModule, acceptNKS, acceptForeign);
}

FileScanResult scanText(const std::string& path, std::string_view text, const std::string& listProduct,
                        const std::string& listModule, int32_t acceptNKS, int32_t acceptForeign)
{
    const std::string extension = judgedExtension(path);
    const std::string listType = presetTypeFromModuleName(listModule);
    const Type listClipboardType = typeForModuleName(listType);
    if (extension == ".vqp") return checkNativePreset(text, listProduct, listModule, listType);
    if (listClipboardType == kPatch)
    {
        // Only the value 1 switches a format on. With its flag off, a ".fxp" falls through to the
        // last lines and becomes kFileNotForList.
        if ((acceptForeign == 1 && isOneOf(extension, {".fxp", ".vstpreset", ".vuv"})) ||
            (acceptNKS == 1 && isOneOf(extension, {".nksf", ".nksfx"})))
            return checkCarriedPatch(text, listProduct);
        if (acceptForeign == 1 && extension == ".aupreset")
        {
            if (scanAUPresetText(text, listProduct).type == kAUPreset) return {};
            return {kFileOfOtherProduct, ""};
        }
    }
    if (extension == ".tun")
    {
        // A tuning is judged by its extension and the list's type alone; neither its text nor its
        // product is looked at.
        if (listType == "Tuning") return {};
        return {kFileOfOtherType, "Tuning"};
    }
    if (isExtraFileForList(listClipboardType, extension, listProduct, listType)) return {kFileExtraForList, ""};
    return {kFileNotForList, ""};
}

int32_t scanFolder(const std::string& folder, const std::string& listProduct, const std::string& listModule)
{
    std::error_code error;
    fs::recursive_directory_iterator entry(folder, error);
    for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error))
    {
        const std::string name = entry->path().filename().string();
        if (name.starts_with(".") || name == "__MACOSX")
        {
            entry.disable_recursion_pending(); // a hidden folder is not entered
            continue;
        }
        std::error_code statusError;
        // The check follows links while the walk does not enter linked directories, so such a link
        // is passed over. A separate error variable keeps a failed status from ending the loop.
        if (entry->is_directory(statusError)) continue;
        // The first file that does not fit decides and the rest go unread. The walk's order is
        // unspecified, so with several kinds of misfit in the folder the code returned depends on
        // which comes first.
        switch (scanFile(entry->path().string(), listProduct, listModule, 0, 1).kind)
        {
        case kFileFits:
        case kFileExtraForList:
            break;
        case kFileOfOtherProduct:
            return 1;
        case kFileOfOtherType:
            return 2;
        default:
            return 3;
        }
    }
    return 0; // also when the folder could not be opened
}

int32_t compareProductNames(const std::string& listProduct, const std::string& fileProduct)
{
    if (listProduct == fileProduct) return 0;
    // Rows are neither mirrored nor chained: a Falkirt patch fits a Glimmerfield list but the
    // reverse gives 1, and Quentalina needs a row for QuentaVX beside its row for Quenta2.
    const bool alias = std::any_of(std::begin(kProductAliases), std::end(kProductAliases), [&](const auto& row)
                                   { return row[0] == fileProduct && row[1] == listProduct; });
    return alias ? 0 : 1;
}

int32_t compareModuleTypes(const std::string& listProduct, const std::string& fileProduct,
                           const std::string& listType, const std::string& fileType)
{
    // Has to come first: two "main" types would otherwise pass as equal below, or through a family
    // row with empty types.
    if (fileType == "main") return 2;
    if (listProduct == fileProduct && listType == fileType) return 0;
    const bool accepted = std::any_of(
        std::begin(kModuleCompatibility), std::end(kModuleCompatibility),
        [&](const ModuleCompatibility& row)
        {
            if (!matchesOrAny(row.listProduct, listProduct) || !matchesOrAny(row.fileProduct, fileProduct))
                return false;
            return (row.fileType == fileType && row.listType == listType) ||
                   (listType == fileType && row.fileType.empty() && row.listType.empty());
        });
    return accepted ? 0 : 2;
}

int32_t compareOrigin(const std::string& listProduct, const std::string& fileProduct,
                      const std::string& listModule, const std::string& fileModule)
{
    // If only one side is "main" the types cannot be equal, so the other comparison gives 2; a
    // result of 1 comes only from two patches.
    if (listModule == "main" && fileModule == "main") return compareProductNames(listProduct, fileProduct);
    return compareModuleTypes(listProduct, fileProduct, listModule, fileModule);
}

bool isExtraFileForList(Type listClipboardType, const std::string& extension, const std::string& listProduct,
                        const std::string& listType)
{
    if (listProduct != "Pellor" || listClipboardType != kPatch || listType != "main") return false;
    // scanText hands in a lower-cased extension, but other callers need not. The lambda takes
    // unsigned char because tolower is undefined for most negative values.
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == ".wav" || lower == ".qvm";
}

} // namespace HB_Parser

#pragma once
/* Whether a file fits a preset list before it is copied, moved, pasted or dropped into it. A list
   belongs to one product and one module ("main" for patches, a module name, "Tuning"); a file
   fits when its product is the list's or one the list accepts, its preset type is the list's,
   and its format is one the list takes. Two constant tables say which other products a list
   accepts: whole patches by product alias, module presets between the products of one family.
   No state of its own: callable from any thread. */

#include "Exchange/HB_ClipboardTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace HB_Parser
{

enum FileScanKind : int32_t
{
    kFileFits = 0,
    kFileOfOtherProduct = 1,   // text: the file's product
    kFileOfOtherType = 2,      // text: the file's preset type, "product:type", or "Tuning"
    kFileExtraForList = 3,     // not a preset, but taken by the list too
    kFileNotForList = 4,       // unknown format, or a preset text without product line
    kFileEmptyOrUnreadable = 5,
};

struct FileScanResult
{
    int32_t kind = kFileFits;
    std::string text;
};

// acceptNKS 1: NKS preset files count as patches; acceptForeign 1: the plug-in formats' preset
// files (VST2, VST3, Audio Unit) do.
FileScanResult scanFile(const std::string& path, const std::string& listProduct, const std::string& listModule,
                        int32_t acceptNKS, int32_t acceptForeign);
// The same over bytes in memory; the path only gives the extension.
FileScanResult scanText(const std::string& path, std::string_view text, const std::string& listProduct,
                        const std::string& listModule, int32_t acceptNKS, int32_t acceptForeign);
// 0 every file fits (or there is none), 1 a file of a product not accepted, 2 of another preset
// type, 3 a file that is no usable preset. Hidden entries and "__MACOSX" are skipped whole.
int32_t scanFolder(const std::string& folder, const std::string& listProduct, const std::string& listModule);

// 0 accepted, 1 not; an alias accepts its file product in its list product only.
int32_t compareProductNames(const std::string& listProduct, const std::string& fileProduct);
// 0 accepted, 2 not; a patch ("main") is never a module preset.
int32_t compareModuleTypes(const std::string& listProduct, const std::string& fileProduct,
                           const std::string& listType, const std::string& fileType);
// For clipboard items that only carry product and module names.
int32_t compareOrigin(const std::string& listProduct, const std::string& fileProduct,
                      const std::string& listModule, const std::string& fileModule);
bool isExtraFileForList(HB_Clipboard::Type listClipboardType, const std::string& extension,
                        const std::string& listProduct, const std::string& listType);

} // namespace HB_Parser

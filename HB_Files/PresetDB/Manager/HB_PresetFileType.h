#pragma once
/* What kind of file a path holds, named by clipboard type, and which product and module it
   belongs to. A registry of scanners chosen by the file's lower-cased extension answers: some
   name a fixed type, others read the file. Nothing is cached and the scanners keep no state, so
   any thread may ask. The clipboard type table itself compares extensions exactly, so a native
   patch file named in capitals is found by its scanner but gets no type. */

#include "Exchange/HB_ClipboardTypes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace HB_Parser
{

struct TypeScanResult
{
    int32_t type = HB_Clipboard::kNone; // an HB_Clipboard::Type; 0 when not recognised
    std::string product;                // empty when the file does not tell
    std::string module;                 // "main", a preset type, "Tuning"; empty when not told
};

// (path, the product the caller expects, if any)
using TypeScanner = std::function<TypeScanResult(const std::string&, const std::optional<std::string>&)>;

// Missing paths and unreadable status give type 0 with a log line; a file that exists but cannot
// be mapped raises the mapping error to the caller.
TypeScanResult determinteTypeFromFile(const std::string& path, const std::optional<std::string>& product);

TypeScanResult scanPresetFile(const std::string& path, const std::optional<std::string>& product);
TypeScanResult scanNativePatchFile(const std::string& path, const std::optional<std::string>& product);
TypeScanResult scanAUPresetFile(const std::string& path, const std::optional<std::string>& product);
TypeScanResult scanTuningFile(const std::string& path, const std::optional<std::string>& product);
TypeScanResult scanFavouritesFile(const std::string& path, const std::optional<std::string>& product);
TypeScanResult scanFixedType(const std::string& path, const std::optional<std::string>& product,
                             HB_Clipboard::Type type);
// The subtype integer of an Audio Unit preset text, matched against the plug-in definitions.
TypeScanResult scanAUPresetText(std::string_view text, const std::optional<std::string>& product);
TypeScanResult typeOfDirectory(const std::string& path);

// The last extension of the path, dot included, lower-cased with the global locale.
std::string lowerCaseExtension(const std::string& path);

} // namespace HB_Parser

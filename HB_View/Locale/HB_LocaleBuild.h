#pragma once
/* The locale source build: translators edit plain folders (one per locale, "en", "de", "pt_BR")
   and each is built into an archive "<name>.ostrel-locale". "config.json" is required and gets
   the archive revision; the files directly in "strings" merge into the archive's "strings.json";
   the platform files ("strings_mac.json", "strings_linux.json", "strings_win.json") are written
   re-serialised; everything else (the "dialogs") is copied as it is. The first locale built is
   the reference the others are compared with; keys defined twice are reported and the first
   wins. Every problem becomes one text of the error list.

   An archive is written beside the old one and replaces it only when complete, so a failed
   build leaves the editor its previous texts. Depends on HB_Files only: the build-time tool
   compiles this file on its own. */

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace HB_LocaleBuild
{

inline constexpr int32_t kRevision = 22175;
inline constexpr size_t kMaxHeldViews = 100; // the writer is flushed when this many are held

struct Reference
{
    bool isSet = false;
    std::string localeName;
    std::map<std::string, std::map<std::string, std::string>> stringFiles; // by path in the source
};

using Errors = std::vector<std::string>;

// true for entries a source never contributes: an element beginning with '.', or "__MACOSX" first.
bool skipLocaleSourceEntry(const std::filesystem::path& path);
// 0 passed over silently ('.' or '_' first), 1 a locale name, -1 a name that does not conform.
int classifyLocaleName(const std::string& name);
// Builds one locale source into localeDir; true when the archive was written with its configuration.
bool createLocaleFiles(const std::filesystem::path& source, const std::filesystem::path& localeDir, Errors& errors,
                       Reference& reference);
// Every locale folder directly inside sourceRoot, in name order (the first is the reference);
// false when the reference recorded no string file.
bool buildLocaleFolders(const std::filesystem::path& sourceRoot, const std::filesystem::path& localeDir,
                        Errors& errors);

} // namespace HB_LocaleBuild

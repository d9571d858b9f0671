#pragma once
/* From archive entries to the user's content folders. The content folder table names the
   top-level folders an archive may carry; the folder map resolves them for one install; mapEntry
   turns an entry into (target folder, relative path); buildInstallPlan decides per entry; and
   executeInstallPlan carries the plan out in two steps: every new file is first written to a
   hidden staging file beside its destination, and only when all of them were written are old
   files moved away and the staged ones renamed into place. A plan that fails while staging
   removes what it staged and the folders it made, leaving the user's folders as they were. */

#include "Archives/HB_FileArchiveThreads.h"
#include "Files/HB_SpecialFolders.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace HB_FileArchive
{

struct ContentFolder
{
    const char* name; // top-level folder in the archive
    int32_t domain;
    HB_FolderKind kind;
    bool perSubProduct;
    bool previews; // files go into ".previews" folders
};
extern const ContentFolder kContentFolders[7];

struct FolderMapping
{
    std::string name;
    int32_t domain = 0;
    int32_t kind = 0;
    bool perSubProduct = false;
    bool previews = false;
    std::string folder;     // the resolved target folder
    std::string subProduct; // the sub product it was resolved for
};
using FolderMap = std::vector<FolderMapping>;

struct InstallPlan
{
    struct Item
    {
        std::string source; // entry path in the archive
        std::string targetFolder;
        std::string relativePath; // destination is targetFolder / relativePath
        bool isDirectory = false;
        bool exists = false;
        bool identical = false; // taken as installed already: not written
    };
    int32_t conflicts = 0; // existing files that differ
    int32_t toCopy = 0;    // files to write
    std::vector<Item> items;
};

FolderMap buildFolderMap(const std::string& manufacturer, const std::string& mainProduct,
                         const std::vector<std::string>& subProducts);
const FolderMapping* findFolderMapping(const FolderMap& map, const std::string& name,
                                       const std::string& subProduct);
std::optional<std::pair<std::string, std::string>> mapEntry(const FolderMap& map,
                                                            const std::string& entryPath,
                                                            const std::vector<std::string>& subProducts,
                                                            bool installNksContent);
bool isIgnoredEntry(const std::string& entryPath);

// lastStarted and lastFinished: seconds since the epoch of the previous install (0 for none).
// Throws boost::bad_any_cast when the reader has no "sub_product" list.
InstallPlan buildInstallPlan(Reader& reader, Verbose verbose, const FolderMap& map, int64_t lastStarted,
                             int64_t lastFinished, std::unordered_set<std::string>& moduleFolders,
                             bool installNksContent);
// False when a file could not be staged: nothing of the plan was put in place then. Counts
// errors into the context; throws for an invalid overwrite mode and failed renames.
bool executeInstallPlan(const InstallPlan& plan, const std::optional<std::filesystem::path>& backupFolder,
                        Reader& reader, OverwriteMode mode, Verbose verbose, InstallThreadContext& context,
                        HB_DisplayInfo::Progress& progress);

} // namespace HB_FileArchive

/*
 * Turns clipboard items and preset folders into files on disk. For promised favourites, candidate
 * bases are read from the environment, the first that accepts a new directory holds the process's
 * folder, and the item is fulfilled inside it. Copying recurses through a folder's children and
 * notes every written path in the same item. Failures with favourites or archive entries are
 * logged, whereas copying lets exceptions reach its caller.
 */
#include "PresetList/Folders/PresetFolderFiles.h"

#include "Archives/HB_FileArchive.h"
#include "Core/Log/HB_STD_Log.h"
#include "Files/HB_FileView.h"
#include "Files/HB_PathHelpers.h"
#include "PresetList/Folders/PresetFolder.h"

#include <fmt/format.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace HB_Clipboard;

namespace
{

constexpr const char* kPromiseFolderPattern = "com.ostrel.clipboard-promises.XXXXXX";

// Bases that only this user can reach, in order of preference: the runtime folder, then the
// cache folder.
std::vector<fs::path> privateBaseFolders()
{
    // An unset or empty variable is passed over, and HOME counts only when XDG_CACHE_HOME gives
    // nothing. With none of the three the list is empty and no promise folder can be made.
    std::vector<fs::path> bases;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) bases.emplace_back(runtime);
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache)
        bases.emplace_back(cache);
    else if (const char* home = std::getenv("HOME"); home && *home)
        bases.push_back(fs::path(home) / ".cache");
    return bases;
}

class PrivatePromiseFolder
{
  public:
    PrivatePromiseFolder() : folder(makePrivatePromiseFolder(privateBaseFolders())) {}
    ~PrivatePromiseFolder()
    {
        std::error_code ignored;
        if (folder && ::getpid() == owner) fs::remove_all(*folder, ignored);
    }
    PrivatePromiseFolder(const PrivatePromiseFolder&) = delete;
    PrivatePromiseFolder& operator=(const PrivatePromiseFolder&) = delete;

    std::optional<fs::path> folder;

  private:
    pid_t owner = ::getpid(); // a forked child must not remove its parent's folder
};

} // namespace

std::optional<fs::path> makePrivatePromiseFolder(const std::vector<fs::path>& bases)
{
    for (const fs::path& base : bases)
    {
        std::error_code error;
        fs::create_directories(base, error);
        // mkdtemp replaces the trailing X characters in this buffer, which must therefore be
        // modifiable and afterwards holds the path to return.
        std::string pattern = (base / kPromiseFolderPattern).string();
        if (!error && mkdtemp(pattern.data())) return fs::path(pattern); // mode 0700, made atomically
        HB_STD::debugPrintFmt("ERROR: Can not create a temporary folder in '{}'.", base.string());
    }
    return std::nullopt;
}

std::optional<fs::path> getPrivatePromiseFolder()
{
    // Built by the first call and kept until exit. A failed attempt is kept too, so later calls
    // return nothing without trying again.
    static PrivatePromiseFolder promises;
    return promises.folder;
}

std::string getFavouritesFilePath(Item& item)
{
    const DataEntry* entry = item.find({std::nullopt, {kFavourites}, std::nullopt});
    if (!entry) return {};
    if (!entry->promised) return item.getPath(kFavourites).value_or("");
    // Must come before the folder below is emptied, or a repeated call would delete the file it is
    // about to return.
    if (std::optional<std::string> cached = item.getString(kPromisedPath)) return *cached;
    fs::path folder;
    try
    {
        const std::optional<fs::path> base = getPrivatePromiseFolder();
        if (!base) throw std::runtime_error("no private folder");
        folder = *base / "favourites";
        // only the item resolved last keeps its file here
        fs::remove_all(folder);
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::owner_all);
        const std::optional<std::string> path = item.fulfilPromise(folder.string(), kFavourites);
        if (!path) return {};
        item.setUserData(kPromisedPath, *path);
        return *path;
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrintFmt("ERROR: Can't create temp file {} - {}", folder.string(), error.what());
        return {};
    }
}

void addFileToArchive(ArchiveTarget& target, const std::string& folderInArchive, const std::string& nameInArchive,
                      const std::string& filePath, std::vector<std::string>& added)
{
    const HB_FileView::FileMap map{fs::path(filePath)};
    std::error_code error;
    // an empty view is also what an empty file maps to
    const bool readable = map.data() || (fs::is_regular_file(filePath, error) && fs::file_size(filePath, error) == 0);
    const std::string entryName = folderInArchive.empty() ? nameInArchive : folderInArchive + "/" + nameInArchive;
    // For folder "Bass" and name "Lead.x" the entry is "Bass/Lead.x", while added receives just
    // "Lead.x".
    if (readable && !error && target.writer.addFile(entryName, map, false))
        added.push_back(nameInArchive);
    else
        HB_STD::debugPrintFmt("ERROR: Could not add file '{}' to archive '{}'", filePath, target.archivePath);
    // the writer references the mapped bytes until it has written them
    target.writer.flush();
}

std::string makeCopyDirectoryName(const std::string& title)
{
    // a valid file name that is never "", "." or "..": the copy stays inside its target
    return makeFolderDropName(title, 0);
}

namespace
{

void copyAndRecord(Item& item, const fs::path& source, const fs::path& destination)
{
    // An existing destination makes copy_file throw, so nothing is overwritten, and the source is
    // recorded only once its copy exists.
    fs::copy_file(source, destination, fs::copy_options::none);
    item.setUserData(destination.string(), source.string());
}

bool isSameFile(const fs::path& a, const fs::path& b)
{
    std::error_code error;
    return fs::equivalent(a, b, error) && !error;
}

} // namespace

// Works in two passes so that plain names win over counted ones. If /a/Lead.x and /b/Lead.x are
// both listed, the first becomes target/Lead.x; the second finds the name taken and waits in kept
// until the other presets and the children are written. A throw midway leaves earlier copies in
// place.
void copyPresetsTo(Item& item, const fs::path& target, PresetFolder& folder, int64_t maxNameLength)
{
    fs::create_directories(target);
    std::vector<fs::path> kept;
    for (const fs::path& source : folder.getPresetPaths())
    {
        const fs::path destination = target / source.filename();
        // This test has to precede the name check: a preset already lying in target would
        // otherwise be taken for a clash and copied beside itself.
        if (isSameFile(source, destination)) continue;
        // symlink_status does not follow links, so a dangling link also counts as a taken name.
        if (fs::exists(fs::symlink_status(destination)))
            kept.push_back(source);
        else
            copyAndRecord(item, source, destination);
    }
    for (PresetFolder* child : folder.getChildren())
        copyPresetsTo(item, target / makeCopyDirectoryName(child->getTitle()), *child, maxNameLength);
    // Zero or a negative length means no limit. The limit applies to counted names only; the first
    // pass keeps names whole.
    const size_t limit = maxNameLength > 0 ? static_cast<size_t>(maxNameLength) : HB_STD::kNoNameLimit;
    for (const fs::path& source : kept)
    {
        const std::optional<fs::path> destination = HB_STD::uniqueCountedPath(
            target, source.stem().string(), limit, source.extension().string(), ' ', 2);
        if (!destination) throw std::runtime_error("no free name for " + source.filename().string());
        copyAndRecord(item, source, *destination);
    }
}

/*
 * Resolves a clipboard entry to a path on disk, making a temporary folder only when the entry
 * needs one. getPath tries the cached path, then unpacking, then the item's own path, and last the
 * promise. mFolder marks ownership: destruction, move assignment and an unfulfilled promise all
 * end in removeTemporaryFolder, which deletes nothing unless it is set.
 */
#include "Exchange/HB_ClipboardPathHelper.h"

#include "Archives/HB_FileArchivePack.h"
#include "Core/Log/HB_STD_Log.h"

#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace HB_Clipboard
{

std::optional<fs::path> makePromiseFolderPath()
{
    const char* tmp = std::getenv("TMPDIR");
    const fs::path base = (tmp && *tmp) ? fs::path(tmp) : fs::path("/tmp");
    std::string pattern = (base / (std::string(kPromiseFolderPrefix) + "XXXXXX")).string();
    // mkdtemp overwrites the six X's in place, so it needs a writable buffer, and pattern then
    // holds the real folder name.
    if (!mkdtemp(pattern.data()))
    {
        HB_STD::debugPrintFmt("makePromiseFolderPath: could not create a folder in '{}'", base.string());
        return std::nullopt;
    }
    return fs::path(pattern);
}

std::string formatOptionalPath(const std::optional<fs::path>& path)
{
    return path ? path->string() : std::string("[std::nullopt]");
}

PathHelper::PathHelper(PathHelper&& other) noexcept
    : mItem(other.mItem), mType(other.mType), mUnpack(other.mUnpack), mCachedPath(std::move(other.mCachedPath)),
      mFolder(std::move(other.mFolder))
{
    // A moved-from optional stays engaged; without these resets the source's destructor could
    // delete the folder this helper now owns.
    other.mCachedPath.reset();
    other.mFolder.reset();
}

PathHelper& PathHelper::operator=(PathHelper&& other) noexcept
{
    if (this == &other) return *this;
    // Must run before mFolder is overwritten, or the old folder would stay on disk with no owner.
    removeTemporaryFolder();
    mItem = other.mItem;
    mType = other.mType;
    mUnpack = other.mUnpack;
    mCachedPath = std::move(other.mCachedPath);
    mFolder = std::move(other.mFolder);
    other.mCachedPath.reset();
    other.mFolder.reset();
    return *this;
}

PathHelper::~PathHelper()
{
    removeTemporaryFolder();
}

std::optional<fs::path> PathHelper::getPath()
{
    if (!mItem) return std::nullopt;
    if (mCachedPath) return mCachedPath;
    if (mType == kFolderPacked && mUnpack)
    {
        const DataEntry* packed = mItem->find(Filter{DataKind::File, {kFolderPacked}, false});
        const auto* archive = packed ? std::get_if<Path>(&packed->value) : nullptr;
        if (!archive) return std::nullopt;
        const auto folder = makePromiseFolderPath();
        if (!folder) return std::nullopt;
        mCachedPath = mFolder = folder;
        const fs::path destination = *folder / fs::path(archive->path).stem();
        HB_FileArchive::unpackSynced(archive->path, destination, false); // logs its own failures
        return destination;
    }
    // An entry's own path is not cached and leaves mFolder empty, so the user's file is never
    // deleted here.
    if (const auto path = mItem->getPath(mType)) return fs::path(*path);
    const auto folder = makePromiseFolderPath();
    if (!folder) return std::nullopt;
    // Recorded before the promise runs, so the folder is removed even if fulfilling it throws.
    mFolder = folder;
    if (const auto produced = mItem->fulfilPromise(folder->string(), mType)) mCachedPath = fs::path(*produced);
    else removeTemporaryFolder(); // nothing was produced: the empty folder goes at once
    return mCachedPath;
}

void PathHelper::removeTemporaryFolder() noexcept
{
    if (!mFolder) return;
    std::error_code error;
    fs::remove_all(*mFolder, error);
    if (error)
        HB_STD::debugPrintFmt("PathHelper could not delete path '{}' - {}", formatOptionalPath(mCachedPath),
                              error.message());
    // Forgotten even when deletion failed, so it is not retried; the cached path goes too, after
    // the log line has used it.
    mFolder.reset();
    mCachedPath.reset();
}

} // namespace HB_Clipboard

// The database's answer to changes made to its preset folders by other programs: each event
// edits the rows at once; the delegates hear of the changes once per kind at the end of the
// batch. Events refused while the database is not ready leave a full rescan pending instead.

#include "Core/Log/HB_STD_Log.h"
#include "PresetDB/Database/HB_PresetDatabaseImpl.h"
#include "PresetDB/Manager/HB_PresetFileType.h"
#include "PresetDB/Scan/HB_PresetInsertion.h"
#include "PresetDB/Manager/HB_PresetTypes.h"

#include <filesystem>
#include <sqlite3.h>

namespace fs = std::filesystem;

namespace HB_Presets
{

namespace
{

// The handlers below compare their isDirectory argument with these two codes; an event with
// another value edits no row.
constexpr uint32_t kEventFile = 0;
constexpr uint32_t kEventFolder = 1;

// Whether the file can be read back as a preset: not empty, and a native preset's meta header,
// when it has one, ends within the bytes read. A file being written over fails this until its
// header is complete.
bool presetFileReadsBack(const std::string& filePath)
{
    // A file that cannot be opened makes readPresetHeaderBytes throw, and that counts as not
    // readable, so the caller keeps the row it has.
    try
    {
        std::error_code error;
        // With an error code passed in, file_size does not throw for a missing file; it sets the
        // code, which is tested after the size.
        if (fs::file_size(filePath, error) == 0 || error) return false;
        // Other formats carry no meta header to check, so being non-empty is enough for them.
        if (presetFormatFromExtension(filePath) != HB_PresetFormatNative) return true;
        const std::string header = readPresetHeaderBytes(filePath);
        const bool hasHeader = header.starts_with("/*@Meta") || header.starts_with("/*@meta");
        return !hasHeader || header.find("*/") != std::string::npos;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

void logUnreadableChange(const std::string& filePath)
{
    HB_STD::debugPrintFmt("preset file '{}' could not be read after a change; its row is kept.", filePath);
}

} // namespace

// Can be called again without harm: an existing observer is kept, with the folders it was given at
// the start. If creation fails the pointer stays null and a later call tries again.
void Database::Impl::watchRootFolders()
{
    if (mObserver) return;
    mObserver = HB_FilesystemObserver::createObserver(1.0, false);
    if (!mObserver)
    {
        HB_STD::debugPrint("ERROR: Can't create presets filesystem observer.");
        return;
    }
    std::vector<HB_FilesystemObserver::Path> folders;
    for (const auto& root : mRootFolders)
        folders.emplace_back(root.second);
    mObserver->observe(folders);
    mObserver->addListener(this);
}

// The gate each event handler passes first. Without the lock the event is dropped without a trace;
// with it but before the database is ready, the event is logged and mRescanPending is set, so that
// endEvents makes up for it with a scan.
bool Database::Impl::acceptsEvent(const char* refusal, const std::string& path, const std::string& newPath)
{
    if (!holdsLock()) return false;
    if (mState == kStateReady) return true;
    // The refusal text is chosen at run time, so the format check at compile time is switched off.
    // Texts with one placeholder ignore the second path.
    HB_STD::debugPrintFmt(fmt::runtime(refusal), path, newPath);
    mRescanPending = true;
    return false;
}

// Derives the name from the database file: the last 8 characters of its stem are cut, whatever
// they are. A stem of 15 characters gives the first 7, one of exactly 8 gives an empty name, and a
// shorter one is returned whole. A connection without a file name gives an empty name too.
std::string Database::Impl::getProductName() const
{
    constexpr size_t kPresetsSuffixLength = 8;
    const char* file = sqlite3_db_filename(mConnection.handle(), "main");
    const std::string stem = file ? fs::path(file).stem().string() : std::string();
    return stem.size() < kPresetsSuffixLength ? stem : stem.substr(0, stem.size() - kPresetsSuffixLength);
}

// Cuts one trailing slash, so "/Bass/" and "/Bass" become the same folder; a lone "/" stays. An
// empty result means that the path lies outside every root, and the callers test for it before
// they touch rows.
std::string Database::Impl::databaseFolderOfPath(const std::string& path) const
{
    std::string folder = getDBPath(path);
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

bool Database::Impl::isInsideRoots(const std::string& filePath) const
{
    // a file outside every root would be stored under its absolute folder
    if (!databaseFolderOfPath(fs::path(filePath).parent_path().string()).empty()) return true;
    HB_STD::debugPrintFmt("preset file '{}' outside the preset folders ignored.", filePath);
    return false;
}

// Serves folder renames and folder moves alike. Rows are rewritten only if both ends map to a
// database folder; the folder cache is rebuilt at the end of the batch in either case.
void Database::Impl::moveFolderRows(const std::string& oldPath, const std::string& newPath)
{
    const std::string oldFolder = databaseFolderOfPath(oldPath), newFolder = databaseFolderOfPath(newPath);
    if (!oldFolder.empty() && !newFolder.empty()) movePath(oldFolder, newFolder, true);
    mFoldersChanged = true;
}

// Removes the row of a file that was overwritten by a rename or move, as two rows would otherwise
// share one path. It has to run before the moved row gets its new name or folder, because the
// lookup by path could then find that row. The ID comparison keeps a preset from deleting itself
// when old and new path lead to the same row.
void Database::Impl::forgetReplacedFile(const std::string& newPath, int64_t movedID)
{
    const std::optional<int64_t> replaced = getPresetIDForPath(newPath);
    if (replaced && *replaced != movedID) deletePreset(*replaced, false);
}

void Database::Impl::fileCreated(const HB_FilesystemObserver::Path& path, uint32_t isDirectory)
{
    const std::string text = path.string();
    if (!acceptsEvent("-creation of '{}' blocked.", text)) return;
    if (isDirectory == kEventFolder)
    {
        mFoldersChanged = mNewFolder = true; // the incremental scan at the batch's end enters its files
        return;
    }
    // AppleDouble companion files are not presets of their own, so they are dropped before the
    // file is opened for its type.
    if (isDirectory != kEventFile || !isNotAppleDoubleFile(text) || !isInsideRoots(text)) return;
    const auto type = static_cast<HB_Clipboard::Type>(HB_Parser::determinteTypeFromFile(text, getProductName()).type);
    if (type == HB_Clipboard::kNone)
    {
        HB_STD::debugPrintFmt("File of unknown type detected at '{}'", text);
        return;
    }
    // A recognised type is not enough: only native patches and presets get a row.
    if (!HB_Clipboard::isKindOf(type, HB_Clipboard::kNativePatch) && !HB_Clipboard::isKindOf(type, HB_Clipboard::kPreset))
        return;
    // A creation event may arrive for a file that a scan has already entered; a second row would
    // list it twice.
    if (getPresetIDForPath(text)) return; // already listed
    addPresetFile(text, 0, false);
    mPresetChanged = mPresetListChanged = true;
}

// Folders are handled by database path and files by row ID. The change flags are set even when no
// row matched, so the delegates may be told of a removal that changed nothing.
void Database::Impl::fileRemoved(const HB_FilesystemObserver::Path& path, uint32_t isDirectory)
{
    const std::string text = path.string();
    if (!acceptsEvent("-removal of '{}' blocked.", text)) return;
    if (isDirectory == kEventFolder)
    {
        // A folder outside every root maps to no database folder, whose condition would
        // select the presets of every root.
        const std::string folder = databaseFolderOfPath(text);
        if (folder.empty() || folder == "/")
            HB_STD::debugPrintFmt("removal of folder '{}' outside the preset folders ignored.", text);
        else
            deletePresetsInFolder(folder);
        mPresetListChanged = mFoldersChanged = true;
        return;
    }
    if (isDirectory != kEventFile) return;
    if (const std::optional<int64_t> id = getPresetIDForPath(text)) deletePreset(*id, false);
    mPresetChanged = mPresetListChanged = true;
}

void Database::Impl::fileModified(const HB_FilesystemObserver::Path& path, uint32_t isDirectory)
{
    const std::string text = path.string();
    if (!acceptsEvent("-modification of '{}' blocked.", text)) return;
    if (isDirectory != kEventFile) return;
    const std::optional<int64_t> id = getPresetIDForPath(text);
    if (!id) return; // only listed presets are read again
    // This check must come before the delete. A program may still be writing the file, and
    // deleting first would lose the row with nothing to put in its place.
    if (!presetFileReadsBack(text)) return logUnreadableChange(text);
    // The row is replaced under its old ID, so references to the preset by ID keep their meaning.
    // The list flag stays unset because the same presets are listed as before.
    deletePreset(*id, true);
    addPreset(text, *id, true);
    mPresetChanged = true;
}

// A rename within a folder: the row keeps its ID and folder and takes the stem of the new file
// name. An event for a file without a row changes nothing.
void Database::Impl::fileRenamed(const HB_FilesystemObserver::Path& oldPath,
                                 const HB_FilesystemObserver::Path& newPath, uint32_t isDirectory)
{
    const std::string oldText = oldPath.string(), newText = newPath.string();
    if (!acceptsEvent("-renaming of '{}' to '{}' blocked.", oldText, newText)) return;
    if (isDirectory == kEventFolder) return moveFolderRows(oldText, newText);
    if (isDirectory != kEventFile) return;
    // Only the name changes: the stored format stays even when the extension changed.
    if (const std::optional<int64_t> id = getPresetIDForPath(oldText))
    {
        forgetReplacedFile(newText, *id);
        renamePreset(*id, newPath.stem().string());
        mPresetChanged = mPresetListChanged = true;
    }
}

void Database::Impl::fileMoved(const HB_FilesystemObserver::Path& oldPath,
                               const HB_FilesystemObserver::Path& newPath, uint32_t isDirectory)
{
    const std::string oldText = oldPath.string(), newText = newPath.string();
    if (!acceptsEvent("-moving of '{}' to '{}' blocked.", oldText, newText)) return;
    if (isDirectory == kEventFolder) return moveFolderRows(oldText, newText);
    if (isDirectory != kEventFile) return;
    const std::string newFolder = databaseFolderOfPath(newPath.parent_path().string());
    if (newFolder.empty()) return;
    if (const std::optional<int64_t> id = getPresetIDForPath(oldText))
    {
        // The name is not written here, only the folder: "/A/Lead" moved to "/B/Lead" keeps "Lead"
        // and gets the database path of "/B".
        forgetReplacedFile(newText, *id);
        setPresetPath(*id, newFolder);
        mPresetChanged = mPresetListChanged = true;
    }
}

// Brings a list of changed and a list of new files into the database in one transaction, so either
// all of their rows change or none do. The folder tree mutex is held throughout, progress calls
// included, so a callback must not try to take it.
void Database::Impl::rescanPresets(const std::vector<std::string>& modified,
                                   const std::vector<std::string>& added,
                                   const std::function<void(int32_t, int32_t)>& progress)
{
    std::lock_guard<std::mutex> hold(mFolderTreeMutex);
    // a failing BEGIN is logged and raised
    HB_Sqlite::Transaction transaction(mConnection);
    try
    {
        // The highest index, not the count: two modified files and one new file give 2, and the
        // calls run from 0 to 2. With both lists empty it is -1 and progress is never called.
        const int32_t last = static_cast<int32_t>(modified.size() + added.size()) - 1;
        int32_t index = 0;
        // Replaces one row under its existing ID. As in fileModified, the file is proved readable
        // before the old rows go; an unreadable one keeps them and the loop goes on.
        const auto reenter = [this](const std::string& path, int64_t id)
        {
            if (!presetFileReadsBack(path)) return logUnreadableChange(path);
            deletePresetRows(id, true);
            incrementChangeCounter();
            addPresetFile(path, id, true);
        };
        for (const std::string& path : modified)
        {
            const std::optional<int64_t> id = getPresetIDForPath(path);
            if (!id) continue;
            reenter(path, *id);
            progress(last, index++);
        }
        for (const std::string& path : added)
        {
            // a file listed already was written over: a second row would stand beside the first
            if (const std::optional<int64_t> id = getPresetIDForPath(path))
                reenter(path, *id);
            else if (isInsideRoots(path))
                addPresetFile(path, 0, false);
            progress(last, index++);
        }
        transaction.commit();
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        // Only SQLite errors end here. Another exception passes on to the caller, and the commit
        // is not reached then either.
        HB_STD::debugPrint("could not rescan presets, error: %s\n", e.what()); // rolled back
    }
}

// Starts a batch with clean flags. While a rescan is pending the flags stay as they are, since
// endEvents still has to deal with that scan.
void Database::Impl::beginEvents()
{
    if (!holdsLock() || mRescanPending) return;
    mPresetChanged = mPresetListChanged = mFoldersChanged = mNewFolder = false;
    mEventBatchOpen = true;
}

void Database::Impl::endEvents(bool inconclusive)
{
    // Cleared before the first return, so that no path through this function leaves the batch
    // open.
    mEventBatchOpen = false;
    if (!holdsLock()) return;
    if (mRescanPending)
    {
        // The pending mark survives here, and the end of a later batch tries again.
        if (mState != kStateReady)
        {
            HB_STD::debugPrint("NOTE: file system changes blocked by database scan.");
            return;
        }
        startScan(false, false, false);
        // Cleared only after startScan has returned; if that throws, the request is not lost.
        mRescanPending = false;
    }
    // The observer could not tell what happened, so the row flags are no basis for a message: the
    // folder cache is rebuilt and the delegates are not called.
    if (inconclusive)
    {
        HB_STD::debugPrint("NOTE: Encountered inconclusive filesystem event, rescan is required.");
        rebuildFolderCache();
        return;
    }
    if (mFoldersChanged)
    {
        // The cache comes first, so that it already holds the new folders when the delegates are
        // told.
        rebuildFolderCache();
        tellDelegates([this](DatabaseUpdatesDelegate& d) { d.handlePresetFoldersChanged(*mOwner, true); });
    }
    if (mPresetChanged) tellDelegates([this](DatabaseUpdatesDelegate& d) { d.handlePresetChanged(*mOwner); });
    if (mPresetListChanged)
        tellDelegates([this](DatabaseUpdatesDelegate& d) { d.handlePresetListChanged(*mOwner); });
    // Comes last, after the delegates have heard of the edits already made. The final argument
    // asks for the incremental scan, unlike the full one above.
    if (mNewFolder) startScan(false, false, true);
}

} // namespace HB_Presets

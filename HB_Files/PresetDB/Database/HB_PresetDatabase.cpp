/*
 * Carries the public face of the preset database: nearly all calls go straight to the working
 * object held in mImpl, so callers need not know its layout. A few bodies add a step of their own.
 * suspend and resume write the scan flag, then set and report a state; reloadPreset pairs a delete
 * with an add; copyFavourite puts a read and a write in one transaction. The notify functions turn
 * an event into a delegate call and leave the choice of receivers to the working object.
 */
#include "PresetDB/Database/HB_PresetDatabase.h"

#include "Core/Log/HB_STD_Log.h"
#include "PresetDB/Database/HB_PresetDatabaseImpl.h"

#include <sqlite3.h>

namespace HB_Presets
{

Database::Database(const std::string& path) : Database(path, DatabaseSteps::standard())
{
}

// The working object receives this pointer while the Database is still under construction. Its
// constructor stores the pointer and calls nothing through it, and that has to stay so.
Database::Database(const std::string& path, DatabaseSteps steps)
    : mImpl(std::make_unique<Impl>(this, path, std::move(steps)))
{
}

// Defined here, where Impl is a complete type: unique_ptr needs that to delete it.
Database::~Database() = default;

// False is not a failure. It means that the lock file was not obtained, or that this object had
// been opened before, in which case the search lists are read again.
bool Database::open(const std::string& tagsFile, const std::string& nksMapFile, bool logTimes, bool forceScan,
                    bool delayed)
{
    return mImpl->open(tagsFile, nksMapFile, logTimes, forceScan, delayed);
}

std::string Database::getFilePath() const
{
    // SQLite gives null when it has no name for the database and may give an empty text for one in
    // memory, so both cases end as an empty path.
    const char* name = sqlite3_db_filename(mImpl->connection().handle(), "main");
    return name ? name : "";
}

void Database::restoreFavouritesAfterScan(const std::string& favouritesFile, const std::string& manufacturer,
                                          const std::string& mainProduct, const std::string& subProduct)
{
    // The braces fill the record in the order path, maker, product, sub-product. All four are
    // strings, so the compiler does not notice two that are swapped.
    mImpl->restoreFavouritesAfterScan({favouritesFile, manufacturer, mainProduct, subProduct});
}

void Database::addRootFolder(const std::string& databasePath, const std::string& fileSystemPath)
{
    mImpl->addRootFolder(databasePath, fileSystemPath);
}

std::shared_ptr<SearchHistory> Database::getSearchHistory() const
{
    return mImpl->searchHistory();
}

std::shared_ptr<SavedSearches> Database::getSavedSearches() const
{
    return mImpl->savedSearches();
}

void Database::reloadSearchLists()
{
    mImpl->reloadSearchLists();
}

float Database::getScanProgress() const
{
    return mImpl->progress();
}

bool Database::isScanIdle()
{
    // The flag lies in the shared file, so the answer covers other processes too. 0 means that
    // nothing runs and 3 that the last scan was aborted; 1 and 2 mean a scan or a suspended
    // database. A flag that cannot be read comes back as 1 and so counts as busy.
    const int flag = mImpl->scanFlag();
    return flag == 0 || flag == 3;
}

bool Database::startScan(bool logTimes, bool delayed, bool incremental)
{
    return mImpl->startScan(logTimes, delayed, incremental);
}

bool Database::resumeAbortedScan(bool logTimes, bool delayed)
{
    // The answer tells that the last scan was aborted, not that a new one began: the result of
    // startScan is dropped. The last argument, false, asks for a full scan, not an incremental
    // one.
    if (mImpl->scanFlag() != 3) return false;
    mImpl->startScan(logTimes, delayed, false);
    return true;
}

void Database::suspend()
{
    // With 2 in the file, isScanIdle says no in each process, and a process that runs no scan
    // itself moves to the other-process state on its next timer tick. The flag is written before
    // the local state, so a statement that throws leaves that state as it was.
    mImpl->connection().exec("UPDATE main.globals SET scan=2;");
    mImpl->setState(kStateScanWalking);
    mImpl->reportState();
}

void Database::resume()
{
    mImpl->connection().exec("UPDATE main.globals SET scan=0;");
    // When ready was not yet the reported state, the report first reads the folder cache and sets
    // up the watch on the root folders, then tells the delegates. A rescan left pending by file
    // events starts on a later timer tick, not here.
    mImpl->setState(kStateReady);
    mImpl->reportState();
}

void Database::rescanPresets(const std::vector<std::string>& modified, const std::vector<std::string>& added,
                             const std::function<void(int32_t, int32_t)>& progress)
{
    mImpl->rescanPresets(modified, added, progress);
}

bool Database::ensureLock()
{
    return mImpl->ensureLock();
}

void Database::close()
{
    // The connection stays open until this object is destroyed. A running scan ends through the
    // replies: when the last delegate unregisters, removeUpdatesDelegate stops it.
    mImpl->tellDelegates([this](DatabaseUpdatesDelegate& d) { d.handleDatabaseClosed(*this); });
}

std::string Database::getDBPath(const std::string& fileSystemPath) const
{
    return mImpl->getDBPath(fileSystemPath);
}

bool Database::hasFolder(const std::string& fileSystemPath) const
{
    return mImpl->hasFolder(fileSystemPath);
}

std::optional<PresetEntry> Database::getPresetRow(int64_t presetID)
{
    return mImpl->getPresetRow(presetID);
}

MetaData Database::getMetaData(int64_t presetID)
{
    return mImpl->getMetaData(presetID);
}

std::vector<PresetEntry> Database::queryPresets(const std::string& sql, const HB_Sqlite::BindValues& values,
                                                const PresetCompare& compare)
{
    return mImpl->queryPresets(sql, values, compare);
}

int32_t Database::queryCount(const std::string& sql, const HB_Sqlite::BindValues& values)
{
    return mImpl->queryCount(sql, values);
}

std::vector<std::string> Database::queryStrings(const std::string& sql, const HB_Sqlite::BindValues& values)
{
    return mImpl->queryStrings(sql, values);
}

std::vector<int64_t> Database::findPresetIDs(const std::string& name, const std::string& extension)
{
    return mImpl->findPresetIDs(name, extension);
}

std::optional<int64_t> Database::getPresetIDForPath(const std::string& filePath)
{
    return mImpl->getPresetIDForPath(filePath);
}

std::string Database::getPresetFolder(int64_t presetID)
{
    return mImpl->getPresetFolder(presetID);
}

std::pair<int64_t, bool> Database::addPreset(const std::string& filePath, int64_t givenID, bool useGivenID)
{
    return mImpl->addPreset(filePath, givenID, useGivenID);
}

void Database::addPresetsInFolder(const std::string& folder)
{
    mImpl->addPresetsInFolder(folder);
}

std::vector<int64_t> Database::addPresets(const std::vector<PresetAddition>& files)
{
    return mImpl->addPresets(files);
}

std::pair<int64_t, bool> Database::reloadPreset(int64_t presetID, const std::string& filePath,
                                                bool keepFavourite)
{
    // The delete comes first because the add reuses the same id, which the old row holds until
    // then. keepFavourite concerns the delete alone.
    mImpl->deletePreset(presetID, keepFavourite);
    return mImpl->addPreset(filePath, presetID, true);
}

bool Database::deletePreset(int64_t presetID, bool keepFavourite)
{
    return mImpl->deletePreset(presetID, keepFavourite);
}

void Database::renamePreset(int64_t presetID, const std::string& name)
{
    mImpl->renamePreset(presetID, name);
}

void Database::setPresetPath(int64_t presetID, const std::string& databaseFolder)
{
    mImpl->setPresetPath(presetID, databaseFolder);
}

void Database::movePath(const std::string& oldFolder, const std::string& newFolder, bool rebuild)
{
    mImpl->movePath(oldFolder, newFolder, rebuild);
}

void Database::deletePresetsInFolder(const std::string& databaseFolder)
{
    mImpl->deletePresetsInFolder(databaseFolder);
}

void Database::setMetaDataField(int64_t presetID, HB_PresetMetaDataType type, const std::string& text)
{
    mImpl->setMetaDataField(presetID, type, text);
}

void Database::updateBankName(HB_PresetMetaDataType type, const std::string& oldText,
                              const std::string& newText)
{
    mImpl->updateBankName(type, oldText, newText);
}

bool Database::rebuildFolderCache()
{
    return mImpl->rebuildFolderCache();
}

bool Database::updateFolderCache()
{
    return mImpl->rebuildFolderCache();
}

bool Database::hasTag(int64_t presetID, int64_t tagID)
{
    return mImpl->hasTag(presetID, tagID);
}

bool Database::addTag(int64_t presetID, int64_t tagID)
{
    return mImpl->addTag(presetID, tagID);
}

bool Database::removeTag(int64_t presetID, int64_t tagID)
{
    return mImpl->removeTag(presetID, tagID);
}

bool Database::removeTagRange(int64_t presetID, int64_t firstTagID, int64_t lastTagID)
{
    return mImpl->removeTagRange(presetID, firstTagID, lastTagID);
}

int64_t Database::countTags(int64_t presetID)
{
    return mImpl->countTags(presetID);
}

std::optional<int32_t> Database::getFavourite(int64_t presetID)
{
    return mImpl->getFavourite(presetID);
}

void Database::setFavourite(int64_t presetID, int32_t mark)
{
    mImpl->setFavourite(presetID, mark);
}

void Database::copyFavourite(int64_t fromPresetID, int64_t toPresetID)
{
    try
    {
        // One transaction spans the read and the write, so the mark that is written still belongs
        // to the source preset at the commit.
        HB_Sqlite::Transaction transaction(mImpl->connection());
        // A source without a mark changes nothing: the target keeps its own. With source 2 and
        // target 5 the target becomes 2; with no source mark it stays 5.
        if (const std::optional<int32_t> mark = mImpl->getFavourite(fromPresetID))
            mImpl->setFavourite(toPresetID, *mark);
        transaction.commit();
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        // An SQLite error ends here as a log line, so the caller does not learn that nothing was
        // copied. Other exceptions pass through.
        HB_STD::debugPrint("sqlite error:%s\n", e.what());
    }
}

bool Database::writeFavouritesFile(const std::string& path, const std::string& manufacturer,
                                   const std::string& mainProduct, const std::string& subProduct,
                                   std::optional<int32_t> mark)
{
    return mImpl->writeFavouritesFile(path, manufacturer, mainProduct, subProduct, mark);
}

FavouritesApplyResult Database::applyFavouritesFile(const std::string& path, const std::string& manufacturer,
                                                    const std::string& mainProduct,
                                                    const std::string& subProduct, bool checkOnly,
                                                    std::optional<int32_t> sourceMark,
                                                    std::optional<int32_t> targetMark)
{
    return mImpl->applyFavouritesFile(path, manufacturer, mainProduct, subProduct, checkOnly, sourceMark,
                                      targetMark);
}

void Database::clearFavourites(const std::optional<std::vector<int32_t>>& marks)
{
    mImpl->clearFavourites(marks);
}

std::optional<int64_t> Database::getPresetID(const std::string& name, const std::string& extension,
                                             const std::string& databaseFolder)
{
    return mImpl->getPresetID(name, extension, databaseFolder);
}

void Database::incrementChangeCounter()
{
    mImpl->incrementChangeCounter();
}

bool Database::checkChangeCounter()
{
    return mImpl->checkChangeCounter();
}

bool Database::wasNotUpdated() const
{
    // Reading does not reset the flag; clearNotUpdated does.
    return mImpl->notUpdated;
}

void Database::clearNotUpdated()
{
    mImpl->notUpdated = false;
}

void Database::addUpdatesDelegate(DatabaseUpdatesDelegate* delegate)
{
    mImpl->addUpdatesDelegate(delegate);
}

void Database::removeUpdatesDelegate(DatabaseUpdatesDelegate* delegate)
{
    mImpl->removeUpdatesDelegate(delegate);
}

void Database::notifyPresetChanged(DatabaseUpdatesDelegate* caller)
{
    // A null caller reaches the whole list even during a state report. With a caller given, a
    // delegate that answers a state change by asking for a refresh refreshes itself alone; its
    // neighbours get the state in their own turn.
    mImpl->tellCallerOrAll(caller, [this](DatabaseUpdatesDelegate& d) { d.handlePresetChanged(*this); });
}

void Database::notifyPresetListChanged(DatabaseUpdatesDelegate* caller)
{
    mImpl->tellCallerOrAll(caller, [this](DatabaseUpdatesDelegate& d) { d.handlePresetListChanged(*this); });
}

void Database::notifyDatabaseMessage(DatabaseUpdatesDelegate* caller)
{
    mImpl->tellCallerOrAll(caller, [this](DatabaseUpdatesDelegate& d) { d.handleDatabaseMessage(*this); });
}

void Database::notifyPresetFoldersChanged(bool treesRebuilt)
{
    // Takes no caller, like the notify functions below, so it reaches the whole list even while a
    // state report runs. Capturing by reference is sound because tellDelegates makes its calls
    // before it returns.
    mImpl->tellDelegates([&](DatabaseUpdatesDelegate& d)
                         { d.handlePresetFoldersChanged(*this, treesRebuilt); });
}

void Database::notifyPresetTagChanged()
{
    mImpl->tellDelegates([this](DatabaseUpdatesDelegate& d) { d.handlePresetTagChanged(*this); });
}

void Database::notifyPresetMetaDataChanged(HB_PresetMetaDataType type)
{
    mImpl->tellDelegates([&](DatabaseUpdatesDelegate& d) { d.handlePresetMetaDataChanged(*this, type); });
}

void Database::notifySearchListChanged()
{
    mImpl->tellDelegates([this](DatabaseUpdatesDelegate& d) { d.handleSearchListChanged(*this); });
}

void Database::notifySearchItemChanged()
{
    mImpl->tellDelegates([this](DatabaseUpdatesDelegate& d) { d.handleSearchItemChanged(*this); });
}

HB_Sqlite::Database& Database::getSqliteDatabase()
{
    // This is the connection that the working object and its scan thread use as well. A
    // transaction begun on it therefore also takes in their statements, and the reference must not
    // be kept beyond this object's life.
    return mImpl->connection();
}

HB_FilesystemObserver::Listener& Database::fileEventListener()
{
    // The working object is itself the listener, so an observer must let go of it before this
    // object is destroyed. Impl's destructor does that for the observer it holds.
    return *mImpl;
}

const HB_Tags::Description& Database::getTagsDescription() const
{
    return mImpl->tagsDescription();
}

DatabaseState Database::getState() const
{
    return mImpl->getState();
}

HB_TimerClient& Database::getTimerClient()
{
    // The same working object through another base. States that are set without a report, such as
    // ready after opening an up-to-date file, wait for its tick before the delegates hear of them.
    return *mImpl;
}

bool Database::isTreeAValid() const
{
    return mImpl->treeAValid();
}

const FolderTreeNode& Database::getTreeA() const
{
    // A reload fills the same tree object in place, so do not keep references to nodes below it
    // from one use to the next.
    return mImpl->treeA();
}

bool Database::isTreeBValid() const
{
    return mImpl->treeBValid();
}

const FolderTreeNode& Database::getTreeB() const
{
    return mImpl->treeB();
}

} // namespace HB_Presets

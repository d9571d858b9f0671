#pragma once
/* The working object behind HB_Presets::Database: one per database file and process.

   States (DatabaseState): 0 constructed, 1 opening, 2 this process's scan walks (or the database
   is suspended), 3 it reads headers, 4 another process scans, 5 the preset tables are being
   rewritten, 6 ready. The state is written by the GUI and the scan thread and read without the
   mutex, so it is atomic; readers tolerate a stale value.

   Sharing between processes: the first process to open a file takes the lock file beside it
   (path + ".lock") for as long as this object lives. It alone resets the change counter, recovers
   an interrupted scan and scans. Every process reads globals.scan on each GUI timer tick (a
   waiting process becomes ready when the scanning one writes 0) and counts its changes in
   globals.dbcc, so the others refresh their folder trees (checkChangeCounter).

   Threads: the GUI thread runs the open, the timer, the state reports and every delegate call;
   at most one scan thread holds the folder-tree mutex for its whole run. The one connection is
   serialized by SQLite. */

#include "Core/System/HB_TimerClient.h"
#include "Files/HB_FileLock.h"
#include "Files/HB_FilesystemObserver.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetDB/Database/HB_PresetFavouritesFile.h"
#include "PresetDB/Database/HB_PresetFolderCache.h"
#include "PresetDB/Search/HB_PresetSearchList.h"
#include "PresetDB/Sqlite/HB_Sqlite.h"
#include "PresetDB/Tags/HB_TagsDatabase.h"
#include "PresetDB/Tags/HB_TagsDescription.h"

#include "PresetDB/Scan/HB_PresetInsertion.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace HB_Presets
{

// The number of the preset's tags in the child groups of "Categories" (at most 10 may be added).
int countCategoryTags(const MetaData& metaData, const HB_Tags::Description& tags);

// Work of the open that the favourites keeping and the scan itself provide; an empty step is
// skipped.
struct DatabaseSteps
{
    // The real work: the favourites dump and the scan driver.
    static DatabaseSteps standard();

    std::function<void(Database::Impl& impl, bool logTimes)> dumpFavourites;
    // Runs on the scan thread under the folder-tree mutex; polls isAbortRequested.
    std::function<void(Database::Impl& impl, int globalsCheck, bool logTimes, bool delayed)> scan;
};

class Database::Impl : public HB_TimerClient, public HB_FilesystemObserver::Listener
{
  public:
    Impl(Database* owner, const std::string& path, DatabaseSteps steps);
    virtual ~Impl();

    bool open(const std::string& tagsFile, const std::string& nksMapFile, bool logTimes, bool forceScan,
              bool delayed);
    void reportState();
    bool onTimer() override;

    // globals.scan: 1 to 3 as stored, anything else 0; 1 when it cannot be read.
    int scanFlag();
    bool isTagCreateInSync();
    void incrementChangeCounter();
    bool checkChangeCounter();
    void stopScan();

    // Schema: 0 globals created, 1 old globals replaced, 2 current globals kept.
    int checkGlobals();
    bool createPresetTables();
    void repairIndexes();
    // Reads tree A back from the folder cache; false when the cache is missing or stale.
    bool restoreFolderCache(bool logTiming);

    void addRootFolder(const std::string& databasePath, const std::string& fileSystemPath);
    void addUpdatesDelegate(DatabaseUpdatesDelegate* delegate);
    void removeUpdatesDelegate(DatabaseUpdatesDelegate* delegate);
    // Calls every delegate in registration order (on a copy, so a delegate may unregister).
    void tellDelegates(const std::function<void(DatabaseUpdatesDelegate&)>& call);
    // The single-notify rule: only the caller while a state report runs.
    void tellCallerOrAll(DatabaseUpdatesDelegate* caller,
                         const std::function<void(DatabaseUpdatesDelegate&)>& call);

    std::shared_ptr<SearchHistory> searchHistory() const { return mSearchHistory; }
    std::shared_ptr<SavedSearches> savedSearches() const { return mSavedSearches; }
    void reloadSearchLists();

    // ---- The scan (HB_PresetScan.cpp): walk the roots, read the headers, write the rows.
    // False when no scan was started (not ready, or some instance scans).
    bool startScan(bool logTimes, bool delayed, bool incremental);
    // The scan thread's driver; true when the scan completed.
    bool scanPresets(int schemaOutcome, bool logTimes, bool delayed, bool incremental);
    // One file outside a scan: {the new preset's id or -1, handled}; {0, false} when skipped.
    std::pair<int64_t, bool> scanSinglePresetFile(const std::string& filePath, const std::string& rootPrefix,
                                                  const std::string& rootTop, int64_t givenID,
                                                  bool useGivenID, bool refreshNextID);
    bool hasFolder(const std::string& path) const;
    void printLibraryStats();
    float progress() const { return mProgress.load(); }

    // ---- Insertion (HB_PresetInsertion.cpp). Mode 0 replaces every row, 1 appends.
    bool insertPresets(int32_t mode, bool logTimes);
    // The row's id, or -1 when it was not written.
    int64_t insertPreset(const std::string& name, int32_t format, const std::string& databaseFolder,
                         int64_t modificationTime, const std::string& author, const std::string& description,
                         const std::string& usage, const std::string& bank, int64_t givenID, bool useGivenID,
                         bool refreshNextID);
    bool tagsNoCheck(int64_t presetID, const std::vector<int64_t>& tagIDs);
    int64_t insertParsedPresetFile(const std::string& filePath, const std::string& databaseFolder,
                                   int64_t givenID, bool useGivenID, bool refreshNextID);
    int64_t insertForeignPresetFile(const std::string& filePath, const std::string& databaseFolder,
                                    int32_t format, int64_t givenID, bool useGivenID, bool refreshNextID);
    std::vector<PresetScanItem>& pendingItems() { return mPending; }

    // ---- Favourite marks kept across a full rescan (HB_PresetFavourites.cpp).
    bool dumpFavourites(bool logTimes);
    bool restoreFavourites(bool logTimes); // false (logged) when a mark could not be given back
    void cleanFavourites(bool logTimes);
    // Imports a legacy list file ("/Folder/" lines, then file names) with the mark index.
    void restoreOldFavourites(const std::string& listFile, int32_t mark, bool logTimes);

    // ---- Tag assignments (HB_PresetTagAssignments.cpp); every change raises the change counter.
    std::optional<int32_t> getFavourite(int64_t presetID);
    void setFavourite(int64_t presetID, int32_t index); // -1 removes the mark
    bool hasTag(int64_t presetID, int64_t tagID);
    bool addTag(int64_t presetID, int64_t tagID);
    bool removeTag(int64_t presetID, int64_t tagID);
    bool removeTagRange(int64_t presetID, int64_t firstTagID, int64_t lastTagID);
    int64_t countTags(int64_t presetID);
    MetaData getMetaData(int64_t presetID);

    // ---- Rows and queries (HB_PresetRows.cpp). Folders map through the root list: the first
    // root whose side leads the path as whole folders; empty when none does.
    using RootFolder = std::pair<std::string, std::string>; // {database path, file-system path}
    const RootFolder* findRoot(const std::string& path, bool fromDatabase) const;
    std::string mapPath(const std::string& path, bool fromDatabase) const;
    std::string getDBPath(const std::string& fileSystemPath) const;
    std::string getFSPath(const std::string& databasePath) const;
    std::vector<PresetEntry> readPresetEntries(HB_Sqlite::Statement& statement);
    // The statement's rows (presetID, name, path, format, mark), sorted when a comparison is given.
    std::vector<PresetEntry> queryPresets(const std::string& sql, const HB_Sqlite::BindValues& values,
                                          const PresetCompare& compare);
    int32_t queryCount(const std::string& sql, const HB_Sqlite::BindValues& values);
    std::vector<std::string> queryStrings(const std::string& sql, const HB_Sqlite::BindValues& values = {}); // logs an error, gives what it read
    std::optional<PresetEntry> getPresetRow(int64_t presetID);

    // ---- Edits of presets and folders (HB_PresetEdits.cpp); each raises the change counter.
    std::vector<int64_t> findPresetIDs(const std::string& name, const std::string& extension);
    std::optional<int64_t> getPresetIDForPath(const std::string& filePath);
    std::string getPresetFolder(int64_t presetID);
    // Reads the file into a row and tells every delegate; "._" files are left out.
    std::pair<int64_t, bool> addPreset(const std::string& filePath, int64_t givenID, bool useGivenID);
    // addPreset for every regular file below folder (files linked to count, linked folders are
    // not entered); the walk's filesystem errors reach the caller.
    void addPresetsInFolder(const std::string& folder);
    std::vector<int64_t> addPresets(const std::vector<PresetAddition>& files);
    // With keepFavourite the mark row stays (a changed file comes back under its id).
    bool deletePreset(int64_t presetID, bool keepFavourite);
    // deletePreset's statements inside the caller's transaction; throws.
    void deletePresetRows(int64_t presetID, bool keepFavourite);
    void renamePreset(int64_t presetID, const std::string& name);
    void setPresetPath(int64_t presetID, const std::string& databaseFolder);
    // The folder and every folder below it (not its siblings sharing its name's start).
    void movePath(const std::string& oldFolder, const std::string& newFolder, bool rebuild);
    void deletePresetsInFolder(const std::string& databaseFolder);
    void setMetaDataField(int64_t presetID, HB_PresetMetaDataType type, const std::string& text);
    void updateBankName(HB_PresetMetaDataType type, const std::string& oldText, const std::string& newText);
    // Walks the roots' folders (no files) into tree B and the cache, then reads tree A back; false
    // (nothing done) inside an event batch, whose end rebuilds once.
    bool rebuildFolderCache();
    // Reads the file into a row under its root without telling the delegates; raises the counter.
    std::pair<int64_t, bool> addPresetFile(const std::string& filePath, int64_t givenID, bool useGivenID);

    // ---- File-system events (HB_PresetFileEvents.cpp): acted on by the lock holder when ready,
    // told to the delegates once per kind of change at the end of a batch. isDirectory 1 is a
    // folder, 0 a file; other values are ignored.
    void fileCreated(const HB_FilesystemObserver::Path& path, uint32_t isDirectory) override;
    void fileRemoved(const HB_FilesystemObserver::Path& path, uint32_t isDirectory) override;
    // The preset keeps its id, mark and row when the changed file cannot be read back.
    void fileModified(const HB_FilesystemObserver::Path& path, uint32_t isDirectory) override;
    void fileRenamed(const HB_FilesystemObserver::Path& oldPath, const HB_FilesystemObserver::Path& newPath,
                     uint32_t isDirectory) override;
    void fileMoved(const HB_FilesystemObserver::Path& oldPath, const HB_FilesystemObserver::Path& newPath,
                   uint32_t isDirectory) override;
    void beginEvents() override;
    void endEvents(bool inconclusive) override;
    // An installation's preset files entered in one transaction under the folder-tree mutex (the
    // installation's thread, between suspend and resume); progress gets (last index, index).
    void rescanPresets(const std::vector<std::string>& modified, const std::vector<std::string>& added,
                       const std::function<void(int32_t, int32_t)>& progress);
    bool isRescanPending() const { return mRescanPending; }

    // ---- The favourites file (HB_PresetFavouritesFile.cpp). Without a mark: the marks 1 ... n-1.
    bool writeFavouritesFile(const std::string& path, const std::string& manufacturer,
                             const std::string& mainProduct, const std::string& subProduct,
                             std::optional<int32_t> mark);
    FavouritesApplyResult applyFavouritesFile(const std::string& path, const std::string& manufacturer,
                                              const std::string& mainProduct, const std::string& subProduct,
                                              bool checkOnly, std::optional<int32_t> sourceMark,
                                              std::optional<int32_t> targetMark);
    void clearFavourites(const std::optional<std::vector<int32_t>>& marks);
    // By name (any letter case), the format of the extension and the stored folder.
    std::optional<int64_t> getPresetID(const std::string& name, const std::string& extension,
                                       const std::string& databaseFolder);

    // The main database file's stem without its last 8 characters ("_Presets"); a shorter stem
    // whole. New preset files of another product are not entered.
    std::string getProductName() const;

    HB_Sqlite::Database& connection() { return mConnection; }
    HB_Tags::Description& tagsDescription() { return mTagsDescription; }
    DatabaseState getState() const { return mState.load(); }
    void setState(DatabaseState state) { mState = state; }
    bool isAbortRequested() const { return mAbortRequested.load(); }
    bool isScanRunning() const { return mScanRunning.load(); }
    bool holdsLock() const { return mLockFile.isLocked(); }
    bool ensureLock() { return mLockFile.isLocked() || mLockFile.lock(); }
    std::mutex& folderTreeMutex() { return mFolderTreeMutex; }

    bool treeAValid() const { return mTreeAValid.load(); }
    const FolderTreeNode& treeA() const { return mTreeA; }
    bool treeBValid() const { return mTreeBValid.load(); }
    const FolderTreeNode& treeB() const { return mTreeB; }

    bool notUpdated = false; // read and cleared through the facade; nothing here sets it

    // A copy of the marks that the next full scan of a new file gives back to its presets.
    struct FavouritesToRestore
    {
        std::string path, manufacturer, mainProduct, subProduct;
    };
    void restoreFavouritesAfterScan(FavouritesToRestore favourites)
    {
        mFavouritesToRestore = std::move(favourites);
    }
    // Applies it (scan thread, at the end of the scan of a new file).
    void applyFavouritesToRestore();
    // Where the tags database of the definition file lives: beside this database file (the user's
    // data folder, never the skin, which may be read-only), or in a private temporary folder for
    // an in-memory database.
    std::string tagsDatabasePathFor(const std::string& tagsFile);

  private:
    // Runs the work on the scan thread under the folder-tree mutex.
    void startScanThread(std::function<void()> work);
    void runScan(const std::function<void()>& work);
    // Leaves the database as after an abort: globals.scan 3, state 6.
    void endScanAsAborted();
    // Walks one folder into tree B below the parent; true when walked to its end.
    bool scanDirectory(FolderTreeNode& parent, bool logTimes, const std::string& folder,
                       const std::string& databaseFolder, const std::string& rootTop,
                       const std::pair<std::string, std::string>& root, bool collectFiles);
    void scanPresetFile(bool logTimes, const std::string& filePath, const std::string& rootPrefix,
                        const std::string& rootTop);
    void parsePresetFiles(bool logTimes);
    // Sleeps up to the time unless an abort comes first.
    void sleepUnlessAborted(std::chrono::seconds time);
    bool writePresetRows(int64_t firstID);
    bool writeTagRows(int64_t firstID);
    // The marks of the current rows into main.favDump (made when missing); throws.
    void keepFavourites();
    // Lock holder's part of the open (step 10): the result says whether a scan runs.
    void openAsLockHolder(bool tablesNew, bool forceScan, int globalsCheck, bool logTimes, bool delayed);
    void openAsWaiter();
    // Both trees read back from the folder cache, each invalid while it is read (mutex held).
    void reloadTrees();
    // The common entry test of the event handlers: false when the event is not acted on (logged
    // with the refusal text, and a full rescan left pending, when the database is not ready).
    bool acceptsEvent(const char* refusal, const std::string& path, const std::string& newPath = {});
    // A path's database folder without its trailing "/"; empty when no root holds it.
    std::string databaseFolderOfPath(const std::string& path) const;
    // False, with a log line, for a file in no root folder: events and installations add none.
    bool isInsideRoots(const std::string& filePath) const;
    // Once ready: an observer of the roots' folders with this object as its listener.
    void watchRootFolders();
    // Events refused while the database was busy: the folder tree is rebuilt and a full scan runs.
    void startPendingRescan();
    // A renamed or moved folder: its rows follow it; the folder tree is rebuilt at the batch's end.
    void moveFolderRows(const std::string& oldPath, const std::string& newPath);
    // A file renamed or moved onto a listed file replaced it: that file's row goes.
    void forgetReplacedFile(const std::string& newPath, int64_t movedID);

    HB_Sqlite::Database mConnection;
    std::vector<std::pair<std::string, std::string>> mRootFolders; // {database path, file-system path}
    HB_Tags::Description mTagsDescription;
    std::shared_ptr<SearchHistory> mSearchHistory;
    std::shared_ptr<SavedSearches> mSavedSearches;
    HB_FileLock mLockFile;
    std::atomic<DatabaseState> mState{kStateConstructed};
    DatabaseState mReportedState = kStateRewritingTables; // GUI thread
    bool mSingleNotify = false;                           // GUI thread: set while a state report runs
    std::vector<DatabaseUpdatesDelegate*> mDelegates;     // not owned; GUI thread
    std::atomic<int64_t> mLastSeenChangeCount{0};         // raised by the scan and installation threads too
    std::thread mScanThread;
    std::mutex mFolderTreeMutex; // the trees and the scan's database work
    std::atomic<bool> mTreeAValid{false};
    FolderTreeNode mTreeA{"/", "/", "/", {}};
    std::atomic<bool> mTreeBValid{false};
    FolderTreeNode mTreeB{"/", "/", "/", {}};
    std::atomic<bool> mScanRunning{false};
    std::atomic<bool> mAbortRequested{false};
    std::mutex mAbortWakeMutex;
    std::condition_variable mAbortWake; // a delayed scan's sleep ends on an abort
    std::atomic<float> mProgress{0.0f};
    std::vector<PresetScanItem> mPending; // the scan thread's, under the folder-tree mutex
    int64_t mNextPresetID = 0;
    // Event batch flags (GUI thread); cleared by beginEvents, acted on by endEvents.
    bool mPresetChanged = false;
    bool mPresetListChanged = false;
    bool mFoldersChanged = false;
    bool mNewFolder = false;
    bool mRescanPending = false;              // events were refused while the database was not ready
    std::atomic<bool> mEventBatchOpen{false}; // postpones rebuildFolderCache to the batch's end
    std::unique_ptr<HB_FilesystemObserver::Observer> mObserver; // GUI thread; made once ready
    Database* mOwner; // the facade that owns this object; handed to every delegate call
    std::optional<FavouritesToRestore> mFavouritesToRestore; // set before the open, used by its scan
    std::string mTemporaryFolder; // made for an in-memory database's tags; removed with this object
    DatabaseSteps mSteps;
};

} // namespace HB_Presets

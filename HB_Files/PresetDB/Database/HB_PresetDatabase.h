#pragma once
/* HB_Presets::Database: the one interface through which the program uses a preset database, an
   SQLite file that indexes the patch presets of a product and is shared by every plug-in
   instance on the machine, in this process and in others.

   The pieces: HB_Sqlite.h (the SQLite layer), HB_PresetDatabaseImpl.h (the working object: its
   construction, open and states, the schema in HB_PresetDatabaseSchema.cpp, the sharing between
   processes through a lock file, the scan flag and the change counter, the timer work),
   HB_PresetFolderCache.h (the folder trees and their table), HB_PresetRecords.h (the records
   and the listener), HB_TagsDescription.h (the tag catalogue in memory), HB_PresetQueries.h
   (the browser's queries) and HB_PresetTypes.h (preset types and file names).

   Who is told: every notification goes to every registered delegate in registration order. While
   a state report runs (the single-notify flag), notifyPresetChanged, notifyPresetListChanged and
   notifyDatabaseMessage reach only their calling delegate. A delegate that registers hears the
   last reported state at once. GUI thread only, unless a function says otherwise. */

#include "PresetDB/Database/HB_PresetFavouritesFile.h"
#include "PresetDB/Database/HB_PresetRecords.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HB_TimerClient;
namespace HB_FilesystemObserver
{
class Listener;
}

#include "PresetDB/Sqlite/HB_Sqlite.h"

namespace HB_Tags
{
class Description;
}

namespace HB_Presets
{

struct FolderTreeNode;
struct DatabaseSteps;
class SearchHistory;
class SavedSearches;

class Database
{
  public:
    class Impl;

    // Opens the connection and sets its pragmas; throws the HB_Sqlite exceptions.
    explicit Database(const std::string& path);
    Database(const std::string& path, DatabaseSteps steps);
    virtual ~Database(); // stops a running scan and waits for it
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // True when this process holds the lock file (and so scans and reacts to file events).
    bool open(const std::string& tagsFile, const std::string& nksMapFile, bool logTimes, bool forceScan,
              bool delayed);
    std::string getFilePath() const;
    // A favourites file (of that maker and product) whose marks the first scan of this new file
    // gives back; set before open.
    void restoreFavouritesAfterScan(const std::string& favouritesFile, const std::string& manufacturer,
                                    const std::string& mainProduct, const std::string& subProduct);
    // Appends the pair unless one with an equal database path is there.
    void addRootFolder(const std::string& databasePath, const std::string& fileSystemPath);

    // Scans (the scan runs on a thread of its own; see HB_PresetScan.cpp).
    float getScanProgress() const; // 100.0 after a complete scan
    bool isScanIdle();             // no process scans
    bool startScan(bool logTimes, bool delayed, bool incremental);
    // Starts a full scan only when the last one was aborted; true when it was.
    bool resumeAbortedScan(bool logTimes, bool delayed);
    void suspend(); // while sound content installs
    void resume();
    // The installation's changed and new preset files, entered while suspended (its thread).
    void rescanPresets(const std::vector<std::string>& modified, const std::vector<std::string>& added,
                       const std::function<void(int32_t, int32_t)>& progress);
    bool ensureLock();
    // Tells every delegate (of a copy of the list: they unregister themselves) to let go.
    void close();
    std::string getDBPath(const std::string& fileSystemPath) const;
    bool hasFolder(const std::string& fileSystemPath) const;

    // Rows and queries; SQLite errors reach the caller except in queryStrings.
    std::optional<PresetEntry> getPresetRow(int64_t presetID);
    MetaData getMetaData(int64_t presetID);
    std::vector<PresetEntry> queryPresets(const std::string& sql, const HB_Sqlite::BindValues& values,
                                          const PresetCompare& compare = {});
    int32_t queryCount(const std::string& sql, const HB_Sqlite::BindValues& values = {});
    std::vector<std::string> queryStrings(const std::string& sql, const HB_Sqlite::BindValues& values = {});

    // Edits of presets and folders.
    std::vector<int64_t> findPresetIDs(const std::string& name, const std::string& extension);
    std::optional<int64_t> getPresetIDForPath(const std::string& filePath);
    std::string getPresetFolder(int64_t presetID);
    std::pair<int64_t, bool> addPreset(const std::string& filePath, int64_t givenID, bool useGivenID);
    // Every regular file below folder through addPreset (links to folders not followed); throws
    // std::filesystem::filesystem_error when the walk cannot read a folder.
    void addPresetsInFolder(const std::string& folder);
    // Many new files in one transaction (one commit and its syncs instead of some per file); the
    // delegates hear of it once. Each answer is the file's new id, or 0 where it was not added
    // (every one when the commit fails: the rows roll back and the files stay unlisted).
    std::vector<int64_t> addPresets(const std::vector<PresetAddition>& files);
    // The file read again under its old id.
    std::pair<int64_t, bool> reloadPreset(int64_t presetID, const std::string& filePath, bool keepFavourite);
    bool deletePreset(int64_t presetID, bool keepFavourite);
    void renamePreset(int64_t presetID, const std::string& name);
    void setPresetPath(int64_t presetID, const std::string& databaseFolder);
    void movePath(const std::string& oldFolder, const std::string& newFolder, bool rebuild);
    void deletePresetsInFolder(const std::string& databaseFolder);
    void setMetaDataField(int64_t presetID, HB_PresetMetaDataType type, const std::string& text);
    void updateBankName(HB_PresetMetaDataType type, const std::string& oldText, const std::string& newText);
    // Both walk the preset folders into the folder cache anew; false when postponed to the end
    // of an open batch of file events.
    bool rebuildFolderCache();
    bool updateFolderCache();

    // Tags and marks.
    bool hasTag(int64_t presetID, int64_t tagID);
    bool addTag(int64_t presetID, int64_t tagID);
    bool removeTag(int64_t presetID, int64_t tagID);
    bool removeTagRange(int64_t presetID, int64_t firstTagID, int64_t lastTagID);
    int64_t countTags(int64_t presetID);
    std::optional<int32_t> getFavourite(int64_t presetID);
    void setFavourite(int64_t presetID, int32_t mark); // -1 removes the mark
    void copyFavourite(int64_t fromPresetID, int64_t toPresetID);
    bool writeFavouritesFile(const std::string& path, const std::string& manufacturer,
                             const std::string& mainProduct, const std::string& subProduct,
                             std::optional<int32_t> mark);
    FavouritesApplyResult applyFavouritesFile(const std::string& path, const std::string& manufacturer,
                                              const std::string& mainProduct, const std::string& subProduct,
                                              bool checkOnly, std::optional<int32_t> sourceMark,
                                              std::optional<int32_t> targetMark);
    void clearFavourites(const std::optional<std::vector<int32_t>>& marks);
    std::optional<int64_t> getPresetID(const std::string& name, const std::string& extension,
                                       const std::string& databaseFolder);

    void incrementChangeCounter();
    // True when another process changed the database since this one last looked (or changed it).
    bool checkChangeCounter();
    bool wasNotUpdated() const;
    void clearNotUpdated();

    void addUpdatesDelegate(DatabaseUpdatesDelegate* delegate);
    void removeUpdatesDelegate(DatabaseUpdatesDelegate* delegate); // may wait for a running scan

    void notifyPresetChanged(DatabaseUpdatesDelegate* caller);
    void notifyPresetListChanged(DatabaseUpdatesDelegate* caller);
    void notifyDatabaseMessage(DatabaseUpdatesDelegate* caller);
    void notifyPresetFoldersChanged(bool treesRebuilt);
    void notifyPresetTagChanged();
    void notifyPresetMetaDataChanged(HB_PresetMetaDataType type);
    void notifySearchListChanged();
    void notifySearchItemChanged();

    // Both made by the first open; empty before it.
    std::shared_ptr<SearchHistory> getSearchHistory() const;
    std::shared_ptr<SavedSearches> getSavedSearches() const;
    // Re-reads both lists from their tables and tells every delegate.
    void reloadSearchLists();

    HB_Sqlite::Database& getSqliteDatabase();
    // What the preset folders' observer calls with each batch of file-system events.
    HB_FilesystemObserver::Listener& fileEventListener();
    const HB_Tags::Description& getTagsDescription() const;
    DatabaseState getState() const;
    // The database's work on every tick of the editor's GUI timer.
    HB_TimerClient& getTimerClient();

    // The folder trees: readers ask the valid flag first (a writer clears it while it works).
    bool isTreeAValid() const;
    const FolderTreeNode& getTreeA() const;
    bool isTreeBValid() const;
    const FolderTreeNode& getTreeB() const;

  private:
    std::unique_ptr<Impl> mImpl;
};

} // namespace HB_Presets

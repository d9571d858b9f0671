#pragma once
/* ModulePresetList: the model behind every preset view of the editor, one per preset list (the
   patch list "Presets", one list per module that preset views connect to, the tuning list
   "Tuning"). It owns the folder tree (PresetFolder.h and its kinds), the rows of the selected
   folder (PresetListItem.h), the selection (full file paths, so it survives a re-read), the
   current preset, and 21 browser preferences kept in step with the editor's store
   (PreferencesSyncedValue.h). It mirrors the selected folder, the display root and the current
   preset in the text parameters "PFold", "DFold" and "PFile" of the engine's core module
   "VAzad", so the host saves the browser's position with the project.

   It hears three parties: the preset database (as its updates delegate), the file-system observer
   of its preset folders (as a listener), and the editor's timer. It tells the views by numbered
   broadcasts through the editor (PresetListEditor.h). The operations are spread over files by
   topic: HB_ModulePresetList.cpp (construction, preferences), ..._Updates.cpp (database reports),
   ..._Selection.cpp (folders, display root, current preset), ..._Rows.cpp (rows, selection,
   marks), ..._Keeping.cpp (file events, sync, rescans, counts), ..._Paths.cpp (path helpers).

   Everything runs on the editor's main thread except setPendingPresetName, which the format
   wrappers call from the host's thread; the editor's next tick applies it. */

#include "Core/System/HB_TimerClient.h"
#include "Exchange/HB_Clipboard.h"
#include "Files/HB_FilesystemObserver.h"
#include "PresetDB/Search/HB_PresetQueries.h"
#include "PresetDB/Database/HB_PresetRecords.h"
#include "PresetList/Model/PreferencesSyncedValue.h"
#include "PresetList/Folders/PresetFileFolder.h"
#include "PresetList/Folders/PresetFolder.h"
#include "PresetList/Model/PresetListItem.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

class PresetListEditor;
class PresetFileFolder;
struct PresetFileState;

namespace HB_Presets
{
class Database;
}
namespace HB_Tags
{
class Description;
}

class ModulePresetList : public HB_Presets::DatabaseUpdatesDelegate,
                         public HB_FilesystemObserver::Listener
{
  public:
    enum Kind : int32_t
    {
        kPatches = 0,
        kPatchesByExtension = 1,
        kModulePresets = 2,
        kTuningFiles = 4,
    };
    enum DatabaseAccess : int32_t
    {
        kReadAccess = 0,
        kWriteAccess = 1,
    };
    // The synced preferences, in the order of their descriptors (never renumber: the preferences
    // menu lists them by this order).
    enum Preference : int32_t
    {
        kShowJunk,
        kShowEmptyFolders,
        kShowTagInspector,
        kShowPresetInspector,
        kAlwaysSaveIntoUserFolder,
        kGenerationalSave,
        kScanOnStartup,
        kProfilePresetScan,
        kSlowPresetScan,
        kConsolidateLibrary,
        kHideSearchHistoryFolder,
        kHideSavedSearchesFolder,
        kHideBankFolder,
        kHideFavouritesFolder,
        kHideJunkFolder,
        kHideTagsFolder,
        kHideAuthorFolder,
        kHideDiscoverFolder,
        kHideDuplicateNamesFolder,
        kFactoryContentCreation,
        kHideShowcaseFolder,
        kNumPreferences,
    };
    // Broadcast numbers the views react to.
    enum Message : int32_t
    {
        kMsgPresetNameChanged = 64,
        kMsgCurrentPresetChanged = 71,
        kMsgPresetListChanged = 72,
        kMsgFolderTreeChanged = 73,
        kMsgSearchListChanged = 115,
        kMsgSelectedFolderChanged = 117,
        kMsgTagInspectorToggled = 119,
        kMsgDatabaseReady = 121,
        kMsgDatabaseScanning = 122,
        kMsgDatabaseRefreshing = 123,
        kMsgSelectionChanged = 127,
        kMsgDatabaseNotice = 199,
    };

    struct RememberedPreset
    {
        std::string name;
        std::string extension;
        std::string dbPath;
        int64_t presetId = 0;
        bool hasPresetId = false;
        std::vector<uint8_t> state;
    };

    ModulePresetList(PresetListEditor* editor, const std::string& productName, const std::string& name,
                     const std::string& moduleType, int32_t kind);
    ~ModulePresetList() override;
    ModulePresetList(const ModulePresetList&) = delete;
    ModulePresetList& operator=(const ModulePresetList&) = delete;

    const std::string& getName() const { return name; }
    const std::string& getModuleType() const { return moduleType; }
    const std::string& getModuleKey() const { return moduleKey; }
    const std::string& getProductName() const { return productName; }
    int32_t getKind() const { return kind; }
    PresetFolder* getRootFolder() const { return rootFolder.get(); }
    PresetListEditor* getEditor() const { return editor; }
    size_t maxNameLength = 0; // names must be shorter; set by the creator
    // While its creator sets a module's list up, no one can find it by name yet: it announces nothing
    // (each announcement reaches every object of the editor, for each of the editor's many lists).
    bool settingUp = false;

    // ---- Hook-up and preferences.
    void setDatabase(std::shared_ptr<HB_Presets::Database> newDatabase);
    bool hasDatabase() const { return database != nullptr; }
    void setFilesystemObserver(std::shared_ptr<HB_FilesystemObserver::Observer> observer);
    // Null without a database, and when its state does not allow the access.
    HB_Presets::Database* getDatabase(int32_t access) const;
    bool getShowJunk() const { return preferences[kShowJunk]->get(); }
    void toggleShowJunk();
    void hideEmptyFolders();
    bool getShowTagInspector() const;
    void toggleShowTagInspector();
    bool getShowPresetInspector() const { return preferences[kShowPresetInspector]->get(); }
    void toggleShowPresetInspector();
    bool getProfilePresetScan() const { return preferences[kProfilePresetScan]->get(); }
    bool isShowcaseHidden() const { return preferences[kHideShowcaseFolder]->get(); }
    int32_t getNumFavourites() const;
    void emptyViewHook(bool) {}
    static std::vector<const HB_PreferenceDescriptor*> getAllPreferenceDescriptors();
    static std::vector<const HB_PreferenceDescriptor*> getHiddenPreferenceDescriptors();

    // ---- Browser preference accessors and path helpers.
    bool isScanOnStartup() const { return preferences[kScanOnStartup]->get(); }
    bool isSlowPresetScan() const { return preferences[kSlowPresetScan]->get(); }
    bool isConsolidateLibrary() const { return preferences[kConsolidateLibrary]->get(); }
    bool isFactoryContentCreation() const { return preferences[kFactoryContentCreation]->get(); }
    bool isSearchHistoryHidden() const { return preferences[kHideSearchHistoryFolder]->get(); }
    void setSearchHistoryHidden(bool hidden) { preferences[kHideSearchHistoryFolder]->set(hidden); }
    bool isSavedSearchesHidden() const { return preferences[kHideSavedSearchesFolder]->get(); }
    void setSavedSearchesHidden(bool hidden) { preferences[kHideSavedSearchesFolder]->set(hidden); }
    bool isBankFolderHidden() const { return preferences[kHideBankFolder]->get(); }
    void setBankFolderHidden(bool hidden) { preferences[kHideBankFolder]->set(hidden); }
    bool isFavouritesFolderHidden() const { return preferences[kHideFavouritesFolder]->get(); }
    void setFavouritesFolderHidden(bool hidden) { preferences[kHideFavouritesFolder]->set(hidden); }
    bool isJunkFolderHidden() const { return preferences[kHideJunkFolder]->get(); }
    void setJunkFolderHidden(bool hidden) { preferences[kHideJunkFolder]->set(hidden); }
    bool isTagsFolderHidden() const { return preferences[kHideTagsFolder]->get(); }
    void setTagsFolderHidden(bool hidden) { preferences[kHideTagsFolder]->set(hidden); }
    bool isAuthorFolderHidden() const { return preferences[kHideAuthorFolder]->get(); }
    void setAuthorFolderHidden(bool hidden) { preferences[kHideAuthorFolder]->set(hidden); }
    bool isDiscoverFolderHidden() const { return preferences[kHideDiscoverFolder]->get(); }
    void setDiscoverFolderHidden(bool hidden) { preferences[kHideDiscoverFolder]->set(hidden); }
    bool isDuplicateNamesFolderHidden() const { return preferences[kHideDuplicateNamesFolder]->get(); }
    void setDuplicateNamesFolderHidden(bool hidden) { preferences[kHideDuplicateNamesFolder]->set(hidden); }
    void setShowcaseHidden(bool hidden) { preferences[kHideShowcaseFolder]->set(hidden); }

    using PathAccept = std::function<bool(const std::filesystem::path&)>;
    int32_t countPathsInPresets(const std::vector<std::filesystem::path>& paths,
                                const PathAccept& accept) const;
    bool isPathInPresets(const std::optional<std::filesystem::path>& path, const PathAccept& accept) const;
    static bool directoryContainsMatch(const std::filesystem::path& directory, const PathAccept& accept);

    // ---- Database updates.
    void handleDatabaseStateChanged(HB_Presets::Database& db, HB_Presets::DatabaseState state,
                                    bool announce) override;
    void handlePresetChanged(HB_Presets::Database&) override { presetChanged(); }
    void handlePresetListChanged(HB_Presets::Database&) override { presetListChanged(); }
    void handlePresetFoldersChanged(HB_Presets::Database&, bool rebuild) override
    {
        presetFoldersChanged(rebuild);
    }
    void handlePresetTagChanged(HB_Presets::Database&) override;
    void handlePresetMetaDataChanged(HB_Presets::Database&, HB_PresetMetaDataType type) override;
    void handleSearchListChanged(HB_Presets::Database&) override;
    void handleSearchItemChanged(HB_Presets::Database&) override;
    void handleDatabaseClosed(HB_Presets::Database& db) override;
    void handleDatabaseMessage(HB_Presets::Database&) override;
    void handleDatabaseReady(bool announce);
    // A busy database is asked on every editor tick until it is ready, so that the end of its scan
    // (or of another instance's) reaches the list; a ready one costs the tick nothing.
    void watchDatabaseUntilReady(bool on);
    void updateDatabaseFolders();
    void handleShowJunkChanged(bool);
    void reportDatabaseState();
    void notifyPresetChanged();
    void notifyPresetListChanged();
    void notifyPresetFoldersChanged();
    void notifyDatabaseMessage();

    // ---- Folder selection, display root and the current preset.
    PresetRootFolder* createRootFolder();
    int32_t getFolderExpansionLevel() const;
    void setFolderExpansionLevel(int32_t level);
    void applyFolderExpansionLevel();
    void setSelectedFolder(PresetFolder* folder, bool notify);
    PresetFolder* getSelectedFolder() const;
    const std::string& getSelectedFolderPath() const { return selectedFolderPath; }
    void restoreSelectedFolder(bool notify);
    PresetFolder* getDisplayRootFolder() const;
    const std::string& getDisplayRootFolderPath() const { return displayRootFolderPath; }
    void setDisplayRootFolder(PresetFolder* folder, bool notify);
    void setDisplayRootFolderByPath(const std::string& path, bool notify);
    void setDisplayRootFolderFromAudioMan(PresetFolder* folder);
    void restoreFoldersFromAudioMan();
    void sendPresetNameToAudioMan(const char* presetName = nullptr, const char* extension = nullptr);
    void sendSelectedFolderToAudioMan(PresetFolder* folder = nullptr);
    void sendDisplayRootFolderToAudioMan();
    void setPendingPresetName(const std::string& presetName, const std::string& extension); // any thread
    void applyPendingPresetName();
    void setCurrentPreset(const std::string& presetName, const std::string& extension, int64_t presetId,
                          bool hasPresetId);
    const std::string& getCurrentPresetName() const { return currentPresetName; }
    const std::string& getCurrentPresetExtension() const { return currentPresetExtension; }
    std::optional<int64_t> getCurrentPresetId() const;
    std::pair<PresetListItem*, int32_t> findCurrentItem();
    PresetListItem* findItemByDatabaseId(int64_t presetId, bool reread);
    void rememberCurrentPreset();
    const RememberedPreset* getRememberedPreset() const { return rememberedPreset.get(); }
    void notifyCurrentPresetChanged(bool flag);
    bool checkPathExists(const std::filesystem::path& p);
    bool isFolderMissing() const { return folderMissing; }
    // Whether the idle-time folder counting has work (updateFolderCounts).
    bool isCountingFolders() const { return folderCountState != 0; }
    // Where the two are kept, for a timer that sleeps until either moves.
    const bool& getFolderMissingFlag() const { return folderMissing; }
    const int32_t& getFolderCountState() const { return folderCountState; }

    // ---- Stepping through presets across folders. Both steps return the loaded row's index, or
    // -1 after falling back to a first (last) preset, also when nothing was loaded; without a
    // readable database they change nothing.
    int32_t loadNextPreset();
    int32_t loadPreviousPreset();
    // Select folders until one has presets; the last folder selected stays selected.
    PresetListItem* findFirstPreset(bool restart);
    PresetListItem* findLastPreset(bool fileFoldersOnly);
    PresetFolder* findCurrentPresetFolder() const;
    PresetFolder* findCurrentItemFileFolder();
    std::optional<std::string> getNonRootDisplayPath() const;
    void selectUserSubfolder(const std::string& folderName);

    // ---- Rows and selection; a limit n of 0 or above the row count means all rows.
    // Loading: the row or file becomes the current preset; loadPath hands a file to the engine
    // alone and is true when its reader handed the state over.
    void loadPreset(PresetListItem* item);
    void loadPresetFromPath(const std::filesystem::path& path);
    bool loadPath(const std::filesystem::path& path);
    void setTuneParameterId(int32_t id) { tuneParameterId = id; }
    // Of all lists in the process, only the first outdated load warns.
    static void resetOutdatedWarningForTesting();

    // Saving. The folder a save without one goes to (null when none); with "Always Save Into User
    // Folder" it is "User" unless noUserFolderRedirect is set.
    PresetFileFolder* getDefaultSaveFolder();
    // The name proposed for a save: with "Generational Save", a taken name gets a counter.
    std::string getSaveName(bool makeUnique, const std::string& presetName);
    // The current patch as an NKS file; the engine's browser folders are empty inside it.
    bool writeNKSPreset(const std::string& presetName, const std::filesystem::path& path);
    // Whether a file can be made in the path's directory; an existing file is left alone. Both
    // leave errno saying why they failed.
    static bool testWriteFile(const std::filesystem::path& path);
    // Writes a temporary file and renames it over the path, so a failed write keeps the old file.
    static bool writeStateFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
    bool noUserFolderRedirect = false; // set while the preset tagger shows
    bool noGenerationalSave = false;

    // Tags of text presets. Level 0 changes the database only, 1 also rewrites the preset's meta
    // header, 2 also tells the listeners (and shows a refusal).
    bool addTagToPreset(int64_t presetId, int64_t tagId, int32_t level);
    void removeTagFromPreset(int64_t presetId, int64_t tagId, int32_t level);
    // Keeps the catalogue's rules: an exclusive pair's partner and a category group's first tag
    // give way. A refused tag restores what gave way.
    bool setTagOnPreset(int64_t presetId, int64_t tagId, int32_t level);
    // The number of paths the database knows.
    int32_t setTagOnPaths(const std::vector<std::filesystem::path>& paths, int64_t tagId);
    void rewriteMetaHeader(int64_t presetId);

    // Metadata of text presets: the database first, then the files' headers from it. Other
    // formats and paths the database does not know are skipped; the count says how many changed.
    uint32_t setMetaDataForPaths(const std::vector<std::string>& paths, HB_PresetMetaDataType type,
                                 const std::string& value);
    void rewriteMetaHeadersForPaths(const std::vector<std::string>& paths);
    void rewriteMetaHeaders(const std::vector<PresetListItem*>& rows);
    // The current preset's bank into the engine's "MetaB".
    void sendBankToAudioMan();

    // Author (1) and bank (7) values in bulk; the count asking before a merge or an added value
    // sees the presets below the display root. False when refused or for another field.
    bool renameAuthorOrBank(int32_t type, const std::string& oldValue, const std::string& newValue);
    bool assignAuthorOrBank(int32_t type, const std::vector<std::string>& paths, const std::string& value,
                            bool filesOnly, bool valueExists);
    static std::filesystem::path getPresetEntryPath(const HB_Presets::PresetEntry& entry);
    // A new directory below a file folder, selected; null (after a message) when refused.
    PresetFileFolder* createFolder(PresetFolder* parent, const std::string& folderName, bool makeUnique,
                                   bool sanitize);

    // Copies each row's file beside it with a counter (into "User" when saves go there), loads
    // the first copy and selects the others.
    bool duplicatePresets(const std::vector<PresetListItem*>& rows);
    // False when a file is missing (nothing touched) or the trash refused one (its row kept).
    bool trashPresets(const std::vector<PresetListItem*>& rows);
    // Moves a file folder's directory to the trash (unless already gone) with its presets; a
    // selected folder hands the selection to its neighbour.
    bool deleteFolder(PresetFolder* folder, bool alreadyRemoved);
    // Any file or directory; true when it is gone, false when the trash refused it.
    bool trashPath(const std::filesystem::path& p);
    // True unless saves go into "User" and a row lies outside it.
    bool areItemsInUserFolder(const std::vector<PresetListItem*>& rows) const;
    // Renames the file to ".bak" or ".bak1" (both taken: all backups removed, ".bak" again);
    // the error text on failure.
    static std::optional<std::string> moveToBackup(const std::filesystem::path& p);

    // Renames the row's file (never over another file) and its database row.
    bool renamePreset(PresetListItem* row, const std::string& newName);

    std::vector<PresetListItem*> getItems(size_t n);
    size_t getNumItems(size_t n) const;
    size_t getNumItemsBeyondLimit(size_t n) const;
    PresetListItem* getItemAt(int32_t index, size_t n);
    PresetListItem* findItemByPath(const std::filesystem::path& p);
    std::pair<PresetListItem*, int32_t> findItemIndexByPath(const std::filesystem::path& p, size_t n);
    std::pair<PresetListItem*, int32_t> findCurrentItemWithinLimit(size_t n);
    void selectItem(PresetListItem* row, bool notify);
    void deselectItem(PresetListItem* row, bool notify);
    bool isItemSelected(const PresetListItem* row) const;
    void clearSelection(bool notify);
    void selectFirstItems(size_t n, bool notify);
    std::vector<PresetListItem*> getSelectedItems();
    PresetListItem* getLastSelectedItem();
    const std::vector<std::string>& getSelectedPaths() const { return selectedPaths; }
    void notifySelectionChanged();
    void setFavouriteMark(const std::vector<PresetListItem*>& rows, int32_t mark);
    uint32_t setFavouriteMarkForPaths(const std::vector<std::string>& paths, int32_t mark);

    // ---- Keeping the list current.
    void fileCreated(const HB_FilesystemObserver::Path& path, uint32_t isDirectory) override;
    void fileRemoved(const HB_FilesystemObserver::Path& path, uint32_t isDirectory) override;
    void fileModified(const HB_FilesystemObserver::Path& path, uint32_t isDirectory) override;
    void fileRenamed(const HB_FilesystemObserver::Path& from, const HB_FilesystemObserver::Path& to,
                     uint32_t isDirectory) override;
    void fileMoved(const HB_FilesystemObserver::Path& from, const HB_FilesystemObserver::Path& to,
                   uint32_t isDirectory) override;
    void beginEvents() override;
    void endEvents(bool inconclusive) override;
    // The editor's tick after a name was handed to some list (PresetListEditor::servePresetNames).
    void servePendingPresetName();
    void syncWithDatabase();
    void rescanPresets();
    bool isRescanAllowed() const;
    // One idle-time step of the folder count refresh; true when a count was updated.
    bool updateFolderCounts(bool enabled);
    // The folders below the display root in display order, as (depth below it, folder); hidden
    // folders and their subtrees are left out, closed ones entered only with intoClosed. Below a
    // display root that is not the root follow the other top-level folders that are not file
    // folders, with their open descendants, at their depths in the whole tree.
    std::vector<std::pair<int32_t, PresetFolder*>> getVisibleFolders(bool intoClosed) const;
    static constexpr double kFolderCountBudgetSeconds = 0.01;

    // ---- The virtual folders' operations: tags by range and on rows, favourites files and the
    // library's consolidation (HB_ModulePresetList_VirtualFolders.cpp).
    // Null without a readable database.
    const HB_Tags::Description* getTagsDescription() const;
    // How many of the paths the database knows carry the tag.
    int32_t countPresetsWithTag(const std::vector<std::string>& paths, int64_t tagId) const;
    // Removes the tags firstTagId ... lastTagId (both included) from the text presets among the
    // paths; notify 0 database only, 1 also the headers, 2 also the listeners.
    void removeTagRangeFromPaths(const std::vector<std::string>& paths, int64_t firstTagId, int64_t lastTagId,
                                 int32_t notify);
    // The tag off each ".vqp" row; the rows are read again.
    void removeTagFromItems(const std::vector<PresetListItem*>& items, int64_t tagId, int32_t notify);
    // Gives the file's presets their marks: with a target mark all chosen entries (those of the
    // source mark, or all) get it; replace first clears the target mark, else every favourite mark.
    void importFavourites(const std::filesystem::path& file, bool replace, std::optional<int32_t> sourceMark,
                          std::optional<int32_t> targetMark);
    // Writes the database's metadata and tags into the headers of the text presets below the
    // folders, each preset once (the patch list only).
    void consolidate(const std::vector<PresetFolder*>& folders);
    static void collectTextPresetIds(std::unordered_set<int64_t>& ids, PresetFolder* folder);
    // The current preset's author into the engine's "MetaA".
    void updateMetaAuthor();
    // A metadata text of the current preset into the engine's text parameter (also when empty).
    void sendMetaTextToAudioMan(const char* parameter, std::string HB_Presets::MetaData::*field);

    // ---- Preset files through a clipboard (HB_ModulePresetList_Clipboard.cpp, the work itself in
    // HB_ClipboardCommands.h) and a drop's summary (HB_ModulePresetList_ClipboardEvaluation.cpp).
    // The list's own type, and the types it takes; other kinds throw std::runtime_error.
    HB_Clipboard::Type getClipboardType() const;
    std::vector<HB_Clipboard::Type> getClipboardTypes() const;
    void copyToClipboard(const std::vector<std::string>& paths, HB_Clipboard::Clipboard& clipboard);
    // The final targets of what was copied or moved, in plan order; empty when nothing ran.
    std::vector<std::string> copyFromClipboard(PresetFolder* destination, HB_Clipboard::Clipboard& clipboard);
    std::vector<std::string> moveFromClipboard(PresetFolder* destination, HB_Clipboard::Clipboard& clipboard);
    FolderDropSummary evaluateClipboard(PresetFolder* destination, HB_Clipboard::Clipboard& clipboard);
    // True when every dropped path is a preset file this list can load; otherwise one alert says
    // what does not fit and the answer is false.
    bool checkDropPaths(const std::vector<std::string>& paths);

    // ---- Saving presets, converting them, renaming folders, module presets on the clipboard, and
    // the remembered preset (HB_ModulePresetList_SavingPresets.cpp, ..._Converting.cpp,
    // ..._FolderRename.cpp, ..._ModuleClipboard.cpp, ..._Remembered.cpp).
    enum SaveFormat : int32_t
    {
        kSaveHostFormat = 0,
        kSaveText = 1,
        kSaveNKS = 3,
        kSaveDevicePatch = 45,
    };
    // Answers of the overwrite question.
    enum OverwriteAnswer : int32_t
    {
        kCancelSave = 0,
        kBackupAndSave = 1,
        kOverwrite = 2,
    };
    struct SaveTarget
    {
        std::string extension;
        int32_t format = kSaveText;
        std::filesystem::path path; // empty when the NKS folder cannot be used
    };
    static constexpr const char* kPermissionText =
        "Sorry, this didn't work.\nPlease check your permissions or contact ostrel support.";
    static constexpr const char* kDiskFullText =
        "Sorry, this didn't work.\nThe disk is full: please make room on it, then save again.";
    // The text for a failed write by its errno: a full disk is not a matter of permissions.
    static const char* writeFailureText(int error);
    SaveTarget makeSaveTarget(const std::string& presetName, PresetFileFolder* folder, int32_t format);
    // The list's own kind of save under the checked and trimmed name; false for tuning lists.
    bool savePresetAs(const std::string& presetName, bool overwriteWithoutAsking, bool keepFolder,
                      PresetFileFolder* folder);
    // The patch in the editor's save format; a null folder is the default save folder. keepFolder:
    // the new file neither becomes current through the database nor moves the selection.
    bool savePatch(const std::string& presetName, bool overwriteWithoutAsking, bool keepFolder,
                   PresetFileFolder* folder);
    // The module's state as a text preset in the selected folder; the saved name then goes to the
    // engine's name parameter when one is set.
    bool saveModulePreset(const std::string& presetName);
    void setNameParameterId(int32_t id) { nameParameterId = id; }
    // The NKS preset folder joined with the name; none when missing or not writable by its owner.
    std::optional<std::filesystem::path> getNKSPresetFolder(const std::string& fileName);
    static int32_t askOverwrite(PresetListEditor* editor);
    // Writes each row's preset again in the save format. A preset that fails to load is left
    // alone: saving then would write the state of the preset before it under its name.
    bool convertPresets(const std::vector<PresetListItem*>& rows);
    // Renames a file folder's directory (never over another entry) and moves its stored paths.
    bool renameFolder(PresetFolder* folder, const std::string& newName);
    // Puts the module's state on the clipboard with this list's identity and the preset name
    // (none when empty).
    bool copyModuleStateToClipboard(const std::string& presetName);
    // The module key of the clipboard's module preset, when it belongs to this product.
    std::optional<std::string> getClipboardModulePresetType();
    bool canPasteModulePreset();
    // Hands the clipboard's module presets to this list's module (undoMode 1: an undo step first,
    // refreshMode 1: its controls shown again); the pasted preset's name when it carries one.
    std::optional<std::string> pasteModulePreset(int32_t undoMode, int32_t refreshMode);
    // The preset remembered when the browser showed: kept until it hides; reverting restores the
    // engine state, the current preset and its folder as one undo step.
    bool hasRememberedPreset() const { return rememberedPreset != nullptr; }
    void forgetRememberedPreset() { rememberedPreset.reset(); }
    void revertToRememberedPreset();

    // Fills each field of a message (its placeholder text, e.g. "{name}") with its value.
    static std::string fillFields(std::string text,
                                  const std::vector<std::pair<std::string, std::string>>& fields);

  private:
    // Answers what the editor's broadcast answers.
    int32_t broadcast(int32_t message, int32_t value, const void* data);
    void broadcastName(int32_t message, int32_t value) { broadcast(message, value, name.c_str()); }
    void forEachTreeFolder(const std::function<void(PresetFolder*)>& visit);
    PresetFolder* findFolderByPath(const std::string& treePath) const;
    PresetFolder* findLocalFolder() const;
    bool isUsableFolder(const PresetFolder* folder) const;
    std::vector<PresetFileFolder*> getLocalAndUserFolders() const;
    // The list's own reactions, with or without a database.
    void presetChanged();
    void presetListChanged();
    void presetFoldersChanged(bool rebuild);
    void refreshFolderList();
    void togglePreference(Preference which, bool newValue);
    void writeEngineText(const char* parameter, const std::string& text);
    // Runs work at an entry point from the database, the observer or the timer: a file-system or
    // database error (a damaged database, a folder that cannot be made) becomes a log line.
    void runLogged(const char* what, const std::function<void()>& work);
    bool loadPatchFile(const std::filesystem::path& path);
    bool loadModulePresetFile(const std::filesystem::path& path);
    bool loadTuningFile(const std::filesystem::path& path);
    // Maps the file and hands the reader's state over; a missing file marks the folder missing.
    bool loadContainer(const std::filesystem::path& path, const char* what,
                       const std::function<PresetFileState(std::string_view)>& read);
    void finishLoad();
    bool loadWithoutEcho(const std::filesystem::path& path);
    void afterTagChange(int64_t presetId, int32_t level);
    void checkIfPresetIsOutdated();
    bool isSteppingAllowed() const;
    HB_Presets::BoundQuery valueQuery(int32_t type, const std::string& value, bool count) const;
    // True when no preset below the display root has the value, or the user confirmed.
    bool confirmValueUse(int32_t type, const std::string& value, const std::string& title,
                         const std::string& text, const std::string& confirm);
    PresetFileFolder* findUserFolder() const;
    bool isRedirectedToUserFolder() const;
    // The folder before it in tree order, else the one after it (open folders only).
    PresetFolder* findFolderAfterRemoval(const PresetFolder* folder) const;
    void removeTrashedFolder(PresetFolder* folder, PresetFolder* next);
    void rewriteHeaderFromDatabase(HB_Presets::Database& db, int64_t presetId, const std::string& path);
    // Re-reads the rows around the current preset; its index, or none to fall back.
    std::optional<int32_t> prepareStep();
    // Selects folders from `from` on until one has rows; its first (forward) or last row.
    PresetListItem* selectFirstNonEmpty(PresetFolder* from, bool forward, bool fileFoldersOnly);

    static constexpr const char* kEngineModule = "VAzad";

    PresetListEditor* editor; // borrowed: the editor outlives its lists
    std::string name;
    std::string moduleType;
    std::string moduleFolderName;
    std::string moduleKey;
    std::string productName;
    int32_t kind;
    std::unique_ptr<PresetRootFolder> rootFolder;
    std::shared_ptr<HB_Presets::Database> database;
    bool databaseUpdatePending = true;
    bool databaseWatched = false; // its timer client runs on the editor's tick
    std::shared_ptr<HB_FilesystemObserver::Observer> filesystemObserver;
    std::string selectedFolderPath;
    std::string displayRootFolderPath;
    std::string currentPresetName = "...";
    std::string currentPresetExtension = "host";
    std::string currentPresetFolderPath;
    bool currentPresetSeen = false;
    int64_t currentPresetId = 0;
    bool hasCurrentPresetId = false;
    std::unique_ptr<RememberedPreset> rememberedPreset;
    std::vector<std::string> selectedPaths;
    std::vector<PresetListItem> items;
    std::recursive_mutex mutex;
    int32_t engineWriteDepth = 0;
    std::optional<int32_t> tuneParameterId;
    std::optional<int32_t> nameParameterId; // set by the preset saver of a module preset
    std::vector<std::unique_ptr<PreferencesSyncedValue<bool>>> preferences;
    // side by side: a resting folder tree's timer reads the two each tick, in one cache line
    bool folderMissing = false;
    int32_t folderCountState = 1; // 0 idle, 1 restart requested, 2 counting
    std::vector<std::pair<int32_t, PresetFolder*>> pendingFolderRows;
    bool selectingFolder = false;
    bool keepDisplayRoot = false;
    bool fileListChanged = false, presetFileChanged = false, foldersChanged = false;
    // written by any thread under mutex; the flag tells the timer
    std::string pendingPresetName;
    std::string pendingPresetExtension;
    std::atomic<bool> pendingPresetNameSet{false};

    // Saving and converting.
    void showNameRefusal(const std::string& title, const std::string& presetName);
    bool writeSaveTarget(const SaveTarget& target, const std::string& presetName);
    bool isBelowDisplayRoot(const PresetFolder* folder) const;
    // The backup's path, or none after a refusal shown.
    std::optional<std::filesystem::path> backUpBeforeSaving(const std::filesystem::path& path);
    static void restoreBackup(const std::optional<std::filesystem::path>& backup,
                              const std::filesystem::path& path);
    std::string getSaveExtension(int32_t format);
};

namespace HB_Parser
{
// 0 when the item's file or folder may go into the list, else an HB_Clipboard::Error code.
int32_t classifyClipboardPath(HB_Clipboard::Item& item, const ModulePresetList& list,
                              const std::filesystem::path& path);
} // namespace HB_Parser

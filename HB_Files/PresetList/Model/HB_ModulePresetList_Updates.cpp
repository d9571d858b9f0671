// ModulePresetList: how the list reacts to its database's reports, and the notifications its own
// operations send through the database (or straight to itself without one).

#include "PresetList/Model/HB_ModulePresetList.h"

#include "Core/Log/HB_STD_Log.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetDB/Database/HB_PresetFolderCache.h"
#include "PresetDB/Search/HB_PresetSearchList.h"
#include "PresetList/Folders/PresetDBFolder.h"
#include "PresetList/Model/PresetListEditor.h"
#include "PresetList/VirtualFolders/PresetSearchFolder.h"

#include <chrono>

namespace
{

// The steady clock never runs backwards, so a change of the system time cannot distort the result.
double updateSecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Keeps the open state of file folders across a rebuild of the tree, by their directories.
class DeflatedFoldersRestore
{
  public:
    // The root is borrowed and must still be alive when the destructor walks the tree.
    explicit DeflatedFoldersRestore(PresetFolder* root) : mRoot(root) {}
    // Restoring here covers each way out of the caller, early returns included.
    ~DeflatedFoldersRestore() { restore(); }

    // Directories are noted instead of pointers, because the folder objects may be replaced before
    // restore() runs. Folders that are not file folders are not recorded.
    void sample()
    {
        forEachFolder(mRoot,
                      [this](PresetFolder* f)
                      {
                          if (auto* fileFolder = dynamic_cast<PresetFileFolder*>(f);
                              fileFolder && f->isOpen())
                              mPaths.push_back(fileFolder->getDirectory());
                      });
    }
    // Only opens folders and never closes one, so a folder opened in the meantime stays open. The
    // list is emptied at the end, which makes a second call, such as the destructor's after an
    // explicit one, do nothing.
    void restore()
    {
        if (mPaths.empty()) return;
        forEachFolder(mRoot,
                      [this](PresetFolder* f)
                      {
                          auto* fileFolder = dynamic_cast<PresetFileFolder*>(f);
                          if (!fileFolder || f->isOpen()) return;
                          if (std::find(mPaths.begin(), mPaths.end(), fileFolder->getDirectory()) !=
                              mPaths.end())
                              f->setOpen(true);
                      });
        mPaths.clear();
    }

  private:
    PresetFolder* mRoot;
    std::vector<std::filesystem::path> mPaths;
};

} // namespace

// The busy states mark an update as pending and keep the database's timer client running; the
// ready state ends the watch and does the pending work. Any other state is ignored.
void ModulePresetList::handleDatabaseStateChanged(HB_Presets::Database&, HB_Presets::DatabaseState state,
                                                  bool announce)
{
    switch (state)
    {
    case HB_Presets::kStateScanWalking:
    case HB_Presets::kStateReadingHeaders:
    case HB_Presets::kStateOtherProcessScans:
        databaseUpdatePending = true;
        watchDatabaseUntilReady(true);
        // The value sent is the state's distance from kStateScanWalking, so that state itself
        // sends 0. Reordering the enumeration would change what receivers get.
        broadcastName(kMsgDatabaseScanning, state - HB_Presets::kStateScanWalking);
        break;
    case HB_Presets::kStateRewritingTables:
        databaseUpdatePending = true;
        watchDatabaseUntilReady(true);
        broadcastName(kMsgDatabaseRefreshing, 0);
        break;
    case HB_Presets::kStateReady:
        watchDatabaseUntilReady(false);
        runLogged("take up the ready preset database", [this, announce] { handleDatabaseReady(announce); });
        break;
    default:
        break;
    }
}

// The flag keeps adding and removing the timer client in pairs: three busy reports in a row add it
// once, and a ready report without a watch removes nothing.
void ModulePresetList::watchDatabaseUntilReady(bool on)
{
    if (!database || on == databaseWatched) return;
    databaseWatched = on;
    if (on)
        editor->addTimerClient(&database->getTimerClient());
    else
        editor->removeTimerClient(&database->getTimerClient());
}

// Brings the list in line with a ready database: rebuild the folders, find the current preset
// again, tell the folders, then put back open folders and selection. The broadcast comes last, so
// receivers see the finished tree.
void ModulePresetList::handleDatabaseReady(bool announce)
{
    // Without a busy state since the last update there is nothing to rebuild; the editor is still
    // told that the list is ready, but the broadcast goes out only when asked for.
    if (!databaseUpdatePending)
    {
        if (announce) broadcastName(kMsgDatabaseReady, 0);
        editor->setPresetListReady();
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    updateDatabaseFolders();
    // Copied, because the steps below may select other folders and so change the member before it
    // is needed.
    const std::string keptSelection = selectedFolderPath;
    databaseUpdatePending = false;
    // noted before the expansion level applies, so a refresh keeps what the user opened
    std::vector<std::filesystem::path> openPaths;
    // Paths are kept, not pointers, and are looked up again in the tree once the folders have
    // handled the ready database.
    forEachTreeFolder(
        [&openPaths](PresetFolder* f)
        {
            if (f->isOpen()) openPaths.push_back(f->getPath());
        });
    applyFolderExpansionLevel();
    restoreFoldersFromAudioMan();
    // A current preset with the extension "host" is not looked up, so its ID and row selection
    // stay as they are.
    if (currentPresetExtension != "host")
    {
        if (HB_Presets::Database* db = getDatabase(kReadAccess))
        {
            const std::optional<int64_t> id =
                db->getPresetID(currentPresetName, currentPresetExtension, selectedFolderPath);
            // An unknown preset gets ID 0 with the flag false; the flag is what tells the two
            // cases apart.
            currentPresetId = id.value_or(0);
            hasCurrentPresetId = id.has_value();
        }
        // The selection is replaced only when the current row is not part of it, so a multiple
        // selection that includes it survives the refresh.
        if (PresetListItem* row = findCurrentItem().first; row && !isItemSelected(row))
        {
            selectedPaths.clear();
            selectItem(row, true);
        }
    }
    forEachTreeFolder([](PresetFolder* f) { f->handleDatabaseReady(); });
    // Reopening has to follow applyFolderExpansionLevel, which could otherwise undo it. A path
    // whose folder is gone is skipped.
    for (const auto& path : openPaths)
        if (PresetFolder* f = rootFolder->findDBPathInPresets(path, false)) f->setOpen(true);
    if (!keptSelection.empty())
    {
        // When the selected folder no longer exists, the local folder takes its place. An empty
        // kept path skips this step entirely.
        PresetFolder* folder = findFolderByPath(keptSelection);
        if (!folder) folder = findLocalFolder();
        if (folder) setSelectedFolder(folder, true);
    }
    broadcastName(kMsgDatabaseReady, 0);
    if (getProfilePresetScan())
        HB_STD::debugPrint("database ready update in %.3f sec.\n", updateSecondsSince(start));
    editor->setPresetListReady();
}

// With a database the folders are filled from its cached tree; without one only the local folder
// is read from disk.
void ModulePresetList::updateDatabaseFolders()
{
    if (!rootFolder) return;
    // Declared before any change to the tree, so its destructor reopens the folders after the
    // rebuild on both paths.
    DeflatedFoldersRestore restore(rootFolder.get());
    restore.sample();
    if (!database)
    {
        if (auto* local = dynamic_cast<PresetFileFolder*>(findLocalFolder()))
        {
            runLogged("create its preset folder", [local] { createDirectoryIfMissing(*local); });
            local->rescan();
        }
        folderCountState = 1;
        return;
    }
    // The directories are created before the cache is applied, each in its own logged step.
    for (PresetFileFolder* folder : getLocalAndUserFolders())
        runLogged("create its preset folder", [folder] { createDirectoryIfMissing(*folder); });
    // Tree B wins when both trees are valid. With neither valid the pointer stays null and the
    // folders keep what they show.
    const HB_Presets::FolderTreeNode* cache = nullptr;
    if (database->isTreeBValid())
        cache = &database->getTreeB();
    else if (database->isTreeAValid())
        cache = &database->getTreeA();
    if (cache && !cache->children.empty())
    {
        // Folders are matched with the cache's top level by name; one without an entry there is
        // not rebuilt.
        for (PresetFileFolder* folder : getLocalAndUserFolders())
            if (auto* dbFolder = dynamic_cast<PresetDBFolder*>(folder))
                if (const HB_Presets::FolderTreeNode* entry = cache->findChildByName(folder->getName()))
                    dbFolder->rebuildFromFolderCache(entry);
    }
    // A valid but empty cache leaves folderCountState untouched; a missing cache or one with
    // children sets it.
    if (!cache || !cache->children.empty()) folderCountState = 1;
}

void ModulePresetList::presetChanged()
{
    broadcastName(kMsgCurrentPresetChanged, 0);
    folderCountState = 1;
}

void ModulePresetList::presetListChanged()
{
    restoreSelectedFolder(false);
    forEachTreeFolder([](PresetFolder* f) { f->handlePresetListChanged(); });
    broadcastName(kMsgPresetListChanged, 0);
    folderCountState = 1;
}

// The rebuild comes first, so that the selection is restored against the new tree and not the old
// one.
void ModulePresetList::presetFoldersChanged(bool rebuild)
{
    if (rebuild) updateDatabaseFolders();
    restoreSelectedFolder(false);
    forEachTreeFolder([](PresetFolder* f) { f->handlePresetListChanged(); });
    broadcastName(kMsgFolderTreeChanged, 0);
    folderCountState = 1;
}

// The folders handle the change before the selected one is restored, so the restore works on their
// updated state.
void ModulePresetList::handlePresetTagChanged(HB_Presets::Database&)
{
    forEachTreeFolder([](PresetFolder* f) { f->handlePresetTagChanged(false); });
    notifyPresetChanged();
    restoreSelectedFolder(true);
    folderCountState = 1;
}

// Metadata can affect folders, lists and the current preset alike, so all three notifications go
// out after the folders have been told and before the selection is restored.
void ModulePresetList::handlePresetMetaDataChanged(HB_Presets::Database&, HB_PresetMetaDataType type)
{
    forEachTreeFolder([type](PresetFolder* f) { f->handlePresetMetaDataChanged(type); });
    notifyPresetFoldersChanged();
    notifyPresetListChanged();
    notifyPresetChanged();
    restoreSelectedFolder(true);
    folderCountState = 1;
}

void ModulePresetList::handleSearchListChanged(HB_Presets::Database&)
{
    // The search folders are made anew: a selected search is found again by its id and name
    // under the same parent, else by an equal search of that list.
    auto* selected = dynamic_cast<PresetSearchItemFolder*>(getSelectedFolder());
    // Name and ID are copied because the folder object may be gone after the rebuild. The parent
    // pointer is used afterwards only for comparison and is never followed.
    std::string selectedName;
    int64_t selectedID = 0;
    PresetFolder* selectedParent = nullptr;
    HB_Presets::SearchList::Item replacement;
    if (selected)
    {
        selectedName = selected->getName();
        selectedID = selected->getSearchItem()->ID;
        selectedParent = selected->getParent();
        // The equal search must be found now, while the selected folder and its item can still be
        // read.
        if (auto* parent = dynamic_cast<PresetSearchFolder*>(selectedParent))
            replacement = parent->getSearchList()->findEqualItem(*selected->getSearchItem());
    }
    folderCountState = 1;
    forEachTreeFolder([](PresetFolder* f) { f->handleSearchListChanged(); });
    broadcast(kMsgSearchListChanged, 0, moduleKey.c_str());
    if (selected)
    {
        auto searchFolderIf = [this](const std::function<bool(PresetSearchItemFolder*)>& accept)
        {
            return rootFolder->findFolderIf(
                [&accept](PresetFolder* f)
                {
                    auto* search = dynamic_cast<PresetSearchItemFolder*>(f);
                    return search && accept(search);
                });
        };
        // All three must match: ID, name and parent. A search with the same ID and name under
        // another parent is not taken for the selected one.
        PresetFolder* again = searchFolderIf(
            [&](PresetSearchItemFolder* f)
            {
                return f->getSearchItem()->ID == selectedID && f->getName() == selectedName &&
                       f->getParent() == selectedParent;
            });
        if (!again && replacement)
            again =
                searchFolderIf([&](PresetSearchItemFolder* f) { return f->getSearchItem() == replacement; });
        // When neither search is found the selection goes to "Local"; without such a folder it is
        // left alone.
        if (!again) again = rootFolder->find("Local", true);
        if (again) setSelectedFolder(again, true);
    }
    folderCountState = 1;
}

void ModulePresetList::handleSearchItemChanged(HB_Presets::Database&)
{
    forEachTreeFolder([](PresetFolder* f) { f->handleSearchItemChanged(); });
    folderCountState = 1;
}

// The order matters: the watch must stop while the pointer is still set, since
// watchDatabaseUntilReady does nothing without a database and needs its timer client. Once the
// pointer is released, the notify methods below call this list's own handlers directly. A second
// call returns at once.
void ModulePresetList::handleDatabaseClosed(HB_Presets::Database&)
{
    if (!database) return;
    watchDatabaseUntilReady(false);
    database->removeUpdatesDelegate(this);
    database.reset();
}

void ModulePresetList::handleDatabaseMessage(HB_Presets::Database&)
{
    editor->broadcastToViewMan(kMsgDatabaseNotice, 0);
}

// Takes the same path through the folders as a tag change; the new setting itself is not used
// here.
void ModulePresetList::handleShowJunkChanged(bool)
{
    forEachTreeFolder([](PresetFolder* f) { f->handlePresetTagChanged(false); });
    folderCountState = 1;
    notifyPresetChanged();
    restoreSelectedFolder(true);
}

// Replays the database's present state as if it had just been reported. Announcing is on, so a
// list with nothing pending still broadcasts that the database is ready.
void ModulePresetList::reportDatabaseState()
{
    if (database) handleDatabaseStateChanged(*database, database->getState(), true);
}

// With a database the report goes through it; without one the list calls its own handler, so
// callers need not tell the cases apart. The three methods below work the same way.
void ModulePresetList::notifyPresetChanged()
{
    if (database)
        database->notifyPresetChanged(this);
    else
        presetChanged();
}

void ModulePresetList::notifyPresetListChanged()
{
    if (database)
        database->notifyPresetListChanged(this);
    else
        presetListChanged();
}

// Both branches pass true, which makes the handler rebuild the tree before it restores the
// selection.
void ModulePresetList::notifyPresetFoldersChanged()
{
    if (database)
        database->notifyPresetFoldersChanged(true);
    else
        presetFoldersChanged(true);
}

void ModulePresetList::notifyDatabaseMessage()
{
    if (database)
        database->notifyDatabaseMessage(this);
    else
        editor->broadcastToViewMan(kMsgDatabaseNotice, 0);
}

// ModulePresetList: noticing changes made behind the list's back (file-system events, writes of
// other instances to the shared database, rescans) and recounting folder presets in idle time.

#include "PresetList/Model/HB_ModulePresetList.h"

#include "Core/Log/HB_STD_Log.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetList/Model/PresetListEditor.h"

#include <chrono>

namespace
{

double keptSecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

void ModulePresetList::fileCreated(const HB_FilesystemObserver::Path&, uint32_t isDirectory)
{
    if (isDirectory == 1)
        foldersChanged = true;
    else
        fileListChanged = presetFileChanged = true;
}

void ModulePresetList::fileRemoved(const HB_FilesystemObserver::Path& path, uint32_t isDirectory)
{
    fileCreated(path, isDirectory);
}

void ModulePresetList::fileModified(const HB_FilesystemObserver::Path&, uint32_t isDirectory)
{
    if (isDirectory == 1)
        foldersChanged = true;
    else
        presetFileChanged = true;
}

void ModulePresetList::fileRenamed(const HB_FilesystemObserver::Path&, const HB_FilesystemObserver::Path& to,
                                   uint32_t isDirectory)
{
    fileCreated(to, isDirectory);
}

void ModulePresetList::fileMoved(const HB_FilesystemObserver::Path&, const HB_FilesystemObserver::Path& to,
                                 uint32_t isDirectory)
{
    fileCreated(to, isDirectory);
}

void ModulePresetList::beginEvents()
{
    fileListChanged = presetFileChanged = foldersChanged = false;
}

void ModulePresetList::endEvents(bool inconclusive)
{
    if (inconclusive) fileListChanged = presetFileChanged = foldersChanged = true;
    runLogged("refresh after file changes",
              [this]
              {
                  if (foldersChanged)
                  {
                      if (getDatabase(kReadAccess))
                          database->rebuildFolderCache();
                      else if (filesystemObserver)
                          filesystemObserver->restart();
                      updateDatabaseFolders();
                      if (database)
                          database->notifyPresetFoldersChanged(true);
                      else
                          presetFoldersChanged(true);
                  }
                  if (fileListChanged) notifyPresetListChanged();
                  if (presetFileChanged) notifyPresetChanged();
              });
}

void ModulePresetList::servePendingPresetName()
{
    if (pendingPresetNameSet.load(std::memory_order_relaxed))
        runLogged("apply the host's preset name", [this] { applyPendingPresetName(); });
}

void ModulePresetList::refreshFolderList()
{
    const auto start = std::chrono::steady_clock::now();
    folderMissing = false;
    updateDatabaseFolders();
    // the rows point into the folders just rebuilt
    restoreSelectedFolder(false);
    HB_STD::debugPrint("update folder list in %.3f sec.\n", keptSecondsSince(start));
}

void ModulePresetList::syncWithDatabase()
{
    if (!database) return;
    runLogged("follow the preset database",
              [this]
              {
                  if (database->ensureLock())
                  {
                      if (database->resumeAbortedScan(getProfilePresetScan(), isSlowPresetScan())) return;
                      if (!database->isScanIdle()) return;
                  }
                  if (!database->checkChangeCounter()) return;
                  refreshFolderList();
                  notifyPresetFoldersChanged();
                  notifyPresetListChanged();
                  notifyPresetChanged();
                  database->reloadSearchLists();
              });
}

void ModulePresetList::rescanPresets()
{
    refreshFolderList();
    if (database)
        database->startScan(getProfilePresetScan(), isSlowPresetScan(), false);
    else if (PresetFolder* local = findLocalFolder())
        setSelectedFolder(local, true);
    folderCountState = 1;
}

bool ModulePresetList::isRescanAllowed() const
{
    if (!database) return true;
    if (database->getState() != HB_Presets::kStateReady) return false;
    return database->isScanIdle();
}

bool ModulePresetList::updateFolderCounts(bool enabled)
{
    if (!enabled || folderCountState == 0 || !getDatabase(kWriteAccess)) return false;
    if (folderCountState == 1)
    {
        pendingFolderRows = getVisibleFolders(true);
        folderCountState = 2;
    }
    const auto start = std::chrono::steady_clock::now();
    bool updated = false, pending = false;
    for (const auto& [depth, folder] : pendingFolderRows)
    {
        if (!folder->countOutdated) continue;
        if (!folder->drawnInView)
        {
            pending = true;
            continue;
        }
        folder->updateCount();
        updated = true;
        if (keptSecondsSince(start) > kFolderCountBudgetSeconds)
        {
            pending = true; // the rest on the next tick, or they would never be counted
            break;
        }
    }
    if (!pending) folderCountState = 0;
    return updated;
}

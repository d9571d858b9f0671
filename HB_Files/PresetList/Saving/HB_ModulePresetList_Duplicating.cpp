// File operations on presets: duplicating, moving presets and folders to the trash, and the backups kept
// before a preset is overwritten.

#include "PresetList/Model/HB_ModulePresetList.h"

#include "Core/Log/HB_STD_Log.h"
#include "Files/HB_DesktopFiles.h"
#include "Files/HB_PathHelpers.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetList/Folders/PresetFileFolder.h"
#include "PresetList/Model/PresetListEditor.h"

#include <fmt/format.h>

#include <cerrno>

namespace fs = std::filesystem;

namespace
{

// What a duplicate needs of its row; rows are re-read while the copies are made.
struct DuplicateSource
{
    fs::path path;
    std::string name, extension, directory, dbPath;
    int64_t presetId;
};

} // namespace

// Null without a tree, and also when the folder found as "User" is not a file folder, so callers
// must test the result.
PresetFileFolder* ModulePresetList::findUserFolder() const
{
    return rootFolder ? dynamic_cast<PresetFileFolder*>(rootFolder->find("User", true)) : nullptr;
}

bool ModulePresetList::isRedirectedToUserFolder() const
{
    // The name is tested first: the redirect applies to the list called "Presets" alone, whatever
    // the preference says in other lists.
    return name == "Presets" && preferences[kAlwaysSaveIntoUserFolder]->get();
}

// Without the redirect there is no restriction and the answer is true. With it, a missing user
// folder or a row whose folder can't be found gives false.
bool ModulePresetList::areItemsInUserFolder(const std::vector<PresetListItem*>& rows) const
{
    if (!isRedirectedToUserFolder()) return true;
    const PresetFileFolder* user = findUserFolder();
    return user && std::all_of(rows.begin(), rows.end(),
                               [&](const PresetListItem* row)
                               {
                                   const PresetFolder* folder =
                                       rootFolder->findDBPathInPresets(row->getDBPath(), true);
                                   return folder && isAncestorOrSelf(user, folder);
                               });
}

// Copies the files first, then tells the list, and finally finds the copies by path to load and
// select them. A row that can't be copied is left out and the others go on, so true does not
// promise a copy for each row.
bool ModulePresetList::duplicatePresets(const std::vector<PresetListItem*>& rows)
{
    if (rows.empty() || !rootFolder) return false;
    std::vector<DuplicateSource> sources;
    for (const PresetListItem* row : rows)
        sources.push_back({row->getPath(), row->getName(), row->getExtension(), row->getFolderPath(),
                           row->getDBPath(), row->getPresetID()});
    // A maximum length of 0 means that names are not limited.
    const size_t limit = maxNameLength ? maxNameLength : HB_STD::kNoNameLimit;
    std::vector<fs::path> targets;
    PresetFolder* firstDestination = nullptr;
    bool oneDestination = true;
    for (const DuplicateSource& source : sources)
    {
        PresetFolder* destination = rootFolder->findDBPathInPresets(source.dbPath, true);
        std::optional<fs::path> target =
            HB_STD::uniqueCountedPath(source.directory, source.name, limit, source.extension, ' ', 2);
        PresetFileFolder* user = findUserFolder();
        // With the redirect on, a source outside the user folder, or one whose folder isn't in the
        // tree, is copied into the user folder. The free name is searched again there, because a
        // name unused beside the source may be taken in the user folder.
        if (target && isRedirectedToUserFolder() && user &&
            !(destination && isAncestorOrSelf(user, destination)))
        {
            destination = user;
            target = HB_STD::uniqueCountedPath(user->getDirectory(), target->stem().string(), limit,
                                               source.extension, ' ', 2);
        }
        if (!target) continue; // the name limit leaves no room for a counter (logged)
        // Set anew in each round until a copy has succeeded, so the destination of a first preset
        // that failed is not held against the later ones.
        if (targets.empty()) firstDestination = destination;
        oneDestination = oneDestination && destination == firstDestination;
        if (!checkPathExists(source.path)) continue;
        std::error_code error;
        // With the option none an existing target is an error, so a file that appeared after the
        // name was chosen is not overwritten.
        fs::copy_file(source.path, *target, fs::copy_options::none, error);
        if (error)
        {
            editor->showMessage("Duplicating preset failed!",
                                error.value() == EACCES ? kPermissionText : error.message(), 1, 4);
            continue; // registering a copy that was never made would add nothing
        }
        // The favourite is carried over only when the database reports the copy as newly added.
        if (database)
            if (const auto [id, added] = database->addPreset(target->string(), 0, false); added)
                database->copyFavourite(source.presetId, id);
        targets.push_back(*target);
    }
    notifyPresetListChanged();
    selectedPaths.clear();
    broadcast(kMsgSelectionChanged, 0, this);
    // The first copy is loaded and the others join the selection. A copy without a row in the list
    // is passed over.
    for (size_t i = 0; i < targets.size(); ++i)
        if (PresetListItem* row = findItemByPath(targets[i]))
        {
            if (i == 0)
                loadPreset(row);
            else
                selectItem(row, true);
        }
    // The selection moves to the destination only if the copies share one and an available file
    // folder is selected now. Otherwise the earlier folder is restored.
    auto* selected = dynamic_cast<PresetFileFolder*>(getSelectedFolder());
    if (oneDestination && firstDestination && selected && selected->isAvailable())
        setSelectedFolder(firstDestination, true);
    else
        restoreSelectedFolder(true);
    return true;
}

// All files are checked before the first is moved, so one missing file stops the call with nothing
// trashed. After that a refused file is logged and the rest go on; the result is then false.
bool ModulePresetList::trashPresets(const std::vector<PresetListItem*>& rows)
{
    for (const PresetListItem* row : rows)
        if (!checkPathExists(row->getPath())) return false;
    // Paths and IDs are copied out so that the loop no longer depends on the row pointers.
    std::vector<std::pair<fs::path, int64_t>> files;
    for (const PresetListItem* row : rows)
        files.emplace_back(row->getPath(), row->getPresetID());
    bool allTrashed = true;
    for (const auto& [path, presetId] : files)
    {
        // a file the trash refused is still there: its database row stays with it
        if (!HB_FilesystemSupport::moveToTrash(path, false))
        {
            HB_STD::debugPrint("ERROR: could not move '%s' to the trash", path.c_str());
            allTrashed = false;
            continue;
        }
        if (!database) continue;
        // The current preset's ID is dropped before its row is deleted, so it can't point to a
        // record that is gone.
        if (hasCurrentPresetId && currentPresetId == presetId) hasCurrentPresetId = false;
        database->deletePreset(presetId, false);
    }
    notifyPresetListChanged();
    notifyPresetFoldersChanged();
    return allTrashed;
}

// Prefers the folder before the removed one, then the one after it. Null means there is no
// neighbour to select, which callers treat as a reason to refuse.
PresetFolder* ModulePresetList::findFolderAfterRemoval(const PresetFolder* folder) const
{
    PresetFolder* previous = folder->getPreviousFolder(false);
    return previous ? previous : folder->getNextFolder(false);
}

// Cleans up the database, the selection and the tree after the directory is gone. The folder's
// path and parent are read while it is still in the tree, and the selection moves before the
// folder is detached. Callers choose the next folder beforehand, as its neighbours are found
// through its place in the tree.
void ModulePresetList::removeTrashedFolder(PresetFolder* folder, PresetFolder* next)
{
    if (database) database->deletePresetsInFolder(folder->getPath().string());
    if (next) setSelectedFolder(next, true);
    if (PresetFolder* parent = folder->getParent()) parent->removeChild(folder);
    folderCountState = 1; // the count pass may hold the folder
}

// With alreadyRemoved the existence check and the trash step are left out, and only the list's own
// records of the folder are cleaned up.
bool ModulePresetList::deleteFolder(PresetFolder* folder, bool alreadyRemoved)
{
    auto* fileFolder = dynamic_cast<PresetFileFolder*>(folder);
    if (!fileFolder || (!alreadyRemoved && !checkPathExists(fileFolder->getDirectory()))) return false;
    PresetFolder* next = nullptr;
    // Decided before the trash step: if the selected folder has no neighbour to take over, the
    // call fails with the directory untouched.
    if (getSelectedFolder() == folder && !(next = findFolderAfterRemoval(folder))) return false;
    if (!alreadyRemoved && !HB_FilesystemSupport::moveToTrash(fileFolder->getDirectory(), true))
    {
        editor->showMessage("Deleting folder failed!", kPermissionText, 1, 4);
        return false;
    }
    removeTrashedFolder(folder, next);
    notifyPresetListChanged();
    notifyPresetFoldersChanged();
    return true;
}

// Trashes a file or a directory given by path, whether or not the tree knows it. A path that no
// longer exists counts as done and returns true.
bool ModulePresetList::trashPath(const fs::path& p)
{
    // A list with a database needs write access first; otherwise the file would go while its row
    // stayed behind.
    if (database && !getDatabase(kWriteAccess)) return false;
    std::error_code error;
    // symlink_status looks at the link itself, so a link whose target is missing still counts as
    // present and can be trashed.
    if (!fs::exists(fs::symlink_status(p, error))) return true;
    if (fs::is_directory(p, error))
    {
        PresetFolder* folder = rootFolder ? rootFolder->findFSPathInPresets(p) : nullptr;
        // Stays null when the selection is not affected, and removeTrashedFolder then leaves it
        // alone. If the selected path no longer leads to a folder, the local folder is chosen
        // instead.
        PresetFolder* next = nullptr;
        // the selection moves off the folder, or off a folder inside it, before it goes
        if (folder && getSelectedFolder() && isAncestorOrSelf(folder, getSelectedFolder()))
        {
            if (!(next = findFolderAfterRemoval(folder))) return false;
        }
        else if (database && !findFolderByPath(selectedFolderPath))
            next = findLocalFolder();
        if (!HB_FilesystemSupport::moveToTrash(p, true)) return false;
        if (folder) removeTrashedFolder(folder, next);
        notifyPresetListChanged();
    }
    else
    {
        // a file the trash refused is still there: its database row stays with it
        if (!HB_FilesystemSupport::moveToTrash(p, false)) return false;
        if (database)
        {
            // A file the database doesn't know has no row to delete, but the list is told of the
            // change all the same.
            if (const std::optional<int64_t> id = database->getPresetIDForPath(p.string()))
            {
                if (hasCurrentPresetId && currentPresetId == *id) hasCurrentPresetId = false;
                database->deletePreset(*id, false);
            }
            notifyPresetListChanged();
        }
        else
            presetListChanged();
    }
    notifyPresetFoldersChanged();
    return true;
}

// Renames a file out of the way and returns nothing on success or the error text on failure. For
// "Bass.vqp" the first call makes "Bass.vqp.bak" and the second "Bass.vqp.bak1". The third finds
// both, removes them and starts again at ".bak", so a single backup is left at that point.
std::optional<std::string> ModulePresetList::moveToBackup(const fs::path& p)
{
    try
    {
        const fs::path first = p.string() + ".bak", second = p.string() + ".bak1";
        fs::path backup = first;
        if (fs::exists(first))
        {
            backup = second;
            if (fs::exists(second))
            {
                // Removing a file that doesn't exist is not an error, so ".bak2" may be absent.
                // Other failures throw and end in the catch below, before the preset itself has
                // been renamed.
                for (const char* suffix : {".bak", ".bak1", ".bak2"})
                    fs::remove(p.string() + suffix);
                backup = first;
            }
        }
        fs::rename(p, backup);
        return std::nullopt;
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrintText(fmt::format("ERROR: [moveToBackup()] - {}", e.what()));
        return std::string(e.what());
    }
}

// Renaming a file folder: its directory, the stored paths of its presets and the selection inside it.

#include "PresetList/Model/HB_ModulePresetList.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_STD_Text.h"
#include "Files/HB_PathHelpers.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetList/Folders/PresetFileFolder.h"
#include "PresetList/Model/PresetListEditor.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace fs = std::filesystem;

bool ModulePresetList::renameFolder(PresetFolder* folder, const std::string& newName)
{
    constexpr const char* kTitle = "Renaming folder failed!";
    auto* fileFolder = dynamic_cast<PresetFileFolder*>(folder);
    if (!fileFolder || !folder->getParent()) return false;
    if (!HB_STD::isValidFileName(newName) || !HB_STD::isPrintableUtf8(newName))
    {
        showNameRefusal(kTitle, newName);
        return false;
    }
    const std::string cleaned = HB_STD::trim(HB_STD::makeValidFileName(newName), true);
    // "." and ".." would leave the parent: not a name for a folder
    if (cleaned.empty() || cleaned == "." || cleaned == "..") return false;
    const fs::path oldDirectory = fileFolder->getDirectory();
    const fs::path newDirectory = oldDirectory.parent_path() / cleaned;
    const std::string oldTreePath = folder->getPath().string();
    const std::string newTreePath = (folder->getPath().parent_path() / cleaned).string();
    if (!checkPathExists(oldDirectory) || newDirectory == oldDirectory) return false;
    // every volume counts as case-sensitive here, and the rename never replaces an entry: "Pad" to
    // "pad" beside an existing "pad" is refused instead of merging into it or replacing it
    if (renameat2(AT_FDCWD, oldDirectory.c_str(), AT_FDCWD, newDirectory.c_str(), RENAME_NOREPLACE) != 0)
    {
        const int error = errno;
        std::string text;
        if (error == EEXIST || error == ENOTEMPTY)
            text = fillFields(
                editor->translate("Can not rename folder from '{oldFolderName}' to '{newFolderName}'. Folder "
                                  "already exists."),
                {{"{oldFolderName}", oldDirectory.filename().string()}, {"{newFolderName}", newName}});
        else
            text = error == EACCES ? kPermissionText : strerror(error);
        editor->showMessage(kTitle, text, 1, 4);
        return false;
    }
    if (database) database->movePath(oldTreePath, newTreePath, true);
    if (selectedFolderPath == oldTreePath)
        selectedFolderPath = newTreePath;
    else if (selectedFolderPath.starts_with(oldTreePath + "/"))
        selectedFolderPath = newTreePath + selectedFolderPath.substr(oldTreePath.size());
    folderMissing = false;
    const auto started = std::chrono::steady_clock::now();
    updateDatabaseFolders();
    HB_STD::debugPrint("update folder list in %.3f sec.\n",
                       std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    notifyPresetFoldersChanged();
    return true;
}

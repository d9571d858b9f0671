// Renaming a file folder: its directory, the database's stored paths and the selection follow.

#include "PresetList/HB_ModulePresetList.h"

#include "Core/HB_STD_Log.h"
#include "Core/HB_STD_Text.h"
#include "Files/HB_PathHelpers.h"
#include "PresetDB/HB_PresetDatabase.h"
#include "PresetList/PresetListEditor.h"

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace fs = std::filesystem;

bool ModulePresetList::renameFolder(PresetFolder* folder, const std::string& newName)
{
    constexpr const char* kTitle = "Renaming folder failed!";
    auto* fileFolder = dynamic_cast<PresetFileFolder*>(folder);
    if (!fileFolder) return false;
    if (!HB_STD::isValidFileName(newName))
    {
        editor->showMessage(
            kTitle,
            fillFields(editor->translate("The name '{filename}' contains characters that are not allowed."),
                       {{"{filename}", newName}}),
            1, 4);
        return false;
    }
    const std::string cleaned = HB_STD::trim(newName, true);
    // "." and ".." would leave the parent: not a name for a folder
    if (cleaned.empty() || cleaned == "." || cleaned == "..") return false;
    const fs::path oldDirectory = fileFolder->getDirectory();
    const fs::path newDirectory = oldDirectory.parent_path() / cleaned;
    const std::string oldTreePath = fileFolder->getPath().string();
    const std::string newTreePath = (fileFolder->getPath().parent_path() / cleaned).string();
    if (!checkPathExists(oldDirectory) || newDirectory == oldDirectory) return false;
    // never over an existing entry, as with presets
    if (renameat2(AT_FDCWD, oldDirectory.c_str(), AT_FDCWD, newDirectory.c_str(), RENAME_NOREPLACE) != 0)
    {
        const int error = errno;
        const std::string text =
            error == EEXIST ? fillFields(editor->translate("Can not rename folder from '{oldFolderName}' to "
                                                           "'{newFolderName}'. Folder already exists."),
                                         {{"{oldFolderName}", oldDirectory.filename().string()},
                                          {"{newFolderName}", newName}})
            : error == EACCES ? "Sorry, this didn't work.\nPlease check your permissions or contact ostrel support."
                              : std::string(strerror(error));
        editor->showMessage(kTitle, text, 1, 4);
        return false;
    }
    if (database) database->movePath(oldTreePath, newTreePath, true);
    if (selectedFolderPath == oldTreePath || selectedFolderPath.starts_with(oldTreePath + "/"))
        selectedFolderPath = newTreePath + selectedFolderPath.substr(oldTreePath.size());
    folderMissing = false;
    const auto started = std::chrono::steady_clock::now();
    updateDatabaseFolders();
    HB_STD::debugPrint("update folder list in %.3f sec.\n",
                       std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    notifyPresetFoldersChanged();
    return true;
}

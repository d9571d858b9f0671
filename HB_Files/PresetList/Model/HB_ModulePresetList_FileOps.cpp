// File operations on presets: renaming, moving to the trash.

#include "PresetList/Model/HB_ModulePresetList.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_STD_Text.h"
#include "Files/HB_DesktopFiles.h"
#include "Files/HB_PathHelpers.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetList/Model/PresetListEditor.h"
#include "PresetList/Model/PresetListItem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace fs = std::filesystem;

bool ModulePresetList::renamePreset(PresetListItem* row, const std::string& newName)
{
    constexpr const char* kTitle = "Renaming preset failed!";
    if (!row) return false;
    if (!HB_STD::isValidFileName(newName))
    {
        showNameRefusal(kTitle, newName);
        return false;
    }
    const std::string cleaned = HB_STD::trim(newName, true);
    // no name at all, or a hidden file that the list would no longer show
    if (cleaned.empty() || cleaned.front() == '.')
    {
        showNameRefusal(kTitle, newName);
        return false;
    }
    if (maxNameLength && cleaned.size() >= maxNameLength)
    {
        editor->showMessage(
            kTitle,
            fillFields(
                editor->translate(
                    "The name '{filename}' is too long. A maximum of {maxchars} characters are allowed."),
                {{"{filename}", newName}, {"{maxchars}", std::to_string(maxNameLength - 1)}}),
            1, 4);
        return false;
    }
    const fs::path oldPath = row->getPath();
    const fs::path newPath = fs::path(row->getFolderPath()) / (cleaned + row->getExtension());
    if (!checkPathExists(oldPath) || newPath == oldPath) return false;
    // every volume counts as case-sensitive here, and the rename never replaces a file: a name
    // that differs only in case from an existing preset is refused rather than overwriting it
    const int32_t result = renameat2(AT_FDCWD, oldPath.c_str(), AT_FDCWD, newPath.c_str(), RENAME_NOREPLACE);
    if (result != 0)
    {
        const int error = errno;
        const std::string message =
            error == EEXIST
                ? "Can not rename preset from '{oldFilename}' to '{newFilename}'. Preset already exists."
                : "Can not rename preset from '{oldFilename}' to '{newFilename}'. OS Error: "
                  "'{osErrorMessage}'.";
        if (error != EEXIST)
            HB_STD::debugPrint("Rename preset from '%s' to '%s' error: %s", row->getFolderPath().c_str(),
                               cleaned.c_str(), strerror(error));
        editor->showMessage(kTitle,
                            fillFields(editor->translate(message), {{"{oldFilename}", row->getName()},
                                                                    {"{newFilename}", cleaned},
                                                                    {"{osErrorMessage}", strerror(error)}}),
                            1, 4);
        return false;
    }
    const bool wasSelected = std::erase(selectedPaths, oldPath.string()) > 0;
    const bool isCurrent = hasCurrentPresetId ? row->getPresetID() == currentPresetId
                                              : row->getName() == currentPresetName &&
                                                    row->getExtension() == currentPresetExtension;
    if (database) database->renamePreset(row->getPresetID(), cleaned);
    if (isCurrent)
    {
        currentPresetName = cleaned;
        if (name == "Presets") sendPresetNameToAudioMan();
    }
    restoreSelectedFolder(true);
    if (database)
    {
        database->notifyPresetMetaDataChanged(static_cast<HB_PresetMetaDataType>(4));
        notifyPresetChanged();
    }
    else
        presetChanged();
    notifyCurrentPresetChanged(true);
    if (wasSelected)
        if (PresetListItem* renamed = findItemByPath(newPath)) selectItem(renamed, true);
    return true;
}


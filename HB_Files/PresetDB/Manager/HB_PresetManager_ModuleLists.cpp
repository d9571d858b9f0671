// HB_PresetManagerImpl: module and tuning lists, their observers, and the old per-user module
// folder moved to its new place.

#include "PresetDB/Manager/HB_PresetManager.h"

#include "Core/Log/HB_STD_Log.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "Files/HB_FilesystemObserver.h"
#include "Files/HB_FilesystemSupport.h"
#include "Files/HB_PathHelpers.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/Folders/PresetMergedFSFolder.h"

#include <fmt/format.h>

namespace fs = std::filesystem;

namespace
{

// A folder or a file with an extension: something the user made there.
bool isEntryWorthKeeping(const fs::directory_entry& entry)
{
    std::error_code error;
    return entry.is_directory(error) || !entry.path().extension().empty();
}

bool holdsEntryWorthKeeping(const fs::path& folder)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (isEntryWorthKeeping(entry)) return true;
    return false;
}

bool isEmptyFolder(const fs::path& folder)
{
    std::error_code error;
    return fs::is_directory(folder, error) && fs::is_empty(folder, error) && !error;
}

// The old folder holds only files without extension: they go to the new folder under free names,
// and the old folder goes only when nothing is left in it.
void moveLooseFiles(const fs::path& oldFolder, const fs::path& newFolder)
{
    if (!fs::is_empty(oldFolder) && !HB_FilesystemSupport::createDirectory(newFolder))
        throw std::runtime_error("could not create " + newFolder.string());
    for (const fs::directory_entry& entry : fs::directory_iterator(oldFolder))
    {
        const std::string name = entry.path().filename().string();
        const std::optional<fs::path> target =
            fs::exists(newFolder / name)
                ? HB_STD::uniqueCountedPath(newFolder, name, HB_STD::kNoNameLimit, "", ' ', 2)
                : std::optional<fs::path>(newFolder / name);
        if (!target || !HB_FilesystemSupport::move(entry.path(), *target))
            HB_STD::debugPrint("Error while moving path %s to %s", entry.path().c_str(),
                               target ? target->c_str() : newFolder.c_str());
    }
    if (fs::is_empty(oldFolder)) fs::remove(oldFolder);
}

// The "User" folder below the machine's folder of a list, or, where this user may not write there
// (an administrator's install), the same folder in the user's own domain.
fs::path userFolderFor(const fs::path& local, const HB_OptionalPath& inUserDomain)
{
    if (isWritableByUser(local) || !inUserDomain) return local / "User";
    return *inUserDomain / "User";
}

} // namespace

void HB_PresetManagerImpl::setUpModuleList(ModulePresetList& list, int32_t kind, const std::string& longType,
                                           const HB_ProcessDescription& description)
{
    list.createRootFolder();
    if (kind == ModulePresetList::kTuningFiles)
    {
        if (HB_OptionalPath local =
                SFindDirectoryForDefinition(kFolderTunefiles, kDomainLocal, &description, kCreateMissing))
        {
            const fs::path user = userFolderFor(
                *local, SFindDirectoryForDefinition(kFolderTunefiles, kDomainUser, &description, kPathOnly));
            addRootFileFolder(list, longType, std::make_unique<PresetTuneRootFSFolder>("Local", user, *local),
                              *local);
        }
    }
    else if (HB_OptionalPath modules =
                 SFindDirectoryForDefinition(kFolderModules, kDomainLocal, &description, kCreateMissing))
    {
        const fs::path local = *modules / longType;
        const HB_OptionalPath userModules =
            SFindDirectoryForDefinition(kFolderModules, kDomainUser, &description, kPathOnly);
        const fs::path user =
            userFolderFor(local, userModules ? HB_OptionalPath(*userModules / longType) : std::nullopt);
        addRootFileFolder(list, longType, std::make_unique<PresetModuleRootFSFolder>("Local", user, local),
                          local);
        moveOldUserFolder(list, longType, description, user);
    }
    list.applyFolderExpansionLevel();
}

void HB_PresetManagerImpl::addRootFileFolder(ModulePresetList& list, const std::string& longType,
                                             std::unique_ptr<PresetFolder> folder,
                                             const fs::path& folderToWatch)
{
    PresetFolder* added = list.getRootFolder()->addChild(std::move(folder));
    if (auto* fileFolder = dynamic_cast<PresetFileFolder*>(added))
    {
        try
        {
            createDirectoryIfMissing(*fileFolder);
        }
        catch (const std::exception& error)
        {
            HB_STD::debugPrint("ERROR: could not create preset folder %s: %s",
                               fileFolder->getDirectory().c_str(), error.what());
        }
    }
    if (std::shared_ptr<HB_FilesystemObserver::Observer> observer =
            getModuleObserver(longType, folderToWatch))
        list.setFilesystemObserver(observer);
    PresetFolder* selected = added;
    if (added->getNumChildren() > 0 && !added->hasPresets())
        for (PresetFolder* child : added->getChildren())
            if (child->hasPresets())
            {
                selected = child;
                break;
            }
    list.setSelectedFolder(selected, true);
}

std::shared_ptr<HB_FilesystemObserver::Observer>
HB_PresetManagerImpl::getModuleObserver(const std::string& longType, const fs::path& folder)
{
    std::shared_ptr<HB_FilesystemObserver::Observer>& observer = observers[longType];
    if (observer) return observer;
    observer = HB_FilesystemObserver::createObserver(0.0, false);
    if (!observer)
    {
        HB_STD::debugPrintText(
            fmt::format("ERROR: Can't create filesystem observer for module '{}'", longType));
        return nullptr;
    }
    observer->observe({folder});
    return observer;
}

void HB_PresetManagerImpl::moveOldUserFolder(ModulePresetList& list, const std::string& longType,
                                             const HB_ProcessDescription& description,
                                             const fs::path& userFolder)
{
    const HB_OptionalPath oldFolder = SFindModuleDirectory(
        kDomainUser, description.manufacturer, description.main, description.sub, longType, kMustExist);
    std::error_code sameError;
    if (!oldFolder || fs::equivalent(*oldFolder, userFolder.parent_path(), sameError)) return;
    try
    {
        if (!holdsEntryWorthKeeping(*oldFolder))
        {
            moveLooseFiles(*oldFolder, userFolder);
            return;
        }
        if (isEmptyFolder(userFolder)) fs::remove(userFolder);
        if (!fs::exists(userFolder) && !HB_FilesystemSupport::move(*oldFolder, userFolder))
            HB_STD::debugPrint("Error while moving path %s to %s", oldFolder->c_str(), userFolder.c_str());
        std::vector<PresetFolder*> top = list.getRootFolder()->getChildren();
        if (auto* first = top.empty() ? nullptr : dynamic_cast<PresetFileFolder*>(top.front()))
            first->rescan();
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrint("Warning: could not delete unused folder - %s", error.what());
    }
}

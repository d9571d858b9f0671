#include "PresetList/Model/HB_ModulePresetList.h"

#include "Core/Log/HB_STD_Log.h"
#include "Preferences/HB_PreferenceOptions.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetDB/Manager/HB_PresetTypes.h"
#include "PresetDB/Tags/HB_TagsDescription.h"
#include "PresetList/Folders/PresetFileFolder.h"
#include "PresetList/Model/PresetListEditor.h"

#include <array>
#include <cstring>

namespace
{

constexpr int32_t kPreferenceKindBrowser = 1;

HB_PreferenceDescriptor describeBrowserPreference(const char* key, const char* defaultValue)
{
    HB_PreferenceDescriptor descriptor{};
    std::strncpy(descriptor.section, "PresetBrowser", sizeof(descriptor.section) - 1);
    std::strncpy(descriptor.key, key, sizeof(descriptor.key) - 1);
    std::strncpy(descriptor.defaultValue, defaultValue, sizeof(descriptor.defaultValue) - 1);
    descriptor.id = 0;
    descriptor.kind = kPreferenceKindBrowser;
    descriptor.flag = 1;
    descriptor.options = HB_PreferenceOptions::kYesNo.names;
    descriptor.optionCount = HB_PreferenceOptions::kYesNo.count;
    return descriptor;
}

// One descriptor per ModulePresetList::Preference, shared by every list.
const std::array<HB_PreferenceDescriptor, ModulePresetList::kNumPreferences>& browserDescriptors()
{
    static const std::array<HB_PreferenceDescriptor, ModulePresetList::kNumPreferences> descriptors{
        describeBrowserPreference("ShowJunk", "NO"),
        describeBrowserPreference("ShowEmptyFolders", "NO"),
        describeBrowserPreference("ShowTagInspector", "YES"),
        describeBrowserPreference("ShowPresetInspector", "YES"),
        describeBrowserPreference("Always Save Into User Folder", "YES"),
        describeBrowserPreference("Generational Save", "YES"),
        describeBrowserPreference("Scan On Startup", "YES"),
        describeBrowserPreference("Profile Preset Scan", "NO"),
        describeBrowserPreference("Slow Preset Scan", "NO"),
        describeBrowserPreference("Consolidate Library", "NO"),
        describeBrowserPreference("Hide Search History Folder", "NO"),
        describeBrowserPreference("Hide Saved Searches Folder", "NO"),
        describeBrowserPreference("Hide Bank Folder", "NO"),
        describeBrowserPreference("Hide Favourites Folder", "NO"),
        describeBrowserPreference("Hide Junk Folder", "NO"),
        describeBrowserPreference("Hide Tags Folder", "NO"),
        describeBrowserPreference("Hide Author Folder", "NO"),
        describeBrowserPreference("Hide Discover Folder", "NO"),
        describeBrowserPreference("Hide Duplicate Names Folder", "YES"),
        describeBrowserPreference("Factory Content Creation", "NO"),
        describeBrowserPreference("Hide Showcase Folder", "NO"),
    };
    return descriptors;
}

std::vector<const HB_PreferenceDescriptor*> descriptorsInOrder(std::initializer_list<int32_t> order)
{
    std::vector<const HB_PreferenceDescriptor*> result;
    for (int32_t index : order)
        result.push_back(&browserDescriptors()[static_cast<size_t>(index)]);
    return result;
}

} // namespace

ModulePresetList::ModulePresetList(PresetListEditor* editor_, const std::string& productName_,
                                   const std::string& name_, const std::string& moduleType_, int32_t kind_)
    : editor(editor_), name(name_), moduleType(moduleType_),
      moduleFolderName(presetTypeFromModuleLongName(name_)), moduleKey(presetTypeFromModuleName(moduleType_)),
      productName(productName_), kind(kind_)
{
    editor->addPresetList(this);
    for (int32_t i = 0; i < kNumPreferences; ++i)
    {
        std::function<void(bool)> onChanged;
        if (i == kShowJunk) onChanged = [this](bool value) { handleShowJunkChanged(value); };
        preferences.push_back(std::make_unique<PreferencesSyncedValue<bool>>(
            editor, &browserDescriptors()[static_cast<size_t>(i)], std::move(onChanged)));
    }
}

ModulePresetList::~ModulePresetList()
{
    editor->removePresetList(this);
    watchDatabaseUntilReady(false);
    if (database) database->removeUpdatesDelegate(this);
    if (filesystemObserver) filesystemObserver->removeListener(this);
}

std::vector<const HB_PreferenceDescriptor*> ModulePresetList::getAllPreferenceDescriptors()
{
    return descriptorsInOrder({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 19});
}

std::vector<const HB_PreferenceDescriptor*> ModulePresetList::getHiddenPreferenceDescriptors()
{
    return descriptorsInOrder({0, 1, 2, 3, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 19});
}

void ModulePresetList::setDatabase(std::shared_ptr<HB_Presets::Database> newDatabase)
{
    watchDatabaseUntilReady(false);
    if (database) database->removeUpdatesDelegate(this);
    database = std::move(newDatabase);
    if (database) database->addUpdatesDelegate(this);
}

void ModulePresetList::setFilesystemObserver(std::shared_ptr<HB_FilesystemObserver::Observer> observer)
{
    if (filesystemObserver) filesystemObserver->removeListener(this);
    filesystemObserver = std::move(observer);
    if (filesystemObserver) filesystemObserver->addListener(this);
}

HB_Presets::Database* ModulePresetList::getDatabase(int32_t access) const
{
    if (!database) return nullptr;
    const HB_Presets::DatabaseState state = database->getState();
    if (access == kWriteAccess) return state == HB_Presets::kStateReady ? database.get() : nullptr;
    if (access == kReadAccess)
        return (state == HB_Presets::kStateReady || state == HB_Presets::kStateReadingHeaders ||
                state == HB_Presets::kStateScanWalking)
                   ? database.get()
                   : nullptr;
    return nullptr;
}

void ModulePresetList::togglePreference(Preference which, bool newValue)
{
    preferences[static_cast<size_t>(which)]->set(newValue);
}

void ModulePresetList::toggleShowJunk()
{
    togglePreference(kShowJunk, !getShowJunk());
    restoreSelectedFolder(true);
}

void ModulePresetList::hideEmptyFolders()
{
    togglePreference(kShowEmptyFolders, false);
    restoreSelectedFolder(true);
    if (database)
        database->notifyPresetFoldersChanged(true);
    else
        presetFoldersChanged(true);
}

bool ModulePresetList::getShowTagInspector() const
{
    if (HB_Presets::Database* db = getDatabase(kReadAccess);
        db && db->getTagsDescription().groups().size() < 2)
        return false;
    return preferences[kShowTagInspector]->get();
}

void ModulePresetList::toggleShowTagInspector()
{
    togglePreference(kShowTagInspector, !getShowTagInspector());
    broadcastName(kMsgTagInspectorToggled, 0);
}

void ModulePresetList::toggleShowPresetInspector()
{
    togglePreference(kShowPresetInspector, !getShowPresetInspector());
}

int32_t ModulePresetList::getNumFavourites() const
{
    HB_Presets::Database* db = getDatabase(kReadAccess);
    if (!db || db->getTagsDescription().groups().empty()) return 0;
    return static_cast<int32_t>(db->getTagsDescription().groups().front()->tags.size());
}

void ModulePresetList::runLogged(const char* what, const std::function<void()>& work)
{
    try
    {
        work();
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrint("ERROR: preset list '%s' could not %s: %s", name.c_str(), what, error.what());
    }
}

int32_t ModulePresetList::broadcast(int32_t message, int32_t value, const void* data)
{
    return settingUp ? 0 : editor->broadcastMessage(message, value, data);
}

void ModulePresetList::forEachTreeFolder(const std::function<void(PresetFolder*)>& visit)
{
    forEachFolder(rootFolder.get(), visit);
}

PresetFolder* ModulePresetList::findFolderByPath(const std::string& treePath) const
{
    if (!rootFolder || treePath.empty()) return nullptr;
    if (rootFolder->getPath() == treePath) return rootFolder.get();
    return rootFolder->findDBPathInPresets(treePath, false);
}

PresetFolder* ModulePresetList::findLocalFolder() const
{
    return rootFolder ? rootFolder->find("Local", true) : nullptr;
}

bool ModulePresetList::isUsableFolder(const PresetFolder* folder) const
{
    return folder && (!dynamic_cast<const PresetFileFolder*>(folder) || folder->isAvailable());
}

std::vector<PresetFileFolder*> ModulePresetList::getLocalAndUserFolders() const
{
    std::vector<PresetFileFolder*> folders;
    for (const char* folderName : {"Local", "User"})
        if (auto* f =
                rootFolder ? dynamic_cast<PresetFileFolder*>(rootFolder->find(folderName, true)) : nullptr)
            folders.push_back(f);
    return folders;
}

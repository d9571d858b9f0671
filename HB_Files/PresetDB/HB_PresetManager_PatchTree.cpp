// HB_PresetManagerImpl: the patch list, its database and the browser's tree over it.

#include "PresetDB/HB_PresetManager.h"

#include "Core/HB_STD_Log.h"
#include "Engine/HB_ProcessDescription.h"
#include "PresetDB/HB_PresetDatabase.h"
#include "PresetDB/HB_PresetSearchList.h"
#include "PresetDB/HB_TagsDescription.h"
#include "PresetList/DiscoverFolder.h"
#include "PresetList/HB_ModulePresetList.h"
#include "PresetList/PresetDBFolder.h"
#include "PresetList/PresetDoubleNameFolder.h"
#include "PresetList/PresetSearchFolder.h"

namespace fs = std::filesystem;

namespace
{

// Tuning files have their own folder kind. Module presets count as modules unless the type has a
// slash after at least one character: "Filter" and "/Filter" give kFolderModules, "Filter/Main"
// gives kFolderPresets. Every other list kind gives kFolderPresets.
HB_FolderKind domainFolderKind(int32_t listKind, const std::string& longType)
{
    if (listKind == ModulePresetList::kTuningFiles) return kFolderTunefiles;
    const size_t slash = longType.find('/');
    if (listKind == ModulePresetList::kModulePresets && !(slash != std::string::npos && slash > 0))
        return kFolderModules;
    return kFolderPresets;
}

// Older versions named the database file ".db": it takes the new name unless a new file exists.
void renameOldDatabaseFile(const fs::path& databaseFile)
{
    // File system errors are logged and swallowed, so a failed rename does not stop the setup; the
    // database is then opened under the new name without the old content.
    try
    {
        fs::path oldFile = databaseFile;
        oldFile.replace_extension(".db");
        if (!fs::exists(databaseFile) && fs::exists(oldFile)) fs::rename(oldFile, databaseFile);
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrint("ERROR:%s", error.what());
    }
}

// Closes the folder after adding it and returns the pointer that the root handed back, since the
// unique_ptr has been moved from by then.
PresetFolder* appendClosed(PresetFolder& root, std::unique_ptr<PresetFolder> folder)
{
    PresetFolder* added = root.addChild(std::move(folder));
    added->setOpen(false);
    return added;
}

} // namespace

// Builds the list in a fixed order: scan the local and user folders, find and open the database
// file, register the folders as roots, open the database, then attach it and build the tree. Two
// early returns leave the list with its root folder but without a database: no database folder, or
// neither preset folder found.
void HB_PresetManagerImpl::setUpPatchList(ModulePresetList& list, int32_t kind, const std::string& longType,
                                          const HB_ProcessDescription& description,
                                          const fs::path& scriptsFolder)
{
    const HB_FolderKind folderKind = domainFolderKind(kind, longType);
    PresetRootFolder* root = list.createRootFolder();
    std::unique_ptr<PresetDBFolder> local =
        scanPresetFolders(folderKind, kDomainLocal, "Local", description.manufacturer, description.main,
                          description.sub, longType);
    std::unique_ptr<PresetDBFolder> user =
        scanPresetFolders(folderKind, kDomainUser, "User", description.manufacturer, description.main,
                          description.sub, longType);
    const HB_OptionalPath databaseFolder =
        SFindDirectoryForDefinition(kFolderPresetDatabase, kDomainUser, &description, kCreateMissing);
    if (!databaseFolder)
    {
        HB_STD::debugPrint("Failed to initialize the database");
        return;
    }
    const std::string sub = description.sub;
    // The map file depends on the sub product alone, while the tags file and the database also
    // carry the type. With sub "Syn" and type "Patch" the names are "Syn.nksmap", "Syn_Patch.tags"
    // and "Syn_Patch.presetsdb".
    const fs::path nksMapFile = scriptsFolder / (sub + ".nksmap");
    const fs::path tagsFile = scriptsFolder / (sub + "_" + longType + ".tags");
    const fs::path databaseFile = *databaseFolder / (sub + "_" + longType + ".presetsdb");
    // Has to come before openDatabase: once a file with the new name exists, the old one is no
    // longer taken over.
    renameOldDatabaseFile(databaseFile);
    std::shared_ptr<HB_Presets::Database> database = openDatabase(databaseFile, list);

    const auto start = std::chrono::steady_clock::now();
    PresetDBFolder* localFolder = nullptr;
    PresetDBFolder* userFolder = nullptr;
    // Moves each folder that was found into the tree and keeps a plain pointer to it, because the
    // unique_ptr is empty afterwards. Local goes first, which also puts its root first when paths
    // are mapped.
    for (auto [domainFolder, added] : {std::pair{&local, &localFolder}, std::pair{&user, &userFolder}})
    {
        if (!*domainFolder) continue;
        *added = static_cast<PresetDBFolder*>(root->addChild(std::move(*domainFolder)));
        // The pair is the folder's path in the tree, with forward slashes, and its directory on
        // disk. The roots must be known before open, which needs them to find the presets.
        database->addRootFolder((*added)->getPath().generic_string(), (*added)->getDirectory().string());
    }
    HB_STD::debugPrint("added folders for '%s' in %.3f sec.\n", longType.c_str(),
                       std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // The checks below rely on this: from here on at least one of the two pointers is set.
    if (!localFolder && !userFolder) return;

    database->open(tagsFile.string(), nksMapFile.string(), list.getProfilePresetScan(),
                   list.isScanOnStartup(), list.isSlowPresetScan());
    list.setDatabase(database);
    // The database folders can be filled in now only if open has already left a usable tree.
    if (database->isTreeAValid()) list.updateDatabaseFolders();
    buildPatchTree(list, *database);

    // The local folder is preferred; the user folder is selected when there is no local one. The
    // cast gives both branches of the conditional the same type.
    PresetFolder* first = localFolder ? static_cast<PresetFolder*>(localFolder) : userFolder;
    list.setSelectedFolder(first, true);
    list.applyFolderExpansionLevel();
}

// Adds the special folders behind the preset folders already in the root, so the order of the
// calls is the order of the children. The list must have its root folder, and the database its
// search lists.
void HB_PresetManagerImpl::buildPatchTree(ModulePresetList& list, HB_Presets::Database& database)
{
    PresetFolder& root = *list.getRootFolder();
    root.addChild(std::make_unique<DiscoverFolder>());
    appendClosed(root, std::make_unique<PresetSearchFolder>(database.getSearchHistory(),
                                                            PresetSearchFolder::kSearchHistory));
    appendClosed(root, std::make_unique<PresetSearchFolder>(database.getSavedSearches(),
                                                            PresetSearchFolder::kSavedSearches));
    // Runs after both search folders have been added, so that they exist when the list handles the
    // change. Without a valid tree the call is left out.
    if (database.isTreeAValid()) list.handleSearchListChanged(database);
    root.addChild(std::make_unique<PresetDoubleNameFolder>());
}

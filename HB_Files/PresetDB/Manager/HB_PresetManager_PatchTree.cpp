// HB_PresetManagerImpl: the patch list, its database and the browser's tree over it.

#include "PresetDB/Manager/HB_PresetManager.h"

#include "Core/Log/HB_STD_Log.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetDB/Sqlite/HB_PresetDatabaseTrouble.h"
#include "PresetDB/Search/HB_PresetSearchList.h"
#include "PresetDB/Tags/HB_TagsDescription.h"
#include "PresetList/VirtualFolders/DiscoverFolder.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/VirtualFolders/PresetAuthorParentFolder.h"
#include "PresetList/VirtualFolders/PresetBankParentFolder.h"
#include "PresetList/Folders/PresetDBFolder.h"
#include "PresetList/VirtualFolders/PresetDoubleNameFolder.h"
#include "PresetList/VirtualFolders/PresetFavouriteFolder.h"
#include "PresetList/VirtualFolders/PresetSearchFolder.h"
#include "PresetList/VirtualFolders/PresetTagFolder.h"
#include "PresetList/VirtualFolders/PresetUntaggedFolder.h"
#include "PresetList/VirtualFolders/PresetVirtualFolder.h"

#include <cstring>

namespace fs = std::filesystem;

struct HB_PresetManagerImpl::Roots
{
    std::vector<std::pair<std::string, std::string>> folders; // database path, file-system path

    void addTo(HB_Presets::Database& database) const
    {
        for (const auto& [databasePath, fileSystemPath] : folders)
            database.addRootFolder(databasePath, fileSystemPath);
    }
};

namespace
{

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

PresetFolder* appendClosed(PresetFolder& parent, std::unique_ptr<PresetFolder> folder)
{
    PresetFolder* added = parent.addChild(std::move(folder));
    added->setOpen(false);
    return added;
}

constexpr const char* kTagsFolderIcon = "BrowserIcon-TagsFolder";

// One tag folder per tag of the group, but the excluded one (-1 excludes none); null without the group.
std::unique_ptr<PresetFolder> makeTagGroupFolder(const HB_Tags::Description& tags,
                                                 const std::string& groupName, int64_t excludedTagID)
{
    const HB_Tags::TagGroup* group = tags.findGroup(groupName, std::strcmp);
    if (!group) return nullptr;
    auto folder = std::make_unique<PresetVirtualFolder>(group->displayName, kTagsFolderIcon);
    for (const HB_Tags::Tag& tag : group->tags)
        if (tag.tagID != excludedTagID)
            folder->addChild(std::make_unique<PresetTagFolder>(tag, false, false));
    return folder;
}

// "Categories": the child groups of the categories group as folders of their own, or, when the
// description does not show groups, all their tags by alternative name.
std::unique_ptr<PresetFolder> makeCategoriesFolder(const HB_Tags::Description& tags, int64_t excludedTagID)
{
    auto folder = std::make_unique<PresetVirtualFolder>("Categories", kTagsFolderIcon);
    const HB_Tags::TagGroup* categories = tags.findGroup("Categories", std::strcmp);
    if (!categories) return folder;
    for (const std::unique_ptr<HB_Tags::TagGroup>& group : tags.groups())
    {
        if (!group->isChildOf(categories->tagGroupID) || group->name.empty()) continue;
        if (tags.displaysGroups)
        {
            if (std::unique_ptr<PresetFolder> child = makeTagGroupFolder(tags, group->name, excludedTagID))
                folder->addChild(std::move(child));
            continue;
        }
        for (const HB_Tags::Tag& tag : group->tags)
            if (tag.tagID != excludedTagID)
                folder->addChild(std::make_unique<PresetTagFolder>(tag, true, false));
    }
    return folder;
}

// "Favourites" holds marks 1 and up; mark 0 (junk) has its own folder at the root.
std::unique_ptr<PresetFolder> makeFavouriteParentFolder(const HB_Tags::Description& tags)
{
    auto folder = std::make_unique<PresetFavouriteParentFolder>();
    folder->setDraggable(false);
    const int32_t marks =
        tags.groups().empty() ? 0 : static_cast<int32_t>(tags.groups().front()->tags.size());
    for (int32_t mark = 1; mark < marks; ++mark)
        folder->addChild(std::make_unique<PresetFavouriteFolder>(mark));
    return folder;
}

// "Tags": categories, features, character (the only one dragged) and the untagged presets.
std::unique_ptr<PresetFolder> makeTagsFolder(const HB_Tags::Description& tags, int64_t excludedTagID)
{
    auto parent = std::make_unique<TagsParentFolder>();
    parent->setDraggable(false);
    auto appendGroup = [&parent](std::unique_ptr<PresetFolder> group, bool draggable)
    {
        if (!group) return;
        group->setDraggable(draggable);
        appendClosed(*parent, std::move(group));
    };
    appendGroup(makeCategoriesFolder(tags, excludedTagID), false);
    appendGroup(makeTagGroupFolder(tags, "Features", -1), false);
    appendGroup(makeTagGroupFolder(tags, "Character", -1), true);
    parent->addChild(std::make_unique<PresetUntaggedFolder>());
    return parent;
}

} // namespace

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
    // where this user may not write the machine's folders, both domains are the user's one folder
    std::error_code sameError;
    if (local && user && fs::equivalent(local->getDirectory(), user->getDirectory(), sameError))
        local.reset();
    const HB_OptionalPath databaseFolder =
        SFindDirectoryForDefinition(kFolderPresetDatabase, kDomainUser, &description, kCreateMissing);
    if (!databaseFolder)
    {
        HB_STD::debugPrint("Failed to initialize the database");
        return;
    }
    const std::string sub = description.sub;
    const fs::path nksMapFile = scriptsFolder / (sub + ".nksmap");
    const fs::path tagsFile = scriptsFolder / (sub + "_" + longType + ".tags");
    const fs::path databaseFile = *databaseFolder / (sub + "_" + longType + ".presetsdb");
    renameOldDatabaseFile(databaseFile);
    products[databaseFile.string()] = {description.manufacturer, description.main, description.sub};
    std::shared_ptr<HB_Presets::Database> database = openDatabase(databaseFile, list);

    const auto start = std::chrono::steady_clock::now();
    PresetDBFolder* localFolder = nullptr;
    PresetDBFolder* userFolder = nullptr;
    Roots roots;
    for (auto [domainFolder, added] : {std::pair{&local, &localFolder}, std::pair{&user, &userFolder}})
    {
        if (!*domainFolder) continue;
        *added = static_cast<PresetDBFolder*>(root->addChild(std::move(*domainFolder)));
        roots.folders.emplace_back((*added)->getPath().generic_string(), (*added)->getDirectory().string());
    }
    roots.addTo(*database);
    HB_STD::debugPrint("added folders for '%s' in %.3f sec.\n", longType.c_str(),
                       std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!localFolder && !userFolder) return;

    database = openForList(std::move(database), databaseFile, roots, list, tagsFile, nksMapFile);
    if (!database) return;
    keepFavouritesCopy(*database);
    list.setDatabase(database);
    if (database->isTreeAValid()) list.updateDatabaseFolders();
    PresetFolder* showcase = buildPatchTree(list, *database);

    PresetFolder* first = localFolder ? static_cast<PresetFolder*>(localFolder) : userFolder;
    list.setSelectedFolder(showcase && !list.isShowcaseHidden() ? showcase : first, true);
    list.applyFolderExpansionLevel();
}

std::shared_ptr<HB_Presets::Database>
HB_PresetManagerImpl::openForList(std::shared_ptr<HB_Presets::Database> database,
                                  const fs::path& databaseFile, const Roots& roots, ModulePresetList& list,
                                  const fs::path& tagsFile, const fs::path& nksMapFile)
{
    auto open = [&](HB_Presets::Database& opened)
    {
        opened.open(tagsFile.string(), nksMapFile.string(), list.getProfilePresetScan(),
                    list.isScanOnStartup(), list.isSlowPresetScan());
    };
    try
    {
        open(*database);
        return database;
    }
    catch (const std::exception& error)
    {
        // the failed one goes first: its connection must be closed before its file is moved aside
        std::erase(databases, database);
        database.reset();
        database = recover(databaseFile, error, list);
    }
    databases.push_back(database);
    roots.addTo(*database);
    try
    {
        open(*database);
        return database;
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrintFmt("ERROR: the preset database {} cannot be opened: {}", databaseFile.string(),
                              error.what());
        return nullptr; // the list keeps its folders without a database
    }
}

PresetFolder* HB_PresetManagerImpl::buildPatchTree(ModulePresetList& list, HB_Presets::Database& database)
{
    PresetFolder& root = *list.getRootFolder();
    const HB_Tags::Description& tags = database.getTagsDescription();
    const bool tagsExist = tags.groups().size() >= 2;
    PresetFolder* showcase = nullptr;
    int64_t excludedTagID = -1;
    if (const std::optional<int64_t> showcaseID = tagsExist ? tags.getShowcaseTagID() : std::nullopt)
    {
        const HB_Tags::Tag* tag = tags.findTagByID(*showcaseID);
        showcase =
            root.addChild(std::make_unique<ShowcaseFolder>(*showcaseID, tag ? tag->getAltName() : ""), true);
        showcase->setOpen(false);
        if (!list.isFactoryContentCreation()) excludedTagID = *showcaseID;
    }
    root.addChild(std::make_unique<DiscoverFolder>());
    appendClosed(root, std::make_unique<PresetSearchFolder>(database.getSearchHistory(),
                                                            PresetSearchFolder::kSearchHistory));
    appendClosed(root, std::make_unique<PresetSearchFolder>(database.getSavedSearches(),
                                                            PresetSearchFolder::kSavedSearches));
    if (database.isTreeAValid()) list.handleSearchListChanged(database);
    appendClosed(root, std::make_unique<PresetBankParentFolder>("Bank"));
    root.addChild(makeFavouriteParentFolder(tags));
    appendClosed(root, std::make_unique<PresetFavouriteFolder>(0));
    if (tagsExist) appendClosed(root, makeTagsFolder(tags, excludedTagID));
    appendClosed(root, std::make_unique<PresetAuthorParentFolder>("Author"));
    root.addChild(std::make_unique<PresetDoubleNameFolder>());
    return showcase;
}

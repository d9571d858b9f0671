/*
 * Answers what presets a directory holds by querying the preset database rather than reading the
 * files in it. Setting the tree path builds one bound condition, and the count and the list
 * queries both start from it and the list's junk setting, so they filter alike. Until that path is
 * set, or while the list gives no database for reading, the folder reports nothing. Child folders
 * come from a cached folder tree or from a disk scan; either way the old children are cleared
 * first and the new ones are of this same class and sorted by name.
 */
#include "PresetList/Folders/PresetDBFolder.h"

#include "Core/Text/HB_Cocoa.h"
#include "Core/Log/HB_STD_Log.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetDB/Database/HB_PresetFolderCache.h"
#include "PresetList/Model/HB_ModulePresetList.h"

namespace fs = std::filesystem;

PresetDBFolder::PresetDBFolder(const std::string& name, const fs::path& directory)
    : PresetFileFolder(name, directory)
{
}

void PresetDBFolder::setPath(const fs::path& treePath)
{
    PresetFileFolder::setPath(treePath);
    // The generic form has forward slashes on every platform, so a folder Bass below User is bound
    // as "/User/Bass".
    pathCondition = {"p.path = ?", {treePath.generic_string()}};
}

namespace
{

// A damaged or foreign database file throws from its queries: the folder then shows nothing.
template <class Result, class Query>
Result queryOrLog(const PresetDBFolder& folder, Result fallback, Query query)
{
    try
    {
        return query();
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrint("ERROR: preset folder '%s' could not be read from the database: %s",
                           folder.getPath().string().c_str(), error.what());
        return fallback;
    }
}

} // namespace

uint32_t PresetDBFolder::getPresetCount()
{
    ModulePresetList* list = getModulePresetList();
    HB_Presets::Database* database = list ? list->getDatabase(ModulePresetList::kReadAccess) : nullptr;
    if (!database || pathCondition.sql.empty()) return 0;
    const HB_Presets::BoundQuery query =
        HB_Presets::buildPresetCountQuery(pathCondition, list->getShowJunk(), std::nullopt);
    // A negative count is raised to 0 before the cast, as -1 would otherwise become 4294967295.
    return queryOrLog(
        *this, 0u,
        [&] { return static_cast<uint32_t>(std::max(0, database->queryCount(query.sql, query.values))); });
}

std::vector<PresetListItem> PresetDBFolder::getPresets()
{
    ModulePresetList* list = getModulePresetList();
    HB_Presets::Database* database = list ? list->getDatabase(ModulePresetList::kReadAccess) : nullptr;
    // Unlike the count, the listing also asks checkPathExists about the directory, so a folder can
    // report a count above 0 and still list nothing.
    if (!database || pathCondition.sql.empty() || !list->checkPathExists(getDirectory())) return {};
    const HB_Presets::BoundQuery query =
        HB_Presets::buildPresetListQuery(pathCondition, list->getShowJunk(), std::nullopt, false);
    std::vector<HB_Presets::PresetEntry> rows =
        queryOrLog(*this, std::vector<HB_Presets::PresetEntry>(),
                   [&]
                   {
                       return database->queryPresets(
                           query.sql, query.values,
                           [](const HB_Presets::PresetEntry& a, const HB_Presets::PresetEntry& b)
                           { return HB_Cocoa::compareLocalized(a.name, b.name) < 0; });
                   });
    std::vector<std::unique_ptr<HB_Presets::PresetEntry>> entries;
    entries.reserve(rows.size());
    for (HB_Presets::PresetEntry& row : rows)
        entries.push_back(std::make_unique<HB_Presets::PresetEntry>(std::move(row)));
    return makePresetListItems(entries, this);
}

void PresetDBFolder::rescan()
{
    clearChildren();
    try
    {
        for (const fs::directory_entry& entry : fs::directory_iterator(getDirectory()))
        {
            std::error_code error;
            // With the error_code an entry whose type can't be read counts as no directory instead
            // of throwing and ending the scan. A link back up the tree must be skipped here, or
            // the recursion below would not end.
            if (!entry.is_directory(error) || leadsBackIntoTree(entry.path())) continue;
            auto child = std::make_unique<PresetDBFolder>(entry.path().filename().string(), entry.path());
            // The parent has to be set before the child scans its own directory, because
            // leadsBackIntoTree climbs through the parents.
            child->setParent(this);
            childList().push_back(std::move(child));
        }
    }
    catch (const std::exception& error)
    {
        // Children found before the failure are kept and still sorted and scanned.
        HB_STD::debugPrint("Warning: Can't access directory: %s error: %s\n", getDirectory().string().c_str(),
                           error.what());
    }
    sortChildrenByName();
    // The static_cast holds because the children were cleared above and only PresetDBFolder
    // objects were added since.
    for (PresetFolder* child : getChildren())
        static_cast<PresetDBFolder*>(child)->rescan();
}

std::unique_ptr<PresetFileFolder> PresetDBFolder::makeSubFolder(const std::string& name,
                                                                const fs::path& subDirectory)
{
    return std::make_unique<PresetDBFolder>(name, subDirectory);
}

void PresetDBFolder::rebuildFromFolderCache(const HB_Presets::FolderTreeNode* entry)
{
    clearChildren();
    if (!entry) return;
    for (const HB_Presets::FolderTreeNode& sub : entry->children)
    {
        const fs::path directory(sub.folderPath);
        auto child = std::make_unique<PresetDBFolder>(directory.filename().string(), directory);
        // The subtree is built while the child is still detached. Its paths are worked out when a
        // setParent call reaches the root, which then updates the whole subtree.
        child->rebuildFromFolderCache(&sub);
        child->setParent(this);
        childList().push_back(std::move(child));
    }
    sortChildrenByName();
}

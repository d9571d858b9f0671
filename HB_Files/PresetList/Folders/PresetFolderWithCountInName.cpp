/*
 * Keeps a folder's preset count and the label built from it, and runs the database queries that
 * supply counts and rows. Marking the count outdated drops the label, so the next request builds
 * one with an asterisk; updating recounts and builds the numbered one. Queries that throw are
 * logged and answer as if nothing matched.
 */
#include "PresetList/Folders/PresetFolderWithCountInName.h"

#include "Core/Text/HB_Cocoa.h"
#include "Core/Log/HB_STD_Log.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetList/Model/HB_ModulePresetList.h"

#include <algorithm>

std::string PresetFolderWithCountInName::getDisplayName() const
{
    // Empty can stand for "not built yet", since a built label ends in a parenthesis and so is
    // never empty.
    if (cachedDisplayName.empty())
        cachedDisplayName =
            getBaseDisplayName() + (countOutdated ? std::string(" (*)") : " (" + std::to_string(presetCount) + ")");
    return cachedDisplayName;
}

bool PresetFolderWithCountInName::hasContent() const
{
    return presetCount != 0 || PresetFolder::hasContent();
}

void PresetFolderWithCountInName::updateCount()
{
    // Cleared before getDisplayName runs below, which reads the flag and would otherwise cache the
    // asterisk again.
    countOutdated = false;
    presetCount = static_cast<int32_t>(getPresetCount());
    cachedDisplayName.clear();
    getDisplayName();
}

// presetCount stays as it is, so hasContent and getLastCount go on answering with the previous
// count until the next update.
void PresetFolderWithCountInName::markCountOutdated()
{
    cachedDisplayName.clear();
    countOutdated = true;
}

HB_Presets::Database* PresetFolderWithCountInName::readableDatabase() const
{
    ModulePresetList* list = getModulePresetList();
    return list ? list->getDatabase(ModulePresetList::kReadAccess) : nullptr;
}

std::vector<PresetListItem> PresetFolderWithCountInName::makeRows(std::vector<HB_Presets::PresetEntry> rows)
{
    std::vector<std::unique_ptr<HB_Presets::PresetEntry>> entries;
    entries.reserve(rows.size());
    for (HB_Presets::PresetEntry& row : rows)
        entries.push_back(std::make_unique<HB_Presets::PresetEntry>(std::move(row)));
    return makePresetListItems(entries, this);
}

HB_Presets::PathFilter PresetFolderWithCountInName::displayRootFilter() const
{
    ModulePresetList* list = getModulePresetList();
    // Without a list the filter is empty and names no path.
    return list ? HB_Presets::PathFilter(list->getDisplayRootFolderPath()) : std::nullopt;
}

namespace
{

void logQueryError(const PresetFolder& folder, const std::exception& error)
{
    HB_STD::debugPrint("ERROR: preset folder '%s' could not be read from the database: %s",
                       folder.getPath().string().c_str(), error.what());
}

} // namespace

uint32_t PresetFolderWithCountInName::countQuery(const HB_Presets::BoundQuery& query)
{
    HB_Presets::Database* database = readableDatabase();
    if (!database) return 0;
    try
    {
        // A negative count is raised to 0 first; cast directly, -1 would become 4294967295.
        return static_cast<uint32_t>(std::max(0, database->queryCount(query.sql, query.values)));
    }
    catch (const std::exception& error)
    {
        logQueryError(*this, error);
        return 0;
    }
}

std::vector<PresetListItem> PresetFolderWithCountInName::listQuery(const HB_Presets::BoundQuery& query)
{
    HB_Presets::Database* database = readableDatabase();
    if (!database) return {};
    try
    {
        return makeRows(database->queryPresets(query.sql, query.values, presetEntryComesBefore));
    }
    catch (const std::exception& error)
    {
        logQueryError(*this, error);
        return {};
    }
}

bool presetEntryComesBefore(const HB_Presets::PresetEntry& a, const HB_Presets::PresetEntry& b)
{
    // Equal names give false both ways, as the strict ordering that sorting needs demands.
    return HB_Cocoa::compareLocalized(a.name, b.name) < 0;
}

std::string fillPlaceholders(std::string text, const std::vector<std::pair<std::string, std::string>>& fields)
{
    std::vector<std::pair<std::string, std::string>> braced;
    // Callers pass bare names: the field "name" is looked up as "{name}" in the text.
    for (const auto& [name, value] : fields)
        braced.emplace_back("{" + name + "}", value);
    return ModulePresetList::fillFields(std::move(text), braced);
}

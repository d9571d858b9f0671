/*
 * Keeps a folder's counted display name and the preset rows behind it. The name is built on demand
 * and cached, so whatever changes the count or its outdated flag must also clear the cache. The
 * helpers give derived folders the database to query and turn the records found into rows.
 */
#include "PresetList/PresetFolderWithCountInName.h"

#include "Core/HB_Cocoa.h"
#include "PresetList/HB_ModulePresetList.h"

std::string PresetFolderWithCountInName::getDisplayName() const
{
    if (cachedDisplayName.empty())
        cachedDisplayName =
            getBaseDisplayName() + (countOutdated ? " (*)" : " (" + std::to_string(presetCount) + ")");
    return cachedDisplayName;
}

bool PresetFolderWithCountInName::hasContent() const
{
    // An outdated count still answers here: a folder last counted at 12 has content until it is
    // counted again.
    if (presetCount != 0) return true;
    for (const PresetFolder* child : getChildren())
        if (child->hasContent()) return true;
    return false;
}

void PresetFolderWithCountInName::updateCount()
{
    // The flag and the count must both be set before the name is rebuilt, or the cache would keep
    // " (*)" or the old number.
    countOutdated = false;
    presetCount = static_cast<int32_t>(getPresetCount());
    cachedDisplayName.clear();
    getDisplayName();
}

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
    // Each record moves into its own allocation because a row owns its record through a
    // unique_ptr.
    for (HB_Presets::PresetEntry& row : rows)
        entries.push_back(std::make_unique<HB_Presets::PresetEntry>(std::move(row)));
    return makePresetListItems(entries, this);
}

bool presetEntryComesBefore(const HB_Presets::PresetEntry& a, const HB_Presets::PresetEntry& b)
{
    return HB_Cocoa::compareLocalized(a.name, b.name) < 0;
}

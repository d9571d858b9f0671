/*
 * Presents presets that share a name as a virtual folder, filled by database queries instead of a
 * directory. The count and the rows are built from the same path filter, so they cover the same
 * part of the tree. Path changes and preset renames only mark the count outdated; the next count
 * update runs the query again.
 */
#include "PresetList/PresetDoubleNameFolder.h"

#include "PresetDB/HB_PresetDatabase.h"
#include "PresetList/HB_ModulePresetList.h"

PresetDoubleNameFolder::PresetDoubleNameFolder() : PresetFolderWithCountInName("Duplicate Names")
{
    draggable = false;
}

void PresetDoubleNameFolder::setHidden(bool isHidden)
{
    if (ModulePresetList* list = getModulePresetList()) list->setDuplicateNamesFolderHidden(isHidden);
}

bool PresetDoubleNameFolder::isHidden() const
{
    const ModulePresetList* list = getModulePresetList();
    return list && list->isDuplicateNamesFolderHidden();
}

void PresetDoubleNameFolder::updatePath()
{
    PresetFolderWithCountInName::updatePath();
    markCountOutdated();
}

void PresetDoubleNameFolder::handlePresetMetaDataChanged(HB_PresetMetaDataType type)
{
    // Duplicates depend on names alone, so other metadata changes leave the count valid.
    if (type == HB_PresetMetaName) markCountOutdated();
}

HB_Presets::PathFilter PresetDoubleNameFolder::getPathFilter() const
{
    const ModulePresetList* list = getModulePresetList();
    // The conditional yields a temporary string, which this const reference keeps alive to the end
    // of the method.
    const std::string& root = list ? list->getDisplayRootFolderPath() : std::string();
    return root.empty() || root == "/" ? HB_Presets::PathFilter() : HB_Presets::PathFilter(root);
}

uint32_t PresetDoubleNameFolder::getPresetCount()
{
    HB_Presets::Database* database = readableDatabase();
    if (!database) return 0;
    const HB_Presets::BoundQuery query = HB_Presets::buildDuplicateNameCountQuery(getPathFilter());
    // Clamping comes before the cast: a result of -1 would otherwise turn into 4294967295.
    return static_cast<uint32_t>(std::max(0, database->queryCount(query.sql, query.values)));
}

std::vector<PresetListItem> PresetDoubleNameFolder::getPresets()
{
    HB_Presets::Database* database = readableDatabase();
    if (!database) return {};
    const HB_Presets::BoundQuery query = HB_Presets::buildDuplicateNameListQuery(getPathFilter());
    return makeRows(database->queryPresets(query.sql, query.values, presetEntryComesBefore));
}

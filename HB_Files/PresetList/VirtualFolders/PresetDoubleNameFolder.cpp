/*
 * Counts and lists presets with shared names through two database queries built on the same path
 * filter, so both cover the same area. Changes only mark the count as outdated.
 */
#include "PresetList/VirtualFolders/PresetDoubleNameFolder.h"

#include "PresetList/Model/HB_ModulePresetList.h"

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
    if (type == HB_PresetMetaName) markCountOutdated();
}

HB_Presets::PathFilter PresetDoubleNameFolder::getPathFilter() const
{
    const ModulePresetList* list = getModulePresetList();
    // The conditional yields a string value, not a reference into the list; binding it to the
    // reference keeps it alive until the method returns.
    const std::string& root = list ? list->getDisplayRootFolderPath() : std::string();
    // An empty root and "/" both mean no folder limit, so they get the default filter.
    return root.empty() || root == "/" ? HB_Presets::PathFilter() : HB_Presets::PathFilter(root);
}

uint32_t PresetDoubleNameFolder::getPresetCount()
{
    return countQuery(HB_Presets::buildDuplicateNameCountQuery(getPathFilter()));
}

std::vector<PresetListItem> PresetDoubleNameFolder::getPresets()
{
    return listQuery(HB_Presets::buildDuplicateNameListQuery(getPathFilter()));
}

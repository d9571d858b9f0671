/*
 * Gives grouping folders a fixed icon and leaves the visibility of "Tags" to the module preset
 * list, so without a list it counts as shown.
 */
#include "PresetList/VirtualFolders/PresetVirtualFolder.h"

#include "PresetList/Model/HB_ModulePresetList.h"

PresetVirtualFolder::PresetVirtualFolder(const std::string& name, std::optional<std::string> iconName_)
    : PresetFolder(name), iconName(std::move(iconName_))
{
}

HB_Graphic* PresetVirtualFolder::getIcon(PresetListEditor& editor, bool wanted)
{
    // A folder made without an icon name gets no graphic, and no lookup is tried.
    return iconName ? lookUpIcon(editor, wanted, *iconName) : nullptr;
}

TagsParentFolder::TagsParentFolder() : PresetVirtualFolder("Tags", "BrowserIcon-TagsFolder")
{
}

void TagsParentFolder::setHidden(bool hidden)
{
    if (ModulePresetList* list = getModulePresetList()) list->setTagsFolderHidden(hidden);
}

bool TagsParentFolder::isHidden() const
{
    ModulePresetList* list = getModulePresetList();
    return list && list->isTagsFolderHidden();
}

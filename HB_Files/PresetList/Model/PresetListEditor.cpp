#include "PresetList/Model/PresetListEditor.h"

#include "PresetList/Model/HB_ModulePresetList.h"

#include <algorithm>

void PresetListEditor::addPresetList(ModulePresetList* list)
{
    if (list && std::find(mPresetLists.begin(), mPresetLists.end(), list) == mPresetLists.end())
        mPresetLists.push_back(list);
}

void PresetListEditor::removePresetList(ModulePresetList* list)
{
    std::erase(mPresetLists, list);
}

void PresetListEditor::servePresetNames()
{
    if (!mPresetNameWaiting.exchange(false, std::memory_order_acq_rel)) return;
    // a list may be made or go while one applies its name: the lists as they were
    for (ModulePresetList* list : std::vector<ModulePresetList*>(mPresetLists))
        if (std::find(mPresetLists.begin(), mPresetLists.end(), list) != mPresetLists.end())
            list->servePendingPresetName();
}

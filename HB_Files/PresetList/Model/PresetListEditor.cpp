/*
 * Has the editor's lists take up their pending preset names.
 */
#include "PresetList/Model/PresetListEditor.h"

#include "PresetList/Model/HB_ModulePresetList.h"

void PresetListEditor::servePresetNames()
{
    mPresetLists.serve([](ModulePresetList& list) { list.servePendingPresetName(); });
}

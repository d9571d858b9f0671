// HB_View_Interface: the editor's preset lists. The preset manager makes them; this interface owns
// them, and views find them here by name every time they need one.

#include "Core/Interface/HB_View_Interface.h"

#include "Controls/Modulation/HB_View_Modulation.h"

#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "PresetDB/Manager/HB_PresetManager.h"
#include "PresetList/Model/HB_ModulePresetList.h"

#include <algorithm>

// Leaves out untouched when there is no engine or no description, so the caller should fill it
// with usable values first.
void HB_View_Interface::getProcessDescription(HB_ProcessDescription& out)
{
    if (HB_AudioMan* engine = getAudioMan())
        if (const HB_ProcessDescription* description = engine->getProcessDescription()) out = *description;
}

// Stores the new list in mPresetLists and answers a borrowed pointer, or null without a preset
// list editor. Later additions do not move the list, since the vector holds only pointers to it.
// Names are not checked for duplicates.
ModulePresetList* HB_View_Interface::createModulePresetLists(const std::string& name,
                                                             const std::string& moduleType, int32_t kind,
                                                             size_t maxNameLength)
{
    if (!mPresetListEditor) return nullptr;
    mPresetLists.push_back(HB_PresetManager::getInstance().createModulePresetList(
        mPresetListEditor, name, moduleType, kind, maxNameLength));
    return mPresetLists.back().get();
}

// Creates the list on first use. maxNameLength matters only then; an existing list is returned as
// it is.
ModulePresetList* HB_View_Interface::getTuningPresetList(size_t maxNameLength)
{
    if (ModulePresetList* list = getModulePresetList("Tuning")) return list;
    return createModulePresetLists("Tuning", "Tuning", ModulePresetList::kTuningFiles, maxNameLength);
}

std::string HB_View_Interface::getTuningPresetName(const HB_parameter* description)
{
    // The parameter's maximum serves as the name length limit. It is raised to at least 0 because
    // converting a negative float to size_t is undefined.
    const size_t maxNameLength = description ? static_cast<size_t>(std::max(0.0f, description->maxValue)) : 0;
    const ModulePresetList* list = getTuningPresetList(maxNameLength);
    return list ? list->getName() : "not applicable";
}

// With duplicate names the list created first is found and later ones stay hidden.
ModulePresetList* HB_View_Interface::getModulePresetList(const std::string& name)
{
    const auto found =
        std::find_if(mPresetLists.begin(), mPresetLists.end(),
                     [&name](const std::unique_ptr<ModulePresetList>& l) { return l->getName() == name; });
    return found == mPresetLists.end() ? nullptr : found->get();
}

// Several lists may share a module key, so the loop does not stop at the first match.
void HB_View_Interface::syncModulePresetLists(const std::string& moduleKey)
{
    for (const std::unique_ptr<ModulePresetList>& list : mPresetLists)
        if (list->getModuleKey() == moduleKey) list->syncWithDatabase();
}

// Answers -1 for a null name or an unknown list.
int32_t HB_View_Interface::getModulePresetListKind(const char* name)
{
    const ModulePresetList* list = name ? getModulePresetList(name) : nullptr;
    return list ? list->getKind() : -1;
}

// Destroys the lists from newest to oldest; every pointer handed out by the look-ups above dangles
// afterwards.
void HB_View_Interface::releaseModulePresetLists()
{
    while (!mPresetLists.empty())
        mPresetLists.pop_back();
    if (mModMatrix) mModMatrix->clearDeleteListeners();
}

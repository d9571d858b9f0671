// HB_View_Interface: a module's presets on the clipboard, reached by the module's name. The module
// record's long name names its list (the grid makes the lists so); the list copies and pastes.

#include "Core/Interface/HB_View_Interface.h"

#include "PresetList/Model/HB_ModulePresetList.h"

namespace
{

ModulePresetList* listOfModule(HB_View_Interface& bridge, const char* moduleName, size_t length)
{
    if (!moduleName) return nullptr;
    // the name need not be terminated
    const std::string name(moduleName, length);
    const HB_ModuleInfo* module = bridge.findModule(name.c_str());
    return module ? bridge.getModulePresetList(module->longName) : nullptr;
}

} // namespace

bool HB_View_Interface::copyModulePresetToClipboard(const char* moduleName, size_t length,
                                                    const std::string& presetName)
{
    ModulePresetList* list = listOfModule(*this, moduleName, length);
    return list && list->copyModuleStateToClipboard(presetName);
}

bool HB_View_Interface::canPasteModulePreset(const char* moduleName, size_t length)
{
    ModulePresetList* list = listOfModule(*this, moduleName, length);
    return list && list->canPasteModulePreset();
}

std::optional<std::string> HB_View_Interface::getClipboardModulePresetType()
{
    ModulePresetList* list = getModulePresetList("Presets");
    return list ? list->getClipboardModulePresetType() : std::nullopt;
}

std::optional<std::string> HB_View_Interface::pasteModulePreset(const char* moduleName, size_t length,
                                                                int32_t undoMode, int32_t refreshMode)
{
    ModulePresetList* list = listOfModule(*this, moduleName, length);
    return list ? list->pasteModulePreset(undoMode, refreshMode) : std::nullopt;
}

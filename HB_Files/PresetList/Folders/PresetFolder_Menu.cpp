// The folder's entries in the folder view's menu: its recycle entry and one entry per command.

#include "PresetList/Folders/PresetFolder.h"

#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/Folders/PresetFolderMenu.h"

namespace
{

// The tree may be rebuilt while the menu is open (a database report, another editor's change), so
// an action keeps the folder's tree path, not the folder, and does nothing once the path is gone.
std::function<void()> actionOnFolder(const PresetFolder& folder, std::function<void(PresetFolder&)> act)
{
    ModulePresetList* list = folder.getModulePresetList();
    if (!list) return {};
    return [list, treePath = folder.getPath(), act = std::move(act)]
    {
        PresetFolder* root = list->getRootFolder();
        if (PresetFolder* found = root ? root->findDBPathInPresets(treePath, false) : nullptr) act(*found);
    };
}

} // namespace

void PresetFolder::addRecycleMenuItem(PresetFolderMenu* menu)
{
    if (!menu) return;
    const bool enabled = getModulePresetList() && canMoveToTrash();
    // getRemoveAllText also tells the folder which command text its performCommand answers to
    menu->addAction(
        getRemoveAllText(), enabled,
        actionOnFolder(*this, [](PresetFolder& f) { f.performCommand(f.getRemoveAllText(), {}); }));
}

bool PresetFolder::addFolderMenuItems(PresetFolderMenu* menu)
{
    const std::vector<std::string> commands = getCommands();
    if (menu)
        for (const std::string& command : commands)
            menu->addAction(
                translateForFolder(*this, command), true,
                actionOnFolder(*this, [command](PresetFolder& f) { f.performCommand(command, {}); }));
    return !commands.empty();
}

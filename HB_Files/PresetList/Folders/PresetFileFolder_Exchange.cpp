// File folders and the clipboard: what a drag onto the folder would do and doing it, copying the
// folder (its directory, or a promised ZIP of it), its icon, renaming and the trash command.

#include "PresetList/Folders/PresetFileFolder.h"

#include "Exchange/HB_DragDrop.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/Model/PresetListEditor.h"

using namespace HB_Clipboard;

// Previews a drop and leaves the clipboard's content where it is. The summary gives the offered
// operations, the session's choice among them gives the label, and without a list or without
// usable items the default evaluation is returned.
HB_DragDrop::DropEvaluation PresetFileFolder::evaluateDrop(HB_DragDrop::Session& session)
{
    HB_DragDrop::DropEvaluation evaluation;
    ModulePresetList* list = getModulePresetList();
    if (!list) return evaluation;
    Clipboard& clipboard = session.getClipboard();
    const FolderDropSummary summary = list->evaluateClipboard(this, clipboard);
    if (summary.flags == 0) return evaluation;
    const FolderDropOffer offer = offerFolderDrop(summary, (session.getModifiers() & HB_DragDrop::kModifierOption) != 0,
                                                  clipboard.getAllowedOperations());
    evaluation.count = offer.count;
    // The last argument is true only if all fitting items lie on the folder's volume.
    const int32_t chosen = evaluation.chooseOperation(session, offer.operations, summary.sameVolume == summary.total);
    const std::string label = folderDropLabel(static_cast<uint32_t>(chosen), offer, summary);
    evaluation.label = list->getEditor() ? list->getEditor()->translate(label) : label;
    // The placeholder is looked for in the untranslated template. "Duplicate" and "Not Allowed"
    // have none, so they leave value and name unset.
    if (label.find("{folder}") != std::string::npos)
    {
        evaluation.value = getTitle();
        evaluation.name = "folder";
    }
    return evaluation;
}

std::vector<std::string> PresetFileFolder::handleDrop(HB_DragDrop::Session& session)
{
    ModulePresetList* list = getModulePresetList();
    if (!list) return {};
    // Unpacking shares the copy path, as the list's copyFromClipboard handles both. An operation
    // outside these three changes nothing and returns no paths.
    switch (session.getOperation())
    {
    case HB_DragDrop::kOperationGeneric:
    case HB_DragDrop::kOperationCopy:
        return list->copyFromClipboard(this, session.getClipboard());
    case HB_DragDrop::kOperationMove:
        return list->moveFromClipboard(this, session.getClipboard());
    default:
        return {};
    }
}

void PresetFileFolder::copyToClipboard(Clipboard& clipboard, Promiser* promiser, int32_t mode)
{
    ModulePresetList* list = getModulePresetList();
    if (!list || mode < 0 || mode > 2) return;
    Item item;
    // In mode 2 only a promise goes onto the clipboard, so no archive is written here; the
    // suggested file name is the title with ".zip". The other modes add the directory path
    // directly.
    if (mode == 2)
    {
        item.addPromise(promiser, DataKind::File, kFolderPacked);
        item.setUserData(kDropName, getTitle() + ".zip");
    }
    else
        item.addFile(getDirectory().string(), kFolder);
    item.addModuleInfo(*list);
    clipboard.addItem(std::move(item));
}

HB_Graphic* PresetFileFolder::getIcon(PresetListEditor& editor, bool wanted)
{
    return lookUpIcon(editor, wanted, "BrowserIcon-FileFolder");
}

void PresetFileFolder::rename(const std::string& newName)
{
    if (ModulePresetList* list = getModulePresetList()) list->renameFolder(this, newName);
}

void PresetFileFolder::performCommand(const std::string& command, const std::vector<std::string>&)
{
    ModulePresetList* list = getModulePresetList();
    // The command is compared with the translated menu text, so the caller has to pass what
    // getRemoveAllText returns in the current language. Other commands are ignored.
    if (list && command == getRemoveAllText()) list->deleteFolder(this, false);
}

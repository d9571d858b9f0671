/*
 * Supplies the bank field to the metadata parent folder, judges drops that would create a bank and
 * works out a name for it. Presets and folders may be mixed in one drag, so the loop counts both
 * kinds and the label is picked after the last entry. The suggested name is shared with the dialog
 * values, which therefore reflect the latest evaluation.
 */
#include "PresetList/VirtualFolders/PresetBankParentFolder.h"

#include "PresetDB/Manager/HB_PresetTypes.h"
#include "PresetList/Model/HB_ModulePresetList.h"

namespace fs = std::filesystem;

namespace
{

constexpr PresetMetaDataParentFolder::Field kBankField{HB_PresetMetaBank, "p.bank", "New Bank...",
                                                       "HB_PresetFolder.newBank", "BrowserIcon-BankFolder"};

} // namespace

PresetBankParentFolder::PresetBankParentFolder(const std::string& name) : PresetMetaDataParentFolder(name, kBankField)
{
}

void PresetBankParentFolder::setHidden(bool hidden)
{
    if (ModulePresetList* list = getModulePresetList()) list->setBankFolderHidden(hidden);
}

bool PresetBankParentFolder::isHidden() const
{
    ModulePresetList* list = getModulePresetList();
    return list && list->isBankFolderHidden();
}

HB_Graphic* PresetBankParentFolder::getIcon(PresetListEditor& editor, bool wanted)
{
    if (!wanted) return nullptr;
    // The graphic is kept, so later calls return it without a new lookup, whichever editor they
    // pass. A lookup that gave null is tried again.
    if (!icon) icon = lookUpIcon(editor, true, field.iconName);
    return icon;
}

HB_DragDrop::DropEvaluation PresetBankParentFolder::evaluateDrop(HB_DragDrop::Session& session)
{
    // Cleared ahead of the early return, so that an earlier drag's name cannot reach the dialog.
    suggestedBankName.clear();
    HB_DragDrop::DropEvaluation evaluation;
    ModulePresetList* list = getModulePresetList();
    if (!list) return evaluation;
    const std::vector<HB_Clipboard::EntryRef> entries = session.getClipboard().findEntries(
        {HB_Clipboard::DataKind::File, textPresetDropTypes(*list), std::nullopt});
    // The first non-empty name wins, so entry order decides: folder Bass followed by folder Leads
    // suggests Bass.
    const auto suggest = [this](const std::string& name)
    {
        if (suggestedBankName.empty()) suggestedBankName = name;
    };
    bool foldersSeen = false, presetsSeen = false;
    for (const HB_Clipboard::EntryRef& ref : entries)
    {
        const bool isFolder = ref.entry->type == HB_Clipboard::kFolder;
        if (isFolder && ref.entry->promised)
        {
            PresetFolder* folder = findDraggedOtherFolder(*ref.item, *list);
            if (!folder) continue;
            if (folder->getPresetCount() < 1)
            {
                evaluation.label = kFolderEmptyLabel;
                continue;
            }
            ++evaluation.count;
            foldersSeen = true;
            suggest(folder->getTitle());
            continue;
        }
        const std::optional<std::string> path = ref.item->getPath(ref.entry->type);
        if (isFolder)
        {
            if (path && isPresetDirectory(*list, *path))
            {
                ++evaluation.count;
                foldersSeen = true;
                suggest(fs::path(*path).filename().string());
            }
            if (evaluation.count == 0) evaluation.label = kFolderEmptyLabel;
            continue;
        }
        // A file needs a real path that the list finds in its presets and that passes as a preset
        // file; promised files are skipped.
        if (ref.entry->promised || !path ||
            !list->isPathInPresets(fs::path(*path),
                                   [](const fs::path& p) { return isPresetFile(p.string()); }))
            continue;
        ++evaluation.count;
        presetsSeen = true;
        // The size covers every matched entry, even skipped ones. Bass/Deep dragged alone suggests
        // Deep; with a second entry in the drag it suggests Bass.
        suggest(entries.size() == 1 ? fs::path(*path).stem().string()
                                    : fs::path(*path).parent_path().filename().string());
    }
    // If neither flag is set, no operation is chosen and an empty-folder label from the loop
    // stays.
    if (foldersSeen && presetsSeen)
        chooseAssignOperation(session, evaluation, "Create New Bank with Presets & Folder Contents");
    else if (presetsSeen)
        chooseAssignOperation(session, evaluation, "Create New Bank with Presets");
    else if (foldersSeen)
        chooseAssignOperation(session, evaluation, "Create New Bank with Folder Content");
    return evaluation;
}

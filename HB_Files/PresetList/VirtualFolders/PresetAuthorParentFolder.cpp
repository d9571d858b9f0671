/*
 * Supplies the author field to the metadata parent folder and decides whether a drag may assign a
 * new author. A drag that holds folders is judged folder by folder; loose files are counted only
 * when no folder entry is found. The result is a count, an operation and a label. Hiding is passed
 * on to the list, so without a list the folder reads as shown and a change is dropped.
 */
#include "PresetList/VirtualFolders/PresetAuthorParentFolder.h"

#include "PresetDB/Manager/HB_PresetTypes.h"
#include "PresetList/Model/HB_ModulePresetList.h"

namespace
{

constexpr PresetMetaDataParentFolder::Field kAuthorField{HB_PresetMetaAuthor, "p.author", "New Author...",
                                                         "HB_PresetFolder.newAuthor", "BrowserIcon-AuthorFolder"};

// The dragged files of the list's own types that it may take.
std::vector<std::filesystem::path> compatiblePaths(HB_Clipboard::Clipboard& clipboard, ModulePresetList& list)
{
    // Entries whose item gives no path, or whose path fails the drop check, are left out, so the
    // result can be shorter than the drag or empty.
    std::vector<std::filesystem::path> paths;
    for (const HB_Clipboard::EntryRef& ref :
         clipboard.findEntries({HB_Clipboard::DataKind::File, list.getClipboardTypes(), false}))
        if (const auto path = ref.item->getPath(ref.entry->type); path && isCompatibleDroppedFile(*ref.item, list, *path))
            paths.emplace_back(*path);
    return paths;
}

} // namespace

PresetAuthorParentFolder::PresetAuthorParentFolder(const std::string& name)
    : PresetMetaDataParentFolder(name, kAuthorField)
{
}

void PresetAuthorParentFolder::setHidden(bool hidden)
{
    if (ModulePresetList* list = getModulePresetList()) list->setAuthorFolderHidden(hidden);
}

bool PresetAuthorParentFolder::isHidden() const
{
    ModulePresetList* list = getModulePresetList();
    return list && list->isAuthorFolderHidden();
}

HB_Graphic* PresetAuthorParentFolder::getIcon(PresetListEditor& editor, bool wanted)
{
    return lookUpIcon(editor, wanted, field.iconName);
}

HB_DragDrop::DropEvaluation PresetAuthorParentFolder::evaluateDrop(HB_DragDrop::Session& session)
{
    HB_DragDrop::DropEvaluation evaluation;
    ModulePresetList* list = getModulePresetList();
    if (!list) return evaluation;
    HB_Clipboard::Clipboard& clipboard = session.getClipboard();
    const std::vector<HB_Clipboard::EntryRef> folders =
        clipboard.findEntries({HB_Clipboard::DataKind::File, {HB_Clipboard::kFolder}, std::nullopt});
    // With even one folder entry this branch is skipped. Three presets that the list accepts give
    // a count of 3, while the same three dragged together with one filled folder give 1.
    if (folders.empty())
    {
        const int32_t count = list->countPathsInPresets(
            compatiblePaths(clipboard, *list),
            [](const std::filesystem::path& p) { return isPresetFile(p.string()); });
        if (count > 0)
        {
            evaluation.count += count;
            chooseAssignOperation(session, evaluation, "Assign New Author to Presets");
        }
        return evaluation;
    }
    for (const HB_Clipboard::EntryRef& ref : folders)
    {
        // A promised folder is resolved to the browser folder behind the drag, whose own preset
        // count decides instead of a path.
        if (ref.entry->promised)
        {
            PresetFolder* folder = findDraggedOtherFolder(*ref.item, *list);
            if (!folder) continue;
            if (folder->getPresetCount() < 1)
            {
                evaluation.label = kFolderEmptyLabel;
                continue;
            }
            ++evaluation.count;
            chooseAssignOperation(session, evaluation, "Assign New Author to Folder Content");
            continue;
        }
        const std::optional<std::string> path = ref.item->getPath(HB_Clipboard::kFolder);
        if (path && isPresetDirectory(*list, *path))
        {
            ++evaluation.count;
            chooseAssignOperation(session, evaluation, "Assign New Author to Folder Content");
        }
        // This label is for a drag in which nothing has counted so far; once a folder is accepted,
        // a later unusable path must not replace the assign text.
        if (evaluation.count == 0) evaluation.label = kFolderEmptyLabel;
    }
    return evaluation;
}

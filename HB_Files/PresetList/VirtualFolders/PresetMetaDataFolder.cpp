/*
 * Presents one author or bank value as a folder: it counts and lists the matching presets and
 * turns drops, renames and removals into metadata changes made by the ModulePresetList. Counting
 * and listing share makeCondition and the same filters, so both describe the same presets.
 * evaluateDrop and handleDrop both go through readDrop, the first for the label during the drag,
 * the second for the paths to change. The folder's name is also its value, except in the
 * empty-value folder, whose bracketed name stands for an empty text.
 */
#include "PresetList/VirtualFolders/PresetMetaDataFolder.h"

#include "PresetDB/Manager/HB_PresetTypes.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/Model/PresetListEditor.h"

#include <array>

namespace fs = std::filesystem;

std::string getMetaDataTypeName(int32_t metaDataType)
{
    static constexpr std::array<const char*, 7> kNames{"Author", "Description", "Usage", "Name",
                                                       "Path",   "Tag",         "Bank"};
    // Types count from 1 and the array from 0: type 7 reads index 6, "Bank", while 0 and 8 return
    // an empty name before the cast to size_t.
    if (metaDataType < 1 || metaDataType > static_cast<int32_t>(kNames.size())) return {};
    return kNames[static_cast<size_t>(metaDataType - 1)];
}

std::string getEmptyValueFolderName(int32_t metaDataType)
{
    return metaDataType == HB_PresetMetaBank ? kNoBankFolderName : kNoAuthorFolderName;
}

bool isValidMetaDataName(const std::string& text, PresetListEditor* editor)
{
    // Empty text passes. Without an editor a bad name is still refused, only silently.
    if (text.find_first_of("/\\") == std::string::npos) return true;
    if (editor) editor->showMessage("Invalid Characters", "Name can't include / or \\ characters.", 1, 0);
    return false;
}

// Only the shown name is replaced when it is empty; conditionValues keeps the empty text, so the
// query compares with that and not with "[no Author]".
PresetMetaDataFolder::PresetMetaDataFolder(const std::string& name, const std::string& condition_,
                                           const std::vector<std::string>& conditionValues_,
                                           HB_PresetMetaDataType metaDataType_)
    : PresetFolderWithCountInName(name.empty() ? getEmptyValueFolderName(metaDataType_) : name),
      condition(condition_), conditionValues(conditionValues_), metaDataType(metaDataType_)
{
}

HB_Presets::BoundQuery PresetMetaDataFolder::makeCondition() const
{
    HB_Presets::BoundQuery query{condition, {}};
    // The values are bound in the order of the '?' marks in the condition, so both must be kept in
    // step.
    for (const std::string& value : conditionValues)
        query.values.emplace_back(value);
    return query;
}

uint32_t PresetMetaDataFolder::getPresetCount()
{
    ModulePresetList* list = getModulePresetList();
    if (!list) return 0;
    // Junk setting and root filter must match those in getPresets, or the number in the name would
    // differ from the rows shown.
    return countQuery(HB_Presets::buildPresetCountQuery(makeCondition(), list->getShowJunk(), displayRootFilter()));
}

std::vector<PresetListItem> PresetMetaDataFolder::getPresets()
{
    ModulePresetList* list = getModulePresetList();
    if (!list) return {};
    return listQuery(
        HB_Presets::buildPresetListQuery(makeCondition(), list->getShowJunk(), displayRootFilter(), false));
}

void PresetMetaDataFolder::updatePath()
{
    PresetFolder::updatePath();
    markCountOutdated();
}

HB_Graphic* PresetMetaDataFolder::getIcon(PresetListEditor& editor, bool wanted)
{
    // The empty-value folder has an icon of its own; the others borrow the parent's and have none
    // while detached.
    if (isEmptyValueFolder()) return lookUpIcon(editor, wanted, "BrowserIcon-UntaggedFolder");
    return getParent() ? getParent()->getIcon(editor, wanted) : nullptr;
}

// The translated text is also the command's identity: performCommand compares against this same
// result.
std::string PresetMetaDataFolder::getRemoveAllText()
{
    if (metaDataType == HB_PresetMetaBank) return translateForFolder(*this, "Remove Presets from Bank");
    if (metaDataType == HB_PresetMetaAuthor) return translateForFolder(*this, "Remove Author from Presets");
    return {};
}

// Counts dropped entries, not presets: a dragged folder with 40 presets adds 1 to count. With
// collectPaths false the presets of browser folders are not gathered, which is enough for the
// label.
PresetMetaDataFolder::DroppedEntries PresetMetaDataFolder::readDrop(HB_DragDrop::Session& session,
                                                                    ModulePresetList& list, bool collectPaths)
{
    const ModulePresetList::PathAccept isTextPreset = [](const fs::path& p)
    { return isPresetFile(p.string()); };
    const std::vector<HB_Clipboard::EntryRef> entries = session.getClipboard().findEntries(
        {HB_Clipboard::DataKind::File, textPresetDropTypes(list), std::nullopt});
    DroppedEntries dropped;
    for (const HB_Clipboard::EntryRef& ref : entries)
    {
        const bool isFolder = ref.entry->type == HB_Clipboard::kFolder;
        // A promised folder is one of the browser's own and is resolved through the list; a folder
        // that is not promised goes on below as a plain path.
        if (isFolder && ref.entry->promised)
        {
            PresetFolder* folder = getDraggedFolder(*ref.item, list);
            if (!folder) continue;
            ++dropped.count;
            const auto* valueFolder = dynamic_cast<const PresetMetaDataFolder*>(folder);
            // Only a folder of the same field can be merged. A bank folder dropped on an author
            // folder just contributes its presets.
            if (valueFolder && valueFolder->metaDataType == metaDataType) dropped.mergeSource = valueFolder;
            if (collectPaths)
                for (const fs::path& p : getDraggedFolderPresetPaths(*ref.item, list))
                    dropped.paths.push_back(p.string());
            continue;
        }
        const std::optional<std::string> path = ref.item->getPath(ref.entry->type);
        // The missing path is tested first because the later tests dereference it. Files must also
        // be unpromised and compatible; folders skip those two tests, but both must lie in the
        // list's preset folders.
        if (!path || (!isFolder && (ref.entry->promised || !isCompatibleDroppedFile(*ref.item, list, *path))) ||
            !list.isPathInPresets(fs::path(*path), isTextPreset))
            continue;
        ++dropped.count;
        dropped.paths.push_back(*path);
    }
    // The label speaks of a merge only for one dragged folder; the drop merges whenever one is.
    if (entries.size() != 1 && !collectPaths) dropped.mergeSource = nullptr;
    return dropped;
}

HB_DragDrop::DropEvaluation PresetMetaDataFolder::evaluateDrop(HB_DragDrop::Session& session)
{
    HB_DragDrop::DropEvaluation evaluation;
    ModulePresetList* list = getModulePresetList();
    if (!list) return evaluation;
    const DroppedEntries dropped = readDrop(session, *list, false);
    if (dropped.count <= 0) return evaluation;
    evaluation.count = dropped.count;
    evaluation.chooseOperation(session, HB_DragDrop::kOperationPrivate1, true);
    const std::string typeName = getMetaDataTypeName(metaDataType);
    // Author folder 'A' dragged over 'B' gives "Merge Author 'A' with 'B'", and a preset file
    // gives "Change Author to B", before translation.
    if (dropped.mergeSource)
        evaluation.label =
            fillPlaceholders(translateForFolder(*this, "Merge {metaDataType} '{folderSource}' with '{folderDestination}'"),
                             {{"metaDataType", typeName},
                              {"folderSource", dropped.mergeSource->getName()},
                              {"folderDestination", getName()}});
    else
        evaluation.label =
            fillPlaceholders(translateForFolder(*this, "Change {metaDataTypeSource} to {metaDataTypeDestination}"),
                             {{"metaDataTypeSource", typeName}, {"metaDataTypeDestination", getName()}});
    return evaluation;
}

std::vector<std::string> PresetMetaDataFolder::handleDrop(HB_DragDrop::Session& session)
{
    ModulePresetList* list = getModulePresetList();
    if (!list) return {};
    const DroppedEntries dropped = readDrop(session, *list, true);
    if (dropped.paths.empty()) return dropped.paths;
    const bool merge = dropped.mergeSource != nullptr; // the source goes at the parent's next rebuild
    // The bracketed name must not be written to presets, where it would become a real author or
    // bank; dropping here clears the field instead.
    const std::string value = isEmptyValueFolder() ? std::string() : getName();
    // Selecting this folder after the assignment relies on the parent's rebuild keeping the child
    // of a value it finds again.
    if (list->assignAuthorOrBank(metaDataType, dropped.paths, value, false, true) && merge)
        list->setSelectedFolder(this, true);
    return dropped.paths;
}

void PresetMetaDataFolder::rename(const std::string& newName)
{
    ModulePresetList* list = getModulePresetList();
    // The name is checked before the list is, so without a list the check runs with a null editor
    // and shows nothing.
    if (!isValidMetaDataName(newName, list ? list->getEditor() : nullptr) || !list) return;
    const std::string oldValue = getName(); // the parent's rebuild may replace this folder meanwhile
    list->renameAuthorOrBank(metaDataType, oldValue, newName);
}

void PresetMetaDataFolder::removeValue()
{
    ModulePresetList* list = getModulePresetList();
    if (!list) return;
    std::vector<std::string> paths;
    // All paths are copied before the write, because clearing the field takes the presets out of
    // this folder's condition.
    for (const fs::path& p : getPresetPaths())
        paths.push_back(p.string());
    list->setMetaDataForPaths(paths, metaDataType, "");
}

void PresetMetaDataFolder::performCommand(const std::string& command, const std::vector<std::string>&)
{
    if (canMoveToTrash() && command == getRemoveAllText()) removeValue();
}

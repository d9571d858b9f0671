/*
 * Keeps one child folder per distinct value of a metadata column and gives new values to dropped
 * presets. Database, path and display root changes lead to rebuildChildren, which queries the
 * values and carries matching children over. A drop stores its preset paths and opens a dialog;
 * its answer, or a later new-item command, assigns the typed value through the ModulePresetList.
 */
#include "PresetList/VirtualFolders/PresetMetaDataParentFolder.h"

#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetDB/Search/HB_PresetQueries.h"
#include "PresetDB/Manager/HB_PresetTypes.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/Model/PresetListEditor.h"
#include "PresetList/VirtualFolders/PresetMetaDataFolder.h"

#include <map>

namespace fs = std::filesystem;

// The Field is held by reference, so it must outlive the folder; a temporary would leave the
// reference dangling.
PresetMetaDataParentFolder::PresetMetaDataParentFolder(const std::string& name, const Field& field_)
    : PresetFolder(name), field(field_)
{
    draggable = false;
}

std::string PresetMetaDataParentFolder::getTypeName() const
{
    return getMetaDataTypeName(field.type);
}

void PresetMetaDataParentFolder::updatePath()
{
    PresetFolder::updatePath();
    rebuildChildren();
}

void PresetMetaDataParentFolder::handlePresetMetaDataChanged(HB_PresetMetaDataType type)
{
    // A change to another field cannot alter the values listed here, so the query is spared.
    if (type != field.type) return;
    rebuildChildren();
    ModulePresetList* list = getModulePresetList();
    if (list && type == HB_PresetMetaAuthor) list->updateMetaAuthor();
}

void PresetMetaDataParentFolder::handleDisplayRootChanged()
{
    countOutdated = true;
    rebuildChildren();
}

void PresetMetaDataParentFolder::rebuildChildren()
{
    ModulePresetList* list = getModulePresetList();
    HB_Presets::Database* database = list ? list->getDatabase(ModulePresetList::kReadAccess) : nullptr;
    // Without a database the old children stay, rather than the folder being emptied.
    if (!database) return;
    const std::string column = field.column;
    // The path condition brings its own placeholders and values. The column name cannot be bound
    // and is pasted into the SQL, so it must come from a constant Field.
    const HB_Presets::BoundQuery below = HB_Presets::makePathCondition(list->getDisplayRootFolderPath(), "p.path");
    // The collation here governs the order: "alpha" comes before "Beta", which plain byte order
    // would reverse. The <> '' test also drops NULL.
    std::vector<std::string> values =
        database->queryStrings("SELECT DISTINCT " + column + " FROM main.presets p WHERE " + column + " <> '' AND " +
                                   below.sql + " ORDER BY " + column + " COLLATE NOCASE;",
                               below.values);
    values.emplace_back(); // the presets without a value, always last

    // The children move into the map before clearChildren, which would otherwise destroy those to
    // be kept.
    std::map<std::string, std::unique_ptr<PresetFolder>> previous;
    for (std::unique_ptr<PresetFolder>& child : childList())
        previous.emplace(child->getName(), std::move(child));
    clearChildren();
    const std::string condition = column + "=?";
    // With old children "Ann" and "Cid" and found values "Ann" and "Bob", "Ann" is moved back,
    // "Bob" is created, and "Cid" stays in the map and dies with it on return. Pointers to dropped
    // children are invalid after that.
    for (const std::string& value : values)
    {
        // The map is keyed by shown name, so the empty value has to be looked up under its
        // bracketed name.
        auto kept = previous.find(value.empty() ? getEmptyValueFolderName(field.type) : value);
        if (kept != previous.end())
        {
            childList().push_back(std::move(kept->second));
            previous.erase(kept);
            continue;
        }
        auto child = std::make_unique<PresetMetaDataFolder>(value, condition, std::vector<std::string>{value},
                                                            field.type);
        // The child goes straight into childList, so its parent is set by hand; a kept child still
        // has it.
        child->setParent(this);
        childList().push_back(std::move(child));
    }
}

PresetFolder* PresetMetaDataParentFolder::findDraggedOtherFolder(HB_Clipboard::Item& item,
                                                                 ModulePresetList& list) const
{
    PresetFolder* folder = getDraggedFolder(item, list);
    return folder && folder->getPath().parent_path() != getPath() ? folder : nullptr;
}

bool PresetMetaDataParentFolder::isPresetDirectory(ModulePresetList& list, const std::string& path)
{
    const ModulePresetList::PathAccept isTextPreset = [](const fs::path& p)
    { return isPresetFile(p.string()); };
    // The directory is searched only once its path is known to lie in the preset folders.
    return list.isPathInPresets(fs::path(path), isTextPreset) &&
           ModulePresetList::directoryContainsMatch(path, isTextPreset);
}

void PresetMetaDataParentFolder::chooseAssignOperation(HB_DragDrop::Session& session,
                                                        HB_DragDrop::DropEvaluation& evaluation,
                                                        const std::string& label) const
{
    evaluation.chooseOperation(session, HB_DragDrop::kOperationPrivate1, true);
    evaluation.label = translateForFolder(*this, label);
}

std::vector<std::string> PresetMetaDataParentFolder::handleDrop(HB_DragDrop::Session& session)
{
    // Cleared first, so that a drop that fails leaves no earlier presets for the new-item command
    // to change.
    pendingPresets.clear();
    ModulePresetList* list = getModulePresetList();
    if (!list) return {};
    pendingPresets = collectDroppedPresetFiles(session, *list, false);
    if (!pendingPresets.empty() && list->getEditor())
    {
        const HB_PresetMetaDataType type = field.type;
        // The callback holds copies of the type and paths and does not use this folder, so a later
        // drop cannot change what the answer applies to. The list must still exist by then.
        list->getEditor()->showDialog(
            field.dialog, getDialogValues(),
            [list, type, paths = pendingPresets](const std::string& button,
                                                 const PresetListEditor::DialogValues& values)
            {
                const auto text = values.find("NameText");
                if (button == "Create" && text != values.end())
                    list->assignAuthorOrBank(type, paths, text->second, false, false);
            });
    }
    return pendingPresets;
}

void PresetMetaDataParentFolder::performCommand(const std::string& command, const std::vector<std::string>& arguments)
{
    ModulePresetList* list = getModulePresetList();
    // The order matters: the list is tested before its editor is asked for, and the argument count
    // before front(), which is undefined on an empty vector.
    if (!list || command != field.newItemCommand || arguments.size() != 1 ||
        !isValidMetaDataName(arguments.front(), list->getEditor()))
        return;
    list->assignAuthorOrBank(field.type, getPendingPresets(), arguments.front(), false, false);
}

// Converting presets: each selected preset loaded and written again in the editor's save format,
// after one question about the targets that exist already.

#include "PresetList/Model/HB_ModulePresetList.h"

#include "Core/Log/HB_STD_Log.h"
#include "PresetList/Folders/PresetFileFolder.h"
#include "PresetList/Model/PresetListEditor.h"
#include "PresetList/Model/PresetListItem.h"

namespace fs = std::filesystem;

namespace
{

// Rows and folders are rebuilt while presets are saved: a conversion keeps paths only.
struct Conversion
{
    fs::path source;
    std::string name;
    // Kept so that the folder can be looked up again just before its preset is saved; a folder
    // pointer taken earlier could be stale by then.
    fs::path directory;
    fs::path target;
    bool conflict = false;
};

} // namespace

// Works in three passes: collect paths and targets, ask once about existing targets, then load and
// save one preset after another. Nothing is saved before the question is answered. False means
// there was nothing to work on, the NKS directory was missing or the user stopped; true means the
// run reached its end, even if single presets failed to load or save.
bool ModulePresetList::convertPresets(const std::vector<PresetListItem*>& rows)
{
    if (rows.empty() || !rootFolder) return false;
    const int32_t format = editor->getSaveFormat();
    editor->addStateUndo("preset");
    // Remembered because the selection can change during the run; it is put back before each load.
    const std::string keptFolderPath = selectedFolderPath;
    std::vector<Conversion> conversions;
    for (const PresetListItem* row : rows)
    {
        if (!row) continue;
        auto* folder = dynamic_cast<PresetFileFolder*>(rootFolder->findFSPathInPresets(row->getFolderPath()));
        const SaveTarget target = makeSaveTarget(row->getName(), folder, format);
        // An empty NKS target ends the whole conversion, while an empty target in another format
        // drops just that row.
        if (target.path.empty() && target.format == kSaveNKS)
        {
            editor->showMessage("Error", "Can't access NKS directory", 1, 4);
            return false;
        }
        if (!folder || target.path.empty()) continue; // a row outside the file folders has nowhere to go
        // With an error code, exists reports false instead of throwing when the target can't be
        // examined.
        std::error_code error;
        conversions.push_back({row->getPath(), row->getName(), folder->getDirectory(), target.path,
                               fs::exists(target.path, error)});
    }
    const auto conflicts = static_cast<size_t>(std::count_if(conversions.begin(), conversions.end(),
                                                             [](const Conversion& c) { return c.conflict; }));
    if (conflicts > 0)
    {
        // Refers into the conversions vector, so it must not be used after the erase below; the
        // fields copy what they need from it first.
        const fs::path& first = std::find_if(conversions.begin(), conversions.end(),
                                             [](const Conversion& c) { return c.conflict; })
                                    ->target;
        // With three rows and two existing targets the message reads "2 of 3 presets already
        // exist". A single conflict names the file and its directory instead.
        const std::vector<std::pair<std::string, std::string>> fields = {
            {"{filename}", first.filename().string()},
            {"{parentPath}", first.parent_path().string()},
            {"{count}", std::to_string(conflicts)},
            {"{type}", std::to_string(rows.size())}};
        const bool one = conflicts == 1;
        std::vector<std::string> buttons = {"Replace", "Skip", "Stop"};
        // When each selected row conflicts, skipping would leave nothing to convert, so that
        // button is removed. Rows dropped earlier still count in rows.size(), so "Skip" stays if
        // there were some.
        if (conflicts == rows.size()) buttons.erase(buttons.begin() + 1);
        const std::string answer = editor->showChoice(
            fillFields(editor->translate(one ? "{filename} already exists" : "{count} presets already exist"),
                       fields),
            fillFields(editor->translate(one ? "Preset '{filename}' already exists at '{parentPath}'"
                                             : "{count} of {type} presets already exist"),
                       fields),
            buttons, 2);
        // Skipping removes the conflicting entries and goes on with the rest. An answer other than
        // "Skip" or "Replace" ends the run before a file is written.
        if (answer == "Skip")
            std::erase_if(conversions, [](const Conversion& c) { return c.conflict; });
        else if (answer != "Replace")
            return false;
    }
    int32_t saved = 0;
    for (const Conversion& conversion : conversions)
    {
        if (selectedFolderPath != keptFolderPath) setSelectedFolder(findFolderByPath(keptFolderPath), true);
        // Conversion goes through the engine: the source is loaded into it, and savePresetAs then
        // writes the engine's state in the save format. The load must therefore succeed before the
        // save.
        if (!loadPath(conversion.source))
        {
            // the engine still holds the preset before it: saving now would write that one
            HB_STD::debugPrint("convert: '%s' did not load, left as it is",
                               conversion.source.string().c_str());
            continue;
        }
        // Looked up afresh for each preset, since earlier saves may have rebuilt the tree. If the
        // folder is gone, the preset is passed over and not counted.
        auto* folder = dynamic_cast<PresetFileFolder*>(rootFolder->findFSPathInPresets(conversion.directory));
        if (folder && savePresetAs(conversion.name, true, true, folder)) ++saved;
    }
    // Sent even when no preset was saved, because the loads alone have already changed the current
    // preset.
    broadcastName(kMsgPresetListChanged, 0);
    broadcastName(kMsgCurrentPresetChanged, 0);
    if (saved > 0 && format == kSaveNKS)
    {
        const std::string extension = getSaveExtension(format);
        const std::string text =
            saved == 1
                ? "A preset was saved as {presetType}. Please go to preferences page in your NKS host and "
                  "rescan the {pluginName} factory preset directory."
                : "{presetCount} presets were saved as {presetType}. Please go to preferences page in "
                  "your NKS host and rescan the {pluginName} factory preset directory.";
        editor->showMessage("Preset Conversion",
                            fillFields(editor->translate(text), {{"{presetType}", extension},
                                                                 {"{presetCount}", std::to_string(saved)},
                                                                 {"{pluginName}", productName}}),
                            1, 1);
    }
    notifyPresetListChanged();
    // Setting the same display root again comes after the list has been told of its new content.
    if (PresetFolder* displayRoot = getDisplayRootFolder()) setDisplayRootFolder(displayRoot, true);
    return true;
}

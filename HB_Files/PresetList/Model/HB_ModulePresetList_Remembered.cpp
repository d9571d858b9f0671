// Reverting to the preset remembered when the browser showed.

#include "PresetList/Model/HB_ModulePresetList.h"

#include "PresetList/Model/PresetListEditor.h"

// Puts back the preset held in rememberedPreset: its state goes to the editor, the current-preset
// fields are refilled, and folder, selection and listeners follow. The undo step is added after
// the first handover and before the fields change. Without a remembered preset nothing happens.
void ModulePresetList::revertToRememberedPreset()
{
    if (!rememberedPreset) return;
    const RememberedPreset& remembered = *rememberedPreset;
    const auto handOver = [&]
    { editor->setStateInfo(remembered.state.data(), static_cast<uint32_t>(remembered.state.size()), name); };
    const auto tellEngine = [&]
    {
        if (name != "Presets") return;
        sendPresetNameToAudioMan();
        sendSelectedFolderToAudioMan(nullptr);
    };
    handOver();
    tellEngine();
    editor->addStateUndo("preset");
    currentPresetName = remembered.name;
    currentPresetExtension = remembered.extension;
    currentPresetId = remembered.presetId;
    hasCurrentPresetId = remembered.hasPresetId;
    if (!remembered.dbPath.empty()) currentPresetFolderPath = remembered.dbPath;
    // With engineWriteDepth raised, setCurrentPreset returns at once, so a preset name echoed
    // during this handover cannot overwrite the fields just restored.
    ++engineWriteDepth;
    handOver();
    --engineWriteDepth;
    if (!currentPresetFolderPath.empty() && currentPresetFolderPath != selectedFolderPath)
    {
        selectedFolderPath = currentPresetFolderPath;
        restoreSelectedFolder(true);
        sendSelectedFolderToAudioMan(nullptr);
        broadcast(kMsgSelectedFolderChanged, 0, moduleType.c_str());
    }
    tellEngine();
    selectedPaths.clear();
    // The rows are searched as they stand; if the preset is not among them, listeners still hear
    // that the selection is now empty.
    PresetListItem* row = hasCurrentPresetId ? findItemByDatabaseId(currentPresetId, false) : nullptr;
    if (row)
        selectItem(row, true);
    else
        notifySelectionChanged();
    notifyCurrentPresetChanged(true);
    editor->sendInterComMessage("AudioMan", "PRESET_CHANGED_VIA_GUI", "");
}

// Loading presets: the readers chosen by list kind and file extension, the current preset kept
// in step, and the warning about presets of a newer version.

#include "PresetList/Model/HB_ModulePresetList.h"

#include "Core/Log/HB_STD_Log.h"
#include "Files/HB_FileView.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetList/Model/PresetFileReaders.h"
#include "PresetList/Model/PresetListEditor.h"
#include "PresetList/Model/PresetListItem.h"

#include <atomic>

namespace fs = std::filesystem;

namespace
{

std::atomic<bool> outdatedWarningShown{false}; // once per process, for every list
constexpr int32_t kOutdatedTaskKey = 0x4f757444;

std::string_view fileBytes(const HB_FileView::Buffer& file)
{
    return {reinterpret_cast<const char*>(file.data()), static_cast<size_t>(file.size())};
}

} // namespace

void ModulePresetList::resetOutdatedWarningForTesting()
{
    outdatedWarningShown = false;
}

bool ModulePresetList::loadContainer(const fs::path& path, const char* what,
                                     const std::function<PresetFileState(std::string_view)>& read)
{
    if (!checkPathExists(path)) return false;
    try
    {
        std::string unreadable;
        const HB_FileView::Buffer file = PresetFileReaders::mapPresetFile(path, &unreadable);
        if (!file.data())
        {
            HB_STD::debugPrint("the %s '%s' was refused: %s", what, path.string().c_str(),
                               unreadable.c_str());
            return false;
        }
        const PresetFileState state = read(fileBytes(file));
        if (!state.ok())
        {
            HB_STD::debugPrint("exception while trying to load %s: %s", what, state.error.c_str());
            return false;
        }
        if (editor->setStateInfo(state.bytes.data(), static_cast<uint32_t>(state.bytes.size()), name)) return true;
        HB_STD::debugPrint("the %s '%s' was refused: its state is damaged; the sound stays as it was", what,
                           path.string().c_str());
        return false;
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrint("exception while trying to load %s: %s", what, e.what());
        return false;
    }
}

bool ModulePresetList::loadPatchFile(const fs::path& path)
{
    using namespace PresetFileReaders;
    const std::string extension = path.extension().string(); // exact: ".VQP" is not a text preset
    bool loaded = false;
    if (extension == ".vqp")
        loaded = loadContainer(path, "vqp file", PresetFileState::inside);
    else if (extension == ".fxp")
        loaded = loadContainer(path, "VST2/fxp file", fxpState);
    else if (extension == ".vstpreset")
        loaded = loadContainer(path, "VST3/vstpreset file", vstPresetState);
    else if (extension == ".nksf" || extension == ".nksfx")
        loaded = loadContainer(path, "nksf",
                               [this](std::string_view f) { return nksState(f, editor->getPluginID()); });
    else if (extension == ".aupreset")
        loaded = loadContainer(path, "AU preset", auPresetState);
    else if (extension == ".vuv")
        loaded = loadContainer(path, "ProTools/vuv file",
                               [&](std::string_view f)
                               { return vuvState(f, path.string(), editor->getPluginID()); });
    if (!loaded) return false; // a refused file must not be named as the sound that plays
    sendPresetNameToAudioMan(path.stem().string().c_str(), extension.c_str());
    sendSelectedFolderToAudioMan(nullptr);
    return true;
}

bool ModulePresetList::loadModulePresetFile(const fs::path& path)
{
    if (!loadContainer(path, "module preset", PresetFileState::inside)) return false;
    editor->updateModuleControls(name);
    return true;
}

bool ModulePresetList::loadTuningFile(const fs::path& path)
{
    if (!tuneParameterId)
    {
        HB_STD::debugPrint("Error can't load tuning: Tune Parameter ID not set.");
        return false;
    }
    if (!checkPathExists(path)) return false;
    // a pipe, a folder or a device is refused on its type, never opened
    std::string unreadable;
    const HB_FileView::Buffer file = PresetFileReaders::mapPresetFile(path, &unreadable);
    if (file.data()) unreadable = PresetFileReaders::tuningTextFault(fileBytes(file));
    if (!unreadable.empty())
    {
        HB_STD::debugPrint("the tuning '%s' was refused: %s; the current tuning stays", path.string().c_str(),
                           unreadable.c_str());
        HB_STD::debugPrint("Error: could not load path %s\n", path.string().c_str());
        return false;
    }
    float values[128];
    PresetFileReaders::tuningValues(fileBytes(file), values);
    return editor->setParameterValues(*tuneParameterId, values, 128);
}

bool ModulePresetList::loadPath(const fs::path& path)
{
    std::lock_guard lock(mutex);
    try
    {
        bool loaded = false;
        switch (kind)
        {
        case kPatches:
        case kPatchesByExtension:
            loaded = loadPatchFile(path);
            break;
        case kModulePresets:
            loaded = loadModulePresetFile(path);
            break;
        case kTuningFiles:
            loaded = loadTuningFile(path);
            break;
        default:
            break;
        }
        if (loaded) checkIfPresetIsOutdated();
        return loaded;
    }
    catch (const std::exception&)
    {
        HB_STD::debugPrint("Error: could not load path %s\n", path.string().c_str());
        return false;
    }
}

void ModulePresetList::checkIfPresetIsOutdated()
{
    const std::optional<float> outdated = editor->getParameterValue(kEngineModule, "outDtd");
    if (!outdated || *outdated == 0.0f || outdatedWarningShown.exchange(true)) return;
    PresetListEditor* target = editor;
    editor->queueTask(kOutdatedTaskKey,
                      [target]
                      {
                          target->showMessage(
                              "Plug-In too old for Preset!",
                              "This preset (and probably more...) was created with a much newer "
                              "software version. It may not sound as intended.\n\nPlease download "
                              "the latest updates from our web site.",
                              1, 0);
                      });
}

// A refused file changes nothing: the current preset, the folder and the selection stay, and no
// load is announced (the undo step taken before it finds the state unchanged and is dropped).
void ModulePresetList::loadPreset(PresetListItem* item)
{
    if (!item) return;
    editor->addStateUndo("preset");
    if (!loadWithoutEcho(item->getPath())) return;
    currentPresetName = item->getName();
    currentPresetExtension = item->getExtension();
    currentPresetFolderPath = item->getDBPath();
    currentPresetId = item->getPresetID();
    hasCurrentPresetId = true;
    if (selectedFolderPath != currentPresetFolderPath &&
        (selectedFolderPath.empty() || !findItemByDatabaseId(currentPresetId, false)))
        selectedFolderPath = currentPresetFolderPath;
    if (PresetListItem* row = findItemByDatabaseId(currentPresetId, false))
    {
        selectedPaths.clear();
        selectItem(row, true);
    }
    finishLoad();
}

void ModulePresetList::loadPresetFromPath(const fs::path& path)
{
    if (database)
        if (PresetListItem* row = findItemByPath(path)) return loadPreset(row);
    editor->addStateUndo("preset");
    if (!loadWithoutEcho(path)) return;
    if (database)
    {
        const std::optional<int64_t> id = database->getPresetIDForPath(path.string());
        currentPresetId = id.value_or(0);
        hasCurrentPresetId = id.has_value();
        currentPresetFolderPath = id ? database->getDBPath(path.parent_path().string()) : std::string();
    }
    currentPresetName = path.stem().string();
    currentPresetExtension = path.extension().string();
    if (selectedFolderPath != currentPresetFolderPath &&
        (!hasCurrentPresetId || !findItemByDatabaseId(currentPresetId, false)))
        selectedFolderPath = currentPresetFolderPath;
    selectedPaths.clear();
    broadcast(kMsgSelectionChanged, 0, this);
    finishLoad();
}

// The engine's answers to the load are not taken for edits of the list.
bool ModulePresetList::loadWithoutEcho(const fs::path& path)
{
    ++engineWriteDepth;
    const bool loaded = loadPath(path);
    --engineWriteDepth;
    return loaded;
}

void ModulePresetList::finishLoad()
{
    if (name == "Presets")
    {
        sendPresetNameToAudioMan();
        sendSelectedFolderToAudioMan(nullptr);
    }
    notifyCurrentPresetChanged(true);
    editor->sendInterComMessage("AudioMan", "PRESET_CHANGED_VIA_GUI", "");
}

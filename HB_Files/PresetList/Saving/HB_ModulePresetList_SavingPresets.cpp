// Saving presets: the target of a save by format, the overwrite question, the patch list's save in
// the editor's format and a module list's save of its module.

#include "PresetList/Model/HB_ModulePresetList.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_STD_Text.h"
#include "Files/HB_PathHelpers.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetList/Folders/PresetFileFolder.h"
#include "PresetList/Model/PresetListEditor.h"

#include <fmt/format.h>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{

constexpr int32_t kMsgScrollSelectionIntoView = 118;

// Undoes the engine's "Do Not Save Instance" however a save ends.
class DoNotSaveInstance
{
  public:
    // The editor is borrowed, not owned, and must outlive the guard. The destructor sets the flag
    // to false rather than to its earlier value, so an inner guard would end an outer one's
    // protection early.
    explicit DoNotSaveInstance(PresetListEditor* editor) : editor(editor)
    {
        editor->setDoNotSaveInstance(true);
    }
    ~DoNotSaveInstance() { editor->setDoNotSaveInstance(false); }
    // A copy's destructor would clear the flag while the first guard is still in use.
    DoNotSaveInstance(const DoNotSaveInstance&) = delete;
    DoNotSaveInstance& operator=(const DoNotSaveInstance&) = delete;

  private:
    PresetListEditor* editor;
};

// Builds the nine letters in the order ls uses, owner first: 0644 gives "rw-r--r--" and 0700 gives
// "rwx------".
std::string permissionsText(fs::perms permissions)
{
    std::string text;
    for (const auto& [bit, letter] : {std::pair{fs::perms::owner_read, 'r'},
                                      {fs::perms::owner_write, 'w'},
                                      {fs::perms::owner_exec, 'x'},
                                      {fs::perms::group_read, 'r'},
                                      {fs::perms::group_write, 'w'},
                                      {fs::perms::group_exec, 'x'},
                                      {fs::perms::others_read, 'r'},
                                      {fs::perms::others_write, 'w'},
                                      {fs::perms::others_exec, 'x'}})
        text += (permissions & bit) != fs::perms::none ? letter : '-';
    return text;
}

// The name moveToBackup gives the file's backup.
fs::path plannedBackup(const fs::path& path)
{
    // Takes the first free name: with Lead.vqp.bak present, Lead.vqp gets Lead.vqp.bak1. With both
    // taken the answer is Lead.vqp.bak again.
    std::error_code error;
    for (const char* suffix : {".bak", ".bak1"})
        if (fs::path candidate = path.string() + suffix; !fs::exists(candidate, error)) return candidate;
    return path.string() + ".bak";
}

} // namespace

// Moves the existing file aside and returns where it went, for restoreBackup. An empty result
// means the move failed and the user has been told, so the caller must stop without writing.
std::optional<fs::path> ModulePresetList::backUpBeforeSaving(const fs::path& path)
{
    // Must be worked out before the move: afterwards the chosen name exists and plannedBackup
    // would pick another.
    const fs::path backup = plannedBackup(path);
    // A false result from moveToBackup is the success case.
    if (!moveToBackup(path)) return backup;
    editor->showMessage("Saving preset failed!", kPermissionText, 1, 4);
    return std::nullopt;
}

void ModulePresetList::restoreBackup(const std::optional<fs::path>& backup, const fs::path& path)
{
    // a save that wrote nothing must not leave the preset only under its backup's name
    std::error_code error;
    // Does nothing without a backup, or when path exists, so a file that did get written is never
    // replaced by the older one.
    if (backup && !fs::exists(path, error)) fs::rename(*backup, path, error);
}

// The answer is compared with the button texts, so the labels and the comparisons must change
// together. Any answer other than the two saving ones counts as cancel.
int32_t ModulePresetList::askOverwrite(PresetListEditor* editor)
{
    const std::string answer = editor->showChoice(
        "File already exists",
        "There is already a preset file with the same name. You can overwrite the existing file or create a "
        "backup first.",
        {"Overwrite", "Cancel", "Backup and Save"}, 0);
    if (answer == "Overwrite") return kOverwrite;
    return answer == "Backup and Save" ? kBackupAndSave : kCancelSave;
}

void ModulePresetList::showNameRefusal(const std::string& title, const std::string& presetName)
{
    // The field is filled after translating, so the lookup key stays the same whatever the preset
    // is called.
    editor->showMessage(
        title,
        fillFields(editor->translate("The name '{filename}' contains characters that are not allowed."),
                   {{"{filename}", presetName}}),
        1, 4);
}

// Extensions carry their dot, as makeSaveTarget appends them straight to the name. An editor that
// reports "fxp" and one that reports ".fxp" both give ".fxp".
std::string ModulePresetList::getSaveExtension(int32_t format)
{
    switch (format)
    {
    case kSaveHostFormat:
    {
        const std::string extension = editor->getPresetFileExtension();
        return extension.starts_with('.') ? extension : "." + extension;
    }
    case kSaveNKS:
        return editor->isEffectProduct() ? ".nksfx" : ".nksf";
    case kSaveDevicePatch:
        return ".repatch";
    default:
        return ".vqp";
    }
}

// Despite the name, the result is the full path of the file inside the NKS folder. It is empty
// when the folder is unknown, can't be examined or lacks an owner permission.
std::optional<fs::path> ModulePresetList::getNKSPresetFolder(const std::string& fileName)
{
    const HB_OptionalPath folder = editor->getNKSPresetDirectory();
    if (!folder)
    {
        HB_STD::debugPrint("HB_FileErr occurred while trying to get the NKS preset folder");
        return std::nullopt;
    }
    std::error_code error;
    const fs::perms permissions = fs::status(*folder, error).permissions();
    const std::string text = error ? error.message() : permissionsText(permissions);
    HB_STD::debugPrintFmt("{} - {}", folder->string(), text);
    constexpr fs::perms kOwnerAll = fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec;
    // The error needs its own test: a failed status reports perms::unknown, 0xFFFF, whose owner
    // bits are all set and would pass the mask. Otherwise 0755 passes and 0555 fails for want of
    // owner write.
    if (!error && (permissions & kOwnerAll) == kOwnerAll) return *folder / fileName;
    HB_STD::debugPrintFmt("No permission to save in nks preset directory: '{}' - {}", folder->string(), text);
    return std::nullopt;
}

// Signals failure through an empty path, which savePatch checks. NKS ignores the given folder and
// uses the editor's directory; the other formats need a folder.
ModulePresetList::SaveTarget ModulePresetList::makeSaveTarget(const std::string& presetName,
                                                              PresetFileFolder* folder, int32_t format)
{
    SaveTarget target;
    target.extension = getSaveExtension(format);
    // An unknown format becomes kSaveText, matching the ".vqp" that getSaveExtension's default
    // case gives it.
    target.format =
        format == kSaveHostFormat || format == kSaveNKS || format == kSaveDevicePatch ? format : kSaveText;
    if (target.format == kSaveNKS)
        target.path = getNKSPresetFolder(presetName + target.extension).value_or(fs::path());
    else if (folder)
        target.path = HB_STD::composeFilePath(folder->getDirectory(), presetName, target.extension);
    return target;
}

// Checks the raw name first, then cleans and trims it; the save methods check the cleaned name
// again. Only patch lists use the last three arguments: saveModulePreset gets just the name and
// always asks before overwriting. Other kinds of list save nothing and return false.
bool ModulePresetList::savePresetAs(const std::string& presetName, bool overwriteWithoutAsking,
                                    bool keepFolder, PresetFileFolder* folder)
{
    if (!HB_STD::isValidFileName(presetName))
    {
        showNameRefusal("Saving preset failed!", presetName);
        return false;
    }
    // Stays raised for the whole save and is lowered once the save method returns, whatever its
    // result.
    keepDisplayRoot = true;
    const std::string cleaned = HB_STD::trim(HB_STD::makeValidFileName(presetName), true);
    bool saved = false;
    if (kind == kPatches || kind == kPatchesByExtension)
        saved = savePatch(cleaned, overwriteWithoutAsking, keepFolder, folder);
    else if (kind == kModulePresets)
        saved = saveModulePreset(cleaned);
    keepDisplayRoot = false;
    return saved;
}

// Builds the bytes for the format and hands them to writeStateFile, which refuses an empty result.
// NKS has its own writer because the state is wrapped in further chunks there.
bool ModulePresetList::writeSaveTarget(const SaveTarget& target, const std::string& presetName)
{
    switch (target.format)
    {
    case kSaveHostFormat:
        // Has to come before getHostPresetFile, which builds the bytes to be saved.
        editor->clearMetaParameters();
        return writeStateFile(target.path, editor->getHostPresetFile(target.path));
    case kSaveNKS:
        return writeNKSPreset(presetName, target.path);
    case kSaveDevicePatch:
        return writeStateFile(target.path, editor->writeDevicePatch());
    default:
        return writeStateFile(target.path, editor->getStateInfo(name));
    }
}

// The display root counts as below itself. Without a display root the answer is false.
bool ModulePresetList::isBelowDisplayRoot(const PresetFolder* folder) const
{
    const PresetFolder* displayRoot = getDisplayRootFolder();
    return displayRoot && isAncestorOrSelf(displayRoot, folder);
}

// Settles target and overwrite question first, then tells the engine the new folder and name,
// writes, and last updates the database and the rows. Every return before the engine is told
// leaves the current preset as it was.
bool ModulePresetList::savePatch(const std::string& presetName, bool overwriteWithoutAsking, bool keepFolder,
                                 PresetFileFolder* folder)
{
    constexpr const char* kTitle = "Saving preset failed!";
    if (!folder) folder = getDefaultSaveFolder();
    if (!folder) return false;
    if (!HB_STD::isValidFileName(presetName))
    {
        showNameRefusal(kTitle, presetName);
        return false;
    }
    const SaveTarget target = makeSaveTarget(presetName, folder, editor->getSaveFormat());
    if (target.path.empty())
    {
        if (target.format == kSaveNKS) editor->showMessage("Error", "Can't access NKS directory", 1, 4);
        return false;
    }
    std::error_code error;
    const bool existed = fs::exists(target.path, error);
    bool testWrite = true;
    // Looked up before writing, so an overwritten preset can be reloaded under the id it already
    // has. It stays empty for a file the database doesn't know.
    std::optional<int64_t> existingId;
    std::optional<fs::path> backup;
    if (existed)
    {
        const int32_t answer = overwriteWithoutAsking ? kOverwrite : askOverwrite(editor);
        if (answer == kCancelSave) return false;
        if (answer == kBackupAndSave)
        {
            HB_STD::debugPrint("backing up Patch @ path '%s'", target.path.string().c_str());
            backup = backUpBeforeSaving(target.path);
            if (!backup) return false;
        }
        else if (!overwriteWithoutAsking)
            HB_STD::debugPrint("overwriting Patch @ path '%s'", target.path.string().c_str());
        // New files and unasked overwrites are probed first. After the user has answered the
        // question the probe is skipped, and a failure shows up in the write itself.
        testWrite = overwriteWithoutAsking;
        if (database)
            existingId = database->getPresetID(presetName, target.extension, folder->getPath().string());
    }
    if (testWrite && !testWriteFile(target.path))
    {
        const int failure = errno;
        HB_STD::debugPrint("Error occured while test writing file: '%s'", target.path.string().c_str());
        editor->showMessage(kTitle, writeFailureText(failure), 1, 4);
        return false;
    }
    sendSelectedFolderToAudioMan(folder);
    // The id is still 0 because a new preset has none until addPreset. A device patch leaves the
    // current preset alone.
    if (target.format != kSaveDevicePatch) setCurrentPreset(presetName, target.extension, 0, false);
    sendPresetNameToAudioMan();
    // Declared before the write and alive until the method returns, so each exit below clears the
    // flag.
    const DoNotSaveInstance savingGuard(editor);
    const bool written = writeSaveTarget(target, presetName);
    // Read at once, since restoring the backup and updating the database can change errno before
    // the message is shown.
    const int failure = written ? 0 : errno;
    if (!written) restoreBackup(backup, target.path);
    if (target.format == kSaveNKS) return written; // NKS files live outside the database
    int64_t id = 0;
    if (database)
    {
        // A file that existed but has no id takes the second branch and is added like a new one.
        // Once added, the preset is made current again, now with its real id, unless keepFolder is
        // set.
        if (existed && existingId)
            id = database->reloadPreset(*existingId, target.path.string(), true).first;
        else if (const auto [newId, added] = database->addPreset(target.path.string(), 0, false); added)
        {
            id = newId;
            if (!keepFolder) setCurrentPreset(presetName, target.extension, id, true);
        }
    }
    const PresetListItem* row = findItemByDatabaseId(id, true);
    // a new preset outside the rows shown brings its folder into view
    if (isBelowDisplayRoot(folder) && !row && !keepFolder)
        if (const PresetFolder* selected = findFolderByPath(selectedFolderPath);
            folder != (isUsableFolder(selected) ? selected : nullptr))
        {
            setSelectedFolder(folder, true);
            broadcast(kMsgScrollSelectionIntoView, 0, this);
        }
    // With a database the change is announced through it; without one this list is refreshed
    // directly.
    if (database)
        database->notifyPresetFoldersChanged(true);
    else
        presetFoldersChanged(true);
    if (written) return true;
    editor->showMessage(kTitle, writeFailureText(failure), 1, 4);
    return false;
}

// Saves into the selected folder alone, with no fallback to the default save folder. The state is
// read first, so an empty one ends the save before a directory is made or a question asked.
bool ModulePresetList::saveModulePreset(const std::string& presetName)
{
    const std::vector<uint8_t> state = editor->getStateInfo(name);
    if (state.empty())
    {
        HB_STD::debugPrint("Error can't save module preset: state empty.");
        return false;
    }
    auto* folder = dynamic_cast<PresetFileFolder*>(findFolderByPath(selectedFolderPath));
    if (!folder || !folder->isAvailable())
    {
        HB_STD::debugPrint("Error can't save module preset: no target folder selected.");
        return false;
    }
    // Comes before the probe, which needs an existing directory to create its file in.
    createDirectoryIfMissing(*folder);
    if (!HB_STD::isValidFileName(presetName))
    {
        showNameRefusal("Saving module preset failed!", presetName);
        return false;
    }
    const fs::path path = HB_STD::composeFilePath(folder->getDirectory(), presetName, ".vqp");
    std::error_code error;
    bool testWrite = true;
    std::optional<fs::path> backup;
    if (fs::exists(path, error))
    {
        const int32_t answer = askOverwrite(editor);
        if (answer == kCancelSave) return false;
        // Cancel has returned by now, so both remaining answers skip the probe.
        testWrite = false;
        if (answer == kBackupAndSave)
        {
            HB_STD::debugPrint("backing up Module Patch @ path '%s'", path.string().c_str());
            // the answer asked for a copy to fall back on: without one, nothing is overwritten
            backup = backUpBeforeSaving(path);
            if (!backup) return false;
        }
        else
            HB_STD::debugPrint("overwriting Module Patch @ path '%s'", path.string().c_str());
    }
    if (testWrite && !testWriteFile(path))
    {
        const int failure = errno;
        HB_STD::debugPrint("Error occured while test writing file: '%s'", path.string().c_str());
        editor->showMessage("Saving preset failed!", writeFailureText(failure), 1, 4);
        return false;
    }
    if (!writeStateFile(path, state))
    {
        // Taken before restoreBackup, whose file calls can change errno.
        const int failure = errno;
        restoreBackup(backup, path);
        editor->showMessage("Saving preset failed!", writeFailureText(failure), 1, 4);
        return false;
    }
    restoreSelectedFolder(true);
    currentPresetName = presetName;
    // Only a list with a name parameter reports the name to the editor.
    if (nameParameterId) editor->sendStringParameterById(*nameParameterId, presetName);
    // The old selection is cleared only once the saved file's row is found; without a row it stays
    // as it was.
    if (PresetListItem* row = findItemByPath(path))
    {
        selectedPaths.clear();
        selectItem(row, true);
    }
    notifyCurrentPresetChanged(true);
    return true;
}

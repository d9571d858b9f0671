// Saving aids: the default save folder, the proposed save name, the writing of state files and
// of NKS presets.

#include "PresetList/Model/HB_ModulePresetList.h"

#include "Core/Log/HB_STD_Log.h"
#include "Files/HB_FilesystemSupport.h"
#include "Files/HB_PathHelpers.h"
#include "NKS/NKS_File.h"
#include "NKS/NKS_PresetConverter.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetDB/Tags/HB_TagsDescription.h"
#include "PresetList/Folders/PresetFileFolder.h"
#include "PresetList/Model/PresetListEditor.h"
#include "PresetList/Model/PresetListItem.h"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// A sibling of path no other writer picks.
fs::path temporarySibling(const fs::path& path)
{
    // The process id keeps running instances apart and the counter keeps calls within one process
    // apart. With process id 812, the first call for /p/Lead.vqp gives /p/.Lead.vqp.812-1.saving.
    static std::atomic<uint32_t> counter{0};
    // Staying in path's own directory lets a later rename put the file in place; rename can't
    // cross file systems.
    return path.parent_path() /
           fmt::format(".{}.{}-{}.saving", path.filename().string(), getpid(), ++counter);
}

// Gives null for a null folder, for another folder type and for a folder that is not available, so
// callers test a single pointer.
PresetFileFolder* asUsableFileFolder(PresetFolder* folder)
{
    auto* fileFolder = dynamic_cast<PresetFileFolder*>(folder);
    return fileFolder && fileFolder->isAvailable() ? fileFolder : nullptr;
}

} // namespace

// Tries candidates in turn until one casts to a file folder: the selected folder, what the current
// row's path leads to, the current preset's folder, the display root, then "User" and "Local". A
// folder of another type counts as no candidate because its cast gives null. Callers must expect
// null when nothing fits.
PresetFileFolder* ModulePresetList::getDefaultSaveFolder()
{
    if (!rootFolder) return nullptr;
    PresetFileFolder* chosen = asUsableFileFolder(findFolderByPath(selectedFolderPath));
    if (!chosen)
        if (PresetListItem* row = findCurrentItem().first)
            chosen = dynamic_cast<PresetFileFolder*>(rootFolder->findDBPathInPresets(row->getDBPath(), true));
    if (!chosen && !currentPresetFolderPath.empty())
        chosen =
            dynamic_cast<PresetFileFolder*>(rootFolder->findDBPathInPresets(currentPresetFolderPath, true));
    if (!chosen) chosen = dynamic_cast<PresetFileFolder*>(getDisplayRootFolder());
    auto* user = dynamic_cast<PresetFileFolder*>(rootFolder->find("User", true));
    if (!chosen) chosen = user ? user : dynamic_cast<PresetFileFolder*>(rootFolder->find("Local", true));
    // The redirect needs an existing User folder and a choice outside it. A choice inside, such as
    // User/Bass, is kept, so the preference never flattens the user's own subfolders.
    if (chosen && user && preferences[kAlwaysSaveIntoUserFolder]->get() && !noUserFolderRedirect &&
        !isAncestorOrSelf(user, chosen))
        return user;
    return chosen;
}

// Changes the name only if the caller wants a unique one, the preference allows it and the default
// folder already holds a file of that name. Nothing is reserved on disk, so savePatch still has to
// check for an existing file.
std::string ModulePresetList::getSaveName(bool makeUnique, const std::string& presetName)
{
    if (!makeUnique || !preferences[kGenerationalSave]->get() || noGenerationalSave) return presetName;
    const PresetFileFolder* folder = getDefaultSaveFolder();
    if (!folder) return presetName;
    const std::string extension = currentPresetExtension == "host" ? ".vqp" : currentPresetExtension;
    // The overload with an error code returns false on failure instead of throwing, so a folder
    // that can't be examined leaves the name as it was.
    std::error_code error;
    if (!fs::exists(HB_STD::composeFilePath(folder->getDirectory(), presetName, extension), error))
        return presetName;
    const auto free =
        HB_STD::uniqueCountedPath(folder->getDirectory(), presetName,
                                  maxNameLength ? maxNameLength : HB_STD::kNoNameLimit, extension, ' ', 2);
    // stem drops just the last extension, so dots within a name survive: "Lead 1.5.vqp" gives
    // "Lead 1.5".
    return free ? free->stem().string() : presetName;
}

// Creates and removes an empty sibling to learn whether the directory accepts new files. On false,
// errno tells why; callers must read it before any other call that could change it.
bool ModulePresetList::testWriteFile(const fs::path& path)
{
    // probing with the file itself would empty an existing preset
    const fs::path probe = temporarySibling(path);
    bool good = false;
    int failure = 0;
    {
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        if (!out.is_open()) return false; // errno from the open
        good = static_cast<bool>(out.flush());
        // Kept now because closing the stream and removing the probe can both change errno.
        failure = errno;
    }
    std::error_code error;
    fs::remove(probe, error);
    errno = good ? 0 : failure;
    return good;
}

// Expects an errno value. Only a full disk or an exhausted quota gets the disk text; any other
// value is reported as a permission problem.
const char* ModulePresetList::writeFailureText(int error)
{
    return error == ENOSPC || error == EDQUOT ? kDiskFullText : kPermissionText;
}

// Writes all bytes to a temporary sibling and then renames it over path, so a failed write leaves
// the old preset intact. When the open, the write or the rename fails, errno holds the cause on
// return.
bool ModulePresetList::writeStateFile(const fs::path& link, const std::vector<uint8_t>& bytes)
{
    // a preset that is a symbolic link keeps it: the file it leads to is replaced
    const fs::path path = HB_FilesystemSupport::replacedFile(link);
    if (bytes.empty())
    {
        HB_STD::debugPrintFmt("ERROR: state of plugin empty on saving '{}'.", path.string());
        return false;
    }
    const fs::path temporary = temporarySibling(path);
    std::error_code error;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out.is_open())
        {
            // Logging may change errno, so the value is kept here and put back just before
            // returning.
            const int failure = errno;
            HB_STD::debugPrintFmt("ERROR: could not open state info file '{}' for writing: {}", path.string(),
                                  std::strerror(failure));
            errno = failure;
            return false;
        }
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Bytes may still sit in the stream's buffer after write. Flushing makes a full disk show
        // here, while the old file is still in place.
        if (!out.flush())
        {
            const int failure = errno;
            out.close();
            fs::remove(temporary, error);
            HB_STD::debugPrintFmt("ERROR: saving state info '{}': write failed: {}", path.string(),
                                  std::strerror(failure));
            errno = failure;
            return false;
        }
    }
    // The scope above has closed the stream by now. On POSIX systems rename replaces an existing
    // target in one step, so readers see the old file or the new one.
    fs::rename(temporary, path, error);
    if (!error) return true;
    // Must be read before remove, which reuses the same error object.
    const int failure = error.value();
    HB_STD::debugPrintFmt("ERROR: while trying to overwrite '{}': {}.", path.string(), error.message());
    fs::remove(temporary, error);
    errno = failure;
    return false;
}

bool ModulePresetList::writeNKSPreset(const std::string& presetName, const fs::path& path)
{
    // the state inside the file must not carry this browser's folders
    const std::optional<std::string> keptFolder = editor->getTextParameter(kEngineModule, "PFold");
    const std::optional<std::string> keptDisplayRoot = editor->getTextParameter(kEngineModule, "DFold");
    // Both parameters have to be blank before getStateInfo runs below. One the engine doesn't have
    // stays unset, here and when the values are put back.
    if (keptFolder) editor->setTextParameter(kEngineModule, "PFold", "");
    if (keptDisplayRoot) editor->setTextParameter(kEngineModule, "DFold", "");
    bool written = false;
    // Catching here lets a std::exception from the conversion or the write still reach the lines
    // that restore both folders.
    try
    {
        const std::vector<uint8_t> state = editor->getStateInfo(name);
        NKS_RiffFile riff("NIKS");
        NKS_File::prepareChunks(&riff);
        NKS_Data data;
        if (const std::optional<int32_t> pluginID = editor->getPluginID())
            data.pluginInfo.setIntValue(&PLID::vstMagic, *pluginID);
        NKS_PresetConverter::PresetInfo info{
            presetName, "ostrel", editor->isEffectProduct() ? "FX" : "INST", {productName}};
        const HB_Tags::Description noTags;
        const HB_Tags::Description& tags = database ? database->getTagsDescription() : noTags;
        // A failed conversion is only logged: the file is still written, with the plugin state
        // added below.
        if (!NKS_PresetConverter::convert(&data, info, tags.getNKSMapping(), state.data(), state.size(),
                                          tags))
            HB_STD::debugPrint("NKS_PresetConverter::convert returned false with Preset %s",
                               presetName.c_str());
        data.controllerAssignment = buildControllerAssignmentChunk(editor->getNKSControllerPages());
        // NKS hosts need at least one page: an engine without pages offers one unassigned page
        if (data.controllerAssignment.pages.empty()) data.controllerAssignment.addPage();
        // The name line goes in front of the raw state: for "Lead" the chunk starts with
        // "#pgm=Lead" and a newline, 10 bytes in all, followed by the state bytes.
        std::string pluginState = "#pgm=" + presetName + "\n";
        pluginState.append(state.begin(), state.end());
        data.setPluginState(pluginState.data(), pluginState.size());
        HB_STD::debugPrint("saving nks preset %s", path.string().c_str());
        NKS_File(&riff, &data).write(path.string());
        written = true;
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrint("Error while trying to write nks file! %s\n", e.what());
    }
    if (keptDisplayRoot) editor->setTextParameter(kEngineModule, "DFold", *keptDisplayRoot);
    if (keptFolder) editor->setTextParameter(kEngineModule, "PFold", *keptFolder);
    return written;
}

// Preset files (".vqp", ".fxp", ".nksf", ".nksfx", ".aupreset") and the module-group list.

#include "Engine/Manager/HB_AudioManager.h"

#include "Core/Log/HB_STD_Log.h"
#include "Files/HB_FileView.h"
#include "Files/HB_PresetContainers.h"
#include "Files/HB_RiffChunks.h"
#include "Patch/HB_ParaMan.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

namespace fs = std::filesystem;

namespace
{

constexpr int32_t kMaxModuleGroupChars = 511; // "ModGrps" holds 512 bytes with the terminator

// An NKS file is a RIFF form whose "PCHK" chunk holds a 4-byte version and then the plug-in state.
PresetFileState nksPluginState(std::string_view file)
{
    std::optional<std::string_view> chunk;
    const HB_RiffWalk walk = walkRiffChunks(file,
                                            [&chunk](std::string_view id, std::string_view body)
                                            {
                                                if (id == "PCHK") chunk = body;
                                                return !chunk;
                                            });
    if (walk == HB_RiffWalk::NotRiff) return PresetFileState::failed("Broken NKS file (no RIFF form)");
    if (walk == HB_RiffWalk::ChunkTooLarge)
        return PresetFileState::failed("Broken NKS file (chunk beyond the end)");
    if (!chunk) return PresetFileState::failed("Broken NKS file (missing PCHK chunk)");
    if (chunk->size() < 4) return PresetFileState::failed("Broken NKS file (PCHK chunk too short)");
    return PresetFileState::inside(chunk->substr(4));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Preset files

bool HB_AudioMan::loadPreset(const char* path)
{
    if (!path) return false;
    HB_STD::debugPrintFmt("void HB_AudioMan::loadPreset({})", path);
    auto refuse = [path](const std::string& why)
    {
        HB_STD::debugPrintFmt("ERROR: Could not load preset at '{}' - {}", path, why);
        return false;
    };
    std::string unreadable;
    const HB_FileView::Buffer file = PresetFileReaders::mapPresetFile(path, &unreadable);
    const uint8_t* bytes = file.data();
    const uint64_t size = file.size();
    if (!bytes) return refuse(unreadable);
    const std::string extension = fs::path(path).extension().string(); // exact: ".VQP" is not ".vqp"
    if (extension == ".vqp")
    {
        return setStateInfo(bytes, static_cast<int32_t>(size), 0) || refuse("damaged state");
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    auto loadState = [&](const PresetFileState& state, const char* missing)
    {
        if (!state.ok()) return refuse(missing + state.error);
        return setStateInfo(state.bytes.data(), static_cast<int32_t>(state.bytes.size()), 0) ||
               refuse("damaged state");
    };
    if (extension == ".fxp") return loadState(PresetFileReaders::fxpState(text), "");
    if (extension == ".nksf" || extension == ".nksfx") return loadState(nksPluginState(text), "");
    if (extension == ".aupreset")
        return loadState(PresetFileReaders::auPresetState(text),
                         "no \"HB_STATE\" data in the property list: ");
    return refuse("unknown preset extension");
}

// ---------------------------------------------------------------------------------------------
// Module groups

int32_t HB_AudioMan::addModuleGroup(const char* name)
{
    char* list = mRecords.paraMan ? static_cast<char*>(mRecords.paraMan->getParameterPointer(
                                        mRecords.paraMan->fixedToLocal(HB_ParaMan::kModGrps)))
                                  : nullptr;
    if (!name || !list) return -1;
    const size_t used = strnlen(list, kMaxModuleGroupChars + 1);
    const size_t separator = used > 0 ? 1 : 0;
    if (used + separator + std::strlen(name) > kMaxModuleGroupChars)
    {
        HB_STD::debugPrint("ALERT! HB_AudioMan::addModuleGroup: no room for \"%s\" in the module groups",
                           name);
        return -1;
    }
    if (separator) list[used] = ',';
    std::strcpy(list + used + separator, name);
    return mRecords.moduleGroupCount++;
}

// Preset files (".vqp", ".fxp", ".nksf", ".nksfx", ".aupreset") and the module-group list.

#include "Engine/HB_AudioManager.h"

#include "Core/HB_STD_Log.h"
#include "Files/HB_FileView.h"
#include "Files/HB_PresetContainers.h"
#include "Patch/HB_ParaMan.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace fs = std::filesystem;

namespace
{

constexpr int32_t kMaxModuleGroupChars = 511; // "ModGrps" holds 512 bytes with the terminator

uint32_t readU32LE(const char* p)
{
    const auto* u = reinterpret_cast<const uint8_t*>(p);
    // The cast keeps a top byte of 128 or more from being shifted into the sign bit of an int.
    return u[0] | (u[1] << 8) | (u[2] << 16) | (static_cast<uint32_t>(u[3]) << 24);
}

// An NKS file is a RIFF form whose "PCHK" chunk holds a 4-byte version and then the plug-in state.
PresetFileState nksPluginState(std::string_view file)
{
    if (file.size() < 12 || file.substr(0, 4) != "RIFF")
        return PresetFileState::failed("Broken NKS file (no RIFF form)");
    // The form's size field counts from byte 8. The smaller of that end and the real file size
    // bounds the walk, in 64 bits so the sum can't wrap.
    const uint64_t end =
        std::min<uint64_t>(file.size(), 8 + static_cast<uint64_t>(readU32LE(file.data() + 4)));
    for (uint64_t at = 12; at + 8 <= end;)
    {
        const uint64_t length = readU32LE(file.data() + at + 4);
        // The loop condition leaves at least 8 bytes, so this subtraction can't go below zero.
        if (length > end - at - 8) return PresetFileState::failed("Broken NKS file (chunk beyond the end)");
        if (file.substr(at, 4) == "PCHK")
        {
            if (length < 4) return PresetFileState::failed("Broken NKS file (PCHK chunk too short)");
            // Skips the 8-byte chunk header and the 4-byte version; a length of exactly 4 gives an
            // empty state.
            return PresetFileState::inside(file.substr(at + 12, length - 4));
        }
        // Chunks are padded to an even length: 5 bytes of data advance by 14.
        at += 8 + length + (length & 1);
    }
    return PresetFileState::failed("Broken NKS file (missing PCHK chunk)");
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
    // The mapping lives until the function returns, so the pointer and the view taken from it stay
    // valid while the state is read.
    const HB_FileView::FileMap file(path);
    const uint8_t* bytes = file.data();
    const uint64_t size = file.size();
    if (!bytes || size == 0) return refuse("missing, unreadable or empty file");
    // setStateInfo is given its length as int32_t.
    if (size > static_cast<uint64_t>(INT32_MAX)) return refuse("file too large");
    const std::string extension = fs::path(path).extension().string(); // exact: ".VQP" is not ".vqp"
    if (extension == ".vqp")
    {
        // refuse runs only when setStateInfo fails; it logs the reason and supplies the false.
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
    char* list =
        mParaMan
            ? static_cast<char*>(mParaMan->getParameterPointer(mParaMan->fixedToLocal(HB_ParaMan::kModGrps)))
            : nullptr;
    if (!name || !list) return -1;
    // The bound covers a list without a terminator: it yields 512, and the check below refuses it.
    const size_t used = strnlen(list, kMaxModuleGroupChars + 1);
    const size_t separator = used > 0 ? 1 : 0;
    // With 500 characters in the list, a name of 10 fits with its comma, 511 in all; 11 is
    // refused, and list and count stay as they were.
    if (used + separator + std::strlen(name) > kMaxModuleGroupChars)
    {
        HB_STD::debugPrint("ALERT! HB_AudioMan::addModuleGroup: no room for \"%s\" in the module groups",
                           name);
        return -1;
    }
    // The comma replaces the old terminator, and strcpy writes the new one.
    if (separator) list[used] = ',';
    std::strcpy(list + used + separator, name);
    // Returns the count from before this group, which serves as its zero-based index.
    return mModuleGroupCount++;
}

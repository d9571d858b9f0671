// Preset files (".vqp", ".fxp", ".nksf", ".nksfx", ".aupreset") and the module-group list.

#include "Engine/HB_AudioManager.h"

#include "Core/HB_Base64.h"
#include "Core/HB_STD_Log.h"
#include "Files/HB_FileView.h"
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

constexpr uint64_t kFxpHeaderBytes = 60;      // VST program header in front of the state
constexpr int32_t kMaxModuleGroupChars = 511; // "ModGrps" holds 512 bytes with the terminator

// --- preset containers: each gives the state bytes inside the file, or why there are none ---

struct StateBytes
{
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    std::string error; // set: nothing to load
};

uint32_t readU32LE(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// An NKS file is a RIFF form whose "PCHK" chunk holds a 4-byte version and then the plug-in state.
StateBytes nksPluginState(const uint8_t* bytes, uint64_t size)
{
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0)
        return {nullptr, 0, "Broken NKS file (no RIFF form)"};
    const uint64_t end = std::min<uint64_t>(size, 8 + static_cast<uint64_t>(readU32LE(bytes + 4)));
    for (uint64_t at = 12; at + 8 <= end;)
    {
        const uint64_t length = readU32LE(bytes + at + 4);
        if (length > end - at - 8) return {nullptr, 0, "Broken NKS file (chunk beyond the end)"};
        if (std::memcmp(bytes + at, "PCHK", 4) == 0)
        {
            if (length < 4) return {nullptr, 0, "Broken NKS file (PCHK chunk too short)"};
            return {bytes + at + 12, length - 4, {}};
        }
        at += 8 + length + (length & 1);
    }
    return {nullptr, 0, "Broken NKS file (missing PCHK chunk)"};
}

// The data value of key "HB_STATE" of an XML property list: <key>HB_STATE</key><data>...</data>.
std::optional<std::vector<uint8_t>> auPresetState(const uint8_t* bytes, uint64_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    if (text.find("<plist") == std::string_view::npos || text.find("<dict>") == std::string_view::npos)
        return std::nullopt;
    const size_t key = text.find("<key>HB_STATE</key>");
    if (key == std::string_view::npos) return std::nullopt;
    size_t at = key + std::strlen("<key>HB_STATE</key>");
    while (at < text.size() && std::strchr(" \t\r\n", text[at]))
        ++at;
    if (text.compare(at, 6, "<data>") != 0) return std::nullopt;
    at += 6;
    const size_t end = text.find("</data>", at);
    if (end == std::string_view::npos) return std::nullopt;
    std::string decoded;
    decodeBase64(text.substr(at, end - at), decoded); // decoding stops at the first stray character
    return std::vector<uint8_t>(decoded.begin(), decoded.end());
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
    const HB_FileView::FileMap file(path);
    const uint8_t* bytes = file.data();
    const uint64_t size = file.size();
    if (!bytes || size == 0) return refuse("missing, unreadable or empty file");
    if (size > static_cast<uint64_t>(INT32_MAX)) return refuse("file too large");
    const std::string extension = fs::path(path).extension().string(); // exact: ".VQP" is not ".vqp"
    if (extension == ".vqp")
    {
        return setStateInfo(bytes, static_cast<int32_t>(size), 0) || refuse("damaged state");
    }
    if (extension == ".fxp")
    {
        if (size < kFxpHeaderBytes) return refuse("shorter than the 60-byte program header");
        return setStateInfo(bytes + kFxpHeaderBytes, static_cast<int32_t>(size - kFxpHeaderBytes), 0) ||
               refuse("damaged state");
    }
    if (extension == ".nksf" || extension == ".nksfx")
    {
        const StateBytes state = nksPluginState(bytes, size);
        if (!state.error.empty()) return refuse(state.error);
        return setStateInfo(state.data, static_cast<int32_t>(state.size), 0) || refuse("damaged state");
    }
    if (extension == ".aupreset")
    {
        const std::optional<std::vector<uint8_t>> state = auPresetState(bytes, size);
        if (!state) return refuse("no \"HB_STATE\" data in the property list");
        return setStateInfo(state->data(), static_cast<int32_t>(state->size()), 0) || refuse("damaged state");
    }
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
    return mModuleGroupCount++;
}

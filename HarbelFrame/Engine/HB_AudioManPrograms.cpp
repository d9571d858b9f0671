// Preset files, MIDI program banks and program changes, and the module-group list.
//
// Every preset of the "MIDI Programs" folder (files directly in it: bank 0; each sub-folder: the
// next bank) is loaded once while the banks are built, and its parameter snapshot kept in the
// instance record's program list. A program change applies a snapshot and never touches the disk,
// so it may run on the audio thread.
//
// The list is replaced on the main thread while program changes of any engine of the plug-in ID
// may read it: a change counts itself in sProgramChanges before it reads the list, and the
// builder publishes the new list before it waits for the count to reach 0 and frees the old one.

#include "Engine/HB_AudioManager.h"

#include "Core/HB_STD_Log.h"
#include "Core/HB_STD_Memory.h"
#include "Core/HB_STD_Text.h"
#include "Core/HB_Types.h"
#include "Engine/HB_InstanceRecs.h"
#include "Engine/HB_MidiProgram.h"
#include "Files/HB_FileView.h"
#include "Files/HB_FilesystemSupport.h"
#include "Files/HB_SpecialFolders.h"
#include "Patch/HB_ParaMan.h"
#include "Patch/HB_ParamSnapshot.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>

namespace fs = std::filesystem;

namespace
{

constexpr const char* kPresetExtensions = "vqp,aupreset,vstpreset,fxp,fxb,nksf,nksfx";
constexpr const char* kSnapshotSource = "HarbelFrame/HB_AudioManager"; // tracked-memory label
constexpr uint64_t kFxpHeaderBytes = 60;      // VST program header in front of the state
constexpr int32_t kMaxModuleGroupChars = 511; // "ModGrps" holds 512 bytes with the terminator
constexpr int32_t kMaxProgramNameChars = MidiProgram::kNameSize - 2;

// Running setMidiProgram calls of every engine in the process.
std::atomic<int32_t> sProgramChanges{0};

void releasePrograms(std::vector<MidiProgram>* programs)
{
    delete programs;
}

bool isFolder(const std::string& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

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

int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Blanks and line breaks are skipped; decoding stops at '=' or any other character.
std::vector<uint8_t> decodeBase64(std::string_view text)
{
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text)
    {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        const int v = base64Value(c);
        if (v < 0) break;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8)
        {
            count -= 8;
            out.push_back(static_cast<uint8_t>(bits >> count));
        }
    }
    return out;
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
    return decodeBase64(text.substr(at, end - at));
}

// Room for every record a snapshot of this manager can hold, with the reported size's margin.
int32_t snapshotCapacity(HB_ParaMan& manager)
{
    int64_t bytes = 64;
    for (int32_t i = 0; i < manager.getParameterCount(); ++i)
    {
        const HB_parameter* p = manager.getParameterRecord(i);
        const int64_t complexSize = (p->type & 0xFF) == k_complex ? static_cast<int64_t>(p->maxValue) : 0;
        bytes += 8 + ((std::max<int64_t>(complexSize, 0) + 3) & ~int64_t{3});
    }
    return static_cast<int32_t>(std::min<int64_t>(bytes, INT32_MAX));
}

} // namespace

void MidiProgram::SnapshotFree::operator()(uint8_t* block) const noexcept
{
    if (block) HB_STD::trackedFree(block, kSnapshotSource, __LINE__);
}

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
        setStateInfo(bytes, static_cast<int32_t>(size), 0);
        return true;
    }
    if (extension == ".fxp")
    {
        if (size < kFxpHeaderBytes) return refuse("shorter than the 60-byte program header");
        setStateInfo(bytes + kFxpHeaderBytes, static_cast<int32_t>(size - kFxpHeaderBytes), 0);
        return true;
    }
    if (extension == ".nksf" || extension == ".nksfx")
    {
        const StateBytes state = nksPluginState(bytes, size);
        if (!state.error.empty()) return refuse(state.error);
        setStateInfo(state.data, static_cast<int32_t>(state.size), 0);
        return true;
    }
    if (extension == ".aupreset")
    {
        const std::optional<std::vector<uint8_t>> state = auPresetState(bytes, size);
        if (!state) return refuse("no \"HB_STATE\" data in the property list");
        setStateInfo(state->data(), static_cast<int32_t>(state->size()), 0);
        return true;
    }
    return refuse("unknown preset extension");
}

// ---------------------------------------------------------------------------------------------
// Program banks

void HB_AudioMan::createMidiPrograms()
{
    HB_STD::debugPrint("void HB_AudioMan::createMidiPrograms()");
    int32_t length = 0;
    const char* state = getStateInfo(&length, 0, nullptr);
    const std::string saved(state ? state : "", state && length > 0 ? static_cast<size_t>(length) : 0);
    if (mInstanceRec)
    {
        auto programs = std::make_unique<std::vector<MidiProgram>>();
        const HB_OptionalPath folder =
            SFindDirectory(kFolderMidiPrograms, kDomainUser, mProcessDescription.manufacturer,
                           mProcessDescription.main, mProcessDescription.sub, kCreateMissing);
        if (folder)
        {
            const std::vector<std::string> listing = HB_FilesystemSupport::list(*folder, 2, 1, 1);
            {
                const HB_InstanceRecs::Lock lock = HB_InstanceRecs::lock();
                mInstanceRec->bankFiles = listing;
            }
            const bool singleFile = listing.size() == 1 && !isFolder(listing.front());
            if (!singleFile && !listing.empty())
            {
                createMidiBank(listing, 0, *programs);
                int32_t bank = 0;
                for (const std::string& entry : listing)
                    if (isFolder(entry))
                        createMidiBank(HB_FilesystemSupport::list(entry, 2, 1, 1), ++bank, *programs);
            }
        }
        HB_RowOwned<std::vector<MidiProgram>> old;
        {
            const HB_InstanceRecs::Lock lock = HB_InstanceRecs::lock();
            old = std::move(mInstanceRec->programs);
            mInstanceRec->programs =
                HB_RowOwned<std::vector<MidiProgram>>(programs.release(), {releasePrograms});
        }
        std::atomic_thread_fence(std::memory_order_seq_cst);
        while (old && sProgramChanges.load(std::memory_order_seq_cst) != 0)
            std::this_thread::yield();
    }
    setStateInfo(saved.data(), static_cast<int32_t>(saved.size()), 0);
}

void HB_AudioMan::createMidiBank(const std::vector<std::string>& paths, int32_t bank,
                                 std::vector<MidiProgram>& programs)
{
    HB_STD::debugPrint("void HB_AudioMan::createMidiBank()");
    if (!mParaMan) return;
    const int32_t folderParam = findCoreParameter("PFold");
    const int32_t displayParam = findCoreParameter("DFold");
    const HB_parameter* folderInfo = folderParam >= 0 ? getParamInfo(folderParam, false) : nullptr;
    const int32_t folderCapacity = folderInfo ? static_cast<int32_t>(folderInfo->maxValue) : 0;
    std::vector<uint8_t> scratch(static_cast<size_t>(snapshotCapacity(*mParaMan)));
    int32_t counter = 0;
    for (const std::string& path : paths)
    {
        const fs::path file(path);
        if (isFolder(path) || (file.extension() != ".vqp" && file.extension() != ".fxp")) continue;
        const int32_t program = counter++; // every preset file takes its number, loaded or not
        if (!loadPreset(path.c_str())) continue;
        if (folderCapacity > 0)
        {
            std::vector<char> folderText(static_cast<size_t>(folderCapacity), 0);
            std::strncpy(folderText.data(), path.c_str(), folderText.size() - 1);
            setParameterValueComplex(folderParam, folderText.data(), folderCapacity);
            if (displayParam >= 0) setParameterValueComplex(displayParam, folderText.data(), folderCapacity);
        }
        char name[512];
        std::snprintf(name, sizeof(name), "%d:%d %s", bank, program, file.filename().string().c_str());
        setPresetName(name);
        HB_STD::stripExtension(name, kPresetExtensions);

        const int32_t reported =
            HB_ParamSnapshot::write(*mParaMan, scratch.data(), static_cast<int32_t>(scratch.size()));
        if (reported <= 0) continue;
        MidiProgram& entry = programs.emplace_back();
        entry.path = path;
        std::memcpy(entry.name, name, std::min(std::strlen(name), static_cast<size_t>(kMaxProgramNameChars)));
        entry.bank = bank;
        entry.program = program;
        entry.dataSize = reported + 4;
        entry.data.reset(static_cast<uint8_t*>(
            HB_STD::trackedMalloc(static_cast<size_t>(entry.dataSize), 16, kSnapshotSource, __LINE__)));
        // only the records up to the ending carry meaning; never read past the scratch buffer
        const size_t copied = std::min(static_cast<size_t>(entry.dataSize), scratch.size());
        std::memcpy(entry.data.get(), scratch.data(), copied);
        std::memset(entry.data.get() + copied, 0, static_cast<size_t>(entry.dataSize) - copied);
    }
}

// ---------------------------------------------------------------------------------------------
// Program changes

bool HB_AudioMan::setMidiProgram(int32_t program, char* name)
{
    HB_STD::debugPrint("HB_AudioMan::setMidiProgram( int inProgram, char* outText )");
    mMidiActivity.store(1.f, std::memory_order_relaxed);
    sProgramChanges.fetch_add(1, std::memory_order_seq_cst);
    struct Leave
    {
        ~Leave() { sProgramChanges.fetch_sub(1, std::memory_order_seq_cst); }
    } leave;
    const std::vector<MidiProgram>* programs = mInstanceRec ? mInstanceRec->programs.get() : nullptr;
    if (!programs || !mParaMan) return false;
    const int32_t bank = getBankSelect();
    for (const MidiProgram& entry : *programs)
    {
        if (entry.bank != bank || entry.program != program) continue;
        if (name) std::memcpy(name, entry.name, MidiProgram::kNameSize);
        muteForPresetLoad();
        HB_ParamSnapshot::apply(*mParaMan, entry.data.get(), entry.dataSize);
        presetLoadFinished();
        return true;
    }
    return false;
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

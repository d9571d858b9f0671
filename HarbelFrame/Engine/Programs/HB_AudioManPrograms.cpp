// HB_AudioManPrograms: MIDI program banks (main thread), program changes (audio thread) and the
// bank cache file; see HB_AudioManPrograms.h.

#include "Engine/Programs/HB_AudioManPrograms.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/System/HB_STD_Memory.h"
#include "Core/Text/HB_STD_Text.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Instances/HB_InstanceRecs.h"
#include "Engine/Programs/HB_MidiProgram.h"
#include "Files/HB_FileView.h"
#include "Files/HB_FilesystemSupport.h"
#include "Files/HB_SpecialFolders.h"
#include "Patch/HB_ParaMan.h"
#include "Patch/HB_ParamSnapshot.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

namespace fs = std::filesystem;

namespace
{

// Endings cut from a program's name. The list is wider than what becomes a program: createMidiBank
// loads only .vqp and .fxp files.
constexpr const char* kProgramPresetExtensions = "vqp,aupreset,vstpreset,fxp,fxb,nksf,nksfx";
constexpr const char* kSnapshotSource = "HarbelFrame/HB_AudioManager"; // tracked-memory label
// 62 characters at most, so a name copied into the zero-filled 64-byte field keeps its terminator.
constexpr int32_t kMaxProgramNameChars = MidiProgram::kNameSize - 2;
constexpr const char* kBankCacheName = "Midi.Bank.Cache.txt";
constexpr const char* kBankCacheHeader =
    "// Cache file that speeds up loading of MIDI Banks\n\n\n#Banks: up to date\n";

// A missing cache counts as one without banks.
std::string cacheOnDisk(const fs::path& path)
{
    // The error_code form does not throw; a path that cannot be checked counts as missing and
    // yields the bare header.
    std::error_code error;
    if (!fs::exists(path, error)) return kBankCacheHeader;
    const HB_FileView::FileMap file(path);
    return std::string(reinterpret_cast<const char*>(file.data()), static_cast<size_t>(file.size()));
}

// Running setMidiProgram calls of every engine in the process.
std::atomic<int32_t> sProgramChanges{0};

// Travels with the list's pointer into the instance record. Deleting the vector destroys its
// entries, and each one returns its snapshot block through SnapshotFree.
void releasePrograms(std::vector<MidiProgram>* programs)
{
    delete programs;
}

bool isFolder(const std::string& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

// Room for every record a snapshot of this manager can hold, with the reported size's margin.
int32_t snapshotCapacity(HB_ParaMan& manager)
{
    // Starts at 64 bytes and adds 8 per parameter, plus a complex parameter's maxValue rounded up
    // to a multiple of 4. A complex parameter of maxValue 10 adds 8 + 12 = 20; a negative maxValue
    // adds just the 8. The 64-bit sum is capped before it is narrowed.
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
// Program banks

void HB_AudioManPrograms::createMidiPrograms()
{
    HB_STD::debugPrint("void HB_AudioMan::createMidiPrograms()");
    // building a bank loads its presets into the engine: the state is kept and put back after,
    // and the gate opens last (also when a load throws)
    struct Gate
    {
        // Stays null until closeGate has returned, so a run that builds nothing never opens a gate
        // it did not close.
        HB_AudioManPrograms* closed = nullptr;
        ~Gate()
        {
            if (closed) closed->openGate();
        }
    } gate;
    std::optional<std::string> saved;
    if (mEngine.mRecords.instanceRec)
    {
        auto programs = std::make_unique<std::vector<MidiProgram>>();
        const HB_OptionalPath folder =
            SFindDirectory(kFolderMidiPrograms, kDomainUser, mEngine.mProcessDescription.manufacturer,
                           mEngine.mProcessDescription.main, mEngine.mProcessDescription.sub, kPathOnly);
        if (folder)
        {
            const std::vector<std::string> listing = HB_FilesystemSupport::list(*folder, 2, 1, 1);
            {
                const HB_InstanceRecs::Lock lock = HB_InstanceRecs::lock();
                mEngine.mRecords.instanceRec->bankFiles = listing;
            }
            // A folder whose one entry is a file builds no bank, so gate and state stay untouched.
            // A single sub-folder is still built, as bank 1.
            const bool singleFile = listing.size() == 1 && !isFolder(listing.front());
            if (!singleFile && !listing.empty())
            {
                closeGate();
                gate.closed = this;
                int32_t length = 0;
                // The state is copied into a string of its own before the first preset load
                // changes the engine.
                const char* state = mEngine.getStateInfo(&length, 0, nullptr);
                saved.emplace(state ? state : "", state && length > 0 ? static_cast<size_t>(length) : 0);
                // Bank 0 takes the files of the listing, since createMidiBank skips folders. The
                // loop below then numbers the folders 1, 2 and on in listing order, and a folder
                // without presets still uses up its number.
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
            // The new list is published even when it is empty, so programs of a removed folder
            // disappear. The old one is moved out and freed only at the end of this block, after
            // the wait.
            old = std::move(mEngine.mRecords.instanceRec->programs);
            mEngine.mRecords.instanceRec->programs =
                HB_RowOwned<std::vector<MidiProgram>>(programs.release(), {releasePrograms});
        }
        std::atomic_thread_fence(std::memory_order_seq_cst);
        // The counter covers all engines, because another engine sharing the record may still be
        // copying from an entry of the old list. A change that counts itself after this check
        // finds the new list.
        while (old && sProgramChanges.load(std::memory_order_seq_cst) != 0)
            std::this_thread::yield();
    }
    // Must run before the gate opens: openGate applies the waiting program, and restoring the
    // state afterwards would overwrite it.
    if (saved) mEngine.setStateInfo(saved->data(), static_cast<int32_t>(saved->size()), 0);
}

void HB_AudioManPrograms::closeGate()
{
    // Raises the flag first and reads the counter second, while setMidiProgram counts first and
    // reads the flag second. With sequentially consistent order at least one side sees the other:
    // either the change defers itself or this loop waits for it. Weaker orders would let both
    // miss.
    mBuilding.store(true, std::memory_order_seq_cst);
    while (mApplying.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
}

void HB_AudioManPrograms::openGate()
{
    for (;;)
    {
        // The number is taken while the gate is still closed and goes straight to applyProgram,
        // since setMidiProgram would only defer it again. Bank 2, program 5 was stored as 131077
        // and splits back into 2 and 5. No name is passed, as the deferred call has long returned.
        const int32_t deferred = mDeferred.exchange(kNoProgram, std::memory_order_seq_cst);
        if (deferred != kNoProgram && applyProgram(deferred >> 16, deferred & 0xFFFF, nullptr))
            mEngine.callHostCallback(2, 0);
        mBuilding.store(false, std::memory_order_seq_cst);
        // a change that saw the gate closed has left its number before it leaves the check
        while (mApplying.load(std::memory_order_seq_cst) != 0)
            std::this_thread::yield();
        // A change may arrive between the exchange and the opening and leave its number unseen. In
        // that case the gate closes again and another pass applies it.
        if (mDeferred.load(std::memory_order_seq_cst) == kNoProgram) return;
        closeGate();
    }
}

// Needs the gate closed by the caller, because each load writes the parameters that a program
// change writes too. The snapshots are appended to programs, which no other thread sees until
// createMidiPrograms publishes it.
void HB_AudioManPrograms::createMidiBank(const std::vector<std::string>& paths, int32_t bank,
                                         std::vector<MidiProgram>& programs)
{
    HB_STD::debugPrint("void HB_AudioMan::createMidiBank()");
    if (!mEngine.mRecords.paraMan) return;
    const int32_t folderParam = mEngine.findCoreParameter("PFold");
    const int32_t displayParam = mEngine.findCoreParameter("DFold");
    const HB_parameter* folderInfo = folderParam >= 0 ? mEngine.getParamInfo(folderParam, false) : nullptr;
    const int32_t folderCapacity = folderInfo ? static_cast<int32_t>(folderInfo->maxValue) : 0;
    std::vector<uint8_t> scratch(static_cast<size_t>(snapshotCapacity(*mEngine.mRecords.paraMan)));
    int32_t counter = 0;
    for (const std::string& path : paths)
    {
        const fs::path file(path);
        // Folders and other files take no number. The extension test is case-sensitive, so
        // "Pad.VQP" is passed over.
        if (isFolder(path) || (file.extension() != ".vqp" && file.extension() != ".fxp")) continue;
        // With a.vqp, b.vqp and c.fxp listed and b.vqp failing to load, c.fxp is still program 2,
        // and a change to program 1 finds nothing.
        const int32_t program = counter++; // every preset file takes its number, loaded or not
        if (!mEngine.loadPreset(path.c_str())) continue;
        if (folderCapacity > 0)
        {
            // Zero-filled and copied one byte short of its size, so a path longer than the
            // parameter is cut but stays terminated. This has to follow the load and precede the
            // snapshot for the snapshot to be taken with it set.
            std::vector<char> folderText(static_cast<size_t>(folderCapacity), 0);
            std::strncpy(folderText.data(), path.c_str(), folderText.size() - 1);
            mEngine.setParameterValueComplex(folderParam, folderText.data(), folderCapacity);
            if (displayParam >= 0)
                mEngine.setParameterValueComplex(displayParam, folderText.data(), folderCapacity);
        }
        char name[512];
        std::snprintf(name, sizeof(name), "%d:%d %s", bank, program, file.filename().string().c_str());
        // The engine gets the name with its extension, such as "0:3 Pad.vqp"; the entry keeps the
        // shortened one.
        mEngine.setPresetName(name);
        HB_STD::stripExtension(name, kProgramPresetExtensions);

        const int32_t reported = HB_ParamSnapshot::write(*mEngine.mRecords.paraMan, scratch.data(),
                                                         static_cast<int32_t>(scratch.size()));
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

bool HB_AudioManPrograms::setMidiProgram(int32_t program, char* name)
{
    HB_STD::debugPrint("HB_AudioMan::setMidiProgram( int inProgram, char* outText )");
    mEngine.mRender.midiActivity.store(1.f, std::memory_order_relaxed);
    // Counted before the gate is checked and released only on return, so closeGate and openGate
    // can wait until this call has either applied its program or left its number.
    mApplying.fetch_add(1, std::memory_order_seq_cst);
    struct Leave
    {
        std::atomic<int32_t>& applying;
        ~Leave() { applying.fetch_sub(1, std::memory_order_seq_cst); }
    } leave{mApplying};
    // Read on arrival, so a later bank select does not redirect a deferred change.
    const int32_t bank = getBankSelect();
    if (mBuilding.load(std::memory_order_seq_cst))
    {
        // One slot: a later change replaces an earlier one. Masking the bank to 15 bits keeps the
        // packed number from going negative, so it cannot be mistaken for kNoProgram. The false
        // returned here means deferred, not unknown, and name is left untouched.
        mDeferred.store((bank & 0x7FFF) << 16 | (program & 0xFFFF), std::memory_order_seq_cst);
        return false;
    }
    return applyProgram(bank, program, name);
}

bool HB_AudioManPrograms::applyProgram(int32_t bank, int32_t program, char* name)
{
    // Has to precede the read of the list pointer and last until the snapshot is applied, as the
    // entry's data belongs to that list.
    sProgramChanges.fetch_add(1, std::memory_order_seq_cst);
    struct Leave
    {
        ~Leave() { sProgramChanges.fetch_sub(1, std::memory_order_seq_cst); }
    } leave;
    const std::vector<MidiProgram>* programs =
        mEngine.mRecords.instanceRec ? mEngine.mRecords.instanceRec->programs.get() : nullptr;
    if (!programs || !mEngine.mRecords.paraMan) return false;
    for (const MidiProgram& entry : *programs)
    {
        if (entry.bank != bank || entry.program != program) continue;
        if (name) std::memcpy(name, entry.name, MidiProgram::kNameSize);
        // Muting comes after the match, so an unknown program leaves the sound and the parameters
        // alone.
        mEngine.muteForPresetLoad();
        HB_ParamSnapshot::apply(*mEngine.mRecords.paraMan, entry.data.get(), entry.dataSize);
        mEngine.presetLoadFinished();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Bank cache

void HB_AudioManPrograms::writeMidiBankCache()
{
    if (std::strcmp(mEngine.mProcessDescription.sub, "HB_Plugin") == 0) return;
    if (mEngine.getMidiAssignMap()) mEngine.writeMidiAssignFile();
    const std::string text = bankCacheText();
    const auto& d = mEngine.mProcessDescription;
    const HB_OptionalPath where =
        SFindDirectory(kFolderMidiPrograms, kDomainUser, d.manufacturer, d.main, d.sub, kPathOnly);
    // the file changes only when the banks do: a host that only scans writes nothing
    if (where && cacheOnDisk(*where / kBankCacheName) == text) return;
    const HB_OptionalPath folder =
        SFindDirectory(kFolderMidiPrograms, kDomainUser, d.manufacturer, d.main, d.sub, kCreateMissing);
    std::ofstream file;
    // Binary mode keeps each line end a single byte on every platform, so the next comparison with
    // the file can match.
    if (folder) file.open(*folder / kBankCacheName, std::ios::binary | std::ios::trunc);
    if (!file)
    {
        HB_STD::debugPrint("Can't open midiBankCacheFile for writing");
        return;
    }
    HB_STD::debugPrint("WRITING midiBankCache");
    file << text;
}

// The cache's text: the header, then one line per bank folder with its file count.
std::string HB_AudioManPrograms::bankCacheText() const
{
    std::string text = kBankCacheHeader;
    std::vector<std::string> banks;
    if (mEngine.mRecords.instanceRec)
    {
        // Held only for the copy; the disk is read after the lock is gone.
        const HB_InstanceRecs::Lock lock = HB_InstanceRecs::lock();
        banks = mEngine.mRecords.instanceRec->bankFiles;
    }
    int32_t number = 0;
    for (const std::string& entry : banks)
    {
        std::error_code error;
        if (!fs::is_directory(entry, error)) continue;
        const uint64_t files = HB_FilesystemSupport::countEntries(entry, 0);
        char line[512];
        const std::string name = fs::path(entry).filename().string();
        // Counts folders from 0, so "Bank 0" names the folder that createMidiPrograms builds as
        // bank 1.
        const int n = std::snprintf(line, sizeof(line), "Bank %d: %s (%d)\n", number++, name.c_str(),
                                    static_cast<int32_t>(files));
        // snprintf returns the length it wanted, not what it wrote: 600 is limited to the 511
        // characters in the buffer, and a negative result appends nothing.
        text.append(line, static_cast<size_t>(std::clamp<int>(n, 0, static_cast<int>(sizeof(line)) - 1)));
    }
    return text;
}

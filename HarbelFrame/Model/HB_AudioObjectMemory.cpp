// HB_AudioObject: parameter access, the tree-wide parameter walks, the layout of the engine's
// module memory, shared memory and randomisation.

#include "Core/System/HB_RealTimeThread.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/System/HB_STD_Memory.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Model/HB_AudioObject.h"
#include "Model/HB_PageMapping.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{

// Rounds a size up to a multiple of 16: 0 stays 0, 1 gives 16, 16 stays 16 and 17 gives 32. The
// size walks below rely on it, since they store sizes as words by dividing by 4, which then leaves
// no remainder.
int32_t roundUpObjectBytes(int32_t bytes)
{
    return (bytes + 15) & ~15;
}

// Each voice's copy of a subtree starts on a cache line of its own: the lanes render voices side
// by side, and copies that shared a line at their boundary made two lanes take it from each other.
constexpr int32_t kLine = 64;

// Flags that keep a parameter out of randomisation: hidden, no keyboard editing, locked, kept out
// of presets, no MIDI learn, preset only.
constexpr uint32_t kNotRandomized = 0x11008D00;

} // namespace

// ---------------------------------------------------------------------------------------------
// Parameter access

const HB_parameter* HB_AudioObject::getParamInfo(int32_t)
{
    return nullptr;
}

HB_ValueToString::ValueString HB_AudioObject::getValueString(int32_t, HB_ParamValue)
{
    return HB_ValueToString::ValueString();
}

HB_ValueToString::ValueString HB_AudioObject::getDefaultValueString(int32_t, HB_ParamValue)
{
    return HB_ValueToString::ValueString();
}

int32_t HB_AudioObject::getOptionNames(int32_t, const HB_Name32** names)
{
    // The caller's pointer is cleared together with the zero count, so it cannot go on reading a
    // list left from an earlier call.
    if (names) *names = nullptr;
    return 0;
}

void* HB_AudioObject::getParameterPointer(int32_t)
{
    return nullptr;
}

// Goes through the virtual getParameterPointer, so a class that supplies only the pointer and the
// info gets its values read here. Type 0 is read as an integer and converted; other types, and a
// parameter without info, are read as a float. Without a pointer the value is 0.
float HB_AudioObject::getParameterValue(int32_t index)
{
    const void* place = getParameterPointer(index);
    if (!place) return 0.f;
    const HB_parameter* info = getParamInfo(index);
    if (info && info->type == 0)
    {
        int32_t integer;
        std::memcpy(&integer, place, sizeof(integer));
        return static_cast<float>(integer);
    }
    float number;
    std::memcpy(&number, place, sizeof(number));
    return number;
}

void* HB_AudioObject::getParameterData(int32_t)
{
    return nullptr;
}

void HB_AudioObject::parameterChanged(int32_t*, float*, float*)
{
}

void HB_AudioObject::setParameterComplex(int32_t, const void*, int32_t)
{
}

bool HB_AudioObject::setComplexParameterDefault(int32_t)
{
    return false;
}

// Needs mFirstParameterIndex to be set, because the engine addresses parameters engine-wide: with
// a first index of 40, local index 2 becomes 42. The value is stored before the host is told, so a
// host that reads back finds the new one.
void HB_AudioObject::setParameter(int32_t index, bool notifyHost, float value)
{
    if (!mOwner) return;
    mOwner->setParameterValue(mFirstParameterIndex + index, false, value);
    if (notifyHost) mOwner->callHostCallback(1, mFirstParameterIndex + index);
}

float HB_AudioObject::getParameterFromOwner(int32_t index)
{
    return mOwner ? mOwner->getParameterValue(mFirstParameterIndex + index, false) : 0.f;
}

int32_t HB_AudioObject::getFirstParameterIndex()
{
    return mFirstParameterIndex;
}

void HB_AudioObject::setFirstParameterIndex(int32_t index)
{
    mFirstParameterIndex = index;
}

// ---------------------------------------------------------------------------------------------
// Tree-wide parameter walks

int32_t HB_AudioObject::countParameters(bool withFollowing)
{
    // With withFollowing the count covers this module, its child chain and its following siblings.
    // The walks below subtract exactly this sum for a child chain, so the order and the extent of
    // both must stay the same.
    int32_t count = mNumParameters;
    if (!withFollowing) return count;
    if (HB_AudioObject* child = getFirstChildModule()) count += child->countParameters(true);
    if (HB_AudioObject* next = getNextSiblingModule()) count += next->countParameters(true);
    return count;
}

// The index counts from this node. Returns the ID of the module that owns the parameter, or -1
// when the index lies outside the walk. With 3 own parameters and 4 in the child chain, index 5
// becomes 2 and is found below the child; index 8 becomes 5, misses there, and reaches the next
// sibling as 1.
int32_t HB_AudioObject::copyParamInfo(int32_t index, HB_parameter* out)
{
    if (index < 0 || !out) return -1;
    if (index < mNumParameters) return copyOwnParamInfo(index, out);
    index -= mNumParameters;
    int32_t result = -1;
    if (HB_AudioObject* child = getFirstChildModule())
    {
        result = child->copyParamInfo(index, out);
        // Goes negative when the parameter lay in the child chain (2 - 4 = -2), which keeps the
        // siblings from being asked and lets the child's result through.
        index -= child->countParameters(true);
    }
    if (index >= 0)
        if (HB_AudioObject* next = getNextSiblingModule()) return next->copyParamInfo(index, out);
    return result;
}

int32_t HB_AudioObject::copyOwnParamInfo(int32_t index, HB_parameter* out)
{
    // Without info the record in out keeps its contents, and only the two fields below are
    // written. They come after the copy because the copy would overwrite them.
    if (const HB_parameter* info = getParamInfo(index)) std::memcpy(static_cast<void*>(out), info, sizeof(*out));
    out->moduleNumber = mModuleID;
    out->moduleParamNumber = index;
    return mModuleID;
}

// The same walk as copyParamInfo, but it hands out the module's own record, so the module number
// and local index are not filled in here.
const HB_parameter* HB_AudioObject::getParameterInfo(int32_t index)
{
    if (index < 0) return nullptr;
    if (index < mNumParameters)
    {
        const HB_parameter* info = getParamInfo(index);
        if (!info)
        {
            // An index below mNumParameters promises an info record, so a missing one is reported
            // with the module's name. An index beyond the walk is no error and just gives null.
            HB_STD::debugPrint("getParameterInfo ( %d ) is NULL in %s", index, mFullName);
            HB_STD::assertFailed(
                HB_ASSERT_TEXT("Object does not return ParameterInfo for declared numer of parameters"));
        }
        return info;
    }
    index -= mNumParameters;
    const HB_parameter* result = nullptr;
    if (HB_AudioObject* child = getFirstChildModule())
    {
        result = child->getParameterInfo(index);
        index -= child->countParameters(true);
    }
    if (index >= 0)
        if (HB_AudioObject* next = getNextSiblingModule()) return next->getParameterInfo(index);
    return result;
}

void* HB_AudioObject::findParameterPointer(int32_t index)
{
    if (index < 0) return nullptr;
    if (index < mNumParameters) return getParameterPointer(index);
    index -= mNumParameters;
    if (HB_AudioObject* child = getFirstChildModule())
    {
        if (void* found = child->findParameterPointer(index)) return found;
        // A null from the child chain may mean a parameter without a pointer as well as an index
        // beyond the chain. The subtraction tells them apart: in the first case the index turns
        // negative and the siblings are not searched.
        index -= child->countParameters(true);
    }
    if (index >= 0)
        if (HB_AudioObject* next = getNextSiblingModule()) return next->findParameterPointer(index);
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Memory layout

int32_t HB_AudioObject::computeDataMemorySize(HB_AudioObject* first)
{
    // Must run before assignMemory, which advances its data cursor by the mDataSize stored here. A
    // data size of 20 bytes becomes 32, stored as 8 words.
    int32_t total = 0;
    for (HB_AudioObject* module = first; module; module = module->getNextSiblingModule())
    {
        const int32_t size = roundUpObjectBytes(module->getDataSize());
        module->mDataSize = size / 4;
        total += size;
        if (HB_AudioObject* child = module->getFirstChildModule()) total += computeDataMemorySize(child);
    }
    return total;
}

int32_t HB_AudioObject::computeVoiceMemorySize(HB_AudioObject* first)
{
    int32_t total = 0;
    for (HB_AudioObject* module = first; module; module = module->getNextSiblingModule())
    {
        // Rounded per voice and then multiplied, so each voice's part is a multiple of 16 bytes
        // and getVoiceData can divide the total evenly. 20 bytes at 4 voices give 4 x 32 = 128
        // bytes, or 32 words.
        const int32_t size = roundUpObjectBytes(module->getVoiceDataSize()) * module->mVoiceCount;
        module->mVoiceDataSize = size / 4;
        total += size;
        // the copies start on a line: up to a line less 4 bytes before the first (cursors stay on 4 bytes)
        if (HB_AudioObject* child = module->getFirstChildModule())
            total += module->mVoiceMultiplier >= 2
                         ? kLine - 4 + module->mVoiceMultiplier * computeVoiceCopySize(child)
                         : computeVoiceMemorySize(child);
    }
    return total;
}

int32_t HB_AudioObject::computeVoiceCopySize(HB_AudioObject* first)
{
    // A subtree of 80 bytes takes 128, one of 64 stays at 64. The result serves both as the space
    // reserved per copy and as the stride between copies.
    return (computeVoiceMemorySize(first) + kLine - 1) & ~(kLine - 1);
}

// Places this module, then its child chain, then its following siblings, in the order the size
// walks used; both sizes must be stored before. The cursors are shared by the whole walk, so each
// module starts where the previous one ended.
void HB_AudioObject::assignMemory(uint8_t** voiceCursor, uint8_t** dataCursor, globalData* g)
{
    mVoiceData = *voiceCursor;
    mDataBlock = *dataCursor;
    *voiceCursor += static_cast<ptrdiff_t>(mVoiceDataSize) * 4;
    *dataCursor += static_cast<ptrdiff_t>(mDataSize) * 4;
    if (HB_AudioObject* child = getFirstChildModule())
    {
        if (mVoiceMultiplier < 2)
            child->assignMemory(voiceCursor, dataCursor, g);
        else
        {
            const auto at = reinterpret_cast<uintptr_t>(*voiceCursor);
            // Moves up to the next line boundary: an address 20 bytes into a line advances by 44,
            // one already on a boundary by 0. Since cursors stay on multiples of 4, the step is at
            // most 60, which is the kLine - 4 that computeVoiceMemorySize reserved.
            uint8_t* first = *voiceCursor + ((kLine - at % kLine) % kLine);
            const int32_t oneCopy = computeVoiceCopySize(child);
            *voiceCursor = first;
            // Lays out and sets up only the first copy. The data cursor moves on once, so all
            // voices share one data block per module, while the voice cursor is set past all
            // copies afterwards.
            child->assignMemory(voiceCursor, dataCursor, g);
            // Comes after the children's setup, so whatever setup wrote into the first copy's
            // voice data is carried into the others.
            child->replicateVoiceData(mVoiceMultiplier, oneCopy);
            *voiceCursor = first + static_cast<ptrdiff_t>(mVoiceMultiplier) * oneCopy;
        }
    }
    if (HB_AudioObject* next = getNextSiblingModule()) next->assignMemory(voiceCursor, dataCursor, g);
    // Runs after the recursion, so the memory of the children and following siblings is assigned
    // and set up by the time this module's setup runs.
    setup(g);
}

namespace
{

// Both the unit of copying and the page size that the page table lookup assumes. On a system with
// another page size the lookup is skipped and each piece is scanned.
constexpr size_t kPiece = 4096;

// Word by word and without an early exit, so the compiler can vectorise the scan.
bool isAllZero(const uint8_t* p, size_t n) noexcept
{
    uint64_t any = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        uint64_t word;
        std::memcpy(&word, p + i, sizeof(word));
        any |= word;
    }
    // Takes the bytes after the last whole group of eight, such as a final piece of 4 bytes.
    for (; i < n; ++i)
        any |= p[i];
    return any == 0;
}

// Whether each piece of bytes at from may have been written: false for a page the system shows
// neither mapped nor swapped out (/proc/self/pagemap), which in the engine's zeroed block still
// holds zeros. Reading such a page would map it and cost a scan; where the page table cannot be
// read, every piece may hold data.
std::vector<bool> piecesMaybeWritten(const uint8_t* from, size_t bytes)
{
    const size_t pieces = (bytes + kPiece - 1) / kPiece;
    std::vector<bool> maybe(pieces, true);
    // The check for zero bytes also protects the last page below, where address + bytes - 1 would
    // fall before the start.
    if (bytes == 0 || static_cast<size_t>(sysconf(_SC_PAGESIZE)) != kPiece) return maybe;
    const auto address = reinterpret_cast<uintptr_t>(from);
    // The voice data need not start on a page boundary, so a piece can straddle two pages. 4096
    // bytes starting 100 bytes into a page need two entries.
    const uintptr_t firstPage = address / kPiece, lastPage = (address + bytes - 1) / kPiece;
    std::vector<uint64_t> entries(lastPage - firstPage + 1);
    const auto want = static_cast<ssize_t>(entries.size() * sizeof(uint64_t));
    const int table = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (table < 0) return maybe;
    // The table holds one 64-bit entry per virtual page, so the page number times 8 is the file
    // offset. A short read counts as a failure, as the remaining entries would look like unmapped
    // pages and their data would not be copied.
    const bool read = pread(table, entries.data(), size_t(want), off_t(firstPage * sizeof(uint64_t))) == want;
    close(table);
    if (!read) return maybe;
    // Bit 63 marks a page present in memory, bit 62 one that is swapped out. Either may hold data.
    constexpr uint64_t kPresentOrSwapped = uint64_t(3) << 62;
    for (size_t i = 0; i < pieces; ++i)
    {
        const uintptr_t start = address + i * kPiece;
        // The last byte of the piece, inclusive, with the final piece cut to the real size;
        // otherwise the loop could read past the entries fetched.
        const uintptr_t end = address + std::min((i + 1) * kPiece, bytes) - 1;
        maybe[i] = false;
        for (uintptr_t page = start / kPiece; page <= end / kPiece; ++page)
            maybe[i] = maybe[i] || (entries[page - firstPage] & kPresentOrSwapped) != 0;
    }
    return maybe;
}

// The offsets of the pieces of bytes at from that are not all zero. Only these are copied into
// the replicas, which are zero already: pages of the engine's fresh block that hold nothing stay
// unmapped (a patch leaves most voices unused).
std::vector<size_t> piecesWithData(const uint8_t* from, size_t bytes)
{
    const std::vector<bool> maybe = piecesMaybeWritten(from, bytes);
    std::vector<size_t> pieces;
    // The flag is tested before the scan, so a page that was never touched is not read and stays
    // unmapped.
    for (size_t at = 0; at < bytes; at += kPiece)
        if (maybe[at / kPiece] && !isAllZero(from + at, std::min(kPiece, bytes - at))) pieces.push_back(at);
    return pieces;
}

} // namespace

// The copies land in the engine's shared block while it is assigned: still zero.
void HB_AudioObject::replicateVoiceData(int32_t count, int32_t strideBytes)
{
    // Stored even when nothing is copied, because getSlotVoiceData computes its addresses from
    // both fields.
    mReplicationCount = count;
    mReplicationStride = strideBytes;
    if (mVoiceData && count >= 2 && replicatesVoiceData())
    {
        const size_t bytes = static_cast<size_t>(mVoiceDataSize) * 4;
        // Cut to whole words exactly as in getSlotVoiceData; the two must agree, or lookups would
        // miss the copies.
        const ptrdiff_t stride = strideBytes & ~3;
        const std::vector<size_t> pieces = piecesWithData(mVoiceData, bytes);
        // Copy 0 is the original. With a count of 3 and a stride of 256, the pieces land 256 and
        // 512 bytes further on. The scan above is done once for all copies.
        for (int32_t copy = 1; copy < count; ++copy)
            for (size_t at : pieces)
                std::memcpy(mVoiceData + copy * stride + at, mVoiceData + at, std::min(kPiece, bytes - at));
    }
    if (HB_AudioObject* child = getFirstChildModule()) child->replicateVoiceData(count, strideBytes);
    if (HB_AudioObject* next = getNextSiblingModule()) next->replicateVoiceData(count, strideBytes);
    // Called once the subtree and the following siblings have their copies too, also when this
    // module itself copied nothing.
    voicesReplicated();
}

void HB_AudioObject::voicesReplicated()
{
}

void HB_AudioObject::setup(globalData*)
{
}

void HB_AudioObject::init()
{
}

void HB_AudioObject::initTree()
{
    // Children first, then the following siblings, then this module, so init may count on those
    // having been initialised. Among siblings the last one is initialised first.
    if (HB_AudioObject* child = getFirstChildModule()) child->initTree();
    if (HB_AudioObject* next = getNextSiblingModule()) next->initTree();
    init();
}

void* HB_AudioObject::getVoiceData(int32_t voice)
{
    if (!mVoiceData || mVoiceCount <= 0) return mVoiceData;
    // Evaluated from left to right in a wide type: with 32 words for 4 voices, voice 3 gives 3 x
    // 32 / 4 = 24 words, or 96 bytes. The voice is not checked against the count here;
    // getSlotVoiceData does check its slot.
    return mVoiceData + static_cast<ptrdiff_t>(voice) * mVoiceDataSize / mVoiceCount * 4;
}

void* HB_AudioObject::getSlotVoiceData(int32_t slot)
{
    const int32_t voices = getVoiceCount();
    if (voices <= 0 || slot < 0 || slot >= voices * getReplicationCount()) return nullptr;
    // With 4 voices and a stride of 256, slot 6 is voice 2 of replica 1: the voice's place in the
    // first copy plus 256 bytes.
    auto* base = static_cast<uint8_t*>(getVoiceData(slot % voices));
    if (!base) return nullptr;
    return base + static_cast<ptrdiff_t>(slot / voices) * (getReplicationStride() & ~3);
}

// ---------------------------------------------------------------------------------------------
// Shared memory

void* HB_AudioObject::allocateSharedMemory(int32_t size)
{
    // The pool only grows. A request that fits returns the present block with its contents, while
    // a larger one replaces it by a zeroed block without copying, so pointers taken earlier must
    // be fetched again. Modules sharing the record see the new block through it.
    if (!mSharedMemory)
    {
        mSharedMemory = static_cast<SharedMemoryRecord*>(
            HB_STD::trackedMalloc(sizeof(SharedMemoryRecord), 16, __FILE__, __LINE__));
        *mSharedMemory = SharedMemoryRecord{nullptr, 0, this, 1, 0};
    }
    if (size > mSharedMemory->size)
    {
        if (mSharedMemory->data) HB_STD::trackedFree(mSharedMemory->data, __FILE__, __LINE__);
        // A pool of a huge page or more is rounded up to whole huge pages: the kernel puts such a
        // mapping on a huge page's boundary, and a few faults then map it all. A large zeroed
        // block comes as untouched pages, mapped by mapSharedMemory once the module is to run.
        const size_t bytes = HB_PageMapping::roundUpToHugePages(static_cast<size_t>(size));
        mSharedMemory->data = HB_STD::trackedCalloc(bytes, 16, __FILE__, __LINE__);
        // Keeps the size asked for, not the rounded one; mapSharedMemory rounds it again to reach
        // the whole block.
        mSharedMemory->size = size;
        // The new block is unmapped whatever the old one was. This has to come before
        // mapSharedMemory, which returns at once while the mark is set.
        std::atomic_ref<int32_t>(mSharedMemory->mapped).store(0, std::memory_order_relaxed);
        if (mRunWanted.load(std::memory_order_relaxed)) mapSharedMemory();
    }
    return mSharedMemory->data;
}

void HB_AudioObject::prepareToRun()
{
    // Set first, since finishPreparation does nothing without it. When that call returns early on
    // a real-time thread, the flag remains for a later call.
    mRunWanted.store(true, std::memory_order_relaxed);
    finishPreparation();
}

void HB_AudioObject::finishPreparation()
{
    if (!mRunWanted.load(std::memory_order_relaxed) || HB_RealTime::onRealTimeThread()) return;
    if (mRunMemoryMapped.load(std::memory_order_relaxed)) return;
    mapRunMemory();
    // The release pairs with the acquire in isPreparedToRun: a render that sees true also sees
    // everything mapRunMemory wrote. Setting it earlier would let the render in before the memory
    // is mapped.
    mRunMemoryMapped.store(true, std::memory_order_release);
    preparedToRun();
}

void HB_AudioObject::mapRunMemory()
{
    mapSharedMemory();
}

void HB_AudioObject::mapSharedMemory() noexcept
{
    SharedMemoryRecord* record = mSharedMemory;
    if (!record || !record->data) return;
    std::atomic_ref<int32_t> mapped(record->mapped);
    // The mark belongs to the record, so of several modules sharing a pool only the first one maps
    // it.
    if (mapped.load(std::memory_order_relaxed) != 0) return;
    HB_PageMapping::mapNow(record->data, HB_PageMapping::roundUpToHugePages(static_cast<size_t>(record->size)));
    mapped.store(1, std::memory_order_release);
}

bool HB_AudioObject::isPreparedToRun() const noexcept
{
    if (!mRunMemoryMapped.load(std::memory_order_acquire)) return false;
    SharedMemoryRecord* record = mSharedMemory;
    // Asked in addition to the module's own flag, because a pool that grows after preparation is
    // unmapped again for a while. A module without a pool, or with one not yet sized, has nothing
    // to wait for.
    return !record || !record->data || std::atomic_ref<int32_t>(record->mapped).load(std::memory_order_acquire) != 0;
}

// Takes a share in the record: the pointer is kept and the count goes up, from 1 to 2 for the
// first module it is handed to. Null and the record already held change nothing. A module that has
// allocated a pool of its own refuses the record, so it must be handed over before that.
void HB_AudioObject::releaseSharedMemory(SharedMemoryRecord* record)
{
    if (!record || record == mSharedMemory) return;
    if (mSharedMemory)
    {
        HB_STD::debugPrint("Duplicate Shared Memory Pointer ERROR in %s", mFullName);
        return;
    }
    mSharedMemory = record;
    ++record->referenceCount;
}

void HB_AudioObject::dropSharedMemory()
{
    SharedMemoryRecord* record = mSharedMemory;
    mSharedMemory = nullptr;
    // The last holder frees the block and the record, whether or not it created them. The count is
    // a plain integer, so sharing and dropping must not run on different threads at once.
    if (!record || --record->referenceCount > 0) return;
    HB_STD::debugPrint("%s deletes sharedMemoryRec of size %d", mFullName, record->size);
    if (record->data) HB_STD::trackedFree(record->data, __FILE__, __LINE__);
    HB_STD::trackedFree(record, __FILE__, __LINE__);
}

// ---------------------------------------------------------------------------------------------
// Randomisation

void HB_AudioObject::randomizeParameters(float amountPercent)
{
    if (!mOwner) return;
    for (int32_t i = 0; i < mNumParameters; ++i)
    {
        // Values are stored under engine-wide indexes, so the pair of module ID and local index is
        // translated first; a parameter the engine does not list is skipped.
        const int32_t index = mOwner->findParameterIndex(mModuleID, i);
        if (index < 0) continue;
        const HB_parameter* info = mOwner->getParamInfo(index, false);
        if (!info || (info->flags & kNotRandomized) != 0) continue;
        const uint32_t type = info->type & 0xFF;
        if (type == k_float)
        {
            const float target = mOwner->getRandom(info->minValue, info->maxValue);
            const float current = mOwner->getParameterValue(index, false);
            // Moves the given percentage of the way to a random target: from 0.2 towards 0.8 at 50
            // percent gives 0.5. At 0 the value stays, at 100 it becomes the target.
            const float value = current + (target - current) * amountPercent * 0.01f;
            if (info->minValue == info->maxValue)
                HB_STD::debugPrint("ParamInfo %s -> %f (%f)", info->longName, value, info->maxValue);
            mOwner->setParameterValue(index, false, value);
        }
        else if (type == k_int)
        {
            // One draw decides among three outcomes. At an amount of 40, a draw of 30 picks a new
            // random value, 70 keeps the current one and 120 restores the default. The default can
            // come up even at amount 0; an amount above the draw overrides it.
            const float chance = mOwner->getRandom(0.f, 150.f);
            float value = chance > 100.f ? info->defaultValue : mOwner->getParameterValue(index, false);
            if (amountPercent > chance) value = std::round(mOwner->getRandom(info->minValue, info->maxValue));
            if (value > info->maxValue)
                HB_STD::debugPrint("int ParamInfo %s -> %f (%f)", info->longName, value, info->maxValue);
            mOwner->setParameterValue(index, false, value);
        }
        // Reached for other parameter types as well, whose values are left as they are.
        mOwner->callHostCallback(1, index);
    }
}

void HB_AudioObject::randomizeTree(float amountPercent)
{
    // Called on a node, this also randomises its following siblings, not just its subtree.
    if (HB_AudioObject* child = getFirstChildModule()) child->randomizeTree(amountPercent);
    if (HB_AudioObject* next = getNextSiblingModule()) next->randomizeTree(amountPercent);
    randomizeParameters(amountPercent);
}

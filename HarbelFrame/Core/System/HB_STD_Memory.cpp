#include "Core/System/HB_STD_Memory.h"

#include "Core/System/HB_MemoryRecord.h"
#include "Core/Log/HB_STD_Log.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include <sys/mman.h>

// Under the address sanitizer the leak checker scans only its own heap: a mapping of ours must be
// named to it, or every heap block a voice in the engine's block points to counts as leaked.
#if defined(__SANITIZE_ADDRESS__)
#define Q3_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define Q3_LEAK_CHECKED 1
#endif
#endif
#ifdef Q3_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace
{

constexpr const char* kProductName = "Quenta3";

// Directly in front of the user area.
struct BlockHeader
{
    uint64_t mappedBytes; // 0: from malloc; else the length of its own mapping
    void* rawStart;       // at block - 16, the size at block - 8, as before the mapping came
    uint64_t size;
};

// Zeroed blocks from this size on get a mapping of their own: fresh zero pages that the system
// maps when they are first touched. From malloc they would be cleared page by page at once
// (its heap reuses freed memory for large blocks too, once some have been freed).
constexpr size_t kMappedFrom = 64 * 1024;

void* mapZeroed(size_t bytes)
{
    void* raw = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
#ifdef Q3_LEAK_CHECKED
    __lsan_register_root_region(raw, bytes);
#endif
    return raw;
}

void releaseRaw(const BlockHeader& header)
{
    if (header.mappedBytes != 0)
    {
#ifdef Q3_LEAK_CHECKED
        __lsan_unregister_root_region(header.rawStart, header.mappedBytes);
#endif
        ::munmap(header.rawStart, header.mappedBytes);
    }
    else
        std::free(header.rawStart);
}

// A mapped block's header and tag are kept here, outside its pages: nothing touches a page of
// it before its user does (a voice that never plays leaves its lines unmapped), where a header
// in front of the user area would map the first page of every block at once.
struct MappedBlock
{
    BlockHeader header;
    char tag[48]; // "<file>-<line>", cut
};
constexpr size_t kPageBytes = 4096; // mappings start on a page: alignment up to this is free

// Everything the allocator shares between threads, behind one mutex. Never destroyed, so
// blocks freed during process exit (after the record has closed) still find it.
struct Allocator
{
    std::mutex mutex;
    int liveCount = 0;
    // every live user pointer, so a second free of a block is recognised even when the ring
    // (which only remembers the last 10000) has lost it
    std::unordered_set<const void*> live;
    std::unordered_map<const void*, MappedBlock> mapped; // by user pointer
};

Allocator& allocator()
{
    static Allocator* a = new Allocator;
    return *a;
}

const char* fileNameOf(const char* path)
{
    if (path == nullptr) return "";
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

bool isPowerOfTwo(size_t n)
{
    return n != 0 && (n & (n - 1)) == 0;
}

// Under the allocator's lock.
BlockHeader readHeader(const Allocator& a, const void* block)
{
    if (const auto found = a.mapped.find(block); found != a.mapped.end()) return found->second.header;
    BlockHeader header;
    std::memcpy(&header, static_cast<const char*>(block) - sizeof(BlockHeader), sizeof header);
    return header;
}

} // namespace

HB_MemoryRecord& HB_MemoryRecord::instance()
{
    // never destroyed: blocks freed after the report at exit still reach it
    static HB_MemoryRecord* record = new HB_MemoryRecord;
    return *record;
}

namespace
{

// Closes the record, with its report, when the process exits.
struct RecordCloser
{
    RecordCloser() { HB_MemoryRecord::instance(); }
    ~RecordCloser() { HB_MemoryRecord::instance().close(); }
} gRecordCloser;

} // namespace

void HB_MemoryRecord::open()
{
    std::fill(std::begin(mRing), std::end(mRing), nullptr);
    mRingIndex = 0;
    mAllocationCount = 0;
    mFreeCount = 0;
    mOpen = true;
}

void HB_MemoryRecord::close()
{
    std::unique_lock<std::mutex> lock(allocator().mutex);
    if (!mOpen) return;
    mOpen = false;
    const int allocations = mAllocationCount, frees = mFreeCount;
    lock.unlock();
    HB_STD::debugPrint("HB_MemoryRecord closing down with %d allocations vs %d freed", allocations, frees);
}

void HB_MemoryRecord::recordAllocation(void* block)
{
    ++mAllocationCount;
    int slot = mRingIndex;
    for (int tries = 0; tries < kRingSize; ++tries)
    {
        slot = (slot + 1) % kRingSize;
        if (mRing[slot] == nullptr)
        {
            mRing[slot] = block;
            mRingIndex = slot;
            return;
        }
    }
    mRingIndex = slot; // full: the block stays unrecorded
}

bool HB_MemoryRecord::recordFree(void* block)
{
    ++mFreeCount;
    for (int tries = 0; tries < kRingSize; ++tries)
    {
        if (mRing[mRingIndex] == block)
        {
            mRing[mRingIndex] = nullptr;
            return true;
        }
        mRingIndex = (mRingIndex + kRingSize - 1) % kRingSize;
    }
    return false;
}

int HB_MemoryRecord::liveCount()
{
    std::lock_guard<std::mutex> lock(allocator().mutex);
    return allocator().liveCount;
}

namespace HB_STD
{

namespace
{

// The tag "<file>-<line>", then the user area at the first aligned place after room for the header.
void* placeInHeap(char* raw, size_t rawSize, size_t size, size_t alignment, const char* name, const char* lineText)
{
    const size_t nameLength = std::strlen(name);
    const size_t lineLength = std::strlen(lineText);
    std::memcpy(raw, name, nameLength);
    raw[nameLength] = '-';
    std::memcpy(raw + nameLength + 1, lineText, lineLength + 1);
    const uintptr_t afterTag = reinterpret_cast<uintptr_t>(raw) + nameLength + lineLength + 2;
    const uintptr_t user = (afterTag + sizeof(BlockHeader) + alignment - 1) & ~(uintptr_t(alignment) - 1);
    HB_ASSERT_MSG(user + size <= reinterpret_cast<uintptr_t>(raw) + rawSize, "Out of Memory?");
    const BlockHeader header{0, raw, size};
    std::memcpy(reinterpret_cast<char*>(user) - sizeof header, &header, sizeof header);
    return reinterpret_cast<void*>(user);
}

void registerBlock(void* block, const MappedBlock* mapped)
{
    Allocator& a = allocator();
    std::lock_guard<std::mutex> lock(a.mutex);
    HB_MemoryRecord& record = HB_MemoryRecord::instance();
    ++a.liveCount;
    a.live.insert(block);
    if (mapped) a.mapped.emplace(block, *mapped);
    if (!record.isOpen()) record.open();
    record.recordAllocation(block);
}

void* trackedAllocate(size_t size, size_t alignment, const char* file, int line, bool zeroed)
{
    if (size == 0)
    {
        debugPrint("Allocating 0 bytes in %s - %d", file, line);
        return nullptr;
    }
    if (!isPowerOfTwo(alignment)) alignment = 16;

    const char* name = fileNameOf(file);
    char lineText[16];
    const int lineLength = sprintv(lineText, "%d", line);
    const size_t rawSize = std::strlen(name) + static_cast<size_t>(lineLength) + size + 2 * alignment + 28;
    HB_ASSERT_MSG(rawSize > size, "Out of Memory?");
    if (zeroed && rawSize >= kMappedFrom && alignment <= kPageBytes)
    {
        void* block = mapZeroed(size);
        HB_ASSERT_MSG(block != nullptr, "Out of Memory?");
        MappedBlock mapped{{size, block, size}, {}};
        std::snprintf(mapped.tag, sizeof(mapped.tag), "%s-%s", name, lineText);
        registerBlock(block, &mapped);
        return block;
    }
    char* raw = static_cast<char*>(zeroed ? std::calloc(rawSize, 1) : std::malloc(rawSize));
    HB_ASSERT_MSG(raw != nullptr, "Out of Memory?");
    void* block = placeInHeap(raw, rawSize, size, alignment, name, lineText);
    registerBlock(block, nullptr);
    return block;
}

} // namespace

void* trackedMalloc(size_t size, size_t alignment, const char* file, int line)
{
    return trackedAllocate(size, alignment, file, line, false);
}

void* trackedCalloc(size_t size, size_t alignment, const char* file, int line)
{
    return trackedAllocate(size, alignment, file, line, true);
}

void touchPages(void* block, size_t size) noexcept
{
    constexpr size_t kPage = 4096; // a larger page is touched several times, which costs nothing
    auto* bytes = static_cast<volatile unsigned char*>(block);
    // a write, not a read: a read maps the shared zero page and the first write faults again
    for (size_t at = 0; bytes && at < size; at += kPage) bytes[at] = bytes[at];
    if (bytes && size > 0) bytes[size - 1] = bytes[size - 1];
}

namespace
{

bool lateFreeIsReported(int before, int after)
{
    return before <= 5 || (before <= 100 && after % 10 == 0) || after % 100 == 0;
}

} // namespace

void trackedFree(void* block, const char* file, int line)
{
    if (block == nullptr)
    {
        debugPrint("freeing NULL in %s %d", file, line);
        return;
    }
    Allocator& a = allocator();
    std::unique_lock<std::mutex> lock(a.mutex);
    if (a.live.erase(block) == 0)
    {
        lock.unlock();
        debugPrint("ERROR: freeing a block that is not allocated in %s %d", file, line);
        return;
    }
    const int before = a.liveCount--;
    const int after = a.liveCount;
    const BlockHeader header = readHeader(a, block);
    char mappedTag[sizeof(MappedBlock::tag)] = {};
    if (const auto found = a.mapped.find(block); found != a.mapped.end())
    {
        std::memcpy(mappedTag, found->second.tag, sizeof(mappedTag));
        a.mapped.erase(found);
    }
    HB_MemoryRecord& record = HB_MemoryRecord::instance();
    if (record.isOpen())
    {
        const bool found = record.recordFree(block);
        lock.unlock();
        if (!found) debugPrint("free on non-existant memory block %s", file);
        releaseRaw(header);
        return;
    }
    lock.unlock();
    if (after == 0)
        debugPrint("0 allocations left, all memory purged by %s", kProductName);
    else if (lateFreeIsReported(before, after))
        debugPrint("%d late free %X - %s", after, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block)),
                   header.mappedBytes != 0 ? mappedTag : static_cast<const char*>(header.rawStart));
    releaseRaw(header);
}

size_t trackedSize(const void* block)
{
    if (block == nullptr) return 0;
    Allocator& a = allocator();
    std::lock_guard<std::mutex> lock(a.mutex);
    return static_cast<size_t>(readHeader(a, block).size);
}

} // namespace HB_STD

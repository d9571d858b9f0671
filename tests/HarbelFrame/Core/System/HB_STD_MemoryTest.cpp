/*
 * Blocks are taken with trackedMalloc or trackedCalloc and given back with trackedFree, while the
 * tests watch the block itself, the captured log text and the counters of HB_MemoryRecord. That
 * record is shared by the whole process, so most tests take a count first and compare against it
 * instead of expecting fixed totals. Small blocks are checked for their header and tag, large
 * zeroed ones for being untouched mappings. The last two tests fill the record's ring and close
 * the record, which is why they are kept in a suite of their own.
 */
#include "Core/System/HB_STD_Memory.h"
#include "Core/System/HB_MemoryRecord.h"
#include "SanitizerDetect.h"
#include "TestSupport.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <thread>
#include <vector>

#ifdef Q3_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

// A refused request returns null and logs the path in full, unlike the tag of a real block, which
// holds just the file name.
TEST(TrackedMemory, ZeroBytesIsRefused)
{
    LogCapture log;
    EXPECT_EQ(HB_STD::trackedMalloc(0, 16, "/src/Thing.cpp", 42), nullptr);
    EXPECT_EQ(log.text(), "Allocating 0 bytes in /src/Thing.cpp - 42\n");
}

TEST(TrackedMemory, AlignedBlockWithHeaderAndTag)
{
    for (size_t alignment : {8u, 16u, 64u, 4096u})
    {
        void* block = HB_STD::trackedMalloc(100, alignment, "/a/b/Widget.cpp", 77);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
        EXPECT_EQ(HB_STD::trackedSize(block), 100u);
        // The whole requested size is overwritten before the tag is read, so a payload that
        // overlapped the tag would show up in the comparison below.
        std::memset(block, 0xab, 100);
        // the tag sits at the start of the raw block that the header points to
        const char* raw = *reinterpret_cast<char* const*>(static_cast<char*>(block) - 16);
        EXPECT_STREQ(raw, "Widget.cpp-77");
        HB_STD::trackedFree(block, __FILE__, __LINE__);
    }
}

// A large zeroed block is a mapping whose record lives outside it: until its user writes, none
// of its pages is mapped (the engine makes hundreds of them for voices that may never play).
TEST(TrackedMemory, LargeZeroedBlockLeavesItsPagesUntouched)
{
    // 1 << 20 bytes are 256 pages of 4096 bytes, which gives the residency array below its 256
    // entries.
    constexpr size_t kBytes = 1 << 20;
    for (size_t alignment : {16u, 4096u})
    {
        auto* block = static_cast<uint8_t*>(HB_STD::trackedCalloc(kBytes, alignment, "/a/Lines.cpp", 12));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
        // mincore fills one byte per page and its lowest bit says whether the page is resident. It
        // fails for an address that is not on a page boundary, so the expected 0 also shows that a
        // block asked for with alignment 16 starts on a page.
        unsigned char resident[kBytes / 4096] = {};
        ASSERT_EQ(mincore(block, kBytes, resident), 0);
        for (unsigned char page : resident)
            ASSERT_EQ(page & 1, 0) << "a page was touched by the allocation";
        EXPECT_EQ(HB_STD::trackedSize(block), kBytes);
        // This first access has to come after the residency check, because it maps a page itself.
        // Writing the last byte also shows that the mapping covers the full size.
        block[kBytes - 1] = 7;
        EXPECT_EQ(block[0], 0);
        LogCapture log;
        HB_STD::trackedFree(block, __FILE__, __LINE__);
        HB_STD::trackedFree(block, "z.cpp", 4); // the mapping must not be released again
        EXPECT_TRUE(log.contains("ERROR: freeing a block that is not allocated in z.cpp 4"));
    }
}

TEST(TrackedMemory, FreeingNullOrTwiceIsLoggedNotReleased)
{
    LogCapture log;
    HB_STD::trackedFree(nullptr, "x.cpp", 3);
    EXPECT_EQ(log.text(), "freeing NULL in x.cpp 3\n");

    void* block = HB_STD::trackedMalloc(32, 16, __FILE__, __LINE__);
    // The count is taken while the block is still live, so one real free and one refused free must
    // leave it exactly one lower.
    const int live = HB_MemoryRecord::liveCount();
    HB_STD::trackedFree(block, __FILE__, __LINE__);
    // The log is emptied so that the text searched below can only come from the second free.
    log.clear();
    HB_STD::trackedFree(block, "y.cpp", 9); // the raw memory must not be released again
    EXPECT_TRUE(log.contains("ERROR: freeing a block that is not allocated in y.cpp 9"));
    EXPECT_EQ(HB_MemoryRecord::liveCount(), live - 1);
}

// Voices live in the engine's large zeroed block, a mapping of its own; what they own on the heap
// must stay reachable for the leak checker.
TEST(TrackedMemory, HeapBlocksHeldInAMappedBlockAreNotLeaks)
{
#ifndef Q3_LEAK_CHECKED
    GTEST_SKIP() << "needs the address sanitizer's leak checker";
#else
    constexpr size_t kBig = 1 << 20;
    auto* big = static_cast<std::vector<float>**>(HB_STD::trackedCalloc(kBig, 16, __FILE__, __LINE__));
    ASSERT_NE(big, nullptr);
    // The only pointer to the vector is stored halfway into the block, at byte 524288, so the
    // checker finds the vector only if it scans the mapping well past its start.
    big[kBig / sizeof(void*) / 2] = new std::vector<float>(8192, 1.f);
    // The recoverable check returns nonzero when it finds a leak and lets the process go on, so
    // the result can be tested here.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
    // The vector goes first, since its only pointer disappears with the block.
    delete big[kBig / sizeof(void*) / 2];
    HB_STD::trackedFree(big, __FILE__, __LINE__);
#endif
}

TEST(TrackedMemory, RecordCountsAllocationsAndFrees)
{
    // Allocating before the counters are read makes sure that a record is open. This block is
    // therefore already part of the count, and only the second one adds to it, while both frees
    // do.
    void* first = HB_STD::trackedMalloc(8, 16, __FILE__, __LINE__);
    HB_MemoryRecord& record = HB_MemoryRecord::instance();
    ASSERT_TRUE(record.isOpen());
    const int allocations = record.allocationCount();
    const int frees = record.freeCount();
    void* second = HB_STD::trackedMalloc(8, 16, __FILE__, __LINE__);
    HB_STD::trackedFree(second, __FILE__, __LINE__);
    HB_STD::trackedFree(first, __FILE__, __LINE__);
    EXPECT_EQ(record.allocationCount(), allocations + 1);
    EXPECT_EQ(record.freeCount(), frees + 2);
}

// Each of the 8 threads makes 2000 blocks of 16 to 79 bytes, frees 667 of them at once and the
// other 1333 at its end. The block lists are local to the threads, so they share nothing but the
// allocator and its record. The live count is compared after the joins, when no thread can still
// change it.
TEST(TrackedMemory, ManyThreadsAtOnce)
{
    const int liveBefore = HB_MemoryRecord::liveCount();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            []
            {
                std::vector<void*> blocks;
                for (int k = 0; k < 2000; ++k)
                {
                    blocks.push_back(HB_STD::trackedMalloc(16 + k % 64, 16, __FILE__, __LINE__));
                    if (k % 3 == 0)
                    {
                        HB_STD::trackedFree(blocks.back(), __FILE__, __LINE__);
                        blocks.pop_back();
                    }
                }
                for (void* b : blocks)
                    HB_STD::trackedFree(b, __FILE__, __LINE__);
            });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(HB_MemoryRecord::liveCount(), liveBefore);
}

// Ring and late-free reports change process-wide state: each runs in a process of its own
// under ctest, and closes the record only at its end.
TEST(TrackedMemoryRecord, FullRingReportsUnknownBlockAndStillReleasesIt)
{
    std::vector<void*> blocks;
    for (int k = 0; k < HB_MemoryRecord::kRingSize + 1; ++k)
        blocks.push_back(HB_STD::trackedMalloc(4, 16, __FILE__, __LINE__));
    LogCapture log;
    const int live = HB_MemoryRecord::liveCount();
    HB_STD::trackedFree(blocks.back(), "late.cpp", 1); // the one block the full ring could not hold
    EXPECT_EQ(log.text(), "free on non-existant memory block late.cpp\n");
    // The live count drops although the ring never knew the block, so it does not depend on
    // finding an entry there.
    EXPECT_EQ(HB_MemoryRecord::liveCount(), live - 1);
    // The block is already released, and leaving its pointer in the list would free it a second
    // time below.
    blocks.pop_back();
    for (void* b : blocks)
        HB_STD::trackedFree(b, __FILE__, __LINE__);
}

TEST(TrackedMemoryRecord, LateFreesAfterTheRecordClosed)
{
    // Blocks that are live before the test count too, so only the difference is allocated and the
    // late frees start from exactly 150.
    const int alreadyLive = HB_MemoryRecord::liveCount();
    std::vector<void*> blocks;
    for (int k = 0; k < 150 - alreadyLive; ++k)
        blocks.push_back(k % 2 ? HB_STD::trackedMalloc(4, 16, "Leak.cpp", 5)
                               : HB_STD::trackedCalloc(1 << 17, 16, "Leak.cpp", 5)); // mapped too
    ASSERT_EQ(HB_MemoryRecord::liveCount(), 150);

    LogCapture log;
    HB_MemoryRecord::instance().close();
    EXPECT_TRUE(log.contains("HB_MemoryRecord closing down with "));
    log.clear();
    for (void* b : blocks)
        HB_STD::trackedFree(b, __FILE__, __LINE__);

    std::vector<int> reported;
    for (const std::string& line : log.lines())
    {
        if (line.find(" late free ") != std::string::npos)
        {
            // A late-free line begins with the number of blocks still live, which stoi reads up to
            // the first character that is not a digit.
            reported.push_back(std::stoi(line));
            EXPECT_NE(line.find(" - Leak.cpp-5"), std::string::npos) << line;
        }
    }
    const int remaining = HB_MemoryRecord::liveCount();
    std::vector<int> expected;
    // Here n is the number left after a free. Reports come at every multiple of ten below 100, at
    // multiples of 100, and for each of the last few. With nothing left at the end, the list is
    // 100, 90, 80 and so on down to 10, then 4, 3, 2, 1. Zero is left out because it has its own
    // message.
    for (int n = 149; n >= remaining && n > 0; --n)
    {
        const int before = n + 1;
        if (before <= 5 || (before <= 100 && n % 10 == 0) || n % 100 == 0) expected.push_back(n);
    }
    EXPECT_EQ(reported, expected);
    if (remaining == 0)
    {
        EXPECT_TRUE(log.contains("0 allocations left, all memory purged by Quenta3"));
    }

    // an allocation after closing opens a fresh record
    void* fresh = HB_STD::trackedMalloc(4, 16, __FILE__, __LINE__);
    EXPECT_TRUE(HB_MemoryRecord::instance().isOpen());
    // A count of 1 shows that the fresh record starts from zero instead of carrying on from the
    // closed one.
    EXPECT_EQ(HB_MemoryRecord::instance().allocationCount(), 1);
    HB_STD::trackedFree(fresh, __FILE__, __LINE__);
}

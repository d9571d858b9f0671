#include "Model/HB_PageMapping.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

const size_t kMappingPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));

int64_t mappingThreadFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// A fresh anonymous mapping: its pages fault when first written, as the engine's block does.
struct FreshMappingPages
{
    explicit FreshMappingPages(size_t pages)
        : bytes(pages * kMappingPage),
          base(static_cast<uint8_t*>(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)))
    {
    }
    ~FreshMappingPages() { munmap(base, bytes); }
    size_t bytes;
    uint8_t* base;
};

} // namespace

// The block starts and ends inside pages it shares with other data: the whole pages are mapped,
// and neither the block's bytes nor its neighbours' change.
TEST(PageMapping, MappingKeepsEveryByteOfTheBlockAndItsPages)
{
    FreshMappingPages pages(6);
    ASSERT_NE(pages.base, MAP_FAILED);
    for (size_t i = 0; i < pages.bytes; ++i)
        pages.base[i] = static_cast<uint8_t>(i * 31 + 7);
    const std::vector<uint8_t> before(pages.base, pages.base + pages.bytes);
    HB_PageMapping::mapNow(pages.base + kMappingPage / 2 + 3, 4 * kMappingPage + 5);
    EXPECT_EQ(std::memcmp(before.data(), pages.base, pages.bytes), 0);
}

TEST(PageMapping, AMappedBlockTakesNoFaultWhenFirstWritten)
{
#ifdef Q3_SANITIZER_OWNS_MALLOC
    GTEST_SKIP() << "a sanitizer maps its shadow memory at an address's first access";
#endif
    constexpr size_t kPages = 64;
    FreshMappingPages mapped(kPages);
    FreshMappingPages unmapped(kPages);
    ASSERT_NE(mapped.base, MAP_FAILED);
    ASSERT_NE(unmapped.base, MAP_FAILED);
    HB_PageMapping::mapNow(mapped.base + 1, mapped.bytes - 1);
    const auto faultsWriting = [](uint8_t* base)
    {
        const int64_t before = mappingThreadFaults();
        for (size_t page = 0; page < kPages; ++page)
            base[page * kMappingPage] = 1;
        return mappingThreadFaults() - before;
    };
    EXPECT_EQ(faultsWriting(mapped.base), 0);
    EXPECT_GE(faultsWriting(unmapped.base), int64_t(kPages)); // the count does see first writes
}

namespace
{

int gMappedRecordsAlive = 0;

struct MappedRecord
{
    MappedRecord() noexcept { ++gMappedRecordsAlive; }
    ~MappedRecord() { --gMappedRecordsAlive; }
    float values[3000]{};
    int32_t marker = 42;
};

} // namespace

TEST(PageMapping, MappedArraysAreValueInitialisedAndDestroyedWhole)
{
    {
        const HB_PageMapping::MappedArray<float> floats = HB_PageMapping::makeMapped<float>(100000);
        EXPECT_TRUE(std::all_of(floats.get(), floats.get() + 100000, [](float v) { return v == 0.f; }));
        const HB_PageMapping::MappedArray<MappedRecord> records = HB_PageMapping::makeMapped<MappedRecord>(5);
        EXPECT_EQ(gMappedRecordsAlive, 5);
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ(records[i].marker, 42);
            EXPECT_EQ(records[i].values[2999], 0.f);
        }
    }
    EXPECT_EQ(gMappedRecordsAlive, 0);
}

// Huge pages are asked for only where whole ones lie inside the block: a stretch reaching past
// either end would map (and make resident) the neighbours' memory.
TEST(PageMapping, HugePagesAreAskedForOnlyWhereWholeOnesFitTheBlock)
{
    using HB_PageMapping::hugeStretchWithin;
    constexpr uintptr_t H = HB_PageMapping::kHugePageBytes;
    struct Case
    {
        uintptr_t begin, end, first, last; // first == last: none
    };
    const Case cases[] = {
        {4 * H, 5 * H, 4 * H, 5 * H},               // exactly one
        {4 * H + 1, 6 * H - 1, 5 * H, 5 * H},       // less than one whole after rounding in
        {4 * H - 4096, 6 * H + 4096, 4 * H, 6 * H}, // two, the ends left as small pages
        {4 * H + 4096, 5 * H + 8192, 0, 0},         // crosses a boundary, holds none
        {4 * H, 4 * H + H / 2, 0, 0},               // smaller than one
        {0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        const HB_PageMapping::HugeStretch s = hugeStretchWithin(c.begin, c.end);
        EXPECT_EQ(s.last - s.first, c.last - c.first) << c.begin << ".." << c.end;
        if (c.first != c.last)
        {
            EXPECT_EQ(s.first, c.first);
            EXPECT_GE(s.first, c.begin);
            EXPECT_LE(s.last, c.end);
        }
    }
    EXPECT_EQ(HB_PageMapping::roundUpToHugePages(H - 1), H - 1); // small pools stay as they are
    EXPECT_EQ(HB_PageMapping::roundUpToHugePages(H), H);
    EXPECT_EQ(HB_PageMapping::roundUpToHugePages(3276800), 2 * H);
}

// A pool rounded up to huge pages still reads as zeros and keeps the size it was asked for.
TEST(PageMapping, MappingAHugeStretchKeepsItsBytes)
{
    constexpr size_t kBytes = 3 * HB_PageMapping::kHugePageBytes;
    FreshMappingPages pages(kBytes / kMappingPage);
    ASSERT_NE(pages.base, MAP_FAILED);
    pages.base[12345] = 7;
    HB_PageMapping::mapNow(pages.base, kBytes);
    EXPECT_EQ(pages.base[12345], 7);
    EXPECT_EQ(std::count(pages.base, pages.base + kBytes, uint8_t(0)), std::ptrdiff_t(kBytes - 1));
}

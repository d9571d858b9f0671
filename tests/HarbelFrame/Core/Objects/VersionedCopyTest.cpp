#include "AllocationCounter.h"
#include "Core/Objects/HB_VersionedCopy.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <thread>
#include <utility>

namespace
{

// A record that tells whether it was copied whole: every word derives from one sequence number.
struct Stamped
{
    static constexpr int kWords = 1022;

    uint64_t sequence = 0;
    std::array<uint64_t, kWords> words{};
    uint64_t checksum = 0;

    static Stamped make(uint64_t sequence)
    {
        Stamped s;
        s.sequence = sequence;
        for (int i = 0; i < kWords; ++i)
            s.words[static_cast<size_t>(i)] = sequence * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(i);
        s.checksum = ~sequence;
        return s;
    }
    // The value written with this sequence, or the default value (sequence 0) untouched.
    bool isWhole() const
    {
        if (sequence == 0) return checksum == 0 && words == std::array<uint64_t, kWords>{};
        for (int i = 0; i < kWords; ++i)
            if (words[static_cast<size_t>(i)] != sequence * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(i))
                return false;
        return checksum == ~sequence;
    }
};

using Copy = HB_VersionedCopy<Stamped>;

TEST(VersionedCopy, FreshCopyHasSlotOneCurrentWithDefaultValues)
{
    Copy copy;
    EXPECT_EQ(copy.versionOf(0), 0);
    EXPECT_EQ(copy.versionOf(1), 1);
    EXPECT_EQ(copy.writeCounter(), 1);
    EXPECT_EQ(copy.currentSlot(), 1);
    Stamped out = Stamped::make(7);
    ASSERT_TRUE(copy.tryRead(out));
    EXPECT_EQ(out.sequence, 0u);
    EXPECT_EQ(out.checksum, 0u);
}

TEST(VersionedCopy, WritesAlternateSlotsWithRisingVersions)
{
    Copy copy;
    // {slot written, its version}: always the slot that was not current
    const std::pair<int, int32_t> expected[] = {{0, 2}, {1, 3}, {0, 4}, {1, 5}};
    uint64_t sequence = 100;
    for (const auto& [slot, version] : expected)
    {
        copy.write(Stamped::make(++sequence));
        EXPECT_EQ(copy.currentSlot(), slot);
        EXPECT_EQ(copy.versionOf(slot), version);
        EXPECT_EQ(copy.versionOf(1 - slot), version - 1);
        EXPECT_EQ(copy.writeCounter(), version);
        EXPECT_EQ(static_cast<const Stamped*>(copy.current())->sequence, sequence);
        Stamped out;
        ASSERT_TRUE(copy.tryRead(out));
        EXPECT_EQ(out.sequence, sequence);
        EXPECT_TRUE(out.isWhole());
    }
}

TEST(VersionedCopy, ReadAllocatesNothingAndCannotThrow)
{
    Copy copy;
    copy.write(Stamped::make(3));
    Stamped out;
    static_assert(noexcept(copy.tryRead(out)));
    AllocationCounter::start();
    const bool read = copy.tryRead(out);
    const int allocations = AllocationCounter::stop();
    EXPECT_TRUE(read);
    if (AllocationCounter::available())
    {
        EXPECT_EQ(allocations, 0);
    }
}

// One writer publishing as fast as it can, one reader copying meanwhile: every copy the reader
// accepts is a record that was written, never a mix of two; rejected copies are allowed (the
// reader gives up rather than wait) but the reader always comes back.
TEST(VersionedCopy, ConcurrentReaderNeverAcceptsATornRecord)
{
    constexpr uint64_t kWrites = 100000;
    Copy copy;
    std::atomic<bool> writing{true};
    std::thread writer(
        [&]
        {
            for (uint64_t s = 1; s <= kWrites; ++s)
                copy.write(Stamped::make(s));
            writing.store(false);
        });

    Stamped out;
    uint64_t accepted = 0;
    uint64_t torn = 0;
    uint64_t outOfRange = 0;
    while (writing.load())
    {
        if (!copy.tryRead(out)) continue;
        ++accepted;
        if (!out.isWhole()) ++torn;
        if (out.sequence > kWrites) ++outOfRange;
    }
    writer.join();

    EXPECT_EQ(torn, 0u);
    EXPECT_EQ(outOfRange, 0u);
    ASSERT_TRUE(copy.tryRead(out));
    EXPECT_EQ(out.sequence, kWrites);
    EXPECT_TRUE(out.isWhole());
    EXPECT_EQ(copy.writeCounter(), static_cast<int32_t>(kWrites + 1));
    RecordProperty("acceptedReads", static_cast<int>(accepted));
}

} // namespace

// The modulation graph's record byte by byte: an entry written through the struct lands where the
// graph view reads it, and an entry laid out by offsets reads back field by field.

#include "Core/Params/ModGraphRecord.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace
{

// Values go through memcpy because a byte offset gives no promise of alignment for T, and a cast
// pointer would break the aliasing rules.
template <class T> void graphPutAt(uint8_t* bytes, size_t at, T value)
{
    std::memcpy(bytes + at, &value, sizeof(T));
}

template <class T> T graphValueAt(const uint8_t* bytes, size_t at)
{
    T value;
    std::memcpy(&value, bytes + at, sizeof(T));
    return value;
}

} // namespace

TEST(ModGraphRecord, EntriesRoundTripThroughTheirOffsets)
{
    // Index 0 checks the start of the array, 1 the distance between entries, and 63 shows that no
    // error adds up over many entries.
    for (int k : {0, 1, 63})
    {
        // Entries start at byte 8 and are 56 bytes apart, so entry 1 starts at 64 and entry 63 at
        // 3536.
        const size_t base = 8 + static_cast<size_t>(k) * 56;
        ModGraphRecord written{};
        written.count = k + 1;
        ModGraphRecord::Entry& e = written.entries[k];
        std::strcpy(e.name, "LFO 1");
        e.nodeIndex = 40 + k;
        // Bit 33 lies in the upper half of the mask, so a field or a read of only 32 bits would
        // lose it.
        e.linkMask = (uint64_t{1} << 33) | 0x5;
        e.moduleId = 1000 + k;
        e.modSourceIndex = 7;
        const auto* b = reinterpret_cast<const uint8_t*>(&written);
        EXPECT_EQ(graphValueAt<int32_t>(b, 0), k + 1) << k;
        EXPECT_STREQ(reinterpret_cast<const char*>(b + base), "LFO 1") << k;
        EXPECT_EQ(graphValueAt<int32_t>(b, base + 32), 40 + k) << k;
        EXPECT_EQ(graphValueAt<uint64_t>(b, base + 40), (uint64_t{1} << 33) | 0x5) << k;
        EXPECT_EQ(graphValueAt<int32_t>(b, base + 48), 1000 + k) << k;
        EXPECT_EQ(graphValueAt<int32_t>(b, base + 52), 7) << k;

        std::array<uint8_t, sizeof(ModGraphRecord)> laid{};
        graphPutAt<int32_t>(laid.data(), 0, 2);
        // Four bytes take the terminator along with the three letters.
        std::memcpy(laid.data() + base, "Env", 4);
        graphPutAt<int32_t>(laid.data(), base + 32, 5);
        graphPutAt<uint64_t>(laid.data(), base + 40, 0xFFFFFFFF80000000ull);
        graphPutAt<int32_t>(laid.data(), base + 48, -3);
        graphPutAt<int32_t>(laid.data(), base + 52, 9);
        // The record stays uninitialised until the copy fills it; the byte array has exactly its
        // size, so no byte is left unset.
        ModGraphRecord read;
        std::memcpy(&read, laid.data(), sizeof(read));
        EXPECT_EQ(read.count, 2);
        EXPECT_STREQ(read.entries[k].name, "Env");
        EXPECT_EQ(read.entries[k].nodeIndex, 5);
        EXPECT_EQ(read.entries[k].linkMask, 0xFFFFFFFF80000000ull);
        EXPECT_EQ(read.entries[k].moduleId, -3);
        EXPECT_EQ(read.entries[k].modSourceIndex, 9);
    }
}

// The curve owner's module descriptor and the positions entry byte by byte: what the oscillator
// and the MSEG write through the struct lands where the curve editor and selector read it.

#include "Curves/UNO_ModuleDescriptor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace
{

// Copies the bytes out instead of casting the pointer, so the offset needs no alignment for T and
// no aliasing rule is broken. The caller keeps at + sizeof(T) inside the object.
template <class T> T descriptorValueAt(const uint8_t* bytes, int at)
{
    T value;
    std::memcpy(&value, bytes + at, sizeof(T));
    return value;
}

// Stops at the first zero or after 8 bytes, so a name that fills its field without a terminator is
// still read no further than the field.
std::string descriptorNameAt(const uint8_t* bytes, int at)
{
    return std::string(reinterpret_cast<const char*>(bytes + at),
                       strnlen(reinterpret_cast<const char*>(bytes + at), 8));
}

using NameField = char (&)[ModuleDescriptor::kNameSize];

struct NameCase
{
    int at;
    NameField (*field)(ModuleDescriptor&);
};

// Pairs a literal byte offset with the member expected there, so moving a member in the struct
// fails its row. Within a run the names are 8 bytes apart; the gaps from 44 to 68 and from 84 to
// 140 hold no name listed here.
const NameCase kNameCases[] = {
    {12, [](ModuleDescriptor& d) -> NameField { return d.listenModule; }},
    {20, [](ModuleDescriptor& d) -> NameField { return d.listenParameter; }},
    {28, [](ModuleDescriptor& d) -> NameField { return d.curveModule; }},
    {36, [](ModuleDescriptor& d) -> NameField { return d.curveParameterFormat; }},
    {68, [](ModuleDescriptor& d) -> NameField { return d.positionsParameter; }},
    {76, [](ModuleDescriptor& d) -> NameField { return d.preListenParameter; }},
    {140, [](ModuleDescriptor& d) -> NameField { return d.guideModule; }},
    {148, [](ModuleDescriptor& d) -> NameField { return d.guideParameter[0]; }},
    {156, [](ModuleDescriptor& d) -> NameField { return d.guideParameter[1]; }},
    {164, [](ModuleDescriptor& d) -> NameField { return d.guideParameter[2]; }},
};

} // namespace

TEST(ModuleDescriptor, DefaultsAreTheViewsOwnDescriptor)
{
    const ModuleDescriptor d;
    const auto* b = reinterpret_cast<const uint8_t*>(&d);
    EXPECT_EQ(descriptorValueAt<uint32_t>(b, 0), 0x553A4D64u);
    EXPECT_EQ(descriptorValueAt<int32_t>(b, 4), 1);
    EXPECT_EQ(descriptorValueAt<int32_t>(b, 8), 2);
    // Four ints at 172, 176, 180 and 184, so the struct has to reach at least byte 188.
    const std::array<int32_t, 4> tail{4, 32, 16, 0};
    for (size_t k = 0; k < tail.size(); ++k)
        EXPECT_EQ(descriptorValueAt<int32_t>(b, 172 + 4 * static_cast<int>(k)), tail[k]) << k;
    // Covers the whole span between head and tail. ASSERT ends the test at the first bad byte
    // instead of reporting up to 160 of them.
    for (int at = 12; at < 172; ++at)
        ASSERT_EQ(b[at], 0) << at;
}

TEST(ModuleDescriptor, EachNameRoundTripsThroughItsOffset)
{
    for (const NameCase& c : kNameCases)
    {
        ModuleDescriptor written;
        ModuleDescriptor::setName(c.field(written), "Guide3");
        EXPECT_EQ(descriptorNameAt(reinterpret_cast<const uint8_t*>(&written), c.at), "Guide3") << c.at;

        // The other direction: bytes placed by offset are read back through the member. The 7
        // copied bytes are six letters and their terminator.
        std::array<uint8_t, sizeof(ModuleDescriptor)> laid{};
        std::memcpy(laid.data() + c.at, "CrvPos", 7);
        ModuleDescriptor read;
        std::memcpy(&read, laid.data(), sizeof(read));
        EXPECT_STREQ(c.field(read), "CrvPos") << c.at;
    }
}

TEST(ModuleDescriptor, NamesAreCutToSevenCharactersAndZeroFilled)
{
    ModuleDescriptor d;
    // Filling with x first makes stale bytes visible: setName has to overwrite all 8, not just the
    // letters it copies.
    std::memset(d.curveModule, 'x', sizeof(d.curveModule));
    ModuleDescriptor::setName(d.curveModule, "Geometry1");
    // Nine letters come in, seven stay and the eighth byte is the terminator. The explicit length
    // of 8 takes the zeros into the comparison, where a C string comparison would stop at the
    // first.
    EXPECT_EQ(std::string(d.curveModule, 8), std::string("Geometr\0", 8));
    ModuleDescriptor::setName(d.curveModule, "O1");
    EXPECT_EQ(std::string(d.curveModule, 8), std::string("O1\0\0\0\0\0\0", 8));
    ModuleDescriptor::setName(d.curveModule, nullptr);
    EXPECT_EQ(std::string(d.curveModule, 8), std::string(8, '\0'));
}

TEST(ModuleDescriptor, GridAndKindRoundTrip)
{
    ModuleDescriptor d;
    d.gridXMin = 2;
    d.gridXMax = 8;
    d.gridXDefault = 4;
    d.curveKind = ModuleDescriptor::kKindEnvelope;
    d.curveCount = 8;
    std::array<uint8_t, sizeof(ModuleDescriptor)> bytes{};
    std::memcpy(bytes.data(), &d, sizeof(d));
    EXPECT_EQ(descriptorValueAt<int32_t>(bytes.data(), 8), 8);
    EXPECT_EQ(descriptorValueAt<int32_t>(bytes.data(), 172), 2);
    EXPECT_EQ(descriptorValueAt<int32_t>(bytes.data(), 176), 8);
    EXPECT_EQ(descriptorValueAt<int32_t>(bytes.data(), 180), 4);
    EXPECT_EQ(descriptorValueAt<int32_t>(bytes.data(), 184), 1);
}

// Two entries in a row also fix the stride: the second starts at byte 8, so there is no padding.
// Its flags read 3, both bits together, against 1 for the entry that is only used.
TEST(ModuleDescriptor, CurveEntryIsPositionThenFlags)
{
    const CurveEntry entries[2] = {{25.f, CurveEntry::kUsed},
                                   {100.f, CurveEntry::kUsed | CurveEntry::kSelected}};
    const auto* b = reinterpret_cast<const uint8_t*>(entries);
    EXPECT_EQ(descriptorValueAt<float>(b, 0), 25.f);
    EXPECT_EQ(descriptorValueAt<uint32_t>(b, 4), 1u);
    EXPECT_EQ(descriptorValueAt<float>(b, 8), 100.f);
    EXPECT_EQ(descriptorValueAt<uint32_t>(b, 12), 3u);
}

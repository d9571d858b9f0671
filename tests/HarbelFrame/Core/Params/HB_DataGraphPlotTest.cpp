// The plot record's head byte by byte: what a module writes through the struct lands where the
// data graph reads it, and a record laid out by offsets reads back field by field.

#include "Core/Params/HB_DataGraphPlot.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

namespace
{

// Copying the bytes out avoids the alignment and aliasing rules that a cast to T* would have to
// meet, so any offset can be read. The caller keeps at + sizeof(T) inside the buffer.
template <class T> T plotValueAt(const uint8_t* bytes, int at)
{
    T value;
    std::memcpy(&value, bytes + at, sizeof(T));
    return value;
}

template <class T> void plotPutAt(uint8_t* bytes, int at, T value)
{
    std::memcpy(bytes + at, &value, sizeof(T));
}

// One field of the head: its byte offset, a value and how the struct holds it.
struct PlotField
{
    const char* name;
    int at;
    // The four functions are used crosswise: what write stores through the struct is checked by
    // reads, and what lay stores by offset is checked by holds. A wrong offset therefore shows up
    // in both directions.
    std::function<void(HB_DataGraphPlot&)> write;
    std::function<bool(const HB_DataGraphPlot&)> holds;
    std::function<void(uint8_t*)> lay;         // the same value laid out by offset
    std::function<bool(const uint8_t*)> reads; // and read by offset
};

// T is deduced from the member and from the value, so both must have exactly the same type; that
// is why callers write int32_t{3} or 44100.f. The lambdas capture by value because they outlive
// this call.
template <class T> PlotField numberField(const char* name, int at, T HB_DataGraphPlot::*member, T value)
{
    return {name,
            at,
            [=](HB_DataGraphPlot& p) { p.*member = value; },
            [=](const HB_DataGraphPlot& p) { return p.*member == value; },
            [=](uint8_t* b) { plotPutAt(b, at, value); },
            [=](const uint8_t* b) { return plotValueAt<T>(b, at) == value; }};
}

template <class T, size_t N>
PlotField arrayField(const char* name, int at, T (HB_DataGraphPlot::*member)[N], size_t k, T value)
{
    // The given offset is that of element 0, and the element's own offset follows from its size:
    // curveSampleCount[3] lies at 176 + 3 * 8 = 200. The index k is not checked against N.
    const int where = at + static_cast<int>(k * sizeof(T));
    return {name,
            where,
            [=](HB_DataGraphPlot& p) { (p.*member)[k] = value; },
            [=](const HB_DataGraphPlot& p) { return (p.*member)[k] == value; },
            [=](uint8_t* b) { plotPutAt(b, where, value); },
            [=](const uint8_t* b) { return plotValueAt<T>(b, where) == value; }};
}

// The accessor is a plain function pointer, so only lambdas without captures can be passed. The
// text and its terminator must fit the field, since strcpy checks no length.
PlotField textField(const char* name, int at, char* (*field)(HB_DataGraphPlot&), const char* text)
{
    return {name,
            at,
            [=](HB_DataGraphPlot& p) { std::strcpy(field(p), text); },
            [=](const HB_DataGraphPlot& p)
            {
                // The accessor takes a mutable reference, so a const record has to be copied
                // before its text can be reached.
                HB_DataGraphPlot copy = p;
                return std::strcmp(field(copy), text) == 0;
            },
            [=](uint8_t* b) { std::strcpy(reinterpret_cast<char*>(b + at), text); },
            [=](const uint8_t* b) { return std::strcmp(reinterpret_cast<const char*>(b + at), text) == 0; }};
}

std::vector<PlotField> plotFields()
{
    using P = HB_DataGraphPlot;
    // The offsets are written out as numbers rather than taken from offsetof, so a moved member
    // fails the test. Checking the first and last array elements also fixes the element size:
    // curveName[3] at 112 is 16 + 3 * 32. The value 1 << 40 would be lost in a 32-bit counter.
    return {numberField("count", 0, &P::count, int32_t{3}),
            numberField("numSamples", 4, &P::numSamples, int32_t{2048}),
            numberField("sampleRate", 12, &P::sampleRate, 44100.f),
            textField(
                "curveName[0]", 16, [](P& p) { return p.curveName[0]; }, "Audio L"),
            textField(
                "curveName[3]", 112, [](P& p) { return p.curveName[3]; }, "not assigned"),
            arrayField("curveOffset[0]", 144, &P::curveOffset, 0, 0.75f),
            arrayField("curveOffset[3]", 144, &P::curveOffset, 3, -1.f),
            arrayField("curveScale[1]", 160, &P::curveScale, 1, 0.2125f),
            arrayField("curveSampleCount[0]", 176, &P::curveSampleCount, 0, uint64_t{120064}),
            arrayField("curveSampleCount[3]", 176, &P::curveSampleCount, 3, uint64_t{1} << 40),
            numberField("axisUpper", 208, &P::axisUpper, 0.125f),
            numberField("axisLower", 212, &P::axisLower, 0.5f),
            numberField("tickSize", 220, &P::tickSize, 256.f),
            textField(
                "plotTitle", 224, [](P& p) { return p.plotTitle; },
                "256 samples/tick - total 2048 samples / 42ms"),
            arrayField("curveKind[0]", 352, &P::curveKind, 0, int32_t{5}),
            arrayField("curveKind[3]", 352, &P::curveKind, 3, int32_t{2}),
            arrayField("curveStyle[2]", 368, &P::curveStyle, 2, int32_t{4})};
}

} // namespace

TEST(DataGraphPlot, EachFieldRoundTripsThroughItsOffset)
{
    for (const PlotField& f : plotFields())
    {
        HB_DataGraphPlot written{};
        f.write(written);
        EXPECT_TRUE(f.reads(reinterpret_cast<const uint8_t*>(&written))) << f.name << " at " << f.at;

        std::array<uint8_t, HB_DataGraphPlot::kHeadSize> laid{};
        f.lay(laid.data());
        HB_DataGraphPlot read;
        // Every byte of read is overwritten here, so the result depends only on what was laid out
        // by offset.
        std::memcpy(&read, laid.data(), sizeof(read));
        EXPECT_TRUE(f.holds(read)) << f.name << " at " << f.at;
    }
}

TEST(DataGraphPlot, ClearedHeadIsWhatEveryWriterAllocates)
{
    const HB_DataGraphPlot head = HB_DataGraphPlot::cleared(2, 2048);
    const auto* b = reinterpret_cast<const uint8_t*>(&head);
    EXPECT_EQ(plotValueAt<int32_t>(b, 0), 2);
    EXPECT_EQ(plotValueAt<int32_t>(b, 4), 2048);
    EXPECT_EQ(plotValueAt<float>(b, 12), 44100.f);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(plotValueAt<float>(b, 144 + 4 * k), -1.f) << k;
        EXPECT_EQ(plotValueAt<float>(b, 160 + 4 * k), 1.f) << k;
    }
    // Each offset is sampled as one 32-bit word, not as a whole field; 380 is the last curveStyle
    // entry, 368 + 3 * 4.
    for (int at : {8, 16, 176, 208, 216, 224, 352, 368, 380})
        EXPECT_EQ(plotValueAt<uint32_t>(b, at), 0u) << at;
}

TEST(DataGraphPlot, SamplesFollowTheHead)
{
    HB_DataGraphPlotRecord<2, 16> record{};
    record.data[1][3] = 0.25f;
    const auto* b = reinterpret_cast<const uint8_t*>(&record);
    // Samples are stored curve after curve, so data[1][3] is float 16 + 3 = 19, 76 bytes past the
    // head. The size check adds 8 bytes after the 128 bytes of samples.
    EXPECT_EQ(plotValueAt<float>(b, HB_DataGraphPlot::kHeadSize + (16 + 3) * 4), 0.25f);
    EXPECT_EQ(sizeof(record), size_t{HB_DataGraphPlot::kHeadSize + 2 * 16 * 4 + 8});
}

#include "DSP/HB_SampleDelay.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

namespace
{

// Index of the first non-zero sample, or -1.
int firstNonZero(const std::vector<float>& samples)
{
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != 0.f) return static_cast<int>(i);
    return -1;
}

struct DelayCase
{
    int64_t length;
    int expectedDelay;
};

class SampleDelayLength : public ::testing::TestWithParam<DelayCase>
{
};

// The impulse comes out exactly the set number of samples later: the delay equals the length.
TEST_P(SampleDelayLength, ImpulseIsDelayedByTheLength)
{
    const DelayCase c = GetParam();
    HB_SampleDelay delay(HB_SampleDelay::kBypassSize);
    delay.set(c.length);
    std::vector<float> block(5000, 0.f);
    block[0] = 1.f;
    delay.process(block.data(), block.data(), static_cast<int32_t>(block.size()));
    EXPECT_EQ(firstNonZero(block), c.expectedDelay);
    EXPECT_EQ(delay.getLength(), c.expectedDelay);
}

INSTANTIATE_TEST_SUITE_P(SampleDelay, SampleDelayLength,
                         ::testing::Values(DelayCase{0, 0}, DelayCase{1, 1}, DelayCase{16, 16},
                                           DelayCase{4095, 4095}, DelayCase{4096, 4095},
                                           DelayCase{int64_t{1} << 40, 4095}, DelayCase{-5, 0}),
                         [](const auto& info)
                         {
                             const int64_t length = info.param.length;
                             return (length < 0 ? "Minus" + std::to_string(-length)
                                                : "Length" + std::to_string(length));
                         });

TEST(SampleDelay, LengthBeyondTheRingAlerts)
{
    LogCapture log;
    HB_SampleDelay delay(HB_SampleDelay::kBypassSize);
    delay.set(4095);
    EXPECT_FALSE(log.contains("ALERT!"));
    delay.set(5000);
    EXPECT_TRUE(log.contains("ALERT! sampleDelay::set(): inLen (5000) >= mask (4095)"));
}

// Fed samples and processed samples share one ring, so bypass continues where feeding stopped.
TEST(SampleDelay, ProcessContinuesFromWrittenSamples)
{
    HB_SampleDelay delay(HB_SampleDelay::kBypassSize);
    delay.set(4);
    const float fed[3] = {1.f, 2.f, 3.f};
    delay.write(fed, 3);
    std::vector<float> block(4, 9.f);
    delay.process(block.data(), block.data(), 4);
    EXPECT_EQ(block, (std::vector<float>{0.f, 1.f, 2.f, 3.f}));
}

TEST(SampleDelay, StartsSilentAndIgnoresEmptyBlocks)
{
    HB_SampleDelay delay(HB_SampleDelay::kBypassSize);
    std::vector<float> block(8, 0.5f);
    delay.process(block.data(), block.data(), 0);
    delay.write(block.data(), -3);
    EXPECT_EQ(block, std::vector<float>(8, 0.5f));
    delay.process(block.data(), block.data(), 8);
    EXPECT_EQ(block, std::vector<float>(8, 0.f)); // default length 4095: only the zeroed ring
}

// ---------------------------------------------------------------------------------------------
// Per-sample use by the effects

TEST(SampleDelay, OwningLineOfSize4096AcceptsLength4095AndClampsLonger)
{
    LogCapture log;
    HB_SampleDelay line(4096);
    EXPECT_EQ(line.getSize(), 4096);
    EXPECT_EQ(line.getMask(), 4095);
    EXPECT_EQ(line.getLength(), 4095);
    line.set(4095);
    EXPECT_FALSE(log.contains("ALERT!"));
    line.set(4096);
    EXPECT_EQ(line.getLength(), 4095);
    EXPECT_TRUE(log.contains("ALERT! sampleDelay::set(): inLen (4096) >= mask (4095)"));
}

TEST(SampleDelay, ReadThenWriteDelaysByLengthPlusOne)
{
    for (int32_t length : {0, 1, 7})
    {
        HB_SampleDelay line(16);
        line.set(length);
        int32_t firstOut = -1;
        for (int32_t i = 0; i < 12; ++i)
            if (line.process(i == 0 ? 1.f : 0.f) != 0.f && firstOut < 0) firstOut = i;
        EXPECT_EQ(firstOut, length + 1) << length;
    }
}

TEST(SampleDelay, WriteThenReadLinearIsAnExactFractionalDelay)
{
    HB_SampleDelay line(64);
    const float x[] = {3.f, 5.f, 11.f, 17.f, 29.f};
    for (float v : x)
        line.write(v);
    EXPECT_EQ(line.readLinear(0.f), 29.f);
    // 0.75 x[n-2] + 0.25 x[n-3]
    EXPECT_FLOAT_EQ(line.readLinear(2.25f), 0.75f * 11.f + 0.25f * 5.f);
    EXPECT_EQ(line.read(4), 3.f);
}

TEST(SampleDelay, BadDistancesReadInsideTheRing)
{
    HB_SampleDelay line(8);
    for (int i = 1; i <= 8; ++i)
        line.write(float(i));
    EXPECT_EQ(line.readLinear(std::nanf("")), 8.f);
    EXPECT_EQ(line.readLinear(-3.5f), 8.f);
    EXPECT_TRUE(std::isfinite(line.readLinear(INFINITY)));
    EXPECT_TRUE(std::isfinite(line.readLinear(1e30f)));
}

TEST(SampleDelay, ClearSilencesWhateverTheWritePosition)
{
    HB_SampleDelay line(32);
    line.set(5);
    for (int i = 0; i < 45; ++i)
        line.write(1.f + float(i));
    line.clear();
    EXPECT_EQ(line.getWritePosition(), 5);
    for (int32_t n = 0; n < 32; ++n)
        EXPECT_EQ(line.read(n), 0.f);
}

// clear() leaves a ring alone while it is known to hold zeros: every way a ring can come to hold
// samples must still be cleared
TEST(SampleDelay, ClearSilencesAfterEveryWayOfFilling)
{
    struct FillCase
    {
        const char* name;
        void (*fill)(HB_SampleDelay& line);
    };
    const FillCase cases[] = {
        {"write", [](HB_SampleDelay& line) { line.write(3.f); }},
        {"writeCounting", [](HB_SampleDelay& line) { line.writeCounting(3.f); }},
        {"process", [](HB_SampleDelay& line) { line.process(3.f); }},
        {"clear, then write", [](HB_SampleDelay& line) { line.clear(), line.write(3.f); }},
    };
    for (const FillCase& c : cases)
    {
        HB_SampleDelay line(64);
        line.clear(); // a fresh ring: nothing to zero
        c.fill(line);
        line.clear();
        for (int32_t n = 0; n < 64; ++n)
            ASSERT_EQ(line.read(n), 0.f) << c.name << ", distance " << n;
    }
    // memory a line is placed on may hold anything
    std::vector<float> pool(64, 7.f);
    HB_SampleDelay placed;
    placed.setup(pool.data(), 64, 40);
    placed.clear();
    EXPECT_EQ(firstNonZero(pool), -1);
}

// The run form: runs of 1, 3 and 7 up to the nearest ring end, reading at the length and writing
// through the pointers, must give process's samples, ring and position; a run into a cleared ring
// marks it written, an empty run does not.
TEST(SampleDelay, RunsGiveWhatProcessGives)
{
    for (const int32_t length : {0, 5, 15})
    {
        HB_SampleDelay each(16), runs(16);
        each.set(length);
        runs.set(length);
        int32_t sample = 0;
        for (int32_t block = 0; block < 40; ++block)
        {
            const int32_t n = (block % 3 == 0) ? 1 : (block % 3 == 1 ? 3 : 7);
            for (int32_t done = 0; done < n;)
            {
                const int32_t index = runs.readIndex(runs.getLength());
                const int32_t m = std::min({n - done, runs.span(runs.writeIndex()), runs.span(index)});
                for (int32_t j = 0; j < m; ++j, ++sample)
                {
                    const float x = 1.f + float(sample);
                    const float y = runs.data()[index + j];
                    runs.data()[runs.writeIndex() + j] = x;
                    ASSERT_EQ(y, each.process(x)) << "length " << length << ", sample " << sample;
                }
                runs.wrote(m);
                done += m;
            }
            ASSERT_EQ(runs.getWritePosition(), each.getWritePosition()) << "length " << length;
            for (int32_t d = 0; d < 16; ++d)
                ASSERT_EQ(runs.read(d), each.read(d)) << "length " << length << ", distance " << d;
        }
    }
    HB_SampleDelay line(16);
    line.clear();
    line.wrote(0);
    EXPECT_TRUE(line.isZeroed());
    line.data()[line.writeIndex()] = 2.f;
    line.wrote(1);
    EXPECT_FALSE(line.isZeroed());
    line.clear();
    EXPECT_EQ(line.read(0), 0.f);
}

// processInPlace gives process's samples, ring and position across the ring's end, for lengths
// from 0 to the ring's size (a placed line's length may be its size: it reads the latest write)
// and blocks of 0 to 23 samples: blocks that reach the samples they write (longer than the length
// + 1) and blocks that do not, the latter up to exactly the length + 1.
TEST(SampleDelay, ProcessInPlaceGivesWhatProcessGives)
{
    for (const int32_t length : {0, 1, 9, 15, 16})
    {
        // lengths up to the mask on rings of 16 of their own, the size itself on a placed one
        std::vector<float> pools[2] = {std::vector<float>(16, 0.f), std::vector<float>(16, 0.f)};
        HB_SampleDelay owned[2] = {HB_SampleDelay(16), HB_SampleDelay(16)}, placed[2];
        const bool onPool = length == 16;
        HB_SampleDelay& each = onPool ? placed[0] : owned[0];
        HB_SampleDelay& block = onPool ? placed[1] : owned[1];
        for (int32_t k = 0; k < 2; ++k)
            if (onPool)
                placed[k].setup(pools[k].data(), 16, length);
            else
                owned[k].set(length);
        ASSERT_EQ(block.getSize(), 16);
        int32_t sample = 0;
        for (const int32_t n : {5, 0, 23, 1, 16, 10, 11, 2})
        {
            float x[23];
            for (int32_t i = 0; i < n; ++i)
                x[i] = 1.f + float(sample + i);
            block.processInPlace(x, n);
            for (int32_t i = 0; i < n; ++i, ++sample)
                ASSERT_EQ(x[i], each.process(1.f + float(sample))) << "length " << length << ", sample " << sample;
            ASSERT_EQ(block.getWritePosition(), each.getWritePosition()) << "length " << length;
            for (int32_t d = 0; d < 16; ++d)
                ASSERT_EQ(block.read(d), each.read(d)) << "length " << length << ", distance " << d;
        }
        EXPECT_FALSE(block.isZeroed());
    }
}

TEST(SampleDelay, SetupPlacesOnAPoolOrFallsBackToOneSample)
{
    std::vector<float> pool(1024, 0.f);
    {
        LogCapture log;
        HB_SampleDelay line;
        line.setup(pool.data(), 1024, 1000);
        EXPECT_EQ(line.getSize(), 1024);
        EXPECT_EQ(line.getLength(), 1000);
        EXPECT_FALSE(line.ownsBuffer());
        EXPECT_FALSE(log.contains("exceeds"));
    }
    LogCapture log;
    HB_SampleDelay line;
    line.setup(pool.data(), 1023, 1000);
    EXPECT_TRUE(log.contains("HB_SampleDelay::setup - Delay with 1000 length exceeds buffer size"));
    EXPECT_EQ(line.getSize(), 1);
    EXPECT_EQ(line.getLength(), 1);
    // size 1: no delay written before read, one sample read before written
    line.write(4.f);
    EXPECT_EQ(line.read(0), 4.f);
    EXPECT_EQ(line.process(6.f), 4.f);
}

TEST(SampleDelay, WriteCountingMarksTheRingWrittenOnceFilled)
{
    std::vector<float> pool(8, 1.f);
    HB_SampleDelay line;
    line.setup(pool.data(), 8, 8);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_FALSE(line.isWritten(i));
    for (int32_t i = 0; i < 7; ++i)
        line.writeCounting(0.5f);
    EXPECT_TRUE(line.isWritten(6));
    EXPECT_FALSE(line.isWritten(7));
    line.writeCounting(0.5f);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_TRUE(line.isWritten(i));
}

TEST(SampleDelay, AnUnplacedLineIsSafeToUse)
{
    HB_SampleDelay line;
    line.set(100); // clamped to its one sample
    line.write(2.f);
    EXPECT_EQ(line.readLinear(3.7f), 2.f);
    line.clear();
    EXPECT_EQ(line.process(1.f), 0.f);
}

struct PairSample
{
    float a, b;
    PairSample operator+(const PairSample& o) const { return {a + o.a, b + o.b}; }
    PairSample operator-(const PairSample& o) const { return {a - o.a, b - o.b}; }
    PairSample operator*(float f) const { return {a * f, b * f}; }
};

TEST(SampleDelay, ElementsOtherThanFloatInterpolateLaneByLane)
{
    HB_SampleDelayT<PairSample> line(16);
    line.write({1.f, 10.f});
    line.write({3.f, 30.f});
    const PairSample y = line.readLinear(0.5f);
    EXPECT_FLOAT_EQ(y.a, 2.f);
    EXPECT_FLOAT_EQ(y.b, 20.f);
}

} // namespace

// Zeros written as a span: the ring, the write position and the zeroed mark as single writes of
// 0 leave them, from every position, with and without a pass over the ring's end, and beyond the
// whole ring.
TEST(SampleDelay, WriteZerosGivesWhatWritesOfZeroGive)
{
    for (const int32_t start : {0, 5, 15})
        for (const int32_t n : {0, 1, 10, 11, 16, 37})
        {
            HB_SampleDelay each(16), span(16);
            for (int32_t i = 0; i < 16 + start; ++i)
            {
                each.write(1.f + float(i));
                span.write(1.f + float(i));
            }
            for (int32_t i = 0; i < n; ++i)
                each.write(0.f);
            span.writeZeros(n);
            ASSERT_EQ(span.getWritePosition(), each.getWritePosition()) << "start " << start << ", n " << n;
            for (int32_t d = 0; d < 16; ++d)
                ASSERT_EQ(std::bit_cast<uint32_t>(span.read(d)), std::bit_cast<uint32_t>(each.read(d)))
                    << "start " << start << ", n " << n << ", distance " << d;
        }
    HB_SampleDelay line(16);
    line.clear();
    line.writeZeros(0);
    EXPECT_TRUE(line.isZeroed());
    line.writeZeros(3);
    EXPECT_FALSE(line.isZeroed()); // as write leaves it: the next clear zeroes the ring
}

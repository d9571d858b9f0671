/*
 * Writes small float WAV files into a temporary folder and reads them back as raw bytes, so the
 * header is checked field by field without relying on any WAV reader. The little-endian helpers
 * decode fields at fixed offsets, and sample data begins right after the 58-byte header. The tests
 * cover the header of an empty file, sample order and clamping, sizes after repeated writes, and
 * calls that must fail while leaving the existing file as it was.
 */
#include "DSP/HB_WaveFileWriter.h"
#include "TestSupport.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace
{

// A file that can't be opened yields an empty vector, so the size checks in the tests report it.
std::vector<unsigned char> readWavBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t u32(const std::vector<unsigned char>& b, size_t at)
{
    // The bytes promote to int, and shifting one of 0x80 or more by 24 would not fit there, so the
    // top byte is widened first. Bytes 80 BB 00 00 give 0xBB80 = 48000.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

uint16_t u16(const std::vector<unsigned char>& b, size_t at)
{
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

float f32(const std::vector<unsigned char>& b, size_t at)
{
    float v;
    // Samples start at offset 58, which isn't a multiple of 4, so the bytes are copied out instead
    // of being read through a float pointer. This takes the host to be little-endian, like the
    // file.
    std::memcpy(&v, &b[at], 4);
    return v;
}

// Each test gets its own fixture object and with it its own folder member, so fixed file names can
// be reused between tests.
class DspWaveFileWriter : public ::testing::Test
{
  protected:
    std::string path(const char* name) const { return folder.path() + "/" + name; }
    TempFolder folder;
};

constexpr size_t kWavHeader = 58; // the header before the first sample

// Float data is not PCM: the 18-byte format chunk (cbSize 0) and a fact chunk come before the data.
TEST_F(DspWaveFileWriter, NoFramesIsAValid58ByteFile)
{
    {
        // The inner scope destroys the writer before the file is read back.
        HB_WaveFileWriter writer;
        EXPECT_TRUE(writer.open(path("empty.wav"), 48000, 2));
    }
    const std::vector<unsigned char> b = readWavBytes(path("empty.wav"));
    ASSERT_EQ(b.size(), kWavHeader);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    // The RIFF size leaves out its own 8-byte chunk head: 58 - 8 = 50 for a file without samples.
    EXPECT_EQ(u32(b, 4), kWavHeader - 8);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u32(b, 16), 18u);
    // Format tag 3 is IEEE float. The fields after it follow from 2 channels of 4 bytes: 8 bytes
    // per frame and 48000 * 8 = 384000 bytes per second.
    EXPECT_EQ(u16(b, 20), 3u);
    EXPECT_EQ(u16(b, 22), 2u);
    EXPECT_EQ(u32(b, 24), 48000u);
    EXPECT_EQ(u32(b, 28), 48000u * 2 * 4);
    EXPECT_EQ(u16(b, 32), 8u);
    EXPECT_EQ(u16(b, 34), 32u);
    EXPECT_EQ(u16(b, 36), 0u); // cbSize
    EXPECT_EQ(std::string(b.begin() + 38, b.begin() + 42), "fact");
    EXPECT_EQ(u32(b, 42), 4u);
    EXPECT_EQ(u32(b, 46), 0u); // sample frames per channel
    EXPECT_EQ(std::string(b.begin() + 50, b.begin() + 54), "data");
    EXPECT_EQ(u32(b, 54), 0u);
}

TEST_F(DspWaveFileWriter, FramesAreInterleavedClampedAndCounted)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    float left[] = {0.5f, 10.0f, -10.0f, nan};
    float right[] = {-0.25f, 8.0f, -7.5f, 1.0f};
    float* channels[] = {left, right};
    HB_WaveFileWriter writer;
    ASSERT_TRUE(writer.open(path("tone.wav"), 44100, 2));
    // Writes three of the four frames and holds back the one with the NaN for the second call.
    // Three frames of 2 channels and 4 bytes are 24 bytes.
    ASSERT_TRUE(writer.write(channels, 3));
    std::vector<unsigned char> b = readWavBytes(path("tone.wav")); // valid before the writer closes
    ASSERT_EQ(b.size(), kWavHeader + 24u);
    EXPECT_EQ(u32(b, 4), kWavHeader - 8 + 24u);
    EXPECT_EQ(u32(b, 46), 3u); // frames, not samples
    EXPECT_EQ(u32(b, 54), 24u);
    // Left and right alternate, and values are limited to +-8: 10 becomes 8 and -10 becomes -8,
    // while -7.5 passes unchanged.
    const float expected[] = {0.5f, -0.25f, 8.0f, 8.0f, -8.0f, -7.5f};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(f32(b, kWavHeader + 4 * static_cast<size_t>(i)), expected[i]) << "sample " << i;

    // The writer reads from the start of each array it is handed, so the caller moves the pointers
    // past the three frames already written.
    float* rest[] = {left + 3, right + 3};
    ASSERT_TRUE(writer.write(rest, 1)); // appends after what is there
    b = readWavBytes(path("tone.wav"));
    ASSERT_EQ(b.size(), kWavHeader + 32u);
    EXPECT_EQ(u32(b, 4), kWavHeader - 8 + 32u);
    EXPECT_EQ(u32(b, 46), 4u);
    EXPECT_EQ(u32(b, 54), 32u);
    EXPECT_EQ(f32(b, kWavHeader + 24), 0.0f); // NaN is written as silence
    EXPECT_EQ(f32(b, kWavHeader + 28), 1.0f);
}

TEST_F(DspWaveFileWriter, LargeWritesCrossTheInternalChunks)
{
    std::vector<float> mono(5000);
    // All values lie in 0 to 1, so clamping can't alter them and the comparison can be exact. A
    // frame lost or repeated at a chunk border would shift everything after it.
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = static_cast<float>(i) / 5000.0f;
    float* channels[] = {mono.data()};
    {
        HB_WaveFileWriter writer;
        ASSERT_TRUE(writer.open(path("mono.wav"), 22050, 1));
        ASSERT_TRUE(writer.write(channels, 5000));
    }
    const std::vector<unsigned char> b = readWavBytes(path("mono.wav"));
    ASSERT_EQ(b.size(), kWavHeader + 20000u);
    EXPECT_EQ(u16(b, 22), 1u);
    EXPECT_EQ(u32(b, 46), 5000u);
    EXPECT_EQ(u32(b, 54), 20000u);
    for (size_t i = 0; i < mono.size(); ++i)
        ASSERT_EQ(f32(b, kWavHeader + 4 * i), mono[i]) << "sample " << i;
}

// A refused second open also ends the first file: later writes and header updates return false,
// the first file keeps its bare header, and the second path is never created.
TEST_F(DspWaveFileWriter, ASecondOpenFailsAndStopsAllWriting)
{
    float samples[] = {1.0f, 2.0f};
    float* channels[] = {samples, samples};
    HB_WaveFileWriter writer;
    ASSERT_TRUE(writer.open(path("first.wav"), 44100, 2));
    EXPECT_FALSE(writer.open(path("second.wav"), 44100, 2));
    EXPECT_FALSE(writer.write(channels, 2));
    EXPECT_FALSE(writer.updateHeader());
    EXPECT_EQ(readWavBytes(path("first.wav")).size(), kWavHeader);
    EXPECT_FALSE(std::ifstream(path("second.wav")).good());
}

TEST_F(DspWaveFileWriter, BadArgumentsFailCleanly)
{
    float samples[] = {1.0f};
    float* missing[] = {samples, nullptr};
    struct Case
    {
        const char* name;
        int sampleRate;
        int channels;
        float** data;
        long frames;
        bool opens;
    };
    // 16384 channels of 4 bytes make 65536 bytes per frame, one more than the header's 16-bit
    // frame size can hold. The first three cases fail in open, the others in write.
    const Case cases[] = {
        {"no channels", 44100, 0, nullptr, 0, false},
        {"too many channels", 44100, 16384, nullptr, 0, false},
        {"no sample rate", 0, 2, nullptr, 0, false},
        {"negative frames", 44100, 2, missing, -1, true},
        {"no channel arrays", 44100, 2, nullptr, 1, true},
        {"a missing channel", 44100, 2, missing, 1, true},
    };
    for (const Case& c : cases)
    {
        const std::string file = path("bad.wav");
        // The cases share one file name, so the previous file is deleted to make the size check
        // below speak for this case alone.
        std::remove(file.c_str());
        HB_WaveFileWriter writer;
        EXPECT_EQ(writer.open(file, c.sampleRate, c.channels), c.opens) << c.name;
        if (!c.opens) continue;
        EXPECT_FALSE(writer.write(c.data, c.frames)) << c.name;
        // A rejected write must not leave a partial frame behind, even when the first channel was
        // usable and the second was null.
        EXPECT_EQ(readWavBytes(file).size(), kWavHeader) << c.name;
    }
}

TEST_F(DspWaveFileWriter, AnUnopenableFileFails)
{
    HB_WaveFileWriter writer;
    EXPECT_FALSE(writer.open(path("no-such-folder/file.wav"), 44100, 2));
    float samples[] = {1.0f};
    float* channels[] = {samples, samples};
    EXPECT_FALSE(writer.write(channels, 1));
}

} // namespace

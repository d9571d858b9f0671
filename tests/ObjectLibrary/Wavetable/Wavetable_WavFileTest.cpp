/*
 * Writes small wave files into a temporary folder, loads them with HB_WavFile and compares
 * channels, rate, name and log with what went in. The files come from the builders in
 * WavetableTestFiles, or from writeWavetableWav for the round trip. The conversion tests compare
 * floats exactly, while the resampling test allows a small error. The damaged files check both
 * whether loading succeeds and which message is logged.
 */
#include "Wavetable/HB_WavFile.h"

#include "TestSupport.h"
#include "Wavetable_TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

using namespace WavetableTestFiles;

namespace
{

struct WavFileFolder : ::testing::Test
{
    TempFolder folder;
    LogCapture log;

    // Returns the path by value. In calls such as load(put(...).c_str()) the temporary string
    // lives until the full expression ends, so the pointer stays valid during the load. An
    // existing file of the same name is overwritten.
    std::string put(const std::string& name, const std::string& content)
    {
        const std::string path = folder.path() + "/" + name;
        writeFile(path, content);
        return path;
    }
};

// Taking uint8_t lets the lists hold values such as 0x80 and 0xFF, which would be a narrowing
// error as elements of a list of signed char.
std::string bytesOfList(std::initializer_list<uint8_t> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST_F(WavFileFolder, ConvertsEveryFormatToFloats)
{
    const float big = 2.5f;
    float bigBytes[1] = {big};
    const double bigDouble[1] = {-3.25};
    // Each case holds one mono sample. Integer samples are divided by half a step more than their
    // range, so 8-bit 0 becomes (0 - 128) / 128.5 and both ends stay inside -1 to 1. The 24-bit
    // minimum also needs its sign extended from the third byte. Float samples are not scaled or
    // clipped, and the unsupported formats still give one sample, of value 0.
    const struct
    {
        const char* label;
        Format format;
        std::string data;
        float expected;
    } cases[] = {
        {"8-bit 0", {1, 1, 44100, 8}, bytesOfList({0}), float(-128.0 / 128.5)},
        {"8-bit 255", {1, 1, 44100, 8}, bytesOfList({255}), float(127.0 / 128.5)},
        {"16-bit min", {1, 1, 44100, 16}, bytesOfList({0x00, 0x80}), float(-32768.0 / 32768.5)},
        {"24-bit 0x800000", {1, 1, 44100, 24}, bytesOfList({0x00, 0x00, 0x80}), float(-8388608.0 / 8388608.5)},
        {"24-bit 1", {1, 1, 44100, 24}, bytesOfList({0x01, 0x00, 0x00}), float(1.0 / 8388608.5)},
        {"32-bit max (below 1 before the float store)", {1, 1, 44100, 32}, bytesOfList({0xFF, 0xFF, 0xFF, 0x7F}), float(2147483647.0 / 2147483648.5)},
        {"float above 1", {3, 1, 44100, 32}, std::string(reinterpret_cast<char*>(bigBytes), 4), big},
        {"double", {3, 1, 44100, 64}, std::string(reinterpret_cast<const char*>(bigDouble), 8), -3.25f},
        {"12-bit PCM is silent", {1, 1, 44100, 12}, bytesOfList({0x11, 0x22}), 0.0f},
        {"A-law is silent", {6, 1, 44100, 8}, bytesOfList({0x55}), 0.0f},
    };
    for (const auto& c : cases)
    {
        HB_WavFile wav;
        // The same file is rewritten for each case, and ASSERT stops before channel(0)[0] is read
        // from a failed load.
        ASSERT_TRUE(wav.load(put("c.wav", wave(c.format, c.data)).c_str())) << c.label;
        ASSERT_EQ(wav.numSamples(), 1u) << c.label;
        EXPECT_EQ(wav.channel(0)[0], c.expected) << c.label;
    }
}

TEST_F(WavFileFolder, ExtensibleFilesGiveSilenceOfTheirLength)
{
    HB_WavFile wav;
    // Two channels of 16 bits take 4 bytes per frame, so 40 bytes are 10 frames. Bytes of 0x7f
    // would decode to loud samples, so zeros show that the data was not converted.
    ASSERT_TRUE(wav.load(put("x.wav", wave({0xFFFE, 2, 48000, 16}, std::string(40, '\x7f'))).c_str()));
    EXPECT_TRUE(log.contains("SampleFormat: SubFormat"));
    EXPECT_EQ(wav.numChannels(), 2);
    ASSERT_EQ(wav.numSamples(), 10u);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(wav.channel(c)[i], 0.0f);
}

TEST_F(WavFileFolder, StereoChannelsAreDeinterleaved)
{
    std::vector<int16_t> samples(2 * 4096);
    // Left rises while right falls, so swapped or mixed channels would show up as a wrong sign at
    // index 100.
    for (int i = 0; i < 4096; ++i)
    {
        samples[size_t(2 * i)] = int16_t(i);
        samples[size_t(2 * i + 1)] = int16_t(-i);
    }
    HB_WavFile wav;
    ASSERT_TRUE(wav.load(put("s.wav", wave({1, 2, 44100, 16}, bytesOf(samples))).c_str()));
    EXPECT_EQ(wav.numChannels(), 2);
    ASSERT_EQ(wav.numSamples(), 4096u);
    EXPECT_TRUE(log.contains("numSamples: 4096 -> 2"));
    EXPECT_EQ(wav.channel(0)[100], float(100 / 32768.5));
    EXPECT_EQ(wav.channel(1)[100], float(-100 / 32768.5));
}

TEST_F(WavFileFolder, WavetablesRoundTripWithTheirName)
{
    // A name of 300 characters comes back as its first 255.
    const struct
    {
        std::string name;
        std::string expected;
    } cases[] = {{"Exported Wavetable", "Exported Wavetable"}, {std::string(300, 'n'), std::string(255, 'n')}};
    for (const auto& c : cases)
    {
        HB_WaveSourceRecord record;
        record.frameCount = 3;
        record.samplesPerFrame = 2048;
        std::vector<float> samples(3 * 2048);
        // The ramp runs from -100 to 6043, far outside -1 to 1, so an equal sample after loading
        // shows that nothing was scaled or clipped. Sample 5000 is 4900 and lies in the third
        // frame, which starts at 4096.
        std::iota(samples.begin(), samples.end(), -100.0f);
        const std::string path = folder.path() + "/table.wav";
        ASSERT_TRUE(writeWavetableWav(record, path.c_str(), c.name.c_str(), samples.data()));
        HB_WavFile wav;
        ASSERT_TRUE(wav.load(path.c_str()));
        EXPECT_EQ(wav.numChannels(), 1);
        EXPECT_EQ(wav.sampleRate(), 44100);
        ASSERT_EQ(wav.numSamples(), samples.size());
        EXPECT_EQ(wav.channel(0)[5000], samples[5000]);
        EXPECT_EQ(std::string(wav.name), c.expected);
    }
}

TEST_F(WavFileFolder, LoadingAtAnotherRateResamples)
{
    std::vector<float> samples(48000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(std::sin(2.0 * 3.14159265358979 * 1000.0 * double(i) / 48000.0));
    const std::string path = put("r.wav", wave({3, 1, 48000, 32}, bytesOf(samples)));
    HB_WavFile same;
    // At the file's own rate the samples must come back bit for bit, without passing through the
    // resampler.
    ASSERT_TRUE(same.loadAtRate(path.c_str(), 48000));
    EXPECT_EQ(same.channel(0)[123], samples[123]);

    HB_WavFile wav;
    ASSERT_TRUE(wav.loadAtRate(path.c_str(), 44100));
    // One second stays one second: 48000 samples become 44100.
    ASSERT_EQ(wav.numSamples(), 44100u);
    EXPECT_EQ(wav.sampleRate(), 44100);
    // still 1000 periods of a sine of amplitude 1 in the one second
    double peak = 0.0;
    for (uint64_t i = 0; i < wav.numSamples(); ++i)
        peak = std::max(peak, double(std::fabs(wav.channel(0)[i])));
    EXPECT_NEAR(peak, 1.0, 1e-3);
    // Sample 11 is 0.249 of a period in, close to the crest; comparing it with the ideal sine
    // checks the position in time as well as the height.
    EXPECT_NEAR(wav.channel(0)[11], std::sin(2.0 * 3.14159265358979 * 1000.0 * 11.0 / 44100.0), 1e-3);

    // A source rate of 0 gives no ratio to resample by, so the load has to fail.
    HB_WavFile zeroRate;
    EXPECT_FALSE(zeroRate.loadAtRate(put("z.wav", wave({3, 1, 0, 32}, bytesOf(samples))).c_str(), 44100));
}

TEST_F(WavFileFolder, DamagedFilesFailCleanly)
{
    const std::string good = wave({1, 1, 44100, 16}, std::string(64, '\x01'));
    // riff() counts the bytes really present, so the outer size is right and just the data chunk
    // claims too much. Such a file still loads.
    std::string bigClaim = riff(chunk("fmt ", fmtBody({1, 1, 44100, 16})) + chunk("data", std::string(8, '\x01'), 0x7FFFFFF0u));
    // logged is null where no particular message is expected. The file cut at 30 bytes ends 10
    // bytes into the 16-byte fmt body. With no channels or no bits the computed block align is 0,
    // so no frame count can be derived. The oversized RIFF claim replaces bytes 4 to 7, the size
    // field after the id.
    const struct
    {
        const char* label;
        std::string content;
        bool loads;
        const char* logged;
    } cases[] = {
        {"not RIFF", "hello, this is not a wave file at all", false, "Not a little-endian RIFF file"},
        {"empty", "", false, "Not a little-endian RIFF file"},
        // the RIFF library reads a "RIFX" form's sizes big-endian: this one's would reach 280 MB
        {"RIFX", std::string(good).replace(3, 1, "X"), false, "Not a little-endian RIFF file"},
        {"truncated", good.substr(0, 30), false, nullptr},
        {"no fmt", riff(chunk("data", std::string(8, '\x01'))), false, "File contains no fmt chunk"},
        {"no data", riff(chunk("fmt ", fmtBody({1, 1, 44100, 16}))), false, "File contains no data chunk"},
        {"no channels", wave({1, 0, 44100, 16}, std::string(8, '\x01')), false, "declares no sample frames"},
        {"no bits", wave({1, 1, 44100, 0}, std::string(8, '\x01')), false, "declares no sample frames"},
        {"data larger than the file", bigClaim, true, "Actual chunk differs in size"},
        // the RIFF library would read header after header up to the claimed size
        {"RIFF size far beyond the file", riff(chunk("fmt ", fmtBody({1, 1, 44100, 16}))).replace(4, 4, "\x02\x02\x02\x02"),
         false, "exceeds the file"},
        {"LIST size far beyond the form",
         riff(chunk("LIST", "INFO", 0x7FFFFFF0u) + chunk("fmt ", fmtBody({1, 1, 44100, 16})) +
              chunk("data", std::string(8, '\x01'))),
         false, "LIST size 2147483632 exceeds the RIFF form"},
        {"LIST inside the form", riff(chunk("LIST", "INFO") + chunk("fmt ", fmtBody({1, 1, 44100, 16})) +
                                      chunk("data", std::string(8, '\x01'))),
         true, nullptr},
        {"block align mismatch", wave({1, 1, 44100, 16, 7}, std::string(8, '\x01')), true, "Malformed Wavefile"},
    };
    for (const auto& c : cases)
    {
        // Without this, a message left by an earlier case could satisfy the check of a later one.
        log.clear();
        HB_WavFile wav;
        EXPECT_EQ(wav.load(put("bad.wav", c.content).c_str()), c.loads) << c.label;
        if (c.logged != nullptr)
        {
            EXPECT_TRUE(log.contains(c.logged)) << c.label << ": " << log.text();
        }
    }
    // A missing file and a folder in place of a file must both fail to load.
    HB_WavFile wav;
    EXPECT_FALSE(wav.load((folder.path() + "/missing.wav").c_str()));
    EXPECT_FALSE(wav.load(folder.path().c_str()));
}

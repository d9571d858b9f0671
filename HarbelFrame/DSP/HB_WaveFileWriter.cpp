#include "DSP/HB_WaveFileWriter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "samples are written as they lie in memory");

namespace
{

// RIFF header (12), 18-byte format chunk (26), fact chunk (12), data chunk head (8)
constexpr int kHeaderSize = 58;
constexpr int kRiffSizeAt = 4;
constexpr int kFactFramesAt = 46;
constexpr int kDataSizeAt = 54;
constexpr int kRiffSizeBase = kHeaderSize - 8; // the RIFF size counts from byte 8
constexpr int kBytesPerSample = 4;
constexpr int kMaxChannels = 16383; // the frame size (channels x 4) is a 16-bit field
constexpr int64_t kMaxDataBytes = 0xFFFFFFFFLL - kRiffSizeBase; // the RIFF size is a 32-bit field
constexpr float kSampleLimit = 8.0f;
constexpr int kChunkSamples = 1024;

void put16(unsigned char* at, uint32_t value)
{
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

void put32(unsigned char* at, uint32_t value)
{
    put16(at, value & 0xFFFFu);
    put16(at + 2, value >> 16);
}

// NaN has no place in an audio file: it is written as silence.
float limitSample(float value)
{
    return std::isnan(value) ? 0.0f : std::clamp(value, -kSampleLimit, kSampleLimit);
}

} // namespace

bool HB_WaveFileWriter::open(const std::filesystem::path& path, int sampleRate, int channels)
{
    if (is_open() || sampleRate < 1 || channels < 1 || channels > kMaxChannels ||
        int64_t{sampleRate} * channels * kBytesPerSample > 0xFFFFFFFFLL)
    {
        setstate(std::ios::failbit);
        return false;
    }
    std::ofstream::open(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!is_open())
    {
        setstate(std::ios::failbit);
        return false;
    }
    mSampleRate = sampleRate;
    mChannels = channels;

    // IEEE float is not PCM: readers expect the 18-byte format chunk and a fact chunk; the sizes
    // and the frame count are filled in by updateHeader
    unsigned char header[kHeaderSize] = {};
    const auto frameBytes = static_cast<uint32_t>(mChannels * kBytesPerSample);
    std::memcpy(header, "RIFF", 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, 18);
    put16(header + 20, 3); // IEEE float
    put16(header + 22, static_cast<uint32_t>(mChannels));
    put32(header + 24, static_cast<uint32_t>(mSampleRate));
    put32(header + 28, static_cast<uint32_t>(mSampleRate) * frameBytes);
    put16(header + 32, frameBytes);
    put16(header + 34, 32);
    put16(header + 36, 0); // no extension bytes
    std::memcpy(header + 38, "fact", 4);
    put32(header + 42, 4);
    std::memcpy(header + 50, "data", 4);
    std::ofstream::write(reinterpret_cast<const char*>(header), kHeaderSize);
    return updateHeader();
}

bool HB_WaveFileWriter::write(float** channelData, long frames)
{
    if (!good()) return false;
    if (frames < 0 || (frames > 0 && channelData == nullptr) ||
        (frames > (kMaxDataBytes / kBytesPerSample - mSamplesWritten) / mChannels))
    {
        setstate(std::ios::failbit);
        return false;
    }
    for (int64_t c = 0; c < mChannels && frames > 0; ++c)
    {
        if (channelData[c] == nullptr)
        {
            setstate(std::ios::failbit);
            return false;
        }
    }
    seekp(kHeaderSize + kBytesPerSample * mSamplesWritten);
    if (!writeSamples(channelData, frames)) return false;
    mSamplesWritten += frames * mChannels;
    updateHeader();
    return good();
}

bool HB_WaveFileWriter::writeSamples(float** channelData, long frames)
{
    float chunk[kChunkSamples];
    int used = 0;
    for (long i = 0; i < frames; ++i)
    {
        for (int64_t c = 0; c < mChannels; ++c)
        {
            chunk[used++] = limitSample(channelData[c][i]);
            if (used == kChunkSamples)
            {
                std::ofstream::write(reinterpret_cast<const char*>(chunk), sizeof chunk);
                used = 0;
            }
        }
    }
    std::ofstream::write(reinterpret_cast<const char*>(chunk), used * kBytesPerSample);
    return good();
}

bool HB_WaveFileWriter::updateHeader()
{
    const auto dataBytes = static_cast<uint32_t>(mSamplesWritten * kBytesPerSample);
    putField(kRiffSizeAt, dataBytes + kRiffSizeBase);
    putField(kFactFramesAt, static_cast<uint32_t>(mSamplesWritten / mChannels));
    putField(kDataSizeAt, dataBytes);
    flush(); // the file on disk is a complete WAV after every call
    return good();
}

void HB_WaveFileWriter::putField(int at, uint32_t value)
{
    unsigned char field[4];
    put32(field, value);
    seekp(at);
    std::ofstream::write(reinterpret_cast<const char*>(field), 4);
}

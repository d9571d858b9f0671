#include "Wavetable/HB_WavFile.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/System/HB_STD_Memory.h"
#include "Wavetable/HB_ResampleFFT.h"

#include <RIFF.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

namespace
{

// A chunk identifier as the RIFF library compares it: the four bytes as a little-endian word.
constexpr uint32_t fourCC(const char (&id)[5])
{
    return uint32_t(uint8_t(id[0])) | uint32_t(uint8_t(id[1])) << 8 | uint32_t(uint8_t(id[2])) << 16 |
           uint32_t(uint8_t(id[3])) << 24;
}

constexpr uint16_t kFormatPCM = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr size_t kNameChunkSize = 272; // checksum, frames, samples per frame, reserved, char[256]
constexpr size_t kNameOffset = 16;
// the marker other wavetable synthesizers look for: frames of 2048 samples
constexpr char kMarkerText[] = "<!>2048 00000000 wavetable (www.ostrel.example/)";
static_assert(sizeof kMarkerText - 1 == 48);

struct FormatChunk
{
    uint16_t formatTag = kFormatPCM;
    uint16_t numChannels = 0;
    uint32_t sampleRate = 0;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 24;
};
static_assert(sizeof(FormatChunk) == 16);

const char* formatName(uint16_t tag)
{
    switch (tag)
    {
    case kFormatExtensible:
        return "SubFormat";
    case kFormatPCM:
        return "PCM";
    case kFormatFloat:
        return "IEEE Float";
    case 6:
        return "ALAW";
    case 7:
        return "MULAW";
    default:
        return "Unknown";
    }
}

// One sample word as a double, before scaling; bytes points at its first byte.
using WordReader = double (*)(const uint8_t* bytes);

double readUnsigned8(const uint8_t* b)
{
    return double(int(b[0]) - 128);
}
double readSigned16(const uint8_t* b)
{
    int16_t v;
    std::memcpy(&v, b, sizeof v);
    return v;
}
double readSigned24(const uint8_t* b)
{
    const int32_t v = int32_t(uint32_t(b[0]) << 8 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 24) >> 8;
    return v;
}
double readSigned32(const uint8_t* b)
{
    int32_t v;
    std::memcpy(&v, b, sizeof v);
    return v;
}
double readFloat32(const uint8_t* b)
{
    float v;
    std::memcpy(&v, b, sizeof v);
    return v;
}
double readFloat64(const uint8_t* b)
{
    double v;
    std::memcpy(&v, b, sizeof v);
    return v;
}

struct Conversion
{
    WordReader read = nullptr; // null: silence
    double scale = 1.0;
};

Conversion chooseConversion(const FormatChunk& format)
{
    const auto integer = [&](WordReader read) {
        return Conversion{read, 1.0 / (std::ldexp(1.0, format.bitsPerSample - 1) + 0.5)};
    };
    if (format.formatTag == kFormatPCM)
    {
        switch (format.bitsPerSample)
        {
        case 8:
            return integer(readUnsigned8);
        case 16:
            return integer(readSigned16);
        case 24:
            return integer(readSigned24);
        case 32:
            HB_STD::debugPrint("UGH PCM32...");
            return integer(readSigned32);
        default:
            return {};
        }
    }
    if (format.formatTag == kFormatFloat)
    {
        if (format.bitsPerSample == 32) return {readFloat32, 1.0};
        if (format.bitsPerSample == 64) return {readFloat64, 1.0};
    }
    return {};
}

// The file's wavetable name, when it has a "qvWT" chunk.
void readName(RIFF::File& riff, char (&name)[HB_WavFile::kNameSize])
{
    RIFF::Chunk* chunk = riff.GetSubChunk(fourCC("qvWT"));
    if (chunk == nullptr) return;
    uint8_t block[kNameChunkSize] = {};
    chunk->Read(block, sizeof block, 1);
    const char* text = reinterpret_cast<const char*>(block + kNameOffset);
    const size_t length = strnlen(text, HB_WavFile::kNameSize - 1);
    std::memcpy(name, text, length);
    name[length] = 0;
}

bool readFormat(RIFF::File& riff, FormatChunk& format)
{
    RIFF::Chunk* chunk = riff.GetSubChunk(fourCC("fmt "));
    if (chunk == nullptr)
    {
        HB_STD::debugPrint("File contains no fmt chunk");
        return false;
    }
    uint8_t block[sizeof(FormatChunk)] = {};
    const auto read = chunk->Read(block, sizeof block, 1);
    std::memcpy(&format, block, size_t(read)); // a short chunk leaves the preset fields
    HB_STD::debugPrint("SampleFormat: %s", formatName(format.formatTag));
    HB_STD::debugPrint("numChannels: %d", int(format.numChannels));
    HB_STD::debugPrint("sampleRate: %d", int(format.sampleRate));
    HB_STD::debugPrint("bitsPerSamples: %d", int(format.bitsPerSample));
    HB_STD::debugPrint("dataBlockSize: %d", int(format.blockAlign));
    return true;
}

// Decodes the interleaved words of block into wave; min/max over all channels are logged.
void convertSamples(const uint8_t* block, const FormatChunk& format, size_t blockSize, HB_AudioBuffer& wave)
{
    const Conversion conversion = chooseConversion(format);
    const size_t bytesPerWord = (size_t(format.bitsPerSample) + 7) / 8;
    float smallest = 1024.0f;
    float largest = -1024.0f;
    for (int c = 0; c < wave.numChannels; ++c)
    {
        float* out = wave.channels[c];
        for (uint64_t i = 0; i < wave.numSamples; ++i)
        {
            const float v = conversion.read == nullptr
                                ? 0.0f
                                : float(conversion.read(block + i * blockSize + size_t(c) * bytesPerWord) * conversion.scale);
            out[i] = v;
            smallest = std::min(smallest, v);
            largest = std::max(largest, v);
        }
    }
    HB_STD::debugPrint("wav import min %.5f max %.5f", double(smallest), double(largest));
}

uint32_t littleEndianWord(const uint8_t* b)
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Each "LIST" chunk of the form ends inside it; the chunks from byte 12 up to end (both in the file).
bool listsFitForm(FILE* file, uint64_t formEnd, uint64_t end)
{
    uint8_t header[8] = {};
    for (uint64_t at = 12; at + 8 <= end;)
    {
        if (std::fseek(file, long(at), SEEK_SET) != 0 || std::fread(header, 1, sizeof header, file) != sizeof header)
            return true; // the library meets the same end
        const uint64_t size = littleEndianWord(header + 4);
        if (std::memcmp(header, "LIST", 4) == 0 && at + 8 + size > formEnd)
        {
            HB_STD::debugPrint("LIST size %u exceeds the RIFF form", unsigned(size));
            return false;
        }
        at += 8 + size + (size & 1);
    }
    return true;
}

// The RIFF library walks a list's chunks as far as its size field claims, reading header after
// header past the end of the file: a claim far beyond the file keeps it reading for minutes. It
// also takes "RIFX" forms, whose sizes it reads big-endian (and whose samples would be read
// little-endian here). So only a little-endian "RIFF" form goes to it, and only when the form fits
// the file and each list in it fits the form (the lists inside those are never walked here).
bool riffFitsFile(const char* path)
{
    std::error_code error;
    const uint64_t fileSize = std::filesystem::file_size(path, error);
    if (error) return true; // the library reports the unreadable file itself
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return true;
    uint8_t header[12] = {};
    const size_t read = std::fread(header, 1, sizeof header, file);
    const uint32_t declared = littleEndianWord(header + 4);
    bool fits = false;
    if (read < sizeof header || std::memcmp(header, "RIFF", 4) != 0)
        HB_STD::debugPrint("Not a little-endian RIFF file (%d bytes)", int(fileSize));
    else if (uint64_t(declared) + 8 > fileSize + 1) // one pad byte may be missing
        HB_STD::debugPrint("RIFF size %u exceeds the file (%d bytes)", declared, int(fileSize));
    else
        fits = listsFitForm(file, uint64_t(declared) + 8, std::min(uint64_t(declared) + 8, fileSize));
    std::fclose(file);
    return fits;
}

} // namespace

bool HB_WavFile::load(const char* path)
{
    std::memset(name, 0, sizeof name);
    if (!riffFitsFile(path)) return false;
    try
    {
        RIFF::File riff(path);
        readName(riff, name);
        FormatChunk format;
        if (!readFormat(riff, format)) return false;
        const size_t blockSize = size_t(format.numChannels) * ((size_t(format.bitsPerSample) + 7) / 8);
        if (blockSize != format.blockAlign)
            HB_STD::debugPrint("ALERT! Malformed Wavefile dataBlockSize %d != waveHeader.dataBlockSize %d",
                               int(blockSize), int(format.blockAlign));
        if (blockSize == 0)
        {
            HB_STD::debugPrint("File declares no sample frames (%d channels of %d bits)", int(format.numChannels),
                               int(format.bitsPerSample));
            return false;
        }
        RIFF::Chunk* data = riff.GetSubChunk(fourCC("data"));
        if (data == nullptr)
        {
            HB_STD::debugPrint("File contains no data chunk");
            return false;
        }
        // the declared size is only a claim: allocate what the file really holds after the header
        const uint64_t declared = data->GetSize();
        std::error_code error;
        const uint64_t size = std::filesystem::file_size(path, error);
        const uint64_t fileSize = error ? 0 : size;
        const uint64_t available = fileSize > data->GetFilePos() ? fileSize - data->GetFilePos() : 0;
        const uint64_t wanted = std::min(declared, available);
        uint8_t* block = wanted > 0 ? static_cast<uint8_t*>(HB_MALLOC(size_t(wanted))) : nullptr;
        const uint64_t bytesRead = block != nullptr ? data->Read(block, wanted, 1) : 0;
        if (bytesRead != declared)
            HB_STD::debugPrint("Actual chunk differs in size: %d <-> %d", int(bytesRead), int(declared));
        const uint64_t numSamples = bytesRead / blockSize;
        HB_STD::debugPrint("numSamples: %d -> %d", int(numSamples), int(numSamples / 2048));
        wave = std::make_unique<HB_AudioBuffer>(numSamples, int(format.numChannels), int(format.sampleRate));
        if (wave->channels != nullptr) convertSamples(block, format, blockSize, *wave);
        if (block != nullptr) HB_FREE(block);
        return true;
    }
    catch (RIFF::Exception& e)
    {
        HB_STD::debugPrint("RIFF error: %s", e.Message.c_str());
    }
    catch (...)
    {
        HB_STD::debugPrint("Unknown exception while trying to parse file.");
    }
    return false;
}

bool HB_WavFile::loadAtRate(const char* path, int sampleRate)
{
    if (!load(path)) return false;
    const int fileRate = wave->sampleRate;
    if (fileRate == sampleRate) return true;
    const float newLength = float(sampleRate) * float(wave->numSamples) / float(fileRate);
    if (fileRate <= 0 || sampleRate <= 0 || !(newLength >= 1.0f) || newLength >= float(std::numeric_limits<int32_t>::max()) ||
        wave->numSamples > uint64_t(std::numeric_limits<int32_t>::max()))
    {
        HB_STD::debugPrint("Cannot resample %d samples from %d Hz to %d Hz", int(wave->numSamples), fileRate, sampleRate);
        return false;
    }
    try
    {
        auto resampled = std::make_unique<HB_AudioBuffer>(uint64_t(newLength), wave->numChannels, sampleRate);
        for (int c = 0; c < wave->numChannels && resampled->channels != nullptr; ++c)
        {
            const WaveAnalysis::RealVector in =
                Eigen::Map<const Eigen::ArrayXf>(wave->channels[c], Eigen::Index(wave->numSamples)).cast<double>();
            const WaveAnalysis::RealVector out = WaveAnalysis::resampleFFT(in, Eigen::Index(resampled->numSamples));
            Eigen::Map<Eigen::ArrayXf>(resampled->channels[c], out.size()) = out.cast<float>();
        }
        wave = std::move(resampled);
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrint("Resampling failed: %s", e.what());
        return false;
    }
    return true;
}

bool writeWavetableWav(const HB_WaveSourceRecord& record, const char* path, const char* name, const float* samples)
{
    FormatChunk format;
    format.formatTag = kFormatFloat;
    format.numChannels = 1;
    format.sampleRate = 44100;
    format.byteRate = 176400;
    format.blockAlign = 4;
    format.bitsPerSample = 32;

    uint8_t nameBlock[kNameChunkSize] = {};
    const uint32_t header[4] = {record.checksum, record.frameCount, record.samplesPerFrame, 0};
    std::memcpy(nameBlock, header, sizeof header);
    if (name != nullptr) std::memcpy(nameBlock + kNameOffset, name, strnlen(name, HB_WavFile::kNameSize - 1));
    char marker[48];
    std::memcpy(marker, kMarkerText, sizeof marker);
    const uint64_t dataBytes = uint64_t(record.frameCount) * record.samplesPerFrame * sizeof(float);
    try
    {
        RIFF::File riff(fourCC("WAVE"));
        RIFF::Chunk* fmt = riff.AddSubChunk(fourCC("fmt "), sizeof format);
        RIFF::Chunk* qvWT = riff.AddSubChunk(fourCC("qvWT"), sizeof nameBlock);
        RIFF::Chunk* clm = riff.AddSubChunk(fourCC("clm "), sizeof marker);
        RIFF::Chunk* data = riff.AddSubChunk(fourCC("data"), dataBytes);
        riff.Save(path);
        fmt->Write(&format, sizeof format, 1);
        qvWT->Write(nameBlock, sizeof nameBlock, 1);
        clm->Write(marker, sizeof marker, 1);
        if (dataBytes > 0) data->Write(const_cast<float*>(samples), dataBytes / sizeof(float), sizeof(float));
        riff.Save();
        return true;
    }
    catch (RIFF::Exception& e)
    {
        HB_STD::debugPrint("RIFF error: %s", e.Message.c_str());
    }
    catch (...)
    {
        HB_STD::debugPrint("Unknown exception while writing a wavetable.");
    }
    return false;
}

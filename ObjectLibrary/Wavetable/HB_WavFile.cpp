/*
 * Turns WAV files into float channel buffers and writes wavetables out as mono 32-bit float WAV
 * files. Loading pulls the whole file into one string, notes where the chunks lie as views into
 * it, and decodes the samples from those views, so the string has to outlive the decoding. Loading
 * at a given rate runs the plain load first and then resamples each channel through its spectrum.
 * The writer assembles the complete file in memory before it touches the disk, and it shares the
 * format and name block layouts with the reader. Failures are logged and reported as false.
 */
#include "Wavetable/HB_WavFile.h"

#include "Core/Log/HB_STD_Log.h"
#include "Files/HB_RiffChunks.h"
#include "Wavetable/HB_ResampleFFT.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace
{

constexpr uint16_t kFormatPCM = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr size_t kNameChunkSize = 272; // checksum, frames, samples per frame, reserved, char[256]
constexpr size_t kNameOffset = 16;
// the marker other wavetable synthesizers look for: frames of 2048 samples
constexpr char kMarkerText[] = "<!>2048 00000000 wavetable (www.ostrel.example/)";
// The writer copies exactly 48 bytes into an array without a terminator, so the text must keep
// this length.
static_assert(sizeof kMarkerText - 1 == 48);

// Byte image of the 16-byte "fmt " body, copied with memcpy both in and out. Field order and sizes
// are therefore the file layout. The initial values matter when reading: they stay in place for
// fields that a short chunk doesn't reach.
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

// 8-bit words are unsigned with their midpoint at 128, so 0 becomes -128 and 255 becomes 127.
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
    // The three bytes go into the top of the word so that bit 23 lands on the sign bit; shifting
    // back down by 8 then extends the sign. Bytes FF FF FF give 0xFFFFFF00, then -1.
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

// Picks the reader and scale once per file, so the sample loop needs no format test. A tag and
// width without a reader yields a null one, and the load then succeeds with zero samples rather
// than failing.
Conversion chooseConversion(const FormatChunk& format)
{
    const auto integer = [&](WordReader read) {
        // The extra 0.5 keeps the scaled double inside -1 to 1 even for the most negative word: at
        // 16 bits the divisor is 32768.5, so -32768 becomes about -0.99998.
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
void readName(std::string_view chunk, char (&name)[HB_WavFile::kNameSize])
{
    // Starting from zeros makes a chunk that ends before the text give an empty name; bytes past
    // the block size are ignored.
    uint8_t block[kNameChunkSize] = {};
    std::memcpy(block, chunk.data(), std::min(chunk.size(), sizeof block));
    const char* text = reinterpret_cast<const char*>(block + kNameOffset);
    // Stopping one short of kNameSize leaves room for the terminator, even when the text in the
    // file has none.
    const size_t length = strnlen(text, HB_WavFile::kNameSize - 1);
    std::memcpy(name, text, length);
    name[length] = 0;
}

void readFormat(std::string_view chunk, FormatChunk& format)
{
    uint8_t block[sizeof(FormatChunk)] = {};
    // A longer chunk is cut at 16 bytes, so extension fields after bitsPerSample are not looked
    // at.
    const size_t read = std::min(chunk.size(), sizeof block);
    std::memcpy(block, chunk.data(), read);
    std::memcpy(&format, block, read); // a short chunk leaves the preset fields
    HB_STD::debugPrint("SampleFormat: %s", formatName(format.formatTag));
    HB_STD::debugPrint("numChannels: %d", int(format.numChannels));
    HB_STD::debugPrint("sampleRate: %d", int(format.sampleRate));
    HB_STD::debugPrint("bitsPerSamples: %d", int(format.bitsPerSample));
    HB_STD::debugPrint("dataBlockSize: %d", int(format.blockAlign));
}

// Decodes the interleaved words of block into wave; min/max over all channels are logged.
void convertSamples(const uint8_t* block, const FormatChunk& format, size_t blockSize, HB_AudioBuffer& wave)
{
    const Conversion conversion = chooseConversion(format);
    // Widths are rounded up to whole bytes, as load does for the block size: 24 bits take 3 bytes,
    // 12 bits take 2. Both must use the same rule or channels would be read from the wrong
    // offsets.
    const size_t bytesPerWord = (size_t(format.bitsPerSample) + 7) / 8;
    // With no samples at all, these starting values are what gets logged.
    float smallest = 1024.0f;
    float largest = -1024.0f;
    for (int c = 0; c < wave.numChannels; ++c)
    {
        float* out = wave.channels[c];
        for (uint64_t i = 0; i < wave.numSamples; ++i)
        {
            // A word lies at frame * blockSize + channel * bytesPerWord. In 16-bit stereo, frame 3
            // of the second channel starts at byte 3 * 4 + 2 = 14.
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

uint32_t littleEndianWord(const char* b)
{
    // Going through uint8_t stops a byte of 0x80 or more from being sign-extended and filling the
    // higher bits.
    const auto byte = [b](int i) { return uint32_t(uint8_t(b[i])); };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

// The first chunk of each ID the reader uses. A data chunk may claim more than the file holds
// (declared); it is read as far as the file goes.
struct WavChunks
{
    // These views own nothing; they point into the string held by load and are valid only while it
    // lives.
    std::optional<std::string_view> format, name, data;
    uint64_t declared = 0;

    void take(std::string_view id, std::string_view body, uint64_t claimed)
    {
        std::optional<std::string_view>* slot = id == "fmt "   ? &format
                                                : id == "qvWT" ? &name
                                                : id == "data" ? &data
                                                               : nullptr;
        // Unknown IDs and repeats are dropped, so a second "fmt " or "data" chunk cannot replace
        // the first.
        if (slot == nullptr || slot->has_value()) return;
        *slot = body;
        if (slot == &data) declared = claimed;
    }
};

// Only a little-endian "RIFF" form whose size fits the file is read. The walk ends at a chunk that
// claims more than the form holds: a data chunk there is read as far as the file goes, any other
// refuses the file.
bool findChunks(std::string_view file, WavChunks& chunks)
{
    if (file.size() < 12 || file.substr(0, 4) != "RIFF")
    {
        HB_STD::debugPrint("Not a little-endian RIFF file (%d bytes)", int(file.size()));
        return false;
    }
    const uint32_t declared = littleEndianWord(file.data() + 4);
    // The sum is made in 64 bits so that a size near 4 GiB cannot wrap. A declared size of 1036
    // needs 1044 bytes, and a file of 1043 still passes.
    if (uint64_t(declared) + 8 > file.size() + 1) // one pad byte may be missing
    {
        HB_STD::debugPrint("RIFF size %u exceeds the file (%d bytes)", declared, int(file.size()));
        return false;
    }
    size_t next = 12; // the chunk after the last one visited
    const HB_RiffWalk walk =
        walkRiffChunks(file,
                       [&](std::string_view id, std::string_view body)
                       {
                           chunks.take(id, body, body.size());
                           // Chunks start at even offsets, so an odd body is followed by a pad
                           // byte: 5 bytes at offset 20 put the next header at 26. The offset is
                           // kept because the oversized chunk has to be found again after the
                           // walk.
                           next = size_t(body.data() - file.data()) + body.size() + (body.size() & 1);
                           return true;
                       });
    if (walk != HB_RiffWalk::ChunkTooLarge) return true;
    const std::string_view id = file.substr(next, 4);
    const uint32_t size = littleEndianWord(file.data() + next + 4);
    if (id != "data")
    {
        HB_STD::debugPrint("%s size %u exceeds the RIFF form", std::string(id).c_str(), unsigned(size));
        return false;
    }
    // The view runs to the end of the file while the claimed size is kept beside it; load takes
    // the smaller of the two.
    chunks.take(id, file.substr(next + 8), size);
    return true;
}

std::optional<std::string> readWholeFile(const char* path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    const uintmax_t size = std::filesystem::file_size(path, error);
    std::ifstream in(path, std::ios::binary);
    // The size is checked through the error code before it is used to allocate, since a failed
    // file_size returns the largest uintmax_t.
    if (error || !in) return std::nullopt;
    std::string bytes(size_t(size), '\0');
    in.read(bytes.data(), std::streamsize(size));
    // A short read, for instance of a file that shrank after its size was taken, counts as failure
    // instead of leaving zeros at the end.
    if (uintmax_t(in.gcount()) != size) return std::nullopt;
    return bytes;
}

void appendWord(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char(value >> (8 * i) & 0xFF));
}

// The size field holds the body length without the pad byte that follows an odd body. An empty
// body may be a null pointer, as nothing is copied from it.
void appendChunk(std::string& out, const char (&id)[5], const void* body, size_t size)
{
    out.append(id, 4);
    appendWord(out, uint32_t(size));
    if (size > 0) out.append(static_cast<const char*>(body), size);
    if (size & 1) out.push_back(0);
}

} // namespace

// wave is replaced only once the chunks have been accepted and the new buffer exists, so an
// earlier failure leaves the previous buffer in place. name is cleared at once and may already
// hold the new file's text when a later check fails; use both only after true.
bool HB_WavFile::load(const char* path)
{
    std::memset(name, 0, sizeof name);
    const std::optional<std::string> file = readWholeFile(path);
    if (!file)
    {
        HB_STD::debugPrint("RIFF error: cannot read %s", path);
        return false;
    }
    WavChunks chunks;
    if (!findChunks(*file, chunks)) return false;
    if (chunks.name) readName(*chunks.name, name);
    if (!chunks.format)
    {
        HB_STD::debugPrint("File contains no fmt chunk");
        return false;
    }
    FormatChunk format;
    readFormat(*chunks.format, format);
    // The frame size is worked out from channels and bits, for example 2 * 3 = 6 for 24-bit
    // stereo. It is what the decoding uses; a differing blockAlign is only logged.
    const size_t blockSize = size_t(format.numChannels) * ((size_t(format.bitsPerSample) + 7) / 8);
    if (blockSize != format.blockAlign)
        HB_STD::debugPrint("ALERT! Malformed Wavefile dataBlockSize %d != waveHeader.dataBlockSize %d",
                           int(blockSize), int(format.blockAlign));
    // Zero channels or zero bits would make the frame count below a division by zero.
    if (blockSize == 0)
    {
        HB_STD::debugPrint("File declares no sample frames (%d channels of %d bits)", int(format.numChannels),
                           int(format.bitsPerSample));
        return false;
    }
    if (!chunks.data)
    {
        HB_STD::debugPrint("File contains no data chunk");
        return false;
    }
    const uint64_t bytesRead = std::min<uint64_t>(chunks.declared, chunks.data->size());
    if (bytesRead != chunks.declared)
        HB_STD::debugPrint("Actual chunk differs in size: %d <-> %d", int(bytesRead), int(chunks.declared));
    // Integer division drops an incomplete last frame: 1003 bytes in frames of 4 give 250 samples.
    // This also keeps every word that convertSamples reads inside the data view.
    const uint64_t numSamples = bytesRead / blockSize;
    HB_STD::debugPrint("numSamples: %d -> %d", int(numSamples), int(numSamples / 2048));
    try
    {
        wave = std::make_unique<HB_AudioBuffer>(numSamples, int(format.numChannels), int(format.sampleRate));
    }
    catch (...)
    {
        HB_STD::debugPrint("Unknown exception while trying to parse file.");
        return false;
    }
    if (wave->channels != nullptr)
        convertSamples(reinterpret_cast<const uint8_t*>(chunks.data->data()), format, blockSize, *wave);
    return true;
}

// After a failure in the resampling stage, wave still holds the file at its own rate, so callers
// must go by the result and not by whether wave is set.
bool HB_WavFile::loadAtRate(const char* path, int sampleRate)
{
    if (!load(path)) return false;
    const int fileRate = wave->sampleRate;
    if (fileRate == sampleRate) return true;
    // 96000 samples at 48000 Hz become 88200 at 44100 Hz; a fractional length is truncated when
    // the buffer is made.
    const float newLength = float(sampleRate) * float(wave->numSamples) / float(fileRate);
    // The negated comparison also refuses NaN, and a file without samples ends here because its
    // new length is 0. Both lengths are held within the int32_t range.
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
        // The swap comes after all channels are done, so an exception midway cannot leave a partly
        // resampled wave.
        wave = std::move(resampled);
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrint("Resampling failed: %s", e.what());
        return false;
    }
    return true;
}

// samples must hold frameCount * samplesPerFrame floats, which are written as one continuous
// channel.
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
    // These four words fill the 16 bytes before kNameOffset, where readName expects the text to
    // begin.
    const uint32_t header[4] = {record.checksum, record.frameCount, record.samplesPerFrame, 0};
    std::memcpy(nameBlock, header, sizeof header);
    if (name != nullptr) std::memcpy(nameBlock + kNameOffset, name, strnlen(name, HB_WavFile::kNameSize - 1));
    char marker[48];
    std::memcpy(marker, kMarkerText, sizeof marker);
    // Widening the first factor makes the whole product 64-bit, so the limit check sees the true
    // size. The 4096 bytes held back more than cover the headers and the small chunks.
    const uint64_t dataBytes = uint64_t(record.frameCount) * record.samplesPerFrame * sizeof(float);
    if (dataBytes > std::numeric_limits<uint32_t>::max() - 4096)
    {
        HB_STD::debugPrint("RIFF error: %s bytes of samples do not fit a RIFF file",
                           std::to_string(dataBytes).c_str());
        return false;
    }
    std::string file = "RIFF";
    // Counts "WAVE", four 8-byte chunk headers and the four bodies. No pad bytes are included
    // because each body has an even size; a new chunk must be added here too. For 256 frames of
    // 2048 samples this is 372 + 2097152 = 2097524.
    appendWord(file, uint32_t(4 + 4 * 8 + sizeof format + sizeof nameBlock + sizeof marker + dataBytes));
    file += "WAVE";
    appendChunk(file, "fmt ", &format, sizeof format);
    appendChunk(file, "qvWT", nameBlock, sizeof nameBlock);
    appendChunk(file, "clm ", marker, sizeof marker);
    appendChunk(file, "data", samples, size_t(dataBytes));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file.data(), std::streamsize(file.size()));
    // Closing before the test flushes the buffered bytes, so a disk error at that point still
    // shows in the stream state.
    out.close();
    if (!out)
    {
        HB_STD::debugPrint("RIFF error: cannot write %s", path);
        return false;
    }
    return true;
}

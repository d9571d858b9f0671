#pragma once
/* The WAV part of the wave loader: reading any RIFF WAVE file into float channels, and writing
   the system's own wavetable files.

   Reading takes PCM of 8, 16, 24 and 32 bits and floats of 32 and 64 bits, any channel count;
   integers are scaled by 1 / (2^(bits-1) + 0.5), floats kept as they are, and any other format
   gives silence of the right length. The name comes from the optional "qvWT" chunk.

   Files come from outside: the chunks are found with the framework's RIFF walk over the file's
   bytes, only a little-endian "RIFF" form whose size fits the file is read, the data chunk is
   read only as far as the file really holds it, a file without "fmt " or with a block size of 0
   (no channels, no bits) is refused, and every failure ends in false and a log line, never in an
   exception. */

#include "DSP/HB_AudioBuffer.h"

#include <cstdint>
#include <memory>

// The geometry the wavetable writer takes (Import and Export make it afresh).
struct HB_WaveSourceRecord
{
    static constexpr uint32_t kTag = 0x53464472;

    char path[512] = {}; // not written to the file
    uint32_t tag = kTag;
    uint32_t reserved0 = 0;
    uint32_t checksum = 0;
    uint32_t reserved1[2] = {};
    uint32_t numSamples = 0;
    uint32_t samplesPerFrame = 0;
    uint32_t frameCount = 0;
};

class HB_WavFile
{
  public:
    static constexpr int kNameSize = 256;

    // Replaces name and samples by the file's. True when the file has its "fmt " and "data"
    // chunks and a usable block size.
    bool load(const char* path);
    // load, then every channel resampled (band-limited) to sampleRate when the file's differs.
    bool loadAtRate(const char* path, int sampleRate);

    int32_t numChannels() const { return wave ? wave->numChannels : 0; }
    uint64_t numSamples() const { return wave ? wave->numSamples : 0; }
    int32_t sampleRate() const { return wave ? wave->sampleRate : 0; }
    const float* channel(int c) const { return wave && c >= 0 && c < wave->numChannels ? wave->channels[c] : nullptr; }

    char name[kNameSize] = {};
    std::unique_ptr<HB_AudioBuffer> wave; // null until a file was read
};

// Writes record.frameCount × record.samplesPerFrame floats as a mono 32-bit float wavetable at
// 44100 Hz with the chunks "fmt ", "qvWT" (name: at most 255 characters), "clm " and "data".
// True when the file was saved.
bool writeWavetableWav(const HB_WaveSourceRecord& record, const char* path, const char* name, const float* samples);

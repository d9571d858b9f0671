#pragma once
/* HB_WaveFileWriter: a RIFF/WAVE file of 32-bit IEEE float samples (format tag 3), written
   through an output file stream. The 58-byte header (the 18-byte format chunk and the fact chunk
   that readers expect for non-PCM data, then the data chunk's head) is written at open; its two
   sizes and the fact chunk's frame count are rewritten after every write, so the file on disk is
   a valid WAV at every step. Samples are
   clamped to -8 .. 8. A failure shows in the return values and the stream state; once failed,
   every later call does nothing. The file closes when the writer is destroyed. */

#include <cstdint>
#include <filesystem>
#include <fstream>

class HB_WaveFileWriter : public std::ofstream
{
  public:
    // Creates or truncates path; false when the writer already has a file, the file cannot be
    // made, or the format is impossible (sample rate below 1, channels outside 1 .. 16383).
    bool open(const std::filesystem::path& path, int sampleRate, int channels);
    // Appends frames, channel 0 first in each; channelData holds one array per channel.
    bool write(float** channelData, long frames);
    // Rewrites the RIFF and data sizes and the frame count from the samples written so far.
    bool updateHeader();

  private:
    bool writeSamples(float** channelData, long frames);
    void putField(int at, uint32_t value); // a 32-bit little-endian header field

    int32_t mSampleRate = 44100;
    int64_t mChannels = 2;
    int64_t mSamplesWritten = 0; // every channel's samples
};

#pragma once
/* HB_AudioBuffer: float audio of any channel count in one tracked allocation.

   Block layout: the table of numChannels channel pointers, then channel 0, 1, ... in order,
   each starting at the end of the previous item rounded up to 16 bytes, so every channel can
   be read four floats at a time. The block ends with the last channel; samples start
   uninitialised. Consumers address a sample as channels[c][i]. The wave-file reader decodes
   into one and hands it on by move, so a whole file is one block and a move copies pointers. */

#include <cstdint>

class HB_AudioBuffer
{
  public:
    // numChannels below 1 allocates nothing (0 is logged by the allocator as a 0-byte request);
    // a layout too large for the address space is logged and leaves the buffer empty.
    HB_AudioBuffer(uint64_t numSamples, int numChannels, int sampleRate);
    ~HB_AudioBuffer();

    HB_AudioBuffer(HB_AudioBuffer&& other) noexcept;
    HB_AudioBuffer& operator=(HB_AudioBuffer&& other) noexcept;
    HB_AudioBuffer(const HB_AudioBuffer&) = delete;
    HB_AudioBuffer& operator=(const HB_AudioBuffer&) = delete;

    uint64_t numSamples; // per channel
    int32_t numChannels;
    int32_t sampleRate; // Hz, carried for the consumer
    void* block;        // the owned allocation, or null
    float** channels;   // the pointer table at the start of block

  private:
    void release() noexcept;
    void takeFrom(HB_AudioBuffer& other) noexcept;
};

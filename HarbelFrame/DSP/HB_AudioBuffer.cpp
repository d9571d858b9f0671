/*
 * Sizes, fills in and hands on the single block behind a multi-channel float buffer. The layout is
 * walked twice: computeBlockSize adds it up with overflow checks, then the constructor repeats the
 * same steps unchecked to set the channel pointers, so the two walks must round and add alike.
 * Both moves go through takeFrom, which overwrites the block pointer without freeing it, so the
 * target must own nothing at that point.
 */
#include "DSP/HB_AudioBuffer.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/System/HB_STD_Memory.h"

#include <cstddef>

namespace
{

// 16 stays 16 and 17 becomes 32. A value above SIZE_MAX - 15 would wrap to a small result, so
// computeBlockSize tests for that first.
size_t roundUp16(size_t value)
{
    return (value + 15) & ~size_t{15};
}

// The table, then each channel from the next 16-byte boundary; false when a size overflows.
bool computeBlockSize(uint64_t numSamples, int numChannels, size_t& blockSize)
{
    size_t channelBytes = 0;
    if (__builtin_mul_overflow(numSamples, sizeof(float), &channelBytes)) return false;
    size_t end = sizeof(float*) * static_cast<size_t>(numChannels);
    for (int c = 0; c < numChannels; ++c)
    {
        if (end > SIZE_MAX - 15) return false;
        if (__builtin_add_overflow(roundUp16(end), channelBytes, &end)) return false;
    }
    blockSize = end;
    return true;
}

} // namespace

HB_AudioBuffer::HB_AudioBuffer(uint64_t newNumSamples, int newNumChannels, int newSampleRate)
    : numSamples(newNumSamples), numChannels(newNumChannels), sampleRate(newSampleRate), block(nullptr),
      channels(nullptr)
{
    size_t blockSize = 0;
    // The sign is tested first because the cast to size_t would turn a negative count into a huge
    // one.
    if (numChannels < 0 || !computeBlockSize(numSamples, numChannels, blockSize))
    {
        HB_STD::debugPrintFmt("HB_AudioBuffer: cannot hold {} channels of {} samples", numChannels,
                              numSamples);
        numSamples = 0;
        numChannels = 0;
        return;
    }
    block = HB_STD::trackedMalloc(blockSize, 16, __FILE__, __LINE__);
    if (block == nullptr) return; // 0 channels: the allocator has logged the empty request
    channels = static_cast<float**>(block);
    size_t end = sizeof(float*) * static_cast<size_t>(numChannels);
    // With 8-byte pointers, 2 channels of 5 samples give a 16-byte table, channel 0 at 16 to 36
    // and channel 1 at 48 to 68.
    for (int c = 0; c < numChannels; ++c)
    {
        const size_t start = roundUp16(end);
        channels[c] = reinterpret_cast<float*>(static_cast<char*>(block) + start);
        end = start + sizeof(float) * numSamples;
    }
}

HB_AudioBuffer::~HB_AudioBuffer()
{
    release();
}

HB_AudioBuffer::HB_AudioBuffer(HB_AudioBuffer&& other) noexcept
    : numSamples(0), numChannels(0), sampleRate(0), block(nullptr), channels(nullptr)
{
    takeFrom(other);
}

HB_AudioBuffer& HB_AudioBuffer::operator=(HB_AudioBuffer&& other) noexcept
{
    // Without this test a self-move would free the block and then lose its pointer.
    if (this != &other)
    {
        release();
        takeFrom(other);
    }
    return *this;
}

void HB_AudioBuffer::release() noexcept
{
    if (block != nullptr) HB_STD::trackedFree(block, __FILE__, __LINE__);
    block = nullptr;
    channels = nullptr;
}

void HB_AudioBuffer::takeFrom(HB_AudioBuffer& other) noexcept
{
    numSamples = other.numSamples;
    numChannels = other.numChannels;
    sampleRate = other.sampleRate;
    block = other.block;
    channels = other.channels;
    // The emptied source no longer refers to the block, so its destructor frees nothing; its
    // sampleRate is left as it was.
    other.numSamples = 0;
    other.numChannels = 0;
    other.block = nullptr;
    other.channels = nullptr;
}

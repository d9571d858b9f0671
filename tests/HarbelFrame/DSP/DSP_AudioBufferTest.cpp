/*
 * Checks that HB_AudioBuffer keeps its channel pointer table and its samples in one tracked block,
 * and that this block has exactly one owner. The layout tests compare byte offsets and tracked
 * sizes with worked cases, then fill the channels to show they stay apart. The others cover empty
 * and impossible sizes and both kinds of move, comparing HB_MemoryRecord's live count with a value
 * taken beforehand and reading the captured log.
 */
#include "Core/System/HB_MemoryRecord.h"
#include "Core/System/HB_STD_Memory.h"
#include "DSP/HB_AudioBuffer.h"
#include "TestSupport.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace
{

size_t offsetOf(const HB_AudioBuffer& buffer, int channel)
{
    // Both pointers are cast to char so that the difference counts bytes, not floats.
    return static_cast<size_t>(reinterpret_cast<const char*>(buffer.channels[channel]) -
                               static_cast<const char*>(buffer.block));
}

TEST(DspAudioBuffer, ChannelsFollowTheTableOn16ByteBoundaries)
{
    struct Case
    {
        uint64_t samples;
        int channels;
        std::vector<size_t> offsets;
        size_t blockSize;
    };
    // With 8-byte pointers, 3 samples in 2 channels need a 16-byte table, so channel 0 starts at
    // 16. Its 12 bytes end at 28, rounded up to 32 for channel 1, which ends at 44. The last
    // channel gets no padding, and with 0 samples the table alone remains.
    const Case cases[] = {
        {3, 2, {16, 32}, 44},
        {4, 3, {32, 48, 64}, 80},
        {5, 1, {16}, 36},
        {0, 2, {16, 16}, 16},
    };
    for (const Case& c : cases)
    {
        HB_AudioBuffer buffer(c.samples, c.channels, 48000);
        ASSERT_NE(buffer.block, nullptr);
        EXPECT_EQ(static_cast<void*>(buffer.channels), buffer.block);
        EXPECT_EQ(buffer.numSamples, c.samples);
        EXPECT_EQ(buffer.numChannels, c.channels);
        EXPECT_EQ(buffer.sampleRate, 48000);
        EXPECT_EQ(HB_STD::trackedSize(buffer.block), c.blockSize);
        for (int ch = 0; ch < c.channels; ++ch)
        {
            EXPECT_EQ(offsetOf(buffer, ch), c.offsets[static_cast<size_t>(ch)]) << "channel " << ch;
            // An aligned offset is not enough: the block's own address has to be a multiple of 16
            // as well.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.channels[ch]) % 16, 0u);
        }
    }
}

TEST(DspAudioBuffer, ChannelsDoNotOverlap)
{
    HB_AudioBuffer buffer(7, 3, 44100);
    // Everything is written before anything is read, and each value is unique (channel 2, sample 6
    // holds 206), so an overlap would show as a foreign value.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 7; ++i)
            buffer.channels[c][i] = static_cast<float>(c * 100 + i);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(buffer.channels[c][i], static_cast<float>(c * 100 + i));
}

TEST(DspAudioBuffer, NoChannelsAllocatesNothing)
{
    LogCapture log;
    HB_AudioBuffer buffer(100, 0, 44100);
    EXPECT_EQ(buffer.block, nullptr);
    EXPECT_EQ(buffer.channels, nullptr);
    EXPECT_TRUE(log.contains("Allocating 0 bytes in HarbelFrame/DSP/HB_AudioBuffer.cpp - "));
}

TEST(DspAudioBuffer, ImpossibleSizesAreLoggedAndLeaveItEmpty)
{
    struct Case
    {
        uint64_t samples;
        int channels;
    };
    // A negative count, then two overflows of 64 bits: about 2^63 samples times 4 bytes already
    // wraps for one channel, while 2^61 samples fit once, at 2^63 bytes, but not three times.
    for (const Case& c : {Case{10, -1}, Case{UINT64_MAX / 2, 1}, Case{UINT64_MAX / 8, 3}})
    {
        const int live = HB_MemoryRecord::liveCount();
        LogCapture log;
        HB_AudioBuffer buffer(c.samples, c.channels, 44100);
        EXPECT_EQ(buffer.block, nullptr);
        EXPECT_EQ(buffer.channels, nullptr);
        // The counts drop to 0 along with the pointers, so a loop over numChannels never touches
        // the null table.
        EXPECT_EQ(buffer.numChannels, 0);
        EXPECT_EQ(buffer.numSamples, 0u);
        EXPECT_EQ(HB_MemoryRecord::liveCount(), live);
        EXPECT_TRUE(log.contains("HB_AudioBuffer: cannot hold")) << log.text();
    }
}

TEST(DspAudioBuffer, MoveHandsTheBlockOverOnce)
{
    const int live = HB_MemoryRecord::liveCount();
    LogCapture log;
    {
        HB_AudioBuffer source(3, 2, 96000);
        void* block = source.block;
        float** table = source.channels;
        HB_AudioBuffer target(std::move(source));
        EXPECT_EQ(target.block, block);
        EXPECT_EQ(target.channels, table);
        EXPECT_EQ(target.numSamples, 3u);
        EXPECT_EQ(target.numChannels, 2);
        EXPECT_EQ(target.sampleRate, 96000);
        // The source must give up its pointer, since both destructors run at the end of this
        // scope.
        EXPECT_EQ(source.block, nullptr);
        EXPECT_EQ(source.channels, nullptr);
        EXPECT_EQ(source.numSamples, 0u);
        EXPECT_EQ(source.numChannels, 0);
        EXPECT_EQ(HB_MemoryRecord::liveCount(), live + 1);
    }
    EXPECT_EQ(HB_MemoryRecord::liveCount(), live);
    EXPECT_EQ(log.text(), ""); // no free of null, no double free
}

TEST(DspAudioBuffer, MoveAssignmentFreesTheOldBlockFirst)
{
    const int live = HB_MemoryRecord::liveCount();
    LogCapture log;
    {
        HB_AudioBuffer target(16, 1, 44100);
        HB_AudioBuffer source(4, 3, 48000);
        void* block = source.block;
        EXPECT_EQ(HB_MemoryRecord::liveCount(), live + 2);
        target = std::move(source);
        // The target's former block is gone at once, not only when the source is destroyed.
        EXPECT_EQ(HB_MemoryRecord::liveCount(), live + 1);
        EXPECT_EQ(target.block, block);
        EXPECT_EQ(target.numChannels, 3);
        EXPECT_EQ(source.block, nullptr);

        HB_AudioBuffer& alias = target;
        // An assignment that freed the target's block without noticing the self-move would release
        // the very block it is about to keep.
        target = std::move(alias); // moving onto itself keeps the block
        EXPECT_EQ(target.block, block);
        EXPECT_EQ(HB_MemoryRecord::liveCount(), live + 1);
    }
    EXPECT_EQ(HB_MemoryRecord::liveCount(), live);
    EXPECT_EQ(log.text(), "");
}

} // namespace

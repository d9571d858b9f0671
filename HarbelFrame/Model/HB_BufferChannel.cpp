/*
 * Turns a module record and a channel index into a channel of the block buffer, logging bad input
 * but still answering it.
 */
#include "Model/HB_BufferChannel.h"

#include "Core/HB_STD_Log.h"
#include "Model/HB_Circuit.h"

int32_t GetBufferChannelOffset(const circuitModule* record, int32_t channel, bool output) noexcept
{
    if (!record) return -1;
    const int32_t first = output ? record->outputOffset : record->inputOffset;
    if (record->numChannels == 0)
    {
        HB_STD::debugPrint("Zero Channels means we don't have any per bus... that is can't work");
        return first;
    }
    // With inputOffset 4 and two channels, channel 2 logs and still gives 6.
    if (channel >= record->numChannels)
        HB_STD::debugPrint("GetBufferChannelOffset: channel is out of range (%d vs %d)", channel,
                           int(record->numChannels));
    return first + channel;
}

#pragma once
/* One call of a voice-circuit module for several voices of a group at once (the voice circuit's
   group road): each voice's record (its own copy, as runModule would pass it), its globalData and
   its span in 16-sample ticks. */

#include <cstdint>

struct circuitModule;
class globalData;

struct HB_VoiceGroupCall
{
    circuitModule* record = nullptr;
    globalData* g = nullptr;
    int32_t start = 0;
    int32_t count = 0;
};

// Renders calls[0 .. count) as the module's process function would, call by call: each voice's
// samples, record and state the same bits. Audio thread or a voice worker.
using HB_GroupProcessFunction = void (*)(HB_VoiceGroupCall* calls, int32_t count) noexcept;

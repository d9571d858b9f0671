/* What q3host gui's live audio (LiveAudio.h) asks of a plug-in instance, CLAP (PluginInstance) or
   VST3 (Vst3Instance). */
#pragma once

#include <cstdint>

namespace q3host
{

struct BlockPlan;
class OutputEventList;

// What the live road asks of a plug-in instance of either format. Audio thread only, except
// outputChannels.
class LiveProcessor
{
  public:
    virtual ~LiveProcessor() = default;
    virtual uint32_t outputChannels() const = 0;
    virtual bool startProcessing() noexcept = 0;
    // One block: its events, its length, the frames before it; the main output's channels go to out.
    virtual bool processBlock(const BlockPlan& block, int64_t steadyTime, float* const* out) noexcept = 0;
    // The events the plug-in sent in the last block; null where the format tells the host otherwise.
    virtual const OutputEventList* lastOutput() const { return nullptr; }
    virtual void stopProcessing() noexcept = 0;
};

} // namespace q3host

#pragma once
/* HB_MultiChannelRenderer: runs the engine's main loop in whole 16-sample units for host blocks
   of any length, for up to 16 channels grouped into buses.

   Input samples that do not fill a 16-sample unit are held back (inLatency) and handed to the
   main loop at the start of the next block's first chunk; rendered samples that do not fit the
   host block wait in outLatency. The held-back input and output always add up to 16 samples,
   so the total input-to-output latency is a constant 16 samples.

   The engine embeds one renderer, fills its main-loop context before each call and resets it
   with the engine. Chunks are at most 64 samples, the length of the main loop's IO buffers in
   globalData::busScratch; channel c of the host is IO slot c on the way in, and IO slot
   channelMap[c] on the way out.

   Threads: render runs on the audio thread inside the engine's render; setLayout and reset on
   the thread that resets the engine. Nothing is allocated and no lock is taken. */

#include "Model/HB_Circuit.h"

#include <cstdint>

class HB_AudioMan;
class globalData;

class HB_MultiChannelRenderer
{
  public:
    static constexpr int32_t kMaxChannels = 16;
    static constexpr int32_t kUnit = 16;     // samples per main-loop tick
    static constexpr int32_t kMaxChunk = 64; // samples: the main loop's buffer length
    static constexpr int32_t kNumLayouts = 5;
    static constexpr int32_t kLogCalls = 20; // process-wide: the first calls log their work

    HB_MultiChannelRenderer() noexcept;

    // Layouts 0 one stereo bus, 1 two stereo buses, 2 one bus of 8, 3 a stereo bus and 15 mono
    // buses, 4 sixteen mono buses; any other number keeps the layout. Held samples are kept.
    void setLayout(int32_t layout) noexcept;
    // Clears both latency buffers: 0 input and 16 output samples held, all silent.
    void clearLatency() noexcept;

    // Renders the host block of g.numSamples samples; returns the samples covered by the chunks
    // rendered, for the engine's event carry-over.
    int32_t render(HB_AudioMan& engine, globalData& g) noexcept;

    // The main loop's process context; the engine fills it before each render.
    circuitModule& getContext() noexcept { return mContext; }
    int32_t getInLatencyCounter() const noexcept { return mInLatencyCounter; }
    int32_t getOutLatencyCounter() const noexcept { return mOutLatencyCounter; }
    int32_t getBusChannels(int32_t bus) const noexcept;

  private:
    // One block's walk; the counters are the renderer's fields below.
    struct Block
    {
        int32_t samples = 0;  // host block length
        int32_t channels = 0; // served channels
        int32_t slots = 0;    // IO slots the engine provides
        bool log = false;
    };

    int32_t servedChannels() const noexcept;
    void fillInputs(const Block& b, globalData& g, int32_t chunk) noexcept;
    // Copies what fits of the chunk to the host behind outputPosition; returns the count.
    int32_t copyOutput(const Block& b, globalData& g, int32_t chunk) noexcept;
    void holdBackInput(const Block& b, const globalData& g) noexcept;
    void releaseHeldOutput(const Block& b, globalData& g) noexcept;
    void holdBackOutput(const Block& b, const globalData& g, int32_t chunk, int32_t copied) noexcept;
    void rampBusZero(const Block& b, globalData& g, float target) noexcept;
    const float* ioSlot(const Block& b, const globalData& g, int32_t channel) const noexcept;

    circuitModule mContext{};
    float mInLatency[kMaxChannels][kUnit] = {};  // held-back input per channel
    float mOutLatency[kMaxChannels][kUnit] = {}; // rendered, not yet given to the host
    int32_t mBusChannels[kMaxChannels] = {};     // channels per bus, in bus order
    int32_t mChannelMap[kMaxChannels] = {};      // host output channel -> main-loop output buffer
    int32_t mInLatencyCounter = 0;               // 0..15
    int32_t mOutLatencyCounter = 16;             // 16 - mInLatencyCounter
    int32_t mSamplesToRender = 0;                // host samples of the block not yet in a chunk
    int32_t mInputPosition = 0;                  // in the host input of the block
    int32_t mOutputPosition = 0;                 // in the host output of the block
    float mGain = -1.f; // bus 0 gain reached at the end of the last block; < 0 before the first
};

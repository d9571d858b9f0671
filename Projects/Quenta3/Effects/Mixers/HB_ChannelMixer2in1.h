#pragma once
/* The channel mixers of the module grids: HB_ChannelMixer2in1Impl here, the four-in-one and the
   four-in-four mixers beside it. Unlike the effect frame they have no voice objects: the circuit
   calls their own process function once per voice and span with the voice's data block, and all
   per-voice state (current gains, flags) lives in that block. They are built over HB_AudioObject
   directly, because the frame's template expects voice objects.

   namespace HB_ChannelMixer holds what the three share (channel and modulation access, the flags
   handed from event handlers to the process) and the pan laws of the two-in-one mixer; all of it
   framework-free apart from reading globalData. */

#include "Model/HB_AudioObject.h"

#include <atomic>
#include <cstdint>

class globalData;
struct circuitModule;

namespace HB_ChannelMixer
{

inline constexpr int32_t kTickSamples = 16;
inline constexpr int32_t kBlockSamples = 64;

// The four gains of one stereo input: left to left, left to right, right to left, right to right.
struct Gains
{
    float ll{0.f}, lr{0.f}, rl{0.f}, rr{0.f};
};

// The framework's pan laws (DSP/HB_SampleTools.h) as gain records; p is the position -1..1.
Gains panLawStereo(float p) noexcept;
Gains panLawStereoSwapped(float p) noexcept;
Gains panLawBalance(float p) noexcept;
Gains panLawBalanceSwapped(float p) noexcept;

// The span's samples of a stereo pair at channel (and channel + 1), null when the pair lies
// outside the engine's channels or the span outside the block.
float* channelSpan(const globalData* g, int32_t channel, int32_t start) noexcept;
bool spanValid(int32_t start, int32_t count) noexcept;
// Value of modulation source at 4-sample step `step` of the block (0..15); 0 for no source or an
// index outside the engine's sources.
float modulationValue(const globalData* g, int32_t source, int32_t step) noexcept;

// The four-input mixers' meters fall by 10 % per 50 ms of audio once no voice has fed them for
// 1000 ticks. Stepped by the engine's render before each block, on the audio thread that also
// reads the meters; returns the falls due for `samples` more samples (pending keeps the rest).
inline constexpr uint64_t kMeterHoldTicks = 1000;
inline constexpr float kMeterFall = 0.9f;
int32_t meterFalls(const globalData& g, uint64_t lastFedTick, int32_t samples, float& pending) noexcept;

// Logs text once per module life: the check runs on the audio thread at every call.
void alertOnce(std::atomic<bool>& logged, const char* text) noexcept;

} // namespace HB_ChannelMixer

namespace HB_ChannelMixer2in1
{

// Parameter indexes: persisted in presets, never renumber.
enum Parameter : int32_t
{
    kVolume1,
    kVolume1Depth,
    kPan1,
    kPan1Depth,
    kVolume2,
    kVolume2Depth,
    kPan2,
    kPan2Depth,
    kPanMode1,
    kFlip1,
    kPhase1,
    kVolume1Source,
    kPan1Source,
    kPanMode2,
    kFlip2,
    kPhase2,
    kVolume2Source,
    kPan2Source,
    kNumParams
};
static_assert(kNumParams == 18);

// One input's parameters, in the data record's order.
struct InputData
{
    float pan, volume;
    int32_t panMode, phaseInvert, flip;
    float panDepth;
    int32_t panSource;
    float volumeDepth;
    int32_t volumeSource;
};

struct Data
{
    InputData in[2];
    int32_t secondChannel; // first channel of input 2, from the grid
    int32_t channelCount;  // the factory's; only 2 is processed
};
static_assert(sizeof(Data) == 20 * 4);

// Per-voice block, zero-filled by the engine.
struct VoiceData
{
    int32_t snap;                    // next span jumps to its targets
    HB_ChannelMixer::Gains gains[2]; // current gains of inputs 1 and 2
    uint8_t voiceStart;              // set by the voice restart event
};

// The four gains of an input for its parameters and the end-of-span modulation values.
HB_ChannelMixer::Gains targetGains(const InputData& in, float volumeMod, float panMod) noexcept;

} // namespace HB_ChannelMixer2in1

class HB_ChannelMixer2in1Impl : public HB_AudioObject
{
  public:
    uint64_t getChannelsRead(const circuitModule& record, uint64_t firsts) override;
    using Data = HB_ChannelMixer2in1::Data;
    static constexpr int32_t kNumParams = HB_ChannelMixer2in1::kNumParams;

    HB_ChannelMixer2in1Impl(HB_AudioMan* owner, const char* name, int32_t channels);
    static HB_ChannelMixer2in1Impl* create(HB_AudioMan* parent, const char* name, int32_t channels) noexcept;

    int32_t getVoiceDataSize() override;
    int32_t getDataSize() override { return static_cast<int32_t>(sizeof(Data)); }
    const HB_parameter* getParamInfo(int32_t index) override;
    int32_t getOptionNames(int32_t index, const HB_Name32** names) override;
    void* getParameterPointer(int32_t index) override;
    void setup(globalData* g) override;
    void activate() override; // the sample-rate step: every voice snaps
    void setSideChainBuffer(int32_t channel) override;
    int32_t getNumInputs() override { return 2; }
    int32_t getNumOutputs() override { return 1; }
    HB_ProcessFunction getProcessFunction(globalData* g) override;
    void handleGateFields(int32_t* voice, int32_t* state, float* value, float* value2,
                          void* context) override;
    bool handleEvent(HB_MidiEvent* event, uint32_t* timeStamp) override;

    static void render(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept;

    HB_ChannelMixer2in1::VoiceData* voiceBlock(int32_t voice);
    Data* data() { return static_cast<Data*>(getDataBlock()); }

  private:
    void snapAll();

    // build thread: fixed by the factory
    int32_t mChannels;
    // audio thread: one alert per module for an unusable channel layout
    std::atomic<bool> mAlerted{false};
};

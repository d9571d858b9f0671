#pragma once
/* HB_ChannelMixer4in4Impl: routes four stereo pairs into the same four pairs through a 4 x 4
   gain matrix ("multiScan"): each output scans the ring of inputs ("pull") or each input scans
   the ring of outputs ("push"), with the blend laws of the four-in-one mixer. A trigger rising
   above 0.5 snaps the matrix to its targets once; otherwise it moves 5 % of the way per span.

   Channel-mixer conventions as in HB_ChannelMixer2in1.h. Threads: the process runs per voice on
   the audio thread and the voice workers; the sixteen meters are written by the metered voice and
   fall in decayMeters, which the engine's render runs before each block on the audio thread. */

#include "Effects/Mixers/HB_ChannelMixer2in1.h"

#include <atomic>
#include <cstdint>

namespace HB_ChannelMixer4in4
{

// Parameter indexes: persisted in presets, never renumber.
enum Parameter : int32_t
{
    kTriggerSource,
    kMatrixMode,
    kBlend,
    kTarget,
    kScan1, // then per scan set n (0..3) at kScan1 + 6 n: scan, depth, source, width, depth, source
    kMeter11 = kScan1 + 24,
    kNumParams = kMeter11 + 16
};
static_assert(kNumParams == 44);
enum ScanField : int32_t
{
    kFieldScan,
    kFieldScanDepth,
    kFieldScanSource,
    kFieldWidth,
    kFieldWidthDepth,
    kFieldWidthSource,
    kNumScanFields
};
enum Target : int32_t
{
    kPull,
    kPush
};

struct Data
{
    int32_t matrixMode, blend, target;
    struct ScanSet
    {
        float scan, scanDepth;
        int32_t scanSource;
        float width, widthDepth;
        int32_t widthSource;
    } set[4];
    int32_t channelCount;
    int32_t triggerSource;
};
static_assert(sizeof(Data) == 29 * 4);

// Per-voice block, zero-filled by the engine.
struct VoiceData
{
    int32_t snap;
    uint8_t armed;      // a rise of the trigger above 0.5 snaps once
    float matrix[4][4]; // [output][input]
};

// Target gains [output][input] for "multiScan" from the scan sets' positions and widths.
void matrixTargets(int32_t blend, int32_t target, const float position[4], const float width[4],
                   float out[4][4]) noexcept;

} // namespace HB_ChannelMixer4in4

class HB_ChannelMixer4in4Impl : public HB_AudioObject
{
  public:
    uint64_t getChannelsRead(const circuitModule& record, uint64_t firsts) override;
    using Data = HB_ChannelMixer4in4::Data;
    static constexpr int32_t kNumParams = HB_ChannelMixer4in4::kNumParams;

    HB_ChannelMixer4in4Impl(HB_AudioMan* owner, const char* name, int32_t channels, int32_t pair1,
                            int32_t pair2, int32_t pair3, int32_t pair4);
    static HB_ChannelMixer4in4Impl* create(HB_AudioMan* parent, const char* name, int32_t channels,
                                           int32_t pair1, int32_t pair2, int32_t pair3,
                                           int32_t pair4) noexcept;

    int32_t getVoiceDataSize() override;
    int32_t getDataSize() override { return static_cast<int32_t>(sizeof(Data)); }
    const HB_parameter* getParamInfo(int32_t index) override;
    int32_t getOptionNames(int32_t index, const HB_Name32** names) override;
    void* getParameterPointer(int32_t index) override;
    HB_ValueToString::ValueString getValueString(int32_t index, HB_ParamValue value) override;
    void setup(globalData* g) override;
    void activate() override;
    int32_t getNumInputs() override { return 4; }
    int32_t getNumOutputs() override { return 4; }
    HB_ProcessFunction getProcessFunction(globalData* g) override;
    void handleGateFields(int32_t* voice, int32_t* state, float* value, float* value2,
                          void* context) override;

    // audio thread, before each block of `samples`
    void decayMeters(int32_t samples) noexcept;

    static void render(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept;

    HB_ChannelMixer4in4::VoiceData* voiceBlock(int32_t voice);
    Data* data() { return static_cast<Data*>(getDataBlock()); }
    float meter(int32_t input, int32_t output) const { return mMeters[output][input]; }

  private:
    void snapAll();
    void renderSpan(HB_ChannelMixer4in4::VoiceData& v, const Data& d, globalData* g, float* pairs[4],
                    int32_t start, int32_t steps, bool metered) noexcept;

    // build thread
    int32_t mChannels;
    int32_t mPairs[4];
    // written by the metered voice, decayed before each block (audio thread); [output][input]
    float mMeters[4][4]{};
    float mFallPending = 0.f; // samples towards the next fall
    std::atomic<uint64_t> mLastMeterTick{0};
    std::atomic<bool> mAlerted{false};
};

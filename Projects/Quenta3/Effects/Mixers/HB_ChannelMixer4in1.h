#pragma once
/* HB_ChannelMixer4in1Impl: four stereo inputs into one stereo output, one gain per input, chosen
   by "Sum" (a volume each), "Scan" (a position and width on the ring of the four inputs, with the
   scan window shapes below, which the four-in-four mixer shares) or "Vector" (a point moving
   through five positions A..E in the square whose corners are the inputs).

   It follows the channel-mixer conventions of HB_ChannelMixer2in1.h: no voice objects, state in
   the per-voice data blocks, its own process function.

   Threads: the process runs per voice on the audio thread and the voice workers; the meters and
   the pending "x_now"/"y_now" position are written there by the metered voice only. The meters
   fall in decayMeters, which the engine's render runs before each block on the audio thread. The
   position reaches the parameter manager from publishPosition on the main thread, because
   setting a parameter with host notification is main-thread work. */

#include "Effects/Mixers/HB_ChannelMixer2in1.h"

#include <atomic>
#include <cstdint>

namespace HB_ChannelMixer4in1
{

// Parameter indexes: persisted in presets, never renumber.
enum Parameter : int32_t
{
    kTriggerSource,
    kMode,
    kVolume1,
    kVolume1Depth,
    kVolume1Source,
    kScan = 14,
    kScanDepth,
    kScanSource,
    kWidth,
    kWidthDepth,
    kWidthSource,
    kBlend,
    kAX,
    kAY,
    kABTime,
    kEY = kAX + 13,
    kTimeBase,
    kLoopMode,
    kXDepth,
    kXSource,
    kYDepth,
    kYSource,
    kXNow,
    kYNow,
    kMeter1,
    kNumParams = kMeter1 + 4
};
static_assert(kNumParams == 47);

enum Mode : int32_t
{
    kSum,
    kScanMode,
    kVector,
    kNumModes
};
enum Blend : int32_t
{
    kPower,
    kLinear,
    kSwitched,
    kNumBlends
};
inline constexpr int32_t kNumLoopModes = 9;
inline constexpr int32_t kFirstTimeBase = -3;
inline constexpr int32_t kNumTimeBases = 27;

// Stored in this order, which differs from the table's.
struct Data
{
    int32_t mode;
    struct Volume
    {
        float volume, depth;
        int32_t source;
    } volume[4];
    float scan, scanDepth;
    int32_t scanSource;
    float width, widthDepth;
    int32_t widthSource;
    int32_t blend;
    float path[14]; // ax, ay, A-B time, bx, by, B-C time, ... ex, ey: positions 0..100, times 0..500
    float xNow, yNow;
    int32_t loopMode, timeBase;
    float xDepth;
    int32_t xSource;
    float yDepth;
    int32_t ySource;
    int32_t channelCount;
    int32_t triggerSource;
};
static_assert(sizeof(Data) == 44 * 4);

// Per-voice block, zero-filled by the engine.
struct VoiceData
{
    int32_t snap;
    float gains[4];
    double vectorTime; // seconds since the path restarted
    uint8_t running;
    uint8_t high;       // trigger above its threshold
    uint8_t voiceStart; // set by the voice restart event
    int32_t publishCounter;
    float scanPosition, width; // current, smoothed
};

// Triangle windows of half-width w around ring position i, repeated every 4; their square root
// with root. 0 when w <= 0.
float mixerScanWindow(int32_t i, float p, float w, bool root) noexcept;
// 1 when the ring distance of p from i is at most w/2, else 0.
float mixerScanSwitch(int32_t i, float p, float w) noexcept;
float blendGain(int32_t blend, int32_t i, float p, float w) noexcept;

// Milliseconds of one time-base unit at tempo (quarters per minute); the value is clamped.
float timeBaseMs(int32_t timeBase, double tempo) noexcept;
// The point on the path at time tau (seconds) for segment durations (seconds); offsets added
// to every point; clamped to 0..1.
void vectorPosition(const float path[14], const double segment[4], double tau, float xm, float ym, double& x,
                    double& y) noexcept;
// tau for the voice's time: loops past the path's end by the loop mode.
double loopedTime(int32_t loopMode, const double segment[4], double time) noexcept;
// sqrt(max(0, 1 - distance to the corner)) for inputs at (0,1), (1,1), (0,0), (1,0)
void vectorGains(double x, double y, float gains[4]) noexcept;
// "Scan" text: 1.00 at 0 and at 4
HB_ValueToString::ValueString scanText(float value) noexcept;

} // namespace HB_ChannelMixer4in1

class HB_ChannelMixer4in1Impl : public HB_AudioObject
{
  public:
    uint64_t getChannelsRead(const circuitModule& record, uint64_t firsts) override;
    using Data = HB_ChannelMixer4in1::Data;
    static constexpr int32_t kNumParams = HB_ChannelMixer4in1::kNumParams;

    HB_ChannelMixer4in1Impl(HB_AudioMan* owner, const char* name, int32_t channels, int32_t in1, int32_t in2,
                            int32_t in3, int32_t in4);
    static HB_ChannelMixer4in1Impl* create(HB_AudioMan* parent, const char* name, int32_t channels,
                                           int32_t in1, int32_t in2, int32_t in3, int32_t in4) noexcept;

    int32_t getVoiceDataSize() override;
    int32_t getDataSize() override { return static_cast<int32_t>(sizeof(Data)); }
    const HB_parameter* getParamInfo(int32_t index) override;
    int32_t getOptionNames(int32_t index, const HB_Name32** names) override;
    void* getParameterPointer(int32_t index) override;
    HB_ValueToString::ValueString getValueString(int32_t index, HB_ParamValue value) override;
    void init() override;
    void setup(globalData* g) override;
    void activate() override;
    int32_t getNumInputs() override { return 4; }
    int32_t getNumOutputs() override { return 1; }
    bool clampsModulatedValues() override { return false; } // "Scan" and widths wrap and go past 4
    HB_ProcessFunction getProcessFunction(globalData* g) override;
    void handleGateFields(int32_t* voice, int32_t* state, float* value, float* value2,
                          void* context) override;
    bool handleEvent(HB_MidiEvent* event, uint32_t* timeStamp) override;

    // audio thread, before each block of `samples`
    void decayMeters(int32_t samples) noexcept;
    // main thread, every 50 ms: the pending position display
    void publishPosition();

    static void render(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept;

    HB_ChannelMixer4in1::VoiceData* voiceBlock(int32_t voice);
    Data* data() { return static_cast<Data*>(getDataBlock()); }
    float meter(int32_t i) const { return mMeters[i]; }

  private:
    struct Span; // one call of one voice: HB_ChannelMixer4in1.cpp
    void renderSpan(Span& s) noexcept;
    void resetVoices(int32_t snap);

    // build thread
    int32_t mChannels;
    int32_t mInputs[4];
    int32_t mGateSource = 0, mReleaseSource = 0; // found by name in init
    // written by the metered voice, decayed before each block (audio thread)
    float mMeters[4]{};
    float mFallPending = 0.f; // samples towards the next fall
    std::atomic<uint64_t> mLastMeterTick{0};
    // handed from the metered voice to the main thread: 100 x, 100 y
    std::atomic<float> mPendingX{0.f}, mPendingY{0.f};
    std::atomic<bool> mPositionPending{false};
    std::atomic<bool> mAlerted{false};
};

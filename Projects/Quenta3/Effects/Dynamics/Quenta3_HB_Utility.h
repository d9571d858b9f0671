#pragma once
/* The utility of the module grids ("Util1: Utility 1" .. "Util8: Utility 8"): gain with mute and
   a x4 boost, stereo placement and routing (with mid/side conversion), mid/side gains, mono bass
   below a crossover, signal hygiene (DC block, polarity) and metering. Every mode meters its
   output into meterL and meterR, which the product engine lowers by 0.3 before every host block
   (decayMeters) and the voices raise again.

   The per-sample pieces (filter section, DC blocker, followers, the meter scale) live in
   namespace Quenta3_HB_Utility; Quenta3_HB_UtilityVoice runs them over one block.

   Threads: voices render on the audio thread and the voice workers; the two meters are shared by
   every voice of the module and are relaxed atomics (a lost raise only changes a display). */

#include "Effects/Frame/Quenta3_EffectFrame.h"
#include "Model/HB_AudioObjectTmpl.h"
#include "Model/HB_SimpleAudioObject.h"

#include <atomic>
#include <cstdint>

namespace Quenta3_HB_Utility
{

// Parameter indexes: persisted in presets, never renumber.
enum Parameter : int32_t
{
    kMode,
    kGain,
    kBoost,
    kMute,
    kPan,
    kWidth,
    kStereo,
    kMidGain,
    kSideGain,
    kMidToSide,
    kMonoCutoff,
    kMonoSource,
    kDcBlock,
    kInvert,
    kMeterL,
    kMeterR,
    kMeterMode,
    kNumParams
};
static_assert(kNumParams == 17);

enum Mode : int32_t
{
    kModeGain,
    kModeStereo,
    kModeMidSide,
    kModeBassMono,
    kModeSignal,
    kModeMeter,
    kNumModes
};
enum StereoMode : int32_t
{
    kLR,
    kRL,
    kLRtoMS,
    kMStoLR,
    kMSAuto,
    kNumStereoModes
};

struct Data
{
    int32_t mode;
    float gain;
    int32_t boost, mute;
    float pan, width;
    int32_t stereo;
    float midGain, sideGain;
    int32_t midToSide;
    float monoCutoff;
    int32_t monoSource, dcBlock, invert, meterMode;
};
static_assert(sizeof(Data) == 15 * 4);

inline constexpr float kMeterFloor = -160.f;

// Zero-delay state-variable section, k = 1.4142271.
struct Section
{
    float s1{0.f}, s2{0.f};
    float c1{0.f}, c2{0.f}, c3{0.f};
    static constexpr float k = 1.4142271f;

    void setG(float g) noexcept;
    // returns the low output; band receives the band output
    float tick(float x, float& band) noexcept;
    float lowPass(float x) noexcept
    {
        float band;
        return tick(x, band);
    }
    float highPass(float x) noexcept
    {
        float band;
        const float low = tick(x, band);
        return x - k * band - low;
    }
    void clear() noexcept { s1 = s2 = 0.f; }
};

// First-order highpass at 20 Hz: y = (x + s) / (1 + g), s = 2 (y - x) - s.
struct DcBlocker
{
    float s{0.f};
    float g{1.f};
    float inv{0.5f}; // 1 / (1 + g)
    float process(float x) noexcept
    {
        const float y = (x + s) * inv;
        s = 2.f * (y - x) - s;
        return y;
    }
};

// Attack/release follower: state = (state - x) k + x, k = rise when x > state.
struct Follower
{
    float state{1e-10f};
    float rise{0.98961174f}, fall{0.99947798f};
    float process(float x) noexcept
    {
        state = (state - x) * (x > state ? rise : fall) + x;
        return state;
    }
};

struct OnePole
{
    float state{1e-10f};
    float c{0.13279152f};
    float process(float x) noexcept
    {
        state += c * (x - state);
        return state;
    }
};

// About three times the level in decibels: 6.0377364 log2(level^3) by a fast estimate; -160
// below a cube of 1e-8.
float meterScale(float level) noexcept;
// The four placement gains m0..m3 for G (0..400), pan -100..100 and width 0..100.
void placementGains(float gain, float pan, float width, float m[4]) noexcept;

} // namespace Quenta3_HB_Utility

class Quenta3_HB_UtilityImpl
    : public HB_AudioObjectTmpl<HB_SimpleAudioObject, Quenta3_HB_UtilityImpl, Quenta3_HB_Utility::Parameter,
                                Quenta3_HB_Utility::Data>
{
  public:
    // reads and writes only the channel pairs its record's offsets name
    uint64_t getChannelsRead(const circuitModule&, uint64_t firsts) override
    {
        return spreadChannels(firsts, 2);
    }
    static constexpr const char* kClassName = "Quenta3_HB_UtilityImpl";

    class Quenta3_HB_UtilityVoice : public HB_SimpleAudioObject::Voice
    {
      public:
        explicit Quenta3_HB_UtilityVoice(Quenta3_HB_UtilityImpl* module) noexcept;
        void attach(globalData*) override {}
        void setSampleRate(float rate) override;
        void reset() noexcept override { mReset = true; }
        void start() noexcept override { mArmed = true; } // a new note: look for its trigger
        void event(int32_t, float, float) noexcept override {}
        void processBlock(int32_t start, int32_t count) noexcept override;

      private:
        void clearState() noexcept;
        void setRamps(const Quenta3_HB_Utility::Data& p, int32_t n) noexcept;
        void placeAndRoute(const Quenta3_HB_Utility::Data& p, float& l, float& r, float m[4]) noexcept;
        void bassMono(const Quenta3_HB_Utility::Data& p, float l, float r, float& outL, float& outR) noexcept;
        void meter(float left, float right, bool peak) noexcept;

        // rendering thread only
        Quenta3_HB_UtilityImpl* mModule;
        float mRate{0.f};
        bool mReset{true};
        bool mArmed{true};
        float mAutoLevel{1e-10f};
        float mAutoRise{0.98961174f}, mAutoFall{0.99947798f};
        Quenta3_HB_Utility::DcBlocker mDc[2];
        Quenta3_HB_Utility::Follower mPeak[2];
        Quenta3_HB_Utility::OnePole mRms[2];    // mean square
        Quenta3_HB_Utility::OnePole mSmooth[2]; // meter scale
        Quenta3_HB_Utility::Section mHigh[2], mLow[2][2];
        Quenta3_EffectFrame::Ramp mGain, mPan, mWidth, mMid, mSide, mCutoff, mBlend;
    };
    using VoiceType = Quenta3_HB_UtilityVoice;

    Quenta3_HB_UtilityImpl(HB_AudioMan* owner, const char* name, int32_t onVoiceGrid = 0);

    void init() override;
    void* getParameterPointer(int32_t index) override;
    // before every host block: both meters fall by 0.3, without a floor
    void decayMeters() noexcept;
    float meterLeft() const noexcept { return mMeter[0].load(std::memory_order_relaxed); }
    float meterRight() const noexcept { return mMeter[1].load(std::memory_order_relaxed); }
    void raiseMeter(int32_t side, float value) noexcept;
    void setMeter(int32_t side, float value) noexcept
    {
        mMeter[side].store(value, std::memory_order_relaxed);
    }
    bool onVoiceGrid() const noexcept { return mOnVoiceGrid != 0; }
    int32_t triggerSource() const noexcept { return mTriggerSource; }

    static const HB_parameter* parameterTable();
    static int32_t storageOffset(int32_t index) noexcept;
    static int32_t optionNames(int32_t index, const HB_Name32** names) noexcept;

  private:
    // every voice raises them; the display reads them (relaxed)
    std::atomic<float> mMeter[2]{0.f, 0.f};
    static_assert(std::atomic<float>::is_always_lock_free && sizeof(std::atomic<float>) == sizeof(float));
    // build thread
    int32_t mOnVoiceGrid;
    int32_t mTriggerSource{0};
};

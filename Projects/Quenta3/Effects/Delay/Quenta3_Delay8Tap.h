#pragma once
/* The 8-tap delay of the FX grid ("8-Tap1: 8-Tap 1").

   The stereo input is summed to mono and feeds eight taps, each with its own note value, time
   ratio, switch, level and pan, a high-pass and a low-pass, a 524288-sample line and its own
   feedback. "Parallel" runs the taps side by side, "Series" chains the taps that are on and
   returns the last one to tap 1, "FourFour" pairs them (tap 2 repeats tap 1, and so on). Width,
   the panic crossfade and the dry/wet mix are those of the delay module. Host rate throughout. */

#include "DSP/HB_SampleDelay.h"
#include "Effects/Delay/Quenta3_DelayWrap.h"
#include "Effects/Frame/Quenta3_EffectFrame.h"
#include "Effects/Frame/Quenta3_TailResidue.h"
#include "Model/HB_AudioObjectTmpl.h"
#include "Model/HB_SimpleAudioObject.h"

#include <cstdint>

namespace Quenta3_Delay8Tap
{

inline constexpr int32_t kTaps = 8;

// Parameter indexes: persisted in presets, never renumber.
enum Parameter : int32_t
{
    kTempo1 = 0, // .. kTempo1 + 7
    kRatio1 = 8, // .. 15
    kPan1 = 16,  // .. 23
    kGain1 = 24, // .. 31
    kLowPass = 32,
    kHighPass,
    kDryWet,
    kWidth,
    kFeedback,
    kRoutingMode,
    kPanic,
    kOn1 = 39, // .. 46
    kNumParams = 47
};

enum Routing : int32_t
{
    kParallel,
    kSeries,
    kFourFour,
    kNumRoutings
};

struct Data
{
    int32_t tempo[kTaps];
    float ratio[kTaps], pan[kTaps], gain[kTaps];
    int32_t on[kTaps];
    float dryWet, feedback, lowPass, highPass;
    int32_t spare1, routingMode, spare2;
    float width;
    int32_t panic;
};
static_assert(sizeof(Data) == 49 * 4);

// Loop gain of a tap of time seconds so that its echoes fall 60 dB in 20 |feedback| seconds,
// with the sign of feedback (-1..1); 0 without feedback.
float loopGain(float tapSeconds, float feedback) noexcept;

// One frame of the eight taps: inputs, switches and loop gains in, outputs and memories out.
struct TapFrame
{
    float out[kTaps]{};
    float memory[kTaps]{}; // fed back at the next frame
};
// The routing rules between taps and for the feedback memories, given the mono input m and a
// function that runs tap k (filters, line) on its input.
template <class RunTap>
void routeFrame(int32_t routing, float m, const bool* on, const float* gains, TapFrame& f,
                RunTap&& runTap) noexcept
{
    float input[kTaps];
    for (int32_t k = 0; k < kTaps; ++k)
        input[k] = on[k] ? m + gains[k] * f.memory[k] : m;
    for (int32_t k = 0; k < kTaps; ++k)
    {
        f.out[k] = on[k] ? runTap(k, input[k]) : 0.f;
        if (k + 1 == kTaps) break;
        if (routing == kSeries)
            input[k + 1] = on[k] ? f.out[k] : input[k];
        else if (routing == kFourFour && k % 2 == 0 && on[k])
            input[k + 1] = f.out[k] + gains[k + 1] * f.memory[k + 1];
    }
    for (int32_t k = 0; k < kTaps; ++k)
        f.memory[k] = 0.f;
    if (routing == kParallel)
        for (int32_t k = 0; k < kTaps; ++k)
            f.memory[k] = on[k] ? f.out[k] : 0.f;
    else if (routing == kFourFour)
        for (int32_t k = 1; k < kTaps; k += 2)
            f.memory[k] = on[k] ? f.out[k] : 0.f;
    else
    {
        for (int32_t k = kTaps - 1; k >= 1; --k)
            if (on[k])
            {
                f.memory[0] = f.out[k];
                return;
            }
        f.memory[0] = on[0] ? f.out[0] : 0.f;
    }
}

} // namespace Quenta3_Delay8Tap

class Quenta3_Delay8TapImpl : public HB_AudioObjectTmpl<HB_SimpleAudioObject, Quenta3_Delay8TapImpl,
                                                        Quenta3_Delay8Tap::Parameter, Quenta3_Delay8Tap::Data>
{
  public:
    bool movesInSilence(const globalData*) override { return true; } // its taps' modulation runs on
    static constexpr const char* kClassName = "Quenta3_Delay8TapImpl";
    static constexpr int32_t kLineSize = 524288;

    class Quenta3_Delay8TapVoice : public HB_SimpleAudioObject::Voice
    {
      public:
        explicit Quenta3_Delay8TapVoice(Quenta3_Delay8TapImpl* module) noexcept;
        void attach(globalData* g) override;
        void reset() noexcept override;
        void event(int32_t, float, float) noexcept override {}
        void processBlock(int32_t start, int32_t count) noexcept override;

        float tapLoopGain(int32_t tap) const noexcept { return mLoopGain[tap].target; }

      private:
        void clearState(const Quenta3_Delay8Tap::Data* p) noexcept;
        void tapTimes(const Quenta3_Delay8Tap::Data& p, float* seconds) const noexcept;
        void setTapFilters(float lowPass, float highPass) noexcept;
        void clearMemory() noexcept; // the lines, the filters and the feedback memories to +0
        void clearLoop() noexcept;   // the filters and the feedback memories to +0
        bool drainsDiedTail(int32_t n) noexcept;

        // rendering thread only (reset comes from the thread that resets the module)
        HB_SampleDelay mLines[Quenta3_Delay8Tap::kTaps] = {
            HB_SampleDelay(kLineSize), HB_SampleDelay(kLineSize), HB_SampleDelay(kLineSize),
            HB_SampleDelay(kLineSize), HB_SampleDelay(kLineSize), HB_SampleDelay(kLineSize),
            HB_SampleDelay(kLineSize), HB_SampleDelay(kLineSize)};
        float mDry[2][Quenta3_EffectFrame::kBlockSamples];
        Quenta3_EffectFrame::Ramp mTime[Quenta3_Delay8Tap::kTaps]; // seconds
        Quenta3_EffectFrame::Ramp mLoopGain[Quenta3_Delay8Tap::kTaps];
        Quenta3_EffectFrame::SvfState mSmooth[Quenta3_Delay8Tap::kTaps]; // 10 Hz, k = 2
        Quenta3_EffectFrame::SvfCoefficients mSmoothing;
        Quenta3_EffectFrame::SvfCoefficients mHighCoefficients, mLowCoefficients; // k = 1.2
        Quenta3_EffectFrame::SvfState mHigh[Quenta3_Delay8Tap::kTaps], mLow[Quenta3_Delay8Tap::kTaps];
        Quenta3_Delay8Tap::TapFrame mFrame;
        Quenta3_DelayWrap::PanicMix mPanic;
        Quenta3_TailResidue mResidue; // what the lines and filters took in
        int32_t mDrain{0};            // samples the lines still take +0 for, draining a died tail
        float mRate{0.f};
        bool mFirstBlock{true};
    };
    using VoiceType = Quenta3_Delay8TapVoice;

    Quenta3_Delay8TapImpl(HB_AudioMan* owner, const char* name);

    HB_ValueToString::ValueString getValueString(int32_t index, HB_ParamValue value) override;

    static const HB_parameter* parameterTable();
    static int32_t storageOffset(int32_t index) noexcept;
    static int32_t optionNames(int32_t index, const HB_Name32** names) noexcept;
};

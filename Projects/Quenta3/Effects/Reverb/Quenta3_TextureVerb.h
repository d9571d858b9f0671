#pragma once
/* The texture reverb of the FX grid ("TxVb: Texture"): a granular reverb.

   The input (plus the reverb's feedback) is recorded into a ring of several seconds at the grain
   rate isr = m sr (m = 2 up to 80 kHz host rates, else 1); the grain engine
   (Quenta3_TextureVerbGrainEngine.h) plays grains from it; the grains pass a pre-delay, the Lush
   allpass diffuser and two four-lane tank stages at the host rate, whose output returns into the
   recording. Freeze stops the recording (a trigger source can toggle it), a grain-trigger source
   starts grains on its rising edges. Recording, grains and reverb are sized from isr, so with
   m = 2 the reverb's delays last twice as long at the host rate. */

#include "DSP/HB_Polyphase.h"
#include "DSP/HB_SampleDelay.h"
#include "Effects/Frame/Quenta3_EffectFrame.h"
#include "Effects/Reverb/Quenta3_Reverb2Lush.h"
#include "Effects/Reverb/Quenta3_TextureVerbGrainEngine.h"
#include "Model/HB_AudioObjectTmpl.h"
#include "Model/HB_SimpleAudioObject.h"

namespace Quenta3_TextureVerb
{

// Parameter indexes: persisted in presets, never renumber.
enum Parameter : int32_t
{
    kTriggerSource,
    kGrainTrigger,
    kGrainTriggerMeter,
    kGrainSize,
    kGrainShape,
    kReadSpeed,
    kReadSpeedFine,
    kJitter,
    kScatter,
    kPosition,
    kDirection,
    kStereoWidth,
    kDensity,
    kFreeze,
    kFreezeMeter,
    kDecay,
    kSize,
    kAmount,
    kFeedback,
    kDryWet,
    kNumParams
};
static_assert(kNumParams == 20);

struct Data
{
    int32_t triggerSource, grainTrigger;
    float grainSize, grainShape, readSpeed, readSpeedFine, jitter, scatter, position, direction, width,
        density;
    int32_t freeze;
    float decay, size, amount, feedback, dryWet;
};

using TankStage = Quenta3_Reverb2::TankStage;

// Grains in flight N (1..24) and the start mode of a Density -100..100.
int32_t grainCount(float density) noexcept;
int32_t grainMode(float density) noexcept; // 1 random for Density >= 0, else 0 spaced

// The values the block derives from the parameters at the grain rate x.
struct Derived
{
    float speed{1.f}, jitter{0.f};
    int32_t grainLength{1};
    float scatter{0.f};
    int32_t count{1};
    float preDelay{0.f};
    float amount{0.f}, decay{0.f};
    float a{0.f}, b{0.f}; // tank lengths
};
Derived derive(const Data& p, float rate) noexcept;

} // namespace Quenta3_TextureVerb

class Quenta3_TextureVerbImpl
    : public HB_AudioObjectTmpl<HB_SimpleAudioObject, Quenta3_TextureVerbImpl, Quenta3_TextureVerb::Parameter,
                                Quenta3_TextureVerb::Data>
{
  public:
    bool movesInSilence(const globalData*) override
    {
        return true;
    } // its grains and their random draws run on
    static constexpr const char* kClassName = "Quenta3_TextureVerbImpl";
    static constexpr int32_t kRecordingSize = 1048576; // samples

    class Quenta3_TextureVerbVoice : public HB_SimpleAudioObject::Voice
    {
      public:
        explicit Quenta3_TextureVerbVoice(Quenta3_TextureVerbImpl* module) noexcept;
        ~Quenta3_TextureVerbVoice() override;
        void attach(globalData* g) override { initialize(g); }
        void reset() noexcept override;
        void event(int32_t, float, float) noexcept override {}
        void processBlock(int32_t start, int32_t count) noexcept override;

        const Quenta3_TextureVerb::GrainEngine& engine() const noexcept { return mEngine; }
        const Quenta3_TextureVerb::GrainBuffer& recording() const noexcept { return mRecording; }
        float grainRate() const noexcept { return mGrainRate; }
        float preDelaySamples() const noexcept { return mDerived.preDelay; }
        float stageCutoffG() const noexcept;

      private:
        struct SubBlock;
        void initialize(globalData* g);
        void reinitialise(float hostRate) noexcept;
        void configureEngine(const Quenta3_TextureVerb::Data& p) noexcept;
        void setTanks(float lfo) noexcept;
        void grainLoop(const Quenta3_TextureVerb::Data& p, SubBlock& s) noexcept;
        void reverbLoop(const Quenta3_TextureVerb::Data& p, SubBlock& s) noexcept;
        // A tail that died (Quenta3_TailResidue) cycles at the smallest floats for ever: silence
        // then clears the recording, the reverb and the converter, and the module gives +0.
        void noteStates() noexcept;
        void clearMemory() noexcept;
        float modulationValue(int32_t source, int32_t index) const noexcept;

        // rendering thread only (reset comes from the thread that resets the module)
        HB_Polyphase mResampler;
        alignas(16) float mInput[2 * 2 * Quenta3_EffectFrame::kBlockSamples]; // grain rate, interleaved
        bool mReinit{true};
        float mFactor{1.f};    // m
        float mGrainRate{0.f}; // isr
        float mHostRate{0.f};
        Quenta3_TextureVerb::GrainBuffer mRecording;
        Quenta3_TextureVerb::WindowTable mWindows;
        Quenta3_TextureVerb::GrainEngine mEngine;

        float mFeedbackSample[2]{};
        Quenta3_EffectFrame::SvfState mHighPassState[2]; // 10 Hz: output y - k h1 - h2
        Quenta3_EffectFrame::SvfCoefficients mHighPass;
        float mHysteresis{0.f};
        int32_t mMeterCountdown{0};
        float mGrainGain{0.f};
        float mCoherence{0.f};    // kappa, samples
        float mCoherentGain{1.f}; // cg

        HB_SampleDelay mPreDelay[2] = {HB_SampleDelay(32768), HB_SampleDelay(32768)};
        Quenta3_Reverb2::AllpassDiffuser mDiffuser;
        Quenta3_TextureVerb::TankStage mStages[2];
        Quenta3_Reverb2::Lane4 mPrevious[2]; // lanes 0 and 1 of each stage's last output
        float mReverbFeedback[2]{};
        float mHistory[2][16]{};
        float mSine[2048];
        float mLfoPhase{0.f};

        Quenta3_TextureVerb::Derived mDerived;
        Quenta3_TextureVerb::Data mStored{};
        float mStoredRate{-1.f};
        Quenta3_EffectFrame::Ramp mAmountHost, mRestHost, mAmountGrain, mRestGrain, mDryWet;
        float mSmoothing{0.f};        // q of the grain gain
        Quenta3_TailResidue mResidue; // what the recording, the reverb and the filters took in
        Quenta3_TextureVerbImpl* mModule;
    };
    using VoiceType = Quenta3_TextureVerbVoice;

    Quenta3_TextureVerbImpl(HB_AudioMan* owner, const char* name);

    HB_ValueToString::ValueString getValueString(int32_t index, HB_ParamValue value) override;
    void* getParameterPointer(int32_t index) override;

    static const HB_parameter* parameterTable();
    static int32_t storageOffset(int32_t index) noexcept;
    static int32_t optionNames(int32_t, const HB_Name32**) noexcept { return 0; }

    // written by the voice, read by the editor (one 32-bit value each)
    float freezeMeter{0.f};
    float grainTriggerMeter{0.f};
};

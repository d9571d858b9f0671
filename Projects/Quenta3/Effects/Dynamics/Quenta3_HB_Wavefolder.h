#pragma once
/* The wavefolder of the module grids ("Folder1: Wavefolder 1" .. "Folder4: Wavefolder 4").

   The stereo signal, oversampled by 2, is driven into a triangular or a parabolic fold (the
   toolkit's Trifolder / Parafolder with second-order antiderivative anti-aliasing), optionally
   through a centre clipper first. A bias makes the fold asymmetric (its own folded value is
   subtracted again), a feedback scales the drive by the previous output, the ripple count limits
   the folds, then a 20 Hz DC blocker and the dry/wet mix. Drive, feedback and bias each follow a
   modulation source with a depth. The resampler's delay is reported as 5 samples of latency.

   Threads: voices render on the audio thread and the voice workers and touch only their own
   state; a "Ripple" change marks every voice for reset (the folders' histories do not fit a new
   ripple count). */

#include "DSP/BaseNL.h"
#include "DSP/HB_Polyphase.h"
#include "Effects/Frame/Quenta3_EffectFrame.h"
#include "Model/HB_AudioObjectTmpl.h"
#include "Model/HB_SimpleAudioObject.h"

#include <cstdint>

namespace Quenta3_HB_Wavefolder
{

// Parameter indexes: persisted in presets, never renumber.
enum Parameter : int32_t
{
    kType,
    kRipple,
    kAmount,
    kAmountSource,
    kAmountDepth,
    kCenterClip,
    kFeedback,
    kFeedbackSource,
    kFeedbackDepth,
    kBias,
    kBiasSource,
    kBiasDepth,
    kMix,
    kNumParams
};
static_assert(kNumParams == 13);

enum Type : int32_t
{
    kTriangular,
    kSinusoidal,
    kNumTypes
};
inline constexpr int32_t kNumRipples = 6;
inline constexpr int32_t kLatency = 5; // samples: the factor-2 resampler

struct Data
{
    int32_t type, ripple;
    float amount;
    int32_t amountSource;
    float amountDepth, centerClip;
    float spare; // no parameter uses it
    float feedback;
    int32_t feedbackSource;
    float feedbackDepth, bias;
    int32_t biasSource;
    float biasDepth, mix;
};
static_assert(sizeof(Data) == 14 * 4);

// Decibels to a factor: 2^(0.16562499 x) with the exponent rounded from y - 0.5; 0 below -120.
float decibelFactor(float db) noexcept;
// R: 0 for "Inf", else 2^(ripple - 1); ripple clamped to 0..5
int32_t rippleCount(int32_t ripple) noexcept;
// make-up gain after the centre clipper for c = 0..1: 1 + c / ((1.3 - c) 1.3), at most 20
float centerMakeUp(float c) noexcept;

// value moves by step every frame
struct FrameRamp
{
    float value{0.f};
    float step{0.f};
    float advance() noexcept { return value += step; }
    void jump(float target) noexcept { value = target, step = 0.f; }
};

struct DcBlocker
{
    float s{0.f};
    float inv{0.5f}; // 1 / (1 + g)
    float process(float z) noexcept
    {
        const float h = (z + s) * inv;
        s = 2.f * (h - z) - s;
        return h;
    }
};

} // namespace Quenta3_HB_Wavefolder

class Quenta3_HB_WavefolderImpl
    : public HB_AudioObjectTmpl<HB_SimpleAudioObject, Quenta3_HB_WavefolderImpl,
                                Quenta3_HB_Wavefolder::Parameter, Quenta3_HB_Wavefolder::Data>
{
  public:
    // reads and writes only the channel pairs its record's offsets name
    uint64_t getChannelsRead(const circuitModule&, uint64_t firsts) override
    {
        return spreadChannels(firsts, 2);
    }
    static constexpr const char* kClassName = "Quenta3_HB_WavefolderImpl";

    class Quenta3_HB_WavefolderVoice : public HB_SimpleAudioObject::Voice
    {
      public:
        explicit Quenta3_HB_WavefolderVoice(Quenta3_HB_WavefolderImpl* module) noexcept;
        void attach(globalData* g) override;
        void reset() noexcept override { mReset = true; }
        void event(int32_t, float, float) noexcept override {}
        void processBlock(int32_t start, int32_t count) noexcept override;

      private:
        struct Targets
        {
            float amount, feedback, bias, centerClip, mix;
        };
        void clearState() noexcept;
        void jumpRamps(const Targets& t, int32_t frames) noexcept;
        Targets targets(const Quenta3_HB_Wavefolder::Data& p, int32_t start, int32_t count,
                        int32_t ripples) const noexcept;
        void setRipples(int32_t ripples) noexcept;
        void foldFrames(const Quenta3_HB_Wavefolder::Data& p, const Targets& t, int32_t frames,
                        int32_t triggerFrame) noexcept;

        // rendering thread only
        Quenta3_HB_WavefolderImpl* mModule;
        HB_Polyphase mResampler;
        alignas(16) float mWork[2 * 2 * Quenta3_EffectFrame::kBlockSamples];
        Trifolder<ADAA2> mTri[3];   // left, right, bias
        Parafolder<ADAA2> mPara[3]; // left, right, bias
        CenterClip<ADAA1> mClip[2];
        CenterClipSoft<StandardNL> mSoftClip[2];
        float mLastClip{0.f};
        Quenta3_HB_Wavefolder::FrameRamp mAmount, mFeedback, mBias, mMix, mCenter;
        float mFeedbackMemory[2]{};
        bool mReset{true};
        int64_t mBlockEnd{-1}; // start + count + engine ticks of the last block
        Quenta3_HB_Wavefolder::DcBlocker mDc[2];
    };
    using VoiceType = Quenta3_HB_WavefolderVoice;

    Quenta3_HB_WavefolderImpl(HB_AudioMan* owner, const char* name, int32_t onVoiceGrid = 0);

    void init() override;
    int32_t getLatency() override { return Quenta3_HB_Wavefolder::kLatency; }
    void parameterChanged(int32_t* index, float* value, float* secondValue) override;
    bool onVoiceGrid() const noexcept { return mOnVoiceGrid != 0; }
    int32_t triggerSource() const noexcept { return mTriggerSource; }

    static const HB_parameter* parameterTable();
    static int32_t storageOffset(int32_t index) noexcept;
    static int32_t optionNames(int32_t index, const HB_Name32** names) noexcept;

  private:
    // build thread
    int32_t mOnVoiceGrid;
    int32_t mTriggerSource{0};
};

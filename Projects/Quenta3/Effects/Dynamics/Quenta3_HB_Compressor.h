#pragma once
/* The compressor of the FX grid ("Comp1: Compressor 1", "Comp2: Compressor 2"): a soft-knee
   compressor (attack, release, peak or RMS detection, detector highpass, input or side-chain
   detection) or a limiter (hard ceiling, fast attack, 30 ms hold, one millisecond of lookahead).
   The two paths crossfade over ten blocks when "Compression Mode" changes. The detector runs at
   twice the sample rate; the main signal stays at the base rate.

   The lookahead is a whole number of samples, floor(rate / 1000), and getLatency reports exactly
   that in limiter mode, so hosts compensate the delay the module applies.

   Threads: one voice per instance renders on the audio thread; its delay memory is sized in
   setSampleRate on the main thread. The two meters are relaxed atomics read by the editor. */

#include "DSP/HB_Polyphase.h"
#include "DSP/HB_SampleDelay.h"
#include "Effects/Frame/Quenta3_EffectFrame.h"
#include "Model/HB_AudioObjectTmpl.h"
#include "Model/HB_SimpleAudioObject.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace Quenta3_HB_Compressor
{

// Parameter indexes: persisted in presets, never renumber.
enum Parameter : int32_t
{
    kThreshold,
    kRatio,
    kAttack,
    kRelease,
    kOutput,
    kInput,
    kCutoff,
    kRoutingCompressor,
    kRoutingLimiter,
    kDetector,
    kMode,
    kInMeter,
    kGrMeter,
    kNumParams
};
static_assert(kNumParams == 13);

enum Mode : int32_t
{
    kCompressor,
    kLimiter
};

struct Data
{
    float threshold, ratio, attack, release, output, cutoff, input;
    int32_t routingCompressor, routingLimiter, detector, mode;
    int32_t sideChannel; // first channel of the side-chain pair, from the grid
};
static_assert(sizeof(Data) == 12 * 4);

// 1:1 at 0, 2:1 at 50, 10:1 at 90, 40:1 at 100
float ratioOf(float v) noexcept;
// The soft-knee (6 dB) gain computer: output level in dB for an input level in dB.
float compressorCurve(float levelDb, float thresholdDb, float ratio) noexcept;
// Lookahead of the limiter in whole samples at a rate.
int32_t lookaheadSamples(float rate) noexcept;
// A one-pole coefficient that covers 99 % of a step in ms at rate.
float coefficientFor(float ms, float rate) noexcept;

struct Ramp
{
    float value{0.f}, step{0.f}, target{0.f};
    void set(float newTarget, int32_t n, bool jump) noexcept;
    float advance() noexcept { return value += step; }
};

// Moves linearly over a count of samples fixed when the target changes (the mode crossfade:
// ten blocks), stopping on the target.
struct Crossfade
{
    float value{1.f}, step{0.f}, target{1.f};
    void set(float newTarget, int32_t n, bool jump) noexcept;
    float advance() noexcept;
};

} // namespace Quenta3_HB_Compressor

class Quenta3_HB_CompressorImpl
    : public HB_AudioObjectTmpl<HB_SimpleAudioObject, Quenta3_HB_CompressorImpl,
                                Quenta3_HB_Compressor::Parameter, Quenta3_HB_Compressor::Data>
{
  public:
    static constexpr const char* kClassName = "Quenta3_HB_CompressorImpl";

    class Quenta3_HB_CompressorVoice : public HB_SimpleAudioObject::Voice
    {
      public:
        explicit Quenta3_HB_CompressorVoice(Quenta3_HB_CompressorImpl* module) noexcept;
        void attach(globalData*) override { mReset = true; }
        void setSampleRate(float rate) override; // main thread: sizes the delay lines
        void reset() noexcept override;
        void event(int32_t, float, float) noexcept override {}
        void processBlock(int32_t start, int32_t count) noexcept override;

        float gain() const noexcept { return mGain; }
        float blend() const noexcept { return mBlend.value; }

      private:
        struct Setup
        {
            bool limiter;
            float riseGain, fallGain, attack, release;
            float c1, c2, c3, k;
            const float* detectL;
            const float* detectR;
        };
        Setup prepare(const Quenta3_HB_Compressor::Data& p, int32_t start, int32_t n, const float* inL,
                      const float* inR) noexcept;
        float detect(const Setup& s, bool rms, float gi, int32_t frame) noexcept;
        float reduce(const Setup& s, float levelDb) noexcept;

        // rendering thread only, except the delay memory (main thread, in setSampleRate)
        Quenta3_HB_CompressorImpl* mModule;
        bool mReset{true};
        HB_Polyphase mResampler;
        alignas(16) float mWork[2 * 2 * Quenta3_EffectFrame::kBlockSamples];
        float mMeanSquare{1e-10f}, mRmsCoefficient{0.f};
        float mPeak{1e-10f}, mPeakRise{0.f}, mPeakFall{0.f};
        float mEnvelope{1e-10f};
        float mGain{1e-10f};
        float mHighState[2][2]{}; // [lane][s1, s2]
        Quenta3_HB_Compressor::Ramp mRatio, mThreshold, mOutput, mInput;
        Quenta3_HB_Compressor::Crossfade mBlend;
        std::vector<float> mDelayMemory;
        float mDelayRate{0.f};
        int32_t mLookahead{0}; // samples
        HB_SampleDelay mDelay[2];
        float mHeld{0.f};
        int32_t mHoldLength{0}, mHoldCount{0};
    };
    using VoiceType = Quenta3_HB_CompressorVoice;

    Quenta3_HB_CompressorImpl(HB_AudioMan* owner, const char* name);
    ~Quenta3_HB_CompressorImpl() override = default;

    void* getParameterPointer(int32_t index) override;
    int32_t getLatency() override;
    void setSideChainBuffer(int32_t channel) override;
    HB_ValueToString::ValueString getValueString(int32_t index, HB_ParamValue value) override;
    void setMeters(float inDb, float reductionDb) noexcept;
    float inMeter() const noexcept { return mMeters[0].load(std::memory_order_relaxed); }
    float grMeter() const noexcept { return mMeters[1].load(std::memory_order_relaxed); }

    static const HB_parameter* parameterTable();
    static int32_t storageOffset(int32_t index) noexcept;
    static int32_t optionNames(int32_t index, const HB_Name32** names) noexcept;

  private:
    // written by the voice every sample, read by the editor (relaxed)
    std::atomic<float> mMeters[2]{0.f, 0.f};
};

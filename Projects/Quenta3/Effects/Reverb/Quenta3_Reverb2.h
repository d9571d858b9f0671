#pragma once
/* The stereo reverb of the FX grid ("Rev1: Reverb 1", "Rev2: Reverb 2") with two algorithms:
   "Lush" (Quenta3_Reverb2Lush.h) and "Classic", a plate (Quenta3_Reverb2Plate.h).

   The voice shares the frame work of both: the networks run at the internal rate (the host rate,
   halved above 80 kHz and quartered above 150 kHz, through HB_Polyphase), with the tone filters
   (a high-pass and a low-pass after the pre-delay), the smoothed decay, a 1.5 Hz sine LFO and
   depth, and the dry/wet mix at the host rate. A change of algorithm or host rate reinitialises
   the networks. The dry signal is never resampled, so the module reports no latency. */

#include "DSP/DSP_SVF.h"
#include "DSP/HB_Polyphase.h"
#include "Effects/Frame/Quenta3_EffectFrame.h"
#include "Effects/Reverb/Quenta3_Reverb2Lush.h"
#include "Effects/Reverb/Quenta3_Reverb2Plate.h"
#include "Model/HB_AudioObjectTmpl.h"
#include "Model/HB_SimpleAudioObject.h"

namespace Quenta3_Reverb2
{

// Parameter indexes: persisted in presets, never renumber.
enum Parameter : int32_t
{
    kAlgorithm,
    kPreDelay,
    kDiffusion,
    kDecay,
    kSize,
    kDryWet,
    kDamping,
    kDepth,
    kTone,
    kNumParams
};
static_assert(kNumParams == 9);

enum Algorithm : int32_t
{
    kLush,
    kClassic
};

// Storage order differs from the table at Damping and Dry/Wet Mix.
struct Data
{
    int32_t algorithm;
    float preDelay, diffusion, decay, size, damping, dryWet, depth, tone;
};

// Internal-rate ratio of a host rate: 1, 0.5 above 80 kHz, 0.25 above 150 kHz; previous for NaN.
float internalRatio(float hostRate, float previous) noexcept;
// Tone corner frequencies (Hz) of Tone -100..100: high-pass F1 and low-pass F2.
void toneCorners(float tone, float& highPassHz, float& lowPassHz) noexcept;

} // namespace Quenta3_Reverb2

class Quenta3_Reverb2Impl : public HB_AudioObjectTmpl<HB_SimpleAudioObject, Quenta3_Reverb2Impl,
                                                      Quenta3_Reverb2::Parameter, Quenta3_Reverb2::Data>
{
  public:
    bool movesInSilence(const globalData*) override { return true; } // its modulation phase runs on at rest
    // At rest (see the voice's rest), silence moves only its per-block state: stepped block by block
    bool canStepSilence(const circuitModule& record, const globalData& g, int32_t subBlock) noexcept override;
    void stepSilence(circuitModule& record, const globalData& g, int32_t blocks,
                     int32_t subBlock) noexcept override;
    static constexpr const char* kClassName = "Quenta3_Reverb2Impl";
    static constexpr int32_t kSharedBytes = Quenta3_Reverb2::PlateNetwork::kPoolSamples * 4; // 3276800

    class Quenta3_Reverb2Voice : public HB_SimpleAudioObject::Voice
    {
      public:
        explicit Quenta3_Reverb2Voice(Quenta3_Reverb2Impl* module) noexcept;
        void attach(globalData* g) override;
        void reset() noexcept override;
        void event(int32_t, float, float) noexcept override {}
        void processBlock(int32_t start, int32_t count) noexcept override;

        float internalRate() const noexcept { return mHostRate * mRatio; }
        float hostRate() const noexcept { return mHostRate; }
        const Quenta3_Reverb2::PlateNetwork& plate() const noexcept { return mPlate; }
        // Off: every block renders in full (the rest's comparisons).
        void allowRest(bool allowed) noexcept { mMayRest = allowed; }
        bool restedLastBlock() const noexcept { return mRested; }
        // Whether a block of n samples of +0 at the host rate sr, under p, would rest; restBlocks
        // leaves what that many such blocks leave, their +0 output unwritten, under the values the
        // rest last compared (what the data block held then, whatever it holds now).
        bool restsThrough(const Quenta3_Reverb2::Data& p, float sr, int32_t n) const noexcept;
        void restBlocks(float sr, int32_t n, int32_t blocks) noexcept;

      private:
        void reinitialise(float hostRate, int32_t algorithm) noexcept;
        void setTone(float tone, float rate) noexcept;
        float tone(float x) noexcept { return mLowPass.tick(mHighPass.tick(x)); }
        void runNetwork(int32_t algorithm, const Quenta3_Reverb2::Data& p, int32_t n) noexcept;
        void setBlockTargets(const Quenta3_Reverb2::Data& p, float rate, int32_t internal) noexcept;
        static float lfoIncrement(float rate, int32_t internal) noexcept;
        void finishBlockRamps() noexcept;
        // mDry: the input, samples that are not finite as +0; mBuffer: its interleaved frames
        void takeInput(const Quenta3_EffectFrame::StereoBlock& io) noexcept;
        // the output: the dry/wet mix of mDry and the wet frames in mBuffer
        void mixTo(const Quenta3_EffectFrame::StereoBlock& io, const Quenta3_Reverb2::Data& p) noexcept;
        bool mayRest(const Quenta3_Reverb2::Data& p, int32_t n) const noexcept;
        void rest(const Quenta3_EffectFrame::StereoBlock& io, float rate) noexcept;
        void restState(float rate, int32_t n) noexcept; // rest but the output
        void noteRest(bool silent, const Quenta3_Reverb2::Data& p, int32_t n, bool toneStill) noexcept;
        bool toneStateIs(const unsigned char (&bytes)[2][sizeof(DSP_SVF_ZeroDelay)]) const noexcept;

        // rendering thread only (reset comes from the thread that resets the module)
        HB_Polyphase mResampler;
        alignas(16) float mBuffer[2 * Quenta3_EffectFrame::kBlockSamples];
        float mDecimated[2][Quenta3_EffectFrame::kBlockSamples];
        float mDry[2][Quenta3_EffectFrame::kBlockSamples];
        Quenta3_EffectFrame::Ramp mDecay, mLfo, mDepth, mDryWet;
        float mRatio{1.f};
        bool mReinit{true};
        int32_t mAlgorithm{0};
        float mHostRate{0.f};
        float mSine[2048];
        float mLfoPhase{0.f}; // table entries
        Quenta3_Reverb2::LushNetwork mLush;
        Quenta3_Reverb2::PlateNetwork mPlate;
        alignas(16) DSP_SVF_ZeroDelay::CoefficientBlock mHighBlock{};
        alignas(16) DSP_SVF_ZeroDelay::CoefficientBlock mLowBlock{};
        DSP_SVF_ZeroDelay mHighPass{mHighBlock};
        DSP_SVF_ZeroDelay mLowPass{mLowBlock};
        uint32_t mToneKey[2]{0xffffffffu, 0xffffffffu}; // the tone and rate bits of the coefficients (a NaN at first)
        // The rest: a block at the host rate that took +0 in and read +0 from the pre-delay,
        // whose tank (the plate's, or the Lush network) rested throughout and whose tone filters
        // ended as they began, leaves a state that the same block (same parameters, same length,
        // +0 in) leaves again, with +0 out. Such blocks then move only the per-block state (ramps,
        // LFO phases, the pre-delay's write position) until anything else comes in.
        Quenta3_Reverb2::Data mQuietData{};
        int32_t mQuietSamples{0};
        int32_t mPreDelayZeros{0}; // +0 samples written to the pre-delay since anything else
        bool mQuiet{false};
        bool mMayRest{true};
        bool mRested{false};
        bool mTankRested{false}; // the last block's tank (plate or Lush) rested at every sample
        Quenta3_Reverb2Impl* mModule;
    };
    using VoiceType = Quenta3_Reverb2Voice;

    Quenta3_Reverb2Impl(HB_AudioMan* owner, const char* name);

    HB_ValueToString::ValueString getValueString(int32_t index, HB_ParamValue value) override;

    static const HB_parameter* parameterTable();
    static int32_t storageOffset(int32_t index) noexcept;
    static int32_t optionNames(int32_t index, const HB_Name32** names) noexcept;

  private:
    VoiceType* startedVoice(const circuitModule& record) noexcept;
    VoiceType* settledVoice(const circuitModule& record, const Quenta3_Reverb2::Data*& p) noexcept;
};

#pragma once
/* The stereo delay of the FX grid ("Delay1: Delay 1", "Delay2: Delay 2").

   An input stage at the host rate (high-pass, low-pass, a colour band limit, a low shelf) feeds a
   feedback loop that runs at F = 4 times the rate (2 above 160 kHz): four allpass diffusers per
   side, one 524288-sample line per side with an output tap at a fraction of the loop, a slow sine
   modulation of the length and a stereo, crossed or summed feedback. "Surge" and "Haze" imitate
   a bucket-brigade line (bandwidth falling with the time, compander, noise, soft saturation,
   filtered feedback); "Digital" is clean. Then the post band limit, width, a sleep gate (the
   wet path stops after 5 s of silence, faded over 0.5 s), a panic that clears all memory under a
   10 ms crossfade, and the dry/wet mix.

   The per-sample pieces live in namespace Quenta3_DelayWrap; Quenta3_DelayWrapVoice runs them
   over one block. The tempo table is shared with the 8-tap delay. */

#include "DSP/HB_FastRandom.h"
#include "DSP/HB_Polyphase.h"
#include "DSP/HB_SampleDelay.h"
#include "Effects/Frame/Quenta3_EffectFrame.h"
#include "Model/HB_AudioObjectTmpl.h"
#include "Model/HB_SimpleAudioObject.h"

#include <cstdint>

namespace Quenta3_DelayWrap
{

// Parameter indexes: persisted in presets, never renumber.
enum Parameter : int32_t
{
    kTempo,
    kRatio,
    kTapLeft,
    kTapRight,
    kModulation,
    kDiffusion,
    kLowPass,
    kHighPass,
    kColour,
    kDryWet,
    kWidth,
    kFeedback,
    kInvertFeedback,
    kRoutingMode,
    kNoiseFloor,
    kModRate,
    kPanic,
    kNumParams
};
static_assert(kNumParams == 17);

enum Colour : int32_t
{
    kDigital,
    kSurge,
    kHaze,
    kNumColours
};
enum Routing : int32_t
{
    kStereo,
    kCross,
    kSummed,
    kNumRoutings
};

// Stored in this order, which differs from the table's.
struct Data
{
    int32_t tempo;
    float ratio, tapLeft, tapRight;
    int32_t colour;
    float dryWet, feedback, lowPass, highPass;
    int32_t invertFeedback, routingMode;
    float modulation, diffusion, width, noiseFloor, modRate;
    int32_t panic;
};
static_assert(sizeof(Data) == 17 * 4);

// ---- tempo, shared with the 8-tap delay
inline constexpr int32_t kNumTempoNames = 25;
const HB_Name32* tempoNames() noexcept; // the 25 names of the values -2 .. 22
// Delay time in ms of a tempo value at bpm: 100 for -2, 1000 for -1, else a note value of the
// tempo. A tempo that is not a number counts as 120 BPM and one outside 1 .. 999 is clamped, so
// the time is always finite; a value outside -2 .. 22 is clamped.
double tempoMilliseconds(int32_t value, double bpm) noexcept;
// "x " and 2^(v/100) with two decimals
HB_ValueToString::ValueString ratioText(float v) noexcept;

// ---- the colour models
struct ColourModel
{
    float resonance; // input filter, %
    float shelfHz, shelfQ, shelfDb;
    float boost[4];            // feedback boost points at 1 ms, 10 ms, 100 ms, 0.512 s (%)
    float bandScale;           // band limit, % of the stage bandwidth
    float attackMs, releaseMs; // compander
    float noiseDb;             // noise floor base
    float noiseCapHz, noiseResonance;
    float fbShelfCapHz, fbShelfQ, fbShelfDb;
    float fbLowCapHz, fbLowResonance;
    float fbHighCapHz, fbHighResonance; // cap 0: not applied
};
const ColourModel& colourModel(int32_t colour) noexcept; // clamped into 0..2

// Stage count S of the bucket-brigade model for a delay time T (ms).
int32_t stageCount(float timeMs) noexcept;
// The feedback boost factor (1 + P/100) at a nominal loop length X (seconds).
float feedbackBoost(const ColourModel& model, float loopSeconds) noexcept;
// Noise offset in dB of "Noise Floor" 0..100.
float noiseOffsetDb(float noiseFloor) noexcept;
// Soft saturation of the line input: p + 0.16489087 p^3 + 0.00985468 p^5, then p / sqrt(p^2 + 1).
float saturate(float p) noexcept;

// One side's compander: s = x / (1 + e), e follows |s|.
struct Compander
{
    float envelope{0.f};
    float attack{0.f};  // coefficient while e < |s|
    float release{0.f}; // otherwise

    float process(float x) noexcept
    {
        const float s = x / (1.f + envelope);
        const float a = std::fabs(s);
        envelope = (envelope - a) * (envelope < a ? attack : release) + a;
        return s;
    }
};

// The four allpass diffusers of one side: coefficients 0.75 d, 0.75 d, 0.625 d, 0.625 d.
struct Diffuser
{
    HB_SampleDelay lines[4] = {HB_SampleDelay(4096), HB_SampleDelay(4096), HB_SampleDelay(4096),
                               HB_SampleDelay(4096)};
    float process(float x, float d) noexcept;
    void clear() noexcept;
    // lengths floor(142 h), floor(107 h), floor(379 h), floor(277 h) with h = oversampled rate / 44100;
    // returns their sum in samples
    int32_t setLengths(float oversampledRate) noexcept;
};

// The panic crossfade and the dry/wet mix of both delays (host rate).
struct PanicMix
{
    int32_t lastPanic{0};
    int32_t fade{1};      // samples, 10 ms
    int32_t remaining{0}; // samples left of the running fade
    bool fadingOut{false};
    bool pending{false}; // a fade-out waits for its clear
    Quenta3_EffectFrame::Ramp dryWet;

    // At the start of a block: true when a finished fade-out asks for the clear now (then the
    // fade-in starts).
    bool startBlock(int32_t panic, float rate) noexcept;
    // Crossfade of wet towards dry while a fade runs (a finished fade-out holds the dry signal
    // until its clear), then dry/wet with the equal-sum law: wet 2m, dry 1 below m = 0.5, then
    // wet 1, dry 2 - 2m.
    void mix(const Quenta3_EffectFrame::StereoBlock& io, const float* dryL, const float* dryR,
             const float* wetL, const float* wetR) noexcept;
};

} // namespace Quenta3_DelayWrap

class Quenta3_DelayWrapImpl : public HB_AudioObjectTmpl<HB_SimpleAudioObject, Quenta3_DelayWrapImpl,
                                                        Quenta3_DelayWrap::Parameter, Quenta3_DelayWrap::Data>
{
  public:
    bool movesInSilence(const globalData*) override { return true; } // its modulation runs on
    static constexpr const char* kClassName = "Quenta3_DelayWrapImpl";
    static constexpr int32_t kMainLineSize = 524288;
    static constexpr int32_t kMaxFactor = 4;

    class Quenta3_DelayWrapVoice : public HB_SimpleAudioObject::Voice
    {
      public:
        explicit Quenta3_DelayWrapVoice(Quenta3_DelayWrapImpl* module) noexcept;
        void attach(globalData* g) override;
        void reset() noexcept override;
        void event(int32_t, float, float) noexcept override {}
        void processBlock(int32_t start, int32_t count) noexcept override;

        // for tests: the loop gain of the last frame and the sleep state
        float loopGain() const noexcept { return mLastLoopGain; }
        bool isAsleep() const noexcept { return mGateClosed && mSleepRemaining == 0; }
        int32_t factor() const noexcept { return mFactor; }

      private:
        struct Cooked;
        void clearState(bool full) noexcept;
        void applyColour(int32_t colour) noexcept;
        void updateCoefficients(float timeMs, float ratioFactor) noexcept;
        void inputStage(float* left, float* right, int32_t n) noexcept;
        void loop(float* frames, int32_t frames_, const Cooked& c) noexcept;
        void lineSide(int32_t side, float y, float tap, float length, float& out, float& fb) noexcept;
        void sleepGate(float* wetL, float* wetR, int32_t n, float inputEnergy, bool muted) noexcept;

        // rendering thread only (reset comes from the thread that resets the module)
        HB_Polyphase mResampler;
        alignas(16) float mWork[2 * Quenta3_EffectFrame::kBlockSamples * kMaxFactor];
        float mDry[2][Quenta3_EffectFrame::kBlockSamples];
        HB_SampleDelay mMain[2] = {HB_SampleDelay(kMainLineSize), HB_SampleDelay(kMainLineSize)};
        Quenta3_DelayWrap::Diffuser mDiffuser[2];

        float mRate{0.f}; // host rate the state was set up for
        int32_t mFactor{4};
        Quenta3_EffectFrame::StereoSvf mInHigh, mInLow, mBandIn[2], mShelf, mBandOut[2]; // host rate
        Quenta3_EffectFrame::StereoSvf mPreLine[2], mFbShelf, mFbLow, mFbHigh, mNoise;   // oversampled
        Quenta3_EffectFrame::SvfCoefficients mSmoothing;                                 // 10 Hz, k = 2
        Quenta3_EffectFrame::SvfState mSmoothRatio, mSmoothTapL, mSmoothTapR;
        float mInputK{2.f}; // input high- and low-pass damping
        float mLambda{0.f}; // ln(top / 40) of the input low-pass

        Quenta3_EffectFrame::Ramp mFeedback, mTapL, mTapR, mRatio, mModL, mModR, mDiffusion;
        Quenta3_EffectFrame::Ramp mLowPass, mHighPass;
        Quenta3_DelayWrap::Compander mCompander[2];
        HB_FastRandom mNoiseWords[2]; // per side, private to the instance
        float mFeedbackSample[2]{};
        float mPhase{0.f};   // modulation, 0 <= phase < 1
        float mLatency{0.f}; // diffusers, seconds

        float mLastTimeMs{0.f};
        int32_t mStages{65536};
        int32_t mColourApplied{Quenta3_DelayWrap::kDigital};
        float mLastNoiseOffset{-5000.f};
        int32_t mNoiseColour{-1};
        float mNoiseAmplitude{0.f};
        float mDrive{0.5f};
        float mBoost{1.f};
        float mLastLoopGain{0.f};

        float mSleepTimer{0.f}; // seconds of silence
        bool mGateClosed{false};
        int32_t mSleepFade{1}, mSleepRemaining{0};
        Quenta3_DelayWrap::PanicMix mPanic;
        bool mFirstBlock{true};
    };
    using VoiceType = Quenta3_DelayWrapVoice;

    Quenta3_DelayWrapImpl(HB_AudioMan* owner, const char* name);

    HB_ValueToString::ValueString getValueString(int32_t index, HB_ParamValue value) override;

    static const HB_parameter* parameterTable();
    static int32_t storageOffset(int32_t index) noexcept;
    static int32_t optionNames(int32_t index, const HB_Name32** names) noexcept;
};

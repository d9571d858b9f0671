#pragma once
/* The distortion module: a stereo effect with five types.

   "Soft Clip", "Hard Clip", "Foldback" and "Wedge" drive the signal into a clip shape with
   antiderivative anti-aliasing (BaseNL.h), run on a signal oversampled by HB_Polyphase between a
   pre-emphasis and a de-emphasis filter pair (the "Tone" control). "Corrode" holds samples at a
   reduced rate and quantises them, at the host rate. A dry/wet "Mix" follows every type.

   The per-sample maths lives in the small structs of namespace DistortionDSP below; the module
   (HB_DistortionPellor) and its voice only read parameters, find channels and triggers and run
   those structs over a block. Controls glide linearly over one block; a snap (voice start, voice
   reset, gate event 1, or a "Trigger" value of exactly 1 in a voice that had a gap) restarts the
   voice state and sets the controls straight to their targets. */

#include "DSP/BaseNL.h"
#include "DSP/HB_Polyphase.h"
#include "Model/HB_SimpleAudioObject.h"

#include <cstdint>

namespace DistortionDSP
{

enum Type : int32_t
{
    kSoftClip,
    kHardClip,
    kFoldback,
    kCorrode,
    kWedge,
    kNumTypes
};
static_assert(kNumTypes == 5);

inline constexpr float kFilterRest = 1e-10f; // filter state after a reset
inline constexpr int32_t kMaxFactor = 4;

// 4 below 64 kHz, 2 below 128 kHz, else 1; 1 when oversampling is off.
int32_t oversamplingFactor(bool oversample, float hostRate) noexcept;

// The smoothed controls, all linear gains.
struct Controls
{
    float drive{0.f};
    float makeup{0.f};
    float highBoost{0.f}; // pre-emphasis, of the part above the 10 kHz split
    float lowBoost{0.f};  // pre-emphasis, of the part below the 200 Hz split
    float highCut{0.f};   // de-emphasis, of the part above the 1500 Hz split
    float lowCut{0.f};    // de-emphasis, of the part below the 500 Hz split
    float mix{0.f};       // 0 dry .. 1 wet
};

// Targets from the parameter values (amount in dB 0..60, tone and mix 0..100); values outside
// their range, NaN included, are clamped into it.
Controls controlTargets(int32_t type, float amountDb, float tone, float mix) noexcept;

// y += (x - y) * a
struct OnePole
{
    float state{kFilterRest};
    float a{0.f}; // 1 - e^(-2 pi cutoff / rate)

    float process(float x) noexcept
    {
        state += (x - state) * a;
        return state;
    }
    // cutoff is limited to the Nyquist frequency of rate (Hz)
    static float coefficient(float cutoffHz, float rate) noexcept;
};

// The coefficients of the four splits at one (oversampled) rate.
struct SplitCoefficients
{
    float preHigh{0.f};  // 10000 Hz
    float preLow{0.f};   // 200 Hz
    float postHigh{0.f}; // 1500 Hz
    float postLow{0.f};  // 500 Hz

    static SplitCoefficients atRate(float oversampledRate) noexcept; // limited to 1 .. 384000 Hz
};

// One channel of the shaping types: emphasis filters and one instance of every shape.
struct ShaperChannel
{
    OnePole preHigh, preLow, postHigh, postLow;
    HardClip<ADAA2> hard;
    ParabolaClip<ADAA2> parabola;
    FoldbackClip<ADAA2> foldback;
    WedgeClip<ADAA1> wedge;

    void setCoefficients(const SplitCoefficients& c) noexcept;
    void reset() noexcept; // filters to rest, shape histories cleared
    void prime() noexcept; // two samples of 0 through every shape: the history a silent stream leaves
    // One sample of a shaping type (not Corrode); only that type's shape advances.
    float process(float x, int32_t type, const Controls& c) noexcept;

  private:
    float shape(float w, int32_t type) noexcept;
};

// "Corrode": sample and hold at a reduced rate, then quantisation.
struct CorrodeHold
{
    float phase{0.f};
    float heldLeft{0.f};
    float heldRight{0.f};
    float step{0.f};       // quantisation step, 2^-16 .. 0.25
    float reciprocal{0.f}; // 1 / step
    float increment{0.f};  // phase advance per host sample

    // crush and rate 0..100 (clamped), hostRate in Hz
    void setConstants(float crush, float rate, float hostRate) noexcept;
    void reset() noexcept;
    // Advances one sample; true when new held values were taken.
    bool advance(float left, float right) noexcept;
    float quantise(float x) const noexcept;
};

// Rate 0..100 to the hold rate in Hz at 48 kHz: 48000 / (199 (r / 100)^3 + 1).
float holdRateHz(float rate) noexcept;

} // namespace DistortionDSP

class HB_DistortionPellor : public HB_SimpleAudioObject
{
  public:
    // reads and writes only the channel pairs its record's offsets name
    uint64_t getChannelsRead(const circuitModule&, uint64_t firsts) override
    {
        return spreadChannels(firsts, 2);
    }
    // Parameter indexes: persisted in presets, never renumber.
    enum
    {
        kParamType,
        kParamOversample,
        kParamTestOpt,
        kParamAmount,
        kParamTone,
        kParamMix,
        kParamRate,
        kParamCrush,
        kNumParams
    };
    static_assert(kNumParams == 8);

    // The data block: five floats, then three int32.
    struct ParameterBlock
    {
        float amount; // dB
        float tone;
        float mix;
        float rate;
        float crush;
        int32_t type;
        int32_t oversample;
        int32_t testOpt; // stored and reported; the signal path does not read it
    };
    static_assert(sizeof(ParameterBlock) == 32);

    class DistortionPellorVoice : public Voice
    {
      public:
        explicit DistortionPellorVoice(HB_DistortionPellor* module) noexcept;
        void attach(globalData*) override {}
        void reset() noexcept override;
        void event(int32_t code, float value1, float value2) noexcept override;
        void processBlock(int32_t start, int32_t count) noexcept override;

      private:
        int32_t findTrigger(int32_t start, int32_t count) noexcept;
        void snap(const DistortionDSP::Controls& targets) noexcept;
        void runCorrode(const float* inL, const float* inR, float* outL, float* outR, int32_t n,
                        int32_t resetAt, float mixTarget) noexcept;
        void runShaper(float* frames, int32_t frameCount, int32_t type, int32_t snapFrame,
                       const DistortionDSP::Controls& targets) noexcept;

        // rendering thread only
        HB_Polyphase mOversampler; // first member: 16-byte aligned like the voice
        DistortionDSP::ShaperChannel mLeft;
        DistortionDSP::ShaperChannel mRight;
        DistortionDSP::CorrodeHold mCorrode;
        DistortionDSP::Controls mControls; // smoothed, carried from block to block
        HB_DistortionPellor* mModule;
        int64_t mExpectedTick{0}; // tick total at which an uninterrupted next block starts
        bool mSnap{true};
    };

    // voiceGrid: the module runs in the voice grid and restarts voices at the "Trigger" source
    HB_DistortionPellor(HB_AudioMan* owner, const char* name, bool voiceGrid);

    int32_t getDataSize() override;
    void init() override;
    const HB_parameter* getParamInfo(int32_t index) override;
    HB_ValueToString::ValueString getValueString(int32_t index, HB_ParamValue value) override;
    int32_t getOptionNames(int32_t index, const HB_Name32** names) override;
    void* getParameterPointer(int32_t index) override;
    void setup(globalData* g) override;
    Voice* constructVoice(void* place) override;
    int32_t getVoiceSize() override;

    bool isVoiceGrid() const { return mVoiceGrid; }
    int32_t getTriggerSource() const { return mTriggerSource; }

  private:
    // build thread: fixed at construction, init and setup
    bool mVoiceGrid;
    int32_t mTriggerSource = 0; // modulation source "Trigger", 0 when there is none
    float* mFloatParams = nullptr;
    int32_t* mIntParams = nullptr;
};

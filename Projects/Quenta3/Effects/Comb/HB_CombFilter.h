#pragma once
/* The comb filter of the voice grid ("Comb1: Comb Filter 1" .. "Comb4: Comb Filter 4").

   A tuned resonator whose pitch follows a modulation source ("Pitch Source"), excited by the
   voice's signal. One voice serves six resonator kinds ("Mode"): simple, complex4, complex8,
   dissonant, blown (Q3Quenta2CombFilter, eight units per voice) and reverb (PellorCombFilter).
   Around every kind the voice runs the same frame: a DC blocker at the host rate, 2x
   oversampling below 64 kHz, the kernel, a soft clip at +-0.8 and the way back down.

   The complex modes run four or eight units tuned to the partial structure, each listening to
   its loop through a tap that wanders slowly; the tap start values come from one table shared by
   every voice and instance (an atomic index: any interleaving between workers is fine).

   Memory: each voice's unit lines (one zero-mapped block for its eight units: pages are taken as
   a mode first writes them) and reverb pool are allocated when the voice is built and when the
   sample rate changes (setSampleRate, the build thread); a render never allocates.

   Threads: voices render on the audio thread and the voice workers, each touching its own state
   and the shared tap-start index. */

#include "Core/System/HB_STD_Memory.h"
#include "DSP/HB_FastRandom.h"
#include "DSP/HB_Polyphase.h"
#include "Effects/Comb/PellorCombFilter.h"
#include "Effects/Comb/Q3Quenta2CombFilter.h"
#include "Effects/Frame/Quenta3_EffectFrame.h"
#include "Model/HB_AudioObjectTmpl.h"
#include "Model/HB_SimpleAudioObject.h"

#include <cstdint>
#include <memory>

namespace HB_CombFilter
{

// Parameter indexes: persisted in presets, never renumber.
enum Parameter : int32_t
{
    kKeySource,
    kMode,
    kDamp,
    kDampSource,
    kDampDepth,
    kFeedback,
    kFeedbackSource,
    kFeedbackDepth,
    kTune,
    kTuneSource,
    kTuneDepth,
    kDetune,
    kDry,
    kVolume,
    kVolumeSource,
    kVolumeDepth,
    kPan,
    kPanSource,
    kPanDepth,
    kWidth,
    kDistort,
    kDistortionDrive,
    kTone,
    kFlavour,
    kPartial,
    kPartialTilt,
    kRatio,
    kDiffuse,
    kPitchOffset,
    kResonance,
    kNumParams
};
static_assert(kNumParams == 30);

enum Mode : int32_t
{
    kSimple,
    kComplex4,
    kComplex8,
    kDissonant,
    kBlown,
    kReverb,
    kNumModes
};

// Stored in this order, which differs from the table's in one place (Ratio after Tone).
struct Data
{
    int32_t keySource, mode;
    float damp;
    int32_t dampSource;
    float dampDepth, feedback;
    int32_t feedbackSource;
    float feedbackDepth, tune;
    int32_t tuneSource;
    float tuneDepth, detune, dry, volume;
    int32_t volumeSource;
    float volumeDepth, pan;
    int32_t panSource;
    float panDepth, width, distort, distortionDrive, tone, ratio, flavour, partial, partialTilt, diffuse,
        pitchOffset, resonance;
};
static_assert(sizeof(Data) == 30 * 4);

inline constexpr int32_t kUnits = 8;
inline constexpr int32_t kMixSize = 512;
inline constexpr int32_t kTapStarts = 23;

// Oversampling factor at a host rate: 2 below 64 kHz, else 1.
int32_t oversampling(float rate) noexcept;
// Latency in samples of a mode at a host rate.
int32_t latency(int32_t mode, float rate) noexcept;
// Semitone offset of complex unit k of units (partial structure 0..8).
float partialOffset(float partial, int32_t k, int32_t units) noexcept;
// Tilt gain of complex unit k of units (PTilt -100..100), divided by sqrt(units).
float tiltGain(float tilt, int32_t k, int32_t units) noexcept;
// The next start value of a complex unit's tap, from the table shared by every voice.
float nextTapStart() noexcept;

// One complex unit's wandering tap position.
struct TapDrift
{
    int32_t counter{0};
    float slope{0.f};
    float position{0.5f};
    float smoothed{0.5f};
    // n base-rate samples at base rate fs; restart takes a new start value
    float advance(int32_t n, float fs, bool restart, HB_FastRandom& random) noexcept;
};

} // namespace HB_CombFilter

class HB_CombFilterImpl : public HB_AudioObjectTmpl<HB_SimpleAudioObject, HB_CombFilterImpl,
                                                    HB_CombFilter::Parameter, HB_CombFilter::Data>
{
  public:
    bool movesInSilence(const globalData*) override { return true; } // its random generator runs on
    // reads and writes only the channel pairs its record's offsets name
    uint64_t getChannelsRead(const circuitModule&, uint64_t firsts) override
    {
        return spreadChannels(firsts, 2);
    }
    static constexpr const char* kClassName = "HB_CombFilterImpl";

    class VellCombFilterVoice : public HB_SimpleAudioObject::Voice
    {
      public:
        VellCombFilterVoice(HB_CombFilterImpl* module, int32_t number = 0);
        void attach(globalData*) override {}
        void setSampleRate(float rate) override; // build thread: sizes the reverb pool
        void reset() noexcept override;
        void event(int32_t type, float, float) noexcept override;
        void start() noexcept override { mFirstBlock = true; }
        void processBlock(int32_t start, int32_t count) noexcept override;

        // for tests
        const Q3Quenta2CombFilter& unit(int32_t k) const noexcept { return mUnits[k]; }
        uint32_t randomState() const noexcept { return mRandom.state; }
        uint32_t randomCounter() const noexcept { return mRandom.counter; }

      private:
        Q3Comb::Controls controls(const HB_CombFilter::Data& p, int32_t modIndex) const noexcept;
        float modValue(int32_t source, int32_t modIndex) const noexcept;
        void render(const Quenta3_EffectFrame::StereoBlock& io, int32_t offset, int32_t n,
                    int32_t modIndex) noexcept;
        void prepareRate(float rate, int32_t factor) noexcept;
        void clearAll() noexcept;
        void runComplex(const HB_CombFilter::Data& p, const Q3Comb::Controls& c, int32_t units, int32_t n,
                        int32_t N) noexcept;

        // rendering thread (construction and setSampleRate: build thread)
        HB_CombFilterImpl* mModule;
        std::unique_ptr<float, HB_STD::TrackedDeleter> mUnitLines; // kUnits x Q3Comb::kUnitSamples
        PellorCombFilter mReverb;
        Q3Quenta2CombFilter mUnits[HB_CombFilter::kUnits];
        bool mRunning{false};
        // block scratch, written before it is read in every render: no start values, so a voice
        // that never runs leaves these pages of its (freshly zeroed) memory untouched
        alignas(16) float mOutL[HB_CombFilter::kMixSize];
        alignas(16) float mOutR[HB_CombFilter::kMixSize];
        alignas(16) float mUnitL[HB_CombFilter::kMixSize];
        alignas(16) float mUnitR[HB_CombFilter::kMixSize];
        alignas(16) float mOverL[HB_CombFilter::kMixSize];
        alignas(16) float mOverR[HB_CombFilter::kMixSize];
        alignas(16) float mWork[4 * Quenta3_EffectFrame::kBlockSamples]; // interleaved, factor <= 2
        Quenta3_EffectFrame::Ramp mDry;                                    // complex modes
        HB_CombFilter::TapDrift mDrift[HB_CombFilter::kUnits];
        HB_Polyphase mOversampler;
        int32_t mFactor{-1}; // the factor the resonators are set up for; -1 after reset
        float mOversampledRate{0.f};
        float mDcRate{0.f};
        Quenta3_EffectFrame::StereoSvf mDc; // DC blockers at the host rate
        HB_FastRandom mRandom;              // state B, counter A
        bool mFirstBlock{true};
    };
    using VoiceType = VellCombFilterVoice;

    HB_CombFilterImpl(HB_AudioMan* owner, const char* name);

    void init() override;
    int32_t getLatency() override;
    HB_SimpleAudioObject::Voice* constructVoice(void* place) override;
    int32_t triggerSource() const noexcept { return mTriggerSource; }

    static const HB_parameter* parameterTable();
    static int32_t storageOffset(int32_t index) noexcept;
    static int32_t optionNames(int32_t index, const HB_Name32** names) noexcept;

  private:
    // build thread
    int32_t mTriggerSource{0};
    int32_t mVoiceCounter{0};
};

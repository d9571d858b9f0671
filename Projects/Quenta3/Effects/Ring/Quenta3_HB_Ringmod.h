#pragma once
/* The ring modulator of the module grids ("Ring1: Ring Modulator 1" .. "Ring4").

   The cell's signal is multiplied by an internal sine oscillator, either as a Bode frequency
   shifter (a 90-degree phase splitter of two six-section allpass chains; the upper and lower
   sidebands are taken apart and low-passed against aliasing, then mixed by "Sideband") or
   through a four-diode ring model with a drive. The side-chain input either ring-modulates the
   result a second time ("RM") or frequency-modulates the oscillator ("FM").

   The per-sample pieces (splitter, low-pass section, diode, sine table, frequency mapping) live
   in namespace Quenta3_HB_Ringmod; Quenta3_HB_RingmodVoice runs them over one block.

   Threads: voices render on the audio thread and the voice workers and touch only their own
   state; the sine table is built once, before the first voice exists, and then only read. */

#include "Effects/Frame/Quenta3_EffectFrame.h"
#include "Model/HB_AudioObjectTmpl.h"
#include "Model/HB_SimpleAudioObject.h"

#include <atomic>
#include <cstdint>

namespace Quenta3_HB_Ringmod
{

// Parameter indexes: persisted in presets, never renumber.
enum Parameter : int32_t
{
    kFreq,
    kFreqSource,
    kFreqDepth,
    kSideband,
    kDrive,
    kKeySource,
    kTrack,
    kSpread,
    kInternal,
    kExternal,
    kExtMode,
    kType,
    kNumParams
};
static_assert(kNumParams == 12);

enum ExtMode : int32_t
{
    kRM,
    kFM
};
enum Type : int32_t
{
    kBode,
    kDiode
};

struct Data
{
    int32_t unused;
    float freq;
    int32_t freqSource;
    float freqDepth, spread;
    int32_t keySource;
    float track, internal, external, sideband, drive;
    int32_t extMode, type;
    int32_t sideChannel; // first channel of the side-chain pair, from the grid (unchecked there)
};
static_assert(sizeof(Data) == 14 * 4);

inline constexpr int32_t kSections = 6;
inline constexpr int32_t kTableSize = 2048;

// Coefficients of first-order allpass sections for a 90-degree splitter between the prewarped
// angles (pi f / rate) of the band edges, ascending; false (and nothing written) when the
// elliptic functions fail, e.g. overflow.
bool designHilbertCoefficients(double* coefficients, int32_t count, double lowerAngle,
                               double upperAngle) noexcept;

// The splitter's sections for one sample rate (band 100 Hz to 12.8 kHz, held below Nyquist).
struct SplitterDesign
{
    float rate{0.f}; // hertz; 0 before the first design
    bool valid{false};
    double d[2 * kSections]{};

    // Designs for rate unless this rate's design is already held.
    void designFor(float rate) noexcept;
};

// Two chains of six first-order allpass sections on four lanes (A left, B left, A right, B right).
struct PhaseSplitter
{
    float s[kSections][4]{};
    float c[kSections][4]{};
    float inv[kSections][4]{}; // 1 / (1 + c)

    PhaseSplitter();
    void setCoefficients(const double d[2 * kSections]) noexcept;
    void clear() noexcept;
    void process(float v[4]) noexcept; // in place
};

// Two-pole low-pass on four lanes (k = 1.41422713); coefficients shared by a chain.
struct LowPassCoefficients
{
    float c1{0.f}, c2{-1.f}, c3{1.f};
    void set(float cutoffHz, float inverseRate) noexcept;
};
struct LowPass4
{
    float s1[4]{}, s2[4]{};
    void process(const LowPassCoefficients& k, float v[4]) noexcept;
    void clear() noexcept;
};

// The sine table: sqrt(2) sin(2 pi i / 2048).
const float* sineTable() noexcept;
// Oscillator frequency in hertz for g in "Freq" units (signed).
float carrierHz(float g) noexcept;
float diode(float x, float carrier, float drive) noexcept;
// 2^x with the exponent rounded from x - 0.5
float exp2Fast(float x) noexcept;

} // namespace Quenta3_HB_Ringmod

class Quenta3_HB_RingmodImpl
    : public HB_AudioObjectTmpl<HB_SimpleAudioObject, Quenta3_HB_RingmodImpl, Quenta3_HB_Ringmod::Parameter,
                                Quenta3_HB_Ringmod::Data>
{
  public:
    bool movesInSilence(const globalData*) override { return true; } // its carrier runs on
    uint64_t getChannelsRead(const circuitModule& record, uint64_t firsts) override;
    static constexpr const char* kClassName = "Quenta3_HB_RingmodImpl";

    class Quenta3_HB_RingmodVoice : public HB_SimpleAudioObject::Voice
    {
      public:
        explicit Quenta3_HB_RingmodVoice(Quenta3_HB_RingmodImpl* module) noexcept;
        void attach(globalData* g) override;
        void setSampleRate(float) override { reset(); }
        void reset() noexcept override;
        void start() noexcept override { mRestart = true; } // a new note: look for its trigger
        void event(int32_t id, float, float) noexcept override;
        void processBlock(int32_t start, int32_t count) noexcept override;

        float phase(int32_t side) const noexcept { return mPhase[side]; }
        bool splitterDesigned() const noexcept { return mDesigned; }

      private:
        struct Targets
        {
            float freq, track, spread, internal, external, sideband, drive;
        };
        Targets targets(const Quenta3_HB_Ringmod::Data& p) const noexcept;
        void jumpTo(const Targets& t) noexcept;
        void restart(const Targets& t) noexcept;
        void startGroup(const Quenta3_HB_Ringmod::Data& p, int32_t tick, float step[2]) noexcept;
        void internalStage(const Quenta3_HB_Ringmod::Data& p, const float in[2], const float e[4],
                           float w[2]) noexcept;
        void externalStage(const Quenta3_HB_Ringmod::Data& p, const float g[2], const float sc[2],
                           float out[2]) noexcept;

        // rendering thread only
        Quenta3_HB_RingmodImpl* mModule;
        bool mAttached{false};
        bool mRestart{false};
        bool mDesigned{false};
        float mRate{0.f};
        // smoothed values and their steps: freq, track, spread per 16-sample group; the rest per sample
        Targets mValue{};
        Targets mStep{};
        float mPhase[2]{};
        Quenta3_HB_Ringmod::PhaseSplitter mInput, mSide, mSecond;
        Quenta3_HB_Ringmod::LowPass4 mUpper[2], mLower[2];
        Quenta3_HB_Ringmod::LowPassCoefficients mUpperK, mLowerK;
    };
    using VoiceType = Quenta3_HB_RingmodVoice;

    Quenta3_HB_RingmodImpl(HB_AudioMan* owner, const char* name, int32_t onVoiceGrid = 0);

    void init() override;
    void activate() override;
    HB_ValueToString::ValueString getValueString(int32_t index, HB_ParamValue value) override;
    void setSideChainBuffer(int32_t channel) override;
    bool onVoiceGrid() const noexcept { return mOnVoiceGrid != 0; }
    int32_t triggerSource() const noexcept { return mTriggerSource; }
    void alertDesignFailure() noexcept;
    // written by activate, before the voices are reset; voices of another rate design their own
    const Quenta3_HB_Ringmod::SplitterDesign& splitterDesign() const noexcept { return mDesign; }

    static const HB_parameter* parameterTable();
    static int32_t storageOffset(int32_t index) noexcept;
    static int32_t optionNames(int32_t index, const HB_Name32** names) noexcept;

  private:
    // build thread
    uint8_t mOnVoiceGrid;
    int32_t mTriggerSource{0};
    // written by activate (no voice renders then), read by the voices: every voice shares one design
    Quenta3_HB_Ringmod::SplitterDesign mDesign;
    // voices: one log line for a failed splitter design
    std::atomic<bool> mDesignAlerted{false};
};

#pragma once
/* The six-band stereo equaliser/resonator of the module grids ("EQ1: Equalizer 1" .. "EQ4").

   Twelve zero-delay state-variable filters (a left and a right one per band) run either
   - "Spectral Pan": in series; a Low Shelf, Bell or High Shelf band separates input minus filter
     output and gives that part a gain, pan and width before adding it back; Highpass and Lowpass
     bands simply filter; or
   - "Resonator": in parallel on the input; each active band's output gets gain, pan and width and
     the results are summed.
   Bands may shift the left filter up and the right one down ("Stereo Shift"), work on left/right
   or mid/side terms, and follow a pitch source. Coefficients glide linearly over a block when
   they change; gains ramp per block.

   EqDescription tells the editor's curve view which parameters describe the bands; it is built
   in init and only its band type list changes afterwards (with a Mode change, which also
   toggles "EqDeCh" so the view reads it again).

   Threads: voices render on the audio thread and the voice workers, each on its own state and a
   copy of the parameter block taken at the start of every block. */

#include "Effects/Frame/Quenta3_EffectFrame.h"
#include "Effects/Frame/Quenta3_TailResidue.h"
#include "Model/HB_AudioObjectTmpl.h"
#include "Model/HB_SimpleAudioObject.h"

#include <cstdint>

namespace Quenta3_EqResonator
{

inline constexpr int32_t kBands = 6;

// Parameter indexes: persisted in presets, never renumber.
enum Parameter : int32_t
{
    kEqDesc,
    kEqChanged,
    kMode,
    kBandSelected,
    kBand1, // band n (0..5) starts at kBand1 + kBandFields n
    kKeySource = kBand1 + 54,
    kTrack,
    kGlobalShift,
    kNumParams
};
static_assert(kNumParams == 61);

enum BandField : int32_t
{
    kFilterType,
    kResonatorType,
    kStereoMode,
    kFrequency,
    kGain,
    kQ,
    kWidth,
    kPan,
    kShift,
    kBandFields
};
enum Mode : int32_t
{
    kSpectralPan,
    kResonator
};
enum FilterType : int32_t
{
    kOff,
    kHighpass,
    kLowShelf,
    kBell,
    kHighShelf,
    kLowpass
};
enum ResonatorType : int32_t
{
    kResOff,
    kResHighpass,
    kResBandpass,
    kResLowpass
};

struct BandData
{
    int64_t filterType, resonatorType, stereoMode; // integers in 8-byte fields
    float frequency, gain, q, width, pan, shift;
};
struct Data
{
    int64_t changed, mode, bandSelected;
    BandData band[kBands];
    int32_t keySource;
    float track, globalShift;
};
static_assert(sizeof(BandData) == 48);

// What the curve view reads: parameter records of the module's table, by band.
struct EqDescription
{
    int64_t bandCount{0};
    const char* moduleKey{nullptr};
    const HB_parameter* frequency[kBands]{};
    const HB_parameter* gain[kBands]{};
    const HB_parameter* q[kBands]{};
    const HB_parameter* bandType[kBands]{}; // follows the mode
    const HB_parameter* pan[kBands]{};
    const HB_parameter* shift[kBands]{};
    const HB_parameter* bandSelector{nullptr};
    int32_t (*bandShape)(int32_t type) noexcept {nullptr};
    const HB_parameter* changedFlag{nullptr};
    const HB_parameter* mode{nullptr};
    uint8_t built{0};
};

// Curve shape codes: 0 high-pass, 1 low-pass, 2 band-pass, 4 bell, 5 low shelf, 6 high shelf, 8 none.
int32_t spectralShape(int32_t type) noexcept;
int32_t resonatorShape(int32_t type) noexcept;
// log2 estimate exact at powers of two; 0 for y <= 0
float fastLog2(float y) noexcept;
// Hz of a band pitch (Frequency units plus offsets) for a filter: 55 2^(x / 12), capped
float bandHz(float pitch, float highestPitch) noexcept;
// The highest pitch of a band at a sample rate
float highestPitch(float rate) noexcept;

// One filter: the zero-delay state-variable tick with an output mix.
struct EqFilter
{
    float ic1{0.f}, ic2{0.f};
    float g{0.f}, k{2.f}, m0{1.f}, m1{0.f}, m2{0.f};
    float a1{1.f}, a2{0.f}, a3{0.f};
    void update() noexcept
    {
        a1 = 1.f / (1.f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    float tick(float x) noexcept
    {
        const float t = x - ic2;
        const float bp = a1 * ic1 + a2 * t;
        const float lp = ic2 + a2 * ic1 + a3 * t;
        ic1 = 2.f * bp - ic1;
        ic2 = 2.f * lp - ic2;
        return m0 * x + m1 * bp + m2 * lp;
    }
};

// Target coefficients of one filter.
struct Coefficients
{
    float g, k, m0, m1, m2;
};

} // namespace Quenta3_EqResonator

class Quenta3_EqResonatorImpl
    : public HB_AudioObjectTmpl<HB_SimpleAudioObject, Quenta3_EqResonatorImpl, Quenta3_EqResonator::Parameter,
                                Quenta3_EqResonator::Data>
{
  public:
    // reads and writes only the channel pairs its record's offsets name
    uint64_t getChannelsRead(const circuitModule&, uint64_t firsts) override
    {
        return spreadChannels(firsts, 2);
    }
    static constexpr const char* kClassName = "Quenta3_EqResonatorImpl";

    class Quenta3_EqResonatorVoice : public HB_SimpleAudioObject::Voice
    {
      public:
        explicit Quenta3_EqResonatorVoice(Quenta3_EqResonatorImpl* module) noexcept;
        void attach(globalData* g) override;
        void setSampleRate(float) override;
        void reset() noexcept override;
        void start() noexcept override; // request reset
        void event(int32_t, float, float) noexcept override {}
        void processBlock(int32_t start, int32_t count) noexcept override;

      private:
        struct Band
        {
            Quenta3_EqResonator::EqFilter filter[2];
            float highestPitch{150.f};
            bool active{false};
            // glide of the two filters' coefficients
            Quenta3_EqResonator::Coefficients step[2]{};
            Quenta3_EqResonator::Coefficients target[2]{};
            float lastG[2]{-1.f, -1.f};
            int32_t lastLength{-1};
            bool gliding{false};
            // gains LL, LR, RL, RR
            float gain[4]{}, gainStep[4]{};
        };
        void setupRate(float rate) noexcept;
        void clearStates() noexcept;
        void bandTargets(int32_t b, float tracking, int32_t n) noexcept;
        void startGlide(Band& band, int32_t n) noexcept;
        void setGains(Band& band, const Quenta3_EqResonator::BandData& p, int32_t n) noexcept;
        void runSpectral(float& l, float& r) noexcept;
        void runResonator(float& l, float& r) noexcept;
        void noteStates() noexcept; // into mResidue, after a block

        // rendering thread only
        Band mBand[Quenta3_EqResonator::kBands];
        Quenta3_TailResidue mResidue; // what the filters' states held
        Quenta3_EqResonator::Data mData{};
        float mRate{44100.f};
        bool mReset{true};
    };
    using VoiceType = Quenta3_EqResonatorVoice;

    Quenta3_EqResonatorImpl(HB_AudioMan* owner, const char* name);

    void init() override;
    void* getParameterPointer(int32_t index) override;
    void parameterChanged(int32_t* index, float* value, float* secondValue) override;
    HB_ValueToString::ValueString getValueString(int32_t index, HB_ParamValue value) override;
    const Quenta3_EqResonator::EqDescription& description() const noexcept { return mDescription; }

    static const HB_parameter* parameterTable();
    static int32_t storageOffset(int32_t index) noexcept;
    static int32_t optionNames(int32_t index, const HB_Name32** names) noexcept;

  private:
    void updateMode(int64_t mode);

    // built in init on the main thread; the band type list changes with the mode
    Quenta3_EqResonator::EqDescription mDescription;
    const Quenta3_EqResonator::EqDescription* mDescriptionAddress{&mDescription}; // "EqDesc"
    char mKey[HB_AudioObject::kNameSize]{};                                       // the short name, "EQ1"
};

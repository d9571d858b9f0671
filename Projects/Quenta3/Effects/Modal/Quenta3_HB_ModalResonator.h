#pragma once
/* The modal resonator ("Modal1: Modal Resonator 1", "Modal2: Modal Resonator 2", voice grid).

   Each voice feeds its stereo input into two banks (left, right) of up to 256 tuned resonant
   band-passes (modes), four modes to a group. The modes come from two profile slots (A, B; text
   files, Quenta3_ModalProfile.h) blended by crossfade, interpolation or the morpher, then
   reshaped by a chain of mode modifiers (Quenta3_ModeProviders.h).

   Threads:
   - setParameterComplex / setComplexParameterDefault (editor or host thread) change a slot's
     descriptor and raise its requested counter; nothing else.
   - idleUpdate (main thread, every 50 ms) loads requested profiles, rebuilds the match tables
     into a table set no voice reads and publishes it (Quenta3_ModalMatch.h), and writes the CSV
     export when "Save" goes from 0 to 1. All file work happens here.
   - The table sets are built when the module's voices are (a grid placing it) or a main-thread
     reader (the plot, the export) first asks for them; until then the idle leaves the module
     alone. A placement brings them up to date before the voices are built, as an idle would.
   - Voices (audio thread, workers) take the published set only while they rebuild their modes,
     morph into their own memory and never wait. The delay buffer of "Atomize" is sized in
     setSampleRate. */

#include "Core/Params/HB_DataGraphPlot.h"
#include "DSP/HB_SampleDelay.h"
#include "Effects/Frame/Quenta3_EffectFrame.h"
#include "Effects/Modal/Quenta3_ModalMatch.h"
#include "Effects/Modal/Quenta3_ModalProfile.h"
#include "Effects/Modal/Quenta3_ModeProviders.h"
#include "Effects/Modal/Quenta3_MultiModeMorpher.h"
#include "Files/HB_SampleFileDescriptor.h"
#include "Model/HB_AudioObjectTmpl.h"
#include "Model/HB_SimpleAudioObject.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace Quenta3_HB_ModalResonator
{

// Parameter indexes: persisted in presets, never renumber.
enum Parameter : int32_t
{
    kProfile1,
    kProfile2,
    kPlot,
    kBlend,
    kBlendType,
    kDensity,
    kKeySource,
    kTune,
    kTuneSource,
    kTuneDepth,
    kDetune,
    kHighPass,
    kPosition,
    kAtomize,
    kAtomizeType,
    kDecay,
    kKeyToDecay,
    kNormalize,
    kAbsorb,
    kDisperse,
    kVolume,
    kDry,
    kFundamentalShift,
    kHarmonise,
    kPurify,
    kSubCut,
    kSave,
    kSuppressDry,
    kNumParams
};
static_assert(kNumParams == 28);

enum BlendType : int32_t
{
    kCrossfade,
    kInterpolate,
    kMorph,
    kNumBlendTypes
};
enum AtomizeType : int32_t
{
    kAtomizeOff,
    kSweep,
    kScatter,
    kNumAtomizeTypes
};
inline constexpr int32_t kNumDensities = 6;

// Stored in this order, which differs from the table's.
struct Data
{
    float blend;
    int32_t blendType, density, keySource;
    float tune;
    int32_t tuneSource;
    float tuneDepth, detune, position, atomize;
    int32_t atomizeType;
    float highPass, decay, keyToDecay, normalize, absorb, disperse, volume, dry, fundamentalShift, harmonise,
        purify, subCut;
    int32_t save, suppressDry;
};
static_assert(sizeof(Data) == 25 * 4);

// The editor's graph of the current mode set: 3 curves of 128 points, the modes' ratios / 128,
// their gains as (dB + 120) / 120 and their decays in seconds.
using PlotRecord = HB_DataGraphPlotRecord<3, 128>;
enum PlotCurve : int32_t
{
    kPlotRatios,
    kPlotGains,
    kPlotDecays,
    kPlotCurves
};
inline constexpr int32_t kPlotBytes = sizeof(PlotRecord); // the 8 bytes after the decays included
static_assert(kPlotBytes == 1928);

// The modifier amounts of one chain build.
struct ChainAmounts
{
    float blend{0.f};
    float gainScale{0.f};
    float decayExponent{0.f};
    float stiffness{0.f};
    float position{0.f};
};
ChainAmounts chainAmountsOf(const Data& p) noexcept;

// The mode count of a Density value: 8 << Density, Density clamped to 0..5.
int32_t modeCountOf(int32_t density) noexcept;

// Export file name for a local time: "Export DD-MM-YYYY HH-MM-SS.csv".
std::string exportFileName(const std::tm& local);
// The export text: the header and one "ratio,gain,decay" line per mode.
std::string exportText(const resonator::ModalTable& table);

// The playing and idle chain of a table set: source and modifiers in place, innermost first.
class ModeChain
{
  public:
    // Builds the voice's chain: source by Blend Type, then the modifiers that apply. note is the
    // played note (Key to Decay). morph is where the morph source lives (the caller's own).
    void build(const ModalTableSet& set, const Data& p, float note, resonator::MorphedModes& morph) noexcept;
    // The plot's chain: source, decay-partial scale, gain scale, stiffness.
    void buildForPlot(const ModalTableSet& set, const Data& p, resonator::MorphedModes& morph) noexcept;
    resonator::iModalModeProvider& top() noexcept { return *mTop; }

  private:
    resonator::iModalModeProvider* source(const ModalTableSet& set, const Data& p,
                                          resonator::MorphedModes& morph) noexcept;

    std::optional<resonator::MultiModeBlender> mBlender;
    std::optional<resonator::FundamentalShiftModes> mShift;
    std::optional<resonator::HarmoniseModes> mHarmonise;
    std::optional<resonator::PurifyModes> mPurify;
    std::optional<resonator::SubCutModes> mSubCut;
    std::optional<resonator::DecayPartialScaleModes> mDecayPartial;
    std::optional<resonator::DecayKeyScaleModes> mDecayKey;
    std::optional<resonator::GainScalePartialModes> mGainScale;
    std::optional<resonator::StiffnessModes> mStiffness;
    std::optional<resonator::PositionAttenuationModes> mPosition;
    resonator::iModalModeProvider* mTop{nullptr};
};

} // namespace Quenta3_HB_ModalResonator

class Quenta3_HB_ModalResonatorImpl
    : public HB_AudioObjectTmpl<HB_SimpleAudioObject, Quenta3_HB_ModalResonatorImpl,
                                Quenta3_HB_ModalResonator::Parameter, Quenta3_HB_ModalResonator::Data>
{
  public:
    bool movesInSilence(const globalData*) override { return true; } // its random motion runs on
    // reads and writes only the channel pairs its record's offsets name
    uint64_t getChannelsRead(const circuitModule&, uint64_t firsts) override
    {
        return spreadChannels(firsts, 2);
    }
    static constexpr const char* kClassName = "Quenta3_HB_ModalResonatorImpl";
    static constexpr int32_t kGroups = resonator::kMaxModes / 4;
    static constexpr int32_t kAtomizeModes = 32;

    class Quenta3_HB_ModalResonatorVoice : public HB_SimpleAudioObject::Voice
    {
      public:
        explicit Quenta3_HB_ModalResonatorVoice(Quenta3_HB_ModalResonatorImpl* module) noexcept;
        ~Quenta3_HB_ModalResonatorVoice() override;
        void attach(globalData* g) override;
        void setSampleRate(float rate) override;
        void reset() noexcept override;
        void event(int32_t id, float, float) noexcept override;
        void start() noexcept override { mResetFlag = 1; }
        void processBlock(int32_t start, int32_t count) noexcept override;

        // for tests and the bench
        int32_t modeCount() const noexcept { return mModeCount; }
        int32_t groupCount() const noexcept { return mGroupCount; }
        int32_t activeGroupCount() const noexcept { return mActiveGroups; }
        int32_t holdBlocks() const noexcept { return mHold; }
        int32_t delayLength() const noexcept { return mDelayLength; }
        float atomizeDelay(int32_t side, int32_t mode) const noexcept { return mAtomizeDelay[side][mode]; }
        float modeRatio(int32_t i) const noexcept { return mRatio[i]; }
        float modeGain(int32_t i) const noexcept { return mGain[i]; }
        float modeDecay(int32_t i) const noexcept { return mDecay[i]; }
        float groupFrequency(int32_t side, int32_t group, int32_t lane) const noexcept
        {
            return mBank[side][group].frequency[lane];
        }
        float groupInputGain(int32_t side, int32_t group, int32_t lane) const noexcept
        {
            return mBank[side][group].inGain[lane];
        }
        float highPassG(int32_t side) const noexcept { return mHighPass[side].g; }
        float pitch() const noexcept { return mPitch; }

      private:
        struct alignas(16) ModeGroup
        {
            float ic1[4], ic2[4]; // resonant band-pass state
            float g[4];           // tan(pi f / fs)
            float a1[4], a2[4], a3[4];
            float k[4];           // damping, 2 - 2r
            float frequency[4];   // Hz
            float decayFactor[4]; // r
            float inGain[4];      // (24000 / pi) / f, 0 for a silent lane
            float outGain[4];     // ramped per sample
            float outStep[4];
            float target[4];    // the output gain's linear target
            float s1[4], s2[4]; // first-stage state (Suppress Dry)
            float a1f[4], a2f[4], a3f[4];
        };
        struct HighPass
        {
            double ic1{0.0}, ic2{0.0};
            float g{0.f}, a1{1.f}, a2{0.f}, a3{0.f};
            float noteOffset{0.f}; // 12 log2(88200 / fs)
            float tick(float x) noexcept;
        };

        void writeStartValues() noexcept;
        void rebuild(const Quenta3_HB_ModalResonator::Data& p) noexcept;
        bool needsRebuild(const Quenta3_HB_ModalResonator::Data& p) const noexcept;
        void resetState() noexcept;
        void setHighPass(const Quenta3_HB_ModalResonator::Data& p) noexcept;
        void setUpGroup(ModeGroup& group, int32_t firstMode, float f0, float decayScale, float invN) noexcept;
        void computeAtomizeDelays(int32_t group, int32_t type, float atomize) noexcept;
        void renderGroups(int32_t n, bool atomize, bool suppressDry) noexcept;
        template <bool kSuppressDry, bool kAtomize> void renderBanks(int32_t n) noexcept;
        template <int G, bool kSuppressDry, bool kAtomize>
        void renderGroups(const int32_t* groups, int32_t n) noexcept;
        void freeDelayBuffer() noexcept;

        Quenta3_HB_ModalResonatorImpl* mModule;

        // rendering thread
        HighPass mHighPass[2];
        ModeGroup mBank[2][kGroups];
        int32_t mDelayLength{32768};
        float mRandom[2][kAtomizeModes]{};
        float mAtomizeDelay[2][kAtomizeModes]{};
        HB_SampleDelay mDelay[2];
        float* mDelayBuffer{nullptr}; // 2 L samples, allocated in setSampleRate
        Quenta3_EffectFrame::Ramp mDryGain;
        Quenta3_HB_ModalResonator::ChainAmounts mAmounts;
        float mPitch{60.f};
        float mOutGain{1.f}, mOutStep{0.f};
        float mLargestRatio{1.f};
        alignas(16) float mRatio[resonator::kMaxModes];
        alignas(16) float mGain[resonator::kMaxModes];
        alignas(16) float mDecay[resonator::kMaxModes];
        float mNormalisationGain{0.f};
        int32_t mModeCount{0}, mGroupCount{0}, mActiveGroups{0};
        bool mOff[kGroups]{};
        float mPeak[kGroups]{};
        Quenta3_HB_ModalResonator::Data mBuiltWith{};
        int32_t mHold{0};
        int32_t mResetFlag{1};
        int32_t mLoadedSeen[2]{};
        bool mRebuildPending{false}; // the table set was not available: try again next block
        float mRate{0.f};            // 0 until the first block
        float mSetUpFor[3]{};        // left and right frequency, decay scale of the last coefficient set-up
        resonator::MorphedModes mMorph;
        Quenta3_HB_ModalResonator::ModeChain mChain;
        alignas(
            16) float mDelayed[2][Quenta3_EffectFrame::kBlockSamples][kAtomizeModes]; // side, sample, mode
        alignas(16) float mHigh[2][Quenta3_EffectFrame::kBlockSamples];
        alignas(16) float mBankSum[Quenta3_EffectFrame::kBlockSamples][2]; // left, right
        float mSpareSample[2]{}; // the lines' place without a buffer
    };
    using VoiceType = Quenta3_HB_ModalResonatorVoice;

    Quenta3_HB_ModalResonatorImpl(HB_AudioMan* owner, const char* name);
    ~Quenta3_HB_ModalResonatorImpl() override;

    int32_t getLatency() override { return 0; }
    void* getParameterPointer(int32_t index) override;
    void* getParameterData(int32_t index) override;
    void parameterChanged(int32_t*, float*, float*) override {} // voices compare the values themselves
    void setParameterComplex(int32_t index, const void* data, int32_t size) override;
    bool setComplexParameterDefault(int32_t index) override;
    const char* getCpuHint() override;
    HB_SimpleAudioObject::Voice* constructVoice(void* place) override;

    // Main thread, every 50 ms: loads, matching, export. Does nothing for a missing module.
    static void idleUpdate(HB_AudioObject* module);
    void idleUpdate();
    // Main thread: the requested profiles loaded and the matching redone when due.
    void refreshTables(Quenta3_HB_ModalResonator::ModalTableHandover& tables);
    void loadProfileSlot(int32_t slot, Quenta3_HB_ModalResonator::ModalTableSet& set);
    void updateMatch(int32_t modeCount);
    // Writes the current mode table (the voices' chain at the current settings) as CSV into the
    // modal-profile folder's "Export" folder; the written file, or empty.
    std::filesystem::path exportCsv();
    // The current modes as profile text, in the module's text buffer.
    void writeCombinedProfile();
    const char* combinedProfileText() const { return mText; }

    static const HB_parameter* parameterTable();
    static int32_t storageOffset(int32_t index) noexcept;
    static int32_t optionNames(int32_t index, const HB_Name32** names) noexcept;

    // for tests and the voices
    const HB_SampleFileDescriptor& descriptor(int32_t slot) const { return mDescriptor[slot]; }
    int32_t loadedCounter(int32_t slot) const { return mLoaded[slot].load(); }
    int32_t requestedCounter(int32_t slot) const { return mRequested[slot].load(); }
    int32_t matchedModeCount() const { return mMatchedModes; }
    int32_t matchRuns() const { return mMatchRuns; }
    Quenta3_HB_ModalResonator::ModalTableHandover& tables() { return ensureTables(); }
    // Whether the table sets exist yet (any thread).
    bool hasTables() const noexcept { return builtTables() != nullptr; }

  protected:
    void mapRunMemory() override; // the tables brought up to date, then the voices
    const resonator::ModalTable& exportTable() const { return mExportTable; }

  private:
    friend class Quenta3_HB_ModalResonatorVoice;
    void emptyDescriptor(int32_t slot) noexcept;
    const Quenta3_HB_ModalResonator::Data* values() const;
    void fillExportTable();
    // Main thread: the table sets, built on first use.
    Quenta3_HB_ModalResonator::ModalTableHandover& ensureTables();
    Quenta3_HB_ModalResonator::ModalTableHandover* builtTables() const noexcept
    {
        return mTables.load(std::memory_order_acquire);
    }

    // editor / host thread writes, main thread reads
    HB_SampleFileDescriptor mDescriptor[2];
    std::atomic<int32_t> mRequested[2] = {};
    // main thread writes, voices read
    std::atomic<int32_t> mLoaded[2] = {};
    // main thread
    int32_t mMatchedModes{0};
    int32_t mMatchRuns{0};
    int32_t mPreviousSave{0};
    bool mMatchPending{false}; // every table set was held by a reader: publish on the next tick
    char mText[Quenta3_HB_ModalResonator::kProfileTextCapacity + 5];
    resonator::ModalTable mExportTable;
    // built on the main thread (owned), published before any voice that reads it
    std::atomic<Quenta3_HB_ModalResonator::ModalTableHandover*> mTables{nullptr};
    // editor thread
    alignas(8) unsigned char mPlot[Quenta3_HB_ModalResonator::kPlotBytes];
    resonator::MorphedModes* mPlotMorph;
    // written by voices (relaxed), read by the main thread
    std::atomic<float> mLastNote{64.f};
    std::atomic<bool> mVoiceHasReset{false};
};

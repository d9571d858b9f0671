#pragma once
/* Quenta3_Oscillator: the synthesizer's sound source, "Osc1: Oscillator 1" .. "Osc4: Oscillator 4".

   Every voice plays a single-cycle wave of 2048 samples drawn from up to 16 curves of its child
   geometry module ("O<n>Geo1"), morphed by a position, read as a waveform or as a harmonic
   spectrum, reshaped by the two effect slots (Quenta3_OscFX) and band-limited to the voice's
   pitch (buildWave, Quenta3_OscillatorBuild.cpp). The wavetable renderer
   (Quenta3_OscillatorRender.cpp) plays it with up to 16 detuned unison voices, rebuilding it
   2000, 800 or 200 times a second with a crossfade; the additive renderer
   (Quenta3_OscillatorAdditive.cpp) plays its spectrum as up to 1024 sine partials moved by a
   spectral modifier. Both add the result to the voice's channel pair. The editor's descriptor,
   wave plot and CPU hint are in Quenta3_OscillatorEditor.cpp.

   Parameters, curves and the curve morph are shared by the voices; everything a voice changes
   lives in its voice record. Two parameter-only containers "Osc<n>FX1" and "Osc<n>FX2" hold the
   effect slots, stored inside this module's parameter block.

   Threads: construction, init and the parameter table belong to the engine's build thread.
   preProcess runs once per block on the audio thread before the voices; the render function and
   buildWave run per voice on the audio thread or voice workers, several voices at once: each
   touches only its own voice record, reads the parameter block and the active morph bank, and
   takes its transforms' scratch on its own stack. Events (gate on, voice restart) arrive on the
   audio thread before the voices render. */

#include "Core/Params/HB_DataGraphPlot.h"
#include "Core/System/HB_STD_Memory.h"
#include "Curves/HB_UnorderedSpline_Morphing.h"
#include "Curves/UNO_ModuleDescriptor.h"
#include "DSP/HB_FFT_Veclib.h"
#include "Engine/Instances/HB_ParameterContainer.h"
#include "Model/HB_AudioObject.h"
#include "Oscillator/Q3O_CurveMorph.h"
#include "Oscillator/Q3O_CurveRender.h"
#include "Oscillator/Q3O_SharedWave.h"
#include "Oscillator/Q3_AdditiveHarmonicTuner.h"
#include "Oscillator/Quenta3_OscFX.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>

class Quenta3_OscGeometry;
class Q3O_WaveSpectrum;
struct circuitModule;

class Quenta3_Oscillator : public HB_AudioObject, public ParameterContainerOwner
{
  public:
    // reads and writes only the channel pairs its record's offsets name
    uint64_t getChannelsRead(const circuitModule&, uint64_t firsts) override
    {
        return spreadChannels(firsts, 2);
    }
    enum Param : int32_t
    {
        kPSrc,
        kPitch,
        kPiMSrc,
        kPiMDpt,
        kPos,
        kPosSrc,
        kPosDpt,
        kVol,
        kVolSrc,
        kVolDpt,
        kPan,
        kPanSrc,
        kPanDpt,
        kWidth,
        kWidSrc,
        kWidDpt,
        kCurveMD,
        kListen,
        kWvPlot,
        kWvUpd,
        kPlotSrc,
        kDomain,
        kSource,
        kRender,
        kReso,
        kVoices,
        kDetune,
        kHrmncs,
        kSpecMod,
        kSpecDis,
        kSpecSrc,
        kSpecDpt,
        kSpecNos,
        kRepSeed,
        kHrmRng,
        kSpecCrv,
        kSpecMrf,
        kCluster,
        kPhsRst,
        kCrvMath,
        kPhasOff,
        kDCBlock,
        kNumParams
    };
    static_assert(kNumParams == 42);

    static constexpr uint32_t kTypeFlags = 0x1060010;
    static constexpr int32_t kNumChannels = 2;
    static constexpr int kWaveLength = 2048;
    static constexpr int kTableLength = kWaveLength + 4; // four guard samples repeat the start
    static constexpr int kMaxUnison = 16;
    static constexpr int kDescriptorBytes = sizeof(ModuleDescriptor);
    static constexpr int kPlotBytes = sizeof(HB_DataGraphWavePlot);       // the "WvPlot" record
    static constexpr int kPlotValuesOffset = HB_DataGraphPlot::kHeadSize; // its 2048 values follow the head
    static constexpr int32_t kPlotMinimumRenders = 100;
    static constexpr int32_t kNoTrigger = 128;        // findTrigger: none in the call
    static constexpr int32_t kVoicesMappedAhead = 16; // voice records mapped on the main thread
    // wave updates per second for "Reso" 0..2
    static constexpr float kUpdateRates[3] = {2000.0f, 800.0f, 200.0f};

    // buildWave flags
    static constexpr int32_t kBuildRestart = 1;
    static constexpr int32_t kBuildPlot = 2;
    static constexpr int32_t kBuildShown = 4; // set with kBuildPlot; ignored by the builder
    static constexpr int32_t kBuildForce = 8;
    static constexpr int32_t kBuildSpectrum = 16;

    // The parameter block, shared by every voice (integers as int32, continuous values as float).
    struct Params
    {
        int32_t pitchSource;
        float pitch;
        int32_t pitchModSource;
        float pitchModDepth;
        float position;
        int32_t positionSource;
        float positionDepth;
        float volume;
        int32_t volumeSource;
        float volumeDepth;
        float pan;
        int32_t panSource;
        float panDepth;
        float width;
        int32_t widthSource;
        float widthDepth;
        int32_t phaseReset;
        float phaseOffset;
        Quenta3_OscGeometry* geometry;
        int32_t listen;
        int32_t plotSource;
        int32_t domain;
        Q3_OscFXSlot fx[2];
        int32_t source;
        int32_t render;
        int32_t resolution;
        int32_t voices;
        float detune;
        int32_t harmonics;
        int32_t specMod;
        float specDistortion;
        int32_t specSource;
        float specDepth;
        float specNoise;
        int32_t specCurve;
        float specMorph;
        float cluster;
        float repeatSeed;
        int32_t harmonicRange;
        const float* guideWaves;
        const float* guideTables;
        int32_t curveMaths;
        int32_t dcBlock;
    };

    // Everything besides the working wave that decides a built table: no padding. A slot without
    // an effect is its "FX" 0 alone, the rest of it unread; one with an effect is compared
    // bytewise, as the other fields are.
    struct TableKey
    {
        int32_t limit; // harmonics kept: the integer part of the table's band limit
        int32_t dcBlock;
        int32_t ownTransforms; // built with the oscillator's own FFT rather than the engine's
        float effectLimit;
        float amount[2];
        Q3_OscFXSlot slot[2];
    };
    static_assert(sizeof(TableKey) == 24 + 2 * sizeof(Q3_OscFXSlot));

    // One voice's state.
    struct Voice
    {
        alignas(16) float tables[2][kTableLength]; // the wave tables; guard samples repeat 0..3
        alignas(16) float work[kWaveLength];       // the wave last read from the curve
        float phases[kMaxUnison];                  // in table samples
        float gainsLeft[kMaxUnison * 2];           // gains reached at the end of the last block
        float gainsRight[kMaxUnison * 2];
        float history[2][kMaxUnison]; // per table: its value at each lane's phase
        // What every call reads first and, with the lanes above, all that a standing call (below)
        // reads and writes, side by side: a standing call then misses a few cache lines of the
        // voice's record instead of one for nearly every field.
        int32_t current;     // index of the table being played towards
        uint8_t tablesValid; // 0 until the first build after a (re)start
        uint8_t needsInit;
        uint8_t restart;
        uint8_t curvesChanged;
        uint8_t tablesEqual; // both tables hold the last build
        // the parameter block's bytes of the last call that left the voice standing (steady from
        // inputs that no modulation row moves but the pitch's), in standingParams below; a call
        // with the same bytes plays as that one did without its checks (standing 0: none)
        uint8_t standing;
        uint8_t standingPlanCount;
        uint8_t lastStandingPlan; // the plan the last standing call played, or kNoStandingPlan
        float blend;              // 0: the old table, 1: the current one
        int32_t builtTable;       // which table the last build wrote (see built below)
        float fxModulation[2];
        float blendStep; // the crossfade's step per sample, for stepRate and stepResolution below
        // the renderer's pitch as last computed, kept from call to call: what the increment was
        // computed from (tune and key modulation, "Tune", "Tune Mod Depth" and the sample rate,
        // compared bitwise), the unison lanes' increments, the increment, and the increment and
        // phase-offset ramp the lanes were set for (NaN: none since the voice started)
        float pitchInputs[5];
        float laneIncrements[kMaxUnison];
        float pitchIncrement;
        float laneIncrement;
        float laneRamp;
        // the rate and "Reso" blendStep was worked out for (rate 0: none yet)
        float stepRate;
        int32_t stepResolution;
        // The standing road's plans of a call's wave updates and blend, each kept for the blend
        // bits and span it was found from: a standing voice's blend runs through the same few
        // values call after call (each update sets it to 0), so a call looks first where the
        // call before led, and plans only a start it has not met (emptied as the voice is left
        // standing, when the step or the position may have moved).
        struct StandingPlan
        {
            uint32_t blendBits; // the blend the call starts from
            uint8_t start, units;
            uint8_t updates, lastQuarter, updateFirst;
            uint8_t next; // the plan the call after played, or kNoStandingPlan
            float blend;  // the blend the call ends at
        };
        static constexpr int kStandingPlans = 16;
        static constexpr uint8_t kNoStandingPlan = 0xFF;
        StandingPlan standingPlans[kStandingPlans];
        Params standingParams;
        float volume, volumeStep;
        float pan, panStep;
        float width, widthStep;
        float lastPosition; // -1 forces a new curve reading
        float lastPhaseOffset;
        uint32_t seeds[4];
        Q3_OscFXState fxState[2]; // one per effect slot
        // the additive renderer's partials (partial k is harmonic k + 1)
        static constexpr int kPartials = 1024;
        Q3_AdditiveTunerState tuner;
        alignas(16) float rawFrequency[kPartials]; // radians per sample
        alignas(16) float magnitude[kPartials];    // of harmonics 1..1024, from the last build
        alignas(16) float noise[kPartials - 1];    // -1..1
        alignas(16) float frequency[kPartials];    // held below pi
        alignas(16) float amplitude[kPartials];
        alignas(16) float amplitudeStep[kPartials];
        alignas(16) float partialPhase[kPartials]; // cycles
        int32_t phaseResetMode;
        int32_t lastSpecMod;
        // the last table built from the working wave: which one (builtTable, with the fields
        // every call reads above), and what else decided its contents; a rebuild from the same
        // wave with the same key copies it instead
        TableKey built;
        uint8_t builtValid;
        // the oscillator's plot-write count after this voice's last plot, and its plot source
        uint32_t plotWrite;
        int32_t plotWriteSource;
        // the renderer's unison ratios and gains as last computed, and the values they were
        // computed from (unison count 0: none since the voice started)
        int32_t ratioVoices;
        float ratioDetune;
        float ratios[kMaxUnison];
        int32_t gainVoices;
        float gainInputs[3]; // volume, pan, width
        float unisonLeft[kMaxUnison * 2];
        float unisonRight[kMaxUnison * 2];
        // 1 from a start-over to the next gate: that note starts as in a new engine (its first
        // crossfade from silence), whatever the voice played in between (the last of the sound
        // before, ringing through a load)
        uint8_t silentStart;
    };

    Quenta3_Oscillator(HB_AudioMan* owner, const char* name, int32_t index, int32_t pitchOffset);
    ~Quenta3_Oscillator() override;

    int32_t getVoiceDataSize() override { return static_cast<int32_t>(sizeof(Voice)); }
    int32_t getDataSize() override { return static_cast<int32_t>(sizeof(Params)); }
    void init() override;
    // every slot starts from zeros; activate marks each for a fresh start
    bool replicatesVoiceData() const override { return false; }
    const HB_parameter* getParamInfo(int32_t index) override;
    int32_t getOptionNames(int32_t index, const HB_Name32** names) override;
    void* getParameterPointer(int32_t index) override;
    void* getParameterData(int32_t index) override;
    void parameterChanged(int32_t* index, float* value, float* secondValue) override;
    HB_ProcessFunction getProcessFunction(globalData* g) override;
    void activate() override;
    bool clampsModulatedValues() override { return false; }
    const char* getCpuHint() override;
    bool handleEvent(HB_MidiEvent* event, uint32_t* timeStamp) override;
    void handleGateFields(int32_t* voice, int32_t* state, float* value, float* value2,
                          void* context) override;

    // --- ParameterContainerOwner: the effect slots ---
    void* getParameterPointer(ParameterContainerModule* container, int32_t index) override;
    void* getParameterData(ParameterContainerModule*, int32_t) override { return nullptr; }
    // A slot's "FX" set: its work area is mapped (main thread only).
    void lockParameter(ParameterContainerModule* container, int32_t* index, float* value, float*) override;

    // Once per block before the voices render (audio thread).
    void preProcess(globalData* g) noexcept;

    // n frequency ratios for detune d (cents); n 0..16.
    static void computeUnisonRatios(int32_t n, float* ratios, float detune) noexcept;
    // 32 left and 32 right gains for n voices at volume, pan and width (0..100 each).
    void computeUnisonGains(int32_t n, float* left, float* right, float volume, float pan,
                            float width) const noexcept;

    // Fills target (kTableLength floats) with the band-limited wave for one voice; see the
    // build file. increment in cycles per sample; position 0..100.
    void buildWave(float* target, const Params& params, Voice& voice, int32_t flags, float increment,
                   float position, globalData* g) noexcept;
    // Whether every wave update of the voice without flags copies its other table while the
    // position stays at the working wave's (wavePosition(position) == Voice::lastPosition), each
    // judged as buildWave judges it: for the render, which asks once for a call's updates.
    bool copiesPlainUpdates(const Params& params, const Voice& voice, float increment) const noexcept;
    // The morph position a wave is read at for a modulated position.
    static float wavePosition(float position) noexcept
    {
        return std::isfinite(position) ? std::min(100.0f, position) : 0.0f;
    }

    // The wavetable renderer, the process function of every voice.
    static void renderWavetable(int32_t* start, int32_t* count, circuitModule* record,
                                globalData* g) noexcept;
    // Tests: false renders lane 0's waiting run before every wave update that rebuilds its table,
    // instead of moving it to the other of two equal tables (the same sound, in more kernel calls).
    static void allowRunsAcrossUpdates(bool allowed) noexcept;
    // Tests: false plays every unit of a steady call through its own checks, instead of the call's
    // units planned at once and played as one run (the same sound and voice state).
    static void allowSteadyCalls(bool allowed) noexcept;
    // Tests: false has every voice read its first wave off the curve, instead of taking the wave
    // another voice read for the same key (the same bits, read more often).
    static void allowSharedWaves(bool allowed) noexcept;
    // The additive renderer ("Render" 1): the wave's spectrum as a bank of sine partials.
    static void renderAdditive(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept;
    // Partials played for "Harmonics" 0..11.
    static int32_t partialCount(int32_t harmonics) noexcept;
    // The sample offset of the call's last trigger value of exactly 1.0, or kNoTrigger.
    int32_t findTrigger(const globalData& g, int32_t start, int32_t units) const noexcept;
    // The spectral modifier for a "SpecMod" value (Expansion for any value outside 1..7).
    Q3_AdditiveHarmonicTuner* getAdditiveTuner(int32_t index) noexcept;

    // Per render call: the slots' state blocks get the update rate and the sample rate, and each
    // slot with an effect looks for its trigger.
    void prepareEffects(const Params& params, Voice& voice, const globalData& g, int32_t start, int32_t units,
                        float updateRate) const noexcept;

    int32_t getPitchOffset() const noexcept { return mPitchOffset; }
    int32_t getIndex() const noexcept { return mIndex; }
    Quenta3_OscGeometry* getGeometry() const noexcept { return mGeometry; }
    ParameterContainerModule* getSlotContainer(int32_t slot) const noexcept { return mSlots[slot & 1]; }
    int32_t getTriggerSource() const noexcept { return mTriggerSource; }
    // The effect for an "FX" value 1..21; null for 0 and any other value.
    Q3_OscFX* getOscFX(int32_t index) const noexcept { return mEffects.get(index); }
    // Voice records: one per voice of a voice circuit (its replicas), or per module voice.
    int32_t getVoiceSlots() const noexcept { return getVoiceCount() * getReplicationCount(); }
    Voice* voiceAt(int32_t voice) noexcept { return static_cast<Voice*>(getSlotVoiceData(voice)); }
    const float* getPlotWave() const noexcept { return mPlotWave.get(); }
    const uint8_t* getDescriptor() const noexcept { return reinterpret_cast<const uint8_t*>(&mDescriptor); }
    float getWaveUpdateCounter() const noexcept
    {
        return std::atomic_ref<float>(const_cast<float&>(mWaveUpdate)).load(std::memory_order_relaxed);
    }
    int64_t getLastRenderPosition() const noexcept
    {
        return mLastRenderPosition.load(std::memory_order_relaxed);
    }
    int32_t getRenderCount() const noexcept { return mRenderCount.load(std::memory_order_relaxed); }

  protected:
    // A grid's oscillator maps its voice records when placed, and marks each for a fresh start.
    void mapRunMemory() override;
    void preparedToRun() override; // the circuits take the direct process function

  private:
    // Whether the voice records may be written: a grid's oscillator's only once it is prepared
    // (until then they stay untouched zero pages). Any thread.
    bool voicesReady() const noexcept;
    // The process function of a grid's oscillator not yet prepared: nothing until it is.
    static void renderOncePrepared(int32_t* start, int32_t* count, circuitModule* record,
                                   globalData* g) noexcept;
    HB_ProcessFunction renderFunction() const noexcept;
    static void startOver(Voice& voice, int32_t index) noexcept; // what activate does to a voice
    // a gate after a start-over: the voice plays its note as a new one would
    static void startFresh(Voice& voice, int32_t index, bool additive) noexcept;
    static void resetSeeds(Voice& voice, int32_t index) noexcept;
    // editor data
    void fillDescriptor() noexcept;
    void initPlotRecord() noexcept;
    // Refreshes the plot wave with the plot voice; false when a curve rebuild overlapped it.
    bool renderPlotWave(const Params& params, globalData* g) noexcept;
    void plotFrequencies(float* values) noexcept;
    void plotTimes(float* values) noexcept;

    // Parts of a voice record, mapped for the first kVoicesMappedAhead voices on the main thread.
    enum VoicePartFlags : uint8_t
    {
        kPartCommon = 1, // what every renderer writes
        kPartSlot0 = 2,  // an effect slot's work area (kPartSlot0 << slot)
        kPartSlot1 = 4,
        kPartAdditive = 8 // the additive renderer's partials
    };
    void mapVoiceParts(uint8_t parts) noexcept;
    // The parts the current settings write besides the common one.
    uint8_t partsInUse() noexcept;
    // mapVoiceParts unless on the audio thread.
    void prepareVoiceParts(uint8_t parts) noexcept;
    void forEachVoice(void (*apply)(Voice&, int32_t)) noexcept;
    void markVoicesChanged() noexcept;
    // Whether a build would reuse the voice's working wave as it is.
    static bool isWaveUnchanged(const Params& params, const Voice& voice, int32_t flags,
                                float position) noexcept;
    void renderCurve(Q3O_CurveRender& render, const Params& params, Voice& voice, float* buffer,
                     bool& spectrum) noexcept;
    // The live curve's wave at morph position p into the voice's working wave: the one another
    // voice kept for the same key where there is one, else read and kept.
    void readLiveWave(Q3O_CurveRender& render, Voice& voice, float p, int32_t maths, globalData& g) noexcept;
    // The curve (or the unchanged working wave) into buffer, as a wave or as a spectrum.
    void readCurve(const Params& params, Voice& voice, int32_t flags, float position, float* buffer,
                   bool& spectrum, globalData* g) noexcept;
    void notePlot(const Params& params, const float* wave, bool withTable) noexcept;
    void notePlotWritten(const Params& params, Voice& voice) noexcept;
    // The key of a table built now; false when an effect in a slot keeps state or reads more
    // than its inputs, so the build cannot be skipped.
    bool makeTableKey(TableKey& key, const Params& params, const Voice& voice, int32_t flags, float increment,
                      float rate) const noexcept;
    bool copyUnchangedTable(float* target, Voice& voice, const TableKey& key) noexcept;
    // The other table's key is the one a build without effects would make for this increment.
    bool holdsPlainKey(const Params& params, const Voice& voice, float increment) const noexcept;
    // copyUnchangedTable for an update without effects or plot, judged without making its key.
    bool copyPlainUnchangedTable(float* target, const Params& params, Voice& voice, int32_t flags,
                                 float increment, float position) noexcept;
    // What a build that found no table to reuse works from: the clamped increment and rate, and
    // the table key where one was made (reusable: the table may still be found after the effects).
    struct BuildPlan
    {
        float increment;
        float rate;
        bool keyed;
        bool reusable;
        const TableKey& key;
    };
    // buildWave's part that reads the curve and runs the effects, out of line: an update that
    // reuses its table takes none of its frame.
    [[gnu::noinline]] void buildFromCurve(float* target, const Params& params, Voice& voice, int32_t flags,
                                          float position, globalData* g, const BuildPlan& plan) noexcept;
    bool usesOwnTransforms(int32_t flags) const noexcept;
    // The increment a build works from: 0 to 0.5 cycles per sample, 0 for none.
    static float buildIncrement(float increment) noexcept;
    // The harmonic limit the effects get: harmonics up to 22050 Hz whatever the rate.
    static float effectLimit(float increment, float rate) noexcept;
    void noteRendered(const globalData& g) noexcept;
    // Runs the slots' effects on the buffer, converting it between wave and spectrum as each
    // effect needs; plot receives a slot's guide when it is the routed plot source.
    static void writeMagnitudes(Q3O_WaveSpectrum& spectrum, const float* wave, bool inSpectrum,
                                Voice& voice) noexcept;
    void runEffects(Q3O_WaveSpectrum& spectrum, float* wave, bool& inSpectrum, const Params& params,
                    Voice& voice, int32_t flags, float limit) noexcept;

    // build thread
    int32_t mIndex;
    int32_t mPitchOffset;
    Quenta3_OscGeometry* mGeometry = nullptr; // child module, owned by the tree
    ParameterContainerModule* mSlots[2] = {nullptr, nullptr};
    int32_t mTriggerSource = 0; // modulation row of "Trigger", 0 when none
    uint8_t mMappedParts = 0;   // VoicePartFlags mapped since the last engage
    ModuleDescriptor mDescriptor;
    std::unique_ptr<float[]> mPlotWave; // the plot sources' target
    float mWaveUpdate = 0.f;            // the "Wave Update" meter
    std::unique_ptr<HB_FFT> mOwnFFT;    // the plot's transforms
    Q3_OscFXBank mEffects;              // shared by the voices
    // editor thread: the wave plot's record and its own voice; the CPU hint's text
    struct alignas(64) PlotVoice
    {
        Voice voice;
    };
    std::unique_ptr<HB_DataGraphWavePlot> mPlotRecord;
    // zero pages from the allocator, mapped by the first plot: most instances never show one
    std::unique_ptr<PlotVoice, HB_STD::TrackedDeleter> mPlotVoice;
    char mCpuHint[64]{};
    Q3_AdditiveExpansion mExpansion;
    Q3_AdditiveCompression mCompression;
    Q3_AdditiveGuideTuner mGuideTuner;
    Q3_AdditiveCluster mClusters[3];
    Q3_AdditiveRepeatableRandomics mChaos;
    Q3_AdditiveRandomHarmonics mWild;
    // audio thread
    int32_t mCurveMathsApplied = -1;
    Q3O_CurveMorph mCurveMorph;
    std::unique_ptr<HB_UnorderedSpline_CurveMorph<16>> mMorpher;
    std::atomic<int32_t> mPreparations{0};
    // moves on wherever the voices are marked for changed curves; keys the shared wave
    std::atomic<uint32_t> mCurveGeneration{0};
    Q3O_SharedWave mSharedWave; // the last wave read off the live curve, for the next voice
    // noted by every voice's render, written by the first of a block
    std::atomic<int64_t> mLastRenderPosition{0};
    std::atomic<int32_t> mRenderCount{0}; // stops at kPlotMinimumRenders
    std::atomic<int64_t> mLastPlotTime{0};
    // counts the builds that wrote the plot wave: a voice whose plot is the last one written
    // need not write the same wave again
    std::atomic<uint32_t> mPlotWrites{0};
};

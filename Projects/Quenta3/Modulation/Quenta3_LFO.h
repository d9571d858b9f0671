#pragma once
/* Quenta3_LFO: the per-voice low-frequency oscillator "LFO1: LFO 1" .. "LFO4: LFO 4".

   One control-rate output per voice (one value per 4 samples): a waveform with a symmetry warp,
   a rate from a time base (seconds or note lengths at the host tempo), five trigger behaviours,
   delay and fade-in, amplitude with modulation, a slew filter and one of four spice treatments.
   The waveform maths lives in LfoVoiceState's plain functions below the module; the module wires
   rows, parameters and the shared states.

   Shared states. Voices of one module render on several workers at once, so nothing they share
   is written in place:
   - the reference state (the display voice's phase, random values and filter) that new voices
     take over so that "Free" LFOs of all voices run in step, and
   - the "Single" state with its output cache, shared by all voices while a gate is open,
   are each published whole through an HB_VersionedCopy. Exactly one voice per block publishes
   the Single state: it claims the block with a compare-and-swap; a voice that loses the claim
   computes the same block from the same published state without publishing. Readers copy the
   newest complete snapshot and never wait. The module-wide seed generators are stepped by
   compare-and-swap.

   Threads: render runs per voice on the audio thread and the voice workers; init, activate,
   parameters and value texts run on the thread that builds or resets the engine. */

#include "Core/Objects/HB_VersionedCopy.h"
#include "Model/HB_AudioObject.h"
#include "Modulation/Quenta3_ModulatorSupport.h"

#include <atomic>
#include <cstdint>

// What a new voice takes over from the display voice, and what Single shares between voices.
struct LfoCoreState
{
    double phase;       // 0..1
    float randomNow;    // -1..1
    float randomNext;   // -1..1
    int32_t randomHalf; // the half of the cycle the random value belongs to
    float ic1, ic2;     // slew filter integrators
    uint32_t rngState, rngCounter;
    int32_t reserved;
};

// What a call works out from its parameters and the engine's rate and tempo alone, with the
// inputs it was worked out from (bit for bit): a call that finds them as they were takes it over
// (valid 0: none kept).
struct LfoRateMemo
{
    double exponent, tempo, fs;
    int32_t timeBase, valid;
    double increment;
};
struct LfoSlewMemo
{
    float slew, spiceValue;
    int32_t spiceType, valid;
    double fs;
    double a1, a2, a3;
};

// One voice, zero-filled by the engine's memory assignment.
struct LfoVoiceState
{
    LfoCoreState core;
    int64_t processedUnits;
    float sampleRate;
    float samplePeriod;
    float semitoneOffset; // -12 log2(sampleRate / 88200); kept, not read
    int32_t needsInit;    // 1 after a sample-rate change
    int64_t expectedCounter;
    double amplitude; // 0..1
    double envelope;  // delay/fade envelope, 0..1
    int32_t delayCounter;
    int32_t reserved;
    LfoRateMemo rate;
    LfoSlewMemo slew;
};

class Quenta3_LFO : public HB_AudioObject
{
  public:
    // a used LFO runs on in the voice the engine shows, and a note played on that voice starts
    // from the state it left (a reset trigger too: its slew and smoothing carry over)
    bool movesInSilence(const globalData* g) override { return isModulationOutputUsed(g); }
    // reads no channel buffer
    uint64_t getChannelsRead(const circuitModule&, uint64_t) override { return 0; }
    // Parameter numbers: persisted in presets, never renumber.
    enum Param : int32_t
    {
        kParamTimeBase,
        kParamTrigger,
        kParamWave,
        kParamSymmetry,
        kParamPolarity,
        kParamRate,
        kParamRateSource,
        kParamRateDepth,
        kParamDelayType,
        kParamDelayTime,
        kParamSlew,
        kParamSpiceType,
        kParamSpiceValue,
        kParamAmp,
        kParamAmpSource,
        kParamAmpDepth,
        kParamTriggerSource, // stored in presets; processing takes the "Trigger" source
        kNumParams
    };
    enum Trigger : int32_t
    {
        kTriggerFree,
        kTriggerSync,
        kTriggerReset,
        kTriggerSingle,
        kTriggerRandom,
        kNumTriggers
    };
    enum Wave : int32_t
    {
        kWaveSine,
        kWaveTriangle,
        kWaveSawUp,
        kWaveSawDown,
        kWaveSquareHiLo,
        kWaveSquareLoHi,
        kWaveRandomHold,
        kWaveRandomGlide,
        kNumWaves
    };
    enum DelayType : int32_t
    {
        kDelay,
        kFade,
        kDelayFade,
        kNumDelayTypes
    };
    enum Spice : int32_t
    {
        kSpicePhase,
        kSpiceFadeCurve,
        kSpiceWiggle,
        kSpiceNoise,
        kNumSpices
    };

    static constexpr int32_t kFirstTimeBase = -3; // "0.1s", "1s", "10s", then the note lengths
    static constexpr int32_t kNumTimeBases = 27;
    static constexpr double kMaxIncrement = 0.1; // cycles per control value
    static constexpr int32_t kRecentBlocks = 5;  // a Single state this fresh is not restarted
    static constexpr int32_t kSeedWords = 129;

    // The parameter block: fields 0..15 in index order.
    struct Params
    {
        int32_t timeBase;
        int32_t trigger;
        int32_t wave;
        float symmetry;
        int32_t polarity;
        float rate;
        int32_t rateSource;
        float rateDepth;
        int32_t delayType;
        float delayTime;
        float slew;
        int32_t spiceType;
        float spiceValue;
        float amp;
        int32_t ampSource;
        float ampDepth;
    };

    // The published Single state: the state after the block, its outputs and the block.
    struct SingleShared
    {
        LfoVoiceState state;
        float cache[Q3Mod::kControlValues];
        int64_t counter; // globalData::totalTicks of the block it was computed for, -1 none
    };
    struct ReferenceShared
    {
        LfoCoreState core;
        int64_t counter;
    };

    Quenta3_LFO(HB_AudioMan* owner, const char* name);
    ~Quenta3_LFO() override = default;

    int32_t getVoiceDataSize() override { return static_cast<int32_t>(sizeof(LfoVoiceState)); }
    int32_t getDataSize() override { return static_cast<int32_t>(sizeof(Params)); }
    void init() override;
    void activate() override; // the sample-rate step: every voice and the shared states restart
    const HB_parameter* getParamInfo(int32_t index) override;
    HB_ValueToString::ValueString getValueString(int32_t index, HB_ParamValue value) override;
    int32_t getOptionNames(int32_t index, const HB_Name32** names) override;
    void* getParameterPointer(int32_t index) override;
    HB_ProcessFunction getProcessFunction(globalData* g) override;
    HB_UnusedRun getUnusedRun() noexcept override;
    void getModulationSourceLabel(int32_t output, HB_ModSourceName* label) override;
    bool hasResetTrigger();

    static void render(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept;

    // Cycles per second of a time base at a tempo (quarters per minute); 0 outside the list.
    static double baseFrequency(int32_t timeBase, double tempo) noexcept;
    static uint32_t seedWord(int32_t index) noexcept;

    Params* params() { return static_cast<Params*>(getDataBlock()); }
    LfoVoiceState* getVoiceState(int32_t slot) { return static_cast<LfoVoiceState*>(getSlotVoiceData(slot)); }

  private:
    struct Block; // one call of one voice: Quenta3_LFO.cpp

    void renderVoice(Block& b, LfoVoiceState& v) noexcept;
    // steps that run on the voice's own state or, in Single, on the shared one
    void compute(Block& b, LfoVoiceState& v, bool singleRecent, bool resynced) noexcept;
    int32_t computeSteady(Block& b, LfoVoiceState& v, float& gain) noexcept;
    void prepare(Block& b, LfoVoiceState& v, bool restart) noexcept;
    void publishReference(const LfoVoiceState& v, int64_t counter) noexcept;
    void trigger(Block& b, LfoVoiceState& v, bool singleRecent) noexcept;
    float waveValue(Block& b, LfoVoiceState& v) noexcept;
    void slew(Block& b, LfoVoiceState& v, float lastGain) noexcept;
    void chooseEnvelopeStep(Block& b, LfoVoiceState& v) noexcept;
    bool tryClaimSingle(int64_t counter) noexcept;

    // build thread: resolved in init and activate
    Q3Mod::UsageBit mUsage;
    int32_t mTriggerRow = 0;
    int32_t mGateRow = 0;
    // published whole by one voice at a time, read by the others (see the top of this file)
    HB_VersionedCopy<ReferenceShared> mReference;
    HB_VersionedCopy<SingleShared> mSingle;
    std::atomic<int64_t> mSingleClaim{-1}; // the block whose Single state one voice publishes
    std::atomic<uint32_t> mBadDelayTypeCalls{0};
};

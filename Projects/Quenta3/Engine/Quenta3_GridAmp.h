#pragma once
/* Quenta3_GridAmp, the module "GridAmp: Grid Amp": the voice's final amplifier below the voice
   grid. For each of the grid's four columns (a stereo lane pair each, eight lanes from its output
   lane) it applies volume, an amplitude source (usually an envelope, or the voice's gate through
   a short release envelope), mute, pan or balance and the voice's per-note volume and pan
   expressions, in place. A charge level follows the gate and, after release, discharges at the
   "Dischrg" rate; once it is spent, or no column sounds, the voice reports itself silent through
   its circuit record. The grid mixer reads the same lanes afterwards.

   A voice that (re)starts stays silent up to the control step whose "Trigger" value is exactly
   1.0; from there every ramp starts at its target.

   Threads: construction, init, activate and parameterChanged run on the set-up or parameter
   thread. handleEvent runs on the audio thread while events are delivered, before the voices
   render; it alone writes the expression lists. The render runs per voice (or per group of
   voices) on the audio thread or a voice worker and writes only those voices' records; its
   expression look-ups stamp the matched entry's time through an atomic reference
   (ExpressionHandler), the only shared write. */

#include "Engine/Quenta3_GainRamp.h"
#include "Model/HB_AudioObject.h"
#include "Model/HB_VoiceGroupCall.h"
#include "Voices/Midi/HB_ExpressionHandler.h"

#include <cstdint>
#include <xmmintrin.h>

class HB_SimpleBufferedVoiceCircuit;

// The pure arithmetic of one column, testable without an engine.
struct Quenta3_GridAmpMath
{
    // Per control step: 1 - 2^(-1 / (0.0005 sr)), a 2 ms half-life at a quarter of the rate.
    static float muteCoefficient(float sampleRate) noexcept;
    // Per control step: -60 dB after 320/41000 * sr steps.
    static float gateEnvelopeDecay(float sampleRate) noexcept;
    // 48000 / sr times 1.0, 0.02 or 0.001 for "Instant", "Fast", "Smooth" (others clamp).
    static float chargeRate(float sampleRate, int32_t discharge) noexcept;
    // Direct left, left-to-right, right-to-left, direct right for a position in -1 .. 1.
    static void gains(float position, bool balance, float out[4]) noexcept;
};

class Quenta3_GridAmp : public HB_AudioObject
{
  public:
    uint64_t getChannelsRead(const circuitModule& record, uint64_t firsts) override;
    static constexpr int32_t kNumColumns = 4;
    static constexpr int32_t kRowsPerColumn = 9;
    enum ColumnRow : int32_t // parameter i < 36 is row i % 9 of column i / 9; persisted: never renumber
    {
        kRowVol,
        kRowVolMod,
        kRowVolSrc,
        kRowPan,
        kRowPanMod,
        kRowPanSrc,
        kRowPanMd,
        kRowMute,
        kRowAmpSrc,
        kNumColumnRows
    };
    static_assert(kNumColumnRows == kRowsPerColumn);
    static constexpr int32_t kParamDischarge = kNumColumns * kRowsPerColumn;
    static constexpr int32_t kNumParams = kParamDischarge + 1;
    static_assert(kNumParams == 37);
    enum Discharge : int32_t
    {
        kDischargeInstant,
        kDischargeFast,
        kDischargeSmooth,
        kNumDischarges
    };

    // One column's block of the parameter block, in storage order.
    struct ColumnParams
    {
        float pan; // -100 .. 100
        float panMod;
        int32_t panSrc;
        int32_t panMode; // 0 "Pan", 1 "Bal"
        float vol;       // percent
        float volMod;
        int32_t volSrc;
        int32_t ampSrc;
        int32_t mute; // 0 "Off", 1 "On"
    };
    struct Params
    {
        ColumnParams columns[kNumColumns];
        int32_t discharge;
    };
    static_assert(sizeof(Params) == kNumParams * 4);

    struct Column
    {
        float gainStart[4]; // direct L, L->R, R->L, direct R at the start of the next step
        Quenta3_GainRamp vol, volMod, pan, panMod;
        float muteCoefficient;
        float muteGain;
        float panLawGains[4];    // the pan law at panLawPosition in panLawMode
        uint32_t panLawPosition; // the bits of the position they were worked out for
        uint8_t panLawMode;      // 0 none yet, 1 "Pan", 2 "Bal"
    };
    struct Voice
    {
        uint8_t restart; // silent up to the next trigger, then ramps start at their targets
        Column columns[kNumColumns];
        float chargeTarget;
        float chargeLevel;
        float gateEnvelope;
        Quenta3_GainRamp volumeExpression; // linear gain, 1 without expression
        Quenta3_GainRamp panExpression;    // position offset, 0 without expression
        // the channels (bit c: channel c) the last call left holding +0 only over its span, which
        // it told the voice circuit: those of silent columns without a -0 and, before a restarted
        // voice's trigger, all; 0 after a call that rendered nothing
        uint64_t plusZeroChannels;
        // What the last call read at its last step, kept when it left every column at rest: while
        // the parameters and each row a call reads stand at these values, every step of it ends
        // where that one ended, on each column's gainStart (whatever the call's span).
        struct Plan
        {
            Params params;
            float volumeExpression, panExpression, charge;
            float amp[kNumColumns], volSrc[kNumColumns], panSrc[kNumColumns];
            uint8_t valid; // cleared as a call opens, set again as it closes at rest
        } plan;
    };

    Quenta3_GridAmp(HB_AudioMan* owner, const char* name);

    int32_t getVoiceDataSize() override { return static_cast<int32_t>(sizeof(Voice)); }
    int32_t getDataSize() override { return static_cast<int32_t>(sizeof(Params)); }
    void init() override;
    const HB_parameter* getParamInfo(int32_t index) override;
    int32_t getOptionNames(int32_t index, const HB_Name32** names) override;
    void* getParameterPointer(int32_t index) override;
    // lockParameter: "Dischrg" tells the voice circuit whether it is "Instant".
    void parameterChanged(int32_t* index, float* value, float* secondValue) override;
    HB_ProcessFunction getProcessFunction(globalData* g) override;
    // The sample-rate step: every voice restarts, expressions neutral, both lists cleared.
    void activate() override;
    // 41 restarts a voice (index in range only), 26 and 27 store per-note volume and pan.
    bool handleEvent(HB_MidiEvent* event, uint32_t* timeStamp) override;

    // The module set links the voice circuit (for the voice's note and the discharge flag).
    void setVoiceCircuit(HB_SimpleBufferedVoiceCircuit* circuit);
    void tellDischarge();

    // Where the VEX road is taken (HB_SystemInfo::takesVexRoad), a voice past its trigger renders as
    // a group of one on it; otherwise, and for a voice waiting for its trigger, on the plain road.
    static void render(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept;
    // render for the voices of a group (the module set hands it to the voice circuit): the voices
    // with the same span, past their trigger, render their sounding columns one voice per SSE lane,
    // each voice's operations those of render in the same order; the others as render does.
    static void renderGroup(HB_VoiceGroupCall* calls, int32_t count) noexcept;

    // Whether a one-voice column whose first step in a call repeats in every later one applies
    // that step's gains to the rest without working them out again, and a voice whose expressions,
    // charge and gate envelope stand fills their rows with one value each (the default). Off:
    // every step is worked out (the tests' reference).
    static void allowStandingSteps(bool allowed) noexcept;
    // A column's four ramps toward p's volume, volume modulation, pan and pan modulation, as
    // Quenta3_GainRamp::retarget moves each.
    static void retargetColumn(Column& column, const ColumnParams& p, int32_t length) noexcept;

    // Tests: on, every call also reads the columns its voice's record knows to hold +0
    // (globalData::plusZeroChannels), which it takes for silent unread, and counts those that do not
    // hold +0 only (misses) beside all it was told of (columns); off, the default, it reads none.
    struct KnownPlusZeroCheck
    {
        uint64_t columns;
        uint64_t misses;
    };
    static void checkKnownPlusZero(bool on) noexcept;
    static KnownPlusZeroCheck getKnownPlusZeroCheck() noexcept;

    const ExpressionHandler& getVolumeExpressions() const { return mVolumeExpressions; }
    const ExpressionHandler& getPanExpressions() const { return mPanExpressions; }
    // The voice slots the module has (the voice circuit's voices); 0 before memory is laid out.
    int32_t getVoiceSlotCount();
    Voice* getVoiceRecord(int32_t slot) { return static_cast<Voice*>(getSlotVoiceData(slot)); }

  private:
    struct Sources
    {
        int32_t release = 0; // engine source indexes; 0: none
        int32_t gate = 0;
        int32_t trigger = 0;
    };
    struct Block;      // one call's shared per-step values (Quenta3_GridAmp.cpp)
    struct Lane;       // one voice of a four-voice call
    struct ColumnRows; // a column's source rows in a call (Quenta3_GridAmp.cpp)
    // a column's ramps after one control step
    struct ColumnRamps
    {
        float vol, volMod, pan, panMod;
    };

    // What a call at this rate works out per voice, once per activation (the rate's exp and exp2).
    struct RateConstants
    {
        float sampleRate = 0.f; // none yet
        float muteCoefficient = 0.f;
        float gateEnvelopeDecay = 0.f;
        float chargeRates[kNumDischarges] = {};
    };

    Params* params();
    void storeRateConstants();
    void renderVoice(int32_t start, int32_t count, circuitModule& record, globalData& g) noexcept;
    // The steps before the columns; false when the call ends there.
    bool openVoice(int32_t start, int32_t count, circuitModule& record, globalData& g, Block& b) noexcept;
    static void closeVoice(circuitModule& record, bool sounding) noexcept;
    // Writes out the standing rows openVoice left at their first step, for a call that reads them all.
    static void fillStandingRows(Block& b) noexcept;
    // Keeps the call's plan (Voice::plan) when it left every column at rest; rows: each column's.
    static void keepPlan(Voice& v, const Params& p, const Block& b,
                         const ColumnRows* const rows[kNumColumns]) noexcept;
    // Whether the lane's call reads what its voice's plan kept: then each column's steps all end on
    // its gainStart, and the columns stay as they are. ownRows: the columns whose rows the lane
    // looked up (findRows); wide: the VEX road.
    static bool replaysPlan(const Lane& lane, uint32_t ownRows, bool wide) noexcept;
    // The columns of a lane that replays its plan: a sounding one takes its gainStart's gains
    // throughout, a silent one stays as it is; notes the channels left holding +0 (Lane::plusZero).
    static void replayLane(Lane& lane, bool wide) noexcept;
    // Whether the voice can take a lane of a group: past its trigger and not ended.
    static bool canJoin(const circuitModule& record) noexcept;
    // Keeps and tells the voice circuit which channels the call left holding +0 only.
    void notePlusZero(const circuitModule& record, globalData& g, const Block& b, uint64_t channels) noexcept;
    // wide: the lanes' silence test takes sixteen samples to two 256-bit registers (the VEX road).
    void renderLanes(Lane* lanes, int32_t count, bool wide) noexcept;
    // renderLanes with every call in it compiled for AVX, where the processor has it: the same
    // operations, VEX-encoded, and the wide silence test.
    [[gnu::target("avx"), gnu::flatten]] void renderLanesVex(Lane* lanes, int32_t count) noexcept;
    // wide: the VEX road's 256-bit forms.
    // rowsOf: the column whose rows (Lane::rows) column c reads.
    void renderColumnFour(int32_t c, int32_t rowsOf, const ColumnParams& p, Lane* const* lanes, int32_t count,
                          bool wide) noexcept;
    // silent: the column's lanes hold only zeros over the steps that sound.
    void renderColumn(int32_t c, const ColumnParams& p, const Block& b, Voice& v, const ColumnRows& rows,
                      float* left, float* right, bool silent) noexcept;
    // renderColumn for a silent column resting at its targets (isResting) of a voice past its
    // trigger: only its last step changes anything, the same operations as there.
    static void restColumn(const ColumnParams& p, const Block& b, Column& column, const ColumnRows& rows) noexcept;
    // Each lane's rows of the columns whose amplitude, volume and pan selectors are no earlier
    // column's; rowsOf[c]: the column whose rows column c reads (c itself, or that earlier one).
    // Returns those columns (bit c: column c), whose rows it looked up.
    uint32_t findRows(Lane* lanes, int32_t count, const Params& p,
                      int32_t rowsOf[kNumColumns]) const noexcept;
    // A column's source rows in a call.
    ColumnRows columnRows(const ColumnParams& p, const Block& b, const globalData& g) const noexcept;
    // One control step of a column's ramps and mute gain, before the step's gains.
    static ColumnRamps advanceColumn(Column& column, float muteTarget) noexcept;
    // The gains (direct L, L->R, R->L, direct R) step q ends on: the pan law times the step's gain.
    static __m128 stepEnd(Column& column, const ColumnRamps& ramps, const ColumnRows& rows, const Block& b,
                          int32_t q, bool balance) noexcept;
    // Whether every step of the call after q reads what q read while the column's ramps and mute
    // gain stand: then each ends where q ended, with q's gains.
    // Whether b's expression and charge rows and the amplitude row amp hold from step q on.
    static bool holdsBlockRows(const Block& b, const float* amp, int32_t q) noexcept;
    static bool repeatsFrom(const Column& column, float muteTarget, const ColumnRows& rows, const Block& b,
                            int32_t q) noexcept;
    // ampSource: the source "Amp%Src" names (ColumnRows::ampSource).
    bool isColumnSounding(const ColumnParams& p, const Column& column, const Block& b, const globalData& g,
                          int32_t ampSource) const noexcept;

    // audio thread (event delivery) writes; voices read
    ExpressionHandler mVolumeExpressions;
    ExpressionHandler mPanExpressions;
    // set-up thread
    HB_SimpleBufferedVoiceCircuit* mVoiceCircuit = nullptr; // not owned
    Sources mSources;
    RateConstants mRate; // written by activate, before the voices render
};

#pragma once
/* Quenta3_Pitches: turns a voice's key into the pitch the sound generators play, "PG1: Pitches 1"
   .. "PG4: Pitches 4", published as the modulation sources "Pitch 1" .. "Pitch 4" with the value
   (pitch - 60) / 60 per control frame.

   Per voice and frame: key selection, tuning type and transposition, quantiser with microtuning,
   glide, the Modify offset, pitch wheel, calibration (fixed per-voice detune, just intonation
   through the intonation cleaner, or random drift), vibrato and one free modulation. PG2..PG4 are
   linked to PG1: each section whose Active switch is off takes PG1's values for the same voice.

   Threads: construction, links and init belong to the build thread; prepareBlock runs once per
   host block on the audio thread; renderVoice runs per voice on the audio thread or a voice
   worker. The per-voice store that linked modules read is per voice (PG1 runs first in the
   voice's module order). The shared key memory (last glide pitch, legato flag, trigger keys) is
   one relaxed atomic per value: the last voice to write wins. The cleaner registers notes
   atomically. At most 32 voices: voices beyond keep their own values and skip the cleaner.
   Whether the module is enabled is asked once per block in prepareBlock: the question climbs
   the circuits and searches their run lists, which cost more per voice than the pipeline. A
   disabled linked module's call does nothing, so the modulation graph leaves it out
   (HB_SwitchedModulator): a change of its answer counts a routing change.
   prepareBlock also counts the blocks, which the voices compare with the count at their latest
   call, and skips the cleaner's analysis while no voice registers a note.

   A sounding voice rests as the finished one does (HB_ModulatorRest), with memos of its own in the
   module (SteadyMemo, for a host block's first call and for its later ones, per voice below
   kMaxVoices, outside the voice state that a rest compares): a call whose rest key, block, span and state are
   those of the latest measured run that changed nothing but the stamp is left out: the stamp, and that run's
   values written again (Quenta3_PitchesRest.cpp). With AVX2 a resting memo is met without its key
   being gathered: the inputs are compared where they lie, with the rows the measured call chose.
   The trigger row fades for about half a second after each note's trigger: while none of its
   values can rise, a sounding voice's key holds a mark for it, and the stamp leaves its last value
   in the glide as the scan would. */

#include "Model/HB_AudioObject.h"
#include "Model/HB_SwitchedModulator.h"
#include "Pitch/IntonationCleaner.h"
#include "Pitch/Q3_PitchGlide.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

class HB_AbstractBufferedVoiceCircuit;
class HB_MPE_GlobalChannelProcessor;
class HB_MicroTuningModule;
class IMicroTuningProvider;
class Quenta3_PolyVoiceLogic;
struct circuitModule;
namespace HB_VoiceManager
{
class AVoiceLogic;
}

class Quenta3_Pitches : public HB_AudioObject, public HB_SwitchedModulator
{
  public:
    // reads no channel buffer
    uint64_t getChannelsRead(const circuitModule&, uint64_t) override { return 0; }
    enum Param : int32_t
    {
        kTuAct,
        kSrcKey,
        kTransp,
        kTuType,
        kTuVal,
        kKeyFol,
        kTuFTyp,
        kTpFine,
        kPWAct,
        kPWRngUp,
        kPWRngDown,
        kDftAct,
        kDftAmt,
        kDftTyp,
        kModAct,
        kModDpt,
        kModSrc,
        kGldAct,
        kGldAmt,
        kGldRng,
        kGldItv,
        kGldCrv,
        kGldMde,
        kGldTrg,
        kQtzAct,
        kQtzKeys,
        kQtzPos,
        kVibrAct,
        kVibRate,
        kVibDpt,
        kMainSrc,
        kDftTim,
        kNumParams
    };
    static_assert(kNumParams == 32);

    static constexpr int32_t kMaxVoices = 32;
    static constexpr int kSineLength = 2048;
    static constexpr int kNumSemitones = 53; // the transposition table; wheel index 53 is "MPE"
    static constexpr int kNumCalibrationValues = 36;
    static constexpr uint64_t kDriftSeed = 0xDEBD05F49F01C63Cull;
    static constexpr uint64_t kNoBlock = ~0ull;

    enum TuningType : int32_t
    {
        kKey,
        kOvertone,
        kUndertone,
        kHertz,
        kHertz10,
        kHertz100,
        kKilohertz
    };
    enum ModifyType : int32_t
    {
        kCents,
        kFiveHertz,
        kBeats,
        kMultiply
    };
    enum CalibrationType : int32_t
    {
        kUncalibrate,
        kHypercalibrate,
        kDestabilize
    };

    // The parameter block, in storage order (integers as int32, continuous values as float).
    struct Params
    {
        int32_t tuAct, srcKey, transp, tuType;
        float tuVal, keyFol;
        int32_t tuFTyp;
        float tpFine;
        int32_t qtzAct, qtzKeys, qtzPos;
        int32_t pwAct, pwRngUp, pwRngDown;
        int32_t dftAct;
        float dftAmt;
        int32_t dftTyp;
        float dftTim;
        int32_t vibrAct;
        float vibRate, vibDpt;
        int32_t modAct;
        float modDpt;
        int32_t modSrc;
        int32_t gldAct;
        float gldAmt;
        int32_t gldItv;
        float gldRng, gldCrv;
        int32_t gldTrg, gldMde;
        int32_t mainSrc;
    };
    static_assert(sizeof(Params) == 128);

    // A smoothed control: current value, per-frame step, target.
    struct Ramp
    {
        float current, step, target;
        // At the start of a call: toward target over frames (0: jump).
        void begin(float newTarget, int frames) noexcept;
        float advance() noexcept
        {
            current += step;
            return current;
        }
    };

    // What the held notes give the source keys, kept until the list changes.
    struct HeldKeys
    {
        uint64_t stamp; // the voice manager's change count + 1; 0: nothing kept
        int32_t count;
        int32_t oldest;
        int32_t keys[4]; // lowest, highest, 2nd lowest, 2nd highest: "SrcKey" 1..4
    };

    struct Voice
    {
        Ramp modDepth, calibration, vibratoDepth, modify;
        Q3_PitchGlide glide;
        uint64_t timeStamp; // engine ticks at the latest call
        float vibratoPhase; // 0..2048
        // 16 bits each, beside the phase where the record would otherwise hold padding
        int16_t frames; // control frames of the latest call (up to 16)
        int16_t
            tunedNote; // the note the latest call's quantiser tuned (0..160); a rest's key reads its tuning
        uint64_t random;
        float fastPrevious, fastCurrent, slowPrevious, slowCurrent;
        float fastPhase, slowPhase;
        uint64_t block; // the module's block count at the latest call; kNoBlock after a reset
        HeldKeys held;
    };
    static_assert(sizeof(Voice) == 192, "three cache lines: a resting call compares it with its copy");

    Quenta3_Pitches(HB_AudioMan* owner, const char* name, const char* label);
    ~Quenta3_Pitches() override;

    int32_t getVoiceDataSize() override { return static_cast<int32_t>(sizeof(Voice)); }
    int32_t getDataSize() override { return static_cast<int32_t>(sizeof(Params)); }
    void init() override;
    const HB_parameter* getParamInfo(int32_t index) override;
    HB_ValueToString::ValueString getValueString(int32_t index, HB_ParamValue value) override;
    int32_t getOptionNames(int32_t index, const HB_Name32** names) override;
    void* getParameterPointer(int32_t index) override;
    HB_ProcessFunction getProcessFunction(globalData* g) override;
    void activate() override; // the sample-rate step: drift generators reseeded
    void getModulationSourceLabel(int32_t output, HB_ModSourceName* label) override;
    // A steady voice (constant inputs, settled ramps and glide, no vibrato depth, a calibration
    // without state) rests: only its clock fields and vibrato phase move (Quenta3_PitchesRest.cpp).
    HB_RestRun getRestRun() noexcept override;
    // The vibrato phase after `frames` control frames of `increment` from `phase`, each frame's
    // wrap and step in turn, as the render moves it.
    static float advanceVibratoPhase(float phase, float increment, int32_t frames) noexcept;
    virtual void prepareBlock() noexcept;
    // A linked module's call while disabled only picks PG1's values, which nothing keeps.
    HB_ProcessFunction getEmptyCall() const noexcept override;

    static void renderVoice(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept;

    // --- links set by the module set ---
    void setMainPitchModule(Quenta3_Pitches* main) noexcept { mMain = main; }
    void setTuningProvider(IMicroTuningProvider* provider) noexcept;
    void setVoiceCircuit(HB_AbstractBufferedVoiceCircuit* circuit) noexcept { mCircuit = circuit; }

    // --- self-tests and offsets, run by init ---
    void computeSlotOffsets();
    static bool TestRandomOrderArrays();
    static bool TestNoMatchingIndices();
    static const int32_t RandomOrder32[4][32];

    // The semitone offset of a transposition index (clamped to 0..52).
    static float semitonesForIndex(int32_t index) noexcept;
    // The vibrato frequency in Hz for a rate of 0..100.
    static float vibratoFrequency(float rate) noexcept;

    const char* getLabel() const noexcept { return mLabel.c_str(); }
    const Params& storeFor(int32_t voice) const noexcept { return mStore[voice & (kMaxVoices - 1)]; }
    float getSlotOffset(int32_t voice) const noexcept { return mSlotOffsets[voice & (kMaxVoices - 1)]; }
    IntonationCleaner& getCleaner() noexcept { return mCleaner; }
    // Voice records: one per voice of a voice circuit (its replicas), or per module voice.
    int32_t getVoiceSlots() const noexcept { return getVoiceCount() * getReplicationCount(); }
    Voice* voiceAt(int32_t voice) noexcept { return static_cast<Voice*>(getSlotVoiceData(voice)); }
    float getLastGlidePitch() const noexcept { return mLastGlidePitch.load(std::memory_order_relaxed); }
    float getLegato() const noexcept { return mLegato.load(std::memory_order_relaxed); }
    int32_t getSourceRow(int which) const noexcept { return mSources[which & 3]; }
    // The sounding voices' calls left out since construction (tests and benchmarks read it while
    // no voice renders).
    uint64_t getSteadyCallsLeftOut() const noexcept;

  private:
    friend struct Q3_PitchRender; // the render pipeline (Quenta3_PitchesRender.cpp)

    enum Source
    {
        kKeyFollow,
        kPitchWheel,
        kTrigger,
        kGate,
        kNumSources
    };

    void reseedVoice(Voice& voice, int32_t index) noexcept;
    HB_MPE_GlobalChannelProcessor* findMpeProcessor();
    // The vibrato phase's step per control frame, the phase a frame reads (wrapped into 0..2048)
    // and the phase it leaves; the render and the rest stamp share them, so a stamped phase is the
    // rendered one bit for bit.
    static float vibratoIncrement(float rate, float sampleRate) noexcept;
    static float wrapVibratoPhase(float phase) noexcept
    {
        if (phase > 0.0f && phase < 2048.0f) return phase; // in range already: the wrap would keep it
        return std::isfinite(phase) ? phase - 2048.0f * std::floor(phase / 2048.0f) : 0.0f;
    }
    static float nextVibratoPhase(float wrapped, float increment) noexcept
    {
        const float phase = wrapped + increment;
        return phase >= 2048.0f ? phase - 2048.0f : phase;
    }
    static int32_t restKey(const circuitModule& record, const globalData& g, uint8_t* out,
                           int32_t capacity) noexcept;
    // The key's head: what a call reads besides its block, its voice state and its source rows
    // (Quenta3_PitchesRest.cpp).
    struct RestFields;
    static void readRestFields(RestFields& f, const circuitModule& record, const globalData& g,
                               bool monophonic, float tunedPitch) noexcept;
    // The tuning of the latest call's note (0 without a tuning): the key's one question of the tuning.
    static float tunedPitchOf(const circuitModule& record) noexcept;
    // The source rows a call's key holds, in the order the call reads them; a trigger row that only
    // fades (asked for with withFading) stands out of them.
    struct KeyRows
    {
        int32_t rows[5];
        int32_t count;
        int32_t fadingRow;          // 0: none
        const float* fadingTrigger; // its values, or null
        bool refused;               // a trigger in the trigger row: no rest
    };
    static KeyRows keyRows(const circuitModule& record, const globalData& g, const Params& modulation,
                           bool withFading) noexcept;
    // The rest key of a sounding voice's memo (with rows): as restKey, except that a trigger row
    // that only fades (no value rises past the scan's threshold) stands in the key as a mark, and
    // rows->fadingTrigger points at it: the call's values do not depend on it, and its last value
    // is what the call's scan leaves in the glide.
    static int32_t memoKey(const circuitModule& record, const globalData& g, uint8_t* out, int32_t capacity,
                           KeyRows* rows) noexcept;
    static void restStamp(const circuitModule& record, const globalData& g) noexcept;
    // The stamp's vibrato step for the record's block, and the stamp with a step known already.
    static float restIncrement(const circuitModule& record, const globalData& g) noexcept;
    static void stampWith(const circuitModule& record, const globalData& g, float increment) noexcept;
    // With a fading trigger row (memoKey): the stamp's glide holds the row's value at the last
    // frame of the span, as the call's scan leaves it.
    static void stampTrigger(Voice& voice, const float* fadingTrigger, int32_t start, int32_t count) noexcept;
    // The whole call of one voice, as renderVoice makes it when the voice's memo does not stand.
    static void renderCall(int32_t start, int32_t count, circuitModule& record, globalData& g) noexcept;

    // What a measured steady call of one voice read, left and wrote; the voice's lane alone uses it.
    struct alignas(64) SteadyMemo
    {
        static constexpr int32_t kMaxKeyBytes = 512;
        // what a call that meets a resting memo reads, from the first line on: the key's copies of
        // its rows only where one of them is not a single level
        bool resting = false; // the measured call changed nothing but the stamp
        bool levelRows = false; // each row k of the key holds levels[k] in every value
        int32_t start = 0, count = 0;
        int32_t keyBytes = 0;
        uint32_t ended = 0;           // the kVoiceEndedBit it was given
        uint64_t leftOut = 0;         // calls left out since construction
        float vibratoIncrement = 0.f; // the stamp's step for the measured block
        // the voice logic it was measured with, and the same logic typed where it is the product's,
        // whose answer is then read inline rather than through a virtual call (null: another kind)
        HB_VoiceManager::AVoiceLogic* logic = nullptr;
        Quenta3_PolyVoiceLogic* polyLogic = nullptr;
        // the key's rows as memoKey chose them, and the engine's row count they were chosen in
        // (-1: no rows to read)
        KeyRows rows{};
        int32_t signalCount = 0;
        float levels[5] = {};
        Params block;
        float values[16]; // the output row over the span
        alignas(16) uint8_t key[kMaxKeyBytes];
    };
    // A voice's two memos and the state both stand for: a call that changed nothing but the stamp
    // leaves it for either memo, and only such a call writes it (as the latest call or rest left it).
    struct VoiceMemos
    {
        SteadyMemo call[2]; // a host block's first call, its later calls
        Voice state;
    };
    // With the call's rest key: the call left out (true: the stamp and the values are written),
    // or, after it was made from the state before, whether it changed nothing but the stamp.
    static bool leaveOutSteadyCall(SteadyMemo& memo, Voice& state, const uint8_t* key, int32_t keyBytes,
                                   const float* fadingTrigger, int32_t start, int32_t count,
                                   circuitModule& record, globalData& g) noexcept;
    // Whether a resting memo stands for the call, its key's inputs compared where they lie instead
    // of gathered and compared (the answer leaveOutSteadyCall would give after memoKey, or false:
    // the key decides); with the memo's rows read again for the engine's. Needs AVX2.
    static bool memoStands(const SteadyMemo& memo, const Voice& state, int32_t start, int32_t count,
                           const circuitModule& record, const globalData& g) noexcept;
    // The call left out where the memo stands for it, else made and measured (renderMeasured).
    // Needs AVX2.
    static void leaveOutStanding(SteadyMemo& memo, Voice& state, int32_t start, int32_t count,
                                 circuitModule& record, globalData& g) noexcept;
    // The call left out: the stamp; the caller writes the memo's values again (row, or null for none).
    static float* leaveOut(SteadyMemo& memo, Voice& state, const float* fadingTrigger, int32_t start,
                           int32_t count, circuitModule& record, globalData& g) noexcept;
    // The call made as the memo could not stand for it, and measured for the memo.
    static void renderMeasured(SteadyMemo& memo, Voice& state, int32_t start, int32_t count,
                               circuitModule& record, globalData& g) noexcept;
    static void measureSteadyCall(SteadyMemo& memo, Voice& state, const uint8_t* key, int32_t keyBytes,
                                  const KeyRows& rows, const Voice& before, int32_t start, int32_t count,
                                  const circuitModule& record, const globalData& g) noexcept;
    // The fields a stamp moves (stampWith, stampTrigger), from one voice state to another.
    static void copyStamp(Voice& to, const Voice& from) noexcept;

    Quenta3_Pitches* mMain = nullptr; // PG1 for PG2..PG4; not owned
    Params mStore[kMaxVoices] = {};   // per voice: the values used in its latest call
    std::string mKeySourceName = "KeyFollow";
    std::string mWheelSourceName = "PitchW";
    int32_t mSources[kNumSources] = {};
    std::string mLabel;
    IMicroTuningProvider* mTuning = nullptr;             // may be null
    HB_MicroTuningModule* mMicroTuning = nullptr;        // mTuning where it is the module, typed
    HB_AbstractBufferedVoiceCircuit* mCircuit = nullptr; // may be null
    HB_MPE_GlobalChannelProcessor* mMpe = nullptr;       // may be null
    float mSlotOffsets[kMaxVoices] = {};
    IntonationCleaner mCleaner;
    // shared key memory, written by every voice
    std::atomic<float> mLastGlidePitch{60.0f};
    std::atomic<float> mLegato{0.0f};
    std::atomic<int32_t> mLastTriggerKey{60};
    std::atomic<int32_t> mOldestKey{60};
    std::atomic<int32_t> mPreviousKey{60};
    std::atomic<int32_t> mFirstKey{60};
    std::atomic<bool> mEnabled{true}; // prepareBlock writes, the voices read
    uint64_t mEnabledChanges = 0;     // the engine's routing count mEnabled was read at
    // prepareBlock's: the host blocks so far (the voices read it: a voice's first call in a block
    // jumps its ramps), and whether the cleaner's latest analysis found no notes
    uint64_t mBlocks = 0;
    bool mCleanerIdle = false;
    // per voice below kMaxVoices, made with the module
    std::unique_ptr<VoiceMemos[]> mMemos;
};

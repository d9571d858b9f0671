#pragma once
/* HB_SimpleBufferedVoiceCircuit: the engine's concrete polyphonic voice circuit.

   The abstract circuit (HB_AbstractBufferedVoiceCircuit.h) owns the voices, the worker lanes and
   the voice manager; this class supplies what a voice sees while its modules run:
   - per voice: the handles' lanes as five modulation outputs (KeyFollow, Gate, Trigger, Velocity,
     Pressure; eleven kinds are known, the table says which are produced) with a decaying
     trigger, and the values the voice's own modules left in its previous sub-block;
   - per MIDI channel: smoothed buffers of seven controller sources (pitch wheel, mod wheel,
     Control A..D, hold pedal) that replace the global sources of those names in each voice's
     globalData copy, and a poly-pressure table;
   - voice queries for voice logic, MPE and MIDI feedback (iProcessableParamVoiceManager), the
     "NVoices" parameter, and the note counter the engine asks which keys still sound.

   Files, one per stage:
   - HB_SimpleBufferedVoiceCircuit.cpp: construction, parameters, handle factory, queries, note
     counter, controller reset.
   - HB_SimpleBufferedVoiceCircuitEvents.cpp: event splitting into controller ramps
     (HB_ControllerRamp.h), pressure and the smoothing length.
   - HB_SimpleBufferedVoiceCircuitGates.cpp: the gate events and note messages a note event
     sends to the modules.
   - HB_SimpleBufferedVoiceCircuitModulation.cpp: the modulation buffers around each voice and
     block (beginBlock .. endBlock).

   Threads: construction, voicesCreated and voicesReset run while nothing renders.
   handleEventFields, beginBlock, endBlock and message 32 run on the audio thread while no lane
   runs; they alone write the controller ramps, the pressure table and the kind table. The
   per-voice hooks run on the lane that owns the voice and write only its entry, handle and
   globalData copy (plus, in voiceFinished, the pressure row of a channel no other voice plays).
   No locks. */

#include "Core/Params/HB_Types.h"
#include "Engine/Meters/HB_NoteCount.h"
#include "Model/HB_ParameterProcessor.h"
#include "Voices/Circuits/HB_AbstractBufferedVoiceCircuit.h"
#include "Voices/Circuits/HB_BufferedVoiceHandle.h"
#include "Voices/Midi/HB_ControllerRamp.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

class IMicroTuningProvider;
class HB_SimpleBufferedVoiceCircuit;

// What the voice hooks of a finished voice that runs no module read, but for the engine's
// buffers they only pass on (HB_SimpleBufferedVoiceCircuitQuiet.cpp). Plain data without
// padding, compared byte for byte; every field is written before it is compared.
struct HB_QuietVoiceInputs
{
    static constexpr int32_t kSignals = 47; // indexes with an activity bit, and index 0
    static constexpr int32_t kQuarters = BufferedVoiceHandle::kQuarters;
    static constexpr int32_t kLanes = 8;
    static constexpr int32_t kControllers = 7;

    int32_t layout; // the layout's number
    int32_t lastVoice;
    int32_t assignedVoices;
    uint32_t rateBits;
    float triggerState;
    float savedValues[kSignals]; // 0 for the indexes passed on
    float lanes[kLanes][kQuarters];
    float current[6];                     // the handle's current values
    float ramps[kControllers][kQuarters]; // the controllers of the voice's channel
};

// A finished voice's inputs at its last full render, while they stay valid.
struct HB_QuietVoiceRecord
{
    HB_QuietVoiceInputs inputs{};
    bool valid = false;         // the voice's record is what a render with these inputs left
    bool armed = false;         // keepQuietVoice took the inputs of the render that follows
    bool recording = false;     // that render is under way
    bool lanesFinished = false; // keepQuietVoice finished the handle's lanes of this sub-block
    // the last sub-block kept the voice after comparing its inputs whole; while the change counts
    // of its lanes and controller ramps stay, its inputs stay too (saved values move only in renders)
    bool steady = false;
    uint32_t laneChanges = 0;
    uint64_t rampChanges = 0;
    // the channel's steady epoch of that keep: while it stands, so do the circuit's facts the
    // compare read, and only the voice's own need asking
    uint64_t steadyEpoch = 0;
    // the sub-block in which the voice was last kept without taking the engine's passed rows,
    // gate flags and other fields (0: none owed), and that sub-block's span
    uint64_t behindIn = 0;
    int32_t behindStart = 0;
    int32_t behindCount = 0;
    // the engine's columns whose values the indexes passed on hold (passEngineValues; while the
    // voice entry's valuesOwed is set, what they are to hold): the values
    // the one before the last column taken, the saved values the last, under this layout in this
    // record; passedTimes counts passes since the last render, which writes both (2: both hold columns)
    uint64_t passedBefore = 0;
    uint64_t passedLast = 0;
    int32_t passedLayout = 0;
    int32_t passedTimes = 0;
    const void* passedRecord = nullptr;
};

// The source rows that copyVoiceSources last wrote whole into a voice's record over a whole
// sub-block, and the change counts they were made from: while a refresh leaves them
// (rowsBeginVoiceWrites) and the counts stand, they hold what writing them again would write.
// Only the voice's opening writes these rows; a keep, a fade or a restart lets them fall.
struct HB_HeldSourceRows
{
    uint64_t plan = 0;        // the source plan's count they were written under; 0: none stand
    uint64_t left = 0;        // the rows the refresh before this opening left uncopied
    uint64_t rampChanges = 0; // the sum of the change counts of the channel's controller ramps
    uint32_t laneChanges = 0; // the handle's input count
    int32_t channel = -1;
    uint64_t stood = 0; // the rows below the held values that stood: their values and saved values too
};

// One voice slot of the circuit.
struct HB_VoiceHandleEntry
{
    BufferedVoiceHandle* handle = nullptr; // owned by the base circuit's voice entry
    // lane that renders the voice
    float triggerCoefficient = 0.f; // per quarter: halves the trigger every 4 ms
    uint32_t triggerRateBits = 0;   // bits of the sample rate the coefficient was worked out for
    bool triggerCoefficientSet = false;
    float triggerState = 0.f; // running value of the trigger decay
    // The last decay found the trigger row +0 over a whole sub-block and left it settled at the
    // state of these bits (+0, or a state no step moves): while the source rows stand and the
    // state and rate do, decaying again writes the row as it stands.
    bool triggerRowSettled = false;
    uint32_t triggerSettledBits = 0;
    HB_QuietVoiceRecord quiet;
    HB_HeldSourceRows held;
    // The rows of active held sources that the refresh before this opening left uncopied, as the
    // opening fills them whole (publishHeldValues), and the activity words they were found under:
    // the opening's record takes those words, so that it fills what was left whatever the main
    // thread stored meanwhile.
    struct HeldFill
    {
        uint64_t rows = 0;
        uint32_t words[2] = {};
    } heldFill;
};

// One of the seven controller sources, one ramp per MIDI channel.
struct HB_ControllerSource
{
    static constexpr int32_t kChannels = 16;

    HB_ControllerRamp channels[kChannels];
    int32_t sourceIndex = 0; // engine-wide modulation index of the same-named source; 0: none
    // bit per channel whose ramp may still move its buffer when a sub-block finishes it: set by
    // every write to a ramp, cleared once finishing left the ramp's change count alone (a ramp at
    // rest stays so until written again)
    uint32_t unsettled = (1u << kChannels) - 1;
    void writeAt(int32_t channel, uint32_t timeStamp, float value) noexcept
    {
        channels[channel].writeAt(timeStamp, value);
        unsettled |= 1u << channel;
    }
    float savedGlobal[HB_ControllerRamp::kQuarters] = {}; // the engine's buffer during the voice phase
};

// The circuit's note counter: the engine counts note-ons and -offs per key into the forwarder's
// 16 channel records and asks here how many voices still hold a key.
class Buffered_NoteCountOps : public iNoteCountOperator
{
  public:
    Buffered_NoteCountOps() = default;
    Buffered_NoteCountOps(const Buffered_NoteCountOps&) = delete;
    Buffered_NoteCountOps& operator=(const Buffered_NoteCountOps&) = delete;

    // Creates the 16 channel records and registers the forwarder with the engine (if any).
    void attach(HB_SimpleBufferedVoiceCircuit* owner, HB_AudioMan* engine);
    // Unregisters the forwarder when the engine still holds it.
    void detach();

    // channel and note -1 are wildcards. While a count mode is on: 0 while any key is held on
    // any channel, else the voices that sound.
    int32_t getNoteCount(int16_t channel, int16_t note) override;
    // The same for many pairs in one pass over the voices.
    void getNoteCounts(const int16_t* channels, const int16_t* notes, int32_t n, int32_t* counts) override;
    // Host callback 9 with (channel << 16) | note as a signed 16-bit number.
    void noteReleased(int16_t channel, int16_t note) override;
    // Moves whenever the sounding voices' channels and keys do; 0 where more than those counts (a
    // count mode, a single note stack, voices past the circuit's voice count).
    uint64_t getCountsStamp() override;
    // Brings the key counts down to the voices still sounding; only when registered with engine.
    void releasePending(HB_AudioMan* engine);
    // which 0 or 1; other values do nothing.
    void setCountMode(int32_t which, bool flag);

    HB_MultiChannelMIDI_NoteCount& getForwarder() { return forwarder; }
    bool isCountModeOn() const { return countModeFlag0 || countModeFlag1; }

  private:
    HB_MultiChannelMIDI_NoteCount forwarder;
    HB_SimpleBufferedVoiceCircuit* circuit = nullptr; // not owned
    HB_AudioMan* engine = nullptr;                    // not owned
    bool countModeFlag0 = false;
    bool countModeFlag1 = false;
    // getCountsStamp's keys (soundingNoteKeys) and the stamp they were given; -1: none yet
    std::array<uint32_t, HB_AbstractBufferedVoiceCircuit::kMaxVoices> stampedKeys{};
    int32_t stampedKeyCount = -1;
    uint64_t stamp = 0;
};

class HB_SimpleBufferedVoiceCircuit : public HB_AbstractBufferedVoiceCircuit,
                                      public iProcessableParamVoiceManager
{
  public:
    static constexpr int32_t kChannels = 16;
    static constexpr int32_t kNotes = 128;
    static constexpr int32_t kQuarters = HB_ControllerRamp::kQuarters;
    static constexpr int32_t kMaxValues = 128;        // globalData::modValues, handle saved values
    static constexpr int32_t kLastActivityIndex = 46; // modulation indexes with an activity bit: 1..46
    static constexpr int32_t kNoteReleasedCallback = 9;
    static constexpr int32_t kMaxQuietSignals =
        kLastActivityIndex + 1; // a finished voice may be kept up to this
    struct QuarterRange
    {
        int8_t begin;
        int8_t end;
    };

    // Kinds of per-voice modulation source; the numbers are the kind table's indexes.
    enum ModulationKind : int32_t
    {
        kKindKeyFollow = 0,
        kKindGate = 1,
        kKindTrigger = 2,
        kKindVelocity = 3,
        kKindRelease = 4,
        kKindPressure = 5,
        kKindVoiceIndex = 6,
        kKindRandom = 7,
        kKindAlternate = 8,
        kKindHoldPedal = 9,
        kKindConstant = 10,
        kNumKinds
    };

    // The seven controller sources, in this order.
    enum ControllerKind : int32_t
    {
        kCtrlPitchWheel = 0,
        kCtrlModWheel = 1,
        kCtrlA = 2, // A..D are 2..5
        kCtrlD = 5,
        kCtrlHoldPedal = 6,
        kNumControllers
    };
    static constexpr int32_t kNumControls = 4; // Control A..D

    // mode and channelCount as for every circuit; voiceCount 1..32.
    HB_SimpleBufferedVoiceCircuit(HB_AudioMan* owner, const char* name, int32_t mode, int32_t channelCount,
                                  int32_t voiceCount);
    ~HB_SimpleBufferedVoiceCircuit() override;

    // --- module ---
    // Message 32 (reset of the playing state) clears the controllers first.
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    int32_t getDataSize() override;
    const HB_parameter* getParamInfo(int32_t index) override;
    int32_t getOptionNames(int32_t index, const HB_Name32** names) override;
    void* getParameterPointer(int32_t index) override;
    // lockParameter: "NVoices" sets the voice logic's polyphony.
    void parameterChanged(int32_t* index, float* value, float* secondValue) override;
    void getModulationSourceLabel(int32_t output, HB_ModSourceName* label) override;

    // --- events (HB_SimpleBufferedVoiceCircuitEvents.cpp) ---
    // The base starts and ends notes; then controllers, pressure and Control A..D per channel.
    // Channels outside 0..15, pressure notes outside 0..127 and values that are not finite
    // numbers are ignored.
    void handleEventFields(int32_t type, int32_t id, uint32_t timeStamp, float field1, float field2) override;
    // Ramp lengths for a smoothing setting (0 OFF, 1 LIGHT, 2 SMOOTH) at sampleRate (Hz), for
    // every controller ramp and every voice's pressure ramp.
    void retuneSmoothing(int32_t setting, float sampleRate) noexcept;

    // --- modulation buffers (HB_SimpleBufferedVoiceCircuitModulation.cpp) ---
    void beginBlock(globalData* g, int32_t* start, int32_t* count) override;
    void beginVoice(HB_VoiceManager::AVoiceHandle* handle, globalData* voiceData, int32_t* start,
                    int32_t* count) override;
    void restartVoice(HB_VoiceManager::AVoiceHandle* handle, globalData* voiceData, int32_t* start,
                      int32_t* count) override;
    void voiceFinished(HB_VoiceManager::AVoiceHandle* handle) override;
    void endVoice(HB_VoiceManager::AVoiceHandle* handle, globalData* voiceData, int32_t* start,
                  int32_t* count) override;
    void endBlock(globalData* g, int32_t* start, int32_t* count) override;
    // One grid block of silence for the voice the engine shows while nothing but its movers moves:
    // its modulators' run without the refresh and hooks around it, published into g (the engine's
    // record); false, having done nothing, where only the circuit's step would do.
    bool stepShownStill(globalData& g) noexcept;
    bool keepQuietVoice(HB_VoiceManager::AVoiceHandle* handle, const globalData& g,
                        ManagedGlobalData& voiceData, int32_t start, int32_t count) noexcept override;
    void catchUpKeptVoice(VoiceEntry& voice) noexcept override;
    void settleKeptValues(VoiceEntry& voice) noexcept override;
    void publishKeptValues(globalData& to, VoiceEntry& voice, int32_t first, int32_t last) noexcept override;
    // The own outputs a kept voice writes itself: all but the hold pedal's.
    bool isOwnModulationOutput(int32_t index) override;
    uint32_t getKeptVoices(int32_t count, uint64_t* subBlock) override;
    bool keepSteadyVoice(VoiceEntry& voice, const globalData& g, int32_t start,
                         int32_t count) noexcept override;
    int32_t keepSteadyVoices(VoiceEntry* const* voices, int32_t n, const globalData& g, int32_t start,
                             int32_t count) noexcept override;
    // The source plan's rows that copyVoiceSources writes whole, and over a whole sub-block the
    // rows of active held sources that publishHeldValues fills (none for a fading voice, whose
    // opening writes other rows).
    uint64_t rowsBeginVoiceWrites(const HB_VoiceManager::AVoiceHandle& handle, const globalData& g,
                                  const ManagedGlobalData& voiceData, int32_t start,
                                  int32_t count) noexcept override;
    // -1 for the first assigned voice .. +1 for the last; 1 with fewer than two assigned voices.
    float voiceIndexValue(const HB_VoiceManager::AVoiceHandle& handle);

    // --- hooks of the base ---
    void voicesCreated(globalData* g) override;
    void voicesReset() override;
    void voiceLogicChanged(HB_VoiceManager::VoiceLogicModule* logic) override;
    HB_VoiceManager::AVoiceHandle* initVoiceHandle(int32_t voice) override;

    // --- iProcessableParamVoiceManager ---
    bool getChannelAndNote(int32_t voice, int32_t* channel, int32_t* note, int32_t* held) override;
    bool getChannelNoteAndNoteID(int32_t voice, int32_t* channel, int32_t* note, int32_t* held,
                                 int32_t* noteId) override;
    // A sounding voice (or, with one voice stack, a held note) plays this channel and note.
    bool isNoteActive(int32_t channel, int32_t note);
    // Stored in the voice manager, which consults it when a single voice plays.
    void setControlFlag(int32_t flag);

    // --- configuration and queries ---
    // The pitch of a note for the voice handles; none: the note number itself. Not owned.
    void setTuningProvider(IMicroTuningProvider* provider) { tuning = provider; }
    float notePitch(uint32_t note) noexcept;
    int32_t getNVoicesIndex() { return getBaseParameterCount() + getExtraParamCount(); }
    int32_t getNVoices();
    // The output that carries a kind, -1 when the circuit does not produce it.
    int32_t getKindOutput(int32_t kind) const
    {
        return kind < 0 || kind >= kNumKinds ? -1 : modulationKinds[static_cast<size_t>(kind)];
    }
    // The engine-wide modulation index of a kind, -1 when not produced. Inline: every voice's
    // sub-block asks it for each kind.
    int32_t getKindIndex(int32_t kind) const
    {
        const int32_t output = getKindOutput(kind);
        if (output < 0) return -1;
        const int32_t index = getFirstModulationOutput() + output;
        return index >= 0 ? index : -1;
    }
    const HB_ControllerSource& getController(int32_t which) const { return controllers[which]; }
    float getNotePressure(int32_t channel, int32_t note) const;
    float getControlFromMidi(int32_t control, int32_t channel) const
    {
        return controlFromMidi[control][channel];
    }
    float getControlFromFeedback(int32_t control, int32_t channel) const
    {
        return controlFromFeedback[control][channel];
    }
    int32_t getSmoothingSetting() const { return smoothingSetting; }
    float getTunedSampleRate() const { return tunedSampleRate; }
    Buffered_NoteCountOps& getNoteCounter() { return noteCounter; }
    HB_VoiceHandleEntry* getHandleEntry(int32_t voice);
    BufferedVoiceHandle* getHandle(int32_t voice);
    // voiceNoteKey of each sounding voice below the voice count, in voice order, into keys
    // (kMaxVoices entries); how many
    int32_t soundingNoteKeys(uint32_t* keys);
    int32_t voiceEntryCount() const { return static_cast<int32_t>(voiceEntries.size()); }

    // Numbers the listed kinds' outputs in list order (the offered voice sources and their
    // order); the module gets that many outputs. Before engage; a later call replaces the order.
    void buildModulationKinds(std::initializer_list<int32_t> kinds);

  protected:
    // false: every voice's opening looks up each kind's and controller's row itself
    bool plansVoiceSources = true;

  private:
    // construction and reset
    void clearControllers() noexcept;
    void resetControllerBuffers();
    // inline: every kept voice asks it once a sub-block
    HB_VoiceHandleEntry* entryOf(const HB_VoiceManager::AVoiceHandle* handle) noexcept
    {
        if (!handle || handle->voiceNumber < 0 ||
            handle->voiceNumber >= static_cast<int32_t>(voiceEntries.size()))
            return nullptr;
        HB_VoiceHandleEntry& entry = voiceEntries[static_cast<size_t>(handle->voiceNumber)];
        return entry.handle && entry.handle == handle ? &entry : nullptr;
    }

    // events
    void setChannelPressure(int32_t channel, uint32_t time, float value) noexcept;
    void setNotePressure(int32_t channel, int32_t note, uint32_t time, float value) noexcept;
    void writeControl(int32_t control, int32_t channel, uint32_t time, float value,
                      bool fromFeedback) noexcept;
    bool isControlReplacing() noexcept;

    // gate events (HB_SimpleBufferedVoiceCircuitGates.cpp)
    struct GateSnapshot
    {
        uint32_t starts[kMaxVoices] = {}; // each handle's noteStarts
        uint32_t open = 0;                // bit per voice: the gate was open
        uint32_t sounding = 0;            // bit per voice: the voice was not silent
        uint32_t heldNotes = 0;
    };
    GateSnapshot takeGateSnapshot() noexcept;
    // One gate record per voice whose note started or ended since the snapshot; first the
    // messages for the first key down and the last key up.
    void sendGateEvents(const GateSnapshot& before) noexcept;

    // modulation buffers
    float* kindBuffer(globalData* g, int32_t kind) const noexcept;
    void fillHeldSources(globalData* g, const BufferedVoiceHandle::Values& values) noexcept;
    void copyVoiceSources(HB_VoiceHandleEntry& entry, globalData* g, int32_t s, int32_t c) noexcept;
    // The rows copyVoiceSources writes, looked up once a sub-block for every voice's opening.
    struct SourcePlan
    {
        int32_t rows = -1; // the records' row count it holds for; -1: none
        int32_t first = 0; // the circuit's first output it was made under
        int32_t laneCount = 0;
        int32_t controllerCount = 0;
        int32_t gateRow = -1; // -1: none in the records' rows
        int32_t constantRow = -1;
        int32_t voiceIndexRow = -1;
        int32_t triggerRow = -1;
        struct LaneRow
        {
            int32_t row;
            float (BufferedVoiceHandle::*lane)[kQuarters];
        } lanes[8] = {};
        struct ControllerRow
        {
            int32_t row;
            const HB_ControllerSource* source;
        } controllers[kNumControllers] = {};
        // the block's plan only (markWholeRows): rows written whole, the lanes', and over a whole
        // sub-block the constant's too; with no row written twice, each may stand (holdable)
        uint64_t laneRows = 0;
        uint64_t wholeRows = 0;
        int32_t triggerLane = -1; // the lane decayed in place, written again every opening
        bool holdable = false;
    };
    SourcePlan planVoiceSources(const globalData& g) const noexcept;
    static void markWholeRows(SourcePlan& plan) noexcept; // its masks, lane and holdable
    // The block's plan: made again, counted and its rows marked when it no longer holds.
    void takeSourcePlan(const globalData& g) noexcept;
    bool planHolds(const globalData& g) const noexcept; // sourcePlan's rows are g's
    void copySources(const SourcePlan& plan, HB_VoiceHandleEntry& entry, globalData* g, int32_t s,
                     int32_t c) noexcept;
    // Whether the rows entry.held holds stand for this opening (whole: over a whole sub-block),
    // and what they are held from after it.
    bool holdSourceRows(const SourcePlan& plan, HB_VoiceHandleEntry& entry, bool whole) noexcept;
    // The sum of the change counts of one channel's controller ramps: it moves whenever one does.
    uint64_t rampChangeSum(int32_t channel) const noexcept;
    void copyControllers(const SourcePlan& plan, const HB_VoiceHandleEntry& entry, globalData* g,
                         int32_t s) noexcept;

    void copyChannelControllers(const HB_VoiceHandleEntry& entry, globalData* g, int32_t s) noexcept;
    void fillVoiceIndex(const HB_VoiceHandleEntry& entry, float* buffer, int32_t s, int32_t c) noexcept;
    void decayTrigger(HB_VoiceHandleEntry& entry, float* trigger, float sampleRate, int32_t from,
                      int32_t to) noexcept;
    // Whether the trigger row left settled (HB_VoiceHandleEntry::triggerRowSettled) stands for
    // an opening whose source rows stand.
    static bool isTriggerSettled(const HB_VoiceHandleEntry& entry, float sampleRate) noexcept;
    void applyOwnModulation(globalData* g, int32_t s, int32_t c) noexcept;
    void restoreOwnModulation(globalData* g) noexcept;
    void takeLastValues(globalData* g, int32_t from, int32_t to, int32_t lastQuarter) noexcept;
    // The first value index that beginVoice fills from the handle's saved values: the values from
    // here on that the voice's buffers hold are never taken.
    int32_t heldValuesBegin() const noexcept;
    // The rows below 63 whose values beginVoice fills from the handle's saved values (bit r: row r).
    uint64_t heldRows(const globalData& g) const noexcept;
    // The rows publishHeldValues fills in a record of g's rows under these activity words.
    uint64_t heldFillRows(const globalData& g, uint32_t word0, uint32_t word1) const noexcept;
    void publishHeldValues(const BufferedVoiceHandle& handle, globalData* g, int32_t s, int32_t c) noexcept;
    void publishLastVoice(globalData* g, int32_t s, int32_t c) noexcept;
    void gateFlag(globalData* g, int32_t value) noexcept;

    // finished voices that run no module (HB_SimpleBufferedVoiceCircuitQuiet.cpp)
    // Which quarters of each index below modSignalCount the voice hooks write from a voice's own
    // inputs (none where they pass the engine's buffer on), for one span and channel.
    struct QuietLayout
    {
        static constexpr int32_t kKeyWords = 8 + 2 * kNumControllers;
        int32_t key[kKeyWords] = {};
        int32_t number = 0;       // changes with the key
        uint64_t confirmedIn = 0; // the sub-block whose key it is
        QuarterRange ranges[kMaxQuietSignals] = {};
        int8_t passed[kMaxQuietSignals] = {};        // indexes passed on whole
        int8_t passedRuns[kMaxQuietSignals][2] = {}; // the same as runs [begin, end)
        int8_t partial[kMaxQuietSignals] = {};       // indexes written in part
        uint32_t savedMask[kMaxQuietSignals] = {};   // 0 for the indexes passed on whole, else all ones
        int32_t passedCount = 0;
        int32_t runCount = 0;
        int32_t partialCount = 0;
        uint64_t passedBits = 0; // bit i: index i passed on whole
    };
    const QuietLayout& quietLayoutFor(const globalData& g, int32_t channel, int32_t s, int32_t c) noexcept;
    // quietLayoutFor when the layout is not known to hold for this sub-block, span and channel
    const QuietLayout& confirmQuietLayout(const globalData& g, int32_t channel, int32_t s,
                                          int32_t c) noexcept;
    void findOwnQuarters(const globalData& g, int32_t channel, int32_t s, int32_t c,
                         QuarterRange* ranges) const noexcept;
    void gatherQuietInputs(const HB_VoiceHandleEntry& entry, const globalData& g, const QuietLayout& layout,
                           HB_QuietVoiceInputs& out) noexcept;
    // True when gatherQuietInputs would write exactly `kept` (bit for bit).
    bool quietInputsMatch(const HB_VoiceHandleEntry& entry, const globalData& g, const QuietLayout& layout,
                          const HB_QuietVoiceInputs& kept) noexcept;
    // The same answer without reading the inputs, for a voice kept in the sub-block before whose
    // inputs have not been written since; false when that cannot be told.
    // The circuit's answers that every voice kept in one sub-block reads: asked once a sub-block
    // (the voice phase changes none of them).
    struct QuietFacts
    {
        uint64_t subBlock = 0;
        bool ownModulation = false; // hasOwnModulation()
        int32_t lastVoice = 0;
        int32_t assignedVoices = 0;
    };
    const QuietFacts& quietFacts() noexcept;
    // quietFacts asked afresh, in the first keep of a sub-block
    const QuietFacts& takeQuietFacts() noexcept;
    bool steadyInputsMatch(const HB_VoiceHandleEntry& entry, const globalData& g, const QuietLayout& layout,
                           const QuietFacts& facts, uint64_t rampChanges) noexcept;
    uint64_t rampChangesOf(int32_t channel) noexcept;
    // rampChangesOf when the channel's sum was not taken this sub-block
    uint64_t sumRampChanges(int32_t channel) noexcept;
    // quietColumn brought to g's rows at `quarter`, for indexes below g.modSignalCount
    const float* quietColumnAt(const globalData& g, int32_t quarter) noexcept;
    // quietColumnAt when the column kept is not known to be g's
    const float* takeQuietColumn(const globalData& g, int32_t quarter) noexcept;
    // What the hooks write from the engine's buffers and gate flags, in a voice whose own
    // quarters are left as they were.
    void passEngineRows(const globalData& g, ManagedGlobalData& voiceData,
                        const QuietLayout& layout) noexcept;
    // What they write from the engine's values of the indexes passed on. When the arrays hold
    // columns of this record and layout already (two passes since the last render), only the
    // versions move on, and the values are owed.
    void passEngineValues(VoiceEntry& voice, HB_VoiceHandleEntry& entry, const globalData& g,
                          ManagedGlobalData& voiceData, int32_t s, int32_t c,
                          const QuietLayout& layout) noexcept;
    // passEngineValues when the arrays are not known to hold columns of this record and layout:
    // every index passed on, from `column` (quietColumn's values)
    void passAllEngineValues(VoiceEntry& voice, HB_VoiceHandleEntry& entry, ManagedGlobalData& voiceData,
                             const float* column, const QuietLayout& layout) noexcept;
    // The arrays of a voice kept again in this record and layout are to hold column `version`:
    // the versions move on and the values are owed.
    void oweVersion(VoiceEntry& voice, HB_QuietVoiceRecord& quiet, uint64_t version) noexcept;
    // The counts every kept voice takes from the sub-block, and the span it is behind in.
    void markKept(HB_QuietVoiceRecord& quiet, BufferedVoiceHandle& handle, ManagedGlobalData& voiceData,
                  const globalData& g, int32_t start, int32_t count) noexcept;
    void stampKept(HB_QuietVoiceRecord& quiet, BufferedVoiceHandle& handle, ManagedGlobalData& voiceData,
                   const globalData& g, int32_t start, int32_t count) noexcept;
    void noteKept(uint32_t voiceBits) noexcept; // the voices' bits into keptVoices
    // The two columns a voice owes, from the ring under the layout at hand; false when it owes
    // nothing there.
    bool owedColumns(const VoiceEntry& voice, const HB_QuietVoiceRecord& quiet,
                     const ManagedGlobalData& voiceData, const float*& before,
                     const float*& last) const noexcept;
    // The owed values of one voice.
    void settleOwedValues(VoiceEntry& voice, HB_VoiceHandleEntry& entry,
                          ManagedGlobalData& voiceData) noexcept;
    // Every voice that owes a version below `below` settles (all of them with no bound).
    void settleOwedBelow(uint64_t below) noexcept;
    bool hasOwnModulation() noexcept;
    // The writes of a kept voice, its inputs found as at its last render.
    void keepAsItStands(VoiceEntry& voice, HB_VoiceHandleEntry& entry, const globalData& g,
                        ManagedGlobalData& voiceData, int32_t start, int32_t count, const QuietLayout& layout,
                        const QuietFacts& facts, uint64_t rampChanges) noexcept;
    // keepSteadyVoice for a voice not kept in this epoch, or whose values are not yet owed as
    // versions: its inputs compared with the circuit's facts first.
    bool keepAfterCompare(VoiceEntry& voice, HB_VoiceHandleEntry& entry, const globalData& g,
                          ManagedGlobalData& voiceData, int32_t start, int32_t count) noexcept;
    // The facts of the circuit that a voice's steady keep compares, for the voices of one channel:
    // they stand while the epoch does (a new epoch whenever one of them changes; 0 while no
    // voice of the channel may be kept).
    struct SteadyChannel
    {
        uint64_t subBlock = 0; // the sub-block they were confirmed in
        uint64_t epoch = 0;
        int32_t layout = 0;
        int32_t lastVoice = 0;
        int32_t assignedVoices = 0;
        uint32_t rateBits = 0;
        uint64_t rampChanges = 0;
    };
    uint64_t steadyEpochOf(const globalData& g, int32_t channel, int32_t s, int32_t c) noexcept;
    // What the voices of one run of keepSteadyVoices ask of the circuit, asked by the first that
    // needs it; any voice that takes the compare's road (which may confirm a new layout or
    // column) clears it for the next.
    struct SteadyRun
    {
        int32_t channel = -1; // the channel whose epoch is held, -1 none
        uint64_t epoch = 0;
        bool columnTaken = false;
    };
    bool keepSteadyVoiceIn(SteadyRun& run, VoiceEntry& voice, const globalData& g, int32_t start,
                           int32_t count) noexcept;
    // steadyEpochOf when the channel's facts were not confirmed under this sub-block and layout
    uint64_t confirmSteadyEpoch(const globalData& g, int32_t channel, int32_t s, int32_t c) noexcept;
    // A run of finished voices of one channel that keepSteadyVoices kept whole, each on the steady
    // road: kept whole again in the next sub-block while the list, the channel's epoch and each
    // handle's change count stand (nothing else the steady road asks moves between sub-blocks).
    struct SteadySkip
    {
        uint64_t subBlock = 0; // the sub-block it was last kept in; 0: none
        uint64_t epoch = 0;
        uint64_t version = 0;     // the column version its voices were last owed
        bool versionHeld = false; // every voice owes `version` as both columns
        int32_t channel = 0;
        int32_t count = 0;
        VoiceEntry* entries[kMaxVoices] = {};
        BufferedVoiceHandle* handles[kMaxVoices] = {};
        HB_QuietVoiceRecord* records[kMaxVoices] = {};
        ManagedGlobalData* data[kMaxVoices] = {};
        uint32_t laneChanges[kMaxVoices] = {};
        uint32_t statusChanges = 0; // the voice manager's status count at their last refresh
        uint32_t voiceBits = 0;     // bit v for voice v among them (below 32)
    };
    // every sub-block's runs: the voices before the one shown and those after it
    static constexpr int32_t kSteadySkips = 2;
    // The run's keep without a check or write of its own per voice; false, having written nothing,
    // when no run kept in the sub-block before matches voices[0..n) with nothing moved.
    bool skipSteadyRun(VoiceEntry* const* voices, int32_t n, const globalData& g, int32_t start,
                       int32_t count) noexcept;
    // After keepSteadyVoices kept voices[0..n) one by one: a run for the next sub-block when each
    // stands as the steady road leaves it.
    void formSteadyRun(VoiceEntry* const* voices, int32_t n, const globalData& g, int32_t start,
                       int32_t count) noexcept;
    bool standsSteadily(const VoiceEntry& voice, const HB_VoiceHandleEntry& entry,
                        uint64_t epoch) const noexcept;
    // The facts of a voice's own that its steady keep in `epoch` asks to stand.
    bool ownFactsStand(const HB_VoiceHandleEntry& entry, const ManagedGlobalData& voiceData,
                       uint64_t epoch) const noexcept;

    // build thread
    HB_parameter voiceParamInfo;
    int32_t ownParameterCount = 1;
    IMicroTuningProvider* tuning = nullptr; // not owned
    std::vector<HB_VoiceHandleEntry> voiceEntries;
    std::array<int32_t, kNumKinds> modulationKinds; // kind -> output number, -1 when not produced
    // The kinds with a lane of the handle that the circuit produces, in kind order: every voice's
    // opening copies their lanes.
    struct SourceLane
    {
        int32_t output;
        float (BufferedVoiceHandle::*lane)[kQuarters];
    };
    std::array<SourceLane, 8> sourceLanes{};
    int32_t sourceLaneCount = 0;
    SourcePlan sourcePlan; // audio thread outside the voice phase; the lanes only read it
    // heldRows of the block's row count, worked out once a block (the lanes only read it)
    struct HeldRowMask
    {
        int32_t count = -1; // none
        uint64_t rows = 0;
    } heldRowMask;
    uint64_t sourcePlanCount = 1; // moves with every other plan: rows held under the one before fall
    // per channel: the rows a voice opening over a whole sub-block writes (rowsBeginVoiceWrites)
    uint64_t wholeRowsOf[HB_ControllerSource::kChannels] = {};
    uint64_t rampSums[kChannels] = {}; // rampChangeSum per channel, brought up to date once a block
    // audio thread outside the voice phase (the lanes only read them)
    HB_ControllerSource controllers[kNumControllers];
    float notePressure[kChannels][kNotes] = {}; // 0..1 per channel and note
    float controlFromMidi[kNumControls][kChannels] = {};
    float controlFromFeedback[kNumControls][kChannels] = {};
    float tunedSampleRate = 0.f; // Hz the ramp lengths were computed for
    int32_t smoothingSetting = 0;
    QuietLayout quietLayout;     // lane 0 alone keeps finished voices
    uint64_t quietSubBlocks = 1; // counts the sub-blocks
    uint32_t keptVoices = 0;     // bit v: voice v was kept without a render in sub-block keptVoicesIn
    uint64_t keptVoicesIn = 0;   // (only one lane keeps voices)
    // The engine's rows at one quarter, the same for every voice kept in a sub-block until the
    // voice phase writes the engine's rows; of those only the indexes the layout passes on. The
    // version moves when their values differ from the last column's, or the layout is another; the
    // last kRing versions stay, version v at ring[v % kRing], for the voices that owe
    // them. No voice owes a version below owedFloor.
    struct QuietColumn
    {
        static constexpr uint64_t kRing = 16;
        uint64_t subBlock = 0;
        uint32_t rowWrites = 0;
        int32_t quarter = -1;
        int32_t count = 0;
        int32_t layout = 0; // the layout whose indexes passed on it holds
        uint64_t version = 1;
        uint64_t owedFloor = 1;
        float ring[kRing][kMaxQuietSignals] = {};
        const float* values() const noexcept { return ring[version % kRing]; }
    };
    QuietColumn quietColumn;
    QuietFacts quietBlockFacts;
    // each channel's controller ramps' change count, summed once a sub-block
    uint64_t rampChangeSums[kChannels] = {};
    uint64_t rampChangeSumIn[kChannels] = {};
    SteadyChannel steadyChannels[kChannels];
    SteadySkip steadySkips[kSteadySkips];
    uint64_t steadyEpochs = 0; // the last epoch given
    Buffered_NoteCountOps noteCounter;
};

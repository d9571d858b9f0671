#pragma once
/* HB_AbstractBufferedVoiceCircuit: the polyphonic voice circuit.

   A circuit that owns a fixed number of voices (1..32) and runs its chain of voice-level modules
   once per voice and sub-block, each voice into its own buffers and with its own copy of the
   engine's globalData (ManagedGlobalData). The embedded HB_VoiceManager::Control assigns notes
   to voices through the voice logic registered with addVoiceLogic; each voice's handle
   (BufferedVoiceHandle, made by the subclass in initVoiceHandle) turns the note calls into
   per-quarter lanes.

   Files, one per stage:
   - HB_AbstractBufferedVoiceCircuit.cpp: construction, parameters ("Logic", "Multi Core", one
     activity meter per voice), setup of the voices, event handling, the state provider.
   - HB_AbstractBufferedVoiceCircuitSchedule.cpp: the block render (blockProcess): which voices
     render, how they are shared among the audio thread (lane 0), the persistent workers 1..3 or
     the host's thread pool, and the task loop each lane runs.
   - HB_AbstractBufferedVoiceCircuitVoice.cpp: the render of one voice: fresh globalData copy,
     the module chain, the finished bit, cheap renders of finished voices, and the steal/choke
     fade with the restart of a stolen voice inside the same sub-block; and the render of a group
     of sounding voices on one lane (up to all of them), module by module (each voice's work unchanged;
     a voice grid takes its cells for the whole group, HB_GridCircuit::runGroup).

   What a voice mixer reads of the circuit, and the mixer's interface: HB_BufferedVoiceCircuitStateProvider.h.

   The subclass (HB_SimpleBufferedVoiceCircuit) supplies the handles and the hooks around each
   voice and block (beginVoice ... initVoiceHandle). Parameter numbering: the circuit's own
   parameters (getBaseParameterCount), then the extra ones below; a subclass adds its own after
   those with raiseParameterCount. With a thread pool offered by the host (HB_AudioMan::requestExec
   set before engage) no workers are made and the circuit installs itself in HB_AudioMan::exec.

   Threads: construction, configuration, setup, activate and destruction run on the engine's
   set-up thread while nothing renders. handleEventFields and process run on the audio thread;
   during process each voice's entry, globalData copy, module record and handle belong to the
   one lane that took the voice. Lanes also store display and modulation values into the
   engine's globalData (plain float stores). parameterChanged runs where the parameter manager
   sets values; switching the voice logic takes no lock. */

#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"
#include "Model/HB_VoiceGroupCall.h"
#include "Voices/Circuits/HB_BufferedVoiceCircuitStateProvider.h"
#include "Voices/Circuits/HB_ManagedGlobalData.h"
#include "Voices/Manager/HB_LaneChooser.h"
#include "Voices/Manager/HB_VoiceManager.h"
#include "Voices/Manager/HB_WorkerThread.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class HB_AbstractBufferedVoiceCircuit : public HB_CircuitObject, public HB_BufferedVoiceCircuitStateProvider
{
  public:
    static constexpr int32_t kMaxVoices = 32;     // meters in the parameter area, voices per task
    static constexpr int32_t kMaxWorkers = 8;     // worker threads made at setup
    static constexpr int32_t kLaneCount = 4;      // lanes (audio thread + workers 1..3) per block
    static constexpr int32_t kHostTaskCount = 32; // task records for a host thread pool
    static constexpr int32_t kExtraDataBytes = 136;
    static constexpr int32_t kMaxSpliceChannels = 8; // channels a restart splices
    static constexpr int32_t kBlockSamples = 64;

    // Keys of the parameter maps; the extra parameters follow the circuit's own: base + 0
    // "Logic", base + 1 "Multi Core", base + 2 + v the activity meter of voice v.
    enum GlobalParam : int32_t
    {
        kParamLogic = 0,
        kParamMultiCore = 1,
        kNumGlobalParams
    };
    enum VoiceParam : int32_t
    {
        kParamVoiceMeter = 0,
        kNumVoiceParams
    };
    // Cells of the 34-cell area after the circuit's own data (int32 for the integer parameters,
    // float for the meters).
    enum ExtraCell : int32_t
    {
        kCellLogic = 0,
        kCellMultiCore = 1,
        kCellFirstMeter = 2,
        kNumExtraCells = kCellFirstMeter + kMaxVoices
    };
    static_assert(kNumExtraCells * 4 == kExtraDataBytes);

    // What happens to voices whose module chain reported them finished.
    enum SilentVoiceMode : int32_t
    {
        kSilentRenderFully = 0,      // like sounding voices
        kSilentRenderModulators = 1, // only their modulation sources
        kSilentRenderLastVoice = 2,  // only the modulation sources of the voice the engine shows
    };

    // On cache lines of its own: the lane that renders the voice writes it.
    struct alignas(64) VoiceEntry
    {
        std::shared_ptr<ManagedGlobalData> globals;  // the voice's private globalData
        std::shared_ptr<circuitModule> moduleRecord; // the circuit's own record, per voice
        std::shared_ptr<HB_VoiceManager::AVoiceHandle> handle;
        int32_t silent = 1;           // 1 once the module chain reported the voice finished
        bool channelsCleared = false; // a free voice's channels hold +0, not its last block
        // finished on one of several lanes: voiceFinished reads and writes what other voices
        // share, so it waits for the join
        bool finishHeldBack = false;
        HB_VoiceStatus status;
        // a kept voice's record and handle owe it values, which settleKeptValues writes
        bool valuesOwed = false;
        // ns its renders on several lanes took, smoothed; written by the lane that renders it
        int64_t cost = 0;
        int32_t lastList = -1; // the list the last split on several lanes gave it; audio thread
    };

    // The voices one lane (or one host task) renders in a sub-block.
    struct WorkerTask
    {
        static constexpr int32_t kCapacity = kMaxVoices;
        int32_t count = 0;                         // filled by the audio thread before the hand-over
        std::atomic<VoiceEntry*> claim[kCapacity]; // a lane owns a voice once it swapped in null
        VoiceEntry* list[kCapacity] = {};          // the same voices, read without claiming

        WorkerTask() noexcept : count(kCapacity) { clear(); }
        void clear() noexcept;
        bool add(VoiceEntry* entry) noexcept; // false when full
    };

    struct WorkerData
    {
        bool settling = false; // the settle flag of the sub-block for this lane or host task
    };

    using Worker = TPersistentThread<int32_t, int32_t, circuitModule*, globalData*, WorkerData*, WorkerTask*>;

    // voiceCount outside 1..32 is logged and clamped.
    HB_AbstractBufferedVoiceCircuit(HB_AudioMan* owner, const char* name, int32_t mode, int32_t channelCount,
                                    int32_t voiceCount);
    ~HB_AbstractBufferedVoiceCircuit() override;

    // --- configuration, before setup (the mixer may also change later) ---
    void setSilentVoiceMode(int32_t mode);
    // On (the default): the modulators of the finished voice the engine shows skip the runs that
    // would change nothing (HB_ModulatorRest), and a sounding voice's modulators that matrix slots
    // modulate but nothing reads get their idle run while the slots' calls would rest
    // (HB_ModulationGraph); off: every run is made in full (tests compare both).
    void setModulatorsRest(bool on) { modulatorsRest = on; }
    bool getModulatorsRest() const { return modulatorsRest; }
    // On (the default): on one lane, sounding voices that nothing ties to the voices rendered
    // before them (no fade, no settling, no modulation of the circuit's own parameters) render
    // module by module in groups (up to every voice of the lane), each voice's arithmetic
    // unchanged; off: each voice renders whole before the next (tests compare both).
    void setVoiceGrouping(bool on) { voiceGrouping = on; }
    using GroupCall = HB_VoiceGroupCall;
    using GroupProcessFunction = HB_GroupProcessFunction;
    // A child module whose process function is `process` may be run for a group of voices at once
    // through `group` while runModule would do nothing but that call (processed, unfaded, nothing
    // modulating or timing it). Set-up thread, before the voices render; a later call for the same
    // module replaces its entry, a full table is logged.
    void setGroupProcess(HB_AudioObject* module, HB_ProcessFunction process, GroupProcessFunction group);
    void setSettleTime(float milliseconds);
    void setSharedVoiceQueue(int32_t on);
    void setVoiceMixer(HB_ABufferedVoiceMixer* mixer);
    void resetSettleClock();
    // Registers a voice logic (an option of "Logic") and adds it as a child.
    void addVoiceLogic(HB_VoiceManager::VoiceLogicModule* module);

    // --- overrides of the circuit ---
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    void add(HB_Tree* child) override;
    int32_t getDataSize() override;
    const HB_parameter* getParamInfo(int32_t index) override;
    int32_t getOptionNames(int32_t index, const HB_Name32** names) override;
    void* getParameterPointer(int32_t index) override;
    // lockParameter: "Logic" attaches the chosen voice logic.
    void parameterChanged(int32_t* index, float* value, float* secondValue) override;
    HB_ProcessFunction getProcessFunction(globalData* g) override;
    // setSampleRate: modulation range, voice manager reset, settle clock, voicesReset.
    void activate() override;
    void setup(globalData* g) override;
    // A circuit answers for its own uses alone; final, so that the per-voice asks are inline.
    bool isActive() final { return hasActiveOwnUses(); }

    // Note events start and stop notes (type 0, value2 > 0 a note-on) and type 8 ends all notes;
    // the subclass handles the other types and calls this first. Channel outside 0..15 or note
    // outside 0..127 (wildcards included) is logged and ignored.
    void handleEventFields(int32_t type, int32_t id, uint32_t timeStamp, float field1, float field2) override;

    // Silence: the step of a sub-block is the circuit's own render of it, so the voice the engine
    // shows runs its modulators (phases, random generators, time stamps, published values) exactly
    // as in a render; only what follows the circuit in the loop is left out. It steps while no
    // voice sounds, holds, fades or settles, in sub-blocks of kBlockSamples with the engine's
    // time line at each (HB_SilenceGate::skipsBlock).
    bool canStepSilence(const circuitModule& record, const globalData& g, int32_t subBlock) noexcept override;
    void stepSilence(circuitModule& record, const globalData& g, int32_t blocks,
                     int32_t subBlock) noexcept override;
    // A step of `ticks` through silence at totalTicks that wrote none of the engine's channels
    void continueSilenceSteps(uint64_t totalTicks, int32_t ticks) noexcept
    {
        if (totalTicks == silenceStepTicks + static_cast<uint64_t>(ticks)) silenceStepTicks = totalTicks;
    }

    // --- state provider ---
    int32_t getNumVoices() override;
    int32_t getNumAssignedVoices() override;
    globalData* getVoiceGlobalData(int32_t voice) override;
    globalData* getVoiceOutputs(int32_t voice) override;
    bool isOwnModulationOutput(int32_t index) override;
    HB_VoiceStatus getVoiceState(int32_t voice) override;
    int32_t getLastVoice() override;
    int32_t getLastVoiceTime() override;
    bool areVoiceChannelsClear(int32_t voice) override;
    uint32_t getAllVoiceOutputs(int32_t count, globalData** outputs) override;
    bool renderedOnSeveralLanes() override { return blockLanes >= 2; }
    bool getPlusZeroChannels(int32_t count, uint64_t totalTicks, int32_t start, int32_t n,
                             uint64_t* out) override;
    // From the module whose render of voiceData's voice just ended (its record as the voice ran it):
    // the channels it left holding +0 only over the sub-block. Kept for the mixer only when that
    // module ends the voice's run list and the voice does not fade afterwards (a steal or choke
    // fade writes the channels again); the voice's lane.
    void notePlusZeroChannels(const circuitModule& record, globalData& voiceData, int32_t start,
                              int32_t count, uint64_t channels) noexcept;
    // 0 while the handle's voice sounds; 1 when it is silent or belongs to no voice.
    virtual int32_t isVoiceSilent(const HB_VoiceManager::AVoiceHandle* handle);
    // isVoiceSilent(handle) == 0 without the call where the handle's voice sits at its number, as
    // voices are built (inline: the host asks for every voice after every block)
    bool isVoiceSounding(const HB_VoiceManager::AVoiceHandle* handle)
    {
        if (handle && handle->voiceNumber >= 0 && handle->voiceNumber < static_cast<int32_t>(voices.size()))
            if (const VoiceEntry& entry = voices[static_cast<size_t>(handle->voiceNumber)];
                entry.handle.get() == handle)
                return entry.silent == 0;
        return isVoiceSilent(handle) == 0;
    }

    // --- hooks for the subclass; start and count in 16-sample ticks ---
    virtual void beginVoice(HB_VoiceManager::AVoiceHandle* handle, globalData* voiceData, int32_t* start,
                            int32_t* count) = 0;
    virtual void endVoice(HB_VoiceManager::AVoiceHandle* handle, globalData* voiceData, int32_t* start,
                          int32_t* count) = 0;
    // Once each time the voice's silent flag goes from 0 to 1.
    virtual void voiceFinished(HB_VoiceManager::AVoiceHandle* handle) = 0;
    // For a finished voice that runs no module, before its refresh: true when beginVoice and
    // endVoice would write exactly what they wrote at its last render, which voiceData still
    // holds; the override then moves on what getVoiceOutputs shows as a full render would, and
    // the rest when catchUpKeptVoice asks for it. Only while one lane renders the block (false here).
    virtual bool keepQuietVoice(HB_VoiceManager::AVoiceHandle* handle, const globalData& g,
                                ManagedGlobalData& voiceData, int32_t start, int32_t count) noexcept;
    // keepQuietVoice for a voice it kept in the sub-block before whose inputs all stand still:
    // the same writes, with no check or write that such a voice does not need. False, having
    // written nothing, when the voice needs keepQuietVoice (always here).
    virtual bool keepSteadyVoice(VoiceEntry&, const globalData&, int32_t, int32_t) noexcept { return false; }
    // keepSteadyVoice for voices[0], voices[1], ... in order while each is kept; returns how many
    // were. One call for a run of finished voices, so the facts all of them ask are asked once.
    virtual int32_t keepSteadyVoices(VoiceEntry* const* voices, int32_t n, const globalData& g, int32_t start,
                                     int32_t count) noexcept;
    // Before each refresh of voiceData that beginVoice (start, count) follows: the modulation rows
    // (bit r: row r, below 63) that beginVoice writes whole, or finds holding what it would write,
    // before anything reads them; the refresh leaves them uncopied. The voice's lane; none here.
    virtual uint64_t rowsBeginVoiceWrites(const HB_VoiceManager::AVoiceHandle&, const globalData&,
                                          const ManagedGlobalData&, int32_t, int32_t) noexcept
    {
        return 0;
    }
    // Set by keepSteadyVoices when every voice it kept holds the status bytes refreshStatus would
    // write (nothing of what they read moved since it last wrote them); keepSteadily takes it.
    bool keptStatusStands = false;
    // Brings the rest of a voice kept in this sub-block up to what a full render would have left
    // (nothing here, nothing for a voice that is not behind); settleKeptValues first.
    virtual void catchUpKeptVoice(VoiceEntry&) noexcept {}
    // Writes the values a kept voice owes its record and handle (what it passes on from the
    // engine), before anything reads them: its next render, the whole record (nothing here,
    // nothing when none are owed).
    virtual void settleKeptValues(VoiceEntry&) noexcept {}
    void settleIfOwed(VoiceEntry& entry) noexcept
    {
        if (entry.valuesOwed) settleKeptValues(entry);
    }
    // The values first..last of a kept voice into the engine's record, as copyLaneZeroValues
    // would copy them once the voice settled (without settling it).
    virtual void publishKeptValues(globalData& to, VoiceEntry& voice, int32_t first, int32_t last) noexcept
    {
        copyLaneZeroValues(to, *voice.globals, first, last);
    }
    // A voice's values first..last into the engine's record, the owed ones as settling would write them.
    void publishVoiceValues(globalData& to, VoiceEntry& voice, int32_t first, int32_t last) noexcept
    {
        if (voice.valuesOwed)
            publishKeptValues(to, voice, first, last);
        else
            copyLaneZeroValues(to, *voice.globals, first, last);
    }
    // A stolen voice restarts with its new note at handle->restartOffset (empty here).
    virtual void restartVoice(HB_VoiceManager::AVoiceHandle* handle, globalData* voiceData, int32_t* start,
                              int32_t* count);
    virtual void beginBlock(globalData* g, int32_t* start, int32_t* count) = 0;
    virtual void endBlock(globalData* g, int32_t* start, int32_t* count) = 0;
    virtual void voicesCreated(globalData* g) = 0;
    virtual void voicesReset() = 0;
    virtual void voiceLogicChanged(HB_VoiceManager::VoiceLogicModule* logic) = 0;
    // A new handle for voice `voice`; the circuit owns it from then on.
    virtual HB_VoiceManager::AVoiceHandle* initVoiceHandle(int32_t voice) = 0;

    // --- block render and tasks (HB_AbstractBufferedVoiceCircuitSchedule.cpp) ---
    // The circuit's process function (getProcessFunction hands it out).
    static void blockProcess(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept;
    // The host thread pool's entry: task 0 is lane 0; an index without a task is ignored.
    void execHostTask(uint32_t taskIndex) noexcept;
    void renderWorkerTask(const int32_t& start, const int32_t& count, circuitModule* moduleRecord,
                          globalData* g, WorkerData* data, WorkerTask* task) noexcept;
    void renderOwnTask(const int32_t& start, const int32_t& count, circuitModule* moduleRecord, globalData* g,
                       WorkerData* data, WorkerTask* task) noexcept;

    // --- one voice (HB_AbstractBufferedVoiceCircuitVoice.cpp) ---
    // May throw what a hook throws (the module process functions never do); the lanes call it
    // through renderVoiceGuarded, which logs and silences the voice for the block.
    void renderVoice(VoiceEntry& entry, bool settling, int32_t start, int32_t count,
                     circuitModule* moduleRecord, globalData* g);
    void renderVoiceGuarded(VoiceEntry& entry, bool settling, int32_t start, int32_t count,
                            circuitModule* moduleRecord, globalData* g) noexcept;
    bool renderVoiceModules(int32_t* start, int32_t* count, circuitModule* voiceRecord,
                            globalData* voiceData) noexcept;
    void renderVoiceModulators(int32_t* start, int32_t* count, circuitModule* voiceRecord,
                               globalData* voiceData) noexcept;
    void processVoiceFade(VoiceEntry& entry, globalData* voiceData, int32_t* start, int32_t* count,
                          circuitModule* voiceRecord, int32_t channelCount) noexcept;

    // --- queries ---
    // Groups of more than one voice rendered module by module since construction.
    uint32_t getVoiceGroupsRendered() const { return voiceGroupsRendered; }
    // Groups of more than one voice that took a voice grid's cells together since construction.
    uint32_t getGridGroupsRendered() const { return gridGroupsRendered; }
    // Group calls of more than one voice made through a group process function since construction.
    uint32_t getProcessGroupsRendered() const { return processGroupsRendered; }
    HB_VoiceManager::Control& getVoiceManager() { return voiceManager; }
    int32_t getVoiceCount() const { return voiceCount; }
    int32_t getExtraParamCount() const { return extraParamCount; }
    int32_t getBaseParameterCount() const { return getCircuitParameterCount(); }
    int32_t getSilentVoiceMode() const { return silentVoiceMode; }
    float getSettleTime() const { return settleTime; }
    float getSettleClock() const { return settleClock; }
    int32_t getSharedVoiceQueue() const { return sharedQueueMode; }
    int32_t getModulationFirst() const { return modulationFirst; }
    int32_t getModulationLast() const { return modulationLast; }
    int64_t getVoiceDataStride() const { return voiceDataStride; }
    HB_ABufferedVoiceMixer* getVoiceMixer() const { return voiceMixer; }
    int32_t getNumVoiceLogics() const { return static_cast<int32_t>(voiceLogics.size()); }
    VoiceEntry* getVoiceEntry(int32_t voice);
    const std::vector<VoiceEntry>& getVoiceEntries() const { return voices; } // by voice number
    int32_t getNumWorkers() const { return static_cast<int32_t>(workers.size()); }
    int32_t getNumTasks() const { return static_cast<int32_t>(tasks.size()); }
    WorkerTask* getTask(int32_t index);
    WorkerTask& getSharedTask() { return sharedTask; }
    // The 34 cells after the circuit's own data; none before memory is assigned.
    int32_t* getExtraCells();
    float getVoiceMeter(int32_t voice);
    bool isMultiCoreOn();
    // The engine's rows voices left unwritten: a writer of them outside the voice circuit says so
    // (moved; audio thread, outside the voice phase); the subclass looks before a sub-block's voices.
    EngineRowWatch& engineRowWatch() noexcept { return rowWatch; }

  protected:
    // The lanes a block may use: min(voices, kLaneCount when "Multi Core" is on, else 1), and one
    // lane while at most one voice sounds; the lane chooser then takes them all or only lane 0.
    int32_t getLaneCount();
    // Whether the engine's channel buffers hold +0 only in this block (looked at only for blocks
    // on one lane with finished voices; false otherwise).
    bool areEngineChannelsClear() const { return engineChannelsClear; }
    // Counts the voice phase's writes of the engine's modulation rows (the last voice's values).
    uint32_t getEngineRowWrites() const { return engineRowWrites; }
    // Set by a subclass whose beginVoice writes every modulation value of the voice's rows
    // (modValues below its record's modSignalCount) before anything reads them: a voice's refresh
    // then leaves those values uncopied. Set-up thread.
    bool beginVoiceWritesValues = false;
    // Set by a subclass whose endVoice leaves in idleRows only rows its own hooks did not write either.
    bool endVoiceNotesRows = false;

  private:
    int32_t valuesBeginVoiceWrites(const globalData& g, const ManagedGlobalData& voiceData) const noexcept;
    // What the refresh of entry's voice before beginVoice (start, count) may leave as it stands.
    ManagedGlobalData::Unmoved unmovedFor(const VoiceEntry& entry, const globalData& g, int32_t start,
                                          int32_t count) noexcept;
    struct LogicEntry
    {
        HB_VoiceManager::VoiceLogicModule* module; // not owned: a child of the circuit
        std::string name;
    };
    // Voices of a block in render order: sounding (front), then finished (back).
    struct VoiceLists
    {
        VoiceEntry* front[kMaxVoices];
        VoiceEntry* back[kMaxVoices];
        int32_t frontCount = 0;
        int32_t backCount = 0;
        uint64_t heldAtZero = 0; // channels a front voice holds as +0 (ManagedGlobalData::heldAtZero)
    };

    void buildParameters();
    void computeModulationRange();
    void computeVoiceChannels();
    void startWorkers();
    void clearWorkers();
    void createVoices(globalData* g);
    void attachLogic(int32_t index, float value);
    const HB_parameter* getExtraParamInfo(int32_t extra);
    static int32_t roundLogicValue(float value);

    // schedule stage
    void renderBlock(int32_t start, int32_t count, circuitModule* moduleRecord, globalData* g) noexcept;
    // Which of the engine's channel buffers hold +0 only (engineChannelsClear, engineAtZero).
    void scanEngineChannels(const VoiceLists& lists, int32_t lanes, const globalData& g) noexcept;
    bool advanceSettleClock(int32_t count, const globalData& g) noexcept;
    // Hands the audio thread's scheduling class to the workers (when it changed, or now and then).
    void shareScheduling(const globalData& g) noexcept;
    void collectVoices(VoiceLists& lists, bool settling) noexcept;
    // A voice taken out of the stacks is no longer rendered, but mixers still read its channels.
    static void clearFreeVoice(VoiceEntry& entry) noexcept;
    void renderOnHostPool(const VoiceLists& lists, bool settling, int32_t start, int32_t count,
                          circuitModule* moduleRecord, globalData* g) noexcept;
    // One lane: every voice in one task, in the lists' order, on the audio thread.
    void renderSharedQueue(const VoiceLists& lists, bool settling, int32_t start, int32_t count,
                           circuitModule* moduleRecord, globalData* g) noexcept;
    // Several lanes on the circuit's own workers: lists split by cost as on the host's pool, list r
    // for lane r (lane 0 here, workers 1.. posted), each lane then taking what the others left.
    void renderOnOwnLanes(const VoiceLists& lists, bool settling, int32_t start, int32_t count,
                          circuitModule* moduleRecord, globalData* g) noexcept;
    // The lanes (and lists) of renderOnOwnLanes: the block's, as far as workers and tasks exist; at least 1.
    int32_t getOwnLaneCount() const noexcept;
    // One lane's share of a block on several lanes, in the host's pool or on the circuit's own
    // workers: list `preferred` while its first voice is untaken (else the first list that is),
    // then any list no lane has started, whole, and what the started ones still hold, from their
    // ends; returns the list it took, -1 for none.
    int32_t renderLane(int32_t preferred, int32_t n) noexcept;
    // The block's arguments for the lanes: hostTaskArgs, and lane 0's settle flag in workerData.
    void handOver(bool settling, int32_t start, int32_t count, circuitModule* moduleRecord,
                  globalData* g) noexcept;
    void renderPerLane(const VoiceLists& lists, int32_t lanes, bool settling, int32_t start, int32_t count,
                       circuitModule* moduleRecord, globalData* g) noexcept;
    // The sounding voices, costliest first: lanes that take them in this order end close together.
    static void orderByCost(VoiceLists& lists) noexcept;
    // Deals front voices round-robin over `taskSpan` tasks and back voices behind them;
    // returns the number of tasks holding voices.
    int32_t dealVoices(const VoiceLists& lists, int32_t taskSpan, bool settling) noexcept;
    void runTask(int32_t start, int32_t count, circuitModule* moduleRecord, globalData* g, WorkerData* data,
                 WorkerTask* task, bool publish) noexcept;
    void writeMeters() noexcept;
    static void writeBlockPosition(circuitModule* moduleRecord, int32_t start, int32_t count) noexcept;

    // voice stage
    void refreshStatus(VoiceEntry& entry) noexcept;
    // A finished voice that renderVoice would offer keepQuietVoice to: silent, not fading, not
    // settling, running no modulators, on one lane. Every voice of a block asks it.
    bool mayKeepQuietly(const VoiceEntry& entry, bool settling, const globalData& g) const noexcept
    {
        const HB_VoiceManager::AVoiceHandle& handle = *entry.handle;
        if (entry.silent == 0 || handle.state == HB_VoiceManager::kVoiceFree ||
            handle.state == HB_VoiceManager::kVoiceHolding || handle.fadePending != 0 || settling ||
            blockLanes >= 2)
            return false;
        return silentVoiceMode != kSilentRenderFully && silentVoiceMode != kSilentRenderModulators &&
               !(silentVoiceMode == kSilentRenderLastVoice && handle.voiceNumber == g.lastVoice);
    }
    void prepareVoiceRecord(VoiceEntry& entry, const circuitModule& own, bool wasSilent, bool fading,
                            bool settling) noexcept;
    void collectVoiceSources(const HB_AudioObject* module, int32_t start, int32_t count,
                             globalData* voiceData, int32_t& last) noexcept;
    void publishCurrentVoice(int32_t voiceNumber, int32_t lastVoice, int32_t first, int32_t last,
                             int32_t start, int32_t count, globalData* voiceData) noexcept;
    void copyCurrentVoice(globalData& to, const globalData& from, int32_t first, int32_t last, int32_t start,
                          int32_t count) noexcept;
    static void copyLaneZeroValues(globalData& to, const globalData& from, int32_t first,
                                   int32_t last) noexcept;
    // after the lanes of a block joined: what they held back, in the order one lane writes it
    void publishHeldBack(const VoiceLists& lists, globalData* g) noexcept;
    // The voice whose values one lane leaves in the engine's record: the last one rendered that
    // is not free after its render; none when every voice is free.
    static const VoiceEntry* lastPublished(const VoiceLists& lists) noexcept;
    // A sounding voice of a group: its entry, its span after beginVoice, what its modules reported.
    struct GroupedVoice
    {
        VoiceEntry* entry = nullptr;
        int32_t start = 0;
        int32_t count = 0;
        int32_t last = 0; // the last modulation output its modules wrote
        bool finished = false;
    };
    struct VoiceGroup
    {
        // one lane's voices, up to all of them: each module's code is fetched once for the group
        static constexpr int32_t kCapacity = kMaxVoices;
        // on several lanes: a lane renders its group once it holds this many, so the voices it has
        // not claimed yet stay for the other lanes
        static constexpr int32_t kLaneShare = 4;
        GroupedVoice voices[kCapacity];
        int32_t count = 0;
    };
    // Whether the voice may render in a group on its lane: a sounding voice that starts no fade,
    // outside the settling time, while nothing modulates the circuit's own parameters (beginVoice
    // and endVoice would change them for the voices after it).
    bool joinsVoiceGroup(const VoiceEntry& entry, bool settling) noexcept;
    // What renderVoice does before the modules; a hook that throws leaves the voice silent and
    // out of the group.
    void openGroupedVoice(VoiceGroup& group, VoiceEntry& entry, int32_t start, int32_t count,
                          circuitModule& moduleRecord, globalData& g) noexcept;
    // The group's modules in run order, each for every voice of the group in turn; then each
    // voice's close in the order the voices opened; the group is empty afterwards.
    void renderVoiceGroup(VoiceGroup& group, globalData& g) noexcept;
    // renderVoiceGroup on one of several lanes: the voices' costs move, each by the same step, so
    // that their sum moves toward the group's time since `began`.
    void renderVoiceGroupTimed(VoiceGroup& group, globalData& g, int64_t began) noexcept;
    // On lane 0, from list[0] on: the finished voices kept in the sub-block before whose inputs
    // stand still get keepSteadyVoice's writes and their status bytes, after the group before
    // them; returns how many of the n voices in a row were kept (0, having rendered at most that
    // group, when the first one is not).
    int32_t keepSteadily(VoiceEntry* const* list, int32_t n, VoiceGroup& group, bool settling, int32_t start,
                         int32_t count, globalData& g) noexcept;
    void runGroupModules(VoiceGroup& group) noexcept;
    // The voice grid's record for the whole group (HB_GridCircuit::runGroup); false, having done
    // nothing, when the record is not such a grid or runModule would do more than its process call.
    bool runGroupGrid(VoiceGroup& group, circuitModule& own) noexcept;
    // The record's module for the whole group through its group process function; false, having
    // done nothing, when it has none or runModule would do more than the process call.
    bool runGroupProcess(VoiceGroup& group, circuitModule& own) noexcept;
    struct GroupCalls; // the group's voices' copies of one record and their calls
    void openGroupCalls(VoiceGroup& group, circuitModule& own, GroupCalls& calls) noexcept;
    void closeGroupCalls(VoiceGroup& group, const circuitModule& own, GroupCalls& calls) noexcept;
    static bool isPlainCall(const circuitModule& own) noexcept;
    struct OutputSpan; // the outputs of a module that a voice's values hold, asked once a group
    static OutputSpan outputSpanOf(const HB_AudioObject& module) noexcept;
    // runVoiceModule of a plain record for one voice: copy is its copy as the group took the record.
    void runPlainModule(circuitModule& copy, OutputSpan outputs, GroupedVoice& voice) noexcept;
    // After a voice's call of a module: its outputs and finished flag, as runModule leaves them.
    void collectCall(const circuitModule& call, OutputSpan outputs, globalData* g, int32_t start,
                     int32_t count, GroupedVoice& voice) noexcept;
    // One module for one voice as renderVoiceModules runs it; returns the voice's finished flag.
    bool runVoiceModule(circuitModule& own, const circuitModule& voiceRecord, int32_t start, int32_t count,
                        globalData* voiceData, bool finished, int32_t& last) noexcept;
    void closeGroupedVoice(GroupedVoice& voice, int32_t shownVoice) noexcept;
    void restartStolenVoice(VoiceEntry& entry, globalData* voiceData, int32_t* start, int32_t* count,
                            circuitModule* voiceRecord, int32_t channels, int32_t cut) noexcept;
    static void resetFade(HB_VoiceManager::AVoiceHandle& handle) noexcept;

    // build thread
    std::map<int32_t, HB_parameter> globalParams;
    std::vector<std::map<int32_t, HB_parameter>> voiceParams;
    HB_Name32 multiCoreOptions[2] = {"Off", "On"};
    int32_t voiceCount;
    int32_t extraParamCount;
    HB_VoiceManager::Control voiceManager;
    // set up once; each task and worker record is touched by the lane it is handed to
    std::vector<WorkerTask> tasks;
    WorkerTask sharedTask;
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<WorkerData> workerData;
    int32_t sharedQueueMode = 1;
    int32_t laneCount = kLaneCount;
    int32_t workerCount;
    // audio thread
    static constexpr uint64_t kSchedulingRefreshTicks = 4096; // 1024 blocks of 64 samples
    uint64_t schedulingThread = 0; // the thread whose class the workers took last
    uint64_t schedulingPeriod = ~uint64_t{0}; // of kSchedulingRefreshTicks, when it did
    float settleClock = 0.f;     // ms rendered since the last reset, held at settleTime
    float settleTime = 0.f;      // ms
    int64_t voiceDataStride = 0; // bytes of voice data one voice of the children needs
    int32_t silentVoiceMode = kSilentRenderFully;
    bool modulatorsRest = true;
    bool voiceGrouping = true;
    uint32_t voiceGroupsRendered = 0;
    uint32_t gridGroupsRendered = 0;
    uint32_t processGroupsRendered = 0;
    struct GroupProcessEntry
    {
        HB_AudioObject* module = nullptr;
        HB_ProcessFunction process = nullptr;
        GroupProcessFunction group = nullptr;
    };
    static constexpr int32_t kMaxGroupProcesses = 4;
    GroupProcessEntry groupProcesses[kMaxGroupProcesses]; // set up before the voices render
    int32_t groupProcessCount = 0;
    int32_t blockLanes = 1; // lanes of the block being rendered
    // the engine's totalTicks at the last sub-block stepped through silence (none: all ones)
    uint64_t silenceStepTicks = ~uint64_t{0};
    // what the engine's channels held at the first of a run of steps through silence: no voice
    // sounds, so nothing writes them until a render that is no step (audio thread only)
    struct SilentChannels
    {
        bool known = false;
        bool clear = false; // all of them hold +0 only
        uint64_t zero = 0;  // those below 63 that hold +0 only
    };
    SilentChannels silentChannels;
    bool steppingSilence = false; // renderBlock runs for stepSilence
    bool engineChannelsClear = false;
    uint64_t engineAtZero = 0; // the block's engine channels that hold +0 only, of those voices hold so
    EngineRowWatch rowWatch;   // the lanes read it at each refresh
    uint32_t engineRowWrites = 0;
    HB_LaneChooser laneChooser; // one lane or all: whichever renders the blocks sooner
    std::vector<VoiceEntry> voices;
    HB_ABufferedVoiceMixer* voiceMixer = nullptr; // not owned
    std::vector<LogicEntry> voiceLogics;
    std::unique_ptr<HB_Name32[]> logicOptionNames; // rebuilt by getOptionNames
    bool ownsHostExec = false;                     // the engine's exec slot leads to this circuit
    int32_t modulationFirst = 128;                 // voice-level modulation indexes, inclusive
    int32_t modulationLast = 0;
    // The sub-block a voice's channels were last noted for (notePlusZeroChannels' ticks, start and
    // count packed), so that a mixer's question for another one is answered at once; any lane
    // writes it, only when it changes, and the mixer reads it after the join.
    std::atomic<uint64_t> plusZeroNoted{~uint64_t{0}};
    // The channel buffers a voice's refresh brings from the engine's record: those its modules and
    // the mixer may read (the rest hold what no one reads); set-up thread, with the range above.
    uint64_t voiceChannelsRead = HB_AudioObject::kAllChannels;
    // While several lanes render a block, none writes the engine's record (others copy it then):
    // the last-assigned voice's values wait here for the join, written by the lane that renders
    // that voice.
    struct HeldBack
    {
        globalData* currentVoice = nullptr; // publishCurrentVoice's record, or none
        int32_t first = 0;
        int32_t last = -1;
        int32_t start = 0;
        int32_t count = 0;
    } heldBack;
    struct HostTaskArgs
    {
        int32_t start = 0;
        int32_t count = 0;
        circuitModule* moduleRecord = nullptr;
        globalData* g = nullptr;
    } hostTaskArgs;
};

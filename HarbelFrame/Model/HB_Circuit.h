#pragma once
/* Circuits: modules that run other modules.

   An HB_CircuitObject holds the modules it runs as children and runs them, once per call of its
   process function, in run order over the same span of the current 64-sample block. Each module
   is run through one circuitModule record (its voice data, data block, process function, channel
   offsets, Active switch and switch-fade state). Records, run list and switch states live in the
   circuit's own data block in the engine's module memory, laid out by setup(); nothing grows
   while rendering.

   This file holds the circuit's structure, parameters (routing parameters, one "Active" switch
   per module that asks for one, "Sync Trigger") and the fades a switch starts (HB_Circuit.cpp).
   Running (circuitProcess, runModule with its modulation pass, the switch fade, the collection of
   the modules to run) is in HB_CircuitRun.cpp. The main loop, grid and voice circuits derive
   from this class.

   Threads: construction, add, configuration and setup run on the thread that engages the engine.
   parameterChanged runs where the engine delivers parameter changes and touches a record's
   process bit (atomically) and fade fields; everything else runs on the audio thread or a voice
   worker. */

#include "Core/Params/HB_Types.h"
#include "Model/HB_AudioObject.h"
#include "Model/HB_StructureGate.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class HB_ParameterProcessor;

// The record through which a circuit runs one module. Its layout is fixed (96 bytes): the engine
// and the voice circuits build and copy records whole.
struct circuitModule
{
    static constexpr uint32_t kProcessBit = 0x1;      // the module is processed while set
    static constexpr uint32_t kVoiceEndedBit = 0x20;  // carried along by grid and voice circuits
    static constexpr uint32_t kQuietVoiceBit = 0x100; // a finished voice runs its modulators: they may rest
    // a sounding voice's unread modulated modulators may idle
    static constexpr uint32_t kUnreadModulatorsIdleBit = 0x200;
    static constexpr float kDefaultFadeTime = 0.1854f; // seconds (bits 0x3E3DD97F)

    void* voiceData; // the module's voice data for the voice or copy this record runs
    void* dataBlock; // parameter values first; a modulated copy while runModule runs it
    HB_AudioObject* module;
    HB_ProcessFunction process; // none: the module is never called
    uint8_t inputOffset;        // first channel the module reads
    uint8_t outputOffset;       // first channel it writes
    uint8_t thirdOffset;        // stored for the module; the circuit never reads it
    uint8_t numChannels;        // set before each run from the calling circuit's record
    uint32_t reserved1;
    const uint8_t* engineTable; // the render's channel table, passed down by main loop and grids
    uint8_t displayFlag;        // 1 at setup
    uint8_t voice;              // voice index handed to the modulation pass
    uint8_t padding1[2];
    int32_t voiceOffset; // 32-bit words added to the voice data of the records a voice runs
    uint32_t switches;   // kProcessBit | 0x2 at setup
    uint32_t reserved2;
    uint64_t voiceState; // passed along by voice and grid circuits
    uint8_t fading;      // a switch fade is in progress
    uint8_t padding2[3];
    float fadeTime;        // seconds
    float fadePosition;    // 0 processed output .. 1 the unprocessed input
    uint8_t fadeDirection; // 1 towards the unprocessed input (switching off), 0 back
    uint8_t padding3[3];
    int64_t fadeStartTick; // totalTicks when the fade last started
};

static_assert(sizeof(circuitModule) == 96);
static_assert(offsetof(circuitModule, inputOffset) == 32);
static_assert(offsetof(circuitModule, engineTable) == 40);
static_assert(offsetof(circuitModule, switches) == 56);
static_assert(offsetof(circuitModule, fading) == 72);
static_assert(offsetof(circuitModule, fadeStartTick) == 88);

// The block-buffer channel that channel `channel` of a record's module uses: first (the record's
// inputOffset or outputOffset) + channel. A record without channels, or a channel at or beyond the
// record's count, is logged; the sum is returned all the same (first alone without channels), so
// the caller still bounds the index by globalData::numChannels. Audio thread.
int32_t GetBufferChannelOffset(const circuitModule& record, int32_t first, int32_t channel) noexcept;

// One engine-wide modulation entry (a core matrix slot) that a circuit applies to its target
// before running its modules and withdraws after them.
struct HB_CircuitModEntry
{
    int32_t source; // modulation signal row
    int32_t unused;
    float depth;       // percent
    int32_t viaSource; // 0: none
    float viaAmount;   // percent
    float* target;     // the value it modulates
    float savedValue;
    float writtenValue;
    int32_t writtenMark;
    float scale;
    float minimum;
    float maximum;
};

// The engine-wide entries: per circuit index c a row of rowLength slots in each index table.
struct HB_CircuitModTable
{
    int32_t rowLength = 0;
    int32_t numCircuits = 0; // rows in the count and index tables
    int32_t numEntries = 0;
    HB_CircuitModEntry* entries = nullptr;
    const int32_t* preCounts = nullptr;
    const int32_t* postCounts = nullptr;
    const int32_t* preIndexes = nullptr;
    const int32_t* postIndexes = nullptr;
};

class HB_CircuitObject : public HB_AudioObject
{
  public:
    // The value a row holds while it is out of step with the module that writes it.
    static constexpr float kOutOfStepMark = -5.0f;
    [[gnu::noinline, gnu::cold]] static void alertOutOfStep(const HB_AudioObject* module,
                                                            int32_t row) noexcept;
    static constexpr int32_t kHeaderSize = 360;
    static constexpr int32_t kMaxRoutingParameters = 8;
    static constexpr int32_t kMaxCollected = 127; // the list also holds its 255 terminator
    static constexpr uint8_t kCollectedEnd = 255;
    static constexpr int32_t kTemporaryBlockSize = 8192; // bytes of the modulated copy
    static constexpr int32_t kVoiceDataSize = 32;
    static constexpr int32_t kMaxProcessorChain = 4096; // bounds a chain walk that does not end

    struct ActiveSwitch
    {
        int32_t state;  // 0 or 1: the parameter's storage
        int32_t record; // index of the switched module's record
    };

    // The circuit's run state at the start of its data block.
    struct DataHeader
    {
        int32_t recordCount;
        int32_t runCount;
        circuitModule* records;
        int32_t* runList;
        int32_t circuitIndex;
        int32_t routingValues[kMaxRoutingParameters];
        int32_t activeSwitchCount;
        uint8_t collected[128];         // record indexes, ended by kCollectedEnd
        uint8_t collectedActivity[128]; // per collected module: run with modulation
        ActiveSwitch* activeSwitches;
        uint8_t* freeArea; // after the run list, 16-byte aligned
        uint8_t reserved[24];

        // The collected list is rewritten on the audio thread while the editor's description of
        // the modulation graph reads it on its own thread: both sides go through these.
        void storeCollected(int32_t p, uint8_t index, uint8_t activity) noexcept
        {
            std::atomic_ref<uint8_t>(collected[p]).store(index, std::memory_order_relaxed);
            std::atomic_ref<uint8_t>(collectedActivity[p]).store(activity, std::memory_order_relaxed);
        }
        uint8_t loadCollected(int32_t p) const noexcept
        {
            return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(collected[p])).load(std::memory_order_relaxed);
        }
        uint8_t loadCollectedActivity(int32_t p) const noexcept
        {
            return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(collectedActivity[p]))
                .load(std::memory_order_relaxed);
        }
    };
    static_assert(sizeof(DataHeader) == kHeaderSize);

    HB_CircuitObject(HB_AudioMan* owner, const char* name, int32_t channels, int32_t channelBase);
    ~HB_CircuitObject() override;

    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    // Refuses a module with more channels than the circuit.
    void add(HB_Tree* child) override;
    int32_t getVoiceDataSize() override;
    int32_t getDataSize() override;
    void init() override;
    const HB_parameter* getParamInfo(int32_t index) override;
    int32_t getOptionNames(int32_t index, const HB_Name32** names) override;
    void* getParameterPointer(int32_t index) override;
    void parameterChanged(int32_t* index, float* value, float* secondValue) override;
    HB_ProcessFunction getProcessFunction(globalData* g) override;
    void setup(globalData* g) override;
    bool isEnabled(int32_t moduleID) override;
    // Every channel a module of the circuit may read as the module reports it, with what a switch
    // fade reads of its input and output; every channel before the records are set up.
    uint64_t getChannelsRead(const circuitModule& record, uint64_t firsts) override;
    // A switch fade mixes a record's input channels into its output channels, so what it reads
    // counts only where it writes a channel read after the circuit (wanted) or by another record
    // whose reads count.
    uint64_t getChannelsReadFor(const circuitModule& record, uint64_t firsts, uint64_t wanted) override;
    // The channels that a switch fade takes from a module's input and output (at most this many).
    static constexpr int32_t kMaxFadeChannels = 16;

    virtual void setChannelSplit(bool on);
    virtual void setSyncTriggerEnabled(bool on);
    // Returns the new routing parameter's index, or -1 when the circuit has no room for it.
    virtual int32_t addRoutingParameter(int32_t optionCount, const char* longName, int32_t defaultValue);
    virtual void setRoutingOptionNames(int32_t routingIndex, const HB_Name32* names);
    virtual int32_t getRoutingValue(int32_t routingIndex);
    virtual void setRunCount(int32_t count);
    virtual void setModule(const char* fullName, int32_t inputOffset, int32_t outputOffset);
    virtual bool setChannelOffsets(const char* fullName, int32_t inputOffset, int32_t thirdOffset,
                                   int32_t outputOffset);
    virtual int32_t getChannelBase();
    virtual void setChannelBase(int32_t base);
    // Rebuilds the list of modules to run (audio thread); returns how many were collected.
    virtual int32_t collectActiveModules(circuitModule* record, globalData* g) noexcept;
    // A circuit moves in silence when one of the modules it collected does.
    bool movesInSilence(const globalData* g) override;
    // A circuit steps through silence when each collected module that moves in it can; the
    // modules that hold still are left as they are, and a module switched off or fading stops it.
    bool canStepSilence(const circuitModule& record, const globalData& g, int32_t subBlock) noexcept override;
    void stepSilence(circuitModule& record, const globalData& g, int32_t blocks,
                     int32_t subBlock) noexcept override;
    // Writes the attached entries into block; returns the processor to notify, or none.
    virtual HB_ParameterProcessor* applyModulation(int32_t start, int32_t count, HB_AudioObject* module,
                                                   void* block, int32_t voice, globalData* g) noexcept;
    virtual void notifyParameterProcessors(HB_AudioObject* module, HB_ParameterProcessor* processor,
                                           globalData* g) noexcept;
    // Resolves and attaches the targets of every processor of the chain whose head announced
    // itself to this circuit (message 28); collectActiveModules calls it first.
    void updateAnnouncedProcessors(globalData* g) noexcept;
    // The same chain's resting uses brought up to date with their processors' words (audio thread,
    // before the modules run).
    void refreshRestingProcessors() noexcept;
    HB_ParameterProcessor* getProcessorHead() const { return mProcessorHead; }

    // The process function of a plain circuit.
    static void circuitProcess(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept;
    // Runs one record: modulation, the module's process function (or its switch fade), timing,
    // and publishing its modulation outputs.
    static void runModule(HB_CircuitObject* circuit, int32_t start, int32_t count, circuitModule* record,
                          globalData* g) noexcept;
    // runModule with a look before the module's own call, at the record as the module would see it
    // (its parameter block modulated): a gate that answers false leaves the call out.
    using HB_RunGate = bool (*)(void* context, circuitModule& record, int32_t start, int32_t count,
                                globalData& g) noexcept;
    static void runModuleGated(HB_CircuitObject* circuit, int32_t start, int32_t count, circuitModule* record,
                               globalData* g, HB_RunGate gate, void* context) noexcept;
    static void runModuleFading(int32_t* start, int32_t* count, circuitModule* record,
                                globalData* g) noexcept;
    // The last control value of a span, within a source's 16 values per block (one per 4
    // samples). A span of count 0 at start 0 would point before the section: it reads the first.
    static int32_t controlIndex(int32_t start, int32_t count) noexcept
    {
        const int32_t x = (start + count) * 4 - 1;
        return x < 0 ? 0 : (x > 15 ? 15 : x);
    }

    DataHeader* getDataHeader() { return reinterpret_cast<DataHeader*>(getDataBlock()); }
    circuitModule* getRecord(int32_t index);
    int32_t getRecordCount() const { return mRecordCount; }
    int32_t getChannels() const { return mChannels; }
    int32_t getActiveSwitchCount() const { return mActiveSwitchCount; }
    int32_t getCircuitParameterCount() const { return mCircuitParameterCount; } // routing and switches
    int32_t getRoutingCount() const { return static_cast<int32_t>(mRouting.size()); }
    globalData* getStoredGlobalData() const { return mGlobals; }

  protected:
    // The channels that the circuit may make the first of a channel pair for record: its offsets
    // (a circuit whose cells move answers for every place). Set-up thread.
    virtual uint64_t getRecordFirsts(const circuitModule& record);
    // Of those, the first channels a switch fade of record may write.
    virtual uint64_t getFadeOutputFirsts(const circuitModule& record);
    void beginBypassFade(circuitModule* record);
    void beginActivateFade(circuitModule* record);
    // Applies (before) or restores (after) this circuit's rows of the engine-wide modulation entries.
    void applyCircuitEntries(int32_t start, int32_t count, globalData* g, bool before) noexcept;
    // Copies the module's outputs at the span's last quarter into modValues (kOutOfStepMark: an alert).
    // Inline: most modules run every block have no outputs, and that answer needs no call.
    static void publishModulationOutputs(HB_AudioObject* module, int32_t start, int32_t count,
                                         globalData* g) noexcept
    {
        if (g && module->getNumModulationOutputs() > 0) publishOutputRows(*module, start, count, *g);
    }
    static void publishOutputRows(const HB_AudioObject& module, int32_t start, int32_t count,
                                  globalData& g) noexcept;
    // The module's process function, or its switch fade, timed when the module is measured.
    static void processRecord(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept;
    // Whether runModule's work on a processed, unfaded record of this module is the module's plain
    // call on a modulated copy of its block of at most `copyBytes` (or on its own block when
    // nothing modulates it): then the copies of several voices may be made before their calls.
    bool runsOnModulatedCopy(const circuitModule& record, int32_t copyBytes) noexcept;
    // runModule's steps before the call for such a record: the module's block copied to `copy`,
    // modulated for the record's voice and span, and the record pointed at it. With nothing
    // modulating the module the record keeps its own block.
    void modulateCopy(int32_t start, int32_t count, circuitModule& record, globalData* g,
                      void* copy) noexcept;

  private:
    struct RoutingItem
    {
        int32_t optionCount;
        const HB_Name32* optionNames; // none until set; the caller keeps the names
        HB_parameter description;
    };

    int32_t findRecord(HB_AudioObject* module);
    // The first run position whose record runs moduleID, -1 when none; remembered per ID while
    // the run list is not edited.
    int32_t findRunPosition(const DataHeader& header, int32_t moduleID) noexcept;
    void countRunEdit() noexcept;
    void keepProcessorHead(HB_ParameterProcessor* processor);
    void setupParameterTable();
    void setupSplitRecords(DataHeader& header, globalData* g);
    void setupPlainRecords(DataHeader& header, globalData* g, int32_t switchCapacity);
    void fillRecord(circuitModule& record, HB_AudioObject* module, int32_t copy, globalData* g);
    void switchRecord(circuitModule& record, bool on);
    static void runWithCopy(HB_CircuitObject* circuit, int32_t start, int32_t count, circuitModule* record,
                            globalData* g, int32_t size, HB_ParameterProcessor*& result, HB_RunGate gate,
                            void* context) noexcept;

    // build thread
    int32_t mRecordCount = 0;
    int32_t mChannels;
    int32_t mActiveSwitchCount = 0;
    int32_t mCircuitParameterCount = 0;
    std::vector<RoutingItem> mRouting;
    int32_t mChannelBase;
    HB_parameter* mParameterTable = nullptr; // tracked memory, built by setup
    int32_t mParameterTableSize = 0;
    bool mChannelSplit = false;
    globalData* mGlobals = nullptr; // as given to setup
    bool mSyncTrigger = false;
    // build thread: set by message 28 from the chain's first processor when this circuit holds it
    HB_ParameterProcessor* mProcessorHead = nullptr; // a module of the tree, not owned
    // any thread that asks isEnabled: the run positions last found, by module ID modulo the table
    // size, each (edit count << 40) | (position << 32) | ID; only a hint of the same edit count that
    // still names a record of the module is used. Counted by setup, setRunCount and setModule.
    static constexpr int32_t kRunPositionHints = 16;
    std::atomic<uint32_t> mRunEdits{1};
    std::array<std::atomic<uint64_t>, kRunPositionHints> mRunPositionHints{};

  protected:
    // the render's walks of the run list and records against the main thread's rebuilds
    HB_StructureGate mStructureGate;
};

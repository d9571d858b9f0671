#pragma once
/* The module model.

   Every module of the engine (sound modules, modulators, circuits, the core module, the editor
   message queue) is an HB_AudioObject. Modules form one HB_Tree whose root is the main loop
   circuit; a circuit holds the modules it runs as children (HB_Circuit.h). A module's name has
   the form "Key: Long name"; the key (at most 7 characters) addresses it in presets, scripts and
   the editor.

   At engage the engine numbers the tree with counter broadcasts (modulation outputs and
   sections, module IDs, circuits), builds one HB_ModuleInfo per module, and lays all working
   state out in one block: every module's data block (its parameter values and per-instance
   state) first, the voice data after it, replicated per voice by the voice circuits
   (HB_AudioObjectMemory.cpp). From then on circuits run each module through its plain process
   function, applying modulation entries into its parameter block (HB_CircuitRun.cpp).

   HB_SimpleAudioObject.h adds per-voice DSP objects; HB_ModulationEntry.h the entries that
   parameter processors attach to modules.

   Threads: construction, messages, memory layout and names belong to the thread that builds and
   engages the engine. isEnabled, isActive, isModulationOutputUsed, the attachment calls and the
   process function run on the audio thread (or a voice worker). The base class takes no lock. */

#include "Core/Params/HB_ConstantTables.h"
#include "Core/Objects/HB_Object.h"
#include "Core/Params/HB_ParamValue.h"
#include "Engine/Midi/HB_MidiEvent.h"
#include "Model/HB_ValueToString.h"

#include <atomic>
#include <cstdint>
#include <string>

class HB_AudioMan;
class HB_AudioObject;
class HB_AudioObjectMethod;
class HB_SimpleAudioObject;
class ModulationEntry;
class globalData;
struct HB_ModSourceName;
struct HB_parameter;
struct circuitModule;

// A runnable module's process function. start and count are in ticks of 16 samples within the
// current 64-sample block (start + count <= 4); record is the module's record in its circuit.
using HB_ProcessFunction = void (*)(int32_t* start, int32_t* count, circuitModule* record,
                                    globalData* g) noexcept;

// What a modulator's process function does while none of its outputs is read, when that is no
// more than marking the output idle: a circuit may then call idle instead of process, with the
// module's shared record (not a voice's copy) and the voice's globalData.
struct HB_UnusedRun
{
    using IdleFunction = void (*)(const circuitModule& record, globalData& g) noexcept;
    // What idle does, when a circuit may do it without the call: kCalled, whatever idle does;
    // kMarksFirstRow, no more than set the module's first output row inactive (globalData::gateFlags
    // 0) while the record holds its module, voice data and data block; kNothing, nothing at all.
    enum class Effect : uint8_t
    {
        kCalled,
        kMarksFirstRow,
        kNothing,
    };
    HB_ProcessFunction process = nullptr; // the function idle stands for
    IdleFunction idle = nullptr;          // null: the module always runs in full
    int32_t word = 0;                     // its in-use word of globalData::activeSignals
    uint32_t mask = 0;                    // its bits there; 0: never in use
    Effect effect = Effect::kCalled;
};

// How a modulator's voice run may be left out while it stands still (HB_ModulatorRest): key
// writes what the run reads besides its parameter block and voice state (source rows, engine
// fields, how its clock fields stand against the engine's) into out and returns the bytes written,
// or -1 when the module is away from its rest (its outputs could change); stamp does to the voice
// state what a run at rest does (its clock fields, a level falling toward its floor), as the run
// would, without writing outputs.
struct HB_RestRun
{
    using KeyFunction = int32_t (*)(const circuitModule& record, const globalData& g, uint8_t* out,
                                    int32_t capacity) noexcept;
    using StampFunction = void (*)(const circuitModule& record, const globalData& g) noexcept;
    HB_ProcessFunction process = nullptr; // the function the rest stands for
    KeyFunction key = nullptr;            // null: the module always runs
    StampFunction stamp = nullptr;
};

// Type flags: bits of the class flag word, set before the module registers with its host.
inline constexpr uint32_t kAOFlagAudioObject = 0x2;        // every module; broadcasts address them
inline constexpr uint32_t kAOFlagCircuit = 0x4;            // runs other modules
inline constexpr uint32_t kAOFlagCore = 0x8;               // the parameter manager's core module
inline constexpr uint32_t kAOFlagSplittable = 0x10;        // may run as copies sharing a circuit's channels
inline constexpr uint32_t kAOFlagNeededWhenUsed = 0x20;    // a source needed only while an output is used
inline constexpr uint32_t kAOFlagPartOfParent = 0x100;     // attachments and ownership go to the parent
inline constexpr uint32_t kAOFlagMidiEvents = 0x20000;     // linked into the MIDI event chain
inline constexpr uint32_t kAOFlagGateEvents = 0x40000;     // linked into the gate event chain
inline constexpr uint32_t kAOFlagActiveSwitch = 0x1000000; // wants an Active switch in its circuit
// Class bits 4 and 5 by their class names ("AudioModulator", "AudioMixer"): the CPU report lists them.
inline constexpr uint32_t kAOFlagAudioModulator = 0x10;
inline constexpr uint32_t kAOFlagAudioMixer = 0x20;
inline constexpr uint32_t kAOFlagAlwaysEnabled = 0x2000000;

// Module messages not listed in HB_EngineMessages.h.
inline constexpr HB_AOMessage HB_Message_ModSourceLabels = 13; // data: HB_ModSourceName[source]
inline constexpr HB_AOMessage HB_Message_ProcessChanged = 16;  // data: a data block, or none for all
inline constexpr HB_AOMessage HB_Message_Diagnostics = 33;
inline constexpr HB_AOMessage HB_Message_DiagnosticsAll = 66; // the engine: of every instance

class HB_AudioObject : public HB_Tree, public HB_MidiEventChain, public HB_GateEventChain
{
  public:
    static constexpr int kNameSize = 32;
    static constexpr int kMaxKeyLength = 7;
    static constexpr int kMaxModulationOutputs = 46; // bits of the two usage words

    // Large buffers a module shares with the modules it hands the record to (tracked memory).
    struct SharedMemoryRecord
    {
        void* data;             // 16-byte aligned, zeroed when (re)allocated; none until sized
        int32_t size;           // bytes
        HB_AudioObject* owner;  // the module that created it
        int32_t referenceCount; // 1 when created
        int32_t mapped;         // non-zero once data is mapped (atomic: the render reads it)
    };

    HB_AudioObject(HB_AudioMan* owner, const char* name);
    HB_AudioObject(const HB_AudioObject&) = delete;
    HB_AudioObject& operator=(const HB_AudioObject&) = delete;
    ~HB_AudioObject() override;

    // Every module constructor calls this once, before the module is added to the tree.
    void setModuleProperties(uint32_t typeFlags, int32_t numParameters, int32_t numChannels,
                             int32_t numModulationOutputs, int32_t numModulationSections);

    // --- object and tree ---
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    const char* getName() const override;
    // Warns about a duplicate key anywhere in the tree, adds anyway, hands the group down.
    void add(HB_Tree* child) override;

    // --- sizes (bytes); every module class supplies both ---
    virtual int32_t getVoiceDataSize() = 0;
    virtual int32_t getDataSize() = 0;

    // --- latency ---
    virtual int32_t getLatency();
    // Own latency (or the bypass latency while disabled), plus the following siblings' and, for a
    // circuit, its children's.
    virtual int32_t getReportedLatency();

    virtual bool wantsModulatedCopy();
    virtual void init();
    virtual void setPage(int32_t page);
    virtual int32_t getPage();
    virtual void voicesReplicated();
    // False for a module that writes nothing into its voice data before init and builds every
    // slot itself from then on: replication then neither scans nor copies its first slot.
    virtual bool replicatesVoiceData() const { return true; }
    // Zeroed and not yet mapped: prepareToRun maps it, so a module that never runs costs no pages.
    virtual void* allocateSharedMemory(int32_t size);
    // Before the module first runs (a grid placing it, activate): maps the memory its render
    // writes first (mapRunMemory), and from then on what is sized or built later at once. A
    // real-time thread must not take the faults: there the wish is only noted, and the main
    // thread's finishPreparation maps.
    void prepareToRun();
    // Main thread (the idle): maps what a real-time thread asked prepareToRun for.
    void finishPreparation();
    // Any thread: whether what prepareToRun maps is mapped and published; the render of a module
    // that is not runs silent and touches none of that memory.
    bool isPreparedToRun() const noexcept;
    // Whether prepareToRun was asked: memory built afterwards (a voice's rings) is mapped at once.
    bool isRunWanted() const noexcept { return mRunWanted.load(std::memory_order_relaxed); }
    virtual bool findAlias(const char* text);

    // --- parameters (module-local indexes) ---
    virtual const HB_parameter* getParamInfo(int32_t index);
    virtual HB_ValueToString::ValueString getValueString(int32_t index, HB_ParamValue value);
    virtual HB_ValueToString::ValueString getDefaultValueString(int32_t index, HB_ParamValue value);
    // The number of option names and, in names, the first of them; 0 without a list.
    virtual int32_t getOptionNames(int32_t index, const HB_Name32** names);
    virtual void* getParameterPointer(int32_t index);
    virtual float getParameterValue(int32_t index);
    virtual void* getParameterData(int32_t index);
    // Called right after the parameter manager stored a value of a parameter with change hook.
    virtual void parameterChanged(int32_t* index, float* value, float* secondValue);
    virtual void setParameterComplex(int32_t index, const void* data, int32_t size);
    virtual bool setComplexParameterDefault(int32_t index);
    // Through the owner engine: engine-wide index = first parameter index + index.
    virtual void setParameter(int32_t index, bool notifyHost, float value);
    virtual float getParameterFromOwner(int32_t index);
    // The script method of a method path: pathLength components of 32 characters after the
    // module's name; none in the base. The caller owns the result.
    virtual HB_AudioObjectMethod* createScriptMethod(const char* methodPath, int32_t pathLength);
    // Script access to a complex parameter's inner fields (module-local index, the path's
    // components of 32 characters and their count): read a value, write one, call a method with
    // arguments (count of them) and the caller's extra. False in the base: no such path.
    virtual bool readComplexPath(int32_t index, const char (*parts)[32], int32_t partCount, float* out);
    virtual bool writeComplexPath(int32_t index, const char (*parts)[32], int32_t partCount, float value);
    virtual bool callComplexPath(int32_t index, const char (*parts)[32], int32_t partCount, void* extra,
                                 void* arguments, int32_t argumentCount);
    virtual int32_t getFirstParameterIndex();

    // --- running ---
    // The base hands out a function that calls process() of the record's module.
    virtual HB_ProcessFunction getProcessFunction(globalData* g);
    virtual void process(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept;
    virtual bool isModulationSource();
    // The base: no idle run, the module always runs in full.
    virtual HB_UnusedRun getUnusedRun() noexcept;
    virtual HB_RestRun getRestRun() noexcept;
    virtual void activate();
    virtual void getModulationSourceLabel(int32_t output, HB_ModSourceName* label);
    virtual void setGroup(int32_t group, bool toChildren, bool toSiblings);
    virtual int32_t getGroup();
    bool isCircuit() const { return (mClassFlags & kAOFlagCircuit) != 0; }
    // The render's check for a module with a four-voice entry: a virtual call, not a cast.
    virtual HB_SimpleAudioObject* asSimpleAudioObject() noexcept { return nullptr; }
    virtual void changeUseCount(bool raise);
    // A use whose processor adds nothing now (HB_ParameterProcessor::slotAddsNothing) rests: a
    // module whose uses all rest runs as if nothing modulated it. Audio thread.
    void changeRestingUses(bool raise) noexcept { mRestingUses += raise ? 1 : -1; }
    // Modulated now: a use that does not rest, here or in a child (circuits: their own uses only).
    virtual bool isActive();
    // A use of this module's own that does not rest: what isActive asks of a circuit.
    bool hasActiveOwnUses() const noexcept { return mUseCount != mRestingUses; }
    // A use that rests, here or in a child: the module's position keeps its modulation pass, which
    // asks isActive at each call.
    bool hasRestingUses();
    virtual bool clampsModulatedValues();

    // --- modulation attachment (audio thread) ---
    // Returns the previously attached entry of this tick, or none when the tick starts a new list.
    virtual ModulationEntry* setAttachedObject(ModulationEntry* entry, int64_t tick);
    virtual ModulationEntry* getFirstAttachedObject();
    virtual ModulationEntry* getLastAttachedObject();

    virtual void printDiagnostics();
    virtual const char* getCpuHint();
    virtual void setTestValuePointer(float* value);
    virtual void printTestValue(const char* text);
    virtual void randomizeParameters(float amountPercent);
    // The modules switched together with this one; 0 and none in the base.
    virtual int32_t getLinkedModules(HB_AudioObject*** modules);

    // --- events: link every receiving module behind tail, in tree order; returns the new tail ---
    virtual HB_MidiEventChain* collectMidiEventChains(HB_MidiEventChain* tail);
    virtual HB_GateEventChain* collectGateEventChains(HB_GateEventChain* tail);

    // --- names ---
    virtual std::string getKeyStem();
    virtual std::string getKeyWithoutFirstDigit();
    std::string getLongName() const;
    bool hasNumberedKey();
    const char* getStoredKey() const { return mKey; } // the 32-byte key field
    // Appends an alias key (at most 7 characters) behind the key and the aliases already there,
    // at the first double zero among the field's first 23 bytes; dropped when there is none.
    void setAlias(const char* alias);
    // Clears type flags before the module joins a circuit (a product without an Active switch).
    void removeTypeFlags(uint32_t flags) { mClassFlags &= ~flags; }

    // --- memory ---
    // Cursors are byte addresses that the walk advances; runs setup() of every module.
    virtual void assignMemory(uint8_t** voiceCursor, uint8_t** dataCursor, globalData* g);
    virtual void setup(globalData* g);
    virtual void initTree();
    virtual void replicateVoiceData(int32_t count, int32_t strideBytes);
    // Sizes in bytes of a sibling chain and its subtrees; store each module's size fields.
    static int32_t computeDataMemorySize(HB_AudioObject* first);
    static int32_t computeVoiceMemorySize(HB_AudioObject* first);
    // The bytes between two voices' copies of a subtree under a voice multiplier: whole cache lines.
    static int32_t computeVoiceCopySize(HB_AudioObject* first);

    // --- tree-wide parameter walks: own parameters, then the first child's chain, then siblings ---
    virtual int32_t countParameters(bool withFollowing);
    virtual int32_t copyParamInfo(int32_t index, HB_parameter* out);
    // copyParamInfo for one of this module's own parameters.
    int32_t copyOwnParamInfo(int32_t index, HB_parameter* out);
    // Calls visit(module, own index) for each parameter of the walks above in their order, in one
    // pass: an indexed call per parameter walks the tree again each time.
    template <class Visit> void forEachParameter(Visit&& visit);
    virtual const HB_parameter* getParameterInfo(int32_t index);
    virtual void* findParameterPointer(int32_t index);
    virtual void setFirstParameterIndex(int32_t index);
    virtual void* getVoiceData(int32_t voice);
    // The voice memory of slot voice + replica x voices (copies of a split circuit lie within one
    // replica, the replicas a stride apart); none outside 0 .. replicas x voices - 1.
    void* getSlotVoiceData(int32_t slot);
    // Inline: modules and circuits ask for it at every call of the render.
    void* getDataBlock() const noexcept { return mDataBlock; }

    virtual void activateTree();
    virtual void randomizeTree(float amountPercent);
    virtual int32_t getModuleID();
    virtual bool isIDEnabled();
    virtual bool isEnabled(int32_t moduleID);
    virtual void setAlwaysEnabled(bool on);
    virtual bool isModulationOutputUsed(const globalData* g);
    // True when a render of silence changes state that a later render hears: a free-running
    // phase, a random generator, a ring that moves on. The engine keeps such modules running when
    // it sleeps through silence (HB_SilenceGate.h); the rest hold still and may sleep. Audio thread.
    virtual bool movesInSilence(const globalData* g);
    // A module that moves in silence and can take a span of it in one call. canStepSilence: true
    // when stepSilence(record, g, blocks, subBlock) leaves exactly the state that a render of
    // blocks sub-blocks of subBlock samples of silence (+0 in, nothing stirring) leaves, for the
    // record as it stands; stepSilence then moves it on without writing a sample (a silent render
    // writes +0, which the sleeping engine's outputs hold already). The gate steps one sub-block a
    // call, the engine's time line at that sub-block as the render has it. The default keeps the
    // module running. Audio thread, while the engine sleeps (HB_SilenceGate.h).
    virtual bool canStepSilence(const circuitModule&, const globalData&, int32_t) noexcept { return false; }
    virtual void stepSilence(circuitModule&, const globalData&, int32_t, int32_t) noexcept {}
    virtual bool getBypassLatencyFlag();
    virtual int16_t getBypassLatency();
    virtual void receiveCommand(const char* command, const char* argument);
    virtual int32_t getNumChannels();
    virtual void setChannelRange(int32_t first, int32_t second);
    virtual int32_t getFirstChannel();
    virtual int32_t getSecondChannel();
    virtual void setSideChainBuffer(int32_t sideChain);
    // The channel buffers (bit c: channel c; bit 63: channel 63 and above) that the module may
    // read while it runs through record; every channel it writes lies among them. firsts holds each
    // channel that its circuit may make the first of a channel pair the module takes from the record
    // (the input, output and third offsets) or gets as its side chain. A module that does not know
    // reads every channel: a voice then brings them all from the engine's record. Set-up thread.
    static constexpr uint64_t kAllChannels = ~uint64_t{0};
    virtual uint64_t getChannelsRead(const circuitModule& record, uint64_t firsts);
    // As getChannelsRead, when after the module only the channels of wanted are read: a circuit
    // leaves out what only switch fades that write no such channel read. Set-up thread.
    virtual uint64_t getChannelsReadFor(const circuitModule& record, uint64_t firsts, uint64_t wanted);
    // Channels first .. first + width - 1 for each first in firsts.
    static uint64_t spreadChannels(uint64_t firsts, int32_t width) noexcept;
    // The one channel c (channel 63 and above: bit 63).
    static uint64_t channelBit(int32_t c) noexcept { return uint64_t{1} << (c < 0 ? 0 : c > 63 ? 63 : c); }
    virtual int32_t getNumInputs();
    virtual int32_t getNumOutputs();
    virtual bool isOwnedBy(HB_AudioObject* module);

    // --- lookups over a tree from a node: the node, its subtree, then its following siblings ---
    static HB_AudioObject* findByKey(HB_AudioObject* tree, const char* key);
    static HB_AudioObject* findByFullName(HB_AudioObject* tree, const char* name);
    static HB_AudioObject* findByID(HB_AudioObject* tree, int32_t moduleID);

    // A tree node as a module, or none when it is not one. Inline: the render's walks over child
    // modules (isActive) ask it for every child at each call.
    static HB_AudioObject* asModule(HB_Tree* node)
    {
        if (!node || (node->getClassFlags() & kAOFlagAudioObject) == 0) return nullptr;
        return static_cast<HB_AudioObject*>(node);
    }

    // Shares a record handed down by a circuit; a module keeps the first one it gets.
    void releaseSharedMemory(SharedMemoryRecord* record);
    SharedMemoryRecord* getSharedMemoryRecord() const { return mSharedMemory; }

    void setVoiceCount(int32_t count) { mVoiceCount = count; }
    int32_t getVoiceCount() const { return mVoiceCount; }
    int32_t getReplicationCount() const { return mReplicationCount; }
    int32_t getReplicationStride() const { return mReplicationStride; }
    int32_t getVoiceMultiplier() const { return mVoiceMultiplier; }
    int32_t getVoiceDataWords() const { return mVoiceDataSize; }
    int32_t getDataWords() const { return mDataSize; }
    int32_t getNumParameters() const { return mNumParameters; }
    int32_t getNumModulationOutputs() const { return mNumModOutputs; }
    int32_t getFirstModulationOutput() const { return mFirstModOutput; }
    int32_t getNumModulationSections() const { return mNumModSections; }
    int32_t getFirstModulationSection() const { return mFirstModSection; }
    uint64_t getModulationUsageBits() const;
    int32_t getCircuitIndex() const { return mCircuitIndex; }
    // the ID getModuleID gives (no class overrides it), without a call: circuits search their records by it
    int32_t getStoredModuleID() const { return mModuleID; }
    int32_t getUseCount() const { return mUseCount; }
    int32_t getCategoryIndex() const { return mCategoryIndex; }
    void setCategoryIndex(int32_t index) { mCategoryIndex = index; }
    HB_AudioMan* getOwner() const { return mOwner; }
    bool isMeasured() const { return mMeasure != 0; }
    float getLoad() const { return mLoad; } // percent of real time over the last two seconds
    uint64_t getLastMeasuredTick() const { return mLastMeasuredTick; }
    // The CPU reporter switches measuring; a share can be given directly (percent, engine tick).
    void setMeasuring(bool on) { mMeasure = on ? 1 : 0; }
    void setCpuShare(float percent, uint64_t lastTick)
    {
        mLoad = percent;
        mLastMeasuredTick = lastTick;
    }

  protected:
    // Main thread, once per preparation: maps what the render writes first. The base maps the
    // shared pool; a module with more such memory maps it too.
    virtual void mapRunMemory();
    // Main thread, right after isPreparedToRun became true: what is chosen by it (a process function).
    virtual void preparedToRun() {}
    // Maps the shared pool once it is sized; a module outside a grid calls it when it builds.
    void mapSharedMemory() noexcept;

    void setVoiceMultiplier(int32_t multiplier) { mVoiceMultiplier = multiplier; }
    void setLatency(int32_t samples) { mLatency = samples; }
    void setMeasured(bool on) { mMeasure = on ? 1 : 0; }
    void raiseParameterCount(int32_t by) { mNumParameters += by; }
    HB_AudioObject* getParentModule() const { return asModule(getParent()); }
    HB_AudioObject* getFirstChildModule() const { return asModule(getFirstChild()); }
    HB_AudioObject* getNextSiblingModule() const { return asModule(getNextSibling()); }
    globalData* getOwnerGlobalData() const;

  private:
    friend class HB_CircuitObject; // accounts processing time of the modules it runs

    void setNames(const char* name);
    void describe(void* infos);
    void numberModulationOutputs(int32_t* counter);
    void dropSharedMemory();
    // Adds one measured run (count ticks, elapsed nanoseconds); audio thread.
    void accountProcessingTime(int32_t count, uint64_t elapsedNs, const globalData& g) noexcept;

    // build thread: set at construction and engage
    int32_t mLatency = 0;                      // samples
    int64_t mAttachTick = 0xFFFFFFFF;          // totalTicks of the last new attachment
    ModulationEntry* mFirstAttached = nullptr; // audio thread: rebuilt at each collection
    ModulationEntry* mLastAttached = nullptr;
    float* mTestValue = nullptr;
    uint8_t mOwned = 1;
    HB_AudioMan* mOwner; // not owned
    char mFullName[kNameSize];
    char mKey[kNameSize]; // zero-filled after the key
    uint8_t mAliasFlag = 0;
    int32_t mVoiceDataSize = 0; // 32-bit words, all voices
    int32_t mDataSize = 0;      // 32-bit words
    int32_t mVoiceMultiplier = 1;
    int32_t mReplicationStride = 0; // bytes
    int32_t mReplicationCount = 1;
    int32_t mNumParameters = 0;
    int32_t mNumChannels = 0;
    int32_t mFirstChannel = 0;
    int32_t mSecondChannel = 0;
    int32_t mVoiceCount = 1;
    int32_t mNumModOutputs = 0;
    int32_t mFirstModOutput = 0;
    int32_t mNumModSections = 0;
    int32_t mFirstModSection = 0;
    uint32_t mModUsageBits[2] = {0, 0}; // sources 1..23, then 24..46
    int32_t mFirstParameterIndex = 0;
    int32_t mModuleID = 0;
    int32_t mGroup = -1;
    int32_t mCircuitIndex = -1;
    int32_t mUseCount = 0;    // raised by the parameter processors that target this module
    int32_t mRestingUses = 0; // those of mUseCount that add nothing now; audio thread
    int32_t mPage = 0;
    uint8_t* mVoiceData = nullptr; // in the engine's block
    uint8_t* mDataBlock = nullptr; // in the engine's block
    SharedMemoryRecord* mSharedMemory = nullptr;
    std::atomic<bool> mRunWanted{false}; // prepareToRun was asked: a pool sized later is mapped at once
    std::atomic<bool> mRunMemoryMapped{false}; // mapRunMemory ran: published to the render
    // audio thread: processing time of measured modules
    uint64_t mLastMeasuredTick = 0;
    uint64_t mUnitTotal = 0;    // ticks of 16 samples
    uint64_t mTimeTotal = 0;    // nanoseconds
    uint64_t mLargestRatio = 0; // nanoseconds per tick
    float mLoad = 0.f;          // percent
    uint8_t mMeasure = 0;
    int32_t mCategoryIndex = -1;
};

template <class Visit> void HB_AudioObject::forEachParameter(Visit&& visit)
{
    for (HB_AudioObject* module = this; module; module = module->getNextSiblingModule())
    {
        const int32_t count = module->countParameters(false);
        for (int32_t index = 0; index < count; ++index)
            visit(*module, index);
        if (HB_AudioObject* child = module->getFirstChildModule()) child->forEachParameter(visit);
    }
}

#pragma once
/* HB_ParaMan: the engine's parameter store, and itself the core module "VAzad: Core".

   Every parameter of the module tree has one engine-wide index. The manager keeps one
   HB_parameter record per index (built once by setupParameters, never resized), the current
   value, and a pointer to the place where the owning module keeps the value. setParam checks,
   clamps, rounds, smooths, stores and tells the owning module; the core module's process
   function, run first in the main loop once per 16-sample tick span, advances the ramps.

   Files:
     HB_ParaMan.cpp         construction, setParam, reading values, the smoothing step, meters
     HB_ParaManCore.cpp     the core module's own parameters and setupParameters (start-up)
     HB_ParaManComplex.cpp  complex values, binary chunks, option lists, look-ups by name,
                            reactions to core parameter changes
     HB_ParaManMeta.cpp     meta values, core matrix slots, modulation sources and use counts
     HB_ParaManWriter.cpp   the patch text writer (createSetting)
     HB_ParaManState.cpp    the host state block (getStateInfo)
     HB_ParaManReader.cpp   the patch text reader (setStateInfo, stages in HB_ParaManReader.h)

   The working state (HB_ParamState) lives in the voice data the engine lays out for the core
   module: current values, storage pointers, smoothing slots and lists, sized at engage.

   Threads. setParam runs on the host's main thread and on the audio thread at once; the
   process function and updateMeters run on the audio thread. Nothing here locks. Smoothed
   writes never touch the audio thread's pending list: a writer publishes its target in the
   slot (atomic) and hands the slot index over through a bounded lock-free ring that holds each
   slot at most once (a per-slot queued flag); the process function drains the ring and owns the
   pending list and the ramp fields. Every other value is a single 32-bit store. Start-up, the
   tables, option lists, meta texts and look-ups belong to the thread that engages the engine. */

#include "Core/Params/HB_Types.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "Model/HB_AudioObject.h"
#include "Patch/HB_ModSourceName.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

class ParamKeyWords;

struct HB_ModuleInfo;

// Reports meter changes to a wrapper (the VST3 wrapper installs one).
class HB_ParameterChangeListener
{
  public:
    virtual ~HB_ParameterChangeListener() = default;
    virtual void parameterChanged(int32_t index, float value) = 0;
};

// What the manager asks of its engine beyond HB_AudioMan's own operations. The engine installs
// one with HB_ParaMan::setServices before setupParameters; without one the answers are "none".
class HB_ParaManServices
{
  public:
    virtual ~HB_ParaManServices() = default;
    virtual const HB_ProcessDescription* getProcessDescription();
    virtual const char* getHostName();
    virtual const char* getPluginAPI();
    // true and the value when the preference exists with an integer value
    virtual bool getPreference(const char* name, int32_t* value);
    virtual const HB_ModuleInfo* getModuleInfo(int32_t moduleIndex);
    // Input and output level of channel 0..15; negative for a channel that does not exist.
    virtual float getInputLevel(int32_t channel);
    virtual float getOutputLevel(int32_t channel);
    // Set: a channel layout of 0 becomes 2 at start-up (cleared for one host).
    virtual bool hasChannelLayoutQuirk();
    virtual void connectModules();
    virtual void forgetMidiAssignment(int32_t parameter);
    virtual void startMidiLearn(int32_t parameter);
    virtual void addMidiLearnParameter(int32_t parameter);
    virtual void clearMidiAssignments();
    virtual void markRoutingChanged();
};

// One smoothing slot. The writer fields (request, queued) cross threads; the ramp fields are the
// audio thread's once setupParameters has finished.
struct HB_SmoothSlot
{
    int32_t parameter; // engine-wide index
    float step;        // added per process call
    int32_t remaining; // steps left; -1 idle, 0 stopped
    float target;
    float request;  // the latest value a writer asked for
    int32_t queued; // 1 while the slot waits in the hand-over ring
};

// One target of a meta value.
struct HB_MetaTarget
{
    int32_t target; // engine-wide index, -1 none
    float down;     // percent of the target's range per unit of a negative meta value
    float up;
    float applied; // offset given by the last computation
};

// One core modulation-matrix slot.
struct HB_CoreMatrixRecord
{
    int32_t source;
    int32_t target; // engine-wide index, -1 none
    float depth;    // percent
    int32_t viaSource;
    float viaDepth; // percent
};

// The working state, laid out in the core module's voice data; arrays follow the header.
struct HB_ParamState
{
    static constexpr int32_t kHeaderBytes = 512; // the fields below, rounded up
    static constexpr int32_t kMaxMetaWork = 64;

    HB_parameter* table;
    int32_t count; // N
    float* current;
    void** storage;
    int32_t pendingCount; // -1: smoothing off, every write immediate until the next process call
    int32_t* smoothIndex; // per parameter, -1 without slot
    int32_t* pending;     // audio thread: slots that are ramping
    HB_SmoothSlot* slots;
    int32_t* ring;          // K entries, -1 empty: slots handed over by writers
    uint32_t ringTail;      // writers: next ring position (atomic)
    uint32_t ringHead;      // audio thread
    int32_t slotCount;      // K
    int32_t metaCount;      // M
    int32_t targetsPerMeta; // T
    HB_MetaTarget* metaTargets;
    int32_t changeFlag;
    int32_t* marker;
    int32_t* changed;
    int32_t changedCount;
    int32_t metaCapableCount; // F
    int32_t* metaCapable;
    int32_t* automation;
    int32_t* metaValues; // M
    int32_t metaWork[kMaxMetaWork];
    int32_t metaWorkCount;
    uint8_t refreshMeta;
    int32_t* sourceOffsets; // G each, handed to global data
    int32_t* sourceCounts;
    int32_t* selectableList;
};
static_assert(sizeof(HB_ParamState) <= HB_ParamState::kHeaderBytes);

class HB_ParameterInterface : public HB_AudioObject
{
  public:
    using HB_AudioObject::HB_AudioObject;

    virtual void setParamValue(int32_t id, bool immediate, float value, float secondValue) = 0;
    virtual void setParameterValueComplex(int32_t id, const void* data, int32_t length) = 0;
    virtual void setParam(int32_t id, bool immediate, float value, float secondValue) noexcept = 0;
    virtual void markComplexParameterChanged(int32_t id) = 0;
    virtual float getCurrentValue(int32_t index, bool published) = 0;
    virtual void* getParameterStorage(int32_t id) = 0;
    virtual void setupParameters(globalData* g) = 0;
    virtual void resetPatchName() = 0;
    virtual void clearMetaTargets() = 0;
    virtual void refreshMetaTargets() = 0;
    virtual void setParameterStorage(int32_t id, void* pointer) = 0;
    virtual void setMetaTarget(int32_t meta, int32_t target, int32_t id) = 0;
    virtual const HB_MetaTarget* getMetaTarget(int32_t meta, int32_t target) = 0;
    virtual const int32_t* getAutomationList() = 0;
    // Returns the bytes written, never more than capacity.
    virtual int32_t writeBinaryChunks(uint8_t* out, int32_t capacity) = 0;
    virtual void markModulationSourceUsed(int32_t source) = 0;
    virtual void changeModulationSourceUsage(int32_t source, bool raise) = 0;
    virtual void updateModulationUsage(bool reset) = 0;
    virtual int32_t findModuleIndex(const char* name) = 0;
    virtual int32_t findParameterInModule(int32_t moduleIndex, const char* name) = 0;
    virtual int32_t getParsePosition() = 0;
    virtual void setParsePosition(int32_t position) = 0;
    virtual void allocateTextBuffers(const int32_t sizes[7]) = 0;
    virtual void setDirectivesEnabled(bool on) = 0;
    virtual void collectMeters() = 0;
    virtual void updateMeters(int32_t samples) noexcept = 0;
    virtual void setMeterInterval(int32_t samples) = 0;
    virtual void setCpuLoad(float load) noexcept = 0;
};

// Where getCurrentValue finds a parameter's value, for a reader that cannot afford the call: a
// whole number's storage, or a word (a meter's storage or the manager's current word), each
// written atomically by whichever thread sets the value. Empty for a smoothed parameter, which
// only the call reads. The state is laid out once, so a place stays.
struct HB_ParamPlace
{
    const int32_t* whole = nullptr;
    const float* word = nullptr;
    bool isEmpty() const noexcept { return !whole && !word; }
    float read() const noexcept; // 0 when empty
};

class HB_ParaMan : public HB_ParameterInterface
{
  public:
    static constexpr int32_t kNumFixed = 80;
    static constexpr int32_t kMaxMeta = 8;
    static constexpr int32_t kRevision = 22175;
    static constexpr int32_t kInitialStateRevision = 6001;
    static constexpr int32_t kDefaultMeterInterval = 2048; // samples
    static constexpr int32_t kSmoothSteps = 50;
    static constexpr int32_t kComplexUpdateEntries = 32;
    static constexpr int32_t kMaxSelectableSelectors = 8; // globalData::flaggedParams
    static constexpr int32_t kMaxUseCountSource = 64;

    // Fixed core parameters by number (core-local index = fixedToLocal(number)).
    enum Fixed : int32_t
    {
        kModU1 = 0,
        kModU2,
        kSBase,
        kSwing,
        kSLite,
        kSTrig,
        kSelMod,
        kPForm,
        kPComp,
        kPName,
        kPProj,
        kPFold,
        kPFile,
        kGFile,
        kGScale,
        kMetaA,
        kMetaD,
        kMetaH,
        kChLay,
        kSurrO,
        kLevels,
        kMidiLed,
        kMonoIn,
        kRev,
        kLED,
        kPAGE,
        kMidiL,
        kMidiT,
        kMidiC,
        kPagesOn,
        kUIop,
        kInVU,
        kInPeak,
        kOutVU,
        kOutPeak,
        kMidiA,
        kMidiP,
        kUpdCplx,
        kCPU,
        kMetaCat,
        kMetaF,
        kMetaCha,
        k0Instnc,
        kOutDtd,
        kDFold,
        kAPI,
        kArch,
        kCtrlA,
        kCtrlB,
        kMetaB,
        kBranchN,
        kHashSh,
        kGScSet,
        kModGrps,
        kEditorW,
        kEditorH,
        kChOC,
        kLFE,
        kCen,
        kLFEBy,
        kCenBy,
        kStCh1,
        kROSO = kStCh1 + 8,
        kCtrlC,
        kCtrlD,
        kMPE_CC,
        kMPE_Tgt,
        kbCA,
        kbCB,
        kbCC,
        kbCD,
        kWireSeq, // the editor's patch-wire texts: they only travel with the patch
        kWireCol,
        kNumFixedParams
    };
    static_assert(kNumFixedParams == kNumFixed);

    // metaCount M (at most 8), targetsPerMeta T, matrixSlots S.
    HB_ParaMan(HB_AudioMan* owner, int32_t metaCount, int32_t targetsPerMeta, int32_t matrixSlots);
    ~HB_ParaMan() override;

    void setServices(HB_ParaManServices* services); // not owned; none: the defaults
    // --- patch text writer ---
    // The host state block: the optional prefix line, the patch text, then the compressed
    // section of the complex parameters' bytes. Stores the size; the pointer stays valid until
    // the next call. The flag is not used.
    const char* getStateInfo(int32_t* size, int32_t flag, const char* prefix);
    // The patch version (a program change's number): kept here and in globalData::version;
    // unless quiet, a version that differs from the engine's is first announced to every module
    // (message 99), whose answer from this manager is the quiet form.
    void setRevision(int32_t version, bool quiet);
    int32_t getPatchVersion() const { return mPatchVersion; }

    // --- patch text reader (HB_ParaManReader.cpp, HB_ParaManReaderLines.cpp) ---
    // Reads a patch text or state block: text is zero-terminated, length bytes are read as lines
    // (a legacy binary image may follow the terminator within length). mode 0 load, 1 restore
    // with locks, 2 module preset into the selected module. False when the read was refused (too
    // deeply nested) or met a damaged binary section; what it read until then stays applied.
    bool setStateInfo(const char* text, int32_t length, int32_t mode);
    static constexpr int32_t kMaxStateInfoNesting = 8; // deeper nested reads are refused
    // 92: read the zero-terminated text in data as a module preset into module `value`;
    // 99: set the patch version quietly. Others go to the module base.
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    // "lock Parameter" / "unlock Parameter" with an engine-wide index in decimal.
    void receiveCommand(const char* command, const char* argument) override;

  private:
    friend class HB_ParaManReader; // one read's stages work on the manager's fields
    std::vector<char> mStateBlock; // getStateInfo's result
    std::atomic<uint32_t> mWrites{0}; // any thread: values written, see getWriteCount
    int32_t mPatchVersion = 0;     // the manager's copy of globalData::version
    // The developer dump of a state block as a C source file ("!PRINT_BINARY_STATE").
    void printBinaryState(const char* block, int32_t size);

  public:
    // Receives each piece of the patch text in order; the writer keeps none of it.
    using ReportProc = void (*)(HB_ParaMan* manager, const char* piece, void* context);
    // appendReport's context: a bounded text; from the first piece that does not fit whole, all are dropped.
    struct PatchText
    {
        char* text;       // zero-terminated
        int32_t capacity; // bytes, terminator included
        int32_t length;
        bool overflow; // set at the first dropped piece
    };
    void createSetting(ReportProc inParamReportProc, void* context);
    static void countReport(HB_ParaMan* manager, const char* piece, void* context);  // context: int32_t
    static void appendReport(HB_ParaMan* manager, const char* piece, void* context); // context: PatchText
    // Bytes the complex parameters of the texts written since the last reset take in chunks.
    int32_t getBinaryTotal() const { return mBinaryTotal; }
    void setBinaryTotal(int32_t bytes) { mBinaryTotal = bytes; }
    bool isImmediate() const { return mImmediate; } // the direct-set flag; a snapshot restores it

  private:
    void writeMetaBlock(ReportProc report, void* context);
    void rememberFirstAuthor(const char* author);
    bool ownedBySelected(int32_t selected, HB_AudioObject* module, int32_t moduleNumber);
    std::string sectionKey(int32_t selected, HB_AudioObject* module, int32_t moduleNumber);
    std::string infoKey(int32_t moduleNumber);
    void writeParameterLine(ReportProc report, void* context, HB_parameter& p, bool annotated,
                            int32_t& chunk);
    int32_t mBinaryTotal = 0; // increased by each complex parameter written, reset by the caller

  public:
    // The scripts' way to modules and parameters; handed to every script machine the manager runs.
    ParamKeyWords* getKeyWords() const { return mKeyWords.get(); }
    void setMeterListener(HB_ParameterChangeListener* listener) { mMeterListener = listener; }

    // --- HB_AudioObject ---
    int32_t getVoiceDataSize() override;
    int32_t getDataSize() override { return 0; }
    const HB_parameter* getParamInfo(int32_t index) override;
    int32_t getOptionNames(int32_t index, const HB_Name32** names) override;
    void* getParameterPointer(int32_t index) override;
    void* getParameterData(int32_t index) override;
    void parameterChanged(int32_t* index, float* value, float* secondValue) override;
    HB_ProcessFunction getProcessFunction(globalData* g) override;
    void activate() override;
    void setup(globalData*) override {}

    // --- HB_ParameterInterface ---
    void setParamValue(int32_t id, bool immediate, float value, float secondValue) override;
    void setParameterValueComplex(int32_t id, const void* data, int32_t length) override;
    void setParam(int32_t id, bool immediate, float value, float secondValue) noexcept override;
    // Moves on with every write of a value (setParam, setParameterValueComplex), from any thread:
    // the render compares it between blocks to know that nothing was set. A complex value written
    // with the bytes its field holds already (an editor's panes re-sending a cleared command as
    // they are shown or hidden) leaves it as it was.
    uint32_t getWriteCount() const noexcept { return mWrites.load(std::memory_order_relaxed); }
    void markComplexParameterChanged(int32_t id) override;
    float getCurrentValue(int32_t index, bool published) override;
    void* getParameterStorage(int32_t id) override;
    void setupParameters(globalData* g) override;
    void resetPatchName() override;
    void clearMetaTargets() override;
    void refreshMetaTargets() override;
    void setParameterStorage(int32_t id, void* pointer) override;
    void setMetaTarget(int32_t meta, int32_t target, int32_t id) override;
    const HB_MetaTarget* getMetaTarget(int32_t meta, int32_t target) override;
    const int32_t* getAutomationList() override;
    int32_t writeBinaryChunks(uint8_t* out, int32_t capacity) override;
    void markModulationSourceUsed(int32_t source) override;
    void changeModulationSourceUsage(int32_t source, bool raise) override;
    void updateModulationUsage(bool reset) override;
    int32_t findModuleIndex(const char* name) override;
    int32_t findParameterInModule(int32_t moduleIndex, const char* name) override;
    int32_t getParsePosition() override { return mParsePosition; }
    void setParsePosition(int32_t position) override { mParsePosition = position; }
    void allocateTextBuffers(const int32_t sizes[7]) override;
    void setDirectivesEnabled(bool on) override { mDirectivesEnabled = on; }
    void collectMeters() override;
    void updateMeters(int32_t samples) noexcept override;
    void setMeterInterval(int32_t samples) override { mMeterInterval = samples; }
    void setCpuLoad(float load) noexcept override { mCpuLoad = load; }

    // --- complex values and names ---
    bool isInSelectedModule(int32_t selected, const HB_parameter& record, HB_AudioObject* owner);
    void convertMetaText(char* buffer, int32_t size, int32_t codePage);
    const char* getModSourceName(int32_t source);

    // --- tables ---
    int32_t getParameterCount() const { return mCount; } // N, 0 before start-up
    int32_t getAutomatableCount() const { return mAutomatableCount; }
    const HB_parameter* getParameterRecord(int32_t id) const;     // none outside 0..N-1
    HB_parameter* getParameterRecords() { return mTable.data(); } // all N, in one piece
    // The word getCurrentValue reads for an unsmoothed parameter whose value is not its storage
    // (written atomically by whichever thread sets it); null for any other. The state is laid out
    // once, so the word stays.
    const float* getCurrentWord(int32_t id) const;
    HB_ParamPlace getValuePlace(int32_t id) const; // empty outside 0..N-1 and before start-up
    // The table indexes of the records of one module ID, ascending; empty before start-up.
    std::span<const int32_t> getModuleParameterIndexes(int32_t moduleID) const;
    HB_ParamState* getState() const { return mState; }
    const HB_CoreMatrixRecord* getMatrixRecord(int32_t slot) const;
    int32_t getModuleCount() const;
    HB_AudioObject* getModuleAt(int32_t index) const;
    const char* getMetaText(int32_t which) const; // 0..6 in allocateTextBuffers order

    // --- state read and identity ---
    int32_t getStateInfoLevel() const { return mStateInfoLevel; }
    void setStateInfoLevel(int32_t level) { mStateInfoLevel = level; }
    void setImmediate(bool on) { mImmediate = on; }
    void setReading(bool on) { mReading = on; }
    int32_t getLoadedRevision() const { return mLoadedRevision; }
    void setLoadedRevision(int32_t revision) { mLoadedRevision = revision; }
    int32_t getCurrentModule() const { return mCurrentModule; }
    void setCurrentModule(int32_t index) { mCurrentModule = index; }
    // Core-local index of fixed parameter number; engine-wide index after start-up.
    int32_t fixedToLocal(int32_t number) const;
    int32_t fixedIndex(int32_t number) { return getFirstParameterIndex() + fixedToLocal(number); }

    // Level display byte of channel i (high 4 bits input, low 4 bits output).
    static uint8_t levelCode(float level);

  private:
    struct CoreTemplates;
    std::unique_ptr<ParamKeyWords> mKeyWords;
    using Name = std::array<char, 32>;

    static void processSmoothing(int32_t* start, int32_t* count, circuitModule* record,
                                 globalData* g) noexcept;
    void smoothingStep(HB_ParamState& s) noexcept;
    void drainHandOver(HB_ParamState& s) noexcept;
    void startRamp(HB_ParamState& s, int32_t slotIndex, float value) noexcept;
    void stopRamp(HB_ParamState& s, int32_t slotIndex, float value) noexcept;
    void advanceRamps(HB_ParamState& s) noexcept;
    void markChanged(HB_ParamState& s, int32_t id) noexcept;
    bool writeSmoothed(HB_ParamState& s, int32_t slotIndex, float value, bool immediate) noexcept;
    void handOver(HB_ParamState& s, int32_t slotIndex, int32_t mode) noexcept;
    void storeValue(HB_ParamState& s, const HB_parameter& p, float value) noexcept;
    void notifyOwner(HB_ParamState& s, const HB_parameter& p, float value, float secondValue) noexcept;
    float clampForWrite(const HB_parameter& p, float value) noexcept;
    void applyMetaOffsets(HB_ParamState& s) noexcept;
    void addComplexUpdate(int32_t id); // into the complex-update set, once

    // start-up (HB_ParaManCore.cpp)
    int32_t localToFixed(int32_t local) const; // -1 for a meta or matrix parameter
    void countTree();
    int32_t stateBytes() const;
    bool layOutState(globalData* g);
    void buildTable();
    void indexModuleParameters();
    // Logs each parameter whose storage another one (the first with that place) already uses.
    void reportSharedStorage(std::vector<std::pair<void*, int32_t>>& places);
    void computeAutomationOrder();
    void setDefaults();
    // Source-selector stores between these count the modulation usage once, at the outermost end,
    // instead of each visiting every parameter. begin is true for the outermost; its end counts
    // when a store asked for it, or always.
    bool beginUsageDeferral() noexcept;
    void endUsageDeferral(bool outer, bool always);
    void applyChannelLayoutQuirk();
    void markAlwaysEnabledSources();
    void applyControllerPreferences();
    int32_t findCoreParameter(const char* key) const;
    const HB_parameter* fixedRecord(int32_t number);
    void* fixedStorage(int32_t number);
    HB_AudioObject* ownerOf(const HB_parameter& p) const;

    // complex values (HB_ParaManComplex.cpp)
    int32_t coreOptionNames(int32_t number, const HB_Name32** names);
    void fixedParameterChanged(int32_t number, float value);
    void buildOptionLists();
    void* complexSource(int32_t id);

    // meta, matrix and sources (HB_ParaManMeta.cpp)
    const HB_parameter* metaRecord(int32_t local);
    void* metaStorage(int32_t local);
    void metaParameterChanged(int32_t local, float* value);
    void buildSourceTable(globalData* g);
    void completeSelector(HB_parameter& p, globalData* g);
    void addSelectableSelector(const HB_parameter& p, globalData* g);
    int32_t selectorOptionNames(const HB_parameter& p, const HB_Name32** names);
    void writeUsageWords();
    // after a change of what runs or reads which source (the engine's routing count)
    void markRoutingChanged() noexcept
    {
        if (mServices) mServices->markRoutingChanged();
    }

    // build thread
    HB_ParaManServices* mServices = nullptr;
    HB_ParamState* mState = nullptr; // in the engine's module memory
    globalData* mGlobals = nullptr;
    std::vector<HB_parameter> mTable;
    // by module ID: mModuleParameters[mModuleFirst[m] .. mModuleFirst[m + 1]) index mTable
    std::vector<int32_t> mModuleFirst;
    std::vector<int32_t> mModuleParameters;
    int32_t mCount = 0;         // N
    int32_t mSmoothedCount = 0; // K
    int32_t mMetaCapable = 0;   // F
    int32_t mSourceCount = 0;   // G
    bool mCounted = false;
    int32_t mAutomatableCount = 0;
    int32_t mMetaCount;      // M
    int32_t mTargetsPerMeta; // T
    int32_t mMatrixSlots;    // S
    HB_parameter mScratch;   // getParamInfo's answer for generated records
    int32_t mStateInfoLevel = -1;
    bool mImmediate = false;
    bool mReading = false;
    int32_t mLoadedRevision = kInitialStateRevision;
    int32_t mCurrentModule = -1;
    int32_t mParsePosition = 0;
    bool mDirectivesEnabled = false;
    bool mActivatedOnce = false;
    int32_t mFindModuleCache = 0;
    int32_t mFindParamCache = 0;

    // meters: collected at start-up, polled on the audio thread
    std::vector<int32_t> mMeters;
    std::vector<float> mMeterLast;
    int32_t mMeterInterval = kDefaultMeterInterval;
    int32_t mMeterAccumulator = 0;
    HB_ParameterChangeListener* mMeterListener = nullptr;

    // complex-update set: written by any thread, read by the editor
    int32_t mComplexUpdates[kComplexUpdateEntries] = {};
    int32_t mComplexUpdateOut = 0;
    uint8_t mLevels[16] = {};

    // meta texts: MetaA, MetaD, MetaH, MetaCat, MetaF, MetaCha, MetaB
    char* mMetaTexts[7] = {};
    int32_t mMetaTextSizes[7] = {};

    // option lists built at construction
    std::vector<Name> mControllerNames; // "None", then controller k at k
    HB_Name32 mApiName[1] = {};

    // modulation sources
    std::vector<HB_ModSourceName> mSourceNames;
    std::vector<int32_t> mSourceListA;
    std::vector<int32_t> mSourceListB;
    std::vector<Name> mSelectableNames;
    int32_t mFirstOfKind[16] = {};
    int32_t mPreferredSelectable = 0;
    int32_t mFirst800000 = 0;
    int32_t mUseCounts[kMaxUseCountSource] = {};
    float mUsageWords[2] = {1.f, 1.f}; // "ModU1", "ModU2": 1.0 with the usage bits as mantissa
    uint32_t mUsageBits[2] = {0, 0};   // sources 1..23, then 24..46
    // main thread, while setDefaults or a read runs (beginUsageDeferral): the usage is counted once
    // after all values, not again for each source selector
    bool mUsageUpdateDeferred = false;
    bool mUsageUpdatePending = false;

    // meta values and matrix slots
    float mMetaValues[kMaxMeta] = {};
    std::vector<HB_CoreMatrixRecord> mMatrix;

    // own storage of the fixed parameters
    int32_t mSelMod = 0, mPForm = 1, mPComp = 0, mPName = 1, mPProj = 0, mGScale = 0;
    char mPFold[256] = {}, mPFile[64] = {}, mGFile[64] = {}, mDFold[256] = {};
    char mMidiA[256] = {}, mMidiP[128] = {};
    float mLED = 0.f, mCpuLoad = 0.f, mOutDtd = 0.f;
    int32_t mPAGE = 0, mMidiL = 1, mMidiT = 2, mMidiC[2] = {}, mPagesOn = 0, mUIop = 0;
    int32_t m0Instnc = 0, mGScSet = 0;
    int32_t mCtrl[4] = {2, 11, 75, 76}, mMpeCC = 74, mMpeTgt = 1, mBipolar[4] = {};
    // engine-side values bound to core parameters; the engine writes them through their storage
    float mMidiActivity = 0.f, mInVU = 0.f, mInPeak = 0.f, mOutVU = 0.f, mOutPeak = 0.f;
    char mModGroups[512] = {};
    static constexpr int32_t kWireTextSize = 2048;
    char mWireSequence[kWireTextSize] = {}, mWireColorMap[kWireTextSize] = {};
    char mBranchName[256] = "HEAD";
    char mCommitName[256] = {}; // the build's commit, 10 hexadecimal digits
    int32_t mEditorW = 2048, mEditorH = 1024;
    // global settings that global data has no field for
    int32_t mSurrO = 1, mChOC = 2, mLFE = 0, mCen = 0, mLFEBy = 1, mCenBy = 0, mROSO = 0;
    float mChannelStates[8] = {};
    int32_t mProgram = 0;
};

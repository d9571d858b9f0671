#pragma once
/* HB_AudioMan: the one engine object per plug-in instance.

   Every format wrapper creates it (through the product's subclass), tells it the plug-in ID,
   the host's name and the plug-in API, engages it and renders through it. The engine owns the
   module tree: HB_AudioMan::addModule puts every top-level module under the main loop circuit
   "main: Main Output", the root of the tree, and registers it with the engine's object host,
   through which the engine broadcasts its numbered messages (HB_EngineMessages.h). Engage
   numbers the tree, lays globalData and every module's data out in one tracked block, builds
   the module descriptions and starts the 50 ms idle timer.

   Files: HB_AudioManager.cpp construction, definitions, host names, shutdown and teardown;
   HB_AudioManEngage.cpp the engage steps and the processor features; HB_AudioManIdle.cpp the
   idle timer, watchdog, latency, reset, pages and host notification; HB_AudioManParams.cpp the
   parameter interface; HB_AudioManAttributes.cpp the attribute setters and host pages;
   HB_ModuleInfoLookup.cpp the module description lookups.

   Threads: construction, engage, shutdown, destruction and the idle timer run on the host's
   main thread; the parameter calls also arrive from host automation threads and the editor.
   Engage finishes before the first render. The engine takes no lock of its own. */

#include "HB_FFT_Veclib.h"
#include "HB_IParameterProvider.h"
#include "HB_MidiEvent.h"
#include "HB_Object.h"
#include "HB_ProcessDescription.h"
#include "HB_VersionInfo.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class HB_AudioObject;
class HB_CircuitObject;
class HB_MainLoopCircuit;
class HB_ParaMan;
class HB_ParaManServices;
class HB_StopWatch;
class globalData;
struct HB_CircuitModTable;
struct HB_InstanceRec;
struct HB_ModuleInfo;
struct HB_PluginDefinition;
struct HB_parameter;

// Host notification: code 0 page (index: the page), 1 a parameter changed (its index), 2 the patch
// file name changed, 3 the latency changed (the new latency), 8 a controller assignment changed,
// 11 idle tick.
using HB_HostCallback = void (*)(int32_t code, int32_t index, void* data);
using HB_IdleCallback = void (*)(void* data);

class HB_AudioMan : public HB_Object,
                    public HB_MidiEventChain,
                    public HB_GateEventChain,
                    public HB_IParameterProvider,
                    public HB_FFT
{
  public:
    static constexpr int32_t kOwnHostCapacity = 256;
    static constexpr int32_t kNameCapacity = 128; // host name and plug-in API, terminator included
    static constexpr int32_t kNumOverrides = 15;
    static constexpr int32_t kNumNamedObjects = 16;
    static constexpr int32_t kNumChannelMaps = 3;
    static constexpr double kIdleIntervalSeconds = 0.05;
    static constexpr int32_t kTicksPerNotifySecond = 20;
    static constexpr uint64_t kRenderWatchdogNs = 2'000'000'000;

    // notifyFlags: when the idle tick tells the host about a pending latency change
    static constexpr int32_t kNotifyEveryTick = 0x1;
    static constexpr int32_t kNotifyEverySecond = 0x2;
    static constexpr int32_t kNotifyAtOnceOnReset = 0x4; // exactly 4: reset notifies at once
    static constexpr int32_t kNotifyAfterReset = 0x8;
    static constexpr int32_t kNotifyAfterTransport = 0x10;

    // override numbers used here
    static constexpr int32_t kOverrideBaseLatency = 1; // 16 samples of constant latency
    static constexpr int32_t kOverrideSmoothing = 4;   // controller smoothing 0 OFF, 1 LIGHT, 2 SMOOTH

    // Without a host the engine prints the system report and makes its own object host.
    HB_AudioMan(HB_ObjectHost* host, int32_t numChannels, int32_t slotCount);
    HB_AudioMan(const HB_AudioMan&) = delete;
    HB_AudioMan& operator=(const HB_AudioMan&) = delete;
    ~HB_AudioMan() override;

    // --- object ---
    const char* getName() const override;
    // Counts the modules' replies during engage; everything else goes to the base.
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;

    // --- life: constructor, setPluginDefinition, names, engage, shutdown, destructor ---
    virtual void shutdown();
    virtual void setPluginDefinition(int32_t pluginID);
    static const HB_PluginDefinition* findPluginDefinition(int32_t pluginID);
    static const HB_PluginDefinition* findPluginDefinitionByName(const char* productName);
    virtual void setHostName(const char* name);
    virtual const char* getHostName();
    virtual void setPluginAPI(const char* api);
    virtual const char* getPluginAPI();
    virtual int32_t getPluginID();
    virtual void setStandAloneHost(void* host);                    // before engage
    virtual void setCoreParameterDimensions(int32_t a, int32_t b); // before engage
    // The first call creates the main loop circuit; every module joins it and the object host.
    virtual void addModule(HB_AudioObject* module);
    // Builds the module tree and every shared record; once, after setPluginDefinition.
    virtual void engage();
    virtual void createModules();
    virtual void connectModules();
    virtual void modulesReady();
    virtual void applyInitState(const char* text);
    virtual void preferenceChanged(const char* key);
    // Sets and returns globalData::cpuFlags (7 with SSE3, else 3) and the instruction set.
    virtual int32_t getCpuFeatures();
    virtual void requestVoiceReset();
    virtual void* getCustomInterface();
    virtual void printDiagnostics();

    // --- records ---
    virtual globalData* getGlobalData();
    virtual HB_ProcessDescription* getProcessDescription();
    HB_CircuitObject* getMainLoop() const; // the main loop as a circuit
    HB_MainLoopCircuit* getMainLoopCircuit() const { return mMainLoop; }
    HB_VersionInfo& getVersionInfo() { return mVersion; }
    int32_t getState() const { return mState; }
    bool isVoiceResetRequested() const { return mVoiceResetRequested; }
    int32_t getNotifyFlags() const { return mNotifyFlags; }
    bool exposesModSources() const { return mExposeModSources; }
    HB_StopWatch* getStopWatch() const { return mStopWatch; }
    int32_t getSharedBlockSize() const { return mGlobalsSize; } // bytes of the block engage made
    // (parameter index, channel) of the core "StCh" parameters, built by engage
    const std::vector<std::pair<int32_t, int32_t>>& getStateChannelParams() const
    {
        return mStateChannelParams;
    }
    // Debug and preference switches 0..14; 1 adds 16 samples of latency, 4 sets the controller
    // smoothing. Another type is logged and ignored.
    virtual void setOverride(int32_t type, int32_t value);
    virtual int32_t getOverride(int32_t type);
    // The integer value of a preference; false when there is none (no instance record or no
    // preferences object yet).
    virtual bool getPreference(const char* key, int32_t* value);

    // --- idle timer, watchdog, latency, reset, pages, host notification ---
    virtual void setHostCallback(HB_HostCallback callback, void* data);
    virtual void setIdleCallback(HB_IdleCallback callback, void* data);
    // Calls the host callback only while the engine is engaged.
    virtual void callHostCallback(int32_t code, int32_t index);
    virtual void notifyHost();
    // fromTimer false: run by the render, which neither reports latency nor calls the host.
    void idleTick(bool fromTimer);
    virtual void idle(float milliseconds);
    virtual int32_t latencyChanged(int32_t samples);
    virtual int32_t getLatencySamples();
    virtual void reset();
    void setTransportChanged();
    virtual void renderModeChanged(int32_t mode);
    virtual int32_t getRenderMode();
    virtual int32_t getPage();
    virtual void setPage(int32_t page);
    virtual void setExtraLatency(int32_t samples);
    bool isTimerRunning() const { return mTimer != 0; }

    // --- parameters: internal index, or the published index when published is true ---
    const HB_parameter* getParamInfo(int32_t index, bool published) override;
    int32_t getNumParameters() override; // the interface's count: internal numbering
    int32_t getNumParametersOf(bool published) override;
    virtual int32_t getNumParameters(bool published);
    virtual int32_t getNumInternalParameters();
    int32_t getNumModules() override;
    HB_ModuleInfo* getModuleInfo(int32_t index) override;
    HB_ModuleInfo* findModuleInfo(const char* name, int32_t length) override;
    virtual HB_ModuleInfo* findModuleInfoByLongName(const char* name);
    virtual int32_t getNumModulationSources();
    virtual int32_t getPublishedID(int32_t internal);
    virtual int32_t mapPublishedID(int32_t published);
    void setParameterValue(int32_t index, bool published, float value) override;
    virtual void setParameterValueNormalized(int32_t index, bool published, float x);
    float getParameterValue(int32_t index, bool published) override;
    virtual void* getParameterValueComplex(int32_t internal);
    virtual void setParameterValueComplex(int32_t internal, const void* data, int32_t size);
    // The count of 32-byte option names and, in names, the first of them; 0 without a list.
    virtual int32_t getOptionNames(int32_t index, const char (**names)[32], bool published);
    virtual std::string getParameterValueText(int32_t index, bool published);
    HB_ValueToString::ValueString getValueString(int32_t internal, int32_t option) override;
    HB_ValueToString::ValueString getValueStringForValue(int32_t internal, HB_ParamValue value,
                                                         int32_t option) override;
    HB_ValueToString::ValueString getConvertedValueString(int32_t internal, int32_t unit,
                                                          int32_t option) override;
    HB_ValueToString::ValueString getConvertedValueStringForValue(int32_t internal, HB_ParamValue value,
                                                                  int32_t unit, int32_t option) override;
    virtual HB_ValueToString::ValueString getDisplayString(int32_t internal, int32_t option);
    virtual HB_ValueToString::ValueString getDisplayStringForValue(int32_t internal, HB_ParamValue value,
                                                                   int32_t option);
    virtual int32_t getValueForValueString(int32_t index, const char* text, bool published);
    // The value for a typed text and whether the text could be read.
    virtual std::pair<float, bool> getValueForText(int32_t index, const char* text, bool published,
                                                   bool normalized);
    virtual HB_parameter* findParameter(const char* moduleKey, const char* name);
    virtual HB_parameter* findParameterByModuleID(int32_t moduleID, const char* name);
    virtual HB_parameter* findParameterByName(const char* name);
    // The engine-wide index of a module's parameter; -1 when none.
    virtual int32_t findParameterIndex(int32_t moduleID, int32_t parameterIndex);
    virtual int32_t getParameterIndex(const char* moduleKey, const char* name);
    virtual int32_t findModuleIndex(const char* name);
    virtual HB_AudioObject* findModuleByName(const char* name);
    virtual HB_AudioObject* getModule(int32_t index);
    virtual const char* getModuleName(int32_t moduleID);
    virtual int32_t findModulationSource(const char* name);
    virtual const char* getModulationSourceName(int32_t index);
    virtual void setParameterInterface(void* object);
    HB_ParaMan* getParaMan() const { return mParaMan; }
    bool hasBypassParameter() override;
    virtual bool isBypassedByParameter();
    virtual int32_t getBypassParameterIndex();
    virtual void setHostBypass(bool on);
    virtual void enableSoftBypass();
    virtual bool isSoftBypassSupported();
    bool isBypassed() const { return mBypassed; }
    virtual void addPluginInterfaceChannelMap(const char* map, int32_t busType);
    const char* getChannelMap(int32_t busType) const;
    virtual void attachNamedObject(HB_Object* object);
    virtual HB_Object* findNamedObject(const char* name);
    virtual bool isSustainDown(int32_t channel);
    int32_t getSelectedParameter() const { return mSelectedParameter; }
    int32_t getActiveModulesCountdown() const { return mActiveModulesCountdown; }

    // Uniform in [low, high) from the engine's own multiply-with-carry generator.
    virtual float getRandom(float low, float high);

    // --- attributes the product sets while it builds its modules ---
    virtual void makeParameterPresetOnly(const char* moduleKey, const char* name);
    virtual void hideParameter(const char* moduleKey, const char* name);
    virtual void hideParameterFromHostModulation(const char* moduleKey, const char* name);
    virtual void hideParameterFromMIDILearn(const char* moduleKey, const char* name);
    virtual void makeParameterInternal(const char* moduleKey, const char* name, bool keepModulation);
    virtual void makeParameterInternal(const char* moduleKey, const char* name);
    virtual void makeVAzadAutomatable(const char* moduleKey, const char* name, int32_t revision);
    virtual int32_t hideModuleParameters(const char* moduleName);
    virtual void setParameterRevision(const char* moduleKey, const char* name, int32_t revision);
    virtual void setParameterRange(const char* moduleKey, const char* name, float minimum, float maximum,
                                   float defaultValue);
    virtual void setParameterRange(const char* moduleKey, const char* name, float minimum, float maximum);
    virtual void makeAutomatable(const char* moduleKey, const char* name, int32_t revision);
    virtual void makeAutomatable(const char* moduleKey, const char* name);
    virtual void setDefaultModulation(const char* moduleKey, const char* name, const char* sourceName);
    virtual void increaseMaxValue(const char* moduleKey, const char* name, int32_t n);
    virtual void setParameterDefault(HB_AudioObject* module, const char* name, float value);
    virtual void setParameterDefault(const char* moduleKey, const char* name, float value);
    virtual int32_t enableHostModulation(bool perVoice);

    // --- host pages ---
    using ModuleParameterLists = std::map<std::string, std::vector<std::string>>;
    using ShortParameterNames = std::map<std::pair<std::string, std::string>, std::string>;
    virtual ModuleParameterLists getModuleParameterLists();
    virtual ShortParameterNames getShortParameterNames();
    virtual std::string getParamStr8(const char* moduleLongName, const char* parameterName);

    // A circuit's routing parameter changed; nothing to do in the base engine.
    virtual void circuitRoutingChanged(HB_CircuitObject* circuit, int32_t routingIndex, int32_t value);

    // The engine-wide modulation entries that circuits apply around their modules; empty until
    // the parameter manager fills them.
    HB_CircuitModTable* getCircuitModTable() { return mCircuitModTable; }

    int32_t getNumChannels() const { return mNumChannels; }
    int32_t getSlotCount() const { return mSlotCount; }

    // --- event queue and block render: public operations ---

    // --- routed render, IO routing, bypass and multi-channel renderer: public operations ---

  protected:
    static constexpr int32_t kStateConstructed = 0;
    static constexpr int32_t kStateEngaging = 1;
    static constexpr int32_t kStateEngaged = 2;

    // The render's stop-watch "watch: watch", made by engage.
    virtual HB_StopWatch* createStopWatch();

    HB_ProcessDescription mProcessDescription;
    int32_t mState = kStateConstructed;

  private:
    // engage steps (HB_AudioManEngage.cpp)
    void countModulationAndGroups();
    void allocateSharedBlock();
    void numberModules();
    void linkEventChains();
    void describeModules();
    void findOwnedModules();
    void markOptionListParameters();
    void buildStateChannelParams();
    void startIdleTimer();
    void stopIdleTimer();
    // parameter helpers (HB_AudioManParams.cpp)
    int32_t toInternal(int32_t index, bool published);
    HB_parameter* findParameterInModule(int32_t moduleIndex, const char* name);
    HB_AudioObject* getOwningModule(const HB_parameter* parameter);
    float sanitizeValue(const HB_parameter& info, float value);
    int32_t getDisplayUnit(int32_t internal);
    HB_parameter* getParameterRecord(int32_t internal); // the manager's description, or none
    static bool moduleKeyMatches(const HB_ModuleInfo& info, const char* name, size_t length);

    // build thread: set at construction and engage, read-only afterwards
    HB_MainLoopCircuit* mMainLoop = nullptr;              // owns the module tree
    HB_ParaMan* mParaMan = nullptr;                       // a module of the tree
    void* mParameterInterface = nullptr;                  // the same object as mParaMan after engage
    globalData* mGlobals = nullptr;                       // 16-byte aligned inside mGlobalsBlock
    void* mGlobalsBlock = nullptr;                        // tracked: globalData, shared areas, module data
    int32_t mGlobalsSize = 0;                             // bytes
    uint8_t* mModuleData = nullptr;                       // in the block: module data, then voice data
    int32_t mModuleDataSize = 0;                          // bytes of module data
    std::unique_ptr<HB_ParaManServices> mParaManServices; // the manager's view of the engine
    float* mIoScratch = nullptr;                          // the render's carry-over floats, in the block
    HB_ModuleInfo* mModuleInfos = nullptr;                // tracked, mModuleInfoCount records
    HB_AudioObject** mModuleTable = nullptr;              // tracked, one entry per module ID
    int32_t mModuleInfoCount = 0;
    HB_ObjectHost* mOwnHost = nullptr;              // made when none was given
    HB_CircuitModTable* mCircuitModTable = nullptr; // owned
    HB_StopWatch* mStopWatch = nullptr;             // "watch: watch"
    void* mStandAloneHost = nullptr;                // not owned
    int32_t mNumChannels;
    int32_t mSlotCount;
    int32_t mCoreDimensions[2] = {0, 0};
    int32_t mModSignalCount = 0;
    int32_t mModSourceCount = 0;
    int32_t mGroupedCount = 0;
    int32_t mPluginID = -1;
    HB_InstanceRec* mInstanceRec = nullptr; // claimed by setPluginDefinition
    char mHostName[kNameCapacity] = "unknown";
    char mPluginAPI[kNameCapacity] = "unknown";
    bool mExposeModSources = true;
    HB_VersionInfo mVersion;
    std::vector<std::pair<int32_t, int32_t>> mStateChannelParams;
    HB_Object* mNamedObjects[kNumNamedObjects] = {}; // owned
    const char* mChannelMaps[kNumChannelMaps] = {};  // the wrappers keep the texts
    int32_t mOverrides[kNumOverrides] = {};

    // main thread: idle timer and host notification
    uint64_t mTimer = 0; // RunLoopTimers id; 0 without a timer
    bool mClosing = false;
    int32_t mNotifyCountdown = 0;
    bool mResetNotifyPending = false; // written by wrapper threads, consumed by the tick
    bool mTransportChanged = false;   // likewise
    uint64_t mLastTickTime = 0;       // ns
    HB_HostCallback mHostCallback = nullptr;
    void* mHostCallbackData = nullptr;
    HB_IdleCallback mIdleCallback = nullptr;
    void* mIdleCallbackData = nullptr;
    bool mLatencyNotifyPending = false;
    int32_t mBaseLatency = 0;
    int32_t mNotifyFlags = kNotifyEveryTick;
    int32_t mLastReportedLatency = 0;
    int32_t mPage = -1;
    int32_t mRenderMode = -1;
    int32_t mResetCount = 0; // resets since the last render
    float mOutputGain = 0.f; // main loop output level * 0.01

    // render state kept here for reset (the render's own fields)
    bool mVoiceResetRequested = false;
    uint64_t mSamplesRendered = 0;
    int32_t mCarriedOutput = 0;
    int32_t mCarriedInput = 16;
    int32_t mExtraLatency = 0;
    int32_t mActiveModulesCountdown = 0; // samples until the render collects the active modules

    // parameter calls
    int32_t mSelectedParameter = -1;
    bool mSustainDown[16] = {};
    HB_parameter* mBypassParameter = nullptr; // never assigned in this product
    bool mBypassInverted = false;
    bool mHostBypass = false;
    bool mBypassed = false;
    bool mSoftBypassSupported = false;
    // random generator state (two 16-bit multiply-with-carry halves)
    int32_t mRandomZ = 5687865;
    int32_t mRandomW = 65107134;

    // --- event queue and block render: members ---

    // --- routed render, IO routing, bypass and multi-channel renderer: members ---
};

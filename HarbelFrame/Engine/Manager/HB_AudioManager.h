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
   idle timer, watchdog, latency, reset and pages (what the host is told, and when, in the owned
   helper HB_AudioManHostNotify.h); HB_AudioManParams.cpp the
   parameter interface; HB_AudioManAttributes.cpp the attribute setters and host pages;
   HB_ModuleInfoLookup.cpp the module description lookups; HB_AudioManEvents.cpp the event
   queue (HB_EventStore in HB_MidiEvent.h); HB_AudioManRender.cpp the block render;
   HB_AudioManRouting.cpp the routed render and IO routing; HB_AudioManBypass.cpp the bypass
   delays; HB_MultiChannelRenderer.cpp the multi-channel renderer.

   Threads: construction, engage, shutdown, destruction and the idle timer run on the host's
   main thread; the parameter calls also arrive from host automation threads and the editor.
   Engage finishes before the first render. Events reach the audio thread through the event
   store's short spin lock; the render itself takes no lock, allocates nothing, opens no file and
   never prints (HB_RealTimeThread.h): what it logs waits in the log ring, and what it starts that
   needs files or the editor (MIDI-learn files, the latency emergency) is flagged for the idle
   timer (runDeferredWork). The operations below are grouped by the thread that calls them, one
   banner line per group; MIDI learn, whose parts run on three threads, lives in its own helper
   (HB_AudioManMidiLearn.h), and so do the preferences (HB_AudioManPreferences.h) and the MIDI
   program banks (HB_AudioManPrograms.h). */

#include "Core/Objects/HB_Object.h"
#include "Core/Log/HB_VersionInfo.h"
#include "DSP/HB_FFT_Veclib.h"
#include "Engine/Manager/HB_AudioManHostNotify.h"
#include "Engine/Manager/HB_AudioManStateExchange.h"
#include "Engine/Instances/HB_InstanceRecs.h"
#include "Engine/Midi/HB_MidiAssignMap.h"
#include "Engine/Midi/HB_MidiEvent.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "Model/HB_IParameterProvider.h"
#include "Model/HB_ValueMenu.h"
#include "Platform/nks/NksMetadata.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class HB_AudioManMidiLearn;
class HB_AudioManPreferences;
class HB_AudioManPrograms;
class HB_AudioObject;
class HB_IAudioPreferenceValue;
class HB_IAudioPreferences;
class HB_CircuitObject;
class HB_MainLoopCircuit;
class HB_ParaMan;
class HB_ParaManServices;
class HB_PresetAdapter;
class HB_StopWatch;
class globalData;
struct HB_CircuitModTable;
struct HB_InstanceRec;
struct HB_ModuleInfo;
struct HB_PluginDefinition;
struct HB_parameter;

// Host notification (HB_HostCallback, HB_AudioManHostNotify.h): code 0 page (index: the page), 1 a
// parameter changed (its index), 2 the patch file name changed, 3 the latency changed (the new
// latency), 8 a controller assignment changed, 11 idle tick.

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
    static constexpr int32_t kTicksPerNotifySecond = HB_AudioManHostNotify::kTicksPerNotifySecond;
    static constexpr uint64_t kRenderWatchdogNs = 2'000'000'000;
    // The base latency buffer: the engine renders only whole 64-sample grid blocks, so the host's
    // block lengths never change what it renders. Events and input reach the engine
    // kBaseEventDelay samples late, its output waits the rest; the input and output carries
    // always hold kBaseLatencySamples between them.
    static constexpr int32_t kBaseLatencySamples = 64;
    static constexpr int32_t kBaseEventDelay = 16;

    // notifyFlags: when the idle tick tells the host about a pending latency change
    static constexpr uint32_t kClassAudioMan = 0x1; // editor texts to "AudioMan" reach the engine
    static constexpr int32_t kNotifyEveryTick = HB_AudioManHostNotify::kNotifyEveryTick;
    static constexpr int32_t kNotifyEverySecond = HB_AudioManHostNotify::kNotifyEverySecond;
    static constexpr int32_t kNotifyAtOnceOnReset = HB_AudioManHostNotify::kNotifyAtOnceOnReset;
    static constexpr int32_t kNotifyAfterReset = HB_AudioManHostNotify::kNotifyAfterReset;
    static constexpr int32_t kNotifyAfterTransport = HB_AudioManHostNotify::kNotifyAfterTransport;

    // override numbers (0..14), shared with stored preferences: never renumber
    static constexpr int32_t kOverrideEditor = 0;
    static constexpr int32_t kOverrideBaseLatency = 1;   // kBaseLatencySamples of constant latency
    static constexpr int32_t kOverridePrintParams = 2;   // the published list to stdout
    static constexpr int32_t kOverrideSmoothing = 4;     // controller smoothing 0 OFF, 1 LIGHT, 2 SMOOTH
    static constexpr int32_t kOverrideNoEventOffset = 6; // set: no time-stamp offset
    static constexpr int32_t kOverrideEditorWidth = 7;
    static constexpr int32_t kOverrideEditorHeight = 8;
    static constexpr int32_t kOverrideInstructionSet = 9;

    // Without a host the engine prints the system report and makes its own object host.
    HB_AudioMan(HB_ObjectHost* host, int32_t numChannels, int32_t slotCount);
    HB_AudioMan(const HB_AudioMan&) = delete;
    HB_AudioMan& operator=(const HB_AudioMan&) = delete;
    ~HB_AudioMan() override;

    // --- main thread: object ---
    const char* getName() const override;
    // Counts the modules' replies during engage; everything else goes to the base.
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;

    // --- main thread: life (constructor, setPluginDefinition, names, engage, shutdown) ---
    virtual void shutdown();
    // A wrapper's last call before it deletes the engine: the MIDI bank cache while this is the
    // product's only open instance, then shutdown.
    virtual void closeForHost();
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

    // --- any thread after engage: records (read-only once engaged) ---
    virtual globalData* getGlobalData();
    virtual HB_ProcessDescription* getProcessDescription();
    HB_CircuitObject* getMainLoop() const; // the main loop as a circuit
    HB_MainLoopCircuit* getMainLoopCircuit() const { return mMainLoop; }
    HB_VersionInfo& getVersionInfo() { return mVersion; }
    int32_t getState() const { return mState; }
    bool isVoiceResetRequested() const { return mVoiceResetRequested.load(std::memory_order_relaxed); }
    int32_t getNotifyFlags() const { return mHostNotify.getNotifyFlags(); }
    bool exposesModSources() const { return mExposeModSources; }
    HB_StopWatch* getStopWatch() const { return mStopWatch; }
    int32_t getSharedBlockSize() const { return mGlobalsSize; } // bytes of the block engage made
    // (parameter index, channel) of the core "StCh" parameters, built by engage
    const std::vector<std::pair<int32_t, int32_t>>& getStateChannelParams() const
    {
        return mStateChannelParams;
    }
    // Debug and preference switches 0..14; 1 adds the base latency buffer, 4 sets the controller
    // smoothing (from the next render block or reset once engaged: the voice lanes copy the
    // globals while they render). Another type is logged and ignored.
    virtual void setOverride(int32_t type, int32_t value);
    virtual int32_t getOverride(int32_t type);
    // The integer value of a preference; false when there is none (no instance record or no
    // preferences object yet).
    virtual bool getPreference(const char* key, int32_t* value);
    // Moves with every change of a preference's value; 0 when not counted (HB_IAudioPreferences).
    virtual uint32_t getPreferenceChangeCount();

    // --- main thread (the 50 ms idle timer): watchdog, latency, reset, pages, host notification ---
    virtual void setHostCallback(HB_HostCallback callback, void* data);
    virtual void setIdleCallback(HB_IdleCallback callback, void* data);
    // Calls the host callback only while the engine is engaged.
    virtual void callHostCallback(int32_t code, int32_t index);
    virtual void notifyHost();
    // fromTimer false: run by the render, which neither reports latency nor calls the host.
    // One thread at a time: a tick that finds the other thread inside passes (never waits).
    void idleTick(bool fromTimer);
    virtual void idle(float milliseconds);
    virtual int32_t latencyChanged(int32_t samples);
    virtual int32_t getLatencySamples();
    virtual void reset();
    // The wrappers' reset after the host set a sample rate (globalData::setSampleRate): the same
    // nested reset of the running state and the reported latency.
    virtual void resetProcessing();
    void setTransportChanged();
    virtual void renderModeChanged(int32_t mode);
    virtual int32_t getRenderMode();
    virtual int32_t getPage();
    virtual void setPage(int32_t page);
    virtual void setExtraLatency(int32_t samples);
    bool isTimerRunning() const { return mTimer != 0; }
    // The wrappers mark the span from the host's activation to its deactivation, both on this
    // thread, in which a process call may start; outside it no render runs and none can start
    // while this thread works, so it may read what the render owns. Engines without a wrapper
    // render only on the thread that reads.
    void setHostMayProcess(bool may) noexcept { mHostMayProcess.store(may, std::memory_order_release); }
    bool hostMayProcess() const noexcept { return mHostMayProcess.load(std::memory_order_acquire); }

    // --- mixed, in the owned helper HB_AudioManMidiLearn: MIDI learn and controller dispatch ---
    // Every control change: its engine events, learning for the armed parameters, 14-bit pairing
    // right after a learn, then the assignments of the product's MidiAssignMap. channel 0..15,
    // controller and value 0..127 (others are ignored); timeStamp goes to the queued events. Runs
    // on the thread that hands MIDI to the engine (the audio thread): it only try-locks the map and
    // leaves the files a learn changed to the idle timer.
    virtual void processMidiLearn(int32_t channel, int32_t controller, int32_t value, uint32_t timeStamp);
    // Arming, from the editor's thread: one target (a negative index arms none), or up to 8.
    virtual void setMidiLearnTarget(int32_t parameter);
    virtual void clearMidiLearnTarget();
    virtual void addMidiLearnTarget(int32_t parameter);
    virtual void removeMidiAssignsForParameter(int32_t parameter);
    virtual void clearMidiAssigns();
    // A copy of the page of that id; false (logged) when the map has none.
    virtual bool findPage(int32_t page, MidiAssignPage* found);
    // The product's assignment map, shared by its instances and kept for the process; none
    // without attached preferences. Engage makes it; main and editor threads.
    MidiAssignMap* getMidiAssignMap();
    HB_AudioManMidiLearn& getMidiLearn() { return *mMidiLearn; }
    // The registered value menu of that name (entries in menu order, negative values for headings
    // and separators) and its entry count: the owner's menu, else the one without an owner
    // (HB_ValueMenu.h); none when neither is registered.
    using HB_ValueMenuEntry = ::HB_ValueMenuEntry;
    virtual const HB_ValueMenuEntry* lookupValueMenu(const char* name, const char* owner, int32_t* count);

  private:
    friend class HB_AudioManMidiLearn;
    std::unique_ptr<HB_AudioManMidiLearn> mMidiLearn; // made with the engine

  public:
    // --- any thread (host automation, editor, audio thread): parameters by internal or published index ---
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
    // Counts the changes of what runs and of what reads which source: modules switched on or off,
    // run lists edited, whole-number values (source selectors, switches, targets) and complex
    // values stored, modulation targets and usage words changed, active modules collected. Any
    // thread counts after its change; a reader that saw the same count before it last looked
    // finds what it looked at unchanged.
    void countRoutingChange() noexcept { mRoutingChanges.fetch_add(1, std::memory_order_acq_rel); }
    uint64_t getRoutingChanges() const noexcept { return mRoutingChanges.load(std::memory_order_acquire); }
    // Counts what the engine leaves its editor besides values: a message queued for it, a complex
    // value marked for fetching again. Any thread counts after its write; an editor that reads the
    // same count as at its last look, which found nothing waiting, finds nothing new.
    void countEditorNews() noexcept { mEditorNews.fetch_add(1, std::memory_order_acq_rel); }
    uint64_t getEditorNews() const noexcept { return mEditorNews.load(std::memory_order_acquire); }

    // Uniform in [low, high) from the engine's own multiply-with-carry generator.
    virtual float getRandom(float low, float high);

    // --- load thread (host main or worker thread): state exchange and preset adapters ---
    // Host or loader thread; not locked against the render, which stays muted during a load.
    static constexpr int32_t kMaxPresetAdapters = HB_AudioManStateExchange::kMaxPresetAdapters;
    // The state block of the current patch after the optional prefix line; *length gets its bytes.
    // Valid until the next state call. Never throws: a failure logs and gives "" with length 0.
    virtual const char* getStateInfo(int32_t* length, int32_t option, const char* prefix);
    // Two-phase form: prepare keeps a copy and returns its length, fetch hands it out.
    virtual int32_t prepareStateInfo(const char* prefix);
    virtual const char* fetchStateInfo(int32_t* length);
    // Loads a state block or preset text of length bytes (0 reads ""). option 0: full restore,
    // the playing state is reset first; other values keep it and reach the reader. All or
    // nothing: false when the text is damaged (cut, altered, no patch in it) or its read failed,
    // and the engine then keeps, or returns to, the state it had before the call.
    virtual bool setStateInfo(const void* data, int32_t length, int32_t option = 0);
    uint8_t isLoadingState() const { return mStateExchange.loadingOption(); }
    virtual void resetState();
    virtual void importStateInfo(); // obsolete: logs only
    // Takes ownership; false (and the adapter deleted) when all 16 places are taken.
    virtual bool addPresetAdapter(HB_PresetAdapter* adapter);
    // The first adapter whose origin name equals name exactly, or none.
    virtual HB_PresetAdapter* findPresetAdapter(const char* name);

    // --- main thread: preferences (HB_AudioManPreferences.cpp), preset paths and files
    // (HB_AudioManPresets.cpp); MIDI programs and banks, whose program changes and bank select run
    // on the audio thread, live in the owned helper HB_AudioManPrograms ---
    struct HB_InstanceRec* getInstanceRecord() const { return mInstanceRec; }
    int32_t getInstanceCount() const; // 0 without a record
    // The current value of a preference, or none (no record, no preferences or an unknown key).
    // Any thread: never waits or allocates.
    virtual const HB_IAudioPreferenceValue* getPreference(const char* key);
    // The product's audio preferences, shared by its engines; asked once per instance record by
    // its first engine at engage, released with the record. The framework has none.
    virtual HB_RowOwned<HB_IAudioPreferences> obtainPreferences();
    // A message addressed to "Preferences" (the editor's MIDI-assignment commands); on a real-time
    // thread it waits for the idle timer.
    virtual void receivePreferencesCom(const char* subject, const char* data);
    // Applies the stored preferences, builds the first instance's programs and published table,
    // resets the state and loads the user's "default.vqp". Called by engage.
    virtual void loadPreferences();
    // Rewrites "Midi.Bank.Cache.txt" in the MIDI programs folder from the record's bank listing.
    virtual void writeMidiBankCache();
    // Texts of the core parameters "PFold" and "PFile", cut to size - 1 and terminated; the name
    // without its preset extension, "initialize" for an empty or hidden name.
    virtual void getPresetFolder(char* buffer, int32_t size);
    virtual void getPresetName(char* buffer, int32_t size);
    virtual void setPresetName(const char* name);
    virtual std::string getPresetFileName();
    virtual void setPresetFileName(const std::string& name);
    int32_t getEditorWidth() const { return mEditorWidth; }   // override 7
    int32_t getEditorHeight() const { return mEditorHeight; } // override 8
    // Loads a ".vqp", ".fxp", ".nksf", ".nksfx" or ".aupreset" file; false when nothing loaded.
    virtual bool loadPreset(const char* path);
    // Rebuilds the record's program list from the "MIDI Programs" folder; restores the state after.
    virtual void createMidiPrograms();
    // The controller pages written into NKS presets; the base engine offers none.
    virtual void getNKSControllerPages(int32_t pageCount, int32_t parametersPerPage,
                                       std::vector<class HB_ControllerLayoutPage>& pages);
    virtual void createMidiBank(const std::vector<std::string>& paths, int32_t bank,
                                std::vector<struct MidiProgram>& programs);
    // Applies program number of the current bank; true when found. name: none, or 64 bytes.
    virtual bool setMidiProgram(int32_t program, char* name);
    // Appends a module group to "ModGrps"; its index, or -1 when the 511-character list is full.
    virtual int32_t addModuleGroup(const char* name);
    void setBankSelect(int32_t bank); // controller 0
    int32_t getBankSelect() const;

  private:
    // preferences: in the owned helper HB_AudioManPreferences (audio thread, main thread, idle)
    friend class HB_AudioManPreferences;
    struct PreferencesDeleter
    {
        void operator()(HB_AudioManPreferences* helper) const noexcept;
    };
    static HB_AudioManPreferences* makePreferences(HB_AudioMan& engine);
    std::unique_ptr<HB_AudioManPreferences, PreferencesDeleter> mPreferences{makePreferences(*this)};
    void attachPreferences(); // engage: the product's preferences into the record
    void printPublishedParameters();
    void readMidiAssignFile(); // the first instance, at engage
    bool receiveInterCom(class HB_InterComObject* interCom);
    void convertLegacySurround(int32_t revision); // message 90 with the loaded patch's revision
    void writeMidiAssignFile();                   // and tells the editor and host
    void setInstructionSetOverride(int32_t value);
    int32_t findCoreParameter(const char* name);
    std::string getCoreText(const char* name); // "" without the parameter
    // main thread: set at engage, then read by any thread
    class CustomParamTable* mParamTable = nullptr; // the record's, not owned
    int32_t mEditorWidth = 0;
    int32_t mEditorHeight = 0;
    int32_t mModuleGroupCount = 0;
    friend class HB_AudioManPrograms;
    std::unique_ptr<HB_AudioManPrograms> mPrograms; // made with the engine

  public:
    // --- main thread before engage: the host thread pool (the CLAP wrapper sets it when offered) ---
    // requestExec(n) runs exec(0) .. exec(n - 1) on the host's threads and returns when all ran:
    // true, or false when the host refused. exec is installed by the voice circuit at its setup.
    std::function<bool(uint32_t)> requestExec;
    std::function<void(uint32_t)> exec;

    // --- the format wrappers' host operations (HB_AudioManHost.cpp) ---
    // Host bypass: the bypass parameter when the product has one (0 on, 1 off, or inverted),
    // else kept for the render. Any thread.
    virtual void setBypass(bool on);
    // Host modulation of internal parameter index for a channel, key or note id (-1: any) at
    // timeStamp samples into the host block; amount in the parameter's units. Audio thread.
    virtual void setParameterModulation(int32_t index, int32_t reserved, int16_t channel, int16_t key,
                                        int32_t timeStamp, int32_t noteId, float amount);
    // From then on the render pulls the host's events through the queue; none removes it. Audio thread.
    virtual void setExternalEventQueue(class iHB_ExternalEventQueue* queue);
    // The host thread pool: the same slots as requestExec and exec.
    std::function<bool(uint32_t)>& threadPoolRequest = requestExec;
    std::function<void(uint32_t)>& threadPoolTask = exec;
    // The second callback of the idle step, run when it runs as a timer call. Main thread.
    virtual void setTickCallback(HB_IdleCallback callback, void* data);
    // The engine's idle work on the main thread; as a timer call also the tick and host callbacks.
    virtual void idleStep(bool timerCall);
    // Samples by which incoming events are delayed: 0 with override 6, 23 minus the carried output
    // with the base latency buffer, else 7.
    virtual int32_t getEventDelay();
    // The "#pgm=" program name: "PFile", with "initialize" for an empty or hidden name.
    virtual std::string getProgramNameForState();
    // After engage: the start-up patch's program name ("default.vqp", "..." or "initialize.vqp")
    // becomes "initialize", as the wrappers show it. Main thread.
    virtual void nameStartupProgram();
    // Sets "PFile" to length bytes of text (a NUL inside ends it).
    virtual void setProgramName(const char* text, int32_t length);
    // 1 while this engine is the only open instance of its plug-in ID, else 0.
    virtual int32_t getInstanceFlags();
    // Module long name -> its parameters' long names in the module's own order.
    virtual std::map<std::string, std::vector<std::string>> getModuleParameterOrder();
    // Whether an attached metering object reports a gain reduction, and its largest magnitude
    // over the channels (kind 1: dB); 0 without one.
    virtual bool hasGainReduction();
    virtual float getGainReductionInDb(int32_t kind);
    // The attached object's gain reduction of one channel as its meter reads it (kind 0); 0 without
    // one, while it bypasses and for a channel it lacks. Any thread, the audio thread included.
    virtual float getGainReduction(int32_t channel);
    // True once the engine has dropped its bypass parameter and stopped finding one by name.
    virtual bool isBypassNameDetectionOff();

    // --- main thread during engage: attributes the product sets while it builds its modules ---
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

    // --- main thread: host pages ---
    using ModuleParameterLists = std::map<std::string, std::vector<std::string>>;
    using ShortParameterNames = std::map<std::pair<std::string, std::string>, std::string>;
    virtual ModuleParameterLists getModuleParameterLists();
    virtual ShortParameterNames getShortParameterNames();
    virtual std::string getParamStr8(const char* moduleLongName, const char* parameterName);
    // NKS navigation and metadata: groups (a name and the long names of the modules it holds),
    // per module the short names of the parameters a group takes (no entry: all), and a last look
    // at the descriptive information. The base engine offers no groups and no filter and hands the
    // information back unchanged.
    using NKSGroups = std::vector<std::pair<std::string, std::vector<std::string>>>;
    using NKSParameterFilter = std::map<std::string, std::vector<std::string>>;
    virtual NKSGroups getNKSGroups();
    virtual NKSParameterFilter getNKSParameterFilter();
    virtual nks::metadata::ParameterInfoMap adjustNKSParameterInfo(nks::metadata::ParameterInfoMap info);

    // --- host layouts, host modulation and the attached object (HB_AudioManLayout.cpp) ---
    // Controller layouts for hosts' remote controls and controller pages; the base engine offers
    // none: no pages, no assignments (controller number -> published parameter), no extras, and
    // a controller map comes back unchanged.
    using ControllerAssignments = std::map<int32_t, int32_t>;
    using ControllerExtras = std::vector<std::string>;
    virtual void getControllerLayoutPages(int32_t pageCount, int32_t parametersPerPage,
                                          std::vector<class HB_ControllerLayoutPage>& pages);
    virtual ControllerAssignments getControllerAssignments();
    virtual ControllerExtras getControllerExtras();
    virtual ControllerAssignments adjustControllerMap(const ControllerAssignments& map);
    // Host modulation of one parameter for a note (channel, key, note id; -1 any) at timeStamp
    // samples into the host block; value in the parameter's units. Audio thread. The base
    // setHostModulation hands the call to applyHostModulation, which does nothing; the base
    // setParameterValuePerNote (per-note parameter events of the wrappers) does nothing.
    virtual void setHostModulation(int32_t parameterIndex, bool published, int16_t channel, int16_t key,
                                   int32_t timeStamp, float value, int32_t noteId);
    virtual void applyHostModulation(int32_t parameterIndex, bool published, int16_t channel, int16_t key,
                                     int32_t timeStamp, float value, int32_t noteId);
    virtual void setParameterValuePerNote(int32_t parameterIndex, bool published, int16_t channel,
                                          int16_t key, int32_t timeStamp, float value, int32_t noteId);
    // The attached metering object (not owned; null is ignored). Its values read 0 while it is
    // missing or inactive, while the bypass parameter bypasses, and for a channel it lacks.
    virtual void setAttachedObject(class HB_AttachedObject* object);
    virtual bool isAttachedActive();
    virtual float getAttachedValue(int32_t kind, int32_t channel);
    virtual float getAttachedPeak(int32_t kind); // the largest magnitude over its channels

  private:
    HB_AttachedObject* mAttachedObject = nullptr; // set on the main thread before rendering

  public:
    // A circuit's routing parameter changed; nothing to do in the base engine.
    virtual void circuitRoutingChanged(HB_CircuitObject* circuit, int32_t routingIndex, int32_t value);

    // The engine-wide modulation entries that circuits apply around their modules; empty until
    // the parameter manager fills them.
    HB_CircuitModTable* getCircuitModTable() { return mCircuitModTable; }

    int32_t getNumChannels() const { return mNumChannels; }
    int32_t getSlotCount() const { return mSlotCount; }

    // --- any thread: event producers; audio thread: delivery and the block render ---
    // Events (HB_AudioManEvents.cpp). Producers on any thread queue into a double-buffered store
    // of 3072 events per render call; the render takes, sorts and delivers them sub-block by
    // sub-block (HB_EventStore). Time stamps are sample offsets from the start of the next
    // render call's processing; events queued outside the render are moved by
    // getEventTimeOffset so that they line up with the delayed audio.
    static constexpr uint64_t kAcceptedEventTypes = 0x1F7FFC057B; // bit t: the queue takes type t
    static constexpr uint32_t kMaxDeliveryTime = 1000000;         // samples
    static constexpr int32_t kPresetFadeIn = 4;                   // the fade stage of normal play

    // The engine's own chain element: events passed to it re-enter the queue.
    bool handleEvent(HB_MidiEvent* event, uint32_t* timeStamp) override;
    void handleEventFields(int32_t type, int32_t id, uint32_t timeStamp, float field1, float field2) override;
    virtual void setEventHook(HB_RenderEventSource* hook); // none removes it
    // False for types above 36, refused types, fields that are not finite numbers and a missing
    // event; a type-9 event sets its parameter at once. relativeTime: the time within the current
    // sub-block, consulted only while an event hook is set.
    virtual bool queueMidiEvent(HB_MidiEvent* event, uint32_t* relativeTime);
    // One channel message from raw bytes (no running status): the bytes used, 3, 2 or 0.
    virtual int32_t queueMidiBytes(const uint8_t* bytes, uint32_t timeStamp);
    virtual bool queueMidiEventFields(int32_t type, int32_t id, uint32_t timeStamp, float field1,
                                      float field2);
    // Hands one event to the chain now, counting notes when a note counter is registered; a time
    // stamp outside the current sub-block is logged and becomes 0. Render thread, or a voice
    // circuit restarting a voice.
    virtual bool deliverMidiEvent(HB_MidiEvent* event, uint32_t timeStamp);
    // Samples of the current sub-block; 0 between render calls.
    virtual int32_t getNumSamplesInNextRenderBlock();
    virtual int32_t getEventTimeOffset();
    virtual void setNoteCounter(class HB_MultiChannelMIDI_NoteCount* counter);
    virtual HB_MultiChannelMIDI_NoteCount* getNoteCounter();
    // 1 when an event was accepted; decays by 0.97 per render call.
    float getMidiActivity() const { return mMidiActivity.load(std::memory_order_relaxed); }
    // Events waiting for the next render call.
    int32_t getQueuedEventCount() const { return mEventStore.queuedCount(); }
    // Used by the render paths and the multi-channel renderer; render thread only.
    void takeEvents();           // swap, then stable sort by time stamp
    void filterDuplicateNotes(); // on the taken events
    // Delivers the taken events of [start, end) relative to start, then asks the event hook.
    void deliverEventsInWindow(uint32_t start, uint32_t end);
    // Re-queues the taken events at or beyond processedLength, moved back by it; ends the block.
    void carryOverEvents(uint32_t processedLength);

    // Block render (HB_AudioManRender.cpp). The wrapper fills globalData (sample rate, numSamples,
    // channel pointers, transport) and calls render once per host block on the audio thread.
    // Sub-blocks are at most 64 samples and always whole 16-sample ticks; with the base latency
    // buffer on, only whole grid blocks: any host block length renders the same samples.
    virtual void render();
    virtual void renderMultiChannel();
    virtual bool isFadeResetting();
    virtual void requestGroupUpdate();
    virtual void updateGroups();
    // Meters one side: direction 0 globalData's inputs, 1 its outputs; channels 0..16.
    virtual void updateLevelMeters(int32_t direction, int32_t channels, int32_t samples);
    const class HB_LevelMeter& getLevelMeter() const { return *mLevelMeter; }
    // Preference and editor messages the render sends: setPreference changes nothing without a
    // preferences object; messageToInterCom posts to the "iCom" queue made at engage.
    virtual void setPreference(const char* key, const char* value);
    virtual void messageToInterCom(const char* to, const char* subject, const char* value);
    // Sets flush-to-zero and denormals-are-zero (MXCSR | 0x8040) on the calling thread; returns
    // the previous control word for restoreDenormalFlush.
    static uint32_t enableDenormalFlush() noexcept;
    static void restoreDenormalFlush(uint32_t controlWord) noexcept;
    // Around a state or program load: muted before it, then three render calls of tail only
    // (the second resets the engine), then a fade-in of at most 0.0005 per sample.
    void muteForPresetLoad();
    void presetLoadFinished();

    bool isRendering() const { return mRendering.load(std::memory_order_relaxed); }
    float getPresetFadeGain() const { return mPresetFadeGain; }
    int32_t getPresetFadeStage() const { return mPresetFadeStage; }
    int32_t getCarriedOutput() const { return mCarriedOutput; }
    int32_t getCarriedInput() const { return mCarriedInput; }
    int32_t getExtraLatency() const { return mExtraLatency; }
    float getOutputGain() const { return mOutputGain; }
    uint64_t getSamplesRendered() const { return mSamplesRendered; }
    const uint8_t* getChannelTable() const { return mChannelTable; }

    // --- audio thread: routed render, IO routing, bypass and the multi-channel renderer ---
    // Routed render (HB_AudioManRouting.cpp): every routed channel through the main loop, with
    // the host's speaker layout. direct 1: no latency, numSamples a multiple of 16; direct 0:
    // whole grid blocks with the carries of the stereo render. Called by render only.
    virtual void renderRouted(int32_t direct);
    // Rebuilds the maps below from globalData's 16 input and 16 output pointers and the wrapper's
    // speaker layout; writes the changed channel states to the "StCh" parameters.
    virtual void updateIORouting(float* const* inputs, float* const* outputs);
    // The parameter index (dB) that sets the gain of passed-through channels; null: unity.
    void setPassThroughGainParameter(const int32_t* index) { mPassThroughGainParameter = index; }
    const int32_t* getInputMap() const { return mInputMap; }
    const int32_t* getOutputMap() const { return mOutputMap; }
    const int32_t* getPassThrough() const { return mPassThrough; }
    const float* getChannelPositions() const { return mChannelPositions; }
    const uint8_t* getRoutingChannelTable() const { return mRoutingChannelTable; }

    // Bypass delay lines (HB_AudioManBypass.cpp) for wrappers that process the bypass themselves:
    // createBypassDelays once at initialisation (main thread); feedBypassDelays with every input
    // block before the render; processBypassed in place of the render, delaying each input by
    // the reported latency.
    virtual void createBypassDelays();
    virtual void feedBypassDelays();
    virtual void processBypassed();

    // The embedded multi-channel renderer (HB_MultiChannelRenderer.h).
    class HB_MultiChannelRenderer& getMultiChannelRenderer() { return *mMultiChannelRenderer; }
    // The reset's part: layout 4 for a single output, else 0; latency buffers cleared.
    void resetMultiChannelRenderer();

  protected:
    static constexpr int32_t kStateConstructed = 0;
    static constexpr int32_t kStateEngaging = 1;
    static constexpr int32_t kStateEngaged = 2;

    // The render's stop-watch "watch: watch", made by engage.
    virtual HB_StopWatch* createStopWatch();

    HB_ProcessDescription mProcessDescription;
    int32_t mState = kStateConstructed;

    // setStateInfo with the state to return to at hand: returnTo is read (keeping the playing
    // state) when this text's read fails; an empty returnTo has the current state written for it.
    bool loadState(const void* data, int32_t length, int32_t option, const std::vector<char>& returnTo);
    // The base reset's round trip: the engine's own state written once and read back keeping the
    // playing state. Returns that text, which brings back the state the engine then holds
    // (empty when the write failed).
    std::vector<char> reapplyOwnState();

  private:
    bool readStateText(const char* text, int32_t length, int32_t option); // one read, no checks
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
    // idle timer: the work the audio thread flagged (log ring, MIDI-learn files, latency emergency)
    void runDeferredWork();
    void handleLatencyEmergency();
    // parameter helpers (HB_AudioManParams.cpp)
    int32_t toInternal(int32_t index, bool published);
    HB_parameter* findParameterInModule(int32_t moduleIndex, const char* name);
    HB_AudioObject* getOwningModule(const HB_parameter* parameter);
    float sanitizeValue(const HB_parameter& info, float value);
    int32_t getDisplayUnit(int32_t internal);
    HB_parameter* getParameterRecord(int32_t internal); // the manager's description, or none
    static bool moduleKeyMatches(const HB_ModuleInfo& info, const char* name, size_t length);
    // HB_ModuleInfoLookup.cpp: every key and alias, sorted, for the records describeModules wrote
    void indexModuleKeys();
    int32_t lookUpModuleKey(const char* name, size_t length) const;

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
    // (name, first record holding it as key or alias); stands for mModuleKeyIndexCount records
    std::vector<std::pair<std::string, int32_t>> mModuleKeyIndex;
    int32_t mModuleKeyIndexCount = -1;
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

    // main thread: idle timer; host notification and the latency told in the owned helper
    uint64_t mTimer = 0; // RunLoopTimers id; 0 without a timer
    bool mClosing = false;
    std::atomic<bool> mIdleRunning{false}; // a thread runs the idle tick; the other passes
    std::atomic<bool> mHostMayProcess{false};
    uint64_t mLastTickTime = 0;            // ns
    HB_AudioManHostNotify mHostNotify;
    std::atomic<bool> mLatencyEmergency{false}; // the render met a block it needs the buffer for
    int32_t mPage = -1;
    int32_t mRenderMode = -1;
    int32_t mResetCount = 0; // resets since the last render
    float mOutputGain = 0.f; // main loop output level * 0.01

    // render state kept here for reset (the render's own fields)
    std::atomic<bool> mVoiceResetRequested{false}; // any thread asks, the render's next block resets
    std::atomic<bool> mSmoothingChanged{false};    // the next block copies the override to the globals
    uint64_t mSamplesRendered = 0;
    int32_t mCarriedOutput = kBaseLatencySamples - kBaseEventDelay;
    int32_t mCarriedInput = kBaseEventDelay;
    int32_t mExtraLatency = 0;
    int32_t mActiveModulesCountdown = 0; // samples until the render collects the active modules
    std::atomic<uint64_t> mRoutingChanges{1};
    std::atomic<uint64_t> mEditorNews{0};

    // parameter calls
    int32_t mSelectedParameter = -1;
    bool mSustainDown[16] = {};
    HB_parameter* mBypassParameter = nullptr; // never assigned in this product
    bool mBypassInverted = false;
    bool mHostBypass = false;
    bool mBypassed = false;
    bool mSoftBypassSupported = false;

    // host state exchange: the thread that saves or loads (HB_AudioManState.cpp)
    HB_AudioManStateExchange mStateExchange;
    // random generator state (two 16-bit multiply-with-carry halves)
    int32_t mRandomZ = 5687865;
    int32_t mRandomW = 65107134;

    // --- event queue and block render: members ---
    // Shared by the render paths (HB_AudioManEvents.cpp, HB_AudioManRender.cpp).
    void countNote(const HB_MidiEvent& event);
    // The main loop's record for one render call: channels and table as given.
    void initProcessContext(struct circuitModule& context, uint8_t channels, const uint8_t* table);
    // The closing steps of a render path: MIDI activity, carry-over of events, output meters,
    // watched parameters, stop-watch and CPU load.
    void finishRenderBlock(uint32_t processedLength, int32_t meterChannels, int32_t numSamples);
    // render and renderMultiChannel without their catch: whatever a module throws reaches the
    // entry, which logs it and outputs silence for the block
    void renderHostBlock(int32_t numSamples);
    void renderMultiChannelBlock(int32_t numSamples);
    void silenceOutputs(int32_t numSamples) noexcept;
    void takeSmoothingOverride() noexcept; // render thread, or no render running
    void renderStereo(int32_t numSamples);
    void renderBypassed(int32_t numSamples);
    void applyPresetFade(int32_t numSamples);
    void clearFadeState();
    float* carryRow(int32_t section, int32_t channel); // none when the shared block lacks it
    // Opens the engine's block of length samples (none under one tick); every 1/16 s of them the
    // main loop collects its active modules.
    void beginRenderBlock(circuitModule& context, int32_t length);
    // Floats of mIoScratch: three carry sections (output, input, side chain) of one grid block
    // per channel, for at least a stereo pair.
    int64_t ioScratchFloats() const noexcept;
    // Engine samples the buffered paths render in this call: the whole grid blocks that the
    // carried and new input cover, none while the host block is shorter than the carried output.
    int32_t bufferedRenderLength(int32_t hostSamples) const noexcept;
    static std::unique_ptr<HB_LevelMeter, void (*)(HB_LevelMeter*)> makeLevelMeter();

    // any thread: the event store and its producers' marks
    HB_EventStore mEventStore;
    std::atomic<float> mMidiActivity{0.f};
    // render thread (set by the wrapper or the voice circuit before rendering)
    HB_RenderEventSource* mEventHook = nullptr;            // not owned
    HB_MultiChannelMIDI_NoteCount* mNoteCounter = nullptr; // not owned

    // render thread: the block render's state; the load thread sets the fade around a load
    std::atomic<bool> mRendering{false};
    bool mFadeResetPending = true; // the first render plays at full level
    bool mFadeResetting = false;
    bool mGroupUpdateRequested = false;
    bool mFadeTailCaptured = false;
    int32_t mFadeInHeld = 0; // host samples the fade-in waits: rendered before it began, muted
    std::atomic<float> mPresetFadeGain{1.f}; // 0..1
    std::atomic<int32_t> mPresetFadeStage{kPresetFadeIn};
    float mFadeTail[16] = {};   // per output channel: decaying tail added during a fade
    float mLastOutput[16] = {}; // per output channel: last sample of the previous call
    uint8_t mChannelTable[16] = {0, 1, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
    std::unique_ptr<HB_LevelMeter, void (*)(HB_LevelMeter*)> mLevelMeter{makeLevelMeter()};

    // --- routed render, IO routing, bypass and multi-channel renderer: members ---
    // One input channel as the engine sees it: the carried samples, then the host's block.
    struct RoutedStream
    {
        const float* carry; // carried samples, or none
        int32_t carried;
        const float* host; // the host's samples, or none
        int32_t hostLength;

        float at(int32_t p) const noexcept
        {
            if (p < carried) return carry ? carry[p] : 0.f;
            p -= carried;
            return host && p >= 0 && p < hostLength ? host[p] : 0.f;
        }
        void read(float* to, int32_t from, int32_t count) const noexcept
        {
            for (int32_t i = 0; i < count; ++i)
                to[i] = at(from + i);
        }
        // Keeps the samples from consumed on (at most one grid block) in row; returns their count.
        int32_t keepTail(float* row, int32_t consumed) const noexcept
        {
            int32_t tail = carried + hostLength - consumed;
            tail = tail < 0 ? 0 : tail > kBaseLatencySamples ? kBaseLatencySamples : tail;
            if (!row) return tail;
            float kept[kBaseLatencySamples];
            read(kept, consumed, tail);
            for (int32_t i = 0; i < tail; ++i)
                row[i] = kept[i];
            return tail;
        }
    };
    // Where a call's input stands: the samples in the carry rows, then the host's block from
    // hostIn on. A buffered render moves the next grid block's input into the carries before it
    // writes any output, so a host that processes in place keeps its input.
    struct InputCursor
    {
        int32_t carried = 0;
        int32_t hostIn = 0;
        int32_t hostLength = 0;

        RoutedStream stream(const float* row, const float* host) const noexcept
        {
            return RoutedStream{row, carried, host ? host + hostIn : nullptr, hostLength - hostIn};
        }
        // Past consumed samples: up to one grid block of what follows is now carried.
        void advance(int32_t consumed) noexcept
        {
            const int32_t left = std::max(carried + hostLength - hostIn - consumed, 0);
            carried = std::min(left, kBaseLatencySamples);
            hostIn = hostLength - (left - carried);
        }
    };
    // The routed render's view of one call (HB_AudioManRouting.cpp).
    struct RoutedBlock
    {
        bool direct = false;
        int32_t samples = 0;  // host block length
        int32_t channels = 0; // channelsPerBusMax, at most 16
        int32_t slots = 0;    // IO slots in globalData::busScratch
        int32_t carried = 0;  // output samples carried into this call
        InputCursor input;    // direct: the host's block alone
        float gain = 0.f;     // output gain at the start of the call
        float gainStep = 0.f; // per processed sample
    };
    RoutedStream routedStream(const RoutedBlock& b, int32_t section, int32_t channel, const float* host);
    int32_t fillRoutedInputs(const RoutedBlock& b, int32_t samples);
    void writeRoutedOutputs(const RoutedBlock& b, int32_t start, int32_t samples);
    void releaseCarriedOutput(const RoutedBlock& b);
    void passThroughInputs(const RoutedBlock& b);
    void keepRoutedInputCarries(RoutedBlock& b, int32_t consumed);
    // IO routing steps (HB_AudioManRouting.cpp)
    void routeByLayout(int32_t layout, int32_t numInputs, float* const* inputs, float* const* outputs,
                       bool passC, bool passL);
    void routeSurroundPassing(int32_t numInputs, float* const* inputs, bool passC, bool passL);
    void routeStereoPair(int32_t first, float* const* inputs, float* const* outputs);
    void routeMono(float* const* inputs, float* const* outputs);
    void buildRoutingChannelTable(int32_t layout, float* const* outputs);
    int32_t surroundChannelState(int32_t layout, int32_t channel, int32_t previous) const;
    int32_t channelStateFor(int32_t layout, int32_t channel, int32_t numInputs, int32_t previous) const;
    void updateChannelStates(int32_t layout, int32_t numInputs);

    // audio thread: the IO routing, rebuilt by every routed render call (HB_AudioManRouting.cpp)
    int32_t mInputMap[16] = {};                         // host input feeding engine slot k, -1 none
    int32_t mOutputMap[16] = {};                        // engine slot written to host output k, -1 none
    int32_t mPassThrough[16] = {};                      // 1: host output k receives host input k directly
    float mChannelPositions[16] = {};                   // stereo position per output channel
    uint8_t mRoutingChannelTable[16] = {};              // speaker kind of the output a slot feeds; 8 none
    float mPassThroughGain = -1.f;                      // linear, of the last call; < 0 before the first
    const int32_t* mPassThroughGainParameter = nullptr; // parameter index, dB; not owned

    // the bypass delay lines: made on the main thread, used on the audio thread
    struct BypassDelays
    {
        BypassDelays() = default;
        BypassDelays(const BypassDelays&) = delete;
        BypassDelays& operator=(const BypassDelays&) = delete;
        ~BypassDelays();                      // releases the lines (HB_AudioManBypass.cpp)
        class HB_SampleDelay* lines[16] = {}; // by channel; null until createBypassDelays
    };
    BypassDelays mBypassDelays;

    // the multi-channel renderer, made with the engine (HB_MultiChannelRenderer.cpp)
    friend class HB_MultiChannelRenderer; // delivers the events of each chunk
    struct MultiChannelRendererDeleter
    {
        void operator()(HB_MultiChannelRenderer* renderer) const noexcept;
    };
    static HB_MultiChannelRenderer* makeMultiChannelRenderer();
    std::unique_ptr<HB_MultiChannelRenderer, MultiChannelRendererDeleter> mMultiChannelRenderer{
        makeMultiChannelRenderer()};

    // --- main thread at engage: InterCom queue "iCom" and CPU reporter, children of "VAzad" ---
  public:
    class HB_InterComObject* getInterCom() const { return mInterCom; }
    class HB_CPU_ReporterImpl* getCpuReporter() const { return mCpuReporter; }

  private:
    HB_InterComObject* mInterCom = nullptr;      // owned by the module tree
    HB_CPU_ReporterImpl* mCpuReporter = nullptr; // owned by the module tree; none when it could not be made
};

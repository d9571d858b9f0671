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
   HB_AudioManEngage.cpp the engage steps; HB_AudioManIdle.cpp the idle timer, watchdog,
   latency, reset and pages (what the host is told, and when: HB_AudioManHostNotify.h);
   HB_AudioManParams.cpp the parameter interface; HB_AudioManAttributes.cpp the attribute
   setters and host pages (HB_HostPages.h); Model/HB_ModuleInfoLookup.cpp the module lookups;
   HB_AudioManEvents.cpp the event queue (HB_EventStore in HB_MidiEvent.h); in Render/ the
   block render, the routed render with the IO routing (HB_AudioManRouting.h), the bypass delays
   and the multi-channel renderer.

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

#include "Core/Log/HB_VersionInfo.h"
#include "Core/Objects/HB_Object.h"
#include "DSP/HB_FFT_Veclib.h"
#include "Engine/Instances/HB_InstanceRecs.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "Engine/Manager/HB_AudioManConstants.h"
#include "Engine/Manager/HB_AudioManHostNotify.h"
#include "Engine/Manager/HB_AudioManRecords.h"
#include "Engine/Manager/HB_AudioManStateExchange.h"
#include "Engine/Manager/HB_HostPages.h"
#include "Engine/Midi/HB_MidiAssignMap.h"
#include "Engine/Midi/HB_MidiEvent.h"
#include "Engine/Render/HB_AudioManRenderState.h"
#include "Engine/Render/HB_AudioManRouting.h"
#include "Engine/Render/HB_BypassDelays.h"
#include "Engine/Render/HB_RoutedStream.h"
#include "Model/HB_IParameterProvider.h"
#include "Model/HB_ValueMenu.h"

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
class HB_PresetAdapter;
class HB_StopWatch;
class globalData;
struct HB_CircuitModTable;
struct HB_InstanceRec;
struct HB_ModuleInfo;
struct HB_PluginDefinition;
struct HB_parameter;

class HB_AudioMan : public HB_Object,
                    public HB_MidiEventChain,
                    public HB_GateEventChain,
                    public HB_IParameterProvider,
                    public HB_FFT,
                    public HB_AudioManConstants,
                    public HB_HostPages
{
  public:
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
    HB_MainLoopCircuit* getMainLoopCircuit() const { return mRecords.mainLoop; }
    HB_VersionInfo& getVersionInfo() { return mRecords.version; }
    int32_t getState() const { return mState; }
    bool isVoiceResetRequested() const { return mRender.voiceResetRequested.load(std::memory_order_relaxed); }
    int32_t getNotifyFlags() const { return mHostNotify.getNotifyFlags(); }
    bool exposesModSources() const { return mRecords.exposeModSources; }
    HB_StopWatch* getStopWatch() const { return mRecords.stopWatch; }
    int32_t getSharedBlockSize() const { return mRecords.globalsSize; } // bytes of the block engage made
    // (parameter index, channel) of the core "StCh" parameters, built by engage
    const std::vector<std::pair<int32_t, int32_t>>& getStateChannelParams() const
    {
        return mRecords.stateChannelParams;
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
    // Arming targets, the assignments and their pages: getMidiLearn(). The product's assignment
    // map, shared by its instances and kept for the process; none without attached preferences.
    // Engage makes it; main and editor threads.
    MidiAssignMap* getMidiAssignMap();
    HB_AudioManMidiLearn& getMidiLearn() { return *mMidiLearn; }
    // The registered value menu of that name (entries in menu order, negative values for headings
    // and separators) and its entry count: the owner's menu, else the one without an owner
    // (HB_ValueMenu.h); none when neither is registered.
    using HB_ValueMenuEntry = ::HB_ValueMenuEntry;
    virtual const HB_ValueMenuEntry* lookupValueMenu(const char* name, const char* owner, int32_t* count);

  private:
    // first, for every member after them: what engage set up, what the render keeps (their headers)
    HB_AudioManRecords mRecords;
    HB_AudioManRenderState mRender;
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
    HB_ParaMan* getParaMan() const { return mRecords.paraMan; }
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
    int32_t getActiveModulesCountdown() const { return mRender.activeModulesCountdown; }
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
    // Host or loader thread; while a load writes, the render stands aside (HB_LoadGate.h).
    static constexpr int32_t kMaxPresetAdapters = HB_AudioManStateExchange::kMaxPresetAdapters;
    // The state block of the current patch after the optional prefix line; *length gets its bytes.
    // Valid until the next state call. Never throws: a failure logs and gives "" with length 0.
    virtual const char* getStateInfo(int32_t* length, int32_t option, const char* prefix);
    virtual int32_t prepareStateInfo(const char* prefix); // two-phase: keeps a copy, gives its length
    virtual const char* fetchStateInfo(int32_t* length);  // and hands that copy out
    // Loads a state block or preset text of length bytes (0 reads ""). option 0: full restore,
    // the playing state is reset first; other values keep it and reach the reader. All or
    // nothing: false when the text is damaged (cut, altered, no patch in it) or its read failed,
    // and the engine then keeps, or returns to, the state it had before the call.
    virtual bool setStateInfo(const void* data, int32_t length, int32_t option = 0);
    uint8_t isLoadingState() const { return mStateExchange.loadingOption(); }
    bool isSettingState() const { return mStateExchange.isSetting(); } // a whole state is being read
    virtual void resetState();
    virtual void importStateInfo(); // obsolete: logs only
    // Takes ownership; false (and the adapter deleted) when all 16 places are taken.
    virtual bool addPresetAdapter(HB_PresetAdapter* adapter);
    // The first adapter whose origin name equals name exactly, or none.
    virtual HB_PresetAdapter* findPresetAdapter(const char* name);

    // --- main thread: preferences (HB_AudioManPreferences.cpp), preset paths and files
    // (HB_AudioManPresets.cpp); MIDI programs and banks, whose program changes and bank select run
    // on the audio thread, live in the owned helper HB_AudioManPrograms ---
    struct HB_InstanceRec* getInstanceRecord() const { return mRecords.instanceRec; }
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
    // Texts of the core parameters "PFold" and "PFile", cut to size - 1 and terminated; the name
    // without its preset extension, "initialize" for an empty or hidden name.
    virtual void getPresetFolder(char* buffer, int32_t size);
    virtual void getPresetName(char* buffer, int32_t size);
    virtual void setPresetName(const char* name);
    virtual std::string getPresetFileName();
    virtual void setPresetFileName(const std::string& name);
    int32_t getEditorWidth() const { return mRecords.editorWidth; }   // override 7
    int32_t getEditorHeight() const { return mRecords.editorHeight; } // override 8
    // Loads a ".vqp", ".fxp", ".nksf", ".nksfx" or ".aupreset" file; false when nothing loaded.
    virtual bool loadPreset(const char* path);
    // Appends a module group to "ModGrps"; its index, or -1 when the 511-character list is full.
    virtual int32_t addModuleGroup(const char* name);

  private:
    // preferences: in the owned helper HB_AudioManPreferences (audio thread, main thread, idle)
    friend class HB_AudioManPreferences;
    struct PreferencesDeleter
    {
        void operator()(HB_AudioManPreferences* helper) const noexcept;
    };
    static HB_AudioManPreferences* makePreferences(HB_AudioMan& engine);
    std::unique_ptr<HB_AudioManPreferences, PreferencesDeleter> mPreferences{makePreferences(*this)};
    void printPublishedParameters();
    void readMidiAssignFile(); // the first instance, at engage
    bool receiveInterCom(class HB_InterComObject* interCom);
    void convertLegacySurround(int32_t revision); // message 90 with the loaded patch's revision
    void writeMidiAssignFile();                   // and tells the editor and host
    void setInstructionSetOverride(int32_t value);
    int32_t findCoreParameter(const char* name);
    std::string getCoreText(const char* name); // "" without the parameter
    friend class HB_AudioManPrograms;
    std::unique_ptr<HB_AudioManPrograms> mPrograms; // made with the engine

  public:
    // MIDI programs and banks: building them from the "MIDI Programs" folder, program changes,
    // bank select and the bank cache file.
    HB_AudioManPrograms& getPrograms() { return *mPrograms; }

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

    // --- main thread: host pages (what else the engine offers hosts is in HB_HostPages) ---
    ModuleParameterLists getModuleParameterLists() override;
    std::string getParamStr8(const char* moduleLongName, const char* parameterName) override;
    // --- the attached object (HB_AudioManLayout.cpp) ---
    // The attached metering object (not owned; null is ignored). Its values read 0 while it is
    // missing or inactive, while the bypass parameter bypasses, and for a channel it lacks.
    virtual void setAttachedObject(class HB_AttachedObject* object);
    virtual bool isAttachedActive();
    virtual float getAttachedValue(int32_t kind, int32_t channel);
    virtual float getAttachedPeak(int32_t kind); // the largest magnitude over its channels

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
    float getMidiActivity() const { return mRender.midiActivity.load(std::memory_order_relaxed); }
    // Events waiting for the next render call.
    int32_t getQueuedEventCount() const { return mRender.eventStore.queuedCount(); }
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
    friend class HB_HostBlockTurn;
    friend class HB_StateLoadHold;
    friend class HB_SilenceGate; // takes a silent block in the render's place
    bool isRendering() const { return mRender.rendering.load(std::memory_order_relaxed); }
    float getPresetFadeGain() const { return mRender.presetFadeGain; }
    int32_t getPresetFadeStage() const { return mRender.presetFadeStage; }
    int32_t getCarriedOutput() const { return mRender.loadCarriedOutput(); }
    int32_t getCarriedInput() const { return mRender.carriedInput; }
    int32_t getExtraLatency() const { return mRender.extraLatency; }
    float getOutputGain() const { return mOutputGain; }
    uint64_t getSamplesRendered() const { return mRender.samplesRendered; }
    const uint8_t* getChannelTable() const { return mRender.channelTable; }

    // --- audio thread: routed render, IO routing, bypass and the multi-channel renderer ---
    // Routed render (HB_AudioManRouting.cpp): every routed channel through the main loop, with
    // the host's speaker layout. direct 1: no latency, numSamples a multiple of 16; direct 0:
    // whole grid blocks with the carries of the stereo render. Called by render only.
    virtual void renderRouted(int32_t direct);
    // The IO routing it rebuilds on every call, with the pass-through gain (HB_AudioManRouting.h).
    HB_AudioManRouting& getRouting() { return mRouting; }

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
    bool readHeldState(const std::vector<char>& text, int32_t length, int32_t option,
                       const std::vector<char>& returnTo); // what a load does while it holds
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

    // build thread: set at construction, read-only afterwards (the rest of the records: mRecords)
    HB_CircuitModTable* mCircuitModTable = nullptr; // owned
    int32_t mNumChannels;
    int32_t mSlotCount;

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

    // any thread counts (countRoutingChange, countEditorNews)
    std::atomic<uint64_t> mRoutingChanges{1};
    std::atomic<uint64_t> mEditorNews{0};

    HB_AttachedObject* mAttachedObject = nullptr; // set on the main thread before rendering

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
    void renderStandingAside(int32_t numSamples) noexcept; // the muted tail only, events kept
    void takeSmoothingOverride() noexcept; // render thread, or no render running
    void renderStereo(int32_t numSamples);
    void renderBypassed(int32_t numSamples);
    void applyPresetFade(int32_t numSamples);
    void clearFadeState();
    float* carryRow(int32_t section, int32_t channel); // none when the shared block lacks it
    // Opens the engine's block of length samples (none under one tick); every 1/16 s of them the
    // main loop collects its active modules.
    void beginRenderBlock(circuitModule& context, int32_t length);
    // IO scratch floats: carries (output, input, side chain) of a grid block per channel, 2 at least.
    int64_t ioScratchFloats() const noexcept;
    // Engine samples the buffered paths render in this call: the whole grid blocks that the
    // carried and new input cover, none while the host block is shorter than the carried output.
    int32_t bufferedRenderLength(int32_t hostSamples) const noexcept;
    static std::unique_ptr<HB_LevelMeter, void (*)(HB_LevelMeter*)> makeLevelMeter();

    std::unique_ptr<HB_LevelMeter, void (*)(HB_LevelMeter*)> mLevelMeter{makeLevelMeter()};

    // --- routed render, IO routing, bypass and multi-channel renderer: members ---
    using RoutedStream = HB_RoutedStream;
    using InputCursor = HB_InputCursor;
    using RoutedBlock = HB_RoutedBlock;
    RoutedStream routedStream(const RoutedBlock& b, int32_t section, int32_t channel, const float* host);
    int32_t fillRoutedInputs(const RoutedBlock& b, int32_t samples);
    void writeRoutedOutputs(const RoutedBlock& b, int32_t start, int32_t samples);
    void releaseCarriedOutput(const RoutedBlock& b);
    void keepRoutedInputCarries(RoutedBlock& b, int32_t consumed);
    friend class HB_AudioManRouting;
    HB_AudioManRouting mRouting{*this}; // audio thread: rebuilt by every routed render call

    HB_BypassDelays mBypassDelays; // made on the main thread, used on the audio thread

    // the multi-channel renderer, made with the engine (HB_MultiChannelRenderer.cpp)
    friend class HB_MultiChannelRenderer; // delivers the events of each chunk
    using MultiChannelRendererPtr =
        std::unique_ptr<HB_MultiChannelRenderer, void (*)(HB_MultiChannelRenderer*)>;
    static MultiChannelRendererPtr makeMultiChannelRenderer();
    MultiChannelRendererPtr mMultiChannelRenderer{makeMultiChannelRenderer()};

    // --- main thread at engage: InterCom queue "iCom" and CPU reporter, children of "VAzad" ---
  public:
    HB_InterComObject* getInterCom() const { return mRecords.interCom; }
    HB_CPU_ReporterImpl* getCpuReporter() const { return mRecords.cpuReporter; }
};

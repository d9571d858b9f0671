#pragma once
/* HB_CLAP_Plugin: one CLAP plug-in instance around one product engine.

   The object forwards every CLAP call to its engine and carries what CLAP needs beyond it: the
   routing of the engine's host notifications to the thread each needs, the rings between the
   host's main thread, the audio thread and the editor, the audio-port configuration, the host
   timer and the voice count. Files: HB_CLAP_Plugin.cpp construction, init, activation, the host
   callback and the main-thread tick; HB_CLAP_PluginProcess.cpp process and event translation;
   HB_CLAP_PluginNoteEnds.cpp the host's notes and their note-end events;
   HB_CLAP_PluginPorts.cpp audio ports, configurations and surround; HB_CLAP_PluginParams.cpp the
   parameters; HB_CLAP_PluginState.cpp state and preset loading; HB_CLAP_PluginExtensions.cpp the
   extension records, latency, timers, render mode, thread pool, note ports and the rest.

   Threads (the base checks the host's calls): construction, init, activation, the extensions and
   the tick run on the main thread; process and the parameter flush on the audio thread. The
   engine calls its host callback from either and from its voice workers: requests go through the
   two request rings to the thread they need. Linux has no run loop: the host's timer (registered
   at init) or, without timer support, request_callback drives the engine's 50 ms idle timer. */

#include "Core/Objects/HB_BoundedRing.h"
#include "Engine/Manager/HB_ExternalEventQueue.h"
#include "Patch/HB_ParaMan.h"
#include "Platform/clap/ClapGui.h"
#include "Platform/clap/ClapPluginHelper.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class Quenta3_AudioMan;
class globalData;
struct HB_parameter;

// An editor record for the host: a parameter value or a gesture (CLAP event type 5, 7 or 8).
struct HB_CLAP_GuiEvent
{
    int32_t index = -1; // internal parameter index
    float value = 0.f;
    uint8_t hasValue = 0;
    uint32_t flags = 0;
    uint32_t type = 0;
};

// An engine request for one thread: the host callback's type and value.
struct HB_CLAP_HostRequest
{
    uint32_t type = 0;
    uint32_t value = 0;
    class HB_CLAP_Plugin* plugin = nullptr;
};

class HB_CLAP_Plugin : public clap::helpers::Plugin, public HB_ParameterChangeListener
{
  public:
    // request types of the engine's host callback
    static constexpr uint32_t kRequestParameterChanged = 1;
    static constexpr uint32_t kRequestAllValuesChanged = 2;
    static constexpr uint32_t kRequestLatencyChanged = 3;
    static constexpr uint32_t kRequestNoteEnded = 9;
    static constexpr uint32_t kRequestVoiceCount = 10;
    static constexpr uint32_t kRequestIdleTick = 11;
    static constexpr uint32_t kRequestTextsChanged = 12;
    // the wrapper's own main-thread request: a MIDI program change taken out of the audio thread
    static constexpr uint32_t kRequestProgramChange = 0x100;
    static constexpr uint32_t kTimerPeriodMs = 33;
    static constexpr double kQuietSecondsAfterInit = 1.5; // engine changes not sent to the host

    HB_CLAP_Plugin(int32_t definitionRow, const clap_host* host);
    ~HB_CLAP_Plugin() override;

    Quenta3_AudioMan* getEngine() const { return engine.get(); }
    const clap_audio_ports_config& getAudioPortsConfig() const { return audioPortsConfig; }
    uint64_t getDroppedOutputEvents() const { return droppedOutputEvents.load(std::memory_order_relaxed); }
    uint64_t getDroppedRequests() const { return droppedRequests.load(std::memory_order_relaxed); }
    bool isTimerRegistered() const { return timerRegistered; }
    int32_t getVoiceCount() const { return voiceCount; }
    double secondsSinceInit() const;

    // The editor bridge's side of the GUI ring (main thread); false and dropped when it is full.
    bool pushGuiEvent(const HB_CLAP_GuiEvent& event);
    // The host offers the complete parameter extension; requestHostFlush asks it to flush then.
    bool hostTakesParameters() const;
    void requestHostFlush() const;
    // Tells the host that the state it would save changed (clap_host_state.mark_dirty); main thread.
    void markStateDirty();

    // --- the editor (HB_CLAP_PluginGui.cpp): x11, embedded only ---
    static constexpr int32_t kDefaultEditorWidth = 1200;
    static constexpr int32_t kDefaultEditorHeight = 600;
    bool guiIsApiSupported(const char* api, bool floating) const;
    bool guiCreate(const char* api, bool floating);
    void guiDestroy();
    bool guiGetSize(uint32_t* width, uint32_t* height) const;
    bool guiSetSize(uint32_t width, uint32_t height);
    // Asks the host to give the editor a new size (a new GUI scale); whether it agreed.
    bool guiRequestResize(uint32_t width, uint32_t height) const;
    bool guiSetParent(const clap_window* window);
    bool guiShow();
    bool guiHide();
    void guiOnFd(int fd);
    class HB_CLAP_View_Interface* getViewInterface() const;

    // the engine's callbacks
    static void audioManHostCallback(int32_t type, int32_t value, void* plugin);
    static void mainThreadTick(void* plugin);
    void parameterChanged(int32_t index, float value) override;

    // --- audio ports (HB_CLAP_PluginPorts.cpp) ---
    uint32_t audioPortsCount(bool isInput) const;
    bool audioPortsInfo(uint32_t index, bool isInput, clap_audio_port_info* info) const;
    uint32_t audioPortsConfigCount() const;
    bool audioPortsGetConfig(uint32_t index, clap_audio_ports_config* config) const;
    bool audioPortsSetConfig(clap_id configId);
    bool configurableAudioPortsCanApplyConfiguration(const clap_audio_port_configuration_request* requests,
                                                     uint32_t count) const;
    bool configurableAudioPortsApplyConfiguration(const clap_audio_port_configuration_request* requests,
                                                  uint32_t count);
    bool isChannelMaskSupported(uint64_t mask) const;
    uint32_t getChannelMap(bool isInput, uint32_t portIndex, uint8_t* channelMap, uint32_t capacity) const;

    // --- parameters (HB_CLAP_PluginParams.cpp) ---
    uint32_t paramsCount() const;
    bool paramsInfo(uint32_t index, clap_param_info* info) const;
    bool paramsValue(clap_id id, double* value) const;
    bool paramsValueToText(clap_id id, double value, char* buffer, uint32_t size) const;
    bool paramsTextToValue(clap_id id, const char* text, double* value) const;
    void paramsFlush(const clap_input_events* in, const clap_output_events* out);

    // --- state and presets (HB_CLAP_PluginState.cpp) ---
    bool stateSave(const clap_ostream* stream);
    bool stateLoad(const clap_istream* stream);
    bool presetLoadFromLocation(uint32_t locationKind, const char* location, const char* loadKey);

    // --- latency, timers and the rest (HB_CLAP_PluginExtensions.cpp) ---
    uint32_t latencyGet() const;
    bool renderSetMode(int32_t mode);
    void threadPoolExec(uint32_t taskIndex);
    void onTimer(clap_id timerId);
    uint32_t notePortsCount(bool isInput) const;
    bool notePortsInfo(uint32_t index, bool isInput, clap_note_port_info* info) const;
    uint32_t remoteControlsCount() const;
    bool remoteControlsGet(uint32_t pageIndex, clap_remote_controls_page* page) const;
    bool implementsGainAdjustmentMetering() const;
    double gainAdjustmentMeteringGet() const;
    bool implementsNotePorts() const { return true; }

  protected:
    bool init() override;
    bool activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames) override;
    void deactivate() override;
    void reset() override;
    clap_process_status process(const clap_process* process) override;
    const void* extension(const char* id) override;
    void onMainThread() override;
    void logHook(const char* message) const noexcept override;

  private:
    // Pulls the host's input events into the engine while it renders (HB_CLAP_PluginProcess.cpp).
    class HB_CLAP_EventQueue : public iHB_ExternalEventQueue
    {
      public:
        void deliverEvents(uint32_t start, uint32_t end) override;
        bool hasEventsLeft() const noexcept override;

        const clap_input_events* inputEvents = nullptr;
        const clap_output_events* outputEvents = nullptr;
        uint32_t nextEventIndex = 0;
        HB_CLAP_Plugin* plugin = nullptr;
        Quenta3_AudioMan* engine = nullptr;
        int32_t eventDelay = 0;  // samples
        int32_t blockLength = 0; // the previous block's length
    };

    // lifecycle helpers (HB_CLAP_Plugin.cpp)
    void setSampleRate(double rate);
    void reportFailure(const char* operation, const char* reason) const;
    void handleMainThreadRequest(const HB_CLAP_HostRequest& request);
    void handleAudioThreadRequest(const HB_CLAP_HostRequest& request);
    void enqueue(HB_BoundedRing<HB_CLAP_HostRequest>& ring, uint32_t type, uint32_t value);
    void rescanHost(uint32_t flags);
    void applyProgramChange(int32_t program);
    void drainMainThreadRequests();
    void tickRunLoop();
    void readPreferences();
    // processing helpers (HB_CLAP_PluginProcess.cpp)
    void translateEvent(const clap_event_header* event, const clap_output_events* out, int32_t shift);
    void translateNote(const clap_event_header* event, uint32_t t);
    void translateExpression(const clap_event_note_expression& e, uint32_t t);
    void translateMidi(const clap_event_midi& e, uint32_t t);
    void applyHostParameterValue(const clap_event_param_value& e);
    void handleClapTimingEvent(const clap_event_transport& transport);
    void sendGuiEvents(const clap_output_events* out);
    void engineParameterChange(int32_t index);
    void setChannelPointers(const clap_process* process, globalData& g);
    void sendBlockEvents();
    void pushParameterValue(const clap_output_events* out, const HB_parameter& info, double value,
                            uint32_t flags);
    bool push(const clap_output_events* out, const clap_event_header* event);
    void requestHostCallbackForIdle(uint32_t frames);
    // latency restart (HB_CLAP_PluginExtensions.cpp)
    void latencyRestart();
    // note ends (HB_CLAP_PluginNoteEnds.cpp)
    void startHostNote(int32_t noteId, int16_t port, int16_t channel, int16_t key);
    void endHostNote(size_t index);
    void sendNoteEnds();

    // A note the host started, kept until no voice sounds it, so that its note-end carries the
    // note id, port, channel and key it started with.
    struct HostNote
    {
        int32_t noteId = -1;
        int16_t port = 0;
        int16_t channel = 0;  // 0..15, as the engine got it
        int16_t key = 0;      // 0..127
        uint8_t blocks = 0;   // process calls ended since it started, counted up to 2
        bool sounded = false; // a voice has held it
    };

    // the plug-in whose process runs on this thread, if any: requests for the audio thread are
    // handled at once only there; from voice workers and other threads they go through the ring
    // (initial-exec: set on the audio thread, where a dynamic first access may allocate)
    static __attribute__((tls_model("initial-exec"))) thread_local HB_CLAP_Plugin* processingPlugin;
    bool onProcessThread() const { return processingPlugin == this; }

    // main thread: the open editor, if any (HB_CLAP_PluginGui.cpp)
    struct Editor;
    struct EditorDeleter
    {
        void operator()(Editor* e) const;
    };
    std::unique_ptr<Editor, EditorDeleter> editor;
    bool onEditorTimer(clap_id id);
    void showEditorControls(bool on);

    // main thread: set at construction and init
    std::unique_ptr<Quenta3_AudioMan> engine;
    std::unordered_map<std::string, std::string> wrapperHosts;
    bool timerRegistered = false;
    clap_id timerId = CLAP_INVALID_ID;
    clap_audio_ports_config audioPortsConfig{};
    double initTime = 0.0; // monotonic seconds
    bool prefixParamNamesWithModule = false;
    bool shortModuleName = false;
    bool latencyRestartPending = false;
    // main thread: the host itself loads a state, which leaves its project unmodified
    bool loadingHostState = false;
    // each published parameter's value right after init, by id: the default a host's "reset to
    // default" goes back to, so that it gives the start-up sound (the start-up patch sets values
    // away from the engine's own defaults)
    std::vector<double> startupValues;

    // audio thread: the block being processed and what it sends back
    uint32_t outputEventTime = 0;
    const clap_output_events* currentOutputEvents = nullptr;
    std::vector<std::pair<int32_t, float>> engineParameterChanges; // reserved 256
    static constexpr size_t kMaxHostNotes = 256;
    std::array<HostNote, kMaxHostNotes> hostNotes{};                         // oldest first
    size_t hostNoteCount = 0;
    // sendNoteEnds' count per channel and key (16 x 128), all 0 between its calls; a note has
    // fewer younger ones than the table holds notes, which a byte counts
    static_assert(kMaxHostNotes <= 256);
    std::array<uint8_t, 16 * 128> youngerNotes{};
    // the stamp (iNoteCountOperator::getCountsStamp) of the counts with which the last pass
    // found a voice for every note: while the table and that stamp stand, a pass changes
    // nothing; 0 while none
    uint64_t settledStamp = 0;
    static size_t placeOf(const HostNote& n)
    {
        return static_cast<size_t>(n.channel & 15) * 128 + (n.key & 127);
    }
    std::vector<uint32_t> guiHeldParameters; // published ids; reserved 256
    bool wasPlaying = false;
    bool engineMissingReported = false;
    bool globalsMissingReported = false;
    uint32_t framesSinceCallbackRequest = 0; // hosts without timer support
    HB_CLAP_EventQueue eventQueue;
    // written on the audio thread, read on the main thread. The plug-in offers no voice-info
    // extension, so the count is never announced to the host: a host may only be told of a
    // change to an extension the plug-in offers.
    std::atomic<int32_t> voiceCount{16};
    std::atomic<int32_t> voiceCapacity{16};
    std::atomic<uint64_t> droppedOutputEvents{0}; // refused by the host's output list
    std::atomic<uint64_t> droppedRequests{0};     // a full request ring
    std::atomic<bool> callbackRequested{false};
    std::atomic<bool> resetMidiCtrlsOnPlay{false}; // the preference "ResetMidiCtrls", read on the main thread
    uint64_t reportedOutputDrops = 0;              // main thread

    // between threads: any writer (the audio thread, the voice workers, the main thread), one
    // reader each; a full ring drops the record
    static constexpr uint64_t kRequestRoom = 4095;
    HB_BoundedRing<HB_CLAP_GuiEvent> guiEvents{kRequestRoom};
    HB_BoundedRing<HB_CLAP_HostRequest> mainThreadRequests{kRequestRoom};
    HB_BoundedRing<HB_CLAP_HostRequest> audioThreadRequests{kRequestRoom};
};

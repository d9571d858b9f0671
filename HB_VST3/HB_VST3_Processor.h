#pragma once
/* HB_VST3_Processor: the whole VST3 plug-in in one object, audio component and edit controller
   over one product engine.

   Files: HB_VST3_Processor.cpp construction, interface lookup, initialize and terminate,
   setupProcessing, latency, the engine's host callback and the main-thread tick;
   HB_VST3_ProcessorProcess.cpp the block (parameter queues, events, transport, channels, render,
   output changes); HB_VST3_ProcessorState.cpp state with its wrapped forms;
   HB_VST3_ProcessorBuses.cpp bus arrangements; HB_VST3_ProcessorParams.cpp the parameter list and
   conversions (OstrelParameter.h presents one engine parameter); HB_VST3_ProcessorUnits.cpp
   units, programs, MIDI mapping, the view and the gain-reduction meter; HB_VST3_ProcessorNKS.cpp
   the NKS property channel and parameter metadata.

   Threads: the host's main thread (the one that called initialize) calls the controller side,
   state and set-up; process runs on the host's audio thread. They share the engine (which guards
   itself), the MIDI-controller values and dirty flags, the current program, the restart flags and
   the program change handed to the main thread: all atomics. Linux gives a plug-in no run loop:
   the engine's 50 ms idle timer (and with it the restart-flag flush) is ticked from a timer on the
   host's IRunLoop, or without one from the host's own main-thread calls once 50 ms have passed;
   never from the audio thread or a thread of ours. */

#include "Patch/HB_ParaMan.h"
#include "Platform/nks/NksMetadata.h"
#include "Platform/vst3/Vst3Base.h"
#include "Platform/vst3/Vst3VendorInterfaces.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class Quenta3_AudioMan;
class HB_AudioMan;
class HB_VST3_ViewInterface;
struct HB_parameter;

namespace HB_VST3
{
// Parameter ids beside the engine's (persisted in host projects: never renumber).
inline constexpr uint32_t kInternalIdBase = 100000;     // engine parameters by internal index
inline constexpr uint32_t kMidiControllerIdBase = 200000; // + 16 * controller + channel
inline constexpr int32_t kNumMidiControllers = 2080;     // controllers 0..129 on 16 channels
inline constexpr uint32_t kBypassId = 400000;
inline constexpr uint32_t kProgramId = 400001;
inline constexpr int32_t kParameterChangeCapacity = 1024;
inline constexpr double kIdleSeconds = 0.05;
} // namespace HB_VST3

// The arrangement the processor uses for a channel count (0..8; more counts as 8).
Steinberg::Vst::SpeakerArrangement HB_VST3_defaultArrangement(uint32_t channels);

class HB_VST3_Processor : public Steinberg::Vst::Vst3AudioEffect,
                          public Steinberg::Vst::IEditController,
                          public Steinberg::Vst::IMidiMapping,
                          public Steinberg::Vst::IUnitInfo,
                          public Presonus::IGainReductionInfo,
                          public nks::INKS1Plugin,
                          public nks::INKSMetadataPlugin,
                          public HB_ParameterChangeListener
{
  public:
    using tresult = Steinberg::tresult;
    using int32 = Steinberg::int32;
    using uint32 = Steinberg::uint32;
    using ParamID = Steinberg::Vst::ParamID;
    using ParamValue = Steinberg::Vst::ParamValue;

    explicit HB_VST3_Processor(uint32_t pluginCode);
    ~HB_VST3_Processor() override;

    // FUnknown, once for every interface
    tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    uint32 addRef() override { return Vst3AudioEffect::addRef(); }
    uint32 release() override { return Vst3AudioEffect::release(); }
    const char* isA() const { return "HB_VST3_Processor"; }
    bool isTypeOf(const char* name, bool askBases) const;

    // IPluginBase (component and controller alike)
    tresult initialize(Steinberg::FUnknown* context) override;
    tresult terminate() override;
    // IComponent
    tresult setActive(Steinberg::TBool state) override;
    tresult setState(Steinberg::IBStream* stream) override;
    tresult getState(Steinberg::IBStream* stream) override;
    // IAudioProcessor
    tresult setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, int32 numIns,
                               Steinberg::Vst::SpeakerArrangement* outputs, int32 numOuts) override;
    tresult getBusArrangement(Steinberg::Vst::BusDirection dir, int32 index,
                              Steinberg::Vst::SpeakerArrangement& arr) override;
    tresult canProcessSampleSize(int32 symbolicSampleSize) override;
    uint32 getLatencySamples() override;
    tresult setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
    tresult process(Steinberg::Vst::ProcessData& data) override;
    uint32 getTailSamples() override { return 0; }
    // the same block as process, exported under its own name for callers outside the bundle
    __attribute__((visibility("default"))) tresult process22175(Steinberg::Vst::ProcessData& data);

    // HB_ParameterChangeListener: engine-side changes during render, for the host
    void parameterChanged(int32_t index, float value) override;

    // IEditController
    tresult setComponentState(Steinberg::IBStream* stream) override;
    int32 getParameterCount() override;
    tresult getParameterInfo(int32 paramIndex, Steinberg::Vst::ParameterInfo& info) override;
    tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, Steinberg::String128 string) override;
    tresult getParamValueByString(ParamID id, Steinberg::char16* string, ParamValue& valueNormalized) override;
    ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
    ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) override;
    ParamValue getParamNormalized(ParamID id) override;
    tresult setParamNormalized(ParamID id, ParamValue value) override;
    tresult setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;
    Steinberg::IPlugView* createView(const Steinberg::char8* name) override;

    // IMidiMapping
    tresult getMidiControllerAssignment(int32 busIndex, Steinberg::int16 channel,
                                        Steinberg::Vst::CtrlNumber controller, ParamID& id) override;

    // IUnitInfo
    int32 getUnitCount() override;
    tresult getUnitInfo(int32 unitIndex, Steinberg::Vst::UnitInfo& info) override;
    int32 getProgramListCount() override;
    tresult getProgramListInfo(int32 listIndex, Steinberg::Vst::ProgramListInfo& info) override;
    tresult getProgramName(Steinberg::Vst::ProgramListID listId, int32 programIndex,
                           Steinberg::String128 name) override;
    tresult getProgramInfo(Steinberg::Vst::ProgramListID, int32, const Steinberg::char8*,
                           Steinberg::String128) override;
    tresult hasProgramPitchNames(Steinberg::Vst::ProgramListID, int32) override;
    tresult getProgramPitchName(Steinberg::Vst::ProgramListID, int32, Steinberg::int16,
                                Steinberg::String128) override;
    Steinberg::Vst::UnitID getSelectedUnit() override { return 0; }
    tresult selectUnit(Steinberg::Vst::UnitID unitId) override;
    tresult getUnitByBus(Steinberg::Vst::MediaType, Steinberg::Vst::BusDirection, int32, int32,
                         Steinberg::Vst::UnitID& unitId) override;
    tresult setUnitProgramData(int32, int32, Steinberg::IBStream*) override;

    // gain-reduction meter
    double getGainReductionValueInDb() override;
    // NKS
    int32 handleNKS1Request(int32 selector, int32 size, void* data) override;
    tresult getNKSMetadata(Steinberg::IBStream* stream) override;
    nks::metadata::ParameterInfoMap getNKS_ParameterDescriptiveInfo();
    nks::metadata::Navigation buildNKSNavigation();

    // the engine's host callback (type, value, this)
    static void hostCallback(int32_t type, int32_t value, void* processor);
    void hostCallbackHandler(int32_t type, int32_t value);
    // Ticks the main thread's run-loop service (the engine's idle timer) once its period has passed;
    // only on the thread that called initialize, never re-entrantly. True when it ticked.
    bool tickMainThread(bool fromTimer);

    // read by tests and q3host's checks through the object
    Quenta3_AudioMan* getEngine() const { return engine.get(); }
    bool hasNoProgramParameter() const { return noProgramParameter; }
    int32_t getPendingRestartFlags() const { return pendingRestartFlags.load(); }
    int32_t getCurrentProgram() const { return currentProgram.load(); }
    bool hasRunLoopTimer() const { return runLoop != nullptr; }
    bool isArrangementAdapted() const { return arrangementAdapted; }
    const std::array<int32_t, 6>& getControllerDisplayIds() const { return controllerDisplayIds; }
    Steinberg::Vst::IComponentHandler* getComponentHandler() const { return componentHandler; }
    HB_VST3_ViewInterface* getViewInterface() const { return viewInterface; }

  protected:
    // The product engine for pluginCode, made by initialize (tests hand in an engine that records).
    virtual std::unique_ptr<Quenta3_AudioMan> makeEngine();
    void addBuses();

  private:
    // Registered on the host's IRunLoop; a member of the processor, whose lifetime it shares.
    class RunLoopTimer : public Steinberg::Linux::ITimerHandler
    {
      public:
        explicit RunLoopTimer(HB_VST3_Processor& owner) : mOwner(owner) {}
        tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
        uint32 addRef() override { return mOwner.addRef(); }
        uint32 release() override { return mOwner.release(); }
        void onTimer() override { mOwner.tickMainThread(true); }

      private:
        HB_VST3_Processor& mOwner;
    };

    // HB_VST3_Processor.cpp
    void readHostName(Steinberg::FUnknown* context);
    void startEngine();
    void findControllerDisplayIds();
    void registerRunLoopTimer(Steinberg::FUnknown* context);
    void unregisterRunLoopTimer();
    void flushRestartFlags();
    void applyPendingProgram();
    void reportEngineParameter(int32_t index);
    void releaseView();
    // the engine's value of an internal parameter to the open editor; main thread
    void showInEditor(int32_t index);
    void presetChangedForEditor();
    // HB_VST3_ProcessorProcess.cpp
    void applyParameterChanges(Steinberg::Vst::IParameterChanges& changes);
    void applyParameterChange(uint32_t id, int32_t offset, double value);
    void applyEvents(Steinberg::Vst::IEventList& events);
    void setTransport(const Steinberg::Vst::ProcessContext* context, int32_t numSamples);
    bool mapChannels(Steinberg::Vst::ProcessData& data);
    void sendParameterChanges(Steinberg::Vst::IParameterChanges* out);
    // HB_VST3_ProcessorBuses.cpp
    Steinberg::Vst::SpeakerArrangement arrangementToUse(Steinberg::Vst::SpeakerArrangement proposed,
                                                        bool& quadro) const;
    // HB_VST3_ProcessorParams.cpp
    int32_t publishedCount() const;
    bool isProgramId(uint32_t id) const { return !noProgramParameter && id == HB_VST3::kProgramId; }
    static bool isMidiControllerId(uint32_t id);

    // main thread: set up by initialize
    std::unique_ptr<Quenta3_AudioMan> engine;
    uint32_t pluginCode;
    int32_t processMode = -1;
    double createdTime = 0.0; // wall-clock seconds of initialize
    bool latencyChanged = false;
    bool prefixParamNamesWithModule = false;
    // the fresh instance's published values, normalised: each parameter's default
    std::vector<double> startupNormalized;
    bool shortModuleName = false;
    bool noProgramParameter = false;
    bool reportUnitLabels = true;
    std::array<int32_t, 6> controllerDisplayIds{-1, -1, -1, -1, -1, -1}; // rMW rPW rCA rCB rCC rCD
    Steinberg::Vst::IComponentHandler* componentHandler = nullptr;        // held with a reference
    nks::INKSHost* nksHost = nullptr;                                     // held with a reference
    HB_VST3_ViewInterface* viewInterface = nullptr; // made by the first createView, one reference held
    std::map<std::string, std::string> waveformNameMap, filterNameMap;
    nks::metadata::Metadata nksMetadata;
    // the host's main thread and its run loop
    std::thread::id mainThread;
    Steinberg::Linux::IRunLoop* runLoop = nullptr; // held with a reference while the timer is registered
    RunLoopTimer runLoopTimer{*this};
    double lastTickTime = -1.0; // monotonic seconds
    bool ticking = false;

    // main thread: bus negotiation, handed to the audio thread with the next block
    bool quadroAdapted = false;
    bool secondSurroundFlag = false;
    bool arrangementAdapted = false;
    bool arrangementAdaptedBefore = false;

    // audio thread only
    struct ParameterChange
    {
        int32_t index;
        float value;
    };
    std::array<ParameterChange, HB_VST3::kParameterChangeCapacity> parameterChangeQueue{};
    int32_t parameterChangeCount = 0;
    bool wasPlaying = false;
    bool processing = false;             // inside process: engine changes are queued for the host
    std::array<char, 3 * 17> channelMap{}; // input, side-chain, output: a digit per channel, terminated
    bool channelMapUnusable = false;
    std::atomic<bool> resetMidiCtrlsOnPlay{false}; // the preference, read on the main thread

    // between the audio thread and the main thread
    std::array<std::atomic<int8_t>, HB_VST3::kNumMidiControllers> midiControllerValues{};
    std::array<std::atomic<int32_t>, HB_VST3::kNumMidiControllers> midiControllerDirty{};
    std::atomic<int32_t> currentProgram{0};
    std::atomic<int32_t> pendingProgram{-1}; // a program change for the main thread to load
    std::atomic<int32_t> pendingRestartFlags{0};
};

// The product's class: fixes the plug-in code.
class HB_VST3_Processor_Q3MD final : public HB_VST3_Processor
{
  public:
    HB_VST3_Processor_Q3MD();
    ~HB_VST3_Processor_Q3MD() override;
};

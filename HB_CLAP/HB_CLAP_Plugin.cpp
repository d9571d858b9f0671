// HB_CLAP_Plugin: construction, init, activation, the engine's host callback with its two request
// rings, the main-thread tick and destruction.

#include "HB_CLAP_Plugin.h"

#include "Core/Log/HB_STD_Log.h"
#include "Engine/Programs/HB_AudioManPrograms.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Preferences/HB_IAudioPreferences.h"
#include "Engine/Instances/HB_PluginDefinition.h"
#include "Engine/Quenta3_AudioMan.h"
#include "HB_CLAP_Entry.h"
#include "Platform/mac/CFRunLoopTimer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// The engine can call back from the audio thread, the main thread or a voice worker, so a
// notification is first matched to the thread it arrived on. This per-thread pointer tells
// onProcessThread() whether this very instance is inside its process call; comparing it with this
// keeps instances that share one audio thread apart. Work that may not run where it arises waits
// in one of two rings. The main-thread ring is emptied by the engine's tick, the host timer and
// onMainThread, whichever comes first.
__attribute__((tls_model("initial-exec"))) thread_local HB_CLAP_Plugin* HB_CLAP_Plugin::processingPlugin = nullptr;

// row must be a valid row of the plug-in definition table: it indexes gPluginDefinitions directly,
// without a range check.
HB_CLAP_Plugin::HB_CLAP_Plugin(int32_t row, const clap_host* host)
    : clap::helpers::Plugin(HB_CLAP_getDescriptor(row), host)
{
    wrapperHosts = {{"Clap-As-VST3-Wrapper", "VST3*"}, {"Clap-As-AUV2-Wrapper", "AUv2*"}};
    engine = std::make_unique<Quenta3_AudioMan>(static_cast<int32_t>(gPluginDefinitions[row].pluginID));
    engine->setPluginAPI("CLAP");
    engine->getSilenceGate().setEditorShown(false); // until guiShow
    // A null name becomes an empty string here, because the map lookup below builds a std::string
    // from it, which a null pointer would not survive.
    const char* hostName = host && host->name ? host->name : "";
    engine->setHostName(hostName);
    // The match is on the whole host name. "Clap-As-VST3-Wrapper" replaces the API name "CLAP"
    // with "VST3*"; a host not in the map keeps "CLAP".
    if (auto wrapper = wrapperHosts.find(hostName); wrapper != wrapperHosts.end())
    {
        engine->setPluginAPI(wrapper->second.c_str());
        HB_STD::debugPrint("Wrapper Version: %s", host->version ? host->version : "");
    }
    // parameterChanged adds to this vector only while there is spare capacity, so the reservation
    // is also its limit and the audio thread does not allocate.
    engineParameterChanges.reserve(256);
    guiHeldParameters.reserve(256);
    // Definitions with more than one channel per bus start with configuration 1, the others with
    // 0. A refusal is logged and construction goes on.
    if (!audioPortsSetConfig(gPluginDefinitions[row].channelsPerBusMax > 1 ? 1 : 0))
        HB_STD::debugPrint("CLAP: Failed to set default audio port configuration!");
}

// Teardown runs from the users of the engine to the engine itself: editor, host timer, then
// engine. With the timer gone first, no later tick can find a half-closed engine.
HB_CLAP_Plugin::~HB_CLAP_Plugin()
{
    guiDestroy(); // the editor reads the engine
    if (timerRegistered && mHostTimerSupport) mHostTimerSupport->unregister_timer(mHost, timerId);
    timerRegistered = false;
    if (!engine) return;
    HB_CATCH_AT_BOUNDARY("HB_CLAP_Plugin::~HB_CLAP_Plugin", {
        engine->closeForHost();
        engine.reset();
    });
}

void HB_CLAP_Plugin::logHook(const char* message) const noexcept
{
    HB_STD::debugPrint("[CLAP] %s", message);
}

// snprintf cuts the text at 255 characters and ends it with a zero, so long reasons are shortened.
// A typical result is "HB_CLAP_Plugin::reset failed because AudioMan is NULL".
void HB_CLAP_Plugin::reportFailure(const char* operation, const char* reason) const
{
    char text[256];
    std::snprintf(text, sizeof(text), "%s failed because %s", operation, reason);
    hostMisbehaving(text);
}

bool HB_CLAP_Plugin::init()
{
    // A host may offer the extension record but leave its function null; that counts as no pool
    // and is reported as a partial extension. threadPoolRequest then stays as the engine had it.
    const bool pool = mHostThreadPool && mHostThreadPool->request_exec;
    if (mHostThreadPool && !pool) reportPartial("clap_host_thread_pool");
    HB_STD::debugPrint("CLAP host supports thread pool: %s", pool ? "yes" : "no");
    if (pool)
        engine->threadPoolRequest = [this](uint32_t tasks)
        {
            checkAudioThread("clap_host_thread_pool.request_exec");
            return mHostThreadPool->request_exec(mHost, tasks);
        };
    engine->engage();
    if (HB_ParaMan* manager = engine->getParaMan()) manager->setMeterListener(this);

    engine->nameStartupProgram();
    engine->renderModeChanged(0);
    // The callbacks are installed after the engine is engaged and has its start-up program and
    // render mode, so notifications raised by those steps do not reach this object through them.
    engine->setHostCallback(&HB_CLAP_Plugin::audioManHostCallback, this);
    engine->setTickCallback(&HB_CLAP_Plugin::mainThreadTick, this);
    HB_STD::debugPrint("HB_CLAP_Plugin::init with latency of %d samples",
                       static_cast<int32_t>(engine->getProcessDescription()->latencySamples));
    initTime = RunLoopTimers::now();
    int32_t value = 0;
    prefixParamNamesWithModule = engine->getPreference("PrefixParamNamesWithModule", &value) && value != 0;
    value = 0;
    shortModuleName = engine->getPreference("ShortModuleName", &value) && value != 0;
    readPreferences();
    // Taken once the start-up program is in place, since these values become the host's defaults.
    // NaN marks an id whose value could not be read, which 0.0 could not do.
    startupValues.assign(paramsCount(), 0.0);
    for (uint32_t id = 0; id < startupValues.size(); ++id)
        if (!paramsValue(id, &startupValues[id])) startupValues[id] = std::nan("");

    // Linux has no run loop: the host's timer drives the engine's idle timer from now on
    if (mHostTimerSupport && mHostTimerSupport->register_timer && mHostTimerSupport->unregister_timer)
        timerRegistered = mHostTimerSupport->register_timer(mHost, kTimerPeriodMs, &timerId);
    else if (mHostTimerSupport)
    {
        reportPartial("clap_timer_support");
        // Clearing the pointer makes later code treat the host as one without timers, so the
        // destructor cannot call a missing unregister_timer.
        mHostTimerSupport = nullptr;
    }
    return true;
}

double HB_CLAP_Plugin::secondsSinceInit() const
{
    // Before init the start time is 0.0, so the result is then the plain clock reading.
    return RunLoopTimers::now() - initTime;
}

void HB_CLAP_Plugin::setSampleRate(double rate)
{
    if (!engine) return reportFailure("HB_CLAP_Plugin::setSampleRate", "AudioMan is NULL");
    globalData* g = engine->getGlobalData();
    if (!g) return reportFailure("HB_CLAP_Plugin::setSampleRate", "globals is NULL");
    g->setSampleRate(rate);
    // The reset comes after the new rate is stored, so the engine restarts its state at that rate.
    engine->reset();
}

bool HB_CLAP_Plugin::activate(double sampleRate, uint32_t, uint32_t)
{
    hostNoteCount = 0; // the host forgets its voices with the deactivation
    setSampleRate(sampleRate);
    // Second half of the restart that latencyRestart asked for: the host hears of the new latency
    // here, during activation. The flag falls before the call, so a further change raised from
    // inside it starts a new request.
    if (latencyRestartPending && mHostLatency)
    {
        if (mHostLatency->changed)
        {
            latencyRestartPending = false;
            mHostLatency->changed(mHost);
        }
        else
            reportPartial("clap_host_latency");
    }
    // Opened last, when rate and latency are settled; deactivate closes it again.
    if (engine) engine->setHostMayProcess(true);
    return true;
}

void HB_CLAP_Plugin::deactivate()
{
    if (engine) engine->setHostMayProcess(false);
}

void HB_CLAP_Plugin::reset()
{
    if (!engine) return reportFailure("HB_CLAP_Plugin::reset", "AudioMan is NULL");
    engine->reset();
}

// The audio thread reads the preference through this flag: the preferences take a lock.
void HB_CLAP_Plugin::readPreferences()
{
    const HB_IAudioPreferenceValue* reset = engine->getPreference("ResetMidiCtrls");
    // A missing preference or any text other than exactly "YES" leaves the flag off.
    resetMidiCtrlsOnPlay = reset && reset->getText() == "YES";
}

// --- the engine's host callback ---

void HB_CLAP_Plugin::enqueue(HB_BoundedRing<HB_CLAP_HostRequest>& ring, uint32_t type, uint32_t value)
{
    // The push does not wait for room, as the caller may be the audio thread or a voice worker.
    // With a full ring the request is lost and counted.
    if (ring.tryPush({type, value, this})) return;
    droppedRequests.fetch_add(1, std::memory_order_relaxed);
    HB_STD::debugPrint("CLAP: Host Callback couldn't be enqueued and will be dropped!");
}

void HB_CLAP_Plugin::audioManHostCallback(int32_t type, int32_t value, void* data)
{
    auto* self = static_cast<HB_CLAP_Plugin*>(data);
    // Type 7 and the idle tick are ignored before any routing or logging.
    if (!self || !self->engine || type == 7 || type == static_cast<int32_t>(kRequestIdleTick)) return;
    const HB_CLAP_HostRequest request{static_cast<uint32_t>(type), static_cast<uint32_t>(value), self};
    if (!self->hasThreadCheck())
        HB_STD::debugPrint("HB_CLAP_Plugin::audioManHostCallback: Cannot use thread checks!");
    switch (type)
    {
    case 2:
    case 3:
    case 4:
    case 5:
    case 12:
        // without the host's thread check the plug-in's own decides: never the host's main-thread
        // calls on the audio thread
        if (self->isMainThread() && !self->onProcessThread())
            self->handleMainThreadRequest(request);
        else
        {
            // The request is queued before the flag goes up; the flag records that the main thread
            // has something to collect.
            self->enqueue(self->mainThreadRequests, request.type, request.value);
            self->callbackRequested.store(true, std::memory_order_relaxed);
        }
        return;
    case 1:
        // a whole state's values reach the host by the rescan that ends every such load, not as
        // one stray value event each
        if (self->engine->isSettingState()) return;
        [[fallthrough]];
    case 8:
    case 9:
    case 10:
        // A voice worker fails this test even while it renders for this plug-in, so its request
        // goes through the ring instead of touching the block's data from a second thread.
        if (self->onProcessThread())
            self->handleAudioThreadRequest(request);
        else
            self->enqueue(self->audioThreadRequests, request.type, request.value);
        return;
    default:
        HB_STD::debugPrint("Detecting thread for host callback message failed! Message type was %d", type);
    }
}

void HB_CLAP_Plugin::rescanHost(uint32_t flags)
{
    // rescan is used only when the host fills in all three functions of the extension; an
    // incomplete record is reported and left alone.
    if (mHostParams && mHostParams->rescan && mHostParams->clear && mHostParams->request_flush)
        mHostParams->rescan(mHost, flags);
    else if (mHostParams)
        reportPartial("clap_host_params");
    // Marking dirty does not depend on the parameter extension. It is skipped while the host loads
    // a state, as that load is no edit by the user.
    if (!loadingHostState) markStateDirty();
}

void HB_CLAP_Plugin::markStateDirty()
{
    checkMainThread("HB_CLAP_Plugin::markStateDirty");
    if (mHostState && mHostState->mark_dirty)
        mHostState->mark_dirty(mHost);
    else if (mHostState)
        reportPartial("clap_host_state");
}

void HB_CLAP_Plugin::applyProgramChange(int32_t program)
{
    char name[64] = {};
    // The host rereads the values only if the engine accepted the program; the name written to the
    // buffer is not used.
    if (engine->getPrograms().setMidiProgram(program, name)) rescanHost(CLAP_PARAM_RESCAN_VALUES);
}

void HB_CLAP_Plugin::handleMainThreadRequest(const HB_CLAP_HostRequest& request)
{
    checkMainThread("HB_CLAP_Plugin::handleMainThreadRequest");
    switch (request.type)
    {
    case kRequestAllValuesChanged:
        rescanHost(CLAP_PARAM_RESCAN_VALUES);
        break;
    case kRequestTextsChanged:
        rescanHost(CLAP_PARAM_RESCAN_TEXT);
        break;
    case kRequestLatencyChanged:
        latencyRestart();
        break;
    case kRequestProgramChange:
        // The cast restores the sign that was given up when the request stored its value as
        // unsigned.
        applyProgramChange(static_cast<int32_t>(request.value));
        break;
    default: // 4, 5: messages of another plug-in format
        break;
    }
}

void HB_CLAP_Plugin::handleAudioThreadRequest(const HB_CLAP_HostRequest& request)
{
    if (!engine) return;
    switch (request.type)
    {
    case kRequestParameterChanged:
        engineParameterChange(static_cast<int32_t>(request.value));
        break;
    case 8:
        break;
    case kRequestNoteEnded: // the host-note table finds every end itself, with the note's ids
        break;
    case kRequestVoiceCount:
        // One value packs both numbers: the capacity from bit 16 up, the count in the lowest seven
        // bits. For example, 0x00200005 gives a capacity of 32 and a count of 5.
        voiceCapacity = static_cast<int32_t>(request.value) >> 16;
        voiceCount = static_cast<int32_t>(request.value & 0x7F);
        break;
    default:
        HB_STD::debugPrint("Unhandled host message for audio thread received!");
    }
}

void HB_CLAP_Plugin::parameterChanged(int32_t index, float value)
{
    // Changes made off this instance's process thread are ignored here, and so are those that find
    // the vector full.
    if (onProcessThread() && engineParameterChanges.size() < engineParameterChanges.capacity())
        engineParameterChanges.emplace_back(index, value);
}

bool HB_CLAP_Plugin::pushGuiEvent(const HB_CLAP_GuiEvent& event)
{
    return guiEvents.tryPush(event);
}

// --- the main thread's tick ---

void HB_CLAP_Plugin::drainMainThreadRequests()
{
    HB_CLAP_HostRequest request;
    // The loop runs until the ring is empty, so requests queued while it works are handled in the
    // same pass.
    while (mainThreadRequests.tryPop(request))
        handleMainThreadRequest(request);
}

void HB_CLAP_Plugin::mainThreadTick(void* data)
{
    auto* self = static_cast<HB_CLAP_Plugin*>(data);
    if (!self) return;
    self->checkMainThread("HB_CLAP_Plugin::mainThreadTick");
    if (!self->engine) return;
    self->drainMainThreadRequests();
    self->readPreferences();
    // The audio thread only counts refused events; logging is left to this tick. With a total of
    // 12 and 9 already reported, it logs 3.
    const uint64_t drops = self->droppedOutputEvents.load(std::memory_order_relaxed);
    if (drops != self->reportedOutputDrops)
    {
        char count[24];
        std::snprintf(count, sizeof(count), "%llu",
                      static_cast<unsigned long long>(drops - self->reportedOutputDrops));
        HB_STD::debugPrint("CLAP: the host's output event list refused %s events", count);
        self->reportedOutputDrops = drops;
    }
}

// The engine's idle timer lives in the process-wide run-loop service: ticking it runs every due
// timer of every instance on this (the main) thread.
void HB_CLAP_Plugin::tickRunLoop()
{
    HB_CATCH_AT_BOUNDARY("HB_CLAP_Plugin run loop", RunLoopTimers::main().tick());
}

void HB_CLAP_Plugin::onMainThread()
{
    // Lowered before the drain: a request that arrives during it raises the flag again, where
    // lowering it afterwards would wipe that mark. The run loop goes first so that what its timers
    // queue is drained too.
    callbackRequested.store(false, std::memory_order_relaxed);
    tickRunLoop();
    drainMainThreadRequests();
}

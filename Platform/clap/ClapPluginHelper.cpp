/*
 * Fills the plug-in record with static functions that lead each host call back to its object and
 * on to a virtual method. Most of them follow one path: from() finds the object, the state is
 * checked, the thread is checked, the override runs inside a try block, and the state moves on.
 * The state climbs from created through initialised and active to processing, and steps back
 * through stop_processing and deactivate. A wrong state refuses the call, except in destroy, while
 * a wrong thread is only reported.
 */
#include "Platform/clap/ClapPluginHelper.h"

#include <cstdio>
#include <cstring>

namespace clap::helpers
{

namespace
{
// set while this thread runs a plug-in's process: the audio thread when the host cannot say
// (initial-exec: a dynamic first access there may allocate)
__attribute__((tls_model("initial-exec"))) thread_local bool tInProcess = false;

// Clears the flag by scope, so it is reset on every way out of process, including an exception.
struct ProcessMark
{
    ProcessMark() { tInProcess = true; }
    ~ProcessMark() { tInProcess = false; }
};
} // namespace

// Only stores the host and fills the record; the host is not called until init. plugin_data must
// hold this object, because from() has no other way back to it.
Plugin::Plugin(const clap_plugin_descriptor* descriptor, const clap_host* host)
    : mHost(host), mMainThread(std::this_thread::get_id())
{
    mPlugin.desc = descriptor;
    mPlugin.plugin_data = this;
    mPlugin.init = clapInit;
    mPlugin.destroy = clapDestroy;
    mPlugin.activate = clapActivate;
    mPlugin.deactivate = clapDeactivate;
    mPlugin.start_processing = clapStartProcessing;
    mPlugin.stop_processing = clapStopProcessing;
    mPlugin.reset = clapReset;
    mPlugin.process = clapProcess;
    mPlugin.get_extension = clapGetExtension;
    mPlugin.on_main_thread = clapOnMainThread;
}

Plugin* Plugin::from(const clap_plugin* plugin) noexcept
{
    return plugin ? static_cast<Plugin*>(plugin->plugin_data) : nullptr;
}

// The cast is unchecked, so T has to be the record type that belongs to id. A missing host, a
// missing query function and an exception all read as "not offered".
template <class T> const T* Plugin::hostExtension(const char* id) const noexcept
{
    if (!mHost || !mHost->get_extension) return nullptr;
    try
    {
        return static_cast<const T*>(mHost->get_extension(mHost, id));
    }
    catch (...)
    {
        return nullptr;
    }
}

void Plugin::fetchHostExtensions() noexcept
{
    // Fetched first, so that a report about the next extension can already reach the host's log.
    mHostLog = hostExtension<clap_host_log>(CLAP_EXT_LOG);
    // A record without its function counts as absent, which lets log() test the record pointer
    // alone.
    if (mHostLog && !mHostLog->log) mHostLog = nullptr;
    const auto* check = hostExtension<clap_host_thread_check>(CLAP_EXT_THREAD_CHECK);
    // Half a thread check is dropped whole, and the thread tests then fall back to the
    // constructing thread and the process mark.
    if (check && (!check->is_main_thread || !check->is_audio_thread))
        reportPartial("clap_host_thread_check");
    else
        mHostThreadCheck = check;
    mHostThreadPool = hostExtension<clap_host_thread_pool>(CLAP_EXT_THREAD_POOL);
    mHostParams = hostExtension<clap_host_params>(CLAP_EXT_PARAMS);
    mHostState = hostExtension<clap_host_state>(CLAP_EXT_STATE);
    mHostLatency = hostExtension<clap_host_latency>(CLAP_EXT_LATENCY);
    mHostTimerSupport = hostExtension<clap_host_timer_support>(CLAP_EXT_TIMER_SUPPORT);
}

bool Plugin::isMainThread() const noexcept
{
    if (mHostThreadCheck) return mHostThreadCheck->is_main_thread(mHost);
    return std::this_thread::get_id() == mMainThread;
}

bool Plugin::isAudioThread() const noexcept
{
    if (mHostThreadCheck) return mHostThreadCheck->is_audio_thread(mHost);
    // Without the host's check, any thread but the constructing one passes as audio. The flag adds
    // the case of a host that runs process on the main thread itself, for example when rendering
    // offline.
    return tInProcess || std::this_thread::get_id() != mMainThread;
}

// The host entry points below ignore the result: a call on the wrong thread is reported and still
// carried out. A long operation name is cut to the buffer, never overrun.
bool Plugin::checkMainThread(const char* operation) const noexcept
{
    if (isMainThread()) return true;
    char text[256];
    std::snprintf(text, sizeof(text), "%s must be called on the main thread", operation);
    hostMisbehaving(text);
    return false;
}

bool Plugin::checkAudioThread(const char* operation) const noexcept
{
    if (isAudioThread()) return true;
    char text[256];
    std::snprintf(text, sizeof(text), "%s must be called on the audio thread", operation);
    hostMisbehaving(text);
    return false;
}

void Plugin::log(int32_t severity, const char* message) const noexcept
{
    // The hook comes first and needs no host, so messages still reach the object when the host has
    // no log or init has not run yet.
    logHook(message);
    if (mHostLog) mHostLog->log(mHost, severity, message);
}

void Plugin::reportPartial(const char* extension) const noexcept
{
    char text[256];
    std::snprintf(text, sizeof(text), "%s is partially implemented", extension);
    hostMisbehaving(text);
}

bool Plugin::checkState(bool ok, const char* message) const noexcept
{
    if (!ok) hostMisbehaving(message);
    return ok;
}

// --- the host's calls ---

bool Plugin::clapInit(const clap_plugin* plugin)
{
    Plugin* self = from(plugin);
    if (!self || !self->checkState(self->mState == kCreated, "clap_plugin.init called twice")) return false;
    // Must precede the thread check, which uses the host's own check and log when they are
    // offered.
    self->fetchHostExtensions();
    self->checkMainThread("clap_plugin.init");
    try
    {
        // Failure leaves the state at kCreated, so a later init is accepted and activate stays
        // refused.
        if (!self->init()) return false;
    }
    catch (...)
    {
        self->log(CLAP_LOG_ERROR, "clap_plugin.init failed");
        return false;
    }
    self->mState = kInitialised;
    return true;
}

// Unlike the other calls this one is not refused for a wrong state, since the host gives up the
// object either way. An object still active is reported and deactivated before it is deleted.
void Plugin::clapDestroy(const clap_plugin* plugin)
{
    Plugin* self = from(plugin);
    if (!self) return;
    self->checkMainThread("clap_plugin.destroy");
    if (self->mState == kProcessing) self->hostMisbehaving("clap_plugin.destroy called while processing");
    // Relies on the order of the state values: kProcessing is above kActive, so a processing
    // object gets both reports and the deactivation.
    if (self->mState >= kActive)
    {
        self->hostMisbehaving("clap_plugin.destroy called while active");
        try
        {
            self->deactivate();
        }
        catch (...)
        {
        }
    }
    try
    {
        // The record handed to the host lives inside the object and ends with it; nothing after
        // this may touch self or plugin.
        delete self;
    }
    catch (...)
    {
    }
}

bool Plugin::clapActivate(const clap_plugin* plugin, double rate, uint32_t minFrames, uint32_t maxFrames)
{
    Plugin* self = from(plugin);
    if (!self || !self->checkState(self->mState == kInitialised,
                                   "clap_plugin.activate: not initialised or already active"))
        return false;
    self->checkMainThread("clap_plugin.activate");
    // The rate test is written as a negated range so that NaN, which fails every comparison, is
    // refused too. Frame counts 0 to 512 pass; 64 to 32 and 0 to 0 do not.
    if (!(rate > 0.0 && rate < 10'000'000.0) || maxFrames < minFrames || maxFrames == 0)
    {
        self->hostMisbehaving("clap_plugin.activate: invalid sample rate or frame counts");
        return false;
    }
    try
    {
        if (!self->activate(rate, minFrames, maxFrames)) return false;
    }
    catch (...)
    {
        self->log(CLAP_LOG_ERROR, "clap_plugin.activate failed");
        return false;
    }
    // Set only after success, so isActive() is still false while the override runs, and a failed
    // activate can be tried again.
    self->mState = kActive;
    return true;
}

void Plugin::clapDeactivate(const clap_plugin* plugin)
{
    Plugin* self = from(plugin);
    if (!self ||
        !self->checkState(self->mState == kActive, "clap_plugin.deactivate: not active or still processing"))
        return;
    self->checkMainThread("clap_plugin.deactivate");
    try
    {
        self->deactivate();
    }
    catch (...)
    {
    }
    // Reached even when the override threw: the object counts as inactive from here and may be
    // activated again or destroyed.
    self->mState = kInitialised;
}

bool Plugin::clapStartProcessing(const clap_plugin* plugin)
{
    Plugin* self = from(plugin);
    if (!self || !self->checkState(self->mState == kActive,
                                   "clap_plugin.start_processing: not active or already processing"))
        return false;
    self->checkAudioThread("clap_plugin.start_processing");
    try
    {
        // A refusal or an exception leaves the object active but not processing, so process calls
        // keep returning an error.
        if (!self->startProcessing()) return false;
    }
    catch (...)
    {
        return false;
    }
    self->mState = kProcessing;
    return true;
}

void Plugin::clapStopProcessing(const clap_plugin* plugin)
{
    Plugin* self = from(plugin);
    if (!self ||
        !self->checkState(self->mState == kProcessing, "clap_plugin.stop_processing: not processing"))
        return;
    self->checkAudioThread("clap_plugin.stop_processing");
    try
    {
        self->stopProcessing();
    }
    catch (...)
    {
    }
    self->mState = kActive;
}

void Plugin::clapReset(const clap_plugin* plugin)
{
    Plugin* self = from(plugin);
    // Accepts both the active and the processing state, and changes neither.
    if (!self || !self->checkState(self->mState >= kActive, "clap_plugin.reset: not active")) return;
    try
    {
        self->reset();
    }
    catch (...)
    {
    }
}

clap_process_status Plugin::clapProcess(const clap_plugin* plugin, const clap_process* process)
{
    Plugin* self = from(plugin);
    if (!self || !self->checkState(self->mState == kProcessing, "clap_plugin.process: not processing"))
        return CLAP_PROCESS_ERROR;
    if (!process)
    {
        self->hostMisbehaving("clap_plugin.process: no process record");
        return CLAP_PROCESS_ERROR;
    }
    // Has to stand before the thread check, which reads the flag when the host offers no check of
    // its own.
    const ProcessMark mark;
    self->checkAudioThread("clap_plugin.process");
    try
    {
        return self->process(process);
    }
    catch (...)
    {
        return CLAP_PROCESS_ERROR;
    }
}

// No state is required, so the host may query extensions even before init. An unknown id is the
// override's to answer.
const void* Plugin::clapGetExtension(const clap_plugin* plugin, const char* id)
{
    Plugin* self = from(plugin);
    if (!self || !id) return nullptr;
    try
    {
        return self->extension(id);
    }
    catch (...)
    {
        return nullptr;
    }
}

void Plugin::clapOnMainThread(const clap_plugin* plugin)
{
    Plugin* self = from(plugin);
    if (!self) return;
    self->checkMainThread("clap_plugin.on_main_thread");
    try
    {
        self->onMainThread();
    }
    catch (...)
    {
    }
}

} // namespace clap::helpers

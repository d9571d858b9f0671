#pragma once
/* clap::helpers::Plugin: the small base of a CLAP plug-in object. It owns the clap_plugin record
   handed to the host and turns the host's calls into virtual calls of the object, never letting
   an exception cross back to the host. It fetches the host's extensions once, at init, checks
   the host's calls for thread and state misuse and reports misuse through the log hook and the
   host's log with severity 5 (host misbehaving), then goes on where that is safe (a misplaced
   call of a state the object is not in is refused). Extension records are the object's own: the
   base asks extension(id) for each id the host queries.

   Threads: the object is built, initialised, activated and destroyed on the host's main thread
   (the thread that constructed it counts as the main thread when the host offers no thread
   check); process runs on the audio thread, which the base marks for itself while it runs. */

#include "Platform/clap/ClapExtensions.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace clap::helpers
{

class Plugin
{
  public:
    Plugin(const clap_plugin_descriptor* descriptor, const clap_host* host);
    virtual ~Plugin() = default;
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    const clap_plugin* clapPlugin() const { return &mPlugin; }
    static Plugin* from(const clap_plugin* plugin) noexcept;

    // --- thread checks (the host's when it offers a complete one) ---
    bool hasThreadCheck() const { return mHostThreadCheck != nullptr; }
    bool isMainThread() const noexcept;
    bool isAudioThread() const noexcept;
    // Report misuse (severity 5) and return whether the call is on the right thread.
    bool checkMainThread(const char* operation) const noexcept;
    bool checkAudioThread(const char* operation) const noexcept;

    // --- reports: the log hook, and the host's log with the given severity ---
    void log(int32_t severity, const char* message) const noexcept;
    void hostMisbehaving(const char* message) const noexcept { log(CLAP_LOG_HOST_MISBEHAVING, message); }
    void reportPartial(const char* extension) const noexcept; // "<extension> is partially implemented"

    bool isActive() const { return mState >= kActive; }
    bool isProcessing() const { return mState == kProcessing; }

  protected:
    // --- the object's overrides ---
    virtual bool init() { return true; }
    virtual bool activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames) = 0;
    virtual void deactivate() {}
    virtual bool startProcessing() { return true; }
    virtual void stopProcessing() {}
    virtual void reset() {}
    virtual clap_process_status process(const clap_process* process) = 0;
    virtual const void* extension(const char* id) = 0;
    virtual void onMainThread() {}
    // Every message of the base and of log() goes here first (the object's debug output).
    virtual void logHook(const char* message) const noexcept = 0;

    // The host and the extensions it offered at init (null when absent).
    const clap_host* mHost;
    const clap_host_log* mHostLog = nullptr;
    const clap_host_thread_check* mHostThreadCheck = nullptr; // only when both functions exist
    const clap_host_thread_pool* mHostThreadPool = nullptr;
    const clap_host_params* mHostParams = nullptr;
    const clap_host_state* mHostState = nullptr;
    const clap_host_latency* mHostLatency = nullptr;
    const clap_host_timer_support* mHostTimerSupport = nullptr;

  private:
    enum State : int32_t
    {
        kCreated,
        kInitialised,
        kActive,
        kProcessing
    };

    template <class T> const T* hostExtension(const char* id) const noexcept;
    void fetchHostExtensions() noexcept;
    bool checkState(bool ok, const char* message) const noexcept;

    static bool clapInit(const clap_plugin* plugin);
    static void clapDestroy(const clap_plugin* plugin);
    static bool clapActivate(const clap_plugin* plugin, double rate, uint32_t minFrames, uint32_t maxFrames);
    static void clapDeactivate(const clap_plugin* plugin);
    static bool clapStartProcessing(const clap_plugin* plugin);
    static void clapStopProcessing(const clap_plugin* plugin);
    static void clapReset(const clap_plugin* plugin);
    static clap_process_status clapProcess(const clap_plugin* plugin, const clap_process* process);
    static const void* clapGetExtension(const clap_plugin* plugin, const char* id);
    static void clapOnMainThread(const clap_plugin* plugin);

    clap_plugin mPlugin;
    std::thread::id mMainThread; // the constructing thread
    std::atomic<int32_t> mState{kCreated};
};

} // namespace clap::helpers

/* q3host's side of one plug-in instance: the clap_host record it hands to create_plugin and the
   host extensions behind it (thread-check, log, params, state, latency, timer-support, audio-ports,
   note-ports, voice-info, and thread-pool when lanes are offered).

   Threads: the thread that made the context is the main thread; AudioThread and the pool lanes mark
   themselves as audio threads. Host functions that CLAP reserves for the main thread record a
   violation when called elsewhere, so the conformance check can report them. A host function
   that serves one plug-in extension (voice-info's changed, latency's changed, a rescan) records a
   violation when the plug-in does not offer that extension: strict hosts reject the instance. Log lines from
   the audio thread go into a fixed ring that pumpMainThread() collects: the audio thread never waits or
   prints. pumpMainThread() also runs request_callback and the plug-in's timers, as a host's main loop does;
   waitForFds() waits on the descriptors the plug-in registered (posix-fd-support) and calls its
   on_fd for those that are ready. The GUI host extension answers the editor's requests.
 */
#pragma once

#include "Core/Objects/HB_BoundedRing.h"
#include "Platform/clap/ClapGui.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace q3host
{

class LanePool;
struct LaneProfile;

// Milliseconds until the earliest of timers (records with a steady-clock `due`) is due, 0 when one
// is, at most atMost: how long a host's main loop may wait on its descriptors.
template <class Timers> int untilNextTimer(const Timers& timers, int atMost)
{
    const auto now = std::chrono::steady_clock::now();
    int wait = atMost;
    for (const auto& timer : timers)
    {
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timer.due - now).count();
        wait = static_cast<int>(std::clamp<decltype(ms)>(ms, 0, wait));
    }
    return wait;
}

class HostContext
{
  public:
    HostContext();
    ~HostContext();
    HostContext(const HostContext&) = delete;
    HostContext& operator=(const HostContext&) = delete;

    const clap_host* host() const { return &mHost; }
    // The instance whose timers and callbacks pumpMainThread() serves; null detaches.
    void attach(const clap_plugin* plugin) { mPlugin = plugin; }

    // Offers the thread-pool extension with this many lanes (the audio thread plus lanes - 1
    // workers); 0 withdraws it. One lane is a pool all the same, whose tasks all run on the audio
    // thread: a plug-in offered none may start threads of its own instead, which a one-lane
    // figure must not measure. Main thread, before create_plugin.
    void offerLanes(int lanes);
    int lanesUsed() const { return mLanesUsed.load(); } // the largest request_exec seen
    // The lanes' figures since resetLaneProfile() (audio thread, between requests); none without lanes.
    void resetLaneProfile() noexcept;
    LaneProfile laneProfile() const;

    // Main loop step: collects queued log lines, answers request_callback, fires due timers.
    void pumpMainThread();

    // Waits at most timeoutMs for a registered descriptor and calls on_fd for each ready one.
    void waitForFds(int timeoutMs);
    // Milliseconds until the next timer is due, at most atMost: how long a main loop may sleep.
    int msUntilNextTimer(int atMost) const;
    // What answers the editor's gui.request_resize (a frame that follows it); unset, the frame keeps
    // its size and the request is refused.
    std::function<bool(uint32_t width, uint32_t height)> onResizeRequest;
    bool guiClosed() const { return mGuiClosed; }
    // True once after the plug-in asked for a parameter flush (params.request_flush).
    bool takeFlushRequest() { return mFlushRequested.exchange(false); }
    // How often the plug-in asked for a rescan of every value (params.rescan with the values flag).
    int valueRescans() const { return mValueRescans; }
    // How often the plug-in said that its state changed (state.mark_dirty).
    int dirtyMarks() const { return mDirtyMarks; }

    bool isMainThread() const;
    static bool isAudioThread();
    static void markAudioThread(); // called once by every audio-side thread

    // Lines the plug-in logged ("severity: text"), kept for the tests; main thread.
    const std::vector<std::string>& logLines() const { return mLogLines; }
    // Host functions the plug-in called on the wrong thread ("params.rescan on the audio thread").
    std::vector<std::string> threadViolations() const;
    // Host functions the plug-in called for an extension it does not offer.
    std::vector<std::string> extensionViolations() const;
    int timerCount() const { return static_cast<int>(mTimers.size()); }
    int timerFirings() const { return mTimerFirings; }
    int callbacksServed() const { return mCallbacksServed; }

  private:
    struct Timer
    {
        clap_id id;
        std::chrono::milliseconds period;
        std::chrono::steady_clock::time_point due;
    };
    static constexpr int kLogRing = 256;
    static constexpr int kLogText = 512;
    struct LogEntry
    {
        int32_t severity;
        std::array<char, kLogText> text;
    };

    // The first few offences of one kind, written from any thread.
    class Offences
    {
      public:
        void add(const char* what) noexcept;
        std::vector<std::string> list(const std::string& suffix) const;

      private:
        std::array<std::atomic<const char*>, 8> mFirst{};
        std::atomic<int> mCount{0};
    };

    static HostContext& of(const clap_host* host);
    void requireMainThread(const char* what);
    // what serves the plug-in extension named: the plug-in must offer it
    void requireOffered(const char* what, const char* pluginExtension);
    void addLogLine(int32_t severity, const char* text);
    void queueLogLine(int32_t severity, const char* text) noexcept;
    void drainLog();
    void fireTimers();

    static const void* getExtension(const clap_host* host, const char* id);
    static void log(const clap_host* host, int32_t severity, const char* text);
    static bool registerTimer(const clap_host* host, uint32_t periodMs, clap_id* id);
    static bool unregisterTimer(const clap_host* host, clap_id id);
    static bool requestExec(const clap_host* host, uint32_t tasks);
    static bool registerFd(const clap_host* host, int fd, uint32_t flags);
    static bool unregisterFd(const clap_host* host, int fd);

    clap_host mHost{};
    clap_host_thread_check mThreadCheck{};
    clap_host_log mLog{};
    clap_host_params mParams{};
    clap_host_state mState{};
    clap_host_latency mLatency{};
    clap_host_timer_support mTimerSupport{};
    clap_host_audio_ports mAudioPorts{};
    clap_host_note_ports mNotePorts{};
    clap_host_voice_info mVoiceInfo{};
    clap_host_thread_pool mThreadPool{};
    clap_host_posix_fd_support mPosixFd{};
    clap_host_gui mGui{};

    // main thread only
    const clap_plugin* mPlugin = nullptr;
    std::vector<Timer> mTimers;
    std::vector<std::pair<int, uint32_t>> mFds; // descriptor, CLAP_POSIX_FD_* flags
    bool mGuiClosed = false;
    int mValueRescans = 0;
    int mDirtyMarks = 0;
    clap_id mNextTimerId = 1;
    std::vector<std::string> mLogLines;
    int mTimerFirings = 0;
    int mCallbacksServed = 0;
    LanePool* mLanes = nullptr;

    // any thread
    std::atomic<bool> mFlushRequested{false};
    std::atomic<bool> mCallbackRequested{false};
    std::atomic<int> mLanesUsed{0};
    Offences mWrongThread;
    Offences mNotOffered;
    // log ring: writers on any thread off the main one, the main thread reads in order
    HB_BoundedRing<LogEntry> mLogRing{kLogRing};
    std::atomic<int> mLogDropped{0};

    std::thread::id mMainThread;
};

} // namespace q3host

#include "q3host/Clap/HostContext.h"

#include "q3host/Play/LanePool.h"

#include <algorithm>
#include <poll.h>
#include <cstring>

namespace q3host
{

namespace
{
thread_local bool tAudioThread = false;

const char* severityName(int32_t severity)
{
    static const char* const names[] = {
        "debug", "info", "warning", "error", "fatal", "host misbehaving", "plug-in misbehaving"};
    return severity >= 0 && severity <= 6 ? names[severity] : "log";
}
} // namespace

HostContext::HostContext() : mMainThread(std::this_thread::get_id())
{
    mHost.clap_version = CLAP_VERSION_1_2;
    mHost.host_data = this;
    mHost.name = "q3host";
    mHost.vendor = "Quenta3";
    mHost.url = "";
    mHost.version = "1.0.0";
    mHost.get_extension = getExtension;
    // each command runs one activation, so a restart is the next command's
    mHost.request_restart = [](const clap_host*) {};
    mHost.request_process = [](const clap_host*) {}; // q3host always processes
    mHost.request_callback = [](const clap_host* h) { of(h).mCallbackRequested.store(true); };

    mThreadCheck.is_main_thread = [](const clap_host* h) { return of(h).isMainThread(); };
    mThreadCheck.is_audio_thread = [](const clap_host*) { return isAudioThread(); };
    mLog.log = log;
    mPosixFd.register_fd = registerFd;
    mPosixFd.modify_fd = [](const clap_host* h, int fd, uint32_t flags)
    { return unregisterFd(h, fd) && registerFd(h, fd, flags); };
    mPosixFd.unregister_fd = unregisterFd;
    mGui.resize_hints_changed = [](const clap_host*) {};
    mGui.request_resize = [](const clap_host* h, uint32_t width, uint32_t height)
    { return of(h).onResizeRequest && of(h).onResizeRequest(width, height); };
    mGui.request_show = [](const clap_host*) { return true; };
    mGui.request_hide = [](const clap_host*) { return true; };
    mGui.closed = [](const clap_host* h, bool) { of(h).mGuiClosed = true; };
    mParams.rescan = [](const clap_host* h, uint32_t flags)
    {
        of(h).requireMainThread("params.rescan");
        of(h).requireOffered("params.rescan", CLAP_EXT_PARAMS);
        if (flags & CLAP_PARAM_RESCAN_VALUES) ++of(h).mValueRescans;
    };
    mParams.clear = [](const clap_host* h, clap_id, uint32_t)
    {
        of(h).requireMainThread("params.clear");
        of(h).requireOffered("params.clear", CLAP_EXT_PARAMS);
    };
    // any thread; a host that is not processing flushes soon after
    mParams.request_flush = [](const clap_host* h)
    {
        of(h).requireOffered("params.request_flush", CLAP_EXT_PARAMS);
        of(h).mFlushRequested = true;
    };
    mState.mark_dirty = [](const clap_host* h)
    {
        of(h).requireMainThread("state.mark_dirty");
        of(h).requireOffered("state.mark_dirty", CLAP_EXT_STATE);
        ++of(h).mDirtyMarks;
    };
    mLatency.changed = [](const clap_host* h)
    {
        of(h).requireMainThread("latency.changed");
        of(h).requireOffered("latency.changed", CLAP_EXT_LATENCY);
    };
    mVoiceInfo.changed = [](const clap_host* h)
    {
        of(h).requireMainThread("voice-info.changed");
        of(h).requireOffered("voice-info.changed", CLAP_EXT_VOICE_INFO);
    };
    mTimerSupport.register_timer = registerTimer;
    mTimerSupport.unregister_timer = unregisterTimer;
    mAudioPorts.is_rescan_flag_supported = [](const clap_host* h, uint32_t)
    {
        of(h).requireMainThread("audio-ports.is_rescan_flag_supported");
        return false;
    };
    mAudioPorts.rescan = [](const clap_host* h, uint32_t)
    {
        of(h).requireMainThread("audio-ports.rescan");
        of(h).requireOffered("audio-ports.rescan", CLAP_EXT_AUDIO_PORTS);
    };
    mNotePorts.supported_dialects = [](const clap_host* h)
    {
        of(h).requireMainThread("note-ports.supported_dialects");
        return static_cast<uint32_t>(CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI);
    };
    mNotePorts.rescan = [](const clap_host* h, uint32_t)
    {
        of(h).requireMainThread("note-ports.rescan");
        of(h).requireOffered("note-ports.rescan", CLAP_EXT_NOTE_PORTS);
    };
    mThreadPool.request_exec = requestExec;
}

HostContext::~HostContext()
{
    delete mLanes;
}

HostContext& HostContext::of(const clap_host* host)
{
    return *static_cast<HostContext*>(host->host_data);
}

void HostContext::offerLanes(int lanes)
{
    delete mLanes;
    mLanes = lanes >= 1 ? new LanePool(lanes) : nullptr;
}

void HostContext::resetLaneProfile() noexcept
{
    if (mLanes) mLanes->resetProfile();
}

LaneProfile HostContext::laneProfile() const
{
    return mLanes ? mLanes->profile() : LaneProfile{};
}

bool HostContext::isMainThread() const
{
    return std::this_thread::get_id() == mMainThread;
}
bool HostContext::isAudioThread()
{
    return tAudioThread;
}
void HostContext::markAudioThread()
{
    tAudioThread = true;
}

const void* HostContext::getExtension(const clap_host* host, const char* id)
{
    HostContext& self = of(host);
    if (id == nullptr) return nullptr;
    const struct
    {
        const char* id;
        const void* extension;
    } table[] = {
        {CLAP_EXT_THREAD_CHECK, &self.mThreadCheck},
        {CLAP_EXT_LOG, &self.mLog},
        {CLAP_EXT_PARAMS, &self.mParams},
        {CLAP_EXT_STATE, &self.mState},
        {CLAP_EXT_LATENCY, &self.mLatency},
        {CLAP_EXT_TIMER_SUPPORT, &self.mTimerSupport},
        {CLAP_EXT_AUDIO_PORTS, &self.mAudioPorts},
        {CLAP_EXT_NOTE_PORTS, &self.mNotePorts},
        {CLAP_EXT_VOICE_INFO, &self.mVoiceInfo},
        {CLAP_EXT_THREAD_POOL, self.mLanes ? &self.mThreadPool : nullptr},
        {CLAP_EXT_POSIX_FD_SUPPORT, &self.mPosixFd},
        {CLAP_EXT_GUI, &self.mGui},
    };
    for (const auto& row : table)
        if (std::strcmp(row.id, id) == 0) return row.extension;
    return nullptr;
}

void HostContext::Offences::add(const char* what) noexcept
{
    const int at = mCount.fetch_add(1);
    if (at < static_cast<int>(mFirst.size())) mFirst[static_cast<size_t>(at)].store(what);
}

std::vector<std::string> HostContext::Offences::list(const std::string& suffix) const
{
    std::vector<std::string> out;
    const int count = std::min(mCount.load(), static_cast<int>(mFirst.size()));
    for (int i = 0; i < count; ++i)
        if (const char* what = mFirst[static_cast<size_t>(i)].load())
            if (std::find(out.begin(), out.end(), what + suffix) == out.end()) out.push_back(what + suffix);
    if (mCount.load() > count) out.push_back("and more calls" + suffix);
    return out;
}

void HostContext::requireMainThread(const char* what)
{
    if (!isMainThread()) mWrongThread.add(what);
}

void HostContext::requireOffered(const char* what, const char* pluginExtension)
{
    // get_extension is callable from any thread
    if (mPlugin != nullptr && mPlugin->get_extension(mPlugin, pluginExtension) == nullptr)
        mNotOffered.add(what);
}

std::vector<std::string> HostContext::threadViolations() const
{
    return mWrongThread.list(" called off the main thread");
}

std::vector<std::string> HostContext::extensionViolations() const
{
    return mNotOffered.list(" called, but the plug-in does not offer that extension");
}

void HostContext::log(const clap_host* host, int32_t severity, const char* text)
{
    HostContext& self = of(host);
    if (text == nullptr) text = "(null)";
    if (self.isMainThread())
    {
        self.drainLog();
        self.addLogLine(severity, text);
    }
    else
        self.queueLogLine(severity, text);
}

void HostContext::addLogLine(int32_t severity, const char* text)
{
    mLogLines.push_back(std::string(severityName(severity)) + ": " + text);
}

void HostContext::queueLogLine(int32_t severity, const char* text) noexcept
{
    const bool queued = mLogRing.tryPushWith(
        [&](LogEntry& entry)
        {
            entry.severity = severity;
            std::strncpy(entry.text.data(), text, kLogText - 1);
            entry.text[kLogText - 1] = '\0';
        });
    if (!queued) mLogDropped.fetch_add(1); // the main thread is behind: drop rather than wait
}

void HostContext::drainLog()
{
    LogEntry entry;
    while (mLogRing.tryPop(entry))
        addLogLine(entry.severity, entry.text.data());
    if (const int dropped = mLogDropped.exchange(0); dropped > 0)
        addLogLine(CLAP_LOG_WARNING, ("q3host dropped " + std::to_string(dropped) + " log lines").c_str());
}

void HostContext::pumpMainThread()
{
    drainLog();
    if (mPlugin == nullptr) return;
    if (mCallbackRequested.exchange(false))
    {
        ++mCallbacksServed;
        mPlugin->on_main_thread(mPlugin);
    }
    fireTimers();
}

void HostContext::fireTimers()
{
    const auto* support = static_cast<const clap_plugin_timer_support*>(
        mPlugin->get_extension(mPlugin, CLAP_EXT_TIMER_SUPPORT));
    if (support == nullptr || support->on_timer == nullptr) return;
    const auto now = std::chrono::steady_clock::now();
    // by index: a timer callback may register or unregister timers
    for (size_t i = 0; i < mTimers.size(); ++i)
    {
        if (mTimers[i].due > now) continue;
        mTimers[i].due = now + mTimers[i].period;
        ++mTimerFirings;
        support->on_timer(mPlugin, mTimers[i].id);
    }
}

int HostContext::msUntilNextTimer(int atMost) const
{
    return untilNextTimer(mTimers, atMost);
}

bool HostContext::registerTimer(const clap_host* host, uint32_t periodMs, clap_id* id)
{
    HostContext& self = of(host);
    self.requireMainThread("timer-support.register_timer");
    if (id == nullptr || !self.isMainThread()) return false;
    const auto period = std::chrono::milliseconds(std::max<uint32_t>(periodMs, 1));
    self.mTimers.push_back({self.mNextTimerId, period, std::chrono::steady_clock::now() + period});
    *id = self.mNextTimerId++;
    return true;
}

bool HostContext::unregisterTimer(const clap_host* host, clap_id id)
{
    HostContext& self = of(host);
    self.requireMainThread("timer-support.unregister_timer");
    if (!self.isMainThread()) return false;
    for (auto it = self.mTimers.begin(); it != self.mTimers.end(); ++it)
        if (it->id == id)
        {
            self.mTimers.erase(it);
            return true;
        }
    return false;
}

bool HostContext::registerFd(const clap_host* host, int fd, uint32_t flags)
{
    HostContext& self = of(host);
    self.requireMainThread("posix-fd-support.register_fd");
    self.requireOffered("posix-fd-support.register_fd", CLAP_EXT_POSIX_FD_SUPPORT);
    if (fd < 0 || !self.isMainThread()) return false;
    for (const auto& entry : self.mFds)
        if (entry.first == fd) return false;
    self.mFds.emplace_back(fd, flags);
    return true;
}

bool HostContext::unregisterFd(const clap_host* host, int fd)
{
    HostContext& self = of(host);
    self.requireMainThread("posix-fd-support.unregister_fd");
    const auto it = std::find_if(self.mFds.begin(), self.mFds.end(), [fd](const auto& e) { return e.first == fd; });
    if (it == self.mFds.end() || !self.isMainThread()) return false;
    self.mFds.erase(it);
    return true;
}

void HostContext::waitForFds(int timeoutMs)
{
    std::vector<pollfd> polled;
    for (const auto& [fd, flags] : mFds)
        polled.push_back({fd, static_cast<short>(((flags & CLAP_POSIX_FD_READ) ? POLLIN : 0) |
                                                 ((flags & CLAP_POSIX_FD_WRITE) ? POLLOUT : 0)),
                          0});
    if (polled.empty())
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return;
    }
    if (poll(polled.data(), polled.size(), timeoutMs) <= 0 || mPlugin == nullptr) return;
    const auto* support =
        static_cast<const clap_plugin_posix_fd_support*>(mPlugin->get_extension(mPlugin, CLAP_EXT_POSIX_FD_SUPPORT));
    if (support == nullptr || support->on_fd == nullptr) return;
    for (const pollfd& p : polled)
    {
        if (p.revents == 0) continue;
        const uint32_t flags = ((p.revents & POLLIN) ? CLAP_POSIX_FD_READ : 0u) |
                               ((p.revents & POLLOUT) ? CLAP_POSIX_FD_WRITE : 0u) |
                               ((p.revents & (POLLERR | POLLHUP)) ? CLAP_POSIX_FD_ERROR : 0u);
        support->on_fd(mPlugin, p.fd, flags);
    }
}

bool HostContext::requestExec(const clap_host* host, uint32_t tasks)
{
    HostContext& self = of(host);
    if (!isAudioThread() || self.mLanes == nullptr || self.mPlugin == nullptr) return false;
    const auto* pool = static_cast<const clap_plugin_thread_pool*>(
        self.mPlugin->get_extension(self.mPlugin, CLAP_EXT_THREAD_POOL));
    if (pool == nullptr || pool->exec == nullptr) return false;
    int seen = self.mLanesUsed.load();
    const int lanes = std::min(static_cast<int>(tasks), self.mLanes->lanes());
    while (lanes > seen && !self.mLanesUsed.compare_exchange_weak(seen, lanes))
    {
    }
    self.mLanes->run(self.mPlugin, pool, tasks);
    return true;
}

} // namespace q3host

#pragma once
/* HB_AudioManHostNotify: what the engine tells its host and when, owned by HB_AudioMan, which
   keeps the public operations and hands them here. The host callback (pages, parameters, the
   patch name, latency, controller assignments, the idle tick) and the idle callback are set and
   called on the main thread. The latency the host was last told lives here, and so do the marks
   that decide when the idle tick tells it a new one: those of the wrappers' reset and transport
   start come from their threads (atomics the tick consumes); the rest belong to the tick. */

#include <atomic>
#include <cstdint>

// Host notification: code 0 page (index: the page), 1 a parameter changed (its index), 2 the patch
// file name changed, 3 the latency changed (the new latency), 8 a controller assignment changed,
// 11 idle tick.
using HB_HostCallback = void (*)(int32_t code, int32_t index, void* data);
using HB_IdleCallback = void (*)(void* data);

class HB_AudioManHostNotify
{
  public:
    // notifyFlags: when the idle tick tells the host about a pending latency change
    static constexpr int32_t kNotifyEveryTick = 0x1;
    static constexpr int32_t kNotifyEverySecond = 0x2;
    static constexpr int32_t kNotifyAtOnceOnReset = 0x4; // exactly 4: reset notifies at once
    static constexpr int32_t kNotifyAfterReset = 0x8;
    static constexpr int32_t kNotifyAfterTransport = 0x10;
    static constexpr int32_t kTicksPerNotifySecond = 20;

    // --- main thread: the callbacks ---
    void setHostCallback(HB_HostCallback callback, void* data) noexcept;
    void setIdleCallback(HB_IdleCallback callback, void* data) noexcept;
    bool hasHostCallback() const noexcept { return mHostCallback != nullptr; }
    // Calls the host callback when there is one (the engine decides whether it may).
    void callHost(int32_t code, int32_t index) const;
    // The end of a timer tick: the idle callback, then code 11 when the host gave its data.
    void callTickCallbacks() const;

    // --- main thread: latency ---
    int32_t getNotifyFlags() const noexcept { return mNotifyFlags; }
    void setNotifyFlags(int32_t flags) noexcept { mNotifyFlags = flags; }
    // The latency the engine's modules report changed: a new total for the host to hear of.
    void latencyTotalChanged() noexcept { mLatencyNotifyPending = true; }
    // True once per pending change, and only while the flags let the host hear of it.
    bool takeLatencyNotice() noexcept;
    // One idle tick's triggers (every tick, once a second, after a reset, after a transport
    // start): true when one of them asks to tell the host. Consumes the marks.
    bool tickAsksForNotice() noexcept;
    // Whether the modules' latency moved since the last tick looked; remembers it.
    bool latencyMoved(int32_t samples) noexcept;
    // The modules' latency as the engine last heard of it (without the base latency buffer).
    int32_t getBaseLatency() const noexcept { return mBaseLatency; }
    void setBaseLatency(int32_t samples) noexcept { mBaseLatency = samples; }

    // --- any thread: the marks the wrappers set ---
    void noteReset() noexcept { mResetNotifyPending.store(true, std::memory_order_relaxed); }
    void noteTransportChanged() noexcept { mTransportChanged.store(true, std::memory_order_relaxed); }

  private:
    // main thread
    HB_HostCallback mHostCallback = nullptr;
    void* mHostCallbackData = nullptr;
    HB_IdleCallback mIdleCallback = nullptr;
    void* mIdleCallbackData = nullptr;
    int32_t mNotifyFlags = kNotifyEveryTick;
    int32_t mNotifyCountdown = 0;
    bool mLatencyNotifyPending = false;
    int32_t mLastReportedLatency = 0;
    int32_t mBaseLatency = 0;
    // written by wrapper threads, consumed by the tick
    std::atomic<bool> mResetNotifyPending{false};
    std::atomic<bool> mTransportChanged{false};
};

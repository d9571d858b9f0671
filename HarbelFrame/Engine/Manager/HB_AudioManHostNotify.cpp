/*
 * Stores the host and idle callbacks and decides when the idle tick may report a latency change. A
 * change sets a pending mark, tickAsksForNotice says whether this tick reports, and
 * takeLatencyNotice then hands the mark out once.
 */
#include "Engine/Manager/HB_AudioManHostNotify.h"

void HB_AudioManHostNotify::setHostCallback(HB_HostCallback callback, void* data) noexcept
{
    mHostCallback = callback;
    mHostCallbackData = data;
}

void HB_AudioManHostNotify::setIdleCallback(HB_IdleCallback callback, void* data) noexcept
{
    mIdleCallback = callback;
    mIdleCallbackData = data;
}

void HB_AudioManHostNotify::callHost(int32_t code, int32_t index) const
{
    if (mHostCallback) mHostCallback(code, index, mHostCallbackData);
}

void HB_AudioManHostNotify::callTickCallbacks() const
{
    if (mIdleCallback) mIdleCallback(mIdleCallbackData);
    // Unlike callHost, this needs the host's data pointer as well.
    if (mHostCallback && mHostCallbackData) mHostCallback(11, 0, mHostCallbackData);
}

bool HB_AudioManHostNotify::takeLatencyNotice() noexcept
{
    // With no flags set the mark stays pending, so flags set later can still report it.
    if (mNotifyFlags == 0 || !mLatencyNotifyPending) return false;
    mLatencyNotifyPending = false;
    return true;
}

bool HB_AudioManHostNotify::tickAsksForNotice() noexcept
{
    bool asks = (mNotifyFlags & kNotifyEveryTick) != 0;
    // Starting from 0, the first tick triggers at once, then every 20th.
    if (mNotifyCountdown-- <= 1)
    {
        mNotifyCountdown = kTicksPerNotifySecond;
        asks = asks || (mNotifyFlags & kNotifyEverySecond) != 0;
    }
    // The exchange stands before the flag test, so the mark is consumed even when its flag is off
    // and cannot fire later.
    if (mResetNotifyPending.exchange(false, std::memory_order_relaxed) && (mNotifyFlags & kNotifyAfterReset))
        asks = true;
    if (mTransportChanged.exchange(false, std::memory_order_relaxed) && (mNotifyFlags & kNotifyAfterTransport))
        asks = true;
    return asks;
}

bool HB_AudioManHostNotify::latencyMoved(int32_t samples) noexcept
{
    const bool moved = samples != mLastReportedLatency;
    mLastReportedLatency = samples;
    return moved;
}

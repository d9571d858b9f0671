#include "Engine/Meters/HB_StopWatch.h"

#include "Core/Log/HB_STD_Log.h"
#include "Engine/Render/HB_GlobalData.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr auto kWatchOrder = std::memory_order_relaxed;

uint64_t ticksBetween(uint64_t from, uint64_t to)
{
    return to >= from ? to - from : 0; // a clock that went back gives no time
}

} // namespace

uint64_t HB_StopWatch::machAbsoluteTime()
{
    return HB_STD::getMachTime();
}

HB_StopWatch::HB_StopWatch(HB_AudioMan* engine, const char* name, int32_t mode, HB_StopWatch* master,
                           Clock clock)
    : HB_AudioObject(engine, name), mMode(mode), mMaster(master), mClock(clock ? clock : &machAbsoluteTime)
{
    setModuleProperties(0, 0, 0, 0, 0);
}

HB_StopWatch::HB_StopWatch(Clock clock)
    : HB_AudioObject(nullptr, "StopWatch"), mClock(clock ? clock : &machAbsoluteTime)
{
    setModuleProperties(0, 0, 0, 0, 0);
    mStartTime.store(mClock(), kWatchOrder);
    mRunning.store(true, kWatchOrder);
}

HB_StopWatch::~HB_StopWatch()
{
    HB_STD::debugPrint("max CPU @ %s: %f", getName(), mMaxCpu);
}

// Masters are set at construction and exist before their watches, so a chain has no cycle.
HB_StopWatch* HB_StopWatch::outermost() noexcept
{
    HB_StopWatch* watch = this;
    while (watch->mMaster)
        watch = watch->mMaster;
    return watch;
}

const HB_StopWatch* HB_StopWatch::outermost() const noexcept
{
    const HB_StopWatch* watch = this;
    while (watch->mMaster)
        watch = watch->mMaster;
    return watch;
}

void HB_StopWatch::measure(int32_t operation, int32_t samples, double sampleRate) noexcept
{
    HB_StopWatch* watch = outermost();
    if (operation == kStart)
        watch->start();
    else if (operation == kStop)
        watch->stop(samples, sampleRate);
}

void HB_StopWatch::start() noexcept
{
    if (mRunning.load(kWatchOrder))
    {
        HB_STD::debugPrint("StopWatch %s started while running", getName());
        return;
    }
    mStartTime.store(mClock(), kWatchOrder);
    mRunning.store(true, kWatchOrder);
}

void HB_StopWatch::stop(int32_t samples, double sampleRate) noexcept
{
    if (!mRunning.load(kWatchOrder))
    {
        HB_STD::debugPrint("StopWatch %s stopped while idle", getName());
        return;
    }
    const uint64_t now = mClock();
    mStopTime.store(now, kWatchOrder);
    mRunning.store(false, kWatchOrder);

    const int32_t covered = std::max(samples, 0);
    advanceHistory(covered);
    // Added rather than stored: after an advance the entry is empty, and a stop of 0 samples
    // joins the current entry, so the sums always equal the history's entries.
    const uint64_t duration = ticksBetween(mStartTime.load(kWatchOrder), now);
    mDurations[mHistoryIndex] += duration;
    mSamples[mHistoryIndex] += static_cast<uint64_t>(covered);
    mTickSum += duration;
    mSampleSum += static_cast<uint64_t>(covered);
    updateCpu(sampleRate);
}

// One entry per started 64 samples; beyond a whole round every entry is cleared once anyway.
void HB_StopWatch::advanceHistory(int32_t samples) noexcept
{
    const int64_t entries = (static_cast<int64_t>(samples) + kSamplesPerEntry - 1) / kSamplesPerEntry;
    const int32_t steps = static_cast<int32_t>(std::min<int64_t>(entries, kHistorySize));
    for (int32_t i = 0; i < steps; ++i)
    {
        mHistoryIndex = mHistoryIndex + 1 < kHistorySize ? mHistoryIndex + 1 : 0;
        mTickSum -= mDurations[mHistoryIndex];
        mSampleSum -= mSamples[mHistoryIndex];
        mDurations[mHistoryIndex] = 0;
        mSamples[mHistoryIndex] = 0;
    }
}

// Ticks are nanoseconds: ticks x 0.001 / samples x (rate / 10000) is the time taken in percent
// of the time the samples play for.
void HB_StopWatch::updateCpu(double sampleRate) noexcept
{
    if (mSampleSum == 0 || !(sampleRate > 0.0) || !std::isfinite(sampleRate)) return;
    mCpu = static_cast<double>(mTickSum) * 0.001 / static_cast<double>(mSampleSum) * (sampleRate / 10000.0);
    if (mCpu > mMaxCpu) mMaxCpu = mCpu;
}

uint64_t HB_StopWatch::getElapsed() const noexcept
{
    const HB_StopWatch* watch = outermost();
    const uint64_t started = watch->mStartTime.load(kWatchOrder);
    if (watch->mRunning.load(kWatchOrder)) return ticksBetween(started, watch->mClock());
    return ticksBetween(started, watch->mStopTime.load(kWatchOrder));
}

void HB_StopWatch::process(int32_t*, int32_t* count, circuitModule*, globalData* g) noexcept
{
    const int32_t ticks = count ? *count : 0;
    measure(mMode, ticks * 16, g ? g->sampleRateD : 0.0);
}

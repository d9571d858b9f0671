#include "Voices/Circuits/HB_ManagedGlobalData.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{

constexpr int32_t kSignalRecordFloats = 16;

// Zeroed, on cache lines of its own: voices rendered on other lanes never write a line this
// buffer shares. Released with std::free.
template <class T> T* alignedBuffer(int64_t count)
{
    constexpr size_t kLine = 64;
    const size_t bytes =
        (static_cast<size_t>(std::max<int64_t>(count, 1)) * sizeof(T) + kLine - 1) & ~(kLine - 1);
    void* block = std::aligned_alloc(kLine, bytes);
    if (!block) throw std::bad_alloc();
    std::memset(block, 0, bytes);
    return static_cast<T*>(block);
}

// The runs of wanted records (bit k: record k; bit 63: 63 and above) below count in order, as
// visit(first record, records); a run of wanted records lies end to end.
template <class F> void forEachRun(uint64_t wanted, int32_t count, F&& visit) noexcept
{
    if (count < 64) wanted &= (uint64_t{1} << std::max(count, 0)) - 1;
    while (wanted != 0)
    {
        const int32_t c = std::countr_zero(wanted);
        const int32_t run = std::countr_one(wanted >> c);
        const int32_t end = c + run == 64 ? count : c + run;
        if (end > c) visit(c, end - c);
        if (c + run == 64) return;
        wanted &= ~(((uint64_t{1} << run) - 1) << c);
    }
}

void copyRecords(float* to, const float* from, int32_t first, int32_t records, int32_t size) noexcept
{
    const ptrdiff_t at = static_cast<ptrdiff_t>(first) * size;
    std::memcpy(to + at, from + at, sizeof(float) * static_cast<size_t>(size) * static_cast<size_t>(records));
}

} // namespace

void ManagedGlobalData::copyPlanned(float* to, const float* from, uint64_t wanted, int32_t count,
                                    int32_t size, CopyPlan& plan) noexcept
{
    if (plan.wanted != wanted || plan.count != count)
    {
        plan.wanted = wanted;
        plan.count = count;
        plan.runCount = 0;
        forEachRun(wanted, count,
                   [&](int32_t first, int32_t records)
                   {
                       if (plan.runCount < CopyPlan::kMaxRuns) plan.runs[plan.runCount] = {first, records};
                       plan.runCount = std::min(plan.runCount + 1, CopyPlan::kMaxRuns + 1);
                   });
    }
    if (plan.runCount > CopyPlan::kMaxRuns)
        forEachRun(wanted, count,
                   [&](int32_t first, int32_t records) { copyRecords(to, from, first, records, size); });
    else
        for (int32_t r = 0; r < plan.runCount; ++r)
            copyRecords(to, from, plan.runs[r].first, plan.runs[r].records, size);
}

ManagedGlobalData::ManagedGlobalData(const globalData& engine, int32_t channelBuffers)
    : globalData(engine), mChannelCapacity(std::max(channelBuffers, 0)),
      mSignalCapacity(std::max(engine.modSignalCount, 0))
{
    mChannels = alignedBuffer<float>(static_cast<int64_t>(mChannelCapacity) * 64);
    mSignals = alignedBuffer<float>(static_cast<int64_t>(mSignalCapacity) * kSignalRecordFloats);
    mGateFlags = alignedBuffer<int32_t>(mSignalCapacity);
    copyContents(engine);
    pointToOwnBuffers();
}

ManagedGlobalData::~ManagedGlobalData()
{
    std::free(mChannels);
    std::free(mSignals);
    std::free(mGateFlags);
}

void ManagedGlobalData::pointToOwnBuffers() noexcept
{
    busScratch = mChannels;
    modSignals = reinterpret_cast<HB_ModSignalRecord*>(mSignals);
    gateFlags = mGateFlags;
    // the engine's count can never exceed what this record was sized for
    modSignalCount = std::min(modSignalCount, mSignalCapacity);
}

void ManagedGlobalData::copyContents(const globalData& engine) noexcept
{
    if (engine.busScratch)
        std::memcpy(mChannels, engine.busScratch, sizeof(float) * 64 * static_cast<size_t>(mChannelCapacity));
    copyModulation(engine);
}

void ManagedGlobalData::copyModulation(const globalData& engine, uint64_t rewrittenRows) noexcept
{
    const int32_t signals = std::min(engine.modSignalCount, mSignalCapacity);
    if (engine.modSignals && rewrittenRows == 0 && signals > 0)
        std::memcpy(mSignals, engine.modSignals,
                    sizeof(float) * kSignalRecordFloats * static_cast<size_t>(signals));
    else if (engine.modSignals)
        copyPlanned(mSignals, engine.modSignals[0], ~(rewrittenRows & ~(uint64_t{1} << 63)), signals,
                    kSignalRecordFloats, mSignalPlan);
    if (engine.gateFlags && signals > 0)
        std::memcpy(mGateFlags, engine.gateFlags, sizeof(int32_t) * static_cast<size_t>(signals));
}

void ManagedGlobalData::refreshFrom(const globalData& engine, int32_t keepFirst, int32_t keepLast,
                                    uint64_t channels, int32_t keepBelow, const Unmoved& unmoved) noexcept
{
    refreshRecord(engine, keepBelow, keepFirst, keepLast);
    // +0 over +0 changes no bit
    const uint64_t standing = unmoved.engineAtZero & heldAtZero() & ~(uint64_t{1} << 63);
    copyChannels(engine, channels & ~standing);
    mChannelsClear = false; // the voice's modules write them next
    mPlusZero.start = -1;
    copyModulation(engine, unmoved.rewrittenRows);
}

void ManagedGlobalData::copyChannels(const globalData& engine, uint64_t channels) noexcept
{
    // bit 63 stands for every buffer from 63 on; bits past the buffers stand for none
    if (engine.busScratch)
        copyPlanned(mChannels, engine.busScratch, channels, mChannelCapacity, 64, mChannelPlan);
}

void ManagedGlobalData::refreshRecordAndChannels(const globalData& engine, int32_t keepBelow,
                                                 int32_t keepFirst, int32_t keepLast,
                                                 bool engineChannelsClear) noexcept
{
    refreshRecord(engine, keepBelow, keepFirst, keepLast);
    takeChannels(engine, engineChannelsClear);
}

void ManagedGlobalData::takeChannels(const globalData& engine, bool engineChannelsClear) noexcept
{
    if (engine.busScratch && !(engineChannelsClear && mChannelsClear))
    {
        std::memcpy(mChannels, engine.busScratch, sizeof(float) * 64 * static_cast<size_t>(mChannelCapacity));
        mChannelsClear = engineChannelsClear;
        mPlusZero.start = -1;
    }
}

void ManagedGlobalData::refreshRecord(const globalData& engine, int32_t keepBelow, int32_t keepFirst,
                                      int32_t keepLast) noexcept
{
    constexpr int32_t kValues = static_cast<int32_t>(sizeof(modValues) / sizeof(modValues[0]));
    // the values kept, below keepBelow and keepFirst .. keepLast, are never copied over
    const int32_t below = std::clamp(keepBelow, 0, kValues);
    const int32_t first = std::clamp(keepFirst, below, kValues);
    const int32_t after = std::max(std::min(keepLast, kValues - 1) + 1, first);
    copyFromKeepingValues(engine, below, first, after);
    pointToOwnBuffers();
}

void ManagedGlobalData::clearChannels() noexcept
{
    std::memset(mChannels, 0, sizeof(float) * 64 * static_cast<size_t>(mChannelCapacity));
    mChannelsClear = true;
    mPlusZero.start = -1;
}

float* ManagedGlobalData::channel(int32_t c) noexcept
{
    return c >= 0 && c < mChannelCapacity ? mChannels + static_cast<ptrdiff_t>(c) * 64 : nullptr;
}

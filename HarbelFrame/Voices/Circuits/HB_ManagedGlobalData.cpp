/*
 * Keeps a private copy of the engine's globalData record for a voice, with channel, signal and
 * gate flag buffers of its own behind the base's pointers. The constructor copies everything;
 * refreshFrom later copies only what may differ, replaying a list of stretches that planRefresh
 * builds and planHolds checks. refreshRecord, takeChannels and clearChannels are the plain ways
 * without a plan. The marks about clear channels and rows left unwritten are shared by these
 * methods and decide what the next copy may skip.
 */
#include "Voices/Circuits/HB_ManagedGlobalData.h"

#include "Core/Log/HB_SystemInfo.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <immintrin.h>
#include <iterator>
#include <new>

namespace
{

constexpr int32_t kSignalRecordFloats = 16;
constexpr int32_t kRecordLastQuarter = kSignalRecordFloats - 1;

// Zeroed, on cache lines of its own: voices rendered on other lanes never write a line this
// buffer shares. Released with std::free.
template <class T> T* alignedBuffer(int64_t count)
{
    // Rounding up to whole lines also meets aligned_alloc's rule that the size be a multiple of
    // the alignment: 17 int32_t are 68 bytes and take 128.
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
        // A run that reaches bit 63 goes on to count: bits 62 and 63 with a count of 100 give
        // records 62 to 99.
        const int32_t end = c + run == 64 ? count : c + run;
        if (end > c) visit(c, end - c);
        if (c + run == 64) return;
        wanted &= ~(((uint64_t{1} << run) - 1) << c);
    }
}

// The stretches by 32-byte moves, four at a time while they last, the last move of a stretch
// ending on its last byte (no stretch overlaps what it is copied from, so a byte written twice
// takes the same value). A library move's start costs about as much as a stretch.
[[gnu::target("avx")]] void copyStretchesVex(const auto* stretches, int32_t count) noexcept
{
    constexpr size_t kMove = 32;
    for (int32_t n = 0; n < count; ++n)
    {
        unsigned char* to = stretches[n].to;
        const unsigned char* from = stretches[n].from;
        const size_t bytes = stretches[n].bytes;
        if (bytes < kMove)
        {
            std::memcpy(to, from, bytes);
            continue;
        }
        size_t k = 0;
        for (; k + 4 * kMove <= bytes; k += 4 * kMove)
        {
            const auto* source = reinterpret_cast<const __m256i*>(from + k);
            auto* target = reinterpret_cast<__m256i*>(to + k);
            const __m256i a = _mm256_loadu_si256(source);
            const __m256i b = _mm256_loadu_si256(source + 1);
            const __m256i c = _mm256_loadu_si256(source + 2);
            const __m256i d = _mm256_loadu_si256(source + 3);
            _mm256_storeu_si256(target, a);
            _mm256_storeu_si256(target + 1, b);
            _mm256_storeu_si256(target + 2, c);
            _mm256_storeu_si256(target + 3, d);
        }
        for (; k + kMove <= bytes; k += kMove)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + k),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + k)));
        // A stretch of 200 bytes takes one round of four moves and two single ones, up to byte
        // 192; this move then covers bytes 168 to 199. Stretches shorter than one move went to
        // memcpy above, as it would start before their first byte.
        if (k < bytes)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + bytes - kMove),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + bytes - kMove)));
    }
}

} // namespace

// Both capacities are fixed here for the life of the record. The engine's busScratch, when set,
// has to hold at least channelBuffers buffers of 64 floats, since full copies take the whole
// capacity.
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

// Has to follow each copy of the engine's record, which brings the engine's pointers along:
// without it the voice would write into the engine's buffers.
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
    const int32_t signals = std::min(engine.modSignalCount, mSignalCapacity);
    if (engine.modSignals && signals > 0)
        std::memcpy(mSignals, engine.modSignals, sizeof(HB_ModSignalRecord) * static_cast<size_t>(signals));
    if (engine.gateFlags && signals > 0)
        std::memcpy(mGateFlags, engine.gateFlags, sizeof(int32_t) * static_cast<size_t>(signals));
}

void ManagedGlobalData::refreshFrom(const globalData& engine, int32_t keepFirst, int32_t keepLast,
                                    uint64_t channels, int32_t keepBelow, const Unmoved& unmoved) noexcept
{
    const KeptValues kept = keptValues(keepBelow, keepFirst, keepLast);
    const uint64_t held = heldAtZero();
    // +0 over +0 changes no bit
    const uint64_t standing = unmoved.engineAtZero & held & ~(uint64_t{1} << 63);
    // With engineAtZero 0110, held 0011 and channels 1111, only buffer 1 stands, and 0, 2 and 3
    // are copied. Bit 63 cannot stand, because it speaks for several buffers at once.
    const uint64_t wanted = channels & ~standing;
    // Has to run before planRefresh and the closing assignments, since it compares against the
    // plan, mRowChanges and mLeft that they overwrite.
    const uint64_t stood = rowsThatStand(engine, unmoved);
    // Rows in rewrittenRows are not copied either and keep their old contents here, so whoever
    // sets those bits has to be sure the render writes them.
    const uint64_t wantedRows = ~((unmoved.rewrittenRows | stood) & ~(uint64_t{1} << 63));
    if (!planHolds(engine, kept, wanted, wantedRows)) planRefresh(engine, kept, wanted, wantedRows);
    // Both branches write the same bytes. copyStretchesVex is built with AVX instructions, so it
    // must not be entered on a processor without them.
    if (HB_SystemInfo::takesVexRoad())
        copyStretchesVex(mPlan.stretches, mPlan.count);
    else
        for (int32_t n = 0; n < mPlan.count; ++n)
            std::memcpy(mPlan.stretches[n].to, mPlan.stretches[n].from, mPlan.stretches[n].bytes);
    // the words the main thread stores while the render runs
    for (size_t k = 0; k < std::size(activeSignals); ++k)
        activeSignals[k] = engine.activeSignal(static_cast<int32_t>(k));
    pointToOwnBuffers();
    mChannelsClear = false; // the voice's modules write them next
    mPlusZero.start = -1;
    // a buffer taken holds +0 where the engine's does; one left holds what it held
    plusZeroChannels = ((channels & unmoved.engineAtZero) | (held & ~channels)) & ~(uint64_t{1} << 63);
    mRowChanges = unmoved.rowChanges;
    idleRows = kNoGraphRows; // the render's graph notes its rows
    standingRows = mLeft.lastQuarter == kRecordLastQuarter ? stood : 0;
    // The note of rows left serves one refresh; kept longer, it could vouch for rows the coming
    // render writes.
    mLeft = {};
}

uint64_t ManagedGlobalData::rowsThatStand(const globalData& engine, const Unmoved& unmoved) const noexcept
{
    // a row the render before left unwritten still holds what the refresh before left there, the
    // engine's row then; while no watched row changed since, that is the engine's row now
    const bool stands = mLeft.forTicks == engine.totalTicks && mRowChanges == unmoved.rowChanges &&
                        engine.modSignals == mPlan.rows && mPlan.engine == &engine;
    // The clamp to 63 keeps the shift defined and bit 63 out of the result: 5 signals give the
    // mask 11111, 80 give bits 0 to 62.
    const int32_t signals = std::clamp(std::min(engine.modSignalCount, mSignalCapacity), 0, 63);
    return stands ? mLeft.rows & unmoved.watchedRows & ((uint64_t{1} << signals) - 1) : 0;
}

// Turns the two kept ranges into bounds with below <= first <= after <= kValues, so no part built
// from them has a negative length. keepBelow 4, keepFirst 10 and keepLast 12 give {4, 10, 13},
// given that many values: 4 to 9 and 13 onward are copied. A keepLast below keepFirst keeps
// nothing there.
ManagedGlobalData::KeptValues ManagedGlobalData::keptValues(int32_t keepBelow, int32_t keepFirst,
                                                            int32_t keepLast) noexcept
{
    constexpr int32_t kValues = static_cast<int32_t>(sizeof(modValues) / sizeof(modValues[0]));
    // the values kept, below keepBelow and keepFirst .. keepLast, are never copied over
    const int32_t below = std::clamp(keepBelow, 0, kValues);
    const int32_t first = std::clamp(keepFirst, below, kValues);
    return {below, first, std::max(std::min(keepLast, kValues - 1) + 1, first)};
}

// The plan holds addresses and sizes, not contents, so it can be replayed while these match even
// though the engine's data has changed. The capacities are not compared, as they stay as
// constructed.
bool ManagedGlobalData::planHolds(const globalData& engine, const KeptValues& kept, uint64_t channels,
                                  uint64_t wantedRows) const noexcept
{
    const RefreshPlan& plan = mPlan;
    return plan.engine == &engine && plan.channelBuffers == engine.busScratch &&
           plan.rows == engine.modSignals && plan.gateFlags == engine.gateFlags &&
           plan.signals == std::min(engine.modSignalCount, mSignalCapacity) && plan.channels == channels &&
           plan.wantedRows == wantedRows && plan.kept.below == kept.below && plan.kept.first == kept.first &&
           plan.kept.after == kept.after;
}

// Joins a stretch to the one before when both source and target continue it. With no values kept,
// the record up to activeSignals becomes a single copy.
void ManagedGlobalData::addStretch(unsigned char* to, const unsigned char* from, size_t bytes) noexcept
{
    if (bytes == 0) return;
    RefreshPlan& plan = mPlan;
    if (plan.count > 0)
    {
        Stretch& last = plan.stretches[plan.count - 1];
        if (last.to + last.bytes == to && last.from + last.bytes == from)
        {
            last.bytes += bytes;
            return;
        }
    }
    if (plan.count < RefreshPlan::kMaxStretches) plan.stretches[plan.count++] = {to, from, bytes};
}

void ManagedGlobalData::planRefresh(const globalData& engine, const KeptValues& kept, uint64_t channels,
                                    uint64_t wantedRows) noexcept
{
    const int32_t signals = std::min(engine.modSignalCount, mSignalCapacity);
    RefreshPlan& plan = mPlan;
    plan.engine = &engine;
    plan.channelBuffers = engine.busScratch;
    plan.rows = engine.modSignals;
    plan.gateFlags = engine.gateFlags;
    plan.signals = signals;
    plan.kept = kept;
    plan.channels = channels;
    plan.wantedRows = wantedRows;
    plan.count = 0;
    // the record as copyFromKeepingValues takes it, but for the words read atomically
    constexpr size_t values = offsetof(globalData, modValues);
    constexpr size_t active = offsetof(globalData, activeSignals);
    constexpr size_t activeEnd = active + sizeof(activeSignals);
    constexpr int32_t kValues = static_cast<int32_t>(sizeof(modValues) / sizeof(modValues[0]));
    // The cast to the base matters: the offsets count from the start of globalData, and the last
    // part ends at its size, so the members this class adds are not copied over.
    auto* to = reinterpret_cast<unsigned char*>(static_cast<globalData*>(this));
    const auto* from = reinterpret_cast<const unsigned char*>(&engine);
    const auto part = [&](size_t at, size_t end) { addStretch(to + at, from + at, end - at); };
    const auto valueAt = [](int32_t k) { return values + sizeof(float) * static_cast<size_t>(k); };
    part(0, values);
    part(valueAt(kept.below), valueAt(kept.first));
    part(valueAt(kept.after), valueAt(kValues));
    // Relies on activeSignals lying behind modValues in globalData; in the other order end - at
    // would wrap to a huge size.
    part(valueAt(kValues), active);
    part(activeEnd, sizeof(globalData));
    const auto runs = [&](uint64_t wanted, int32_t count, float* own, const float* theirs, int32_t size)
    {
        forEachRun(wanted, count,
                   [&](int32_t first, int32_t records)
                   {
                       const size_t at =
                           sizeof(float) * static_cast<size_t>(first) * static_cast<size_t>(size);
                       addStretch(reinterpret_cast<unsigned char*>(own) + at,
                                  reinterpret_cast<const unsigned char*>(theirs) + at,
                                  sizeof(float) * static_cast<size_t>(size) * static_cast<size_t>(records));
                   });
    };
    // bit 63 stands for every buffer from 63 on; bits past the buffers stand for none
    if (engine.busScratch) runs(channels, mChannelCapacity, mChannels, engine.busScratch, 64);
    if (engine.modSignals) runs(wantedRows, signals, mSignals, engine.modSignals[0], kSignalRecordFloats);
    if (engine.gateFlags && signals > 0)
        addStretch(reinterpret_cast<unsigned char*>(mGateFlags),
                   reinterpret_cast<const unsigned char*>(engine.gateFlags),
                   sizeof(int32_t) * static_cast<size_t>(signals));
}

// The keep arguments come in another order than in refreshFrom, here and in refreshRecord; all are
// int32_t, so the compiler does not catch a swap.
void ManagedGlobalData::refreshRecordAndChannels(const globalData& engine, int32_t keepBelow,
                                                 int32_t keepFirst, int32_t keepLast,
                                                 bool engineChannelsClear) noexcept
{
    refreshRecord(engine, keepBelow, keepFirst, keepLast);
    takeChannels(engine, engineChannelsClear);
}

void ManagedGlobalData::takeChannels(const globalData& engine, bool engineChannelsClear) noexcept
{
    // Skipped when both sides hold nothing but +0, since the copy would change no bit. Otherwise
    // the whole capacity is taken, and the engine's clear mark with it.
    if (engine.busScratch && !(engineChannelsClear && mChannelsClear))
    {
        std::memcpy(mChannels, engine.busScratch, sizeof(float) * 64 * static_cast<size_t>(mChannelCapacity));
        mChannelsClear = engineChannelsClear;
        mPlusZero.start = -1;
    }
    plusZeroChannels = mChannelsClear ? ownChannels() : 0;
}

void ManagedGlobalData::refreshRecord(const globalData& engine, int32_t keepBelow, int32_t keepFirst,
                                      int32_t keepLast) noexcept
{
    const KeptValues kept = keptValues(keepBelow, keepFirst, keepLast);
    copyFromKeepingValues(engine, kept.below, kept.first, kept.after);
    pointToOwnBuffers();
    // With the note dropped, the next refreshFrom finds no standing rows and takes each row
    // outside rewrittenRows afresh.
    mLeft = {};
}

void ManagedGlobalData::clearChannels() noexcept
{
    std::memset(mChannels, 0, sizeof(float) * 64 * static_cast<size_t>(mChannelCapacity));
    // Lets the next takeChannels skip its copy if the engine's channels are clear as well.
    mChannelsClear = true;
    mPlusZero.start = -1;
    plusZeroChannels = ownChannels();
}

uint64_t ManagedGlobalData::ownChannels() const noexcept
{
    // Bit 63 stays out because it stands for several buffers: 8 buffers give 0xFF, 63 or more give
    // bits 0 to 62.
    return mChannelCapacity >= 63 ? ~(uint64_t{1} << 63) : (uint64_t{1} << mChannelCapacity) - 1;
}

float* ManagedGlobalData::channel(int32_t c) noexcept
{
    return c >= 0 && c < mChannelCapacity ? mChannels + static_cast<ptrdiff_t>(c) * 64 : nullptr;
}

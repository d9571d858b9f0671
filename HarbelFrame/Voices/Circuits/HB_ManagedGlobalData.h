#pragma once
/* ManagedGlobalData: one voice's own globalData record, which the buffered voice circuit refreshes
   from the engine's record before each of the voice's renders. Audio thread, on the lane that
   renders the voice, except construction and destruction (set-up thread). */

#include "Engine/Render/HB_GlobalData.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// What a refresh of a voice's record may leave as it stands, as the same values stand there already
// or are written before anything reads them (bit 63 of a mask stands for nothing).
struct ManagedGlobalDataUnmoved
{
    uint64_t rewrittenRows = 0; // rows the caller writes whole next (bit r: row r)
    uint64_t engineAtZero = 0;  // the engine's channel buffers that hold +0 only
    // the engine's rows the caller watches (bit r, below 63), and the count of their changes: it
    // moves whenever a writer may have moved one of them, and when other rows are watched
    uint64_t watchedRows = 0;
    uint64_t rowChanges = 0;
};

// The engine's rows voices may leave standing (ManagedGlobalData::noteRowsLeft), bit r for row r
// below 63, and the count of their changes that each refresh compares: the writers of those rows
// say when they may have moved one. The voice circuit's audio thread moves it outside the voice
// phase or on one lane, whose refreshes read it; noteLeft comes from any lane.
class EngineRowWatch
{
  public:
    // Rows a voice left: those not watched yet join the watch at the next look.
    void noteLeft(uint64_t rows) noexcept
    {
        if ((rows & ~mWatched) != 0) mNewlyLeft.fetch_or(rows & ~mWatched, std::memory_order_relaxed);
    }
    // Before a sub-block's voices: rows that join move the count, as they may have moved while
    // they were not watched.
    void look() noexcept
    {
        if (mNewlyLeft.load(std::memory_order_relaxed) == 0) return;
        mWatched |= mNewlyLeft.exchange(0, std::memory_order_relaxed);
        ++mChanges;
    }
    // After a voice's rows were copied into the engine's: a watched row among them but those of
    // left, which held the engine's bits already, moves the count, and the watch starts again
    // from the rows voices leave after it.
    void noteWritten(uint64_t rows, uint64_t left = 0) noexcept
    {
        if ((rows & mWatched & ~left) == 0) return;
        ++mChanges;
        mWatched = 0;
    }
    // Something else wrote the engine's rows of the voices' modules.
    void moved() noexcept { ++mChanges; }
    // No row watched, the count moved: the engine's rows start again (activation).
    void reset() noexcept
    {
        ++mChanges;
        mWatched = 0;
        mNewlyLeft.store(0, std::memory_order_relaxed);
    }
    uint64_t getWatched() const noexcept { return mWatched; }
    uint64_t getChanges() const noexcept { return mChanges; }

  private:
    uint64_t mWatched = 0;
    uint64_t mChanges = 1;
    alignas(64) std::atomic<uint64_t> mNewlyLeft{0}; // on a line of its own: most blocks none
};

// A voice's private globalData: a copy of the engine's record whose channel buffers, modulation
// buffers and gate flags point to buffers of its own (on cache lines of their own, sized at creation).
class ManagedGlobalData : public globalData
{
  public:
    // channelBuffers: 64-sample buffers behind busScratch (the engine's numChannels plus its
    // bus channels).
    ManagedGlobalData(const globalData& engine, int32_t channelBuffers);
    ManagedGlobalData(const ManagedGlobalData&) = delete;
    ManagedGlobalData& operator=(const ManagedGlobalData&) = delete;
    ~ManagedGlobalData();

    // What a refresh may leave as it stands (ManagedGlobalDataUnmoved).
    using Unmoved = ManagedGlobalDataUnmoved;
    // Copies the engine's record and buffer contents over this one, keeping this record's own
    // buffers and its current values of modulation indexes below keepBelow and keepFirst..keepLast.
    // Of the channel buffers only those in channels (bit c: channel c; bit 63: 63 and above): the
    // others keep what they hold. A buffer of unmoved.engineAtZero that this record holds as +0
    // over the whole sub-block (heldAtZero) and a row of unmoved.rewrittenRows are not copied, nor
    // a watched row that stood (noteRowsLeft) while the count of changes stayed; those go into
    // standingRows when the render before ended on the last quarter. plusZeroChannels then holds
    // the buffers known to hold +0: those taken from unmoved.engineAtZero and those kept at +0.
    // Audio thread.
    void refreshFrom(const globalData& engine, int32_t keepFirst, int32_t keepLast,
                     uint64_t channels = ~uint64_t{0}, int32_t keepBelow = 0,
                     const Unmoved& unmoved = {}) noexcept;
    // The channel buffers known to hold +0 over all their samples: every one after a clear (or a
    // take of clear engine buffers), else those the voice's last module noted for a whole sub-block.
    uint64_t heldAtZero() const noexcept
    {
        if (mChannelsClear) return ~uint64_t{0};
        return mPlusZero.start == 0 && mPlusZero.count == kWholeTicks ? mPlusZero.channels : 0;
    }
    // Copies the engine's record and channel buffers only, keeping this record's modulation
    // buffers and gate flags, and its values of indexes below keepBelow and keepFirst..keepLast.
    // Audio thread.
    // engineChannelsClear: the engine's channel buffers hold +0 only, so buffers known to hold
    // +0 need no copy.
    void refreshRecordAndChannels(const globalData& engine, int32_t keepBelow, int32_t keepFirst,
                                  int32_t keepLast, bool engineChannelsClear = false) noexcept;
    // The record part of refreshRecordAndChannels alone.
    void refreshRecord(const globalData& engine, int32_t keepBelow, int32_t keepFirst,
                       int32_t keepLast) noexcept;
    // The channel part of refreshRecordAndChannels alone. Both it and clearChannels leave
    // plusZeroChannels at every buffer when the buffers are clear, else at none.
    void takeChannels(const globalData& engine, bool engineChannelsClear) noexcept;
    void clearChannels() noexcept;
    // Every channel buffer holds +0 only: they were cleared, or copied from clear engine
    // buffers, and no module has run on them since.
    bool areChannelsClear() const { return mChannelsClear; }
    // The channels (bit c: channel c) the voice's last module left holding +0 only over ticks
    // [start, start + count) of the sub-block at totalTicks, until the record writes its channels
    // again (a refresh, a take or a clear); another sub-block's are not known.
    void notePlusZeroChannels(uint64_t channels, uint64_t ticks, int32_t start, int32_t count) noexcept
    {
        mPlusZero = {channels, ticks, start, count};
    }
    uint64_t getPlusZeroChannels(uint64_t ticks, int32_t start, int32_t count) const noexcept
    {
        const bool same = mPlusZero.ticks == ticks && mPlusZero.start == start && mPlusZero.count == count;
        return same ? mPlusZero.channels : 0;
    }

    // At the end of a render over [ticks, nextTicks) whose last quarter is lastQuarter: the rows
    // (bit r, below 63) nothing wrote since its refresh. They still hold what the refresh left when
    // the next refresh comes at nextTicks with nothing written between (refreshRecord forgets them).
    void noteRowsLeft(uint64_t rows, uint64_t nextTicks, int32_t lastQuarter) noexcept
    {
        mLeft = {rows, nextTicks, lastQuarter};
    }
    uint64_t getLeftRows() const noexcept { return mLeft.rows; }

    float* channel(int32_t c) noexcept; // none beyond the buffers
    int32_t getChannelBufferCount() const { return mChannelCapacity; }
    int32_t getSignalCapacity() const { return mSignalCapacity; }

  private:
    // A stretch of bytes a refresh copies from the engine's record or buffers into this record's.
    struct Stretch
    {
        unsigned char* to;
        const unsigned char* from;
        size_t bytes;
    };
    // The values a refresh leaves: [0, below) and [first, after).
    struct KeptValues
    {
        int32_t below;
        int32_t first;
        int32_t after;
    };
    // The stretches of a refresh, kept while what they were found from stands: a voice's refreshes
    // mostly copy what the one before copied. Stretches that lie end to end are one.
    struct RefreshPlan
    {
        // the record's five stretches, then at most 32 runs of channels and 32 of rows, the gate flags
        static constexpr int32_t kMaxStretches = 5 + 32 + 32 + 1;
        const globalData* engine = nullptr; // none planned yet
        const float* channelBuffers = nullptr;
        const HB_ModSignalRecord* rows = nullptr;
        const int32_t* gateFlags = nullptr;
        int32_t signals = 0;
        KeptValues kept{};
        uint64_t channels = 0;
        uint64_t wantedRows = 0;
        int32_t count = 0;
        Stretch stretches[kMaxStretches];
    };
    static KeptValues keptValues(int32_t keepBelow, int32_t keepFirst, int32_t keepLast) noexcept;
    uint64_t rowsThatStand(const globalData& engine, const Unmoved& unmoved) const noexcept;
    bool planHolds(const globalData& engine, const KeptValues& kept, uint64_t channels,
                   uint64_t wantedRows) const noexcept;
    void planRefresh(const globalData& engine, const KeptValues& kept, uint64_t channels,
                     uint64_t wantedRows) noexcept;
    void addStretch(unsigned char* to, const unsigned char* from, size_t bytes) noexcept;
    void pointToOwnBuffers() noexcept;
    uint64_t ownChannels() const noexcept; // bit c for each buffer c below 63
    void copyContents(const globalData& engine) noexcept;
    static constexpr int32_t kWholeTicks = 4; // the 64 samples of a channel buffer

    RefreshPlan mPlan;             // the voice's lane alone
    float* mChannels = nullptr;    // mChannelCapacity x 64 floats
    float* mSignals = nullptr;     // mSignalCapacity x 16 floats
    int32_t* mGateFlags = nullptr; // mSignalCapacity entries
    int32_t mChannelCapacity = 0;
    int32_t mSignalCapacity = 0;
    bool mChannelsClear = false;
    struct LeftRows
    {
        uint64_t rows = 0;
        uint64_t forTicks = ~uint64_t{0}; // none
        int32_t lastQuarter = -1;
    } mLeft;                  // the voice's lane
    uint64_t mRowChanges = 0; // unmoved.rowChanges at the last refresh
    struct PlusZero
    {
        uint64_t channels = 0;
        uint64_t ticks = 0;
        int32_t start = -1; // none noted
        int32_t count = 0;
    } mPlusZero; // lane of the voice writes, the mixer reads after the join
};

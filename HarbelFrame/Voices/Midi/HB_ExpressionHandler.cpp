/*
 * Keeps the entries packed from oldest to newest in a fixed array. update compacts away stale and
 * replaced entries and appends the new one, so findValue, scanning from the end, meets the newest
 * match first. Each match refreshes the stamp that update later checks for staleness, so a value
 * stays as long as voices keep reading it.
 */
#include "Voices/Midi/HB_ExpressionHandler.h"

#include "Core/Log/HB_STD_Log.h"

#include <atomic>

static_assert(std::atomic_ref<uint64_t>::is_always_lock_free, "lastTime stamps must not take a lock");
static_assert(alignof(ExpressionHandler::ExpressionEntry) >= std::atomic_ref<uint64_t>::required_alignment);

namespace
{

uint64_t loadTime(const uint64_t& time) noexcept
{
    // atomic_ref needs a non-const object, hence the cast; the object is only read. Relaxed order
    // is enough because the stamp publishes no other data.
    return std::atomic_ref<uint64_t>(const_cast<uint64_t&>(time)).load(std::memory_order_relaxed);
}

void storeTime(uint64_t& time, uint64_t value) noexcept
{
    std::atomic_ref<uint64_t>(time).store(value, std::memory_order_relaxed);
}

bool isBoundToNote(const ExpressionHandler::ExpressionEntry& entry) noexcept
{
    return entry.note != ExpressionHandler::kNone || entry.noteId != ExpressionHandler::kNone;
}

} // namespace

ExpressionHandler::ExpressionHandler()
{
    reset();
}

void ExpressionHandler::reset()
{
    for (ExpressionEntry& entry : entries)
        entry = ExpressionEntry{};
    count = 0;
    noteChange();
}

bool ExpressionHandler::isStale(const ExpressionEntry& entry, uint64_t time) const noexcept
{
    // With time 20, a stamp of 5 gives 15 and stays, a stamp of 4 gives 16 and is stale. A time
    // before the stamp wraps to a huge difference and also counts as stale.
    return isBoundToNote(entry) && time - loadTime(entry.lastTime) > kStaleTicks;
}

void ExpressionHandler::dropFirst()
{
    for (int32_t i = 1; i < count; ++i)
        entries[i - 1] = entries[i];
    --count;
}

double ExpressionHandler::update(int32_t note, int32_t channel, int32_t noteId, uint64_t time, double value)
{
    const ExpressionEntry fresh{note, channel, noteId, value, time, time};
    noteChange();
    if (note == kNone && channel == kNone && noteId == kNone)
    {
        entries[0] = fresh;
        count = 1;
        return value;
    }
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const ExpressionEntry& entry = entries[i];
        const bool sameNote = entry.note == note && entry.channel == channel;
        // Without the kNone test, an update that has no note id would remove every entry that has
        // none either.
        const bool sameId = noteId != kNone && entry.noteId == noteId;
        if (isStale(entry, time) || sameNote || sameId) continue;
        // kept never exceeds i, so the move overwrites only slots already examined.
        if (kept != i) entries[kept] = entry;
        ++kept;
    }
    count = kept;
    // Runs after the compaction, so the oldest entry is given up only when 64 others remain; the
    // append then lands on index 63.
    if (count == kMaxEntries) dropFirst();
    entries[count++] = fresh;
    return value;
}

double ExpressionHandler::findValue(int32_t note, int32_t channel, int32_t noteId, uint64_t now) noexcept
{
    for (int32_t i = count - 1; i >= 0; --i)
    {
        ExpressionEntry& entry = entries[i];
        const bool matches = entry.noteId != kNone ? entry.noteId == noteId
                                                   : (entry.channel == kNone || entry.channel == channel) &&
                                                         (entry.note == kNone || entry.note == note);
        if (!matches) continue;
        // Several voices can match the same entry at once, so a plain store here would be a data
        // race.
        storeTime(entry.lastTime, now);
        return entry.value;
    }
    return baseValue;
}

int32_t ExpressionHandler::purgeNote(int32_t note, int32_t channel, int32_t noteId, uint64_t now,
                                     uint64_t minAge)
{
    int32_t kept = 0;
    const int32_t before = count;
    for (int32_t i = 0; i < before; ++i)
    {
        const ExpressionEntry& entry = entries[i];
        const bool sameNote = entry.note == note && entry.channel == channel && entry.noteId == noteId;
        // Testing now against firstTime first keeps the unsigned subtraction from wrapping into a
        // huge age.
        if (sameNote && now >= entry.firstTime && now - entry.firstTime >= minAge)
        {
            HB_STD::debugPrint("purging %d event because it wasn't set ina while and requested for purge", i);
            continue;
        }
        if (kept != i) entries[kept] = entry;
        ++kept;
    }
    count = kept;
    if (kept != before) noteChange();
    return before - kept;
}

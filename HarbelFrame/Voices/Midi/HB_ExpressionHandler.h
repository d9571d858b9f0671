#pragma once
/* ExpressionHandler: the latest values of one per-note expression (MPE or host note expressions)
   for up to 64 notes at once, addressed by key and channel or by the host's note id.

   The expression module "ModX: ModX" owns one handler per expression it tracks: its event handler
   writes every incoming value with update, its per-voice process reads them back with findValue.
   Entries bound to a note that were not used for more than kStaleTicks are dropped on the next
   update, so notes that ended without a final expression event do not fill the table. Entries
   with neither key nor note id (a value for a channel, or for everything) never go stale.

   Threads: update, purgeNote and reset run on one thread at a time (event delivery). findValue
   runs on the voice threads after the events of a sub-block were stored, several voices at once;
   each match stamps the entry's lastTime with the current tick through an atomic reference, the
   only field those calls write. */

#include <cstdint>

class ExpressionHandler
{
  public:
    static constexpr int32_t kMaxEntries = 64;
    static constexpr uint64_t kStaleTicks = 15; // an entry older than this (unsigned) is dropped
    static constexpr int32_t kNone = -1;        // key, channel or note id absent

    struct ExpressionEntry
    {
        int32_t note = kNone;    // key 0..127
        int32_t channel = kNone; // MIDI channel
        int32_t noteId = kNone;  // host note identifier
        double value = 0.0;
        uint64_t firstTime = 0; // tick of the update that wrote the entry
        uint64_t lastTime = 0;  // tick of the last write or match: compared for staleness
    };

    ExpressionHandler();
    virtual ~ExpressionHandler() = default;

    virtual void setBaseValue(double value)
    {
        baseValue = value;
        noteChange();
    }
    // Every entry back to {-1, -1, -1, 0, 0, 0}; count 0.
    virtual void reset();

    // Records value for the key, channel and note id at tick time; returns value. All three -1
    // makes the table that one entry.
    double update(int32_t note, int32_t channel, int32_t noteId, uint64_t time, double value);

    // The newest entry for a voice playing key on channel with noteId: an entry with a note id
    // matches only that id; one without matches when its channel is -1 or the voice's and its key
    // is -1 or the voice's. A match stamps lastTime with now and gives its value; otherwise
    // baseValue. Never allocates; voice threads.
    double findValue(int32_t note, int32_t channel, int32_t noteId, uint64_t now) noexcept;

    // Removes, keeping the order of the rest, every entry whose key, channel and note id all equal
    // the given ones and whose firstTime lies minAge or more ticks before now; logs each removal.
    // Returns the number removed.
    int32_t purgeNote(int32_t note, int32_t channel, int32_t noteId, uint64_t now, uint64_t minAge);

    // From now on every change of the table or base value (update, reset, a purge that removes,
    // setBaseValue) also adds one to *counter: an owner of several handlers learns from one word
    // that none changed. Null: no counter. The counter must outlive the handler's changes.
    void countChangesIn(uint64_t* counter) noexcept { changeCounter = counter; }

    int32_t getCount() const { return count; }
    const ExpressionEntry& getEntry(int32_t index) const { return entries[index]; } // 0..count-1
    double getBaseValue() const { return baseValue; }

  private:
    bool isStale(const ExpressionEntry& entry, uint64_t time) const noexcept;
    void dropFirst();
    void noteChange() noexcept
    {
        if (changeCounter) ++*changeCounter;
    }

    double baseValue = 0.0;
    int32_t count = 0; // entries in use, oldest first
    ExpressionEntry entries[kMaxEntries];
    uint64_t* changeCounter = nullptr; // not owned: countChangesIn
};

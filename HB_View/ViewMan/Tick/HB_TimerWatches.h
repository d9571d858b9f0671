#pragma once
/* The words sleeping timers watch. A timer that only follows values the engine writes without a
   message (meters, the held-key mask, a graph's update count), or state of the editor's own that
   its owner writes without telling the control (a preset list's flags), may sleep: its control leaves the
   timer chain, and each tick compares the words it watches, kept side by side here, instead of
   visiting the control, its ports and the parameter records behind them. A word that moved, or
   the last tick of the sleep, wakes the control, and its timer runs in that same tick. A sleep
   or a wake relinks the chain over the members it was last collected from, walking no tree.
   Editor thread only. */

#include <atomic>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

class HB_ViewControl;

// A value's bytes where the engine writes them; the address is borrowed for as long as the view
// interface's value roads stand.
struct HB_WatchedWord
{
    const void* at = nullptr;
    uint32_t size = 0;
};

class HB_TimerWatches
{
  public:
    static constexpr uint32_t kMaxBytes = 16;

    // The control sleeps on words (their bytes as they are now), for at most ticks ticks (0: until
    // a word moves). False, and nothing kept, when a word has no address or is too long.
    bool add(HB_ViewControl* control, std::span<const HB_WatchedWord> words, uint32_t ticks);
    // The control sleeps on no word: only the end of its ticks (0: none) or remove wakes it. For a
    // timer whose work only the control's own calls start (a value given to it, an edit).
    void addUntilWoken(HB_ViewControl* control, uint32_t ticks);
    // One tick passes: each sleeper whose word moved or whose last tick came is taken out, and
    // woken(control, ticks it slept) is called for it, once.
    template <class Woken> void serve(Woken&& woken);
    // The control's words are no longer watched; the ticks it slept (0 when it did not sleep).
    uint32_t remove(const HB_ViewControl* control);

    // The chain as collected from the control tree, sleepers among them: its members from now on,
    // linked from head without the sleepers.
    void takeChainMembers(HB_ViewControl*& head);
    // After a sleep began or ended: the members awake, linked from head in their order (nothing
    // done when none began or ended since the last link). True when a sleep ended: a member joined
    // whose timer has yet to run; a sleep that only began leaves nothing to run.
    bool relinkChain(HB_ViewControl*& head);
    // A control goes: neither a member nor watched any more (the chain is collected afresh).
    void forget(const HB_ViewControl* control);

  private:
    struct Entry
    {
        const void* at; // null (and size 0) for a sleep on no word
        HB_ViewControl* control;
        uint32_t size;
        uint32_t since; // the tick the sleep began
        uint32_t ticks; // how long it lasts at the most; 0: until a word moves
        uint8_t seen[kMaxBytes];
    };
    static void readBytes(const void* at, uint32_t size, uint8_t* into);
    // inline for the whole aligned word most sleepers watch: each tick asks it of every entry
    static bool moved(const Entry& entry)
    {
        if (entry.size != sizeof(uint32_t) || reinterpret_cast<uintptr_t>(entry.at) % alignof(uint32_t) != 0)
            return movedBytes(entry);
        uint32_t seen;
        std::memcpy(&seen, entry.seen, sizeof seen);
        return std::atomic_ref<uint32_t>(*const_cast<uint32_t*>(static_cast<const uint32_t*>(entry.at)))
                   .load(std::memory_order_relaxed) != seen;
    }
    static bool movedBytes(const Entry& entry);
    // the control's first entry and those after it that are its too, taken out; the ticks it slept
    uint32_t takeOut(size_t first);

    std::vector<Entry> mEntries; // a sleeper's words side by side, in the order it gave them
    uint32_t mTick = 0;
    std::vector<HB_ViewControl*> mMembers; // borrowed: in chain order
    bool mSleepersChanged = false;
    bool mSleeperWoke = false; // since the last link
};

template <class Woken> void HB_TimerWatches::serve(Woken&& woken)
{
    ++mTick;
    for (size_t i = 0; i < mEntries.size();)
    {
        const Entry& entry = mEntries[i];
        const bool due = entry.ticks != 0 && mTick - entry.since >= entry.ticks;
        if (!due && !moved(entry))
        {
            ++i;
            continue;
        }
        size_t first = i;
        while (first > 0 && mEntries[first - 1].control == entry.control)
            --first;
        HB_ViewControl* control = entry.control;
        const uint32_t slept = takeOut(first);
        i = first;
        woken(control, slept);
    }
}

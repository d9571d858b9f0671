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
    // What each tick reads, and no more: four to a cache line. A watched word longer than four
    // bytes is kept as pieces of four.
    struct Piece
    {
        const void* at; // null (and size 0) for a sleep on no word
        uint32_t seen;  // the first size bytes as they were
        uint32_t size;  // 0 to 4
    };
    // Read only when a piece moved or a sleep may have run out; mSleeps[i] is mPieces[i]'s.
    struct Sleep
    {
        HB_ViewControl* control;
        uint32_t since; // the tick the sleep began
        uint32_t ticks; // how long it lasts at the most; 0: until a word moves
    };
    static constexpr uint32_t kPieceBytes = sizeof(Piece::seen);
    static uint32_t readBytes(const void* at, uint32_t size);
    // inline for the whole aligned word most sleepers watch: each tick asks it of every piece
    static bool moved(const Piece& piece)
    {
        if (piece.size != kPieceBytes || reinterpret_cast<uintptr_t>(piece.at) % alignof(uint32_t) != 0)
            return movedBytes(piece);
        return std::atomic_ref<uint32_t>(*const_cast<uint32_t*>(static_cast<const uint32_t*>(piece.at)))
                   .load(std::memory_order_relaxed) != piece.seen;
    }
    static bool movedBytes(const Piece& piece);
    bool isDue(const Sleep& sleep) const { return sleep.ticks != 0 && mTick - sleep.since >= sleep.ticks; }
    void push(const Piece& piece, const Sleep& sleep);
    // the control's first piece and those after it that are its too, taken out; the ticks it slept
    uint32_t takeOut(size_t first);
    // the earliest tick at which a sleep left runs out, after a tick that may have reached it
    void findNextDue();

    std::vector<Piece> mPieces; // a sleeper's pieces side by side, in the order it gave its words
    std::vector<Sleep> mSleeps;
    uint32_t mTick = 0;
    uint32_t mNextDue = 0;                 // no sleep runs out before this tick (while mTimed)
    bool mTimed = false;                   // a sleep with a limit may be kept
    std::vector<HB_ViewControl*> mMembers; // borrowed: in chain order
    bool mSleepersChanged = false;
    bool mSleeperWoke = false; // since the last link
};

template <class Woken> void HB_TimerWatches::serve(Woken&& woken)
{
    ++mTick;
    // the sleeps' limits are asked only in a tick that one of them may have reached
    const bool dueNow = mTimed && static_cast<int32_t>(mTick - mNextDue) >= 0;
    for (size_t i = 0; i < mPieces.size();)
    {
        if (!moved(mPieces[i]) && !(dueNow && isDue(mSleeps[i])))
        {
            ++i;
            continue;
        }
        HB_ViewControl* control = mSleeps[i].control;
        size_t first = i;
        while (first > 0 && mSleeps[first - 1].control == control)
            --first;
        const uint32_t slept = takeOut(first);
        i = first;
        woken(control, slept);
    }
    if (dueNow) findNextDue();
}

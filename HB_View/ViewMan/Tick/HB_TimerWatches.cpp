#include "ViewMan/Tick/HB_TimerWatches.h"

#include "Core/Control/HB_ViewControl.h"

#include <algorithm>
#include <atomic>
#include <utility>

bool HB_TimerWatches::add(HB_ViewControl* control, std::span<const HB_WatchedWord> words, uint32_t ticks)
{
    if (!control || words.empty()) return false;
    for (const HB_WatchedWord& word : words)
        if (!word.at || word.size == 0 || word.size > kMaxBytes) return false;
    remove(control);
    for (const HB_WatchedWord& word : words)
        for (uint32_t offset = 0; offset < word.size; offset += kPieceBytes)
        {
            const void* at = static_cast<const uint8_t*>(word.at) + offset;
            const uint32_t size = std::min(kPieceBytes, word.size - offset);
            push(Piece{at, readBytes(at, size), size}, Sleep{control, mTick, ticks});
        }
    return true;
}

void HB_TimerWatches::addUntilWoken(HB_ViewControl* control, uint32_t ticks)
{
    if (!control) return;
    remove(control);
    push(Piece{nullptr, 0, 0}, Sleep{control, mTick, ticks});
}

void HB_TimerWatches::push(const Piece& piece, const Sleep& sleep)
{
    mPieces.push_back(piece);
    mSleeps.push_back(sleep);
    mSleepersChanged = true;
    if (sleep.ticks == 0) return;
    const uint32_t due = sleep.since + sleep.ticks;
    if (!mTimed || static_cast<int32_t>(due - mNextDue) < 0) mNextDue = due;
    mTimed = true;
}

uint32_t HB_TimerWatches::remove(const HB_ViewControl* control)
{
    const auto found = std::find_if(mSleeps.begin(), mSleeps.end(),
                                    [control](const Sleep& s) { return s.control == control; });
    return found == mSleeps.end() ? 0 : takeOut(static_cast<size_t>(found - mSleeps.begin()));
}

uint32_t HB_TimerWatches::takeOut(size_t first)
{
    const HB_ViewControl* control = mSleeps[first].control;
    const uint32_t slept = mTick - mSleeps[first].since;
    size_t end = first;
    while (end < mSleeps.size() && mSleeps[end].control == control)
        ++end;
    const auto from = static_cast<std::ptrdiff_t>(first), to = static_cast<std::ptrdiff_t>(end);
    mPieces.erase(mPieces.begin() + from, mPieces.begin() + to);
    mSleeps.erase(mSleeps.begin() + from, mSleeps.begin() + to);
    mSleepersChanged = true;
    mSleeperWoke = true;
    return slept; // a limit it had may leave mNextDue early: a tick then finds nothing due
}

void HB_TimerWatches::findNextDue()
{
    mTimed = false;
    for (const Sleep& sleep : mSleeps)
    {
        if (sleep.ticks == 0) continue;
        const uint32_t due = sleep.since + sleep.ticks;
        if (!mTimed || static_cast<int32_t>(due - mNextDue) < 0) mNextDue = due;
        mTimed = true;
    }
}

void HB_TimerWatches::takeChainMembers(HB_ViewControl*& head)
{
    mMembers.clear();
    for (HB_ViewControl* c = head; c; c = c->getTimerNext())
        mMembers.push_back(c);
    mSleepersChanged = true;
    relinkChain(head);
}

bool HB_TimerWatches::relinkChain(HB_ViewControl*& head)
{
    if (!std::exchange(mSleepersChanged, false)) return false;
    HB_ViewControl** cursor = &head;
    *cursor = nullptr;
    for (HB_ViewControl* c : mMembers)
        if (!c->isTimerAsleep()) HB_ViewControl::linkTimer(c, cursor);
    return std::exchange(mSleeperWoke, false);
}

void HB_TimerWatches::forget(const HB_ViewControl* control)
{
    mMembers.clear();
    remove(control);
}

// The engine writes these words as it plays: each read is a relaxed atomic one, a whole word where
// the engine writes a whole word.
uint32_t HB_TimerWatches::readBytes(const void* at, uint32_t size)
{
    if (size == kPieceBytes && reinterpret_cast<uintptr_t>(at) % alignof(uint32_t) == 0)
        return std::atomic_ref<uint32_t>(*const_cast<uint32_t*>(static_cast<const uint32_t*>(at)))
            .load(std::memory_order_relaxed);
    auto* bytes = const_cast<uint8_t*>(static_cast<const uint8_t*>(at));
    uint32_t seen = 0; // byte i in bits 8i up, as movedBytes asks them
    for (uint32_t i = 0; i < size; ++i)
        seen |= uint32_t{std::atomic_ref<uint8_t>(bytes[i]).load(std::memory_order_relaxed)} << (8 * i);
    return seen;
}

// Byte by byte against the bytes seen, up to the first that moved: no copy, no memcmp call, whose
// code an idle tick would otherwise fetch (a sleep on no word has no bytes).
bool HB_TimerWatches::movedBytes(const Piece& piece)
{
    auto* bytes = const_cast<uint8_t*>(static_cast<const uint8_t*>(piece.at));
    for (uint32_t i = 0; i < piece.size; ++i)
        if (std::atomic_ref<uint8_t>(bytes[i]).load(std::memory_order_relaxed) !=
            static_cast<uint8_t>(piece.seen >> (8 * i)))
            return true;
    return false;
}

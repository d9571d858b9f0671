#include "ViewMan/Tick/HB_TimerWatches.h"

#include "Core/Control/HB_ViewControl.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

bool HB_TimerWatches::add(HB_ViewControl* control, std::span<const HB_WatchedWord> words, uint32_t ticks)
{
    if (!control || words.empty()) return false;
    for (const HB_WatchedWord& word : words)
        if (!word.at || word.size == 0 || word.size > kMaxBytes) return false;
    remove(control);
    for (const HB_WatchedWord& word : words)
    {
        Entry entry{word.at, control, word.size, mTick, ticks, {}};
        readBytes(word.at, word.size, entry.seen);
        mEntries.push_back(entry);
    }
    mSleepersChanged = true;
    return true;
}

void HB_TimerWatches::addUntilWoken(HB_ViewControl* control, uint32_t ticks)
{
    if (!control) return;
    remove(control);
    mEntries.push_back(Entry{nullptr, control, 0, mTick, ticks, {}});
    mSleepersChanged = true;
}

uint32_t HB_TimerWatches::remove(const HB_ViewControl* control)
{
    const auto found = std::find_if(mEntries.begin(), mEntries.end(),
                                    [control](const Entry& e) { return e.control == control; });
    return found == mEntries.end() ? 0 : takeOut(static_cast<size_t>(found - mEntries.begin()));
}

uint32_t HB_TimerWatches::takeOut(size_t first)
{
    const HB_ViewControl* control = mEntries[first].control;
    const uint32_t slept = mTick - mEntries[first].since;
    size_t end = first;
    while (end < mEntries.size() && mEntries[end].control == control)
        ++end;
    mEntries.erase(mEntries.begin() + static_cast<std::ptrdiff_t>(first),
                   mEntries.begin() + static_cast<std::ptrdiff_t>(end));
    mSleepersChanged = true;
    mSleeperWoke = true;
    return slept;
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
void HB_TimerWatches::readBytes(const void* at, uint32_t size, uint8_t* into)
{
    if (size == sizeof(uint32_t) && reinterpret_cast<uintptr_t>(at) % alignof(uint32_t) == 0)
    {
        const uint32_t word =
            std::atomic_ref<uint32_t>(*const_cast<uint32_t*>(static_cast<const uint32_t*>(at)))
                .load(std::memory_order_relaxed);
        std::memcpy(into, &word, sizeof word);
        return;
    }
    auto* bytes = const_cast<uint8_t*>(static_cast<const uint8_t*>(at));
    for (uint32_t i = 0; i < size; ++i)
        into[i] = std::atomic_ref<uint8_t>(bytes[i]).load(std::memory_order_relaxed);
}

// Byte by byte against the bytes seen, up to the first that moved: no copy, no memcmp call, whose
// code an idle tick would otherwise fetch (a sleep on no word has no bytes).
bool HB_TimerWatches::movedBytes(const Entry& entry)
{
    auto* bytes = const_cast<uint8_t*>(static_cast<const uint8_t*>(entry.at));
    for (uint32_t i = 0; i < entry.size; ++i)
        if (std::atomic_ref<uint8_t>(bytes[i]).load(std::memory_order_relaxed) != entry.seen[i]) return true;
    return false;
}

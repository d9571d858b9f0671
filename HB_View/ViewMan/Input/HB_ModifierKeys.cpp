/*
 * Keeps the last reported modifier word and the listener lists of each window, and turns a new
 * word into calls for the keys whose bit changed. A window is tracked only while it has a
 * listener: its first one creates the entry with no key held, so isDown answers false until the
 * next report arrives.
 */
#include "ViewMan/Input/HB_ModifierKeys.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace HB_ModifierKeys
{

namespace
{

// Indexed by Key, so the order must follow the enum.
constexpr uint32_t kKeyBits[kNumKeys] = {4, 1}; // Alt (Option), Shift

struct Listener
{
    const void* owner; // borrowed: the listening control
    std::function<void(bool)> function;
};

struct WindowKeys
{
    std::array<std::vector<Listener>, kNumKeys> listeners;
    uint32_t held = 0;
};

// Windows with listeners; a window's entry goes with its last listener, so none outlives its editor.
std::map<const HB_ViewMan*, WindowKeys>& windows()
{
    static std::map<const HB_ViewMan*, WindowKeys> all;
    return all;
}

bool valid(Key key)
{
    return key >= 0 && key < kNumKeys;
}

} // namespace

void addListener(const HB_ViewMan* viewMan, Key key, const void* owner, std::function<void(bool)> listener)
{
    // A second add for the same owner and key is ignored, and the first function stays.
    if (!viewMan || !valid(key) || hasListener(viewMan, key, owner)) return;
    windows()[viewMan].listeners[key].push_back({owner, std::move(listener)});
}

void removeListener(const HB_ViewMan* viewMan, Key key, const void* owner)
{
    auto it = windows().find(viewMan);
    if (it == windows().end() || !valid(key)) return;
    std::erase_if(it->second.listeners[key], [owner](const Listener& l) { return l.owner == owner; });
    const auto& lists = it->second.listeners;
    // Dropping the entry also drops the held word and invalidates iterators to it, which callers
    // that run listeners must allow for.
    if (std::all_of(lists.begin(), lists.end(), [](const auto& list) { return list.empty(); })) windows().erase(it);
}

bool hasListener(const HB_ViewMan* viewMan, Key key, const void* owner)
{
    auto it = windows().find(viewMan);
    if (it == windows().end() || !valid(key)) return false;
    const auto& list = it->second.listeners[key];
    return std::any_of(list.begin(), list.end(), [owner](const Listener& l) { return l.owner == owner; });
}

bool isDown(const HB_ViewMan* viewMan, Key key)
{
    auto it = windows().find(viewMan);
    return it != windows().end() && valid(key) && (it->second.held & kKeyBits[key]) != 0;
}

void modifiersChanged(const HB_ViewMan* viewMan, uint32_t modifiers)
{
    auto it = windows().find(viewMan);
    if (it == windows().end()) return;
    const uint32_t before = it->second.held;
    // Stored before the calls, so a listener that asks isDown gets the new state. Going from 1 to
    // 5 changes only bit 4: Alt listeners hear true and Shift listeners hear nothing.
    it->second.held = modifiers;
    for (int k = 0; k < kNumKeys; ++k)
    {
        const uint32_t bit = kKeyBits[k];
        if ((before & bit) == (modifiers & bit)) continue;
        // a copy: a listener may remove itself or others, and the entry may go with them
        const std::vector<Listener> listeners = it->second.listeners[static_cast<size_t>(k)];
        // Asked again for each copied entry, because an earlier listener may have removed this
        // owner, whose control may be gone.
        for (const Listener& l : listeners)
            if (hasListener(viewMan, static_cast<Key>(k), l.owner)) l.function((modifiers & bit) != 0);
        it = windows().find(viewMan);
        if (it == windows().end()) return;
    }
}

} // namespace HB_ModifierKeys

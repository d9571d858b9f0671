#pragma once
/* Held-key listeners of the Alt (Option) and Shift keys, one set per editor window (view
   manager). The platform layer reports the modifier bits after every key that went down or up
   (bit 1 Shift, bit 4 Alt); listeners of a key whose state changed get its new state (true while
   pressed). Each entry is an owner and a function; an owner is listed once per key and removing
   an owner drops all its entries, so a control removes itself before it goes. GUI thread only. */

#include <cstdint>
#include <functional>

class HB_ViewMan;

namespace HB_ModifierKeys
{

enum Key
{
    kAlt,
    kShift,
    kNumKeys
};

void addListener(const HB_ViewMan* viewMan, Key key, const void* owner, std::function<void(bool)> listener);
void removeListener(const HB_ViewMan* viewMan, Key key, const void* owner);
bool hasListener(const HB_ViewMan* viewMan, Key key, const void* owner);
bool isDown(const HB_ViewMan* viewMan, Key key);
void modifiersChanged(const HB_ViewMan* viewMan, uint32_t modifiers);

} // namespace HB_ModifierKeys

/*
 * Tracks held keys in a velocity table and a separate press count, and reports the gate to
 * subscribers. A key event updates both before it publishes, so the reported gate already includes
 * that event. The gate follows the count, while the key searches and isKeyDown read the table.
 * Each event publishes, even when the gate stays the same, and subscribers are called directly on
 * the caller's thread in the order they subscribed.
 */
#include "Voices/Midi/HB_Keyboard.h"

#include "Core/Log/HB_STD_Log.h"

#include <algorithm>
#include <cstring>

namespace
{
const char* const kNullSubscriber = "GatePublisher::subscribeForGateStateChanges: why are you passing NULLs?";
}

// ---------------------------------------------------------------- GatePublisher

void GatePublisher::subscribeForGateStateChanges(IGateSubscriber* subscriber)
{
    if (!subscriber)
    {
        HB_STD::debugPrint(kNullSubscriber);
        return;
    }
    // A subscriber listed twice would be called twice per publish.
    if (std::find(subscribers.begin(), subscribers.end(), subscriber) == subscribers.end())
        subscribers.push_back(subscriber);
}

void GatePublisher::unsubscribeFromGateStateChanges(IGateSubscriber* subscriber)
{
    if (!subscriber)
    {
        HB_STD::debugPrint(kNullSubscriber);
        return;
    }
    // Keeps the order of the others; a subscriber not in the list changes nothing.
    subscribers.erase(std::remove(subscribers.begin(), subscribers.end(), subscriber), subscribers.end());
}

void GatePublisher::publishGateState(bool keyHeld)
{
    // A callback must not subscribe or unsubscribe here: changing the vector invalidates this
    // iteration.
    for (IGateSubscriber* subscriber : subscribers)
        subscriber->gateStateChanged(keyHeld);
}

// ---------------------------------------------------------------- HB_Keyboard

HB_Keyboard::HB_Keyboard()
{
    std::memset(velocities, 0, sizeof(velocities));
}

HB_Keyboard::~HB_Keyboard() = default;

void HB_Keyboard::subscribeForGateStateChanges(IGateSubscriber* subscriber)
{
    publisher.subscribeForGateStateChanges(subscriber);
}

void HB_Keyboard::unsubscribeFromGateStateChanges(IGateSubscriber* subscriber)
{
    publisher.unsubscribeFromGateStateChanges(subscriber);
}

void HB_Keyboard::onKeyDown(int32_t key, int32_t velocity)
{
    if (velocity <= 0) // a note-on with velocity 0 is a note-off
    {
        // The release publishes by itself, so returning here avoids a second notification.
        onKeyRelease(key);
        return;
    }
    if (!isValidKey(key))
        HB_STD::debugPrint("Error: HB_Keyboard::onKeyDown -> you passed a note value outside of midi range!");
    else
    {
        // The clamp keeps the value within the positive int8_t range that isKeyDown tests: 200 is
        // stored as 127.
        velocities[key] = (uint8_t)std::min(velocity, 127);
        ++numKeysDown;
    }
    publish();
}

void HB_Keyboard::onKeyRelease(int32_t key)
{
    if (!isValidKey(key))
        HB_STD::debugPrint(
            "Error: HB_Keyboard::onKeyRelease -> you passed a note value outside of midi range!");
    else
    {
        velocities[key] = 0;
        // Without the floor, a stray release would leave -1 and the next press would only reach 0,
        // keeping the gate closed.
        numKeysDown = std::max(numKeysDown - 1, 0);
    }
    publish();
}

void HB_Keyboard::clear()
{
    std::memset(velocities, 0, sizeof(velocities));
    numKeysDown = 0;
    publisher.publishGateState(false);
}

void HB_Keyboard::releaseAll()
{
    clear();
    publisher.publishGateState(false);
}

int32_t HB_Keyboard::getLowestKey()
{
    for (int32_t k = 0; k < kNumKeys; ++k)
        if (velocities[k] != 0) return k;
    return kNoKey;
}

int32_t HB_Keyboard::getHighestKey()
{
    // The search starts one below its argument, so kNumKeys makes key 127 the first one tested.
    return getNextKeyBelow(kNumKeys);
}

int32_t HB_Keyboard::getNextKeyAbove(int32_t key)
{
    // kNoKey is rejected too, so passing it does not start a search from key 0.
    if (!isValidKey(key)) return kNoKey;
    for (int32_t k = key + 1; k < kNumKeys; ++k)
        if (velocities[k] != 0) return k;
    return kNoKey;
}

int32_t HB_Keyboard::getNextKeyBelow(int32_t key)
{
    // A key above the range searches from the top key: it never reads beyond the table.
    for (int32_t k = std::min(key, kNumKeys) - 1; k >= 0; --k)
        if (velocities[k] != 0) return k;
    return kNoKey;
}

int32_t HB_Keyboard::getMaxKey()
{
    return kNumKeys - 1;
}

int32_t HB_Keyboard::getVelocityForKey(int32_t key)
{
    if (!isValidKey(key))
    {
        HB_STD::debugPrint(
            "Error: HB_Keyboard::getVelocityForKey -> you passed a note value outside of midi range! %d",
            key);
        return 0;
    }
    return velocities[key];
}

int32_t HB_Keyboard::getNumKeysDown()
{
    return numKeysDown;
}

bool HB_Keyboard::isKeyDown(int32_t key)
{
    // The range test comes first, so an invalid key never indexes the table.
    return isValidKey(key) && (int8_t)velocities[key] > 0;
}

#pragma once

/* Keyboard state: the velocity of each of the 128 MIDI keys, a held-key count and the gate
   (any key held) published to subscribers. The MIDI feedback module drives one from incoming
   notes for the editor's pressed-key display.

   The count is key-downs minus key-releases (not below 0), so a key pressed twice and released
   once keeps the gate open although its velocity reads 0. Keys outside 0..127 are logged and
   change nothing; they never index the table. Not thread-safe: one thread drives it. */

#include <cstddef>
#include <cstdint>
#include <vector>

class IGateSubscriber
{
  public:
    virtual ~IGateSubscriber() = default;
    virtual void gateStateChanged(bool keyHeld) = 0;
};

class IGatePublisher
{
  public:
    virtual ~IGatePublisher() = default;
    virtual void subscribeForGateStateChanges(IGateSubscriber* subscriber) = 0;
    virtual void unsubscribeFromGateStateChanges(IGateSubscriber* subscriber) = 0;
};

// Ordered subscriber list without duplicates; subscribers unsubscribe before they go away.
class GatePublisher : public IGatePublisher
{
  public:
    void subscribeForGateStateChanges(IGateSubscriber* subscriber) override;
    void unsubscribeFromGateStateChanges(IGateSubscriber* subscriber) override;
    virtual void publishGateState(bool keyHeld);

    size_t getNumSubscribers() const { return subscribers.size(); }

  private:
    std::vector<IGateSubscriber*> subscribers; // not owned
};

class HB_Keyboard : public IGatePublisher
{
  public:
    static constexpr int32_t kNumKeys = 128;
    static constexpr int32_t kNoKey = -1;

    HB_Keyboard();
    ~HB_Keyboard() override;

    void subscribeForGateStateChanges(IGateSubscriber* subscriber) override;
    void unsubscribeFromGateStateChanges(IGateSubscriber* subscriber) override;

    // velocity 1..127 (higher is clamped); 0 or less is a key release.
    virtual void onKeyDown(int32_t key, int32_t velocity);
    virtual void onKeyRelease(int32_t key);
    virtual void releaseAll();
    virtual int32_t getLowestKey();
    virtual int32_t getHighestKey();
    virtual int32_t getNextKeyAbove(int32_t key);
    virtual int32_t getNextKeyBelow(int32_t key);
    virtual int32_t getMaxKey();
    virtual void clear();
    virtual int32_t getVelocityForKey(int32_t key);
    virtual int32_t getNumKeysDown();
    virtual bool isKeyDown(int32_t key);

  private:
    static bool isValidKey(int32_t key) { return key >= 0 && key < kNumKeys; }
    void publish() { publisher.publishGateState(numKeysDown > 0); }

    uint8_t velocities[kNumKeys]; // 0 = not held
    int32_t numKeysDown = 0;
    GatePublisher publisher;
};

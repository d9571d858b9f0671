/*
 * Feeds key events to a keyboard and checks the velocities, key count and key searches it reports,
 * along with the gate states it publishes. The fixture subscribes a recorder, so each published
 * state lands in a vector that a test compares as a whole: a missing or extra publication fails
 * just like a wrong value. Some tests clear that vector after their setup calls, so that only the
 * states under test remain. The last two tests do without the fixture, one for the searches and
 * one for the publisher alone.
 */
#include "Voices/Midi/HB_Keyboard.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

struct RecordingSubscriber : IGateSubscriber
{
    void gateStateChanged(bool keyHeld) override { states.push_back(keyHeld); }
    std::vector<bool> states;
};

struct VoiceKeyboardState : ::testing::Test
{
    VoiceKeyboardState() { keyboard.subscribeForGateStateChanges(&subscriber); }
    // Members are destroyed in reverse order, so subscriber goes before keyboard. Unsubscribing
    // here keeps the keyboard from holding a pointer to a dead object.
    ~VoiceKeyboardState() override { keyboard.unsubscribeFromGateStateChanges(&subscriber); }

    HB_Keyboard keyboard;
    RecordingSubscriber subscriber;
};

} // namespace

TEST_F(VoiceKeyboardState, RepeatedKeyDownKeepsTheGateAfterOneRelease)
{
    keyboard.onKeyDown(60, 100);
    keyboard.onKeyDown(60, 90);
    keyboard.onKeyRelease(60);
    EXPECT_EQ(keyboard.getVelocityForKey(60), 0);
    EXPECT_FALSE(keyboard.isKeyDown(60));
    // The count goes by key-down events, not by distinct keys: two downs less one release leave 1.
    // The gate therefore stays true although key 60 itself reads as up.
    EXPECT_EQ(keyboard.getNumKeysDown(), 1);
    EXPECT_EQ(subscriber.states, (std::vector<bool>{true, true, true}));
}

TEST_F(VoiceKeyboardState, ReleaseOnAnEmptyKeyboardStaysAtZero)
{
    keyboard.onKeyRelease(40);
    // The count stops at 0 instead of going to -1, and the release still publishes a state.
    EXPECT_EQ(keyboard.getNumKeysDown(), 0);
    EXPECT_EQ(subscriber.states, (std::vector<bool>{false}));
}

TEST_F(VoiceKeyboardState, KeysOutsideTheRangeAreLoggedAndStillPublish)
{
    LogCapture log;
    // This held key keeps the count at 1, so the eight rejected calls below (four keys, down and
    // release) each publish true and leave the count alone.
    keyboard.onKeyDown(50, 64);
    subscriber.states.clear();
    for (int32_t key : {128, 255, -1, 100000})
    {
        keyboard.onKeyDown(key, 100);
        keyboard.onKeyRelease(key);
        EXPECT_EQ(keyboard.getVelocityForKey(key), 0) << key;
        EXPECT_FALSE(keyboard.isKeyDown(key)) << key;
    }
    EXPECT_EQ(keyboard.getNumKeysDown(), 1);
    EXPECT_EQ(subscriber.states, std::vector<bool>(8, true));
    EXPECT_TRUE(
        log.contains("Error: HB_Keyboard::onKeyDown -> you passed a note value outside of midi range!"));
    EXPECT_TRUE(
        log.contains("Error: HB_Keyboard::onKeyRelease -> you passed a note value outside of midi range!"));
    EXPECT_TRUE(log.contains(
        "Error: HB_Keyboard::getVelocityForKey -> you passed a note value outside of midi range! 128"));
}

TEST_F(VoiceKeyboardState, VelocityZeroReleasesAndHighVelocitiesAreClamped)
{
    keyboard.onKeyDown(61, 200);
    EXPECT_EQ(keyboard.getVelocityForKey(61), 127);
    EXPECT_TRUE(keyboard.isKeyDown(61));
    keyboard.onKeyDown(61, 0);
    EXPECT_FALSE(keyboard.isKeyDown(61));
    EXPECT_EQ(keyboard.getNumKeysDown(), 0);
    EXPECT_EQ(subscriber.states, (std::vector<bool>{true, false}));
}

TEST_F(VoiceKeyboardState, ClearAndReleaseAllPublishFalse)
{
    keyboard.onKeyDown(10, 1);
    subscriber.states.clear();
    keyboard.clear();
    EXPECT_EQ(subscriber.states, (std::vector<bool>{false}));
    keyboard.onKeyDown(10, 1);
    keyboard.onKeyDown(11, 1);
    subscriber.states.clear();
    keyboard.releaseAll();
    // Two keys were down, yet no true is published on the way to zero.
    EXPECT_EQ(subscriber.states, (std::vector<bool>{false, false}));
    EXPECT_EQ(keyboard.getNumKeysDown(), 0);
    EXPECT_EQ(keyboard.getLowestKey(), -1);
}

TEST(VoiceKeyboard, KeySearches)
{
    HB_Keyboard keyboard;
    EXPECT_EQ(keyboard.getLowestKey(), -1);
    EXPECT_EQ(keyboard.getHighestKey(), -1);
    EXPECT_EQ(keyboard.getMaxKey(), 127);
    for (int32_t key : {0, 40, 64, 127})
        keyboard.onKeyDown(key, 100);

    // Both searches exclude the given key and return -1 when they find nothing: from 64 the
    // neighbours are 127 and 40. A start of -1 finds nothing above either, although key 0 is down.
    const struct
    {
        int32_t key, above, below;
    } cases[] = {
        {0, 40, -1},   {1, 40, 0},    {40, 64, 0},    {63, 64, 40},
        {64, 127, 40}, {127, -1, 64}, {128, -1, 127}, // beyond the keys: nothing above, the top key below
        {-1, -1, -1},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(keyboard.getNextKeyAbove(c.key), c.above) << c.key;
        EXPECT_EQ(keyboard.getNextKeyBelow(c.key), c.below) << c.key;
    }
    EXPECT_EQ(keyboard.getLowestKey(), 0);
    EXPECT_EQ(keyboard.getHighestKey(), 127);
}

TEST(VoiceKeyboard, SubscribersAreUniqueAndNullIsRefused)
{
    LogCapture log;
    GatePublisher publisher;
    RecordingSubscriber a;
    RecordingSubscriber b;
    publisher.subscribeForGateStateChanges(&a);
    publisher.subscribeForGateStateChanges(&b);
    publisher.subscribeForGateStateChanges(&a);
    EXPECT_EQ(publisher.getNumSubscribers(), 2u);
    publisher.subscribeForGateStateChanges(nullptr);
    publisher.unsubscribeFromGateStateChanges(nullptr);
    EXPECT_EQ(publisher.getNumSubscribers(), 2u);
    // One line for each null call; the repeated subscription of a is dropped without a log line.
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(log.contains("GatePublisher::subscribeForGateStateChanges: why are you passing NULLs?"));

    publisher.publishGateState(true);
    publisher.unsubscribeFromGateStateChanges(&a);
    publisher.publishGateState(false);
    EXPECT_EQ(a.states, (std::vector<bool>{true}));
    EXPECT_EQ(b.states, (std::vector<bool>{true, false}));
}

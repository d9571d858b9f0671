/*
 * Checks how a voice handle turns timed note and pressure events into control lanes of sixteen
 * quarters, each quarter covering four samples of a 64-sample block. An event changes the handle's
 * current values and lands in the lanes at its sample divided by four; finishLanes then carries
 * those values through to quarter 15 and closes the block. The values outlive the block, so
 * calling finishLanes again plays a further block without events. Tests therefore deliver events
 * first, close the block, and then read the lanes.
 */
#include "Voices/Circuits/HB_BufferedVoiceHandle.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{

using Handle = BufferedVoiceHandle;

uint64_t channelAndNote(int32_t channel, int32_t note)
{
    // The channel sits in the low 32 bits and the note in the high 32. Going through uint32_t
    // keeps a channel of -1 from sign-extending to 64 bits and setting all the note's bits.
    return static_cast<uint64_t>(static_cast<uint32_t>(channel)) |
           (static_cast<uint64_t>(static_cast<uint32_t>(note)) << 32);
}

} // namespace

TEST(VoiceHandle, FinishLanesWithoutEventsHoldsTheCurrentValuesInAllQuarters)
{
    Handle h(3);
    h.noteOn(0, 0, channelAndNote(0, 72), 127, 1);
    h.finishLanes();
    h.finishLanes(); // a block without events
    for (int q = 0; q < Handle::kQuarters; ++q)
    {
        EXPECT_EQ(h.gateLane[q], 1.f) << q;
        EXPECT_EQ(h.velocityLane[q], 1.f) << q;
        // Key follow is the distance from note 60 divided by 60: (72 - 60) / 60 = 0.2.
        EXPECT_NEAR(h.keyFollowLane[q], 0.2f, 1e-6f) << q;
        EXPECT_EQ(h.triggerLane[q], 0.f) << q;
        EXPECT_EQ(h.releaseLane[q], 0.f) << q;
    }
    // finishLanes puts the last written quarter back to -1, so the next block starts filling from
    // quarter 0.
    EXPECT_EQ(h.getLastQuarter(), -1);
}

TEST(VoiceHandle, EventsFillTheLanesUpToTheirQuarter)
{
    Handle h(0);
    h.noteOn(0, 0, channelAndNote(1, 60), 64, 1);
    // Sample 10 falls in quarter 10 / 4 = 2. The trigger marks just the quarter of its note, while
    // key follow and velocity hold until the next event.
    h.noteOn(0, 10, channelAndNote(1, 72), 127, 1);
    h.finishLanes();
    // quarters 0 and 1 hold the first note, quarter 2 on the second
    EXPECT_EQ(h.keyFollowLane[0], 0.f);
    EXPECT_EQ(h.keyFollowLane[1], 0.f);
    EXPECT_NEAR(h.keyFollowLane[2], 0.2f, 1e-6f);
    EXPECT_NEAR(h.velocityLane[1], 0.503937f, 1e-6f);
    EXPECT_EQ(h.velocityLane[2], 1.f);
    EXPECT_EQ(h.triggerLane[0], 1.f);
    EXPECT_EQ(h.triggerLane[1], 0.f);
    EXPECT_EQ(h.triggerLane[2], 1.f);
    EXPECT_EQ(h.triggerLane[3], 0.f);
}

TEST(VoiceHandle, ASecondEventInTheSameQuarterOverwritesIt)
{
    Handle h(0);
    h.noteOn(0, 4, channelAndNote(0, 60), 10, 1);
    // Samples 4 and 7 share quarter 1. Pitch and velocity come from the later note, (66 - 60) / 60
    // = 0.1, but its last argument of 0 does not erase the trigger already there.
    h.noteOn(0, 7, channelAndNote(0, 66), 20, 0);
    h.finishLanes();
    EXPECT_NEAR(h.keyFollowLane[1], 0.1f, 1e-6f);
    EXPECT_NEAR(h.velocityLane[1], 20.f / 127.f, 1e-7f);
    EXPECT_EQ(h.triggerLane[1], 1.f); // the first note's trigger stays
}

TEST(VoiceHandle, AnEarlierEventLandsInTheLastQuarterWritten)
{
    Handle h(0);
    h.noteOn(0, 40, channelAndNote(0, 60), 100, 1);
    // Sample 8 would be quarter 2, but quarter 10 is already written and the lanes do not go back.
    // The release therefore replaces the gate in quarter 10, and quarter 2 shows no trace of it.
    h.noteOff(0, 8, 0);
    h.finishLanes();
    EXPECT_EQ(h.gateLane[9], 0.f); // before the note
    EXPECT_EQ(h.gateLane[10], 0.f);
    EXPECT_EQ(h.releaseLane[10], 1.f);
    EXPECT_EQ(h.gateLane[2], 0.f);
    EXPECT_EQ(h.releaseLane[2], 0.f);
}

TEST(VoiceHandle, KeyFollowAndVelocity)
{
    struct Case
    {
        int32_t note;
        int32_t velocity;
        float keyFollow;
        float velocityValue;
    };
    // Notes are clamped to 0..127 before the pitch is computed: -1 becomes 0 and gives -60 / 60 =
    // -1, 200 becomes 127 and gives 67 / 60. Velocity is clamped likewise, then divided by 127.
    const Case cases[] = {
        {72, 64, 0.2f, 0.503937f},
        {60, 127, 0.f, 1.f},
        {48, 0, -0.2f, 0.f},
        // strays from a host: wildcard note and channel, velocities beyond 0..127
        {-1, 300, -1.f, 1.f},
        {200, -5, 1.1166668f, 0.f},
    };
    for (const Case& c : cases)
    {
        Handle h(0);
        h.noteOn(0, 0, channelAndNote(-1, c.note), c.velocity, 1);
        EXPECT_NEAR(h.current.keyFollow, c.keyFollow, 1e-6f) << c.note;
        EXPECT_NEAR(h.current.velocity, c.velocityValue, 1e-6f) << c.velocity;
        EXPECT_GE(h.getNote(), 0);
        EXPECT_LE(h.getNote(), 127);
        EXPECT_EQ(h.getChannel(), 0);
    }
}

TEST(VoiceHandle, TheTuningFunctionGivesThePitch)
{
    Handle h(0);
    // The function returns a pitch in semitones that replaces the plain note number: 60.5 lies
    // half a semitone above the reference of 60.
    h.setTuning([](uint32_t note) { return static_cast<float>(note) + 0.5f; });
    h.noteOn(0, 0, channelAndNote(2, 60), 100, 1);
    EXPECT_NEAR(h.current.keyFollow, 0.5f * Handle::kKeyFollowPerSemitone, 1e-7f);
    EXPECT_EQ(h.getChannel(), 2);
}

TEST(VoiceHandle, OnlyNoteSlotZeroChangesTheHandle)
{
    Handle h(0);
    h.noteOn(1, 0, channelAndNote(0, 72), 127, 1);
    h.noteOff(2, 0, 0);
    EXPECT_FALSE(h.isGateOn());
    // Still -1: an ignored slot must not advance the lanes either, or later events would land too
    // late.
    EXPECT_EQ(h.getLastQuarter(), -1);
    h.noteOn(0, 0, channelAndNote(0, 72), 127, 1);
    EXPECT_TRUE(h.isGateOn());
}

TEST(VoiceHandle, NoteOffKinds)
{
    for (int32_t kind : {0, 1, 7})
    {
        LogCapture log;
        Handle h(5);
        h.noteOn(0, 0, channelAndNote(0, 60), 100, 1);
        h.noteOff(0, 20, kind);
        h.finishLanes();
        EXPECT_EQ(h.gateLane[5], 0.f) << kind;
        if (kind == 1)
        {
            EXPECT_EQ(h.releaseLane[5], 0.f);
            // Kind 1 marks its quarter with -0.f, which compares equal to 0, so the sign bit is
            // what tells it from no release. The mark lasts one quarter; the other kinds hold 1 to
            // the end of the block.
            EXPECT_TRUE(std::signbit(h.releaseLane[5]));
            EXPECT_EQ(h.releaseLane[6], 0.f);
            EXPECT_FALSE(std::signbit(h.releaseLane[6]));
        }
        else
        {
            EXPECT_EQ(h.releaseLane[5], 1.f) << kind;
            EXPECT_EQ(h.releaseLane[15], 1.f) << kind;
        }
        EXPECT_EQ(log.contains("oh, this is bad... choke is wrong type"), kind == 7) << kind;
    }
}

TEST(VoiceHandle, LatchValuesKeepsTheSoundingNote)
{
    Handle h(0);
    h.noteOn(0, 0, channelAndNote(0, 72), 127, 1);
    // Copies the current values aside, so the next note can overwrite them while the latched set
    // still describes the earlier one.
    h.captureFadeState();
    h.noteOn(0, 8, channelAndNote(0, 60), 64, 1);
    EXPECT_NEAR(h.latched.keyFollow, 0.2f, 1e-6f);
    EXPECT_EQ(h.latched.velocity, 1.f);
    EXPECT_EQ(h.latched.gate, 1.f);
    EXPECT_EQ(h.current.keyFollow, 0.f);
}

TEST(VoiceHandle, TheFirstRandomAndAlternateValuesOfTheProcess)
{
    // a fresh process: the shared sequence starts there
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style runs the child by executing the test binary again, so notes started by
    // earlier tests have not advanced the sequence. Expectations failing in a child would not
    // reach the parent, hence the result travels as the exit code.
    EXPECT_EXIT(
        {
            Handle a(0);
            Handle b(1);
            a.noteOn(0, 0, channelAndNote(0, 60), 100, 1);
            b.noteOn(0, 0, channelAndNote(0, 60), 100, 1);
            const bool ok = std::fabs(a.current.random - -0.0091586f) < 1e-6f &&
                            a.current.alternate == -1.f && b.current.alternate == 1.f &&
                            b.current.random != a.current.random && a.randomLane[0] == a.current.random &&
                            a.alternateLane[0] == -1.f;
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(VoiceHandle, RandomValuesStayWithinMinusOneToOne)
{
    Handle h(0);
    for (int i = 0; i < 1000; ++i)
    {
        h.noteOn(0, 0, channelAndNote(0, 60), 100, 1);
        ASSERT_GE(h.current.random, -1.f);
        ASSERT_LT(h.current.random, 1.f);
        ASSERT_EQ(std::fabs(h.current.alternate), 1.f);
    }
}

TEST(VoiceHandle, PressureGlideLength)
{
    Handle h(0);
    EXPECT_EQ(h.getRampLength(), 0);
    // The length is 1 / (2.2 * rate), truncated and held within 1..1000000000: 0.01 gives 45.45,
    // so 45, and 1 gives 0.45, raised to 1. Zero, negative and NaN rates give 1, not the upper
    // limit.
    const std::pair<float, int32_t> cases[] = {{0.f, 1},
                                               {0.01f, 45},
                                               {1.f, 1},
                                               {-3.f, 1},
                                               {std::numeric_limits<float>::quiet_NaN(), 1},
                                               {1e-30f, 1000000000}};
    for (auto [rate, length] : cases)
    {
        h.setPressureGlide(rate);
        EXPECT_EQ(h.getRampLength(), length) << rate;
    }
}

TEST(VoiceHandle, PressureRampsOverRampLengthQuarters)
{
    Handle h(0);
    h.setPressureGlide(0.1f); // trunc(1 / 0.22) = 4 quarters
    ASSERT_EQ(h.getRampLength(), 4);
    h.noteOn(0, 0, channelAndNote(0, 60), 100, 1);
    // The step is 0.8 / 4 = 0.2 per quarter, so the target is reached in quarter 5.
    h.setPressure(8, 0.8f); // quarter 2
    h.finishLanes();
    // the ramp's first step is written at the event's own quarter
    const float expected[] = {0.f, 0.f, 0.2f, 0.4f, 0.6f, 0.8f, 0.8f, 0.8f};
    for (int q = 0; q < 8; ++q)
        EXPECT_NEAR(h.pressureLane[q], expected[q], 1e-6f) << q;
    EXPECT_EQ(h.pressureLane[15], 0.8f);

    // a new value mid-ramp starts from the value reached
    h.setPressure(0, 0.f);
    // The ramp down from 0.8 has taken two steps, to 0.6 and 0.4, when this target arrives at
    // quarter 2. It equals the value reached, so the lane stays flat instead of going on to 0.2.
    h.setPressure(8, 0.4f);
    h.finishLanes();
    EXPECT_NEAR(h.pressureLane[0], 0.6f, 1e-6f);
    EXPECT_NEAR(h.pressureLane[1], 0.4f, 1e-6f);
    EXPECT_NEAR(h.pressureLane[2], 0.4f, 1e-6f);
    EXPECT_NEAR(h.pressureLane[3], 0.4f, 1e-6f);
    EXPECT_NEAR(h.pressureLane[15], 0.4f, 1e-6f);
}

TEST(VoiceHandle, PressureImmediateFillsTheLane)
{
    Handle h(0);
    h.setPressureGlide(0.01f);
    // A glide of 45 quarters is set, yet the lane jumps at once; closing the block must not start
    // a ramp either.
    h.setPressureImmediate(0.7f);
    for (float value : h.pressureLane)
        EXPECT_EQ(value, 0.7f);
    h.finishLanes();
    EXPECT_EQ(h.pressureLane[15], 0.7f);
}

TEST(VoiceHandle, NotANumberPressureIsIgnored)
{
    Handle h(0);
    // With a one-quarter ramp, a wrongly accepted value would show in the lane at full size.
    h.setPressureGlide(0.f);
    h.setPressureImmediate(0.5f);
    h.setPressure(4, std::numeric_limits<float>::quiet_NaN());
    h.setPressure(8, std::numeric_limits<float>::infinity());
    h.setPressureImmediate(std::numeric_limits<float>::quiet_NaN());
    h.finishLanes();
    for (float value : h.pressureLane)
        EXPECT_EQ(value, 0.5f);
}

TEST(VoiceHandle, TimesOf64OrMoreAreLoggedAndLandInQuarter15)
{
    LogCapture log;
    Handle h(0);
    h.setPressureGlide(0.f);
    h.noteOn(0, 64, channelAndNote(0, 72), 127, 1);
    // The logged numbers are the last quarter written and the one asked for, 64 / 4 = 16, before
    // it is limited to 15.
    EXPECT_TRUE(log.contains("updateTo -1 16"));
    EXPECT_EQ(h.getLastQuarter(), 15);
    EXPECT_EQ(h.triggerLane[15], 1.f);
    h.noteOff(0, 0xFFFFFFFFu, 0);
    EXPECT_EQ(h.gateLane[15], 0.f);
    h.setPressure(1000, 0.5f);
    EXPECT_TRUE(log.contains("timeStamp >= HB_SIZE_BUFFER 1000 64"));
    // setPressure fills the lane only before its own quarter; the ramp's first step appears once
    // the lanes are filled further, here by finishLanes.
    EXPECT_EQ(h.pressureLane[15], 0.f);
    h.finishLanes();
    EXPECT_EQ(h.pressureLane[15], 0.5f);
    h.finishLanes();
    // the ramp went on from there in the next block
    EXPECT_EQ(h.pressureLane[0], 0.5f);
    EXPECT_EQ(h.gateLane[0], 0.f);
}

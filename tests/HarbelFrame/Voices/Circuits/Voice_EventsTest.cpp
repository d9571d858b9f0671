/*
 * Checks how controller, pressure and note events become ramps and per-voice pressure in the
 * simple voice circuit. An event sets the target of a ramp for its source and channel at once, and
 * the next render fills the ramp's 16 values, one for each quarter of four samples in a 64-sample
 * block. Pressure is also stored per channel and note, from where sounding voices ramp to it and
 * new notes take their starting value. Ramp lengths come from the smoothing setting and the sample
 * rate, which the circuit reads at setup and again when a block begins.
 */
#include "Voices/Circuits/HB_SimpleBufferedVoiceCircuit.h"

#include "AllocationCounter.h"
#include "TestSupport.h"
#include "Voice_SimpleCircuitTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using simplevoicetest::Circuit;
using simplevoicetest::SimpleVoiceRig;

namespace
{

constexpr float kEventNaN = std::numeric_limits<float>::quiet_NaN();

// Returns the circuit's own ramp, not a copy, so a test sees the target right after an event and
// the values after a render. The reference is good only while the rig lives.
const HB_ControllerRamp& ramp(SimpleVoiceRig& rig, int32_t which, int32_t channel)
{
    return rig.circuit->getController(which).channels[channel];
}

// A 16-voice rig with the tone module, engaged at the given smoothing setting.
struct EventRig : SimpleVoiceRig
{
    // The smoothing setting is written before engage, which works out the ramp lengths. Set
    // afterwards, it would take effect only at the next block.
    explicit EventRig(int32_t smoothing = 0, int32_t voices = 16) : SimpleVoiceRig(voices)
    {
        addTone();
        engine.globals.midiSmoothing = smoothing;
        engage();
    }
};

} // namespace

// Lengths are counted in quarters of four samples. At 44100 Hz, setting 0 gives 14 quarters or 56
// samples, about 1.3 ms; setting 1 gives 100, about 9 ms; setting 2 gives 334, about 30 ms.
// Setting 5 leaves a single quarter.
TEST(VoiceEvents, RampLengthsFollowTheSmoothingSettingAt44100)
{
    const struct
    {
        int32_t setting;
        uint32_t quarters;
    } cases[] = {{0, 14}, {1, 100}, {2, 334}, {5, 1}};
    for (const auto& k : cases)
    {
        EventRig rig(k.setting);
        EXPECT_EQ(rig.circuit->getSmoothingSetting(), k.setting);
        EXPECT_EQ(rig.circuit->getTunedSampleRate(), 44100.f);
        for (int32_t which = 0; which < Circuit::kNumControllers; ++which)
            EXPECT_EQ(ramp(rig, which, 7).length, k.quarters)
                << "setting " << k.setting << " source " << which;
        // The voices keep a length of their own for pressure, which has to agree with that of the
        // controllers.
        for (int32_t v = 0; v < 16; ++v)
            EXPECT_EQ(rig.circuit->getHandle(v)->getRampLength(), static_cast<int32_t>(k.quarters)) << v;
    }
}

// Neither change is announced to the circuit. It must notice them when the next block begins and
// pass the new length to the controllers and to the voices' handles alike.
TEST(VoiceEvents, RampLengthsFollowRateAndSettingChangesAtBlockBegin)
{
    EventRig rig(0);
    rig.engine.globals.sampleRate = 48000.f;
    rig.render();
    EXPECT_EQ(rig.circuit->getTunedSampleRate(), 48000.f);
    EXPECT_EQ(ramp(rig, Circuit::kCtrlModWheel, 0).length, HB_ControllerRamp::lengthFor(0, 48000.f));
    rig.engine.globals.midiSmoothing = 2;
    rig.render();
    EXPECT_EQ(rig.circuit->getSmoothingSetting(), 2);
    EXPECT_EQ(ramp(rig, Circuit::kCtrlModWheel, 0).length, HB_ControllerRamp::lengthFor(2, 48000.f));
    EXPECT_EQ(rig.circuit->getHandle(3)->getRampLength(),
              static_cast<int32_t>(HB_ControllerRamp::lengthFor(2, 48000.f)));
}

// Each quarter holds the value reached at its end, so the first is 1/14 and the fourteenth is
// already 1. The last two quarters of the block then hold the target, and the neighbouring channel
// stays at 0.
TEST(VoiceEvents, PitchBendRampsOverItsLength)
{
    EventRig rig(0); // 14 quarters
    rig.event(kMidiEventPitchBend, 2, 0, 0.f, 1.f);
    rig.render();
    const float* v = ramp(rig, Circuit::kCtrlPitchWheel, 2).values();
    for (int q = 0; q < 14; ++q)
        EXPECT_NEAR(v[q], (q + 1) / 14.f, 1e-6f) << q;
    EXPECT_FLOAT_EQ(v[14], 1.f);
    EXPECT_FLOAT_EQ(v[15], 1.f);
    EXPECT_EQ(ramp(rig, Circuit::kCtrlPitchWheel, 3).values()[15], 0.f);
}

// The event type picks the source, and the value is in the second field. Sustain is a switch with
// its threshold at 64: 63 gives 0, 64 gives 1.
TEST(VoiceEvents, ControllerTypesWriteTheirOwnSource)
{
    const struct
    {
        int32_t type;
        float field1;
        float field2;
        int32_t source;
        float target;
    } cases[] = {
        {kMidiEventPitchBend, 0.f, -0.5f, Circuit::kCtrlPitchWheel, -0.5f},
        {kMidiEventModWheel, 1.f, 0.25f, Circuit::kCtrlModWheel, 0.25f},
        {kMidiEventSustain, 64.f, 63.f, Circuit::kCtrlHoldPedal, 0.f},
        {kMidiEventSustain, 64.f, 64.f, Circuit::kCtrlHoldPedal, 1.f},
        {kMidiEventSustain, 64.f, 127.f, Circuit::kCtrlHoldPedal, 1.f},
        {kMidiEventCtrlA + 3, 74.f, 0.4f, Circuit::kCtrlD, 0.4f},
        {kMidiEventChannelCtrlA + 1, 0.f, 0.6f, Circuit::kCtrlA + 1, 0.6f},
    };
    for (const auto& k : cases)
    {
        EventRig rig(0);
        rig.event(kMidiEventSustain, 5, 0, 64.f, 127.f); // the pedal starts down, so 63 must lift it
        rig.event(k.type, 5, 0, k.field1, k.field2);
        // The target is checked without a render, since the event itself sets it. The neighbouring
        // channel is read next to show that a write does not spill over.
        EXPECT_EQ(ramp(rig, k.source, 5).target, k.target) << "type " << k.type << " value " << k.field2;
        EXPECT_EQ(ramp(rig, k.source, 4).target, 0.f);
    }
}

TEST(VoiceEvents, LaterEventHoldsTheValueReachedUntilItsQuarter)
{
    EventRig rig(0);
    rig.event(kMidiEventModWheel, 0, 0, 1.f, 0.5f);
    for (int i = 0; i < 2; ++i)
        rig.render(); // the ramp finished at 0.5
    // Sample 40 falls in quarter 40 / 4 = 10. Quarters 0 to 9 keep the 0.5 reached earlier, and
    // quarter 10 makes the first of 14 steps, to about 0.536.
    rig.event(kMidiEventModWheel, 0, 40, 1.f, 1.f);
    rig.render();
    const float* v = ramp(rig, Circuit::kCtrlModWheel, 0).values();
    for (int q = 0; q < 10; ++q)
        EXPECT_FLOAT_EQ(v[q], 0.5f) << q;
    EXPECT_NEAR(v[10], 0.5f + 0.5f / 14.f, 1e-6f);
}

TEST(VoiceEvents, ControlValuesCombineByTheBehaviourPreference)
{
    const struct
    {
        int32_t behaviour; // -1: no preference
        float fromMidi;
        float thenFeedback;
    } cases[] = {{-1, 0.75f, 0.75f}, {0, 0.75f, 0.75f}, {1, 0.25f, 0.5f}};
    for (const auto& k : cases)
    {
        EventRig rig(0);
        rig.engine.behaviour = k.behaviour;
        rig.event(kMidiEventChannelCtrlA, 3, 0, 0.f, 0.5f);
        rig.event(kMidiEventCtrlA, 3, 0, 74.f, 0.25f);
        EXPECT_FLOAT_EQ(ramp(rig, Circuit::kCtrlA, 3).target, k.fromMidi) << k.behaviour;
        rig.event(kMidiEventChannelCtrlA, 3, 4, 0.f, 0.5f);
        EXPECT_FLOAT_EQ(ramp(rig, Circuit::kCtrlA, 3).target, k.thenFeedback) << k.behaviour;
        // Both inputs are kept apart whatever the preference, which is what lets the sum be formed
        // again when just one of them changes.
        EXPECT_FLOAT_EQ(rig.circuit->getControlFromMidi(0, 3), 0.25f);
        EXPECT_FLOAT_EQ(rig.circuit->getControlFromFeedback(0, 3), 0.5f);
    }
}

// A note field of -1 addresses the whole channel: all 128 stored pressures are set, also those of
// keys that were not played, and the voices of that channel follow.
TEST(VoiceEvents, ChannelPressureReachesEveryVoiceOfTheChannel)
{
    EventRig rig(1);
    rig.noteOn(2, 60);
    rig.noteOn(2, 64);
    rig.noteOn(3, 60);
    rig.noteOff(2, 64); // released, still of channel 2
    // The notes are started before the pressure arrives. Otherwise they would begin at the
    // pressure already stored for their keys, and no ramp would be seen.
    rig.render();
    rig.event(kMidiEventPressure, 2, 0, -1.f, 0.4f);
    rig.render();
    for (int32_t note = 0; note < 128; ++note)
        ASSERT_FLOAT_EQ(rig.circuit->getNotePressure(2, note), 0.4f);
    EXPECT_EQ(rig.circuit->getNotePressure(3, 60), 0.f);
    // the handles' pressure ramps (100 quarters at LIGHT) have started towards 0.4
    EXPECT_GT(rig.circuit->getHandle(0)->pressureLane[15], 0.f);
    // Voice 1 plays the released note and must still follow its channel. Voice 2 belongs to
    // channel 3 and stays at 0.
    EXPECT_GT(rig.circuit->getHandle(1)->pressureLane[15], 0.f);
    EXPECT_EQ(rig.circuit->getHandle(2)->pressureLane[15], 0.f);
}

// The voice has to match in both channel and key: voice 1 has the channel but another key, and
// voice 2 has the key but another channel.
TEST(VoiceEvents, PolyPressureReachesOnlyItsNote)
{
    EventRig rig(0);
    rig.noteOn(2, 60);
    rig.noteOn(2, 61);
    rig.noteOn(3, 60);
    rig.render();
    rig.event(kMidiEventPressure, 2, 0, 59.6f, 0.8f); // rounds to 60
    rig.render();
    EXPECT_FLOAT_EQ(rig.circuit->getNotePressure(2, 60), 0.8f);
    EXPECT_EQ(rig.circuit->getNotePressure(2, 61), 0.f);
    EXPECT_GT(rig.circuit->getHandle(0)->pressureLane[15], 0.f);
    EXPECT_EQ(rig.circuit->getHandle(1)->pressureLane[15], 0.f);
    EXPECT_EQ(rig.circuit->getHandle(2)->pressureLane[15], 0.f);
}

// With the pressure stored before the note-on, the voice starts at 0.7 in its first quarter.
// Ramping up from 0 would take 14 quarters and be heard as a swell at the start of the note.
TEST(VoiceEvents, ANoteStartsAtThePressureItsKeyHolds)
{
    EventRig rig(0);
    rig.event(kMidiEventPressure, 0, 0, 60.f, 0.7f);
    rig.noteOn(0, 60);
    rig.render();
    for (int q = 0; q < 16; ++q)
        EXPECT_FLOAT_EQ(rig.circuit->getHandle(0)->pressureLane[q], 0.7f) << q;
}

TEST(VoiceEvents, OutOfRangeChannelsNotesAndValuesAreIgnored)
{
    const struct
    {
        int32_t type;
        int32_t channel;
        float field1;
        float field2;
    } cases[] = {
        {kMidiEventPressure, -1, 60.f, 0.5f}, // CLAP's channel wildcard: once an index of -1
        {kMidiEventPressure, 16, 60.f, 0.5f},     {kMidiEventPressure, 0, 128.f, 0.5f},
        {kMidiEventPressure, 0, 3e9f, 0.5f},      {kMidiEventPressure, 0, kEventNaN, 0.5f},
        {kMidiEventPressure, 0, 60.f, kEventNaN}, {kMidiEventPressure, -1, -1.f, 0.5f},
        {kMidiEventPressure, 0, -1.f, kEventNaN}, {kMidiEventPitchBend, -1, 0.f, 1.f},
        {kMidiEventModWheel, 16, 1.f, 1.f},       {kMidiEventSustain, 200, 64.f, 127.f},
        {kMidiEventCtrlA, -1, 74.f, 1.f},         {kMidiEventChannelCtrlA + 3, 99, 0.f, 1.f},
        {kMidiEventPitchBend, 0, 0.f, kEventNaN}, {kMidiEventNoteOn, -1, 60.f, 100.f},
        {kMidiEventNoteOn, 0, -1.f, 100.f},       {kMidiEventNoteOn, 0, 128.f, 100.f},
        {kMidiEventNoteOn, 16, 60.f, 100.f},
    };
    for (const auto& k : cases)
    {
        EventRig rig(0);
        // One note sounds first, so that a wrongly accepted pressure would show in voice 0 and a
        // wrongly accepted note-on would take voice 1.
        rig.noteOn(0, 60);
        rig.event(k.type, k.channel, 0, k.field1, k.field2);
        rig.render();
        // All channels and notes are searched, not just the addressed ones, because a bad index
        // could land in another entry.
        for (int32_t channel = 0; channel < 16; ++channel)
        {
            for (int32_t note = 0; note < 128; ++note)
                ASSERT_EQ(rig.circuit->getNotePressure(channel, note), 0.f) << k.type << " " << k.channel;
            for (int32_t which = 0; which < Circuit::kNumControllers; ++which)
                ASSERT_EQ(ramp(rig, which, channel).target, 0.f) << k.type << " " << k.channel;
        }
        for (int q = 0; q < 16; ++q)
            ASSERT_EQ(rig.circuit->getHandle(0)->pressureLane[q], 0.f) << k.type << " " << k.channel;
        EXPECT_EQ(rig.circuit->getHandle(1)->state, HB_VoiceManager::kVoiceIdle) << "no second note started";
    }
}

// Sample 1000 lies far past the block's 64 samples and is moved to quarter 15, not dropped and not
// written past the ramp. With a one-quarter ramp the target is reached in that same quarter.
TEST(VoiceEvents, LateTimeStampsLandInTheLastQuarter)
{
    EventRig rig(5); // ramps of one quarter
    rig.event(kMidiEventModWheel, 0, 1000, 1.f, 1.f);
    rig.render();
    const float* v = ramp(rig, Circuit::kCtrlModWheel, 0).values();
    EXPECT_EQ(v[14], 0.f);
    EXPECT_EQ(v[15], 1.f);
}

TEST(VoiceEvents, EventsBeforeTheFirstResetAreIgnored)
{
    // The plain rig is used because EventRig engages in its constructor. Until then the ramps have
    // no buffers, so events must leave even the targets alone.
    SimpleVoiceRig rig(4);
    rig.event(kMidiEventPitchBend, 0, 0, 0.f, 1.f);
    rig.event(kMidiEventPressure, 0, 0, -1.f, 0.5f);
    EXPECT_FALSE(ramp(rig, Circuit::kCtrlPitchWheel, 0).hasBuffer());
    EXPECT_EQ(ramp(rig, Circuit::kCtrlPitchWheel, 0).target, 0.f);
}

TEST(VoiceEvents, TypesWithoutAControllerChangeNothing)
{
    EventRig rig(0);
    // Note 60 and value 1 lie in the valid ranges, so a type taken for a controller or for
    // pressure by mistake would leave a trace in the checks that follow.
    for (int32_t type : {1, 2, 3, 7, 9, 11, 17, 26, 36, 41, -5})
        rig.event(type, 0, 0, 60.f, 1.f);
    for (int32_t which = 0; which < Circuit::kNumControllers; ++which)
        EXPECT_EQ(ramp(rig, which, 0).target, 0.f);
    EXPECT_EQ(rig.circuit->getNotePressure(0, 60), 0.f);
}

TEST(VoiceEvents, EventsAndTheVoicePhaseAllocateNothing)
{
    if (!AllocationCounter::available()) GTEST_SKIP() << "allocations are not counted under the sanitizer";
    EventRig rig(1);
    // One note and one block go first, so that work done only for the first render is not counted.
    rig.noteOn(0, 60);
    rig.render();
    AllocationCounter::start();
    for (int block = 0; block < 4; ++block)
    {
        // Each round starts a note on another channel, 1 to 4, and sends events at offsets inside
        // the 64-sample block. The note-off repeats too, so later rounds also cover a key that was
        // released before.
        rig.noteOn(block + 1, 64, 90.f, 12);
        rig.event(kMidiEventPitchBend, 1, 8, 0.f, 0.3f);
        rig.event(kMidiEventPressure, 1, 20, -1.f, 0.5f);
        rig.event(kMidiEventPressure, 1, 24, 64.f, 0.8f);
        rig.event(kMidiEventCtrlA + 2, 1, 30, 74.f, 0.4f);
        rig.event(kMidiEventSustain, 1, 40, 64.f, 100.f);
        rig.noteOff(0, 60, 50);
        rig.render();
    }
    EXPECT_EQ(AllocationCounter::stop(), 0);
}

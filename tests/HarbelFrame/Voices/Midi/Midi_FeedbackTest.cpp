/*
 * Drives one HB_MIDI_Feedback through a recording engine and checks how it merges MIDI input with
 * its own controls. The fixture creates the module, and engage() installs the core settings and
 * starts the tree, so tests call it before sending anything and set preferences or an MPE module
 * ahead of it. Input goes in through event(), timbre(), change(), commands and messages. Results
 * are read back from the shared data block, the module's getters and the engine's queue. Event
 * types 18 to 21 carry the MIDI side of controls A to D, types 22 to 25 their internal side.
 */
#include "Voices/Midi/HB_MIDI_Feedback.h"

#include "Engine/Manager/HB_EngineMessages.h"
#include "ModuleTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

// One queued event as the tests compare it. The engine's id argument is kept as the channel, and
// the unnamed third argument is dropped.
struct Queued
{
    int32_t type;
    int32_t channel;
    float value1;
    float value2;
};

// An engine with a core module's control settings, preferences, an optional MPE module, and a
// queue that records what the module sends.
class FeedbackEngine : public moduletest::CoreParamsEngine
{
  public:
    // Returns null while no MPE module is set, which is how a test stands for an engine without
    // one.
    HB_AudioObject* findModuleByName(const char* name) override
    {
        return std::strcmp(name, "MPE") == 0 ? mpe : nullptr;
    }
    // Stores the event instead of delivering it, so nothing the module sends comes back to it as
    // input. True reports the event as accepted.
    bool queueMidiEventFields(int32_t type, int32_t id, uint32_t, float field1, float field2) override
    {
        queued.push_back({type, id, field1, field2});
        return true;
    }

    // Copies the matches in the order they were sent, so index 0 to 15 lines up with the channel
    // when a control is sent channel by channel. Being a copy, the result survives a later
    // queued.clear().
    std::vector<Queued> ofType(int32_t type) const
    {
        std::vector<Queued> out;
        for (const Queued& q : queued)
            if (q.type == type) out.push_back(q);
        return out;
    }

    // Borrowed pointer: a test points it at its own local FakeMpe.
    HB_AudioObject* mpe = nullptr;
    std::vector<Queued> queued;
};

// Needs both bases: the module base lets findModuleByName return it, and IMpeActivity answers
// whether MPE is on. Tests flip the flag midway, without engaging again.
class FakeMpe : public moduletest::TestModule, public IMpeActivity
{
  public:
    explicit FakeMpe(HB_AudioMan* engine) : moduletest::TestModule(engine, "MPE: MPE", 4, 0, 0, 0, 0, 0) {}
    bool isMpeActive() const noexcept override { return active; }
    bool active = false;
};

class MidiFeedback : public ::testing::Test
{
  protected:
    // The body runs after the members are constructed, so the module is handed a finished engine.
    MidiFeedback() { feedback = new HB_MIDI_Feedback(&engine, "MIDI: MIDI Feedback"); }

    // Builds the engine; withCore gives it the core module's control settings.
    void engage(bool withCore = true)
    {
        if (withCore)
        {
            // 0 makes a control unipolar, 1 bipolar. Tests switch single ones later with setCore.
            for (const char* name : {"bCA", "bCB", "bCC", "bCD"})
                engine.addCore(name, 0.f);
            // Controller numbers for A to D. None is 1, the mod wheel, so a control and the wheel
            // stay separate until a test links them.
            engine.addCore("CtrlA", 2.f);
            engine.addCore("CtrlB", 11.f);
            engine.addCore("CtrlC", 75.f);
            engine.addCore("CtrlD", 76.f);
            // MPE_CC is the controller accepted as timbre. MPE_Tgt counts from 1, with 0 for no
            // target, so 1 here means control A, which getTimbreTarget reports as 0.
            engine.addCore("MPE_CC", 74.f);
            engine.addCore("MPE_Tgt", 1.f);
        }
        // The core settings are in place before the module joins and the tree is engaged. Clearing
        // the queue last keeps anything sent during start-up out of the exact counts the tests
        // make.
        engine.addModule(feedback);
        engine.engageTree();
        engine.queued.clear();
    }

    // value1 holds the key or controller number where the type has one, and value2 the velocity or
    // control value.
    void event(int32_t type, int32_t channel, float value1, float value2)
    {
        feedback->receiveEventFields(type, channel, 0, value1, value2);
    }
    // Timbre takes the other entry point, a whole HB_MidiEvent, and sets id and channel alike so
    // that either field names the same channel.
    void timbre(int32_t type, int32_t channel, int32_t controller, double value)
    {
        HB_MidiEvent e;
        e.type = type;
        e.id = e.channel = channel;
        e.controller = controller;
        e.value = value;
        uint32_t time = 0;
        feedback->receiveEvent(&e, &time);
    }
    // Writes the stored value before notifying, so the module sees the same number in its
    // parameter and in the argument. Fits float parameters only, because of the cast.
    void change(int32_t index, float value)
    {
        *static_cast<float*>(feedback->getParameterPointer(index)) = value;
        feedback->parameterChanged(&index, &value, nullptr);
    }
    HB_MIDI_Feedback::Data& data() { return *static_cast<HB_MIDI_Feedback::Data*>(feedback->getDataBlock()); }
    float parameter(int32_t index) { return *static_cast<float*>(feedback->getParameterPointer(index)); }

    FeedbackEngine engine;
    HB_MIDI_Feedback* feedback = nullptr;
};

TEST_F(MidiFeedback, DeclaresItsParametersAndDataBlock)
{
    engage();
    EXPECT_EQ(feedback->getNumParameters(), 23);
    EXPECT_EQ(feedback->getDataSize(), 268);
    EXPECT_EQ(feedback->getVoiceDataSize(), 0);
    EXPECT_EQ(feedback->getNumChannels(), 0);
    EXPECT_EQ(feedback->getProcessFunction(&engine.globals), nullptr);
    struct Case
    {
        int32_t index;
        const char* shortName;
        uint32_t type;
        uint32_t flags;
        float minimum, maximum;
    };
    const Case cases[] = {
        {0, "rCA", 1, 0x80, 0.f, 100.f},         {7, "rCH", 1, 0x80, 0.f, 100.f},
        {8, "mCA", 3, 0, -20.f, 120.f},          {12, "RNote", 0, 0x20000100, 0.f, 127.f},
        {13, "RVel", 0, 0x20000180, 0.f, 127.f}, {14, "KeyP", 260, 0x20000400, 0.f, 16.f},
        {15, "rMW", 1, 0x20000180, 0.f, 100.f},  {17, "rPW", 1, 0x20000180, -100.f, 100.f},
        {18, "mPW", 3, 0, -100.f, 100.f},        {22, "dLbl", 1540, 0x8000000, 0.f, 32.f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shortName);
        const HB_parameter* p = feedback->getParamInfo(c.index);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->shortName, c.shortName);
        EXPECT_EQ(p->type, c.type);
        EXPECT_EQ(p->flags, c.flags);
        EXPECT_EQ(p->minValue, c.minimum);
        EXPECT_EQ(p->maxValue, c.maximum);
    }
    EXPECT_EQ(feedback->getParamInfo(0)->unit, kUnitCustom);
    EXPECT_EQ(feedback->getParamInfo(13)->extraFlags, 256u);
    // 23 parameters make 22 the last valid index, so 23 and -1 are the nearest misses on either
    // side.
    EXPECT_EQ(feedback->getParamInfo(23), nullptr);
    EXPECT_EQ(feedback->getParamInfo(-1), nullptr);
    EXPECT_STREQ(static_cast<const char*>(feedback->getParameterPointer(19)), "Ctrl A");
    EXPECT_STREQ(static_cast<const char*>(feedback->getParameterPointer(22)), "Ctrl D");
    // Parameter 12 is stored in the data block itself, so writing data().note sets the parameter.
    EXPECT_EQ(feedback->getParameterPointer(12), &data().note);
    EXPECT_EQ(feedback->getParameterPointer(23), nullptr);
}

TEST_F(MidiFeedback, SumOfMidiAndInternalIsSoftLimited)
{
    engage();
    // 0.8 from MIDI plus 0.5 internal is 130 percent. The 30 above 100 counts for a fifth, 6,
    // which gives 106.
    event(18, 0, 0.f, 0.8f);
    event(22, 0, 0.f, 0.5f);
    for (int32_t ch = 0; ch < 16; ++ch)
        EXPECT_FLOAT_EQ(data().outputs[0][ch], 106.f) << ch;
    // The meter follows the output of the current channel, still 0 here because no note has been
    // played.
    EXPECT_FLOAT_EQ(parameter(HB_MIDI_Feedback::kParamMeterA), 106.f);
    // -0.5 is stored as -0.05, and a fifth of that is -0.01, or -1 percent.
    event(19, 0, 0.f, -0.5f); // below 0: stored at a tenth, output at a fifth of that
    EXPECT_FLOAT_EQ(data().outputs[1][0], -1.f);
}

TEST_F(MidiFeedback, ChannelZeroOrOutsideOneToFifteenSpeaksForAllChannels)
{
    engage();
    struct Case
    {
        int32_t channel;
        bool all;
    };
    const Case cases[] = {{0, true}, {5, false}, {15, false}, {16, true}, {-1, true}, {1000, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.channel);
        // Sent on channel 0, this zeroes the value on all channels, so one case leaves nothing
        // behind for the next.
        event(18, 0, 0.f, 0.f);
        event(18, c.channel, 0.f, 0.25f);
        for (int32_t ch = 0; ch < 16; ++ch)
        {
            const bool expected = c.all || ch == c.channel;
            EXPECT_FLOAT_EQ(feedback->getMidiValue(0, ch), expected ? 0.25f : 0.f) << ch;
            EXPECT_FLOAT_EQ(data().outputs[0][ch], expected ? 25.f : 0.f) << ch;
        }
    }
}

TEST_F(MidiFeedback, BipolarControlCentresIncomingValues)
{
    engage();
    engine.setCore("bCA", 1.f);
    event(18, 0, 0.f, 0.f);
    EXPECT_FLOAT_EQ(feedback->getMidiValue(0, 3), 0.5f);
    // An incoming v is stored as 0.5 + v / 2, and the output is the distance from 0.5 in percent:
    // 0 gives 0.5 and output 0, 1 gives 1.0 and output 50.
    EXPECT_FLOAT_EQ(data().outputs[0][3], 0.f);
    event(18, 0, 0.f, 1.f);
    EXPECT_FLOAT_EQ(feedback->getMidiValue(0, 3), 1.f);
    EXPECT_FLOAT_EQ(data().outputs[0][3], 50.f);
}

TEST_F(MidiFeedback, LastMovedBehaviourShowsTheLatestSource)
{
    // With 1 the latest source replaces the other instead of adding to it: 0.3 then 0.6 shows 60,
    // not 90.
    engine.preferences["Ctrl MIDI Behaviour"] = 1;
    engage();
    event(18, 0, 0.f, 0.3f);
    EXPECT_TRUE(feedback->wasMovedByMidi(0));
    event(22, 0, 0.f, 0.6f);
    EXPECT_FALSE(feedback->wasMovedByMidi(0));
    EXPECT_FLOAT_EQ(data().outputs[0][0], 60.f);
    event(18, 0, 0.f, 0.2f);
    EXPECT_FLOAT_EQ(data().outputs[0][0], 20.f);
}

TEST_F(MidiFeedback, NotesLightTheirKeysAndSetTheCurrentChannel)
{
    engage();
    // The control value reaches channel 3 before the note does. The meter shows its 40 once the
    // note makes 3 the current channel.
    event(18, 3, 0.f, 0.4f);
    event(0, 3, 60.f, 100.f);
    EXPECT_TRUE(feedback->isKeyLit(60));
    EXPECT_EQ(data().currentChannel, 3);
    EXPECT_FLOAT_EQ(parameter(HB_MIDI_Feedback::kParamMeterA), 40.f);
    // Leaves room for a loss of one when the velocity is stored.
    EXPECT_GE(feedback->getKeyVelocity(60), 99);
    event(0, 3, 60.f, 100.f); // the same key twice needs two releases
    // A note event with velocity 0 is a release.
    event(0, 3, 60.f, 0.f);
    EXPECT_TRUE(feedback->isKeyLit(60));
    event(0, 3, 60.f, 0.f);
    EXPECT_FALSE(feedback->isKeyLit(60));
    event(0, 9, 62.4f, 20.f); // a fractional key rounds
    EXPECT_TRUE(feedback->isKeyLit(62));
}

TEST_F(MidiFeedback, HoldPedalKeepsReleasedKeysLitUntilItIsReleased)
{
    engage();
    // This 64 is MIDI's hold pedal controller, while the 64 in the note events is a key. Value 127
    // presses the pedal and 10 lifts it.
    event(10, 2, 64.f, 127.f);
    event(0, 2, 64.f, 90.f);
    event(0, 2, 64.f, 0.f);
    EXPECT_TRUE(feedback->isKeyLit(64));
    // Releasing under the pedal moves the key from the note-on count to the sustained count, and
    // it stays lit while either is above zero.
    EXPECT_EQ(feedback->getSustainedCount(64), 1);
    EXPECT_EQ(feedback->getNoteOnCount(64), 0);
    event(10, 2, 64.f, 10.f);
    EXPECT_FALSE(feedback->isKeyLit(64));
    EXPECT_EQ(feedback->getSustainedCount(64), 0);
}

TEST_F(MidiFeedback, OutOfRangeKeysAndChannelsTouchNoState)
{
    engage();
    LogCapture log;
    // Covers both ends of the range, fractions beside them, a number too large for an int, and
    // NaN, for which every ordered comparison is false, so a test for "too low or too high" would
    // not catch it.
    const float keys[] = {0.f, 0.6f, -1.f, 127.6f, 128.f, 1e9f, std::numeric_limits<float>::quiet_NaN()};
    for (float key : keys)
    {
        event(0, 0, key, 100.f);
        event(0, 0, key, 0.f);
    }
    EXPECT_TRUE(
        log.contains("Error: HB_Keyboard::onKeyDown -> you passed a note value outside of midi range!"));
    EXPECT_TRUE(
        log.contains("Error: HB_Keyboard::onKeyRelease -> you passed a note value outside of midi range!"));
    // Each press above was paired with a release, so this sweep looks at what is left after both.
    for (int32_t key = 0; key < 128; ++key)
        EXPECT_FALSE(feedback->isKeyLit(key)) << key;
    // hold pedals beyond the 16 channels are ignored
    for (int32_t channel : {-1, 16, 255})
        event(10, channel, 64.f, 127.f);
    for (int32_t ch = 0; ch < 16; ++ch)
        EXPECT_FALSE(feedback->isHoldDown(ch));
    // a note-on on a channel beyond 15 keeps the current channel
    event(0, 40, 70.f, 100.f);
    // The odd channel affects just the channel selection; the key itself still lights.
    EXPECT_EQ(data().currentChannel, 0);
    EXPECT_TRUE(feedback->isKeyLit(70));
    // values that are not numbers change nothing
    event(18, 0, 0.f, std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(feedback->getMidiValue(0, 0), 0.f);
}

TEST_F(MidiFeedback, MovingAnInternalControlSendsItOnAllChannels)
{
    engage();
    change(0, 40.f);
    auto sent = engine.ofType(22);
    ASSERT_EQ(sent.size(), 16u);
    for (int32_t ch = 0; ch < 16; ++ch)
    {
        EXPECT_EQ(sent[static_cast<size_t>(ch)].channel, ch);
        EXPECT_FLOAT_EQ(sent[static_cast<size_t>(ch)].value2, 0.4f);
    }
    // Control A sits on controller 2, so the mod wheel is not involved.
    EXPECT_TRUE(engine.ofType(5).empty());
    engine.queued.clear();
    engine.setCore("bCA", 1.f);
    change(0, 40.f);
    // For a bipolar control the sent value is twice the fraction minus 1: 2 * 0.4 - 1 = -0.2.
    EXPECT_FLOAT_EQ(engine.ofType(22).at(0).value2, -0.2f);
}

TEST_F(MidiFeedback, ControlOnTheModWheelControllerMovesTheModWheel)
{
    engage();
    // Controller 1 is MIDI's mod wheel, which ties control B and the wheel together in both
    // directions.
    engine.setCore("CtrlB", 1.f);
    change(1, 70.f);
    EXPECT_FLOAT_EQ(parameter(HB_MIDI_Feedback::kParamModWheel), 70.f);
    const auto wheel = engine.ofType(5);
    ASSERT_EQ(wheel.size(), 16u);
    EXPECT_FLOAT_EQ(wheel[0].value1, 1.f);
    EXPECT_FLOAT_EQ(wheel[0].value2, 0.7f);
    // The first move also queued type 23, so without clearing, the count of 16 below would include
    // those.
    engine.queued.clear();
    change(HB_MIDI_Feedback::kParamModWheel, 30.f);
    EXPECT_EQ(engine.ofType(5).size(), 16u);
    EXPECT_FLOAT_EQ(parameter(1), 30.f);
    const auto control = engine.ofType(23);
    ASSERT_EQ(control.size(), 16u);
    EXPECT_FLOAT_EQ(control[0].value2, 0.3f);
}

TEST_F(MidiFeedback, NoteEntryAndPitchWheelQueueOnChannelZero)
{
    engage();
    // Changing the velocity is what sends the note, with the key read from the data block, so the
    // key is set first. parameterChanged is called directly because change() would write a float
    // into the storage.
    data().note = 61;
    data().velocity = 90;
    int32_t index = HB_MIDI_Feedback::kParamVelocity;
    float velocity = 90.f;
    feedback->parameterChanged(&index, &velocity, nullptr);
    change(HB_MIDI_Feedback::kParamPitchWheel, -50.f);
    // One event per change, not one per channel. Velocity goes out unscaled, the pitch wheel as a
    // fraction of 100.
    ASSERT_EQ(engine.queued.size(), 2u);
    EXPECT_EQ(engine.queued[0].type, 0);
    EXPECT_EQ(engine.queued[0].channel, 0);
    EXPECT_FLOAT_EQ(engine.queued[0].value1, 61.f);
    EXPECT_FLOAT_EQ(engine.queued[0].value2, 90.f);
    EXPECT_EQ(engine.queued[1].type, 4);
    EXPECT_FLOAT_EQ(engine.queued[1].value2, -0.5f);
}

TEST_F(MidiFeedback, StopAllNotesQueuesSixteenAllNotesOff)
{
    engage();
    feedback->receiveCommand("StopAllNotes", nullptr);
    ASSERT_EQ(engine.queued.size(), 16u);
    for (int32_t ch = 0; ch < 16; ++ch)
    {
        EXPECT_EQ(engine.queued[static_cast<size_t>(ch)].type, 8);
        EXPECT_EQ(engine.queued[static_cast<size_t>(ch)].channel, ch);
    }
    engine.queued.clear();
    // Unknown and null commands are ignored without sending.
    feedback->receiveCommand("Nonsense", nullptr);
    feedback->receiveCommand(nullptr, nullptr);
    EXPECT_TRUE(engine.queued.empty());
}

TEST_F(MidiFeedback, ClearedSendMaskStopsSending)
{
    engage();
    feedback->setSendMask(0);
    change(0, 40.f);
    EXPECT_TRUE(engine.queued.empty());
}

TEST_F(MidiFeedback, LabelsResetToDots)
{
    engage();
    EXPECT_TRUE(feedback->setComplexParameterDefault(20));
    EXPECT_STREQ(static_cast<const char*>(feedback->getParameterPointer(20)), "...");
    // Parameter 0 is a plain float, not a label, so the call declines it.
    EXPECT_FALSE(feedback->setComplexParameterDefault(0));
}

TEST_F(MidiFeedback, ValueTextShowsBipolarControlsCentred)
{
    engage();
    EXPECT_STREQ(feedback->getValueString(0, HB_ParamValue::fromFloat(75.f)).value, "75.00");
    engine.setCore("bCA", 1.f);
    EXPECT_STREQ(feedback->getValueString(0, HB_ParamValue::fromFloat(75.f)).value, "50.00");
    // Shown as 2 * value - 100: 75 gives 50, and -20 would give -140, which is limited to -100.
    EXPECT_STREQ(feedback->getValueString(0, HB_ParamValue::fromFloat(-20.f)).value, "-100.00");
    EXPECT_STREQ(feedback->getValueString(0, HB_ParamValue::fromFloat(75.f)).unit, ""); // custom: no label
}

TEST_F(MidiFeedback, TimbreCountsOnlyForActiveMpeAndItsController)
{
    FakeMpe mpe(&engine);
    engine.mpe = &mpe;
    engage();
    timbre(3, 2, 74, 0.3);
    EXPECT_FLOAT_EQ(feedback->getTimbreValue(2), 0.f); // MPE not active
    timbre(30, 2, 0, 0.2);                             // type 30 always counts
    EXPECT_FLOAT_EQ(feedback->getTimbreValue(2), 0.2f);
    EXPECT_FLOAT_EQ(data().outputs[0][2], 0.f); // but adds to the output only with MPE active
    mpe.active = true;
    timbre(3, 2, 75, 0.9); // not the timbre controller
    timbre(3, 2, 74, 0.3);
    EXPECT_FLOAT_EQ(feedback->getTimbreValue(2), 0.3f);
    EXPECT_FLOAT_EQ(data().outputs[0][2], 30.f);
    // Timbre belongs to one channel, so the neighbour keeps its output.
    EXPECT_FLOAT_EQ(data().outputs[0][3], 0.f);
    timbre(30, 16, 0, 0.5); // beyond the 16 channels
    timbre(30, -1, 0, 0.5);
    engine.setCore("MPE_Tgt", 0.f);
    timbre(30, 2, 0, 0.8); // no target
    // Still 0.3: neither the events on channels 16 and -1 nor the one sent without a target
    // changed channel 2.
    EXPECT_FLOAT_EQ(feedback->getTimbreValue(2), 0.3f);
}

TEST_F(MidiFeedback, TimbreTargetChangeAppliesWithTheNextEvent)
{
    FakeMpe mpe(&engine);
    mpe.active = true;
    engine.mpe = &mpe;
    engine.preferences["MPE Timbre Polarity"] = 1;
    engage();
    feedback->checkTimbreTarget();
    // A pitch wheel event that serves just as the next event, the point at which a noted target
    // change is applied.
    event(4, 0, 0.f, 0.f);
    EXPECT_EQ(feedback->getTimbreTarget(), 0);
    timbre(30, 4, 0, 0.9);
    EXPECT_FLOAT_EQ(data().outputs[0][4], 40.f); // 0.9 - 0.5 with bipolar timbre
    engine.setCore("MPE_Tgt", 2.f);
    feedback->checkTimbreTarget();
    EXPECT_FLOAT_EQ(feedback->getTimbreValue(4), 0.9f); // the main thread leaves it alone
    event(4, 0, 0.f, 0.f);
    EXPECT_EQ(feedback->getTimbreTarget(), 1);
    // A new target starts from timbre's resting point, 0.5 when bipolar, so the 0.9 meant for
    // control A is not carried over to B.
    EXPECT_FLOAT_EQ(feedback->getTimbreValue(4), 0.5f);
    EXPECT_FLOAT_EQ(data().outputs[0][4], 0.f); // the old target lost its timbre
}

TEST_F(MidiFeedback, FlushInSumBehaviourResetsControlsAndTimbre)
{
    engage();
    engine.setCore("bCB", 1.f);
    event(18, 0, 0.f, 0.7f);
    feedback->receiveCommand("FlushMidiFeedback", nullptr);
    ASSERT_GE(engine.sets.size(), 4u);
    EXPECT_FLOAT_EQ(engine.sets[0].second, 0.f);
    // The resting value depends on polarity: 0 for unipolar A, 50 for bipolar B, matched by the
    // MIDI values 0 and 0.5 below.
    EXPECT_FLOAT_EQ(engine.sets[1].second, 50.f);
    EXPECT_FLOAT_EQ(feedback->getMidiValue(0, 0), 0.f);
    EXPECT_FLOAT_EQ(feedback->getMidiValue(1, 7), 0.5f);
    for (int32_t k = 0; k < 4; ++k)
    {
        const auto sent = engine.ofType(18 + k);
        // One event per control is enough, since channel 0 speaks for all channels.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].channel, 0);
    }
    const auto timbreResets = engine.ofType(3);
    // Fifteen, starting at channel 1, and sent although no MPE module is present.
    ASSERT_EQ(timbreResets.size(), 15u);
    EXPECT_EQ(timbreResets[0].channel, 1);
    EXPECT_FLOAT_EQ(timbreResets[0].value1, 74.f);
    EXPECT_FLOAT_EQ(data().outputs[0][0], 0.f);
}

TEST_F(MidiFeedback, FlushInLastMovedBehaviourResendsInternalValues)
{
    engine.preferences["Ctrl MIDI Behaviour"] = 1;
    engage();
    engine.setCore("bCC", 1.f);
    *static_cast<float*>(feedback->getParameterPointer(2)) = 75.f;
    feedback->receiveMessage(nullptr, HB_Message_ResetPlayState, 0, nullptr);
    // Four controls on 16 channels make 64 events. C at 75 is bipolar and goes out as 2 * 0.75 - 1
    // = 0.5, and no parameter is set.
    EXPECT_EQ(engine.queued.size(), 64u);
    const auto c = engine.ofType(24);
    ASSERT_EQ(c.size(), 16u);
    EXPECT_FLOAT_EQ(c[0].value2, 0.5f);
    EXPECT_TRUE(engine.sets.empty());
}

TEST_F(MidiFeedback, BipolarChangeResendsAndKeepsTheShownNumber)
{
    engage();
    struct Case
    {
        bool nowBipolar;
        float before;
        float after;
    };
    // The displayed number is kept where the new range allows it. Unipolar 20 becomes bipolar 60,
    // since 2 * 60 - 100 = 20. Bipolar 80 shows 60 and becomes 60, while bipolar 20 shows -60,
    // which unipolar cannot hold, so it ends at 0.
    const Case cases[] = {{true, 100.f, 100.f}, {true, 20.f, 60.f}, {false, 80.f, 60.f}, {false, 20.f, 0.f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.before);
        engine.queued.clear();
        engine.setCore("bCB", c.nowBipolar ? 1.f : 0.f);
        *static_cast<float*>(feedback->getParameterPointer(1)) = c.before;
        // The message packs the control index times two plus the new polarity: control 1 gives 3
        // for bipolar and 2 for unipolar. The core setting is already switched by then.
        feedback->receiveMessage(nullptr, 206, 2 * 1 + (c.nowBipolar ? 1 : 0), nullptr);
        EXPECT_EQ(engine.ofType(23).size(), 16u);
        EXPECT_EQ(engine.ofType(19).size(), 16u);
        EXPECT_FLOAT_EQ(parameter(1), c.after);
    }
}

TEST_F(MidiFeedback, StateSetResetsThePlayState)
{
    engage();
    event(0, 5, 60.f, 100.f);
    event(5, 0, 1.f, 0.5f);
    data().note = 12;
    // The argument decides: 3 leaves the lit key alone, 0 clears keys, wheel, note and current
    // channel.
    feedback->receiveMessage(nullptr, HB_Message_StateSet, 3, nullptr); // not a fresh state
    EXPECT_TRUE(feedback->isKeyLit(60));
    feedback->receiveMessage(nullptr, HB_Message_StateSet, 0, nullptr);
    EXPECT_FALSE(feedback->isKeyLit(60));
    EXPECT_FLOAT_EQ(parameter(HB_MIDI_Feedback::kParamModWheel), 0.f);
    EXPECT_EQ(data().note, 0);
    EXPECT_EQ(data().currentChannel, 0);
}

TEST_F(MidiFeedback, PresetChangedViaGuiResendsControls)
{
    engage();
    feedback->receiveMessage(nullptr, HB_Message_PresetChangedViaGui, 0, nullptr);
    // Four controls, 16 channels, and both the internal and the MIDI side: 4 * 16 * 2 = 128.
    EXPECT_EQ(engine.queued.size(), 128u);
    EXPECT_EQ(engine.ofType(21).size(), 16u);
}

TEST_F(MidiFeedback, WorksWithoutCoreModule)
{
    engage(false);
    change(0, 40.f);
    EXPECT_EQ(engine.ofType(22).size(), 16u);
    timbre(30, 2, 0, 0.5);
    // With no core settings there is no timbre target, so timbre is dropped, while controls still
    // send and behave as unipolar: 0.5 gives 50.
    EXPECT_FLOAT_EQ(feedback->getTimbreValue(2), 0.f);
    event(18, 0, 0.f, 0.5f);
    EXPECT_FLOAT_EQ(data().outputs[0][1], 50.f);
}

} // namespace

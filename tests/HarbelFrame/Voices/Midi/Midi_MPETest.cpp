// The MPE module: member-channel expressions, the timbre controller under the preferences and core
// settings, master-channel copies, the status hook, and channels it must not act on.

#include "Voices/Midi/HB_MPE_GlobalChannelProcessor.h"

#include "ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

// An engine with the core's MPE settings and the instance preferences.
class MpeEngine : public moduletest::CoreParamsEngine
{
  public:
    MpeEngine()
    {
        // Controller 74 is the timbre controller in these tests. The target counts from 1: 1
        // stands for kMidiEventCtrlA and 3 for kMidiEventCtrlA + 2.
        addCore("MPE_CC", 74.f);
        addCore("MPE_Tgt", 1.f);
        // These are the polarity flags of the controls: 0 is unipolar, and a test sets bCA to 1 to
        // make control A bipolar.
        for (const char* name : {"bCA", "bCB", "bCC", "bCD"})
            addCore(name, 0.f);
    }

    void requestVoiceReset() override { ++resetRequests; }

    int32_t resetRequests = 0;
};

// One event as the rest of the chain saw it, with both ways of arrival brought to the same shape
// so that tests can compare values without caring which was used.
struct Seen
{
    bool record; // false: arrived as fields
    int32_t type;
    int32_t channel;
    float field1;
    double value; // the record's value, or field2 on the field road
};

// The rest of the chain.
class MpeRecorder : public HB_MidiEventChain
{
  public:
    bool receiveEvent(HB_MidiEvent* event, uint32_t*) override
    {
        // A refused record is not stored. The module then offers the event again as fields, and it
        // is counted once, by the method below.
        if (takesRecords) seen.push_back({true, event->type, event->channel, event->field1, event->value});
        return takesRecords;
    }
    void receiveEventFields(int32_t type, int32_t id, uint32_t, float field1, float field2) override
    {
        seen.push_back({false, type, id, field1, field2});
    }
    // Keeps the order of arrival, so an index into the result also tells which copy was sent
    // first.
    std::vector<Seen> ofType(int32_t type) const
    {
        std::vector<Seen> out;
        for (const Seen& s : seen)
            if (s.type == type) out.push_back(s);
        return out;
    }
    bool takesRecords = true;
    std::vector<Seen> seen;
};

class MidiMpe : public ::testing::Test
{
  protected:
    MidiMpe()
    {
        mpe = new HB_MPE_GlobalChannelProcessor(&engine, "MPE: MPE");
        // With the timbre per note, the neutral values sent after a status change contain no
        // kMidiEventMpeControl; the status hook test counts on this.
        mpe->perNoteTimbre = true;
        engine.addModule(mpe);
        engine.engageTree();
        mpe->setNextMidiChain(&out);
    }

    // Stores the value in the parameter's own memory first and then calls the hook, so the module
    // finds the same status in both places.
    void setStatus(int32_t on)
    {
        *static_cast<int32_t*>(mpe->getParameterPointer(HB_MPE_GlobalChannelProcessor::kParamStatus)) = on;
        int32_t index = HB_MPE_GlobalChannelProcessor::kParamStatus;
        float value = static_cast<float>(on);
        mpe->parameterChanged(&index, &value, nullptr);
    }
    // Status on, with the neutral expressions already sent.
    void turnOn()
    {
        setStatus(1);
        // The neutral values leave the module during process(), not in the status hook, so the
        // recorder can be cleared only after this call.
        mpe->process(nullptr, nullptr, nullptr, nullptr);
        out.seen.clear();
    }
    // Returns the module's answer, which is true also for an event that was swallowed and reached
    // nobody. A key of -1 means that the event belongs to the channel and not to one note.
    bool send(int32_t type, int32_t channel, float field2, double value, int32_t controller = 0,
              int32_t key = -1)
    {
        HB_MidiEvent event;
        event.type = type;
        event.id = channel;
        event.channel = channel;
        event.field2 = field2;
        event.value = value;
        event.controller = controller;
        event.field1 = static_cast<float>(controller);
        event.key = key;
        uint32_t time = 3;
        return mpe->receiveMpeEvent(&event, &time);
    }
    bool controller(int32_t channel, int32_t number, float value)
    {
        return send(kMidiEventController, channel, value, value, number);
    }

    MpeEngine engine;
    HB_MPE_GlobalChannelProcessor* mpe; // owned by the engine's tree
    MpeRecorder out;
};

TEST_F(MidiMpe, StatusOffPassesEverythingButTakesTheBendRange)
{
    // With the status off, a member channel's bend and controller keep their types.
    send(kMidiEventPitchBend, 3, 1.f, 1.0);
    controller(5, 1, 0.5f);
    ASSERT_EQ(out.seen.size(), 2u);
    EXPECT_EQ(out.seen[0].type, kMidiEventPitchBend);
    EXPECT_EQ(out.seen[1].type, kMidiEventController);

    // The range is stored even while the status is off, so it is already right when MPE is
    // switched on.
    send(kMidiEventPitchBendRange, 0, 24.f, 24.0);
    EXPECT_FLOAT_EQ(mpe->bendRange.load(), 24.f);
    EXPECT_FALSE(mpe->isMpeActive());
}

TEST_F(MidiMpe, MemberBendBecomesPerNoteBendInSixtySemitoneUnits)
{
    turnOn();
    EXPECT_TRUE(send(kMidiEventPitchBend, 3, 1.f, 1.0));
    ASSERT_EQ(out.seen.size(), 1u);
    EXPECT_TRUE(out.seen[0].record);
    EXPECT_EQ(out.seen[0].type, kMidiEventMpePitchBend);
    EXPECT_EQ(out.seen[0].channel, 3);
    // The bend range is 48 semitones unless changed, and a per-note bend counts in units of 60:
    // 1.0 * 48 / 60 = 0.8.
    EXPECT_NEAR(out.seen[0].value, 0.8, 1e-6);
}

TEST_F(MidiMpe, FieldRoadCarriesTheTranslatedValue)
{
    turnOn();
    // Refusing records forces the module to send fields. The value must already be translated by
    // then, so field2 carries 0.8 and not the original 1.0.
    out.takesRecords = false;
    send(kMidiEventPitchBend, 3, 1.f, 1.0);
    ASSERT_EQ(out.seen.size(), 1u);
    EXPECT_FALSE(out.seen[0].record);
    EXPECT_EQ(out.seen[0].type, kMidiEventMpePitchBend);
    EXPECT_NEAR(out.seen[0].value, 0.8, 1e-6);
}

TEST_F(MidiMpe, MemberPressureBecomesPerNotePressure)
{
    turnOn();
    send(kMidiEventPressure, 4, 0.3f, 0.3, 0, 60);
    ASSERT_EQ(out.seen.size(), 1u);
    EXPECT_EQ(out.seen[0].type, kMidiEventMpePressure);
    // Pressure changes its type only; the value is not scaled.
    EXPECT_NEAR(out.seen[0].value, 0.3, 1e-6);
}

TEST_F(MidiMpe, TimbreControllerFollowsBehaviourAndPolarity)
{
    struct Case
    {
        const char* name;
        int32_t behaviour; // -1: preference missing
        int32_t polarity;
        float bipolarA;
        int32_t type;
        float field1;
        double value;
    };
    // Bipolar maps 0.75 to 2 * 0.75 - 1 = 0.5, and unipolar leaves it at 0.75. Additive rows take
    // the polarity from the preference and replace rows take it from bCA. The setting not in use
    // has the opposite polarity in each row, so reading the wrong one changes the result. A
    // missing behaviour counts as additive.
    const Case cases[] = {
        {"additive bipolar", 0, 1, 0.f, kMidiEventMpeControl, 0.f, 0.5},
        {"additive unipolar", 0, 0, 1.f, kMidiEventMpeControl, 0.f, 0.75},
        {"missing behaviour", -1, 1, 0.f, kMidiEventMpeControl, 0.f, 0.5},
        {"replace, A unipolar", 1, 1, 0.f, kMidiEventCtrlA, 74.f, 0.75},
        {"replace, A bipolar", 1, 0, 1.f, kMidiEventCtrlA, 74.f, 0.5},
    };
    turnOn();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Needed for the row with behaviour -1, which would otherwise still see the preference set
        // by the row before.
        engine.preferences.clear();
        if (c.behaviour >= 0) engine.preferences["Ctrl MIDI Behaviour"] = c.behaviour;
        engine.preferences["MPE Timbre Polarity"] = c.polarity;
        engine.setCore("bCA", c.bipolarA);
        out.seen.clear();
        EXPECT_TRUE(controller(2, 74, 0.75f));
        ASSERT_EQ(out.seen.size(), 1u);
        EXPECT_EQ(out.seen[0].type, c.type);
        EXPECT_EQ(out.seen[0].channel, 2);
        EXPECT_FLOAT_EQ(out.seen[0].field1, c.field1);
        EXPECT_NEAR(out.seen[0].value, c.value, 1e-6);
    }
}

TEST_F(MidiMpe, TimbreTargetPicksTheControlOrDropsIt)
{
    turnOn();
    engine.preferences["Ctrl MIDI Behaviour"] = 1;
    engine.setCore("MPE_Tgt", 3.f);
    controller(2, 74, 0.25f);
    ASSERT_EQ(out.seen.size(), 1u);
    // The target counts from 1, so 3 gives an offset of 2 from control A.
    EXPECT_EQ(out.seen[0].type, kMidiEventCtrlA + 2);

    // Targets outside 1 to 4 select no control. The event still counts as taken, so it is dropped
    // and not passed on as a plain controller.
    for (float target : {0.f, 5.f, -1.f})
    {
        out.seen.clear();
        engine.setCore("MPE_Tgt", target);
        EXPECT_TRUE(controller(2, 74, 0.25f));
        EXPECT_TRUE(out.seen.empty()) << target;
    }
}

TEST_F(MidiMpe, MemberControllersStopButNotesPass)
{
    turnOn();
    // Controller 1 on a member channel is not the timbre controller: the module answers true and
    // sends nothing on.
    EXPECT_TRUE(controller(5, 1, 0.5f));
    EXPECT_TRUE(out.seen.empty());
    send(kMidiEventNoteOn, 5, 100.f, 100.0, 0, 60);
    ASSERT_EQ(out.seen.size(), 1u);
    EXPECT_EQ(out.seen[0].type, kMidiEventNoteOn);
}

TEST_F(MidiMpe, MasterChannelIsCopiedToAllFifteenMembers)
{
    turnOn();
    send(kMidiEventPitchBend, 0, 0.5f, 0.5);
    const std::vector<Seen> bends = out.ofType(kMidiEventPitchBend);
    // 15 copies and the original. The copies stay plain pitch bends; they do not turn into the
    // per-note type that a member's own bend gets.
    ASSERT_EQ(bends.size(), 16u);
    for (int32_t c = 1; c <= 15; ++c)
        EXPECT_EQ(bends[static_cast<size_t>(c - 1)].channel, c);
    EXPECT_EQ(bends[15].channel, 0); // then the original goes on
}

TEST_F(MidiMpe, MasterControlsTravelAsFields)
{
    turnOn();
    send(kMidiEventCtrlA + 1, 0, 0.4f, 0.4);
    const std::vector<Seen> copies = out.ofType(kMidiEventCtrlA + 1);
    ASSERT_EQ(copies.size(), 16u);
    // Only the copies are checked. The original is the sixteenth event and may arrive as a record.
    for (size_t i = 0; i < 15; ++i)
        EXPECT_FALSE(copies[i].record);
}

TEST_F(MidiMpe, OnlyChannelPressureIsCopiedFromTheMaster)
{
    turnOn();
    // Pressure with a key belongs to one note on the master channel, so only the original goes on.
    // With key -1 it is for the whole channel, which gives 15 copies and the original.
    send(kMidiEventPressure, 0, 0.5f, 0.5, 0, 60);
    EXPECT_EQ(out.ofType(kMidiEventPressure).size(), 1u);
    out.seen.clear();
    send(kMidiEventPressure, 0, 0.5f, 0.5, 0, -1);
    EXPECT_EQ(out.ofType(kMidiEventPressure).size(), 16u);
}

TEST_F(MidiMpe, StatusHookResetsOncePerChange)
{
    setStatus(1);
    // The same status again is no change, so there is no second voice reset.
    setStatus(1);
    EXPECT_EQ(engine.resetRequests, 1);
    EXPECT_TRUE(mpe->isMpeActive());
    EXPECT_TRUE(mpe->statusChanged.load());
    EXPECT_TRUE(out.seen.empty()); // the neutral values wait for the audio thread

    // Sends the neutral values and clears the flag, so the next process() below has nothing left
    // to send.
    mpe->process(nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(mpe->statusChanged.load());
    // member bends at 0 on channels 1..15, and the master's copies
    const std::vector<Seen> perNote = out.ofType(kMidiEventMpePitchBend);
    ASSERT_EQ(perNote.size(), 15u);
    for (const Seen& s : perNote)
        EXPECT_EQ(s.value, 0.0);
    EXPECT_EQ(out.ofType(kMidiEventMpePressure).size(), 15u);
    EXPECT_EQ(out.ofType(kMidiEventMpeControl).size(), 0u); // the timbre is per note here
    // The pedal goes to the 15 members only; the master channel gets no neutral value of its own.
    EXPECT_EQ(out.ofType(kMidiEventSustain).size(), 15u);

    out.seen.clear();
    mpe->process(nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(out.seen.empty());

    // Switching off is a change as well and asks for another voice reset.
    setStatus(0);
    EXPECT_EQ(engine.resetRequests, 2);
    EXPECT_FALSE(mpe->isMpeActive());
}

TEST_F(MidiMpe, ChannelsOutsideTheLayoutPassUnchanged)
{
    turnOn();
    // -1 and 16 lie just outside the channels 0 to 15. With a range of 1.0 their bend would be 0.8
    // if they were taken for members, but the type shows that they were not.
    for (int32_t channel : {-1, 16, 1000})
    {
        out.seen.clear();
        send(kMidiEventPitchBend, channel, 1.f, 1.0);
        ASSERT_EQ(out.seen.size(), 1u) << channel;
        EXPECT_EQ(out.seen[0].type, kMidiEventPitchBend);
    }
    // A range that is not a number is ignored, so the default of 48 stays and later bends still
    // give finite values.
    send(kMidiEventPitchBendRange, 0, NAN, std::nan(""));
    EXPECT_FLOAT_EQ(mpe->bendRange.load(), 48.f);
}

} // namespace

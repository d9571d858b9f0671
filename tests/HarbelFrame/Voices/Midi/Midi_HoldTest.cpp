// The hold module on the note stream: sustain and latch behaviour, mode changes, and channels and
// keys it must not index with.

#include "Voices/Midi/HB_MIDI_Hold.h"

#include "ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

// One event as it goes into or comes out of the module. The time stamp is left out, so two lists
// compare equal on type, channel, key and value alone. The defaulted comparison is exact for
// floats, and a NaN field never equals another one.
struct Sent
{
    int32_t type;
    int32_t id;
    float field1;
    float field2;
    bool operator==(const Sent&) const = default;
};

// The rest of the chain: records what leaves the module.
class Recorder : public HB_MidiEventChain
{
  public:
    void receiveEventFields(int32_t type, int32_t id, uint32_t, float field1, float field2) override
    {
        // The time stamp is dropped here, so no test in this fixture can depend on it.
        sent.push_back({type, id, field1, field2});
    }
    std::vector<Sent> sent;
};

constexpr Sent noteOn(int32_t key, int32_t channel = 0)
{
    // The key travels in field1 and the velocity in field2, both as floats; id carries the
    // channel.
    return {kMidiEventNoteOn, channel, static_cast<float>(key), 100.f};
}
constexpr Sent noteOff(int32_t key, int32_t channel = 0)
{
    // A note off has no type of its own here: it is a note-on event with velocity 0, so
    // noteOff(60) is {kMidiEventNoteOn, 0, 60, 0}.
    return {kMidiEventNoteOn, channel, static_cast<float>(key), 0.f};
}
constexpr Sent pedal(bool down, int32_t channel = 0)
{
    return {kMidiEventSustain, channel, 64.f, down ? 127.f : 0.f};
}

class MidiHold : public ::testing::Test
{
  protected:
    // Must run before send(), since hold is null until then. A second call replaces the module and
    // its state, but out keeps what it has recorded, so tests that loop over both modes clear it
    // themselves.
    void make(bool latch)
    {
        hold = std::make_unique<HB_MIDI_Hold>(nullptr, "Hold: Hold", latch);
        hold->setNextMidiChain(&out);
    }
    void send(const Sent& e) { hold->receiveEventFields(e.type, e.id, 5, e.field1, e.field2); }
    void send(std::initializer_list<Sent> events)
    {
        for (const Sent& e : events)
            send(e);
    }

    // Declared before hold, so it is destroyed after the module that points to it.
    Recorder out;
    std::unique_ptr<HB_MIDI_Hold> hold;
};

TEST_F(MidiHold, SustainHoldsNoteOffsUntilPedalUp)
{
    make(false);
    send({pedal(true), noteOn(60), noteOff(60)});
    EXPECT_EQ(out.sent, (std::vector<Sent>{pedal(true), noteOn(60)}));
    EXPECT_TRUE(hold->isHolding());
    out.sent.clear();
    send(pedal(false));
    // The held note off goes out before the pedal event that frees it.
    EXPECT_EQ(out.sent, (std::vector<Sent>{noteOff(60), pedal(false)}));
    EXPECT_FALSE(hold->isHolding());
}

TEST_F(MidiHold, SustainCountsRepeatedStrikes)
{
    make(false);
    send(pedal(true));
    // Three strikes of one key leave three held note offs. They are counted and not merged, so
    // each note on gets its own note off later.
    for (int i = 0; i < 3; ++i)
        send({noteOn(60), noteOff(60)});
    out.sent.clear();
    send(pedal(false));
    EXPECT_EQ(out.sent, (std::vector<Sent>{noteOff(60), noteOff(60), noteOff(60), pedal(false)}));
}

TEST_F(MidiHold, SustainReleasesInKeyOrderAndOnlyItsChannel)
{
    make(false);
    // Key 64 is released before key 60, so the expected order 60, 64 can only come from sorting by
    // key and not from the order of arrival.
    send({pedal(true, 0), pedal(true, 1), noteOn(64), noteOff(64), noteOn(60), noteOff(60), noteOn(50, 1),
          noteOff(50, 1)});
    out.sent.clear();
    send(pedal(false, 0));
    EXPECT_EQ(out.sent, (std::vector<Sent>{noteOff(60), noteOff(64), pedal(false)}));
    EXPECT_TRUE(hold->isHolding()); // channel 1 still holds 50
}

TEST_F(MidiHold, SustainNeverHoldsAReleaseWithVelocity)
{
    make(false);
    send(pedal(true));
    out.sent.clear();
    // 0.5 would become 0 as an integer. It must still pass at once, because only a velocity of
    // exactly 0 is a note off that can be held.
    const Sent release{kMidiEventNoteOn, 0, 60.f, 0.5f};
    send(release);
    EXPECT_EQ(out.sent, (std::vector<Sent>{release}));
}

TEST_F(MidiHold, LatchKeepsLastNoteUntilNextNote)
{
    make(true);
    send({pedal(true), noteOn(60), noteOff(60)});
    EXPECT_EQ(out.sent, (std::vector<Sent>{pedal(true), noteOn(60)}));
    out.sent.clear();
    // The new note pushes out the latched one, and the note off for 60 has to leave before the
    // note on for 62.
    send(noteOn(62));
    EXPECT_EQ(out.sent, (std::vector<Sent>{noteOff(60), noteOn(62)}));
    out.sent.clear();
    send(noteOff(62));
    EXPECT_TRUE(out.sent.empty()); // 62 is latched now
    EXPECT_TRUE(hold->isHolding());
}

TEST_F(MidiHold, LatchEndsANoteAtOnceWhileAnotherKeyIsDown)
{
    make(true);
    // 60 stays down while 64 is released. Latch keeps a note only when the last key goes up, so
    // this note off is passed straight on.
    send({pedal(true), noteOn(60), noteOn(64)});
    out.sent.clear();
    send(noteOff(64));
    EXPECT_EQ(out.sent, (std::vector<Sent>{noteOff(64)}));
    EXPECT_FALSE(hold->isHolding());
}

TEST_F(MidiHold, LatchPedalUpBracketsTheReleases)
{
    make(true);
    send({pedal(true), noteOn(60), noteOff(60)});
    out.sent.clear();
    send(pedal(false));
    // In latch mode the releases caused by the pedal are enclosed by a begin and an end event on
    // the same channel; sustain mode sends the note offs bare.
    const Sent begin{kMidiEventHoldReleaseBegin, 0, 0.f, 0.f};
    const Sent end{kMidiEventHoldReleaseEnd, 0, 0.f, 0.f};
    EXPECT_EQ(out.sent, (std::vector<Sent>{begin, noteOff(60), end, pedal(false)}));
    EXPECT_FALSE(hold->isHolding());
}

TEST_F(MidiHold, AllNotesOffReleasesEverythingInBothModes)
{
    for (bool latch : {false, true})
    {
        SCOPED_TRACE(latch ? "latch" : "sustain");
        make(latch);
        out.sent.clear();
        send({pedal(true), noteOn(60), noteOff(60)});
        out.sent.clear();
        const Sent allOff{kMidiEventAllSoundOff, 0, 0.f, 0.f};
        send(allOff);
        // The held note off comes first and the event that caused it follows, without the begin
        // and end events even in latch mode.
        EXPECT_EQ(out.sent, (std::vector<Sent>{noteOff(60), allOff}));
        EXPECT_FALSE(hold->isHolding());
    }
}

TEST_F(MidiHold, ModeChangeResetsOnlyAnIdleModule)
{
    make(true);
    send({pedal(true), noteOn(60), noteOff(60)});
    // The mode flag changes at once although a note is held. The pedal up below then releases in
    // the sustain manner, with no begin and end events.
    hold->setMonoMode(false);
    EXPECT_FALSE(hold->isLatchMode());
    EXPECT_TRUE(hold->isHolding()); // the latched note is kept until released normally
    out.sent.clear();
    send(pedal(false));
    EXPECT_EQ(out.sent, (std::vector<Sent>{noteOff(60), pedal(false)}));

    // idle with the pedal up: the change resets
    hold->setMode(true);
    EXPECT_TRUE(hold->isLatchMode());
    EXPECT_FALSE(hold->isHolding());
}

// An engine whose pedal is down on channel 2.
class PedalEngine : public moduletest::TestEngine
{
  public:
    bool isSustainDown(int32_t channel) override { return channel == 2; }
};

TEST_F(MidiHold, FirstResetTakesTheEnginesPedalLaterOnesDoNot)
{
    PedalEngine engine;
    auto* module = new HB_MIDI_Hold(&engine, "Hold: Hold", false);
    engine.addModule(module); // the engine's tree owns it
    module->setNextMidiChain(&out);
    // No pedal event was sent to this module, so it can hold this note off only by having asked
    // the engine about channel 2.
    module->receiveEventFields(kMidiEventNoteOn, 2, 0, 60.f, 0.f);
    EXPECT_TRUE(out.sent.empty()); // held: the pedal was already down
    module->receiveEventFields(kMidiEventNoteOn, 1, 0, 60.f, 0.f);
    EXPECT_EQ(out.sent.size(), 1u);

    // The engine still reports the pedal down on channel 2, yet after this reset the same note off
    // passes.
    module->reset();
    out.sent.clear();
    module->receiveEventFields(kMidiEventNoteOn, 2, 0, 60.f, 0.f);
    EXPECT_EQ(out.sent.size(), 1u);
}

TEST_F(MidiHold, ChannelsAndKeysOutOfRangePassUntouched)
{
    for (bool latch : {false, true})
    {
        SCOPED_TRACE(latch ? "latch" : "sustain");
        make(latch);
        send(pedal(true));
        out.sent.clear();
        // Valid channels are 0 to 15 and valid keys 0 to 127. The values lie just outside and far
        // outside both ranges, and the NaN key has no integer to index with.
        const std::vector<Sent> odd = {
            pedal(true, -1), pedal(true, 16),   noteOff(60, -1),
            noteOff(60, 16), noteOff(60, 1000), noteOff(-1),
            noteOff(128),    noteOff(1000),     {kMidiEventNoteOn, 0, NAN, 0.f},
        };
        for (const Sent& e : odd)
            send(e);
        // Only the count is compared, because the NaN event would not equal itself.
        ASSERT_EQ(out.sent.size(), odd.size());
        EXPECT_FALSE(hold->isHolding());
    }
}

} // namespace

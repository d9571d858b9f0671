/*
 * Drives the Control with note-ons, note-offs and direct starts and releases, then compares the
 * calls its voice handles recorded with the state left in stacks, voices and held notes. A note-on
 * enters the held list and goes to the attached logic, which picks a stack and calls back into
 * startNote; without a logic the note just waits. Tests on a plain ControlRig therefore choose
 * stacks themselves, while those on LogicRig let the first released stack win. takeCalls empties
 * the shared call log, so it is called after the setup to leave just the calls under test.
 */
#include "VoiceManagerTestSupport.h"

#include <gtest/gtest.h>

using namespace HB_VoiceManager;
using voicetest::ControlRig;
using voicetest::HandleCall;

namespace
{

// Plays every new note on the first stack that holds nothing; counts what the Control tells it.
class FirstFreeLogic : public AVoiceLogic
{
  public:
    // When no stack is released the loop ends without a start: the note stays in the held list,
    // still waiting, and no other note is stolen for it.
    void onNoteOn(HeldNote* note) override
    {
        ++noteOns;
        for (uint32_t i = 0; i < control->getNumStacks(); ++i)
        {
            if (control->getStack(i)->isReleased())
            {
                control->startNote(note, control->getStack(i), 1);
                return;
            }
        }
    }
    void onStackReleased(VoiceStack* stack) override { released.push_back(stack->id); }
    void setPolyphony(int32_t) override {}
    void onAttach() override { events += "attach;"; }
    void onDetach() override { events += "detach;"; }
    bool isMonophonic() override { return false; }

    int noteOns = 0;
    std::vector<uint32_t> released;
    std::string events;
};

// The logic is a member of the derived rig, so it is attached in the constructor's body, once it
// has been built.
struct LogicRig : ControlRig
{
    explicit LogicRig(uint32_t voices) : ControlRig(voices) { control.setLogic(&logic); }
    ~LogicRig() { control.setLogic(nullptr); } // the logic dies before the base's control
    FirstFreeLogic logic;
};

// At rest the length is 1, not 0, and the levels run from 0 to 1, the same levels a requested fade
// starts with. What sets a request apart is the fading flag, its length and whether it is for a
// new note.
void expectFadeAtRest(const AVoiceHandle& v)
{
    EXPECT_EQ(v.fading, 0);
    EXPECT_EQ(v.fadeForNewNote, 0);
    EXPECT_EQ(v.fadeStep, 0u);
    EXPECT_EQ(v.fadeLength, 1u);
    EXPECT_EQ(v.fadeStartLevel, 0.0f);
    EXPECT_EQ(v.fadeEndLevel, 1.0f);
}

// Describes a fade that was requested but has not advanced: its step is still 0. forNewNote is 1
// when a new note takes a busy stack and 0 when a choke ends the old one.
void expectFade(const AVoiceHandle& v, uint8_t forNewNote, uint32_t length)
{
    EXPECT_EQ(v.fading, 1);
    EXPECT_EQ(v.fadeForNewNote, forNewNote);
    EXPECT_EQ(v.fadeStep, 0u);
    EXPECT_EQ(v.fadeLength, length);
    EXPECT_EQ(v.fadeStartLevel, 0.0f);
    EXPECT_EQ(v.fadeEndLevel, 1.0f);
}

} // namespace

TEST(VoiceManagerHandle, ConstructedFreeWithOneClearedNote)
{
    std::vector<HandleCall> calls;
    voicetest::FakeVoiceHandle v(5, &calls);
    EXPECT_EQ(v.index, 5u);
    EXPECT_EQ(v.voiceNumber, 5);
    EXPECT_EQ(v.state, kVoiceFree);
    EXPECT_EQ(v.stack, nullptr);
    EXPECT_EQ(v.sounding, 0);
    ASSERT_EQ(v.notes.size(), 1u);
    EXPECT_EQ(v.notes[0].active, 0);
    expectFadeAtRest(v);
    // The circuit's names address the same fields.
    v.fadePending = 1;
    v.fadeGain = 0.5f;
    EXPECT_EQ(v.fading, 1);
    EXPECT_EQ(v.fadeEndLevel, 0.5f);
}

TEST(VoiceManagerHandle, ReleaseAllSlotsThenResetClearsTheVoice)
{
    ControlRig rig(2);
    rig.play(1, 60);
    rig.takeCalls();
    AVoiceHandle& v = rig.voice(1);
    // Set by hand, as no fade was requested here: without it the check after resetVoice would pass
    // on a voice whose fade fields had not been touched.
    v.fading = 1;

    v.releaseAllSlots(0, 0);
    EXPECT_EQ(v.state, kVoiceIdle);
    EXPECT_EQ(v.sounding, 1); // a released voice keeps sounding through its tail
    v.resetVoice();
    EXPECT_EQ(v.sounding, 0);
    EXPECT_EQ(v.notes[0].key, 0);
    expectFadeAtRest(v);
    // One note-off in all: it comes from releaseAllSlots, and resetVoice clears the voice without
    // a call of its own.
    const auto calls = rig.takeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, HandleCall::kOff);
}

TEST(VoiceManagerNotes, SerialsStartAtOneAndKeepGrowingAfterReset)
{
    LogicRig rig(2);
    rig.control.noteOn(3, 1, 60, 100);
    rig.control.noteOn(4, 1, 62, 90);
    ASSERT_EQ(rig.control.getNumHeldNotes(), 2u);
    const HeldNote& first = *rig.control.getHeldNote(0);
    // Serials begin at 1 because a slot's noteSerial of 0 means that it holds no note.
    EXPECT_EQ(first.serial, 1u);
    EXPECT_EQ(first.channel, 1);
    EXPECT_EQ(first.key, 60);
    EXPECT_EQ(first.velocity, 100);
    EXPECT_EQ(rig.control.getHeldNote(1)->serial, 2u);
    EXPECT_EQ(rig.control.getHeldNote(2), nullptr);

    // Reset empties the list but not the serial counter, so the next note gets 3 and cannot be
    // taken for one of the two dropped notes.
    rig.control.reset();
    EXPECT_EQ(rig.control.getNumHeldNotes(), 0u);
    rig.control.noteOn(0, 0, 64, 100);
    EXPECT_EQ(rig.control.getHeldNote(0)->serial, 3u);
}

TEST(VoiceManagerNotes, HeldListRefusesNotesBeyond2048)
{
    LogicRig rig(2);
    // There are more notes than keys, so i % 128 repeats each key. The two stacks take the first
    // two notes and the rest wait, which shows that the limit counts held notes and not sounding
    // ones.
    for (uint32_t i = 0; i < kMaxHeldNotes; ++i)
        rig.control.noteOn(1, 0, (int32_t)(i % 128), 100);
    ASSERT_EQ(rig.control.getNumHeldNotes(), kMaxHeldNotes);
    const int noteOns = rig.logic.noteOns;
    const auto stacks = voicetest::heldKeys(rig.control);
    rig.takeCalls();

    rig.control.noteOn(9, 0, 61, 100);
    EXPECT_EQ(rig.control.getNumHeldNotes(), kMaxHeldNotes);
    EXPECT_EQ(rig.logic.noteOns, noteOns);
    // The refused note-on at time 9 does not even move the clock, which stays at 1 from the notes
    // that filled the list.
    EXPECT_EQ(rig.control.getTimeStamp(), 1u);
    EXPECT_EQ(voicetest::heldKeys(rig.control), stacks);
    EXPECT_TRUE(rig.calls.empty());
}

TEST(VoiceManagerNotes, StartNotePacksChannelAndKeyAndRecordsTheStart)
{
    ControlRig rig(3);
    EXPECT_EQ(rig.control.getLastStartVoice(), -1);
    EXPECT_EQ(rig.control.getLastStartTime(), -1);
    rig.control.noteOn(21, 15, 72, 99);
    HeldNote* note = rig.control.getHeldNote(0);
    // No logic is attached, so the note-on just records the note; waiting stays 1 until startNote
    // gives it a stack.
    EXPECT_EQ(note->waiting, 1u);
    rig.control.startNote(note, rig.control.getStack(2), 1);

    const auto calls = rig.takeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, HandleCall::kOn);
    EXPECT_EQ(calls[0].voice, 2u);
    EXPECT_EQ(calls[0].time, 21u);
    EXPECT_EQ(calls[0].channel, 15);
    EXPECT_EQ(calls[0].key, 72);
    EXPECT_EQ(calls[0].velocity, 99);
    // The last argument of startNote reaches the handle and also picks the stack's state: 1 gives
    // kStackRetriggered, 0 gives kStackLegato.
    EXPECT_EQ(calls[0].retriggerOrMode, 1);
    EXPECT_EQ(note->waiting, 0u);
    EXPECT_EQ(rig.stack(2).state, kStackRetriggered);
    EXPECT_EQ(rig.stack(2).slots[0].noteSerial, note->serial);
    EXPECT_EQ(rig.stack(2).getLatestStart(), 1u);
    EXPECT_EQ(rig.voice(2).state, kVoiceHolding);
    EXPECT_EQ(rig.voice(2).sounding, 1);
    EXPECT_EQ(rig.control.getLastStartVoice(), 2);
    EXPECT_EQ(rig.control.getLastStartTime(), 21);

    rig.control.startNote(note, rig.control.getStack(2), 0); // legato change
    EXPECT_EQ(rig.stack(2).state, kStackLegato);
    // The legato change counts as a start too: the start count goes from 1 to 2, though the stack
    // and the note are the same.
    EXPECT_EQ(rig.stack(2).getLatestStart(), 2u);

    // Reset also silences the voice, forgets the last start (-1 again) and takes the stack's start
    // count back to 0.
    rig.control.reset();
    EXPECT_EQ(rig.control.getLastStartVoice(), -1);
    EXPECT_EQ(rig.control.getLastStartTime(), -1);
    EXPECT_EQ(rig.stack(2).state, kStackFresh);
    EXPECT_EQ(rig.stack(2).getLatestStart(), 0u);
    EXPECT_EQ(rig.voice(2).sounding, 0);
}

TEST(VoiceManagerNotes, StartingOnAHoldingStackReleasesItFirst)
{
    ControlRig rig(2);
    // The pointer is read again after the second note has joined the held list, so this relies on
    // held notes keeping their address while the list grows.
    HeldNote* old = rig.play(0, 60);
    rig.takeCalls();
    HeldNote* fresh = rig.play(0, 64);
    const auto calls = rig.takeCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, HandleCall::kOff);
    EXPECT_EQ(calls[0].retriggerOrMode, 0);
    EXPECT_EQ(calls[1].kind, HandleCall::kOn);
    EXPECT_EQ(calls[1].key, 64);
    EXPECT_EQ(old->waiting, 1u); // its stack was taken: the note waits again
    EXPECT_EQ(fresh->waiting, 0u);
    expectFadeAtRest(rig.voice(0)); // fades are off by default
}

TEST(VoiceManagerNotes, StealFadeOnBusyStacksOnly)
{
    ControlRig rig(3);
    rig.control.setFadeEnabled(true);
    rig.control.setStealFadeLength(8);
    rig.play(0, 60); // stack 0 holding
    rig.play(1, 62); // stack 1 released but ringing
    // The note-off releases stack 1, but its voice still sounds through its tail. That makes the
    // stack busy for a steal although it holds no note.
    rig.control.noteOff(0, 0, 62);
    rig.takeCalls();

    rig.play(2, 63); // fresh stack: no fade
    expectFadeAtRest(rig.voice(2));
    rig.takeCalls();

    rig.play(1, 65);
    auto calls = rig.takeCalls();
    ASSERT_EQ(calls.size(), 2u);
    // The capture must come first, before the note-off or note-on changes the voice whose sound is
    // to be faded out.
    EXPECT_EQ(calls[0].kind, HandleCall::kCapture);
    EXPECT_EQ(calls[1].kind, HandleCall::kOn); // released stack: no note-off
    expectFade(rig.voice(1), 1, 8);

    rig.play(0, 67);
    calls = rig.takeCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, HandleCall::kCapture);
    // A stack that still holds a note gets one call more than the ringing one: its old note is
    // switched off between the capture and the new start.
    EXPECT_EQ(calls[1].kind, HandleCall::kOff);
    EXPECT_EQ(calls[2].kind, HandleCall::kOn);
    expectFade(rig.voice(0), 1, 8);
}

// A choke requests a fade when fades are enabled, release fades are allowed and none is running.
// The stack ends up choked in all four cases; just the fade differs.
TEST(VoiceManagerNotes, ChokeFadeNeedsFadesAndDoesNotRestartARunningFade)
{
    const struct
    {
        bool fadeEnabled, releaseFadeAllowed, alreadyFading;
        bool expectRequest;
    } cases[] = {
        {true, true, false, true},
        {false, true, false, false},
        {true, false, false, false},
        {true, true, true, false},
    };
    for (const auto& c : cases)
    {
        ControlRig rig(1);
        rig.control.setFadeEnabled(c.fadeEnabled);
        rig.control.setReleaseFadeAllowed(c.releaseFadeAllowed);
        rig.control.setReleaseFadeLength(2);
        rig.play(0, 60);
        if (c.alreadyFading)
        {
            // A fade caught at step 3 of 8. Had the choke started it afresh, the step would be
            // back at 0 and the length would be 2.
            rig.voice(0).fading = 1;
            rig.voice(0).fadeStep = 3;
            rig.voice(0).fadeLength = 8;
        }
        rig.control.releaseStack(rig.control.getStack(0), kReleaseChoke);
        EXPECT_EQ(rig.stack(0).state, kStackChoked);
        if (c.expectRequest)
            expectFade(rig.voice(0), 0, 2);
        else if (c.alreadyFading)
            EXPECT_EQ(rig.voice(0).fadeStep, 3u);
        else
            expectFadeAtRest(rig.voice(0));
    }
}

TEST(VoiceManagerNotes, FadeLengthsNeverDropBelowOne)
{
    Control control;
    EXPECT_EQ(control.getStealFadeLength(), 4);
    EXPECT_EQ(control.getReleaseFadeLength(), 4);
    // Zero and negative lengths are both raised to 1, the same length a fade has at rest.
    control.setStealFadeLength(0);
    control.setReleaseFadeLength(-7);
    EXPECT_EQ(control.getStealFadeLength(), 1);
    EXPECT_EQ(control.getReleaseFadeLength(), 1);
}

TEST(VoiceManagerNotes, ReleaseCountsSerialsAndMarksTheState)
{
    ControlRig rig(2);
    rig.play(0, 60);
    rig.play(1, 62);
    // Stack 1 goes first and gets release serial 1, then stack 0 gets 2. Releases have their own
    // count: the two starts before them do not move it.
    rig.control.releaseStack(rig.control.getStack(1), kReleaseNormal);
    rig.control.releaseStack(rig.control.getStack(0), kReleaseNormal);
    EXPECT_EQ(rig.stack(1).getLatestRelease(), 1u);
    EXPECT_EQ(rig.stack(0).getLatestRelease(), 2u);
    EXPECT_EQ(rig.stack(0).state, kStackReleased);
    EXPECT_EQ(rig.stack(0).slots[0].noteSerial, 0u);
    // Releasing a stack does not end its note: the key is still held, so the note stays in the
    // list and waits again. A note-off is what removes it.
    EXPECT_EQ(rig.control.getHeldNote(0)->waiting, 1u);
    EXPECT_EQ(rig.voice(0).state, kVoiceIdle);
}

TEST(VoiceManagerNotes, DoubledKeyReleasesOldestFirst)
{
    LogicRig rig(4);
    rig.control.noteOn(0, 0, 60, 100);
    rig.control.noteOn(0, 0, 60, 80);
    // heldKeys gives one entry a stack, with -1 for a stack that holds no note.
    ASSERT_EQ(voicetest::heldKeys(rig.control), (std::vector<int32_t>{60, 60, -1, -1}));

    rig.control.noteOff(5, 0, 60);
    ASSERT_EQ(rig.control.getNumHeldNotes(), 1u);
    // Both notes match channel 0 and key 60; the one with serial 1 goes, so stack 0 falls free and
    // the note with serial 2 keeps playing on stack 1.
    EXPECT_EQ(rig.control.getHeldNote(0)->serial, 2u);
    EXPECT_EQ(voicetest::heldKeys(rig.control), (std::vector<int32_t>{-1, 60, -1, -1}));
    EXPECT_EQ(rig.logic.released, (std::vector<uint32_t>{0}));

    rig.control.noteOff(6, 1, 60); // other channel: not held
    EXPECT_EQ(rig.control.getNumHeldNotes(), 1u);
    // A note-off that matches no held note still moves the clock, from 5 to 6, unlike a note-on
    // refused by a full list.
    EXPECT_EQ(rig.control.getTimeStamp(), 6u);

    rig.control.noteOff(7, 0, 60);
    EXPECT_EQ(rig.control.getNumHeldNotes(), 0u);
    EXPECT_EQ(voicetest::heldKeys(rig.control), (std::vector<int32_t>{-1, -1, -1, -1}));
    EXPECT_EQ(rig.logic.released, (std::vector<uint32_t>{0, 1}));
}

TEST(VoiceManagerNotes, OddKeysAndChannelsAreOnlyBookkeeping)
{
    // The Control never indexes by key or channel: wildcards and strays round-trip unchanged.
    LogicRig rig(2);
    rig.control.noteOn(0, -1, -1, 100);
    rig.control.noteOn(0, 99, 100000, 100);
    EXPECT_EQ(voicetest::heldKeys(rig.control), (std::vector<int32_t>{-1, 100000}));
    // Key -1 looks like an empty stack in heldKeys, so the recorded call is what proves that the
    // first note was started.
    EXPECT_EQ(rig.calls[0].channel, -1);
    rig.control.noteOff(0, -1, -1);
    rig.control.noteOff(0, 99, 100000);
    EXPECT_EQ(rig.control.getNumHeldNotes(), 0u);
}

TEST(VoiceManagerNotes, AllNotesOffEmptiesTheListWithoutTheLogic)
{
    LogicRig rig(3);
    rig.control.noteOn(0, 0, 60, 100);
    rig.control.noteOn(0, 0, 64, 100);
    rig.takeCalls();
    rig.control.allNotesOff(12);
    EXPECT_EQ(rig.control.getNumHeldNotes(), 0u);
    // Unlike a single note-off, this does not report the released stacks to the logic, which thus
    // gets no chance to start a waiting note on one of them.
    EXPECT_TRUE(rig.logic.released.empty());
    EXPECT_EQ(voicetest::heldKeys(rig.control), (std::vector<int32_t>{-1, -1, -1}));
    const auto calls = rig.takeCalls();
    ASSERT_EQ(calls.size(), 2u);
    for (const HandleCall& c : calls)
    {
        EXPECT_EQ(c.kind, HandleCall::kOff);
        EXPECT_EQ(c.time, 12u);
        EXPECT_EQ(c.retriggerOrMode, 0);
    }
}

TEST(VoiceManagerNotes, StaleStacksAndNotesAreIgnored)
{
    ControlRig rig(4);
    // Two of the four stacks stay active, with ids 0 and 1, so id 3 below lies outside the layout
    // though the rig has a voice 3.
    rig.control.configureStacks(makeStackRequest(2, 1));
    rig.control.noteOn(0, 0, 60, 100);
    HeldNote* note = rig.control.getHeldNote(0);
    VoiceStack inactive;
    inactive.id = 3; // exists in storage but is not active any more
    rig.control.startNote(note, &inactive, 1);
    rig.control.startNote(nullptr, rig.control.getStack(0), 1);
    rig.control.releaseStack(nullptr, 0);
    // A local note that never entered the held list: startNote must refuse it even though the
    // stack it names is active.
    HeldNote gone{99, 1, 0, 60, 100};
    rig.control.startNote(&gone, rig.control.getStack(0), 1);
    EXPECT_TRUE(rig.calls.empty());
    EXPECT_EQ(note->waiting, 1u);
}

TEST(VoiceManagerLogicAttach, DetachesTheOldLogicBeforeAttachingTheNew)
{
    ControlRig rig(2);
    FirstFreeLogic a;
    FirstFreeLogic b;
    rig.control.setLogic(&a);
    EXPECT_EQ(a.control, &rig.control);
    EXPECT_EQ(rig.control.getLogic(), &a);
    // Replaces a as setLogic would: a is detached and its control pointer cleared, while b gets
    // the pointer.
    rig.control.setVoiceLogic(&b, 1.0f);
    EXPECT_EQ(a.events, "attach;detach;");
    EXPECT_EQ(a.control, nullptr);
    EXPECT_EQ(b.control, &rig.control);
    // Both logics are declared after the rig and so are destroyed before it; detaching here leaves
    // the control no pointer to b.
    rig.control.setLogic(nullptr);
    EXPECT_EQ(b.events, "attach;detach;");
    EXPECT_EQ(rig.control.getLogic(), nullptr);
    rig.control.noteOn(0, 0, 60, 100); // no logic: recorded only
    EXPECT_EQ(rig.control.getNumHeldNotes(), 1u);
    EXPECT_TRUE(rig.calls.empty());
}

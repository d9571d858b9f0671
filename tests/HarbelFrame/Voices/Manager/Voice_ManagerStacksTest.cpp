/*
 * Checks how the Control deals its voices into stacks and what happens to voices, slots and notes
 * when that layout changes. A request packs the wanted stacks and the voices per stack into one
 * value, and configureStacks returns the layout it could really give. Voice v goes to stack v %
 * numStacks at place v / numStacks, and voices left over belong to no stack and are free. The last
 * test runs a chain of such changes on one rig and compares snapshots of the voices with the
 * status count.
 */
#include "VoiceManagerTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace HB_VoiceManager;
using voicetest::ControlRig;
using voicetest::HandleCall;

namespace
{

// Lists the voice indices of each active stack in their order within the stack, so one comparison
// covers both membership and place.
std::vector<std::vector<uint32_t>> layout(Control& control)
{
    std::vector<std::vector<uint32_t>> stacks;
    for (uint32_t s = 0; s < control.getNumStacks(); ++s)
    {
        std::vector<uint32_t> ids;
        for (AVoiceHandle* v : control.getStack(s)->voices)
            ids.push_back(v->index);
        stacks.push_back(ids);
    }
    return stacks;
}

} // namespace

TEST(VoiceManagerStacks, HandlesStartAsOneVoicePerStack)
{
    ControlRig rig(4);
    EXPECT_EQ(rig.control.getNumVoices(), 4u);
    EXPECT_EQ(rig.control.getStackLayout(), makeStackRequest(4, 1));
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(rig.stack(i).id, i);
        EXPECT_EQ(rig.stack(i).getFirstVoice(), &rig.voice(i));
        EXPECT_EQ(rig.stack(i).state, kStackFresh);
        EXPECT_EQ(rig.stack(i).slots.size(), 1u);
        EXPECT_EQ(rig.voice(i).stack, &rig.stack(i));
        // A handle is built free; being dealt into a stack is what makes it idle.
        EXPECT_EQ(rig.voice(i).state, kVoiceIdle);
    }
}

// The voices per stack are capped at the voices there are, then the stacks at as many as can be
// filled. For 5 stacks of 2 from 8 voices, 8 / 2 = 4 stacks fit, so the result is 4 of 2. Zero
// voices per stack gives no stacks, and asking for no stacks still reports the voices per stack.
TEST(VoiceManagerStacks, ConfigureDealsVoicesRoundRobin)
{
    const struct
    {
        uint32_t voices, wanted, perStack;
        std::vector<std::vector<uint32_t>> expected;
        uint32_t numStacks, numPerStack;
    } cases[] = {
        {8, 5, 2, {{0, 4}, {1, 5}, {2, 6}, {3, 7}}, 4, 2},
        {8, 3, 1, {{0}, {1}, {2}}, 3, 1},
        {8, 2, 3, {{0, 2, 4}, {1, 3, 5}}, 2, 3},
        {8, 8, 20, {{0, 1, 2, 3, 4, 5, 6, 7}}, 1, 8}, // voices per stack capped at the voices
        {8, 4, 0, {}, 0, 0},
        {8, 0, 2, {}, 0, 2},
        {0, 4, 1, {}, 0, 0}, // before any voice handles
    };
    for (const auto& c : cases)
    {
        ControlRig rig(c.voices);
        const uint64_t result = rig.control.configureStacks(makeStackRequest(c.wanted, c.perStack));
        const std::string label = std::to_string(c.wanted) + "x" + std::to_string(c.perStack);
        EXPECT_EQ(result, makeStackRequest(c.numStacks, c.numPerStack)) << label;
        EXPECT_EQ(rig.control.getStackLayout(), result) << label;
        EXPECT_EQ(layout(rig.control), c.expected) << label;
        // With 2 stacks of 3 this is 6: voice 4 sits on stack 0 (4 % 2) at place 2 (4 / 2), and
        // voices 6 and 7 are free. Without stacks it is 0, so the modulo and the division below
        // are not reached with a zero divisor.
        uint32_t dealt = c.numStacks * c.numPerStack;
        for (uint32_t v = 0; v < c.voices; ++v)
        {
            const AVoiceHandle& voice = rig.voice(v);
            if (v < dealt)
            {
                EXPECT_EQ(voice.stack, rig.control.getStack(v % c.numStacks)) << label << " voice " << v;
                EXPECT_EQ(voice.indexInStack, (int32_t)(v / c.numStacks)) << label << " voice " << v;
                EXPECT_EQ(voice.state, kVoiceIdle) << label << " voice " << v;
            }
            else
            {
                EXPECT_EQ(voice.stack, nullptr) << label << " voice " << v;
                EXPECT_EQ(voice.indexInStack, 0) << label << " voice " << v;
                EXPECT_EQ(voice.state, kVoiceFree) << label << " voice " << v;
            }
        }
    }
}

// In pairs, voice 4 is second on stack 0. Going back to one voice a stack must give it stack 4 and
// place 0, with no trace of the old place.
TEST(VoiceManagerStacks, ReshapingBackRenumbersAndFreesNothing)
{
    ControlRig rig(8);
    rig.control.configureStacks(makeStackRequest(4, 2));
    rig.control.configureStacks(makeStackRequest(8, 1));
    ASSERT_EQ(rig.control.getNumStacks(), 8u);
    for (uint32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(rig.stack(i).voices.size(), 1u);
        EXPECT_EQ(rig.voice(i).stack, &rig.stack(i));
        EXPECT_EQ(rig.voice(i).indexInStack, 0);
    }
}

TEST(VoiceManagerStacks, VoicesLeavingAStackWhileHoldingAreReleasedAtTimeZero)
{
    ControlRig rig(4);
    rig.control.noteOn(17, 0, 60, 100);
    rig.control.startNote(rig.control.getHeldNote(0), rig.control.getStack(3), 1);
    rig.takeCalls();

    // Zero voices per stack leaves no stacks, so all four voices leave theirs. Voice 3 was holding
    // and gets a note-off; the three silent ones get no call.
    rig.control.configureStacks(makeStackRequest(4, 0));
    EXPECT_EQ(rig.control.getNumStacks(), 0u);
    const auto calls = rig.takeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, HandleCall::kOff);
    EXPECT_EQ(calls[0].voice, 3u);
    // The layout change carries no time of its own, so the note-off goes out at 0 and not at the
    // note's 17.
    EXPECT_EQ(calls[0].time, 0u);
    EXPECT_EQ(calls[0].retriggerOrMode, 0);
    EXPECT_EQ(rig.voice(3).state, kVoiceFree);
    EXPECT_EQ(rig.voice(3).notes[0].active, 0);
}

TEST(VoiceManagerStacks, StackQueriesFollowTheirVoices)
{
    ControlRig rig(8);
    rig.control.configureStacks(makeStackRequest(4, 2));
    VoiceStack& s = rig.stack(1);
    EXPECT_TRUE(s.isReleased());
    EXPECT_FALSE(s.isSounding());
    // A stack whose voices have not played reports key 0, the cleared value of its first voice's
    // note; -1 is for a stack without voices.
    EXPECT_EQ(s.getKey(), 0);
    rig.play(1, 64, 2);
    EXPECT_FALSE(s.isReleased());
    EXPECT_TRUE(s.isSounding());
    EXPECT_EQ(s.getKey(), 64);
    EXPECT_EQ(s.getChannel(), 2);
    EXPECT_EQ(s.getNumVoices(), 2u);
    EXPECT_EQ(s.getSlotNote(0), 1u);
    // A slot index past the end reads as 0, the same as an empty slot.
    EXPECT_EQ(s.getSlotNote(5), 0u);
    // Voice 5 is the second voice of stack 1, as 5 % 4 = 1.
    EXPECT_EQ(rig.voice(5).notes[0].key, 64); // both voices of the stack play it

    VoiceStack empty;
    EXPECT_EQ(empty.getFirstVoice(), nullptr);
    EXPECT_FALSE(empty.isSounding());
    EXPECT_TRUE(empty.isReleased());
    EXPECT_EQ(empty.getKey(), -1);
    EXPECT_EQ(empty.getChannel(), -1);
}

TEST(VoiceManagerStacks, SlotsPerStackResizeEveryStackAndVoice)
{
    ControlRig rig(2);
    rig.play(0, 60);
    // Resizing the slots cuts what is playing: every stack is fresh again and every voice silent.
    // The held note stays in the list, which is why the next one is found at index 1.
    rig.control.setSlotsPerStack(3);
    for (uint32_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(rig.stack(i).slots.size(), 3u);
        EXPECT_EQ(rig.stack(i).state, kStackFresh);
        EXPECT_EQ(rig.voice(i).notes.size(), 3u);
        EXPECT_EQ(rig.voice(i).state, kVoiceIdle);
        EXPECT_EQ(rig.voice(i).sounding, 0);
    }

    rig.takeCalls();
    rig.control.noteOn(0, 0, 62, 90);
    HeldNote* note = rig.control.getHeldNote(1);
    rig.control.startNoteInSlot(note, rig.control.getStack(1), 2, 1);
    EXPECT_EQ(rig.stack(1).slots[2].noteSerial, note->serial);
    EXPECT_EQ(rig.stack(1).slots[0].noteSerial, 0u);
    EXPECT_EQ(rig.voice(1).notes[2].key, 62);
    // One filled slot is enough to make the voice hold, even with slot 0 empty.
    EXPECT_EQ(rig.voice(1).state, kVoiceHolding);

    // Slots run from 0 to 2 here. The call count below shows that this start reached no voice.
    rig.control.startNoteInSlot(note, rig.control.getStack(1), 3, 1); // no such slot: ignored
    rig.control.releaseSlot(rig.control.getStack(1), 2);
    EXPECT_EQ(rig.stack(1).slots[2].noteSerial, 0u);
    // Slot 2 held the stack's last note, so releasing it releases the whole stack and its voice
    // goes idle.
    EXPECT_EQ(rig.stack(1).state, kStackReleased);
    EXPECT_EQ(rig.voice(1).state, kVoiceIdle);
    EXPECT_EQ(note->waiting, 1u);
    const auto calls = rig.takeCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, HandleCall::kOn);
    EXPECT_EQ(calls[0].slot, 2u);
    EXPECT_EQ(calls[1].kind, HandleCall::kOff);
    EXPECT_EQ(calls[1].slot, 2u);
}

// The manager's status count stands only while nothing any voice's status reads moved: its stack,
// the stack's size, its place there, its state and its first note's channel. Readers keep the
// status bytes while it stands, and a voice leaving or joining a stack moves the others' places
// and sizes without a write to their handles of its own.
TEST(VoiceManagerStacks, StatusChangesMoveWheneverWhatAStatusReadsMoves)
{
    // The stack pointer is kept for comparison alone: by the time two snapshots are compared, a
    // stack seen in the first may no longer be active.
    struct Seen
    {
        const VoiceStack* stack;
        uint32_t stackSize, state;
        int32_t place, channel;
        bool operator==(const Seen&) const = default;
    };
    const auto seen = [](ControlRig& rig)
    {
        std::vector<Seen> all;
        for (uint32_t v = 0; v < rig.handles.size(); ++v)
        {
            const AVoiceHandle& h = rig.voice(v);
            // A free voice has no stack and counts as size 0, so leaving a stack shows up in the
            // snapshot.
            all.push_back({h.stack, h.stack ? h.stack->getNumVoices() : 0u, h.state, h.indexInStack,
                           h.notes.empty() ? -1 : h.notes.front().channel});
        }
        return all;
    };
    // The steps run in this order on one rig, each starting from the layout and notes the last one
    // left. Moving or removing one changes what the later steps test.
    const struct
    {
        const char* name;
        std::function<void(ControlRig&)> step;
    } steps[] = {
        {"pairs", [](ControlRig& rig) { rig.control.configureStacks(makeStackRequest(4, 2)); }},
        {"back to one a stack", [](ControlRig& rig) { rig.control.configureStacks(makeStackRequest(8, 1)); }},
        {"three of two, two freed", [](ControlRig& rig) { rig.control.configureStacks(makeStackRequest(3, 2)); }},
        {"two of three", [](ControlRig& rig) { rig.control.configureStacks(makeStackRequest(2, 3)); }},
        {"a note on channel 5", [](ControlRig& rig) { rig.play(1, 60, 5); }},
        {"its release", [](ControlRig& rig) { rig.control.noteOff(0, 5, 60); }},
        {"its stack falls silent", [](ControlRig& rig) { rig.silence(1); }},
        {"a note on channel 4 falls silent",
         [](ControlRig& rig)
         {
             rig.play(0, 61, 4);
             rig.control.noteOff(0, 4, 61);
             rig.takeCalls();
             rig.silence(0);
         }},
        {"a held note, then every voice a stack",
         [](ControlRig& rig)
         {
             rig.play(0, 62, 3);
             // Stack 0 holds voices 0, 2 and 4 here, so voices 2 and 4 leave it while they are
             // still playing the note.
             rig.control.configureStacks(makeStackRequest(8, 1));
         }},
        {"two slots", [](ControlRig& rig) { rig.control.setSlotsPerStack(2); }},
        {"a note, then a reset",
         [](ControlRig& rig)
         {
             rig.play(2, 64, 7);
             rig.control.reset();
         }},
        {"one stack of all", [](ControlRig& rig) { rig.control.configureStacks(makeStackRequest(1, 8)); }},
        {"the last leaves", [](ControlRig& rig) { rig.control.configureStacks(makeStackRequest(1, 7)); }},
    };
    ControlRig rig(8);
    for (const auto& s : steps)
    {
        const std::vector<Seen> before = seen(rig);
        const uint32_t count = rig.control.getStatusChanges();
        s.step(rig);
        // The check goes one way: a changed snapshot must move the count, but a count that moves
        // without a visible change is allowed, as it costs readers no more than a needless
        // refresh.
        if (!(seen(rig) == before))
        {
            EXPECT_NE(rig.control.getStatusChanges(), count) << s.name;
        }
    }
}

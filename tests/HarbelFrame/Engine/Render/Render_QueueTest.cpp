// The engine's event queue: capacity and its overflow messages, concurrent producers, the
// accepted types, parameter changes, raw MIDI bytes, the time-stamp offset, ordering, the
// duplicate filter, delivery with the note counter, the event hook and the carry-over.

#include "Engine/Meters/HB_NoteCount.h"
#include "Engine/Render/Render_TestRig.h"
#include "TestSupport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

using rendertest::Arrival;
using rendertest::RenderRig;

namespace
{

// The stereo path, no time-stamp offset: a queued time stamp is its place in the processed stream.
struct QueueRig : RenderRig
{
    // Without this override the engine adds getEventTimeOffset() to a time when an event is
    // queued, and the literal arrival times expected below would all move by that amount.
    QueueRig() { engine.setOverride(HB_AudioMan::kOverrideNoEventOffset, 1); }
    bool note(int32_t channel, float key, float velocity, uint32_t time)
    {
        // The helper's order is not the engine's: key travels as field1 and velocity as field2,
        // after the time. A velocity of 0 makes the event a release, which is how the tests below
        // end their notes.
        return engine.queueMidiEventFields(kMidiEventNoteOn, channel, time, key, velocity);
    }
    const std::vector<Arrival>& arrivals() { return probe->arrivals; }
};

} // namespace

TEST(RenderQueue, HoldsTheFirst3072EventsOfABlockAndReportsTheRest)
{
    QueueRig rig;
    LogCapture log;
    // Field1 carries the queue index, so the check after the render can tell a lost event from a
    // reordered one. All events share time 0, which makes their arrival order depend on the queue
    // order alone.
    for (int32_t i = 0; i < HB_EventStore::kCapacity; ++i)
        EXPECT_TRUE(rig.engine.queueMidiEventFields(kMidiEventController, 0, 0, static_cast<float>(i), 0.5f));
    EXPECT_EQ(rig.engine.getQueuedEventCount(), 3072);
    // A store filled to its last slot is not yet an overflow; the message comes with the event
    // after it.
    EXPECT_FALSE(log.contains("BAD!"));
    // the producer still sees true
    EXPECT_TRUE(rig.engine.queueMidiEventFields(kMidiEventController, 0, 0, 5000.f, 0.5f));
    EXPECT_TRUE(log.contains("BAD! difference between write and after-write pointer 0")) << log.text();
    // The message spells out the event that found no room, so field1 is 5000, a value no stored
    // event has.
    EXPECT_TRUE(log.contains("HB_MidiEvent( type 3, id 0, field1 5000.00, field2 0.50, timestamp 0 )"));
    // The new event is dropped and the oldest is not overwritten, which the arrivals 0 to 3071
    // confirm after the render.
    EXPECT_EQ(rig.engine.getQueuedEventCount(), 3072);

    rig.render(64);
    // ASSERT rather than EXPECT, because the loop below indexes 3072 entries.
    ASSERT_EQ(rig.arrivals().size(), 3072u);
    for (int32_t i = 0; i < 3072; ++i)
        EXPECT_EQ(rig.arrivals()[static_cast<size_t>(i)].field1, static_cast<float>(i));
    // the store takes new events again after the render
    EXPECT_EQ(rig.engine.getQueuedEventCount(), 0);
    EXPECT_TRUE(rig.engine.queueMidiEventFields(kMidiEventController, 0, 0, 1.f, 0.5f));
    EXPECT_EQ(rig.engine.getQueuedEventCount(), 1);
}

TEST(RenderQueue, ProducersOnManyThreadsLoseNothingAndTearNothing)
{
    QueueRig rig;
    // 4 times 700 gives 2800 events, below the capacity of 3072. A larger product would overflow
    // the store, and the test would fail for a reason that has nothing to do with threads.
    constexpr int kThreads = 4;
    constexpr int kEach = 700;
    // The threads spin on this flag until all of them exist, so that they queue at the same time
    // instead of one after the other.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                while (!go.load())
                    std::this_thread::yield();
                for (int i = 0; i < kEach; ++i)
                {
                    // Field2 repeats the producer and the index: thread 2 with i = 5 sends 20005.
                    // The consumer recomputes it from id and field1, so an event mixed from two
                    // producers' writes breaks the equation. The largest value, 30699, is exact in
                    // a float. The equal time 3 keeps the sort from hiding a wrong queue order.
                    HB_MidiEvent e = HB_MidiEvent::fromFields(
                        kMidiEventController, t, 3, static_cast<float>(i), static_cast<float>(t * 10000 + i));
                    uint32_t time = 3;
                    rig.engine.queueMidiEvent(&e, &time);
                }
            });
    go = true;
    // Joining first makes sure that all producers have finished before the count is read and the
    // render drains the store.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(rig.engine.getQueuedEventCount(), kThreads * kEach);
    rig.render(64);
    ASSERT_EQ(rig.arrivals().size(), static_cast<size_t>(kThreads * kEach));
    // One expected index per producer. Events of different producers may interleave in any way,
    // but within one id field1 must run 0, 1, 2 and so on.
    std::vector<int> next(kThreads, 0);
    for (const Arrival& a : rig.arrivals())
    {
        // The id is used as an index into next, so its range is asserted before anything reads
        // with it.
        ASSERT_GE(a.id, 0);
        ASSERT_LT(a.id, kThreads);
        // every event whole, and each producer's events in its own order
        EXPECT_EQ(a.field2, static_cast<float>(a.id * 10000 + static_cast<int>(a.field1)));
        EXPECT_EQ(static_cast<int>(a.field1), next[static_cast<size_t>(a.id)]++);
    }
}

TEST(RenderQueue, AcceptsExactlyTheTypesOfItsMask)
{
    // Bit n admits type n: the low byte 0x7B has bits 0, 1, 3, 4, 5 and 6 set. Type 2 has no bit
    // here, yet it is in the list below because it is accepted beside the mask.
    EXPECT_EQ(HB_AudioMan::kAcceptedEventTypes, 0x1F7FFC057Bull);
    QueueRig rig;
    // the mask's types, and the note choke a host sends
    const std::vector<int32_t> accepted = {0,  1,  2,  3,  4,  5,  6,  8,  10, 18, 19, 20, 21, 22,
                                           23, 24, 25, 26, 27, 28, 29, 30, 32, 33, 34, 35, 36};
    // The range goes past both ends of the mask. Types above 36 have no bit, and a negative type
    // cannot be used as a shift count, so both must be refused before the mask is consulted.
    for (int32_t type = -3; type <= 50; ++type)
    {
        // A parameter event bypasses the store and would set parameter 0 here, so it has its own
        // test below.
        if (type == kMidiEventParameter) continue;
        const bool expected = std::find(accepted.begin(), accepted.end(), type) != accepted.end();
        EXPECT_EQ(rig.engine.queueMidiEventFields(type, 0, 0, 1.f, 0.5f), expected) << type;
    }
    // A refused type takes no slot: the 27 accepted types leave 27 events.
    EXPECT_EQ(rig.engine.getQueuedEventCount(), static_cast<int32_t>(accepted.size()));
}

TEST(RenderQueue, AParameterChangeGoesStraightToTheParameterManager)
{
    QueueRig rig;
    HB_parameter* level = rig.engine.findParameter("main", "CcOp");
    ASSERT_NE(level, nullptr);
    // In a parameter event the id field holds the parameter number instead of a channel, and
    // field1 holds the value in the parameter's own units.
    const int32_t index = level->paramNumber;
    EXPECT_TRUE(rig.engine.queueMidiEventFields(kMidiEventParameter, index, 0, 42.f, 0.f));
    EXPECT_FLOAT_EQ(rig.engine.getParameterValue(index, false), 42.f);
    // The value was already readable without a render, and no slot of the store was used for it.
    EXPECT_EQ(rig.engine.getQueuedEventCount(), 0);
    // a value that is not a number changes nothing
    EXPECT_FALSE(rig.engine.queueMidiEventFields(kMidiEventParameter, index, 0, std::nanf(""), 0.f));
    EXPECT_FLOAT_EQ(rig.engine.getParameterValue(index, false), 42.f);
}

TEST(RenderQueue, ValuesThatAreNoNumbersAreRefused)
{
    QueueRig rig;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Key and velocity are tried separately, so a check of just one field would not pass.
    EXPECT_FALSE(rig.note(0, nan, 100.f, 0));
    EXPECT_FALSE(rig.note(0, 60.f, nan, 0));
    // Infinity is refused like NaN; a test for NaN alone would let it through.
    EXPECT_FALSE(rig.engine.queueMidiEventFields(kMidiEventPitchBend, 0, 0, 0.f, inf));
    EXPECT_FALSE(rig.engine.queueMidiEvent(nullptr, nullptr));
    EXPECT_EQ(rig.engine.getQueuedEventCount(), 0);
}

TEST(RenderQueue, RawBytesBecomeEvents)
{
    QueueRig rig;
    // The high half of a status byte is the message and the low half the channel, so 0x83 is a
    // note-off on channel 3. Each message here has another channel, which shows that the low half
    // reaches the id.
    const uint8_t noteOff[] = {0x83, 60, 64};
    const uint8_t noteOn[] = {0x92, 61, 100};
    const uint8_t silentOn[] = {0x91, 62, 0};
    const uint8_t poly[] = {0xA4, 63, 127};
    const uint8_t channelPressure[] = {0xD5, 127};
    // A bend sends its low 7 bits first: 0x00, 0x40 is 64 * 128 = 8192, the centre. 0x7F, 0x7F is
    // 16383, and (16383 - 8192) / 8192 gives the 8191/8192 expected below, so the top stays just
    // under 1.
    const uint8_t bendCentre[] = {0xE6, 0x00, 0x40};
    const uint8_t bendTop[] = {0xE7, 0x7F, 0x7F};
    // The result is the number of bytes used, 3 or 2 by message type. The rising times 0 to 6 fix
    // the arrival order that the indexes below rely on.
    EXPECT_EQ(rig.engine.queueMidiBytes(noteOff, 0), 3);
    EXPECT_EQ(rig.engine.queueMidiBytes(noteOn, 1), 3);
    EXPECT_EQ(rig.engine.queueMidiBytes(silentOn, 2), 3);
    EXPECT_EQ(rig.engine.queueMidiBytes(poly, 3), 3);
    EXPECT_EQ(rig.engine.queueMidiBytes(channelPressure, 4), 2);
    EXPECT_EQ(rig.engine.queueMidiBytes(bendCentre, 5), 3);
    EXPECT_EQ(rig.engine.queueMidiBytes(bendTop, 6), 3);
    rig.render(64);
    const std::vector<Arrival>& a = rig.arrivals();
    ASSERT_EQ(a.size(), 7u);
    EXPECT_EQ(a[0].type, 0); // a note-off is a note-on with velocity 0
    EXPECT_EQ(a[0].id, 3);
    EXPECT_EQ(a[0].field1, 60.f);
    // The release velocity 64 is dropped: field2 must be 0, or the event would read as a new note.
    EXPECT_EQ(a[0].field2, 0.f);
    EXPECT_EQ(a[1].type, 0);
    EXPECT_EQ(a[1].id, 2);
    EXPECT_EQ(a[1].field2, 100.f); // velocity stays 0..127
    EXPECT_EQ(a[2].type, 0);
    EXPECT_EQ(a[2].field2, 0.f);
    EXPECT_EQ(a[3].type, kMidiEventPressure);
    EXPECT_EQ(a[3].field1, 63.f);
    // Pressure is scaled to 0..1, 127 / 127 = 1, unlike the velocity above.
    EXPECT_FLOAT_EQ(a[3].field2, 1.f);
    EXPECT_EQ(a[4].type, kMidiEventPressure);
    EXPECT_EQ(a[4].id, 5);
    // Both pressure messages share one type. A key of -1 marks the one that holds for the whole
    // channel, while the poly message names its key.
    EXPECT_EQ(a[4].field1, -1.f);
    EXPECT_EQ(a[5].type, kMidiEventPitchBend);
    EXPECT_EQ(a[5].field2, 0.f);
    EXPECT_FLOAT_EQ(a[6].field2, 8191.f / 8192.f);
}

TEST(RenderQueue, BytesWithoutAChannelMessageAreNotUsed)
{
    QueueRig rig;
    // The first byte is below 0x80, so it is data without a status. No earlier status is
    // remembered, and the result 0 says that no byte was used.
    const uint8_t runningStatus[] = {60, 100, 0};
    // Status bytes from 0xF0 up are system messages and carry no channel in their low half.
    const uint8_t clock[] = {0xF8, 0, 0};
    const uint8_t sysex[] = {0xF0, 0x7E, 0xF7};
    EXPECT_EQ(rig.engine.queueMidiBytes(runningStatus, 0), 0);
    EXPECT_EQ(rig.engine.queueMidiBytes(clock, 0), 0);
    EXPECT_EQ(rig.engine.queueMidiBytes(sysex, 0), 0);
    EXPECT_EQ(rig.engine.queueMidiBytes(nullptr, 0), 0);
    const uint8_t controller[] = {0xB0, 7, 100};
    const uint8_t program[] = {0xC0, 5};
    EXPECT_EQ(rig.engine.queueMidiBytes(controller, 0), 3);
    EXPECT_EQ(rig.engine.queueMidiBytes(program, 0), 2);
    // data bytes with the top bit set from a careless host are cut to 7 bits
    const uint8_t loud[] = {0x90, 0xBC, 0xFF};
    EXPECT_EQ(rig.engine.queueMidiBytes(loud, 0), 3);
    rig.render(64);
    // the controller arrives as its engine event; the program change selects no program here
    ASSERT_EQ(rig.arrivals().size(), 2u);
    EXPECT_EQ(rig.arrivals()[0].type, kMidiEventController);
    EXPECT_EQ(rig.arrivals()[0].field1, 7.f);
    EXPECT_EQ(rig.arrivals()[1].field1, 60.f);
    EXPECT_EQ(rig.arrivals()[1].field2, 127.f);
}

TEST(RenderQueue, EventsQueuedOutsideTheRenderAreMovedByTheTimeOffset)
{
    // A plain RenderRig, because QueueRig switches off the offset that is measured here.
    RenderRig rig(false);
    EXPECT_EQ(rig.engine.getEventTimeOffset(), 7);
    rig.engine.setOverride(HB_AudioMan::kOverrideBaseLatency, 1);
    // the latency less the output carry, which starts with the rest of it
    EXPECT_EQ(rig.engine.getEventTimeOffset(), HB_AudioMan::kBaseEventDelay);
    // The output carry starts at 48 and the input carry at 16, together the latency of 64. With
    // 100 new samples 116 are on hand, enough for one grid block of 64, and 48 + 64 - 100 leaves
    // 12.
    rig.render(100); // 12 output samples carried
    EXPECT_EQ(rig.engine.getCarriedOutput(), 12);
    EXPECT_EQ(rig.engine.getEventTimeOffset(), 52);
    rig.engine.setOverride(HB_AudioMan::kOverrideNoEventOffset, 1);
    EXPECT_EQ(rig.engine.getEventTimeOffset(), 0);
    // The offset must be back on before the event is queued, since the time is moved at that
    // moment; otherwise it would arrive at 5.
    rig.engine.setOverride(HB_AudioMan::kOverrideNoEventOffset, 0);

    EXPECT_TRUE(rig.engine.queueMidiEventFields(kMidiEventController, 0, 5, 1.f, 0.f));
    rig.render(100);
    ASSERT_EQ(rig.probe->arrivals.size(), 1u);
    EXPECT_EQ(rig.probe->arrivals[0].timeStamp, 57u); // 5 + 64 - 12
}

TEST(RenderQueue, EventsArriveInTimeOrderAndEqualTimesInQueueOrder)
{
    QueueRig rig;
    // The index goes into field1, so the expected order reads as indexes into this list: time 0 is
    // entry 4, the two 10s are entries 1 and 3, the two 30s entries 2 and 5. 63 is the last sample
    // of the block.
    const uint32_t times[] = {50, 10, 30, 10, 0, 30, 63};
    for (int32_t i = 0; i < 7; ++i)
        rig.engine.queueMidiEventFields(kMidiEventController, 0, times[i], static_cast<float>(i), 0.f);
    rig.render(64);
    std::vector<float> order;
    for (const Arrival& a : rig.arrivals())
        order.push_back(a.field1);
    EXPECT_EQ(order, (std::vector<float>{4, 1, 3, 2, 5, 0, 6}));
}

TEST(RenderQueue, ASecondNoteOnAndOffWithin128SamplesIsRemoved)
{
    QueueRig rig;
    LogCapture log;
    rig.note(1, 60.f, 100.f, 10);
    rig.note(1, 60.f, 0.f, 20);
    // The velocity differs from the first note-on's 100, so the arrival shows which of the two
    // survived.
    rig.note(1, 60.f, 90.f, 30);
    rig.note(1, 60.f, 0.f, 40);
    rig.render(64);
    // The count is in pairs: one duplicate means that two events are gone, the release at 20 and
    // the note-on at 30.
    EXPECT_TRUE(log.contains("Removing 1 duplicate NoteOn/Offs")) << log.text();
    const std::vector<Arrival>& a = rig.arrivals();
    ASSERT_EQ(a.size(), 2u);
    // the note sounds from the first note-on to the second note-off
    EXPECT_EQ(a[0].timeStamp, 10u);
    EXPECT_EQ(a[0].field2, 100.f);
    EXPECT_EQ(a[1].timeStamp, 40u);
    EXPECT_EQ(a[1].field2, 0.f);
}

TEST(RenderQueue, ANoteWithOneReleaseIsLeftAlone)
{
    QueueRig rig;
    LogCapture log;
    rig.note(1, 60.f, 100.f, 10);
    rig.note(1, 60.f, 0.f, 20);
    // Key and channel must both match for a duplicate. The release on channel 2 has no note-on
    // before it and is still delivered.
    rig.note(1, 61.f, 100.f, 30); // another key
    rig.note(2, 60.f, 0.f, 40);   // another channel
    rig.render(64);
    EXPECT_FALSE(log.contains("Removing"));
    EXPECT_EQ(rig.arrivals().size(), 4u);
}

TEST(RenderQueue, ManyNoteOnsInOneBlockAreReported)
{
    QueueRig rig;
    LogCapture log;
    // The keys 40 to 56 all differ, so the duplicate filter leaves them alone and the total stays
    // 17.
    for (int32_t i = 0; i < 17; ++i)
        rig.note(0, static_cast<float>(40 + i), 100.f, 0);
    // A note-on with velocity 0 is counted among the note-offs.
    rig.note(0, 40.f, 0.f, 1);
    rig.render(64);
    EXPECT_TRUE(log.contains("totalNoteOns 17 - totalNoteOffs 1")) << log.text();
}

TEST(RenderQueue, AnEventBeyondTheBlockIsQueuedAgainWithItsTimeReduced)
{
    QueueRig rig;
    rig.engine.queueMidiEventFields(kMidiEventController, 0, 300, 1.f, 0.f);
    // The block ends at 256, so the event at 300 stays in the store and its time becomes 300 - 256
    // = 44 for the next block.
    rig.render(256);
    EXPECT_TRUE(rig.arrivals().empty());
    EXPECT_EQ(rig.engine.getQueuedEventCount(), 1);
    rig.render(256);
    ASSERT_EQ(rig.arrivals().size(), 1u);
    const Arrival& a = rig.arrivals()[0];
    // The sub-block start runs on across render calls and the time stamp is relative to it; their
    // sum is the original stream position, 300.
    EXPECT_EQ(a.subBlockStart + a.timeStamp, 256 + 44);
    EXPECT_EQ(a.subBlockStart, 256);
    EXPECT_EQ(a.timeStamp, 44u);
}

TEST(RenderQueue, AnEventFarBeyondTheBlockWaitsWithoutHarm)
{
    QueueRig rig;
    // The time does not fit a signed 32-bit integer. Read as one it would be negative and the
    // event would seem due at once.
    rig.engine.queueMidiEventFields(kMidiEventController, 0, 4000000000u, 1.f, 0.f);
    for (int i = 0; i < 4; ++i)
        rig.render(4096);
    EXPECT_TRUE(rig.arrivals().empty());
    EXPECT_EQ(rig.engine.getQueuedEventCount(), 1);
}

TEST(RenderQueue, DeliveryClampsTimesOutsideTheSubBlock)
{
    QueueRig rig;
    LogCapture log;
    // between render calls there is no sub-block: every time stamp lies outside it
    HB_MidiEvent e = HB_MidiEvent::fromFields(kMidiEventController, 0, 0, 1.f, 0.f);
    // Delivery skips the store and reaches the probe during the call, so no render is needed
    // before the arrivals are checked.
    EXPECT_TRUE(rig.engine.deliverMidiEvent(&e, 2000000));
    // 2000000 breaks both limits, and each is reported on its own. The event is still delivered,
    // at time 0, instead of being dropped.
    EXPECT_TRUE(log.contains("timeStamp > 1000000"));
    EXPECT_TRUE(log.contains("timeStamp >= getNumSamplesInNextRenderBlock()"));
    ASSERT_EQ(rig.arrivals().size(), 1u);
    EXPECT_EQ(rig.arrivals()[0].timeStamp, 0u);
    EXPECT_EQ(rig.engine.getNumSamplesInNextRenderBlock(), 0);
    EXPECT_FALSE(rig.engine.deliverMidiEvent(nullptr, 0));
}

TEST(RenderQueue, DeliveryCountsNotesForTheNoteCounter)
{
    QueueRig rig;
    HB_MultiChannelMIDI_NoteCount counter;
    counter.setup(nullptr, 16);
    rig.engine.setNoteCounter(&counter);
    EXPECT_EQ(rig.engine.getNoteCounter(), &counter);
    rig.note(3, 60.f, 100.f, 0);
    rig.note(3, 60.f, 100.f, 1);
    // The release comes as its own event type here and as velocity 0 further down; the counter
    // must take both.
    rig.engine.queueMidiEventFields(kMidiEventNoteOff, 3, 2, 60.f, 0.f);
    rig.render(64);
    HB_ChannelNoteCount& record = counter.getChannels()[3];
    // count holds the note-ons of the key and pending its releases, so total, the notes still
    // held, is 2 - 1 = 1.
    EXPECT_EQ(record.count[60], 2);
    EXPECT_EQ(record.pending[60], 1);
    EXPECT_EQ(record.total, 1);
    EXPECT_EQ(record.changed, 1);
    EXPECT_EQ(record.hasPending, 1);

    rig.note(3, 60.f, 0.f, 0);
    rig.note(3, 60.f, 0.f, 1); // nothing left to release
    rig.render(64);
    // Three releases were sent but pending stops at 2, the number of note-ons, and total stops at
    // 0 instead of going negative.
    EXPECT_EQ(record.pending[60], 2);
    EXPECT_EQ(record.total, 0);
    EXPECT_EQ(record.idle, 1);
    // The counter was declared after the rig and is destroyed first, so the engine must let go of
    // its address here.
    rig.engine.setNoteCounter(nullptr);
}

TEST(RenderQueue, ChannelsAndKeysOutsideTheRecordsAreDeliveredUncounted)
{
    QueueRig rig;
    HB_MultiChannelMIDI_NoteCount counter;
    counter.setup(nullptr, 16);
    rig.engine.setNoteCounter(&counter);
    // 16 is the first channel past the 16 records. Keys are used as indexes 0 to 127, so 128, -1
    // and 1e9 must be turned away before the lookup.
    rig.note(16, 60.f, 100.f, 0);
    rig.note(99, 60.f, 100.f, 0);
    rig.note(-1, 60.f, 100.f, 0); // every channel
    rig.note(0, 128.f, 100.f, 0);
    rig.note(0, -1.f, 100.f, 0);
    rig.note(0, 1e9f, 100.f, 0);
    rig.render(64);
    // Not being counted does not stop delivery: all six events still reach the probe.
    EXPECT_EQ(rig.arrivals().size(), 6u);
    for (const HB_ChannelNoteCount& record : counter.getChannels())
    {
        EXPECT_EQ(record.total, 0);
        EXPECT_EQ(record.changed, 0);
    }
    rig.engine.setNoteCounter(nullptr);
}

TEST(RenderQueue, WithoutReceiversEventsAreDroppedButTheActivityShows)
{
    RenderRig rig;
    rig.engine.setNextMidiChain(nullptr);
    EXPECT_TRUE(rig.engine.queueMidiEventFields(kMidiEventController, 0, 0, 1.f, 0.f));
    // The call returned true although nothing was stored, so the result does not mean that a
    // receiver will get the event.
    EXPECT_EQ(rig.engine.getQueuedEventCount(), 0);
    EXPECT_EQ(rig.engine.getMidiActivity(), 1.f);
    rig.render(64);
    // Queueing sets the activity to 1 and a render lets it fall, here by the factor 0.97.
    EXPECT_FLOAT_EQ(rig.engine.getMidiActivity(), 0.97f);
}

TEST(RenderQueue, EventsPassedToTheEnginesChainElementReEnterTheQueue)
{
    QueueRig rig;
    HB_MidiEvent e = HB_MidiEvent::fromFields(kMidiEventController, 0, 20, 1.f, 0.f);
    uint32_t time = 20;
    EXPECT_TRUE(rig.engine.handleEvent(&e, &time));
    // Queued second but earlier in time, so it must arrive first; this shows that both calls go
    // through the sorted store instead of delivering at once.
    rig.engine.handleEventFields(kMidiEventController, 0, 10, 2.f, 0.f);
    EXPECT_EQ(rig.engine.getQueuedEventCount(), 2);
    rig.render(64);
    ASSERT_EQ(rig.arrivals().size(), 2u);
    EXPECT_EQ(rig.arrivals()[0].field1, 2.f);
}

namespace
{

// Queues one event per sub-block from inside the render, as the CLAP wrapper does.
class HookSource : public HB_RenderEventSource
{
  public:
    explicit HookSource(HB_AudioMan& engine) : mEngine(engine) {}
    void supplyEvents(uint32_t windowStart, uint32_t windowEnd) override
    {
        // Recorded before the early return, so that the closing call shows up in the list too.
        windows.emplace_back(windowStart, windowEnd);
        // After the last sub-block the hook is called once more with an end of 0. No sub-block is
        // under way then, and nothing is queued.
        if (windowEnd == 0) return;
        // relative to the window start: 5 is inside, 100 beyond the sub-block
        for (uint32_t relative : {5u, 100u})
        {
            HB_MidiEvent e = HB_MidiEvent::fromFields(kMidiEventController, 0, relative,
                                                      static_cast<float>(relative), 0.f);
            uint32_t time = relative;
            // The same call does two things: 5 lies below 64 and is delivered into the sub-block
            // at once, while 100 goes to the store.
            mEngine.queueMidiEvent(&e, &time);
        }
    }
    std::vector<std::pair<uint32_t, uint32_t>> windows;

  private:
    HB_AudioMan& mEngine;
};

} // namespace

TEST(RenderQueue, TheEventHookDeliversEventsOfTheCurrentSubBlockAtOnce)
{
    QueueRig rig;
    HookSource hook(rig.engine);
    rig.engine.setEventHook(&hook);
    rig.render(128);
    // The hook is destroyed before the rig, so it is taken out first. The next render then handles
    // just the stored events.
    rig.engine.setEventHook(nullptr);
    EXPECT_EQ(hook.windows, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 64}, {64, 128}, {128, 0}}));
    // the inside events arrived in their own sub-blocks, before the sub-block was processed
    std::vector<int64_t> inside;
    for (const Arrival& a : rig.arrivals())
        if (a.field1 == 5.f) inside.push_back(a.subBlockStart + a.timeStamp);
    // 0 + 5 and 64 + 5: the time stamp counts from the start of the window in which the event was
    // queued.
    EXPECT_EQ(inside, (std::vector<int64_t>{5, 69}));
    // the later ones were queued, moved back by the sub-block: 100 - 64 = 36
    EXPECT_EQ(rig.engine.getQueuedEventCount(), 2);
    rig.render(64);
    int32_t later = 0;
    for (const Arrival& a : rig.arrivals())
        if (a.field1 == 100.f)
        {
            // Neither stored event is taken up again within the block that queued it. Each had 64
            // subtracted once, so both arrive at 36 in the next block, which starts at 128.
            EXPECT_EQ(a.subBlockStart, 128);
            EXPECT_EQ(a.timeStamp, 36u);
            ++later;
        }
    EXPECT_EQ(later, 2);
}

namespace
{

// Another thread (the editor's keyboard, a preset load's pedal) queues an event while the render is
// inside its first sub-block.
class ConcurrentSource : public HB_RenderEventSource
{
  public:
    explicit ConcurrentSource(HB_AudioMan& engine) : mEngine(engine) {}
    void supplyEvents(uint32_t windowStart, uint32_t windowEnd) override
    {
        // mDone limits the source to one event, because the hook stays set during the second
        // render as well.
        if (windowStart != 0 || windowEnd == 0 || mDone) return;
        mDone = true;
        // The join keeps the render inside this call until the event is queued. The outcome
        // therefore depends on which thread queued it, not on timing.
        std::thread([this] { mEngine.queueMidiEventFields(kMidiEventController, 0, 5, 7.f, 0.f); }).join();
    }

  private:
    HB_AudioMan& mEngine;
    bool mDone = false;
};

} // namespace

// Only the render's own thread delivers into the sub-block under way: an event from elsewhere waits in
// the store for the next block, so the voices never see two threads at once.
TEST(RenderQueue, WithTheEventHookAnEventFromAnotherThreadWaitsForTheNextBlock)
{
    QueueRig rig;
    ConcurrentSource source(rig.engine);
    rig.engine.setEventHook(&source);
    rig.render(128);
    // Time 5 lies inside the window 0 to 64, so an event from the render's own thread would have
    // arrived here.
    EXPECT_TRUE(rig.arrivals().empty());
    EXPECT_EQ(rig.engine.getQueuedEventCount(), 1);
    rig.render(64);
    rig.engine.setEventHook(nullptr);
    ASSERT_EQ(rig.arrivals().size(), 1u);
    EXPECT_EQ(rig.arrivals()[0].field1, 7.f);
    EXPECT_EQ(rig.arrivals()[0].subBlockStart, 128);
    // The time is not reduced by the 128 samples rendered meanwhile: 5 now counts from the start
    // of the new block.
    EXPECT_EQ(rig.arrivals()[0].timeStamp, 5u);
}

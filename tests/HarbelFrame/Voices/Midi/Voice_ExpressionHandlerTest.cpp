/*
 * Exercises a table of at most 64 expression values, kept in order from oldest to newest. update()
 * removes the entries that the new one replaces or that have gone stale, and appends the new one
 * at the end. findValue() takes the newest match and stamps it as used, or returns the base value
 * when nothing matches, while purgeNote() removes matching entries that are old enough. Times are
 * plain tick numbers passed in by the caller, so the tests choose each entry's age, and -1 stands
 * for a key, channel or note id that is not given.
 */
#include "Voices/Midi/HB_ExpressionHandler.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{

using Entry = ExpressionHandler::ExpressionEntry;

void expectEntry(const ExpressionHandler& h, int32_t index, int32_t note, int32_t channel, int32_t noteId,
                 double value)
{
    SCOPED_TRACE(index);
    // Stops before an unused slot is compared. A failed ASSERT leaves only this helper, and the
    // calling test goes on.
    ASSERT_LT(index, h.getCount());
    const Entry& e = h.getEntry(index);
    EXPECT_EQ(e.note, note);
    EXPECT_EQ(e.channel, channel);
    EXPECT_EQ(e.noteId, noteId);
    EXPECT_DOUBLE_EQ(e.value, value);
}

TEST(VoiceExpressionHandler, FreshHandlerIsEmptyWithNeutralEntries)
{
    ExpressionHandler h;
    EXPECT_EQ(h.getCount(), 0);
    EXPECT_DOUBLE_EQ(h.getBaseValue(), 0.0);
    // Reads slots beyond the count on purpose: getEntry() accepts indexes up to kMaxEntries - 1,
    // and unused slots must hold neutral values.
    for (int32_t i = 0; i < ExpressionHandler::kMaxEntries; ++i)
    {
        const Entry& e = h.getEntry(i);
        EXPECT_EQ(e.note, -1);
        EXPECT_EQ(e.channel, -1);
        EXPECT_EQ(e.noteId, -1);
        EXPECT_EQ(e.value, 0.0);
        EXPECT_EQ(e.firstTime, 0u);
        EXPECT_EQ(e.lastTime, 0u);
    }
}

TEST(VoiceExpressionHandler, UpdateForSameKeyAndChannelReplacesAndAppends)
{
    ExpressionHandler h;
    EXPECT_DOUBLE_EQ(h.update(60, 0, -1, 10, 0.25), 0.25);
    h.update(62, 0, -1, 10, 0.5);
    // The old entry for key 60 is taken out and the new one goes to the end, so 62 moves down to
    // index 0.
    h.update(60, 0, -1, 11, 0.75);
    ASSERT_EQ(h.getCount(), 2);
    expectEntry(h, 0, 62, 0, -1, 0.5);
    expectEntry(h, 1, 60, 0, -1, 0.75);
    EXPECT_EQ(h.getEntry(1).firstTime, 11u);
    EXPECT_EQ(h.getEntry(1).lastTime, 11u);
}

TEST(VoiceExpressionHandler, SameKeyOnAnotherChannelIsKept)
{
    ExpressionHandler h;
    h.update(60, 0, -1, 10, 0.25);
    h.update(60, 1, -1, 10, 0.5);
    EXPECT_EQ(h.getCount(), 2);
}

TEST(VoiceExpressionHandler, NoteIdReplacesEvenWhenKeyAndChannelDiffer)
{
    ExpressionHandler h;
    h.update(60, 0, 7, 10, 0.25);
    h.update(61, 3, 8, 10, 0.3);
    // Note id 7 alone finds the first entry, although its key was 60 and its channel 0. The entry
    // with id 8 stays.
    h.update(64, 2, 7, 10, 0.5);
    ASSERT_EQ(h.getCount(), 2);
    expectEntry(h, 0, 61, 3, 8, 0.3);
    expectEntry(h, 1, 64, 2, 7, 0.5);
}

TEST(VoiceExpressionHandler, NoteBoundEntriesGoStaleAfterFifteenTicks)
{
    struct Case
    {
        uint64_t setAt;
        uint64_t updateAt;
        bool survives;
    };
    // The age is the update's tick minus the entry's last use: 115 - 100 = 15 is kept and 116 -
    // 100 = 16 is dropped. The row 101 to 116 shows that the difference counts and not the tick
    // itself.
    const Case cases[] = {{100, 115, true}, {100, 116, false}, {101, 116, true}, {100, 200, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.setAt << " -> " << c.updateAt);
        ExpressionHandler h;
        h.update(61, 0, -1, c.setAt, 1.0);
        h.update(70, 0, -1, c.updateAt, 2.0);
        EXPECT_EQ(h.getCount(), c.survives ? 2 : 1);
    }
}

TEST(VoiceExpressionHandler, NoteIdOnlyEntryIsBoundToANoteAndGoesStale)
{
    ExpressionHandler h;
    // A note id is enough to bind an entry to a note, even with no key and no channel, so at 16
    // ticks it is dropped like the others.
    h.update(-1, -1, 5, 0, 1.0);
    h.update(70, 0, -1, 16, 2.0);
    ASSERT_EQ(h.getCount(), 1);
    expectEntry(h, 0, 70, 0, -1, 2.0);
}

TEST(VoiceExpressionHandler, ChannelWideEntryNeverGoesStale)
{
    ExpressionHandler h;
    h.update(-1, 3, -1, 0, 0.4);
    // Each step moves the time on by 70 ticks, so the previous key's entry is stale at every
    // update, while the entry for channel 3 stays at tick 0 and survives.
    for (uint64_t t = 1; t < 200; t += 7)
        h.update(static_cast<int32_t>(t % 128), 0, -1, t * 10, 0.1);
    ASSERT_GE(h.getCount(), 1);
    expectEntry(h, 0, -1, 3, -1, 0.4);
    h.update(-1, 3, -1, 5000, 0.6); // the same channel and no key replaces it
    EXPECT_EQ(h.getEntry(h.getCount() - 1).value, 0.6);
    EXPECT_NE(h.getEntry(0).value, 0.4);
}

TEST(VoiceExpressionHandler, SixtyFifthEntryDropsTheOldest)
{
    ExpressionHandler h;
    // All entries share tick 100, so none can go stale and only the limit of 64 can remove one.
    // The key is also the value, which shows that key 0 was dropped and key 1 moved to index 0.
    for (int32_t k = 0; k < 64; ++k)
        h.update(k, 0, -1, 100, k);
    ASSERT_EQ(h.getCount(), 64);
    h.update(100, 0, -1, 100, 100.0);
    ASSERT_EQ(h.getCount(), 64);
    expectEntry(h, 0, 1, 0, -1, 1.0);
    expectEntry(h, 63, 100, 0, -1, 100.0);
}

TEST(VoiceExpressionHandler, AllWildcardsLeaveExactlyOneEntry)
{
    ExpressionHandler h;
    h.update(60, 0, -1, 1, 0.1);
    h.update(61, 1, 4, 1, 0.2);
    h.update(-1, 2, -1, 1, 0.3);
    // With no key, channel or note id given, the update matches every entry and replaces them all,
    // including those bound to a note.
    EXPECT_DOUBLE_EQ(h.update(-1, -1, -1, 2, 0.9), 0.9);
    ASSERT_EQ(h.getCount(), 1);
    expectEntry(h, 0, -1, -1, -1, 0.9);
}

TEST(VoiceExpressionHandler, ResetEmptiesEveryEntry)
{
    ExpressionHandler h;
    for (int32_t k = 0; k < 10; ++k)
        h.update(k, 1, k, 50, 1.0);
    h.setBaseValue(0.5);
    h.reset();
    EXPECT_EQ(h.getCount(), 0);
    // Index 3 is beyond the count now. Reset has to clear the slots themselves and not only the
    // count.
    EXPECT_EQ(h.getEntry(3).note, -1);
    EXPECT_EQ(h.getEntry(3).lastTime, 0u);
    EXPECT_DOUBLE_EQ(h.getBaseValue(), 0.5); // the owner's value is not table state
}

TEST(VoiceExpressionHandler, FindValueMatchesNewestEntryAndStampsIt)
{
    ExpressionHandler h;
    h.setBaseValue(-3.0);
    // The order of these three updates decides the results below, since the newest match wins. The
    // update for key 60 does not replace the entry for the whole channel.
    h.update(-1, 2, -1, 10, 0.1); // channel 2, any key
    h.update(60, 2, -1, 10, 0.6);
    h.update(-1, -1, 9, 10, 0.9); // by note id only
    struct Case
    {
        int32_t note, channel, noteId;
        double expected;
    };
    // For 60 on channel 3 without a note id nothing matches, so the base value of -3.0 is
    // returned.
    const Case cases[] = {
        {60, 2, -1, 0.6},                   // the key's own entry is newer than the channel's
        {61, 2, -1, 0.1},                   // the channel entry applies to every key of the channel
        {60, 3, -1, -3.0}, {60, 2, 9, 0.9}, // the note id entry wins as newest
        {12, 5, 9, 0.9},                    // a note id entry ignores key and channel
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.note << "/" << c.channel << "/" << c.noteId);
        EXPECT_DOUBLE_EQ(h.findValue(c.note, c.channel, c.noteId, 20), c.expected);
    }
    // Index 1 is the entry for key 60. The lookup at tick 20 moves its last use but leaves the
    // time at which it was set.
    EXPECT_EQ(h.getEntry(1).lastTime, 20u);
    EXPECT_EQ(h.getEntry(1).firstTime, 10u);
}

TEST(VoiceExpressionHandler, FindValueKeepsAnEntryFresh)
{
    ExpressionHandler h;
    h.update(60, 0, -1, 0, 0.7);
    // Moves the last use from 0 to 14. Without this lookup the entry would be 29 ticks old at the
    // next update and would be dropped.
    h.findValue(60, 0, -1, 14);
    h.update(61, 0, -1, 29, 0.1); // 15 ticks after the last use
    EXPECT_EQ(h.getCount(), 2);
}

TEST(VoiceExpressionHandler, PurgeNoteRemovesOnlyOldMatchingEntriesAndLogs)
{
    ExpressionHandler h;
    h.update(60, 0, 4, 0, 0.1);
    h.update(61, 0, -1, 0, 0.2);
    h.update(60, 1, -1, 0, 0.3); // the same key on another channel is another note
    LogCapture log;
    // The last two arguments are the current tick and the least age: 15 - 0 is below 16 and
    // removes nothing, while 16 - 0 reaches it.
    EXPECT_EQ(h.purgeNote(60, 0, 4, 15, 16), 0);  // 15 ticks: too young
    EXPECT_EQ(h.purgeNote(60, 0, -1, 16, 16), 0); // the note id must match too
    EXPECT_EQ(h.purgeNote(60, 0, 4, 16, 16), 1);
    ASSERT_EQ(h.getCount(), 2);
    expectEntry(h, 0, 61, 0, -1, 0.2);
    expectEntry(h, 1, 60, 1, -1, 0.3);
    // The text is compared as it stands, so a change to the log message has to be made here too.
    EXPECT_TRUE(log.contains("purging 0 event because it wasn't set ina while and requested for purge"));
}

TEST(VoiceExpressionHandler, ConcurrentLookupsStampTheSameTickSafely)
{
    ExpressionHandler h;
    // The table is filled before the threads start, and they only look values up; no entry is
    // added or removed meanwhile.
    for (int32_t k = 0; k < 32; ++k)
        h.update(k, 0, -1, 100, k);
    std::vector<std::thread> voices;
    for (int32_t v = 0; v < 4; ++v)
        voices.emplace_back(
            [&h, v]
            {
                for (int32_t i = 0; i < 2000; ++i)
                    h.findValue((v * 8 + i) % 32, 0, -1, 105);
            });
    // All threads must have ended before the stamps are read below.
    for (std::thread& t : voices)
        t.join();
    for (int32_t k = 0; k < 32; ++k)
        EXPECT_EQ(h.getEntry(k).lastTime, 105u);
}

} // namespace

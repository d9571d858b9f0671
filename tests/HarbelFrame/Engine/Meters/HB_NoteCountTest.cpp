/*
 * Checks how note counts per MIDI channel are lowered once voices let go of their keys. The tests
 * put a channel record into a state with withKey() and call releasePending(), which asks through
 * the record's owner how many voices still hold a pending key. FakeVoices gives the answers and
 * logs both the questions and the reported releases, so a test can also prove that nothing was
 * asked.
 */
#include "Engine/Meters/HB_NoteCount.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace
{

// Stands in for the voice circuit: answers how many voices hold a key and records releases.
class FakeVoices : public iNoteCountOperator
{
  public:
    int32_t getNoteCount(int16_t channel, int16_t note) override
    {
        asked.emplace_back(channel, note);
        // A key without an entry is held by no voice. Using find keeps the question from adding an
        // entry to the map.
        const auto held = voices.find({channel, note});
        return held == voices.end() ? 0 : held->second;
    }
    void noteReleased(int16_t channel, int16_t note) override { released.emplace_back(channel, note); }

    std::map<std::pair<int16_t, int16_t>, int32_t> voices;
    std::vector<std::pair<int16_t, int16_t>> asked;
    std::vector<std::pair<int16_t, int16_t>> released;
};

class NoteCountFixture : public ::testing::Test
{
  protected:
    void SetUp() override { mCounter.setup(&mVoices, 16); }

    // The reference points into the counter's own records. setup() replaces those, so it must be
    // fetched again afterwards.
    HB_ChannelNoteCount& channel(int index) { return mCounter.getChannels()[static_cast<size_t>(index)]; }

    // A key with counted note-ons and pending note-offs, as event delivery leaves it.
    HB_ChannelNoteCount& withKey(int channelIndex, int note, int16_t count, int16_t pending)
    {
        HB_ChannelNoteCount& record = channel(channelIndex);
        record.count[note] = count;
        record.pending[note] = pending;
        record.hasPending = 1;
        // Set so that a test can see releasePending() clear it. idle is left as it is, since the
        // release works it out from the counts.
        record.changed = 1;
        return record;
    }

    // Declared before mCounter, which forwards to it: members are destroyed in reverse order, so
    // the target outlives the counter.
    FakeVoices mVoices;
    HB_MultiChannelMIDI_NoteCount mCounter;
};

} // namespace

TEST_F(NoteCountFixture, SetupMakesIdleRecordsNumberedFromZero)
{
    ASSERT_EQ(mCounter.getChannels().size(), 16u);
    for (int i = 0; i < 16; ++i)
    {
        const HB_ChannelNoteCount& record = channel(i);
        EXPECT_EQ(record.channel, i);
        EXPECT_EQ(record.owner, &mCounter);
        EXPECT_EQ(record.idle, 1);
        EXPECT_EQ(record.hasPending, 0);
        EXPECT_EQ(record.changed, 0);
        EXPECT_EQ(record.suspended, 0);
        EXPECT_EQ(record.total, 0);
        // The OR is zero only if both values are zero.
        for (int note = 0; note < HB_ChannelNoteCount::kNumNotes; ++note)
            ASSERT_EQ(record.count[note] | record.pending[note], 0);
    }
}

// Channel 3 still exists after the change from 16 to 4 channels, so a count carried over would
// show. Zero or negative channel counts leave no records.
TEST_F(NoteCountFixture, SetupReplacesEveryRecord)
{
    withKey(3, 60, 1, 1);
    mCounter.setup(&mVoices, 4);
    ASSERT_EQ(mCounter.getChannels().size(), 4u);
    EXPECT_EQ(channel(3).count[60], 0);
    for (int16_t count : {0, -3})
    {
        mCounter.setup(&mVoices, count);
        EXPECT_TRUE(mCounter.getChannels().empty()) << count;
    }
}

TEST_F(NoteCountFixture, ForwardsToTheTargetOrAnswersZeroWithoutOne)
{
    mVoices.voices[{2, 64}] = 3;
    EXPECT_EQ(mCounter.getNoteCount(2, 64), 3);
    mCounter.noteReleased(2, 64);
    EXPECT_EQ(mVoices.released.size(), 1u);

    // Covers both ways of having no target: setup() never called, and setup() called with null.
    HB_MultiChannelMIDI_NoteCount unset;
    EXPECT_EQ(unset.getNoteCount(2, 64), 0);
    unset.noteReleased(2, 64);
    unset.setup(nullptr, 1);
    EXPECT_EQ(unset.getNoteCount(2, 64), 0);
}

// Three counted note-ons with two voices still holding leave room for one release: the count goes
// from 3 to 2 and pending from 2 to 1. The other note-off waits until a further voice lets go.
TEST_F(NoteCountFixture, ReleaseLowersCountsToTheVoicesStillHolding)
{
    mVoices.voices[{5, 60}] = 2;
    HB_ChannelNoteCount& record = withKey(5, 60, 3, 2);
    record.releasePending();
    EXPECT_EQ(record.count[60], 2);
    EXPECT_EQ(record.pending[60], 1);
    EXPECT_TRUE(mVoices.released.empty());
    EXPECT_EQ(record.hasPending, 1); // a release is still pending
    EXPECT_EQ(record.idle, 0);       // a key is still counted
    EXPECT_EQ(record.changed, 0);
    EXPECT_EQ(mVoices.asked, (std::vector<std::pair<int16_t, int16_t>>{{5, 60}}));
}

// Key 60 uses up its pending note-off as its count drops to 0. Key 62 has no count to lower, so
// its pending stays at 1, yet it is reported too. The record is idle all the same, because idle
// depends on the counts alone.
TEST_F(NoteCountFixture, ReleaseReportsKeysNoVoiceHolds)
{
    HB_ChannelNoteCount& record = withKey(5, 60, 1, 1);
    withKey(5, 62, 0, 1); // nothing to lower, still reported
    record.releasePending();
    EXPECT_EQ(record.count[60], 0);
    EXPECT_EQ(record.pending[60], 0);
    EXPECT_EQ(record.pending[62], 1);
    EXPECT_EQ(mVoices.released, (std::vector<std::pair<int16_t, int16_t>>{{5, 60}, {5, 62}}));
    EXPECT_EQ(record.idle, 1);
}

TEST_F(NoteCountFixture, ReleaseClearsPendingFlagWhenAllAreApplied)
{
    HB_ChannelNoteCount& record = withKey(0, 10, 1, 1);
    record.releasePending();
    EXPECT_EQ(record.hasPending, 0);
    EXPECT_EQ(record.idle, 1);
}

TEST_F(NoteCountFixture, ReleaseDoesNothingWhileSuspendedOrWithoutPendingOrOwner)
{
    HB_ChannelNoteCount& suspended = withKey(1, 60, 1, 1);
    suspended.suspended = 1;
    HB_ChannelNoteCount& quiet = withKey(2, 60, 1, 1);
    // The flag alone decides here: pending[60] is still 1, but without hasPending the keys are not
    // looked at.
    quiet.hasPending = 0;
    HB_ChannelNoteCount& orphan = withKey(3, 60, 1, 1);
    orphan.owner = nullptr;
    for (HB_ChannelNoteCount* record : {&suspended, &quiet, &orphan})
    {
        unsigned char before[sizeof(HB_ChannelNoteCount)];
        // Comparing the whole record byte by byte catches a change to any field, flags and counts
        // alike, without naming them.
        std::memcpy(before, record, sizeof(before));
        record->releasePending();
        EXPECT_EQ(std::memcmp(before, record, sizeof(before)), 0) << "channel " << record->channel;
    }
    EXPECT_TRUE(mVoices.asked.empty());
    EXPECT_TRUE(mVoices.released.empty());
}

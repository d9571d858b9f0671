#include "Voices/Manager/HB_LaneChooser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{

constexpr int32_t kChooserMost = 4;

constexpr int32_t kChooserVoices = 16;

// Renders `blocks` blocks of `voices` voices between trials; every one of them takes `lanes`, untimed.
void runChooserSteadyBlocks(HB_LaneChooser& chooser, int32_t lanes, int32_t blocks,
                            int32_t voices = kChooserVoices)
{
    for (int32_t b = 0; b < blocks; ++b)
    {
        ASSERT_FALSE(chooser.isTiming()) << "block " << b;
        ASSERT_EQ(chooser.lanesFor(kChooserMost), lanes) << "block " << b;
        chooser.blockRendered(0.0, voices);
    }
}

// Renders the blocks until the next trial is due, with an unchanged voice count.
void runChooserSteadyStretch(HB_LaneChooser& chooser, int32_t lanes)
{
    runChooserSteadyBlocks(chooser, lanes, HB_LaneChooser::kSteadyBlocks);
}

// The first notes: their trial comes once their count has held.
void reachChooserFirstTrial(HB_LaneChooser& chooser)
{
    runChooserSteadyBlocks(chooser, kChooserMost, HB_LaneChooser::kSettleBlocks + 1);
    ASSERT_TRUE(chooser.isTiming());
}

// A trial where one lane takes `one` seconds a block and several lanes `many`, except that the
// block numbered `spikeBlock` (in the trial) takes `spike`; returns the blocks the trial took.
int32_t runChooserTrial(HB_LaneChooser& chooser, double one, double many, int32_t spikeBlock = -1,
                        double spike = 0.0)
{
    int32_t b = 0;
    for (; chooser.isTiming() && b < 2 * HB_LaneChooser::kTrialBlocks; ++b)
    {
        const int32_t lanes = chooser.lanesFor(kChooserMost);
        EXPECT_EQ(lanes, b % 2 == 0 ? 1 : kChooserMost) << "the modes alternate, trial block " << b;
        chooser.blockRendered(b == spikeBlock ? spike : lanes == 1 ? one : many, kChooserVoices);
    }
    EXPECT_FALSE(chooser.isTiming());
    return b;
}

} // namespace

TEST(VoiceLaneChooser, StartsOnEveryLaneUntilTheFirstTrial)
{
    HB_LaneChooser chooser;
    runChooserSteadyBlocks(chooser, kChooserMost, HB_LaneChooser::kSteadyBlocks, 0); // no voice yet
    EXPECT_TRUE(chooser.isTiming());
}

TEST(VoiceLaneChooser, ANewVoiceCountIsTriedOnceItHasHeld)
{
    HB_LaneChooser chooser;
    runChooserSteadyBlocks(chooser, kChooserMost, 100, 0);
    // notes come in over a few blocks: the count settles before its trial
    runChooserSteadyBlocks(chooser, kChooserMost, 3, 4);
    runChooserSteadyBlocks(chooser, kChooserMost, HB_LaneChooser::kSettleBlocks + 1, kChooserVoices);
    ASSERT_TRUE(chooser.isTiming()) << "the trial comes long before the stretch ends";
    runChooserTrial(chooser, 60e-6, 110e-6);
    EXPECT_FALSE(chooser.usesManyLanes());
    // the same count again: no trial until the stretch has passed
    runChooserSteadyStretch(chooser, 1);
    EXPECT_TRUE(chooser.isTiming());
}

TEST(VoiceLaneChooser, KeepsSeveralLanesOnlyWhenTheyAreClearlyFaster)
{
    constexpr int32_t kQuick = 2 * HB_LaneChooser::kQuickBlocks;
    constexpr int32_t kFull = 2 * HB_LaneChooser::kTrialBlocks;
    struct Case
    {
        const char* what;
        double one, many;
        int32_t spikeBlock;
        double spike;
        bool expectMany;
        int32_t trialBlocks; // several lanes clearly faster end the trial early
    };
    const std::vector<Case> cases = {
        {"heavy work: four lanes take 40 % of one", 400e-6, 160e-6, -1, 0.0, true, kQuick},
        {"light work: the wake-ups cost more than they save", 60e-6, 110e-6, -1, 0.0, false, kFull},
        {"a few per cent faster is not worth three more cores", 100e-6, 95e-6, -1, 0.0, false, kFull},
        {"several lanes faster, but not clearly: the whole trial", 400e-6, 300e-6, -1, 0.0, true, kFull},
        {"one lane faster, but not clearly: the whole trial", 100e-6, 140e-6, -1, 0.0, false, kFull},
        {"one preempted block on several lanes does not decide", 400e-6, 160e-6, 3, 20e-3, true, kQuick},
        {"one preempted block on one lane does not decide", 60e-6, 110e-6, 4, 20e-3, false, kFull},
        {"one preempted block after the quick part does not decide", 400e-6, 300e-6, 11, 20e-3, true, kFull},
    };
    for (const Case& c : cases)
    {
        HB_LaneChooser chooser;
        reachChooserFirstTrial(chooser);
        EXPECT_EQ(runChooserTrial(chooser, c.one, c.many, c.spikeBlock, c.spike), c.trialBlocks) << c.what;
        EXPECT_EQ(chooser.usesManyLanes(), c.expectMany) << c.what;
        runChooserSteadyStretch(chooser, c.expectMany ? kChooserMost : 1);
    }
}

TEST(VoiceLaneChooser, TheNextTrialFollowsTheWorkAsItChanges)
{
    HB_LaneChooser chooser;
    reachChooserFirstTrial(chooser);
    runChooserTrial(chooser, 60e-6, 110e-6); // few voices
    runChooserSteadyStretch(chooser, 1);
    runChooserTrial(chooser, 600e-6, 200e-6); // many more voices
    EXPECT_TRUE(chooser.usesManyLanes());
    runChooserSteadyStretch(chooser, kChooserMost);
}

// Each trial that confirms several lanes doubles the stretch before the next, up to the longest;
// one lane, chosen perhaps while other programs held the workers' cores, is tried again after the
// shortest stretch however often trials confirm it.
TEST(VoiceLaneChooser, TrialsThatConfirmSeveralLanesComeLessOftenOneLaneKeepsTheShortestStretch)
{
    HB_LaneChooser chooser;
    reachChooserFirstTrial(chooser);
    runChooserTrial(chooser, 600e-6, 200e-6); // several lanes confirmed
    // each confirming trial doubles the stretch before the next, up to the longest
    for (int32_t stretch = 2 * HB_LaneChooser::kSteadyBlocks; stretch <= 2 * HB_LaneChooser::kLongestStretch;
         stretch *= 2)
    {
        const int32_t expected = std::min(stretch, HB_LaneChooser::kLongestStretch);
        runChooserSteadyBlocks(chooser, kChooserMost, expected - 1);
        chooser.blockRendered(0.0, kChooserVoices);
        ASSERT_TRUE(chooser.isTiming()) << "after " << expected << " blocks";
        runChooserTrial(chooser, 600e-6, 200e-6);
    }
    // a trial that turns the mode over starts the stretches again from the shortest
    runChooserSteadyBlocks(chooser, kChooserMost, HB_LaneChooser::kLongestStretch);
    runChooserTrial(chooser, 60e-6, 110e-6);
    EXPECT_FALSE(chooser.usesManyLanes());
    for (int32_t trial = 0; trial < 4; ++trial)
    {
        runChooserSteadyStretch(chooser, 1);
        ASSERT_TRUE(chooser.isTiming()) << "one lane, trial " << trial;
        runChooserTrial(chooser, 600e-6, 700e-6); // one lane confirmed
        ASSERT_FALSE(chooser.usesManyLanes()) << "trial " << trial;
    }
    // several lanes faster again: their stretches start from the shortest
    runChooserSteadyStretch(chooser, 1);
    runChooserTrial(chooser, 600e-6, 200e-6);
    EXPECT_TRUE(chooser.usesManyLanes());
    runChooserSteadyStretch(chooser, kChooserMost);
    EXPECT_TRUE(chooser.isTiming());
}

// Several lanes chosen in a trial where one lane took 400 us a block: between trials their blocks
// are watched, and only several lanes that have become slower than that one lane (the workers lost
// their cores, say) bring the next trial forward.
TEST(VoiceLaneChooser, SeveralLanesSlowerThanTheTrialsOneLaneBringTheNextTrialForward)
{
    constexpr double kOne = 400e-6;
    struct Case
    {
        const char* what;
        double many;       // s per block on several lanes after the trial
        double spike;      // s of one block among them; 0: none
        bool trialAtWatch; // the trial comes after the first kWatchBlocks
    };
    const std::vector<Case> cases = {
        {"still as fast as in the trial", 160e-6, 0.0, false},
        {"slower than in the trial, still faster than one lane", 380e-6, 0.0, false},
        {"slower than one lane", 450e-6, 0.0, true},
        {"one preempted block does not decide", 160e-6, 20e-3, false},
    };
    for (const Case& c : cases)
    {
        HB_LaneChooser chooser;
        reachChooserFirstTrial(chooser);
        runChooserTrial(chooser, kOne, 160e-6);
        ASSERT_TRUE(chooser.usesManyLanes()) << c.what;
        for (int32_t b = 0; b < HB_LaneChooser::kWatchBlocks; ++b)
        {
            ASSERT_TRUE(chooser.wantsTime()) << c.what << ", block " << b;
            ASSERT_FALSE(chooser.isTiming()) << c.what << ", block " << b;
            ASSERT_EQ(chooser.lanesFor(kChooserMost), kChooserMost) << c.what << ", block " << b;
            chooser.blockRendered(b == 7 && c.spike > 0.0 ? c.spike : c.many, kChooserVoices);
        }
        EXPECT_EQ(chooser.isTiming(), c.trialAtWatch) << c.what;
        if (!c.trialAtWatch) continue;
        // the trial it brings decides as any trial: here one lane, watched no more
        runChooserTrial(chooser, kOne, 450e-6);
        EXPECT_FALSE(chooser.usesManyLanes()) << c.what;
        EXPECT_FALSE(chooser.wantsTime()) << c.what;
    }
}

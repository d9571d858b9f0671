/*
 * Checks the chooser that decides whether blocks are rendered on one lane or on several. It
 * alternates between a steady stretch, where the current choice is used untimed, and a trial,
 * where both ways take turns and are timed. For each block the tests ask lanesFor and then report
 * a made-up duration through blockRendered, which moves the chooser on; no real clock is involved,
 * so the results are repeatable.
 */
#include "Voices/HB_LaneChooser.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

constexpr int32_t kMost = 4;

// Renders the blocks until the next trial begins; every one of them takes `lanes`, untimed.
void runSteadyStretch(HB_LaneChooser& chooser, int32_t lanes)
{
    // Must cover the whole stretch, because runTrial expects the chooser to be timing from its
    // first block.
    for (int32_t b = 0; b < HB_LaneChooser::kSteadyBlocks; ++b)
    {
        ASSERT_FALSE(chooser.isTiming()) << "block " << b;
        ASSERT_EQ(chooser.lanesFor(kMost), lanes) << "block " << b;
        chooser.blockRendered(0.0);
    }
}

// A trial where one lane takes `one` seconds a block and several lanes `many`, except that the
// block numbered `spikeBlock` (in the trial) takes `spike`.
void runTrial(HB_LaneChooser& chooser, double one, double many, int32_t spikeBlock = -1, double spike = 0.0)
{
    for (int32_t b = 0; b < 2 * HB_LaneChooser::kTrialBlocks; ++b)
    {
        ASSERT_TRUE(chooser.isTiming()) << "trial block " << b;
        const int32_t lanes = chooser.lanesFor(kMost);
        // Even trial blocks use one lane and odd ones several, so a spikeBlock of 3 hits the
        // several lanes and 4 hits the single one.
        ASSERT_EQ(lanes, b % 2 == 0 ? 1 : kMost) << "the modes alternate, trial block " << b;
        chooser.blockRendered(b == spikeBlock ? spike : lanes == 1 ? one : many);
    }
    ASSERT_FALSE(chooser.isTiming());
}

} // namespace

TEST(VoiceLaneChooser, StartsOnEveryLaneUntilTheFirstTrial)
{
    HB_LaneChooser chooser;
    runSteadyStretch(chooser, kMost);
    EXPECT_TRUE(chooser.isTiming());
}

TEST(VoiceLaneChooser, KeepsSeveralLanesOnlyWhenTheyAreClearlyFaster)
{
    struct Case
    {
        const char* what;
        double one, many;
        int32_t spikeBlock;
        double spike;
        bool expectMany;
    };
    // Being faster is not enough: 160 against 400 microseconds wins, 95 against 100 does not. The
    // 20 ms spike is 125 times a normal block of 160 microseconds and still must not turn the
    // result.
    const std::vector<Case> cases = {
        {"heavy work: four lanes take 40 % of one", 400e-6, 160e-6, -1, 0.0, true},
        {"light work: the wake-ups cost more than they save", 60e-6, 110e-6, -1, 0.0, false},
        {"a few per cent faster is not worth three more cores", 100e-6, 95e-6, -1, 0.0, false},
        {"one preempted block on several lanes does not decide", 400e-6, 160e-6, 3, 20e-3, true},
        {"one preempted block on one lane does not decide", 60e-6, 110e-6, 4, 20e-3, false},
    };
    for (const Case& c : cases)
    {
        HB_LaneChooser chooser;
        runSteadyStretch(chooser, kMost);
        runTrial(chooser, c.one, c.many, c.spikeBlock, c.spike);
        EXPECT_EQ(chooser.usesManyLanes(), c.expectMany) << c.what;
        runSteadyStretch(chooser, c.expectMany ? kMost : 1);
    }
}

TEST(VoiceLaneChooser, TheNextTrialFollowsTheWorkAsItChanges)
{
    HB_LaneChooser chooser;
    runSteadyStretch(chooser, kMost);
    runTrial(chooser, 60e-6, 110e-6); // few voices
    runSteadyStretch(chooser, 1);
    // Only the new trial may count: 200 beats 600 microseconds, but it would lose against the 60
    // measured for one lane in the first trial.
    runTrial(chooser, 600e-6, 200e-6); // many more voices
    EXPECT_TRUE(chooser.usesManyLanes());
    runSteadyStretch(chooser, kMost);
}

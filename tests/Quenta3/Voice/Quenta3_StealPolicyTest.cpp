/*
 * Checks the scores three steal policies give to voice stacks for allocation, mono allocation,
 * choke, steal and return. A score is 64 bits wide, with a tier in the upper half and a rank
 * within the tier in the lower, and the lowest score wins. ControlRig brings stacks into known
 * situations, and the tests then compare scores directly or let choose pick a stack. The order of
 * play and noteOff calls matters, because it fixes the start and release serials used for ranking.
 */
#include "Voice/Quenta3_StealPolicies.h"

#include "VoiceManagerTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using HB_VoiceManager::VoiceStack;
using voicetest::ControlRig;

namespace
{

using Score = std::function<uint64_t(const VoiceStack*)>;

// The voice logic's choice: strictly smaller wins, so the earliest stack wins a tie.
int choose(HB_VoiceManager::Control& control, const Score& score)
{
    // Starting at the largest value means that a score of that size is never taken; if no stack
    // scores lower, the result is -1.
    uint64_t best = ~0ull;
    int chosen = -1;
    for (uint32_t i = 0; i < control.getNumStacks(); ++i)
    {
        const uint64_t s = score(control.getStack(i));
        if (s < best)
        {
            best = s;
            chosen = (int)i;
        }
    }
    return chosen;
}

uint32_t tier(uint64_t score)
{
    // The upper half decides before the rank is looked at: makeScore(1, 2) loses to a score in
    // tier 0, whatever its rank.
    return (uint32_t)(score >> 32);
}

struct NamedPolicy
{
    const char* name;
    std::shared_ptr<VoiceStealPolicy> policy;
};

// The order has to match the rows of the tier table, which checks the names before using a policy.
std::vector<NamedPolicy> allPolicies()
{
    return {{"closest", std::make_shared<Quenta3ClosestPolicy>()},
            {"oldest", std::make_shared<Quenta3OldestPolicy>()},
            {"adaptive", std::make_shared<Quenta3ClosestOnOldestChokePolicy>()}};
}

// Stack 0 silent (played, then its tail ended), 1 ringing (released, still sounding),
// 2 holding, 3 choked (still sounding).
struct FourSituations : ControlRig
{
    FourSituations() : ControlRig(4)
    {
        // Each key is released before the next situation is set up, so a noteOff reaches only the
        // stack meant for it. Silencing stack 0 ends its tail, while stack 1 is left to ring.
        play(0, 50);
        control.noteOff(0, 0, 50);
        silence(0);
        play(1, 55);
        control.noteOff(0, 0, 55);
        play(2, 60);
        play(3, 65);
        control.releaseStack(control.getStack(3), HB_VoiceManager::kReleaseChoke);
    }
};

constexpr uint32_t N = 99; // marks "never"

} // namespace

TEST(Quenta3StealPolicy, TiersFollowTheStackSituation)
{
    // Allocation wants silent stacks first and held ones last. Steal reverses part of this: a
    // silent stack has no voice to take, so it comes last with tier 2. Choke refuses silent and
    // already choked stacks, since neither would free a voice. The policies share these tiers and
    // differ only in rank.
    const struct
    {
        const char* policy;
        uint32_t allocation[4], mono[4], choke[4], steal[4], ret[4];
    } cases[] = {
        // stacks: silent, ringing, holding, choked
        {"closest", {0, 1, 2, 1}, {0, 0, 1, 0}, {N, 0, 1, N}, {2, 0, 1, 0}, {0, 0, 1, 0}},
        {"oldest", {0, 1, 2, 1}, {0, 0, 1, 0}, {N, 0, 1, N}, {2, 0, 1, 0}, {0, 0, 1, 0}},
        {"adaptive", {0, 1, 2, 1}, {0, 0, 1, 0}, {N, 0, 1, N}, {2, 0, 1, 0}, {0, 0, 1, 0}},
    };
    FourSituations rig;
    const auto policies = allPolicies();
    for (size_t p = 0; p < policies.size(); ++p)
    {
        const VoiceStealPolicy& policy = *policies[p].policy;
        ASSERT_STREQ(cases[p].policy, policies[p].name);
        for (uint32_t s = 0; s < 4; ++s)
        {
            const VoiceStack* stack = rig.control.getStack(s);
            // The marker is translated before the tier is extracted, as its upper half would not
            // read as 99. Real tiers here run from 0 to 2, so 99 cannot be mistaken for one.
            auto tierOf = [](uint64_t score)
            { return score == VoiceStealPolicy::kNeverChoose ? N : tier(score); };
            const std::string label = std::string(policies[p].name) + " stack " + std::to_string(s);
            EXPECT_EQ(tierOf(policy.scoreForAllocation(stack, 60)), cases[p].allocation[s]) << label;
            EXPECT_EQ(tierOf(policy.scoreForMonoAllocation(stack, 60)), cases[p].mono[s]) << label;
            EXPECT_EQ(tierOf(policy.scoreForChoke(stack, 60)), cases[p].choke[s]) << label;
            EXPECT_EQ(tierOf(policy.scoreForSteal(stack, 60)), cases[p].steal[s]) << label;
            EXPECT_EQ(tierOf(policy.scoreForReturn(stack)), cases[p].ret[s]) << label;
            EXPECT_EQ(policy.scoreForChoke(nullptr, 60), VoiceStealPolicy::kNeverChoose);
        }
    }
}

TEST(Quenta3StealPolicy, ClosestAllocationPicksTheNearestRingingKey)
{
    ControlRig rig(2);
    rig.play(0, 57);
    rig.play(1, 62);
    rig.control.allNotesOff(0); // both ringing
    Quenta3ClosestPolicy closest;
    // Both stacks are in tier 1, so distance decides: 62 is 2 away from 60 and 57 is 3 away. The
    // steal score below has the same kind of rank, but tier 0 for a ringing stack.
    EXPECT_EQ(choose(rig.control, [&](const VoiceStack* s) { return closest.scoreForAllocation(s, 60); }), 1);
    EXPECT_EQ(closest.scoreForAllocation(rig.control.getStack(1), 60), VoiceStealPolicy::makeScore(1, 2));
    EXPECT_EQ(closest.scoreForSteal(rig.control.getStack(0), 60), VoiceStealPolicy::makeScore(0, 3));
}

TEST(Quenta3StealPolicy, SilentStacksGoByOldestStartAndTieToTheFirst)
{
    for (const NamedPolicy& p : allPolicies())
    {
        // None of these stacks has ever played, so their scores are equal and the first one wins.
        ControlRig fresh(3);
        EXPECT_EQ(
            choose(fresh.control, [&](const VoiceStack* s) { return p.policy->scoreForAllocation(s, 60); }),
            0)
            << p.name;

        ControlRig rig(3);
        rig.play(1, 40); // start 1
        rig.play(0, 80); // start 2
        rig.play(2, 60); // start 3, stays holding
        rig.control.noteOff(0, 0, 40);
        rig.control.noteOff(0, 0, 80);
        rig.silence(0);
        rig.silence(1);
        // Key 81 is next to the 80 last played on stack 0, yet stack 1 wins because it started
        // first. It was silenced last, so the order in which tails end plays no part either. Stack
        // 2 is still holding and sits in a higher tier.
        EXPECT_EQ(
            choose(rig.control, [&](const VoiceStack* s) { return p.policy->scoreForAllocation(s, 81); }), 1)
            << p.name;
        EXPECT_EQ(
            choose(rig.control, [&](const VoiceStack* s) { return p.policy->scoreForMonoAllocation(s, 81); }),
            1)
            << p.name;
    }
}

TEST(Quenta3StealPolicy, ChokeNeverTakesSilentOrChokedStacks)
{
    for (const NamedPolicy& p : allPolicies())
    {
        ControlRig rig(3);
        rig.play(0, 60);
        rig.control.noteOff(0, 0, 60);
        rig.silence(0); // silent
        rig.play(1, 62);
        rig.control.releaseStack(rig.control.getStack(1), 1); // choked
        // With every stack refused, no score gets below the starting value in choose, so no stack
        // is picked.
        EXPECT_EQ(choose(rig.control, [&](const VoiceStack* s) { return p.policy->scoreForChoke(s, 61); }),
                  -1)
            << p.name; // stack 2 never played: silent too
    }
}

TEST(Quenta3StealPolicy, ChokeRanksBySerials)
{
    // Two released stacks at equal distance: the smaller release serial goes first.
    ControlRig rig(3);
    rig.play(0, 58);
    rig.play(1, 62);
    rig.play(2, 61);
    rig.control.noteOff(0, 0, 62); // release 1
    rig.control.noteOff(0, 0, 58); // release 2
    Quenta3ClosestPolicy closest;
    // The rank is distance times 65536 plus a serial. Stacks 0 and 1 are both 2 away, so release
    // serial 1 beats 2: 131073 against 131074. Stack 2 is only 1 away, but it is held and
    // therefore in tier 1, where its start serial 3 is used.
    EXPECT_EQ(choose(rig.control, [&](const VoiceStack* s) { return closest.scoreForChoke(s, 60); }), 1);
    EXPECT_EQ(closest.scoreForChoke(rig.control.getStack(1), 60),
              VoiceStealPolicy::makeScore(0, 2 * 65536 + 1));
    EXPECT_EQ(closest.scoreForChoke(rig.control.getStack(2), 60),
              VoiceStealPolicy::makeScore(1, 1 * 65536 + 3));

    Quenta3ClosestOnOldestChokePolicy adaptive;
    // Adaptive leaves distance out when choking: a released stack ranks by its release serial, a
    // held one by its start serial.
    EXPECT_EQ(adaptive.scoreForChoke(rig.control.getStack(0), 60), VoiceStealPolicy::makeScore(0, 2));
    EXPECT_EQ(adaptive.scoreForChoke(rig.control.getStack(2), 60), VoiceStealPolicy::makeScore(1, 3));
    Quenta3OldestPolicy oldest;
    // Oldest ranks stack 0 by its start serial, 1, although its release serial is 2.
    EXPECT_EQ(oldest.scoreForChoke(rig.control.getStack(0), 60), VoiceStealPolicy::makeScore(0, 1));
}

TEST(Quenta3StealPolicy, StealPrefersAHeldStackToASilentOne)
{
    for (const NamedPolicy& p : allPolicies())
    {
        ControlRig rig(2);
        rig.play(1, 70);
        // Stack 0 has never played and falls into tier 2, so the held stack wins in tier 1 even
        // though its key is 60 away.
        EXPECT_EQ(choose(rig.control, [&](const VoiceStack* s) { return p.policy->scoreForSteal(s, 10); }), 1)
            << p.name;
    }
}

TEST(Quenta3StealPolicy, OldestIgnoresTheKey)
{
    FourSituations rig;
    Quenta3OldestPolicy oldest;
    for (uint32_t s = 0; s < 4; ++s)
    {
        const VoiceStack* stack = rig.control.getStack(s);
        // Includes keys outside the MIDI range of 0 to 127; the score must match the one for key
        // 60 in each of the four situations.
        for (int32_t key : {-1, 0, 61, 127, 100000})
        {
            EXPECT_EQ(oldest.scoreForAllocation(stack, key), oldest.scoreForAllocation(stack, 60)) << s;
            EXPECT_EQ(oldest.scoreForMonoAllocation(stack, key), oldest.scoreForMonoAllocation(stack, 60))
                << s;
            EXPECT_EQ(oldest.scoreForChoke(stack, key), oldest.scoreForChoke(stack, 60)) << s;
            EXPECT_EQ(oldest.scoreForSteal(stack, key), oldest.scoreForSteal(stack, 60)) << s;
        }
    }
}

TEST(Quenta3StealPolicy, ExtremeKeysGiveFiniteDistances)
{
    ControlRig rig(1);
    // The distance between the two extreme keys is 4294967295, too large for a signed 32-bit
    // difference. It just fills the lower half of the score, so the tier stays 0.
    rig.play(0, INT32_MIN);
    rig.control.allNotesOff(0);
    Quenta3ClosestPolicy closest;
    EXPECT_EQ(closest.scoreForSteal(rig.control.getStack(0), INT32_MAX),
              VoiceStealPolicy::makeScore(0, 0xffffffffu));
}

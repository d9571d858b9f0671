/*
 * Scores stacks for the poly voice logic, which calls one scoring method across the stacks and
 * takes the smallest result. A stack's state (holding, sounding or idle) picks the tier, and key
 * distance or a serial ranks it within that tier, so a good rank can't outweigh a worse tier. The
 * oldest policy inherits the closest policy's return ranking, and the adaptive one changes the
 * choke ranking alone. Scores from different methods use different tiers and must not be compared.
 */
#include "Voice/Quenta3_StealPolicies.h"

#include <cstdlib>

using HB_VoiceManager::VoiceStack;

namespace
{

// A stack without a first voice counts as not sounding.
bool isSounding(const VoiceStack& stack)
{
    const HB_VoiceManager::AVoiceHandle* first = stack.getFirstVoice();
    return first && first->sounding != 0;
}

bool isChoked(const VoiceStack& stack)
{
    return stack.state == HB_VoiceManager::kStackChoked;
}

uint32_t startRank(const VoiceStack& stack)
{
    return (uint32_t)stack.getLatestStart();
}

uint32_t releaseRank(const VoiceStack& stack)
{
    return (uint32_t)stack.getLatestRelease();
}

// |stack key - key| without overflow for any pair of 32-bit keys.
uint32_t distance(const VoiceStack& stack, int32_t key)
{
    // Even the widest gap, 2147483647 to -2147483648, is 4294967295 and fits uint32_t.
    return (uint32_t)std::llabs((int64_t)stack.getKey() - (int64_t)key);
}

// Nearest key first, the older serial (its low 16 bits) second.
uint32_t distanceThenSerial(uint32_t dist, uint64_t serial)
{
    // Distance 4 with serial 70000 gives 4 * 65536 + 4464 = 266608. The distance must stay below
    // 65536 for the product to fit 32 bits.
    return dist * 65536u + (uint32_t)(serial % 65536u);
}

} // namespace

// Idle stacks come first, then released ones still sounding, then held ones. For new key 62, a
// ringing 60 (tier 1, rank 2) beats a held 62 (tier 2, rank 0).
uint64_t Quenta3ClosestPolicy::scoreForAllocation(const VoiceStack* stack, int32_t key) const
{
    if (!stack) return kNeverChoose;
    if (stack->isHolding()) return makeScore(2, distance(*stack, key));
    if (isSounding(*stack)) return makeScore(1, distance(*stack, key));
    return makeScore(0, startRank(*stack));
}

// Ringing and idle stacks share tier 0, so the one started longest ago wins whether or not it
// still sounds.
uint64_t Quenta3ClosestPolicy::scoreForMonoAllocation(const VoiceStack* stack, int32_t key) const
{
    if (!stack) return kNeverChoose;
    if (stack->isHolding()) return makeScore(1, distance(*stack, key));
    return makeScore(0, startRank(*stack));
}

// Silent or already choked stacks are ruled out, as choking them would free no place. Released
// stacks go before held ones.
uint64_t Quenta3ClosestPolicy::scoreForChoke(const VoiceStack* stack, int32_t key) const
{
    if (!stack || !isSounding(*stack) || isChoked(*stack)) return kNeverChoose;
    if (stack->isHolding())
        return makeScore(1, distanceThenSerial(distance(*stack, key), stack->getLatestStart()));
    return makeScore(0, distanceThenSerial(distance(*stack, key), stack->getLatestRelease()));
}

// Idle stacks come last here, the reverse of scoreForAllocation.
uint64_t Quenta3ClosestPolicy::scoreForSteal(const VoiceStack* stack, int32_t key) const
{
    if (!stack) return kNeverChoose;
    if (stack->isHolding()) return makeScore(1, distance(*stack, key));
    if (isSounding(*stack)) return makeScore(0, distance(*stack, key));
    return makeScore(2, startRank(*stack));
}

uint64_t Quenta3ClosestPolicy::scoreForReturn(const VoiceStack* stack) const
{
    if (!stack) return kNeverChoose;
    return makeScore(stack->isHolding() ? 1 : 0, startRank(*stack));
}

uint64_t Quenta3OldestPolicy::scoreForAllocation(const VoiceStack* stack, int32_t) const
{
    if (!stack) return kNeverChoose;
    if (stack->isHolding()) return makeScore(2, startRank(*stack));
    return makeScore(isSounding(*stack) ? 1 : 0, startRank(*stack));
}

uint64_t Quenta3OldestPolicy::scoreForMonoAllocation(const VoiceStack* stack, int32_t) const
{
    if (!stack) return kNeverChoose;
    return makeScore(stack->isHolding() ? 1 : 0, startRank(*stack));
}

uint64_t Quenta3OldestPolicy::scoreForChoke(const VoiceStack* stack, int32_t) const
{
    if (!stack || !isSounding(*stack) || isChoked(*stack)) return kNeverChoose;
    return makeScore(stack->isHolding() ? 1 : 0, startRank(*stack));
}

uint64_t Quenta3OldestPolicy::scoreForSteal(const VoiceStack* stack, int32_t) const
{
    if (!stack) return kNeverChoose;
    if (stack->isHolding()) return makeScore(1, startRank(*stack));
    return makeScore(isSounding(*stack) ? 0 : 2, startRank(*stack));
}

// Unlike the oldest policy, released stacks rank by release, not start: of two ringing stacks, the
// one let go first is choked.
uint64_t Quenta3ClosestOnOldestChokePolicy::scoreForChoke(const VoiceStack* stack, int32_t) const
{
    if (!stack || !isSounding(*stack) || isChoked(*stack)) return kNeverChoose;
    if (stack->isHolding()) return makeScore(1, startRank(*stack));
    return makeScore(0, releaseRank(*stack));
}

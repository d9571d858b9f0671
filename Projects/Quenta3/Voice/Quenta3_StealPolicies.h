#pragma once

/* Steal policies rank the voice stacks for the poly voice logic: which stack takes a new note,
   which takes a new mono note, which is choked to keep the voice limit, which is stolen when the
   limit is reached, and which takes a held note back after a mono release.

   A score is tier (0..2) in bits 32 and up and a rank in the low 32 bits; the smallest wins and
   kNeverChoose marks a stack that must not be chosen. Ranks built from serials use their low 32
   bits (smaller = longer ago); distances are |stack key - key|. The policies have no state and
   run on the audio thread. */

#include "Voices/Manager/HB_VoiceManager.h"

#include <cstdint>

class VoiceStealPolicy
{
  public:
    static constexpr uint64_t kNeverChoose = ~0ull;

    virtual ~VoiceStealPolicy() = default;
    virtual uint64_t scoreForAllocation(const HB_VoiceManager::VoiceStack* stack, int32_t key) const = 0;
    virtual uint64_t scoreForMonoAllocation(const HB_VoiceManager::VoiceStack* stack, int32_t key) const = 0;
    virtual uint64_t scoreForChoke(const HB_VoiceManager::VoiceStack* stack, int32_t key) const = 0;
    virtual uint64_t scoreForSteal(const HB_VoiceManager::VoiceStack* stack, int32_t key) const = 0;
    virtual uint64_t scoreForReturn(const HB_VoiceManager::VoiceStack* stack) const = 0;

    static uint64_t makeScore(uint32_t tier, uint32_t rank) { return ((uint64_t)tier << 32) | rank; }
};

// "Steal Closest": prefer the stack whose key is nearest the new note.
class Quenta3ClosestPolicy : public VoiceStealPolicy
{
  public:
    uint64_t scoreForAllocation(const HB_VoiceManager::VoiceStack* stack, int32_t key) const override;
    uint64_t scoreForMonoAllocation(const HB_VoiceManager::VoiceStack* stack, int32_t key) const override;
    uint64_t scoreForChoke(const HB_VoiceManager::VoiceStack* stack, int32_t key) const override;
    uint64_t scoreForSteal(const HB_VoiceManager::VoiceStack* stack, int32_t key) const override;
    uint64_t scoreForReturn(const HB_VoiceManager::VoiceStack* stack) const override;
};

// "Steal Oldest": prefer the stack that started longest ago; the key is not used.
class Quenta3OldestPolicy : public Quenta3ClosestPolicy
{
  public:
    uint64_t scoreForAllocation(const HB_VoiceManager::VoiceStack* stack, int32_t key) const override;
    uint64_t scoreForMonoAllocation(const HB_VoiceManager::VoiceStack* stack, int32_t key) const override;
    uint64_t scoreForChoke(const HB_VoiceManager::VoiceStack* stack, int32_t key) const override;
    uint64_t scoreForSteal(const HB_VoiceManager::VoiceStack* stack, int32_t key) const override;
};

// "Adaptive Stealing": nearest key for placing notes, oldest release or start for choking.
class Quenta3ClosestOnOldestChokePolicy : public Quenta3ClosestPolicy
{
  public:
    uint64_t scoreForChoke(const HB_VoiceManager::VoiceStack* stack, int32_t key) const override;
};

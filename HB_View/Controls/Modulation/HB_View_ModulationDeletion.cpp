// Deleting modulations with the used slots kept packed: plan which targets and slots go (a slot that
// loses its last active target goes whole, and whatever modulated a deleted slot's parameters goes
// with it), clear them, move the kept slots down, re-point Dests at moved slots, clear the tail.

#include "Controls/Modulation/HB_View_Modulation.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"

#include <algorithm>

namespace HB_View_Modulation
{

namespace
{

// A plan stores a slot's deleted targets as bits of one word.
constexpr int32_t kMaxPlannedTargets = 32;

} // namespace

void Interface::deleteModulation(uint64_t located)
{
    // The low half is the slot and the high half the target: 0x0000000200000005 means slot 5,
    // target 2.
    const TargetRef target{static_cast<int32_t>(static_cast<uint32_t>(located)),
                           static_cast<int32_t>(static_cast<uint32_t>(located >> 32))};
    runDeletion({target}, {});
}

void Interface::deleteModulations(const std::vector<TargetRef>& targets)
{
    runDeletion(targets, {});
}

void Interface::deleteSlot(int32_t slot)
{
    runDeletion({}, {slot});
}

void Interface::deleteSlots(const std::vector<int32_t>& slots)
{
    runDeletion({}, slots);
}

void Interface::tellListeners(DeletePhase phase)
{
    // a listener may remove itself (or others) from inside its callback
    const std::vector<DeleteListener> listeners = mDeleteListeners;
    for (const DeleteListener& listener : listeners)
        if (listener.callback) listener.callback(phase);
}

void Interface::runDeletion(const std::vector<TargetRef>& targets, const std::vector<int32_t>& slots)
{
    // The first phase runs while the matrix still holds its old values, the second once the slots
    // are packed and this group is closed. Both are sent even when nothing is deleted.
    tellListeners(kBeforeDeletion);
    beginGestureGroup(); // every slot the deletion shifts: one gesture group
    // Planning reads the first slot's target count, so an empty slot list must not reach it.
    if (!mSlots.empty()) applyDeletion(planDeletion(targets, slots));
    endGestureGroup();
    tellListeners(kAfterDeletion);
}

// Reads the matrix without writing, so that every decision rests on the Dests as they were before
// clearing or moving changes them.
Interface::DeletionPlan Interface::planDeletion(const std::vector<TargetRef>& targets,
                                                const std::vector<int32_t>& slots) const
{
    DeletionPlan plan;
    const std::optional<int32_t> last = getLastUsedSlot();
    plan.usedSlots = last ? *last + 1 : 0;
    plan.targetsPerSlot = std::min<int32_t>(static_cast<int32_t>(mSlots.front().getNumTargets()), kMaxPlannedTargets);
    const int32_t U = plan.usedSlots, T = plan.targetsPerSlot;
    plan.deletedTargets.assign(static_cast<size_t>(U), 0);
    plan.deletedSlots.assign(static_cast<size_t>(U), 0);

    // Reverse lookup: for each used slot, the targets whose Dest is one of its parameters,
    // inactive targets included.
    std::vector<std::vector<TargetRef>> modulatorsOf(static_cast<size_t>(U));
    std::vector<int32_t> activeCount(static_cast<size_t>(U), 0);
    for (int32_t k = 0; k < U; ++k)
        for (int32_t t = 0; t < T; ++t)
        {
            const ModMatrixSlot& slot = mSlots[static_cast<size_t>(k)];
            const int32_t dest = wholeMatrixValue(slot.getTargetValue(ModMatrixSlot::kDest, t));
            if (dest >= 0)
                if (const auto where = locateBelow(dest, U)) modulatorsOf[static_cast<size_t>(where->slot)].push_back({k, t});
            activeCount[static_cast<size_t>(k)] += slot.isTargetActive(t) ? 1 : 0;
        }

    std::vector<int32_t> work;
    // A repeated target returns early, so it cannot lower the count twice. With two active
    // targets, deleting one leaves 1 and the slot stays; deleting the other reaches 0 and the slot
    // goes whole. An inactive target is only marked.
    const auto markTarget = [&](int32_t k, int32_t t)
    {
        uint32_t& mask = plan.deletedTargets[static_cast<size_t>(k)];
        if (plan.deletedSlots[static_cast<size_t>(k)] || (mask & (1u << t))) return;
        mask |= 1u << t;
        if (!mSlots[static_cast<size_t>(k)].isTargetActive(t)) return;
        if (--activeCount[static_cast<size_t>(k)] > 0) return;
        plan.deletedSlots[static_cast<size_t>(k)] = 1;
        work.push_back(k);
    };
    for (const TargetRef& target : targets)
    {
        if (target.first < 0 || target.first >= U || target.second < 0 || target.second >= T)
        {
            HB_STD::debugPrint("modulation matrix: no used slot %d target %d to delete", target.first, target.second);
            continue;
        }
        markTarget(target.first, target.second);
    }
    for (const int32_t k : slots)
    {
        if (k < 0 || k >= U || plan.deletedSlots[static_cast<size_t>(k)]) continue;
        plan.deletedSlots[static_cast<size_t>(k)] = 1;
        work.push_back(k);
    }
    // Deleting slot 2 also deletes a target of slot 0 that modulates it, and slot 0 itself if that
    // was its last active one. A slot is queued only when first marked deleted, so the walk ends
    // even when slots modulate each other.
    for (size_t i = 0; i < work.size(); ++i) // grows while it is walked
        for (const TargetRef& modulator : modulatorsOf[static_cast<size_t>(work[i])])
            markTarget(modulator.first, modulator.second);
    return plan;
}

void Interface::applyDeletion(const DeletionPlan& plan)
{
    const int32_t U = plan.usedSlots, T = plan.targetsPerSlot;
    const auto kept = [&plan](int32_t k) { return plan.deletedSlots[static_cast<size_t>(k)] == 0; };
    // Targets are cleared before the move so that the copies carry them cleared; slots that go
    // whole are overwritten or cleared below.
    for (int32_t k = 0; k < U; ++k)
        for (int32_t t = 0; kept(k) && t < T; ++t)
            if (plan.deletedTargets[static_cast<size_t>(k)] & (1u << t)) mSlots[static_cast<size_t>(k)].clearTarget(t);

    // With four used slots and slot 1 deleted, this becomes 0, -1, 1, 2, and three slots are kept.
    std::vector<int32_t> newPosition(static_cast<size_t>(U), -1);
    int32_t keptCount = 0;
    for (int32_t k = 0; k < U; ++k)
        if (kept(k)) newPosition[static_cast<size_t>(k)] = keptCount++;
    // Ascending order matters: a new position is lower than the old one, so the slot overwritten
    // there is deleted or already copied.
    for (int32_t k = 0; k < U; ++k)
        if (kept(k) && newPosition[static_cast<size_t>(k)] != k) copySlot(k, newPosition[static_cast<size_t>(k)]);

    // Copied Dests still name old positions, so each is read once and translated. With base 100
    // and stride 20, parameter 165 is offset 5 of slot 3; when that slot moves to 2, the Dest
    // becomes 145.
    const int32_t base = firstParameterOfSlots();
    for (int32_t k = 0; k < keptCount; ++k)
        for (int32_t t = 0; t < T; ++t)
        {
            const ModMatrixSlot& slot = mSlots[static_cast<size_t>(k)];
            const int32_t dest = wholeMatrixValue(slot.getTargetValue(ModMatrixSlot::kDest, t));
            const auto where = dest >= 0 ? locateBelow(dest, U) : std::nullopt;
            if (!where) continue;
            const int32_t moved = newPosition[static_cast<size_t>(where->slot)];
            if (moved < 0 || moved == where->slot) continue;
            write(slot.getTargetParameter(ModMatrixSlot::kDest, t),
                  static_cast<float>(base + where->offset + mStride * moved));
        }
    // The tail still holds old values; left alone, a modulation moved forward would exist twice.
    for (int32_t k = keptCount; k < U; ++k) mSlots[static_cast<size_t>(k)].clear();
}

} // namespace HB_View_Modulation

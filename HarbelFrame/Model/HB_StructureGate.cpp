#include "Model/HB_StructureGate.h"

#include "Core/System/HB_ThreadSlot.h"

#include <thread>

namespace
{
// initial-exec: read on the audio thread of a plug-in loaded with dlopen, where a first access
// through the dynamic model may allocate
__attribute__((tls_model("initial-exec"))) thread_local int32_t tWalksOnThisThread = 0;
} // namespace

HB_StructureGate::WalkerSlot& HB_StructureGate::ownSlot() noexcept
{
    return mSlots[HB_ThreadSlot::of(kWalkerSlots)];
}

bool HB_StructureGate::anyWalker() const noexcept
{
    for (const WalkerSlot& slot : mSlots)
        if (slot.walkers.load() != 0) return true;
    return false;
}

bool HB_StructureGate::enterWalk() noexcept
{
    // seq_cst on both sides: a walker and an editor that arrive together see each other
    WalkerSlot& slot = ownSlot();
    slot.walkers.fetch_add(1);
    if (mEditors.load() != 0)
    {
        slot.walkers.fetch_sub(1);
        return false;
    }
    ++tWalksOnThisThread;
    return true;
}

void HB_StructureGate::leaveWalk() noexcept
{
    --tWalksOnThisThread;
    mSlots[HB_ThreadSlot::of(kWalkerSlots)].walkers.fetch_sub(1);
}

void HB_StructureGate::beginEdit() noexcept
{
    mEditors.fetch_add(1);
    if (tWalksOnThisThread > 0) return;
    while (anyWalker())
        std::this_thread::yield();
}

void HB_StructureGate::endEdit() noexcept
{
    mEditors.fetch_sub(1);
}

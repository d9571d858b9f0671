#include "Model/HB_StructureGate.h"

#include <thread>

namespace
{
// initial-exec: read on the audio thread of a plug-in loaded with dlopen, where a first access
// through the dynamic model may allocate
__attribute__((tls_model("initial-exec"))) thread_local int32_t tWalksOnThisThread = 0;
// this thread's walker slot in every gate, -1 until its first walk
__attribute__((tls_model("initial-exec"))) thread_local int32_t tWalkerSlot = -1;
std::atomic<uint32_t> gNextWalkerSlot{0};
} // namespace

HB_StructureGate::WalkerSlot& HB_StructureGate::ownSlot() noexcept
{
    if (tWalkerSlot < 0)
        tWalkerSlot =
            static_cast<int32_t>(gNextWalkerSlot.fetch_add(1, std::memory_order_relaxed) % kWalkerSlots);
    return mSlots[tWalkerSlot];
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
    mSlots[tWalkerSlot].walkers.fetch_sub(1);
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

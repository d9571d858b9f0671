#include "ViewMan/Tick/HB_PortExecRing.h"

#include "Core/Control/HB_ViewControl.h"

HB_PortExecRing::HB_PortExecRing() : mCells(std::make_unique<std::array<Cell, kCapacity>>())
{
    for (uint64_t k = 0; k < kCapacity; ++k) (*mCells)[k].claimSeq.store(k, std::memory_order_relaxed);
}

bool HB_PortExecRing::tryPublish(HB_ControlPort* port) noexcept
{
    uint64_t position = mWritePos.load(std::memory_order_relaxed);
    for (;;)
    {
        Cell& cell = (*mCells)[position & kMask];
        if (cell.claimSeq.load(std::memory_order_acquire) != position) return false; // full
        if (mWritePos.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
        {
            cell.port = port;
            cell.publishSeq.store(static_cast<int64_t>(position), std::memory_order_release);
            return true;
        }
        // position now holds what the swap found
    }
}

void HB_PortExecRing::drain(const std::function<void(HB_ControlPort*)>& take)
{
    uint64_t position = mReadPos.load(std::memory_order_relaxed);
    for (;;)
    {
        Cell& cell = (*mCells)[position & kMask];
        if (cell.publishSeq.load(std::memory_order_acquire) != static_cast<int64_t>(position)) return;
        if (!mReadPos.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) continue;
        HB_ControlPort* port = cell.port;
        cell.port = nullptr;
        cell.claimSeq.store(position + kCapacity, std::memory_order_release);
        if (port) take(port);
        ++position;
    }
}

void HB_PortExecRing::forget(const void* owner)
{
    const uint64_t end = mWritePos.load(std::memory_order_acquire);
    for (uint64_t position = mReadPos.load(std::memory_order_relaxed); position < end; ++position)
    {
        Cell& cell = (*mCells)[position & kMask];
        if (cell.publishSeq.load(std::memory_order_acquire) != static_cast<int64_t>(position)) continue;
        if (cell.port && cell.port->owner == owner) cell.port = nullptr;
    }
}

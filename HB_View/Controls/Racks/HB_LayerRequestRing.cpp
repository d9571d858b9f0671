#include "Controls/Racks/HB_LayerRequestRing.h"

HB_LayerRequestRing::HB_LayerRequestRing()
{
    for (int64_t k = 0; k < kCapacity; ++k) mCells[static_cast<size_t>(k)].writeSequence.store(k, std::memory_order_relaxed);
}

bool HB_LayerRequestRing::tryPublish(int32_t layer) noexcept
{
    int64_t p = mEnqueuePosition.load(std::memory_order_relaxed);
    for (;;)
    {
        Cell& cell = mCells[static_cast<size_t>(p & kMask)];
        // acquire: the consumer's read of this cell's previous layer happened before we overwrite it
        const int64_t sequence = cell.writeSequence.load(std::memory_order_acquire);
        if (sequence < p) return false; // 64 requests are waiting
        if (sequence > p)
        {
            p = mEnqueuePosition.load(std::memory_order_relaxed); // another producer got ahead
            continue;
        }
        if (mEnqueuePosition.compare_exchange_weak(p, p + 1, std::memory_order_relaxed)) break;
    }
    Cell& cell = mCells[static_cast<size_t>(p & kMask)];
    cell.layer = layer;
    cell.readSequence.store(p, std::memory_order_release); // publishes the layer
    return true;
}

bool HB_LayerRequestRing::tryTake(int32_t& layer) noexcept
{
    int64_t q = mDequeuePosition.load(std::memory_order_relaxed);
    Cell& cell = mCells[static_cast<size_t>(q & kMask)];
    if (cell.readSequence.load(std::memory_order_acquire) != q) return false;
    mDequeuePosition.store(q + 1, std::memory_order_relaxed); // one consumer: no race here
    layer = cell.layer;
    cell.writeSequence.store(q + kCapacity, std::memory_order_release); // hands the cell back
    return true;
}

#pragma once
/* HB_LayerRequestRing: the pane's queue of layer switches that arrive off the editor's thread
   (host or engine values reaching "LayerMem"). A bounded ring of 64 cells, each with a write and
   a read sequence: producers claim a position with compare-and-swap and publish the cell by
   storing its read sequence with release after the layer; the editor thread consumes in arrival
   order, reading the sequence with acquire, and hands the cell back by storing its write
   sequence with release. No lock, no allocation after construction; a full ring drops the
   request. Any thread may publish; only the editor thread drains. */

#include <array>
#include <atomic>
#include <cstdint>

class HB_LayerRequestRing
{
  public:
    static constexpr int64_t kCapacity = 64;

    HB_LayerRequestRing();

    // Any thread; never waits. False when 64 requests are waiting already.
    bool tryPublish(int32_t layer) noexcept;
    // Editor thread: the oldest waiting layer; false when none waits.
    bool tryTake(int32_t& layer) noexcept;

  private:
    struct Cell
    {
        std::atomic<int64_t> writeSequence{0};
        std::atomic<int64_t> readSequence{-1};
        int32_t layer = 0;
    };
    static constexpr int64_t kMask = kCapacity - 1;

    std::array<Cell, kCapacity> mCells;
    alignas(64) std::atomic<int64_t> mEnqueuePosition{0};
    alignas(64) std::atomic<int64_t> mDequeuePosition{0};
};

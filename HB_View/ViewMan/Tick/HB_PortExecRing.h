#pragma once
/* The one road from other threads into an editor: a bounded multi-producer ring of control ports
   whose exec lists must run on the editor's thread. A producer claims a position with one
   compare-and-swap, stores the port and publishes the position (release); the owner thread reads
   a cell only after it sees that position (acquire), and frees the cell before it does any work,
   so producers never wait for the editor. Publishing allocates nothing and takes no lock.

   Positions grow without bound; cell p is ring[p & mask]. A cell tells free (claimSeq == p) from
   filled (publishSeq == p). */

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

struct HB_ControlPort;

class HB_PortExecRing
{
  public:
    static constexpr uint64_t kCapacity = 2048;

    HB_PortExecRing();

    // Any thread. False when the ring is full: the request is dropped (the caller logs).
    bool tryPublish(HB_ControlPort* port) noexcept;
    // Owner thread: takes every published port in order, freeing each cell before calling take.
    void drain(const std::function<void(HB_ControlPort*)>& take);
    // Owner thread: published entries of a dying control's ports are blanked, so a drain never
    // reaches freed memory. A port must not be published while its control is being destroyed.
    void forget(const void* owner);

  private:
    struct Cell
    {
        std::atomic<uint64_t> claimSeq{0};
        std::atomic<int64_t> publishSeq{-1};
        HB_ControlPort* port = nullptr; // borrowed: valid from publish until drained or forgotten
    };

    static constexpr uint64_t kMask = kCapacity - 1;
    static_assert((kCapacity & kMask) == 0, "the mask needs a power of two");

    std::unique_ptr<std::array<Cell, kCapacity>> mCells;
    // producers
    alignas(64) std::atomic<uint64_t> mWritePos{0};
    // the owner thread; kept off the producers' cache line
    alignas(64) std::atomic<uint64_t> mReadPos{0};
};

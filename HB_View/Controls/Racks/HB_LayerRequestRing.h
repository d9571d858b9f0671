#pragma once
/* HB_LayerRequestRing: the pane's queue of layer switches that arrive off the editor's thread
   (host or engine values reaching "LayerMem"): a bounded multi-producer ring of 64 (HB_BoundedRing).
   No lock, no allocation after construction; a full ring drops the request. Any thread may
   publish; only the editor thread drains, in arrival order. */

#include "Core/Objects/HB_BoundedRing.h"

#include <cstdint>

class HB_LayerRequestRing
{
  public:
    static constexpr int64_t kCapacity = 64;

    // Any thread; never waits. False when 64 requests are waiting already.
    bool tryPublish(int32_t layer) noexcept;
    // Editor thread: the oldest waiting layer; false when none waits.
    bool tryTake(int32_t& layer) noexcept;

  private:
    HB_BoundedRing<int32_t> mLayers{kCapacity};
};

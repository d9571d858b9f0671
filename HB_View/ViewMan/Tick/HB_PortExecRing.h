#pragma once
/* The one road from other threads into an editor: a bounded multi-producer ring of control ports
   whose exec lists must run on the editor's thread (HB_BoundedRing). Producers never wait for the
   editor: publishing allocates nothing and takes no lock. The owner thread frees each entry
   before it runs its exec list, and blanks the entries of a control that goes away. */

#include "Core/Objects/HB_BoundedRing.h"

#include <atomic>
#include <cstdint>

struct HB_ControlPort;

class HB_PortExecRing
{
  public:
    static constexpr uint64_t kCapacity = 2048;

    // Any thread. False when the ring is full: the request is dropped (the caller logs).
    bool tryPublish(HB_ControlPort* port) noexcept;
    // Owner thread: takes every published port in order, freeing each cell before calling take.
    // Inline with the caller's own callable: every tick drains, mostly an empty ring, which the
    // count alone tells, beside the ring's fixed fields (its read position and cells stay unread).
    template <class Take> void drain(Take&& take)
    {
        const uint64_t published = mPublished.load(std::memory_order_acquire);
        if (published == mDrained) return;
        mDrained = published; // a port counted later, even one taken now, brings one more pass
        HB_ControlPort* port = nullptr;
        while (mPorts.tryPop(port))
            if (port) take(port);
    }
    // Owner thread: published entries of a dying control's ports are blanked, so a drain never
    // reaches freed memory. A port must not be published while its control is being destroyed.
    void forget(const void* owner);

  private:
    std::atomic<uint64_t> mPublished{0}; // producers count each port once it is in the ring
    uint64_t mDrained = 0;               // the owner: the count as the last drain read it
    // borrowed ports: valid from publish until drained or forgotten
    HB_BoundedRing<HB_ControlPort*> mPorts{kCapacity};
};

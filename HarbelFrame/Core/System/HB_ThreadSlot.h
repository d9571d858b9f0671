#pragma once
/* HB_ThreadSlot: a small number for the calling thread, the same for its whole life, so that a
   record that many threads write at once (a gate's walker counts, a matrix's display sums) can
   give each thread a cache line of its own. Threads beyond a record's slots share them, which
   costs only speed. */

#include <atomic>
#include <cstdint>

namespace HB_ThreadSlot
{

inline std::atomic<uint32_t> gThreadsSeen{0};
// initial-exec: read on the audio thread of a plug-in loaded with dlopen, where a first access
// through the dynamic model may allocate
inline __attribute__((tls_model("initial-exec"))) thread_local int32_t tThreadNumber = -1;

// The calling thread's slot of a record with the given number of slots.
inline int32_t of(int32_t slots) noexcept
{
    if (tThreadNumber < 0)
        tThreadNumber =
            static_cast<int32_t>(gThreadsSeen.fetch_add(1, std::memory_order_relaxed) & 0x7fffffffu);
    return tThreadNumber % slots;
}

} // namespace HB_ThreadSlot

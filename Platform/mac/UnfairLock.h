#pragma once
/* os_unfair_lock on Linux: a non-recursive lock of one 32-bit word for short critical sections.

   The word is 0 when free, 1 when held and 2 when held with a possible sleeper. A contended
   caller spins briefly, then sleeps on the word (a futex through std::atomic wait); unlocking
   wakes one sleeper. Waiters get no order ("unfair"). The unlocking thread must be the one that
   locked, and the owner must not lock again: both are the caller's promise, not checked. */

#include <atomic>
#include <cstdint>

struct os_unfair_lock_s
{
    std::atomic<uint32_t> _os_unfair_lock_opaque{0};
};
using os_unfair_lock = os_unfair_lock_s;
using os_unfair_lock_t = os_unfair_lock*;

static_assert(sizeof(os_unfair_lock) == 4, "the lock is one 32-bit word");

void os_unfair_lock_lock(os_unfair_lock_t lock) noexcept;
bool os_unfair_lock_trylock(os_unfair_lock_t lock) noexcept; // never waits
void os_unfair_lock_unlock(os_unfair_lock_t lock) noexcept;

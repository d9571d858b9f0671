/*
 * Counts allocations and blocking locks by standing in for the functions that perform them: each
 * replacement passes through guardNote and then hands the call on. guardNote adds to one
 * process-wide table, indexed by thread role and kind of call, but only while armed and only on a
 * thread that has a role. arm() clears the table and opens that gate, disarm() closes it and
 * returns what peek() reads. Since table and gate are shared by the whole process, only one
 * measurement can run at a time.
 */
#include "RealTimeGuard.h"
#include "SanitizerDetect.h"

#include "Core/System/HB_RealTimeThread.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>

namespace
{

enum CountKind
{
    kAllocation,
    kLock,
    kNumCountKinds
};
constexpr int kNumRoles = 2; // audio, worker

std::atomic<bool> gGuardArmed{false};
std::atomic<bool> gGuardTrap{false}; // Q3_RT_GUARD_TRAP=1: stop at the first counted call
std::atomic<int64_t> gGuardCounts[kNumRoles][kNumCountKinds];

// Called from inside malloc: touches nothing that could allocate.
inline void guardNote(CountKind kind) noexcept
{
    if (!gGuardArmed.load(std::memory_order_relaxed)) return;
    const HB_RealTime::Role role = HB_RealTime::currentRole();
    if (role == HB_RealTime::Role::kNone) return;
    // The row is the role's value less one, because kNone has no row: value 1 lands in row 0,
    // which peek() reports as audio. Role values must stay within 1 to kNumRoles.
    gGuardCounts[static_cast<int>(role) - 1][kind].fetch_add(1, std::memory_order_relaxed);
    if (gGuardTrap.load(std::memory_order_relaxed)) __builtin_trap(); // a debugger shows the caller
}

RealTimeGuard::Counts guardRead(int role)
{
    return {gGuardCounts[role][kAllocation].load(), gGuardCounts[role][kLock].load()};
}

} // namespace

namespace RealTimeGuard
{

void arm()
{
    // Cleared while the gate is still shut on a first arm(), so nothing counted in the new period
    // is wiped.
    for (auto& role : gGuardCounts)
        for (auto& count : role)
            count.store(0);
    const char* trap = std::getenv("Q3_RT_GUARD_TRAP");
    // Read afresh at each arm(); only the first character matters, so "1" and "10" turn the trap
    // on and "yes" doesn't.
    gGuardTrap.store(trap && trap[0] == '1');
    gGuardArmed.store(true);
}

Report peek()
{
    return {guardRead(0), guardRead(1)};
}

Report disarm()
{
    // A thread already past the armed check in guardNote can still add its count after this store,
    // so exact figures need the rendering threads idle.
    gGuardArmed.store(false);
    return peek();
}

} // namespace RealTimeGuard

// ---------------------------------------------------------------------------------------------
// Blocking locks: the definitions below replace pthread_mutex_lock and the read and write locks
// for the whole process and hand each call to the next definition (the sanitizer's, or the C
// library's), found once with dlsym.

namespace
{

// RTLD_NEXT skips the definitions made here, which would otherwise find themselves and recurse. No
// lock protects the cache, since taking one would lead back into the replaced functions; threads
// racing through the first call each look the name up and store the same pointer.
template <class F> F guardNextDefinition(std::atomic<F>& cache, const char* name) noexcept
{
    F next = cache.load(std::memory_order_acquire);
    if (!next)
    {
        next = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
        cache.store(next, std::memory_order_release);
    }
    return next;
}

using GuardMutexLock = int (*)(pthread_mutex_t*);
using GuardRwLock = int (*)(pthread_rwlock_t*);
std::atomic<GuardMutexLock> gGuardMutexLock{nullptr};
std::atomic<GuardRwLock> gGuardReadLock{nullptr};
std::atomic<GuardRwLock> gGuardWriteLock{nullptr};

} // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept
{
    guardNote(kLock);
    return guardNextDefinition(gGuardMutexLock, "pthread_mutex_lock")(mutex);
}

extern "C" int pthread_rwlock_rdlock(pthread_rwlock_t* lock) noexcept
{
    guardNote(kLock);
    return guardNextDefinition(gGuardReadLock, "pthread_rwlock_rdlock")(lock);
}

extern "C" int pthread_rwlock_wrlock(pthread_rwlock_t* lock) noexcept
{
    guardNote(kLock);
    return guardNextDefinition(gGuardWriteLock, "pthread_rwlock_wrlock")(lock);
}

// ---------------------------------------------------------------------------------------------
// Allocations

#if defined(Q3_SANITIZER_OWNS_MALLOC)

// The sanitizer calls this weak hook on every allocation it makes (malloc, calloc, realloc,
// aligned allocations and operator new alike).
extern "C" void __sanitizer_malloc_hook(const volatile void*, size_t)
{
    guardNote(kAllocation);
}

#else

extern "C"
{
    // The C library's own entry points, called directly because dlsym may itself allocate and
    // would re-enter malloc. free isn't replaced: the blocks come from the C library's heap, so
    // its free still fits them.
    void* __libc_malloc(size_t size);
    void* __libc_calloc(size_t count, size_t size);
    void* __libc_realloc(void* block, size_t size);
    void* __libc_memalign(size_t alignment, size_t size);
    void* __libc_valloc(size_t size);
    void* __libc_pvalloc(size_t size);

    void* malloc(size_t size) noexcept
    {
        guardNote(kAllocation);
        return __libc_malloc(size);
    }

    void* calloc(size_t count, size_t size) noexcept
    {
        guardNote(kAllocation);
        return __libc_calloc(count, size);
    }

    void* realloc(void* block, size_t size) noexcept
    {
        guardNote(kAllocation);
        return __libc_realloc(block, size);
    }

    void* memalign(size_t alignment, size_t size) noexcept
    {
        guardNote(kAllocation);
        return __libc_memalign(alignment, size);
    }

    void* aligned_alloc(size_t alignment, size_t size) noexcept
    {
        guardNote(kAllocation);
        return __libc_memalign(alignment, size);
    }

    int posix_memalign(void** block, size_t alignment, size_t size) noexcept
    {
        guardNote(kAllocation);
        // Checked after counting, so a rejected call counts too. With 8-byte pointers, 4 fails the
        // first test, 24 passes it but fails the second (24 & 23 = 16), and 16 passes both.
        if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
        void* made = __libc_memalign(alignment, size);
        // A null result for size 0 is a success and is stored as such; on failure the caller's
        // pointer is left untouched.
        if (!made && size != 0) return ENOMEM;
        *block = made;
        return 0;
    }

    void* valloc(size_t size) noexcept
    {
        guardNote(kAllocation);
        return __libc_valloc(size);
    }

    void* pvalloc(size_t size) noexcept
    {
        guardNote(kAllocation);
        return __libc_pvalloc(size);
    }
}

#endif

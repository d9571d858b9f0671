/*
 * Replaces the global operator new and delete with malloc and free versions that add to a
 * per-thread count while start() has counting switched on; where the sanitizer owns malloc, only
 * the counter's own functions are built.
 */
#include "AllocationCounter.h"
#include "SanitizerDetect.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool tCounting = false;
thread_local int tAllocations = 0;
} // namespace

#if defined(Q3_SANITIZER_OWNS_MALLOC)
bool AllocationCounter::available()
{
    return false;
}
#else
bool AllocationCounter::available()
{
    return true;
}

void* operator new(std::size_t size)
{
    if (tCounting) ++tAllocations;
    // malloc(0) may return null, which would read here as out of memory, so a size of zero asks
    // for one byte.
    if (void* p = std::malloc(size != 0 ? size : 1)) return p;
    throw std::bad_alloc();
}

// not inlined: the compiler would take free() after new for a mismatch
[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#endif

void AllocationCounter::start()
{
    tAllocations = 0;
    tCounting = true;
}

int AllocationCounter::stop()
{
    tCounting = false;
    return tAllocations;
}

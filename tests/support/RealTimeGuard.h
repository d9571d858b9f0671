#pragma once
/* The real-time guard: process-wide counts of heap allocations (the malloc family: malloc, calloc,
   realloc, memalign, aligned_alloc, posix_memalign, valloc, and so every operator new, aligned
   new and the tracked allocator) and of blocking lock calls (pthread_mutex_lock and the read and
   write locks of pthread_rwlock), attributed to the threads the framework marks as rendering
   (Core/System/HB_RealTimeThread.h): the audio thread inside HB_AudioMan::render and every voice lane
   inside its task. Try-locks are not counted: they never wait.

   Normal build: the test program itself defines the malloc family and the lock calls and hands
   them on to the C library. Sanitizer build: the address sanitizer owns malloc, so allocations
   are counted through its malloc hook; the lock calls are defined as in the normal build. Linked
   into every test program; costs one relaxed load per call while disarmed. To find the caller
   of a counted call, run the test under a debugger with Q3_RT_GUARD_TRAP=1: the first one traps. */

#include <cstdint>

namespace RealTimeGuard
{

struct Counts
{
    int64_t allocations = 0;
    int64_t locks = 0;
};

struct Report
{
    Counts audio;   // the audio thread inside the render
    Counts workers; // voice lanes inside a task (persistent workers or a host pool)
};

void arm();      // zeroes the counts and starts counting
Report disarm(); // stops counting; the counts since arm()
Report peek();   // the counts so far, still counting

} // namespace RealTimeGuard

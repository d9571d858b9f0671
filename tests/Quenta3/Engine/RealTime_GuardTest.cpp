// The real-time guard itself: it must see every allocation and blocking lock a rendering thread
// makes, attribute it to the audio thread or the voice lanes, and leave other threads and
// try-locks alone.

#include "Core/System/HB_RealTimeThread.h"
#include "Core/System/HB_STD_Memory.h"
#include "RealTimeGuard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <thread>

namespace
{

// Every member of the malloc family once; kept out of the optimiser's sight.
void guardTestAllocateEverything()
{
    void* volatile a = std::malloc(24);
    void* volatile b = std::calloc(3, 8);
    b = std::realloc(b, 4096);
    void* volatile c = std::aligned_alloc(64, 128);
    void* d = nullptr;
    (void)posix_memalign(&d, 32, 64);
    auto* volatile e = new int(7);
    auto* volatile f = new (std::align_val_t{64}) double[4];
    void* volatile g = HB_MALLOC(40);
    std::free(a);
    std::free(b);
    std::free(c);
    std::free(d);
    delete e;
    operator delete[](f, std::align_val_t{64});
    HB_FREE(g);
}

constexpr int64_t kGuardTestAllocations = 8; // calls above that reach the malloc family

} // namespace

TEST(RealTimeGuard, CountsTheMallocFamilyOnTheAudioThreadOnly)
{
    RealTimeGuard::arm();
    guardTestAllocateEverything(); // not a rendering thread: not counted
    {
        const HB_RealTime::Scope audio(HB_RealTime::Role::kAudio);
        guardTestAllocateEverything();
    }
    const RealTimeGuard::Report report = RealTimeGuard::disarm();
    EXPECT_GE(report.audio.allocations, kGuardTestAllocations);
    EXPECT_EQ(report.workers.allocations, 0);
}

TEST(RealTimeGuard, CountsBlockingLocksButNotTryLocks)
{
    std::mutex mutex;
    std::shared_mutex shared;
    RealTimeGuard::arm();
    std::thread worker(
        [&]
        {
            const HB_RealTime::Scope lane(HB_RealTime::Role::kWorker);
            mutex.lock();
            mutex.unlock();
            shared.lock_shared();
            shared.unlock_shared();
            shared.lock();
            shared.unlock();
            if (mutex.try_lock()) mutex.unlock();
        });
    worker.join();
    const RealTimeGuard::Report report = RealTimeGuard::disarm();
    EXPECT_EQ(report.workers.locks, 3);
    EXPECT_EQ(report.audio.locks, 0);
}

TEST(RealTimeGuard, NothingIsCountedWhileDisarmed)
{
    RealTimeGuard::arm();
    RealTimeGuard::disarm();
    {
        const HB_RealTime::Scope audio(HB_RealTime::Role::kAudio);
        guardTestAllocateEverything();
        std::mutex mutex;
        mutex.lock();
        mutex.unlock();
    }
    const RealTimeGuard::Report report = RealTimeGuard::peek();
    EXPECT_EQ(report.audio.allocations, 0);
    EXPECT_EQ(report.audio.locks, 0);
}

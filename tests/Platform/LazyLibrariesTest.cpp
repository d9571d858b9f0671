#include "Platform/loader/LazyLibraries.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <zlib.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace
{

using CrcFunction = unsigned long (*)(const char*);
using MathsFunction = double (*)(double, double, int);

// A program that links its libraries has nothing to open, and nothing failed.
TEST(LazyLibraries, ProgramLinkingItsLibrariesLoadsAtOnce)
{
    EXPECT_TRUE(LazyLibraries::load());
    EXPECT_EQ(LazyLibraries::failure(), "");
}

// Eight threads make the module's first calls at once: every one of them binds or waits for the
// binding, and each gets the real functions' results with all its arguments intact.
TEST(LazyLibraries, FirstCallsFromManyThreadsReachTheRealFunctions)
{
    void* module = dlopen(Q3_LAZY_PROBE_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto crc = reinterpret_cast<CrcFunction>(dlsym(module, "lazyProbeCrc"));
    auto maths = reinterpret_cast<MathsFunction>(dlsym(module, "lazyProbeMaths"));
    ASSERT_TRUE(crc && maths);

    const char* text = "the first call binds every entry";
    const unsigned long expectedCrc = crc32(0, reinterpret_cast<const Bytef*>(text), std::strlen(text));
    constexpr int kThreads = 8;
    std::atomic<int> waiting{kThreads};
    std::vector<unsigned long> crcs(kThreads);
    std::vector<double> sums(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            for (--waiting; waiting > 0;) std::this_thread::yield();
            // half the threads bind through an entry with integer arguments, half through one with
            // floating-point ones
            if (i % 2) crcs[i] = crc(text);
            sums[i] = maths(3.0 + i, 4.0, i);
            if (i % 2 == 0) crcs[i] = crc(text);
        });
    for (auto& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i)
    {
        EXPECT_EQ(crcs[i], expectedCrc) << "thread " << i;
        EXPECT_DOUBLE_EQ(sums[i], std::hypot(3.0 + i, 4.0) + jn(i, 3.0 + i)) << "thread " << i;
    }
    dlclose(module);
}

} // namespace

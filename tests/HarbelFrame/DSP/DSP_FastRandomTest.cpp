/*
 * Checks the random generator against a plain copy of its recurrence, then the spread of its
 * draws, its bipolar form and the shared form under several threads. Every comparison rests on
 * default-constructed generators starting from the same state, so equal numbers of draws must
 * leave equal states.
 */
#include "DSP/HB_FastRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <set>
#include <thread>
#include <vector>

namespace
{

// The sequence written out from its definition, independently of the class.
std::vector<uint32_t> referenceStates(int n)
{
    std::vector<uint32_t> out;
    uint32_t s = 0, c = 0;
    for (int i = 0; i < n; ++i)
    {
        // Both sums wrap modulo 2^32, which unsigned arithmetic defines.
        c = c + 859219139u;
        s = (s ^ 0x8C52Fu) + c;
        out.push_back(s);
    }
    return out;
}

TEST(FastRandom, FollowsItsDefinitionFromZero)
{
    HB_FastRandom r;
    const std::vector<uint32_t> states = referenceStates(200);
    for (uint32_t s : states)
    {
        // The low 23 bits become k / 2^23. Adding 1 fills the float's mantissa exactly, so nothing
        // is rounded: the first draw has k = 0x3F69F2 = 4155890, about 0.49542.
        const float expected = 1.f + static_cast<float>(s & 0x7FFFFF) / 8388608.f - 1.f;
        EXPECT_EQ(r.next(), expected);
        EXPECT_EQ(r.state, s);
    }
    // the first draw: c = 0x3336A4C3, s = 0x8C52F + c = 0x333F69F2
    HB_FastRandom first;
    first.next();
    EXPECT_EQ(first.state, 0x333F69F2u);
}

TEST(FastRandom, DrawsCoverTheUnitIntervalEvenly)
{
    HB_FastRandom r;
    int buckets[10] = {};
    double sum = 0.0;
    constexpr int kDraws = 100000;
    for (int i = 0; i < kDraws; ++i)
    {
        const float u = r.next();
        ASSERT_GE(u, 0.f);
        ASSERT_LT(u, 1.f);
        // The asserts above keep this index within 0 to 9.
        ++buckets[static_cast<int>(u * 10.f)];
        sum += u;
    }
    EXPECT_NEAR(sum / kDraws, 0.5, 0.01);
    for (int b : buckets)
        EXPECT_NEAR(b, kDraws / 10, kDraws / 50);
}

TEST(FastRandom, BipolarIsTwiceTheDrawMinusOne)
{
    HB_FastRandom a, b;
    for (int i = 0; i < 100; ++i)
    {
        const float v = b.nextBipolar();
        EXPECT_EQ(v, 2.f * a.next() - 1.f);
        EXPECT_GE(v, -1.f);
        EXPECT_LT(v, 1.f);
    }
}

TEST(FastRandom, SharedGeneratorHandsOutEachDrawOnceAcrossThreads)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 5000;
    HB_SharedFastRandom shared;
    // Sized before the threads start, so each thread appends only to its own inner vector and no
    // lock is needed here.
    std::vector<std::vector<float>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kPerThread; ++i)
                    drawn[static_cast<size_t>(t)].push_back(shared.next());
            });
    for (std::thread& t : threads)
        t.join();
    // together the threads took exactly the first kThreads * kPerThread draws of the sequence
    std::multiset<float> got;
    // A multiset, since the threads' order is not fixed and a value may occur twice.
    for (const auto& d : drawn)
        got.insert(d.begin(), d.end());
    std::multiset<float> expected;
    HB_FastRandom single;
    for (int i = 0; i < kThreads * kPerThread; ++i)
        expected.insert(single.next());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(shared.load().state, single.state);
    EXPECT_EQ(shared.load().counter, single.counter);
}

} // namespace

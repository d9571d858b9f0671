// The bounded ring between threads: capacity, order, refusal when full, in-place fills and
// visits, and producers racing one consumer (also run under the thread sanitizer by make
// test-tsan).

#include "Core/Objects/HB_BoundedRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace
{

// For capacity 3 this pushes 0, 1, 2, is refused 9999, pops 0, pushes 3 into the freed slot and
// then pops 1, 2, 3. The refill makes the ring wrap, which a single fill and drain would not show.
template <HB_RingProducers kProducers> void expectHoldsExactly(uint64_t capacity)
{
    HB_BoundedRing<uint32_t, kProducers> ring(capacity);
    EXPECT_TRUE(ring.empty());
    EXPECT_EQ(ring.room(), capacity);
    for (uint32_t i = 0; i < capacity; ++i)
        ASSERT_TRUE(ring.tryPush(i)) << i << " of " << capacity;
    EXPECT_EQ(ring.room(), 0u);
    EXPECT_FALSE(ring.tryPush(9999)) << capacity;
    uint32_t v = 0;
    ASSERT_TRUE(ring.tryPop(v));
    EXPECT_EQ(v, 0u);
    EXPECT_TRUE(ring.tryPush(static_cast<uint32_t>(capacity))) << "a popped slot is free again";
    EXPECT_FALSE(ring.tryPush(9999));
    for (uint32_t expected = 1; expected <= capacity; ++expected)
    {
        ASSERT_TRUE(ring.tryPop(v));
        ASSERT_EQ(v, expected);
    }
    EXPECT_FALSE(ring.tryPop(v));
    EXPECT_TRUE(ring.empty());
}

// Each producer pushes count records tagged with its number; the consumer checks that every
// record arrives once and each producer's records in its order.
template <HB_RingProducers kProducers>
void raceProducers(uint32_t producers, uint32_t count, uint64_t capacity)
{
    HB_BoundedRing<uint32_t, kProducers> ring(capacity);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (uint32_t w = 0; w < producers; ++w)
        threads.emplace_back(
            [&, w]
            {
                // The threads wait for go, so that they start pushing together instead of one
                // after another as they are created.
                while (!go.load())
                {
                }
                // The producer's number sits in the top 8 bits and the count in the low 24: record
                // 5 of producer 2 is 0x02000005. Hence fewer than 256 producers and at most 2^24
                // records each.
                for (uint32_t i = 0; i < count; ++i)
                    while (!ring.tryPush(w << 24 | i))
                        std::this_thread::yield();
            });
    go = true;
    std::vector<uint32_t> next(producers, 0);
    uint32_t received = 0;
    uint32_t v = 0;
    while (received < producers * count)
        if (ring.tryPop(v))
        {
            ASSERT_LT(v >> 24, producers);
            // next holds the record due from each producer, so a repeated, skipped or swapped
            // record breaks the comparison.
            ASSERT_EQ(v & 0xFFFFFF, next[v >> 24]++);
            ++received;
        }
    for (auto& t : threads)
        t.join();
    // All producers have ended, so anything still in the ring would be a record too many.
    EXPECT_FALSE(ring.tryPop(v));
}

} // namespace

TEST(BoundedRing, HoldsExactlyItsCapacity)
{
    // 3 and 4095 are no powers of two: the ring must not round its capacity up.
    for (uint64_t capacity : {1u, 3u, 64u, 256u, 4095u})
    {
        expectHoldsExactly<HB_RingProducers::Many>(capacity);
        expectHoldsExactly<HB_RingProducers::One>(capacity);
    }
}

TEST(BoundedRing, PushWithFillsTheSlotInPlace)
{
    struct Piece
    {
        uint32_t length;
        char text[8];
    };
    HB_BoundedRing<Piece> many(2);
    HB_BoundedRing<Piece, HB_RingProducers::One> one(2);
    auto fill = [](Piece& p)
    {
        p.length = 3;
        // Four bytes: the three letters and the terminating zero that the string comparisons need.
        std::memcpy(p.text, "abc", 4);
    };
    ASSERT_TRUE(many.tryPushWith(fill));
    ASSERT_TRUE(one.tryPushWith(fill));
    Piece p{};
    ASSERT_TRUE(many.tryPop(p));
    EXPECT_EQ(p.length, 3u);
    EXPECT_STREQ(p.text, "abc");
    // Cleared, so that the second check cannot pass on what the first ring delivered.
    p = {};
    ASSERT_TRUE(one.tryPop(p));
    EXPECT_STREQ(p.text, "abc");
}

namespace
{

template <class Ring> void expectVisitsInPlace()
{
    Ring ring(8);
    for (int32_t v : {1, 2, 3, 2})
        ASSERT_TRUE(ring.tryPush(v));
    int32_t v = 0;
    ASSERT_TRUE(ring.tryPop(v)); // 1 is gone and not visited
    std::vector<int32_t> visited;
    ring.forEachWaiting(
        [&](int32_t& waiting)
        {
            // Noted before the change, so visited shows 2, 3, 2 while the pops afterwards give 0,
            // 3, 0.
            visited.push_back(waiting);
            if (waiting == 2) waiting = 0;
        });
    EXPECT_EQ(visited, (std::vector<int32_t>{2, 3, 2}));
    std::vector<int32_t> popped;
    while (ring.tryPop(v))
        popped.push_back(v);
    EXPECT_EQ(popped, (std::vector<int32_t>{0, 3, 0}));
}

} // namespace

TEST(BoundedRing, VisitsChangeWaitingRecordsInPlace)
{
    expectVisitsInPlace<HB_BoundedRing<int32_t>>();
    expectVisitsInPlace<HB_BoundedRing<int32_t, HB_RingProducers::One>>();
}

TEST(BoundedRing, ProducersRacingOneConsumerLoseAndRepeatNothing)
{
    raceProducers<HB_RingProducers::Many>(4, 20000, 256);
    raceProducers<HB_RingProducers::Many>(3, 5000, 2); // almost always full
    // The ring for one producer is raced with a single pushing thread.
    raceProducers<HB_RingProducers::One>(1, 50000, 64);
}

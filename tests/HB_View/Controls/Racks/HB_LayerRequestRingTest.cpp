/*
 * Checks the fixed-size ring that passes layer numbers from several threads to one reader, first
 * for capacity and order on one thread, then under contention. Both publishing and taking report
 * failure by returning false instead of waiting, so retrying is up to the caller.
 */
#include "Controls/Racks/HB_LayerRequestRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(HB_LayerRequestRing, HoldsSixtyFourRequestsInArrivalOrder)
{
    HB_LayerRequestRing ring;
    for (int i = 0; i < 64; ++i) EXPECT_TRUE(ring.tryPublish(i));
    EXPECT_FALSE(ring.tryPublish(64)) << "a full ring drops the request";
    int32_t layer = -1;
    for (int i = 0; i < 64; ++i)
    {
        ASSERT_TRUE(ring.tryTake(layer));
        EXPECT_EQ(layer, i);
    }
    // An empty ring answers false at once.
    EXPECT_FALSE(ring.tryTake(layer));
    EXPECT_TRUE(ring.tryPublish(7)) << "taken cells are handed back";
    ASSERT_TRUE(ring.tryTake(layer));
    EXPECT_EQ(layer, 7);
}

// Four host threads publish while the editor thread drains: nothing is lost or reordered per
// producer. Run under ThreadSanitizer by hand to check the memory order.
TEST(HB_LayerRequestRing, FourProducersAndOneConsumer)
{
    HB_LayerRequestRing ring;
    constexpr int kProducers = 4, kPerProducer = 20000;
    std::atomic<int> finished{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back(
            [&ring, &finished, p]
            {
                // A full ring refuses the value, so the producer repeats the same one until it
                // fits. Each value carries its origin: 45000 is item 5000 of producer 2.
                for (int i = 0; i < kPerProducer; ++i)
                    while (!ring.tryPublish(p * kPerProducer + i)) std::this_thread::yield();
                finished.fetch_add(1);
            });
    std::vector<int> next(kProducers, 0);
    int taken = 0;
    int32_t value = 0;
    while (taken < kProducers * kPerProducer)
    {
        if (!ring.tryTake(value))
        {
            std::this_thread::yield();
            continue;
        }
        const int producer = value / kPerProducer;
        // Items of different producers may interleave, but those of one producer must arrive
        // without a gap, repeat or swap.
        ASSERT_EQ(value % kPerProducer, next[static_cast<size_t>(producer)]) << "producer " << producer;
        ++next[static_cast<size_t>(producer)];
        ++taken;
    }
    for (std::thread& t : producers) t.join();
    EXPECT_EQ(finished.load(), kProducers);
    // Nothing may remain after the expected total, which would mean a value was delivered twice.
    EXPECT_FALSE(ring.tryTake(value));
}

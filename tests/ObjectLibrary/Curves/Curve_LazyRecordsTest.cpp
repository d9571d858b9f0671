/*
 * Checks that a container of 64 records builds a record no sooner than its first get and destroys
 * only the ones it built. Two static counters, bumped by the probe's constructor and destructor,
 * carry the evidence.
 */
#include "Curves/HB_LazyRecords.h"

#include <gtest/gtest.h>

namespace
{

struct LazyProbe
{
    static inline int built = 0;
    static inline int destroyed = 0;
    int value = 7; // a default the first get must show
    LazyProbe() noexcept { ++built; }
    ~LazyProbe() { ++destroyed; }
};

} // namespace

TEST(LazyRecords, BuildsEachRecordOnceOnFirstUseAndDestroysOnlyBuiltOnes)
{
    // The counters are static and keep their values between runs in one process, so they start
    // from zero here.
    LazyProbe::built = LazyProbe::destroyed = 0;
    {
        HB_LazyRecords<LazyProbe> records(64);
        EXPECT_EQ(records.size(), 64);
        EXPECT_EQ(LazyProbe::built, 0);

        const struct
        {
            int index;
            int valueSeen; // what get shows before the case writes index * 10
            int builtAfter;
        } uses[] = {
            {5, 7, 1}, {5, 50, 1}, {0, 7, 2}, {63, 7, 3}, {0, 0, 3}, {5, 50, 3},
        };
        for (const auto& u : uses)
        {
            LazyProbe& record = records.get(u.index);
            EXPECT_EQ(record.value, u.valueSeen) << u.index;
            EXPECT_EQ(&record, &records.get(u.index)) << u.index;
            record.value = u.index * 10;
            EXPECT_EQ(LazyProbe::built, u.builtAfter) << u.index;
        }
        EXPECT_EQ(LazyProbe::destroyed, 0);
    }
    // Indices 5, 0 and 63 were used; the other 61 slots must not run a destructor.
    EXPECT_EQ(LazyProbe::destroyed, 3);
}

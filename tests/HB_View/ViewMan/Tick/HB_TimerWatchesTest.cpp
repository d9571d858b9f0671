// The words sleeping timers watch: a sleeper wakes once, in the tick its word moved or its sleep
// ran out, with the ticks it slept; the other sleepers stay asleep.
#include "ViewMan/Tick/HB_TimerWatches.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace
{

// the watches never reach into a control: two distinct addresses stand for two sleepers
std::array<int, 2> gTokens{};
// i must be 0 or 1, as there are two tokens. The pointer serves as an identity to compare, so
// nothing here may dereference it: no control lives at that address.
HB_ViewControl* sleeper(size_t i)
{
    return reinterpret_cast<HB_ViewControl*>(&gTokens[i]);
}

// The starting values decide what counts as a move: meter must start at 0.25 for the case that
// writes 0.25 back to change nothing, and mask starts all zero so that one byte set in it is a
// difference.
struct Words
{
    float meter = 0.25f;
    int32_t count = 7;
    std::array<uint8_t, 16> mask{};
    bool flag = false;
    // The alignment puts bytes[1] one past a four-byte boundary wherever the struct lands. The six
    // watched bytes, bytes[1] to bytes[6], thus start and end inside a word, with bytes[0] and
    // bytes[7] as unwatched neighbours.
    alignas(4) std::array<uint8_t, 8> bytes{1, 2, 3, 4, 5, 6, 7, 8}; // watched from the second on
};

using Woken = std::vector<std::pair<HB_ViewControl*, uint32_t>>;

// One call is one tick. The pairs keep the order in which the callback ran, and an empty result
// means that nobody woke.
Woken serve(HB_TimerWatches& watches)
{
    Woken woken;
    watches.serve([&](HB_ViewControl* c, uint32_t slept) { woken.emplace_back(c, slept); });
    return woken;
}

} // namespace

// Each case gets fresh words, fresh watches and one sleeper on five words at once, so a wake must
// come from the word the case touches or from the limit.
TEST(HB_TimerWatches, ASleeperWakesOnceInTheTickItsWordMovedOrItsSleepRanOut)
{
    struct Case
    {
        const char* what;
        uint32_t limit;
        // A plain function pointer, so a case's lambda can capture nothing and gets the words as
        // its argument.
        void (*move)(Words&); // after the second tick
        uint32_t wokenAtTick; // 0: not within five ticks
    };
    // A limit of four wakes in the fourth serve when nothing moved. With the same limit and a word
    // moved before tick 3 the wake comes at 3, and ticks 4 and 5 show that the old limit does not
    // wake the sleeper again.
    const Case cases[] = {
        {"a float word", 0, [](Words& w) { w.meter = 0.5f; }, 3},
        {"a whole number", 0, [](Words& w) { ++w.count; }, 3},
        {"the last byte of a block", 0, [](Words& w) { w.mask[15] = 0x80; }, 3},
        {"nothing, no limit", 0, [](Words&) {}, 0},
        {"nothing, a limit of four", 4, [](Words&) {}, 4},
        {"a word before the limit", 4, [](Words& w) { w.mask[0] = 1; }, 3},
        {"a word written back as it was", 0, [](Words& w) { w.meter = 0.25f; }, 0},
        {"a one-byte flag", 0, [](Words& w) { w.flag = true; }, 3},
        {"the first byte of a word off its alignment", 0, [](Words& w) { w.bytes[1] = 0; }, 3},
        {"the last byte of a word off its alignment", 0, [](Words& w) { w.bytes[6] = 0; }, 3},
        {"a byte beside a word off its alignment", 0, [](Words& w) { w.bytes[7] = 0; }, 0},
    };
    for (const Case& c : cases)
    {
        Words words;
        HB_TimerWatches watches;
        const HB_WatchedWord watched[] = {{&words.meter, 4},
                                          {&words.count, 4},
                                          {words.mask.data(), 16},
                                          {&words.flag, 1},
                                          {&words.bytes[1], 6}};
        ASSERT_TRUE(watches.add(sleeper(0), watched, c.limit)) << c.what;
        uint32_t wokenAt = 0;
        for (uint32_t tick = 1; tick <= 5; ++tick)
        {
            // The move comes before the serve of the same tick, so the change is due in tick 3 and
            // not in tick 4.
            if (tick == 3) c.move(words);
            const Woken woken = serve(watches);
            if (woken.empty()) continue;
            EXPECT_EQ(wokenAt, 0u) << c.what << ": woken twice";
            ASSERT_EQ(woken.size(), 1u) << c.what;
            EXPECT_EQ(woken[0].first, sleeper(0)) << c.what;
            // The sleep began before tick 1, so the ticks slept equal the tick number.
            EXPECT_EQ(woken[0].second, tick) << c.what << ": the ticks it slept";
            wokenAt = tick;
        }
        EXPECT_EQ(wokenAt, c.wokenAtTick) << c.what;
    }
}

TEST(HB_TimerWatches, OnlyTheSleeperWhoseWordMovedWakes)
{
    Words first, second;
    HB_TimerWatches watches;
    const HB_WatchedWord a[] = {{&first.meter, 4}, {first.mask.data(), 16}};
    const HB_WatchedWord b[] = {{&second.meter, 4}, {&second.count, 4}};
    ASSERT_TRUE(watches.add(sleeper(0), a, 0));
    ASSERT_TRUE(watches.add(sleeper(1), b, 0));
    first.mask[3] = 4;
    const Woken woken = serve(watches);
    ASSERT_EQ(woken.size(), 1u);
    EXPECT_EQ(woken[0].first, sleeper(0));
    first.meter = 1.f; // no longer watched
    EXPECT_TRUE(serve(watches).empty());
    ++second.count;
    const Woken later = serve(watches);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].first, sleeper(1));
    // Three serves have run since this sleeper was added; the other one's wake in between did not
    // restart its count.
    EXPECT_EQ(later[0].second, 3u);
}

TEST(HB_TimerWatches, ARemovedSleeperNeverWakesAndAWordThatCannotBeWatchedKeepsItAwake)
{
    Words words;
    HB_TimerWatches watches;
    const HB_WatchedWord watched[] = {{&words.meter, 4}};
    ASSERT_TRUE(watches.add(sleeper(0), watched, 2));
    serve(watches);
    EXPECT_EQ(watches.remove(sleeper(0)), 1u) << "the ticks it slept";
    EXPECT_EQ(watches.remove(sleeper(0)), 0u);
    words.meter = 3.f;
    // One of the two ticks was used up before the removal, so a limit left behind would run out in
    // the first of these serves.
    EXPECT_TRUE(serve(watches).empty());
    EXPECT_TRUE(serve(watches).empty()) << "its limit went with it";

    // One null address refuses the whole list, the good word before it included.
    const HB_WatchedWord none[] = {{&words.meter, 4}, {nullptr, 4}};
    const HB_WatchedWord tooLong[] = {{words.mask.data(), HB_TimerWatches::kMaxBytes + 1}};
    EXPECT_FALSE(watches.add(sleeper(1), none, 0));
    EXPECT_FALSE(watches.add(sleeper(1), tooLong, 0));
    // An empty list is refused as well; a sleep on no word goes through addUntilWoken.
    EXPECT_FALSE(watches.add(sleeper(1), {}, 0));
    words.meter = 4.f;
    EXPECT_TRUE(serve(watches).empty()) << "nothing was kept of a refused sleep";
}

// A sleep on no word: only its last tick or its removal ends it, whatever the other sleepers' words do.
TEST(HB_TimerWatches, ASleeperOnNoWordWakesOnlyWhenItsSleepEndsOrItIsRemoved)
{
    Words words;
    HB_TimerWatches watches;
    const HB_WatchedWord watched[] = {{&words.count, 4}};
    watches.addUntilWoken(sleeper(0), 3);
    ASSERT_TRUE(watches.add(sleeper(1), watched, 0));
    ++words.count;
    const Woken first = serve(watches);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].first, sleeper(1)) << "a moved word wakes its own sleeper only";
    EXPECT_TRUE(serve(watches).empty());
    const Woken third = serve(watches);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0], std::make_pair(sleeper(0), 3u)) << "its sleep ran out";

    // The sleeper woke by itself, so it is added again without a remove. Its count starts anew:
    // after five more ticks remove reports 5, not 8.
    watches.addUntilWoken(sleeper(0), 0);
    for (int tick = 0; tick < 5; ++tick)
        EXPECT_TRUE(serve(watches).empty()) << "no limit: it sleeps on";
    EXPECT_EQ(watches.remove(sleeper(0)), 5u) << "until its own code wakes it";
    EXPECT_TRUE(serve(watches).empty());
}

// Sleeps of several limits, given in any order and some ended early: each runs out on its own tick.
TEST(HB_TimerWatches, EachLimitRunsOutOnItsOwnTickWhateverCameAndWentBefore)
{
    // Four sleepers are needed here, more than gTokens holds.
    std::array<int, 4> tokens{};
    const auto control = [&tokens](size_t i) { return reinterpret_cast<HB_ViewControl*>(&tokens[i]); };
    HB_TimerWatches watches;
    watches.addUntilWoken(control(0), 6);
    watches.addUntilWoken(control(1), 2); // shorter than the one before it
    watches.addUntilWoken(control(2), 1);
    watches.remove(control(2)); // ended before its tick: nothing wakes then
    // Indexed by tick: slot 0 stays unused, and a tick without an entry expects an empty result.
    std::vector<std::pair<HB_ViewControl*, uint32_t>> expected[8];
    expected[2] = {{control(1), 2}};
    // Added after tick 1 with a limit of 3, so it runs out in tick 1 + 3 = 4.
    expected[4] = {{control(3), 3}};
    expected[6] = {{control(0), 6}};
    for (uint32_t tick = 1; tick <= 7; ++tick)
    {
        const Woken woken = serve(watches);
        EXPECT_EQ(woken, expected[tick]) << "tick " << tick;
        if (tick == 1) watches.addUntilWoken(control(3), 3); // a limit given between ticks
    }
}

/*
 * Drives HB_StopWatch with a clock that the tests move by hand, so that percentages, sums and
 * history position can be checked exactly. Most steps are start and stop pairs made by interval(),
 * which moves the clock in between. The figures cover a ring of 200 history entries of 64 samples,
 * while the maximum outlives that window. A watch with a master measures on the outermost watch of
 * its chain instead of on itself. The real-clock test at the end can check only order, not
 * amounts.
 */
#include "ReadableParamName.h"
#include "Engine/Meters/HB_StopWatch.h"

#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace
{

uint64_t gNow = 0; // nanoseconds of the fake clock

// Reading does not move the time, so it stands still until a test changes gNow.
uint64_t fakeClock()
{
    return gNow;
}

class StopWatchTest : public ::testing::Test
{
  protected:
    // Undoes the clock moves of the previous test. Starting above zero also exposes an elapsed
    // time taken from the clock's absolute value instead of from the start.
    void SetUp() override { gNow = 1000; }

    // The mode is what process() runs with; measure() gets its own as an argument. The master is
    // passed as a plain pointer, so the tests create it first and it is destroyed last.
    std::unique_ptr<HB_StopWatch> makeWatch(int32_t mode = HB_StopWatch::kStart,
                                            HB_StopWatch* master = nullptr, const char* name = "watch: watch")
    {
        return std::make_unique<HB_StopWatch>(nullptr, name, mode, master, &fakeClock);
    }

    // One measured interval of the given length in nanoseconds.
    static void interval(HB_StopWatch& watch, uint64_t ticks, int32_t samples, double rate = 48000.0)
    {
        watch.measure(HB_StopWatch::kStart, samples, rate);
        gNow += ticks;
        watch.measure(HB_StopWatch::kStop, samples, rate);
    }
};

// 480 samples at 48000 per second last 10 ms, of which 1 ms is 10 percent.
TEST_F(StopWatchTest, OneMillisecondOver480SamplesAt48kIsTenPercent)
{
    auto watch = makeWatch();
    EXPECT_FALSE(watch->isRunning());
    interval(*watch, 1000000, 480);
    EXPECT_DOUBLE_EQ(watch->getCpu(), 10.0);
    EXPECT_DOUBLE_EQ(watch->getMaxCpu(), 10.0);
    EXPECT_EQ(watch->getElapsed(), 1000000u);
}

struct AdvanceCase
{
    int32_t samples;
    // The history index expected afterwards, not the number of entries used: 200 * 64 samples go
    // once round the ring and end at 0.
    int32_t entries;
};

class StopWatchHistory : public StopWatchTest, public ::testing::WithParamInterface<AdvanceCase>
{
};

// A partly filled block counts as a whole entry, so 65 samples advance by 2. With zero or negative
// samples the index stays and the sample sum gets nothing, yet the 500 ticks are still counted.
TEST_P(StopWatchHistory, AdvancesOneEntryPerStarted64Samples)
{
    auto watch = makeWatch();
    interval(*watch, 500, GetParam().samples);
    EXPECT_EQ(watch->getHistoryIndex(), GetParam().entries);
    EXPECT_EQ(watch->getTickSum(), 500u);
    EXPECT_EQ(watch->getSampleSum(), static_cast<uint64_t>(std::max(GetParam().samples, 0)));
}

// The largest int stands for 33554432 blocks, which would land on index 32 if simply wrapped at
// 200. The expected 0 holds the advance to one full round, and rounding up to blocks must not
// overflow.
INSTANTIATE_TEST_SUITE_P(Blocks, StopWatchHistory,
                         ::testing::Values(AdvanceCase{256, 4}, AdvanceCase{64, 1}, AdvanceCase{65, 2},
                                           AdvanceCase{1, 1}, AdvanceCase{0, 0}, AdvanceCase{-64, 0},
                                           AdvanceCase{199 * 64, 199}, AdvanceCase{200 * 64, 0},
                                           AdvanceCase{std::numeric_limits<int32_t>::max(), 0}), ReadableParamName());

// The first interval fills entries 0 to 7. The next 199 blocks take 8 to 199 and then 0 to 6, so
// entry 7 still carries part of it until one more block reuses that entry.
TEST_F(StopWatchTest, OldIntervalsLeaveTheHistoryAndTheSumsFollow)
{
    auto watch = makeWatch();
    interval(*watch, 1000000, 480); // 10 percent, 8 entries
    for (int block = 0; block < 199; ++block)
        interval(*watch, 0, 64);
    EXPECT_GT(watch->getCpu(), 0.0); // the first interval is still inside the window
    interval(*watch, 0, 64);         // its last entry is reused now
    EXPECT_DOUBLE_EQ(watch->getCpu(), 0.0);
    EXPECT_EQ(watch->getTickSum(), 0u);
    EXPECT_EQ(watch->getSampleSum(), 200u * 64u);
    // The maximum is not taken from the window, so it survives the interval that set it.
    EXPECT_DOUBLE_EQ(watch->getMaxCpu(), 10.0);
}

// Without samples the index stays at 1, but the time still counts: 1000 + 3000 = 4000 ticks. If
// the joined ticks were not kept in an entry too, the sum could not return to 0 after a full
// round.
TEST_F(StopWatchTest, StopOfNoSamplesJoinsTheCurrentEntry)
{
    auto watch = makeWatch();
    interval(*watch, 1000, 64);
    interval(*watch, 3000, 0);
    EXPECT_EQ(watch->getHistoryIndex(), 1);
    EXPECT_EQ(watch->getTickSum(), 4000u);
    EXPECT_EQ(watch->getSampleSum(), 64u);
    // after a whole round of the history nothing of either remains
    for (int block = 0; block < 200; ++block)
        interval(*watch, 0, 64);
    EXPECT_EQ(watch->getTickSum(), 0u);
}

TEST_F(StopWatchTest, UnbalancedCallsAreReportedAndChangeNothing)
{
    LogCapture log;
    auto watch = makeWatch();
    interval(*watch, 1000000, 480);
    gNow += 5000;
    // The 5000 ns since the last stop belong to no interval and must not reach any figure.
    watch->measure(HB_StopWatch::kStop, 480, 48000.0);
    EXPECT_TRUE(log.contains("StopWatch watch: watch stopped while idle"));
    EXPECT_DOUBLE_EQ(watch->getCpu(), 10.0);
    EXPECT_EQ(watch->getElapsed(), 1000000u);

    watch->measure(HB_StopWatch::kStart, 64, 48000.0);
    const uint64_t started = gNow;
    gNow += 700;
    watch->measure(HB_StopWatch::kStart, 64, 48000.0);
    EXPECT_TRUE(log.contains("StopWatch watch: watch started while running"));
    gNow += 300;
    // 700 + 300 = 1000 ns; a second start that restarted the watch would give 300.
    EXPECT_EQ(watch->getElapsed(), gNow - started); // the first start still counts
    EXPECT_TRUE(watch->isRunning());
}

// Reading the elapsed time neither stops nor restarts the watch: both reads count from the same
// start.
TEST_F(StopWatchTest, ElapsedRunsWhileRunningAndHoldsAfterStop)
{
    auto watch = makeWatch();
    watch->measure(HB_StopWatch::kStart, 64, 48000.0);
    gNow += 250;
    EXPECT_EQ(watch->getElapsed(), 250u);
    gNow += 250;
    EXPECT_EQ(watch->getElapsed(), 500u);
    watch->measure(HB_StopWatch::kStop, 64, 48000.0);
    gNow += 10000;
    EXPECT_EQ(watch->getElapsed(), 500u);
}

TEST_F(StopWatchTest, ChainsActOnTheOutermostWatch)
{
    auto outer = makeWatch(HB_StopWatch::kStart, nullptr, "outer: Outer");
    auto middle = makeWatch(HB_StopWatch::kStart, outer.get(), "mid: Middle");
    // The inner watch's own kStop mode plays no part below, since measure() is told what to do.
    auto inner = makeWatch(HB_StopWatch::kStop, middle.get(), "in: Inner");
    inner->measure(HB_StopWatch::kStart, 64, 48000.0);
    EXPECT_TRUE(outer->isRunning());
    EXPECT_FALSE(middle->isRunning());
    EXPECT_FALSE(inner->isRunning());
    gNow += 800;
    EXPECT_EQ(inner->getElapsed(), 800u);
    // A stop through the middle watch ends what the inner one started, because both lead to the
    // outer watch. Only that one advances its history.
    middle->measure(HB_StopWatch::kStop, 64, 48000.0);
    EXPECT_FALSE(outer->isRunning());
    EXPECT_EQ(outer->getHistoryIndex(), 1);
    EXPECT_EQ(inner->getHistoryIndex(), 0);
}

// The start and stop come from the modes of two different watches, which share one master and so
// form a single interval on it.
TEST_F(StopWatchTest, ProcessMeasuresItsModeOnItsMaster)
{
    auto master = makeWatch();
    auto starter = makeWatch(HB_StopWatch::kStart, master.get(), "wStart: Start");
    auto stopper = makeWatch(HB_StopWatch::kStop, master.get(), "wStop: Stop");
    globalData g;
    g.sampleRateD = 48000.0;
    int32_t start = 0;
    int32_t count = 4; // ticks of 16 samples
    starter->process(&start, &count, nullptr, &g);
    EXPECT_TRUE(master->isRunning());
    gNow += 1000000;
    stopper->process(&start, &count, nullptr, &g);
    EXPECT_FALSE(master->isRunning());
    EXPECT_EQ(master->getSampleSum(), 64u);
    // 1000000 ns are 1000 microseconds; at 48000 samples per second, one microsecond per sample is
    // 4.8 percent. That gives 1000 / 64 * 4.8 = 75 percent.
    EXPECT_DOUBLE_EQ(master->getCpu(), 1000000 * 0.001 / 64 * 4.8);
}

// This constructor starts the watch at once, so the clock must be set before it: 6500 - 5000 =
// 1500.
TEST_F(StopWatchTest, ViewManagerWatchRunsFromConstruction)
{
    gNow = 5000;
    HB_StopWatch watch(&fakeClock);
    EXPECT_STREQ(watch.getName(), "StopWatch");
    EXPECT_TRUE(watch.isRunning());
    gNow = 6500;
    EXPECT_EQ(watch.getElapsed(), 1500u);
    EXPECT_EQ(watch.getNumParameters(), 0);
    EXPECT_EQ(watch.getDataSize(), 0);
    EXPECT_EQ(watch.getVoiceDataSize(), 0);
}

TEST_F(StopWatchTest, DestructorReportsTheHighestFigure)
{
    LogCapture log;
    {
        // The inner scope makes the watch die while the log is still being captured. Its second
        // interval adds samples but no time, which halves the current figure to 5 percent, so the
        // reported 10 must be the maximum.
        auto watch = makeWatch();
        interval(*watch, 1000000, 480);
        interval(*watch, 0, 480);
    }
    EXPECT_TRUE(log.contains("max CPU @ watch: watch: 10"));
}

TEST_F(StopWatchTest, BadArgumentsNeverSpoilTheFigures)
{
    auto watch = makeWatch();
    interval(*watch, 1000000, 480);
    watch->measure(7, 64, 48000.0);
    watch->measure(-1, 64, 48000.0);
    EXPECT_FALSE(watch->isRunning());
    // A rate of NaN or 0 allows no percentage, so the last good figure has to stay.
    interval(*watch, 1000, 64, std::numeric_limits<double>::quiet_NaN());
    interval(*watch, 1000, 64, 0.0);
    EXPECT_DOUBLE_EQ(watch->getCpu(), 10.0);
    // a clock that goes back counts as no time
    watch->measure(HB_StopWatch::kStart, 64, 48000.0);
    // The clock is unsigned, so a plain subtraction would wrap to a huge time instead of giving 0.
    gNow -= 500;
    EXPECT_EQ(watch->getElapsed(), 0u);
    watch->measure(HB_StopWatch::kStop, 64, 48000.0);
    EXPECT_EQ(watch->getElapsed(), 0u);
}

// Two reads of a real clock may return the same value, so the comparisons allow equality. Only
// after the stop is an exact match required.
TEST(StopWatchRealClock, ElapsedGrowsWhileRunningAndFreezesAtStop)
{
    HB_StopWatch watch(nullptr, "watch: watch", HB_StopWatch::kStart, nullptr);
    watch.measure(HB_StopWatch::kStart, 64, 48000.0);
    const uint64_t first = watch.getElapsed();
    const uint64_t second = watch.getElapsed();
    EXPECT_LE(first, second);
    watch.measure(HB_StopWatch::kStop, 64, 48000.0);
    const uint64_t stopped = watch.getElapsed();
    EXPECT_GE(stopped, second);
    EXPECT_EQ(watch.getElapsed(), stopped);
    EXPECT_GE(watch.getCpu(), 0.0);
}

} // namespace

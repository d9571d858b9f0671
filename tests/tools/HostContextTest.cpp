// The host side of an instance: the main loop drives the plug-in's timers and main-thread
// callbacks, log lines from the audio thread reach the main thread, the thread-check tells the
// threads apart, and the thread pool runs every task once on its lanes.
#include "ToolTestSupport.h"

#include "q3host/Play/AudioThread.h"
#include "q3host/Clap/ClapLibrary.h"
#include "q3host/Clap/HostContext.h"
#include "q3host/Play/LanePool.h"
#include "q3host/Clap/PluginInstance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{

using namespace q3host;

bool hostLogged(const HostContext& host, const std::string& line)
{
    return std::find(host.logLines().begin(), host.logLines().end(), line) != host.logLines().end();
}

TEST(HostContext, MainLoopDrivesTimersAndCallbacks)
{
    ClapLibrary library;
    ASSERT_TRUE(library.open(tooltest::sinePlugin())) << library.error();
    AudioThread audio;
    PluginInstance plugin(library, audio);
    ASSERT_TRUE(plugin.create());
    EXPECT_EQ(plugin.host().timerCount(), 1);
    EXPECT_EQ(plugin.host().callbacksServed(), 1); // init asked for one
    EXPECT_TRUE(hostLogged(plugin.host(), "info: main-thread callback"));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (plugin.host().timerFirings() == 0 && std::chrono::steady_clock::now() < until)
    {
        plugin.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(plugin.host().timerFirings(), 0);
    EXPECT_TRUE(hostLogged(plugin.host(), "info: timer fired"));
    EXPECT_TRUE(plugin.host().threadViolations().empty());
}

TEST(HostContext, AudioThreadLogLinesArriveOnTheMainThread)
{
    HostContext host;
    const auto* log =
        static_cast<const clap_host_log*>(host.host()->get_extension(host.host(), CLAP_EXT_LOG));
    AudioThread audio;
    audio.run([&] { log->log(host.host(), CLAP_LOG_WARNING, "from the audio thread"); });
    EXPECT_TRUE(host.logLines().empty()); // queued, not printed there
    host.pumpMainThread();
    EXPECT_TRUE(hostLogged(host, "warning: from the audio thread"));
    log->log(host.host(), CLAP_LOG_ERROR, "from the main thread");
    EXPECT_TRUE(hostLogged(host, "error: from the main thread"));
}

TEST(HostContext, MainThreadFunctionsCalledElsewhereAreRecorded)
{
    HostContext host;
    const auto* params =
        static_cast<const clap_host_params*>(host.host()->get_extension(host.host(), CLAP_EXT_PARAMS));
    params->rescan(host.host(), CLAP_PARAM_RESCAN_VALUES);
    EXPECT_TRUE(host.threadViolations().empty());
    AudioThread audio;
    audio.run([&] { params->rescan(host.host(), CLAP_PARAM_RESCAN_VALUES); });
    ASSERT_EQ(host.threadViolations().size(), 1u);
    EXPECT_EQ(host.threadViolations()[0], "params.rescan called off the main thread");
}

TEST(HostContext, ThreadPoolIsOfferedOnlyWithLanes)
{
    HostContext host;
    EXPECT_EQ(host.host()->get_extension(host.host(), CLAP_EXT_THREAD_POOL), nullptr);
    host.offerLanes(4);
    EXPECT_NE(host.host()->get_extension(host.host(), CLAP_EXT_THREAD_POOL), nullptr);
    EXPECT_EQ(host.host()->get_extension(host.host(), "clap.no-such-extension"), nullptr);
    // one lane is still a pool: a plug-in offered none would start threads of its own
    host.offerLanes(1);
    EXPECT_NE(host.host()->get_extension(host.host(), CLAP_EXT_THREAD_POOL), nullptr);
    host.offerLanes(0);
    EXPECT_EQ(host.host()->get_extension(host.host(), CLAP_EXT_THREAD_POOL), nullptr);
}

// A plug-in record whose thread-pool task counts its runs per index.
struct CountingTasks
{
    static constexpr int kTasks = 64;
    std::atomic<int> runs[kTasks]{};
    std::atomic<int> onWorkers{0};
};

// The pool's task: counts a run, then works for kMicros.
template <CountingTasks& counts, int kMicros>
void countAndWork(const clap_plugin*, uint32_t task)
{
    counts.runs[task].fetch_add(1);
    if (HostContext::isAudioThread()) counts.onWorkers.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::microseconds(kMicros));
}

TEST(LanePool, RunsEveryTaskOnceOnItsLanes)
{
    static CountingTasks counts;
    clap_plugin plugin{};
    clap_plugin_thread_pool pool{&countAndWork<counts, 50>};
    LanePool lanes(4);
    EXPECT_EQ(lanes.lanes(), 4);
    for (int round = 0; round < 50; ++round)
        lanes.run(&plugin, &pool, CountingTasks::kTasks);
    for (int i = 0; i < CountingTasks::kTasks; ++i)
        EXPECT_EQ(counts.runs[i].load(), 50) << "task " << i;
    EXPECT_GT(counts.onWorkers.load(), 0); // the workers took part
}

// The profile adds up what the lanes did: every task once, the time inside the tasks, and the
// busiest lane's share, which can be no more than the request's span nor less than the mean lane.
TEST(LanePool, TheProfileCountsEveryTaskAndItsTime)
{
    static CountingTasks counts;
    clap_plugin plugin{};
    clap_plugin_thread_pool pool{&countAndWork<counts, 200>};
    for (const int lanes : {1, 4})
    {
        LanePool lanePool(lanes);
        lanePool.run(&plugin, &pool, 8); // before the reset: not counted
        lanePool.resetProfile();
        constexpr int kRounds = 10;
        for (int round = 0; round < kRounds; ++round)
            lanePool.run(&plugin, &pool, 8);
        const LaneProfile& p = lanePool.profile();
        EXPECT_EQ(p.requests, static_cast<uint64_t>(kRounds)) << lanes;
        EXPECT_EQ(p.tasks, static_cast<uint64_t>(8 * kRounds)) << lanes;
        EXPECT_GE(p.busySeconds, 8 * kRounds * 200e-6) << lanes;
        EXPECT_LE(p.longestLaneSeconds, p.spanSeconds) << lanes;
        EXPECT_GE(p.longestLaneSeconds * lanes, p.busySeconds * 0.999) << lanes;
        EXPECT_LE(p.idleLanes, static_cast<uint64_t>((lanes - 1) * kRounds)) << lanes;
        // the lanes' own figures add up to the whole, and every request has one lane that ended it
        double laneBusy = 0.0;
        uint64_t last = 0;
        for (int lane = 0; lane < LaneProfile::kShownLanes; ++lane)
        {
            laneBusy += p.laneBusySeconds[lane];
            last += p.lastToFinish[lane];
            if (lane >= lanes)
            {
                EXPECT_EQ(p.laneBusySeconds[lane], 0.0) << lanes;
            }
        }
        EXPECT_NEAR(laneBusy, p.busySeconds, 1e-9) << lanes;
        EXPECT_EQ(last, p.requests) << lanes;
        EXPECT_GT(p.laneBusySeconds[0], 0.0) << "the audio thread is a lane";
        if (lanes == 1)
        {
            EXPECT_EQ(p.unevenFinishSeconds, 0.0);
            EXPECT_EQ(p.startLagSeconds, 0.0);
        }
    }
}

TEST(LanePool, OneLaneRunsEveryTaskOnTheCallingThread)
{
    static CountingTasks counts;
    clap_plugin plugin{};
    clap_plugin_thread_pool pool{&countAndWork<counts, 0>};
    LanePool lane(1);
    EXPECT_EQ(lane.lanes(), 1);
    lane.run(&plugin, &pool, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(counts.runs[i].load(), 1) << "task " << i;
    EXPECT_EQ(counts.onWorkers.load(), 0);
}

TEST(LanePool, RequestsAfterAPauseWakeTheSleepingWorkers)
{
    static CountingTasks counts;
    clap_plugin plugin{};
    clap_plugin_thread_pool pool{&countAndWork<counts, 1000>};
    LanePool lanes(4);
    constexpr int kRounds = 10;
    for (int round = 0; round < kRounds; ++round)
    {
        std::this_thread::sleep_for(10 * LanePool::kSpin); // every worker has gone to sleep
        lanes.run(&plugin, &pool, 8);
    }
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(counts.runs[i].load(), kRounds) << "task " << i;
    EXPECT_GT(counts.onWorkers.load(), 0); // a lost wake-up leaves every task to the caller
}

} // namespace

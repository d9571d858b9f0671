// The instance's life as strict hosts drive it: thread and state checks, the host timer that
// drives the idle, hosts without extensions, wrapper hosts, the request rings and latency
// restarts, and a render that allocates nothing and takes no lock.

#include "ClapTestHost.h"
#include "Core/Objects/HB_BoundedRing.h"
#include "HB_CLAP_Entry.h"
#include "RealTimeGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{

struct LifecycleTest : ::testing::Test
{
    void SetUp() override { ASSERT_TRUE(clap_entry.init("Quenta3.clap")); }
    void TearDown() override { clap_entry.deinit(); }
};

} // namespace

TEST_F(LifecycleTest, ManyInstancesAtSeveralRatesAndBlockSizes)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        claptest::PluginRig rig(clap_entry);
        ASSERT_TRUE(rig.create());
        ASSERT_TRUE(rig.activate(rate, 4096));
        for (uint32_t frames : {1u, 7u, 64u, 333u, 4096u})
        {
            claptest::InputEvents in;
            in.noteOn(0, 60);
            ASSERT_EQ(rig.process(frames, in), CLAP_PROCESS_CONTINUE);
        }
        rig.audio.run([&] { rig.plugin->stop_processing(rig.plugin); });
        rig.processing = false;
        rig.plugin->deactivate(rig.plugin);
        ASSERT_TRUE(rig.activate(rate, 512)); // again, as hosts do after a restart
    }
    EXPECT_EQ(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID) != nullptr, true);
}

// From activation to deactivation the host may start a process call at any time: what the editor
// reads of the render's state (the modulation graph) is then built by the audio thread.
TEST_F(LifecycleTest, TheEngineKnowsWhileTheHostMayProcess)
{
    claptest::PluginRig rig(clap_entry);
    ASSERT_TRUE(rig.create());
    EXPECT_FALSE(rig.engine()->hostMayProcess()) << "initialised";
    ASSERT_TRUE(rig.activate(48000.0, 512));
    EXPECT_TRUE(rig.engine()->hostMayProcess()) << "active";
    ASSERT_EQ(rig.process(64), CLAP_PROCESS_CONTINUE);
    rig.audio.run([&] { rig.plugin->stop_processing(rig.plugin); });
    rig.processing = false;
    EXPECT_TRUE(rig.engine()->hostMayProcess()) << "still active: processing may start again";
    rig.plugin->deactivate(rig.plugin);
    EXPECT_FALSE(rig.engine()->hostMayProcess()) << "deactivated";
}

TEST_F(LifecycleTest, MisplacedCallsAreReportedAsHostMisbehaviour)
{
    claptest::PluginRig rig(clap_entry);
    ASSERT_TRUE(rig.create());
    EXPECT_FALSE(rig.plugin->init(rig.plugin)); // twice
    EXPECT_TRUE(rig.host.logged("5 clap_plugin.init called twice"));
    EXPECT_EQ(rig.process(64), CLAP_PROCESS_ERROR); // not processing
    EXPECT_FALSE(rig.plugin->activate(rig.plugin, -1.0, 1, 64));
    ASSERT_TRUE(rig.activate());
    // state saved from the audio thread: reported, still answered
    rig.audio.run([&] { rig.save(); });
    EXPECT_TRUE(rig.host.logged("clap_plugin_state.save must be called on the main thread"));
}

TEST_F(LifecycleTest, TheHostTimerIsRegisteredAtInitAndDrivesTheIdle)
{
    claptest::PluginRig rig(clap_entry);
    ASSERT_TRUE(rig.create());
    EXPECT_EQ(rig.host.timersRegistered, 1);
    EXPECT_EQ(rig.host.timerPeriod, 33u);
    EXPECT_TRUE(rig.object()->isTimerRegistered());
    rig.destroy();
    EXPECT_EQ(rig.host.timersRegistered, 0);
}

TEST_F(LifecycleTest, WithoutTimerSupportTheAudioThreadAsksForACallback)
{
    claptest::PluginRig rig(clap_entry);
    rig.host.offerTimer = false;
    ASSERT_TRUE(rig.create());
    ASSERT_TRUE(rig.activate());
    rig.play(48000 / 10, 256);
    EXPECT_EQ(rig.host.callbacks, 1); // one outstanding request at a time
    rig.plugin->on_main_thread(rig.plugin);
    rig.play(48000 / 10, 256);
    EXPECT_EQ(rig.host.callbacks, 2);
}

TEST_F(LifecycleTest, AHostWithoutExtensionsStillGetsAWorkingInstance)
{
    claptest::PluginRig rig(clap_entry);
    rig.host.offerThreadCheck = rig.host.offerLog = rig.host.offerTimer = rig.host.offerParams =
        rig.host.offerState = rig.host.offerLatency = false;
    LogCapture log;
    ASSERT_TRUE(rig.create());
    EXPECT_TRUE(log.contains("CLAP host supports thread pool: no"));
    ASSERT_TRUE(rig.activate());
    claptest::InputEvents in;
    in.noteOn(0, 60);
    EXPECT_EQ(rig.process(256, in), CLAP_PROCESS_CONTINUE);
    const std::vector<char> saved = rig.save();
    EXPECT_FALSE(saved.empty());
    EXPECT_TRUE(rig.load(saved));
}

TEST_F(LifecycleTest, OnlyTheExactWrapperHostNameChangesThePluginApi)
{
    {
        claptest::PluginRig rig(clap_entry, "Clap-As-VST3-Wrapper");
        ASSERT_TRUE(rig.create());
        EXPECT_STREQ(rig.engine()->getPluginAPI(), "VST3*");
    }
    claptest::PluginRig rig(clap_entry, "Clap-As-VST3-Wrapper 2");
    ASSERT_TRUE(rig.create());
    EXPECT_STREQ(rig.engine()->getPluginAPI(), "CLAP");
}

TEST_F(LifecycleTest, MainThreadRequestsFromTheAudioThreadWaitForTheTick)
{
    for (bool threadCheck : {true, false}) // without the host's check the plug-in's own decides
    {
        claptest::PluginRig rig(clap_entry);
        rig.host.offerThreadCheck = threadCheck;
        ASSERT_TRUE(rig.create());
        ASSERT_TRUE(rig.activate());
        // a latency change reported on the audio thread: no host call there
        rig.audio.run([&] { HB_CLAP_Plugin::audioManHostCallback(3, 0, rig.object()); });
        EXPECT_EQ(rig.host.restarts, 0);
        HB_CLAP_Plugin::mainThreadTick(rig.object());
        EXPECT_EQ(rig.host.restarts, 1);
        // a second change before the next activation only logs
        HB_CLAP_Plugin::audioManHostCallback(3, 0, rig.object());
        EXPECT_EQ(rig.host.restarts, 1);
        rig.audio.run([&] { rig.plugin->stop_processing(rig.plugin); });
        rig.processing = false;
        rig.plugin->deactivate(rig.plugin);
        rig.active = false;
        ASSERT_TRUE(rig.activate());
        EXPECT_EQ(rig.host.latencyChanges, 1);
        // all values changed, from a voice worker: the host hears of it on the main thread
        std::thread([&] { HB_CLAP_Plugin::audioManHostCallback(2, 0, rig.object()); }).join();
        EXPECT_TRUE(rig.host.rescans.empty());
        HB_CLAP_Plugin::mainThreadTick(rig.object());
        EXPECT_EQ(rig.host.rescans, (std::vector<uint32_t>{CLAP_PARAM_RESCAN_VALUES}));
        EXPECT_EQ(rig.host.dirty, 1);
    }
}

TEST_F(LifecycleTest, AHostThreadPoolRunsTheEngineTasks)
{
    claptest::PluginRig rig(clap_entry);
    rig.host.offerThreadPool = true;
    LogCapture log;
    ASSERT_TRUE(rig.create());
    rig.host.poolPlugin = rig.plugin;
    EXPECT_TRUE(log.contains("CLAP host supports thread pool: yes"));
    ASSERT_TRUE(rig.activate());
    HB_AudioMan* engine = rig.engine();
    ASSERT_TRUE(engine->threadPoolRequest);
    std::vector<uint32_t> ran;
    const auto previous = engine->threadPoolTask;
    engine->threadPoolTask = [&](uint32_t task) { ran.push_back(task); };
    bool answered = false;
    rig.audio.run([&] { answered = engine->threadPoolRequest(3); });
    EXPECT_TRUE(answered);
    EXPECT_EQ(ran, (std::vector<uint32_t>{0, 1, 2}));
    engine->threadPoolTask = previous;
    claptest::InputEvents chord;
    for (int16_t key : {48, 55, 60, 64, 67})
        chord.noteOn(0, key);
    const std::vector<float> out = rig.play(256 * 20, 256, chord);
    for (float s : out)
        ASSERT_TRUE(std::isfinite(s));
}

TEST(ClapRequestRing, HoldsAtMost4095AndTakesSeveralWriters)
{
    auto ring = std::make_unique<HB_BoundedRing<uint32_t>>(4095); // as the plug-in's request rings
    for (uint32_t i = 0; i < 4095; ++i)
        ASSERT_TRUE(ring->tryPush(i));
    EXPECT_FALSE(ring->tryPush(9999));
    uint32_t v = 0;
    ASSERT_TRUE(ring->tryPop(v));
    EXPECT_EQ(v, 0u);
    EXPECT_TRUE(ring->tryPush(4095));
    while (ring->tryPop(v))
    {
    }
    EXPECT_EQ(v, 4095u);

    // four writers, one reader: every record arrives once
    std::atomic<bool> go{false};
    std::vector<std::thread> writers;
    for (uint32_t w = 0; w < 4; ++w)
        writers.emplace_back(
            [&, w]
            {
                while (!go)
                {
                }
                for (uint32_t i = 0; i < 20000; ++i)
                    while (!ring->tryPush(w << 24 | i))
                    {
                    }
            });
    go = true;
    std::vector<uint32_t> next(4, 0);
    uint32_t received = 0;
    while (received < 80000)
        if (ring->tryPop(v))
        {
            ASSERT_EQ(v & 0xFFFFFF, next[v >> 24]++); // each writer's records in its order
            ++received;
        }
    for (auto& t : writers)
        t.join();
}

TEST_F(LifecycleTest, ProcessAllocatesNothingAndTakesNoLock)
{
    claptest::PluginRig rig(clap_entry);
    ASSERT_TRUE(rig.create());
    ASSERT_TRUE(rig.activate(48000.0, 512));
    rig.readyToPlay();
    claptest::InputEvents chord;
    for (int16_t key : {48, 52, 55, 60, 64})
        chord.noteOn(0, key);
    rig.play(256 * 8, 256, chord); // voices take what they keep on their first use
    claptest::InputEvents more;
    more.noteOn(3, 67);
    more.noteOff(9, 48);
    clap_event_transport t{};
    t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_IS_PLAYING | CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
    t.tempo = 128.0;
    t.tsig_num = 4;
    t.tsig_denom = 4;
    RealTimeGuard::arm();
    rig.process(256, more, &t);
    for (int b = 0; b < 20; ++b)
        rig.process(256, claptest::InputEvents(), &t);
    const RealTimeGuard::Report report = RealTimeGuard::disarm();
    EXPECT_EQ(report.audio.allocations, 0);
    EXPECT_EQ(report.audio.locks, 0);
    EXPECT_EQ(report.workers.allocations, 0);
    EXPECT_EQ(report.workers.locks, 0);
}

TEST_F(LifecycleTest, AnInstanceDestroyedWithoutInitOrActiveLeavesCleanly)
{
    claptest::PluginRig rig(clap_entry);
    rig.plugin = rig.factory->create_plugin(rig.factory, &rig.host.host, "com.ostrel.Quenta3");
    ASSERT_NE(rig.plugin, nullptr);
    rig.plugin->destroy(rig.plugin); // never initialised
    rig.plugin = nullptr;
    ASSERT_TRUE(rig.create());
    ASSERT_TRUE(rig.activate());
    rig.plugin->destroy(rig.plugin); // still active and processing: reported, then torn down
    EXPECT_TRUE(rig.host.logged("clap_plugin.destroy called while"));
    rig.plugin = nullptr;
    rig.active = rig.processing = false;
}

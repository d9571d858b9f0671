/*
 * Follows a parameter value set on another thread through the port exec ring to the tasks run by
 * the window's own thread. RingRig connects a control whose port task counts its runs, so the
 * count tells how many publications arrived. A value set on the owner's thread is queued directly,
 * while one from a host or audio thread waits in the ring until a tick or runDeferredTasks takes
 * it. The last test drives the ring alone, with four producers against one consumer.
 */
#include "ViewMan/Tick/HB_PortExecRing.h"

#include "Core/System/HB_RealTimeThread.h"
#include "RealTimeGuard.h"
#include "Support/PixelTestRig.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_DirtyRegions.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using viewcoretest::floatParameter;
using viewcoretest::TableBridge;
using viewcoretest::TestControl;

namespace
{

// A window with one control whose value port runs a counting task whenever it is set.
struct RingRig
{
    RingRig()
    {
        cutoff = bridge.add(floatParameter("Cut", 0.f, 10.f), 1, 0.f);
        viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        control = newCountingControl();
    }
    TestControl* newCountingControl()
    {
        auto* made = new TestControl(viewMan.get());
        viewMan->addTopControl(made, false);
        made->connectParameterPort(TestControl::kValue, bridge.getParamInfo(cutoff, false));
        // Mode Always makes every publication count; a mode that keeps only the latest would merge
        // them and hide losses. All controls made here share the one counter.
        HB_ViewControl::addPortExec(*made->getPort(TestControl::kValue),
                                    {[this](HB_ViewMan*)
                                     {
                                         ++runs;
                                         return HB_Exec::Repeat::Done;
                                     },
                                     0, HB_Exec::Mode::Always});
        return made;
    }
    // Joins the thread before returning, so all publications are complete when the caller looks at
    // the ring or runs the tasks.
    void setFromHostThread(HB_ViewControl* target, int times)
    {
        std::thread host(
            [&]
            {
                for (int i = 0; i < times; ++i)
                {
                    // Cycles through 0 to 9, inside the parameter's range of 0 to 10.
                    const float v = static_cast<float>(i % 10);
                    target->setParameterValue(TestControl::kValue, &v);
                }
            });
        host.join();
    }

    // Declared before the view manager, which holds a pointer to it and so must be destroyed
    // first.
    TableBridge bridge;
    int32_t cutoff;
    std::unique_ptr<HB_ViewMan> viewMan;
    TestControl* control;
    int runs = 0;
};

TEST(HB_PortExecRing, TheOwnerThreadNeverTouchesTheRing)
{
    RingRig rig;
    const float v = 1.f;
    rig.control->setParameterValue(TestControl::kValue, &v);
    EXPECT_EQ(rig.viewMan->getTaskQueue().size(), 1u); // queued at once
    rig.viewMan->runDeferredTasks();
    EXPECT_EQ(rig.runs, 1);
}

class RingFlushCounter : public PixelTestContext
{
  public:
    using PixelTestContext::PixelTestContext;
    // Counts only and does not call the base, so nothing is copied to a window.
    void flushRect(const HB_Rect&, int) override { ++flushes; }
    int flushes = 0;
};

TEST(HB_PortExecRing, AValueFromAHostThreadRedrawsOnTheNextTick)
{
    RingRig rig;
    RingFlushCounter context(20, 20);
    rig.viewMan->setContext(&context);
    // Uses up the areas marked while connecting, so the one flush counted later can come only from
    // the host's values.
    rig.viewMan->drawDirtyRegions(nullptr); // what connecting invalidated
    context.flushes = 0;
    rig.setFromHostThread(rig.control, 3);
    for (int k = 0; k < HB_DirtyRegions::kNumSlots; ++k)
        EXPECT_EQ(rig.viewMan->getDirtyRegions().getSlot(k).w, 0.f); // the owner's slots are left alone
    rig.viewMan->timerTick();
    // Three values lead to one repaint, yet the task runs three times.
    EXPECT_EQ(context.flushes, 1);
    EXPECT_EQ(rig.runs, 3);
}

TEST(HB_PortExecRing, AFullRingDropsAndLogsUntilTheNextTick)
{
    RingRig rig;
    LogCapture log;
    // Fills the ring to its last entry, which must still pass without a message.
    rig.setFromHostThread(rig.control, static_cast<int>(HB_PortExecRing::kCapacity));
    EXPECT_FALSE(log.contains("queue is too small"));
    // One entry too many is refused and logged. It is lost for good: the run count below stays at
    // kCapacity.
    rig.setFromHostThread(rig.control, 1);
    EXPECT_TRUE(log.contains("ERROR[HB_ViewMan::addParameterPortExec]: Parameter Port Exec queue is too small."));
    rig.viewMan->runDeferredTasks();
    EXPECT_EQ(rig.runs, static_cast<int>(HB_PortExecRing::kCapacity));
    log.clear();
    // Running the tasks has emptied the ring, so there is room again.
    rig.setFromHostThread(rig.control, 5);
    EXPECT_FALSE(log.contains("too small"));
    rig.viewMan->runDeferredTasks();
    EXPECT_EQ(rig.runs, static_cast<int>(HB_PortExecRing::kCapacity) + 5);
}

TEST(HB_PortExecRing, AControlClosedWhileItsPortWaitsIsNeverReached)
{
    RingRig rig;
    TestControl* doomed = rig.newCountingControl();
    rig.setFromHostThread(doomed, 3);
    rig.setFromHostThread(rig.control, 2);
    // Detached from its parent before it is deleted. Of the five waiting entries, only the two of
    // the other control may still run.
    doomed->unlink();
    delete doomed; // its three entries leave the ring with it
    rig.viewMan->runDeferredTasks();
    EXPECT_EQ(rig.runs, 2);
}

TEST(HB_PortExecRing, PublishingFromTheAudioThreadNeitherAllocatesNorLocks)
{
    RingRig rig;
    RealTimeGuard::Report report;
    std::thread audio(
        [&]
        {
            // Gives the thread the audio role, under which the report counts its allocations and
            // locks.
            HB_RealTime::Scope realTime(HB_RealTime::Role::kAudio);
            // Armed inside the thread and disarmed before it ends, so the cost of starting and
            // ending the thread is not measured.
            RealTimeGuard::arm();
            for (int i = 0; i < 1000; ++i)
            {
                const float v = static_cast<float>(i % 10);
                rig.control->setParameterValue(TestControl::kValue, &v);
            }
            report = RealTimeGuard::disarm();
        });
    audio.join();
    EXPECT_EQ(report.audio.allocations, 0);
    EXPECT_EQ(report.audio.locks, 0);
    rig.viewMan->runDeferredTasks();
    // All 1000 arrive without a drain in between, so the loop count must not exceed the ring's
    // capacity.
    EXPECT_EQ(rig.runs, 1000);
}

TEST(HB_PortExecRing, FourProducersAndTheOwnerAgreeOnEveryPublication)
{
    constexpr int kProducers = 4, kPerProducer = 20000;
    HB_PortExecRing ring;
    std::vector<HB_ControlPort> ports(kProducers);
    // Atomics cannot be copied or moved, so the vector gets its final size here.
    std::vector<std::atomic<int>> accepted(kProducers);
    // Plain integers suffice, as only this thread drains the ring.
    std::vector<int> taken(kProducers, 0);
    std::atomic<int> running{kProducers};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back(
            [&, p]
            {
                // a refused publication is tried again, so every producer ends with kPerProducer
                while (accepted[static_cast<size_t>(p)] < kPerProducer)
                    if (ring.tryPublish(&ports[static_cast<size_t>(p)]))
                        ++accepted[static_cast<size_t>(p)];
                    else
                        std::this_thread::yield();
                --running;
            });
    // Finds the producer by the port's position in the vector, which therefore must not be resized
    // during the test.
    const auto take = [&](HB_ControlPort* port) { ++taken[static_cast<size_t>(port - ports.data())]; };
    while (running.load() > 0) ring.drain(take);
    for (std::thread& producer : producers) producer.join();
    // A producer may publish its last entry after the final drain of the loop and before the count
    // reaches zero, so the rest is taken once all threads have ended.
    ring.drain(take);
    for (int p = 0; p < kProducers; ++p)
    {
        // Fewer would mean a lost publication, more a doubled one.
        EXPECT_EQ(taken[static_cast<size_t>(p)], kPerProducer) << p;
    }
}

} // namespace

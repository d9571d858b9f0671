/*
 * Exercises the updater's queue, its rendering step and the life of its thread. Two tests
 * construct it with true and take or count jobs by hand, so the queue holds just what they put
 * there; one uses the default constructor, where a request starts a real thread; runJob is also
 * called directly, without an updater. What the caller and the rendering share is the wire's
 * picture with its busy flag and lock: the test raises busy before handing over a job and expects
 * it lowered whether the job ran, failed or was dropped.
 */
#include "Controls/Racks/HB_WireCacheUpdater.h"

#include "TestSupport.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace
{

// The wire pointer is the key the queue tells jobs apart by. The tests pass the picture's own
// address for it, so one object stands for both the wire and its cache. The y value marks which of
// two jobs for the same wire is the newer.
PaintWireJob cacheJob(HB_ViewMan* viewMan, const void* wire, HB_WireImage* image, float y)
{
    PaintWireJob job;
    job.viewMan = viewMan;
    job.wire = wire;
    job.image = image;
    job.count = 2;
    job.points[0] = {4.f, y};
    job.points[1] = {60.f, y};
    job.bounds = {0.f, 0.f, 64.f, 32.f};
    job.colour = {0.8f, 0.2f, 0.2f, 1.f};
    return job;
}

bool waitUntil(const std::function<bool()>& done)
{
    // Polls for at most 400 sleeps of 5 ms, about two seconds. The condition is asked once more at
    // the end, so one that comes true during the last sleep still counts.
    for (int k = 0; k < 400 && !done(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

} // namespace

TEST(WireCacheUpdater, ANewerRequestReplacesTheWaitingJobOfItsWire)
{
    HB_WireCacheUpdater updater(true);
    HB_WireImage first, second;
    updater.request(cacheJob(nullptr, &first, &first, 10.f));
    updater.request(cacheJob(nullptr, &second, &second, 10.f));
    updater.request(cacheJob(nullptr, &first, &first, 20.f));
    EXPECT_EQ(updater.queuedJobs(), 2);
    EXPECT_EQ(updater.queuedJobsOf(&first), 1);
    PaintWireJob job;
    ASSERT_TRUE(updater.takeJob(job));
    EXPECT_EQ(job.wire, &second) << "the replaced job left its place";
    ASSERT_TRUE(updater.takeJob(job));
    EXPECT_EQ(job.points[0].y, 20.f) << "the newer job stays";
    EXPECT_FALSE(updater.takeJob(job));
}

TEST(WireCacheUpdater, AJobStoresTheWiresPictureAndClearsItsBusyFlag)
{
    HB_ViewMan viewMan(nullptr, 0, nullptr);
    HB_WireImage image;
    image.busy = true;
    HB_WireCacheUpdater::runJob(cacheJob(&viewMan, &image, &image, 16.f));
    EXPECT_FALSE(image.busy);
    std::lock_guard<std::mutex> guard(image.lock);
    EXPECT_TRUE(image.valid);
    EXPECT_FALSE(image.image.getRuns().empty());

    HB_WireImage lost;
    lost.busy = true;
    HB_WireCacheUpdater::runJob(cacheJob(nullptr, &lost, &lost, 16.f)); // no context to draw into
    EXPECT_FALSE(lost.busy);
    EXPECT_FALSE(lost.valid);
}

// A wire that goes stops the thread and takes its queued jobs with it: a later thread must never
// render into the freed picture.
TEST(WireCacheUpdater, AForgottenWireLeavesNoJobBehind)
{
    HB_ViewMan viewMan(nullptr, 0, nullptr);
    HB_WireCacheUpdater updater;
    auto going = std::make_unique<HB_WireImage>();
    HB_WireImage staying;
    for (int k = 0; k < 20; ++k)
    {
        // y runs from 8 to 27 here, which stays inside the job's 32 high bounds.
        updater.request(cacheJob(&viewMan, going.get(), going.get(), 8.f + static_cast<float>(k)));
        updater.request(cacheJob(&viewMan, &staying, &staying, 8.f));
    }
    EXPECT_TRUE(updater.isRunning());
    updater.forgetWire(going.get());
    EXPECT_FALSE(updater.isRunning());
    EXPECT_EQ(updater.queuedJobsOf(going.get()), 0);
    going.reset();

    staying.busy = true;
    updater.request(cacheJob(&viewMan, &staying, &staying, 12.f));
    EXPECT_TRUE(updater.isRunning()) << "the next request starts a new thread";
    // An empty queue alone would not do: a job that has been taken but is still being drawn is no
    // longer queued, so busy has to be down as well.
    EXPECT_TRUE(waitUntil([&] { return !staying.busy && updater.queuedJobs() == 0; }));
    // The picture is declared after the updater and is therefore destroyed first. Stopping here
    // ends the thread while the picture still exists.
    updater.stop();
    EXPECT_FALSE(updater.isRunning());
}

TEST(WireCacheUpdater, DroppedJobsLeaveTheirWiresFreeForANewRequest)
{
    HB_WireCacheUpdater updater(true);
    HB_WireImage image;
    image.busy = true;
    updater.request(cacheJob(nullptr, &image, &image, 10.f));
    updater.dropJobsOf(&image);
    EXPECT_EQ(updater.queuedJobs(), 0);
    EXPECT_FALSE(image.busy) << "a wire whose job was dropped asks again";
}

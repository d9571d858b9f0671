/*
 * Moves wire renders from the editor's thread to a worker through a queue that holds at most one
 * job per wire. request fills the queue and starts the worker when needed; run takes the jobs from
 * the front and hands them to runJob, which paints without holding the queue's mutex. An image's
 * busy flag has to fall on each way out of a job, failures included, or its wire would seem to
 * wait for a picture forever. Stopping leaves the queue as it is, so waiting jobs resume with the
 * next request.
 */
#include "Controls/Racks/HB_WireCacheUpdater.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Context.h"
#include "Files/HB_PathHelpers.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace
{

constexpr std::chrono::milliseconds kIdleSleep{100};

} // namespace

HB_WireCacheUpdater& HB_WireCacheUpdater::shared()
{
    // Built on first use; its destructor calls stop, so the worker is joined at program exit.
    static HB_WireCacheUpdater updater;
    return updater;
}

void HB_WireCacheUpdater::request(const PaintWireJob& job)
{
    std::lock_guard<std::mutex> guard(mMutex);
    if (!mManual && !mThread.joinable())
    {
        HB_STD::debugPrint("start new WireCacheUpdater thread");
        // stop leaves this flag set, and a new thread would return at once if it were not cleared.
        mStopping = false;
        mThread = std::thread([this] { run(); });
    }
    const auto same = std::find_if(mQueue.rbegin(), mQueue.rend(), [&job](const PaintWireJob& queued)
                                   { return queued.wire == job.wire; });
    // base() of a reverse iterator points one element further on, hence the std::next: in a queue
    // A, B, C with a match on B it yields B. The new job goes to the back, so a wire that keeps
    // asking loses its place.
    if (same != mQueue.rend()) mQueue.erase(std::next(same).base());
    mQueue.push_back(job);
    mWake.notify_one();
}

// Must not be called from the worker, which cannot join itself. Does nothing when no thread was
// started.
void HB_WireCacheUpdater::stop()
{
    {
        std::lock_guard<std::mutex> guard(mMutex);
        if (!mThread.joinable()) return;
        HB_STD::debugPrint("killing wirePaintWorker thread");
        mStopping = true;
    }
    // The mutex is released by now. The worker needs it to wake and see mStopping, so joining with
    // it held would deadlock.
    mWake.notify_all();
    mThread.join();
    mThread = std::thread();
    HB_STD::debugPrint("WirePaintWorker killed");
}

void HB_WireCacheUpdater::forgetWire(const void* wire)
{
    // Stopping comes first: a job that was already taken is no longer in the queue, and only the
    // join proves that it has finished with the wire's image. Jobs of other wires wait until the
    // next request.
    stop();
    dropJobsOf(wire);
}

void HB_WireCacheUpdater::dropJobsOf(const void* wire)
{
    std::lock_guard<std::mutex> guard(mMutex);
    const auto dropped = std::remove_if(mQueue.begin(), mQueue.end(), [wire](const PaintWireJob& job) { return job.wire == wire; });
    for (auto job = dropped; job != mQueue.end(); ++job)
        if (job->image) job->image->busy.store(false);
    mQueue.erase(dropped, mQueue.end());
}

bool HB_WireCacheUpdater::isRunning() const
{
    std::lock_guard<std::mutex> guard(mMutex);
    return mThread.joinable();
}

// A job being rendered has left the queue and is not counted.
int HB_WireCacheUpdater::queuedJobs() const
{
    std::lock_guard<std::mutex> guard(mMutex);
    return static_cast<int>(mQueue.size());
}

int HB_WireCacheUpdater::queuedJobsOf(const void* wire) const
{
    std::lock_guard<std::mutex> guard(mMutex);
    return static_cast<int>(std::count_if(mQueue.begin(), mQueue.end(), [wire](const PaintWireJob& job) { return job.wire == wire; }));
}

// Lets the owner of a manual updater do the worker's part by passing the job to runJob. The job is
// left untouched when the queue is empty.
bool HB_WireCacheUpdater::takeJob(PaintWireJob& job)
{
    std::lock_guard<std::mutex> guard(mMutex);
    if (mQueue.empty()) return false;
    job = mQueue.front();
    mQueue.pop_front();
    return true;
}

void HB_WireCacheUpdater::run()
{
    HB_STD::setThreadName(kThreadName);
    for (;;)
    {
        PaintWireJob job;
        {
            std::unique_lock<std::mutex> guard(mMutex);
            mWake.wait_for(guard, kIdleSleep, [this] { return mStopping || !mQueue.empty(); });
            // Checked before the queue, so a stop takes effect even while jobs are waiting.
            if (mStopping)
            {
                HB_STD::debugPrint("WireCacheUpdater interrupted");
                return;
            }
            if (mQueue.empty()) continue;
            // The job is copied out so that the lock can go before the slow render, and request
            // does not have to wait for it.
            job = mQueue.front();
            mQueue.pop_front();
        }
        try
        {
            // An exception leaving the thread function would end the whole process, so a failed
            // render is logged and the loop goes on.
            runJob(job);
        }
        catch (const std::exception& error)
        {
            HB_STD::debugPrint("WireCacheUpdater: %s", error.what());
            if (job.image) job.image->busy.store(false);
        }
    }
}

void HB_WireCacheUpdater::runJob(const PaintWireJob& job)
{
    if (!job.image) return;
    std::unique_ptr<HB_Context> context = job.viewMan ? job.viewMan->createOffscreenContext(job.bounds) : nullptr;
    if (!context)
    {
        job.image->busy.store(false);
        return;
    }
    context->clearPixels();
    // Shifts wire coordinates into the picture: with bounds at (200, 100), the point (210, 120)
    // lands on (10, 20).
    context->setOrigin(-job.bounds.x, -job.bounds.y);
    HB_Wires::paintWireUsingFillPath(context.get(), job.points.data(), job.count, job.colour, true, job.width,
                                     job.transparency);
    {
        // Only storing the picture happens under the image's lock; the painting above is done, so
        // the editor is held up briefly at most.
        std::lock_guard<std::mutex> guard(job.image->lock);
        job.image->image.clear();
        job.image->image.compress(context.get());
        job.image->valid = true;
        ++job.image->generation;
    }
    // Cleared last, so whoever sees the flag down finds the new picture already stored.
    job.image->busy.store(false);
}

/*
 * Decodes images on a background thread in a handshake with the GUI tick. The thread raises
 * mPassWanted in waitForPass(), the tick sees it through wantsPass() and answers with servePass(),
 * and runPass() then runs the decodes and leaves the failed keys for takeFailures(). mBusy doubles
 * as the stop signal that the waits and the decode loop watch. An empty pass or stop() ends run(),
 * which sets mFinished last.
 */
#include "ViewMan/Skin/HB_ImageLoader.h"

#include "Core/Log/HB_STD_Log.h"
#include "Files/HB_PathHelpers.h"

#include <exception>
#include <system_error>
#include <utility>

bool HB_ImageLoader::start()
{
    bool idle = false;
    if (!mBusy.compare_exchange_strong(idle, true, std::memory_order_acq_rel)) return false;
    // Assigning to a thread that is still joinable would terminate the process.
    if (mThread.joinable()) mThread.join(); // the last loader has ended: its busy flag was clear
    {
        std::lock_guard<std::mutex> lock(mLock);
        mPassWanted = mPassServed = false;
        mDecodes.clear();
    }
    try
    {
        mThread = std::thread([this] { run(); });
    }
    catch (const std::system_error& error)
    {
        // never out of the timer callback into the host: the images load when first drawn
        HB_STD::debugPrint("ERROR(HB_ImageLoader): could not start the loader thread: %s", error.what());
        mBusy.store(false, std::memory_order_release);
        return false;
    }
    return true;
}

void HB_ImageLoader::stop()
{
    {
        // Cleared under the lock, so the loader cannot test its wait condition, miss the
        // notification and sleep on.
        std::lock_guard<std::mutex> lock(mLock);
        mBusy.store(false, std::memory_order_release);
    }
    mWake.notify_all();
    if (mThread.joinable()) mThread.join();
}

bool HB_ImageLoader::wantsPass() const
{
    // only a running loader waits for a pass: the idle editor's tick takes no lock
    if (!isBusy()) return false;
    std::lock_guard<std::mutex> lock(mLock);
    return mPassWanted && !mPassServed;
}

void HB_ImageLoader::servePass(std::vector<HB_ImageLoadPass::Decode> decodes)
{
    {
        std::lock_guard<std::mutex> lock(mLock);
        // Decodes that arrive after the loader has ended or been stopped are dropped.
        if (!mPassWanted) return;
        mDecodes = std::move(decodes);
        mPassServed = true;
    }
    mWake.notify_all();
}

std::set<std::string> HB_ImageLoader::takeFailures()
{
    std::lock_guard<std::mutex> lock(mLock);
    return std::exchange(mFailures, {});
}

bool HB_ImageLoader::pauseWhileBusy(std::chrono::milliseconds pause)
{
    std::unique_lock<std::mutex> lock(mLock);
    return !mWake.wait_for(lock, pause, [this] { return !isBusy(); });
}

bool HB_ImageLoader::waitForPass(std::vector<HB_ImageLoadPass::Decode>& decodes)
{
    std::unique_lock<std::mutex> lock(mLock);
    mPassWanted = true;
    mWake.wait(lock, [this] { return mPassServed || !isBusy(); });
    // A pass served just before stop() counts as not served, so its decodes never run.
    const bool served = mPassServed && isBusy();
    mPassWanted = mPassServed = false;
    decodes = std::move(mDecodes);
    mDecodes.clear();
    return served;
}

void HB_ImageLoader::runPass(const std::vector<HB_ImageLoadPass::Decode>& decodes)
{
    std::set<std::string> failed;
    for (const HB_ImageLoadPass::Decode& decode : decodes)
    {
        // Stopping takes effect between decodes; stop() still waits for the one in progress.
        if (!isBusy()) break;
        // run() returns true on failure, and starting from true makes a throwing decode count as
        // failed too.
        bool failedHere = true;
        try
        {
            failedHere = decode.run();
        }
        catch (const std::exception& error) // no exception leaves the thread
        {
            HB_STD::debugPrint("ERROR(HB_ImageLoader): %s: %s", decode.key.c_str(), error.what());
        }
        if (failedHere) failed.insert(decode.key);
    }
    std::lock_guard<std::mutex> lock(mLock);
    mFailures.merge(failed);
}

void HB_ImageLoader::run()
{
    HB_STD::setThreadName("com.ostrel.Quenta3.image-loader");
    std::vector<HB_ImageLoadPass::Decode> decodes;
    if (pauseWhileBusy(kStartDelay))
        while (pauseWhileBusy(kPassPause) && waitForPass(decodes) && !decodes.empty())
            runPass(decodes);
    {
        std::lock_guard<std::mutex> lock(mLock);
        mBusy.store(false, std::memory_order_release);
        mPassWanted = false;
    }
    mFinished.store(true, std::memory_order_release);
}

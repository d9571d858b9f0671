#pragma once
/* HB_ImageLoader: a thread that decodes the skin's images in passes of at most ten, so an editor
   opens and paints before every image is decoded. The GUI tick chooses each pass (message 128 over
   the view manager's objects) and takes up what the previous pass decoded; the thread only runs
   the pass's decodes, which touch no graphic and no object host. A pass that serves nothing ends
   the loader.

   Threads: the busy flag is set by the GUI thread when it starts the loader and cleared by
   whichever of stop() and the loader comes first; everything else crosses under mLock. */

#include "Drawing/HB_Graphic.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class HB_ImageLoader
{
  public:
    static constexpr std::chrono::milliseconds kStartDelay{500}; // the window appears first
    static constexpr std::chrono::milliseconds kPassPause{10};   // the editor paints between passes

    HB_ImageLoader() = default;
    ~HB_ImageLoader() { stop(); }
    HB_ImageLoader(const HB_ImageLoader&) = delete;
    HB_ImageLoader& operator=(const HB_ImageLoader&) = delete;

    // GUI thread. False when a loader runs or its thread could not be started (logged).
    bool start();
    // GUI thread: ends a running loader and waits for its thread; a loader waiting for its
    // delay or its next pass ends at once.
    void stop();
    bool isBusy() const { return mBusy.load(std::memory_order_acquire); }

    // GUI thread: whether the loader waits for the tick to choose its next pass.
    bool wantsPass() const;
    // GUI thread: the decodes of the next pass; none ends the loader.
    void servePass(std::vector<HB_ImageLoadPass::Decode> decodes);
    // GUI thread: the keys of the decodes that failed since the last call.
    std::set<std::string> takeFailures();
    // GUI thread: true once after a loader ended.
    bool takeFinished()
    {
        // read first: the tick asks every time, and a write would dirty the line for nothing
        return mFinished.load(std::memory_order_acquire) &&
               mFinished.exchange(false, std::memory_order_acq_rel);
    }

  private:
    void run();
    void runPass(const std::vector<HB_ImageLoadPass::Decode>& decodes);
    // False when the loader was stopped meanwhile.
    bool pauseWhileBusy(std::chrono::milliseconds pause);
    bool waitForPass(std::vector<HB_ImageLoadPass::Decode>& decodes);

    std::atomic<bool> mBusy{false};
    std::atomic<bool> mFinished{false};
    mutable std::mutex mLock;
    std::condition_variable mWake;
    bool mPassWanted = false; // under mLock
    bool mPassServed = false;
    std::vector<HB_ImageLoadPass::Decode> mDecodes;
    std::set<std::string> mFailures;
    std::thread mThread; // GUI thread
};

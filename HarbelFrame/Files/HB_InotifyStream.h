#pragma once
/* The file-system event stream on Linux: inotify watches over whole folder trees, reported as
   FSEvents-style raw events (see HB_FilesystemObserver.h).

   inotify watches single folders, so the stream adds a watch per folder below each watched path
   (symbolic links are not followed: linked folders are watched paths of their own), adds watches
   for folders that are created or moved in, renames or drops them when folders move, and after
   a queue overflow walks the trees again. A folder created together with its contents reports
   those contents as created, since they may predate its watch.

   A repeating timer on the main run loop reads the queue without waiting; the changes collect
   until `latency` seconds have passed since the last batch (so a first change comes at once),
   then changes of one path are merged into one raw event and the batch goes to the callback.
   Main thread only. */

#include "Files/HB_FilesystemObserver.h"
#include "Platform/mac/CFRunLoopTimer.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class HB_InotifyStream
{
  public:
    using Callback = std::function<void(const std::vector<HB_FilesystemObserver::RawEvent>&)>;
    static constexpr double kPollSeconds = 0.02; // how often the queue is read

    // Watches the paths that exist as folders now and schedules the stream on the main run loop;
    // null when the system gives no inotify instance.
    static std::unique_ptr<HB_InotifyStream> create(const std::vector<std::string>& paths,
                                                    double latencySeconds, Callback callback);
    HB_InotifyStream(const HB_InotifyStream&) = delete;
    HB_InotifyStream& operator=(const HB_InotifyStream&) = delete;
    ~HB_InotifyStream(); // unscheduled and closed; may run inside its own callback

    // Reads the queue and hands over a batch when one is due; the timer calls it.
    void poll();

  private:
    struct KernelEvent
    {
        int watch;
        uint32_t mask;
        uint32_t cookie;
        std::string name;
    };
    struct Watch
    {
        std::string path; // raw path the events of this folder are named by
        bool isRoot;
    };

    HB_InotifyStream(int fd, std::vector<std::string> roots, double latencySeconds, Callback callback);

    std::vector<KernelEvent> readKernelEvents();
    void translate(const std::vector<KernelEvent>& kernelEvents);
    void addSelfEvent(const KernelEvent& event, const Watch& watch);
    void followFolderChange(const KernelEvent& event, const std::string& path,
                            std::unordered_map<uint32_t, std::string>& movedAway, bool pairedMove);
    void watchTree(const std::string& folder, bool isRoot, bool reportContents);
    void unwatchTree(const std::string& folder);
    void renameTree(const std::string& from, const std::string& to);
    void add(std::string path, uint32_t flags);

    const int mFd;
    const std::vector<std::string> mRoots;
    const double mLatency; // seconds
    const Callback mCallback;
    RunLoopTimers::TimerId mTimer = 0;
    std::unordered_map<int, Watch> mWatches;               // by watch descriptor
    std::vector<HB_FilesystemObserver::RawEvent> mPending; // read, not yet handed over
    double mLastBatch = -1e300;                            // run-loop time of the last hand-over
    uint64_t mNextId = 1;
};

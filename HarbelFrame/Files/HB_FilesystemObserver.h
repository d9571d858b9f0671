#pragma once
/* HB_FilesystemObserver: notices what happens to files and folders below a list of folders and
   tells its listeners, one batch at a time.

   The event stream (HB_InotifyStream on Linux, in place of an FSEvents stream) watches every
   folder below the watched paths, names each change by raw path and FSEvents-style item flags,
   merges the changes of one path within a batch, and hands batches over on the main thread's run
   loop (RunLoopTimers::main()), at most one per `latency` seconds (the first change after a quiet
   spell comes at once). FSEventObserver::
   eventCallback turns a batch into plain events (created, removed, modified, renamed, moved),
   pairs the two halves of renames and moves, and calls every listener between beginEvents and
   endEvents; endEvents(true) means the batch could not be read with certainty and the listeners
   should rescan. Folders reached through symbolic links are watched through their targets, and
   their events are reported under the link's path (linkMapping).

   Everything runs on the main thread; the observer has no lock: its owner keeps observe, stop,
   restart and listener changes apart from one another and from a batch. Own changes are always
   reported: inotify cannot tell which process made a change. */

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class HB_InotifyStream;

namespace HB_FilesystemObserver
{

using Path = std::filesystem::path;

// Implemented by whoever wants the events; not owned by the observer, and removed from it
// before it is destroyed. isDirectory is 0 or 1.
class Listener
{
  public:
    virtual void fileCreated(const Path& path, uint32_t isDirectory) = 0;
    virtual void fileRemoved(const Path& path, uint32_t isDirectory) = 0;
    virtual void fileModified(const Path& path, uint32_t isDirectory) = 0;
    virtual void fileRenamed(const Path& oldPath, const Path& newPath, uint32_t isDirectory) = 0;
    virtual void fileMoved(const Path& oldPath, const Path& newPath, uint32_t isDirectory) = 0;
    virtual void beginEvents() = 0;
    virtual void endEvents(bool inconclusive) = 0;

  protected:
    ~Listener() = default; // never deleted through this interface
};

class Observer
{
  public:
    virtual ~Observer() = default;
    // Starts (or restarts) observing the folders and everything below them.
    virtual bool observe(const std::vector<Path>& folders) = 0;
    virtual bool observePath(const Path& path);
    virtual bool stop() = 0;                         // always true
    virtual void addListener(Listener* listener);    // once: a listener already there is kept
    virtual void removeListener(Listener* listener); // its first occurrence; nothing when absent
    virtual void restart() = 0;                      // observe the last observed folders again

  protected:
    std::vector<Listener*> mListeners; // in call order, no duplicates
};

// FSEvents item flags, which the stream sets on its raw events.
enum ItemFlag : uint32_t
{
    kMustScanSubDirs = 0x1,
    kUserDropped = 0x2,
    kKernelDropped = 0x4,
    kEventIdsWrapped = 0x8,
    kHistoryDone = 0x10,
    kRootChanged = 0x20,
    kMount = 0x40,
    kUnmount = 0x80,
    kItemCreated = 0x100,
    kItemRemoved = 0x200,
    kItemInodeMetaMod = 0x400,
    kItemRenamed = 0x800,
    kItemModified = 0x1000,
    kItemFinderInfoMod = 0x2000,
    kItemChangeOwner = 0x4000,
    kItemXattrMod = 0x8000,
    kItemIsFile = 0x10000,
    kItemIsDir = 0x20000,
    kItemIsSymlink = 0x40000,
    kItemIsOwnEvent = 0x80000,
    kItemIsHardLink = 0x100000,
    kItemIsLastHardLink = 0x200000,
    kItemCloned = 0x400000,
};

// One change as the stream reports it.
struct RawEvent
{
    std::string path;
    uint32_t flags = 0; // ItemFlag bits
    uint64_t id = 0;    // grows with every event of a stream
};

enum EventType : int32_t
{
    kCreated = 0,
    kRemoved = 1,
    kModified = 2,
    kRenamed = 3,
    kMoved = 4,
    kDropped = 5, // merged into another event; not dispatched
};

// One plain event of a batch.
struct Event
{
    int32_t type = kCreated;
    int32_t isDirectory = 0;
    Path path;
    bool existed = false; // something existed at path when the batch was read
    Path secondPath;      // destination of a rename or move
    bool hasSecondPath = false;
};

// (resolved path, link path) of every linked folder being watched.
using LinkMapping = std::vector<std::pair<Path, Path>>;

class FSEventObserver : public Observer
{
  public:
    FSEventObserver(double latencySeconds, bool reportOwnEvents);
    ~FSEventObserver() override;

    bool observe(const std::vector<Path>& folders) override; // true when a stream was started
    bool stop() override;
    void restart() override;

    // Turns one batch of the stream into plain events and hands them to the listeners.
    void eventCallback(const std::vector<RawEvent>& batch);

  private:
    struct Counts
    {
        int created = 0, removed = 0, modified = 0, existingRenames = 0, goneRenames = 0;
        bool inconclusive = false;
    };

    void addEvent(const RawEvent& raw, size_t index, std::vector<Event>& events, Counts& counts) const;
    void dispatch(const std::vector<Event>& events, bool inconclusive);

    std::unique_ptr<HB_InotifyStream> mStream; // null while not observing
    const double mLatency;                     // seconds
    const bool mReportOwnEvents;               // kept for callers; own events cannot be told apart here
    std::vector<Path> mObservedFolders;        // the folders of the last observe that were folders
    LinkMapping mLinkMapping;
};

// A new observer, not yet observing; the caller owns it.
std::unique_ptr<Observer> createObserver(double latencySeconds, bool reportOwnEvents);

// The paths that are folders (links followed), in order.
std::vector<Path> filterForDirs(const std::vector<Path>& paths);

namespace detail
{
// The paths to watch: the given paths that are not linked folders met below them, then the
// targets of those links; fills linkMapping. Empty, with a log line, when the walk fails.
std::vector<Path> getSymLinkPathsAndUpdateMapping(const std::vector<Path>& paths, LinkMapping& linkMapping);
} // namespace detail

// The link path for a path at or below a linked folder's target (whole path elements only), else
// the path itself.
Path mapToLinkPath(const Path& path, const LinkMapping& linkMapping);

std::string flagsToText(uint32_t flags);
std::string eventToText(const Event& event);

// Pairs the halves of renames (same folder) and moves (same name); false when the batch cannot
// be paired with certainty.
bool pairRenames(std::vector<Event>& events, int existingRenames, int goneRenames);
// A file created in this batch is reported as created only.
void dropModifiedAfterCreate(std::vector<Event>& events);

} // namespace HB_FilesystemObserver

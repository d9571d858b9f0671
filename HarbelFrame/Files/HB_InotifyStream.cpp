#include "Files/HB_InotifyStream.h"

#include "Core/Log/HB_STD_Log.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace fs = std::filesystem;
using namespace HB_FilesystemObserver;

namespace
{

constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr size_t kReadBytes = 64 * 1024;
constexpr int kMaxReadsPerPoll = 64; // a flood is read over several polls, never stalls the loop

bool isBelow(const std::string& path, const std::string& folder)
{
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path[folder.size()] == '/' || folder == "/");
}

std::string joinedPath(const std::string& folder, const std::string& name)
{
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string withoutTrailingSeparators(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

uint32_t kindFlag(const std::string& path, uint32_t mask)
{
    if (mask & IN_ISDIR) return kItemIsDir;
    struct stat status = {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) return kItemIsSymlink;
    return kItemIsFile;
}

uint32_t changeFlags(uint32_t mask)
{
    uint32_t flags = 0;
    if (mask & IN_CREATE) flags |= kItemCreated;
    if (mask & IN_DELETE) flags |= kItemRemoved;
    if (mask & IN_MODIFY) flags |= kItemModified;
    if (mask & IN_ATTRIB) flags |= kItemInodeMetaMod;
    if (mask & (IN_MOVED_FROM | IN_MOVED_TO)) flags |= kItemRenamed;
    return flags;
}

// One raw event per path, with the flags of all its changes, in the order of first change.
std::vector<RawEvent> merged(const std::vector<RawEvent>& events)
{
    std::vector<RawEvent> batch;
    std::unordered_map<std::string, size_t> byPath;
    for (const RawEvent& event : events)
    {
        const auto [at, isNew] = byPath.try_emplace(event.path, batch.size());
        if (isNew)
        {
            batch.push_back(event);
            continue;
        }
        batch[at->second].flags |= event.flags;
        batch[at->second].id = event.id;
    }
    return batch;
}

} // namespace

std::unique_ptr<HB_InotifyStream> HB_InotifyStream::create(const std::vector<std::string>& paths,
                                                           double latencySeconds, Callback callback)
{
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return nullptr;
    std::vector<std::string> roots;
    for (const std::string& path : paths)
        roots.push_back(withoutTrailingSeparators(path));
    std::unique_ptr<HB_InotifyStream> stream(
        new HB_InotifyStream(fd, std::move(roots), latencySeconds, std::move(callback)));
    for (const std::string& root : stream->mRoots)
        stream->watchTree(root, true, false);
    HB_InotifyStream* self = stream.get();
    stream->mTimer = RunLoopTimers::main().add(
        RunLoopTimers::now() + kPollSeconds, kPollSeconds,
        [self] { HB_CATCH_AT_BOUNDARY("HB_FilesystemObserver event stream", self->poll()); });
    return stream;
}

HB_InotifyStream::HB_InotifyStream(int fd, std::vector<std::string> roots, double latencySeconds,
                                   Callback callback)
    : mFd(fd), mRoots(std::move(roots)), mLatency(latencySeconds), mCallback(std::move(callback))
{
}

HB_InotifyStream::~HB_InotifyStream()
{
    RunLoopTimers::main().remove(mTimer);
    ::close(mFd);
}

void HB_InotifyStream::poll()
{
    translate(readKernelEvents());
    const double now = RunLoopTimers::now();
    if (mPending.empty() || now < mLastBatch + mLatency) return;
    mLastBatch = now;
    const std::vector<RawEvent> batch = merged(mPending);
    mPending.clear();
    const Callback callback = mCallback; // the callback may destroy this stream
    callback(batch);
}

std::vector<HB_InotifyStream::KernelEvent> HB_InotifyStream::readKernelEvents()
{
    std::vector<KernelEvent> events;
    std::vector<char> buffer(kReadBytes); // new[] alignment suits inotify_event
    for (int reads = 0; reads < kMaxReadsPerPoll; ++reads)
    {
        const ssize_t got = ::read(mFd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break; // EAGAIN: the queue is empty
        size_t offset = 0;
        while (offset + sizeof(inotify_event) <= static_cast<size_t>(got))
        {
            inotify_event header;
            std::memcpy(&header, buffer.data() + offset, sizeof header);
            const size_t end = offset + sizeof header + header.len;
            if (end > static_cast<size_t>(got)) break;
            const char* name = buffer.data() + offset + sizeof header;
            events.push_back(
                {header.wd, header.mask, header.cookie, std::string(name, strnlen(name, header.len))});
            offset = end;
        }
    }
    return events;
}

void HB_InotifyStream::translate(const std::vector<KernelEvent>& kernelEvents)
{
    // folder moves whose two halves both arrived: their watches move along
    std::unordered_set<uint32_t> movedFrom, pairedMoves;
    for (const KernelEvent& event : kernelEvents)
        if ((event.mask & IN_ISDIR) && (event.mask & IN_MOVED_FROM)) movedFrom.insert(event.cookie);
    for (const KernelEvent& event : kernelEvents)
        if ((event.mask & IN_ISDIR) && (event.mask & IN_MOVED_TO) && movedFrom.count(event.cookie))
            pairedMoves.insert(event.cookie);

    std::unordered_map<uint32_t, std::string> movedAway;
    bool overflowed = false;
    for (const KernelEvent& event : kernelEvents)
    {
        if (event.mask & IN_Q_OVERFLOW)
        {
            overflowed = true;
            add(mRoots.empty() ? std::string() : mRoots.front(), kMustScanSubDirs | kKernelDropped);
            continue;
        }
        const auto found = mWatches.find(event.watch);
        if (found == mWatches.end()) continue; // a watch dropped before its last events were read
        if (event.mask & IN_IGNORED)
        {
            mWatches.erase(found);
            continue;
        }
        if (event.name.empty())
        {
            addSelfEvent(event, found->second);
            continue;
        }
        const std::string path = joinedPath(found->second.path, event.name);
        add(path, changeFlags(event.mask) | kindFlag(path, event.mask));
        if (event.mask & IN_ISDIR)
            followFolderChange(event, path, movedAway, pairedMoves.count(event.cookie) > 0);
    }
    if (overflowed) // watches of folders made while events were lost may be missing
        for (const std::string& root : mRoots)
            watchTree(root, true, false);
}

// Changes of a watched folder itself: only a watched path reports them, any other folder is
// reported by its parent's watch.
void HB_InotifyStream::addSelfEvent(const KernelEvent& event, const Watch& watch)
{
    if (!watch.isRoot) return;
    uint32_t flags = 0;
    if (event.mask & IN_DELETE_SELF) flags |= kItemRemoved;
    if (event.mask & IN_MOVE_SELF) flags |= kItemRenamed;
    if (event.mask & IN_ATTRIB) flags |= kItemInodeMetaMod;
    if (flags) add(watch.path, flags | kItemIsDir);
}

void HB_InotifyStream::followFolderChange(const KernelEvent& event, const std::string& path,
                                          std::unordered_map<uint32_t, std::string>& movedAway,
                                          bool pairedMove)
{
    if (event.mask & IN_CREATE)
    {
        watchTree(path, false, true);
    }
    else if (event.mask & IN_MOVED_FROM)
    {
        if (pairedMove)
            movedAway[event.cookie] = path;
        else
            unwatchTree(path); // moved out of sight
    }
    else if (event.mask & IN_MOVED_TO)
    {
        const auto away = movedAway.find(event.cookie);
        if (away == movedAway.end())
        {
            watchTree(path, false, false); // moved in from outside
            return;
        }
        renameTree(away->second, path);
        movedAway.erase(away);
    }
}

void HB_InotifyStream::watchTree(const std::string& folder, bool isRoot, bool reportContents)
{
    std::vector<std::string> stack{folder};
    while (!stack.empty())
    {
        const std::string current = std::move(stack.back());
        stack.pop_back();
        const int watch = inotify_add_watch(mFd, current.c_str(), kWatchMask);
        if (watch < 0)
        {
            if (errno != ENOENT && errno != ENOTDIR)
                HB_STD::debugPrintFmt("possible problem observing '{}': {}", current, std::strerror(errno));
            continue;
        }
        const auto [at, isNew] = mWatches.try_emplace(watch, Watch{current, isRoot && current == folder});
        if (!isNew && at->second.path != current) continue; // the same folder under another path

        std::error_code error;
        for (fs::directory_iterator it(current, error), end; !error && it != end; it.increment(error))
        {
            std::error_code typeError;
            const bool isFolder = !it->is_symlink(typeError) && it->is_directory(typeError);
            const std::string path = it->path().string();
            if (reportContents) add(path, kItemCreated | (isFolder ? kItemIsDir : kindFlag(path, 0)));
            if (isFolder) stack.push_back(path);
        }
    }
}

void HB_InotifyStream::unwatchTree(const std::string& folder)
{
    for (auto it = mWatches.begin(); it != mWatches.end();)
    {
        if (it->second.path != folder && !isBelow(it->second.path, folder))
        {
            ++it;
            continue;
        }
        inotify_rm_watch(mFd, it->first);
        it = mWatches.erase(it);
    }
}

void HB_InotifyStream::renameTree(const std::string& from, const std::string& to)
{
    for (auto& [watch, entry] : mWatches)
        if (entry.path == from || isBelow(entry.path, from)) entry.path = to + entry.path.substr(from.size());
}

void HB_InotifyStream::add(std::string path, uint32_t flags)
{
    mPending.push_back({std::move(path), flags, mNextId++});
}

#include "Files/HB_FilesystemObserver.h"

#include "Core/Log/HB_STD_Log.h"
#include "Files/HB_FilesystemSupport.h"
#include "Files/HB_InotifyStream.h"

#include <exception>
#include <fmt/format.h>

namespace fs = std::filesystem;

namespace HB_FilesystemObserver
{

namespace
{

struct FlagName
{
    uint32_t bit;
    const char* name;
};

constexpr FlagName kFlagNames[] = {
    {kMustScanSubDirs, "MustScanSubDirs"},
    {kUserDropped, "UserDropped"},
    {kKernelDropped, "KernelDropped"},
    {kEventIdsWrapped, "EventIdsWrapped"},
    {kHistoryDone, "HistoryDone"},
    {kRootChanged, "RootChanged"},
    {kMount, "Mount"},
    {kUnmount, "Unmount"},
    {kItemCreated, "ItemCreated"},
    {kItemRemoved, "ItemRemoved"},
    {kItemInodeMetaMod, "ItemInodeMetaMod"},
    {kItemRenamed, "ItemRenamed"},
    {kItemModified, "ItemModified"},
    {kItemFinderInfoMod, "ItemFinderInfoMod"},
    {kItemChangeOwner, "ItemChangeOwner"},
    {kItemXattrMod, "ItemXattrMod"},
    {kItemIsFile, "ItemIsFile"},
    {kItemIsDir, "ItemIsDir"},
    {kItemIsSymlink, "ItemIsSymlink"},
    {kItemIsOwnEvent, "ItemIsOwnEvent"},
    {kItemIsHardLink, "ItemIsHardLink"},
    {kItemIsLastHardLink, "ItemIsLastHardLink"},
    {kItemCloned, "ItemCloned"},
};

bool somethingAt(const Path& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

bool hasEventFlags(uint32_t flags, uint32_t wanted)
{
    return (flags & wanted) == wanted;
}

// Whether an event names a folder, from its flags or else from what is there now.
bool isDirectoryOf(Path path, uint32_t flags, const LinkMapping& linkMapping)
{
    if (flags & kItemIsFile) return false;
    if (flags & kItemIsDir) return true;
    std::string text = path.string();
    if (text.size() > 1 && text.back() == '/') path = text.substr(0, text.size() - 1);
    std::error_code error;
    if (fs::exists(path, error)) return fs::is_directory(path, error);
    for (const auto& [resolved, link] : linkMapping)
        if (path == link) return true;
    return false;
}

} // namespace

bool Observer::observePath(const Path& path)
{
    return observe({path});
}

void Observer::addListener(Listener* listener)
{
    if (std::find(mListeners.begin(), mListeners.end(), listener) == mListeners.end())
        mListeners.push_back(listener);
}

void Observer::removeListener(Listener* listener)
{
    const auto found = std::find(mListeners.begin(), mListeners.end(), listener);
    if (found != mListeners.end()) mListeners.erase(found);
}

FSEventObserver::FSEventObserver(double latencySeconds, bool reportOwnEvents)
    : mLatency(latencySeconds), mReportOwnEvents(reportOwnEvents)
{
}

FSEventObserver::~FSEventObserver()
{
    stop();
}

bool FSEventObserver::observe(const std::vector<Path>& folders)
{
    mObservedFolders = filterForDirs(folders);
    if (mStream) stop();
    const std::vector<Path> watched = detail::getSymLinkPathsAndUpdateMapping(folders, mLinkMapping);
    if (watched.empty()) return false;
    std::vector<std::string> paths;
    for (const Path& path : watched)
        paths.push_back(path.string());
    mStream = HB_InotifyStream::create(paths, mLatency,
                                       [this](const std::vector<RawEvent>& batch) { eventCallback(batch); });
    return mStream != nullptr;
}

bool FSEventObserver::stop()
{
    mStream.reset();
    return true;
}

void FSEventObserver::restart()
{
    const std::vector<Path> folders = mObservedFolders;
    observe(folders);
}

void FSEventObserver::eventCallback(const std::vector<RawEvent>& batch)
{
    if (batch.empty()) return;
    std::vector<Event> events;
    Counts counts;
    for (size_t i = 0; i < batch.size(); ++i)
        addEvent(batch[i], i, events, counts);

    if (!counts.inconclusive && counts.created == 0 && counts.removed == 0 && counts.modified == 0 &&
        counts.existingRenames == 0 && counts.goneRenames == 0)
        return;
    if (!pairRenames(events, counts.existingRenames, counts.goneRenames))
    {
        HB_STD::debugPrintFmt(
            "ERROR: Can not process fs events. Non conclusive or unknown operation. Need rescan!");
        counts.inconclusive = true;
    }
    if (counts.modified > 0 && counts.created > 0) dropModifiedAfterCreate(events);
    dispatch(events, counts.inconclusive);
}

// Classifies one raw event of the batch (index: its position, for the log).
void FSEventObserver::addEvent(const RawEvent& raw, size_t index, std::vector<Event>& events,
                               Counts& counts) const
{
    const Path rawPath(raw.path);
    if (rawPath.filename() == ".DS_Store") return;
    const Path path = mapToLinkPath(rawPath, mLinkMapping);
    const std::string flagText = flagsToText(raw.flags);
    const int32_t isDirectory = isDirectoryOf(path, raw.flags, mLinkMapping) ? 1 : 0;

    uint32_t flags = raw.flags;
    if (hasEventFlags(flags, kItemIsSymlink | kItemCreated | kItemRemoved))
        flags &= ~(somethingAt(rawPath) ? kItemRemoved : kItemCreated);
    if (hasEventFlags(flags, kItemCreated | kItemRemoved)) return;

    const Event event{kCreated, isDirectory, path, somethingAt(path), Path(), false};
    auto addAs = [&](int32_t type)
    {
        events.push_back(event);
        events.back().type = type;
    };
    if (flags & kItemCreated)
    {
        if (isDirectory)
        {
            addAs(kCreated);
            ++counts.created;
            return;
        }
        std::error_code error;
        const uintmax_t size = fs::file_size(path, error);
        if (error)
        {
            HB_STD::debugPrintFmt("possible problem observing '{}': error accessing file size - '{}'.",
                                  path.string(), error.message());
        }
        else if (size > 0)
        {
            addAs(kCreated);
            ++counts.created;
        }
        else if (flags & kItemModified)
        {
            HB_STD::debugPrintFmt("possible problem observing '{}': file created and modified.",
                                  path.string());
        }
    }
    else if (flags & kItemCloned)
    {
        addAs(kCreated);
        ++counts.created;
    }
    else if (flags & kItemRemoved)
    {
        addAs(kRemoved);
        ++counts.removed;
    }
    else if (flags & kItemModified)
    {
        addAs(kModified);
        ++counts.modified;
    }
    else if (flags & kItemRenamed)
    {
        addAs(kRenamed);
        ++(event.existed ? counts.existingRenames : counts.goneRenames);
    }
    else if (!(flags & (kItemFinderInfoMod | kItemXattrMod)))
    {
        HB_STD::debugPrintFmt("unprocessed fs event #{}:'{}' - {} ({:#x})", index, path.string(), flagText,
                              raw.id);
        counts.inconclusive = true;
    }
}

void FSEventObserver::dispatch(const std::vector<Event>& events, bool inconclusive)
{
    // indices, not iterators: a listener may (against the rules) change the list
    for (size_t l = 0; l < mListeners.size(); ++l)
        mListeners[l]->beginEvents();
    for (const Event& event : events)
    {
        if (event.type < kCreated || event.type > kMoved) continue;
        const auto isDirectory = static_cast<uint32_t>(event.isDirectory);
        for (size_t l = 0; l < mListeners.size(); ++l)
        {
            Listener* listener = mListeners[l];
            try
            {
                switch (event.type)
                {
                case kCreated:
                    listener->fileCreated(event.path, isDirectory);
                    break;
                case kRemoved:
                    listener->fileRemoved(event.path, isDirectory);
                    break;
                case kModified:
                    listener->fileModified(event.path, isDirectory);
                    break;
                case kRenamed:
                    listener->fileRenamed(event.path, event.secondPath, isDirectory);
                    break;
                case kMoved:
                    listener->fileMoved(event.path, event.secondPath, isDirectory);
                    break;
                }
            }
            catch (const std::exception& e)
            {
                HB_STD::debugPrintFmt("ERROR: Caught exception while handling file event [{}]: {}",
                                      eventToText(event), e.what());
            }
        }
    }
    for (size_t l = 0; l < mListeners.size(); ++l)
        mListeners[l]->endEvents(inconclusive);
}

std::unique_ptr<Observer> createObserver(double latencySeconds, bool reportOwnEvents)
{
    return std::make_unique<FSEventObserver>(latencySeconds, reportOwnEvents);
}

std::vector<Path> filterForDirs(const std::vector<Path>& paths)
{
    std::vector<Path> folders;
    for (const Path& path : paths)
    {
        try
        {
            if (fs::is_directory(path)) folders.push_back(path);
        }
        catch (const std::exception& e)
        {
            HB_STD::debugPrintFmt("error during filterForDirs for path '{}': {}", path.string(), e.what());
        }
    }
    return folders;
}

std::vector<Path> detail::getSymLinkPathsAndUpdateMapping(const std::vector<Path>& paths,
                                                          LinkMapping& linkMapping)
{
    linkMapping.clear();
    std::error_code error;
    const std::vector<HB_FilesystemSupport::DirEntry> links = HB_FilesystemSupport::collectFolders(
        paths, error,
        [](const HB_FilesystemSupport::DirEntry& entry) { return entry.isSymlink && !entry.seenBefore; });
    if (error)
    {
        HB_STD::debugPrintFmt("Error collecting sym links: {}", error.message());
        return {};
    }
    std::vector<Path> watched;
    for (const Path& path : paths)
        if (std::none_of(links.begin(), links.end(), [&](const auto& link) { return link.path == path; }))
            watched.push_back(path);
    for (const HB_FilesystemSupport::DirEntry& link : links)
    {
        watched.push_back(link.resolvedPath);
        linkMapping.emplace_back(link.resolvedPath, link.path);
    }
    return watched;
}

Path mapToLinkPath(const Path& path, const LinkMapping& linkMapping)
{
    for (const auto& [resolved, link] : linkMapping)
    {
        // whole path elements: the target /a/foo does not hold /a/foobar
        auto [inResolved, inPath] = std::mismatch(resolved.begin(), resolved.end(), path.begin(), path.end());
        if (inResolved != resolved.end() && !(inResolved->empty() && std::next(inResolved) == resolved.end()))
            continue;
        Path mapped = link;
        for (; inPath != path.end(); ++inPath)
            if (!inPath->empty()) mapped /= *inPath;
        return mapped;
    }
    return path;
}

std::string flagsToText(uint32_t flags)
{
    std::string text;
    uint32_t known = 0;
    for (const FlagName& flag : kFlagNames)
    {
        known |= flag.bit;
        if (!(flags & flag.bit)) continue;
        if (!text.empty()) text += ", ";
        text += flag.name;
    }
    if (flags & ~known)
        HB_STD::debugPrintFmt("ERROR: flags {:#b} contain unmapped flags {:#x}", flags, flags & ~known);
    return text;
}

std::string eventToText(const Event& event)
{
    const char* kind = event.isDirectory == 1 ? "dir" : "file";
    const std::string path = event.path.string();
    const std::string second = event.secondPath.string();
    switch (event.type)
    {
    case kCreated:
        return fmt::format("{} '{}' created.", kind, path);
    case kRemoved:
        return fmt::format("{} '{}' removed.", kind, path);
    case kModified:
        return fmt::format("{} '{}' modified.", kind, path);
    case kRenamed:
        return fmt::format("{} '{}' renamed to '{}'.", kind, path, second);
    case kMoved:
        return fmt::format("{} '{}' moved to '{}'.", kind, path, second);
    default:
        return "unknown";
    }
}

namespace
{

void retypeRenames(std::vector<Event>& events, int32_t type)
{
    for (Event& event : events)
        if (event.type == kRenamed) event.type = type;
}

void pairWith(Event& gone, Event& existing, int32_t type)
{
    gone.type = type;
    gone.secondPath = existing.path;
    gone.hasSecondPath = true;
    existing.type = kDropped;
}

} // namespace

bool pairRenames(std::vector<Event>& events, int existingRenames, int goneRenames)
{
    if (existingRenames == 0 && goneRenames == 0) return true;
    if (goneRenames == 0)
    {
        retypeRenames(events, kCreated);
        return true;
    }
    if (existingRenames == 0)
    {
        retypeRenames(events, kRemoved);
        return true;
    }
    auto isExisting = [](const Event& e) { return e.type == kRenamed && e.existed; };
    auto isGone = [](const Event& e) { return e.type == kRenamed && !e.existed; };
    if (existingRenames == 1 && goneRenames == 1)
    {
        const auto existing = std::find_if(events.begin(), events.end(), isExisting);
        const auto gone = std::find_if(events.begin(), events.end(), isGone);
        if (existing == events.end() || gone == events.end()) return false;
        if (gone->path.parent_path() == existing->path.parent_path())
        {
            pairWith(*gone, *existing, kRenamed);
            return true;
        }
    }
    else if (existingRenames != goneRenames)
    {
        return false;
    }
    for (Event& gone : events)
    {
        if (!isGone(gone)) continue;
        Event* match = nullptr;
        for (Event& candidate : events)
        {
            if (!isExisting(candidate) || candidate.path.filename() != gone.path.filename()) continue;
            if (match) return false; // two candidates: the move cannot be told
            match = &candidate;
        }
        if (!match) return false;
        pairWith(gone, *match, kMoved);
    }
    return true;
}

void dropModifiedAfterCreate(std::vector<Event>& events)
{
    for (Event& event : events)
    {
        if (event.type != kModified) continue;
        if (std::any_of(events.begin(), events.end(),
                        [&](const Event& e) { return e.type == kCreated && e.path == event.path; }))
            event.type = kDropped;
    }
}

} // namespace HB_FilesystemObserver

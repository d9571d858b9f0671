#include "Files/HB_FilesystemSupport.h"

#include "Core/Log/HB_STD_Log.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <deque>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <utility>

namespace fs = std::filesystem;

namespace HB_FilesystemSupport
{
namespace
{

// Identity of a folder (links followed): the same folder reached by two paths has one identity.
struct FolderId
{
    dev_t device;
    ino_t inode;
    bool operator==(const FolderId&) const = default;
};

FolderId folderIdOf(const fs::path& folder)
{
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0)
        throw fs::filesystem_error("stat", folder, std::error_code(errno, std::generic_category()));
    return {info.st_dev, info.st_ino};
}

// What a folder copy writes, collected before anything is written.
struct CopyPlan
{
    std::vector<fs::path> folders;                    // in creation order, parents first
    std::vector<std::pair<fs::path, fs::path>> files; // (source, destination)
};

// Depth first, following folder links. Each visited folder remembers the chain of folders above
// it; meeting one of them again is a link cycle, which no copy could ever finish.
CopyPlan planFolderCopy(const fs::path& source, const fs::path& destination)
{
    constexpr size_t kNoParent = ~size_t(0);
    struct ChainLink
    {
        FolderId id;
        size_t parent; // index into chain, kNoParent at the top
    };
    struct Visit
    {
        fs::path source;
        fs::path destination;
        size_t link; // this folder's index into chain
    };
    std::vector<ChainLink> chain{{folderIdOf(source), kNoParent}};
    std::vector<Visit> stack{{source, destination, 0}};
    CopyPlan plan;
    plan.folders.push_back(destination);

    auto isAbove = [&chain](size_t link, const FolderId& id)
    {
        for (; link != kNoParent; link = chain[link].parent)
            if (chain[link].id == id) return true;
        return false;
    };

    while (!stack.empty())
    {
        Visit visit = std::move(stack.back());
        stack.pop_back();
        for (const fs::directory_entry& entry : fs::directory_iterator(visit.source))
        {
            fs::path target = visit.destination / entry.path().filename();
            if (!entry.is_directory()) // links followed
            {
                plan.files.emplace_back(entry.path(), std::move(target));
                continue;
            }
            FolderId id = folderIdOf(entry.path());
            if (isAbove(visit.link, id))
                throw std::runtime_error("folder link cycle at " + entry.path().string());
            chain.push_back({id, visit.link});
            plan.folders.push_back(target);
            stack.push_back({entry.path(), std::move(target), chain.size() - 1});
        }
    }
    return plan;
}

// Writes a plan; on failure removes the destination folder when this call created it.
void writeFolderCopy(const CopyPlan& plan)
{
    const fs::path& root = plan.folders.front();
    bool createdRoot = false;
    try
    {
        // single-level creates: the destination's parent must already exist
        for (const fs::path& folder : plan.folders)
        {
            bool created = fs::create_directory(folder);
            if (&folder == &root) createdRoot = created;
        }
        for (const auto& [from, to] : plan.files)
            fs::copy_file(from, to); // fails when the target exists
    }
    catch (...)
    {
        std::error_code ignored;
        if (createdRoot) fs::remove_all(root, ignored);
        throw;
    }
}

void copyOther(const fs::path& source, const fs::path& destination)
{
    try
    {
        fs::copy(source, destination);
    }
    catch (const fs::filesystem_error& error)
    {
        // a target that someone else made in the meantime is theirs
        std::error_code ignored;
        if (error.code() != std::errc::file_exists) fs::remove(destination, ignored);
        throw;
    }
}

// A link that points nowhere or round in circles is simply not a folder.
bool leadsNowhere(const std::error_code& error)
{
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory ||
           error == std::errc::too_many_symbolic_link_levels;
}

std::string listText(const fs::path& path, int32_t mode)
{
    switch (mode)
    {
    case kListStem:
        return path.stem().string();
    case kListFileName:
        return path.filename().string();
    default:
        return path.string();
    }
}

// Names that the listing and the count pass over; compared case-sensitively as Linux names are.
bool isHidden(const std::string& name)
{
    return name.starts_with(".");
}

bool isPackingLeftover(const std::string& name)
{
    return name.starts_with("__MACOSX");
}

// allEntries zero keeps regular files only; an unreadable link is not one.
bool isWanted(const fs::directory_entry& entry, int32_t allEntries)
{
    std::error_code ignored;
    return allEntries != 0 || entry.is_regular_file(ignored);
}

} // namespace

bool copy(const fs::path& source, const fs::path& destination)
{
    try
    {
        if (!fs::exists(fs::status(source))) return false;
        // any entry counts, a dangling link too: copying through it would write elsewhere
        if (fs::exists(fs::symlink_status(destination))) return false;
        if (!fs::is_directory(fs::status(source)))
            copyOther(source, destination);
        else
            writeFolderCopy(planFolderCopy(source, destination));
        return true;
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrintFmt("Could not copy {} to {} - {}.", source.string(), destination.string(),
                              error.what());
        return false;
    }
}

bool move(const fs::path& source, const fs::path& destination)
{
    std::error_code error;
    fs::rename(source, destination, error);
    if (!error) return true;
    if (error != std::errc::cross_device_link) return false;
    if (!HB_FilesystemSupport::copy(source, destination)) return false;
    fs::remove_all(source, error);
    return !error;
}

bool createDirectory(const fs::path& path)
{
    try
    {
        fs::file_status status = fs::status(path);
        if (fs::exists(status) && !fs::is_directory(status)) return false;
        if (!fs::exists(status)) fs::create_directories(path);
        return fixPermissions(path);
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrintFmt("Could not create dir at {} - {}.", path.string(), error.what());
        return false;
    }
}

bool fixPermissions(const fs::path& path)
{
    try
    {
        // a missing path has unknown permissions (0xFFFF), which hold every owner bit
        constexpr fs::perms ownerAll = fs::perms::owner_all;
        if ((fs::status(path).permissions() & ownerAll) != ownerAll)
            fs::permissions(path, ownerAll, fs::perm_options::add);
        return true;
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrintFmt("Error: Failed to fix permissions for '{}': {}", path.string(), error.what());
    }
    catch (...)
    {
        HB_STD::debugPrintFmt("Error: Failed to fix permissions for '{}'", path.string());
    }
    return false;
}

std::optional<bool> pathsOnSameVolume(const fs::path& a, const fs::path& b)
{
    try
    {
        fs::path canonicalA = fs::canonical(fs::absolute(a));
        fs::path canonicalB = fs::canonical(fs::absolute(b));
        struct stat infoA, infoB;
        if (::lstat(canonicalA.c_str(), &infoA) != 0 || ::lstat(canonicalB.c_str(), &infoB) != 0)
            return std::nullopt;
        return infoA.st_dev == infoB.st_dev;
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrintFmt("Error-pathsOnSameVolume: {}", error.what());
    }
    catch (...)
    {
    }
    return std::nullopt;
}

std::vector<std::string> list(const fs::path& folder, int32_t mode, int32_t allEntries, int32_t sort)
{
    std::vector<std::string> result;
    try
    {
        if (!fs::is_directory(fs::status(folder))) return result;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        {
            std::string name = entry.path().filename().string();
            if (!isWanted(entry, allEntries) || isHidden(name) || isPackingLeftover(name)) continue;
            result.push_back(listText(entry.path(), mode));
        }
        if (sort == 1) std::sort(result.begin(), result.end()); // byte order: "B" before "a"
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrintFmt("ERROR[HB_FilesystemSupport::list]: {}", error.what());
    }
    return result;
}

uint64_t countEntries(const fs::path& folder, int32_t allEntries)
{
    try
    {
        if (!fs::is_directory(fs::status(folder))) return 0;
        uint64_t count = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            if (isWanted(entry, allEntries) && !isHidden(entry.path().filename().string())) ++count;
        return count;
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrintFmt("ERROR[HB_FilesystemSupport::countEntries]: {}", error.what());
        return 0;
    }
}

namespace
{

// Appends the folders below folder to queue; false (with error set) when the listing fails.
bool queueSubFolders(const fs::path& folder, std::deque<fs::path>& queue, std::error_code& error)
{
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error))
    {
        std::error_code statusError;
        // the listing's own type when it gave one, else a fresh status with links followed
        bool isFolder = it->is_directory(statusError);
        if (statusError && !leadsNowhere(statusError))
        {
            error = statusError;
            return false;
        }
        if (isFolder && !statusError) queue.push_back(it->path());
    }
    return !error;
}

// The process id in "<file name>.<pid>.tmp", the temporary name writeReplacing gives; 0 for any
// other name.
pid_t temporaryOwner(const std::string& name, const std::string& fileName)
{
    constexpr std::string_view kSuffix = ".tmp";
    if (name.size() <= fileName.size() + 1 + kSuffix.size() || !name.starts_with(fileName + ".") ||
        !name.ends_with(kSuffix))
        return 0;
    const std::string digits =
        name.substr(fileName.size() + 1, name.size() - fileName.size() - 1 - kSuffix.size());
    if (digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return static_cast<pid_t>(std::stol(digits));
}

// Removes what killed writes left beside path: regular files of the temporary name whose process
// is gone and that no one wrote to for a minute (a process of another machine sharing the folder
// is not seen as alive here).
void removeLeftTemporaries(const fs::path& path)
{
    constexpr auto kQuiet = std::chrono::minutes(1);
    std::error_code error;
    const std::string fileName = path.filename().string();
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(path.parent_path(), error), end; !error && it != end; it.increment(error))
    {
        const pid_t owner = temporaryOwner(it->path().filename().string(), fileName);
        std::error_code statusError;
        if (owner <= 0 || owner == ::getpid() || !fs::is_regular_file(it->symlink_status(statusError)))
            continue;
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue; // alive, or not ours to ask
        if (now - fs::last_write_time(it->path(), statusError) < kQuiet || statusError) continue;
        if (fs::remove(it->path(), statusError))
            HB_STD::debugPrintFmt("{}: a killed write's temporary file is removed", it->path().string());
    }
}

} // namespace

std::vector<DirEntry> collectFolders(const std::vector<fs::path>& folders, std::error_code& error,
                                     const DirFilter& filter)
{
    error.clear();
    std::deque<fs::path> queue;
    for (const fs::path& folder : folders)
    {
        fs::file_status status = fs::status(folder, error);
        if (status.type() == fs::file_type::not_found)
            error.clear();
        else if (error)
            return {};
        if (fs::is_directory(status)) queue.push_back(folder);
    }

    std::vector<DirEntry> entries;
    std::unordered_set<std::string> resolvedSeen;
    while (!queue.empty())
    {
        fs::path folder = std::move(queue.front());
        queue.pop_front();
        fs::file_status own = fs::symlink_status(folder, error);
        if (error) return {};
        fs::path resolved = fs::canonical(folder, error);
        if (error) return {};
        bool seenBefore = !resolvedSeen.insert(resolved.string()).second;
        entries.push_back({fs::is_symlink(own), seenBefore, folder, resolved});
        if (!seenBefore && !queueSubFolders(folder, queue, error)) return {};
    }

    if (filter) std::erase_if(entries, [&filter](const DirEntry& entry) { return !filter(entry); });
    return entries;
}

std::string permsToText(uint32_t perms)
{
    if (perms == kPermsUnknown) return "perms_not_known";
    if (perms == 0) return "no_perms";

    struct Group
    {
        uint32_t shift; // of the read, write, execute triple
        const char* all;
        const char* read;
        const char* write;
        const char* exe;
    };
    static constexpr Group kGroups[] = {
        {6, "owner_all ", "owner_read ", "owner_write ", "owner_exe "},
        {3, "group_all ", "group_read ", "group_write ", "group_exe "},
        {0, "others_all ", "others_read ", "others_write ", "others_exe "},
    };
    struct Flag
    {
        uint32_t bit;
        const char* word;
    };
    static constexpr Flag kFlags[] = {
        {kPermsSymlink, "symlink_perms "}, {04000, "set_uid_on_exe "},
        {02000, "set_gid_on_exe "},        {01000, "sticky_bit "},
        {kPermsAdd, "add_perms "},         {kPermsRemove, "remove_perms "},
    };

    std::string text;
    for (const Group& group : kGroups)
    {
        uint32_t bits = (perms >> group.shift) & 07;
        if (bits == 07)
        {
            text += group.all;
            continue;
        }
        if (bits & 04) text += group.read;
        if (bits & 02) text += group.write;
        if (bits & 01) text += group.exe;
    }
    for (const Flag& flag : kFlags)
        if (perms & flag.bit) text += flag.word;
    return text;
}

std::filesystem::path replacedFile(const std::filesystem::path& path)
{
    constexpr int kMaxLinks = 40; // as the kernel follows them
    fs::path at = path;
    std::error_code error;
    for (int links = 0; fs::is_symlink(fs::symlink_status(at, error)); ++links)
    {
        const fs::path target = fs::read_symlink(at, error);
        if (error || links == kMaxLinks) return path;
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    return at;
}

bool writeReplacing(const std::filesystem::path& link, std::string_view bytes)
{
    const fs::path path = replacedFile(link);
    removeLeftTemporaries(path);
    const std::filesystem::path temporary = path.string() + "." + std::to_string(::getpid()) + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = std::fflush(file) == 0 && written;
    written = std::fclose(file) == 0 && written;
    const int writeError = errno;
    std::error_code error;
    if (written) std::filesystem::rename(temporary, path, error);
    if (written && !error) return true;
    const int failure = written ? error.value() : writeError;
    std::filesystem::remove(temporary, error);
    errno = failure;
    return false;
}

fs::path freeDamagedName(const fs::path& file)
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
    const std::string base = file.string() + ".damaged-" + stamp;
    fs::path name = base;
    std::error_code error;
    for (int n = 2; fs::exists(fs::symlink_status(name, error)); ++n)
        name = base + "-" + std::to_string(n);
    return name;
}

std::optional<fs::path> keepDamagedCopy(const fs::path& file)
{
    const fs::path kept = freeDamagedName(file);
    std::error_code error;
    fs::copy_file(file, kept, error);
    if (error)
    {
        HB_STD::debugPrintFmt("ERROR: {} did not read whole and cannot be kept as {}: {}", file.string(),
                              kept.string(), error.message());
        return std::nullopt;
    }
    HB_STD::debugPrintFmt("{} did not read whole: it is kept as {}", file.string(), kept.string());
    return kept;
}

} // namespace HB_FilesystemSupport

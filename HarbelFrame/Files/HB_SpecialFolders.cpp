/*
 * Finds, and on request creates, the folders for presets, modules, samples and other data. A
 * look-up starts from a base folder of the user or the machine, taken from the environment or a
 * default, and LevelWalk then adds one name after another, passing levels to SEnsureDirectory,
 * where the mode decides what happens to a missing one. Look-ups in the machine's domain go
 * through inMachineDomain, which falls back to the user's folders. An empty path means "no folder"
 * and passes through the remaining steps unchanged. The inner functions may throw; SFindDirectory
 * and SFindModuleDirectory turn that into a log line and an empty result.
 */
#include "Files/HB_SpecialFolders.h"

#include "Core/Log/HB_STD_Log.h"
#include "Files/HB_DesktopFiles.h"
#include "Files/HB_FilesystemSupport.h"

#include <cstdlib>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Level names, case-sensitive as written: on Linux "Presets" and "presets" are two folders.
constexpr const char* kAudio = "Audio";
constexpr const char* kPlugIns = "Plug-Ins";
constexpr const char* kPresets = "Presets";
constexpr const char* kModules = "Modules";
constexpr const char* kTunefiles = "Tunefiles";
constexpr const char* kVST = "VST";
constexpr const char* kComponents = "Components";
constexpr const char* kNKS = "NKS";
constexpr const char* kCCMaps = "CCMaps";
constexpr const char* kMetaAssignment = "MetaAssignment";
constexpr const char* kPresetDatabase = "PresetDatabase";
constexpr const char* kWavetables = "Wavetables";
constexpr const char* kModalProfiles = "Modal Profiles";
constexpr const char* kSamples = "Samples";
// The leading dot hides this folder in ordinary listings.
constexpr const char* kPreviews = ".previews";
constexpr const char* kBackups = "Backups";
constexpr const char* kReceipts = "Receipts";
constexpr const char* kThemes = "Themes";
constexpr const char* kLocale = "Locale";
constexpr const char* kMidiPrograms = "MIDI Programs";
// Not a folder name: SFindModuleDirectory compares the module's name with it.
constexpr const char* kTuningModule = "Tuning";

// ---- base folders ----------------------------------------------------------------------------

// An environment variable that names an absolute path; the XDG rules ignore relative ones.
HB_OptionalPath absolutePathFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    // An empty variable is refused here too, as its first character is the terminator.
    if (value == nullptr || value[0] != '/') return std::nullopt;
    return fs::path(value);
}

// HOME comes first; the account database is asked only when HOME is unset or not absolute.
HB_OptionalPath homeFolder()
{
    if (HB_OptionalPath home = absolutePathFromEnvironment("HOME")) return home;
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, and only found staying null tells that
    // case.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] != '/')
        return std::nullopt;
    // pw_dir points into buffer, so the path has to be copied out before the function returns.
    return fs::path(found->pw_dir);
}

HB_OptionalPath userDataHome()
{
    if (HB_OptionalPath dataHome = absolutePathFromEnvironment("XDG_DATA_HOME")) return dataHome;
    if (HB_OptionalPath home = homeFolder()) return *home / ".local" / "share";
    return std::nullopt;
}

fs::path machineDataFolder()
{
    const char* value = std::getenv("XDG_DATA_DIRS");
    std::string_view dirs = value != nullptr ? value : "";
    // Only the first entry counts: "/opt/share:/usr/share" gives "/opt/share". Without a colon
    // find gives npos and the whole value is taken. An empty or relative first entry leads to the
    // default, even when a later one is absolute.
    std::string_view first = dirs.substr(0, dirs.find(':'));
    if (first.starts_with('/')) return fs::path(first);
    return "/usr/local/share";
}

// A folder this process may make entries in. Root passes every permission check, so for root a
// folder that grants no one write access (such as /proc) counts as not writable.
bool isWritableFolder(const fs::path& folder)
{
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    // Making an entry in a folder takes search permission as well as write permission.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return false;
    // The mask picks the write bits of owner, group and others: 0755 leaves 0200, but 0555 leaves
    // 0, which is not writable even for root.
    return ::geteuid() != 0 || (info.st_mode & 0222) != 0;
}

// Only joins the names; the disk is not looked at and nothing is created.
HB_OptionalPath below(const HB_OptionalPath& base, const char* name)
{
    if (!base) return std::nullopt;
    return *base / name;
}

// ---- levels ----------------------------------------------------------------------------------

// Appends a caller's folder name; "a/b" adds two levels, "" none. A ".." element would leave
// the product's folders and is refused.
fs::path appendName(const fs::path& path, std::string_view name)
{
    // Elements are joined one at a time and hold no '/', so a name that begins with one can't
    // replace path: "/x" with "/a/./b" gives "/x/a/b".
    fs::path result = path;
    while (!name.empty())
    {
        size_t end = name.find('/');
        std::string_view element = name.substr(0, end);
        name = end == std::string_view::npos ? std::string_view() : name.substr(end + 1);
        if (element == "..") throw std::invalid_argument("folder name with '..' refused");
        if (!element.empty() && element != ".") result /= element;
    }
    return result;
}

// Walks the levels of one look-up; the first level that gives empty ends it.
class LevelWalk
{
  public:
    LevelWalk(HB_OptionalPath base, int32_t mode) : mPath(std::move(base)), mMode(mode) {}

    // Adds a level without checking or creating it. A later ensure() creates it along with its own
    // level if it is missing.
    LevelWalk& append(std::string_view name)
    {
        if (mPath) mPath = appendName(*mPath, name);
        return *this;
    }

    // The path may change to a link's target here, and the following levels then go below that
    // target. An empty name adds nothing, so the current level is just checked again.
    LevelWalk& ensure(std::string_view name)
    {
        append(name);
        if (mPath) mPath = SEnsureDirectory(*mPath, mMode);
        return *this;
    }

    // The reference points into the walk, which is often a temporary: callers must copy the path
    // within the same expression, as the functions below do by returning it by value.
    const HB_OptionalPath& result() const { return mPath; }

  private:
    HB_OptionalPath mPath;
    int32_t mMode;
};

// Empty when the account has no entry, so that the log line can still be written.
std::string accountName(uid_t owner)
{
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(owner, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
    return found->pw_name;
}

std::string groupName(gid_t group)
{
    std::vector<char> buffer(16384);
    struct group entry;
    struct group* found = nullptr;
    if (getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
    return found->gr_name;
}

// Tells, before a folder is made, who owns the folder it goes into (the link itself for a link).
void logParentAttributes(const fs::path& path)
{
    const std::string& text = path.native();
    size_t separator = text.rfind('/');
    if (separator == std::string::npos) return;
    // For "/a/b/c" this is "/a/b". When several levels are missing the parent is missing too,
    // lstat fails and nothing is logged.
    std::string parent = text.substr(0, separator);
    struct stat info;
    if (::lstat(parent.c_str(), &info) != 0) return;
    HB_STD::debugPrintFmt("file attributes for '{}': posix {} owner '{}' group '{}'", parent,
                          static_cast<unsigned>(info.st_mode & 07777), accountName(info.st_uid),
                          groupName(info.st_gid));
}

// A non-folder at a level: only a link file whose target is a folder elsewhere continues.
HB_OptionalPath followSystemLink(const fs::path& path)
{
    // Both flags start false, so the path is refused unless the call sets them.
    bool targetDiffers = false;
    bool targetIsFolder = false;
    HB_OptionalPath resolved = resolveSystemLink(path, targetDiffers, targetIsFolder);
    if (!resolved || !targetDiffers || !targetIsFolder) return std::nullopt;
    HB_FilesystemSupport::fixPermissions(path);
    return resolved;
}

// ---- folder kinds ----------------------------------------------------------------------------

struct Names
{
    int32_t domain;
    // References to the caller's strings: a Names, and any copy of it, is valid only while those
    // strings live.
    const std::string& maker;
    const std::string& product;
    const std::string& sub;
    int32_t mode;
};

HB_OptionalPath appSupport(const Names& names)
{
    return SFindSystemFolder(names.domain, NSApplicationSupportDirectory);
}

// Base folder / maker. An empty maker name adds no level, and the base folder itself is the
// result.
HB_OptionalPath makerFolder(const Names& names)
{
    return LevelWalk(appSupport(names), names.mode).ensure(names.maker).result();
}

// Goes through makerFolder, so the maker's level is checked or created before the product's.
HB_OptionalPath productFolder(const Names& names)
{
    return LevelWalk(makerFolder(names), names.mode).ensure(names.product).result();
}

// Library / Audio / Presets / maker / sub, with the product's name in the last place when sub is
// empty. Below "/usr/local/share", maker "M" and product "P" give
// "/usr/local/share/Audio/Presets/M/P".
HB_OptionalPath presetsFolder(const Names& names)
{
    return LevelWalk(SFindSystemFolder(names.domain, NSLibraryDirectory), names.mode)
        .append(kAudio)
        .ensure(kPresets)
        .ensure(names.maker)
        .ensure(names.sub.empty() ? names.product : names.sub)
        .result();
}

// With an empty sub the result is the product's NKS folder itself.
HB_OptionalPath nksFolder(const Names& names)
{
    return LevelWalk(productFolder(names), names.mode).ensure(kNKS).ensure(names.sub).result();
}

// Shared by all makers: of the names only domain and mode are used.
HB_OptionalPath pluginFolder(const Names& names, const char* format)
{
    return LevelWalk(SFindSystemFolder(names.domain, NSLibraryDirectory), names.mode)
        .append(kAudio)
        .append(kPlugIns)
        .ensure(format)
        .result();
}

HB_OptionalPath documentationFolder(const Names& names)
{
    return LevelWalk(SFindSystemFolder(names.domain, NSDocumentationDirectory), names.mode)
        .ensure(names.maker)
        .ensure(names.product)
        .result();
}

HB_OptionalPath ensureBelow(const HB_OptionalPath& base, const char* name, int32_t mode)
{
    return LevelWalk(base, mode).ensure(name).result();
}

// The folder name of the kinds that are one level below the product's folder; null otherwise.
const char* productSubFolder(int32_t kind)
{
    // A kind listed here needs no case in findKind, which asks this table first.
    switch (kind)
    {
    case kFolderModules:
        return kModules;
    case kFolderMetaAssignment:
        return kMetaAssignment;
    case kFolderPresetDatabase:
        return kPresetDatabase;
    case kFolderWavetables:
        return kWavetables;
    case kFolderModalProfiles:
        return kModalProfiles;
    case kFolderBackups:
        return kBackups;
    case kFolderReceipts:
        return kReceipts;
    case kFolderLocale:
        return kLocale;
    case kFolderSamples:
        return kSamples;
    default:
        return nullptr;
    }
}

// The folder name of the kinds that are one level below the maker's folder; null otherwise.
const char* makerSubFolder(int32_t kind)
{
    switch (kind)
    {
    case kFolderTunefiles:
        return kTunefiles;
    case kFolderCCMaps:
        return kCCMaps;
    case kFolderThemes:
        return kThemes;
    default:
        return nullptr;
    }
}

// One domain's folder of a kind; may throw.
HB_OptionalPath findKind(int32_t kind, const Names& names)
{
    // Both tables answer null for a kind they don't hold, and the search goes on to the switch.
    if (const char* name = productSubFolder(kind)) return ensureBelow(productFolder(names), name, names.mode);
    if (const char* name = makerSubFolder(kind)) return ensureBelow(makerFolder(names), name, names.mode);
    switch (kind)
    {
    case kFolderProduct:
        return productFolder(names);
    case kFolderPresets:
        return presetsFolder(names);
    case kFolderNKS:
        return nksFolder(names);
    case kFolderLibrary:
        // The base folder is returned as it is: the mode isn't applied, so it may not exist.
        return SFindSystemFolder(names.domain, NSLibraryDirectory);
    case kFolderMaker:
    case kFolderMakerShared:
        return makerFolder(names);
    case kFolderVST:
        return pluginFolder(names, kVST);
    case kFolderComponents:
        return pluginFolder(names, kComponents);
    case kFolderDesktop:
        // The user's folder whatever domain was asked for, as the machine has none;
        // kFolderDownloads and kFolderUserLibrary do the same.
        return SFindSystemFolder(kDomainUser, NSDesktopDirectory);
    case kFolderDocumentation:
        return documentationFolder(names);
    case kFolderDownloads:
        return SFindSystemFolder(kDomainUser, NSDownloadsDirectory);
    case kFolderPreviews:
        return ensureBelow(nksFolder(names), kPreviews, names.mode);
    case kFolderUserLibrary:
        return SFindSystemFolder(kDomainUser, NSLibraryDirectory);
    default:
        return std::nullopt; // 19, 22, anything outside 0 to 27, and 25 (findInDomain's)
    }
}

Names withDomainAndMode(const Names& names, int32_t domain, int32_t mode)
{
    // The copy refers to the same strings; only domain and mode are its own.
    Names changed = names;
    changed.domain = domain;
    changed.mode = mode;
    return changed;
}

// The machine-wide folder where it exists or this user could make it; otherwise the same folder in
// the user's data folder, so that a user who may not write the machine's folders still has one.
// lookup (Names) -> HB_OptionalPath builds the folder from the names' domain.
template <typename Lookup> HB_OptionalPath inMachineDomain(const Lookup& lookup, const Names& names)
{
    // First try, with kMustExist whatever the caller's mode, so that nothing is created before it
    // is known whether the folder exists.
    if (HB_OptionalPath machine = lookup(withDomainAndMode(names, kDomainLocal, kMustExist))) return machine;
    if (names.mode != kMustExist)
    {
        // kPathOnly gives the place where the folder would go, still without creating anything,
        // for the permission test.
        const HB_OptionalPath wanted = lookup(withDomainAndMode(names, kDomainLocal, kPathOnly));
        if (wanted && isWritableByUser(*wanted))
            if (HB_OptionalPath machine = lookup(withDomainAndMode(names, kDomainLocal, names.mode)))
                return machine;
    }
    // The caller's own mode applies here, so with kMustExist the result is empty when the user has
    // no such folder either.
    return lookup(withDomainAndMode(names, kDomainUser, names.mode));
}

template <typename Lookup> HB_OptionalPath inDomain(const Lookup& lookup, const Names& names)
{
    // Any domain value other than these two is treated as the machine's.
    if (names.domain == kDomainUser || names.domain == kDomainNetwork) return lookup(names);
    return inMachineDomain(lookup, names);
}

// May throw; SFindDirectory catches. The MIDI programs are the machine's whatever the domain.
HB_OptionalPath findInDomain(int32_t kind, const Names& names)
{
    if (kind == kFolderMidiPrograms)
        return inMachineDomain(
            [](const Names& n) { return ensureBelow(presetsFolder(n), kMidiPrograms, n.mode); }, names);
    return inDomain([kind](const Names& n) { return findKind(kind, n); }, names);
}

} // namespace

HB_OptionalPath SFindSystemFolder(int32_t domain, NSSearchPathDirectory systemFolder)
{
    if (domain == kDomainNetwork) return std::nullopt; // no network Library on Linux
    if (domain == kDomainUser)
    {
        switch (systemFolder)
        {
        case NSLibraryDirectory:
        // Both kinds share one folder on Linux, in the machine's domain too.
        case NSApplicationSupportDirectory:
            return userDataHome();
        case NSDocumentationDirectory:
            return below(userDataHome(), "Documentation");
        case NSDesktopDirectory:
            return below(homeFolder(), "Desktop");
        case NSDownloadsDirectory:
            return below(homeFolder(), "Downloads");
        }
        // Reached for a systemFolder value that has no case above.
        return std::nullopt;
    }
    switch (systemFolder)
    {
    case NSLibraryDirectory:
    case NSApplicationSupportDirectory:
        return machineDataFolder();
    case NSDocumentationDirectory:
        return machineDataFolder() / "Documentation";
    default:
        return std::nullopt; // the machine has no Desktop or Downloads
    }
}

// Returns the path to go on with, or empty to end the walk. A missing folder is returned as it is
// for kPathOnly, refused for kMustExist and created, parents included, for any other mode.
HB_OptionalPath SEnsureDirectory(const fs::path& path, int32_t mode)
{
    std::error_code error;
    // links followed: a link to a folder is that folder
    fs::file_status status = fs::status(path, error);
    if (fs::exists(status))
    {
        if (!fs::is_directory(status)) return followSystemLink(path);
        // Done in every mode, so a mere look-up also reaches fixPermissions for an existing
        // folder.
        HB_FilesystemSupport::fixPermissions(path);
        return path;
    }
    if (mode == kPathOnly) return path;
    if (mode == kMustExist) return std::nullopt;

    logParentAttributes(path);
    HB_STD::debugPrintFmt("Creating directories '{}'", path.string());
    // Resets error on success, so the "not found" left by fs::status doesn't count as a failure. A
    // folder that another process made in the meantime is no error either.
    fs::create_directories(path, error);
    if (error) return std::nullopt; // a dangling link, a read-only or machine-wide folder, ...
    HB_FilesystemSupport::fixPermissions(path);
    return path;
}

HB_OptionalPath SFindDirectory(HB_FolderKind kind, int32_t domain, const std::string& maker,
                               const std::string& product, const std::string& sub, int32_t mode)
{
    try
    {
        // The temporary Names refers to this function's arguments, which outlive the call.
        return findInDomain(kind, Names{domain, maker, product, sub, mode});
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrintFmt("SFindDirectory failed for domain:{} type:{} - {}", domain,
                              static_cast<int32_t>(kind), error.what());
    }
    catch (...)
    {
        HB_STD::debugPrintFmt("SFindDirectory failed for domain:{} type:{} - {}", domain,
                              static_cast<int32_t>(kind), "unknown exception");
    }
    return std::nullopt;
}

HB_OptionalPath SFindModuleDirectory(int32_t domain, const std::string& maker, const std::string& product,
                                     const std::string& sub, const std::string& moduleName, int32_t mode)
{
    try
    {
        // Built as a function of Names because inDomain may call it up to three times, with
        // different domains and modes.
        const auto lookup = [&moduleName](const Names& names) -> HB_OptionalPath
        {
            if (moduleName == kTuningModule) return findKind(kFolderTunefiles, names); // exactly "Tuning"
            // Below the product's Modules folder; an empty module name gives that folder itself.
            return LevelWalk(findKind(kFolderModules, names), names.mode).ensure(moduleName).result();
        };
        return inDomain(lookup, Names{domain, maker, product, sub, mode});
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrintFmt("SFindModuleDirectory failed for module :{} - {}", moduleName, error.what());
    }
    catch (...)
    {
        HB_STD::debugPrintFmt("SFindModuleDirectory failed for module :{} - {}", moduleName,
                              "unknown exception");
    }
    return std::nullopt;
}

// The nearest existing level decides, since the missing ones would be created in it: for
// "/usr/local/share/M/P" with no "M" yet, that is "/usr/local/share". If that level is a file, the
// answer is false.
bool isWritableByUser(const fs::path& folder)
{
    std::error_code error;
    for (fs::path level = folder;; level = level.parent_path())
    {
        if (fs::exists(level, error)) return isWritableFolder(level);
        // A root is its own parent, and so is the empty path that a relative one ends in; without
        // this test the loop would not end there.
        if (level == level.parent_path()) return false;
    }
}

std::string getTempDirectory()
{
    // Fixed: TMPDIR is not consulted.
    static const std::string temp = "/tmp";
    return temp;
}

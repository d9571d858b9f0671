#pragma once
/* File-system operations over paths, used instead of raw file-system calls.

   Every operation answers a failure with its result (false, an absent value, an empty or partial
   list, 0) and at most one log line with "{}" placeholders; none lets a file-system exception
   reach its caller. Linux file systems are case-sensitive: names that differ only in case are
   different entries everywhere below. The operations that need the desktop (trash, file
   viewer) live apart from these. */

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace HB_FilesystemSupport
{

// Permission bits as the file-system library numbers them (octal POSIX bits plus modifiers).
inline constexpr uint32_t kPermsOwnerAll = 0700;
inline constexpr uint32_t kPermsAdd = 0x1000;
inline constexpr uint32_t kPermsRemove = 0x2000;
inline constexpr uint32_t kPermsSymlink = 0x4000;
inline constexpr uint32_t kPermsUnknown = 0xFFFF;

// Copies a file, or a folder with everything below it (folder links are followed), to a
// destination that must not exist yet. A failed copy removes what it wrote; a folder link that
// leads back into the folder being copied fails the copy.
bool copy(const std::filesystem::path& source, const std::filesystem::path& destination);

// Renames; across volumes copies and then removes the source.
bool move(const std::filesystem::path& source, const std::filesystem::path& destination);

// Makes sure that a folder exists at path (with its parents) and repairs its permissions.
bool createDirectory(const std::filesystem::path& path);

// Writes the bytes to a temporary file beside path, then renames it over path, so a failed or
// interrupted write leaves the old file whole. A path that is a symbolic link (a dotfiles set-up)
// keeps its link: the file it leads to is replaced, from a temporary file beside that one. The
// temporary files of killed writes ("<file>.<pid>.tmp" of a process that is gone, untouched for a
// minute) are removed first. False (and the old file untouched) on any failure, with errno saying
// why.
bool writeReplacing(const std::filesystem::path& path, std::string_view bytes);
// The file a write that replaces path renames over: path, or, when path is a symbolic link, the
// path its links lead to (a dangling link's target included), so that the link stays. A chain of
// more than 40 links (a loop) leads nowhere: path itself.
std::filesystem::path replacedFile(const std::filesystem::path& path);

// "<file>.damaged-<UTC time>", with "-2", "-3", ... added while that name is taken: where a file
// that did not read whole is kept before it is replaced.
std::filesystem::path freeDamagedName(const std::filesystem::path& file);
// Copies a file that did not read whole to freeDamagedName (with a log line), so what its reader
// could not take stays for the user; absent (with a log line) when it cannot be copied.
std::optional<std::filesystem::path> keepDamagedCopy(const std::filesystem::path& file);

// Adds owner read, write and execute when any of the three is missing; a missing path is fine.
bool fixPermissions(const std::filesystem::path& path);

// Absent when either path cannot be examined (a path that does not exist included).
std::optional<bool> pathsOnSameVolume(const std::filesystem::path& a, const std::filesystem::path& b);

// What list() gives per entry.
enum ListMode : int32_t
{
    kListStem = 0,     // name without its last extension
    kListFileName = 1, // name
    kListFullPath = 2, // path (any other value too)
};

// One level of folder; leaves out names beginning with "." or "__MACOSX". allEntries zero keeps
// regular files only (links to regular files included); sort 1 sorts in ascending byte order.
std::vector<std::string> list(const std::filesystem::path& folder, int32_t mode, int32_t allEntries,
                              int32_t sort);

// Entries one level deep whose name does not begin with "."; 0 when the folder cannot be read.
uint64_t countEntries(const std::filesystem::path& folder, int32_t allEntries);

// One folder met by collectFolders.
struct DirEntry
{
    bool isSymlink = false;             // the folder's own path is a symbolic link
    bool seenBefore = false;            // its resolvedPath was collected earlier in the walk
    std::filesystem::path path;         // as the walk reached it
    std::filesystem::path resolvedPath; // absolute, every link resolved
};

using DirFilter = std::function<bool(const DirEntry&)>;

// Breadth-first walk of the folder trees below folders, through folder links; a folder reached
// twice is walked the first time only. An error (other than a missing path or a link that leads
// nowhere) gives an empty result with the error left in error. With a filter, only the entries
// it accepts are returned, in collection order.
std::vector<DirEntry> collectFolders(const std::vector<std::filesystem::path>& folders,
                                     std::error_code& error, const DirFilter& filter = {});

// "owner_all group_read ..." words, each followed by a blank; see HB_FilesystemSupport.cpp.
std::string permsToText(uint32_t perms);

} // namespace HB_FilesystemSupport

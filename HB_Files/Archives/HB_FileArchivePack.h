#pragma once
/* Unpacking archives into folders and packing folders into ZIP archives, on a worker thread with
   progress and prompts, or (unpackSynced) on the calling thread. An existing destination is
   replaced (moved to the trash) only on an explicit replace; every other decision leaves it.
   A folder's files are handed to the writer by path and read once while the archive is written;
   only bytes from inside another archive are held, and flushed every kPackFlushCount files. */

#include "Archives/HB_FileArchive.h"
#include "Archives/HB_FileArchiveThreads.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace HB_FileArchive
{

using PathPairs = std::vector<std::pair<std::filesystem::path, std::filesystem::path>>;

// Each archive goes into a folder named after it without its last two extensions, inside
// destination or beside the archive. The caller stores the thread in context->thread.
std::unique_ptr<std::thread> unpack(std::vector<std::filesystem::path> archives,
                                    std::optional<std::filesystem::path> destination, Verbose verbose,
                                    ProgressHandle progress, std::shared_ptr<PackThreadContext> context);
// (archive, folder) pairs; true when every pair and entry succeeded.
bool __unpack(const PathPairs& pairs, Verbose verbose, ProgressHandle progress,
              std::shared_ptr<PackThreadContext> context);
bool unpackSynced(const std::filesystem::path& archive, const std::filesystem::path& destination,
                  bool overwrite);

// Packs each source into an archive of type (a ZIP kind) in destination or beside the source.
bool packFolders(Type type, const std::vector<std::filesystem::path>& sources,
                 const std::optional<std::filesystem::path>& destination, Verbose verbose,
                 ProgressHandle progress, std::shared_ptr<PackThreadContext> context);
// (source, folder receiving the archive) pairs; true when every pair succeeded.
bool __pack(Type type, const PathPairs& pairs, Verbose verbose, ProgressHandle progress,
            std::shared_ptr<PackThreadContext> context);

bool ensureDirectory(const std::filesystem::path& folder);
bool isHiddenPath(const std::filesystem::path& path); // an element begins with "."

inline constexpr size_t kPackFlushCount = 100; // files whose bytes a pack holds before it flushes

} // namespace HB_FileArchive

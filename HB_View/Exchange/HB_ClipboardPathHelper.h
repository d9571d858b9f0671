#pragma once
/* Local paths for clipboard entries that have none yet. A PathHelper turns one entry of an item
   into a file on disk: the entry's own path when it has one, otherwise a fresh private temporary
   folder into which a promise is fulfilled or a packed folder is unpacked. The helper owns that
   folder and removes it when it goes, so callers keep their helpers alive exactly as long as
   they need the files. Editor thread only. */

#include "Exchange/HB_Clipboard.h"

#include <filesystem>
#include <optional>
#include <string>

namespace HB_Clipboard
{

inline constexpr const char* kPromiseFolderPrefix = "com.ostrel.clipboard-promises.";

// A new folder only this process can enter, made atomically under $TMPDIR (or /tmp): a name
// picked by an existence test and created later could be taken, or planted as a link, meanwhile.
// Nothing when it cannot be made.
std::optional<std::filesystem::path> makePromiseFolderPath();
// An optional path for a log line: its text, or "[std::nullopt]".
std::string formatOptionalPath(const std::optional<std::filesystem::path>& path);

class PathHelper
{
  public:
    PathHelper(Item* item, Type type, bool unpack = true) : mItem(item), mType(type), mUnpack(unpack) {}
    PathHelper(PathHelper&& other) noexcept;
    PathHelper& operator=(PathHelper&& other) noexcept;
    PathHelper(const PathHelper&) = delete;
    PathHelper& operator=(const PathHelper&) = delete;
    ~PathHelper();

    // The entry's local path; nothing without an item, a matching entry, or a fulfilled promise.
    std::optional<std::filesystem::path> getPath();

  private:
    void removeTemporaryFolder() noexcept;

    Item* mItem; // borrowed
    Type mType;
    bool mUnpack;
    std::optional<std::filesystem::path> mCachedPath;
    // The temporary folder made for it, removed as a whole: never derived from what a promiser
    // answered, which may name a place outside it.
    std::optional<std::filesystem::path> mFolder;
};

} // namespace HB_Clipboard

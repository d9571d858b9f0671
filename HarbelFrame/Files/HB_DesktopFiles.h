#pragma once
/* File operations that need the desktop: the trash, showing an item in the file viewer, opening
   a file with its default application, and resolving links that stand for other files.

   On Linux the trash is the freedesktop.org one ($XDG_DATA_HOME/Trash, with a ".trashinfo" per
   item so file managers can put items back), the file viewer and the default application are
   reached through "xdg-open", started without a shell with the absolute path as its only
   argument (a path is never read as an option, a URL or a command), and the links that stand for
   other files are symbolic links. The opener runs detached: the calls wait only until it has
   been started. Like the Finder calls they replace, these belong on the main thread. */

#include <filesystem>
#include <optional>

namespace HB_FilesystemSupport
{

// Moves the item (a dangling link included) into the user's trash; false when it does not
// exist or the move is refused. isFolder only matters where URLs need it, not here.
bool moveToTrash(const std::filesystem::path& path, std::optional<bool> isFolder = std::nullopt);

// Shows the item's folder in the file viewer (a file viewer cannot be asked to select on Linux).
// A missing item opens its folder when that exists, else false. Throws the file-system
// library's error when a status cannot be read for another reason than not found.
bool selectInFileViewer(const std::filesystem::path& path);
// As selectInFileViewer, but an existing folder is opened itself.
bool openInFileViewer(const std::filesystem::path& path);
// True when the system's opener was started for the file.
bool openWithDefaultApplication(const std::filesystem::path& path);

} // namespace HB_FilesystemSupport

// A folder gives itself (targetIsFolder true); a symbolic link to a file gives its target with
// every link resolved (targetDiffers true when that is another path); any other file gives
// itself. Nothing, with a log line, when the path does not exist (a dangling or endless link
// included) or its link cannot be resolved. Never throws.
std::optional<std::filesystem::path> resolveSystemLink(const std::filesystem::path& path, bool& targetDiffers,
                                                       bool& targetIsFolder);

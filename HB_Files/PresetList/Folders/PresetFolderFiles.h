#pragma once
/* Files the folder tree makes out of clipboard content: a favourites file an item carries or
   promises, the presets of a folder copied into a directory tree, and single files added to a
   ZIP archive being written. Promises are fulfilled into a private folder of this process (mode
   0700, under $XDG_RUNTIME_DIR or the cache folder), never into a fixed shared one. GUI thread
   only. */

#include "Exchange/HB_Clipboard.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class PresetFolder;

namespace HB_FileArchive
{
class Writer;
}

// The favourites file of an item with a Favourites entry; a promised one is written once into
// the promise folder (emptied first) and its path kept in the item. "" when there is none.
std::string getFavouritesFilePath(HB_Clipboard::Item& item);

// This process's private folder for fulfilled promises, made on first use and removed at exit;
// nothing when it cannot be made.
std::optional<std::filesystem::path> getPrivatePromiseFolder();
// A new folder of mode 0700, made atomically in the first of the bases where that works.
std::optional<std::filesystem::path> makePrivatePromiseFolder(const std::vector<std::filesystem::path>& bases);

struct ArchiveTarget
{
    HB_FileArchive::Writer& writer;
    std::string archivePath;
};
// Adds the file as folderInArchive/nameInArchive and commits; a success appends the name to added.
void addFileToArchive(ArchiveTarget& target, const std::string& folderInArchive, const std::string& nameInArchive,
                      const std::string& filePath, std::vector<std::string>& added);

// Copies the folder's presets into target and each child into a sub-directory named by its title
// (made a valid file name that stays inside target). A name taken by another source gets a
// counter; the item records each written path with its source. File-system errors throw.
void copyPresetsTo(HB_Clipboard::Item& item, const std::filesystem::path& target, PresetFolder& folder,
                   int64_t maxNameLength);
// The directory name a folder title is written under inside a copy or an archive.
std::string makeCopyDirectoryName(const std::string& title);

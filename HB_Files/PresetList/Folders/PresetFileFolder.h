#pragma once
/* Folders that stand for a directory on disk: the common part of the merged file-system folders
   (PresetMergedFSFolder.h) and the database folders (PresetDBFolder.h). The abilities the folder
   view offers are asked of the disk each time; the first level below the root ("Local", "User")
   is never renamed or trashed. A drop onto the folder is judged from a summary of the clipboard
   (FolderDropSummary), which the editor makes from its drag session. */

#include "PresetList/Folders/PresetFolder.h"

#include <filesystem>
#include <memory>
#include <string>

namespace HB_FileArchive
{
class Reader;
class Writer;
} // namespace HB_FileArchive

class PresetFileFolder : public PresetFolder
{
  public:
    PresetFileFolder(const std::string& name, const std::filesystem::path& directory);

    const std::filesystem::path& getDirectory() const { return directory; }

    uint32_t getDragType(int32_t) const override { return 54; } // move added
    bool canRename() const override;
    bool canDelete() const override;
    bool canCreateFolder() const override;
    bool canMoveToTrash() const override;
    bool matchesFSPath(const std::filesystem::path& p) const override { return directory == p; }
    bool isAvailable() const override { return exists(); }
    bool hasContent() const override { return true; }
    bool canBeDisplayRoot() const override { return true; }
    std::string getTypeName() const override { return "File Folder"; }

    // Rebuilds the sub-folders from the disk.
    virtual void rescan() = 0;
    // A new, detached folder of the same family for a sub-directory.
    virtual std::unique_ptr<PresetFileFolder> makeSubFolder(const std::string& name,
                                                            const std::filesystem::path& subDirectory) = 0;

    // Writes a ZIP archive of the directory to target; every failure is a log line.
    void pack(const std::filesystem::path& target);

    // ---- Drops, clipboard copies, icon and commands (PresetFileFolder_Exchange.cpp).
    HB_DragDrop::DropEvaluation evaluateDrop(HB_DragDrop::Session& session) override;
    // Copies (also unpacking) or moves what the session holds into the directory.
    std::vector<std::string> handleDrop(HB_DragDrop::Session& session) override;
    // Modes 0 and 1 the directory itself, 2 a promised ZIP of it.
    void copyToClipboard(HB_Clipboard::Clipboard& clipboard, HB_Clipboard::Promiser* promiser,
                         int32_t mode) override;
    void pack(HB_Clipboard::Item&, int32_t, const std::filesystem::path& target) override { pack(target); }
    HB_Graphic* getIcon(PresetListEditor& editor, bool wanted) override;
    void performCommand(const std::string& command, const std::vector<std::string>& arguments) override;
    void rename(const std::string& newName) override;

  protected:
    bool exists() const; // any kind of entry, also a dangling link
    // The directories whose content the folder shows.
    virtual std::vector<std::filesystem::path> getShownDirectories() const { return {directory}; }
    // A sub-directory that resolves to a directory of this folder or of a file folder above it
    // (a link back up the tree); logged. Rebuilding a subtree skips such entries, or it would not end.
    bool leadsBackIntoTree(const std::filesystem::path& subDirectory) const;

  private:
    std::filesystem::path directory;
};

// Creates the folder's directory with its missing parents (file-system errors pass on).
void createDirectoryIfMissing(const PresetFileFolder& folder);

// Whether dropped files fit the list; the first that does not is named in a message.
bool checkDroppedPresetFiles(ModulePresetList& list, const std::vector<std::string>& paths);

// Packs the reader's entries (listed from the directory) into the open writer, committing after
// every kPackCommitCount files so that memory stays bounded; the writer is closed at the end.
inline constexpr size_t kPackCommitCount = 100;
void packEntries(HB_FileArchive::Reader& reader, HB_FileArchive::Writer& writer,
                 const std::filesystem::path& directory);

// What a drag brings onto a file folder (the list's clipboard evaluation).
struct FolderDropSummary
{
    uint32_t flags = 0;        // 1 packed folders among the items, 4 other items, 2 all could move
    int32_t total = 0;         // items that fit the list
    int32_t alreadyHere = 0;   // files already in the folder's directory
    int32_t sameVolume = 0;    // items on the folder's volume
    int32_t packedFolders = 0; // ZIP archives
    int32_t sameFolder = 0;    // folders that are the folder's directory itself
};

// The operations a file folder offers for a drop and the item count shown with them.
struct FolderDropOffer
{
    uint32_t operations = 0; // HB_DragDrop::Operation bits: 1 unpack, 2 move, 4 copy
    int32_t count = 0;
    bool duplication = false;
};
FolderDropOffer offerFolderDrop(const FolderDropSummary& summary, bool optionHeld,
                                uint32_t allowedOperations);
// The label template of the chosen operation, untranslated; "{folder}" stands for the title.
std::string folderDropLabel(uint32_t chosenOperation, const FolderDropOffer& offer,
                            const FolderDropSummary& summary);

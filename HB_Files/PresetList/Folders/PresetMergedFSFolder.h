#pragma once
/* Folders of module-preset and tuning lists, read straight from the disk: one folder shows what
   several directories hold, and its sub-folders are the union by name of their sub-directories.
   New files go into the folder's own directory. The top folder ("Local") merges a root directory
   with each of its immediate sub-directories, whose names then do not appear as folders.

   Every attach or rescan rebuilds the subtree from the disk and every preset listing reads the
   directories again; nothing is cached. Links are followed, but a directory that resolves to one
   already on the folder's path is left out, so a link back to an ancestor ends. */

#include "PresetList/Folders/PresetFileFolder.h"

#include <filesystem>
#include <string>
#include <vector>

class PresetMergedFSFolder : public PresetFileFolder
{
  public:
    PresetMergedFSFolder(const std::string& name, const std::filesystem::path& directory,
                         std::vector<std::filesystem::path> mergedPaths);

    bool matchesFSPath(const std::filesystem::path& p) const override;
    bool isAvailable() const override;
    uint32_t getPresetCount() override { return static_cast<uint32_t>(getPresets().size()); }
    std::vector<PresetListItem> getPresets() override;
    bool hasPresets() override { return !getPresets().empty(); }
    void updatePath() override;
    void rescan() override;
    std::unique_ptr<PresetFileFolder> makeSubFolder(const std::string& name,
                                                    const std::filesystem::path& subDirectory) override;
    virtual std::vector<std::filesystem::path> getMergedPaths() const { return mergedPaths; }
    virtual std::vector<std::string> getExcludedNames() const { return {}; }

  protected:
    bool isAttached() const;
    std::vector<std::filesystem::path> getShownDirectories() const override { return getMergedPaths(); }

  private:
    std::vector<std::filesystem::path> mergedPaths;
};

class PresetModuleRootFSFolder : public PresetMergedFSFolder
{
  public:
    PresetModuleRootFSFolder(const std::string& name, const std::filesystem::path& directory,
                             const std::filesystem::path& rootDirectory);
    std::vector<std::filesystem::path> getMergedPaths() const override;
    std::vector<std::string> getExcludedNames() const override;

  private:
    std::filesystem::path rootDirectory;
};

class PresetTuneRootFSFolder : public PresetModuleRootFSFolder
{
  public:
    using PresetModuleRootFSFolder::PresetModuleRootFSFolder;
};

// The immediate sub-directories of dir (links followed), each once, in listing order; a listing
// error is logged and ends the listing.
std::vector<std::filesystem::path> listSubDirectories(const std::filesystem::path& dir);

#pragma once
/* The file folders of the patch list ("Local", "User" and below): a directory on disk whose
   presets come from the preset database, those whose stored folder equals the folder's tree path
   (sub-folders are not included). The tree path is bound to the query, never pasted, so any
   folder name (quotes, brackets, GLOB characters) finds exactly its presets. Sub-folders are
   rebuilt from the database's folder tree or, without one, from the disk. */

#include "PresetDB/Search/HB_PresetQueries.h"
#include "PresetList/Folders/PresetFileFolder.h"

namespace HB_Presets
{
struct FolderTreeNode;
}

class PresetDBFolder : public PresetFileFolder
{
  public:
    PresetDBFolder(const std::string& name, const std::filesystem::path& directory);

    uint32_t getPresetCount() override;
    std::vector<PresetListItem> getPresets() override;
    void setPath(const std::filesystem::path& treePath) override;
    void rescan() override;
    std::unique_ptr<PresetFileFolder> makeSubFolder(const std::string& name,
                                                    const std::filesystem::path& subDirectory) override;
    // Replaces the children by the entry's sub-entries (none without an entry).
    void rebuildFromFolderCache(const HB_Presets::FolderTreeNode* entry);

    const HB_Presets::BoundQuery& getPathCondition() const { return pathCondition; }

  private:
    HB_Presets::BoundQuery pathCondition; // empty until the folder has a tree path
};

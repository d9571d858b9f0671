#pragma once
/* The folder of one tag: it lists the presets below the display root that carry the tag and
   tags the presets dropped on it. A plain drop changes the tag (the other tags of its group, or of
   all child groups of the group's parent, give way first); with the modifier, or as soon as one
   dragged preset has the tag, the tag is only added. The showcase folder is a locked tag folder:
   no drops, no remove entry, shown as the list's "Hide Showcase Folder" preference says. */

#include "PresetList/Folders/PresetFolderWithCountInName.h"

namespace HB_Tags
{
struct Tag;
class Description;
}

class PresetTagFolder : public PresetFolderWithCountInName
{
  public:
    PresetTagFolder(const HB_Tags::Tag& tag, bool useAltName, bool locked);
    PresetTagFolder(int64_t tagID, const std::string& name, bool locked);

    HB_DragDrop::DropEvaluation evaluateDrop(HB_DragDrop::Session& session) override;
    std::vector<std::string> handleDrop(HB_DragDrop::Session& session) override;
    std::string getRemoveText() override;
    void remove(const std::vector<PresetListItem*>& items) override;
    HB_Graphic* getIcon(PresetListEditor& editor, bool wanted) override;
    std::vector<PresetFolder*> getChildren() const override; // those with content
    uint32_t getPresetCount() override;
    std::vector<PresetListItem> getPresets() override;
    void updatePath() override;
    void handleDatabaseReady() override { markCountOutdated(); }
    void handlePresetTagChanged(bool) override { markCountOutdated(); }
    void handleDisplayRootChanged() override { markCountOutdated(); }
    void handlePresetListChanged() override { markCountOutdated(); }
    std::pair<int64_t, bool> getTagID() const override { return {tagID, true}; }
    std::string getTypeName() const override { return "Tag"; }

  private:
    // The tag ids a change drop removes first: the tag's group, or the child groups of its parent.
    std::optional<std::pair<int64_t, int64_t>> getChangeRange(const HB_Tags::Description& tags) const;

    int64_t tagID;
    bool locked;
};

class ShowcaseFolder : public PresetTagFolder
{
  public:
    ShowcaseFolder(int64_t tagID, const std::string& name);

    void setHidden(bool hidden) override;
    bool isHidden() const override;
};

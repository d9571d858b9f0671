#pragma once
/* "[no Tags]": the presets below the display root that carry no tag of the tag groups (ids from
   20000 up; the marks and the first group do not count). Presets dropped on it lose every tag
   from 10000 up. */

#include "PresetList/Folders/PresetFolderWithCountInName.h"

class PresetUntaggedFolder : public PresetFolderWithCountInName
{
  public:
    PresetUntaggedFolder();

    HB_DragDrop::DropEvaluation evaluateDrop(HB_DragDrop::Session& session) override;
    std::vector<std::string> handleDrop(HB_DragDrop::Session& session) override;
    HB_Graphic* getIcon(PresetListEditor& editor, bool wanted) override;
    uint32_t getPresetCount() override;
    std::vector<PresetListItem> getPresets() override;
    void updatePath() override;
    void handleDatabaseReady() override { markCountOutdated(); }
    void handlePresetTagChanged(bool) override { markCountOutdated(); }
    void handleDisplayRootChanged() override { markCountOutdated(); }
    void handlePresetListChanged() override { markCountOutdated(); }
    std::string getTypeName() const override { return "Untagged"; }
};

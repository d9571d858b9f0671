#pragma once
// "Duplicate Names": the presets below the display root whose name occurs more than once there.

#include "PresetDB/Search/HB_PresetQueries.h"
#include "PresetList/Folders/PresetFolderWithCountInName.h"

class PresetDoubleNameFolder : public PresetFolderWithCountInName
{
  public:
    PresetDoubleNameFolder();

    void setHidden(bool isHidden) override;
    bool isHidden() const override;
    HB_Graphic* getIcon(PresetListEditor& editor, bool wanted) override
    {
        return lookUpIcon(editor, wanted, "BrowserIcon-SearchFolder");
    }
    std::string getTypeName() const override { return "Double Names"; }
    uint32_t getPresetCount() override;
    std::vector<PresetListItem> getPresets() override;
    void updatePath() override;
    void handleDatabaseReady() override { markCountOutdated(); }
    // Only a new name can change who shares a name; tags cannot.
    void handlePresetMetaDataChanged(HB_PresetMetaDataType type) override;
    void handleDisplayRootChanged() override { markCountOutdated(); }
    void handlePresetListChanged() override { markCountOutdated(); }
    void handleDatabaseChanged() override { markCountOutdated(); }

  private:
    HB_Presets::PathFilter getPathFilter() const;
};

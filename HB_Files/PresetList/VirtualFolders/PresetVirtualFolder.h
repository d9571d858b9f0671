#pragma once
/* Plain grouping folders with no presets of their own: the folder of a tag group, and "Tags",
   which holds the tag groups and "[no Tags]". Whether "Tags" shows is the list's "Hide Tags
   Folder" preference. */

#include "PresetList/Folders/PresetFolder.h"

#include <optional>
#include <string>

class PresetVirtualFolder : public PresetFolder
{
  public:
    PresetVirtualFolder(const std::string& name, std::optional<std::string> iconName);

    HB_Graphic* getIcon(PresetListEditor& editor, bool wanted) override;
    std::string getTypeName() const override { return {}; }

  private:
    std::optional<std::string> iconName; // the icon graphic's base name; none: no icon
};

class TagsParentFolder : public PresetVirtualFolder
{
  public:
    TagsParentFolder();

    void setHidden(bool hidden) override;
    bool isHidden() const override;
};

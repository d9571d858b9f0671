#pragma once
/* The "Author" folder: one value folder per author (PresetMetaDataParentFolder.h). Presets, file
   folders and browser folders dropped on it get a new author typed into the dialog. Whether it
   shows is the list's "Hide Author Folder" preference. */

#include "PresetList/VirtualFolders/PresetMetaDataParentFolder.h"

class PresetAuthorParentFolder : public PresetMetaDataParentFolder
{
  public:
    explicit PresetAuthorParentFolder(const std::string& name);

    HB_DragDrop::DropEvaluation evaluateDrop(HB_DragDrop::Session& session) override;
    void setHidden(bool hidden) override;
    bool isHidden() const override;
    HB_Graphic* getIcon(PresetListEditor& editor, bool wanted) override;

  protected:
    std::map<std::string, std::string> getDialogValues() const override { return {{"NameSize", "256"}}; }
};

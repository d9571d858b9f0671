#pragma once
/* The "Bank" folder: one value folder per bank (PresetMetaDataParentFolder.h). A drop creates a
   new bank from the dropped presets and folders; the dialog proposes a name from what was
   dragged (one preset's name, the folder of several, a dragged folder's title). Whether it shows
   is the list's "Hide Bank Folder" preference. */

#include "PresetList/VirtualFolders/PresetMetaDataParentFolder.h"

class PresetBankParentFolder : public PresetMetaDataParentFolder
{
  public:
    explicit PresetBankParentFolder(const std::string& name);

    HB_DragDrop::DropEvaluation evaluateDrop(HB_DragDrop::Session& session) override;
    void setHidden(bool hidden) override;
    bool isHidden() const override;
    HB_Graphic* getIcon(PresetListEditor& editor, bool wanted) override;

    const std::string& getSuggestedBankName() const { return suggestedBankName; }

  protected:
    std::map<std::string, std::string> getDialogValues() const override
    {
        return {{"NameText", suggestedBankName}, {"NameSize", "64"}};
    }

  private:
    std::string suggestedBankName; // proposed by the last drop evaluation
};

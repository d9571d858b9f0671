#pragma once
/* The folder of one value of a metadata field (an author or a bank): it lists the presets below
   the display root that carry the value, gives the value to presets and folders dropped on it
   (dropping one value folder on another of the same field merges them), removes the value from
   its presets and renames it on all of them. The value is bound to the condition's '?', never
   pasted, so any text (quotes, colons, slashes) matches exactly. The parents that make one such
   child per value are in PresetAuthorParentFolder.h. */

#include "PresetList/Folders/PresetFolderWithCountInName.h"

#include <string>
#include <vector>

class PresetListEditor;

// The field's name in labels and type names: 1 "Author", 2 "Description", 3 "Usage", 4 "Name",
// 5 "Path", 6 "Tag", 7 "Bank"; any other: empty.
std::string getMetaDataTypeName(int32_t metaDataType);
// The name of the folder of presets without a value: "[no Bank]" for 7, else "[no Author]".
std::string getEmptyValueFolderName(int32_t metaDataType);
// A new author or bank text may hold neither '/' nor '\'; a refusal shows the message.
bool isValidMetaDataName(const std::string& text, PresetListEditor* editor);

class PresetMetaDataFolder : public PresetFolderWithCountInName
{
  public:
    // An empty name becomes the type's empty-value name.
    PresetMetaDataFolder(const std::string& name, const std::string& condition,
                         const std::vector<std::string>& conditionValues, HB_PresetMetaDataType metaDataType);

    HB_DragDrop::DropEvaluation evaluateDrop(HB_DragDrop::Session& session) override;
    std::vector<std::string> handleDrop(HB_DragDrop::Session& session) override;
    HB_Graphic* getIcon(PresetListEditor& editor, bool wanted) override;
    bool canRename() const override { return !isEmptyValueFolder(); }
    bool canMoveToTrash() const override { return !isEmptyValueFolder(); }
    std::string getRemoveAllText() override;
    uint32_t getPresetCount() override;
    std::vector<PresetListItem> getPresets() override;
    void updatePath() override;
    void handleDatabaseReady() override { markCountOutdated(); }
    void handlePresetTagChanged(bool) override { markCountOutdated(); }
    void handleDisplayRootChanged() override { markCountOutdated(); }
    void handlePresetListChanged() override { markCountOutdated(); }
    void rename(const std::string& newName) override;
    void performCommand(const std::string& command, const std::vector<std::string>& arguments) override;
    std::string getTypeName() const override { return getMetaDataTypeName(metaDataType); }

    HB_PresetMetaDataType getMetaDataType() const { return metaDataType; }
    bool isEmptyValueFolder() const { return getName() == getEmptyValueFolderName(metaDataType); }

  private:
    struct DroppedEntries
    {
        int32_t count = 0;
        std::vector<std::string> paths;
        const PresetMetaDataFolder* mergeSource = nullptr; // the one entry is a folder of this field
    };
    DroppedEntries readDrop(HB_DragDrop::Session& session, ModulePresetList& list, bool collectPaths);
    HB_Presets::BoundQuery makeCondition() const;
    void removeValue();

    std::string condition; // on main.presets as p, one '?' per value
    std::vector<std::string> conditionValues;
    HB_PresetMetaDataType metaDataType;
};

#pragma once
/* The common part of the "Author" and "Bank" folders (PresetAuthorParentFolder.h,
   PresetBankParentFolder.h): one PresetMetaDataFolder child per value the database knows below
   the display root, ordered without regard to case, and the empty-value child last. A rebuild
   keeps the child of a value it finds again (with its open state and children) and drops the
   others. Presets and folders dropped on the parent get a new value typed into the skin's dialog;
   the command "New Author..." ("New Bank...") gives the last drop's presets the typed value. */

#include "PresetList/Folders/PresetFolder.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

class PresetMetaDataParentFolder : public PresetFolder
{
  public:
    struct Field
    {
        HB_PresetMetaDataType type;
        const char* column;         // "p.author"
        const char* newItemCommand; // "New Author..."
        const char* dialog;         // the skin's dialog that asks for the value
        const char* iconName;
    };
    PresetMetaDataParentFolder(const std::string& name, const Field& field);

    std::vector<std::string> handleDrop(HB_DragDrop::Session& session) override;
    void updatePath() override;
    void handleDatabaseReady() override { rebuildChildren(); }
    void handlePresetMetaDataChanged(HB_PresetMetaDataType type) override;
    void handleDisplayRootChanged() override;
    void handlePresetListChanged() override { rebuildChildren(); }
    void handleDatabaseChanged() override { rebuildChildren(); }
    bool hasContent() const override { return true; }
    void performCommand(const std::string& command, const std::vector<std::string>& arguments) override;
    std::optional<std::string> getNewItemCommand() const override { return field.newItemCommand; }
    std::vector<std::string> getPendingPresets() const override { return pendingPresets; }
    std::string getTypeName() const override;

    // Replaces the children by the values found; nothing changes without a list or database.
    void rebuildChildren();

  protected:
    // The dialog's starting values ("NameSize", ...).
    virtual std::map<std::string, std::string> getDialogValues() const = 0;
    // A browser folder dragged onto the parent, unless it is one of the parent's own values.
    PresetFolder* findDraggedOtherFolder(HB_Clipboard::Item& item, ModulePresetList& list) const;
    // A file-system folder in the list's preset folders that holds a text preset.
    static bool isPresetDirectory(ModulePresetList& list, const std::string& path);
    void chooseAssignOperation(HB_DragDrop::Session& session, HB_DragDrop::DropEvaluation& evaluation,
                               const std::string& label) const;

    const Field& field;

  private:
    std::vector<std::string> pendingPresets; // the text presets of the last drop, in drop order
};

inline constexpr const char* kFolderEmptyLabel = "Folder empty - Nothing to Do";

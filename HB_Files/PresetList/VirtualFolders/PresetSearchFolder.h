#pragma once
/* The search folders of the patch list: "Search History" and "Saved Searches" (PresetSearchFolder),
   each with one PresetSearchItemFolder per search of its list, which lists what that search finds
   below the display root. The search lists live in the preset database and are shared by every
   list on it; any change to them is announced to every list (handleSearchListChanged) and the
   item folders are made anew, so nothing keeps a pointer to one: a search keeps its identity
   through its shared SearchItem. */

#include "PresetList/Folders/PresetFolderWithCountInName.h"

#include <memory>
#include <string>
#include <vector>

namespace HB_Presets
{
class SearchList;
struct SearchItem;
} // namespace HB_Presets

class PresetSearchItemFolder;

class PresetSearchFolder : public PresetFolder
{
  public:
    enum Kind : int32_t
    {
        kSavedSearches = 0,
        kSearchHistory = 1,
    };
    PresetSearchFolder(std::shared_ptr<HB_Presets::SearchList> searchList, int32_t kind);

    void setHidden(bool isHidden) override;
    bool isHidden() const override;
    std::string getTypeName() const override { return "Search"; }
    uint32_t getPresetCount() override;
    bool hasContent() const override;
    HB_Graphic* getIcon(PresetListEditor& editor, bool wanted) override;
    void handleDatabaseReady() override { rebuildChildren(); }
    void handleSearchListChanged() override { rebuildChildren(); }
    // "Saved Searches" takes one history search dragged from the folder view and saves it.
    HB_DragDrop::DropEvaluation evaluateDrop(HB_DragDrop::Session& session) override;
    std::vector<std::string> handleDrop(HB_DragDrop::Session& session) override;

    std::vector<std::string> getCommands() const override;
    // The list's command ("Clear" of the history), then the children again.
    void performCommand(const std::string& command, const std::vector<std::string>& arguments) override;

    int32_t getKind() const { return kind; }
    const std::shared_ptr<HB_Presets::SearchList>& getSearchList() const { return searchList; }

  private:
    void rebuildChildren();
    // The history search a drag brings to this folder; null unless this is "Saved Searches" and
    // the drag is that one folder.
    PresetSearchItemFolder* findDraggedHistorySearch(HB_DragDrop::Session& session) const;

    std::shared_ptr<HB_Presets::SearchList> searchList; // shared with the database
    int32_t kind;
    HB_Graphic* icon = nullptr; // looked up once
};

class PresetSearchItemFolder : public PresetFolderWithCountInName
{
  public:
    explicit PresetSearchItemFolder(std::shared_ptr<HB_Presets::SearchItem> item);

    std::string getTypeName() const override { return "Search"; }
    const std::string& getTitle() const override { return shownTitle; }
    std::string getBaseDisplayName() const override { return shownTitle; }
    bool canRename() const override;
    uint32_t getPresetCount() override;
    std::vector<PresetListItem> getPresets() override;
    bool hasContent() const override { return true; }
    HB_Graphic* getIcon(PresetListEditor& editor, bool wanted) override; // the parent's
    void updatePath() override;
    void handleDatabaseReady() override { refresh(); }
    void handlePresetTagChanged(bool) override { refresh(); }
    void handlePresetMetaDataChanged(HB_PresetMetaDataType) override { refresh(); }
    void handleDisplayRootChanged() override { refresh(); }
    void handlePresetListChanged() override { refresh(); }
    void handleSearchItemChanged() override { refresh(); }
    // A saved search gets the name; a refused name is shown through the editor.
    void rename(const std::string& newName) override;

    // Moves a history search into the saved searches and selects its new folder.
    void handleSaveSearch();
    // Deletes a saved search; the parent is selected when searches are left.
    void deleteSearch();
    // {"Save Search"} below the history, {"Delete"} below the saved searches.
    std::vector<std::string> getCommands() const override;
    void performCommand(const std::string& command, const std::vector<std::string>& arguments) override;

    const std::shared_ptr<HB_Presets::SearchItem>& getSearchItem() const { return searchItem; }

  private:
    PresetSearchFolder* getSearchFolder() const;
    void refresh();
    void refreshTitle();
    void setTitle(const std::string& text);

    std::string title;                                  // the search's name, else its text
    std::string shownTitle;                             // the title, "all presets" for a search without text
    std::shared_ptr<HB_Presets::SearchItem> searchItem; // shared with its search list
};

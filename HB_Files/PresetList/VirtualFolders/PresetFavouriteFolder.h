#pragma once
/* Favourite marks and their folders. Every preset carries at most one mark: -1 none, 0 "Junk",
   1 and up "Favourite N", the index of a tag in the first tag group. PresetFavouriteFolder lists
   the presets of one mark below the display root (junk included even while the list hides junk
   elsewhere), marks presets dropped on it, merges another favourite folder dropped on it, and
   imports a favourites file dropped on it (PresetFavouritesImport.h). PresetFavouriteParentFolder
   is "Favourites", which holds the folders of marks 1 and up and imports files by their own
   marks. */

#include "PresetList/Folders/PresetFolderWithCountInName.h"

// -1 "None", 0 "Junk", 1 to 98 "Favourite N", anything else "?".
std::string getFavouriteMarkName(int32_t mark);
// -1 and 0 empty, 1 to 98 the number, anything else "?".
std::string getFavouriteMarkShortName(int32_t mark);
// "Junk" 0; "Favourite N" with N from 1 to 99 (read from the 11th character on) N; else -1.
int32_t getFavouriteMarkFromName(const std::string& name);
// -1 "FavIcon-None", 0 "JunkIcon", 1 to 98 "FavIcon-N", anything else empty.
std::string getFavouriteMarkIconName(int32_t mark);
HB_Graphic* getFavouriteMarkIcon(int32_t mark, PresetListEditor& editor);

class PresetFavouriteFolder : public PresetFolderWithCountInName
{
  public:
    explicit PresetFavouriteFolder(int32_t mark);

    HB_DragDrop::DropEvaluation evaluateDrop(HB_DragDrop::Session& session) override;
    std::vector<std::string> handleDrop(HB_DragDrop::Session& session) override;
    // Mode 1 promises a favourites file of the mark, mode 2 a ZIP, mode 0 the folder itself.
    void copyToClipboard(HB_Clipboard::Clipboard& clipboard, HB_Clipboard::Promiser* promiser, int32_t mode) override;
    void pack(HB_Clipboard::Item& item, int32_t type, const std::filesystem::path& target) override;
    uint32_t getDragType(int32_t mode) const override { return mode ? 5 : 52; }
    void setHidden(bool hidden) override;
    bool isHidden() const override;
    HB_Graphic* getIcon(PresetListEditor& editor, bool wanted) override;
    bool canMoveToTrash() const override { return true; }
    std::string getRemoveAllText() override;
    uint32_t getPresetCount() override;
    std::vector<PresetListItem> getPresets() override;
    void updatePath() override;
    void handleDatabaseReady() override { markCountOutdated(); }
    void handlePresetTagChanged(bool) override { markCountOutdated(); }
    void handleDisplayRootChanged() override { markCountOutdated(); }
    void handlePresetListChanged() override { markCountOutdated(); }
    void performCommand(const std::string& command, const std::vector<std::string>& arguments) override;
    std::pair<int64_t, bool> getTagID() const override { return {favouriteMark, true}; }
    std::string getTypeName() const override { return "Favourite"; }

    int32_t getFavouriteMark() const { return favouriteMark; }

  private:
    // The mark's tag id; none without a tags description that has the mark.
    std::optional<int64_t> findTagID() const;
    HB_DragDrop::DropEvaluation evaluateMarkDrop(HB_DragDrop::Session& session, ModulePresetList& list);

    std::string removeAllText; // the text getRemoveAllText gave last
    int32_t favouriteMark;
};

class PresetFavouriteParentFolder : public PresetFolder
{
  public:
    PresetFavouriteParentFolder();

    HB_DragDrop::DropEvaluation evaluateDrop(HB_DragDrop::Session& session) override;
    std::vector<std::string> handleDrop(HB_DragDrop::Session& session) override;
    // Modes 1 and 2 promise a favourites file of every mark (a ZIP for 2, which pack leaves empty).
    void copyToClipboard(HB_Clipboard::Clipboard& clipboard, HB_Clipboard::Promiser* promiser, int32_t mode) override;
    void pack(HB_Clipboard::Item& item, int32_t type, const std::filesystem::path& target) override;
    uint32_t getDragType(int32_t) const override { return 5; }
    void setHidden(bool hidden) override;
    bool isHidden() const override;
    HB_Graphic* getIcon(PresetListEditor& editor, bool wanted) override;
    bool canStartDrag(unsigned flags) const override { return (flags & 1) != 0; }
    std::string getTypeName() const override { return "Favourites"; }
};

// Puts a favourites-file promise (mode 1) or a ZIP promise (mode 2) of the folder on the clipboard.
void promiseFavouritesFile(const PresetFolder& folder, HB_Clipboard::Clipboard& clipboard,
                           HB_Clipboard::Promiser* promiser, int32_t mode);
// Writes the favourites file of the mark (none: of every mark) at the target; needs write access.
void writeFavouritesFile(const PresetFolder& folder, std::optional<int32_t> mark, const std::filesystem::path& target);

// The dragged item that carries a favourites file; null when none does.
HB_Clipboard::Item* findFavouritesFileItem(HB_DragDrop::Session& session);

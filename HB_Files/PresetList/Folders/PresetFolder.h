#pragma once
/* The folder tree of a preset list. Every node is a PresetFolder: a name, a tree path ("/" for
   the root, "/Local/Bass" below it), a depth (1 for the root's children), owned children in
   display order, and its open and hidden state. The root (PresetRootFolder) belongs to a
   ModulePresetList and answers for the whole tree who its list is.

   The kinds: PresetFileFolder.h (folders that stand for a directory), PresetMergedFSFolder.h
   (module and tuning lists: several directories shown as one, straight from the disk) and
   PresetDBFolder.h (the patch list: presets from the preset database). Folders are rebuilt freely,
   so whatever outlives a rebuild (selection, display root) keeps a tree path and finds the folder
   again (findDBPathInPresets). GUI thread only. */

#include "Exchange/HB_DragDrop.h"
#include "PresetDB/Database/HB_PresetRecords.h"
#include "PresetList/Model/PresetListItem.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class HB_Graphic;
class ModulePresetList;
class PresetFolderMenu;
class PresetListEditor;

class PresetFolder
{
  public:
    explicit PresetFolder(const std::string& name);
    virtual ~PresetFolder() = default;
    PresetFolder(const PresetFolder&) = delete;
    PresetFolder& operator=(const PresetFolder&) = delete;

    virtual void dumpTree();
    virtual void dump();
    virtual void setOpen(bool isOpen) { open = isOpen; }
    bool isOpen() const { return open; }
    virtual void setHidden(bool isHidden) { hidden = isHidden; }
    virtual bool isHidden() const { return hidden; }
    virtual bool isVisible() const;
    virtual const std::string& getName() const { return name; }
    virtual bool isRoot() const { return false; }
    virtual std::string getDisplayName() const { return name; }
    virtual const std::string& getTitle() const { return getName(); }
    virtual std::string getTypeName() const = 0;

    // Abilities offered by the folder view.
    virtual bool canRename() const { return false; }
    virtual bool canDelete() const { return false; }
    virtual bool canCreateFolder() const { return false; }
    virtual bool canMoveToTrash() const { return false; }
    virtual bool canBeDisplayRoot() const { return false; }
    virtual bool canStartDrag(unsigned /*flags*/) const { return draggable; }
    void setDraggable(bool canDrag) { draggable = canDrag; }
    // Drag operation bits offered when the folder is dragged out of the folder view.
    virtual uint32_t getDragType(int32_t /*mode*/) const { return 52; }

    // Tree.
    const std::filesystem::path& getPath() const { return path; }
    virtual void setPath(const std::filesystem::path& treePath) { path = treePath; }
    int32_t getDepth() const { return depth; }
    PresetFolder* getParent() const { return parent; }
    virtual std::vector<PresetFolder*> getChildren() const;
    size_t getNumChildren() const { return children.size(); }
    void setParent(PresetFolder* newParent);
    virtual void updatePath();
    PresetFolder* addChild(std::unique_ptr<PresetFolder> child, bool atFront = false);
    void removeChild(PresetFolder* child);
    PresetFolder* getNextFolder(bool intoClosed) const;
    PresetFolder* getPreviousFolder(bool intoClosed) const;
    PresetFolder* getFirstChild() const { return children.front().get(); }
    PresetFolder* getLastChild() const { return children.back().get(); }
    PresetFolder* getAncestorAtDepth(int32_t ancestorDepth);
    uint32_t getNumSubFolders(bool all) const;
    virtual ModulePresetList* getModulePresetList() const;

    // Search below this folder: direct children first, then their subtrees.
    PresetFolder* findFolderIf(const std::function<bool(PresetFolder*)>& predicate) const;
    PresetFolder* find(const std::string& folderName, bool fileFoldersOnly) const;
    PresetFolder* findDBPathInPresets(const std::filesystem::path& treePath, bool fileFoldersOnly) const;
    PresetFolder* findFSPathInPresets(const std::filesystem::path& fsPath) const;
    virtual bool matchesFSPath(const std::filesystem::path&) const { return false; }
    virtual bool isAvailable() const { return false; }
    // A folder of one search's results, which the browser pages.
    virtual bool isSearchItemFolder() const { return false; }

    // Presets.
    virtual uint32_t getPresetCount() { return 0; }
    virtual std::vector<PresetListItem> getPresets() { return {}; }
    std::vector<std::filesystem::path> getPresetPaths();
    virtual bool hasPresets() { return !getPresets().empty(); }
    virtual bool hasContent() const;

    // Hooks of the list's database changes.
    virtual void handleDatabaseReady() {}
    virtual void handlePresetTagChanged(bool) {}
    virtual void handlePresetMetaDataChanged(HB_PresetMetaDataType) {}
    virtual void handleDisplayRootChanged() {}
    virtual void handlePresetListChanged() {}
    virtual void handleSearchListChanged() {}
    virtual void handleSearchItemChanged() {}

    virtual void rename(const std::string&) {}
    virtual std::pair<int64_t, bool> getTagID() const { return {0, false}; }
    virtual void updateCount() { countOutdated = false; }

    // ---- Drops, removal, commands and icons of the folder view. A drop answers with the paths
    // of the preset files it affected.
    virtual HB_DragDrop::DropEvaluation evaluateDrop(HB_DragDrop::Session&) { return {}; }
    virtual std::vector<std::string> handleDrop(HB_DragDrop::Session&) { return {}; }
    // Removing selected rows from what the folder stands for (a tag); empty text: not offered.
    virtual std::string getRemoveText() { return {}; }
    virtual void remove(const std::vector<PresetListItem*>&) {}
    // The title of the folder's recycle entry, translated; performCommand with it carries it out.
    virtual std::string getRemoveAllText();
    virtual void performCommand(const std::string& /*command*/, const std::vector<std::string>& /*arguments*/) {}
    // The commands performCommand knows besides the recycle text, untranslated.
    virtual std::vector<std::string> getCommands() const { return {}; }
    // The folder view's menu. The recycle entry is titled getRemoveAllText and enabled when the
    // folder has a list and canMoveToTrash; the folder's own entries are one per command, and
    // whether there are any is the answer (a null menu only asks).
    void addRecycleMenuItem(PresetFolderMenu* menu);
    bool addFolderMenuItems(PresetFolderMenu* menu);
    virtual std::optional<std::string> getNewItemCommand() const { return std::nullopt; }
    virtual std::vector<std::string> getPendingPresets() const { return {}; }
    virtual std::string getBaseDisplayName() const { return getName(); }
    virtual void handleDatabaseChanged() {}
    // Null for no icon; graphics belong to the editor.
    virtual HB_Graphic* getIcon(PresetListEditor& /*editor*/, bool /*wanted*/) { return nullptr; }
    // Puts the folder on the clipboard as a promise the promiser fulfils later through pack:
    // mode 2 a packed folder ("<title>.zip"), otherwise a folder with its tree path.
    virtual void copyToClipboard(HB_Clipboard::Clipboard& clipboard, HB_Clipboard::Promiser* promiser, int32_t mode);
    // Writes what the folder promised (of the clipboard type) at the target; nothing here.
    // Writes the presets and sub-folders as a directory tree at target.
    virtual void pack(HB_Clipboard::Item& item, int32_t type, const std::filesystem::path& target);
    // Writes the folder into destination for a promised entry (type 3 a ZIP, 2 a folder, else a
    // file) and gives the path written, "" when nothing was.
    std::string getPromisedPaths(HB_Clipboard::Item& item, int32_t type, const std::filesystem::path& destination);

    // Set by the folder view for every folder whose row it drew in its last drawing.
    bool drawnInView = false;
    // The preset count is not known yet; cleared by updateCount.
    bool countOutdated = true;

  protected:
    void clearChildren() { children.clear(); }
    std::vector<std::unique_ptr<PresetFolder>>& childList() { return children; }
    void sortChildrenByName();

    bool draggable = true;
    HB_Graphic* icon = nullptr; // borrowed from the editor's graphics: a cache some kinds use

  private:
    std::string name;
    int32_t depth = 0;
    bool open = false;
    PresetFolder* parent = nullptr; // borrowed: the parent owns this folder
    std::vector<std::unique_ptr<PresetFolder>> children;
    std::filesystem::path path;
    bool hidden = false;
};

class PresetRootFolder : public PresetFolder
{
  public:
    explicit PresetRootFolder(ModulePresetList* list);
    bool isRoot() const override { return true; }
    void updatePath() override {}
    ModulePresetList* getModulePresetList() const override { return modulePresetList; }
    bool canBeDisplayRoot() const override { return true; }
    std::string getTypeName() const override { return {}; }

  private:
    ModulePresetList* modulePresetList; // borrowed: the list owns its root
};

// Root first, then the subtrees depth first, later children before earlier ones.
void forEachFolder(PresetFolder* start, const std::function<void(PresetFolder*)>& visit);
bool isHiddenInTree(const PresetFolder* folder);
void openAncestors(PresetFolder* folder);
bool isAncestorOrSelf(const PresetFolder* ancestor, const PresetFolder* folder);
std::filesystem::path buildTreePath(const PresetFolder* folder);

// Preset file kinds by extension (exact, case-sensitive).
bool hasExtension(const std::filesystem::path& path, const std::string& extension);
bool isAnyPresetFile(const std::filesystem::path& path);
bool isPatchFile(const std::filesystem::path& path);
bool isTuningFile(const std::filesystem::path& path);
// The preset files of a list kind; none for a kind without preset files.
using PresetFileFilter = bool (*)(const std::filesystem::path&);
PresetFileFilter presetFileFilterForKind(int32_t kind);

// The translation of the text through the folder's list, the text itself without one.
std::string translateForFolder(const PresetFolder& folder, const std::string& text);

// The editor's graphic graphicName + ".svg", else + ".SVG", else the bare name; null when none is
// there or the icon is not wanted.
HB_Graphic* lookUpIcon(PresetListEditor& editor, bool wanted, const std::string& graphicName);

// A drag read by the folders. The browser folder a dragged item stands for (its tree path as
// FolderDBPath), null for an item of another module or product or a folder that has gone.
PresetFolder* getDraggedFolder(HB_Clipboard::Item& item, ModulePresetList& list);
// The preset paths of that folder and of its direct children.
std::vector<std::filesystem::path> getDraggedFolderPresetPaths(HB_Clipboard::Item& item, ModulePresetList& list);
// The preset files a drop brings into the list: with anyFile every file not named "._*", else the
// text presets only; dragged browser folders give their presets, file-system folders in the
// list's preset folders every matching file below them. A path may come twice.
std::vector<std::string> collectDroppedPresetFiles(HB_DragDrop::Session& session, ModulePresetList& list,
                                                   bool anyFile);
// Whether a dragged file may go into the list: by the item's module info when it has some (a drag
// from the editor), else by the file's own header (a drag from the file manager).
bool isCompatibleDroppedFile(HB_Clipboard::Item& item, const ModulePresetList& list, const std::string& path);
// The clipboard types of a drop of text presets: the list's type (a patch as the maker's preset
// type), then Folder.
std::vector<HB_Clipboard::Type> textPresetDropTypes(const ModulePresetList& list);

// The file name a folder dropped out of the browser is written under: packed (mode 2) the title
// with ".zip"; otherwise a valid file name without a leading '.', "folder" when nothing is left.
std::string makeFolderDropName(const std::string& title, int32_t mode);


#pragma once
/* HB_FileTree: an object tree that mirrors the wanted files below a folder, for menus.

   scanDirectory builds it once: one node per folder that holds a wanted file somewhere below
   it, one leaf per wanted file; in every folder the files come first, then the sub-folders,
   each group sorted by a case-folded, locale-collated comparison of the names. Symbolic links
   are followed, except a folder link that leads back into a folder being scanned (a cycle),
   which is logged and left out. The three menu builders write a tree, or part of it, into the
   view manager's native menu table: nested, as a flat list of folders, or as a flat list of one
   folder's files. Every item carries its node as user pointer.

   A tree is built and read by one thread at a time; nodes are owned through the HB_Tree links,
   so deleting the root deletes the tree. */

#include "Core/Objects/HB_Object.h"

#include <cstdint>
#include <string>
#include <vector>

class HB_NativeMenuTable;

class HB_FileTree : public HB_Tree
{
  public:
    static constexpr int32_t kMenuCommand = 5; // item id of every file-tree menu item

    HB_FileTree() = default;
    HB_FileTree(std::string name, bool isFolder) : mName(std::move(name)), mIsFolder(isFolder) {}

    // "Top" for a node without parent, else the stored name.
    const char* getName() const override;
    // The root's full folder path, or a node's last path element.
    const std::string& getStoredName() const { return mName; }
    bool isFolder() const { return mIsFolder; }

    HB_FileTree* firstChild() const { return static_cast<HB_FileTree*>(getFirstChild()); }
    HB_FileTree* nextSibling() const { return static_cast<HB_FileTree*>(getNextSibling()); }
    HB_FileTree* parent() const { return static_cast<HB_FileTree*>(getParent()); }

    // Fills node from folder. Extensions are compared with their dot and letter case (".csv").
    // The counters (either may be null) are set to 0 for a root and then grow by the kept
    // sub-folders and files of the whole recursion. A folder that cannot be walked, or an entry
    // whose status cannot be read for another reason than not found, throws
    // std::filesystem::filesystem_error; nodes built by the failing call are deleted, not
    // appended. A link that leads nowhere (missing target, endless chain) counts as a file.
    static void scanDirectory(HB_FileTree* node, const std::string& folder,
                              const std::vector<std::string>& extensions, bool isRoot, int32_t* folderCount,
                              int32_t* fileCount);

    // The node's path: the root's folder path and the names below it, joined with '/'.
    static std::string getFullPath(const HB_FileTree* node);
    // The path below the root, without the root's folder; empty for the root.
    static std::string getRelativePath(const HB_FileTree* node);
    // The first node, from node down through its children and on through its following siblings,
    // whose full path equals path element by element; null when none.
    static HB_FileTree* findByFullPath(HB_FileTree* node, const std::string& path);

    // The files around `current` in the walk of collectNeighbours: "file" is a node without the
    // folder flag, and `current` itself is never taken. The folder variants skip the files that
    // share the current node's parent.
    struct Neighbours
    {
        bool passedCurrent = false;
        const HB_FileTree* current = nullptr;
        HB_FileTree* nextFile = nullptr;
        HB_FileTree* previousFile = nullptr;
        HB_FileTree* nextFolderFile = nullptr;
        HB_FileTree* previousFolderFile = nullptr;
        HB_FileTree* firstFile = nullptr;
        HB_FileTree* lastFile = nullptr;
    };
    // Walks node, its children and its following siblings depth first, filling the record.
    static void collectNeighbours(HB_FileTree* node, Neighbours& found);

    // True when a sorts before b: both normalised to NFD, then compared by the global locale's
    // collation. False when either is not valid UTF-8.
    static bool compareNames(const std::string& a, const std::string& b);

    // Nested menu: a folder with children becomes a submenu, anything else an item.
    static void addToMenu(HB_FileTree* node, int32_t menu, HB_NativeMenuTable* viewMan,
                          const HB_FileTree* selected, bool withSiblings, bool hideExtensions);
    // Flat list of every non-empty folder, depth first; the selected node's folder is checked.
    static void addFoldersToMenu(HB_FileTree* node, int32_t menu, HB_NativeMenuTable* viewMan,
                                 const HB_FileTree* selected, bool withSiblings);
    // Flat list of the files among node and (with siblings) its following siblings.
    static void addFilesToMenu(HB_FileTree* node, int32_t menu, HB_NativeMenuTable* viewMan,
                               const HB_FileTree* selected, bool withSiblings, bool hideExtensions);

  private:
    struct FolderId
    {
        unsigned long device;
        unsigned long inode;
        bool operator==(const FolderId&) const = default;
    };

    static void scanFolder(HB_FileTree* node, const std::string& folder,
                           const std::vector<std::string>& extensions, int32_t* folderCount,
                           int32_t* fileCount, std::vector<FolderId>& openFolders);
    static void addFileItem(HB_FileTree* node, int32_t menu, HB_NativeMenuTable* viewMan,
                            const HB_FileTree* selected, bool hideExtensions);

    std::string mName;
    bool mIsFolder = false;
};

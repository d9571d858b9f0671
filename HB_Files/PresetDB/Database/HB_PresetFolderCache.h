#pragma once
/* The folder cache: the folder tree below the preset roots, walked once and kept in the table
   main.dirCache so that other processes (and this one after a restart) read it back instead of
   walking. One row per node, depth first, a node before its children: (level, fsPath, dbPath),
   the root "/" at level 0. The callers hold the database's folder-tree mutex around saving and
   loading. */

#include <string>
#include <vector>

namespace HB_Sqlite
{
class Database;
}

namespace HB_Presets
{

struct FolderTreeNode
{
    std::string folderPath;               // file-system path as walked
    std::string databaseFolder;           // database path
    std::string canonicalPath;            // links resolved by the walk; empty when loaded from the cache
    std::vector<FolderTreeNode> children; // walk order

    // This node or one below has that canonical path (compared element by element).
    bool containsCanonicalPath(const std::string& path) const;
    // The first direct child whose database folder's last element is the name.
    const FolderTreeNode* findChildByName(const std::string& name) const;
};

// Replaces main.dirCache by the tree in one transaction; a failure rolls the table back and
// throws.
void saveFolderCache(const FolderTreeNode& root, HB_Sqlite::Database& connection, bool logTimes);
// Replaces the root's children by the stored tree; false (logged) when the table could not be
// read to its end, keeping the nodes read so far.
bool loadFolderCache(FolderTreeNode& root, HB_Sqlite::Database& connection, bool logTimes);

} // namespace HB_Presets

/*
 * Stores a folder tree as flat rows of depth and two paths, and builds the tree again from them.
 * Saving writes each folder before its subfolders; loading derives the parent of a row from its
 * depth and the rows before it, so the row order is part of the data. The canonical path is not
 * stored. The two search methods work on the tree in memory and do not touch the disk.
 */
#include "PresetDB/Database/HB_PresetFolderCache.h"

#include "Core/Log/HB_STD_Log.h"
#include "PresetDB/Database/HB_PresetTimes.h"
#include "PresetDB/Sqlite/HB_Sqlite.h"

#include <filesystem>
#include <sqlite3.h>

namespace HB_Presets
{

namespace fs = std::filesystem;

// Compares as paths, not as strings: "a//b" equals "a/b", but "a/b/" does not. Searches this node,
// then each subtree.
bool FolderTreeNode::containsCanonicalPath(const std::string& path) const
{
    if (fs::path(canonicalPath) == fs::path(path)) return true;
    for (const FolderTreeNode& child : children)
        if (child.containsCanonicalPath(path)) return true;
    return false;
}

// Looks at direct children only and compares the last part of their database folder, so
// "/User/Bass" is found as "Bass". The pointer is valid only while `children` stays unchanged.
const FolderTreeNode* FolderTreeNode::findChildByName(const std::string& name) const
{
    for (const FolderTreeNode& child : children)
        if (fs::path(child.databaseFolder).filename() == fs::path(name)) return &child;
    return nullptr;
}

namespace
{

void insertFolderRows(const FolderTreeNode& node, int64_t level, HB_Sqlite::Statement& insert,
                      sqlite3* connection)
{
    insert.bind(1, level);
    insert.bind(2, node.folderPath);
    insert.bind(3, node.databaseFolder);
    int code = insert.step();
    // a row that does not go in ends the saving (and the transaction rolls back)
    if (code != SQLITE_DONE) HB_Sqlite::throwError(connection, code);
    // Must come before the recursion, because the children bind and step the same statement.
    insert.reset();
    for (const FolderTreeNode& child : node.children)
        insertFolderRows(child, level + 1, insert, connection);
}

} // namespace

// Replaces the whole cache in one transaction. Errors are thrown to the caller, and the old rows
// then remain.
void saveFolderCache(const FolderTreeNode& root, HB_Sqlite::Database& connection, bool logTimes)
{
    const double start = nowSeconds();
    HB_Sqlite::Transaction transaction(connection);
    if (connection.tableExists("dirCache", "table"))
        connection.exec("DELETE FROM dirCache;");
    else
        connection.exec(
            "CREATE TABLE main.dirCache(level INTEGER NOT NULL,fsPath TEXT NOT NULL,dbPath TEXT NOT NULL);");
    {
        // The block ends the statement before the commit.
        HB_Sqlite::Statement insert(connection,
                                    "INSERT INTO main.dirCache (level, fsPath, dbPath) VALUES(?, ?, ?);");
        insertFolderRows(root, 0, insert, connection.handle());
    }
    transaction.commit();
    if (logTimes) logTiming("update directory cache", start);
}

// Returns false on an sqlite error, such as a missing table; `root` may then hold part of the
// tree. The root's own fields are left as the caller set them.
bool loadFolderCache(FolderTreeNode& root, HB_Sqlite::Database& connection, bool logTimes)
{
    const double start = nowSeconds();
    root.children.clear();
    try
    {
        HB_Sqlite::Statement select(connection, "SELECT level, fsPath, dbPath FROM main.dirCache");
        int64_t depth = 0;
        FolderTreeNode* parent = &root;
        FolderTreeNode* last = &root;
        std::vector<FolderTreeNode*> stack; // the parents above `parent`
        int code;
        while ((code = select.step()) == SQLITE_ROW)
        {
            const int64_t level = sqlite3_column_int64(select.get(), 0); // NULL reads 0
            if (level <= 0) continue; // the root's row (or a damaged one) adds no node
            if (level < depth)
            {
                // a damaged table may ask to climb above the root: stop there
                for (int64_t i = 0; i < depth - level && !stack.empty(); ++i)
                {
                    parent = stack.back();
                    stack.pop_back();
                }
                depth = level;
            }
            else if (level > depth)
            {
                // For the levels 1, 2, 1 the first row goes under the root, the second under the
                // first, and the third under the root again.
                stack.push_back(parent);
                parent = last;
                ++depth; // one step deeper, however far the level jumps
            }
            parent->children.push_back(
                {HB_Sqlite::columnText(select, 1), HB_Sqlite::columnText(select, 2), {}, {}});
            // push_back may move the siblings, so `last` is taken anew each time. `parent` and the
            // stack point to nodes above this vector, which do not move.
            last = &parent->children.back();
        }
        // The loop also ends on an error, and only SQLITE_DONE means that all rows were read.
        if (code != SQLITE_DONE) HB_Sqlite::throwError(connection.handle(), code);
    }
    catch (const std::runtime_error& e)
    {
        HB_STD::debugPrint("sqlite error:%s\n", e.what());
        return false;
    }
    if (logTimes) logTiming("restore directory cache", start);
    return true;
}

} // namespace HB_Presets

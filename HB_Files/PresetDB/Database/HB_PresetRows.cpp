// Preset rows as the browser reads them (presetID, name, path, format, favourite mark), counts
// and text columns, and the mapping between database folders and folders on disk.

#include "Core/Log/HB_STD_Log.h"
#include "PresetDB/Database/HB_PresetDatabaseImpl.h"
#include "PresetDB/Manager/HB_PresetTypes.h"

#include <algorithm>
#include <sqlite3.h>

namespace HB_Presets
{

namespace
{

} // namespace

// The first pair whose side leads the path as whole folders; a leading part that ends inside a
// folder name ("/Local" of "/Local2") does not count.
const Database::Impl::RootFolder* Database::Impl::findRoot(const std::string& path, bool fromDatabase) const
{
    // Pairs are tried in the order they stand in mRootFolders, so where two roots both lead a path
    // the earlier one answers, even if the later one is longer.
    for (const RootFolder& root : mRootFolders)
    {
        const std::string& from = fromDatabase ? root.first : root.second;
        if (path.compare(0, from.size(), from) != 0) continue;
        // A root that is empty or ends in a slash already stops at a folder boundary. Otherwise
        // the path must end where the root ends, or go on with a slash. The size test comes before
        // the index, so path[from.size()] is read only when there is a character there.
        const bool wholeFolders =
            from.empty() || from.back() == '/' || path.size() == from.size() || path[from.size()] == '/';
        if (wholeFolders) return &root;
    }
    return nullptr;
}

// One lookup serves both directions; the flag picks which side of the pair is matched and which
// replaces it. With the pair ("/User", "/data/p"), "/User/Bass" from the database leaves the rest
// "/Bass", which is joined to "/data/p". A path equal to the root gives the other side unchanged.
// A path below no root gives an empty string, so callers must be ready for that.
std::string Database::Impl::mapPath(const std::string& path, bool fromDatabase) const
{
    const RootFolder* root = findRoot(path, fromDatabase);
    if (!root) return {};
    const std::string& from = fromDatabase ? root->first : root->second;
    const std::string& to = fromDatabase ? root->second : root->first;
    const std::string rest = path.substr(from.size());
    return rest.empty() ? to : joinPath(to, rest);
}

std::string Database::Impl::getDBPath(const std::string& fileSystemPath) const
{
    return mapPath(fileSystemPath, false);
}

std::string Database::Impl::getFSPath(const std::string& databasePath) const
{
    return mapPath(databasePath, true);
}

// Columns are read by position, so a query that ends up here must select presetID, name, path,
// format and favourite tag id in this order. The statement must already be bound.
std::vector<PresetEntry> Database::Impl::readPresetEntries(HB_Sqlite::Statement& statement)
{
    std::vector<PresetEntry> entries;
    while (statement.step() == SQLITE_ROW)
    {
        PresetEntry entry;
        entry.presetID = sqlite3_column_int64(statement.get(), 0);
        entry.name = HB_Sqlite::columnText(statement, 1);
        entry.pathText = HB_Sqlite::columnText(statement, 2);
        // Empty when the stored folder lies below no registered root; pathText still holds the
        // stored text then.
        entry.folder = getFSPath(entry.pathText);
        entry.extension =
            presetFormatExtension(static_cast<int32_t>(sqlite3_column_int64(statement.get(), 3)));
        // The mark comes from an outer join in getPresetRow, so NULL means the preset has none.
        // Reading it as an integer would give 0 instead of -1.
        entry.favouriteMark = sqlite3_column_type(statement.get(), 4) == SQLITE_NULL
                                  ? -1
                                  : static_cast<int32_t>(sqlite3_column_int64(statement.get(), 4));
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Without a compare function the rows keep the order the SQL gave them. SQLite errors are not
// caught here and reach the caller, unlike in queryStrings.
std::vector<PresetEntry> Database::Impl::queryPresets(const std::string& sql,
                                                      const HB_Sqlite::BindValues& values,
                                                      const PresetCompare& compare)
{
    HB_Sqlite::Statement statement(mConnection, sql.c_str());
    HB_Sqlite::bindAll(statement, values);
    std::vector<PresetEntry> entries = readPresetEntries(statement);
    if (compare) std::sort(entries.begin(), entries.end(), compare);
    return entries;
}

// No row and a NULL result, such as SUM over no rows, both count as 0. Errors are passed on.
int32_t Database::Impl::queryCount(const std::string& sql, const HB_Sqlite::BindValues& values)
{
    HB_Sqlite::Statement statement(mConnection, sql.c_str());
    HB_Sqlite::bindAll(statement, values);
    if (statement.step() != SQLITE_ROW || sqlite3_column_type(statement.get(), 0) == SQLITE_NULL) return 0;
    return static_cast<int32_t>(sqlite3_column_int64(statement.get(), 0));
}

// An error is logged and ends the reading, so the result may be empty or hold just the texts read
// before it.
std::vector<std::string> Database::Impl::queryStrings(const std::string& sql, const HB_Sqlite::BindValues& values)
{
    std::vector<std::string> texts;
    try
    {
        HB_Sqlite::Statement statement(mConnection, sql.c_str());
        HB_Sqlite::bindAll(statement, values);
        while (statement.step() == SQLITE_ROW)
            texts.push_back(HB_Sqlite::columnText(statement, 0));
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        HB_STD::debugPrint("sqlite error:%s\n", e.what());
    }
    return texts;
}

// The limit on tagID stands in the join condition, not in WHERE: there it would drop a preset
// without a mark, while here such a preset comes back with a NULL tag. No result means that no
// preset has this id.
std::optional<PresetEntry> Database::Impl::getPresetRow(int64_t presetID)
{
    HB_Sqlite::Statement statement(
        mConnection, "SELECT p.presetID, p.name, p.path, p.format, m.tagID FROM main.presets p LEFT "
                     "JOIN main.tagMap m ON m.presetID = p.presetID AND m.tagID < 10000 WHERE "
                     "p.presetID=?;");
    statement.bind(1, presetID);
    std::vector<PresetEntry> entries = readPresetEntries(statement);
    if (entries.empty()) return std::nullopt;
    return std::move(entries.front());
}

} // namespace HB_Presets

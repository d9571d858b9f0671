/*
 * Reads and writes the group and tag rows through prepared statements with bound values, so a name
 * holding quotes needs no escaping. The writers share one step that turns an unfinished INSERT
 * into an exception, and the lookups share one that takes the id from the first row. A group that
 * does not go in throws to the caller, whereas a tag that does not go in is logged and the caller
 * carries on.
 */
#include "PresetDB/Tags/HB_TagCatalogue.h"

#include "Core/Log/HB_STD_Log.h"
#include "PresetDB/Sqlite/HB_Sqlite.h"
#include "PresetDB/Tags/HB_TagsDescription.h"

#include <sqlite3.h>

namespace HB_Tags
{

namespace
{

// Absent text is stored as SQL NULL, which stays distinct from an empty string.
void bindOptional(HB_Sqlite::Statement& statement, int index, const std::optional<std::string>& text)
{
    if (text)
        statement.bind(index, *text);
    else
        statement.bindNull(index);
}

void runInsert(HB_Sqlite::Statement& statement)
{
    int code = statement.step();
    // An INSERT yields no rows, so SQLITE_DONE is its one successful result.
    if (code != SQLITE_DONE) HB_Sqlite::throwError(sqlite3_db_handle(statement.get()), code);
}

// Column 0 of the first row; nullValue for NULL; none without a row.
std::optional<int64_t> firstInteger(HB_Sqlite::Statement& statement, int64_t nullValue)
{
    int code = statement.step();
    if (code == SQLITE_DONE) return std::nullopt;
    if (code != SQLITE_ROW) HB_Sqlite::throwError(sqlite3_db_handle(statement.get()), code);
    if (sqlite3_column_type(statement.get(), 0) == SQLITE_NULL) return nullValue;
    return sqlite3_column_int64(statement.get(), 0);
}

} // namespace

void insertTagGroup(HB_Sqlite::Database& connection, int64_t groupID, const std::string& name, int32_t mode,
                    std::optional<int64_t> parentID, const std::optional<std::string>& altName)
{
    HB_Sqlite::Statement insert(
        connection, "INSERT INTO tagGroups(tagGroupID, name, mode, parentID, alt) VALUES(?,?,?,?,?);");
    insert.bind(1, groupID);
    insert.bind(2, name);
    insert.bind(3, static_cast<int64_t>(mode));
    // No parent must be NULL and not 0, because 0 is a real group id and findTagGroupID looks for
    // top-level groups with IS NULL.
    if (parentID)
        insert.bind(4, *parentID);
    else
        insert.bindNull(4);
    bindOptional(insert, 5, altName);
    runInsert(insert); // a row that does not go in ends the build
}

void insertTag(HB_Sqlite::Database& connection, int64_t tagID, const std::string& name, int64_t groupID,
               const std::optional<std::string>& altName)
{
    try
    {
        HB_Sqlite::Statement insert(connection,
                                    "INSERT INTO tags(tagID, name, tagGroupID, alt) VALUES(?,?,?,?);");
        insert.bind(1, tagID);
        insert.bind(2, name);
        insert.bind(3, groupID);
        bindOptional(insert, 4, altName);
        runInsert(insert);
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        HB_STD::debugPrint("sqlite error:%s\n", e.what());
    }
}

std::optional<int64_t> findTagGroupID(HB_Sqlite::Database& connection, const Description* description,
                                      const std::string& name, int64_t parentID, bool hasParent)
{
    try
    {
        // In SQL "parentID=NULL" matches no row, so the top level needs its own statement; it has
        // one parameter, hence the conditional second bind.
        HB_Sqlite::Statement select(
            connection, hasParent ? "SELECT tagGroupID FROM tagGroups WHERE name=? AND parentID=?;"
                                  : "SELECT tagGroupID FROM tagGroups WHERE name=? AND parentID IS NULL;");
        select.bind(1, name);
        if (hasParent) select.bind(2, parentID);
        if (const auto id = firstInteger(select, 0)) return id;
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        HB_STD::debugPrint("sqlite error:%s\n", e.what());
        return std::nullopt;
    }
    // Reached only when the query ran and found no row. The alternative names are searched without
    // regard to parentID.
    const TagGroup* group = description ? description->findGroupByAltName(name) : nullptr;
    return group ? std::optional<int64_t>(group->tagGroupID) : std::nullopt;
}

std::optional<int64_t> findTagID(HB_Sqlite::Database& connection, const std::string& name, int64_t groupID)
{
    HB_Sqlite::Statement select(connection, "SELECT tagID FROM tags WHERE name=? AND tagGroupID=?;");
    select.bind(1, name);
    select.bind(2, groupID);
    return firstInteger(select, -1);
}

} // namespace HB_Tags

// Loading a tags description from the tags database attached to a preset database.

#include "Core/HB_STD_Log.h"
#include "PresetDB/HB_Sqlite.h"
#include "PresetDB/HB_TagsDescription.h"

#include <algorithm>
#include <sqlite3.h>

namespace HB_Tags
{

namespace
{

// SQLite reads a NULL column as 0, so the type is tested first to let the caller pick what NULL
// stands for.
int64_t integerOr(HB_Sqlite::Statement& statement, int column, int64_t nullValue)
{
    return sqlite3_column_type(statement.get(), column) == SQLITE_NULL
               ? nullValue
               : sqlite3_column_int64(statement.get(), column);
}

// Keeps NULL apart from an empty text, which columnText alone would not show.
std::optional<std::string> optionalTextColumn(HB_Sqlite::Statement& statement, int column)
{
    if (sqlite3_column_type(statement.get(), column) == SQLITE_NULL) return std::nullopt;
    return HB_Sqlite::columnText(statement, column);
}

} // namespace

// Two queries instead of one, because SQLite refuses a whole statement when one column is missing.
// A file that lacks just NKSVersion still gives its other two values. Each handler sets its own
// fallback values, and an empty table leaves the members as they were.
void Description::loadGlobals(HB_Sqlite::Database& connection)
{
    try
    {
        HB_Sqlite::Statement select(connection, "SELECT displaysGroups, NKSKind FROM tagsDB.tagGlobals;");
        if (select.step() == SQLITE_ROW)
        {
            // NULL counts as false here, while a query that fails gives true.
            displaysGroups = sqlite3_column_type(select.get(), 0) != SQLITE_NULL &&
                             sqlite3_column_int(select.get(), 0) != 0;
            // Any nonzero number becomes 1, so loadGroups can compare with 1.
            NKSKind = integerOr(select, 1, 0) != 0 ? 1 : 0;
        }
    }
    catch (const std::exception&)
    {
        HB_STD::debugPrint("ERROR: .tagsdb file is out of date. The displaysGroups or NKSKind field is "
                           "missing. Delete the .tagsdb file.");
        displaysGroups = true;
        NKSKind = 0;
    }
    try
    {
        HB_Sqlite::Statement select(connection, "SELECT NKSVersion FROM tagsDB.tagGlobals;");
        if (select.step() == SQLITE_ROW) NKSVersion = static_cast<int32_t>(integerOr(select, 0, 0));
    }
    catch (const std::exception&)
    {
        HB_STD::debugPrint(
            "ERROR: .tagsdb file is out of date. The NKSVersion field is missing. Delete the .tagsdb file.");
        NKSVersion = 1;
    }
}

// Needs NKSKind from loadGlobals for the display names. Errors are not caught here or in loadTags,
// so they leave load with the groups added so far still in place.
void Description::loadGroups(HB_Sqlite::Database& connection)
{
    HB_Sqlite::Statement select(connection,
                                "SELECT tagGroupID, name, mode, parentID, alt FROM tagsDB.tagGroups;");
    while (select.step() == SQLITE_ROW)
    {
        const std::string name = HB_Sqlite::columnText(select, 1);
        // No parent is kept apart from parent 0, because 0 is itself a usable group id.
        const std::optional<int64_t> parent =
            sqlite3_column_type(select.get(), 3) == SQLITE_NULL
                ? std::nullopt
                : std::optional<int64_t>(sqlite3_column_int64(select.get(), 3));
        // effect databases show their feature tags as applications
        const std::string displayName = (NKSKind == 1 && name == "Features") ? "Application" : name;
        addGroup({integerOr(select, 0, 0), name, displayName, static_cast<int32_t>(integerOr(select, 2, 0)),
                  optionalTextColumn(select, 4), parent});
    }
}

// Each tag is put into the group with its id, so the groups must be loaded first; with none
// loaded, every tag would be skipped.
void Description::loadTags(HB_Sqlite::Database& connection)
{
    HB_Sqlite::Statement select(connection, "SELECT tagID, name, tagGroupID, alt FROM tagsDB.tags;");
    while (select.step() == SQLITE_ROW)
    {
        // NULL becomes -1 rather than 0, since 0 is a real group, the one that holds the favourite
        // marks. A tag without a group would otherwise land there.
        const int64_t groupID = integerOr(select, 2, -1);
        const auto group = std::find_if(mGroups.begin(), mGroups.end(),
                                        [&](const auto& g) { return g->tagGroupID == groupID; });
        if (group == mGroups.end()) continue; // a tag of no loaded group has nowhere to go
        // A NULL alt gives an empty list without calling the splitter.
        const std::optional<std::string> alt = optionalTextColumn(select, 3);
        (*group)->addTag({integerOr(select, 0, 0), HB_Sqlite::columnText(select, 1),
                          alt ? HB_Presets::splitAndTrim(*alt, "[/]") : std::vector<std::string>{}});
    }
}

// The order matters: the globals decide how groups are named, and tags need their groups. Groups
// and tags are added to what the description already holds; nothing is cleared here.
void Description::load(HB_Sqlite::Database& connection)
{
    loadGlobals(connection);
    loadGroups(connection);
    loadTags(connection);
}

} // namespace HB_Tags

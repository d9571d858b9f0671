// Loading a tags description from the tags database attached to a preset database.

#include "Core/Log/HB_STD_Log.h"
#include "NKS/NKS_Mapping.h"
#include "PresetDB/Sqlite/HB_Sqlite.h"
#include "PresetDB/Tags/HB_TagsDescription.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <sqlite3.h>

namespace HB_Tags
{

namespace
{

// SQLite reads NULL as the number 0, so the type is asked first; the caller can then tell a
// missing value from a stored 0 and choose its own fallback.
int64_t integerOr(HB_Sqlite::Statement& statement, int column, int64_t nullValue)
{
    return sqlite3_column_type(statement.get(), column) == SQLITE_NULL
               ? nullValue
               : sqlite3_column_int64(statement.get(), column);
}

// Keeps NULL apart from an empty text, so the caller can skip splitting when there is nothing
// stored.
std::optional<std::string> optionalTextColumn(HB_Sqlite::Statement& statement, int column)
{
    if (sqlite3_column_type(statement.get(), column) == SQLITE_NULL) return std::nullopt;
    return HB_Sqlite::columnText(statement, column);
}

} // namespace

// The two queries stand in separate try blocks, so a database without NKSVersion still delivers
// the other two fields. A table without a row raises nothing and leaves the members at their
// initial values.
void Description::loadGlobals(HB_Sqlite::Database& connection)
{
    try
    {
        HB_Sqlite::Statement select(connection, "SELECT displaysGroups, NKSKind FROM tagsDB.tagGlobals;");
        if (select.step() == SQLITE_ROW)
        {
            displaysGroups = sqlite3_column_type(select.get(), 0) != SQLITE_NULL &&
                             sqlite3_column_int(select.get(), 0) != 0;
            // Folds the number to 0 or 1: a stored 7 becomes 1, NULL becomes 0. Without a row the
            // initial 1 stays, while a failed query sets 0.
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
        // A missing column counts as 1, whereas NULL in an existing column gives 0.
        NKSVersion = 1;
    }
}

// Row order becomes group order: the first row ends up at mGroups.front(), which getFavouriteTagID
// reads. Nothing is caught here, so an exception ends the whole load.
void Description::loadGroups(HB_Sqlite::Database& connection)
{
    HB_Sqlite::Statement select(connection,
                                "SELECT tagGroupID, name, mode, parentID, alt FROM tagsDB.tagGroups;");
    while (select.step() == SQLITE_ROW)
    {
        const std::string name = HB_Sqlite::columnText(select, 1);
        const std::optional<int64_t> parent =
            sqlite3_column_type(select.get(), 3) == SQLITE_NULL
                ? std::nullopt
                : std::optional<int64_t>(sqlite3_column_int64(select.get(), 3));
        // effect databases show their feature tags as applications
        const std::string displayName = (NKSKind == 1 && name == "Features") ? "Application" : name;
        // The stored name is passed on unchanged beside the display name, so "Features" stays in
        // the group whatever NKSKind says.
        addGroup({integerOr(select, 0, 0), name, displayName, static_cast<int32_t>(integerOr(select, 2, 0)),
                  optionalTextColumn(select, 4), parent});
    }
}

void Description::loadTags(HB_Sqlite::Database& connection)
{
    HB_Sqlite::Statement select(connection, "SELECT tagID, name, tagGroupID, alt FROM tagsDB.tags;");
    while (select.step() == SQLITE_ROW)
    {
        // NULL becomes -1 and not 0, because 0 is the id loadGroups gives to a group whose own id
        // is NULL.
        const int64_t groupID = integerOr(select, 2, -1);
        const auto group = std::find_if(mGroups.begin(), mGroups.end(),
                                        [&](const auto& g) { return g->tagGroupID == groupID; });
        if (group == mGroups.end()) continue; // a tag of no loaded group has nowhere to go
        // The text "Pad/Warm" gives the alternatives "Pad" and "Warm"; NULL gives an empty list.
        const std::optional<std::string> alt = optionalTextColumn(select, 3);
        (*group)->addTag({integerOr(select, 0, 0), HB_Sqlite::columnText(select, 1),
                          alt ? HB_Presets::splitAndTrim(*alt, "[/]") : std::vector<std::string>{}});
    }
}

namespace
{

// Each row of the query handed to the call.
void forEachRow(HB_Sqlite::Database& connection, const char* sql,
                const std::function<void(HB_Sqlite::Statement&)>& call)
{
    // One statement serves every row, so the call has to take its values before it returns; the
    // next step moves the statement on.
    HB_Sqlite::Statement select(connection, sql);
    while (select.step() == SQLITE_ROW)
        call(select);
}

} // namespace

// The mapping becomes a member before it is filled, so after a failing table getNKSMapping() still
// returns it with the rows added so far.
void Description::loadNKSMapping(HB_Sqlite::Database& connection)
{
    auto owned = std::make_unique<NKS_DefaultMapping>();
    NKS_Mapping& mapping = *owned;
    mNKSMapping = std::move(owned);
    const auto text = [](HB_Sqlite::Statement& row, int column) { return HB_Sqlite::columnText(row, column); };
    try
    {
        forEachRow(connection, "SELECT type,subtype FROM tagsDB.NKSPreDefinedTypes;",
                   [&](auto& row) { mapping.addPreDefinedType(text(row, 0), text(row, 1)); });
        forEachRow(connection, "SELECT mode FROM tagsDB.NKSPreDefinedModes;",
                   [&](auto& row) { mapping.addPreDefinedMode(text(row, 0)); });
        forEachRow(connection, "SELECT maptype,category,subcategory,type,subtype FROM tagsDB.NKSTypes;",
                   [&](auto& row)
                   {
                       mapping.addType(static_cast<int32_t>(integerOr(row, 0, 0)), text(row, 1), text(row, 2),
                                       text(row, 3), text(row, 4), *this);
                   });
        const TagGroup* features = findGroup("Features", std::strcmp);
        forEachRow(connection, "SELECT feature,mode FROM tagsDB.NKSFeatureApplicationModes;",
                   [&](auto& row) { mapping.addFeatureMode(text(row, 0), text(row, 1), features); });
        const TagGroup* character = findGroup("Character", std::strcmp);
        forEachRow(connection, "SELECT character,mode FROM tagsDB.NKSCharacterModes;",
                   [&](auto& row) { mapping.addCharacterMode(text(row, 0), text(row, 1), character); });
        // Asked first because this table is optional: querying it when absent would end in the
        // catch block and be logged as an error.
        if (connection.tableExists("tagsDB.NKSCategoryModes", "table"))
            forEachRow(connection, "SELECT category,subcategory,mode FROM tagsDB.NKSCategoryModes;",
                       [&](auto& row) { mapping.addCategoryMode(text(row, 0), text(row, 1), text(row, 2), *this); });
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrint("ERROR: creating NKS map: %s", e.what());
    }
}

// The order matters: loadGroups reads NKSKind, loadTags drops tags whose group is not loaded yet,
// and the mapping looks up groups and tags. With fewer than two groups no mapping is made and
// getNKSMapping() returns null.
void Description::load(HB_Sqlite::Database& connection)
{
    loadGlobals(connection);
    loadGroups(connection);
    loadTags(connection);
    if (mGroups.size() >= 2) loadNKSMapping(connection);
}

} // namespace HB_Tags

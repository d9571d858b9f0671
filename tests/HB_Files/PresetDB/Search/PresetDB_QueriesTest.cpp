/*
 * Builds queries through HB_Presets and checks them in two ways: by comparing the SQL text and
 * bound values, and by running them against a small SQLite database. The fixture creates that
 * database for each test and fills it with two presets per folder, and tests add rows through
 * addPreset() and tag() before querying. A BoundQuery carries its text and values together, and
 * names() and count() run one and return its rows or its single integer.
 */
#include "PresetDB/Search/HB_PresetQueries.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sqlite3.h>

namespace
{

using HB_Presets::BoundQuery;
using Values = HB_Sqlite::BindValues;

// Presets in sibling folders whose names hold GLOB and quote characters, each with a sub-folder.
class PresetDBQueries : public ::testing::Test
{
  protected:
    // The path is built from mFolder, so mFolder must be declared before mDatabase. Members are
    // destroyed in reverse, which also closes the database before its folder object goes.
    PresetDBQueries() : mDatabase((std::filesystem::path(mFolder.path()) / "q.db").c_str())
    {
        mDatabase.exec("CREATE TABLE main.presets(presetID INTEGER PRIMARY KEY NOT NULL,name TEXT NOT "
                       "NULL,format INT NOT "
                       "NULL,path TEXT NOT NULL,last INT NOT NULL,author TEXT,desc TEXT,use TEXT,bank TEXT);"
                       "CREATE TABLE main.tagMap(presetID INTEGER NOT NULL,tagID INTEGER NOT NULL);");
        // The seven folders take IDs 1 to 14 in array order: "A" gets 1 and 2, "Ab" gets 13 and
        // 14. Tests rely on these numbers when they tag presets.
        int64_t id = 1;
        for (const std::string folder : kFolders)
        {
            // The path column holds the folder without the preset name, so a preset directly in
            // "A" has exactly "/Local/A" as its path.
            addPreset(id++, folder + " own", "/Local/" + folder);
            addPreset(id++, folder + " sub", "/Local/" + folder + "/Sub");
        }
    }

    // The ID is the primary key, so it must be unused; tests pass 100 to stay clear of the
    // fixture's 1 to 14.
    void addPreset(int64_t id, const std::string& name, const std::string& path,
                   const std::string& author = "")
    {
        HB_Sqlite::Statement insert(mDatabase,
                                    "INSERT INTO main.presets VALUES(?, ?, 1, ?, 0, ?, '', '', '');");
        insert.bind(1, id);
        insert.bind(2, name);
        insert.bind(3, path);
        insert.bind(4, author);
        insert.step();
    }

    // tagMap has no unique key, so repeating a pair adds a second row.
    void tag(int64_t presetID, int64_t tagID)
    {
        HB_Sqlite::Statement insert(mDatabase, "INSERT INTO main.tagMap VALUES(?, ?);");
        insert.bind(1, presetID);
        insert.bind(2, tagID);
        insert.step();
    }

    // Column 1 (the name) of every row, in row order.
    std::vector<std::string> names(const BoundQuery& query)
    {
        HB_Sqlite::Statement select(mDatabase, query.sql.c_str());
        HB_Sqlite::bindAll(select, query.values);
        std::vector<std::string> result;
        while (select.step() == SQLITE_ROW)
            result.push_back(HB_Sqlite::columnText(select, 1));
        return result;
    }

    int64_t count(const BoundQuery& query)
    {
        return HB_Sqlite::queryInteger(mDatabase, query.sql.c_str(), query.values);
    }

    static constexpr const char* kFolders[] = {"A", "A b", "A'x", "A[1]", "A?", "A*", "Ab"};

    TempFolder mFolder;
    HB_Sqlite::Database mDatabase;
};

} // namespace

TEST_F(PresetDBQueries, GlobTextMatchesOnlyItself)
{
    // Each GLOB metacharacter becomes a one-character set, so "*" turns into "[*]" and matches
    // just a star. The quote stays as it is because the text is bound, not pasted into the SQL.
    EXPECT_EQ(HB_Presets::escapeGlobText("a*b?c[d]e'f"), "a[*]b[?]c[[]d[]]e'f");
    EXPECT_EQ(HB_Presets::escapeGlobText(""), "");
}

TEST_F(PresetDBQueries, PathConditionsBindTheFolder)
{
    const BoundQuery root = HB_Presets::makePathCondition("/", "p.path");
    EXPECT_EQ(root.sql, "p.path GLOB '/*'");
    EXPECT_TRUE(root.values.empty());
    const BoundQuery folder = HB_Presets::makePathCondition("/Local/A'[1]", "p.path");
    EXPECT_EQ(folder.sql, "(p.path GLOB ? OR p.path = ?)");
    EXPECT_EQ(folder.values, (Values{std::string("/Local/A'[[]1[]]/*"), std::string("/Local/A'[1]")}));
}

// Each folder selects its own presets and its sub-folder's, never a sibling's, whatever its
// name holds.
TEST_F(PresetDBQueries, SiblingFoldersSelectOnlyTheirOwnPresets)
{
    for (const std::string folder : kFolders)
    {
        SCOPED_TRACE(folder);
        const auto query = HB_Presets::buildPresetListQuery({}, true, "/Local/" + folder, true);
        EXPECT_EQ(names(query), (std::vector<std::string>{folder + " own", folder + " sub"}));
        EXPECT_EQ(count(HB_Presets::buildPresetTotalQuery("/Local/" + folder)), 2);
    }
    // Seven folders with two presets each give 14, and the root path selects the same rows as no
    // path.
    EXPECT_EQ(count(HB_Presets::buildPresetTotalQuery("/")), 14);
    EXPECT_EQ(count(HB_Presets::buildPresetTotalQuery(std::nullopt)), 14);
}

TEST_F(PresetDBQueries, ConditionQueriesPutTheirPartsInOrder)
{
    // The tag limit sits in the ON clause, so a preset without a tag below 10000 still yields a
    // row. In a WHERE clause it would drop out.
    const std::string head =
        "SELECT p.presetID, p.name, p.path, p.format, m.tagID FROM main.presets p LEFT JOIN main.tagMap m ON "
        "m.presetID = p.presetID  AND m.tagID < 10000";
    const std::string junk = "p.presetID NOT IN (SELECT m.presetID FROM main.tagMap m WHERE m.tagID=0)";
    const BoundQuery author{"p.author=?", {std::string("Bob")}};
    struct Case
    {
        BoundQuery condition;
        bool includeJunk;
        HB_Presets::PathFilter path;
        std::string where;
        Values values;
    };
    // The order is condition, path, junk. Values must follow the placeholders in that order:
    // "Bob", then the pattern, then the plain path. The junk part and the root path bind nothing.
    const Case cases[] = {
        {{}, true, std::nullopt, "", {}},
        {{}, false, std::nullopt, " WHERE " + junk, {}},
        {author, true, std::nullopt, " WHERE p.author=?", {std::string("Bob")}},
        {author,
         false,
         "/Local/A",
         " WHERE p.author=? AND (p.path GLOB ? OR p.path = ?) AND " + junk,
         {std::string("Bob"), std::string("/Local/A/*"), std::string("/Local/A")}},
        {{},
         true,
         "/Local/A",
         " WHERE (p.path GLOB ? OR p.path = ?)",
         {std::string("/Local/A/*"), std::string("/Local/A")}},
        {{}, false, "/", " WHERE p.path GLOB '/*' AND " + junk, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.where);
        const BoundQuery list = HB_Presets::buildPresetListQuery(c.condition, c.includeJunk, c.path, false);
        EXPECT_EQ(list.sql, head + c.where + ";");
        EXPECT_EQ(list.values, c.values);
        // This local hides the fixture's count() for the rest of the loop body.
        const BoundQuery count = HB_Presets::buildPresetCountQuery(c.condition, c.includeJunk, c.path);
        EXPECT_EQ(count.values, c.values);
        // Matching text does not show that SQLite accepts it, so the list is also run with its
        // values bound.
        EXPECT_NO_THROW(names(list));
    }
}

TEST_F(PresetDBQueries, JunkAndTagQueriesFindTheRightPresets)
{
    addPreset(100, "Bob's", "/Local/A", "Bob");
    tag(100, 10005);
    tag(100, 3); // a favourite mark: joined
    tag(1, 10005);
    tag(1, 0); // junk
    // Presets 1 and 100 both carry tag 10005, but tag 0 marks preset 1 as junk, so excluding junk
    // leaves "Bob's".
    EXPECT_EQ(names(HB_Presets::buildTagPresetListQuery(10005, false, std::nullopt, true)),
              std::vector<std::string>{"Bob's"});
    EXPECT_EQ(names(HB_Presets::buildTagPresetListQuery(10005, true, "/Local/A", true)),
              (std::vector<std::string>{"A own", "Bob's"}));
    EXPECT_EQ(count(HB_Presets::buildTagPresetCountQuery(10005, true, std::nullopt)), 2);
    EXPECT_EQ(count(HB_Presets::buildTagPresetCountQuery(10005, false, "/Local/A")), 1);
    const BoundQuery tagList = HB_Presets::buildTagPresetListQuery(10005, false, std::nullopt, false);
    EXPECT_EQ(tagList.values, Values{int64_t{10005}});
    EXPECT_TRUE(tagList.sql.ends_with("WHERE m.tagID=0);"));

    const BoundQuery byAuthor{"p.author=?", {std::string("Bob")}};
    // Preset 100 has tags 3 and 10005. Only 3 is under the join's limit, so the name comes back
    // once, not twice.
    EXPECT_EQ(names(HB_Presets::buildPresetListQuery(byAuthor, false, "/Local/A", true)),
              std::vector<std::string>{"Bob's"});
    EXPECT_EQ(count(HB_Presets::buildPresetCountQuery({}, false, "/Local/A")),
              2); // the sub preset, and Bob's
    EXPECT_EQ(count(HB_Presets::buildPresetExistsQuery(100, "/Local/A")), 1);
    // "/Local/Ab" merely starts with the preset's path "/Local/A", which must not count as a
    // match.
    EXPECT_EQ(count(HB_Presets::buildPresetExistsQuery(100, "/Local/Ab")), 0);
    EXPECT_EQ(count(HB_Presets::buildMaxPresetIDQuery("/Local/A")), 100);
    EXPECT_EQ(names(HB_Presets::buildAllPresetsQuery("/Local/A*")),
              (std::vector<std::string>{"A* own", "A* sub"}));
}

TEST_F(PresetDBQueries, DuplicateNamesAreFoundInsideTheFilter)
{
    // "A own" now exists twice: preset 1 in "/Local/A" and preset 100 below "/Local/Ab".
    addPreset(100, "A own", "/Local/Ab/Deep");
    const BoundQuery list = HB_Presets::buildDuplicateNameListQuery("/Local/Ab");
    EXPECT_FALSE(list.sql.ends_with(";"));
    // The list shows a preset inside the filter even though its namesake lies outside, whereas the
    // count below needs both inside.
    EXPECT_EQ(names(list), std::vector<std::string>{"A own"});
    EXPECT_EQ(count(HB_Presets::buildDuplicateNameCountQuery("/Local/Ab")), 0); // once inside the filter
    // The count is of presets, not of distinct names: one shared name gives 2.
    EXPECT_EQ(count(HB_Presets::buildDuplicateNameCountQuery("/Local")), 2);
    EXPECT_EQ(count(HB_Presets::buildDuplicateNameCountQuery(std::nullopt)), 2);
}

/*
 * Checks how a tag definition text becomes an SQLite tags database and how that database is read
 * back into a description. Each test has a temporary folder of its own, places the definition
 * there, calls buildDatabase and compares query results as joined text rows. An existing database
 * is kept unless the definition has a later write time, so tests that change the text either
 * remove the database or set the file times themselves. Loading runs the other way, through a
 * second database file whose connection attaches the tags database as tagsDB.
 */
#include "PresetDB/Sqlite/HB_Sqlite.h"
#include "PresetDB/Tags/HB_TagsDatabase.h"
#include "PresetDB/Tags/HB_TagsDescription.h"

#include "PresetDB/Database/PresetDB_Rows.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sqlite3.h>

namespace
{

namespace fs = std::filesystem;

class PresetDBTagsDatabase : public ::testing::Test
{
  protected:
    std::string at(const std::string& name) const { return (fs::path(mFolder.path()) / name).string(); }
    std::string definition() const { return at("Quenta3_Presets.tags"); }
    // Appending "db" to the definition's path gives Quenta3_Presets.tagsdb in the same folder.
    std::string database() const { return definition() + "db"; }
    std::string nksMap() const { return at("Quenta3.nksmap"); }

    // The map file may be empty but has to exist: without it buildDatabase ignores the groups in
    // the definition and makes just the favourites.
    void writeDefinition(const std::string& text)
    {
        std::ofstream(definition(), std::ios::binary) << text;
        std::ofstream(nksMap()) << "";
    }

    // Rows of a query as "a|b|c" lines.
    std::vector<std::string> rows(const char* sql)
    {
        // Opens its own connection for each query, so the rows come from the stored file. The last
        // argument is the text that stands for an SQL NULL in the expected lines.
        HB_Sqlite::Database tags(database().c_str());
        return PresetDbTest::queryRows(tags, sql, "NULL");
    }

    // A description loaded through a connection that attaches the tags database.
    HB_Tags::Description loadDescription()
    {
        // main.db serves only as the connection to attach to. The attach has to come before load,
        // because load receives nothing but this connection.
        HB_Sqlite::Database main(at("main.db").c_str());
        main.attach(database(), "tagsDB");
        HB_Tags::Description description;
        description.load(main);
        return description;
    }

    TempFolder mFolder;
};

using Rows = std::vector<std::string>;

} // namespace

TEST_F(PresetDBTagsDatabase, WithoutAMapOnlyTheFavouritesAreMade)
{
    // Written directly and not through writeDefinition, so that no map file exists. The Character
    // group must then be absent from the result.
    std::ofstream(definition()) << "Character:\n'Dark'\n";
    HB_Tags::buildDatabase(database(), definition(), nksMap());
    EXPECT_EQ(rows("SELECT tagGroupID, name, mode, parentID FROM tagGroups;"), Rows{"0|Favourites|2|NULL"});
    EXPECT_EQ(rows("SELECT tagID, name, tagGroupID, alt FROM tags;"),
              (Rows{"0|Junk|0|NULL", "1|Favourite 1|0|1"}));
    EXPECT_EQ(rows("SELECT version, product, displaysGroups, NKSKind, NKSVersion FROM tagGlobals;"),
              Rows{"1|Quenta3|1|1|0"});

    // an existing database stays, however new the definition file is
    std::ofstream(definition()) << "Mood:\n'Calm'\n";
    // The map is still missing, so even a definition that is one hour newer does not cause a
    // rebuild.
    fs::last_write_time(definition(), fs::last_write_time(database()) + std::chrono::hours(1));
    HB_Tags::buildDatabase(database(), definition(), nksMap());
    EXPECT_EQ(rows("SELECT name FROM tagGroups;"), Rows{"Favourites"});
}

TEST_F(PresetDBTagsDatabase, TheDefinitionFileNumbersGroupsAndTags)
{
    // Groups are numbered in the order they appear, with a sub-category such as B taking the next
    // number after its parent. A favourites count of 10 gives the tags 0 to 9.
    writeDefinition("Favourites:\n10\n\nCategories:\n'B:x, B:y'\n\nCharacter:\n'a, b/Alt'\n");
    HB_Tags::buildDatabase(database(), definition(), nksMap());
    EXPECT_EQ(rows("SELECT tagGroupID, name, mode, parentID FROM tagGroups;"),
              (Rows{"0|Favourites|0|NULL", "1|Categories|0|NULL", "2|B|0|1", "3|Character|1|NULL"}));
    EXPECT_EQ(rows("SELECT count(*), min(tagID), max(tagID) FROM tags WHERE tagGroupID=0;"), Rows{"10|0|9"});
    // Outside the favourites a tag id is the group id times 10000 plus the position in the group.
    // B is group 2 and begins with a tag of its own name at 20000, so x and y follow as 20001 and
    // 20002.
    EXPECT_EQ(rows("SELECT tagID, name, alt FROM tags WHERE tagID >= 10000;"),
              (Rows{"20000|B|NULL", "20001|x|NULL", "20002|y|NULL", "30000|a|NULL", "30001|b|Alt"}));

    // hidden category groups: no tag of their own name, and the display setting off
    fs::remove(database());
    writeDefinition("CategoriesHidden:\n'B:x, B:y'\n");
    HB_Tags::buildDatabase(database(), definition(), nksMap());
    EXPECT_EQ(rows("SELECT displaysGroups FROM tagGlobals;"), Rows{"0"});
    EXPECT_EQ(rows("SELECT name FROM tagGroups WHERE tagGroupID=0;"), Rows{"Categories"});
    // Categories is group 0 here and B is group 1. As B gets no tag of its own name, x already
    // takes position 0 and becomes 10000.
    EXPECT_EQ(rows("SELECT tagID, name FROM tags;"), (Rows{"10000|x", "10001|y"}));
}

TEST_F(PresetDBTagsDatabase, FavouriteCountsAreClamped)
{
    // A count of 1 is raised to two tags, ids 0 and 1, and 200 is cut to 98 tags, ids 0 to 97.
    for (const auto& [count, last] : {std::pair{"1", "1"}, std::pair{"200", "97"}})
    {
        // Removing the database forces a build for the second count, whatever the write times of
        // the two files are.
        fs::remove(database());
        writeDefinition(std::string("Favourites:\n") + count + "\n");
        HB_Tags::buildDatabase(database(), definition(), nksMap());
        EXPECT_EQ(rows("SELECT min(tagID), max(tagID) FROM tags;"), Rows{std::string("0|") + last}) << count;
    }
}

// A definition that names something twice ends the build with its message, and nothing half
// built is left to count as up to date.
TEST_F(PresetDBTagsDatabase, NamesTwiceEndTheBuild)
{
    // The name is repeated at three levels: top-level group, sub-category and tag. B:x, C:y, B:z
    // fails although B:x, B:y is accepted elsewhere, since neighbouring entries share a
    // sub-category but it can't be taken up again after another one.
    const std::pair<const char*, const char*> cases[] = {
        {"Mood:\n'a'\nMood:\n'b'\n", "tag list has tag-category with same name: Mood"},
        {"Categories:\n'B:x, C:y, B:z'\n",
         "tag list has sub-category with same name B of categoryCategories"},
        {"Mood:\n'a, a'\n", "tag already registered: a"},
    };
    for (const auto& [text, message] : cases)
    {
        SCOPED_TRACE(text);
        fs::remove(database());
        writeDefinition(text);
        try
        {
            HB_Tags::buildDatabase(database(), definition(), nksMap());
            ADD_FAILURE() << "no error";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), message);
        }
        EXPECT_FALSE(fs::exists(database()));
        // Counting the folder's entries also catches a leftover under some other name, which the
        // check for the database path would miss.
        EXPECT_EQ(std::distance(fs::directory_iterator(mFolder.path()), fs::directory_iterator()),
                  2); // the two texts
    }
    // a corrected definition file builds
    writeDefinition("Mood:\n'a, b'\n");
    HB_Tags::buildDatabase(database(), definition(), nksMap());
    EXPECT_EQ(rows("SELECT name FROM tags;"), (Rows{"a", "b"}));
}

TEST_F(PresetDBTagsDatabase, RebuiltOnlyWhenTheDefinitionIsNewer)
{
    writeDefinition("Mood:\n'a'\n");
    HB_Tags::buildDatabase(database(), definition(), nksMap());
    std::ofstream(definition()) << "Mood:\n'b'\n";
    // Equal write times count as up to date, so the changed text is ignored and the tag stays 'a'.
    fs::last_write_time(definition(), fs::last_write_time(database())); // the same second
    HB_Tags::buildDatabase(database(), definition(), nksMap());
    EXPECT_EQ(rows("SELECT name FROM tags;"), Rows{"a"});
    fs::last_write_time(definition(), fs::last_write_time(database()) + std::chrono::seconds(2));
    HB_Tags::buildDatabase(database(), definition(), nksMap());
    EXPECT_EQ(rows("SELECT name FROM tags;"), Rows{"b"});
}

TEST_F(PresetDBTagsDatabase, TheProductIsTheStemWithoutItsSuffix)
{
    // A quote must reach the table unchanged, a stem that is nothing but the suffix leaves an
    // empty product, and a stem without the suffix is taken whole.
    for (const auto& [stem, product] :
         {std::pair{"It's_Presets", "It's"}, std::pair{"_Presets", ""}, std::pair{"Short", "Short"}})
    {
        HB_Sqlite::Database tags(at(std::string(stem) + ".db").c_str());
        HB_Tags::createTagDatabase(tags, stem);
        HB_Sqlite::Statement select(tags, "SELECT product FROM tagGlobals;");
        // 100 is SQLITE_ROW, so there is a row before its column is read.
        ASSERT_EQ(select.step(), 100);
        EXPECT_EQ(HB_Sqlite::columnText(select, 0), product);
    }
}

TEST_F(PresetDBTagsDatabase, LoadingFillsTheDescription)
{
    writeDefinition("Favourites:\n3\nCategories:\n'B:x/X1 / X2'\nFeatures:\n'Mono'\n");
    HB_Tags::buildDatabase(database(), definition(), nksMap());
    {
        const HB_Tags::Description description = loadDescription();
        ASSERT_EQ(description.groups().size(), 4u);
        EXPECT_EQ(description.groups()[0]->name, "Favourites");
        EXPECT_EQ(description.groups()[2]->parentID, 1);
        EXPECT_EQ(description.findTagByID(20001)->altNames, (std::vector<std::string>{"X1", "X2"}));
        // The stored NKSKind is 1, for which Features is displayed as Application. The lookup
        // still goes by the unchanged name.
        EXPECT_EQ(description.findGroup("Features", std::strcmp)->displayName,
                  "Application"); // an effect database
        EXPECT_EQ(description.getFavouriteTagID(2), 2);
    }
    {
        HB_Sqlite::Database tags(database().c_str());
        // Edits the stored rows directly: a kind of 5, a group 9 whose tag ids do not follow from
        // its number, and a tag of a group 77 that does not exist.
        tags.exec("UPDATE tagGlobals SET displaysGroups=0, NKSKind=5, NKSVersion=2;"
                  "INSERT INTO tags VALUES(10001, 'one', 9, NULL), (10009, 'nine', 9, NULL), (5, 'orphan', "
                  "77, NULL);"
                  "INSERT INTO tagGroups VALUES(9, 'Range', 0, NULL, NULL);");
    }
    {
        const HB_Tags::Description description = loadDescription();
        EXPECT_FALSE(description.displaysGroups);
        // The stored kind 5 is not taken over but read as 1, while the version 2 is kept.
        EXPECT_EQ(description.NKSKind, 1);
        EXPECT_EQ(description.NKSVersion, 2);
        const HB_Tags::TagGroup* range = description.findGroupByID(9);
        EXPECT_EQ(range->firstTagID, 10001);
        EXPECT_EQ(range->lastTagID, 10009);
    }
    {
        HB_Sqlite::Database tags(database().c_str());
        // The new table has neither rows nor the settings columns, so reading them fails, is
        // logged, and falls back on fixed values.
        tags.exec("DROP TABLE tagGlobals; CREATE TABLE tagGlobals(version INT);");
    }
    LogCapture log;
    const HB_Tags::Description description = loadDescription();
    EXPECT_TRUE(description.displaysGroups);
    // A freshly constructed description has NKSKind 1 and NKSVersion 0, so the values 0 and 1 show
    // that load itself set the fallbacks.
    EXPECT_EQ(description.NKSKind, 0);
    EXPECT_EQ(description.NKSVersion, 1);
    EXPECT_TRUE(
        log.contains("ERROR: .tagsdb file is out of date. The displaysGroups or NKSKind field is missing."));
    EXPECT_TRUE(log.contains("ERROR: .tagsdb file is out of date. The NKSVersion field is missing."));
    EXPECT_EQ(description.findGroup("Features", std::strcmp)->displayName, "Features"); // kind 0 now
}

/*
 * Saves trees of FolderTreeNode to the dirCache table of an SQLite file, loads them back and
 * compares both the raw rows and the rebuilt shape. A row holds only a level and two paths, so a
 * node's parent follows from the row order: it is the nearest earlier row one level up. Other
 * tests feed damaged levels, a missing table and a refused insert. The last one needs no database
 * content and checks the lookups on a tree in memory.
 */
#include "PresetDB/Database/HB_PresetFolderCache.h"
#include "PresetDB/Sqlite/HB_Sqlite.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

using HB_Presets::FolderTreeNode;

// gtest builds a new fixture for each test, so no dirCache table exists until the test saves one
// or creates it.
class PresetDBFolderCache : public ::testing::Test
{
  protected:
    PresetDBFolderCache() : mDatabase((std::filesystem::path(mFolder.path()) / "cache.db").c_str()) {}

    // Rows as "level fsPath dbPath" in table order.
    std::vector<std::string> rows()
    {
        std::vector<std::string> result;
        HB_Sqlite::Statement select(mDatabase, "SELECT level, fsPath, dbPath FROM main.dirCache");
        // 100 is SQLITE_ROW; any other result ends the loop.
        while (select.step() == 100)
            result.push_back(HB_Sqlite::columnText(select, 0) + " " + HB_Sqlite::columnText(select, 1) + " " +
                             HB_Sqlite::columnText(select, 2));
        return result;
    }

    // The tree as "dbPath(child,child)".
    static std::string shape(const FolderTreeNode& node)
    {
        // The canonical path stands in brackets after the database folder, so a leaf without one
        // reads "/Local/c[]".
        std::string text = node.databaseFolder + "[" + node.canonicalPath + "]";
        if (node.children.empty()) return text;
        text += "(";
        for (size_t i = 0; i < node.children.size(); ++i)
            text += (i ? "," : "") + shape(node.children[i]);
        return text + ")";
    }

    // The order of the fields is folderPath, databaseFolder, canonicalPath, children.
    static FolderTreeNode root() { return {"/", "/", "/", {}}; }

    // Must stay declared before mDatabase, whose initializer asks it for the path; the connection
    // is also destroyed before the folder object.
    TempFolder mFolder;
    HB_Sqlite::Database mDatabase;
};

} // namespace

TEST_F(PresetDBFolderCache, ARootAloneIsOneRow)
{
    HB_Presets::saveFolderCache(root(), mDatabase, false);
    EXPECT_EQ(rows(), std::vector<std::string>{"0 / /"});
    FolderTreeNode loaded = root();
    // A child that is not in the table must be gone after loading: the load replaces the children
    // instead of adding to them.
    loaded.children.push_back({"/old", "/old", "", {}});
    EXPECT_TRUE(HB_Presets::loadFolderCache(loaded, mDatabase, false));
    EXPECT_TRUE(loaded.children.empty());
}

TEST_F(PresetDBFolderCache, ATreeLoadsBackInTheSameShape)
{
    FolderTreeNode tree = root();
    tree.children = {{"/fs/a", "/Local/a", "/real/a", {{"/fs/a/b", "/Local/a/b", "/real/a/b", {}}}},
                     {"/fs/c", "/Local/c", "/real/c", {}}};
    LogCapture log;
    HB_Presets::saveFolderCache(tree, mDatabase, true);
    EXPECT_TRUE(log.contains("update directory cache in "));
    // Parents come before their children and a whole branch before the next sibling, so /fs/a/b at
    // level 2 sits between /fs/a and /fs/c.
    EXPECT_EQ(rows(), (std::vector<std::string>{"0 / /", "1 /fs/a /Local/a", "2 /fs/a/b /Local/a/b",
                                                "1 /fs/c /Local/c"}));

    FolderTreeNode loaded = root();
    EXPECT_TRUE(HB_Presets::loadFolderCache(loaded, mDatabase, true));
    EXPECT_TRUE(log.contains("restore directory cache in "));
    // The brackets of the loaded children are empty because the table has no column for canonical
    // paths; "/real/a" is not kept.
    EXPECT_EQ(shape(loaded), "/[/](/Local/a[](/Local/a/b[]),/Local/c[])");
    EXPECT_EQ(loaded.children[0].children[0].folderPath, "/fs/a/b");

    // saving again replaces the rows
    HB_Presets::saveFolderCache(root(), mDatabase, false);
    EXPECT_EQ(rows().size(), 1u);
}

// Damaged rows: jumps go one level deeper, climbs stop at the root, NULL and negative levels add
// no node, NULL texts read empty.
TEST_F(PresetDBFolderCache, DamagedLevelsLoadWithoutHarm)
{
    struct Case
    {
        const char* rows;
        const char* shape;
    };
    // In the last case a (level 3) lands directly below the root, b (level 1) becomes its sibling,
    // and c (level 9) goes just one deeper, below b.
    const Case cases[] = {
        {"(0,'/','/'),(1,'a','a'),(3,'b','b')", "/[/](a[](b[]))"},
        {"(0,'/','/'),(1,'a','a'),(2,'b','b'),(1,'c','c')", "/[/](a[](b[]),c[])"},
        {"(1,'a','a'),(2,'b','b'),(-5,'x','x'),(1,'c','c')", "/[/](a[](b[]),c[])"},
        {"(NULL,'x','x'),(1,NULL,NULL),(2,'b','b')", "/[/]([](b[]))"},
        {"(3,'a','a'),(1,'b','b'),(9,'c','c')", "/[/](a[],b[](c[]))"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rows);
        // Made by hand, since saving a tree could not produce such levels; the columns allow NULL,
        // and dropping the table first keeps the cases apart.
        mDatabase.exec("DROP TABLE IF EXISTS main.dirCache; CREATE TABLE main.dirCache(level INTEGER, fsPath "
                       "TEXT, dbPath TEXT);");
        mDatabase.exec((std::string("INSERT INTO main.dirCache VALUES") + c.rows + ";").c_str());
        FolderTreeNode loaded = root();
        EXPECT_TRUE(HB_Presets::loadFolderCache(loaded, mDatabase, false));
        EXPECT_EQ(shape(loaded), c.shape);
    }
}

TEST_F(PresetDBFolderCache, AMissingTableIsLoggedAndGivesFalse)
{
    LogCapture log;
    FolderTreeNode loaded = root();
    EXPECT_FALSE(HB_Presets::loadFolderCache(loaded, mDatabase, false));
    EXPECT_TRUE(log.contains("sqlite error:SQL logic error (rc=1, ext=1): no such table: main.dirCache\n"));
}

// A row that does not go in rolls the whole saving back: the old cache stays as it was.
TEST_F(PresetDBFolderCache, AFailedSavingKeepsTheOldCache)
{
    FolderTreeNode tree = root();
    tree.children = {{"/fs/a", "/Local/a", "", {}}};
    HB_Presets::saveFolderCache(tree, mDatabase, false);
    // The trigger needs an existing table, so it comes after the first saving. RAISE(ABORT) makes
    // the insert fail with a constraint error, which surfaces as the exception expected below.
    mDatabase.exec("CREATE TRIGGER refuse BEFORE INSERT ON dirCache WHEN NEW.fsPath = '/fs/bad' BEGIN SELECT "
                   "RAISE(ABORT, 'refused'); END;");
    tree.children.push_back({"/fs/bad", "/Local/bad", "", {}});
    EXPECT_THROW(HB_Presets::saveFolderCache(tree, mDatabase, false), HB_Sqlite::exceptions::constraint);
    EXPECT_EQ(rows(), (std::vector<std::string>{"0 / /", "1 /fs/a /Local/a"}));
}

TEST_F(PresetDBFolderCache, LookupsCompareWholePathElements)
{
    FolderTreeNode tree = root();
    tree.children = {{"/fs/BassN/", "/Local/BassN/", "/real/BassN", {}},
                     {"/fs/N", "/Local/N", "/real/N", {{"/fs/N/s", "/Local/N/s", "/real/N/s", {}}}}};
    const FolderTreeNode* found = tree.findChildByName("N");
    // ASSERT ends the test here, as the next line would follow a null pointer.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->databaseFolder, "/Local/N");
    EXPECT_EQ(tree.findChildByName("BassN"), nullptr); // ends in "/"
    EXPECT_EQ(tree.findChildByName("s"), nullptr);     // direct children only
    // Unlike findChildByName, this search goes below the direct children. A doubled slash counts
    // as one, and "/real/N/s2" fails although "/real/N/s" is its beginning.
    EXPECT_TRUE(tree.containsCanonicalPath("/real/N/s"));
    EXPECT_TRUE(tree.containsCanonicalPath("/real//N/s"));
    EXPECT_FALSE(tree.containsCanonicalPath("/real/N/s2"));
}

/*
 * Checks the two stored search lists of a preset database, the search history and the saved
 * searches, against a real SQLite file. The fixture writes a tag definition and an NKS map, opens
 * a database on them and hands out its lists. Tests change a list and then call load() or open the
 * database again, so that the result comes from the table and not from memory. The history is
 * ordered by age and the saved searches by name, and many expectations rest on that order. The
 * last tests cover tables of another structure and the JSON file of predefined searches.
 */
#include "PresetDB/Search/HB_PredefinedSearches.h"
#include "PresetDB/Search/HB_PresetSearchList.h"
#include "PresetDB/Database/PresetDB_TestRig.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sqlite3.h>

namespace
{

using HB_Presets::SearchList;

// Records the dialogs a rename shows; translates nothing.
class SearchListMessages : public HB_Presets::UserMessages
{
  public:
    std::string translate(const std::string& key) override { return key; }
    int32_t showMessage(const std::string& title, const std::string& text, int32_t buttons,
                        int32_t style) override
    {
        // All four arguments go into one string, so a test compares title, text, buttons and style
        // at once.
        shown.push_back(title + "|" + text + "|" + std::to_string(buttons) + "|" + std::to_string(style));
        return 1;
    }
    std::vector<std::string> shown;
};

// A database opened on a definition with tags and an NKS map, with the product's predefined
// searches beside the map when given.
class PresetDBSearchLists : public ::testing::Test
{
  protected:
    std::string nksMap() const { return mRig.at("Quenta3.nksmap"); }

    std::unique_ptr<HB_Presets::Database> openDatabase(const char* predefined = nullptr)
    {
        // Each stream is a temporary that closes at the end of its statement. The files are
        // therefore complete on disk before open() reads them.
        std::ofstream(mRig.tagsFile()) << "Favourites:\n3\nCategories:\n'Bass:Sub, Pad:Warm'\n";
        std::ofstream(nksMap()) << "Synth\nNKSVersion=1.5\n";
        if (predefined) std::ofstream(mRig.at("Quenta3_PredefinedSearches.json")) << predefined;
        auto database = mRig.make();
        database->open(mRig.tagsFile(), nksMap(), false, false, false);
        PresetDbTest::DatabaseRig::waitForReady(*database);
        return database;
    }

    // An item stored as if made `age` seconds ago.
    static SearchList::Item storeAged(SearchList& list, const std::string& text, int64_t age)
    {
        // Builds the item by hand and uses insertItem instead of addSearch, because the creation
        // time has to lie in the past.
        auto item = std::make_shared<HB_Presets::SearchItem>();
        item->ID = list.getFreeID();
        item->created = static_cast<int64_t>(std::time(nullptr)) - age;
        item->searchString = text;
        item->userInput = text;
        EXPECT_TRUE(list.insertItem(item));
        return item;
    }

    static std::vector<std::string> texts(const SearchList& list)
    {
        std::vector<std::string> result;
        // History entries are added without a name, so their search string stands in for it.
        for (const SearchList::Item& item : list.items())
            result.push_back(item->name.empty() ? item->searchString : item->name);
        return result;
    }

    // One rig serves the whole test: a second make() followed by open() finds the files and tables
    // which the first database left behind.
    PresetDbTest::DatabaseRig mRig;
};

using Texts = std::vector<std::string>;

} // namespace

TEST_F(PresetDBSearchLists, TheHistoryKeepsTenNewestFirst)
{
    auto database = openDatabase();
    HB_Presets::SearchHistory& history = *database->getSearchHistory();
    EXPECT_EQ(history.getTitle(), "Search History");
    for (int i = 0; i < 10; ++i)
        storeAged(history, "old" + std::to_string(i), 100 - i);
    // The items are 100 down to 91 seconds old, so old0 is the oldest and the one to give way to
    // an eleventh.
    ASSERT_EQ(history.items().size(), 10u);
    const SearchList::Item added = history.addSearch("pad", {}, {}, std::nullopt);
    ASSERT_TRUE(added);
    // IDs 0 to 9 are in use, so the free one is 10. It is chosen while old0 still holds 0;
    // removing old0 first would have given 0.
    EXPECT_EQ(added->ID, 10);
    EXPECT_EQ(history.items().size(), 10u);
    // Compares pointers: addSearch returns the very item that the list holds.
    EXPECT_EQ(history.items().front(), added);
    EXPECT_EQ(texts(history).back(), "old1"); // old0 went

    // the table agrees after a reload
    history.load();
    EXPECT_EQ(history.items().size(), 10u);
    EXPECT_EQ(texts(history).front(), "pad");
}

TEST_F(PresetDBSearchLists, EmptyAndRepeatedSearchesInTheHistory)
{
    auto database = openDatabase();
    HB_Presets::SearchHistory& history = *database->getSearchHistory();
    ASSERT_TRUE(history.addSearch("", {}, {}, std::nullopt));
    EXPECT_EQ(history.items().size(), 1u); // an empty search stays while it is the newest
    history.addSearch("bass", {}, {}, std::nullopt);
    // Adding "bass" drops the empty search, which is no longer the newest, so one entry is left
    // and not two.
    EXPECT_EQ(texts(history), Texts{"bass"});

    // an older copy of the newest search goes with the next load, not before
    history.clear();
    storeAged(history, "pad", 50);
    storeAged(history, "bass", 20);
    storeAged(history, "pad", 10);
    EXPECT_EQ(history.items().size(), 3u);
    history.load();
    // Of the two "pad" entries the one 10 seconds old stays and the one 50 seconds old goes.
    // "bass", at 20 seconds, therefore comes second.
    EXPECT_EQ(texts(history), (Texts{"pad", "bass"}));
}

TEST_F(PresetDBSearchLists, FreeIDsCommandsAndRenames)
{
    auto database = openDatabase();
    HB_Presets::SavedSearches& saved = *database->getSavedSearches();
    // The four searches get the IDs 0 to 3 in this order, so ID 2 below is "two".
    for (const char* name : {"zero", "one", "two", "three"})
        saved.addSearch("pad", {}, {}, std::string(name));
    saved.deleteItem(2);
    // A gap is filled before the numbers go on: with 0, 1 and 3 in use the next ID is 2, not 4.
    EXPECT_EQ(saved.getFreeID(), 2);
    EXPECT_EQ(texts(saved), (Texts{"one", "three", "zero"}));

    SearchListMessages messages;
    // Sorted by name the first item is "one". The pointer is kept because a rename can move the
    // item to another place in the list.
    const SearchList::Item one = saved.items().front();
    saved.renameItem(messages, one, "a:b");
    // A name with a colon is refused with a message, and the item keeps its old name.
    EXPECT_EQ(messages.shown, Texts{"Renaming folder failed!|The name 'a:b' can't be used.|1|4"});
    EXPECT_EQ(one->name, "one");
    saved.renameItem(messages, one, "won");
    // Reading the table again shows that the rename was stored. "won" now sorts between "three"
    // and "zero".
    saved.load();
    EXPECT_EQ(texts(saved), (Texts{"three", "won", "zero"}));

    EXPECT_TRUE(saved.getCommands().empty());
    HB_Presets::SearchHistory& history = *database->getSearchHistory();
    history.addSearch("bass", {}, {}, std::nullopt);
    EXPECT_EQ(history.getCommands(), Texts{"Clear"});
    // Commands are compared with regard to case: "clear" is not known, returns false and leaves
    // the entry alone.
    EXPECT_FALSE(history.performCommand("clear"));
    EXPECT_EQ(history.items().size(), 1u);
    EXPECT_TRUE(history.performCommand("Clear"));
    EXPECT_TRUE(history.items().empty());
    // Without this load the test would only show that the list in memory was emptied, not the
    // table.
    history.load();
    EXPECT_TRUE(history.items().empty());
}

TEST_F(PresetDBSearchLists, ItemsReadBackAsStored)
{
    auto database = openDatabase();
    HB_Presets::SavedSearches& saved = *database->getSavedSearches();
    const SearchList::Item tagged = saved.addSearch("author:ann #Bass:Sub", {}, {}, std::string("tagged"));
    // The name is given but empty. The query below shows that it is stored as NULL, as is the
    // empty list of included tags.
    const SearchList::Item plain = saved.addSearch("", {}, {}, std::string(""));
    ASSERT_TRUE(tagged && plain);
    {
        // The braces finish the statement before the list is loaded again, so no half-read query
        // stays open on the connection.
        HB_Sqlite::Statement select(
            database->getSqliteDatabase(),
            "SELECT name IS NULL, tagsIncluded IS NULL, userInput FROM main.savedSearches "
            "WHERE ID=1;");
        ASSERT_EQ(select.step(), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(select.get(), 0), 1);
        EXPECT_EQ(sqlite3_column_int(select.get(), 1), 1);
        // columnText gives an empty string for NULL too, so this does not tell which of the two is
        // stored.
        EXPECT_EQ(HB_Sqlite::columnText(select, 2), "");
    }
    saved.load();
    ASSERT_EQ(saved.items().size(), 2u);
    // The unnamed search sorts before "tagged", although its ID 1 is the higher one.
    EXPECT_EQ(saved.items()[0]->name, "");
    EXPECT_TRUE(saved.items()[0]->tagsIncluded.empty());
    // `tagged` still points to the item from before the load, so this compares stored values with
    // the original ones.
    EXPECT_EQ(saved.items()[1]->tagsIncluded, tagged->tagsIncluded);
    EXPECT_FALSE(tagged->tagsIncluded.empty());
    EXPECT_TRUE(saved.items()[1]->isSameSearch(*tagged));
    // An item does not count as its own equal; the result is null because no other entry has the
    // same search.
    EXPECT_EQ(saved.findEqualItem(*saved.items()[1]), nullptr);

    // a stored list that is not numbers ends the reading with the items before it
    database->getSqliteDatabase().exec("UPDATE main.savedSearches SET tagsIncluded='1,x' WHERE ID=0;");
    saved.load();
    // ID 1 has no name and is read first. The damaged row with ID 0 comes after it and ends the
    // reading, so one item is left.
    ASSERT_EQ(saved.items().size(), 1u);
    EXPECT_EQ(saved.items()[0], saved.findItem(saved.items()[0].get()));
    EXPECT_EQ(saved.items()[0]->ID, 1);
}

TEST_F(PresetDBSearchLists, ATableOfAnotherStructureKeepsWhatReadsBack)
{
    {
        // The block closes the database at its end, so the open further down meets the changed
        // tables as a new start would.
        auto database = openDatabase();
        HB_Presets::SavedSearches& saved = *database->getSavedSearches();
        saved.addSearch("pad", {}, {}, std::string("Pads"));
        saved.addSearch("bass", {}, {}, std::string("Basses"));
        HB_Sqlite::Database& connection = database->getSqliteDatabase();
        // an older layout: one column less, another type, a damaged row
        connection.exec(
            "CREATE TABLE main.old AS SELECT ID, created, name, searchString, searchPath, "
            "tagsIncluded, tagsExcluded, allInGroup FROM main.savedSearches;"
            "DROP TABLE main.savedSearches; ALTER TABLE main.old RENAME TO savedSearches;"
            "INSERT INTO main.savedSearches(ID, created, name, tagsIncluded) VALUES(7, 0, 'bad', 'x');"
            "DROP TABLE main.searchHistory;"
            "CREATE TABLE main.searchHistory(ID INTEGER PRIMARY KEY NOT NULL,created INTEGER NOT NULL);");
    }
    // Capturing begins before open(), because the notes about the tables are written while it
    // runs.
    LogCapture log;
    auto database = mRig.make();
    database->open(mRig.tagsFile(), nksMap(), false, false, false);
    EXPECT_TRUE(log.contains("Note: 'main.savedSearches' has wrong structure."));
    EXPECT_TRUE(log.contains("Note: Creating 'main.searchHistory'."));
    // The two sound rows were carried over, while row 7 with the tag list 'x' was left out.
    EXPECT_EQ(texts(*database->getSavedSearches()), (Texts{"Basses", "Pads"}));
    EXPECT_TRUE(database->getSavedSearches()->checkTable());
    EXPECT_TRUE(database->getSearchHistory()->checkTable());
}

TEST_F(PresetDBSearchLists, PredefinedSearchesAreInstalledOnce)
{
    // Two entries share the id "b" but differ in name, and both are installed.
    const char* file = R"({"predefinedSearches": [
        {"id": "a", "name": "Warm Pads", "search": "#Pad:Warm"},
        {"id": "b", "name": "Basses", "search": "bass"},
        {"id": "b", "name": "Basses again", "search": "bass"}]})";
    {
        auto database = openDatabase(file);
        HB_Presets::SavedSearches& saved = *database->getSavedSearches();
        EXPECT_EQ(texts(saved), (Texts{"Basses", "Basses again", "Warm Pads"}));
        // The text "#Pad:Warm" was resolved to one tag, which works because the fixture's
        // definition contains Pad:Warm.
        EXPECT_EQ(saved.items().back()->tagsIncluded.size(), 1u);
        // The front item is "Basses". Deleting it shows below whether a second open brings it
        // back.
        saved.deleteItem(saved.items().front()->ID);
    }
    LogCapture log;
    auto database = mRig.make();
    database->open(mRig.tagsFile(), nksMap(), false, false, false);
    EXPECT_EQ(texts(*database->getSavedSearches()), (Texts{"Basses again", "Warm Pads"}));
    EXPECT_FALSE(log.contains("Creating Saved Search"));
    // The record of installed searches still has three rows after the deletion. It is kept apart
    // from the saved searches, so a search the user deleted does not return.
    EXPECT_EQ(HB_Sqlite::queryInteger(database->getSqliteDatabase(),
                                      "SELECT count(*) FROM main.installedSearches;"),
              3);
}

TEST_F(PresetDBSearchLists, DamagedPredefinedSearchFilesInstallWhatReadsBefore)
{
    struct Case
    {
        const char* file;
        size_t installed;
    };
    // In the third case the first entry is installed and the second, whose id is a number, ends
    // the reading: 1. The fifth case also has a complete first entry, but the text as a whole is
    // not valid JSON, so nothing is installed.
    const Case cases[] = {
        {R"({"predefinedSearches": []})", 0},
        {R"({"other": 1})", 0},
        {R"({"predefinedSearches": [{"id": "a", "name": "A", "search": "pad"}, {"id": 5, "name": "B", "search": "x"}]})",
         1},
        {R"({"predefinedSearches": [{"id": "a", "name": "A"}]})", 0},
        {R"({"predefinedSearches": [{"id": "a", "name": "A", "search": "pad"})", 0},
        {"[1, 2]", 0},
        {"\xff\xfe", 0},
    };
    for (const Case& c : cases)
    {
        // Each case needs a new database. With the old one, the search installed by the third case
        // would still be counted in the later ones. The side files have to go with the main file,
        // since SQLite would otherwise find a log that does not belong to it.
        for (const char* suffix : {"", "-wal", "-shm", ".lock"})
            std::filesystem::remove(mRig.databasePath() + suffix);
        std::filesystem::remove(mRig.tagsFile() + "db");
        auto database = openDatabase(c.file);
        EXPECT_EQ(database->getSavedSearches()->items().size(), c.installed) << c.file;
        // A damaged search file must not stop the open from building the tags.
        EXPECT_EQ(database->getTagsDescription().groups().size(), 4u)
            << c.file; // the tags database was built
    }
}

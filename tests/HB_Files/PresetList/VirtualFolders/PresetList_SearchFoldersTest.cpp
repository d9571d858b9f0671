// The search folders, "Duplicate Names" and "Discover" over a real preset database: titles, saving
// and deleting searches, keeping a selected search across a rebuild, recounts, and the random draw.

#include "PresetList/PresetList_TestRig.h"

#include "PresetDB/Search/HB_PresetSearchList.h"
#include "PresetList/VirtualFolders/DiscoverFolder.h"
#include "PresetList/VirtualFolders/PresetDoubleNameFolder.h"
#include "PresetList/VirtualFolders/PresetSearchFolder.h"

#include <set>

namespace PresetListTest
{
namespace
{

// Hangs the two search parents under the root of a list over a real database, so that a search
// added to either database list shows up as a child folder. One preset is by Ann and one by Bob,
// and the counts and rows in the tests rest on that.
class SearchFolders : public PresetListDB
{
  protected:
    void SetUp() override
    {
        // Both files are written before the database is opened, since nothing here adds them to it
        // one by one.
        write("Local/Bass/Sub.vqp", presetText("Author:\n'Ann'"));
        write("Local/Pads/Warm.vqp", presetText("Author:\n'Bob'"));
        database = openDatabase();
        list = makePatchList(database);
        PresetFolder* root = list->getRootFolder();
        // addChild() takes over the folder and returns it as its base type, hence the cast. From
        // here on the tree owns it, so history and saved are good only as long as list keeps them.
        history = static_cast<PresetSearchFolder*>(root->addChild(std::make_unique<PresetSearchFolder>(
            database->getSearchHistory(), PresetSearchFolder::kSearchHistory)));
        saved = static_cast<PresetSearchFolder*>(root->addChild(std::make_unique<PresetSearchFolder>(
            database->getSavedSearches(), PresetSearchFolder::kSavedSearches)));
    }
    // The text is the whole search: the two lists are empty and there is no name. Saved searches
    // in the tests pass a name as the last argument instead.
    HB_Presets::SearchList::Item addHistorySearch(const std::string& text)
    {
        return database->getSearchHistory()->addSearch(text, {}, {}, std::nullopt);
    }
    // Looks for the item and not for a title, so two searches with the same text stay apart. Call
    // it again after a change to the lists instead of keeping the pointer, because a rebuild may
    // replace the folders.
    PresetSearchItemFolder* folderOf(const HB_Presets::SearchList::Item& item) const
    {
        return static_cast<PresetSearchItemFolder*>(list->getRootFolder()->findFolderIf(
            [&item](PresetFolder* f)
            {
                // The predicate is also offered folders of other kinds, such as the search parents
                // themselves, so this cast must be able to fail.
                auto* search = dynamic_cast<PresetSearchItemFolder*>(f);
                return search && search->getSearchItem() == item;
            }));
    }

    // Declared before list and therefore destroyed after it: the folders go first and the database
    // they read from goes last.
    std::shared_ptr<HB_Presets::Database> database;
    std::unique_ptr<ModulePresetList> list;
    // Not owned: this and saved point into the tree below list.
    PresetSearchFolder* history = nullptr;
    PresetSearchFolder* saved = nullptr;
};

TEST_F(SearchFolders, TitlesCountsAndRows)
{
    const HB_Presets::SearchList::Item ann = addHistorySearch("author:Ann");
    // The order matters. Ann's search goes in first so that the empty one is still the newest when
    // both folders are looked up.
    const HB_Presets::SearchList::Item all = addHistorySearch(""); // an empty search stays only newest
    ASSERT_TRUE(folderOf(all) && folderOf(ann));
    EXPECT_EQ(history->getName(), "Search History");
    EXPECT_EQ(saved->getName(), "Saved Searches");
    EXPECT_EQ(folderOf(all)->getDisplayName(), "all presets (*)") << "uncounted until the idle count";
    // Counting is a separate step: the name shows (*) until this call and 2 after it, as the empty
    // search matches both Sub and Warm.
    folderOf(all)->updateCount();
    EXPECT_EQ(folderOf(all)->getDisplayName(), "all presets (2)");
    EXPECT_NE(folderOf(ann)->getTitle().find("Ann"), std::string::npos) << folderOf(ann)->getTitle();
    EXPECT_EQ(names(folderOf(ann)->getPresets()), (std::vector<std::string>{"Sub"}));
    EXPECT_FALSE(folderOf(ann)->canRename()) << "history searches keep their text";
    EXPECT_EQ(folderOf(ann)->getCommands(), std::vector<std::string>{"Save Search"});

    // With Pads as the display root only Warm is in reach. The empty search drops from 2 to 1, and
    // Ann's finds nothing because Sub lies in Bass. The new numbers come without another
    // updateCount().
    list->setDisplayRootFolder(list->getRootFolder()->find("Pads", true), true);
    EXPECT_EQ(folderOf(all)->getPresetCount(), 1u) << "only below the display root";
    EXPECT_EQ(folderOf(ann)->getPresetCount(), 0u);
}

// Saving moves the item itself and makes no copy: the same item gets a new ID, leaves the history
// and turns up in a folder below saved.
TEST_F(SearchFolders, SavingTakesTheSmallestFreeIdAndSelectsTheSavedSearch)
{
    HB_Presets::SavedSearches& savedList = *database->getSavedSearches();
    // Makes sure that at least one ID is taken, so the free one has to be worked out around it.
    const HB_Presets::SearchList::Item first = savedList.addSearch("pad", {}, {}, std::string("Pads"));
    ASSERT_TRUE(first);
    // Read before the save, which uses this ID up; afterwards getFreeID() would have to give
    // another one.
    const int64_t expected = savedList.getFreeID();
    const HB_Presets::SearchList::Item item = addHistorySearch("author:Bob");
    folderOf(item)->performCommand("Save Search", {});

    EXPECT_EQ(item->ID, expected);
    EXPECT_TRUE(database->getSearchHistory()->items().empty());
    // The checks go on from the selection, because the history folder that ran the command has no
    // search left to show.
    PresetFolder* selected = list->getSelectedFolder();
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->getParent(), saved);
    EXPECT_EQ(static_cast<PresetSearchItemFolder*>(selected)->getSearchItem(), item);
    EXPECT_TRUE(static_cast<PresetSearchItemFolder*>(selected)->canRename());
    EXPECT_EQ(static_cast<PresetSearchItemFolder*>(selected)->getCommands(),
              std::vector<std::string>{"Delete"});
}

TEST_F(SearchFolders, RenameAndDeleteSavedSearches)
{
    HB_Presets::SavedSearches& savedList = *database->getSavedSearches();
    // The saved list need not start out empty, so the check after the deletion is relative: two
    // added and one deleted leave before + 1.
    const size_t before = savedList.items().size();
    const HB_Presets::SearchList::Item one = savedList.addSearch("pad", {}, {}, std::string("One"));
    const HB_Presets::SearchList::Item two = savedList.addSearch("sub", {}, {}, std::string("Two"));

    // The colon makes the name unfit for a file. A refusal shows in two places: the item keeps its
    // name and the editor gets a single message.
    folderOf(one)->rename("Renamed: bad");
    EXPECT_EQ(one->name, "One") << "a name the file system refuses is refused";
    EXPECT_EQ(editor.heard("message Renaming folder failed!").size(), 1u);
    folderOf(one)->rename("Kept");
    EXPECT_EQ(folderOf(one)->getTitle(), "Kept");

    // The folder has to be selected before it is deleted, or the fallback would not come into
    // play. Search "Two" is still there afterwards, yet the selection goes to the parent and not
    // to this sibling.
    list->setSelectedFolder(folderOf(one), true);
    folderOf(one)->performCommand("Delete", {});
    EXPECT_EQ(savedList.items().size(), before + 1);
    EXPECT_EQ(list->getSelectedFolder(), saved) << "searches are left: the saved searches are selected";
}

TEST_F(SearchFolders, ClearingTheHistoryEmptiesItsFolder)
{
    // Each added search reaches the folder without an explicit rebuild or notification before the
    // two children are counted.
    addHistorySearch("a");
    addHistorySearch("b");
    EXPECT_EQ(history->getNumChildren(), 2u);
    EXPECT_EQ(history->getCommands(), std::vector<std::string>{"Clear"});
    history->performCommand("Clear", {});
    EXPECT_EQ(history->getNumChildren(), 0u);
    EXPECT_FALSE(history->hasContent());
}

// setHidden() on the folder writes through to the list, and isHidden() reads it back. The saved
// side is checked as well to show that the two kinds don't share one preference.
TEST_F(SearchFolders, HiddenStateIsTheListsPreference)
{
    history->setHidden(true);
    EXPECT_TRUE(list->isSearchHistoryHidden());
    EXPECT_FALSE(list->isSavedSearchesHidden());
    EXPECT_TRUE(history->isHidden());
    EXPECT_FALSE(saved->isHidden());
}

TEST_F(SearchFolders, IconsOfTheSearchFolders)
{
    const HB_Presets::SearchList::Item ann = addHistorySearch("author:Ann");
    ASSERT_NE(folderOf(ann), nullptr);
    // This folder and the next are not attached to a list. Their icons depend on the editor alone,
    // so plain locals will do.
    DiscoverFolder discover;
    PresetDoubleNameFolder doubles;
    // The keys must match the names the folders ask for to the letter, including the upper-case
    // SVG and the entry without an extension. The map must be filled before graphic() runs, since
    // at() throws for an unknown key.
    editor.images = {{"BrowserIcon-SearchFolder.svg", 0}, {"BrowserIcon-SavedSearch", 0},
                     {"BrowserIcon-DiscoverFolder.SVG", 0}};
    // An icon is just the address of its entry in editor.images. The test compares these pointers
    // and doesn't look behind them, so the map must not be refilled while they are in use.
    const auto graphic = [this](const char* name) { return reinterpret_cast<HB_Graphic*>(&editor.images.at(name)); };
    const struct
    {
        PresetFolder* folder;
        HB_Graphic* icon;
    } cases[] = {
        {history, graphic("BrowserIcon-SearchFolder.svg")},
        {saved, graphic("BrowserIcon-SavedSearch")},
        {folderOf(ann), graphic("BrowserIcon-SearchFolder.svg")}, // its parent's
        {&discover, graphic("BrowserIcon-DiscoverFolder.SVG")},
        {&doubles, graphic("BrowserIcon-SearchFolder.svg")},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.folder->getIcon(editor, true), c.icon) << c.folder->getName();
        // With false as the second argument each folder gives null, although its graphic is there.
        EXPECT_EQ(c.folder->getIcon(editor, false), nullptr) << c.folder->getName();
    }
}

// After the search lists change, the selection follows the search: by id and name, else an equal
// search of the same list, else "Local".
TEST_F(SearchFolders, SelectedSearchIsKeptAcrossRebuilds)
{
    struct Case
    {
        const char* what;
        bool deleteSelected;
        // Whether a second search with the same text stands in the history beside the selected
        // one.
        bool equalSearchLeft;
        const char* expectSelected; // "same", "equal" or "Local"
    };
    const Case cases[] = {
        {"rebuild only", false, false, "same"},
        {"deleted, an equal search left", true, true, "equal"},
        {"deleted, nothing equal", true, false, "Local"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The cases share one database, so the searches of the previous case must go first.
        // Otherwise the Ann search left by the second case could pass for an equal one in the
        // third, which expects "Local".
        database->getSearchHistory()->clear();
        const HB_Presets::SearchList::Item chosen = addHistorySearch("author:Ann");
        HB_Presets::SearchList::Item equal;
        // Same text as chosen but an item of its own, so deleting chosen by its ID leaves this one
        // in the list.
        if (c.equalSearchLeft) equal = addHistorySearch("author:Ann");
        // Gives each case a search that is not equal. When nothing equal is left, the selection
        // must go to "Local" and not simply to the next search in the history.
        addHistorySearch("author:Bob");
        list->setSelectedFolder(folderOf(chosen), true);
        ASSERT_EQ(list->getSelectedFolder(), folderOf(chosen));

        if (c.deleteSelected) database->getSearchHistory()->deleteItem(chosen->ID);
        // Comes after the deletion so that the folders are rebuilt from the final list. In the
        // first case nothing was deleted, and this call alone prompts the rebuild.
        database->notifySearchListChanged();

        PresetFolder* selected = list->getSelectedFolder();
        ASSERT_TRUE(selected);
        // The conversion to std::string matters: == on two char pointers would compare addresses
        // and not text.
        if (std::string(c.expectSelected) == "Local")
            EXPECT_EQ(selected->getName(), "Local");
        else
            EXPECT_EQ(static_cast<PresetSearchItemFolder*>(selected)->getSearchItem(),
                      std::string(c.expectSelected) == "same" ? chosen : equal);
    }
}

// Has no SetUp() of its own. A test that needs a database writes its files, opens the database and
// then calls attach(), in this order, because attach() builds the list from the database member.
class VirtualFolders : public PresetListDB
{
  protected:
    // A count of 30 gives P0 to P29. Two folders filled this way repeat each other's names, so
    // their presets must be told apart by ID.
    void writeMany(const std::string& folder, int count)
    {
        for (int i = 0; i < count; ++i)
            write(folder + "/P" + std::to_string(i) + ".vqp");
    }
    // Makes a new list and hangs a Folder under its root. The list owns the result, so a second
    // call would destroy the folder returned by the first.
    template <class Folder> Folder* attach()
    {
        list = makePatchList(database);
        return static_cast<Folder*>(list->getRootFolder()->addChild(std::make_unique<Folder>()));
    }
    // Reads the IDs straight from the table, so a draw is checked against a result the folder had
    // no part in. The star is added here and matches slashes too, so "/Local" covers every level
    // below. It is a bare prefix: a test folder must not have a sibling whose name begins the same
    // way.
    std::set<int64_t> idsBelow(const std::string& treePath)
    {
        std::set<int64_t> ids;
        for (const HB_Presets::PresetEntry& row : database->queryPresets(
                 "SELECT p.presetID, p.name, p.path, p.format FROM main.presets p WHERE p.path GLOB ?",
                 {treePath + "*"}))
            ids.insert(row.presetID);
        return ids;
    }

    std::shared_ptr<HB_Presets::Database> database;
    std::unique_ptr<ModulePresetList> list;
};

TEST_F(VirtualFolders, DuplicateNamesRecountOnlyWhenNamesMayHaveChanged)
{
    write("Local/A/Pad.vqp");
    write("Local/B/Pad.vqp");
    write("Local/B/Lead.vqp");
    database = openDatabase();
    auto* duplicates = attach<PresetDoubleNameFolder>();
    duplicates->updateCount();
    // Presets are counted, not names: Pad occurs in A and in B, which makes 2, and Lead with its
    // single file adds nothing.
    EXPECT_EQ(duplicates->getDisplayName(), "Duplicate Names (2)");
    EXPECT_EQ(names(duplicates->getPresets()), (std::vector<std::string>{"Pad", "Pad"}));

    // The folder's own hooks; the list re-selects its folder after most reports, which tells
    // every folder that the preset list changed.
    struct Case
    {
        const char* what;
        std::function<void()> event;
        // Whether the event must make the count outdated.
        bool recount;
    };
    // A new name can make or break a pair, and a new root changes which presets are in reach.
    // Authors and tags do neither, so those two events must leave the count alone.
    const Case cases[] = {
        {"a new name", [&] { duplicates->handlePresetMetaDataChanged(HB_PresetMetaName); }, true},
        {"a new author", [&] { duplicates->handlePresetMetaDataChanged(HB_PresetMetaAuthor); }, false},
        {"a tag change", [&] { duplicates->handlePresetTagChanged(false); }, false},
        {"the preset list changed", [&] { list->handlePresetListChanged(*database); }, true},
        {"a new display root", [&] { duplicates->handleDisplayRootChanged(); }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starts each case with a valid count. Without it the outdated state left by "a new name"
        // would carry over and the author case would fail.
        duplicates->updateCount();
        c.event();
        EXPECT_EQ(duplicates->countOutdated, c.recount);
        // Both sides are bools: the name must show (*) exactly when a recount is due.
        EXPECT_EQ(duplicates->getDisplayName() == "Duplicate Names (*)", c.recount);
    }

    // The Pad in A has its twin in B, outside the new root, and so is no duplicate any more.
    list->setDisplayRootFolder(list->getRootFolder()->find("A", true), true);
    EXPECT_EQ(duplicates->getPresetCount(), 0u) << "below /Local/A the name occurs once";
}

TEST_F(VirtualFolders, DiscoverListsAllOfFewPresetsShuffled)
{
    writeMany("Local/Few", 30);
    database = openDatabase();
    auto* discover = attach<DiscoverFolder>();
    discover->rebuild();
    const std::vector<int64_t> drawn = discover->getPresetIDs();
    // Compared as sets because the order is random. A set would hide a preset drawn twice, which
    // the 30 in the name and the 30 rows rule out.
    EXPECT_EQ(std::set<int64_t>(drawn.begin(), drawn.end()), idsBelow("/Local"));
    EXPECT_EQ(discover->getDisplayName(), "Discover (30)");
    std::vector<PresetListItem> rows = discover->getPresets();
    ASSERT_EQ(rows.size(), 30u);
    std::vector<std::string> shown = names(rows);
    // The rows have distinct names, so a random order comes out sorted about once in 30 factorial
    // draws and the check won't fail by chance.
    EXPECT_FALSE(std::is_sorted(shown.begin(), shown.end())) << "shuffled, not in name order";

    // a preset deleted after the draw drops out of the list and the count, without a new draw
    ASSERT_TRUE(database->deletePreset(drawn.front(), false));
    EXPECT_EQ(discover->getPresets().size(), 29u);
    EXPECT_EQ(discover->getDisplayName(), "Discover (29)");
    // The draw itself still has 30 IDs, the deleted one among them; rows and count go by what the
    // database still has.
    EXPECT_EQ(discover->getPresetIDs(), drawn);
}

// Above 50 presets, 50 distinct existing ones below the display root, whether they are most of
// the database or a few among many.
TEST_F(VirtualFolders, DiscoverDrawsFiftyDistinctPresetsBelowTheRoot)
{
    // The first root leaves 1060 presets to draw from and the second 60, so 50 of them are about 5
    // percent in one case and 83 percent in the other.
    writeMany("Local/Many", 1000);
    writeMany("Local/Some", 60);
    database = openDatabase();
    auto* discover = attach<DiscoverFolder>();
    struct Case
    {
        const char* root;
        // The prefix for idsBelow(). It differs from root in the first case, where all the presets
        // written lie below /Local.
        const char* below;
    };
    for (const Case& c : {Case{"/", "/Local"}, Case{"/Local/Some", "/Local/Some"}})
    {
        SCOPED_TRACE(c.root);
        list->setDisplayRootFolderByPath(c.root, true); // a new root draws again
        const std::vector<int64_t> drawn = discover->getPresetIDs();
        const std::set<int64_t> distinct(drawn.begin(), drawn.end());
        EXPECT_EQ(drawn.size(), 50u);
        EXPECT_EQ(distinct.size(), 50u);
        const std::set<int64_t> allowed = idsBelow(c.below);
        // std::includes needs both ranges sorted, which the sets are and the drawn vector is not.
        EXPECT_TRUE(std::includes(allowed.begin(), allowed.end(), distinct.begin(), distinct.end()));
        EXPECT_EQ(discover->getPresets().size(), 50u);
    }
    // The display root is still /Local/Some from the last case. The vectors are compared in order,
    // so even the same 50 presets in another order count as a new draw.
    const std::vector<int64_t> before = discover->getPresetIDs();
    discover->performCommand("Rebuild", {});
    EXPECT_NE(discover->getPresetIDs(), before) << "50 of 60 again in the same order is all but impossible";
}

TEST_F(VirtualFolders, DiscoverWithoutDatabaseKeepsNothingAndListsNothing)
{
    auto listWithout = makeFileList();
    auto* discover = static_cast<DiscoverFolder*>(
        listWithout->getRootFolder()->addChild(std::make_unique<DiscoverFolder>()));
    // With no database to draw from, the rebuild must end with empty lists and not fail.
    discover->rebuild();
    EXPECT_TRUE(discover->getPresetIDs().empty());
    EXPECT_TRUE(discover->getPresets().empty());
    EXPECT_FALSE(discover->isHidden());
    // The preference is kept by the list, so it works without a database as well.
    discover->setHidden(true);
    EXPECT_TRUE(listWithout->isDiscoverFolderHidden());
}

} // namespace
} // namespace PresetListTest

// The folders' entries in the folder view's menu, what choosing each does, and the drop of a
// history search on "Saved Searches".

#include "PresetDB/Search/HB_PresetSearchList.h"
#include "PresetList/VirtualFolders/DiscoverFolder.h"
#include "PresetList/VirtualFolders/PresetAuthorParentFolder.h"
#include "PresetList/VirtualFolders/PresetFavouriteFolder.h"
#include "PresetList/Folders/PresetFolderMenu.h"
#include "PresetList/VirtualFolders/PresetSearchFolder.h"
#include "PresetList/PresetList_TestRig.h"

namespace PresetListTest
{
namespace
{

// Entries shown as "title", or "title (off)" when disabled.
class RecordingFolderMenu : public PresetFolderMenu
{
  public:
    // Entries pile up in call order and are never cleared, so several folders can fill one menu in
    // turn, as the translation test does with two folders.
    void addAction(const std::string& title, bool enabled, std::function<void()> action) override
    {
        entries.push_back({title, enabled, std::move(action)});
    }
    std::vector<std::string> shown() const
    {
        std::vector<std::string> result;
        for (const Entry& e : entries)
            result.push_back(e.enabled ? e.title : e.title + " (off)");
        return result;
    }
    // As the menu does: a disabled entry cannot be chosen.
    void choose(const std::string& title)
    {
        // The first enabled match wins and its action runs at once. A disabled entry with the same
        // title is passed over: with "In den Papierkorb (off)" ahead of an enabled "In den
        // Papierkorb", the second one runs.
        for (const Entry& e : entries)
            if (e.title == title && e.enabled && e.action) return e.action();
        ADD_FAILURE() << "no enabled entry " << title;
    }

  private:
    struct Entry
    {
        std::string title;
        bool enabled;
        std::function<void()> action;
    };
    std::vector<Entry> entries;
};

class FolderMenus : public PresetListDB
{
  protected:
    // The preset files are written first, so they are on disk when the database is opened and the
    // list fills its file folders. The virtual folders are then added by hand under the root,
    // giving the tree paths the tests look up, such as "/Author/Ann".
    void SetUp() override
    {
        write("Local/A/one.vqp", presetText("Author:\n'Ann'"));
        write("Local/A/two.vqp", presetText("Author:\n'Bob'"));
        write("User/Old/gone.vqp");
        database = openDatabase();
        list = makePatchList(database);
        list->updateDatabaseFolders();
        PresetFolder* root = list->getRootFolder();
        root->addChild(std::make_unique<PlainFolder>("Plain"));
        root->addChild(std::make_unique<PresetAuthorParentFolder>("Author"));
        // The chained call hangs the mark's folder below its parent, which makes the path
        // "/Favourites/Favourite 1".
        root->addChild(std::make_unique<PresetFavouriteParentFolder>())
            ->addChild(std::make_unique<PresetFavouriteFolder>(1));
        root->addChild(std::make_unique<PresetSearchFolder>(database->getSearchHistory(),
                                                            PresetSearchFolder::kSearchHistory));
        root->addChild(std::make_unique<PresetSearchFolder>(database->getSavedSearches(),
                                                            PresetSearchFolder::kSavedSearches));
        root->addChild(std::make_unique<DiscoverFolder>());
        // Gives "Remove All Favourite 1 Marks" a mark to take away; the favourite case checks this
        // same preset afterwards.
        list->setFavouriteMarkForPaths({at("Local/A/two.vqp").string()}, 1);
    }
    // Folders are looked up when needed: rebuilds replace them.
    PresetFolder* folderAt(const std::string& treePath) const
    {
        return list->getRootFolder()->findDBPathInPresets(treePath, false);
    }
    HB_Presets::SearchList::Item addSearch(HB_Presets::SearchList& searches, const std::string& text)
    {
        return searches.addSearch(text, {}, {}, std::nullopt);
    }
    // Matches on the item itself and not on its ID, because the drop test gives a history search
    // and a saved search the same ID. Folders of other kinds fail the cast and are skipped. The
    // result is a pointer into the present tree, so look it up again after anything that remakes
    // the item folders.
    PresetFolder* folderOf(const HB_Presets::SearchList::Item& item) const
    {
        return list->getRootFolder()->findFolderIf(
            [&item](PresetFolder* f)
            {
                auto* search = dynamic_cast<PresetSearchItemFolder*>(f);
                return search && search->getSearchItem() == item;
            });
    }
    // A path the database doesn't know gives -1, so take the id before a step that deletes the
    // preset.
    int64_t idOf(const std::string& relative) const
    {
        return database->getPresetIDForPath(at(relative).string()).value_or(-1);
    }
    // Compares items, not IDs: finding the same item in the saved searches and no longer in the
    // history shows that it was moved, whatever IDs the other entries have.
    bool contains(HB_Presets::SearchList& searches, const HB_Presets::SearchList::Item& item) const
    {
        return std::find(searches.items().begin(), searches.items().end(), item) != searches.items().end();
    }

    // Declared ahead of the database and the list, so it is destroyed after them and the
    // redirected folders last as long as anything that may use them.
    ScopedXdgFolders xdg{at("xdg").string()}; // the trash
    std::shared_ptr<HB_Presets::Database> database;
    std::unique_ptr<ModulePresetList> list;
    DragRig rig;
};

// All cases share one database and one tree, and each leaves its changes to the next, so their
// order is part of the test.
TEST_F(FolderMenus, EachFolderKindOffersItsEntriesAndChoosingOneDoesIt)
{
    HB_Presets::SearchList& history = *database->getSearchHistory();
    HB_Presets::SearchList& saved = *database->getSavedSearches();
    const HB_Presets::SearchList::Item toSave = addSearch(history, "author:Ann");
    const HB_Presets::SearchList::Item toDelete = saved.addSearch("pad", {}, {}, std::string("Pads"));
    ASSERT_TRUE(toSave && toDelete);
    auto* discover = static_cast<DiscoverFolder*>(folderAt("/Discover"));
    discover->rebuild();
    // Taken now because the discover case deletes this preset before it compares ids.
    const int64_t goneFromDiscover = idOf("Local/A/one.vqp");

    struct Case
    {
        const char* what;
        // A function and not a pointer, since an earlier case may have replaced the folder by the
        // time this one has its turn.
        std::function<PresetFolder*()> folder;
        std::vector<std::string> entries; // the recycle entry, then the folder's own
        const char* choose;               // none: nothing is chosen
        std::function<void()> before;     // what changes after the menu was built
        // Read when something is chosen. Cases without a choice leave it empty, and calling an
        // empty std::function would throw.
        std::function<bool()> done;
    };
    // The inner lambda keeps the bare pointer, which is fine for string literals; a temporary
    // string's c_str() would dangle by the time the case runs.
    const auto in = [this](const char* path) { return [this, path] { return folderAt(path); }; };
    const Case cases[] = {
        {"a folder without entries", in("/Plain"), {"Move to Trash (off)"}, nullptr, {}, {}},
        {"a first-level file folder", in("/User"), {"Move to Trash (off)"}, nullptr, {}, {}},
        {"a file folder",
         in("/User/Old"),
         {"Move to Trash"},
         "Move to Trash",
         {},
         [&] { return !fs::exists(at("User/Old")) && fs::exists(at("User")); }},
        {"the empty author",
         in("/Author/[no Author]"),
         {"Remove Author from Presets (off)"},
         nullptr,
         {},
         {}},
        {"an author",
         in("/Author/Ann"),
         {"Remove Author from Presets"},
         "Remove Author from Presets",
         {},
         [&] { return database->getMetaData(idOf("Local/A/one.vqp")).author.empty(); }},
        {"a favourite mark",
         in("/Favourites/Favourite 1"),
         {"Remove All Favourite 1 Marks"},
         "Remove All Favourite 1 Marks",
         {},
         [&] { return !database->getFavourite(idOf("Local/A/two.vqp")).has_value(); }},
        {"the saved searches", in("/Saved Searches"), {"Move to Trash (off)"}, nullptr, {}, {}},
        {"a history search",
         [&] { return folderOf(toSave); },
         {"Move to Trash (off)", "Save Search"},
         "Save Search",
         {},
         [&] { return contains(saved, toSave) && !contains(history, toSave); }},
        {"a saved search",
         [&] { return folderOf(toDelete); },
         {"Move to Trash (off)", "Delete"},
         "Delete",
         {},
         [&] { return !contains(saved, toDelete); }},
        {"the search history",
         in("/Search History"),
         {"Move to Trash (off)", "Clear"},
         "Clear",
         [&] { addSearch(history, "a"); },
         [&] { return history.items().empty() && folderAt("/Search History")->getNumChildren() == 0; }},
        {"discover",
         in("/Discover"),
         {"Move to Trash (off)", "Rebuild"},
         "Rebuild",
         [&] { database->deletePreset(goneFromDiscover, false); },
         [&]
         {
             // SetUp wrote three presets. The file folder case trashed gone.vqp and the step
             // before this choice deleted one.vqp, so a single id is left, that of two.vqp. Moving
             // this case ahead of the file folder case would change the count.
             const std::vector<int64_t>& ids =
                 static_cast<DiscoverFolder*>(folderAt("/Discover"))->getPresetIDs();
             return ids.size() == 1 && ids.front() != goneFromDiscover;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PresetFolder* folder = c.folder();
        ASSERT_NE(folder, nullptr);
        RecordingFolderMenu menu;
        folder->addRecycleMenuItem(&menu);
        // With a null menu the call just answers whether the folder has entries of its own. The
        // answer must match the one given while filling a real menu, and the length of the
        // expected list: "/Plain" has one entry, so false; "/Discover" has two, so true.
        const bool hasOwn = folder->addFolderMenuItems(nullptr);
        EXPECT_EQ(folder->addFolderMenuItems(&menu), hasOwn);
        EXPECT_EQ(hasOwn, c.entries.size() > 1);
        EXPECT_EQ(menu.shown(), c.entries);
        if (!c.choose) continue;
        // Runs between building the menu and choosing. The history case needs it: "Save Search"
        // has already moved its search away, so "a" is added to give "Clear" something to remove.
        if (c.before) c.before();
        menu.choose(c.choose);
        EXPECT_TRUE(c.done());
    }
}

// The tree may be rebuilt while the menu is open: an entry acts on the folder that stands at its
// place now, and on nothing once that place is gone.
TEST_F(FolderMenus, EntriesFindTheirFolderAgainAfterARebuild)
{
    HB_Presets::SearchList& saved = *database->getSavedSearches();
    const HB_Presets::SearchList::Item kept = saved.addSearch("pad", {}, {}, std::string("Kept"));
    RecordingFolderMenu keptMenu;
    folderOf(kept)->addFolderMenuItems(&keptMenu);
    // The menu was filled from a folder that this call replaces, so "Delete" has to reach the new
    // folder for the same search.
    database->notifySearchListChanged(); // the item folders are made anew
    keptMenu.choose("Delete");
    EXPECT_FALSE(contains(saved, kept));

    RecordingFolderMenu oldMenu;
    folderAt("/User/Old")->addRecycleMenuItem(&oldMenu);
    // Takes the folder out of the tree but leaves its files on disk. The recorded entry is still
    // enabled and does run, so the directory surviving shows that the action found no folder to
    // work on.
    list->getRootFolder()->find("User", true)->removeChild(folderAt("/User/Old"));
    oldMenu.choose("Move to Trash");
    EXPECT_TRUE(fs::exists(at("User/Old"))) << "the folder left the tree: nothing is trashed";
}

// Titles are shown translated; the command carried out is the folder's own.
TEST_F(FolderMenus, TitlesAreTranslatedAndCommandsAreNot)
{
    editor.translations = {{"Save Search", "Suche sichern"}, {"Move to Trash", "In den Papierkorb"}};
    HB_Presets::SearchList& history = *database->getSearchHistory();
    const HB_Presets::SearchList::Item item = addSearch(history, "author:Ann");
    RecordingFolderMenu menu;
    folderOf(item)->addRecycleMenuItem(&menu);
    folderOf(item)->addFolderMenuItems(&menu);
    folderAt("/User/Old")->addRecycleMenuItem(&menu);
    // The disabled recycle entry of the history search comes first, then its own entry, then the
    // enabled recycle entry of "/User/Old".
    EXPECT_EQ(menu.shown(),
              (std::vector<std::string>{"In den Papierkorb (off)", "Suche sichern", "In den Papierkorb"}));
    menu.choose("Suche sichern");
    EXPECT_TRUE(contains(*database->getSavedSearches(), item));
    menu.choose("In den Papierkorb");
    EXPECT_FALSE(fs::exists(at("User/Old")));
}

TEST_F(FolderMenus, AHistorySearchDroppedOnTheSavedSearchesIsSaved)
{
    HB_Presets::SearchList& history = *database->getSearchHistory();
    HB_Presets::SearchList& saved = *database->getSavedSearches();
    const HB_Presets::SearchList::Item kept = saved.addSearch("pad", {}, {}, std::string("Kept"));
    const HB_Presets::SearchList::Item mine = addSearch(history, "author:Bob");
    const HB_Presets::SearchList::Item other = addSearch(history, "author:Ann");
    // another history search has the saved search's id, which saving by id would take out of the history
    for (const HB_Presets::SearchList::Item& item : {mine, other})
        history.deleteItem(item->ID);
    // The ids change while both items are out of the history. If kept has ID 1, mine gets 2 and
    // other gets 1, so they stay distinct within the history while other collides with kept.
    mine->ID = kept->ID + 1;
    other->ID = kept->ID;
    ASSERT_TRUE(history.insertItem(mine) && history.insertItem(other));
    // Item folders are made anew here, so folders, titles and paths are looked up after it.
    database->notifySearchListChanged();
    auto* savedFolder = static_cast<PresetSearchFolder*>(folderAt("/Saved Searches"));
    auto* historyFolder = static_cast<PresetSearchFolder*>(folderAt("/Search History"));
    // Kept as text because saving the search replaces the folder it is read from.
    const std::string title = folderOf(mine)->getTitle();

    struct Case
    {
        const char* what;
        PresetSearchFolder* target;
        std::vector<std::string> dragged; // tree paths of browser folders
        bool allowed;
    };
    const std::string mineAt = folderOf(mine)->getPath().string();
    const std::string otherAt = folderOf(other)->getPath().string();
    const std::string keptAt = folderOf(kept)->getPath().string();
    // The allowed drop stands last: it moves mine out of the history, where the refused cases
    // still expect it.
    const Case cases[] = {
        {"a saved search", savedFolder, {keptAt}, false},
        {"onto the history", historyFolder, {mineAt}, false},
        {"two searches", savedFolder, {mineAt, otherAt}, false},
        {"not a search", savedFolder, {"/Local/A"}, false},
        {"one history search", savedFolder, {mineAt}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<HB_Clipboard::Item> items;
        for (const std::string& path : c.dragged)
            items.push_back(draggedFolderItem(*list, path));
        HB_DragDrop::Session& session = rig.drag(std::move(items));
        const HB_DragDrop::DropEvaluation evaluation = c.target->evaluateDrop(session);
        EXPECT_EQ(evaluation.count, c.allowed ? 1 : 0);
        EXPECT_EQ(evaluation.operation,
                  c.allowed ? HB_DragDrop::kOperationPrivate1 : HB_DragDrop::kOperationNone);
        // Must come before getString(), whose text depends on the stored evaluation.
        session.setEvaluation(evaluation); // as the view manager keeps it for the feedback
        EXPECT_EQ(session.getString(),
                  c.allowed ? "Save Search '" + title + "'" : std::string("Not Allowed"));
        const size_t savedBefore = saved.items().size();
        // Called for refused drops too, to show that handleDrop() itself changes nothing then. The
        // saved searches hold one item through the four refused cases and two after the allowed
        // one.
        const std::vector<std::string> dropped = c.target->handleDrop(session);
        EXPECT_TRUE(dropped.empty()) << "a saved search brings no preset files";
        // a drop that was not allowed changes neither list, even where ids coincide
        EXPECT_EQ(saved.items().size(), savedBefore + (c.allowed ? 1 : 0));
        EXPECT_EQ(contains(history, mine), !c.allowed);
        EXPECT_TRUE(contains(history, other));
    }
    EXPECT_TRUE(contains(saved, mine));
    ASSERT_NE(list->getSelectedFolder(), nullptr);
    // The lookup finds the folder below "Saved Searches" now, as the history no longer holds this
    // item.
    EXPECT_EQ(list->getSelectedFolder(), folderOf(mine)) << "the saved search is selected";
}

} // namespace
} // namespace PresetListTest

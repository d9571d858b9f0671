// The patch list over a real preset database: database folders, state reports, refreshes across
// lists and instances, favourite marks and the idle-time folder counts.

#include "PresetList/PresetList_TestRig.h"

#include "PresetDB/Database/HB_PresetFolderCache.h"

#include <sqlite3.h>

namespace PresetListTest
{
namespace
{

using PatchList = PresetListDB;

// Folder names reach the database as part of a query, so the names here contain a quote and the
// pattern characters [ ] and *, which must be matched literally. A folder lists the presets
// directly in it, not those of its sub-folders.
TEST_F(PatchList, DatabaseFoldersListTheirOwnPresets)
{
    write("Local/Jo's Pads/Soft.vqp");
    write("Local/Jo's Pads/Deep/Below.vqp");
    write("Local/Bass/Sub 10.vqp");
    write("Local/Bass/Sub 9.vqp");
    write("Local/Bass/Junked.vqp");
    write("Local/[x]*/Glob.vqp");
    auto database = openDatabase();
    auto list = makePatchList(database);
    PresetFolder* local = list->getRootFolder()->find("Local", true);
    ASSERT_TRUE(local);
    EXPECT_EQ(childNames(local), (std::vector<std::string>{"[x]*", "Bass", "Jo's Pads"}));
    PresetFolder* pads = local->find("Jo's Pads", true);
    EXPECT_EQ(names(pads->getPresets()), (std::vector<std::string>{"Soft"}))
        << "the quote finds its presets, the sub-folder's stay out";
    EXPECT_EQ(pads->getPresetCount(), 1u);
    EXPECT_EQ(names(local->find("[x]*", true)->getPresets()), (std::vector<std::string>{"Glob"}));

    PresetFolder* bass = local->find("Bass", true);
    list->setSelectedFolder(bass, false);
    const std::optional<int64_t> junked = database->getPresetIDForPath(at("Local/Bass/Junked.vqp").string());
    ASSERT_TRUE(junked);
    // Mark 0 turns the preset into junk, which hides it from the rows and from the count: three
    // files, two shown.
    list->setFavouriteMark({list->findItemByDatabaseId(*junked, false)}, 0);
    // Numbers inside names are compared by value, so 9 comes before 10.
    EXPECT_EQ(names(bass->getPresets()), (std::vector<std::string>{"Sub 9", "Sub 10"}));
    EXPECT_EQ(bass->getPresetCount(), 2u);
    EXPECT_EQ(rowNames(*list), (std::vector<std::string>{"Sub 9", "Sub 10"}))
        << "the tag change re-read the rows";
    // Showing junk brings Junked back into both the count and the rows.
    list->toggleShowJunk();
    EXPECT_EQ(bass->getPresetCount(), 3u);
    EXPECT_EQ(rowNames(*list).size(), 3u);
}

TEST_F(PatchList, RescanOrdersSubFoldersAndCacheRebuildsThem)
{
    // The names mix case and numbers on purpose: a plain byte order would give A, a 10, a 9, b.
    for (const char* d : {"b", "A", "a 10", "a 9"})
        fs::create_directories(at(std::string("Local/Disk/") + d));
    // The root stands alone, without a list or database, so rescan can only read the directories
    // on disk.
    PresetRootFolder root(nullptr);
    auto* disk = static_cast<PresetDBFolder*>(
        root.addChild(std::make_unique<PresetDBFolder>("Disk", at("Local/Disk"))));
    disk->rescan();
    EXPECT_EQ(childNames(disk), (std::vector<std::string>{"A", "a 9", "a 10", "b"}));
    EXPECT_EQ(disk->getChildren()[2]->getPath(), "/Disk/a 10");
    // Without a cache there is nothing to rebuild from, and the old sub-folders must not linger.
    disk->rebuildFromFolderCache(nullptr);
    EXPECT_EQ(disk->getNumChildren(), 0u);

    // The link inside A points back to A's own parent. Following it would descend in a circle.
    fs::create_directory_symlink(at("Local/Disk"), at("Local/Disk/A/up"));
    LogCapture log;
    disk->rescan();
    // A is the first child in the sorted order and holds nothing but the link, so it must come out
    // empty.
    EXPECT_EQ(childNames(disk->getChildren()[0]), std::vector<std::string>{})
        << "the link back up is skipped";
}

TEST_F(PatchList, DatabaseStatesAndAccess)
{
    write("Local/Bass/One.vqp");
    auto database = openDatabase();
    auto list = makePatchList(database);
    EXPECT_TRUE(editor.presetListReady);
    EXPECT_EQ(editor.heard("121:0:Presets").size(), 1u);
    EXPECT_TRUE(list->getDatabase(ModulePresetList::kWriteAccess));
    // 7 is not an access kind the list knows, so no database is handed out even though it is
    // ready.
    EXPECT_FALSE(list->getDatabase(7));

    // scanning again: reported, and the next ready report refreshes fully
    editor.messages.clear();
    // The states are reported by hand, so the list goes through a scan without one running.
    list->handleDatabaseStateChanged(*database, HB_Presets::kStateReadingHeaders, false);
    list->handleDatabaseStateChanged(*database, HB_Presets::kStateReady, false);
    EXPECT_EQ(editor.messages.front(), "122:1:Presets");
    EXPECT_EQ(editor.heard("121:0:Presets").size(), 1u);
    PresetFolder* bass = list->getRootFolder()->findDBPathInPresets("/Local/Bass", true);
    ASSERT_TRUE(bass);
    EXPECT_FALSE(bass->isOpen()) << "below the expansion level";

    // a folder the user opened stays open across the next refresh, rebuilt as it is
    bass->setOpen(true);
    list->handleDatabaseStateChanged(*database, HB_Presets::kStateReadingHeaders, false);
    list->handleDatabaseStateChanged(*database, HB_Presets::kStateReady, false);
    // The refresh replaces the folder objects, so the old pointer must not be used and the folder
    // is looked up again by its path.
    bass = list->getRootFolder()->findDBPathInPresets("/Local/Bass", true);
    ASSERT_TRUE(bass);
    EXPECT_TRUE(bass->isOpen());
    // a ready report with nothing pending only answers when asked
    editor.messages.clear();
    list->handleDatabaseStateChanged(*database, HB_Presets::kStateReady, false);
    EXPECT_TRUE(editor.messages.empty());
    list->reportDatabaseState();
    EXPECT_EQ(editor.heard("121:").size(), 1u);
    list->handleDatabaseStateChanged(*database, HB_Presets::kStateRewritingTables, false);
    EXPECT_EQ(editor.heard("123:0:Presets").size(), 1u);
    list->notifyDatabaseMessage();
    EXPECT_EQ(editor.heard("viewman 199:0").size(), 1u);

    // a closed database leaves the list to its file folders
    list->handleDatabaseClosed(*database);
    // After closing, even read access gives nothing, but a rescan is allowed because the file
    // folders do not need the database.
    EXPECT_FALSE(list->getDatabase(ModulePresetList::kReadAccess));
    EXPECT_TRUE(list->isRescanAllowed());
}

// The end of a scan reaches the list on the editor's tick, which asks the database only while it is
// busy; a database closed while busy is not asked again.
TEST_F(PatchList, TheEndOfAScanReachesTheListOnTheEditorsTick)
{
    write("Local/Bass/One.vqp");
    auto database = openDatabase();
    auto list = makePatchList(database);
    // The copy is the baseline for the rest of the test: the timers registered while the database
    // is ready.
    const std::vector<HB_TimerClient*> readyTimers = editor.timers;
    editor.messages.clear();
    ASSERT_TRUE(database->startScan(false, false, false));
    EXPECT_EQ(editor.heard("122:0:Presets").size(), 1u);
    // The scan goes on while this thread sleeps. The loop is bounded, so a scan that never ends
    // fails the test instead of hanging it.
    for (int i = 0; i < 10000 && database->getState() != HB_Presets::kStateReady; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The ready state alone tells the list nothing; it takes this tick to deliver the report.
    editor.tick();
    EXPECT_EQ(editor.heard("121:0:Presets").size(), 1u);
    EXPECT_EQ(editor.timers, readyTimers) << "a ready database adds nothing to the tick";

    ASSERT_TRUE(database->startScan(false, false, false));
    // While the database is busy the list takes part in the tick.
    EXPECT_NE(editor.timers, readyTimers);
    // Closing in the middle of a scan must take the timer away again, or the tick would go on
    // asking a database the list has let go.
    list->handleDatabaseClosed(*database);
    EXPECT_EQ(editor.timers, readyTimers);
}

TEST_F(PatchList, ScanningDatabaseIsReadOnly)
{
    auto database = openDatabase("Favourites:\n5\n");
    auto list = makePatchList(database);
    // a slow rescan holds the database in its reading state for a while
    ASSERT_TRUE(database->startScan(false, true, false));
    for (int i = 0; i < 5000 && database->getState() != HB_Presets::kStateReadingHeaders; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The loop also ends when its tries run out, so the state is asserted before anything relies
    // on it.
    ASSERT_EQ(database->getState(), HB_Presets::kStateReadingHeaders);
    // A scan blocks writing and a further rescan, while reading stays possible.
    EXPECT_FALSE(list->getDatabase(ModulePresetList::kWriteAccess));
    EXPECT_TRUE(list->getDatabase(ModulePresetList::kReadAccess));
    EXPECT_FALSE(list->isRescanAllowed());
    EXPECT_FALSE(list->getShowTagInspector()) << "one tag group: no tag inspector";
    list->toggleShowTagInspector();
    // The wish is stored as a preference even though the inspector cannot be shown at the moment.
    EXPECT_STREQ(editor.getPreference("PresetBrowser", "ShowTagInspector", 0), "YES");
}

TEST_F(PatchList, ChangesReachEveryListOfTheDatabase)
{
    write("Local/Bass/One.vqp");
    auto database = openDatabase();
    auto first = makePatchList(database, "Presets");
    auto second = makePatchList(database, "Other");
    PresetFolder* oldBass = second->getRootFolder()->findDBPathInPresets("/Local/Bass", true);
    ASSERT_TRUE(oldBass);
    oldBass->setOpen(true);
    editor.messages.clear();
    // The change is reported through the first list only, yet both lists must send their messages
    // and rebuild their folders.
    first->handlePresetMetaDataChanged(*database, HB_PresetMetaAuthor);
    for (const char* listName : {"Presets", "Other"})
    {
        EXPECT_EQ(editor.heard(std::string("73:0:") + listName).size(), 1u) << listName;
        EXPECT_FALSE(editor.heard(std::string("72:0:") + listName).empty()) << listName;
    }
    // The rebuild replaces the folders, so oldBass is no longer used; the open state has to be
    // carried over to the new object by path.
    PresetFolder* newBass = second->getRootFolder()->findDBPathInPresets("/Local/Bass", true);
    ASSERT_TRUE(newBass);
    EXPECT_TRUE(newBass->isOpen()) << "rebuilt, and open as before";
}

TEST_F(PatchList, SyncRefreshesOnlyAfterAnotherInstanceWrote)
{
    write("Local/Bass/One.vqp");
    auto database = openDatabase();
    auto list = makePatchList(database);
    list->syncWithDatabase(); // takes note of the counter as it stands
    editor.messages.clear();
    // A second connection to the same file plays the other instance.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(at("Quenta3_Presets.presetsdb").c_str(), &other), SQLITE_OK);
    // Raising the counter is the only trace of a write that syncWithDatabase gets to see; no
    // preset is changed.
    sqlite3_exec(other, "UPDATE main.globals SET dbcc=dbcc+1;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    list->syncWithDatabase();
    EXPECT_EQ(editor.heard("73:").size(), 1u);
    list->syncWithDatabase();
    // The messages are not cleared in between, so a count that stays at 1 means the second call
    // did not refresh.
    EXPECT_EQ(editor.heard("73:").size(), 1u) << "nothing written in between";
}

TEST_F(PatchList, RescanKeepsRowsOnTheRebuiltFolders)
{
    write("Local/Bass/One.vqp");
    write("Local/Bass/Two.vqp");
    auto database = openDatabase();
    auto list = makePatchList(database);
    list->setSelectedFolder(list->getRootFolder()->findDBPathInPresets("/Local/Bass", true), false);
    ASSERT_TRUE(list->isRescanAllowed());
    list->rescanPresets();
    PresetFolder* bass = list->getSelectedFolder();
    ASSERT_TRUE(bass);
    // Asserted first, since the loop below would pass without checking anything if there were no
    // rows.
    ASSERT_EQ(list->getNumItems(0), 2u);
    for (PresetListItem* row : list->getItems(0))
    {
        EXPECT_EQ(row->getFolder(), bass) << row->getName();
        EXPECT_EQ(row->getFolder()->getPath(), "/Local/Bass"); // the sanitizer build sees a freed folder here
    }
}

TEST_F(PatchList, DamagedDatabaseShowsEmptyFoldersAndSaysWhy)
{
    write("Local/Bass/One.vqp");
    auto database = openDatabase();
    auto list = makePatchList(database);
    // Fetched while the table still exists, so the folder is there when its presets can no longer
    // be read.
    PresetFolder* bass = list->getRootFolder()->findDBPathInPresets("/Local/Bass", true);
    ASSERT_TRUE(bass);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(at("Quenta3_Presets.presetsdb").c_str(), &other), SQLITE_OK);
    // The table is dropped through another connection while the list keeps its database open, so
    // the failure shows only at the next query.
    sqlite3_exec(other, "DROP TABLE main.presets;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    LogCapture log;
    list->setPendingPresetName("One", ".vqp"); // looked up in the damaged database on the next tick
    editor.tick();
    list->setSelectedFolder(bass, true);
    // A failed read gives an empty folder and a count of 0, with the reason in the log, and does
    // not end the program.
    EXPECT_EQ(list->getNumItems(0), 0u);
    EXPECT_EQ(bass->getPresetCount(), 0u);
    EXPECT_NE(log.text().find("ERROR: preset folder '/Local/Bass' could not be read"), std::string::npos);
    // The name that was waiting to be looked up is still shown although the lookup failed.
    EXPECT_EQ(list->getCurrentPresetName(), "One");
}

TEST_F(PatchList, PresetFolderThatCannotBeMadeIsLogged)
{
    write("Local/Bass/One.vqp");
    auto database = openDatabase();
    // Blocker is a plain file, so the directory Blocker/User cannot be made below it.
    write("Blocker", "a file where a folder belongs");
    LogCapture log;
    // Built by hand so that the root can be given a User folder in an impossible place.
    ModulePresetList list(&editor, "Quenta3", "Presets", "main", ModulePresetList::kPatches);
    PresetRootFolder* root = list.createRootFolder();
    root->addChild(std::make_unique<PresetDBFolder>("Local", at("Local")));
    root->addChild(std::make_unique<PresetDBFolder>("User", at("Blocker/User")));
    // The folders are made and filled here, so the log capture has to start earlier.
    list.setDatabase(database);
    EXPECT_NE(log.text().find("ERROR: preset list 'Presets' could not create its preset folder"),
              std::string::npos);
    EXPECT_TRUE(root->findDBPathInPresets("/Local/Bass", true)) << "Local still built";
    // The failure does not hold back the ready report.
    EXPECT_EQ(editor.heard("121:").size(), 1u);
}

// A folder whose count takes a while, recording its counts.
class SlowCountFolder : public PlainFolder
{
  public:
    using PlainFolder::PlainFolder;
    void updateCount() override
    {
        // Six drawn folders need at least 24 ms together, more than a single pass may take.
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        ++counts;
        PresetFolder::updateCount();
    }
    int counts = 0;
};

TEST_F(PatchList, FolderCountsCountDrawnFoldersInSlices)
{
    auto database = openDatabase();
    auto list = makePatchList(database);
    std::vector<SlowCountFolder*> folders;
    for (int i = 0; i < 8; ++i)
    {
        auto* f = static_cast<SlowCountFolder*>(
            list->getRootFolder()->addChild(std::make_unique<SlowCountFolder>("C" + std::to_string(i))));
        // C0 to C5 count as drawn; C6 and C7 do not and must never be counted.
        f->drawnInView = i < 6;
        folders.push_back(f);
    }
    list->applyFolderExpansionLevel();
    // Marks the list's other folders as counted, so a pass spends its time on the slow ones alone.
    forEachFolder(list->getRootFolder(),
                  [](PresetFolder* f)
                  {
                      if (!dynamic_cast<SlowCountFolder*>(f)) f->countOutdated = false;
                  });
    EXPECT_FALSE(list->updateFolderCounts(false));
    ASSERT_TRUE(list->updateFolderCounts(true));
    int counted = 0;
    for (SlowCountFolder* f : folders)
        counted += f->counts;
    // A pass counts at least one folder, however slow, or the counts would never be finished.
    EXPECT_GE(counted, 1);
    EXPECT_LT(counted, 6) << "a pass stops once its time is used up";
    // At one folder or more per pass, ten passes are enough for the at most five drawn folders
    // that remain.
    for (int pass = 0; pass < 10; ++pass)
        list->updateFolderCounts(true);
    // Exactly one count each: a folder that is up to date is not counted again by later passes.
    for (SlowCountFolder* f : folders)
        EXPECT_EQ(f->counts, f->drawnInView ? 1 : 0) << f->getName();
}

TEST_F(PatchList, FavouriteMarksForDroppedPaths)
{
    write("Local/Drop/a.vqp");
    write("Local/Drop/b.vqp");
    auto database = openDatabase();
    write("Local/Drop/unknown.vqp"); // after the scan: the database does not know it
    auto list = makePatchList(database);
    list->setSelectedFolder(list->getRootFolder()->findDBPathInPresets("/Local/Drop", true), false);
    editor.messages.clear();
    // The folder stands for the presets in it that the database knows, a and b. The unknown file
    // and the missing path add nothing to the result.
    EXPECT_EQ(list->setFavouriteMarkForPaths({at("Local/Drop").string(), at("Local/missing").string()}, 2),
              2u);
    // The rows on screen must agree with the database after the change; -1 is what a row holds
    // when there is no mark.
    for (PresetListItem* row : list->getItems(0))
        EXPECT_EQ(row->getFavouriteMark(), database->getFavourite(row->getPresetID()).value_or(-1));
    EXPECT_EQ(database->getFavourite(*database->getPresetIDForPath(at("Local/Drop/a.vqp").string())), 2);
}

} // namespace
} // namespace PresetListTest

/*
 * Feeds a scanned preset database with batches of file and folder events and checks the rows, log
 * lines and delegate messages that follow. The tests change real files in a temporary folder first
 * and report the change afterwards, because the database may read a file as soon as an event names
 * it. What a batch does depends on the state of the database: when ready it edits rows at once,
 * and while scanning or suspended it refuses the events and owes a full rescan, which a later
 * timer tick brings. One test skips the hand-made batches and waits for the real folder observer
 * instead.
 */
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetDB/Database/HB_PresetDatabaseImpl.h"

#include "Platform/mac/CFRunLoopTimer.h"
#include "PresetDB_ScanRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace
{

namespace fs = std::filesystem;
using HB_FilesystemObserver::Listener;
using PresetDbTest::Rows;

// Batches of events delivered by hand, as the folder observer would deliver them.
class PresetDBFileEvents : public PresetDbTest::PresetDBScan
{
  protected:
    // Brackets the events as one batch. Folder rebuilds and the scan of new folders wait for
    // endEvents, so checks of their effect belong after this call, while row edits can already be
    // seen inside the callback.
    static void batch(HB_Presets::Database& database, const std::function<void(Listener&)>& events,
                      bool inconclusive = false)
    {
        Listener& listener = database.fileEventListener();
        listener.beginEvents();
        events(listener);
        listener.endEvents(inconclusive);
    }

    // Leaves out the presetID, so an expected list does not depend on the numbering, and sorts by
    // name to make the order fixed. Local/Bass/A.vqp reads as "A|/Local/Bass|1".
    static Rows presetRows(HB_Presets::Database& database)
    {
        return rows(database, "SELECT name, path, format FROM main.presets ORDER BY name;");
    }

    // Plays the part of another process by writing the flag through a second SQLite connection: 2
    // while that process scans, 0 when it is done. The tests call onTimer afterwards to have the
    // database take notice.
    void setScanFlag(int flag)
    {
        HB_Sqlite::Database other(databasePath().c_str());
        other.exec(("UPDATE main.globals SET scan=" + std::to_string(flag) + ";").c_str());
    }

    // Has to be declared before the delegate, which is given a reference to it and appends entries
    // such as "d:preset" to it; members are initialised in the order of their declaration.
    std::vector<std::string> heard;
    PresetDbTest::RecordingDelegate delegate{"d", heard};
};

} // namespace

// Walks through three answers to an event: passed over without a word by an instance that holds no
// lock, refused with a log line while another process scans, and made good by a full rescan once
// the flag is back at 0.
TEST_F(PresetDBFileEvents, OnlyTheReadyLockHolderActs)
{
    write("Local/Bass/A.vqp", preset(""));
    auto database = openScanned();
    const Rows scanned = presetRows(*database);
    // Written after the scan, so a row for B can come only from an event or from a rescan. That
    // makes B the probe for all the steps below.
    write("Local/Bass/B.vqp", preset(""));

    // another instance of the same file holds no lock: it neither acts nor logs
    auto other = make();
    other->open(at("Quenta3_Presets.tags"), at("Quenta3.nksmap"), false, false, false);
    other->addUpdatesDelegate(&delegate);
    // Cleared after open and addUpdatesDelegate, so that the check for an empty list speaks for
    // the batch alone.
    heard.clear();
    LogCapture log;
    batch(*other,
          [&](Listener& l)
          {
              l.fileRemoved(at("Local/Bass/A.vqp"), 0);
              l.fileCreated(at("Local/Bass/B.vqp"), 0);
          });
    EXPECT_EQ(presetRows(*database), scanned);
    EXPECT_FALSE(log.contains("blocked"));
    EXPECT_TRUE(heard.empty());
    // Closed before the flag changes, which leaves one database to react to it.
    other.reset();

    // while another process scans, events are refused and a full rescan waits for readiness
    setScanFlag(2);
    // The flag was written from outside; this tick makes the database take it up and leave the
    // ready state.
    database->getTimerClient().onTimer();
    ASSERT_EQ(database->getState(), HB_Presets::kStateOtherProcessScans);
    batch(*database, [&](Listener& l) { l.fileCreated(at("Local/Bass/B.vqp"), 0); });
    EXPECT_TRUE(log.contains("-creation of '" + at("Local/Bass/B.vqp") + "' blocked."));
    EXPECT_TRUE(log.contains("NOTE: file system changes blocked by database scan."));
    EXPECT_EQ(presetRows(*database), scanned);

    setScanFlag(0);
    database->getTimerClient().onTimer();
    // The batch is empty and names no file, so the row of B expected below can come only from the
    // rescan owed since the refused event.
    batch(*database, [](Listener&) {});
    ASSERT_TRUE(waitForIdle(*database));
    EXPECT_EQ(presetRows(*database), (Rows{"A|/Local/Bass|1", "B|/Local/Bass|1"}));
}

// Ten events in one batch leave three rows: New is added once, A and B take their new name and
// folder, and the other six events add nothing. Two shorter batches then remove an unlisted and a
// listed file.
TEST_F(PresetDBFileEvents, FileEventsEditTheRows)
{
    write("Local/Bass/A.vqp", preset(""));
    write("Local/Bass/B.vqp", preset(""));
    // The target folder of the later move exists before the scan, so the batch needs no folder
    // event for it.
    fs::create_directories(at("Local/Pad"));
    auto database = openScanned();
    database->addUpdatesDelegate(&delegate);
    write("Local/Bass/New.vqp", preset(""));
    write("Local/Bass/notes.txt", "text");
    write("Local/Bass/Bare.vqp", "#cm=VAzad\nbody\n");
    // The product line says Quenta2 while preset() writes Quenta3. For an event a fitting
    // extension is not enough: the product named in the file must fit as well.
    write("Local/Bass/Other.fxp", "#cm=VAzad\n#HB=Quenta2\n");
    write("Local/Bass/Scale.tun", "");
    write("Elsewhere/Stray.vqp", preset(""));
    heard.clear();
    LogCapture log;
    batch(*database,
          [&](Listener& l)
          {
              l.fileCreated(at("Local/Bass/New.vqp"), 0);
              l.fileCreated(at("Local/Bass/New.vqp"), 0); // already listed: not added twice
              l.fileCreated(at("Local/Bass/notes.txt"), 0);
              l.fileCreated(at("Local/Bass/Bare.vqp"), 0);  // names no product
              l.fileCreated(at("Local/Bass/Other.fxp"), 0); // another product's patch
              l.fileCreated(at("Local/Bass/Scale.tun"), 0); // no preset: ignored quietly
              l.fileCreated(at("Elsewhere/Stray.vqp"), 0);  // in no root folder
              // Neither file is renamed or moved on disk here, yet both rows follow. A rename or
              // move event is worked out from its two paths.
              l.fileRenamed(at("Local/Bass/A.vqp"), at("Local/Bass/A2.nksfx"), 0);
              l.fileMoved(at("Local/Bass/B.vqp"), at("Local/Pad/B.vqp"), 0);
              l.fileCreated(at("Local/Bass/Odd.vqp"), 7); // neither file nor folder
          });
    for (const char* name : {"notes.txt", "Bare.vqp", "Other.fxp"})
        EXPECT_TRUE(log.contains("File of unknown type detected at '" + at("Local/Bass/") + name + "'")) << name;
    EXPECT_FALSE(log.contains("Scale.tun"));
    EXPECT_TRUE(log.contains("preset file '" + at("Elsewhere/Stray.vqp") + "' outside the preset folders ignored."));
    EXPECT_EQ(presetRows(*database), (Rows{"A2|/Local/Bass|1", "B|/Local/Pad|1", "New|/Local/Bass|1"}));
    // Several rows changed, but the delegate hears one preset message and one list message for the
    // whole batch.
    EXPECT_EQ(heard, (std::vector<std::string>{"d:preset", "d:list"}));

    // a file that was never listed still tells that the preset and the list changed
    heard.clear();
    batch(*database, [&](Listener& l) { l.fileRemoved(at("Local/Bass/Gone.vqp"), 0); });
    EXPECT_EQ(heard, (std::vector<std::string>{"d:preset", "d:list"}));
    // New.vqp is still on disk; the event alone takes its row away.
    batch(*database, [&](Listener& l) { l.fileRemoved(at("Local/Bass/New.vqp"), 0); });
    EXPECT_EQ(presetRows(*database), (Rows{"A2|/Local/Bass|1", "B|/Local/Pad|1"}));
    database->removeUpdatesDelegate(&delegate);
}

// A file renamed or moved onto a listed file replaced it: one row stays, the moved file's own.
TEST_F(PresetDBFileEvents, AFileRenamedOrMovedOntoAListedFileTakesItsPlace)
{
    write("Local/Bass/A.vqp", preset(""));
    // The files that are going to be replaced carry a tag each, so that a tagMap row left behind
    // by a replaced preset would show in the count at the end.
    write("Local/Bass/B.vqp", preset("Categories:\n'Bass:Sub'"));
    write("Local/Bass/C.vqp", preset(""));
    write("Local/Pad/C.vqp", preset("Categories:\n'Pad:Warm'"));
    auto database = openScanned();
    // The ids are taken before the events to tell the survivors apart. A gets mark 2 and the
    // replaced B mark 1, so a result with mark 1 or another id would mean that the wrong row
    // stayed.
    const int64_t a = *database->getPresetID("A", ".vqp", "/Local/Bass");
    const int64_t c = *database->getPresetID("C", ".vqp", "/Local/Bass");
    database->setFavourite(a, 2);
    database->setFavourite(*database->getPresetID("B", ".vqp", "/Local/Bass"), 1);

    // On this platform fs::rename replaces an existing target, so when the events arrive the disk
    // already holds A's content under the name B.vqp, and C's in Local/Pad.
    fs::rename(at("Local/Bass/A.vqp"), at("Local/Bass/B.vqp"));
    fs::rename(at("Local/Bass/C.vqp"), at("Local/Pad/C.vqp"));
    batch(*database,
          [&](Listener& l)
          {
              l.fileRenamed(at("Local/Bass/A.vqp"), at("Local/Bass/B.vqp"), 0);
              l.fileMoved(at("Local/Bass/C.vqp"), at("Local/Pad/C.vqp"), 0);
          });
    EXPECT_EQ(presetRows(*database), (Rows{"B|/Local/Bass|1", "C|/Local/Pad|1"}));
    EXPECT_EQ(database->getPresetID("B", ".vqp", "/Local/Bass"), a);
    EXPECT_EQ(database->getPresetRow(a)->favouriteMark, 2);
    EXPECT_EQ(database->getPresetID("C", ".vqp", "/Local/Pad"), c);
    // the replaced files' tags and marks went with them
    EXPECT_EQ(rows(*database, "SELECT COUNT(*) FROM main.tagMap t WHERE NOT EXISTS "
                              "(SELECT 1 FROM main.presets p WHERE p.presetID = t.presetID);"),
              Rows{"0"});
}

// A modified event reads the file again into the row it already has. Tags that come from the
// header are replaced, while the id and the mark, which are kept in the database and not in the
// file, must stay.
TEST_F(PresetDBFileEvents, SavingOverAPresetKeepsItsIdAndMark)
{
    write("Local/Lead.vqp", preset("Categories:\n'Bass:Sub'"));
    auto database = openScanned();
    const int64_t id = *database->getPresetID("Lead", ".vqp", "/Local");
    database->setFavourite(id, 2);
    // Marks are stored in tagMap with ids below 10000, header tags with ids from 10000 on. The
    // comparison gives 1 for the mark and 0 for the tag, and the mark sorts first, hence "1", "0".
    const char* tagSql = "SELECT tagID < 10000 FROM main.tagMap ORDER BY tagID;";
    const Rows sub = rows(*database, "SELECT tagID FROM main.tagMap WHERE tagID >= 10000;");

    write("Local/Lead.vqp", preset("Categories:\n'Pad:Warm'"));
    batch(*database, [&](Listener& l) { l.fileModified(at("Local/Lead.vqp"), 0); });
    EXPECT_EQ(*database->getPresetID("Lead", ".vqp", "/Local"), id);
    EXPECT_EQ(database->getPresetRow(id)->favouriteMark, 2);
    EXPECT_EQ(rows(*database, tagSql), (Rows{"1", "0"}));
    // The tag after the good save. It serves as the reference below, where a partial file must
    // leave it as it is.
    const Rows warm = rows(*database, "SELECT tagID FROM main.tagMap WHERE tagID >= 10000;");
    EXPECT_NE(warm, sub);

    // a file caught half-written (or emptied) is not read: the row stays as it was
    for (const std::string& partial : {std::string(), std::string("/*@Meta\nCategories:\n'Ba")})
    {
        // The first text is empty; the second has the marker but breaks off inside a quoted value,
        // before any end mark.
        write("Local/Lead.vqp", partial);
        // A fresh capture in each round, so that the message of the first round cannot satisfy the
        // check of the second.
        LogCapture log;
        batch(*database, [&](Listener& l) { l.fileModified(at("Local/Lead.vqp"), 0); });
        EXPECT_TRUE(log.contains("could not be read after a change; its row is kept.")) << partial;
        EXPECT_EQ(database->getPresetRow(id)->favouriteMark, 2);
        EXPECT_EQ(rows(*database, "SELECT tagID FROM main.tagMap WHERE tagID >= 10000;"), warm);
    }
}

// Renaming or removing a folder changes the rows at once, but the files of a new folder come in
// only through the scan started at the end of the batch. The steps build on each other: at the end
// X was added, P moved with its folder, A is gone and K was never touched.
TEST_F(PresetDBFileEvents, FolderEventsRebuildTheCacheAtTheBatchEnd)
{
    write("Local/Bass/A.vqp", preset(""));
    write("Local/Pad/P.vqp", preset(""));
    write("Local/Keep/K.vqp", preset(""));
    auto database = openScanned();
    database->addUpdatesDelegate(&delegate);
    heard.clear();

    // a new folder: no preset at once; the batch's end rebuilds, tells and scans it
    write("Local/New/X.vqp", preset(""));
    batch(*database,
          [&](Listener& l)
          {
              // The last argument of an event tells what the path is: 0 for a file, 1 for a
              // folder.
              l.fileCreated(at("Local/New"), 1);
              EXPECT_FALSE(database->rebuildFolderCache()); // postponed to the end of the batch
              EXPECT_FALSE(database->getPresetID("X", ".vqp", "/Local/New"));
          });
    // Only the first message is compared, as the scan that follows can add messages of its own.
    EXPECT_EQ(heard.front(), "d:folders rebuilt");
    ASSERT_TRUE(waitForIdle(*database));
    EXPECT_TRUE(database->getPresetID("X", ".vqp", "/Local/New"));
    // Outside a batch the same call rebuilds at once and returns true.
    EXPECT_TRUE(database->rebuildFolderCache());

    // a renamed folder takes its rows along
    fs::rename(at("Local/Pad"), at("Local/Pads"));
    batch(*database, [&](Listener& l) { l.fileRenamed(at("Local/Pad"), at("Local/Pads"), 1); });
    EXPECT_EQ(rows(*database, "SELECT path FROM main.presets WHERE name='P';"), Rows{"/Local/Pads"});

    // an inconclusive batch deletes at once but tells no folder change
    fs::remove_all(at("Local/Bass"));
    heard.clear();
    LogCapture log;
    batch(
        *database,
        [&](Listener& l)
        {
            l.fileRemoved(at("Local/Bass"), 1);
            // at("") ends in a separator, so parent_path gives the temporary folder itself. The
            // path therefore lies beside Local and User and below neither of them.
            l.fileRemoved(fs::path(at("")).parent_path() / "Elsewhere", 1); // outside every root
        },
        true);
    EXPECT_TRUE(log.contains("NOTE: Encountered inconclusive filesystem event, rescan is required."));
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(presetRows(*database), (Rows{"K|/Local/Keep|1", "P|/Local/Pads|1", "X|/Local/New|1"}));
    database->removeUpdatesDelegate(&delegate);
}

// The observer made once the database is ready delivers real changes of the root folders.
TEST_F(PresetDBFileEvents, ARealFileCreatedInARootIsListed)
{
    // Made before the scan, so that the change reported later is one new file and not a new
    // folder.
    fs::create_directories(at("Local/Bass"));
    auto database = openScanned();
    database->getTimerClient().onTimer(); // reports the ready state, which starts the observer
    write("Local/Bass/Live.vqp", preset(""));
    bool listed = false;
    // Polls up to 300 times with pauses of 10 ms, about three seconds, and stops as soon as the
    // row is there. The main timers are ticked by hand in each round, since this thread is busy
    // waiting.
    for (int step = 0; step < 300 && !listed; ++step)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        RunLoopTimers::main().tick();
        listed = database->getPresetID("Live", ".vqp", "/Local/Bass").has_value();
    }
    EXPECT_TRUE(listed);
}

// An installation: events refused while suspended, its files entered in one go, then resumed.
TEST_F(PresetDBFileEvents, AnInstallationRescansItsFilesWhileSuspended)
{
    write("Local/Lead.vqp", preset("Categories:\n'Bass:Sub'"));
    auto database = openScanned();
    const int64_t id = *database->getPresetID("Lead", ".vqp", "/Local");
    database->setFavourite(id, 2);
    const char* tagSql = "SELECT tagID FROM main.tagMap WHERE tagID >= 10000;";
    const Rows sub = rows(*database, tagSql);
    // Suspending puts the database into the walking state, so it refuses events in the same way as
    // during a scan.
    database->suspend();
    EXPECT_EQ(database->getState(), HB_Presets::kStateScanWalking);

    write("Local/Lead.vqp", preset("Categories:\n'Pad:Warm'"));
    write("Local/New.vqp", preset(""));
    LogCapture log;
    batch(*database, [&](Listener& l) { l.fileCreated(at("Local/New.vqp"), 0); });
    EXPECT_TRUE(log.contains("-creation of '" + at("Local/New.vqp") + "' blocked."));
    EXPECT_FALSE(database->getPresetID("New", ".vqp", "/Local"));

    const char* countSql = "SELECT dbcc FROM main.globals;";
    // The change counter kept in the database file. Of the paths given below only Lead and New
    // exist on disk, which is why it has to grow by at least 2.
    const int64_t countBefore = std::stoll(rows(*database, countSql).at(0));
    std::vector<std::pair<int32_t, int32_t>> progress;
    // Lead is listed already: given as added too, it keeps its one row
    database->rescanPresets({at("Local/Lead.vqp"), at("Local/Unlisted.vqp")}, {at("Local/New.vqp"), at("Local/Lead.vqp")},
                            [&](int32_t last, int32_t index) { progress.emplace_back(last, index); });
    EXPECT_EQ(progress, (std::vector<std::pair<int32_t, int32_t>>{{3, 0}, {3, 1}, {3, 2}}));
    EXPECT_EQ(rows(*database, "SELECT COUNT(*) FROM main.presets WHERE name='Lead';"), Rows{"1"});
    EXPECT_EQ(*database->getPresetID("Lead", ".vqp", "/Local"), id);
    EXPECT_EQ(database->getPresetRow(id)->favouriteMark, 2);
    // Still one header tag, but a different one: 'Pad:Warm' took the place of 'Bass:Sub' and did
    // not join it.
    EXPECT_EQ(rows(*database, tagSql).size(), 1u);
    EXPECT_NE(rows(*database, tagSql), sub);
    EXPECT_TRUE(database->getPresetID("New", ".vqp", "/Local"));
    // other processes learn of every file entered
    EXPECT_GE(std::stoll(rows(*database, countSql).at(0)), countBefore + 2);

    // The state is ready again as soon as resume returns, but the rescan owed for the refused
    // event waits for the next onTimer.
    database->resume();
    EXPECT_EQ(database->getState(), HB_Presets::kStateReady);
    EXPECT_TRUE(database->rebuildFolderCache());

    // the events refused meanwhile: the next timer tick rebuilds the folders and rescans everything
    write("Local/Copied.vqp", preset(""));
    database->addUpdatesDelegate(&delegate);
    heard.clear();
    database->getTimerClient().onTimer();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front(), "d:folders rebuilt");
    ASSERT_TRUE(waitForIdle(*database));
    // No batch of this test named Copied.vqp, so its row shows that the rescan covers the whole
    // tree and not just the refused path.
    EXPECT_TRUE(database->getPresetID("Copied", ".vqp", "/Local"));
    // The id is looked up again because a full rescan numbers the presets anew; the mark has to
    // follow the preset.
    EXPECT_EQ(database->getPresetRow(*database->getPresetID("Lead", ".vqp", "/Local"))->favouriteMark, 2);
    heard.clear();
    database->getTimerClient().onTimer(); // nothing pending any more
    database->getTimerClient().onTimer();
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "d:folders rebuilt"), 0);
    database->removeUpdatesDelegate(&delegate);
}

/*
 * Runs the preset database against real files: the scan that fills the tables, marks and tags on
 * the rows, queries, favourites files, and edits of presets and folders. A scan works in the
 * background, so the tests wait for the ready state before they compare rows. Marks and header
 * tags share the table tagMap, with ids below 10000 for marks. Several tests write to the tables
 * directly or add a trigger, to bring about another instance's scan flag, an insert that is
 * refused or a commit that fails.
 */
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetDB/Database/HB_PresetDatabaseImpl.h"

#include "PresetDB_ScanRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using PresetDbTest::PresetDBScan;
using PresetDbTest::Rows;
} // namespace

// Nine files give three rows. The check of names minds the letter case: Loud.VQP is left out, and
// so is default.vqp, while Default.vqp is listed. The "._" twin, the empty file and the text file
// are left out too.
TEST_F(PresetDBScan, TheWalkCollectsOnlyPresetFiles)
{
    write("Local/Bass/Deep.vqp", preset("Author:\n'Ann'"));
    write("Local/Bass/Loud.VQP", preset(""));
    write("Local/Bass/._Deep.vqp", preset(""));
    write("Local/default.vqp", preset(""));
    write("User/Default.vqp", preset(""));
    write("Local/Empty.vqp", "");
    write("Local/Pad.nksf", "x");
    write("Local/Pad.aupreset", "x");
    write("Local/notes.txt", "x");
    LogCapture log;
    auto database = openScanned();
    EXPECT_EQ(rows(*database, "SELECT name, format, path, author FROM main.presets ORDER BY name;"),
              (Rows{"Deep|1|/Local/Bass|Ann", "Default|1|/User|", "Pad|3|/Local|"}));
    EXPECT_TRUE(
        log.contains("scanPresetFile: skipping preset file " + at("Local/Empty.vqp") + " with byte size 0."));
    EXPECT_TRUE(log.contains("skipping scanning file " + at("Local/Pad.nksf")));
    EXPECT_FLOAT_EQ(database->getScanProgress(), 100.0f);
    EXPECT_TRUE(database->hasFolder(at("Local/Bass")));
    // A scan that ran to its end puts the flag back to 0, so other instances may start one.
    EXPECT_EQ(rows(*database, "SELECT scan FROM main.globals;"), Rows{"0"});
}

// A save killed on its way leaves its hidden temporary file; the next scan of that folder removes
// it once its process is gone, and leaves those of living processes and other hidden files alone.
TEST_F(PresetDBScan, TheScanRemovesSavingFilesOfProcessesThatAreGone)
{
    // The child ends at once and leaves an id that no process holds any more. waitpid has to come
    // before the scan, because until the child is collected its id still counts as existing.
    const pid_t gone = fork();
    // _exit skips the exit handlers and the output buffers that the child has inherited from the
    // test program.
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    // The name holds the hidden file name, the id of the saving process, a dash and a number. The
    // scan takes the process id from there to find out whether the save can still be running.
    const std::string stale = "Local/Bass/.Deep.vqp." + std::to_string(gone) + "-3.saving";
    const std::string living = "Local/Bass/.Deep.vqp." + std::to_string(getpid()) + "-4.saving";
    write("Local/Bass/Deep.vqp", preset(""));
    // The last two names do not fit that pattern: one has no process id at all, the other an x in
    // its place. Both must stay, as nothing shows whose they are.
    for (const std::string& name : {stale, living, std::string("Local/.notes.saving"),
                                    std::string("Local/.Pad.vqp.x-1.saving")})
        write(name, "half a preset");
    LogCapture log;
    auto database = openScanned();
    EXPECT_FALSE(fs::exists(at(stale)));
    EXPECT_TRUE(log.contains("removing '" + at(stale) + "', left by a save that did not end")) << log.text();
    for (const char* kept : {"Local/.notes.saving", "Local/.Pad.vqp.x-1.saving"})
        EXPECT_TRUE(fs::exists(at(kept))) << kept;
    EXPECT_TRUE(fs::exists(at(living)));
    EXPECT_EQ(rows(*database, "SELECT name FROM main.presets;"), Rows{"Deep"});
}

// A folder counts as the same one whatever path leads to it, so the preset is listed once, under
// the path by which the walk met it first.
TEST_F(PresetDBScan, LinkedFoldersAreWalkedOnce)
{
    write("Local/Bass/Deep.vqp", preset(""));
    fs::create_directories(at("User"));
    fs::create_directory_symlink(at("Local/Bass"), at("User/Bass")); // met after the folder itself
    // Without the check for folders already walked, this link would lead the walk round in a
    // circle.
    fs::create_directory_symlink(at("Local"), at("Local/Bass/Up"));  // back to an ancestor
    auto database = openScanned();
    EXPECT_EQ(rows(*database, "SELECT path FROM main.presets;"), Rows{"/Local/Bass"});
}

TEST_F(PresetDBScan, HeadersBecomeFieldsAndTags)
{
    // The two "[no ...]" texts stand for a missing value and are stored as empty, and the escaped
    // quotes in Usage lose their backslashes. Of the four categories the double Bass:Sub is merged
    // and Bass:Fuzz, which the tag list lacks, is dropped, so tags 20001 and 30001 remain.
    write("Local/A.vqp", preset("Author:\n'[no Author]'\nBank:\n'[no Bank]'\nUsage:\n'play \\'low\\''\n"
                                "Categories:\n'Bass:Sub, Bass:Sub, Bass:Fuzz, Pad:Warm'"));
    // A mark belongs to the user and not to the file: this line is logged and sets nothing.
    write("Local/B.vqp", preset("Favourites:\n3"));
    write("Local/C.vqp", "no header at all");
    LogCapture log;
    auto database = openScanned();
    // a full scan numbers the presets from 0 in the order the walk found them
    EXPECT_EQ(
        rows(*database, "SELECT group_concat(presetID) FROM (SELECT presetID FROM main.presets ORDER BY 1);"),
        Rows{"0,1,2"});
    EXPECT_EQ(rows(*database, "SELECT name, author, bank, use FROM main.presets ORDER BY name;"),
              (Rows{"A|||play 'low'", "B|||", "C|||"}));
    EXPECT_EQ(rows(*database,
                   "SELECT m.tagID FROM main.tagMap m JOIN main.presets p ON p.presetID = m.presetID "
                   "WHERE p.name='A' ORDER BY 1;"),
              (Rows{"20001", "30001"}));
    EXPECT_TRUE(
        log.contains("Tag 'Categories:Bass:Sub' found twice in meta data of '/Local/A.vqp'. Will merge "
                     "tags in database."));
    EXPECT_TRUE(log.contains("Dropping tag 'Categories:Bass:Fuzz' 1 times."));
    EXPECT_TRUE(log.contains("favourties can't be defined in presets"));
}

// A full rescan writes the rows anew with new ids, so the marks have to be carried over to the
// same presets. The second half makes the writing fail and checks that the old rows and marks come
// back.
TEST_F(PresetDBScan, MarksSurviveAFullRescan)
{
    write("Local/Bass/Deep.vqp", preset(""));
    write("Local/Bass/Gone.vqp", preset(""));
    write("User/Pad.vqp", preset(""));
    auto database = openScanned();
    // Looks the id up by name each time, since an id taken before a rescan may belong to another
    // preset after it.
    const auto idOf = [&](const char* name)
    {
        return HB_Sqlite::queryInteger(database->getSqliteDatabase(),
                                       "SELECT presetID FROM main.presets WHERE name=?;",
                                       {std::string(name)});
    };
    database->setFavourite(idOf("Deep"), 2);
    database->setFavourite(idOf("Pad"), 0);
    database->setFavourite(idOf("Gone"), 1);
    fs::remove(at("Local/Bass/Gone.vqp"));
    write("Local/Bass/A New One.vqp", preset(""));

    ASSERT_TRUE(database->startScan(false, false, false));
    ASSERT_TRUE(waitForIdle(*database));
    EXPECT_EQ(database->getFavourite(idOf("Deep")), 2);
    EXPECT_EQ(database->getFavourite(idOf("Pad")), 0);
    // Three marks were set and two are left: the mark of Gone went with its file. favDump must
    // hold no rows once the scan has ended.
    EXPECT_EQ(rows(*database, "SELECT COUNT(*) FROM main.tagMap;"), Rows{"2"});
    EXPECT_EQ(rows(*database, "SELECT COUNT(*) FROM main.favDump;"), Rows{"0"});
    EXPECT_TRUE(database->getMetaData(idOf("Deep")).tags.empty()); // a mark is no meta data

    // a rescan that cannot write a row is rolled back whole: rows and marks stay as they were
    database->getSqliteDatabase().exec("CREATE TRIGGER refuse BEFORE INSERT ON presets WHEN NEW.name='Bad' "
                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    write("User/Bad.vqp", preset(""));
    const int64_t deep = idOf("Deep");
    LogCapture log;
    // Starting still succeeds, as the insert is refused only later, while the rows are written.
    // The log tells of the failure, and the database becomes ready again all the same.
    ASSERT_TRUE(database->startScan(false, false, false));
    ASSERT_TRUE(waitForIdle(*database));
    EXPECT_TRUE(log.contains("Database::Impl::insertPresets(preset) - sqlite error:"));
    EXPECT_EQ(idOf("Deep"), deep);
    EXPECT_EQ(database->getFavourite(deep), 2);
    // Deep, Pad and A New One, as before the rescan. Neither Bad nor a second copy of the others
    // is left.
    EXPECT_EQ(rows(*database, "SELECT COUNT(*) FROM main.presets;"), Rows{"3"});
}

// Known files are not read again and keep their row and id. Only files without a row are added.
TEST_F(PresetDBScan, AnIncrementalScanAddsOnlyNewFiles)
{
    write("Local/A.vqp", preset("Author:\n'Ann'"));
    auto database = openScanned();
    // Differs from the 'Ann' in the file on purpose: a scan that read A.vqp again would undo it.
    database->getSqliteDatabase().exec("UPDATE main.presets SET author='kept';");
    write("Local/B.vqp", preset(""));
    write("Local/Sub/C.fxp", "x");
    ASSERT_TRUE(database->startScan(false, false, true));
    ASSERT_TRUE(waitForIdle(*database));
    EXPECT_EQ(rows(*database, "SELECT presetID, name, author FROM main.presets ORDER BY presetID;").front(),
              "0|A|kept");
    // A keeps id 0 and the two new rows are numbered from 1 on, after the highest id in use.
    EXPECT_EQ(rows(*database, "SELECT MIN(presetID), COUNT(*) FROM main.presets WHERE name != 'A';"),
              Rows{"1|2"});

    // an incremental scan of an empty table starts at 1
    database->getSqliteDatabase().exec("DELETE FROM main.presets;");
    ASSERT_TRUE(database->startScan(false, false, true));
    ASSERT_TRUE(waitForIdle(*database));
    // All three files count as new, now with ids 1 to 3. A full scan would have numbered them from
    // 0.
    EXPECT_EQ(rows(*database, "SELECT MIN(presetID), MAX(presetID) FROM main.presets;"), Rows{"1|3"});
}

// The flag is changed in the table and no timer tick follows, so both calls have to read it there
// and cannot rely on a state remembered earlier.
TEST_F(PresetDBScan, StartingNeedsAnIdleDatabase)
{
    auto database = openScanned();
    database->getSqliteDatabase().exec("UPDATE main.globals SET scan=2;"); // another instance scans
    EXPECT_FALSE(database->startScan(false, false, false));
    EXPECT_FALSE(database->resumeAbortedScan(false, false));
    database->getSqliteDatabase().exec("UPDATE main.globals SET scan=0;");
    // Only an aborted scan, flag 3, can be resumed. With 0 the call returns false and leaves the
    // flag as it is.
    EXPECT_FALSE(database->resumeAbortedScan(false, false)); // nothing was aborted
    EXPECT_EQ(rows(*database, "SELECT scan FROM main.globals;"), Rows{"0"});
}

// Closing while a delayed scan waits before writing wakes it at once and leaves an aborted scan,
// which the next open recovers from.
TEST_F(PresetDBScan, ClosingAbortsAWaitingScan)
{
    write("Local/A.vqp", preset(""));
    {
        auto database = make();
        // The last argument asks for the delayed scan, which pauses between collecting the files
        // and writing the rows.
        database->open(at("Quenta3_Presets.tags"), at("Quenta3.nksmap"), false, false, true);
        // Waits until the progress shows that the scan has begun. The end of the block then closes
        // the database in the middle of it.
        for (int i = 0; i < 5000 && database->getScanProgress() < 1.0f; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    {
        HB_Sqlite::Database raw(databasePath().c_str());
        // 3 marks an aborted scan. The table is empty because the scan was stopped before its
        // first write.
        EXPECT_EQ(HB_Sqlite::queryInteger(raw, "SELECT scan FROM main.globals;"), 3);
        EXPECT_EQ(HB_Sqlite::queryInteger(raw, "SELECT COUNT(*) FROM main.presets;"), 0);
    }
    LogCapture log;
    auto database = openScanned();
    EXPECT_TRUE(log.contains("Recovering database from quitting while scanning..."));
    EXPECT_EQ(rows(*database, "SELECT name FROM main.presets;"), Rows{"A"});
}

TEST_F(PresetDBScan, LegacyListsMarkTheFirstScansPresets)
{
    write("Local/Bass/Pad 1.vqp", preset(""));
    write("User/Bass/Pad 2.vqp", preset(""));
    write("User/Keys/Pad 1.vqp", preset(""));
    // A line such as "/Bass/" sets the folder for the names after it, and that folder is looked
    // for below each root: Pad 1 is found in Local and Pad 2 in User. Missing.vqp has no file and
    // is passed over. A carriage return after the folder and a last line without a break do no
    // harm.
    write("Local/Favourites.db.txt", "/Bass/\nPad 1.vqp\nPad 2.vqp\nMissing.vqp\n/Keys/\r\nPad 1.vqp");
    write("Local/Junk.db.txt", "");
    auto database = openScanned();
    EXPECT_EQ(rows(*database, "SELECT p.path, p.name, m.tagID FROM main.presets p JOIN main.tagMap m ON "
                              "m.presetID = p.presetID ORDER BY 1, 2;"),
              (Rows{"/Local/Bass|Pad 1|1", "/User/Bass|Pad 2|1", "/User/Keys|Pad 1|1"}));
}

TEST_F(PresetDBScan, TagAssignments)
{
    write("Local/A.vqp", preset(""));
    auto database = openScanned();
    // A full scan numbers from 0, so the only preset has this id.
    const int64_t id = 0;
    EXPECT_EQ(database->getFavourite(id), std::nullopt);
    // dbcc goes up with changes to the data. It is read first to show that a call without effect
    // leaves it alone.
    const int64_t counter =
        HB_Sqlite::queryInteger(database->getSqliteDatabase(), "SELECT dbcc FROM main.globals;");
    database->setFavourite(id, -1); // nothing to remove: no change counted
    EXPECT_EQ(HB_Sqlite::queryInteger(database->getSqliteDatabase(), "SELECT dbcc FROM main.globals;"),
              counter);
    database->setFavourite(id, 3);
    database->setFavourite(id, 99); // no such mark
    EXPECT_EQ(database->getFavourite(id), 3);

    // at most ten tags of the category groups
    database->getSqliteDatabase().exec(
        "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i+1 FROM n WHERE i < 10) "
        "INSERT INTO main.tagMap SELECT 0, 20000 + i FROM n;");
    // The statement above inserts 20002 to 20010, which makes nine. Mark 3 is a row of tagMap as
    // well but is not counted.
    EXPECT_EQ(database->countTags(id), 9);
    // 20001 is the tenth tag and still fits. 30000 would be the eleventh and is refused although
    // it belongs to another group, until removing 20001 makes room.
    EXPECT_TRUE(database->addTag(id, 20001));
    EXPECT_FALSE(database->addTag(id, 30000));
    EXPECT_TRUE(database->removeTag(id, 20001));
    EXPECT_TRUE(database->addTag(id, 30000));
    EXPECT_TRUE(database->hasTag(id, 30000));
    // The tags are grouped by id divided by 10000: 20002 to 20010 all come under key 2.
    EXPECT_EQ(database->getMetaData(id).tags.at(2).size(), 9u);
    // Clears the whole group 2. Tag 30000 lies outside the range and stays, and so does the mark.
    EXPECT_TRUE(database->removeTagRange(id, 20000, 29999));
    EXPECT_EQ(database->countTags(id), 1);
    EXPECT_EQ(database->getFavourite(id), 3);
}

TEST_F(PresetDBScan, RowsAndQueries)
{
    write("Local/Bass/A.vqp", preset(""));
    auto database = openScanned();
    // Rows entered by hand for cases that scanned files do not give, such as a path outside the
    // roots. Preset 9 has a mark and a header tag, of which only the mark may show up as
    // favouriteMark.
    database->getSqliteDatabase().exec(
        "INSERT INTO main.presets(presetID, name, format, path, last) VALUES(7, 'N', 6, '/Local2/x', 0), "
        "(8, 'Z', 0, '/User/y', 0), (9, 'E', 8, '/Local', 0);"
        "INSERT INTO main.tagMap VALUES(8, 0), (9, 4), (9, 20001);");
    // A mark of -1 means that the preset has none. That differs from 0, which is a mark of its
    // own, as preset 8 shows.
    struct Case
    {
        int64_t id;
        const char* extension;
        const char* folder;
        int32_t mark;
    };
    const Case cases[] = {
        {7, ".nksfx", "", -1}, // a folder outside every root ("/Local2" is not below "/Local")
        {8, "", "User/y", 0},
        {9, "", "Local", 4},
    };
    for (const Case& c : cases)
    {
        const std::optional<HB_Presets::PresetEntry> entry = database->getPresetRow(c.id);
        ASSERT_TRUE(entry) << c.id;
        EXPECT_EQ(entry->extension, c.extension) << c.id;
        // An empty folder in the table stands for a preset that has no folder on disk. at() would
        // turn it into the temporary folder, so it is compared as an empty string.
        EXPECT_EQ(entry->folder, *c.folder ? at(c.folder) : std::string()) << c.id;
        EXPECT_EQ(entry->favouriteMark, c.mark) << c.id;
    }
    EXPECT_EQ(database->getPresetRow(7)->pathText, "/Local2/x");
    EXPECT_FALSE(database->getPresetRow(99));
    EXPECT_EQ(database->getDBPath(at("Local/Bass")), "/Local/Bass");
    EXPECT_EQ(database->getDBPath(at("Local2/Bass")), "");

    // The limit on tagID stands in the join and not in WHERE, where it would drop the presets that
    // have no mark. It also keeps header tags from giving a preset more than one row.
    const char* rowsQuery =
        "SELECT p.presetID, p.name, p.path, p.format, m.tagID FROM main.presets p LEFT JOIN "
        "main.tagMap m ON m.presetID = p.presetID AND m.tagID < 10000 WHERE p.format != ? "
        "ORDER BY p.presetID DESC;";
    const auto names = [](const std::vector<HB_Presets::PresetEntry>& entries)
    {
        std::string text;
        for (const auto& entry : entries)
            text += entry.name;
        return text;
    };
    // Binding format 1 leaves out A, and ids 9, 8, 7 in falling order read EZN. The comparison
    // function in the next call sorts the entries again by name, which gives ENZ.
    EXPECT_EQ(names(database->queryPresets(rowsQuery, {int64_t{1}})), "EZN");
    EXPECT_EQ(names(database->queryPresets(rowsQuery, {int64_t{1}},
                                           [](const auto& a, const auto& b) { return a.name < b.name; })),
              "ENZ");
    EXPECT_EQ(database->queryCount("SELECT COUNT(*) FROM main.presets WHERE name=?;", {std::string("N")}), 1);
    // No row at all and a NULL both count as 0.
    EXPECT_EQ(database->queryCount("SELECT presetID FROM main.presets WHERE name='none';"), 0);
    EXPECT_EQ(database->queryCount("SELECT NULL;"), 0);
    EXPECT_EQ(database->queryStrings("SELECT name FROM main.presets ORDER BY name;"),
              (std::vector<std::string>{"A", "E", "N", "Z"}));
    LogCapture log;
    // A statement that fails is logged and gives an empty list; it does not throw.
    EXPECT_TRUE(database->queryStrings("SELECT nothing FROM nowhere;").empty());
    EXPECT_TRUE(log.contains("sqlite error:"));
}

// Takes the marks out to a JSON file and back in again, then tries files that do not fit. The
// steps depend on each other, as later counts rest on the marks set by earlier ones.
TEST_F(PresetDBScan, FavouritesFiles)
{
    for (const char* name : {"Local/Bass/Deep.vqp", "Local/Bass/Sub.vqp", "User/Pad.vqp", "User/Odd.fxp"})
        write(name, preset(""));
    auto database = openScanned();
    const int64_t deep = *database->getPresetID("Deep", ".vqp", "/Local/Bass");
    const int64_t sub = *database->getPresetID("sub", ".vqp", "/Local/Bass"); // any letter case
    const int64_t pad = *database->getPresetID("Pad", ".vqp", "/User");
    const int64_t odd = *database->getPresetID("Odd", ".fxp", "/User");
    EXPECT_FALSE(database->getPresetID("Pad", ".vqp", "/Local/Bass"));
    // Mark 1 is used twice, 3 once, and 2 and 4 not at all, so the file must also show groups that
    // are empty.
    database->setFavourite(deep, 1);
    database->setFavourite(odd, 1);
    database->setFavourite(sub, 3);
    database->setFavourite(pad, 0);
    const std::string file = at("marks.ostrel-fav");
    // Without a mark in the last argument the file gets marks 1 to 4. A number there, as in the
    // junk file below, writes that one mark alone.
    ASSERT_TRUE(database->writeFavouritesFile(file, "Maker", "Quenta", "Quenta3", std::nullopt));
    nlohmann::json written = nlohmann::json::parse(std::ifstream(file));
    EXPECT_EQ(written["file_type"], "favourites");
    EXPECT_EQ(written["tag-category-fav"].size(), 4u); // marks 1 to 4, no junk
    EXPECT_EQ(written["tag-category-fav"]["Favourite 1"].size(), 2u);
    EXPECT_TRUE(written["tag-category-fav"]["Favourite 2"].empty());
    EXPECT_EQ(written["tag-category-fav"]["Favourite 3"][0],
              (nlohmann::json{{"db_path", "/Local/Bass"}, {"name", "Sub"}, {"extension", ".vqp"}}));
    EXPECT_EQ(HB_Presets::readFavouritesFile(file).marks, (std::vector<int32_t>{1, 2, 3, 4}));
    ASSERT_TRUE(database->writeFavouritesFile(at("junk.ostrel-fav"), "Maker", "Quenta", "Quenta3", 0));
    EXPECT_EQ(HB_Presets::readFavouritesFile(at("junk.ostrel-fav")).marks, std::vector<int32_t>{0});

    // a check changes nothing; the import finds names in any letter case
    database->clearFavourites(std::nullopt);
    EXPECT_EQ(database->getFavourite(pad), 0); // junk stays
    EXPECT_EQ(database->getFavourite(deep), std::nullopt);
    // Without a source each mark in the file is applied as it stands. With source and target, the
    // presets listed under the one mark are given the other.
    const auto apply = [&](bool checkOnly, std::optional<int32_t> source, std::optional<int32_t> target)
    { return database->applyFavouritesFile(file, "Maker", "Quenta", "Quenta3", checkOnly, source, target); };
    EXPECT_EQ(apply(true, std::nullopt, std::nullopt).changedCount, 3);
    EXPECT_EQ(database->getFavourite(deep), std::nullopt);
    // The file still says Deep, so the import must find the row although the letter case differs.
    database->getSqliteDatabase().exec("UPDATE main.presets SET name='DEEP' WHERE name='Deep';");
    HB_Presets::FavouritesApplyResult applied = apply(false, std::nullopt, std::nullopt);
    EXPECT_EQ(applied.marks, (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(applied.changedCount, 3);
    EXPECT_EQ(database->getFavourite(deep), 1);
    EXPECT_EQ(database->getFavourite(sub), 3);
    // Deep and Odd are listed under mark 1 and both change to 4. The same call again finds them at
    // 4 already and counts them as unchanged.
    applied = apply(false, 1, 4);
    EXPECT_EQ(applied.changedCount, 2);
    EXPECT_EQ(database->getFavourite(odd), 4);
    EXPECT_EQ(apply(false, 1, 4).unchangedCount, 2);

    // The file was written for Maker. The maker is compared before any mark is applied, so the
    // result holds a message and no marks.
    const HB_Presets::FavouritesApplyResult refused =
        database->applyFavouritesFile(file, "Other", "Quenta", "Quenta3", false, std::nullopt, std::nullopt);
    EXPECT_EQ(refused.message, "manufacturer is Maker, but expected Other.");
    EXPECT_TRUE(refused.marks.empty());

    // entries of presets the database lacks are counted; damaged files change nothing
    written["tag-category-fav"]["Favourite 2"].push_back(
        {{"db_path", "/Nowhere"}, {"name", "X"}, {"extension", ".vqp"}});
    // Replaces the file with the edited JSON, in which Favourite 2 now names a preset that the
    // database does not have.
    std::ofstream(file) << written.dump();
    LogCapture log;
    EXPECT_EQ(apply(false, 2, std::nullopt).missingCount, 1);
    EXPECT_TRUE(log.contains("Error: file '/Nowhere/X.vqp' not found. Can not apply Favourite 2."));
    for (const char* damaged :
         {"{\"manufacturer\": 5}", "[1]", "not json",
          R"({"manufacturer": "Maker", "main_product": "Quenta", "sub_product": "Quenta3",
                                    "tag-category-fav": {"Favourite 2": [{"db_path": 5}]}})"})
    {
        std::ofstream(file) << damaged;
        EXPECT_TRUE(apply(false, std::nullopt, std::nullopt).message) << damaged;
        // The last text has the right maker and products and is damaged only inside an entry.
        // Reading the file may let that pass; applying it, as checked above, may not.
        EXPECT_TRUE(HB_Presets::readFavouritesFile(file).error ||
                    std::string(damaged).find("tag-category") != std::string::npos)
            << damaged;
    }
    EXPECT_EQ(database->getFavourite(sub), 3);

    // a write that fails half way (a name that is not UTF-8) leaves the old file whole
    std::ofstream(file) << "old";
    // The byte FF never occurs in UTF-8, so the name cannot be turned into JSON text. Sub is the
    // preset with mark 3, the mark being written.
    database->getSqliteDatabase().exec("UPDATE main.presets SET name=CAST(X'FF' AS TEXT) WHERE name='Sub';");
    EXPECT_FALSE(database->writeFavouritesFile(file, "Maker", "Quenta", "Quenta3", 3));
    std::ifstream old(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");
    // The new content goes to a file with ".writing-" in its name first, and that file must not be
    // left behind by the failure.
    for (const auto& entry : fs::directory_iterator(mFolder.path()))
        EXPECT_EQ(entry.path().string().find(".writing-"), std::string::npos) << entry.path();
}

TEST_F(PresetDBScan, FolderEditsTouchOnlyTheirFolder)
{
    // Names that would go wrong if folders were compared as prefixes or patterns: Older begins
    // with Old, "a*" and "a?" would match "ab", and "it's [x]" would match "it's x". The quote
    // would also break SQL text put together by hand.
    for (const char* name :
         {"Local/Old/A.vqp", "Local/Old/Sub/B.vqp", "Local/Older/C.vqp", "Local/a*/D.vqp", "Local/ab/E.vqp",
          "Local/a?/F.vqp", "Local/it's [x]/G.vqp", "Local/it's [x]/In/H.vqp", "Local/it's x/I.vqp"})
        write(name, preset(""));
    auto database = openScanned();
    const auto pathsOf = [&]()
    { return rows(*database, "SELECT name || ':' || path FROM main.presets ORDER BY name;"); };

    database->movePath("/Local/Old", "/Local/New", false);
    // Deletes D and nothing else. Read as a pattern, the star would take E in "ab" as well.
    database->deletePresetsInFolder("/Local/a*");
    database->deletePresetsInFolder("/Local/a?");
    database->movePath("/Local/it's [x]", "/User/moved", false);
    // C, E and I, the lookalikes, are untouched, while B and H in the subfolders moved along with
    // their parents: "/Local/Old/Sub" became "/Local/New/Sub".
    EXPECT_EQ(pathsOf(), (Rows{"A:/Local/New", "B:/Local/New/Sub", "C:/Local/Older", "E:/Local/ab",
                               "G:/User/moved", "H:/User/moved/In", "I:/Local/it's x"}));
    EXPECT_EQ(database->getPresetFolder(database->findPresetIDs("C", ".vqp").at(0)), "/Local/Older");
    // Finds the row from the path on disk and must agree with the lookup by name, extension and
    // folder, which does not mind the letter case of the name.
    EXPECT_EQ(database->getPresetIDForPath(at("Local/ab/E.vqp")),
              database->getPresetID("e", ".vqp", "/Local/ab"));
    EXPECT_FALSE(database->getPresetID("E", ".vqp", "/Local/Older"));

    // the cache walked anew holds the folders as they are on disk
    EXPECT_TRUE(database->rebuildFolderCache());
    // movePath changed the database paths of the presets, but the folder was never moved on disk,
    // so the cache still has it under its old path.
    EXPECT_EQ(rows(*database, "SELECT COUNT(*) FROM main.dirCache WHERE dbPath = '/Local/it''s [x]/In';"),
              Rows{"1"});
}

// A folder copied in whole: its files are added one by one, a file linked into it counts, a
// linked folder is not entered, resource-fork twins are skipped, and the folder cache update
// shows the new folders.
TEST_F(PresetDBScan, AddingAFolderAddsTheFilesBelowIt)
{
    write("Local/A.vqp", preset(""));
    auto database = openScanned();
    write("Local/New/B.vqp", preset(""));
    write("Local/New/Deep/C.vqp", preset(""));
    write("Local/New/._C.vqp", preset(""));
    write("Elsewhere/D.vqp", preset(""));
    write("Elsewhere/Folder/E.vqp", preset(""));
    // The file itself lies outside every root. Through the link it is listed under the folder that
    // holds the link, /Local/New.
    fs::create_symlink(at("Elsewhere/D.vqp"), at("Local/New/D.vqp"));
    fs::create_directory_symlink(at("Elsewhere/Folder"), at("Local/New/Linked"));
    database->addPresetsInFolder(at("Local/New"));
    EXPECT_EQ(rows(*database, "SELECT name || ':' || path FROM main.presets ORDER BY name;"),
              (Rows{"A:/Local", "B:/Local/New", "C:/Local/New/Deep", "D:/Local/New"}));
    // A folder that does not exist throws and is not taken for an empty one, so a caller has to be
    // ready for that.
    EXPECT_THROW(database->addPresetsInFolder(at("Local/Missing")), fs::filesystem_error);

    EXPECT_TRUE(database->updateFolderCache());
    EXPECT_EQ(rows(*database, "SELECT COUNT(*) FROM main.dirCache WHERE dbPath = '/Local/New/Deep';"), Rows{"1"});
}

TEST_F(PresetDBScan, PresetEdits)
{
    write("Local/Bass Lead.vqp", preset(""));
    write("Local/._Bass Lead.vqp", preset(""));
    auto database = openScanned();
    const int64_t id = *database->getPresetID("bass lead", ".vqp", "/Local");
    database->setFavourite(id, 2);
    database->addTag(id, 20001);
    database->addTag(id, 30001);
    // The row and both header tags go, but the mark stays in tagMap under the old id, where the
    // reload below finds it again.
    EXPECT_TRUE(database->deletePreset(id, true));
    EXPECT_EQ(rows(*database, "SELECT presetID, tagID FROM main.tagMap;"), Rows{std::to_string(id) + "|2"});
    EXPECT_FALSE(database->getPresetRow(id));

    // the file read again under its old id gets its mark back
    const auto [again, handled] = database->reloadPreset(id, at("Local/Bass Lead.vqp"), true);
    EXPECT_TRUE(handled);
    EXPECT_EQ(again, id);
    EXPECT_EQ(database->getPresetRow(id)->favouriteMark, 2);
    // A "._" file adds nothing. Since 0 is also a real id after a full scan, the second value has
    // to be looked at to know.
    EXPECT_EQ(database->addPreset(at("Local/._Bass Lead.vqp"), 0, false),
              (std::pair<int64_t, bool>{0, false}));

    database->renamePreset(id, "Lead");
    database->setMetaDataField(id, HB_PresetMetaBank, "Bank 1");
    database->updateBankName(HB_PresetMetaBank, "Bank 1", "Bank 2");
    const int64_t counter =
        HB_Sqlite::queryInteger(database->getSqliteDatabase(), "SELECT dbcc FROM main.globals;");
    // The name is looked for in the given field only. No usage text is "Bank 2", so nothing
    // changes and the counter stands still.
    database->updateBankName(HB_PresetMetaUsage, "Bank 2", "Bank 3");
    EXPECT_EQ(HB_Sqlite::queryInteger(database->getSqliteDatabase(), "SELECT dbcc FROM main.globals;"),
              counter);
    LogCapture log;
    // A type that has no column is logged, and the row keeps its values.
    database->setMetaDataField(id, static_cast<HB_PresetMetaDataType>(5), "x");
    EXPECT_TRUE(log.contains("could not change field  to 'x' for presetID " + std::to_string(id) +
                             ", error: no column for this meta data type"))
        << log.text();
    EXPECT_EQ(rows(*database, "SELECT name, bank FROM main.presets;"), Rows{"Lead|Bank 2"});
}

// A batch of new files is one commit: each file committed alone costs the disk syncs of a commit.
TEST_F(PresetDBScan, ABatchAddCommitsOnceAndCarriesTheMarks)
{
    write("Local/Source.vqp", preset(""));
    auto database = openScanned();
    // copies made after the scan, as a paste makes them
    write("User/Copy.vqp", preset("Author:\n'Ann'"));
    write("User/Plain.vqp", preset(""));
    write("User/._Copy.vqp", preset(""));
    write("User/Empty.vqp", "");
    // The source is given by its id, so that the copy can take over the mark set on the next line.
    const int64_t source = *database->getPresetIDForPath(at("Local/Source.vqp"));
    database->setFavourite(source, 2);
    std::vector<std::string> heard;
    PresetDbTest::RecordingDelegate delegate("d", heard);
    database->addUpdatesDelegate(&delegate);
    heard.clear();
    int commits = 0;
    // SQLite calls the hook at each commit. The comma expression counts up and returns 0, which
    // lets the commit go ahead; any other value would turn it into a rollback.
    sqlite3_commit_hook(
        database->getSqliteDatabase().handle(),
        [](void* count) { return ++*static_cast<int*>(count), 0; }, &commits);

    // Each entry pairs a file with the preset whose mark it takes over, or with nullopt. The ids
    // come back in the order of the entries, with 0 for a file that was not added, so the four
    // results line up with the four files.
    const std::vector<int64_t> ids = database->addPresets({{at("User/Copy.vqp"), source},
                                                           {at("User/Plain.vqp"), std::nullopt},
                                                           {at("User/._Copy.vqp"), source},
                                                           {at("User/Empty.vqp"), std::nullopt}});
    // Taken off again before further statements run, as the hook holds a pointer to the local
    // counter.
    sqlite3_commit_hook(database->getSqliteDatabase().handle(), nullptr, nullptr);
    EXPECT_EQ(commits, 1);
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_GT(ids[0], 0);
    EXPECT_GT(ids[1], 0);
    EXPECT_EQ(ids[2], 0); // a resource-fork file is no preset
    EXPECT_EQ(ids[3], 0); // nor is an empty one
    EXPECT_EQ(database->getPresetRow(ids[0])->favouriteMark, 2);
    EXPECT_EQ(database->getPresetRow(ids[1])->favouriteMark, -1);
    EXPECT_EQ(rows(*database, "SELECT author FROM main.presets WHERE name='Copy';"), Rows{"Ann"});
    EXPECT_EQ(heard, (std::vector<std::string>{"d:preset", "d:list"}));

    // a commit that fails keeps none of the batch
    write("User/Late.vqp", preset(""));
    write("User/Plain 2.vqp", preset(""));
    // SQLite checks foreign keys only when this is on, and a deferred one not before the commit.
    // The trigger on Late adds a reference to preset -5, which does not exist, so both inserts
    // succeed and the commit is what fails.
    database->getSqliteDatabase().exec("PRAGMA foreign_keys=ON;");
    database->getSqliteDatabase().exec(
        "CREATE TABLE refuseCommit(id INTEGER REFERENCES presets(presetID) DEFERRABLE INITIALLY DEFERRED);");
    database->getSqliteDatabase().exec("CREATE TRIGGER breakCommit AFTER INSERT ON presets WHEN NEW.name='Late' "
                                       "BEGIN INSERT INTO refuseCommit VALUES(-5); END;");
    LogCapture log;
    // Plain 2 is a good file, but it shares the commit with Late and goes down with it. Both ids
    // are 0.
    EXPECT_EQ(database->addPresets({{at("User/Plain 2.vqp"), std::nullopt}, {at("User/Late.vqp"), std::nullopt}}),
              (std::vector<int64_t>{0, 0}));
    EXPECT_TRUE(log.contains("ERROR: could not add 2 presets"));
    EXPECT_FALSE(database->getPresetIDForPath(at("User/Plain 2.vqp")));
    EXPECT_FALSE(database->getPresetIDForPath(at("User/Late.vqp")));
    database->removeUpdatesDelegate(&delegate);
}

// The last delegate to let go stops a scan waiting before its write, and returns only then.
TEST_F(PresetDBScan, RemovingTheLastDelegateStopsTheScan)
{
    write("Local/A.vqp", preset(""));
    auto database = make();
    std::vector<std::string> heard;
    PresetDbTest::RecordingDelegate delegate("d", heard);
    database->addUpdatesDelegate(&delegate);
    database->open(at("Quenta3_Presets.tags"), at("Quenta3.nksmap"), false, false, true);
    // Makes sure that the scan is under way before the delegate lets go; otherwise there might be
    // nothing to stop.
    for (int i = 0; i < 5000 && database->getScanProgress() < 1.0f; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    database->removeUpdatesDelegate(&delegate);
    // Checked without any waiting, because removeUpdatesDelegate returns only after the scan has
    // stopped.
    EXPECT_EQ(database->getState(), HB_Presets::kStateReady);
    // The flag stays at 3, the same trace of an aborted scan that closing the database leaves.
    EXPECT_EQ(rows(*database, "SELECT scan FROM main.globals;"), Rows{"3"});
    EXPECT_TRUE(rows(*database, "SELECT name FROM main.presets;").empty());
}

// A root's database path names one folder: a second folder added under it is not walked.
TEST_F(PresetDBScan, ARootAddedTwiceKeepsItsFirstFolder)
{
    write("Local/A.vqp", preset(""));
    write("Other/B.vqp", preset(""));
    auto database = make();
    // make() has already given "/Local" to the folder Local. This second folder is not taken up,
    // so B in it gets no row.
    database->addRootFolder("/Local", at("Other"));
    database->open(at("Quenta3_Presets.tags"), at("Quenta3.nksmap"), false, false, false);
    ASSERT_TRUE(PresetDbTest::DatabaseRig::waitForReady(*database));
    EXPECT_EQ(rows(*database, "SELECT name, path FROM main.presets;"), Rows{"A|/Local"});
}

// A folder cache whose top row is not the root is stale: it is emptied instead of read.
TEST_F(PresetDBScan, AStaleFolderCacheIsEmptied)
{
    write("Local/Bass/A.vqp", preset(""));
    // Opens, scans and closes the database, which leaves a filled folder cache in its file.
    openScanned().reset();
    {
        HB_Sqlite::Database raw(databasePath().c_str());
        // The row of level 0 is the top of the cached tree. With a foreign path there, the rows
        // below it no longer describe these roots.
        raw.exec("UPDATE main.dirCache SET fsPath='/elsewhere' WHERE level=0;");
    }
    auto database = make();
    database->open(at("Quenta3_Presets.tags"), at("Quenta3.nksmap"), false, false, false);
    EXPECT_TRUE(rows(*database, "SELECT fsPath FROM main.dirCache WHERE fsPath='/elsewhere';").empty());
    // The tree is already empty when open returns, so no scan has to be waited for.
    EXPECT_TRUE(database->getTreeA().children.empty());
}

/*
 * Runs the schema steps of a preset database on real files in a temporary folder: creation,
 * counting of opens, rebuilding of old versions, index repair and damaged files. Most tests build
 * a bare Impl on a path, call checkGlobals and then createPresetTables, and read the outcome back
 * by SQL over the same connection. A second Impl on the same path plays the next open of the file,
 * so the first one sits in a scope that destroys it beforehand. checkGlobals answers 0 for a new
 * file, 1 for a rebuilt one and 2 for a current one. The last test goes through the whole Database
 * and its scan instead.
 */
#include "PresetDB_TestRig.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sqlite3.h>

namespace
{

using PresetDbTest::DatabaseRig;

class PresetDBSchema : public ::testing::Test, public DatabaseRig
{
  protected:
    // A working object alone (no facade, no delegates): the schema steps run on it directly.
    std::unique_ptr<HB_Presets::Database::Impl> makeImpl(const std::string& path)
    {
        return std::make_unique<HB_Presets::Database::Impl>(nullptr, path, HB_Presets::DatabaseSteps{});
    }

    static int64_t integer(HB_Presets::Database::Impl& impl, const char* sql)
    {
        return HB_Sqlite::queryInteger(impl.connection(), sql);
    }

    // First column of the first row. A query without rows reads as "<no row>", so it cannot be
    // mistaken for an empty text.
    static std::string text(HB_Presets::Database::Impl& impl, const char* sql)
    {
        HB_Sqlite::Statement select(impl.connection(), sql);
        return select.step() == SQLITE_ROW ? HB_Sqlite::columnText(select, 0) : "<no row>";
    }
};

} // namespace

TEST_F(PresetDBSchema, ANewFileGetsGlobalsPresetTablesAndIndexes)
{
    auto impl = makeImpl(databasePath());
    EXPECT_EQ(impl->checkGlobals(), 0);
    // False on a new file; after an old version has been rebuilt the same call answers true.
    EXPECT_FALSE(impl->createPresetTables());
    EXPECT_EQ(integer(*impl, "SELECT version FROM main.globals;"), 9);
    EXPECT_EQ(integer(*impl, "SELECT count FROM main.globals;"), 1);
    EXPECT_EQ(integer(*impl, "SELECT dbcc FROM main.globals;"), 0);
    EXPECT_EQ(integer(*impl, "SELECT scan FROM main.globals;"), 1);
    EXPECT_EQ(integer(*impl, "SELECT tagCreate FROM main.globals;"), 0);
    // SQLite does the comparison and yields 1 for equal values. If either column were NULL the
    // result would be NULL, not 1.
    EXPECT_EQ(integer(*impl, "SELECT creation = lastUp FROM main.globals;"), 1);
    // The product column holds the path of the database file, not a product name.
    EXPECT_EQ(text(*impl, "SELECT product FROM main.globals;"), databasePath());
    // tableExists takes the kind of object as its second argument, so it finds indexes too. Index
    // names are given bare, the table with its schema.
    for (const char* index : {"idi", "idb", "idx", "idp", "idt"})
        EXPECT_TRUE(impl->connection().tableExists(index, "index")) << index;
    EXPECT_TRUE(impl->connection().tableExists("main.tagMap", "table"));
}

TEST_F(PresetDBSchema, EveryOpenOfACurrentFileCountsAndKeepsItsRows)
{
    {
        auto impl = makeImpl(databasePath());
        impl->checkGlobals();
        impl->createPresetTables();
        impl->connection().exec("INSERT INTO main.presets VALUES(1, 'Pad', 1, '/Local', 0, '', '', '', '');");
    }
    // The temporary Impl dies at the end of each statement, so every round is a complete open and
    // close.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(makeImpl(databasePath())->checkGlobals(), 2);
    // Construction alone does not raise the count, as checkGlobals is not called here: 1 from the
    // creation plus 3 from the loop gives 4.
    auto impl = makeImpl(databasePath());
    EXPECT_EQ(integer(*impl, "SELECT count FROM main.globals;"), 4);
    EXPECT_EQ(integer(*impl, "SELECT count(*) FROM main.presets;"), 1);
}

// Old files lose globals and the preset tables (and, up to version 2, the old tags tables) but
// keep their search tables.
TEST_F(PresetDBSchema, OldVersionsAreRebuiltAroundTheirSearches)
{
    // Version 8 is just below the current 9 and loses only globals and presets; version 2 is the
    // last that also loses its tags tables.
    struct Case
    {
        int version;
        bool tagsTablesKept;
    };
    for (const Case c : {Case{8, true}, Case{2, false}})
    {
        SCOPED_TRACE(c.version);
        const std::string path = at("v" + std::to_string(c.version) + ".presetsdb");
        {
            auto impl = makeImpl(path);
            impl->checkGlobals();
            impl->createPresetTables();
            // The preset row has to vanish and the history row has to survive. The tags tables
            // need only exist, so one column is enough.
            impl->connection().exec(
                "INSERT INTO main.presets VALUES(1, 'Pad', 1, '/Local', 0, '', '', '', '');"
                "CREATE TABLE main.searchHistory(name TEXT); INSERT INTO main.searchHistory VALUES('pad');"
                "CREATE TABLE main.tags(a INT); CREATE TABLE main.tagGroups(a INT);");
            // Lowering the version comes last, once all tables are there, so that the next open
            // meets a complete file that merely claims to be old.
            impl->connection().exec(
                ("UPDATE main.globals SET version=" + std::to_string(c.version) + ";").c_str());
        }
        auto impl = makeImpl(path);
        EXPECT_EQ(impl->checkGlobals(), 1);
        EXPECT_TRUE(impl->createPresetTables());
        EXPECT_EQ(integer(*impl, "SELECT version FROM main.globals;"), 9);
        EXPECT_EQ(integer(*impl, "SELECT count(*) FROM main.presets;"), 0);
        EXPECT_EQ(integer(*impl, "SELECT count(*) FROM main.searchHistory;"), 1);
        EXPECT_EQ(impl->connection().tableExists("main.tags", "table"), c.tagsTablesKept);
        EXPECT_EQ(impl->connection().tableExists("main.tagGroups", "table"), c.tagsTablesKept);
    }
}

TEST_F(PresetDBSchema, NullGlobalsAreReadAsOldOrZero)
{
    {
        auto impl = makeImpl(databasePath());
        impl->checkGlobals();
        // A NULL count is taken as zero: the next open writes 1, and the file still passes as
        // current because its version is intact.
        impl->connection().exec("UPDATE main.globals SET count=NULL;");
    }
    EXPECT_EQ(makeImpl(databasePath())->checkGlobals(), 2);
    auto impl = makeImpl(databasePath());
    EXPECT_EQ(integer(*impl, "SELECT count FROM main.globals;"), 1);
    impl->connection().exec("DROP TABLE main.globals; CREATE TABLE main.globals(version INT, count INT);"
                            "INSERT INTO main.globals VALUES(NULL, NULL);");
    EXPECT_EQ(impl->checkGlobals(), 1); // no version: rebuilt
    EXPECT_EQ(integer(*impl, "SELECT version FROM main.globals;"), 9);
}

TEST_F(PresetDBSchema, APathWithQuotesIsStoredAsItStands)
{
    // A single quote ends an SQL string literal, so a path pasted into the statement without
    // escaping would break it.
    const std::string path = at("it's a 'test'.presetsdb");
    auto impl = makeImpl(path);
    EXPECT_EQ(impl->checkGlobals(), 0);
    EXPECT_EQ(text(*impl, "SELECT product FROM main.globals;"), path);
}

TEST_F(PresetDBSchema, MissingIndexesAreRepairedExceptTheBankIndex)
{
    {
        auto impl = makeImpl(databasePath());
        impl->checkGlobals();
        impl->createPresetTables();
        impl->connection().exec("DROP INDEX idx; DROP INDEX idb;");
    }
    LogCapture log;
    auto impl = makeImpl(databasePath());
    // The answer is 2 although two indexes are gone: checkGlobals judges the version, and missing
    // indexes are left to repairIndexes.
    EXPECT_EQ(impl->checkGlobals(), 2);
    impl->repairIndexes();
    EXPECT_TRUE(log.contains("WARNING: index idx didn't exist. Trying to create."));
    EXPECT_FALSE(log.contains("index idi"));
    EXPECT_TRUE(impl->connection().tableExists("idx", "index"));
    EXPECT_FALSE(impl->connection().tableExists("idb", "index"));

    // an index that cannot be made is logged and the others are still looked at
    impl->connection().exec("DROP INDEX idp; DROP INDEX idt; DROP TABLE main.tagMap;");
    // Without this the lines of the first repair would still be in the capture and could satisfy
    // the checks below.
    log.clear();
    impl->repairIndexes();
    // Both errors have to appear, which shows that the first failure does not end the loop over
    // the indexes.
    EXPECT_TRUE(log.contains(
        "ERROR: could not create index idp. SQL logic error (rc=1, ext=1): no such table: main.tagMap"));
    EXPECT_TRUE(log.contains("ERROR: could not create index idt."));
}

// Damaged or unusable files end in a typed exception out of the construction or the open, never
// in a crash; files SQLite can read open normally.
TEST_F(PresetDBSchema, DamagedFilesGiveTypedErrors)
{
    enum Outcome
    {
        kThrows,
        kOpens,
    };
    struct Case
    {
        const char* name;
        std::function<void(const std::string&)> make;
        Outcome outcome;
    };
    auto writeBytes = [](const std::string& path, const std::string& bytes)
    { std::ofstream(path, std::ios::binary) << bytes; };
    // The Impl is destroyed when the lambda returns, so the connection is closed before a case
    // cuts the file or adds to it.
    auto validDatabase = [&](const std::string& path)
    {
        auto impl = makeImpl(path);
        impl->checkGlobals();
        impl->createPresetTables();
    };
    // SQLite takes a file of zero bytes as a new, empty database, whereas 5000 bytes of text fail
    // its header check.
    const Case cases[] = {
        {"text.presetsdb", [&](const std::string& p) { writeBytes(p, std::string(5000, 'x')); }, kThrows},
        {"empty.presetsdb", [&](const std::string& p) { writeBytes(p, ""); }, kOpens},
        {"folder.presetsdb", [](const std::string& p) { std::filesystem::create_directory(p); }, kThrows},
        {"header-only.presetsdb",
         [&](const std::string& p)
         {
             validDatabase(p);
             std::filesystem::resize_file(p, 100); // the header, no pages
         },
         kThrows},
        {"stray-wal.presetsdb",
         [&](const std::string& p)
         {
             // SQLite ignores a write-ahead log whose header is not valid, so the database opens
             // as if the log were absent. It is written after the close, because closing may
             // remove a log.
             validDatabase(p);
             writeBytes(p + "-wal", std::string(4096, '\x5a'));
         },
         kOpens},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = at(c.name);
        c.make(path);
        // Only the typed exception changes this. An exception of another type would leave the test
        // body and fail it.
        Outcome outcome = kOpens;
        try
        {
            // Construction stands inside the try as well, since either it or open may be the one
            // that throws. The step returning true lets the scan finish at once.
            HB_Presets::Database database(path, PresetDbTest::makeSteps([] { return true; }));
            database.open(at("x.tags"), "", false, false, false);
            EXPECT_TRUE(waitForReady(database));
        }
        catch (const HB_Sqlite::sqlite_exception&)
        {
            outcome = kThrows;
        }
        EXPECT_EQ(outcome, c.outcome);
    }
}

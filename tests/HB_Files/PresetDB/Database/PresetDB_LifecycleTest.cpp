#include "PresetDB_TestRig.h"

#include "Core/System/HB_TimerClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

using PresetDbTest::DatabaseRig;
using PresetDbTest::RecordingDelegate;

// The helper program as the other process on the same database file; its standard input stays
// open while it lives, and it says "locked N" and later "ready" on its standard output.
class LifecycleHelperProcess
{
  public:
    LifecycleHelperProcess(const std::string& database, const std::string& tagsFile,
                           const std::string& goFile)
        : LifecycleHelperProcess(std::vector<std::string>{database, tagsFile, goFile})
    {
    }

    // The helper's arguments after its name (see helper/PresetDatabaseHelper.cpp).
    explicit LifecycleHelperProcess(std::vector<std::string> helperArgs)
    {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        std::vector<std::string> args = {Q3_PRESETDB_HELPER};
        args.insert(args.end(), helperArgs.begin(), helperArgs.end());
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&mPid, Q3_PRESETDB_HELPER, &actions, nullptr, argv.data(), environ) != 0) mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        close(fromChild[1]);
        mInput = toChild[1];
        mOutput = fromChild[0];
    }

    ~LifecycleHelperProcess()
    {
        if (mInput != -1) close(mInput); // the helper ends when its input closes
        if (mPid > 0) waitpid(mPid, nullptr, 0);
        if (mOutput != -1) close(mOutput);
    }

    // The next line of output, waiting at most 10 s; "" when none came.
    std::string readLine()
    {
        std::string line;
        char c;
        pollfd wait{mOutput, POLLIN, 0};
        while (poll(&wait, 1, 10000) > 0 && read(mOutput, &c, 1) == 1)
        {
            if (c == '\n') return line;
            line += c;
        }
        return line;
    }

    void kill()
    {
        ::kill(mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
        mPid = -1;
    }

  private:
    pid_t mPid = -1;
    int mInput = -1;
    int mOutput = -1;
};

class PresetDBLifecycle : public ::testing::Test, public DatabaseRig
{
  protected:
    bool open(HB_Presets::Database& database, bool forceScan = false)
    {
        return database.open(tagsFile(), "", false, forceScan, false);
    }

    static bool tick(HB_Presets::Database& database) { return database.getTimerClient().onTimer(); }

    // Sets a column of the globals row through a connection of its own, as another process would.
    void setGlobal(const std::string& assignment)
    {
        HB_Sqlite::Database other(databasePath().c_str());
        other.exec(("UPDATE main.globals SET " + assignment + ";").c_str());
    }

    int64_t global(const char* column)
    {
        HB_Sqlite::Database other(databasePath().c_str());
        return HB_Sqlite::queryInteger(other,
                                       ("SELECT " + std::string(column) + " FROM main.globals;").c_str());
    }

    // A database that was scanned to its end once and closed again.
    void makeScannedDatabase()
    {
        auto database = make();
        ASSERT_TRUE(open(*database));
        ASSERT_TRUE(waitForReady(*database));
    }

    std::vector<std::string> mHeard;
};

} // namespace

TEST_F(PresetDBLifecycle, AConnectionHasTheWorkingPragmas)
{
    auto database = make();
    HB_Sqlite::Database& connection = database->getSqliteDatabase();
    EXPECT_EQ(HB_Sqlite::queryInteger(connection, "PRAGMA foreign_keys;"), 0);
    EXPECT_EQ(HB_Sqlite::queryInteger(connection, "PRAGMA synchronous;"), 3);
    EXPECT_EQ(connection.getJournalMode(), HB_Sqlite::kJournalWal);
    EXPECT_EQ(database->getState(), HB_Presets::kStateConstructed);
    EXPECT_EQ(database->getFilePath(), databasePath());
}

// The first process takes the lock and scans; the second waits in state 4 and becomes ready on
// its first timer tick after the first wrote the end of its scan.
TEST_F(PresetDBLifecycle, TwoProcessesShareOneFile)
{
    const std::string goFile = at("go");
    LifecycleHelperProcess first(databasePath(), tagsFile(), goFile);
    ASSERT_EQ(first.readLine(), "locked 1");
    EXPECT_TRUE(std::filesystem::exists(databasePath() + ".lock"));

    auto second = make();
    RecordingDelegate delegate("B", mHeard);
    second->addUpdatesDelegate(&delegate);
    EXPECT_FALSE(open(*second));
    EXPECT_EQ(second->getState(), HB_Presets::kStateRewritingTables); // fresh tables: scan 1
    tick(*second);
    EXPECT_EQ(second->getState(), HB_Presets::kStateOtherProcessScans);

    std::ofstream(goFile) << "go";
    ASSERT_EQ(first.readLine(), "ready");
    tick(*second);
    EXPECT_EQ(second->getState(), HB_Presets::kStateReady);
    // the file's two search lists are read at the open
    EXPECT_EQ(mHeard,
              (std::vector<std::string>{"B:state 5", "B:searches", "B:searches", "B:state 4", "B:state 6"}));
}

// A process that dies while scanning leaves the lock file behind but not its lock; the next one
// takes the lock and recovers.
TEST_F(PresetDBLifecycle, ALockHolderThatDiedIsRecoveredFrom)
{
    {
        LifecycleHelperProcess first(databasePath(), tagsFile(), at("never"));
        ASSERT_EQ(first.readLine(), "locked 1");
        first.kill();
    }
    EXPECT_TRUE(std::filesystem::exists(databasePath() + ".lock"));
    LogCapture log;
    auto database = make();
    EXPECT_TRUE(open(*database));
    EXPECT_TRUE(log.contains("ALERT! Recovering database from crash or misbehaving host..."));
    EXPECT_TRUE(waitForReady(*database));
}

TEST_F(PresetDBLifecycle, TheLockHolderRecoversAnInterruptedScan)
{
    struct Case
    {
        int scan;
        const char* line;
    };
    for (const Case c : {Case{2, "ALERT! Recovering database from crash or misbehaving host..."},
                         Case{3, "Recovering database from quitting while scanning..."}})
    {
        SCOPED_TRACE(c.scan);
        makeScannedDatabase();
        setGlobal("scan=" + std::to_string(c.scan));
        LogCapture log;
        auto database = make();
        RecordingDelegate delegate("A", mHeard);
        database->addUpdatesDelegate(&delegate);
        mHeard.clear();
        EXPECT_TRUE(open(*database));
        EXPECT_TRUE(log.contains(c.line));
        EXPECT_TRUE(waitForReady(*database));
        EXPECT_EQ(mHeard, (std::vector<std::string>{"A:searches", "A:searches", "A:state 2"}));
        EXPECT_EQ(global("scan"), 0);
        EXPECT_EQ(global("dbcc"), 0);
    }
}

TEST_F(PresetDBLifecycle, AnUpToDateFileNeedsNoScanUnlessForced)
{
    makeScannedDatabase();
    {
        release = false; // a scan would wait: state 6 without one
        auto database = make();
        EXPECT_TRUE(open(*database));
        EXPECT_EQ(database->getState(), HB_Presets::kStateReady);
        EXPECT_EQ(global("scan"), 0);
    }
    {
        auto database = make();
        EXPECT_TRUE(open(*database, true));
        EXPECT_EQ(database->getState(), HB_Presets::kStateScanWalking);
        EXPECT_EQ(global("scan"), 2);
        release = true;
        EXPECT_TRUE(waitForReady(*database));
    }
    {
        LogCapture log;
        PresetDbTest::setTagsCreation(tagsFile() + "db", 2); // rebuilt since the last scan
        auto database = make();
        EXPECT_TRUE(open(*database));
        EXPECT_TRUE(
            log.contains("TagsDB and PresetDB out of sync (tag creation changed). Requires scanning..."));
        EXPECT_TRUE(waitForReady(*database));
    }
}

// A fresh file: scan 1 and state 5 without a report (5 is the reported state at construction).
TEST_F(PresetDBLifecycle, AFreshFileScansWithoutAFirstReport)
{
    release = false;
    auto database = make();
    RecordingDelegate delegate("A", mHeard);
    database->addUpdatesDelegate(&delegate);
    EXPECT_TRUE(open(*database));
    EXPECT_EQ(database->getState(), HB_Presets::kStateRewritingTables);
    EXPECT_EQ(global("scan"), 1);
    release = true;
    ASSERT_TRUE(waitForReady(*database));
    tick(*database);
    EXPECT_EQ(mHeard, (std::vector<std::string>{"A:state 5", "A:state 6"}));
    // a second open only re-reads the search lists
    mHeard.clear();
    EXPECT_FALSE(open(*database));
    EXPECT_EQ(mHeard, (std::vector<std::string>{"A:searches"}));
}

TEST_F(PresetDBLifecycle, TheChangeCounterSeesOnlyOtherProcessesChanges)
{
    makeScannedDatabase();
    auto mine = make();
    ASSERT_TRUE(open(*mine));
    auto other = make();
    ASSERT_FALSE(open(*other));
    EXPECT_FALSE(mine->checkChangeCounter());
    mine->incrementChangeCounter();
    EXPECT_FALSE(mine->checkChangeCounter());
    EXPECT_TRUE(other->checkChangeCounter());
    EXPECT_FALSE(other->checkChangeCounter());
    other->incrementChangeCounter();
    EXPECT_TRUE(mine->checkChangeCounter());
    EXPECT_TRUE(mine->isTreeAValid());
    EXPECT_TRUE(mine->isTreeBValid());
}

TEST_F(PresetDBLifecycle, DestroyingDuringAScanWaitsForTheScanThread)
{
    release = false;
    LogCapture log;
    auto database = make();
    ASSERT_TRUE(open(*database));
    EXPECT_EQ(database->getState(), HB_Presets::kStateRewritingTables);
    database.reset();
    EXPECT_TRUE(log.contains("waiting for preset scan to abort..."));
    EXPECT_EQ(global("scan"), 3); // the scan wrote its abort before the object went
}

// A lock file that cannot be taken leaves this process waiting; it never scans beside another.
TEST_F(PresetDBLifecycle, ALockFileThatCannotBeTakenIsNotTaken)
{
    makeScannedDatabase();
    std::filesystem::create_directory(databasePath() + ".lock");
    auto database = make();
    EXPECT_FALSE(open(*database));
    EXPECT_EQ(database->getState(), HB_Presets::kStateOtherProcessScans);
    tick(*database);
    EXPECT_EQ(database->getState(), HB_Presets::kStateReady); // scan 0: nobody scans
    EXPECT_TRUE(std::filesystem::is_directory(databasePath() + ".lock"));
}

// Another process's write transaction is waited for (up to the busy timeout) instead of failing the
// open; one held past the timeouts of the open's writes (the open count's, which may fail, and the
// change counter's) fails it with the busy error the preset manager reports as a lock.
TEST_F(PresetDBLifecycle, AnotherProcesssWriteIsWaitedForUpToTheTimeout)
{
    struct Case
    {
        const char* what;
        int holdMs;
        bool opens;
    };
    makeScannedDatabase();
    for (const Case& c :
         {Case{"held shorter than the timeout", 600, true},
          Case{"held past the timeout", 2 * HB_Sqlite::Database::kBusyTimeoutMs + 1500, false}})
    {
        SCOPED_TRACE(c.what);
        LifecycleHelperProcess holder(
            std::vector<std::string>{"hold", databasePath(), std::to_string(c.holdMs)});
        ASSERT_EQ(holder.readLine(), "holding");
        const auto start = std::chrono::steady_clock::now();
        auto database = make();
        if (c.opens)
        {
            EXPECT_NO_THROW(open(*database));
            EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(c.holdMs / 2))
                << "the open waited for the other write";
            EXPECT_EQ(holder.readLine(), "released");
            EXPECT_EQ(
                HB_Sqlite::queryInteger(database->getSqliteDatabase(), "SELECT count(*) FROM main.heldBy;"),
                1)
                << "the other process's write is kept";
        }
        else
        {
            EXPECT_THROW(open(*database), HB_Sqlite::exceptions::busy);
            EXPECT_EQ(holder.readLine(), "released");
        }
        database.reset();
        HB_Sqlite::Database(databasePath().c_str()).exec("DROP TABLE IF EXISTS main.heldBy;");
    }
}

// Two processes mark and rename disjoint presets at once: every mark and every author is kept,
// each preset carries its mark once.
TEST_F(PresetDBLifecycle, TwoWritersKeepEveryEdit)
{
    constexpr int64_t kEach = 150;
    makeScannedDatabase();
    auto database = make();
    ASSERT_TRUE(open(*database));
    {
        HB_Sqlite::Transaction transaction(database->getSqliteDatabase());
        for (int64_t id = 1; id <= 2 * kEach; ++id)
        {
            HB_Sqlite::Statement insert(database->getSqliteDatabase(),
                                        "INSERT INTO main.presets(presetID,name,format,path,last) "
                                        "VALUES(?,?,0,'/Local',0);");
            insert.bind(1, id);
            insert.bind(2, "preset " + std::to_string(id));
            insert.run();
        }
        transaction.commit();
    }
    LifecycleHelperProcess other(
        std::vector<std::string>{"edit", databasePath(), tagsFile(), "1", std::to_string(kEach)});
    ASSERT_EQ(other.readLine(), "opened");
    for (int64_t id = kEach + 1; id <= 2 * kEach; ++id)
        PresetDbTest::editPreset(*database, id);
    ASSERT_EQ(other.readLine(), "edited " + std::to_string(kEach));

    const int64_t markTag = database->getTagsDescription().groups().front()->tags.at(1).tagID;
    HB_Sqlite::Database& connection = database->getSqliteDatabase();
    EXPECT_EQ(
        HB_Sqlite::queryInteger(connection, "SELECT count(*) FROM main.tagMap WHERE tagID=?;", {markTag}),
        2 * kEach);
    EXPECT_EQ(HB_Sqlite::queryInteger(connection, "SELECT count(DISTINCT presetID) FROM main.tagMap;"),
              2 * kEach);
    HB_Sqlite::Statement authors(connection, "SELECT presetID, author FROM main.presets;");
    int64_t right = 0;
    while (authors.step() == SQLITE_ROW)
        right += HB_Sqlite::columnText(authors, 1) ==
                 PresetDbTest::authorFor(sqlite3_column_int64(authors.get(), 0));
    EXPECT_EQ(right, 2 * kEach);
}

// Two processes that make the same fresh file at once and scan a folder for real: the one that
// holds the lock indexes every preset (its writes wait for the other's instead of failing at once),
// and the other becomes ready when that scan ends. A race, so tried many times.
TEST_F(PresetDBLifecycle, TwoProcessesScanAFreshFileAtOnceAndIndexEveryPreset)
{
    constexpr int kPresets = 12;
    const std::string presets = at("Presets");
    for (int i = 0; i < kPresets; ++i)
    {
        std::filesystem::create_directories(presets + "/Folder " + std::to_string(i % 3));
        std::ofstream(presets + "/Folder " + std::to_string(i % 3) + "/P" + std::to_string(i) + ".vqp")
            << "/*@Meta\n*/\n#cm=VAzad\n#HB=Quenta3\nbody\n";
    }
    for (int trial = 0; trial < 40; ++trial)
    {
        SCOPED_TRACE(trial);
        const std::string file = at("fresh" + std::to_string(trial) + ".presetsdb");
        LifecycleHelperProcess first({"scan", file, tagsFile(), presets});
        LifecycleHelperProcess second({"scan", file, tagsFile(), presets});
        EXPECT_EQ(first.readLine(), "ready");
        EXPECT_EQ(second.readLine(), "ready");
        HB_Sqlite::Database connection(file.c_str());
        EXPECT_EQ(HB_Sqlite::queryInteger(connection, "SELECT count(*) FROM main.presets;"), kPresets);
        EXPECT_EQ(HB_Sqlite::queryInteger(connection, "SELECT scan FROM main.globals;"), 0);
    }
}

// Two processes that make the same fresh file at once both open it; one of them scans.
TEST_F(PresetDBLifecycle, TwoProcessesMakeAFreshFileAtOnce)
{
    for (int trial = 0; trial < 5; ++trial)
    {
        SCOPED_TRACE(trial);
        const std::string folder = at("fresh" + std::to_string(trial));
        std::filesystem::create_directories(folder);
        const std::string file = folder + "/Quenta3_Presets.presetsdb", goFile = folder + "/go";
        std::ofstream(goFile) << "go";
        LifecycleHelperProcess first(file, tagsFile(), goFile);
        LifecycleHelperProcess second(file, tagsFile(), goFile);
        const std::string a = first.readLine(), b = second.readLine();
        EXPECT_TRUE((a == "locked 1" && b == "locked 0") || (a == "locked 0" && b == "locked 1"))
            << a << " / " << b;
        EXPECT_EQ(first.readLine(), "ready");
        EXPECT_EQ(second.readLine(), "ready");
    }
}

/*
 * Tests the C++ layer over SQLite on real files in a temporary folder: errors as exceptions,
 * single-value queries, journal modes, table lookup, attaching, transactions, locking and cached
 * statements. Failures are expected as exception classes chosen by SQLite's primary result code,
 * with the system's error number added when a file could not be opened. The transaction tests rest
 * on one rule: work that is not committed when its Transaction object ends is rolled back. The
 * locking test uses two connections to the same file and a second thread, so its order of steps
 * matters.
 */
#include "PresetDB/Sqlite/HB_Sqlite.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <sqlite3.h>
#include <thread>
#include <typeindex>
#include <typeinfo>

namespace
{

class PresetDBSqlite : public ::testing::Test
{
  protected:
    std::string at(const std::string& name) const
    {
        return (std::filesystem::path(mFolder.path()) / name).string();
    }

    // A new fixture is made for each test, so the short file names do not meet those of another
    // test.
    TempFolder mFolder;
};

std::type_index thrownType(int code)
{
    // throwError wants a connection, so an empty one in memory is opened. The code is passed in by
    // hand and need not be the result of a call on it.
    sqlite3* connection = nullptr;
    sqlite3_open(":memory:", &connection);
    // This value stays if nothing is thrown, so a throwError that returned would show up as a
    // wrong type.
    std::type_index type = typeid(void);
    try
    {
        HB_Sqlite::throwError(connection, code);
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        // typeid on a reference to a polymorphic object gives the class that was thrown, not the
        // base class named in the catch.
        type = typeid(e);
    }
    sqlite3_close(connection);
    return type;
}

} // namespace

// Each primary code throws its own class; 0, 100, 101 and codes out of the table the base class.
TEST_F(PresetDBSqlite, ThrowErrorPicksTheClassOfThePrimaryCode)
{
    namespace x = HB_Sqlite::exceptions;
    EXPECT_EQ(thrownType(1), typeid(x::error));
    EXPECT_EQ(thrownType(5), typeid(x::busy));
    EXPECT_EQ(thrownType(8), typeid(x::readonly));
    EXPECT_EQ(thrownType(11), typeid(x::corrupt));
    EXPECT_EQ(thrownType(14), typeid(x::cantopen));
    EXPECT_EQ(thrownType(19), typeid(x::constraint));
    EXPECT_EQ(thrownType(26), typeid(x::notadb));
    // 27 is one past the last code of the table and -1 lies below the first; 0, 100 and 101 are
    // SQLite's codes for success, a row and the end of the rows.
    for (int code : {0, 100, 101, 27, -1})
        EXPECT_EQ(thrownType(code), typeid(HB_Sqlite::sqlite_exception)) << code;
    std::set<std::type_index> classes; // every code of the table has a class of its own
    for (int code = 1; code <= 26; ++code)
        classes.insert(thrownType(code));
    // A set keeps each type once, so 26 entries for 26 codes mean that no two codes share a class.
    EXPECT_EQ(classes.size(), 26u);
    EXPECT_EQ(classes.count(typeid(HB_Sqlite::sqlite_exception)), 0u);
}

TEST_F(PresetDBSqlite, TheMessageCarriesSqlitesTextsAndBothCodes)
{
    HB_Sqlite::Database database(at("m.db").c_str());
    try
    {
        database.exec("SELECT * FROM missing;");
        FAIL() << "no exception";
    }
    catch (const HB_Sqlite::exceptions::error& e)
    {
        EXPECT_STREQ(e.what(), "SQL logic error (rc=1, ext=1): no such table: missing");
    }
}

// A failed open, read or write says what the system answered; other failures carry no number.
TEST_F(PresetDBSqlite, AFailedOpenCarriesTheSystemsErrorNumber)
{
    try
    {
        // SQLite creates a database file but not the folder around it, so the open fails with the
        // system's "no such file or directory".
        HB_Sqlite::Database database(at("no such folder/m.db").c_str());
        FAIL() << "no exception";
    }
    catch (const HB_Sqlite::exceptions::cantopen& e)
    {
        EXPECT_EQ(e.systemError(), ENOENT);
        EXPECT_TRUE(std::string(e.what()).ends_with(", errno=" + std::to_string(ENOENT))) << e.what();
    }
    HB_Sqlite::Database database(at("m.db").c_str());
    try
    {
        database.exec("SELECT * FROM missing;");
        FAIL() << "no exception";
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        // This is a fault in the SQL. No file operation failed, and the number must not be left
        // over from the open above.
        EXPECT_EQ(e.systemError(), 0);
    }
}

TEST_F(PresetDBSqlite, QueryIntegerReadsNullAsZeroAndThrowsWithoutARow)
{
    HB_Sqlite::Database database(at("q.db").c_str());
    // One table gets a row holding NULL and the other stays without a row. The two cases look
    // alike but have different results below.
    database.exec("CREATE TABLE globals(version INT); CREATE TABLE empty(version INT);");
    database.exec("INSERT INTO globals VALUES(NULL);");
    EXPECT_EQ(HB_Sqlite::queryInteger(database, "SELECT version FROM main.globals;"), 0);
    try
    {
        HB_Sqlite::queryInteger(database, "SELECT version FROM empty;");
        FAIL() << "no exception";
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        // The step ends with 101, which means no more rows. This code has no class of its own, so
        // exactly the base class is expected, and a derived one would not pass.
        EXPECT_EQ(typeid(e), typeid(HB_Sqlite::sqlite_exception));
        EXPECT_NE(std::string(e.what()).find("rc=101"), std::string::npos) << e.what();
    }
    // The value list fills the placeholders in order: 41 is bound and 1 is added.
    EXPECT_EQ(HB_Sqlite::queryInteger(database, "SELECT ? + 1;", {int64_t{41}}), 42);
}

TEST_F(PresetDBSqlite, JournalModeIsReadWithoutRegardToCase)
{
    HB_Sqlite::Database database(at("j.db").c_str());
    database.setJournalMode(HB_Sqlite::kJournalWal);
    EXPECT_EQ(database.getJournalMode(), HB_Sqlite::kJournalWal);
    database.exec("PRAGMA journal_mode=wal;"); // SQLite answers "wal"
    EXPECT_EQ(database.getJournalMode(), HB_Sqlite::kJournalWal);
    database.setJournalMode(HB_Sqlite::kJournalDelete);
    EXPECT_EQ(database.getJournalMode(), HB_Sqlite::kJournalDelete);
    // 7 is none of the modes, so the cast makes a value which the setter has to refuse.
    EXPECT_THROW(database.setJournalMode(static_cast<HB_Sqlite::JournalMode>(7)),
                 HB_Sqlite::sqlite_exception);
}

TEST_F(PresetDBSqlite, ColumnTextKeepsEveryByte)
{
    HB_Sqlite::Database database(at("t.db").c_str());
    HB_Sqlite::Statement select(database, "SELECT NULL, '', ?;");
    // The length is given because a plain C string would end at the zero byte after "a". All three
    // bytes have to come back.
    select.bind(1, std::string("a\0b", 3));
    ASSERT_EQ(select.step(), SQLITE_ROW);
    // NULL and empty text both read as an empty string; a caller who must tell them apart has to
    // ask for the column type.
    EXPECT_EQ(HB_Sqlite::columnText(select, 0), "");
    EXPECT_EQ(HB_Sqlite::columnText(select, 1), "");
    EXPECT_EQ(HB_Sqlite::columnText(select, 2), std::string("a\0b", 3));
}

// Schema-qualified names look in that schema's table; other dotted names by their last part.
TEST_F(PresetDBSqlite, TableExistsLooksInTheNamedSchema)
{
    HB_Sqlite::Database database(at("e.db").c_str());
    // The index shows that the kind is part of the lookup: "idx" exists as an index but not as a
    // table.
    database.exec("CREATE TABLE presets(a INT); CREATE INDEX idx ON presets(a);");
    database.attach(at("other.db"), "other");
    database.exec("CREATE TABLE other.extra(a INT);");
    EXPECT_TRUE(database.tableExists("main.presets", "table"));
    EXPECT_TRUE(database.tableExists("idx", "index"));
    EXPECT_FALSE(database.tableExists("idx", "table"));
    EXPECT_TRUE(database.tableExists("other.extra", "table"));
    // "extra" exists only in the attached database, so a lookup that ignored the schema would find
    // it here.
    EXPECT_FALSE(database.tableExists("main.extra", "table"));
    // With two dots there is no single schema name in front, so only "presets" is looked up.
    EXPECT_TRUE(database.tableExists("a.b.presets", "table"));
    EXPECT_FALSE(database.tableExists("presets' OR '1'='1", "table")); // a name is only a value
    // Here one dot makes "x'y" the schema. There is none of that name, and the quote must lead to
    // false, not to an SQL error.
    EXPECT_FALSE(database.tableExists("x'y.presets", "table"));
}

TEST_F(PresetDBSqlite, AttachTakesAnyPath)
{
    HB_Sqlite::Database database(at("a.db").c_str());
    // The quote, brackets and semicolon would break a statement that pasted the path in as text.
    const std::string odd = at("it's [odd]; DROP TABLE x.db");
    database.attach(odd, "tagsDB");
    // Writing a table makes sure that the file is on disk when the next line looks for it under
    // its exact name.
    database.exec("CREATE TABLE tagsDB.tagGlobals(creation INT);");
    EXPECT_TRUE(std::filesystem::exists(odd));
    EXPECT_TRUE(database.tableExists("tagsDB.tagGlobals", "table"));
}

// An exception inside a transaction rolls everything back; a commit keeps it.
TEST_F(PresetDBSqlite, ATransactionLeftByAnExceptionRollsBack)
{
    HB_Sqlite::Database database(at("r.db").c_str());
    database.exec("CREATE TABLE t(a INT);");
    try
    {
        HB_Sqlite::Transaction transaction(database);
        database.exec("INSERT INTO t VALUES(1);");
        // Throws before commit() is reached. The first insert had already succeeded, so the count
        // of 0 below shows that it was taken back.
        database.exec("INSERT INTO missing VALUES(1);");
        transaction.commit();
    }
    catch (const HB_Sqlite::sqlite_exception&)
    {
    }
    EXPECT_EQ(HB_Sqlite::queryInteger(database, "SELECT count(*) FROM t;"), 0);
    {
        HB_Sqlite::Transaction transaction(database);
        database.exec("INSERT INTO t VALUES(1);");
        transaction.commit();
    }
    EXPECT_EQ(HB_Sqlite::queryInteger(database, "SELECT count(*) FROM t;"), 1);

    // a transaction begun inside an open one joins it: its commit leaves the outer one open,
    // and the outer one's rollback takes the inner work too
    {
        HB_Sqlite::Transaction outer(database);
        {
            HB_Sqlite::Transaction inner(database);
            database.exec("INSERT INTO t VALUES(2);");
            inner.commit();
        }
        // SQLite reports 0 while a transaction is open. The inner commit must not have ended the
        // outer one.
        EXPECT_EQ(sqlite3_get_autocommit(database.handle()), 0) << "still inside the outer transaction";
    }
    // The outer transaction ended without a commit, so the row with 2 is gone and only the earlier
    // 1 remains.
    EXPECT_EQ(HB_Sqlite::queryInteger(database, "SELECT count(*) FROM t;"), 1);
}

// Every connection waits for another's lock up to the busy timeout; a write lock held longer
// fails an immediate begin with its log line and the busy error.
TEST_F(PresetDBSqlite, AConnectionWaitsForAnothersLockUpToTheTimeout)
{
    // Two separate connections are needed: locks stand between connections, not between calls on
    // the same one.
    HB_Sqlite::Database holder(at("w.db").c_str());
    holder.exec("CREATE TABLE t(a INT);");
    HB_Sqlite::Database waiter(at("w.db").c_str());

    // The optional lets the transaction be committed in the thread and later replaced by a new
    // one, without tying it to a block.
    std::optional<HB_Sqlite::Transaction> held(std::in_place, holder);
    std::thread release(
        [&]
        {
            // Has to stay well below the busy timeout, or the waiting connection would give up
            // before the commit. Until the join only this thread uses `holder`, and the main
            // thread uses `waiter`.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            holder.exec("INSERT INTO t VALUES(1);");
            held->commit();
        });
    {
        HB_Sqlite::Transaction waited(waiter); // waits, then has it
        waiter.exec("INSERT INTO t VALUES(2);");
        waited.commit();
    }
    // Must come before `holder` and `held` are used again, since the thread works on both.
    release.join();
    // Both rows are there: the waiting insert went through after the other one and replaced
    // nothing.
    EXPECT_EQ(HB_Sqlite::queryInteger(waiter, "SELECT count(*) FROM t;"), 2);

    // Ends the old transaction object and begins a new one on the same connection. Nobody releases
    // this lock, so the next begin has to run into the timeout.
    held.emplace(holder);
    LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(HB_Sqlite::Transaction{waiter}, HB_Sqlite::exceptions::busy);
    // The 100 ms taken off leave room for inexact timing. The check is that the begin waited at
    // all and did not fail at once.
    EXPECT_GE(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(HB_Sqlite::Database::kBusyTimeoutMs - 100));
    EXPECT_TRUE(log.contains("SQLlite error in BEGIN TRANSACTION: #5-database is locked"));
}

TEST_F(PresetDBSqlite, ACachedQueryPreparesOnceAndStartsAgainAtTheFirstParameter)
{
    HB_Sqlite::Database database(at("c.db").c_str());
    static const std::string kSql = "SELECT ? * 2;";
    HB_Sqlite::CachedQuery query(database, kSql);
    // The second round is the real test: prepare() must set the index back to 1 and make the
    // statement ready to run again. 3 gives 6, then 5 gives 10.
    for (int64_t value : {3, 5})
    {
        query.prepare();
        EXPECT_EQ(query.index, 1);
        query.statement().bind(query.index++, value);
        ASSERT_EQ(query.statement().step(), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int64(query.statement().get(), 0), value * 2);
    }
    // the connection outlives the database object while a statement holds it
    auto statement = std::make_unique<HB_Sqlite::Database>(at("c2.db").c_str());
    // `statement` owns the Database object and `kept` is the query made from it. After reset() the
    // query must still be able to step.
    HB_Sqlite::Statement kept(*statement, "SELECT 7;");
    statement.reset();
    ASSERT_EQ(kept.step(), SQLITE_ROW);
}

// The schema of a preset database: the globals row, the preset tables and their indexes, checked
// at every open.

#include "Core/Log/HB_STD_Log.h"
#include "PresetDB/Database/HB_PresetDatabaseImpl.h"
#include "PresetDB/Database/HB_PresetTimes.h"

#include <ctime>
#include <sqlite3.h>

namespace HB_Presets
{

namespace
{

constexpr int64_t kSchemaVersion = 9;
constexpr int64_t kLastOldVersion = 8;      // this and older lose their globals and preset tables
constexpr int64_t kLastTagTableVersion = 2; // this and older also held the tags tables

constexpr const char* kCreateGlobals = "CREATE TABLE main.globals(version INT NOT NULL,product TEXT NOT "
                                       "NULL,creation INT NOT NULL,lastUp INT,count "
                                       "INT,dbcc INT NOT NULL,scan INT NOT NULL,tagCreate INT NO NULL);";

constexpr const char* kCreatePresetTables = "CREATE TABLE main.presets(presetID INTEGER PRIMARY KEY NOT "
                                            "NULL,name TEXT NOT NULL,format INT NOT NULL,path TEXT NOT "
                                            "NULL,last INT NOT NULL,author TEXT,desc TEXT,use TEXT,bank "
                                            "TEXT);CREATE TABLE main.tagMap(presetID INTEGER NOT "
                                            "NULL,tagID INTEGER NOT NULL);CREATE UNIQUE INDEX idi ON "
                                            "presets(presetID);CREATE INDEX idb ON presets(bank);CREATE "
                                            "INDEX idx ON presets(name, format, path);CREATE INDEX idp ON "
                                            "tagMap(presetID);CREATE INDEX idt ON tagMap(tagID);";

struct IndexStatement
{
    const char* name;
    const char* create;
};

// idb is not repaired
constexpr IndexStatement kRepairedIndexes[] = {
    {"idi", "CREATE UNIQUE INDEX idi ON presets(presetID);"},
    {"idx", "CREATE INDEX idx ON presets(name, format, path);"},
    {"idp", "CREATE INDEX idp ON tagMap(presetID);"},
    {"idt", "CREATE INDEX idt ON tagMap(tagID);"},
};

void runBound(HB_Sqlite::Database& connection, const char* sql, const HB_Sqlite::BindValues& values)
{
    HB_Sqlite::Statement statement(connection, sql);
    HB_Sqlite::bindAll(statement, values);
    int code = statement.step();
    if (code != SQLITE_DONE) HB_Sqlite::throwError(connection.handle(), code);
}

} // namespace

int Database::Impl::checkGlobals()
{
    int result = 0;
    if (mConnection.tableExists("main.globals", "table"))
    {
        const int64_t version = HB_Sqlite::queryInteger(mConnection, "SELECT version FROM main.globals;");
        if (version > kLastOldVersion)
        {
            try
            {
                const int64_t count = HB_Sqlite::queryInteger(mConnection, "SELECT count FROM main.globals;");
                runBound(mConnection, "UPDATE main.globals SET lastUp=?, count=?;",
                         {static_cast<int64_t>(std::time(nullptr)), count + 1});
            }
            catch (const HB_Sqlite::sqlite_exception&)
            {
                // the open count is a record only: the open goes on
            }
            return 2;
        }
        mConnection.exec("DROP TABLE IF EXISTS main.globals;");
        if (version <= kLastTagTableVersion)
            mConnection.exec("DROP TABLE IF EXISTS main.tags; DROP TABLE IF EXISTS main.tagGroups;");
        result = 1;
    }
    try
    {
        const char* product = sqlite3_db_filename(mConnection.handle(), "main");
        const int64_t now = std::time(nullptr);
        mConnection.exec(kCreateGlobals);
        runBound(mConnection,
                 "INSERT INTO main.globals(version, product, creation, lastUp, count, dbcc, scan, tagCreate) "
                 "VALUES(?, ?, ?, ?, 1, 0, 1, 0);",
                 {kSchemaVersion, std::string(product ? product : ""), now, now});
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrint("could not create tables, error: %s\n", e.what());
    }
    return result;
}

bool Database::Impl::createPresetTables()
{
    bool existed = false;
    try
    {
        const double start = nowSeconds();
        if (mConnection.tableExists("main.presets", "table"))
        {
            existed = true;
            mConnection.exec("DROP TABLE IF EXISTS main.tagMap; DROP TABLE IF EXISTS main.search; DROP TABLE "
                             "IF EXISTS main.presets;");
            logTiming("clean old scan tables", start);
        }
        const double setupStart = nowSeconds();
        mConnection.exec(kCreatePresetTables);
        logTiming("database setup", setupStart);
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrint("could not create tables, error: %s\n", e.what());
        throw;
    }
    return existed;
}

void Database::Impl::repairIndexes()
{
    for (const IndexStatement& index : kRepairedIndexes)
    {
        try
        {
            if (mConnection.tableExists(index.name, "index")) continue;
            HB_STD::debugPrint("WARNING: index %s didn't exist. Trying to create.", index.name);
            mConnection.exec(index.create);
        }
        catch (const std::exception& e)
        {
            HB_STD::debugPrintFmt("ERROR: could not create index {}. {}", index.name, e.what());
        }
    }
}

} // namespace HB_Presets

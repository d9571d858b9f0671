#include "PresetDB/Sqlite/HB_Sqlite.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_STD_Text.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace HB_Sqlite
{

namespace
{

template <class E> [[noreturn]] void throwAs(const std::string& message, int systemError)
{
    throw E(message, systemError);
}

using Thrower = void (*)(const std::string&, int);

// The system's error number is SQLite's only for the codes of a failed open, read or write.
int systemErrorOf(sqlite3* connection, int code)
{
    const int primary = code & 0xFF;
    if (!connection || (primary != SQLITE_IOERR && primary != SQLITE_CANTOPEN && primary != SQLITE_FULL))
        return 0;
    return sqlite3_system_errno(connection);
}

// index: primary result code - 1
constexpr Thrower kThrowers[] = {
    throwAs<exceptions::error>,      throwAs<exceptions::internal>, throwAs<exceptions::perm>,
    throwAs<exceptions::abort>,      throwAs<exceptions::busy>,     throwAs<exceptions::locked>,
    throwAs<exceptions::nomem>,      throwAs<exceptions::readonly>, throwAs<exceptions::interrupt>,
    throwAs<exceptions::ioerr>,      throwAs<exceptions::corrupt>,  throwAs<exceptions::notfound>,
    throwAs<exceptions::full>,       throwAs<exceptions::cantopen>, throwAs<exceptions::protocol>,
    throwAs<exceptions::empty>,      throwAs<exceptions::schema>,   throwAs<exceptions::toobig>,
    throwAs<exceptions::constraint>, throwAs<exceptions::mismatch>, throwAs<exceptions::misuse>,
    throwAs<exceptions::nolfs>,      throwAs<exceptions::auth>,     throwAs<exceptions::format>,
    throwAs<exceptions::range>,      throwAs<exceptions::notadb>,
};
static_assert(std::size(kThrowers) == 26);

constexpr const char* kJournalModeNames[] = {"OFF", "DELETE", "TRUNCATE", "PERSIST", "MEMORY", "WAL"};

void closeConnection(sqlite3* connection)
{
    sqlite3_close_v2(connection);
}

// Waits for another connection's lock in steps of a millisecond, up to the busy timeout. SQLite's own
// timeout polls at up to 100 ms apart, so a writer that takes the lock again within a few
// milliseconds of each commit (another process's run of edits) can starve it past the timeout,
// and the user's edit is lost. A wait is one statement's, on the thread that runs it.
int waitForLock(void*, int attempt)
{
    thread_local std::chrono::steady_clock::time_point began;
    const auto now = std::chrono::steady_clock::now();
    if (attempt == 0) began = now;
    if (now - began >= std::chrono::milliseconds(Database::kBusyTimeoutMs)) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

} // namespace

void throwError(sqlite3* connection, int& code)
{
    const int extended = connection ? sqlite3_extended_errcode(connection) : code;
    const char* text = connection ? sqlite3_errmsg(connection) : "";
    const int systemError = systemErrorOf(connection, code);
    const std::string message = std::string(sqlite3_errstr(code)) + " (rc=" + std::to_string(code) +
                                ", ext=" + std::to_string(extended) + "): " + text +
                                (systemError ? ", errno=" + std::to_string(systemError) : "");
    if (code >= 1 && code <= 26) kThrowers[code - 1](message, systemError);
    throw sqlite_exception(message, systemError);
}

// ---------------------------------------------------------------------------------------------
// Database

Database::Database(const char* path)
{
    sqlite3* connection = nullptr;
    int code = sqlite3_open_v2(path, &connection,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX |
                                   SQLITE_OPEN_PRIVATECACHE,
                               nullptr);
    // a failed open still hands back a handle (holding the reason) that must be closed
    std::shared_ptr<sqlite3> owner(connection, closeConnection);
    if (code != SQLITE_OK) throwError(connection, code);
    sqlite3_busy_handler(connection, waitForLock, nullptr);
    mConnection = std::move(owner);
}

void Database::exec(const char* sql)
{
    int code = sqlite3_exec(handle(), sql, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) throwError(handle(), code);
}

bool Database::tableExists(const std::string& name, const std::string& type)
{
    const std::vector<std::string> parts = HB_STD::splitByRegex(name, "[.]");
    std::string schemaTable = "sqlite_master";
    // the schema name is an identifier and cannot be bound: only plain names of our own pass
    if (parts.size() == 2)
    {
        for (char c : parts[0])
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
        schemaTable = parts[0] + ".sqlite_master";
    }
    const std::string sql = "SELECT count(*) FROM " + schemaTable + " WHERE type=? AND name=?;";
    Statement statement(*this, sql.c_str());
    statement.bind(1, type);
    statement.bind(2, parts.empty() ? std::string() : parts.back());
    if (statement.step() != SQLITE_ROW || sqlite3_column_type(statement.get(), 0) == SQLITE_NULL)
        return false;
    return sqlite3_column_int(statement.get(), 0) != 0;
}

void Database::attach(const std::string& path, const std::string& schemaName)
{
    // the path is bound; the schema name may be bound too (ATTACH takes an expression)
    Statement statement(*this, "ATTACH DATABASE ? AS ?;");
    statement.bind(1, path);
    statement.bind(2, schemaName);
    int code = statement.step();
    if (code != SQLITE_DONE && code != SQLITE_ROW) throwError(handle(), code);
}

void Database::setForeignKeys(bool on)
{
    exec(on ? "PRAGMA foreign_keys=ON" : "PRAGMA foreign_keys=OFF");
}

void Database::setSynchronous(int level)
{
    exec(("PRAGMA synchronous=" + std::to_string(level)).c_str());
}

JournalMode Database::getJournalMode()
{
    Statement statement(*this, "PRAGMA journal_mode;");
    if (statement.step() != SQLITE_ROW) return kJournalUnchanged;
    const std::string mode = columnText(statement, 0);
    for (size_t i = 0; i < std::size(kJournalModeNames); ++i)
        if (sqlite3_stricmp(mode.c_str(), kJournalModeNames[i]) == 0) return static_cast<JournalMode>(i + 1);
    return kJournalUnchanged;
}

void Database::setJournalMode(JournalMode mode)
{
    if (mode == kJournalUnchanged) return;
    const bool known = mode >= kJournalOff && mode <= kJournalWal;
    const std::string sql = std::string("PRAGMA journal_mode = ") + (known ? kJournalModeNames[mode - 1] : "");
    // the switch needs the file to itself and does not wait through the busy handler: while another
    // process opens the same fresh file it is retried up to the busy timeout, and a switch that
    // process made meanwhile is taken as done
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;)
    {
        try
        {
            exec(sql.c_str());
            return;
        }
        catch (const exceptions::busy&)
        {
            if (std::chrono::steady_clock::now() >= deadline) throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (getJournalMode() == mode) return;
    }
}

// ---------------------------------------------------------------------------------------------
// Statement

Statement::Statement(Database& database, const char* sql)
    : mConnection(database.connection()), mStatement(nullptr, sqlite3_finalize)
{
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v2(database.handle(), sql, -1, &statement, nullptr);
    if (code != SQLITE_OK)
    {
        sqlite3_finalize(statement);
        throwError(database.handle(), code);
    }
    mStatement.reset(statement);
}

void Statement::check(int code)
{
    if (code != SQLITE_OK) throwError(mConnection.get(), code);
}

void Statement::bind(int index, int64_t value)
{
    check(sqlite3_bind_int64(get(), index, value));
}

void Statement::bind(int index, const std::string& text)
{
    check(sqlite3_bind_text(get(), index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
}

void Statement::bindNull(int index)
{
    check(sqlite3_bind_null(get(), index));
}

int Statement::step()
{
    return sqlite3_step(get());
}

void Statement::run()
{
    int code = step();
    if (code != SQLITE_DONE) throwError(mConnection.get(), code);
}

void Statement::reset()
{
    sqlite3_reset(get());
    sqlite3_clear_bindings(get());
}

// ---------------------------------------------------------------------------------------------
// Transaction

Transaction::Transaction(Database& database) : mDatabase(database)
{
    if (sqlite3_get_autocommit(database.handle()) == 0) return; // inside an open transaction
    char* text = nullptr;
    int code = sqlite3_exec(database.handle(), "BEGIN IMMEDIATE TRANSACTION", nullptr, nullptr, &text);
    if (code == SQLITE_OK)
    {
        mOpen = true;
        return;
    }
    HB_STD::debugPrintFmt("SQLlite error in BEGIN TRANSACTION: #{}-{}", code, text ? text : "");
    sqlite3_free(text);
    throwError(database.handle(), code);
}

Transaction::~Transaction()
{
    if (mOpen) sqlite3_exec(mDatabase.handle(), "ROLLBACK TRANSACTION", nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    if (!mOpen) return;
    mDatabase.exec("END TRANSACTION");
    mOpen = false;
}

void bindAll(Statement& statement, const BindValues& values)
{
    int index = 1;
    for (const BindValue& value : values)
        std::visit([&](const auto& v) { statement.bind(index++, v); }, value);
}

// ---------------------------------------------------------------------------------------------
// CachedQuery and readers

CachedQuery& CachedQuery::prepare()
{
    if (mStatement)
        mStatement->reset();
    else
        mStatement = std::make_unique<Statement>(mDatabase, mSql.c_str());
    index = 1;
    return *this;
}

int64_t queryInteger(Database& database, const char* sql)
{
    return queryInteger(database, sql, {});
}

int64_t queryInteger(Database& database, const char* sql, const BindValues& values)
{
    Statement statement(database, sql);
    bindAll(statement, values);
    int code = statement.step();
    if (code != SQLITE_ROW) throwError(database.handle(), code);
    return sqlite3_column_int64(statement.get(), 0); // NULL reads 0
}

std::string columnText(Statement& statement, int column)
{
    if (sqlite3_column_type(statement.get(), column) == SQLITE_NULL) return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), column));
    const int bytes = sqlite3_column_bytes(statement.get(), column);
    return text ? std::string(text, static_cast<size_t>(bytes)) : std::string();
}

} // namespace HB_Sqlite

#pragma once
/* HB_Sqlite: the thin layer between the preset database and SQLite 3.

   Database owns one connection (serialized mode, private cache), shared by reference count with
   every Statement made on it, so the connection outlives its statements. Every failing call
   the layer checks ends in throwError, which throws the class of SQLite's primary result code
   with SQLite's own texts; callers catch sqlite_exception at the boundary of the operation that
   can go on. CachedQuery holds a statement text and prepares it on first use; its users bind at
   `index` (from 1), step, set `index` to 0 and read columns at `index`.

   Values that come from outside (paths, names, product texts, times, ids) are always bound with
   "?", never pasted into a statement. */

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace HB_Sqlite
{

class sqlite_exception : public std::runtime_error
{
  public:
    explicit sqlite_exception(const std::string& message, int systemError = 0)
        : std::runtime_error(message), mSystemError(systemError)
    {
    }
    // The operating system's error number behind a failed open, read or write (ENOSPC, EACCES,
    // ...: sqlite3_system_errno); 0 for any other failure.
    int systemError() const noexcept { return mSystemError; }

  private:
    int mSystemError;
};

// One class per primary result code 1 to 26; nothing but their type differs.
namespace exceptions
{
#define HB_SQLITE_EXCEPTION(name)                                                                            \
    class name : public sqlite_exception                                                                     \
    {                                                                                                        \
      public:                                                                                                \
        using sqlite_exception::sqlite_exception;                                                            \
    };
HB_SQLITE_EXCEPTION(error)
HB_SQLITE_EXCEPTION(internal)
HB_SQLITE_EXCEPTION(perm)
HB_SQLITE_EXCEPTION(abort)
HB_SQLITE_EXCEPTION(busy)
HB_SQLITE_EXCEPTION(locked)
HB_SQLITE_EXCEPTION(nomem)
HB_SQLITE_EXCEPTION(readonly)
HB_SQLITE_EXCEPTION(interrupt)
HB_SQLITE_EXCEPTION(ioerr)
HB_SQLITE_EXCEPTION(corrupt)
HB_SQLITE_EXCEPTION(notfound)
HB_SQLITE_EXCEPTION(full)
HB_SQLITE_EXCEPTION(cantopen)
HB_SQLITE_EXCEPTION(protocol)
HB_SQLITE_EXCEPTION(empty)
HB_SQLITE_EXCEPTION(schema)
HB_SQLITE_EXCEPTION(toobig)
HB_SQLITE_EXCEPTION(constraint)
HB_SQLITE_EXCEPTION(mismatch)
HB_SQLITE_EXCEPTION(misuse)
HB_SQLITE_EXCEPTION(nolfs)
HB_SQLITE_EXCEPTION(auth)
HB_SQLITE_EXCEPTION(format)
HB_SQLITE_EXCEPTION(range)
HB_SQLITE_EXCEPTION(notadb)
#undef HB_SQLITE_EXCEPTION
} // namespace exceptions

// Builds "<errstr> (rc=N, ext=M): <errmsg>" from the connection and throws the class of the code
// (the base class for 0, negative codes and codes above 26, such as 100 and 101). A failed open,
// read or write carries the system's error number, and the message ends with it (", errno=28").
[[noreturn]] void throwError(sqlite3* connection, int& code);

enum JournalMode : int32_t
{
    kJournalUnchanged = 0,
    kJournalOff = 1,
    kJournalDelete = 2,
    kJournalTruncate = 3,
    kJournalPersist = 4,
    kJournalMemory = 5,
    kJournalWal = 6,
};

class Database
{
  public:
    // Opens (creating) the file read-write; throws when SQLite refuses it. Every connection waits
    // up to kBusyTimeoutMs for another connection's lock (another process, or another instance)
    // before a statement gives up with SQLITE_BUSY.
    explicit Database(const char* path);
    static constexpr int kBusyTimeoutMs = 2000;

    sqlite3* handle() const { return mConnection.get(); }
    const std::shared_ptr<sqlite3>& connection() const { return mConnection; }

    // Runs a fixed statement text (no outside values in it); throws on failure.
    void exec(const char* sql);

    // Whether sqlite_master (of the schema before a dot, "main.globals") holds an object of
    // that type and name.
    bool tableExists(const std::string& name, const std::string& type);
    // Attaches a database file under a schema name of our own (a fixed identifier).
    void attach(const std::string& path, const std::string& schemaName);

    void setForeignKeys(bool on);
    void setSynchronous(int level);
    JournalMode getJournalMode();
    void setJournalMode(JournalMode mode);

  private:
    std::shared_ptr<sqlite3> mConnection;
};

class Statement
{
  public:
    Statement(Database& database, const char* sql);
    sqlite3_stmt* get() const { return mStatement.get(); }

    // Binds at parameter `index` (from 1); throws on failure.
    void bind(int index, int64_t value);
    void bind(int index, const std::string& text);
    void bindNull(int index);
    int step(); // SQLite's result: 100 a row, 101 done, else an error code (not thrown)
    void run(); // steps a statement that gives no rows; anything but done throws
    void reset();

  private:
    void check(int code);

    std::shared_ptr<sqlite3> mConnection; // kept alive at least as long as the statement
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> mStatement;
};

// "BEGIN IMMEDIATE TRANSACTION" at construction (a failure logs "SQLlite error in BEGIN
// TRANSACTION: #{}-{}" and throws); "ROLLBACK TRANSACTION" when it goes without commit, so an
// exception never commits half of the work. Every transaction here writes, so each takes the write
// lock at its start, waiting for it through the busy handler: a deferred one that reads first gets
// SQLITE_BUSY at once when it turns to write while another process holds the lock, and no other
// process writes between its read and its write. Inside a transaction already open on the
// connection it joins that one: nothing is begun, committed or rolled back by it.
class Transaction
{
  public:
    explicit Transaction(Database& database);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit(); // "END TRANSACTION"; throws on failure (and the destructor rolls back)

  private:
    Database& mDatabase;
    bool mOpen = false; // begun by this object and not yet ended
};

// A value bound to a "?" of a built statement, in placeholder order.
using BindValue = std::variant<int64_t, std::string>;
using BindValues = std::vector<BindValue>;

// Binds the values to the parameters 1, 2, ... of the statement.
void bindAll(Statement& statement, const BindValues& values);

class CachedQuery
{
  public:
    // The text lives as long as the program (a constant of the caller).
    CachedQuery(Database& database, const std::string& sql) : mDatabase(database), mSql(sql) {}

    CachedQuery& prepare();
    Statement& statement() { return *mStatement; }
    void drop() { mStatement.reset(); }

    int32_t index = 0; // next parameter while binding, next column while reading

  private:
    Database& mDatabase;
    const std::string& mSql;
    std::unique_ptr<Statement> mStatement;
};

// Column 0 of the first row as a 64-bit integer, 0 when NULL; throws with code 101 without a row.
int64_t queryInteger(Database& database, const char* sql);
int64_t queryInteger(Database& database, const char* sql, const BindValues& values);
// The column's bytes (zero bytes included); empty for NULL.
std::string columnText(Statement& statement, int column);

} // namespace HB_Sqlite

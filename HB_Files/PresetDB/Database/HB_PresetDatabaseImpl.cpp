/*
 * Opens a preset database, decides whether it needs a scan and runs that scan on its own thread,
 * while a timer brings state changes to the delegates. open checks or makes the tables, attaches
 * the tag database and then tries the lock file: the process that gets it may scan, another one
 * waits. The scan flag in the globals row shows processes what the others are doing, and the
 * change counter there shows that something was edited. The folder tree mutex is held for a whole
 * scan, which keeps it apart from reloads of the trees.
 */
#include "PresetDB/Database/HB_PresetDatabaseImpl.h"

#include "Core/Log/HB_STD_Log.h"
#include "Files/HB_PathHelpers.h"
#include "PresetDB/Database/HB_PresetTimes.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sqlite3.h>
#include <system_error>

namespace HB_Presets
{

namespace
{

// A file whose pages cannot all be read is refused whole, at the open, rather than failing some
// later query: the caller moves it aside and the scan rebuilds it.
void checkIntegrity(HB_Sqlite::Database& connection)
{
    // The argument 1 ends the check at the first problem. quick_check leaves out the comparison of
    // indexes with their tables, which makes it cheaper than integrity_check at each construction.
    HB_Sqlite::Statement check(connection, "PRAGMA quick_check(1);");
    int code = check.step();
    if (code != SQLITE_ROW) HB_Sqlite::throwError(connection.handle(), code);
    const std::string answer = HB_Sqlite::columnText(check, 0);
    if (answer != "ok") throw HB_Sqlite::exceptions::corrupt("database disk image is malformed: " + answer);
}

// The globals row of a current schema is there (the version test of checkGlobals).
bool hasCurrentSchema(HB_Sqlite::Database& connection)
{
    // Version 8 is old, 9 is current. The table is looked for first because the version query
    // would throw without it.
    constexpr int64_t kLastOldVersion = 8;
    try
    {
        return connection.tableExists("main.globals", "table") &&
               HB_Sqlite::queryInteger(connection, "SELECT version FROM main.globals;") > kLastOldVersion;
    }
    catch (const HB_Sqlite::sqlite_exception&)
    {
        return false; // an empty or unreadable row: the write path finds out
    }
}

// Ten attempts with a 10 ms sleep after each failure come to about 100 ms, besides any time the
// statement itself waits.
constexpr int kChangeCounterAttempts = 10;
constexpr auto kChangeCounterRetryDelay = std::chrono::milliseconds(10);
constexpr int32_t kSearchHistoryLimit = 10;
} // namespace

Database::Impl::Impl(Database* owner, const std::string& path, DatabaseSteps steps)
    : mConnection(path.c_str()), mOwner(owner), mSteps(std::move(steps))
{
    // The lock lies beside the database, so processes that open the same path compete for the same
    // file: a.db gives a.db.lock.
    mLockFile.setPath(path + ".lock");
    mConnection.setForeignKeys(false);
    mConnection.setSynchronous(3);
    // SQLite keeps WAL mode in the file, so a file needs the switch once, and later opens pass
    // with a read.
    if (mConnection.getJournalMode() != HB_Sqlite::kJournalWal)
        mConnection.setJournalMode(HB_Sqlite::kJournalWal);
    checkIntegrity(mConnection);
}

Database::Impl::~Impl()
{
    // The observer goes first, so that it delivers no more events to an object being torn down.
    // Then the scan thread is joined, because it uses members that are destroyed after this body.
    if (mObserver) mObserver->removeListener(this);
    mObserver.reset();
    stopScan();
    if (!mTemporaryFolder.empty())
    {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code error;
        std::filesystem::remove_all(mTemporaryFolder, error);
    }
}

std::string Database::Impl::tagsDatabasePathFor(const std::string& tagsFile)
{
    namespace fs = std::filesystem;
    // The ending is added without a dot: tags.xml becomes tags.xmldb, placed in the preset
    // database's folder.
    const std::string name = fs::path(tagsFile).filename().string() + "db";
    const char* file = sqlite3_db_filename(mConnection.handle(), "main");
    if (file && *file) return (fs::path(file).parent_path() / name).string();
    // A database without a file has no folder to share, so a temporary one is made on the first
    // call and reused after that.
    if (mTemporaryFolder.empty())
    {
        std::string pattern = (fs::temp_directory_path() / "ostrel-tags-XXXXXX").string();
        // mkdtemp writes the final name over the X characters, so it needs the string's own
        // buffer, and pattern holds the real path afterwards.
        if (!mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
        mTemporaryFolder = pattern;
    }
    return (fs::path(mTemporaryFolder) / name).string();
}

void Database::Impl::applyFavouritesToRestore()
{
    if (!mFavouritesToRestore) return;
    const FavouritesToRestore& from = *mFavouritesToRestore;
    const FavouritesApplyResult result = applyFavouritesFile(
        from.path, from.manufacturer, from.mainProduct, from.subProduct, false, std::nullopt, std::nullopt);
    // The marked count includes marks that were already right: 3 changed and 2 unchanged log 5.
    if (result.message)
        HB_STD::debugPrintFmt("favourites not restored: {}", *result.message);
    else
        HB_STD::debugPrintFmt("favourites restored from {}: {} marked, {} missing", from.path,
                              result.changedCount + result.unchangedCount, result.missingCount);
    // from refers into this optional, so the reset must follow its last use. It also runs after a
    // failure, so a later scan does not try again.
    mFavouritesToRestore.reset();
}

// ---------------------------------------------------------------------------------------------
// Open

bool Database::Impl::open(const std::string& tagsFile, const std::string& nksMapFile, bool logTimes,
                          bool forceScan, bool delayed)
{
    markStartTime();
    if (mState != kStateConstructed)
    {
        reloadSearchLists();
        return false;
    }
    mState = kStateOpening;
    // Making the schema is one write transaction: two processes that open a fresh file at once
    // make its tables once, and the second finds them made. A current file is only read, so a
    // long write of another process (its scan) does not hold up this open.
    std::optional<HB_Sqlite::Transaction> schema;
    if (!hasCurrentSchema(mConnection)) schema.emplace(mConnection);
    const int globalsCheck = checkGlobals();
    // Runs before the tables are repaired or made, so the step still finds the marks that the file
    // came with.
    if (globalsCheck != 0 && mSteps.dumpFavourites) mSteps.dumpFavourites(*this, logTimes);
    bool tablesNew = true;
    // Answer 2 keeps the tables. Any other, 0 included, makes them and so forces a scan if this
    // process gets the lock.
    if (globalsCheck == 2)
    {
        repairIndexes();
        if (mTreeA.children.empty()) restoreFolderCache(true);
        tablesNew = false;
    }
    else
        createPresetTables();
    // Committing here frees the write lock before the tag database is built, so other processes
    // need not wait for that work.
    if (schema) schema->commit();

    const std::string tagsDatabasePath = tagsDatabasePathFor(tagsFile);
    HB_Tags::buildDatabase(tagsDatabasePath, tagsFile, nksMapFile);
    mConnection.attach(tagsDatabasePath, "tagsDB");
    mTagsDescription = HB_Tags::Description();
    mTagsDescription.load(mConnection);
    if (!mSearchHistory)
    {
        mSearchHistory = std::make_shared<SearchHistory>(*mOwner, kSearchHistoryLimit);
        mSavedSearches = std::make_shared<SavedSearches>(*mOwner);
    }

    // The lock is tried last because a waiter needs the tables, the tags and the search lists just
    // as much as the process that scans.
    if (!mLockFile.lock())
    {
        openAsWaiter();
        return false;
    }
    openAsLockHolder(tablesNew, forceScan, globalsCheck, logTimes, delayed);
    return true;
}

void Database::Impl::openAsLockHolder(bool tablesNew, bool forceScan, int globalsCheck, bool logTimes,
                                      bool delayed)
{
    // Other processes test the counter for a difference, not for growth, so a step from 7 back to
    // 0 counts as a change.
    if (mConnection.tableExists("main.globals", "table"))
        mConnection.exec("UPDATE main.globals SET dbcc = 0;");
    DatabaseState next = kStateScanWalking;
    // Flags 1 to 3, left by an earlier run, lead to a scan whatever the other conditions. With 0,
    // the scan is skipped if the tags are in sync, the tables were kept and none is forced.
    switch (scanFlag())
    {
    case 1:
    case 2:
        HB_STD::debugPrint("ALERT! Recovering database from crash or misbehaving host...");
        break;
    case 3:
        HB_STD::debugPrint("Recovering database from quitting while scanning...");
        break;
    default:
        if (!isTagCreateInSync())
        {
            HB_STD::debugPrint(
                "TagsDB and PresetDB out of sync (tag creation changed). Requires scanning...");
            next = kStateRewritingTables;
        }
        else if (!tablesNew && !forceScan)
        {
            mState = kStateReady; // up to date: the timer reports it
            return;
        }
        break;
    }
    if (tablesNew)
    {
        // The flag is written before the thread starts, so other processes see the scan from its
        // beginning: 1 for tables made anew, 2 for tables kept.
        mConnection.exec("UPDATE main.globals SET scan=1;");
        if (mState != kStateRewritingTables)
        {
            mState = kStateRewritingTables;
            reportState();
        }
    }
    else
    {
        mConnection.exec("UPDATE main.globals SET scan=2;");
        mState = next;
        reportState();
    }
    // The arguments are captured by value because the work outlives this call; the object stays
    // valid because its destructor joins the thread.
    startScanThread(
        [=, this]
        {
            if (mSteps.scan) mSteps.scan(*this, globalsCheck, logTimes, delayed);
        });
}

void Database::Impl::openAsWaiter()
{
    const int flag = scanFlag();
    // 2 and 0 both give the other-process state. The timer moves on to ready once it reads 0.
    mState = (flag == 1 || flag == 3) ? kStateRewritingTables : kStateOtherProcessScans;
}

void Database::Impl::reloadSearchLists()
{
    // Before the first open both pointers are empty and are skipped, yet the delegates are told
    // all the same.
    for (SearchList* list :
         {static_cast<SearchList*>(mSearchHistory.get()), static_cast<SearchList*>(mSavedSearches.get())})
        if (list) list->readTable();
    tellDelegates([&](DatabaseUpdatesDelegate& d) { d.handleSearchListChanged(*mOwner); });
}

// ---------------------------------------------------------------------------------------------
// The scan thread

void Database::Impl::startScanThread(std::function<void()> work)
{
    if (mScanThread.joinable()) mScanThread.join(); // the last scan has ended: its thread goes
    // Set before the thread exists. Set afterwards, it could overwrite the false of a scan that
    // had already ended, which would then seem to run on.
    mScanRunning = true;
    try
    {
        mScanThread = std::thread([this, work = std::move(work)] { runScan(work); });
    }
    catch (const std::system_error&)
    {
        mScanRunning = false;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "thread constructor failed");
    }
}

void Database::Impl::runScan(const std::function<void()>& work)
{
    HB_STD::setThreadName("ostrel preset scan");
    try
    {
        // Held for the whole scan, so nothing inside work may call restoreFolderCache, which takes
        // the same mutex and would block on itself.
        std::lock_guard<std::mutex> hold(mFolderTreeMutex);
        work();
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrint("ERROR: preset scan ended by exception: %s", e.what());
        // The catch is needed because an exception that leaves a thread's function ends the
        // program. The tree mutex is already free here.
        endScanAsAborted();
    }
    mScanRunning = false;
}

void Database::Impl::endScanAsAborted()
{
    try
    {
        // The 3 lets resumeAbortedScan, or the next open that gets the lock, scan again. If the
        // write fails, the old flag stays and the next lock holder treats it as a crash.
        mConnection.exec("UPDATE main.globals SET scan=3;");
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrint("sqlite error:%s\n", e.what());
    }
    mState = kStateReady;
}

void Database::Impl::stopScan()
{
    // A thread cannot join itself, so a call made on the scan thread does nothing.
    if (!mScanThread.joinable() || mScanThread.get_id() == std::this_thread::get_id()) return;
    HB_STD::debugPrint("waiting for preset scan to abort...");
    {
        // The flag is atomic, yet the mutex is needed: otherwise it could change between the test
        // and the wait in sleepUnlessAborted, and the wake-up would be lost.
        std::lock_guard<std::mutex> hold(mAbortWakeMutex);
        mAbortRequested = true;
    }
    mAbortWake.notify_all();
    mScanThread.join();
    // Reset after the join, so the ending scan cannot miss the request and the next one does not
    // start aborted.
    mAbortRequested = false;
    mPending.clear();
}

void Database::Impl::sleepUnlessAborted(std::chrono::seconds time)
{
    std::unique_lock<std::mutex> hold(mAbortWakeMutex);
    mAbortWake.wait_for(hold, time, [this] { return mAbortRequested.load(); });
}

// ---------------------------------------------------------------------------------------------
// States and the timer

void Database::Impl::reportState()
{
    mSingleNotify = true;
    // One copy serves the whole report. If the scan thread changes mState meanwhile, the next tick
    // finds the difference and reports it.
    const DatabaseState state = mState;
    if (state != mReportedState)
    {
        if (state == kStateReady)
        {
            restoreFolderCache(false);
            watchRootFolders();
        }
        // Stored before the calls, so a delegate that registers during them hears this state and
        // not the previous one.
        mReportedState = state;
        tellDelegates([&](DatabaseUpdatesDelegate& d)
                      { d.handleDatabaseStateChanged(*mOwner, state, false); });
    }
    mSingleNotify = false;
}

bool Database::Impl::onTimer()
{
    // While a scan runs here, the flag in the file is this process's own and says nothing about
    // others. A 3 leaves the state as it is.
    if (!mScanRunning)
    {
        switch (scanFlag())
        {
        case 0:
            mState = kStateReady;
            break;
        case 1:
        case 2:
            mState = kStateOtherProcessScans;
            break;
        default:
            break;
        }
    }
    // Also when the state was already reported: resume reports ready itself, and the events its
    // installation caused are waiting.
    if (mState == kStateReady && mRescanPending && !mScanRunning && holdsLock()) startPendingRescan();
    if (mState == mReportedState) return true;
    if (mState == kStateReady && mScanThread.joinable() && !mScanRunning)
        mScanThread.join(); // ended: no wait
    reportState();
    return true;
}

void Database::Impl::startPendingRescan()
{
    // Cleared first, so that a request made during the work below is kept for a later tick.
    mRescanPending = false;
    rebuildFolderCache();
    tellDelegates([this](DatabaseUpdatesDelegate& d) { d.handlePresetFoldersChanged(*mOwner, true); });
    startScan(false, false, false);
}

int Database::Impl::scanFlag()
{
    try
    {
        const int64_t flag = HB_Sqlite::queryInteger(mConnection, "SELECT scan FROM main.globals;");
        // A value outside 1 to 3, say 7, reads as 0. An SQLite error gives 1, so the timer shows
        // the other-process state and asks again on its next tick.
        return (flag >= 1 && flag <= 3) ? static_cast<int>(flag) : 0;
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        HB_STD::debugPrint("sqlite exception: %s", e.what());
        return 1;
    }
}

bool Database::Impl::isTagCreateInSync()
{
    return HB_Sqlite::queryInteger(mConnection, "SELECT creation FROM tagsDB.tagGlobals;") ==
           HB_Sqlite::queryInteger(mConnection, "SELECT tagCreate FROM main.globals;");
}

// ---------------------------------------------------------------------------------------------
// Change counter

void Database::Impl::incrementChangeCounter()
{
    for (int attempt = 0; attempt < kChangeCounterAttempts; ++attempt)
    {
        try
        {
            mConnection.exec("UPDATE main.globals SET dbcc = dbcc + 1;");
            // Counts the own change as seen: file and memory both go from 5 to 6. If another
            // process added one as well, the file holds 7 and checkChangeCounter still notices.
            ++mLastSeenChangeCount;
            return;
        }
        catch (const std::exception&)
        {
            std::this_thread::sleep_for(kChangeCounterRetryDelay);
        }
    }
}

bool Database::Impl::checkChangeCounter()
{
    const int64_t count = HB_Sqlite::queryInteger(mConnection, "SELECT dbcc FROM main.globals;");
    if (count == mLastSeenChangeCount) return false;
    if (mEventBatchOpen)
    {
        // the batch's own edits: its end rebuilds the trees
        mLastSeenChangeCount = count;
        return true;
    }
    // the GUI thread never waits for a running scan: the trees are read again on a later tick
    std::unique_lock<std::mutex> hold(mFolderTreeMutex, std::try_to_lock);
    // The last seen count is left alone here, so the next call finds the same difference again.
    if (!hold.owns_lock()) return false;
    mLastSeenChangeCount = count;
    reloadTrees();
    if (mObserver) mObserver->restart(); // folders may have appeared behind links
    return true;
}

// ---------------------------------------------------------------------------------------------
// Folder trees

void Database::Impl::reloadTrees()
{
    for (auto [tree, valid] : {std::pair{&mTreeA, &mTreeAValid}, std::pair{&mTreeB, &mTreeBValid}})
    {
        *valid = false;
        // If loading throws, the flag stays false and a half-read tree is not offered to readers.
        loadFolderCache(*tree, mConnection, false);
        *valid = true;
    }
}

bool Database::Impl::restoreFolderCache(bool logTiming)
{
    std::lock_guard<std::mutex> hold(mFolderTreeMutex);
    try
    {
        if (!mConnection.tableExists("main.dirCache", "table")) return false;
        HB_Sqlite::Statement top(mConnection, "SELECT fsPath FROM main.dirCache WHERE level=0");
        // A table without a level 0 row passes this test and goes on to the load.
        if (top.step() == SQLITE_ROW && HB_Sqlite::columnText(top, 0) != "/")
        {
            // a cache whose top row is not the root is stale
            mConnection.exec("DELETE FROM dirCache");
            return false;
        }
        mTreeAValid = false;
        loadFolderCache(mTreeA, mConnection, logTiming);
        mTreeAValid = true;
        return true;
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        HB_STD::debugPrint("sqlite error:%s\n", e.what());
        return false;
    }
}

void Database::Impl::addRootFolder(const std::string& databasePath, const std::string& fileSystemPath)
{
    const std::filesystem::path added(databasePath);
    // Paths are compared by their elements, so a//b equals a/b. For an equal path the first pair
    // stays and the new file system path is dropped.
    for (const auto& root : mRootFolders)
        if (std::filesystem::path(root.first) == added) return;
    mRootFolders.emplace_back(databasePath, fileSystemPath);
}

// ---------------------------------------------------------------------------------------------
// Delegates

void Database::Impl::addUpdatesDelegate(DatabaseUpdatesDelegate* delegate)
{
    mDelegates.push_back(delegate);
    // Passes the reported state, not mState: a change still unreported reaches the newcomer along
    // with the others.
    delegate->handleDatabaseStateChanged(*mOwner, mReportedState, false);
}

void Database::Impl::removeUpdatesDelegate(DatabaseUpdatesDelegate* delegate)
{
    const auto found = std::find(mDelegates.begin(), mDelegates.end(), delegate);
    if (found != mDelegates.end()) mDelegates.erase(found);
    // Without listeners the scan is stopped, and this call waits for its thread.
    if (mDelegates.empty()) stopScan();
}

void Database::Impl::tellDelegates(const std::function<void(DatabaseUpdatesDelegate&)>& call)
{
    // The copy lets a delegate unregister during its own call without upsetting the loop. One
    // removed by another's call is still called in this round, so it must live until the round
    // ends.
    const std::vector<DatabaseUpdatesDelegate*> delegates = mDelegates;
    for (DatabaseUpdatesDelegate* delegate : delegates)
        call(*delegate);
}

void Database::Impl::tellCallerOrAll(DatabaseUpdatesDelegate* caller,
                                     const std::function<void(DatabaseUpdatesDelegate&)>& call)
{
    if (mSingleNotify && caller)
        call(*caller);
    else
        tellDelegates(call);
}

} // namespace HB_Presets

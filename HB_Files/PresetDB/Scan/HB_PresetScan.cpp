// The preset scan: walks the preset roots into tree B and the pending list, reads every native
// preset's meta header, and writes all rows in one transaction, on the database's scan thread
// under the folder-tree mutex. Also the one-file form used by edits and file events.

#include "Core/Log/HB_STD_Log.h"
#include "PresetDB/Database/HB_PresetDatabaseImpl.h"
#include "PresetDB/Database/HB_PresetTimes.h"
#include "PresetDB/Manager/HB_PresetTypes.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <signal.h>
#include <sqlite3.h>
#include <string_view>

namespace fs = std::filesystem;

namespace HB_Presets
{

namespace
{

// Room set aside before the walk to spare regrowing the list; a larger library still fits.
constexpr size_t kPendingReserve = 30000;
constexpr int64_t kDelayedScanSeconds = 60;

// Timing figures of every scan of the process: scan, load and parse seconds of each file read.
struct ScanStatistics
{
    // A negative minimum means that nothing has been measured yet. Only the one in scan is tested
    // for this, so resetting that single field is enough to restart all three measures.
    struct Measure
    {
        double minimum = -1.0, maximum = 0.0, total = 0.0;
    };
    Measure scan, load, parse;
    double count = 0.0;

    // Takes the seconds of one file. The first call after a reset overwrites everything, so
    // figures of an earlier scan do not leak in. Scan times of 0.2 and then 0.5 give minimum 0.2,
    // maximum 0.5, total 0.7 and count 2. The caller holds gStatisticsMutex.
    void add(double scanTime, double loadTime, double parseTime)
    {
        if (scan.minimum < 0.0)
        {
            *this = {{scanTime, scanTime, scanTime},
                     {loadTime, loadTime, loadTime},
                     {parseTime, parseTime, parseTime},
                     1.0};
            return;
        }
        for (auto [measure, value] : {std::pair{&scan, scanTime}, {&load, loadTime}, {&parse, parseTime}})
        {
            if (value < measure->minimum)
                measure->minimum = value;
            else if (value > measure->maximum)
                measure->maximum = value;
            measure->total += value;
        }
        count += 1.0;
    }

    void print() const
    {
        // Both divisors fall back to 1 so that a scan without files does not divide by zero. The
        // figure in brackets is the share of the scan time in percent: 2 seconds of loading in 8
        // seconds of scanning prints 25.0.
        const double files = count > 0.0 ? count : 1.0;
        const double scanTotal = scan.total > 0.0 ? scan.total : 1.0;
        HB_STD::debugPrint("  scan   time min %.6f avg %.6f max %.6f total %.4f", scan.minimum,
                           scan.total / files, scan.maximum, scan.total);
        HB_STD::debugPrint("  load   time min %.6f avg %.6f max %.6f total %.4f(%.1f)", load.minimum,
                           load.total / files, load.maximum, load.total, load.total * 100.0 / scanTotal);
        HB_STD::debugPrint("  parse  time min %.6f avg %.6f max %.6f total %.4f(%.1f)", parse.minimum,
                           parse.total / files, parse.maximum, parse.total, parse.total * 100.0 / scanTotal);
    }
};

// A preset save's hidden temporary file ".NAME.PID-N.saving" whose process is gone: a save killed
// on its way left it, and nothing else would ever remove it. One of a living process is still
// being written (or its process took over a free number: it stays until the next scan).
bool isStaleSavingFile(const fs::path& file)
{
    constexpr std::string_view kEnd = ".saving";
    const std::string name = file.filename().string();
    // The length test leaves a stem of at least two characters once the ending is cut off.
    if (name.size() <= kEnd.size() + 1 || name.front() != '.' || !name.ends_with(kEnd)) return false;
    const std::string_view stem = std::string_view(name).substr(0, name.size() - kEnd.size());
    // The name is taken apart from the right, because the preset's own name may hold dots and
    // dashes. ".Lead.4711-2.saving" has the stem ".Lead.4711-2", with the dash at 10 and the dot
    // at 5, which gives the process id "4711" and the number "2". A dot at 0 would mean that no
    // preset name stands between, so such a file is left alone.
    const size_t dash = stem.rfind('-');
    const size_t dot = dash == std::string_view::npos ? dash : stem.rfind('.', dash);
    if (dot == std::string_view::npos || dot == 0) return false;
    // At most nine digits pass, so stol cannot overflow and the value fits a 32-bit pid_t.
    const auto isNumber = [](std::string_view text)
    { return !text.empty() && text.size() < 10 && std::all_of(text.begin(), text.end(), ::isdigit); };
    const std::string_view pid = stem.substr(dot + 1, dash - dot - 1);
    if (!isNumber(pid) || !isNumber(stem.substr(dash + 1))) return false;
    const pid_t owner = static_cast<pid_t>(std::stol(std::string(pid)));
    // Signal 0 sends nothing and only asks whether the process exists. A failure for lack of
    // permission means that it does, so only ESRCH counts as gone. The test for a positive id
    // matters because kill with 0 addresses the caller's whole process group.
    return owner > 0 && kill(owner, 0) != 0 && errno == ESRCH;
}

// Guards gStatistics, which scans of several databases in the process may update at the same time.
std::mutex gStatisticsMutex;
ScanStatistics gStatistics;

// Catches its own errors, so that one query that fails costs one log line and the remaining counts
// are still printed.
void logCount(HB_Sqlite::Database& connection, const char* indent, const char* label, const char* sql)
{
    try
    {
        HB_STD::debugPrint("%s%s:%d", indent, label,
                           static_cast<int>(HB_Sqlite::queryInteger(connection, sql)));
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrint("counting %s failed with error:%s.", label, e.what());
    }
}

// The database folder of a file: the root's prefix and the file's folder below the root.
std::string databaseFolderOf(const std::string& filePath, const std::string& rootPrefix,
                             const std::string& rootTop)
{
    // With the root top "/p/User", the file "/p/User/Bass/x.vqp" has the parent "/p/User/Bass",
    // and "/Bass" is joined to the root's prefix. A file directly in the root has nothing below it
    // and gets the bare prefix.
    const std::string parent = fs::path(filePath).parent_path().string();
    const std::string below =
        parent.size() > rootTop.size() && parent.compare(0, rootTop.size(), rootTop) == 0
            ? parent.substr(rootTop.size())
            : std::string();
    return below.empty() ? rootPrefix : joinPath(rootPrefix, below);
}

// A file the scan may list: {format, database folder}; format 0 when it is skipped (logged).
std::pair<int32_t, std::string> examineFile(const std::string& filePath, const std::string& rootPrefix,
                                            const std::string& rootTop)
{
    std::error_code error;
    const uintmax_t size = fs::file_size(filePath, error);
    if (error || size == 0)
    {
        HB_STD::debugPrint("scanPresetFile: skipping preset file %s with byte size 0.", filePath.c_str());
        return {0, {}};
    }
    // Tested before the format is looked up, so these files are dropped without a log line.
    if (fs::path(filePath).filename() == "default.vqp") return {0, {}}; // default presets are never listed
    const int32_t format = presetFormatFromExtension(filePath);
    if (format == 0) HB_STD::debugPrint("skipping scanning file %s", filePath.c_str());
    return {format, databaseFolderOf(filePath, rootPrefix, rootTop)};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Starting

bool Database::Impl::startScan(bool logTimes, bool delayed, bool incremental)
{
    // Scanning may begin only from these two states. The state changes to kStateScanWalking before
    // the thread starts, so a second call during the walk is turned away here.
    if (mState != kStateReady && mState != kStateOpening) return false;
    const int flag = scanFlag();
    if (flag != 0 && flag != 3) return false;
    markStartTime();
    // A scan thread that has ended stays joinable until it is joined, and this must happen before
    // another one is started.
    if (mScanThread.joinable()) mScanThread.join();
    mConnection.exec("UPDATE main.globals SET scan=2;");
    mState = kStateScanWalking;
    reportState();
    if (!incremental) dumpFavourites(logTimes);
    // The flags are captured by value because this call returns while the thread still runs; true
    // therefore means started, not completed. The schema outcome 2 keeps scanPresets from
    // restoring old favourites, which it does only for 0.
    startScanThread([=, this] { scanPresets(2, logTimes, delayed, incremental); });
    return true;
}

// ---------------------------------------------------------------------------------------------
// The driver

bool Database::Impl::scanPresets(int schemaOutcome, bool logTimes, bool delayed, bool incremental)
{
    // Runs the phases in a fixed order: walk the roots, save the folder tree, read the headers,
    // write the rows, then clear the scan flag. The walk fills mPending, parsePresetFiles
    // completes its items and insertPresets uses them. An abort is checked after each root, after
    // the headers and after the delay, always before the rows are written; from insertPresets on
    // the scan runs to its end.
    if (logTimes)
    {
        printLibraryStats();
        HB_STD::debugPrint("scanning presets:");
    }
    {
        std::lock_guard<std::mutex> hold(gStatisticsMutex);
        // Makes the next ScanStatistics::add start all figures afresh.
        gStatistics.scan.minimum = -1.0;
    }
    mProgress = 0.0f;
    const double driverStart = nowSeconds();
    // The tree counts as invalid while it is being refilled; an aborted or failed walk returns
    // with the mark still false, and the folder cache is not saved.
    mTreeBValid = false;
    mPending.clear();
    mPending.reserve(kPendingReserve);
    mTreeB.children.clear();

    const auto abortedAt = [this]
    {
        if (!mAbortRequested) return false;
        endScanAsAborted();
        return true;
    };
    for (const auto& root : mRootFolders)
    {
        try
        {
            // In each root the first string is the folder prefix used in the database and the
            // second the folder on disk. A root that does not exist is passed over without an
            // error.
            const std::string top = fs::absolute(root.second).string();
            if (fs::is_directory(top))
            {
                scanDirectory(mTreeB, logTimes, top, root.first, top, root, true);
                HB_STD::debugPrint("%.2f:scan directory '%s' in %.4f sec.", secondsSinceStart(),
                                   fs::path(root.first).filename().string().c_str(),
                                   nowSeconds() - driverStart);
            }
        }
        catch (const std::exception& e)
        {
            HB_STD::debugPrintFmt("ERROR: during directory scan '{}' - {}", root.second, e.what());
            HB_STD::debugPrint("       preset browser content might not be correct.");
            endScanAsAborted(); // never left marked as scanning
            return false;
        }
        if (abortedAt()) return false;
    }
    mTreeBValid = true;
    saveFolderCache(mTreeB, mConnection, logTimes);
    // A state of kStateRewritingTables that was already set is kept; otherwise the scan moves on
    // to the reading phase.
    if (mState != kStateRewritingTables) mState = kStateReadingHeaders;

    // An incremental scan sets the format of files that already have a row to 0, which makes
    // parsePresetFiles pass over them. The match is on database folder, name without extension and
    // format, not on the modification time.
    if (incremental)
        for (PresetScanItem& item : mPending)
            if (HB_Sqlite::queryInteger(
                    mConnection, "SELECT COUNT(*) FROM main.presets WHERE path=? AND name=? AND format=?;",
                    {item.databaseFolder, fs::path(item.filePath).stem().string(),
                     static_cast<int64_t>(item.format)}) != 0)
                item.format = 0;
    parsePresetFiles(logTimes);
    if (abortedAt()) return false;
    if (delayed)
    {
        // The delay counts from the start of the scan, so the work done so far is taken off: after
        // 12 seconds of walking and reading, 48 are left to wait.
        const auto elapsed = static_cast<int64_t>(nowSeconds() - driverStart);
        if (elapsed < kDelayedScanSeconds)
            sleepUnlessAborted(std::chrono::seconds(kDelayedScanSeconds - elapsed));
        if (abortedAt()) return false;
    }

    mState = kStateRewritingTables;
    insertPresets(incremental ? 1 : 0, logTimes);
    mPending.clear();
    // The list may hold thousands of items with their texts; clear alone would keep the vector's
    // own storage.
    mPending.shrink_to_fit();
    // Old favourites are looked for in the first root only, and after insertPresets, so the preset
    // rows are already there.
    if (schemaOutcome == 0 && !mRootFolders.empty())
    {
        const fs::path first(mRootFolders.front().second);
        restoreOldFavourites((first / "Junk.db.txt").string(), 0, logTimes);
        restoreOldFavourites((first / "Favourites.db.txt").string(), 1, logTimes);
    }
    if (schemaOutcome == 0) applyFavouritesToRestore();
    HB_STD::debugPrint("preset scan completed in %.3f seconds.", nowSeconds() - driverStart);
    if (logTimes)
    {
        std::lock_guard<std::mutex> hold(gStatisticsMutex);
        gStatistics.print();
    }
    mConnection.exec("UPDATE main.globals SET tagCreate = (SELECT creation FROM tagsDB.tagGlobals);");
    incrementChangeCounter();
    mProgress = 100.0f;
    mState = kStateReady;
    // The scan flag is cleared as the very last step, after the rows, the tag creation value and
    // the change counter.
    mConnection.exec("UPDATE main.globals SET scan=0;");
    return true;
}

// ---------------------------------------------------------------------------------------------
// The walk

bool Database::Impl::scanDirectory(FolderTreeNode& parent, bool logTimes, const std::string& folder,
                                   const std::string& databaseFolder, const std::string& rootTop,
                                   const std::pair<std::string, std::string>& root, bool collectFiles)
{
    try
    {
        // The canonical path has its links resolved, so two routes to one folder compare equal.
        // Without the check below, a link to a parent folder would make the walk recurse without
        // end.
        const std::string canonical = fs::canonical(folder).string();
        // a linked folder already walked (or an ancestor) is not walked again
        if (fs::is_symlink(folder) && mTreeB.containsCanonicalPath(canonical)) return true;
        std::error_code error;
        const fs::file_status status = fs::status(folder, error);
        // A folder its owner may not read is left out of the tree, since its node is added only
        // after this test.
        if (error || (status.permissions() & fs::perms::owner_read) == fs::perms::none) return false;
        parent.children.push_back({folder, databaseFolder, canonical, {}});
        // The reference stays valid through the loop because the recursion adds children to this
        // node and not to parent.children. Adding the node before its contents are walked also
        // lets containsCanonicalPath find ancestors that are still in progress.
        FolderTreeNode& node = parent.children.back();
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        {
            const std::string path = entry.path().string();
            // The status follows links. A broken link is neither a regular file nor a directory,
            // so it falls through all branches.
            const fs::file_status entryStatus = entry.status(error);
            // Comes first and does not depend on collectFiles, so leftovers are also removed when
            // only folders are gathered.
            if (fs::is_regular_file(entryStatus) && isStaleSavingFile(entry.path()))
            {
                HB_STD::debugPrintFmt("removing '{}', left by a save that did not end", path);
                fs::remove(entry.path(), error);
            }
            else if (collectFiles && fs::is_regular_file(entryStatus))
            {
                if (isPresetFileOfKind(0, path) && isNotAppleDoubleFile(path))
                    scanPresetFile(logTimes, path, root.first, rootTop);
            }
            else if (fs::is_directory(entryStatus))
                scanDirectory(node, logTimes, path,
                              joinPath(databaseFolder, entry.path().filename().string()), rootTop, root,
                              collectFiles);
            // The results of nested calls are ignored, so a subfolder that cannot be read does not
            // end the walk of its siblings. An abort still unwinds every level, because each one
            // tests the flag itself.
            if (mAbortRequested) return false;
        }
        return true;
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrintFmt("ERROR: during directory scan '{}' - {}", folder, e.what());
        return false;
    }
}

void Database::Impl::scanPresetFile(bool, const std::string& filePath, const std::string& rootPrefix,
                                    const std::string& rootTop)
{
    try
    {
        const auto [format, databaseFolder] = examineFile(filePath, rootPrefix, rootTop);
        if (format == 0) return;
        // The empty fields are author, description, usage, bank and tags, which the header reading
        // fills later. The modification time throws if the file has vanished since it was
        // examined; then this file alone is skipped and the walk goes on.
        mPending.push_back(
            {format, filePath, databaseFolder, fileModificationTime(filePath), {}, {}, {}, {}, {}});
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrintFmt("ERROR: during preset scan of '{}' - {}", filePath, e.what());
    }
}

// ---------------------------------------------------------------------------------------------
// Headers

void Database::Impl::parsePresetFiles(bool logTimes)
{
    // The counts are shared by the process, so they are emptied here to make the list at the end
    // cover this reading.
    clearDroppedTags();
    const size_t total = mPending.size();
    size_t done = 0;
    for (PresetScanItem& item : mPending)
    {
        if (item.format == 0) continue;
        try
        {
            const double start = nowSeconds();
            const std::string header = readPresetHeaderBytes(item.filePath);
            const double loaded = nowSeconds();
            // Only native presets have a meta header to parse. Other formats are still loaded and
            // timed, but their text fields stay empty.
            if (item.format == HB_PresetFormatNative)
            {
                PresetParseDelegate delegate(*this, item);
                HB_Parser::parseMetaHeader(header, delegate);
            }
            const double parsed = nowSeconds();
            const double scanTime = parsed - start;
            if (logTimes)
                HB_STD::debugPrint("%.2f:%s in %.4f sec. l:%.6f p:%.6f", secondsSinceStart(),
                                   ("scan vqp preset '" + item.filePath + "'").c_str(), scanTime,
                                   loaded - start, parsed - loaded);
            {
                std::lock_guard<std::mutex> hold(gStatisticsMutex);
                gStatistics.add(scanTime, loaded - start, parsed - loaded);
            }
            ++done;
            mProgress = static_cast<float>(done) / static_cast<float>(total);
        }
        catch (const std::exception& e)
        {
            HB_STD::debugPrintFmt("ERROR: file not found during scan '{}' - {}", item.filePath, e.what());
        }
        // Tested after failed files too, as it stands outside the try block. The caller checks the
        // flag again and ends the scan, so returning early is enough here.
        if (mAbortRequested)
        {
            HB_STD::debugPrint("terminate during scan presets detected.");
            return;
        }
    }
    for (const auto& [tag, count] : droppedTags())
        HB_STD::debugPrint("Dropping tag '%s' %d times.\n", tag.c_str(), count);
}

// ---------------------------------------------------------------------------------------------
// One file, folders, statistics

std::pair<int64_t, bool> Database::Impl::scanSinglePresetFile(const std::string& filePath,
                                                              const std::string& rootPrefix,
                                                              const std::string& rootTop, int64_t givenID,
                                                              bool useGivenID, bool refreshNextID)
{
    // Inserts one file at once, without mPending or the scan thread. The second value tells
    // whether a row was written: a skipped file and a failed one both give {0, false}, so callers
    // should test it rather than the id.
    try
    {
        const auto [format, databaseFolder] = examineFile(filePath, rootPrefix, rootTop);
        if (format == 0) return {0, false};
        const int64_t id =
            format == HB_PresetFormatNative
                ? insertParsedPresetFile(filePath, databaseFolder, givenID, useGivenID, refreshNextID)
                : insertForeignPresetFile(filePath, databaseFolder, format, givenID, useGivenID,
                                          refreshNextID);
        return {id, true};
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrintFmt("ERROR: scan single preset file '{}' - {}", filePath, e.what());
        return {0, false};
    }
}

bool Database::Impl::hasFolder(const std::string& path) const
{
    // Walks the tree with a stack of its own instead of recursion, starting at mTreeB itself. It
    // holds plain pointers into the tree, which must not change meanwhile.
    std::vector<const FolderTreeNode*> stack{&mTreeB};
    while (!stack.empty())
    {
        const FolderTreeNode* node = stack.back();
        stack.pop_back();
        // Compared as paths, element by element, so "a//b" equals "a/b", but "a/b/" does not. The
        // disk is not asked, so links and ".." are not resolved.
        if (fs::path(node->folderPath) == fs::path(path)) return true;
        for (const FolderTreeNode& child : node->children)
            stack.push_back(&child);
    }
    return false;
}

void Database::Impl::printLibraryStats()
{
    HB_STD::debugPrint("preset library stats");
    // The tag rows are split by id: 0 is junk, 1 to 9999 are favourites, and 10000 and above the
    // rest. The bank count ignores NULL but counts an empty text as one bank.
    static const struct
    {
        const char* indent;
        const char* label;
        const char* sql;
    } kCounts[] = {
        {"  ", "presets", "SELECT COUNT(*) FROM main.presets;"},
        {"    ", "vqp", "SELECT COUNT(*) FROM main.presets WHERE format=1;"},
        {"    ", "other", "SELECT COUNT(*) FROM main.presets WHERE NOT format=1;"},
        {"  ", "tags in presets", "SELECT COUNT(*) FROM main.tagMap;"},
        {"    ", "fav", "SELECT COUNT(*) FROM main.tagMap WHERE tagID > 0 AND tagID < 10000;"},
        {"    ", "junk", "SELECT COUNT(*) FROM main.tagMap WHERE tagID = 0;"},
        {"    ", "other", "SELECT COUNT(*) FROM main.tagMap WHERE tagID >= 10000;"},
        {"  ", "search entries", "SELECT COUNT(*) FROM main.searchHistory;"},
        {"  ", "saved searches", "SELECT COUNT(*) FROM main.savedSearches;"},
        {"  ", "fav dump cache", "SELECT COUNT(*) FROM main.favDump;"},
        {"  ", "soundbanks cnt", "SELECT COUNT(DISTINCT bank) FROM main.presets;"},
    };
    for (const auto& count : kCounts)
        logCount(mConnection, count.indent, count.label, count.sql);
}

DatabaseSteps DatabaseSteps::standard()
{
    DatabaseSteps steps;
    steps.dumpFavourites = [](Database::Impl& impl, bool logTimes) { impl.dumpFavourites(logTimes); };
    // Calls scanPresets directly, so the scan runs on the thread that performs the step and is
    // never incremental. The schema outcome is passed through, which lets the restoring of old
    // favourites run when it is 0.
    steps.scan = [](Database::Impl& impl, int schemaOutcome, bool logTimes, bool delayed)
    { impl.scanPresets(schemaOutcome, logTimes, delayed, false); };
    return steps;
}

} // namespace HB_Presets

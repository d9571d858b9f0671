// Favourite and junk marks kept across a full rescan (main.favDump: folder, name, format and
// mark of every marked preset), and the import of the legacy mark lists.

#include "Core/Log/HB_STD_Log.h"
#include "PresetDB/Database/HB_PresetDatabaseImpl.h"
#include "PresetDB/Database/HB_PresetTimes.h"
#include "PresetDB/Manager/HB_PresetTypes.h"

#include <algorithm>
#include <boost/iostreams/device/mapped_file.hpp>
#include <cctype>
#include <filesystem>
#include <sqlite3.h>

namespace HB_Presets
{

namespace
{

// Creates and fills the dump in one statement, one row for each pair of preset and tag number up
// to 9999, so a preset with two such tags gives two rows. No presetID is kept: restoreFavourites
// finds a preset again by path, name and format. It reads the columns by position, so their order
// here is fixed.
constexpr const char* kCreateDump =
    "CREATE TABLE main.favDump AS SELECT p.path, p.name, p.format, m.tagID FROM main.presets p, main.tagMap "
    "m "
    "WHERE m.presetID = p.presetID AND m.tagID <= 9999 ORDER BY p.name COLLATE NOCASE;";
// The same selection for a table that exists already. INSERT without a column list fills by
// position, so both statements must list the same columns in the same order.
constexpr const char* kRefillDump =
    "INSERT INTO main.favDump SELECT p.path, p.name, p.format, m.tagID FROM main.presets p, main.tagMap m "
    "WHERE "
    "m.presetID = p.presetID AND m.tagID <= 9999 ORDER BY p.name COLLATE NOCASE;";

// Legacy lists separate their tokens by control characters; bytes of 128 and above belong to
// names (UTF-8).
bool isTokenCharacter(unsigned char c)
{
    // The parameter is unsigned because isprint is undefined for negative values other than EOF. A
    // space counts as printable, so a name like "Warm Pad" stays one token, while tab, line feed
    // and zero bytes end one.
    return c >= 128 || std::isprint(c) != 0;
}

} // namespace

// Creates the dump if it is missing and fills it if it is empty, but leaves one that holds rows
// alone, so marks saved earlier are not overwritten by the present state of tagMap. Sqlite errors
// are not caught here and reach the caller.
void Database::Impl::keepFavourites()
{
    if (!mConnection.tableExists("main.favDump", "table"))
        mConnection.exec(kCreateDump);
    else if (HB_Sqlite::queryInteger(mConnection, "SELECT COUNT(*) FROM main.favDump;") == 0)
        mConnection.exec(kRefillDump);
}

// Replaces the dump with the present marks whatever it held, unlike keepFavourites. It locks
// mFolderTreeMutex for its whole run, and as a std::mutex is not recursive, the calling thread
// must not hold it already.
bool Database::Impl::dumpFavourites(bool logTimes)
{
    std::lock_guard<std::mutex> hold(mFolderTreeMutex);
    const double start = nowSeconds();
    try
    {
        const bool exists = mConnection.tableExists("main.favDump", "table");
        // emptied and refilled together: a refill that fails keeps what the table held
        HB_Sqlite::Transaction transaction(mConnection);
        if (exists)
        {
            mConnection.exec("DELETE FROM main.favDump");
            mConnection.exec(kRefillDump);
        }
        else
            mConnection.exec(kCreateDump);
        transaction.commit();
        if (logTimes) logTiming(exists ? "dump favourites" : "create & dump favourites", start);
        return true;
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        HB_STD::debugPrint("sqlite error:%s\n", e.what());
        return false;
    }
}

// Walks the dump and adds a tagMap row for each mark whose preset can be found again; a preset
// that is gone is passed over and is no failure. A missing dump counts as success. After an sqlite
// error the result is false, and this method does not take back the rows it has already inserted.
bool Database::Impl::restoreFavourites(bool logTimes)
{
    const double start = nowSeconds();
    bool restored = true;
    try
    {
        if (!mConnection.tableExists("main.favDump", "table")) return true;
        const HB_Tags::TagGroup* favourites =
            mTagsDescription.groups().empty() ? nullptr : mTagsDescription.groups().front().get();
        // The size of the first tag group limits which marks go back. With four tags, 0 to 3 are
        // restored and a dumped 4 or 57 is skipped; with no groups the limit is 0.
        const int64_t markCount = favourites ? static_cast<int64_t>(favourites->tags.size()) : 0;
        HB_Sqlite::Statement read(mConnection, "SELECT path, name, format, tagID FROM main.favDump;");
        HB_Sqlite::Statement find(mConnection,
                                  "SELECT presetID FROM main.presets WHERE path=? AND name=? and format=?;");
        HB_Sqlite::Statement giveBack(mConnection, "INSERT INTO main.tagMap(presetID, tagID) VALUES(?, ?);");
        while (read.step() == SQLITE_ROW)
        {
            const int64_t tagID = sqlite3_column_int64(read.get(), 3);
            if (tagID >= markCount) continue;
            std::string path = HB_Sqlite::columnText(read, 0);
            // Turns a dumped folder such as Bass\Deep into Bass/Deep, since the lookup compares
            // the path exactly.
            std::replace(path.begin(), path.end(), '\\', '/');
            find.bind(1, path);
            find.bind(2, HB_Sqlite::columnText(read, 1));
            find.bind(3, static_cast<int64_t>(sqlite3_column_int64(read.get(), 2)));
            if (find.step() == SQLITE_ROW)
            {
                giveBack.bind(1, static_cast<int64_t>(sqlite3_column_int64(find.get(), 0)));
                giveBack.bind(2, tagID);
                int code = giveBack.step();
                // Reset before the code is checked, so the statement can be bound again for the
                // next row; sqlite refuses to bind one that has been stepped and not reset.
                giveBack.reset();
                if (code != SQLITE_DONE) HB_Sqlite::throwError(mConnection.handle(), code);
            }
            // Needed whether or not a preset was found: after a hit the statement still stands on
            // its row, and the next bind would fail.
            find.reset();
        }
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        HB_STD::debugPrint("sqlite error:%s\n", e.what());
        restored = false;
    }
    if (logTimes) logTiming("favourites restore", start);
    return restored;
}

// Empties the table but does not drop it. The next keepFavourites then finds a count of 0 and
// fills it afresh. An error is logged and not reported to the caller.
void Database::Impl::cleanFavourites(bool logTimes)
{
    const double start = nowSeconds();
    try
    {
        mConnection.exec("DELETE FROM main.favDump");
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        HB_STD::debugPrint("sqlite error:%s\n", e.what());
    }
    if (logTimes) logTiming("clean favourites", start);
}

// Reads a legacy list in one pass. A token starting with '/' sets the folder for the file tokens
// after it, so the order in the list matters. Each preset found gets the same mark, the one passed
// in.
void Database::Impl::restoreOldFavourites(const std::string& listFile, int32_t mark, bool logTimes)
{
    std::error_code error;
    // A missing list is an ordinary case and ends here quietly. An empty one must stop here too,
    // because a file of zero length cannot be mapped.
    if (!std::filesystem::is_regular_file(listFile, error) ||
        std::filesystem::file_size(listFile, error) == 0)
        return;
    const double start = nowSeconds();
    boost::iostreams::mapped_file_source mapped(listFile);
    // The view and the tokens cut from it point into the mapping, so `mapped` must outlive them.
    const std::string_view text(mapped.data(), mapped.size());
    HB_Sqlite::Statement find(mConnection,
                              "SELECT presetID FROM main.presets WHERE path=? AND name=? AND format=?;");
    std::string localFolder, userFolder;
    const auto lookUp = [&](const std::string& folder, const std::string& name, int32_t format)
    {
        // Resetting at the start, not the end, lets the return below leave the statement standing
        // on a row.
        find.reset();
        sqlite3_clear_bindings(find.get());
        find.bind(1, folder);
        find.bind(2, name);
        find.bind(3, static_cast<int64_t>(format));
        return find.step() == SQLITE_ROW ? std::optional<int64_t>(sqlite3_column_int64(find.get(), 0))
                                         : std::nullopt;
    };
    const auto endToken = [&](std::string_view token)
    {
        // front() needs a token that is not empty; the loop below passes on tokens of at least one
        // character.
        if (token.front() == '/')
        {
            // Drops the last character, the closing slash: "/Bass/Deep/" becomes "/Bass/Deep". The
            // folder is then tried under both Local and User.
            const std::string folder(token.substr(0, token.size() - 1));
            if (logTimes) HB_STD::debugPrint("old favourite path: '%s'", folder.c_str());
            localFolder = joinPath(joinPath("/", "Local"), folder);
            userFolder = joinPath(joinPath("/", "User"), folder);
            return;
        }
        const std::string file(token);
        const int32_t format = presetFormatFromExtension(file);
        // stem() cuts only the last extension, so a name with a dot inside keeps its first part.
        const std::string name = std::filesystem::path(file).stem().string();
        std::optional<int64_t> preset = lookUp(localFolder, name, format);
        // Local wins: User is searched only if Local has no such preset.
        if (!preset) preset = lookUp(userFolder, name, format);
        if (preset) setFavourite(*preset, mark);
        if (logTimes)
            HB_STD::debugPrint("old favourite file: '%s' %s", file.c_str(), preset ? "found" : "not found");
    };
    // npos means that no token is open, so a run of several separators yields no empty tokens.
    size_t tokenStart = std::string_view::npos;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const bool inToken = tokenStart != std::string_view::npos;
        if (isTokenCharacter(static_cast<unsigned char>(text[i])))
        {
            if (!inToken) tokenStart = i;
        }
        else if (inToken)
        {
            // For the text "ab", line feed, "cd", the separator at index 2 ends the token of start
            // 0 and length 2; the next one opens at index 3.
            endToken(text.substr(tokenStart, i - tokenStart));
            tokenStart = std::string_view::npos;
        }
    }
    // A list need not end with a separator; in the example above "cd" is handled here.
    if (tokenStart != std::string_view::npos) endToken(text.substr(tokenStart));
    if (logTimes) logTiming("restore old favourites", start);
}

} // namespace HB_Presets

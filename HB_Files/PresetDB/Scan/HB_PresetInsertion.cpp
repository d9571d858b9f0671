// The preset rows of a scan or of one file: the parse delegate that reads a meta header into a
// scan item, the batch insertion of a scan (one transaction) and the single insertion.

#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_STD_Text.h"
#include "PresetDB/Database/HB_PresetDatabaseImpl.h"
#include "PresetDB/Database/HB_PresetTimes.h"
#include "PresetDB/Tags/HB_TagCatalogue.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sqlite3.h>
#include <stdexcept>

namespace HB_Presets
{

namespace
{

// The column order here and in kSingleInsert must match the bind positions in bindPresetRow, which
// serves both statements.
constexpr const char* kBatchInsert =
    "INSERT INTO main.presets (presetID, name, format, path, last, author, desc, "
    "use, bank) VALUES(?, ?, ?, ?, ?,  ?, ?, ?, ?);";
constexpr const char* kSingleInsert = "INSERT INTO main.presets (presetID, name, format, path, last, author, "
                                      "desc, use, bank) VALUES(?, ?, ?, ?, ?,  ?, ?, ?,?);";
constexpr const char* kTagInsert = "INSERT INTO main.tagMap(presetID,tagID) VALUES(?,?);";

// Guards gDroppedTags, which is shared by all databases of the process; the three functions that
// touch the map each take it.
std::mutex gDroppedTagsMutex;
std::map<std::string, int32_t> gDroppedTags;

std::string fileStem(const std::string& filePath)
{
    // Only the last extension goes: "Lead.v2.abc" becomes "Lead.v2".
    return std::filesystem::path(filePath).stem().string();
}

void bindPresetRow(HB_Sqlite::Statement& insert, int64_t id, const std::string& name, int32_t format,
                   const std::string& databaseFolder, int64_t modificationTime, const std::string& author,
                   const std::string& description, const std::string& usage, const std::string& bank)
{
    // SQLite counts parameters from 1. A column added to the statements needs its bind at the same
    // position, or later values slide into the wrong columns.
    insert.bind(1, id);
    insert.bind(2, name);
    insert.bind(3, static_cast<int64_t>(format));
    insert.bind(4, databaseFolder);
    insert.bind(5, modificationTime);
    insert.bind(6, author);
    insert.bind(7, description);
    insert.bind(8, usage);
    insert.bind(9, bank);
}

// Steps a reused statement once and readies it for the next row; a row that was not written
// throws, so the caller's transaction is rolled back instead of committing part of the rows.
void stepRow(HB_Sqlite::Database& connection, HB_Sqlite::Statement& statement)
{
    // The code is saved before the reset, since the statement must be reset even after a failure
    // and SQLite refuses new bindings on one that is still active. Clearing the bindings keeps
    // values of this row out of the next.
    int code = statement.step();
    sqlite3_reset(statement.get());
    sqlite3_clear_bindings(statement.get());
    if (code != SQLITE_DONE) HB_Sqlite::throwError(connection.handle(), code);
}

double secondsSince(double start)
{
    return nowSeconds() - start;
}

} // namespace

// Read rather than mapped: a file that shrinks after its size was taken would fault a mapping.
std::string readPresetHeaderBytes(const std::string& filePath)
{
    std::ifstream file(filePath, std::ios::binary);
    if (!file) throw std::runtime_error("could not open " + filePath);
    file.seekg(0, std::ios::end);
    // tellg gives -1 on failure, which the clamp below turns into an empty result. The upper bound
    // keeps a huge file from being loaded whole, so a header beyond the limit arrives cut off.
    const std::streamoff size = file.tellg();
    file.seekg(0);
    std::string bytes(static_cast<size_t>(std::clamp<std::streamoff>(size, 0, kPresetHeaderReadLimit)), '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The file may have become shorter since its size was taken; only the bytes really read are
    // kept, not the zero padding.
    bytes.resize(static_cast<size_t>(file.gcount()));
    return bytes;
}

int64_t fileModificationTime(const std::string& filePath)
{
    // Whole seconds of the file clock, whose starting point is left to the C++ implementation. Two
    // writes within one second can give the same value. A missing file throws.
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::filesystem::last_write_time(filePath).time_since_epoch())
        .count();
}

void clearDroppedTags()
{
    std::lock_guard<std::mutex> hold(gDroppedTagsMutex);
    gDroppedTags.clear();
}

void countDroppedTag(const std::string& tagText)
{
    std::lock_guard<std::mutex> hold(gDroppedTagsMutex);
    // A new entry starts at 0, so the first drop of a tag counts as 1.
    ++gDroppedTags[tagText];
}

std::map<std::string, int32_t> droppedTags()
{
    std::lock_guard<std::mutex> hold(gDroppedTagsMutex);
    // Returns a copy made under the lock, so the caller can go through it while other threads
    // count on.
    return gDroppedTags;
}

// ---------------------------------------------------------------------------------------------
// The parse delegate

void PresetParseDelegate::setFavourite(int32_t)
{
    // A "Favourites" entry in a preset's header ends the parse with this exception.
    // insertParsedPresetFile parses before it inserts, so no row is written for such a file.
    throw std::runtime_error("favourties can't be defined in presets");
}

void PresetParseDelegate::beginKey(std::string_view keyView)
{
    // The groups of the previous key must not outlive it, or the tags of this key would be filed
    // under them.
    mKeyGroup.reset();
    mCategoryGroup.reset();
    // The same four keys that stateForKey reads as text. The two lists have to agree: a key
    // missing here would have its whole text looked up as a tag.
    static const std::pair<const char*, ValueKind> kFields[] = {
        {"Author", kAuthor}, {"Usage", kUsage}, {"Description", kDescription}, {"Bank", kBank}};
    for (const auto& [name, kind] : kFields)
        if (keyView == name)
        {
            mValueKind = kind;
            return;
        }
    mValueKind = kTags;
    const std::string key(keyView);
    // An unknown key is logged but does not stop the parse. The group stays empty, and
    // addHeaderTag then skips the values unless a category supplies one.
    mKeyGroup = HB_Tags::findTagGroupID(mImpl.connection(), &mImpl.tagsDescription(), key, 0, false);
    if (!mKeyGroup) HB_STD::debugPrint("error: tag-category %s not in definition file!\n", key.c_str());
}

// Finds the group that the following tags belong to. The key is looked up again and must give the
// group beginKey found; a different one means that the calls came out of step, and the parse is
// aborted.
int64_t PresetParseDelegate::beginCategory(std::string_view keyView, std::string_view categoryView,
                                           std::optional<std::string_view>)
{
    const std::string key(keyView), category(categoryView);
    std::optional<int64_t> group =
        HB_Tags::findTagGroupID(mImpl.connection(), &mImpl.tagsDescription(), key, 0, false);
    if (!group)
    {
        HB_STD::debugPrint("error: tag list has not tag-category with name %s requested by %s\n", key.c_str(),
                           category.c_str());
        group = mKeyGroup;
    }
    else if (group != mKeyGroup)
        throw std::runtime_error("error: tag list category set to different category");
    // The category is searched for below the key's group if there is one; without it the flag is
    // false and the 0 is only a filler.
    mCategoryGroup = HB_Tags::findTagGroupID(mImpl.connection(), &mImpl.tagsDescription(), category,
                                             group.value_or(0), group.has_value());
    // 0 stands for a category that was not found. The header walk ignores the result; what counts
    // is mCategoryGroup, which addHeaderTag reads.
    return mCategoryGroup.value_or(0);
}

void PresetParseDelegate::setValue(std::string_view key, std::string_view category, std::string_view value,
                                   std::optional<std::string_view>, HB_TextEncoding encoding)
{
    // Nothing can be stored before beginKey has set the kind; the walk announces a key before its
    // values, so this catches only a wrong order of calls.
    if (mValueKind == kNone) throw std::runtime_error("no tag type set");
    if (mValueKind == kTags)
    {
        addHeaderTag(std::string(key), std::string(category), std::string(value));
        return;
    }
    // The walk hands over raw bytes in the header's encoding with their escapes intact, so they
    // are converted first and unescaped afterwards.
    const std::string utf8 = HB_STD::toUtf8(value.data(), value.size(), encoding);
    std::string text = HB_STD::unescapeToString(utf8.data(), utf8.size());
    switch (mValueKind)
    {
    case kAuthor:
        // The placeholder is stored as an empty author, so that it does not show up as a name.
        if (text == "[no Author]")
        {
            HB_STD::debugPrint("[unknown] author name found.");
            text.clear();
        }
        mItem.author = text;
        break;
    case kUsage:
        mItem.usage = text;
        break;
    case kDescription:
        mItem.description = text;
        break;
    // The bank ends here because kNone and kTags were dealt with above. A new text field needs its
    // own case, or it would overwrite the bank.
    default:
        if (text == "[no Bank]")
        {
            HB_STD::debugPrint("[no bank] bank name found.");
            text.clear();
        }
        mItem.bank = text;
        break;
    }
}

void PresetParseDelegate::addHeaderTag(const std::string& key, const std::string& category,
                                       const std::string& value)
{
    // The narrower group wins: a tag under "Group:" is searched for there and not in the group of
    // the whole key.
    const std::optional<int64_t> group = mCategoryGroup ? mCategoryGroup : mKeyGroup;
    if (!group) return;
    // Reads "Key:Value" or "Key:Category:Value". It serves the log and the count of dropped tags
    // and plays no part in the lookup.
    const std::string tagText = category.empty() ? key + ":" + value : key + ":" + category + ":" + value;
    std::optional<int64_t> tagID = HB_Tags::findTagID(mImpl.connection(), value, *group);
    // The database is asked first. The tag description in memory is the second source and has to
    // match the name exactly, case included.
    if (!tagID)
        if (const HB_Tags::TagGroup* described = mImpl.tagsDescription().findGroupByID(*group))
            if (const HB_Tags::Tag* tag = described->findTag(value, std::strcmp)) tagID = tag->tagID;
    if (!tagID)
    {
        countDroppedTag(tagText);
        return;
    }
    // tagsNoCheck and writeTagRows do not look for duplicates, so each ID may enter the list only
    // once.
    if (std::find(mItem.tagIDs.begin(), mItem.tagIDs.end(), *tagID) != mItem.tagIDs.end())
    {
        HB_STD::debugPrintFmt("Tag '{}' found twice in meta data of '{}/{}'. Will merge tags in database.",
                              tagText, mItem.databaseFolder,
                              std::filesystem::path(mItem.filePath).filename().string());
        return;
    }
    mItem.tagIDs.push_back(*tagID);
}

// ---------------------------------------------------------------------------------------------
// Batch insertion

bool Database::Impl::writePresetRows(int64_t firstID)
{
    // IDs are handed out in the order of mPending, and an item of format 0 takes none. With
    // firstID 10 and the formats 1, 0, 2 the rows get 10 and 11.
    HB_Sqlite::Statement insert(mConnection, kBatchInsert);
    int64_t id = firstID;
    for (const PresetScanItem& item : mPending)
    {
        if (item.format == 0) continue;
        bindPresetRow(insert, id++, fileStem(item.filePath), item.format, item.databaseFolder,
                      item.modificationTime, item.author, item.description, item.usage, item.bank);
        stepRow(mConnection, insert);
    }
    return true;
}

// Repeats the numbering of writePresetRows to find the ID of each item, so both must get the same
// firstID, skip the same items and see mPending unchanged in between.
bool Database::Impl::writeTagRows(int64_t firstID)
{
    HB_Sqlite::Statement insert(mConnection, kTagInsert);
    int64_t id = firstID;
    for (const PresetScanItem& item : mPending)
    {
        if (item.format == 0) continue;
        for (int64_t tagID : item.tagIDs)
        {
            insert.bind(1, id);
            insert.bind(2, tagID);
            stepRow(mConnection, insert);
        }
        // Advances for items without tags too, as they also have a row; otherwise all later tags
        // would land on the wrong preset.
        ++id;
    }
    return true;
}

// Every failure rolls the whole batch back: a full rescan that stopped half way would otherwise
// commit a table without the rows not yet written and without the marks kept for them.
bool Database::Impl::insertPresets(int32_t mode, bool logTimes)
{
    // Rolls back when it goes out of scope without a commit, which is why the early returns below
    // need no clean-up of their own.
    HB_Sqlite::Transaction transaction(mConnection);
    int64_t firstID = 0;
    try
    {
        if (mode == 1)
        {
            // Mode 1 adds to the table: with 41 as the highest ID the new rows start at 42. Other
            // modes clear the tables and number from 0.
            firstID = HB_Sqlite::queryInteger(mConnection, "SELECT MAX(presetID) FROM main.presets;") + 1;
            mNextPresetID = firstID;
        }
        else
        {
            // the marks as they are now, in this transaction: whatever fails below keeps them
            keepFavourites();
            mConnection.exec("DELETE FROM presets; DELETE FROM tagMap;");
        }
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        HB_STD::debugPrint("could not clear tables, error: %s\n", e.what());
        return false; // the transaction rolls back
    }
    double step = nowSeconds();
    try
    {
        writePresetRows(firstID);
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        HB_STD::debugPrint("Database::Impl::insertPresets(preset) - sqlite error:%s\n", e.what());
        return false;
    }
    if (logTimes)
        HB_STD::debugPrint("%.2f:preset inserted in: %.6f", secondsSinceStart(), secondsSince(step));
    step = nowSeconds();
    try
    {
        // Refreshes the statistics the SQLite query planner has for this index after the many
        // inserts. A missing index costs speed only, so it is logged and the batch goes on.
        if (mConnection.tableExists("idt", "index"))
            mConnection.exec("ANALYZE idt;");
        else
            HB_STD::debugPrint("Performane Warning: index 'idt' does not exist. Operations might be slow.");
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        HB_STD::debugPrint("could not analyse index, error: %s\n", e.what());
        return false;
    }
    if (logTimes) HB_STD::debugPrint("%.2f:index analysed in: %.6f", secondsSinceStart(), secondsSince(step));
    step = nowSeconds();
    try
    {
        writeTagRows(firstID);
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        HB_STD::debugPrint("Database::Impl::insertPresets(tags) - sqlite error:%s\n", e.what());
        return false;
    }
    if (logTimes) HB_STD::debugPrint("%.2f:tags inserted in: %.6f", secondsSinceStart(), secondsSince(step));
    if (mode == 0)
    {
        // Needs the new rows, so it comes after the inserts, and it must succeed before the
        // commit, because the old marks were cleared in this same transaction.
        if (!restoreFavourites(logTimes)) return false; // the old rows and marks stay
        cleanFavourites(logTimes);
    }
    step = nowSeconds();
    transaction.commit();
    if (logTimes) HB_STD::debugPrint("%.2f:transaction in: %.6f", secondsSinceStart(), secondsSince(step));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Single insertion

int64_t Database::Impl::insertPreset(const std::string& name, int32_t format,
                                     const std::string& databaseFolder, int64_t modificationTime,
                                     const std::string& author, const std::string& description,
                                     const std::string& usage, const std::string& bank, int64_t givenID,
                                     bool useGivenID, bool refreshNextID)
{
    // The ID comes from one of three places: the caller's own, the highest in the table plus one,
    // or the running counter. Without a refresh the counter must still be above every ID in use,
    // or the insert fails on a taken one.
    if (!useGivenID && refreshNextID)
        mNextPresetID = HB_Sqlite::queryInteger(mConnection, "SELECT MAX(presetID) FROM main.presets;") + 1;
    const int64_t id = useGivenID ? givenID : mNextPresetID;
    HB_Sqlite::Statement insert(mConnection, kSingleInsert);
    bindPresetRow(insert, id, name, format, databaseFolder, modificationTime, author, description, usage,
                  bank);
    const int code = insert.step();
    // The failure is reported as -1 instead of an exception, and the counter stays where it was,
    // so the next insert tries the same ID.
    if (code != SQLITE_DONE)
    {
        HB_STD::debugPrint("preset %s @ %s format: %d could not be saved with error code: %d\n", name.c_str(),
                           databaseFolder.c_str(), format, code);
        return -1;
    }
    if (!useGivenID) ++mNextPresetID;
    return id;
}

// Writes the pairs without testing whether a tag exists or is already linked; the list has to be
// free of duplicates. It stops at the first failure, and pairs written before that stay unless the
// caller's transaction is rolled back.
bool Database::Impl::tagsNoCheck(int64_t presetID, const std::vector<int64_t>& tagIDs)
{
    try
    {
        HB_Sqlite::Statement insert(mConnection, kTagInsert);
        for (int64_t tagID : tagIDs)
        {
            insert.bind(1, presetID);
            insert.bind(2, tagID);
            if (insert.step() != SQLITE_DONE) return false;
            sqlite3_reset(insert.get());
            sqlite3_clear_bindings(insert.get());
        }
        return true;
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        HB_STD::debugPrint("Database::Impl::tagsNoCheck - sqlite error:%s\n", e.what());
        return false;
    }
}

// Adds one native preset. The file's time and header are read and parsed before the first write,
// so a file that cannot be opened throws without leaving a row behind.
int64_t Database::Impl::insertParsedPresetFile(const std::string& filePath, const std::string& databaseFolder,
                                               int64_t givenID, bool useGivenID, bool refreshNextID)
{
    PresetScanItem item{1, filePath, databaseFolder, fileModificationTime(filePath), {}, {}, {}, {}, {}};
    const std::string header = readPresetHeaderBytes(filePath);
    PresetParseDelegate delegate(*this, item);
    // The result is ignored: a native preset without a header still gets its row, with its name
    // and time but empty texts and no tags.
    HB_Parser::parseMetaHeader(header, delegate);
    const int64_t id =
        insertPreset(fileStem(filePath), 1, databaseFolder, item.modificationTime, item.author,
                     item.description, item.usage, item.bank, givenID, useGivenID, refreshNextID);
    // Tags can only be linked to a row that exists, hence the test for -1. A failure to link them
    // does not undo the row.
    if (id != -1) tagsNoCheck(id, item.tagIDs);
    return id;
}

// For formats whose content is not parsed here: the row gets name, format, folder and time, while
// author, description, usage and bank stay empty and no tags are linked.
int64_t Database::Impl::insertForeignPresetFile(const std::string& filePath,
                                                const std::string& databaseFolder, int32_t format,
                                                int64_t givenID, bool useGivenID, bool refreshNextID)
{
    return insertPreset(fileStem(filePath), format, databaseFolder, fileModificationTime(filePath), {}, {},
                        {}, {}, givenID, useGivenID, refreshNextID);
}

} // namespace HB_Presets

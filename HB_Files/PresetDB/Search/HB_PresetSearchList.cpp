/*
 * Keeps two lists of searches in memory, each backed by a SQLite table. A constructor checks the
 * table and then either loads it or rebuilds it from the rows that still read back. Inserting,
 * deleting, renaming and clearing write the table first and touch `mItems` only once that worked,
 * while an update writes out an item already changed in memory. The base class does the storage
 * work, and virtual hooks supply table name, order, limit and duplicate handling, so they must be
 * callable whenever a base method runs. Listeners are told through the preset database, mostly
 * once per finished operation.
 */
#include "PresetDB/Search/HB_PresetSearchList.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Text/HB_STD_Text.h"
#include "Files/HB_PathHelpers.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetDB/Sqlite/HB_Sqlite.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <fmt/args.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <stdexcept>

namespace HB_Presets
{

namespace
{

// Appended directly to the table name in CREATE TABLE. Names and declared types must agree with
// expectedColumns(), or checkTable() would reject the freshly made table and every start would
// rebuild it.
constexpr const char* kColumnText =
    "(ID INTEGER PRIMARY KEY NOT NULL,created INT NOT NULL,name TEXT,searchString "
    "TEXT,searchPath TEXT,tagsIncluded TEXT,tagsExcluded TEXT,allInGroup "
    "TEXT,userInput TEXT);";
// The order is that of the parameters in bindItem(), because the INSERT statements pair these
// names with plain "?" placeholders.
constexpr const char* kColumnNames =
    "ID, created, name, searchString, searchPath, tagsIncluded, tagsExcluded, allInGroup, userInput";

const std::vector<std::pair<std::string, std::string>>& expectedColumns()
{
    static const std::vector<std::pair<std::string, std::string>> columns = {
        {"ID", "INTEGER"},        {"created", "INT"},     {"name", "TEXT"},
        {"searchString", "TEXT"}, {"searchPath", "TEXT"}, {"tagsIncluded", "TEXT"},
        {"tagsExcluded", "TEXT"}, {"allInGroup", "TEXT"}, {"userInput", "TEXT"}};
    return columns;
}

// Accepts only a text that is a number from end to end: "12" gives 12, "+7" gives 7 and "-3" gives
// -3, while "12x", "12 ", an empty text and a value beyond 64 bits throw.
int64_t parseID(const std::string& text)
{
    int64_t value = 0;
    const char* end = text.data() + text.size();
    // std::from_chars takes a minus sign but no plus sign, so a leading plus is stepped over here.
    const char* start = text.data() + (!text.empty() && text.front() == '+' ? 1 : 0);
    const auto [stop, error] = std::from_chars(start, end, value);
    // from_chars succeeds on a leading number alone; comparing `stop` with `end` is what rejects
    // the rest in "12x".
    if (error != std::errc() || stop != end || start == end)
        throw std::invalid_argument("stored id list holds '" + text + "'");
    return value;
}

// An empty text is stored as NULL, so an item without a name, path or tags leaves those columns
// unset.
void bindTextOrNull(HB_Sqlite::Statement& statement, int index, const std::string& text)
{
    if (text.empty())
        statement.bindNull(index);
    else
        statement.bind(index, text);
}

// The nine columns in table order at parameters 1 to 9.
void bindItem(HB_Sqlite::Statement& statement, const SearchItem& item)
{
    // The positions are shared by the INSERT statements and by the UPDATE in updateItem(), which
    // refers to them as ?1 to ?9. A changed order here has to be changed there and in kColumnNames
    // too.
    statement.bind(1, item.ID);
    statement.bind(2, item.created);
    bindTextOrNull(statement, 3, item.name);
    bindTextOrNull(statement, 4, item.searchString);
    bindTextOrNull(statement, 5, item.searchPath);
    // The comma must match the one splitIDs() splits at when the row is read back.
    bindTextOrNull(statement, 6, joinIDs(item.tagsIncluded, ","));
    bindTextOrNull(statement, 7, joinIDs(item.tagsExcluded, ","));
    bindTextOrNull(statement, 8, joinIDs(item.allInGroup, ","));
    // Bound directly, so an empty input is stored as empty text and not as NULL.
    statement.bind(9, item.userInput);
}

// A row of the columns named as in the table, wherever they stand; a missing column stays empty.
SearchList::Item readItem(HB_Sqlite::Statement& row)
{
    auto item = std::make_shared<SearchItem>();
    for (int column = 0; column < sqlite3_column_count(row.get()); ++column)
    {
        // Matching by name is what lets createTable() pass rows of SELECT * from a table with
        // other columns. Names are compared with case, and unknown ones are ignored.
        const std::string name = sqlite3_column_name(row.get(), column);
        const std::string text = HB_Sqlite::columnText(row, column);
        // A list column that does not parse throws std::invalid_argument out of this function, and
        // the callers differ: createTable() skips that row, readTable() ends its reading.
        if (name == "ID")
            item->ID = sqlite3_column_int64(row.get(), column);
        else if (name == "created")
            item->created = sqlite3_column_int64(row.get(), column);
        else if (name == "name")
            item->name = text;
        else if (name == "searchString")
            item->searchString = text;
        else if (name == "searchPath")
            item->searchPath = text;
        else if (name == "tagsIncluded")
            item->tagsIncluded = splitIDs(text);
        else if (name == "tagsExcluded")
            item->tagsExcluded = splitIDs(text);
        else if (name == "allInGroup")
            item->allInGroup = splitIDs(text);
        else if (name == "userInput")
            item->userInput = text;
    }
    return item;
}

// Whole seconds, so several items can carry the same time; applyLimit() allows for that.
int64_t now()
{
    return static_cast<int64_t>(std::time(nullptr));
}

} // namespace

// One bad part discards the whole list, since parseID() throws before anything is returned.
std::vector<int64_t> splitIDs(const std::string& text)
{
    std::vector<int64_t> ids;
    for (const std::string& part : HB_STD::splitByRegex(text, "[,]"))
        ids.push_back(parseID(part));
    return ids;
}

bool hasTableStructure(HB_Sqlite::Database& connection, const std::string& tableName,
                       const std::vector<std::pair<std::string, std::string>>& columns)
{
    const size_t dot = tableName.find('.');
    const std::string pragma =
        dot == std::string::npos
            ? "PRAGMA table_info(" + tableName + ");"
            : "PRAGMA " + tableName.substr(0, dot) + ".table_info(" + tableName.substr(dot + 1) + ");";
    HB_Sqlite::Statement info(connection, pragma.c_str());
    // Column names are unique within a table, so if each row matches an expected pair and the
    // counts are equal, both sets are the same. A table that does not exist yields no rows and
    // fails on the count.
    size_t found = 0;
    bool allMatch = true;
    while (info.step() == SQLITE_ROW)
    {
        ++found;
        const std::pair<std::string, std::string> column{HB_Sqlite::columnText(info, 1),
                                                         HB_Sqlite::columnText(info, 2)};
        // The comparison is exact, so a column declared "int" does not match "INT".
        allMatch = allMatch && std::find(columns.begin(), columns.end(), column) != columns.end();
    }
    return allMatch && found == columns.size();
}

// ---------------------------------------------------------------------------------------------
// The table

bool SearchList::checkTable()
{
    HB_Sqlite::Database& connection = mDatabase.getSqliteDatabase();
    if (!connection.tableExists(getTableName(), "table")) return false;
    if (hasTableStructure(connection, getTableName(), expectedColumns())) return true;
    HB_STD::debugPrintFmt("Note: '{}' has wrong structure.", getTableName());
    return false;
}

// Works in three stages: read the old rows into memory, replace the table and reinsert them in one
// transaction, then take over the rows that went in. After a database error `mItems` keeps its
// previous content.
void SearchList::createTable()
{
    HB_STD::debugPrintFmt("Note: Creating '{}'.", getTableName());
    HB_Sqlite::Database& connection = mDatabase.getSqliteDatabase();
    const std::string table = getTableName();
    try
    {
        // the user's searches in a table of another structure are carried over where they read back
        std::vector<Item> carried;
        // The block ends the life of the reading statement before the DROP below; SQLite refuses
        // to drop a table while a SELECT on it is still active.
        if (connection.tableExists(table, "table"))
        {
            HB_Sqlite::Statement old(connection, ("SELECT * FROM " + table + ";").c_str());
            while (old.step() == SQLITE_ROW)
            {
                // Caught per row, so one unreadable id list costs that row and not the others.
                try
                {
                    carried.push_back(readItem(old));
                }
                catch (const std::invalid_argument&)
                {
                }
            }
        }
        // Drop, create and reinsertion belong together: the old rows may only disappear along with
        // the arrival of the new table.
        HB_Sqlite::Transaction transaction(connection);
        connection.exec(("DROP TABLE IF EXISTS " + table + ";CREATE TABLE " + table + kColumnText).c_str());
        // The old table need not have had a unique ID. OR IGNORE lets a repeated one pass without
        // an error: of two rows with ID 0, the first is kept.
        const std::string insert =
            "INSERT OR IGNORE INTO " + table + "(" + kColumnNames + ") VALUES(?,?,?,?,?,?,?,?,?);";
        std::vector<Item> stored;
        for (const Item& item : carried)
        {
            HB_Sqlite::Statement statement(connection, insert.c_str());
            bindItem(statement, *item);
            // An ignored row also ends in SQLITE_DONE, so the change count is needed to tell it
            // from an inserted one. Without it the list would show items the table does not hold.
            if (statement.step() == SQLITE_DONE && sqlite3_changes(connection.handle()) == 1)
                stored.push_back(item);
        }
        transaction.commit();
        mItems = std::move(stored);
        sortItems();
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        std::fprintf(stderr, "sqlite error:%s\n", e.what());
    }
}

// The outer optional is empty when the query could not be prepared, the inner one when no row was
// read. Every item object is replaced by a new one, so pointers from before the call no longer
// belong to the list.
std::optional<std::optional<int64_t>> SearchList::readTable()
{
    // Held by pointer so that it can be prepared inside the try block and used after it.
    std::unique_ptr<HB_Sqlite::Statement> select;
    try
    {
        select = std::make_unique<HB_Sqlite::Statement>(mDatabase.getSqliteDatabase(),
                                                        ("SELECT " + std::string(kColumnNames) + " FROM " +
                                                         getTableName() + " ORDER BY " + getOrderBy() + ";")
                                                            .c_str());
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        std::fprintf(stderr, "sqlite error:%s\n", e.what());
        return std::nullopt;
    }
    // Cleared only now, so that a query that cannot be prepared leaves the old list standing.
    mItems.clear();
    Item newest;
    // An id list that does not parse ends the reading; the rows before it stay, and the newest is
    // chosen among them.
    try
    {
        while (select->step() == SQLITE_ROW)
        {
            mItems.push_back(readItem(*select));
            // With equal times the row read first wins.
            if (!newest || mItems.back()->created > newest->created) newest = mItems.back();
        }
    }
    catch (const std::invalid_argument& e)
    {
        std::fprintf(stderr, "sqlite error:%s\n", e.what());
    }
    // Both branches have the type std::optional<int64_t>, so the nullopt here fills the inner
    // optional only; the caller still sees a successful read.
    return newest ? std::optional<int64_t>(newest->ID) : std::nullopt;
}

void SearchList::load()
{
    const std::optional<std::optional<int64_t>> newest = readTable();
    if (!newest) return;
    // removeDuplicatesOf() sends the notification itself when it returns true, so this one covers
    // the other cases and listeners hear of a load once.
    if (!*newest || !removeDuplicatesOf(**newest)) mDatabase.notifySearchListChanged();
}

// ---------------------------------------------------------------------------------------------
// Items

SearchList::Item SearchList::addSearch(const std::string& text, const std::vector<int64_t>& includedTags,
                                       const std::vector<int64_t>& wholeGroups,
                                       const std::optional<std::string>& name,
                                       const std::optional<std::string>& searchPath)
{
    auto item = std::make_shared<SearchItem>();
    // The id is free among the items in memory, which is enough for the primary key as long as
    // `mItems` mirrors the table.
    item->ID = getFreeID();
    item->created = now();
    // Must come before the search path is set, because setSearch() clears the path.
    item->setSearch(text, includedTags, wholeGroups, mDatabase.getTagsDescription());
    if (name) item->name = *name;
    if (searchPath) item->searchPath = *searchPath;
    return insertItem(item) ? item : Item();
}

bool SearchList::insertItem(const Item& item)
{
    HB_Sqlite::Statement insert(
        mDatabase.getSqliteDatabase(),
        ("INSERT INTO " + getTableName() + "(" + kColumnNames + ") VALUES(?,?,?,?,?,?,?,?,?);").c_str());
    bindItem(insert, *item);
    if (insert.step() != SQLITE_DONE)
    {
        HB_STD::debugPrint("Failed to add search item with ID:%d", static_cast<int>(item->ID));
        return false;
    }
    // The new item goes in first so that applyLimit() counts it; removeEmptyItems() then spares it
    // by its id, even if it is empty itself. Listeners are told last and find the list trimmed and
    // sorted.
    mItems.push_back(item);
    applyLimit();
    removeEmptyItems(item->ID);
    sortItems();
    mDatabase.notifySearchListChanged();
    mDatabase.incrementChangeCounter();
    return true;
}

// Expects the item to hold its new values already. True means the statement ran, which it also
// does when no row has this ID.
bool SearchList::updateItem(const Item& item)
{
    HB_Sqlite::Statement update(
        mDatabase.getSqliteDatabase(),
        ("UPDATE " + getTableName() +
         " SET  created = ?2, name = ?3, searchString = ?4, searchPath = ?5, tagsIncluded "
         "= ?6, tagsExcluded = ?7, allInGroup = ?8, userInput = ?9 WHERE ID = ?1;")
            .c_str());
    bindItem(update, *item);
    const bool done = update.step() == SQLITE_DONE;
    sortItems();
    mDatabase.incrementChangeCounter();
    mDatabase.notifySearchItemChanged();
    return done;
}

// Changes the shared object in place, so whoever holds the same pointer sees the new search at
// once.
bool SearchList::updateSearch(const Item& item, const std::string& text,
                              const std::vector<int64_t>& includedTags,
                              const std::vector<int64_t>& wholeGroups)
{
    const std::string searchPath = item->searchPath; // setSearch clears it
    item->setSearch(text, includedTags, wholeGroups, mDatabase.getTagsDescription());
    item->searchPath = searchPath;
    return updateItem(item);
}

// An unknown id does nothing. Sends no notification, so callers that delete several items can send
// one for all of them.
void SearchList::deleteItem(int64_t id)
{
    const auto found = std::find_if(mItems.begin(), mItems.end(), [&](const Item& i) { return i->ID == id; });
    if (found == mItems.end()) return;
    try
    {
        HB_Sqlite::Statement erase(mDatabase.getSqliteDatabase(),
                                   ("DELETE FROM " + getTableName() + " WHERE ID=?;").c_str());
        erase.bind(1, id);
        int code = erase.step();
        // Turns a failed step into the exception that a failed preparation gives, so both leave
        // the item in memory.
        if (code != SQLITE_DONE) HB_Sqlite::throwError(mDatabase.getSqliteDatabase().handle(), code);
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        std::fprintf(stderr, "error:%s\n", e.what());
        return;
    }
    mItems.erase(found);
}

// The name is checked before the item, so an unusable name is reported even when `item` is empty.
void SearchList::renameItem(UserMessages& messages, const Item& item, const std::string& newName)
{
    if (!HB_STD::isValidFileName(newName))
    {
        // The key's {searchName} must survive translation for the name to be filled in. As the
        // format string is known only at run time, it needs fmt::runtime and can throw.
        const std::string translated = messages.translate("The name '{searchName}' can't be used.");
        std::string text;
        try
        {
            text = fmt::format(fmt::runtime(translated), fmt::arg("searchName", newName));
        }
        catch (const fmt::format_error&)
        {
            text = translated; // a translation with broken braces is shown as it stands
        }
        messages.showMessage("Renaming folder failed!", text, 1, 4);
        return;
    }
    if (!item) return;
    // This result is what gets stored and shown, and it need not equal `newName`.
    const std::string name = HB_STD::makeValidFileName(newName);
    try
    {
        HB_Sqlite::Statement update(mDatabase.getSqliteDatabase(),
                                    ("UPDATE " + getTableName() + " SET name = ? WHERE ID = ?;").c_str());
        update.bind(1, name);
        update.bind(2, item->ID);
        if (update.step() != SQLITE_DONE) return;
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        std::fprintf(stderr, "error:%s\n", e.what());
        return;
    }
    item->name = name;
    // The saved searches are ordered by name, so a renamed item may have to move; the history's
    // order does not depend on it.
    sortItems();
}

void SearchList::clear()
{
    try
    {
        mDatabase.getSqliteDatabase().exec(("DELETE FROM " + getTableName() + ";").c_str());
        mItems.clear();
        mDatabase.notifySearchListChanged();
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "sqlite error:%s\n", e.what());
    }
}

bool SearchList::performCommand(const std::string& name)
{
    if (name != "Clear") return false;
    clear();
    return true;
}

// Gives the smallest id not in use: with 0, 1 and 3 taken it gives 2. Ids of deleted items are
// handed out again, so a remembered id can later stand for another search.
int64_t SearchList::getFreeID() const
{
    for (int64_t id = 0;; ++id)
        if (std::none_of(mItems.begin(), mItems.end(), [&](const Item& i) { return i->ID == id; })) return id;
}

// Compares addresses only and never reads through `item`, so a pointer to an item already gone can
// be passed.
SearchList::Item SearchList::findItem(const SearchItem* item) const
{
    const auto found =
        std::find_if(mItems.begin(), mItems.end(), [&](const Item& i) { return i.get() == item; });
    return found == mItems.end() ? Item() : *found;
}

SearchList::Item SearchList::findItem(int64_t id) const
{
    const auto found = std::find_if(mItems.begin(), mItems.end(), [&](const Item& i) { return i->ID == id; });
    return found == mItems.end() ? Item() : *found;
}

// The item itself is excluded by ID and not by address, so a copy of a listed item can be passed
// without finding its original.
SearchList::Item SearchList::findEqualItem(const SearchItem& item) const
{
    for (const Item& candidate : mItems)
        if (!candidate->isEmpty() && candidate->ID != item.ID && candidate->isSameSearch(item))
            return candidate;
    return Item();
}

// ---------------------------------------------------------------------------------------------
// The history

SearchHistory::SearchHistory(Database& database, int32_t limit) : SearchList(database), mLimit(limit)
{
    // These calls reach virtual methods of this class, so they have to run here; in the base
    // constructor the overrides would not be in place yet.
    if (checkTable())
        load();
    else
        createTable();
}

bool SearchHistory::removeDuplicatesOf(int64_t id)
{
    Item kept;
    for (const Item& item : mItems)
        if (item->ID == id) kept = item;
    if (!kept) return false;
    // Ids are collected first because deleteItem() erases from `mItems`, which would upset a loop
    // over it. With ids 9, 7 and 4 holding the same search and 9 kept, this gathers 7 and 4, and
    // then 4 goes before 7.
    std::vector<int64_t> duplicates;
    for (const Item& item : mItems)
        if (item != kept && !item->isEmpty() && item->isSameSearch(*kept)) duplicates.push_back(item->ID);
    if (duplicates.empty()) return false;
    for (auto id = duplicates.rbegin(); id != duplicates.rend(); ++id)
        deleteItem(*id);
    // Once for the whole batch; load() relies on the notification below when this returns true.
    mDatabase.incrementChangeCounter();
    mDatabase.notifySearchListChanged();
    return true;
}

void SearchHistory::sortItems()
{
    // Stable, so items created in the same second keep their relative order.
    std::stable_sort(mItems.begin(), mItems.end(),
                     [](const Item& a, const Item& b) { return a->created > b->created; });
}

// Removes at most one item per call, to match the one that insertItem() has just added.
void SearchHistory::applyLimit()
{
    if (static_cast<int64_t>(mItems.size()) <= mLimit) return;
    // Items from the current second are spared, which protects the one just inserted. If all of
    // them are that new, none goes and the list stays above its limit for now.
    const int64_t second = now();
    Item oldest;
    // With a limit of 3 and times 100, 90, 90 and 80, the item of 80 goes. Among equally old ones
    // the first in the list is chosen.
    for (const Item& item : mItems)
        if (item->created < second && (!oldest || item->created < oldest->created)) oldest = item;
    if (oldest) deleteItem(oldest->ID);
}

// The exception lets a new, still empty search stay until the next insertion removes it.
void SearchHistory::removeEmptyItems(int64_t exceptID)
{
    std::vector<int64_t> empty;
    for (const Item& item : mItems)
        if (item->isEmpty() && item->ID != exceptID) empty.push_back(item->ID);
    for (int64_t id : empty)
        deleteItem(id);
}

// ---------------------------------------------------------------------------------------------
// The saved searches

SavedSearches::SavedSearches(Database& database) : SearchList(database)
{
    // An existing table gets the predefined searches before load(), so that the one read brings
    // them into memory too. In the other branch the table has to be made first, as there is
    // nothing yet to install into.
    if (checkTable())
    {
        installPredefinedSearches(database.getSqliteDatabase());
        load();
    }
    else
    {
        createTable();
        installPredefinedSearches(database.getSqliteDatabase());
    }
}

void SavedSearches::sortItems()
{
    // Compares bytes, so upper case comes before lower case: "Zoo" stands before "apple".
    std::stable_sort(mItems.begin(), mItems.end(),
                     [](const Item& a, const Item& b) { return a->name < b->name; });
}

} // namespace HB_Presets

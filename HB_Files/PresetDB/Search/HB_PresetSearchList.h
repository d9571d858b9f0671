#pragma once
/* The browser's two lists of searches per preset database: the search history (newest first, at
   most `limit` entries) and the saved searches (by name; the product's predefined searches are
   installed among them once, HB_PredefinedSearches.h). Each list mirrors a table of the preset
   database file, so it survives restarts and is shared by every instance on the database; the
   in-memory list changes only after its table did. Items are shared with the browser's search
   folders. GUI thread. */

#include "PresetDB/Search/HB_PresetSearch.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace HB_Sqlite
{
class Database;
}

namespace HB_Presets
{

class Database;

// What a search list needs of the editor's view manager: its translations and its message
// dialog (button set as a bit mask, OK 1).
class UserMessages
{
  public:
    virtual ~UserMessages() = default;
    virtual std::string translate(const std::string& key) = 0;
    virtual int32_t showMessage(const std::string& title, const std::string& text, int32_t buttons,
                                int32_t style) = 0;
};

// Whether the table ("schema.table" or "table") has exactly these columns with these declared
// types, in any order.
bool hasTableStructure(HB_Sqlite::Database& connection, const std::string& tableName,
                       const std::vector<std::pair<std::string, std::string>>& columns);
// A list stored as "12,40,41"; throws std::invalid_argument on a part that is not a decimal number.
std::vector<int64_t> splitIDs(const std::string& text);

class SearchList
{
  public:
    using Item = std::shared_ptr<SearchItem>;

    explicit SearchList(Database& database) : mDatabase(database) {}
    virtual ~SearchList() = default;
    SearchList(const SearchList&) = delete;
    SearchList& operator=(const SearchList&) = delete;

    virtual std::string getTitle() const = 0;
    virtual std::vector<std::string> getCommands() const = 0;
    virtual bool removeDuplicatesOf(int64_t id) = 0;
    virtual void sortItems() = 0;
    virtual std::string getTableName() const = 0;
    virtual std::string getOrderBy() const = 0;
    virtual void applyLimit() = 0;
    virtual void removeEmptyItems(int64_t exceptID) = 0;

    // False when the table is missing or (logged) has another structure.
    bool checkTable();
    // Makes the table; rows of an old table of another structure that read back are carried over.
    void createTable();
    void load();
    // Re-reads the table without telling anyone: nothing when it cannot be read, else the id of
    // the newest item, if any.
    std::optional<std::optional<int64_t>> readTable();

    // An item with a free id and the current time, stored; empty when it could not be stored. The
    // search path is part of the search, so it is set before the item is stored.
    Item addSearch(const std::string& text, const std::vector<int64_t>& includedTags,
                   const std::vector<int64_t>& wholeGroups, const std::optional<std::string>& name,
                   const std::optional<std::string>& searchPath = std::nullopt);
    bool insertItem(const Item& item);
    bool updateItem(const Item& item);
    // A new text and tags for the item; its search path stays.
    bool updateSearch(const Item& item, const std::string& text, const std::vector<int64_t>& includedTags,
                      const std::vector<int64_t>& wholeGroups);
    void deleteItem(int64_t id);
    // A name the file system refuses is reported to the user and changes nothing.
    void renameItem(UserMessages& messages, const Item& item, const std::string& newName);
    void clear();
    // "Clear" clears the list; any other name does nothing and gives false.
    bool performCommand(const std::string& name);

    int64_t getFreeID() const;
    Item findItem(const SearchItem* item) const;
    // By id: the list is re-read whole after another instance wrote, so pointers go stale.
    Item findItem(int64_t id) const;
    // The first other non-empty item with the same search.
    Item findEqualItem(const SearchItem& item) const;
    const std::vector<Item>& items() const { return mItems; }

  protected:
    Database& mDatabase; // not owned
    std::vector<Item> mItems;
};

class SearchHistory : public SearchList
{
  public:
    // Loads the table when it has the right structure, else makes it.
    SearchHistory(Database& database, int32_t limit);

    std::string getTitle() const override { return "Search History"; }
    std::vector<std::string> getCommands() const override { return {"Clear"}; }
    // Deletes the other non-empty items of the same search; true when any went.
    bool removeDuplicatesOf(int64_t id) override;
    void sortItems() override; // newest first
    std::string getTableName() const override { return "main.searchHistory"; }
    std::string getOrderBy() const override { return "created DESC"; }
    // Above the limit, deletes the oldest item created before the current second.
    void applyLimit() override;
    void removeEmptyItems(int64_t exceptID) override;

  private:
    int32_t mLimit;
};

class SavedSearches : public SearchList
{
  public:
    // Installs the predefined searches not yet installed, then loads (or makes) the table.
    explicit SavedSearches(Database& database);

    std::string getTitle() const override { return "Saved Searches"; }
    std::vector<std::string> getCommands() const override { return {}; }
    bool removeDuplicatesOf(int64_t) override { return false; }
    void sortItems() override; // by name, bytewise
    std::string getTableName() const override { return "main.savedSearches"; }
    std::string getOrderBy() const override { return "name COLLATE NOCASE"; }
    void applyLimit() override {}
    void removeEmptyItems(int64_t) override {}

    // True when predefined searches were found to install (HB_PredefinedSearches.cpp).
    bool installPredefinedSearches(HB_Sqlite::Database& connection);
};

} // namespace HB_Presets

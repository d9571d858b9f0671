#pragma once
// The tags database: the catalogue of tags a preset can carry, an SQLite file built from the
// product's tag definition file (".tags", the header grammar without marker) beside it, with the
// path of that file followed by "db". It is rebuilt only when the definition file is newer.
// Numbering: groups count from 0 in creation order (children share the counter); the tags of
// group g are g x 10000 onwards; the favourites group's tags are the mark numbers themselves.
//
// A build writes a file of its own beside the target and renames it into place only when it is
// complete: a build that fails half way leaves the old database (or none), and two processes
// opening at once never write into one file together.

#include "PresetDB/Scan/HB_Parser.h"

#include <cstdint>
#include <optional>
#include <string>

namespace HB_Sqlite
{
class Database;
}

namespace HB_Tags
{

// Creates the tags database when it is missing or older than the definition file. A definition
// file naming a key, a category or a tag twice ends the build with std::runtime_error.
void buildDatabase(const std::string& tagsDatabasePath, const std::string& tagDefinitionPath,
                   const std::string& nksMapPath);
// The tables and the globals row; the product is the definition file's stem without its last
// 8 characters. Failures are written to the standard error stream.
void createTagDatabase(HB_Sqlite::Database& connection, const std::string& tagDefinitionStem);
// The favourites group (id 0, mode 2, when missing) and its marks 0 to count - 1, count clamped
// to 2 ... 98; marks already there are kept.
void addFavouriteTags(HB_Sqlite::Database& connection, int32_t count);

// The favourite mark names shared with the preset lists: "Junk" for 0, "Favourite N" for 1 to 98.
std::string favouriteMarkName(int32_t mark);

class DatabaseCreationDelegate : public HB_Parser::Delegate
{
  public:
    explicit DatabaseCreationDelegate(HB_Sqlite::Database& database) : mDatabase(database) {}

    void setFavourite(int32_t count) override;
    void beginKey(std::string_view key) override;
    int64_t beginCategory(std::string_view key, std::string_view category,
                          std::optional<std::string_view> subValue) override;
    void setValue(std::string_view key, std::string_view category, std::string_view value,
                  std::optional<std::string_view> subValue, HB_TextEncoding encoding) override;
    bool finish() override { return true; }
    bool categoryPerValue() override { return false; }
    bool requiresHeader() override { return false; }
    void setShowsCategoryGroups(bool show) override;
    std::optional<int32_t> favourites() override
    {
        return mHasFavouriteCount ? std::optional<int32_t>(mFavouriteCount) : std::nullopt;
    }

  private:
    HB_Sqlite::Database& mDatabase; // the tags database being built
    int32_t mFavouriteCount = 0;
    bool mHasFavouriteCount = false;
    int64_t mCurrentGroupID = 0;
    bool mHasCurrentGroup = false;
    int64_t mCurrentSubGroupID = 0;
    bool mInSubGroup = false;
    int64_t mNextGroupID = 0;
    int64_t mNextTagID = 0;
    bool mShowsCategoryGroups = true;
    bool mShowsCategoryGroupsSet = false;
};

} // namespace HB_Tags

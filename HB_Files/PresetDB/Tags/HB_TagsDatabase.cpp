/*
 * Creates the tags database and decides when an existing one has to be replaced. The decision
 * rests on which files exist and on their times; a build then fills a temporary file inside one
 * transaction and renames it over the target. The definition parser drives a delegate that turns
 * each call into group and tag rows. That delegate numbers rows from running counters and
 * remembers the open group, so its calls must come in file order: a key, then its categories, with
 * each value following the group it belongs to.
 */
#include "PresetDB/Tags/HB_TagsDatabase.h"

#include "PresetDB/Tags/HB_NKSMapping.h"
#include "PresetDB/Search/HB_PredefinedSearches.h"
#include "PresetDB/Sqlite/HB_Sqlite.h"
#include "PresetDB/Tags/HB_TagCatalogue.h"

#include <algorithm>
#include <atomic>
#include <boost/iostreams/device/mapped_file.hpp>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace HB_Tags
{

namespace
{

// Size of the id block of one group: the tags of group 3 start at 30000 and those of group 4 at
// 40000.
constexpr int64_t kTagsPerGroup = 10000;
// Two marks give "Junk" and "Favourite 1"; this is also the count used when no definition is read.
constexpr int32_t kFewestMarks = 2;
constexpr int32_t kMostMarks = 98;
constexpr size_t kProductSuffixLength = 8; // "_Presets" after the product in the definition file's stem

// The drops come first so that the script also runs on a database that already has these tables.
// tagGroupID and tagID are primary keys, so inserting an id a second time fails.
constexpr const char* kCreateScript =
    "DROP TABLE IF EXISTS tagGlobals;DROP TABLE IF EXISTS tags;DROP TABLE IF EXISTS tagGroups;DROP TABLE IF "
    "EXISTS "
    "NKSTypes;DROP TABLE IF EXISTS NKSFeatureApplicationModes;DROP TABLE IF EXISTS NKSCharacterModes;DROP "
    "TABLE IF EXISTS "
    "NKSCategoryModes;DROP TABLE IF EXISTS NKSPreDefinedModes;DROP TABLE IF EXISTS NKSPreDefinedTypes;"
    "CREATE TABLE NKSPreDefinedModes(mode TEXT NOT NULL);"
    "CREATE TABLE NKSPreDefinedTypes(type TEXT NOT NULL,subtype TEXT NOT NULL);"
    "CREATE TABLE NKSFeatureApplicationModes(feature TEXT NOT NULL,mode TEXT NOT NULL);"
    "CREATE TABLE NKSCharacterModes(character TEXT NOT NULL,mode TEXT NOT NULL);"
    "CREATE TABLE NKSCategoryModes(category TEXT NOT NULL,subcategory TEXT NOT NULL,mode TEXT NOT NULL);"
    "CREATE TABLE NKSTypes(maptype INTEGER NOT NULL,category TEXT NOT NULL,subcategory TEXT NOT NULL,type "
    "TEXT NOT NULL,subtype "
    "TEXT NOT NULL);"
    "CREATE TABLE tagGroups(tagGroupID INTEGER PRIMARY KEY NOT NULL,name TEXT NOT NULL,mode INTEGER NOT "
    "NULL,parentID "
    "INTEGER,alt TEXT);"
    "CREATE TABLE tags(tagID INTEGER PRIMARY KEY NOT NULL,name TEXT NOT NULL,tagGroupID INTEGER NOT NULL,alt "
    "TEXT);"
    "CREATE TABLE tagGlobals(version INT NOT NULL,product TEXT NOT NULL,creation INT NOT NULL,displaysGroups "
    "INT NOT "
    "NULL,NKSKind INT NOT NULL,NKSVersion INT NOT NULL);";

std::optional<std::string> optionalText(std::optional<std::string_view> text)
{
    return text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
}

// An empty path counts as missing, and the error code keeps a failing status call from throwing.
bool pathExists(const std::string& path)
{
    std::error_code error;
    return !path.empty() && fs::exists(fs::status(path, error));
}

// A file name beside the target that no other build (thread or process) uses.
std::string buildPathFor(const std::string& target)
{
    // The process id separates processes and the atomic counter separates threads within one,
    // giving names such as "x.build-4711-0". Staying in the target's directory keeps the later
    // rename within one file system.
    static std::atomic<int> counter{0};
    return target + ".build-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

// The definition file, then the NKS map and the predefined searches beside the map when it exists.
void buildFromDefinition(HB_Sqlite::Database& connection, const std::string& tagDefinitionPath,
                         const std::string& nksMapPath)
{
    std::error_code error;
    // Without a regular definition file the database gets the favourites alone, and neither the
    // map nor the searches are read.
    if (!fs::is_regular_file(tagDefinitionPath, error))
    {
        addFavouriteTags(connection, kFewestMarks);
        return;
    }
    std::string_view text;
    boost::iostreams::mapped_file_source mapped;
    // A file of length zero cannot be mapped, so it is left unmapped and the parser receives empty
    // text.
    if (fs::file_size(tagDefinitionPath) > 0)
    {
        mapped.open(tagDefinitionPath);
        text = std::string_view(mapped.data(), mapped.size());
    }
    // The text is a view into the mapping, so the mapping has to stay open until the parser
    // returns; the delegate copies what it keeps into strings.
    DatabaseCreationDelegate delegate(connection);
    HB_Parser::parseMetaHeader(text, delegate);
    if (!pathExists(nksMapPath)) return;
    NKSMapping(nksMapPath, connection);
    // The searches file takes the map's directory and stem: "dir/A.nksmap" leads to "dir/A"
    // followed by the suffix.
    const fs::path map(nksMapPath);
    HB_Presets::createPredefinedSearchesTable(
        connection, (map.parent_path() / (map.stem().string() + HB_Presets::kPredefinedSearchesSuffix)).string());
}

} // namespace

std::string favouriteMarkName(int32_t mark)
{
    return mark == 0 ? "Junk" : "Favourite " + std::to_string(mark);
}

// The product name is cut by length alone: "Synth_Presets" has 13 characters and leaves "Synth".
// An SQLite failure is printed and does not reach the caller.
void createTagDatabase(HB_Sqlite::Database& connection, const std::string& tagDefinitionStem)
{
    try
    {
        connection.exec(kCreateScript);
        // a stem shorter than the suffix is the product itself
        const std::string product =
            tagDefinitionStem.size() < kProductSuffixLength
                ? tagDefinitionStem
                : tagDefinitionStem.substr(0, tagDefinitionStem.size() - kProductSuffixLength);
        // The single globals row has to exist before the definition is parsed, because
        // setShowsCategoryGroups only updates it and an UPDATE on an empty table changes nothing.
        HB_Sqlite::Statement insert(connection,
                                    "INSERT INTO tagGlobals(version, product, creation, displaysGroups, "
                                    "NKSKind, NKSVersion) VALUES(1, ?, ?,1,1,0);");
        insert.bind(1, product);
        insert.bind(2, static_cast<int64_t>(std::time(nullptr)));
        int code = insert.step();
        // 101 is SQLITE_DONE.
        if (code != 101) HB_Sqlite::throwError(connection.handle(), code);
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        std::fprintf(stderr, "sqlite error createing tag database:%s\n", e.what());
    }
}

void addFavouriteTags(HB_Sqlite::Database& connection, int32_t count)
{
    // A count of 0 becomes 2 and a count of 200 becomes 98, whose last mark is "Favourite 97".
    const int32_t marks = std::clamp(count, kFewestMarks, kMostMarks);
    std::optional<int64_t> group = findTagGroupID(connection, nullptr, "Favourites", 0, false);
    if (!group)
    {
        insertTagGroup(connection, 0, "Favourites", 2, std::nullopt, std::nullopt);
        group = 0;
    }
    for (int32_t mark = 0; mark < marks; ++mark)
    {
        const std::string name = favouriteMarkName(mark);
        // Skipping marks already present makes the call repeatable: a later call with a higher
        // count adds just the missing ones.
        if (findTagID(connection, name, *group)) continue;
        // The mark number serves as the tag id and, except for "Junk", as the alternative name, so
        // "Favourite 3" can also be found as "3".
        insertTag(connection, mark, name, *group,
                  mark == 0 ? std::nullopt : std::optional<std::string>(std::to_string(mark)));
    }
}

namespace
{

// The epoch of the file clock does not matter, as two such values are only compared with each
// other. last_write_time throws for a missing file, so check existence first.
int64_t modifiedSecond(const std::string& path)
{
    return std::chrono::duration_cast<std::chrono::seconds>(fs::last_write_time(path).time_since_epoch())
        .count();
}

// Builds the database beside the target and renames it into place when complete; an empty
// definition path gives the favourites group alone.
void writeDatabase(const std::string& target, const std::string& tagDefinitionPath,
                   const std::string& readDefinition, const std::string& nksMapPath)
{
    // The inner block closes the connection before the rename, so the file that moves into place
    // is committed and no longer open here. When something throws, unwinding closes the connection
    // too before the handler deletes the partial file.
    const std::string building = buildPathFor(target);
    try
    {
        {
            HB_Sqlite::Database connection(building.c_str());
            // one transaction: nobody sees the file before the rename, so no row needs a sync of its own
            HB_Sqlite::Transaction transaction(connection);
            // The product comes from tagDefinitionPath even when readDefinition is empty, so a
            // database holding only favourites still names its product.
            createTagDatabase(connection, fs::path(tagDefinitionPath).stem().string());
            if (readDefinition.empty())
                addFavouriteTags(connection, kFewestMarks);
            else
                buildFromDefinition(connection, readDefinition, nksMapPath);
            transaction.commit();
        }
        fs::rename(building, target);
    }
    catch (...)
    {
        std::error_code error;
        // The overload with an error code does not throw, so the exception that ended the build is
        // the one passed on.
        fs::remove(building, error);
        throw;
    }
}

} // namespace

void buildDatabase(const std::string& tagsDatabasePath, const std::string& tagDefinitionPath,
                   const std::string& nksMapPath)
{
    const bool databaseExists = pathExists(tagsDatabasePath);
    if (!pathExists(nksMapPath))
    {
        // without a map the definition file is not read, and an existing database stays
        if (!databaseExists) writeDatabase(tagsDatabasePath, tagDefinitionPath, "", "");
        return;
    }
    // With a map present, a missing definition keeps an existing database; if there is no database
    // either, one with only the favourites is written.
    const bool definitionExists = pathExists(tagDefinitionPath);
    if (databaseExists && !definitionExists) return;
    // Times are compared in whole seconds, and a tie counts as up to date.
    if (databaseExists && modifiedSecond(tagsDatabasePath) >= modifiedSecond(tagDefinitionPath)) return;
    writeDatabase(tagsDatabasePath, tagDefinitionPath, tagDefinitionPath, nksMapPath);
}

// ---------------------------------------------------------------------------------------------
// The definition file's calls

void DatabaseCreationDelegate::setFavourite(int32_t count)
{
    addFavouriteTags(mDatabase, count);
    mFavouriteCount = count;
    mHasFavouriteCount = true;
    mNextTagID += count;
}

void DatabaseCreationDelegate::beginKey(std::string_view keyView)
{
    const std::string key(keyView);
    // Only top-level groups are compared, so a key may share its name with a category. The
    // exception leaves through writeDatabase, which discards the unfinished file.
    if (findTagGroupID(mDatabase, nullptr, key, 0, false))
        throw std::runtime_error("tag list has tag-category with same name: " + key);
    mCurrentGroupID = mNextGroupID;
    mHasCurrentGroup = true;
    // "Character" is the one key given mode 1; other keys get 0, and the favourites group made by
    // addFavouriteTags gets 2.
    insertTagGroup(mDatabase, mCurrentGroupID, key, key == "Character" ? 1 : 0, std::nullopt, std::nullopt);
    // With mNextGroupID at 2, the key becomes group 2, its tags start at 20000 and the next group
    // will be 3.
    mNextTagID = mCurrentGroupID * kTagsPerGroup;
    ++mNextGroupID;
    // Values go to the key's own group again until a category opens.
    mInSubGroup = false;
}

int64_t DatabaseCreationDelegate::beginCategory(std::string_view keyView, std::string_view categoryView,
                                                std::optional<std::string_view> subValue)
{
    const std::string key(keyView), category(categoryView);
    const std::optional<int64_t> group = findTagGroupID(mDatabase, nullptr, key, 0, false);
    if (!group)
        throw std::runtime_error("tag list has not tag-category with name " + key + " requested by " +
                                 category);
    // Categories can only be added to the key opened last; returning to an earlier key ends the
    // build.
    if (!mHasCurrentGroup || *group != mCurrentGroupID)
        throw std::runtime_error("tag list category set to different category");
    if (const auto existing = findTagGroupID(mDatabase, nullptr, category, mCurrentGroupID, true))
    {
        mInSubGroup = true;
        mCurrentSubGroupID = *existing;
        throw std::runtime_error("tag list has sub-category with same name " + category + " of category" +
                                 key);
    }
    // Children draw from the same counter as keys: if the key is group 2, its first category
    // becomes group 3 with tags from 30000.
    mCurrentSubGroupID = mNextGroupID;
    mInSubGroup = true;
    const std::optional<std::string> alt = optionalText(subValue);
    insertTagGroup(mDatabase, mCurrentSubGroupID, category, 0, mCurrentGroupID, alt);
    mNextTagID = mCurrentSubGroupID * kTagsPerGroup;
    ++mNextGroupID;
    // The category is also entered as the first tag of its own group, so a preset can carry the
    // bare category: "Bass" as group 3 gets tag 30000, also named "Bass". This is on unless
    // switched off, and the switch affects only categories opened after it.
    if (!mShowsCategoryGroupsSet || mShowsCategoryGroups)
        insertTag(mDatabase, mNextTagID++, category, mCurrentSubGroupID, alt);
    return mCurrentSubGroupID;
}

// The key and category arguments are ignored; the value goes to the group that the last beginKey
// or beginCategory opened. Names must be unique within that group only.
void DatabaseCreationDelegate::setValue(std::string_view, std::string_view, std::string_view valueView,
                                        std::optional<std::string_view> subValue, HB_TextEncoding)
{
    const std::string value(valueView);
    const int64_t group = mInSubGroup ? mCurrentSubGroupID : mCurrentGroupID;
    if (findTagID(mDatabase, value, group)) throw std::runtime_error("tag already registered: " + value);
    insertTag(mDatabase, mNextTagID++, value, group, optionalText(subValue));
}

// The setting is stored for readers of the database and also kept in the delegate, where
// beginCategory consults it.
void DatabaseCreationDelegate::setShowsCategoryGroups(bool show)
{
    mDatabase.exec(show ? "UPDATE tagGlobals SET displaysGroups=1;"
                        : "UPDATE tagGlobals SET displaysGroups=0;");
    mShowsCategoryGroups = show;
    mShowsCategoryGroupsSet = true;
}

} // namespace HB_Tags

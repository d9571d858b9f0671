/*
 * Moves favourite marks between the database and a JSON file. Export queries the presets of each
 * mark and writes them under the mark's name; applying first compares maker and products with the
 * expected ones, then looks each entry up with getPresetID and sets its mark. In memory a mark is
 * a number, 0 for Junk, and its upper limit comes from the first tag group. JSON errors travel as
 * exceptions to the reading and writing functions, which turn them into a message or a false
 * result.
 */
#include "PresetDB/Database/HB_PresetFavouritesFile.h"

#include "Core/Log/HB_STD_Log.h"
#include "PresetDB/Database/HB_PresetDatabaseImpl.h"
#include "PresetDB/Search/HB_PresetQueries.h"
#include "PresetDB/Manager/HB_PresetTypes.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <unistd.h>

namespace HB_Presets
{

namespace
{

using Json = nlohmann::json;

// The count includes Junk: with six tags the marks run from 0 to 5. Without groups it is 0, so
// loops over all marks do nothing.
int32_t favouriteMarkCount(const HB_Tags::Description& tags)
{
    return tags.groups().empty() ? 0 : static_cast<int32_t>(tags.groups().front()->tags.size());
}

// The marks 1 ... n-1 (Junk left out), or the one given.
std::vector<int32_t> marksOrAll(std::optional<int32_t> mark, int32_t first, const HB_Tags::Description& tags)
{
    // A given mark is passed on as it is, without a check against the count; `first` matters only
    // when none is given.
    if (mark) return {*mark};
    std::vector<int32_t> marks;
    for (int32_t m = first; m < favouriteMarkCount(tags); ++m)
        marks.push_back(m);
    return marks;
}

std::string stringMember(const Json& object, const char* key)
{
    // at() throws for a missing key or a value that is no object, and get() for a member that is
    // no string, so callers need a catch around it.
    return object.at(key).get<std::string>();
}

// A name no other writer of the folder uses at the same time.
std::string temporaryPathFor(const std::string& target)
{
    // The process number separates processes and the counter separates calls within one. Being
    // next to the target keeps the file in the same folder, so the later rename does not have to
    // cross file systems.
    static std::atomic<int> counter{0};
    return target + ".writing-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

} // namespace

int32_t favouriteMarkFromName(const std::string& name)
{
    if (name == "Junk") return 0;
    // Eleven is the shortest valid length: nine letters, a separator and one digit. In "Favourite
    // 7" the number is read from index 10.
    if (name.size() < 11 || name.compare(0, 9, "Favourite") != 0) return -1;
    const long number = std::strtol(name.c_str() + 10, nullptr, 10);
    // strtol gives 0 when it finds no digits, which falls out of the range here. "Favourite 0" is
    // refused as well, so 0 comes from "Junk" alone.
    return number >= 1 && number <= 99 ? static_cast<int32_t>(number) : -1;
}

bool Database::Impl::writeFavouritesFile(const std::string& path, const std::string& manufacturer,
                                         const std::string& mainProduct, const std::string& subProduct,
                                         std::optional<int32_t> mark)
{
    // Built before the try block so that the catch can remove the file.
    const std::string temporary = temporaryPathFor(path);
    try
    {
        Json document = {{"file_type", "favourites"},
                         {"manufacturer", manufacturer},
                         {"main_product", mainProduct},
                         {"sub_product", subProduct}};
        // Without a given mark the export starts at 1 and leaves Junk out; Junk is written only
        // when asked for as mark 0.
        for (int32_t m : marksOrAll(mark, 1, mTagsDescription))
        {
            const BoundQuery query =
                buildTagPresetListQuery(mTagsDescription.getFavouriteTagID(m), true, std::nullopt, false);
            // A mark without presets is still written, as an empty array, and a later apply will
            // then list it among the marks found.
            Json entries = Json::array();
            for (const PresetEntry& entry : queryPresets(query.sql, query.values, {}))
                entries.push_back(
                    {{"db_path", entry.pathText}, {"name", entry.name}, {"extension", entry.extension}});
            document["tag-category-fav"][HB_Tags::favouriteMarkName(m)] = std::move(entries);
        }
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file)
        {
            HB_STD::debugPrintFmt("ERROR: Could not open/create file at '{}'", path);
            return false;
        }
        file << document.dump(4) << '\n';
        file.close();
        // Closing flushes the stream, so a full disk may show only now. The test must stay between
        // close and rename, or a cut-off file could replace the old one.
        if (!file) throw std::runtime_error("the file could not be written");
        std::filesystem::rename(temporary, path);
        return true;
    }
    catch (const std::exception& e)
    {
        std::error_code error;
        // The overload with an error code does not throw for a failed removal, so false is still
        // returned.
        std::filesystem::remove(temporary, error);
        HB_STD::debugPrintFmt("Error writing favourties file to {} - {}", path, e.what());
        return false;
    }
}

FavouritesApplyResult Database::Impl::applyFavouritesFile(const std::string& path,
                                                          const std::string& manufacturer,
                                                          const std::string& mainProduct,
                                                          const std::string& subProduct, bool checkOnly,
                                                          std::optional<int32_t> sourceMark,
                                                          std::optional<int32_t> targetMark)
{
    FavouritesApplyResult result;
    // one transaction for all marks (one sync, not one per preset); what was applied before a
    // failure is committed as well
    std::optional<HB_Sqlite::Transaction> transaction;
    // A check opens no transaction and calls no setter; it runs the same loops just to fill the
    // counts.
    if (!checkOnly) transaction.emplace(mConnection);
    try
    {
        std::ifstream file(path, std::ios::binary);
        if (!file) throw std::runtime_error("the file cannot be opened");
        const Json document = Json::parse(file);
        // `expected` and `labels` are read with the same index, so their order must agree.
        const std::pair<const char*, const std::string*> expected[] = {
            {"manufacturer", &manufacturer}, {"main_product", &mainProduct}, {"sub_product", &subProduct}};
        const char* const labels[] = {"manufacturer", "main product", "sub product"};
        for (size_t i = 0; i < std::size(expected); ++i)
        {
            const std::string found = stringMember(document, expected[i].first);
            // The comparison is exact, including case, and all three values are tested before any
            // mark is set. The early return therefore leaves without a commit and has nothing to
            // keep.
            if (found != *expected[i].second)
            {
                result.message =
                    fmt::format("{} is {}, but expected {}.", labels[i], found, *expected[i].second);
                return result;
            }
        }
        // The key is tested first because operator[] on a const document must not be used with a
        // missing one. With no such object each mark is skipped, and the result has zero counts
        // and no message.
        const Json* marks = document.is_object() && document.contains("tag-category-fav") &&
                                    document["tag-category-fav"].is_object()
                                ? &document["tag-category-fav"]
                                : nullptr;
        // Starts at 0, so Junk is applied if the file has it. Marks the tag description lacks are
        // not tried: with six tags, "Favourite 12" is ignored.
        for (int32_t m : marksOrAll(sourceMark, 0, mTagsDescription))
        {
            if (!marks || !marks->contains(HB_Tags::favouriteMarkName(m))) continue;
            result.marks.push_back(m);
            // With source 2 and target 5, the presets listed under "Favourite 2" get mark 5. With
            // no target each keeps the mark it is listed under.
            const int32_t target = targetMark.value_or(m);
            for (const Json& entry : marks->at(HB_Tags::favouriteMarkName(m)))
            {
                const std::string folder = stringMember(entry, "db_path"), name = stringMember(entry, "name"),
                                  extension = stringMember(entry, "extension");
                const std::optional<int64_t> preset = getPresetID(name, extension, folder);
                if (!preset)
                {
                    HB_STD::debugPrintFmt("Error: file '{}/{}{}' not found. Can not apply {}.", folder, name,
                                          extension, HB_Tags::favouriteMarkName(target));
                    ++result.missingCount;
                    continue;
                }
                // A preset that already has the target mark is counted but not written again.
                if (getFavourite(*preset) == target)
                {
                    ++result.unchangedCount;
                    continue;
                }
                if (!checkOnly) setFavourite(*preset, target);
                ++result.changedCount;
            }
        }
    }
    catch (const std::exception& e)
    {
        // The counts are dropped on an error, although marks set before it are still committed
        // below. Zero counts beside a message do not mean that nothing changed.
        result = FavouritesApplyResult{};
        result.message = fmt::format("Error reading favourites file {} - {}", path, e.what());
    }
    try
    {
        // In a try block of its own, after the reading, so that it is also reached when the
        // reading failed.
        if (transaction) transaction->commit();
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        result = FavouritesApplyResult{};
        result.message = fmt::format("Error reading favourites file {} - {}", path, e.what());
    }
    return result;
}

// Fills the fields in order and stops at the first error, so values read before it stay in the
// result; callers should look at `error` first.
FavouritesFileInfo readFavouritesFile(const std::string& path)
{
    FavouritesFileInfo info;
    try
    {
        std::ifstream file(path, std::ios::binary);
        if (!file) throw std::runtime_error("the file cannot be opened");
        const Json document = Json::parse(file);
        info.manufacturer = stringMember(document, "manufacturer");
        info.mainProduct = stringMember(document, "main_product");
        info.subProduct = stringMember(document, "sub_product");
        // The members come sorted as text, so "Favourite 10" is listed before "Favourite 2".
        if (document.contains("tag-category-fav"))
            for (const auto& member : document["tag-category-fav"].items())
                info.marks.push_back(favouriteMarkFromName(member.key()));
    }
    catch (const std::exception& e)
    {
        info.error = fmt::format("Error scanning favourites file {} - {}", path, e.what());
    }
    return info;
}

// Removes the marks from all presets. Without a list Junk marks stay, since the default starts at
// 1; a list may name 0 to remove them.
void Database::Impl::clearFavourites(const std::optional<std::vector<int32_t>>& marks)
{
    const std::vector<int32_t> cleared = marks ? *marks : marksOrAll(std::nullopt, 1, mTagsDescription);
    for (int32_t mark : cleared)
    {
        // The try block is inside the loop, so an error with one mark does not keep the others
        // from being cleared.
        try
        {
            HB_Sqlite::Statement erase(mConnection, "DELETE FROM main.tagMap WHERE tagID=?;");
            erase.bind(1, static_cast<int64_t>(mark));
            erase.step();
        }
        catch (const HB_Sqlite::sqlite_exception& e)
        {
            HB_STD::debugPrint("sqlite error:%s\n", e.what());
        }
    }
    // Counted even when the list was empty or a deletion failed.
    incrementChangeCounter();
}

// The name is matched without regard to case, for ASCII letters only, while the folder must match
// exactly. If several rows fit, the first one returned is taken.
std::optional<int64_t> Database::Impl::getPresetID(const std::string& name, const std::string& extension,
                                                   const std::string& databaseFolder)
{
    HB_Sqlite::Statement select(
        mConnection,
        "SELECT presetID FROM main.presets WHERE name=? COLLATE NOCASE AND format=? AND path=?;");
    select.bind(1, name);
    select.bind(2, static_cast<int64_t>(presetFormatFromExtension(extension)));
    select.bind(3, databaseFolder);
    if (select.step() != SQLITE_ROW) return std::nullopt;
    return sqlite3_column_int64(select.get(), 0);
}

} // namespace HB_Presets

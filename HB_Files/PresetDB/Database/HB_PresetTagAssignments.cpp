// A preset's favourite mark and tags: rows (presetID, tagID) of main.tagMap. A mark is a tag of
// the favourites group (ids below 10000), at most one per preset.

#include "Core/Log/HB_STD_Log.h"
#include "PresetDB/Database/HB_PresetDatabaseImpl.h"

#include <cstring>
#include <sqlite3.h>

namespace HB_Presets
{

namespace
{

// Limit for the tags of one preset, summed over the groups below "Categories"; addTag refuses at
// this count.
constexpr int32_t kMostCategoryTags = 10;

// Runs a statement of ids once; a statement that does not run to its end throws.
bool runWithIDs(HB_Sqlite::Database& connection, const char* sql, std::initializer_list<int64_t> ids)
{
    HB_Sqlite::Statement statement(connection, sql);
    int index = 1;
    for (int64_t id : ids)
        statement.bind(index++, id);
    statement.run();
    return true;
}

} // namespace

// Adds up the tags the preset holds in the direct or indirect groups that isChildOf accepts below
// "Categories". Two tags in one such group and one in another give 3; groups the preset has no tag
// in add nothing. A description without that group gives 0, so the limit in addTag never applies.
int countCategoryTags(const MetaData& metaData, const HB_Tags::Description& tags)
{
    const HB_Tags::TagGroup* categories = tags.findGroup("Categories", std::strcmp);
    if (!categories) return 0;
    int count = 0;
    for (const auto& group : tags.groups())
        if (group->isChildOf(categories->tagGroupID))
            if (const auto found = metaData.tags.find(group->tagGroupID); found != metaData.tags.end())
                count += static_cast<int>(found->second.size());
    return count;
}

// Gives the tag id of the mark, not its index in the group. No value stands for no mark, for a
// description without favourites and for a logged SQLite error alike.
std::optional<int32_t> Database::Impl::getFavourite(int64_t presetID)
{
    const HB_Tags::TagGroup* favourites = mTagsDescription.findGroup("Favourites", std::strcmp);
    if (!favourites || favourites->tags.empty()) return std::nullopt;
    try
    {
        HB_Sqlite::Statement select(
            mConnection, "select tagID FROM main.tagMap WHERE presetID = ? AND tagID >= ? AND tagID <= ?;");
        select.bind(1, presetID);
        // The first and last tag bound the query, which relies on the group's tags standing in
        // ascending id order.
        select.bind(2, favourites->tags.front().tagID);
        select.bind(3, favourites->tags.back().tagID);
        if (select.step() != SQLITE_ROW) return std::nullopt;
        return static_cast<int32_t>(sqlite3_column_int64(select.get(), 0));
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        HB_STD::debugPrint("sqlite error:%s\n", e.what());
        return std::nullopt;
    }
}

// The index counts within the favourites group and -1 removes the mark. Depending on the mark
// already there, the change is an insert, a delete or an update in place, which keeps a preset at
// one mark.
void Database::Impl::setFavourite(int64_t presetID, int32_t index)
{
    const HB_Tags::TagGroup* favourites = mTagsDescription.findGroup("Favourites", std::strcmp);
    if (!favourites) return;
    // The size is cast to a signed type because -1 is a valid index: compared with an unsigned
    // size it would turn into a huge number and be refused. With five marks, -1 to 4 pass.
    if (index >= static_cast<int32_t>(favourites->tags.size()) || index < -1)
    {
        HB_STD::debugPrint("setFavourite: mark %d out of range", index);
        return;
    }
    try
    {
        // one write transaction from the read to the write: another process's mark in between
        // would otherwise be overwritten or doubled
        HB_Sqlite::Transaction transaction(mConnection);
        const std::optional<int32_t> current = getFavourite(presetID);
        if (!current)
        {
            // There is no mark to remove, so the transaction is left without a commit and the
            // change counter stays as it was.
            if (index == -1) return;
            runWithIDs(mConnection, "INSERT INTO main.tagMap(presetID,tagID) VALUES(?,?);",
                       {presetID, favourites->tags[static_cast<size_t>(index)].tagID});
        }
        else if (index == -1)
            runWithIDs(mConnection, "DELETE FROM main.tagMap WHERE presetID=? AND tagID=?;",
                       {presetID, *current});
        else
            runWithIDs(mConnection, "UPDATE main.tagMap SET tagID=? WHERE presetID=? AND tagID=?;",
                       {favourites->tags[static_cast<size_t>(index)].tagID, presetID, *current});
        // Counted inside the transaction, so that the new mark and the new counter value become
        // visible to other processes together.
        incrementChangeCounter();
        transaction.commit();
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        HB_STD::debugPrint("sqlite error:%s\n", e.what());
    }
}

// A failed query is logged and answers false, the same as a tag that is not there.
bool Database::Impl::hasTag(int64_t presetID, int64_t tagID)
{
    try
    {
        return HB_Sqlite::queryInteger(
                   mConnection, "SELECT COUNT(presetID) FROM main.tagMap WHERE presetID=? AND tagID=?;",
                   {presetID, tagID}) != 0;
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        HB_STD::debugPrint("sqlite error:%s\n", e.what());
        return false;
    }
}

// True means that the preset has the tag afterwards, whether it was added now or before. The limit
// check, the duplicate check and the insert share one transaction, so no other connection can
// write between them.
bool Database::Impl::addTag(int64_t presetID, int64_t tagID)
{
    if (tagID == -1) return false;
    const HB_Tags::TagGroup* group = mTagsDescription.findGroupForTag(tagID);
    try
    {
        HB_Sqlite::Transaction transaction(mConnection);
        // The limit concerns tags of child groups; a tag of a top-level group or of no known group
        // skips it. With 9 category tags one more is accepted, with 10 the call returns false and
        // nothing is written.
        if (group && mTagsDescription.isChildGroup(*group) &&
            countCategoryTags(getMetaData(presetID), mTagsDescription) >= kMostCategoryTags)
            return false;
        // Keeps a second row for the same pair out of tagMap, and leaves the counter alone since
        // nothing changes.
        if (hasTag(presetID, tagID)) return true;
        runWithIDs(mConnection, "INSERT INTO main.tagMap(presetID,tagID) VALUES(?,?);", {presetID, tagID});
        incrementChangeCounter();
        transaction.commit();
        return true;
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        HB_STD::debugPrint("sqlite error:%s\n", e.what());
        return false;
    }
}

// A range with both ends on the same id.
bool Database::Impl::removeTag(int64_t presetID, int64_t tagID)
{
    return removeTagRange(presetID, tagID, tagID);
}

// Both ends belong to the range. The change counter goes up even when no row matched, and true
// says that the statement ran, not that a tag was removed.
bool Database::Impl::removeTagRange(int64_t presetID, int64_t firstTagID, int64_t lastTagID)
{
    try
    {
        const bool done =
            runWithIDs(mConnection, "DELETE FROM main.tagMap WHERE presetID=? AND tagID>=? AND tagID<=?;",
                       {presetID, firstTagID, lastTagID});
        incrementChangeCounter();
        return done;
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        HB_STD::debugPrint("sqlite error:%s\n", e.what());
        return false;
    }
}

// Ids from 10000 up are ordinary tags, so the favourite mark is left out. A failed query counts as
// 0.
int64_t Database::Impl::countTags(int64_t presetID)
{
    try
    {
        return HB_Sqlite::queryInteger(
            mConnection, "SELECT COUNT(tagID) FROM main.tagMap WHERE presetID=? AND tagID >= 10000;",
            {presetID});
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        HB_STD::debugPrint("sqlite error:%s\n", e.what());
        return 0;
    }
}

// Errors are not caught here; addTag relies on its own handler for them. An unknown preset id
// gives empty texts, and empty tags if tagMap has no rows for it.
MetaData Database::Impl::getMetaData(int64_t presetID)
{
    MetaData metaData;
    {
        // The block ends the life of the first statement before the tag query starts.
        HB_Sqlite::Statement select(mConnection,
                                    "SELECT author, desc, use, bank FROM main.presets WHERE presetID=?;");
        select.bind(1, presetID);
        if (select.step() == SQLITE_ROW)
        {
            metaData.author = HB_Sqlite::columnText(select, 0);
            metaData.description = HB_Sqlite::columnText(select, 1);
            metaData.usage = HB_Sqlite::columnText(select, 2);
            metaData.bank = HB_Sqlite::columnText(select, 3);
        }
    }
    // Sorting here is what gives each group's list its ascending ids, since the loop appends in
    // row order.
    HB_Sqlite::Statement tags(mConnection, "SELECT tagID FROM main.tagMap WHERE presetID=? ORDER BY tagID;");
    tags.bind(1, presetID);
    while (tags.step() == SQLITE_ROW)
    {
        const int64_t tagID = sqlite3_column_int64(tags.get(), 0);
        const HB_Tags::TagGroup* group = mTagsDescription.findGroupForTag(tagID);
        // Group 0 is the one left out as marks. A tag that the loaded description does not know is
        // skipped as well, having no group to be filed under.
        if (!group || group->tagGroupID == 0) continue; // marks are not meta data
        metaData.tags[group->tagGroupID].push_back(tagID);
    }
    return metaData;
}

} // namespace HB_Presets

/*
 * Exercises the in-memory tag description and the helpers that insert and look up tag rows in
 * SQLite. A hand-built catalogue with parent and child groups, overlapping ids and alternative
 * names feeds lookups by id and by name, the parsing of name lists and the naming of a preset's
 * tags. The catalogue helpers work on tables filled separately, and the description serves them
 * only as a second source for group names, so the group ids used in both have to agree.
 */
#include "PresetDB/Sqlite/HB_Sqlite.h"
#include "PresetDB/Tags/HB_TagCatalogue.h"
#include "PresetDB/Tags/HB_TagsDescription.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <strings.h>

namespace
{

using HB_Tags::Description;
using HB_Tags::TagGroup;

// Favourites (group 0), a top-level "Categories" (1) with child groups "Bass" (2) and "Lead" (3),
// "Character" (4, mode 1), an empty group (5) and "Genre" (6) which also holds a "Sub".
Description makeTagsCatalogue()
{
    Description description;
    // addGroup returns the stored group, so tags added through the reference end up in the
    // description.
    TagGroup& favourites =
        description.addGroup({0, "Favourites", "Favourites", 2, std::nullopt, std::nullopt});
    favourites.addTag({0, "Junk", {}});
    favourites.addTag({1, "1", {}});
    // The text is split at the slash, which gives the group the two alternative names Category and
    // Cat.
    description.addGroup({1, "Categories", "Categories", 0, std::string("Category / Cat"), std::nullopt});
    TagGroup& bass = description.addGroup({2, "Bass", "Bass", 0, std::string("Low End"), int64_t{1}});
    bass.addTag({20000, "Bass", {}});
    bass.addTag({20001, "Sub", {"Deep"}});
    TagGroup& lead = description.addGroup({3, "Lead", "Lead", 0, std::nullopt, int64_t{1}});
    lead.addTag({30000, "Lead", {"Solo"}});
    TagGroup& character = description.addGroup({4, "Character", "Character", 1, std::nullopt, std::nullopt});
    character.addTag({40000, "Bright", {}});
    character.addTag({40001, "Dark", {}});
    // With this tag Character spans 20001 to 40001, which takes in Lead's 30000 as well, so a
    // lookup by id can't simply take any group whose range fits.
    character.addTag({20001, "Overlap", {}}); // a top-level range that overlaps Bass
    description.addGroup({5, "Empty", "Empty", 0, std::nullopt, std::nullopt});
    TagGroup& genre = description.addGroup({6, "Genre", "Genre", 0, std::nullopt, std::nullopt});
    genre.addTag({60000, "Sub", {}});
    return description;
}

} // namespace

TEST(PresetDBTagsDescription, GroupsRangesAndPairs)
{
    const Description description = makeTagsCatalogue();
    // An even id is paired with the odd one after it, and the odd one leads back: 10000 and 10001
    // give each other.
    EXPECT_EQ(TagGroup::getPairedTagID(10000), 10001);
    EXPECT_EQ(TagGroup::getPairedTagID(10001), 10000);
    EXPECT_EQ(TagGroup::getPairedTagID(0), 1);

    const TagGroup* empty = description.findGroupByID(5);
    ASSERT_NE(empty, nullptr);
    // The range of an empty group is inverted, with the first id at the largest value and the last
    // at the smallest, so no id lies within it.
    EXPECT_EQ(empty->firstTagID, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(empty->lastTagID, std::numeric_limits<int64_t>::min());
    // The two extreme ids each equal one of the empty group's bounds, so a lookup that compared
    // only one bound would wrongly match.
    for (int64_t id : {std::numeric_limits<int64_t>::min(), int64_t{0}, int64_t{50000},
                       std::numeric_limits<int64_t>::max()})
        EXPECT_NE(description.findGroupForTag(id), empty);

    // the child group wins although the top-level group comes later and holds the id too
    EXPECT_EQ(description.findGroupForTag(20001)->name, "Bass");
    EXPECT_EQ(description.findGroupForTag(40000)->name, "Character");
    EXPECT_EQ(description.findGroupForTag(99999), nullptr);
    EXPECT_EQ(description.findTagByID(20001)->name, "Sub");

    EXPECT_EQ(description.findGroupByAltName("Cat")->tagGroupID, 1);
    EXPECT_EQ(description.findGroupByNameOrAlt("Low End")->tagGroupID, 2);
    // The comparison passed in decides about case: strcasecmp accepts "bass" for Bass, strcmp does
    // not.
    EXPECT_EQ(description.findGroup("bass", strcasecmp)->tagGroupID, 2);
    EXPECT_EQ(description.findGroup("bass", std::strcmp), nullptr);
    EXPECT_TRUE(description.hasChildGroups(1));
    EXPECT_EQ(description.getChildGroups(*description.findGroupByID(1)).size(), 2u);
    // A group with child groups counts those, Bass and Lead making 2. A group without any counts
    // its own tags, which are three for Character, the overlapping one included.
    EXPECT_EQ(description.getChildCount(*description.findGroupByID(1)), 2);
    EXPECT_EQ(description.getChildCount(*description.findGroupByID(4)), 3);
    // Bass holds positions 0 and 1 and Lead only 0, so the largest is 1. Character has no child
    // groups, so its own three tags do not matter and the result is 0.
    EXPECT_EQ(description.getMaxChildTagIndex(*description.findGroupByID(1)), 1);
    EXPECT_EQ(description.getMaxChildTagIndex(*description.findGroupByID(4)), 0);
    EXPECT_EQ(description.getFavouriteTagID(1), 1);
}

TEST(PresetDBTagsDescription, TagNamesInEachMode)
{
    const Description description = makeTagsCatalogue();
    // Qualified puts the child group before the tag, as in Bass:Sub, but leaves it out where both
    // have the same name and for tags of a top-level group.
    EXPECT_EQ(description.getTagName(20000, Description::Qualified), "Bass");
    EXPECT_EQ(description.getTagName(20001, Description::Qualified), "Bass:Sub");
    EXPECT_EQ(description.getTagName(40000, Description::Qualified), "Bright");
    // Alternative falls back on the plain name when a tag has no alternative, as with Dark.
    EXPECT_EQ(description.getTagName(20001, Description::Alternative), "Deep");
    EXPECT_EQ(description.getTagName(40001, Description::Alternative), "Dark");
    EXPECT_EQ(description.getTagName(20001, Description::Plain), "Sub");
    EXPECT_EQ(description.getTagName(99999, Description::Plain), "");
    EXPECT_EQ(description.getTagName(40005, Description::Plain), ""); // in range, no such tag
    EXPECT_EQ(description.getTagNames({}), "");
    EXPECT_EQ(description.getTagNames({20001}), "Bass:Sub");
    // An unknown id adds an empty name but keeps its separator, so the text still has one place
    // for each id.
    EXPECT_EQ(description.getTagNames({20000, 99999, 40000}), "Bass, , Bright");
}

TEST(PresetDBTagsDescription, FindingTagsByName)
{
    const Description description = makeTagsCatalogue();
    using Ids = std::vector<int64_t>;
    struct Case
    {
        const char* name;
        HB_Tags::Compare compare;
        Ids ids;
    };
    // The last part names the tag, the part before it the group and the one before that the
    // parent, each by name or alternative name. Genre:Bass:Sub finds nothing because the parent of
    // Bass is Categories. A single part is searched in all groups, so Sub gives both 20001 and
    // 60000.
    const Case cases[] = {
        {"Cat:Bass:Sub", strcasecmp, {20001}},
        {"category:bass:sub", strcasecmp, {20001}},
        {"category:bass:sub", std::strcmp, {}},
        {"Genre:Bass:Sub", strcasecmp, {}},
        {"Cat:Bass:Sub:More", strcasecmp, {}},
        {"Bass:Deep", std::strcmp, {20001}},
        {"Sub", std::strcmp, {20001, 60000}},
        {"Solo", std::strcmp, {30000}},
        {"", std::strcmp, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(description.findTagIDs(c.name, c.compare), c.ids) << c.name;

    const TagGroup& categories = *description.findGroupByID(1);
    // Spaces around the names are dropped and a repeated tag is returned once. Bass alone stands
    // for the tag named like its group, 20000.
    EXPECT_EQ(description.parseTagNames(" Bass , Bass:Sub ,Bass:Sub", categories), (Ids{20000, 20001}));
    // Low End and Deep are alternative names of Bass and Sub, which gives 20001. Empty and Nope
    // match no tag in the child groups and are left out without ending the parsing.
    EXPECT_EQ(description.parseTagNames("Low End:Deep, Empty, Nope, Lead", categories), (Ids{20001, 30000}));
    // The ids come back in ascending order and not in the order of the text.
    EXPECT_EQ(description.parseTagNames("Dark, Bright, Bright, Nope", *description.findGroupByID(4)),
              (Ids{40000, 40001}));
}

TEST(PresetDBTagsDescription, ShowcasePresetTagsAndReset)
{
    Description description = makeTagsCatalogue();
    EXPECT_EQ(description.getShowcaseTagID(), std::nullopt);
    description.addGroup({7, "Mood", "Mood", 0, std::nullopt, std::nullopt}).addTag({70000, "Showcase", {}});
    EXPECT_EQ(description.getShowcaseTagID(), 70000);
    // The showcase tag is found by name and must be unique across all groups. A second one makes
    // the result empty and logs an error with the count.
    description.addGroup({8, "More", "More", 0, std::nullopt, std::nullopt}).addTag({80000, "Showcase", {}});
    LogCapture log;
    EXPECT_EQ(description.getShowcaseTagID(), std::nullopt);
    EXPECT_TRUE(log.contains("ERROR[HB_Tags::Description::getShowcaseTagID]: Multiple Tags with Name "
                             "'Showcase' found (count:2)."));

    HB_Presets::MetaData meta;
    // The tags are keyed by group id. No tag has the id 49999, so it must be missing from the
    // result for group 4.
    meta.tags = {{2, {20000, 20001}}, {4, {40001, 49999}}};
    // Asking for the parent collects the tags stored under its child groups; metadata has no entry
    // for group 1 itself.
    const auto categories = description.getPresetTagsOfGroup(1, meta);
    ASSERT_EQ(categories.size(), 2u);
    EXPECT_EQ(categories[0].name, "Bass:Bass"); // always joined
    EXPECT_EQ(categories[1].name, "Bass:Sub");
    const auto character = description.getPresetTagsOfGroup(4, meta);
    ASSERT_EQ(character.size(), 1u);
    EXPECT_EQ(character[0].name, "Dark");
    EXPECT_TRUE(description.getPresetTagsOfGroup(6, meta).empty());

    // Assigning a new description resets everything: the groups are gone and the settings are back
    // at their constructed values.
    description = Description();
    EXPECT_TRUE(description.groups().empty());
    EXPECT_EQ(description.getNKSMapping(), nullptr);
    EXPECT_EQ(description.NKSKind, 1);
    EXPECT_EQ(description.NKSVersion, 0);
    EXPECT_TRUE(description.displaysGroups);
}

TEST(PresetDBTagsDescription, AlternativeNamesAreSplitAndTrimmed)
{
    // The text is split at each slash and the pieces are trimmed. The double slash leaves an empty
    // piece in the middle, while the one after the last slash is dropped.
    const TagGroup group(9, "G", "G", 0, std::string("Lead / Solo//End /"), std::nullopt);
    EXPECT_EQ(group.altNames, (std::vector<std::string>{"Lead", "Solo", "", "End"}));
    // Empty text gives no pieces at all, not one empty piece.
    EXPECT_EQ(HB_Presets::splitAndTrim("", "[,]"), std::vector<std::string>{});
}

// The catalogue's rows: NULLs for missing optional values, the description as a fallback for
// group names, NULL ids as -1, and failures logged or thrown as each operation promises.
TEST(PresetDBTagCatalogue, RowsGoInAndAreFound)
{
    TempFolder folder;
    HB_Sqlite::Database tags((std::filesystem::path(folder.path()) / "tags.db").c_str());
    // tagID is deliberately no primary key: SQLite would fill in a number for a NULL in an INTEGER
    // PRIMARY KEY, and the Ghost row needs the NULL to stay.
    tags.exec("CREATE TABLE tagGroups(tagGroupID INTEGER, name TEXT, mode INT, parentID INTEGER, alt TEXT);"
              "CREATE TABLE tags(tagID INTEGER, name TEXT, tagGroupID INTEGER, alt TEXT);");
    HB_Tags::insertTagGroup(tags, 1, "Categories", 0, std::nullopt, std::nullopt);
    HB_Tags::insertTagGroup(tags, 2, "Bass", 0, int64_t{1}, std::string("Low End"));
    HB_Tags::insertTag(tags, 20000, "Bass", 2, std::nullopt);
    tags.exec("INSERT INTO tags VALUES(NULL, 'Ghost', 2, NULL);");
    // Only Categories lacks both values, so the count of 1 shows that they were stored as SQL NULL
    // and not as 0 or empty text.
    EXPECT_EQ(HB_Sqlite::queryInteger(
                  tags, "SELECT count(*) FROM tagGroups WHERE parentID IS NULL AND alt IS NULL;"),
              1);

    // With false as the last argument only a group without a parent is found; with true it must
    // lie below the given parent. Bass is therefore found below 1 but not at the top level.
    EXPECT_EQ(HB_Tags::findTagGroupID(tags, nullptr, "Categories", 0, false), 1);
    EXPECT_EQ(HB_Tags::findTagGroupID(tags, nullptr, "Bass", 1, true), 2);
    EXPECT_EQ(HB_Tags::findTagGroupID(tags, nullptr, "Bass", 0, false), std::nullopt);
    const Description description = makeTagsCatalogue();
    // The row holds Low End in its alt column, but the table is searched by name only. The
    // alternative name is found through the description.
    EXPECT_EQ(HB_Tags::findTagGroupID(tags, nullptr, "Low End", 1, true), std::nullopt);
    EXPECT_EQ(HB_Tags::findTagGroupID(tags, &description, "Low End", 1, true), 2);
    EXPECT_EQ(HB_Tags::findTagID(tags, "Bass", 2), 20000);
    // The value -1 keeps a row with a NULL id apart from no row at all, which gives an empty
    // result.
    EXPECT_EQ(HB_Tags::findTagID(tags, "Ghost", 2), -1);
    EXPECT_EQ(HB_Tags::findTagID(tags, "Bass", 3), std::nullopt);

    // Without the tables all four helpers fail: insertTag logs the error, findTagGroupID returns
    // nothing, and insertTagGroup and findTagID throw.
    tags.exec("DROP TABLE tags; DROP TABLE tagGroups;");
    LogCapture log;
    HB_Tags::insertTag(tags, 1, "x", 1, std::nullopt);
    EXPECT_TRUE(log.contains("sqlite error:SQL logic error (rc=1, ext=1): no such table: tags\n"));
    EXPECT_EQ(HB_Tags::findTagGroupID(tags, &description, "Low End", 0, false), std::nullopt);
    EXPECT_THROW(HB_Tags::insertTagGroup(tags, 1, "x", 0, std::nullopt, std::nullopt),
                 HB_Sqlite::exceptions::error);
    EXPECT_THROW(HB_Tags::findTagID(tags, "x", 1), HB_Sqlite::exceptions::error);
}

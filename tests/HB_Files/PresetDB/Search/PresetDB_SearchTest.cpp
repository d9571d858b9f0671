/*
 * Turns search texts into SQL and runs it on a small preset table, to check which presets a user's
 * words, tags, paths and roots find. The fixture fills an in-memory tag description and a database
 * with fourteen presets, whose IDs follow the order of the rows. item() parses a text against
 * those tags. find() builds the list query and the count query from the result, runs both and
 * requires them to agree, so a test that goes through find() checks the two together. Other tests
 * look at the tokenizer, the splitting of tags from text and the rebuilding of a text from an
 * item.
 */
#include "PresetDB/Search/HB_PresetSearch.h"
#include "PresetDB/Tags/HB_TagsDescription.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sqlite3.h>

namespace
{

using HB_Presets::SearchItem;

// Presets with names and meta data to search, tags of a category tree, a mode-1 character group
// and the favourite marks.
class PresetDBSearch : public ::testing::Test
{
  protected:
    PresetDBSearch() : mDatabase((std::filesystem::path(mFolder.path()) / "s.db").c_str())
    {
        mDatabase.exec("CREATE TABLE main.presets(presetID INTEGER PRIMARY KEY NOT NULL,name TEXT NOT "
                       "NULL,format INT NOT "
                       "NULL,path TEXT NOT NULL,last INT NOT NULL,author TEXT,desc TEXT,use TEXT,bank TEXT);"
                       "CREATE TABLE main.tagMap(presetID INTEGER NOT NULL,tagID INTEGER NOT NULL);");
        struct Row
        {
            const char* name;
            const char* path;
            const char* author;
            const char* desc;
            const char* use;
            const char* bank;
        };
        // The first six rows hold "pad" in the name, author, desc, use or bank column, so one word
        // can show which columns are searched. The others come in near pairs, such as a_b and axb,
        // where a wrongly handled wildcard would find both. The two spellings of Café differ in
        // bytes: one accented letter, or a plain e with a combining accent.
        const Row rows[] = {
            {"Pad", "/Local/A", "", "", "", ""},         {"PAD two", "/Local/A", "", "", "", ""},
            {"Lead", "/Local/A", "Padma", "", "", ""},   {"Keys", "/Local/B", "", "a pad", "", ""},
            {"Bell", "/Local/B", "", "", "pads", ""},    {"Organ", "/Local/B", "", "", "", "Padded"},
            {"a_b", "/Local/C", "", "", "", ""},         {"axb", "/Local/C", "", "", "", ""},
            {"Bob's", "/Local/C", "", "", "", ""},       {"Bobs", "/Local/C", "", "", "", ""},
            {"Caf\xc3\xa9", "/Local/D", "", "", "", ""}, {"Cafe\xcc\x81 2", "/Local/D", "", "", "", ""},
            {"100%", "/Local/it's [x]", "", "", "", ""}, {"100 percent", "/Local/D", "", "", "", ""},
        };
        // The IDs count up from 1 in row order. The tag() calls below rely on that, so a new row
        // belongs at the end.
        int64_t id = 1;
        for (const Row& row : rows)
        {
            HB_Sqlite::Statement insert(mDatabase,
                                        "INSERT INTO main.presets VALUES(?, ?, 1, ?, 0, ?, ?, ?, ?);");
            insert.bind(1, id++);
            insert.bind(2, std::string(row.name));
            insert.bind(3, std::string(row.path));
            insert.bind(4, std::string(row.author));
            insert.bind(5, std::string(row.desc));
            insert.bind(6, std::string(row.use));
            insert.bind(7, std::string(row.bank));
            insert.step();
        }
        // The returned reference is used only until the next addGroup call, so nothing here
        // depends on groups staying at the same address.
        HB_Tags::TagGroup& favourites =
            mTags.addGroup({0, "Favourites", "Favourites", 2, std::nullopt, std::nullopt});
        favourites.addTag({0, "Junk", {}});
        favourites.addTag({1, "Favourite 1", {"1"}});
        mTags.addGroup({1, "Categories", "Categories", 0, std::nullopt, std::nullopt});
        // The last value is the ID of Categories, which makes Bass a child group of it.
        HB_Tags::TagGroup& bass = mTags.addGroup({2, "Bass", "Bass", 0, std::nullopt, int64_t{1}});
        // The first tag bears the name of its group and stands for the whole group; 20001 is one
        // tag within it.
        bass.addTag({20000, "Bass", {}});
        bass.addTag({20001, "Sub", {}});
        HB_Tags::TagGroup& character =
            mTags.addGroup({3, "Character", "Character", 1, std::nullopt, std::nullopt});
        // Both tags are in a group of mode 1, where choosing one replaces the other.
        character.addTag({30000, "Bright", {}});
        character.addTag({30001, "Dark", {}});
        tag(1, 20001); // Pad: Bass:Sub
        tag(2, 20000); // PAD two: Bass
        tag(2, 30001); // and Dark
        tag(3, 0);     // Lead: junk
        tag(4, 1);     // Keys: favourite 1
    }

    void tag(int64_t presetID, int64_t tagID)
    {
        HB_Sqlite::Statement insert(mDatabase, "INSERT INTO main.tagMap VALUES(?, ?);");
        insert.bind(1, presetID);
        insert.bind(2, tagID);
        insert.step();
    }

    SearchItem item(const std::string& text)
    {
        // The empty lists mean that the tags of the item come from the # tokens in the text alone.
        SearchItem search;
        search.setSearch(text, {}, {}, mTags);
        return search;
    }

    // The names the list query finds (sorted by name, each once), checked against the count query.
    std::vector<std::string> find(const SearchItem& search, bool showJunk = true,
                                  std::optional<std::string> root = std::nullopt, int64_t rootTag = -1)
    {
        // A root tag counts from 0 upwards; the default -1 switches it off. Both queries get the
        // same arguments, since comparing them would mean nothing otherwise.
        const auto list =
            HB_Presets::buildSearchListQuery(search, mTags, rootTag, rootTag >= 0, root, showJunk);
        const auto count =
            HB_Presets::buildSearchCountQuery(search, mTags, rootTag, rootTag >= 0, root, showJunk);
        HB_Sqlite::Statement select(mDatabase, list.sql.c_str());
        // The SQL holds placeholders, so the values have to be bound before the first step.
        HB_Sqlite::bindAll(select, list.values);
        std::vector<std::string> names;
        while (select.step() == SQLITE_ROW)
        {
            const std::string name = HB_Sqlite::columnText(select, 1);
            // Looks only at the name before, which is enough because the rows arrive sorted by
            // name. A preset that is returned more than once is thus listed once.
            if (names.empty() || names.back() != name) names.push_back(name);
        }
        // Names may stand for presets in this count because no two rows of the fixture have the
        // same name.
        EXPECT_EQ(HB_Sqlite::queryInteger(mDatabase, count.sql.c_str(), count.values),
                  static_cast<int64_t>(names.size()))
            << count.sql;
        return names;
    }

    std::vector<std::string> find(const std::string& text) { return find(item(text)); }

    // The folder is declared before the database on purpose: members are built in this order and
    // destroyed in reverse. The constructor takes the database path from the folder, and the
    // connection closes before the folder object ends.
    TempFolder mFolder;
    HB_Sqlite::Database mDatabase;
    HB_Tags::Description mTags;
};

using Names = std::vector<std::string>;

} // namespace

TEST_F(PresetDBSearch, WordsAreLookedForInEveryField)
{
    // One hit for each column: Bell by use, Keys by desc, Lead by author, Organ by bank, and the
    // two Pads by name. Case plays no part, neither in the match nor in the order.
    EXPECT_EQ(find("pad"), (Names{"Bell", "Keys", "Lead", "Organ", "Pad", "PAD two"}));
    EXPECT_EQ(find("name:pad"), (Names{"Pad", "PAD two"}));
    EXPECT_EQ(find("author:pad"), Names{"Lead"});
    EXPECT_EQ(find("author: pad"), find("pad")); // a prefix before a blank is no prefix
    // Words without an operator must all match.
    EXPECT_EQ(find("pad two"), Names{"PAD two"});
    EXPECT_EQ(find("pad OR organ"), (Names{"Bell", "Keys", "Lead", "Organ", "Pad", "PAD two"}));
    EXPECT_EQ(find("pad NOT two"), (Names{"Bell", "Keys", "Lead", "Organ", "Pad"}));
    // The complement of the first search: 14 presets less the 6 with "pad" leaves 8.
    EXPECT_EQ(find("NOT pad"),
              (Names{"100 percent", "100%", "a_b", "axb", "Bob's", "Bobs", "Cafe\xcc\x81 2", "Caf\xc3\xa9"}));
    // The words may match in different columns. Lead has "pad" in its author and "lead" in its
    // name.
    EXPECT_EQ(find("pad AND (lead OR keys)"), (Names{"Keys", "Lead"}));
    EXPECT_EQ(find("\"pad two\""), Names{"PAD two"});
}

// Wildcards only in exact matches, and then only the ones typed as * and ?; the characters LIKE
// and SQL treat specially stay literal.
TEST_F(PresetDBSearch, PatternsMatchWhatWasTyped)
{
    // The underscore would match any character in LIKE and find axb too; here it has to stay
    // literal.
    EXPECT_EQ(find("name=a_b"), Names{"a_b"});
    EXPECT_EQ(find("name=a?b"), (Names{"a_b", "axb"}));
    EXPECT_EQ(find("name=Bob*"), (Names{"Bob's", "Bobs"}));
    EXPECT_EQ(find("Bob's"), Names{"Bob's"});
    // As a wildcard the percent sign would also find "100 percent".
    EXPECT_EQ(find("100%"), Names{"100%"});
    // An exact match with nothing finds presets without a name, and there are none.
    EXPECT_EQ(find("name=\"\""), Names{});
    // Without the equals sign the star is an ordinary character, and no field contains "a*b".
    EXPECT_EQ(find("a*b"), Names{});
    EXPECT_EQ(find("Caf\xc3\xa9"), (Names{"Cafe\xcc\x81 2", "Caf\xc3\xa9"})); // both spellings
    EXPECT_EQ(find("x'; DROP TABLE presets; --"), Names{});
    // The text above was searched as a value and not run as SQL: the table is still there with all
    // its rows.
    EXPECT_EQ(HB_Sqlite::queryInteger(mDatabase, "SELECT count(*) FROM main.presets;"), 14);

    const auto query =
        HB_Presets::buildSearchCountQuery(item("Bob's name=x"), mTags, 0, false, std::nullopt, true);
    EXPECT_EQ(query.sql.find("Bob"), std::string::npos); // the statement holds placeholders only
    // Percent, underscore and backslash each get a backslash in front. The quote stays as it is,
    // because the text is bound and not pasted into the statement.
    EXPECT_EQ(HB_Presets::escapeLikeText("50%_a\\b'"), "50\\%\\_a\\\\b'");
}

TEST_F(PresetDBSearch, UnreadableTextsGiveNoTextCondition)
{
    // Unbalanced brackets and prefixes without a usable word yield no tokens. The search then has
    // no text condition and finds all 14 presets instead of none.
    for (const char* text : {"(pad", "pad)", "name:=x", "name:(x)", "author:"})
    {
        SCOPED_TRACE(text);
        EXPECT_TRUE(HB_Presets::tokenizeSearchText(text).empty());
        EXPECT_EQ(find(text).size(), 14u);
    }
    EXPECT_EQ(HB_Presets::tokenizeSearchText("a:b:c"), (std::vector<std::string>{"a:", "b:", "c"}));
    EXPECT_EQ(find("foo:pad"), Names{}); // an unknown prefix is searched as text
}

TEST_F(PresetDBSearch, TagTokens)
{
    // A tag token runs to the next # and is trimmed, so it may contain blanks. The # followed by
    // blanks alone gives no token.
    EXPECT_EQ(HB_Presets::splitSearchText("pad #Bass warm #  #x").tagTokens,
              (std::vector<std::string>{"Bass warm", "x"}));
    // A # inside a word, inside quotes or at the very end starts no tag and remains in the text.
    EXPECT_EQ(HB_Presets::splitSearchText("a#b \"#c\" #").freeText, "a#b \"#c\" #");

    const SearchItem bass = item("#Bass");
    EXPECT_EQ(bass.tagsIncluded, std::vector<int64_t>{20000});
    EXPECT_EQ(item("#tag=Bass").tagsIncluded, bass.tagsIncluded);
    EXPECT_EQ(item("#TAG = bass").tagsIncluded, bass.tagsIncluded);
    // The word "tag" before an equals sign is optional and read without regard to case or blanks,
    // but a token with several equals signs names no tag.
    EXPECT_TRUE(item("#a=b=c=d").tagsIncluded.empty());
    EXPECT_EQ(find("#Bass:Sub"), Names{"Pad"});
    EXPECT_EQ(find("#Bass:any"), (Names{"Pad", "PAD two"}));
    // the sub-group's first tag stands for the sub-group: its sub-tags' presets too
    EXPECT_EQ(find("#Bass"), (Names{"Pad", "PAD two"}));
    // Tags of different groups must all be present. Only preset 2 has both 20000 and 30001.
    EXPECT_EQ(find("#Bass #Dark"), Names{"PAD two"});
    EXPECT_EQ(find("pad #Dark"), Names{"PAD two"});
    EXPECT_EQ(find("#Favourite 1"), Names{"Keys"});

    // exclusive pairs and a child group's whole-group tag
    SearchItem search = item("#Bright");
    // Bright (30000) gives way to Dark (30001), as the character group allows one of them at a
    // time.
    search.includeTag(30001, mTags);
    EXPECT_EQ(search.tagsIncluded, std::vector<int64_t>{30001});
    search.includeTag(20001, mTags);
    // The tag for all of Bass takes the place of 20001, which it covers. That leaves 30001 and
    // 20000, in the order they were added.
    search.includeTag(20000, mTags);
    EXPECT_EQ(search.tagsIncluded, (std::vector<int64_t>{30001, 20000}));
    EXPECT_EQ(search.buildSearchText(mTags, true), "#Dark #Bass");
    // The star survives in the exact name match, where it is a wildcard, and is dropped from the
    // plain word "soft*".
    EXPECT_EQ(item("name=Lead* soft* #Bass:*").buildSearchText(mTags, true), "name=Lead* soft #Bass:*");
}

TEST_F(PresetDBSearch, RootsJunkAndPaths)
{
    // Unlike "#Bass" in a search, the root tag does not cover its sub-tags: Pad, which has 20001,
    // is not found.
    EXPECT_EQ(find(item(""), true, std::nullopt, 20000), Names{"PAD two"}); // exactly the root tag
    // Lead carries tag 0, the junk mark, and so disappears as soon as junk is not shown.
    EXPECT_EQ(find(item("lead"), false), Names{});
    EXPECT_EQ(find(item("lead"), true), Names{"Lead"});
    SearchItem excluding = item("pad");
    // The two IDs remove PAD two (20000) and Pad (20001). Lead then depends on the junk switch
    // alone.
    excluding.tagsExcluded = {20000, 20001};
    EXPECT_EQ(find(excluding, false), (Names{"Bell", "Keys", "Organ"}));
    EXPECT_EQ(find(excluding, true), (Names{"Bell", "Keys", "Lead", "Organ"}));
    EXPECT_EQ(find(item("pad"), true, "/Local/B"), (Names{"Bell", "Keys", "Organ"}));

    SearchItem inPath = item("");
    inPath.searchPath = "it's [x]";
    // The path is searched for a part of it, and the quote and the brackets count literally.
    EXPECT_EQ(find(inPath), Names{"100%"});
    inPath.searchPath = "%";
    // No path contains a percent sign. If it were taken as a wildcard, every preset would be
    // found.
    EXPECT_EQ(find(inPath), Names{});
}

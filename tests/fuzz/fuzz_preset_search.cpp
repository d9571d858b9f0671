// Feeds arbitrary search texts to the search translation: the item, its text written back, and
// its count and list queries prepared and run with their bound values on a small in-memory
// preset table. A query SQLite cannot read (operators in a row) fails with an SQLite error; no
// text ever changes what a statement does.

#include "PresetDB/Search/HB_PresetSearch.h"
#include "PresetDB/Tags/HB_TagsDescription.h"

#include <cstddef>
#include <cstdint>
#include <sqlite3.h>
#include <stdexcept>
#include <string>

namespace
{

HB_Tags::Description makeSearchTags()
{
    HB_Tags::Description tags;
    HB_Tags::TagGroup& favourites =
        tags.addGroup({0, "Favourites", "Favourites", 2, std::nullopt, std::nullopt});
    favourites.addTag({0, "Junk", {}});
    favourites.addTag({1, "Favourite 1", {"1"}});
    tags.addGroup({1, "Categories", "Categories", 0, std::nullopt, std::nullopt});
    HB_Tags::TagGroup& bass = tags.addGroup({2, "Bass", "Bass", 0, std::string("Low"), int64_t{1}});
    bass.addTag({20000, "Bass", {}});
    bass.addTag({20001, "Sub", {"Deep"}});
    HB_Tags::TagGroup& character =
        tags.addGroup({3, "Character", "Character", 1, std::nullopt, std::nullopt});
    character.addTag({30000, "Bright", {}});
    character.addTag({30001, "Dark", {}});
    tags.addGroup({4, "Features", "Features", 0, std::nullopt, std::nullopt}).addTag({40000, "Mono", {}});
    return tags;
}

void runQuery(HB_Sqlite::Database& database, const HB_Presets::BoundQuery& query)
{
    try
    {
        HB_Sqlite::Statement statement(database, query.sql.c_str());
        HB_Sqlite::bindAll(statement, query.values);
        while (statement.step() == SQLITE_ROW)
        {
        }
    }
    catch (const HB_Sqlite::sqlite_exception&)
    {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const HB_Tags::Description tags = makeSearchTags();
    static HB_Sqlite::Database database = []
    {
        HB_Sqlite::Database made(":memory:");
        made.exec(
            "CREATE TABLE main.presets(presetID INTEGER PRIMARY KEY NOT NULL,name TEXT NOT NULL,format INT "
            "NOT NULL,path "
            "TEXT NOT NULL,last INT NOT NULL,author TEXT,desc TEXT,use TEXT,bank TEXT);"
            "CREATE TABLE main.tagMap(presetID INTEGER NOT NULL,tagID INTEGER NOT NULL);"
            "INSERT INTO main.presets "
            "VALUES(1,'Pad',1,'/Local/A',0,'Ann','warm','','B'),(2,'Bob''s',1,'/Local/B',0,'','','','');"
            "INSERT INTO main.tagMap VALUES(1,20001),(2,0),(2,30000);");
        return made;
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    HB_Presets::SearchItem item;
    item.setSearch(text, {}, {}, tags);
    item.searchPath = text.substr(0, 8);
    item.buildSearchText(tags, true);
    const bool showJunk = size % 2 == 0;
    runQuery(database,
             HB_Presets::buildSearchCountQuery(item, tags, 20000, size % 3 == 0, "/Local", showJunk));
    runQuery(database, HB_Presets::buildSearchListQuery(item, tags, 0, false, std::nullopt, showJunk));
    if (database.tableExists("main.presets", "table") == false) __builtin_trap(); // a text changed the schema
    return 0;
}

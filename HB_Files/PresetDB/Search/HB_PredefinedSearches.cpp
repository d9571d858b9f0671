#include "PresetDB/Search/HB_PredefinedSearches.h"

#include "Core/Log/HB_STD_Log.h"
#include "PresetDB/Search/HB_PresetSearchList.h"
#include "PresetDB/Sqlite/HB_Sqlite.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

namespace HB_Presets
{

namespace
{

void stepAndReset(HB_Sqlite::Statement& statement)
{
    statement.step();
    sqlite3_reset(statement.get());
    sqlite3_clear_bindings(statement.get());
}

void insertSearches(HB_Sqlite::Database& tagsDatabase, const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const nlohmann::json document = nlohmann::json::parse(file);
    HB_Sqlite::Statement insert(tagsDatabase,
                                "INSERT INTO predefinedSearches(id, name, search) VALUES(?,?,?);");
    if (!document.contains("predefinedSearches")) return;
    int count = 0;
    for (const nlohmann::json& element : document.at("predefinedSearches"))
    {
        const std::string id = element.at("id").get<std::string>();
        const std::string name = element.at("name").get<std::string>();
        const std::string search = element.at("search").get<std::string>();
        HB_STD::debugPrint("  %d-id:'%s' name:'%s' search:'%s'", ++count, id.c_str(), name.c_str(),
                           search.c_str());
        insert.bind(1, id);
        insert.bind(2, name);
        insert.bind(3, search);
        stepAndReset(insert);
    }
}

} // namespace

void createPredefinedSearchesTable(HB_Sqlite::Database& tagsDatabase, const std::string& path)
{
    tagsDatabase.exec("DROP TABLE IF EXISTS predefinedSearches;");
    std::error_code error;
    if (!std::filesystem::exists(path, error))
    {
        HB_STD::debugPrint("No file @ '%s' - Predefined Searches are not created.", path.c_str());
        return;
    }
    HB_STD::debugPrint("Creating Predefined Searches from file '%s':", path.c_str());
    tagsDatabase.exec(
        "CREATE TABLE predefinedSearches(id TEXT NOT NULL, name TEXT NOT NULL, search TEXT NOT NULL);");
    try
    {
        insertSearches(tagsDatabase, path);
    }
    catch (const nlohmann::json::exception& e)
    {
        // a damaged file of an optional feature must not cost the tags database
        HB_STD::debugPrint("ERROR: Predefined Searches file '%s' not read: %s", path.c_str(), e.what());
    }
}

bool SavedSearches::installPredefinedSearches(HB_Sqlite::Database& connection)
{
    if (!connection.tableExists("tagsDB.predefinedSearches", "table")) return false;
    if (!connection.tableExists("main.installedSearches", "table"))
        connection.exec("CREATE TABLE main.installedSearches(id TEXT NOT NULL);");
    struct Pending
    {
        std::string id, name, search;
    };
    std::vector<Pending> pending;
    try
    {
        HB_Sqlite::Statement select(connection,
                                    "SELECT id, name, search FROM tagsDB.predefinedSearches WHERE id "
                                    "NOT IN (SELECT id FROM main.installedSearches);");
        while (select.step() == SQLITE_ROW)
            pending.push_back({HB_Sqlite::columnText(select, 0), HB_Sqlite::columnText(select, 1),
                               HB_Sqlite::columnText(select, 2)});
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        HB_STD::debugPrint("sqlite error:%s\n", e.what());
        return false;
    }
    if (pending.empty()) return false;
    HB_Sqlite::Statement record(connection, "INSERT INTO main.installedSearches(id) VALUES(?);");
    for (const Pending& search : pending)
    {
        HB_STD::debugPrint("Creating Saved Search: '%s'-'%s'-'%s'", search.id.c_str(), search.name.c_str(),
                           search.search.c_str());
        try
        {
            addSearch(search.search, {}, {}, search.name);
        }
        catch (const HB_Sqlite::sqlite_exception& e)
        {
            HB_STD::debugPrint("sqlite error:%s\n", e.what());
        }
        try
        {
            record.bind(1, search.id);
            stepAndReset(record);
        }
        catch (const HB_Sqlite::sqlite_exception& e)
        {
            HB_STD::debugPrint("sqlite error:%s\n", e.what());
        }
    }
    return true;
}

} // namespace HB_Presets

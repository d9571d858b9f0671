// Edits of presets and folders made by the browser: adding files, deleting, renaming and moving
// presets and whole folders, meta data fields, and the folder cache walked anew. Folder
// conditions bind their texts: GLOB wildcards in a folder name match only themselves.

#include "Core/Log/HB_STD_Log.h"
#include "PresetDB/Database/HB_PresetDatabaseImpl.h"
#include "PresetDB/Search/HB_PresetQueries.h"
#include "PresetDB/Manager/HB_PresetTypes.h"

#include <algorithm>
#include <filesystem>
#include <sqlite3.h>

namespace fs = std::filesystem;

namespace HB_Presets
{

namespace
{

// The folder and everything below it, in the column: "(column GLOB ? OR column = ?)".
BoundQuery folderCondition(const std::string& column, const std::string& folder)
{
    return {"(" + column + " GLOB ? OR " + column + " = ?)", {escapeGlobText(folder) + "/*", folder}};
}

void runBoundEdit(HB_Sqlite::Database& connection, const std::string& sql, const HB_Sqlite::BindValues& values)
{
    HB_Sqlite::Statement statement(connection, sql.c_str());
    HB_Sqlite::bindAll(statement, values);
    statement.run(); // a refused edit throws: the caller says so instead of losing it quietly
}

} // namespace

std::vector<int64_t> Database::Impl::findPresetIDs(const std::string& name, const std::string& extension)
{
    std::vector<int64_t> ids;
    try
    {
        HB_Sqlite::Statement select(mConnection,
                                    "SELECT presetID FROM main.presets WHERE name=? AND format=?;");
        select.bind(1, name);
        select.bind(2, static_cast<int64_t>(presetFormatFromExtension(extension)));
        while (select.step() == SQLITE_ROW)
            ids.push_back(sqlite3_column_int64(select.get(), 0));
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        HB_STD::debugPrint("sqlite error:%s\n", e.what());
    }
    return ids;
}

std::optional<int64_t> Database::Impl::getPresetIDForPath(const std::string& filePath)
{
    const fs::path path(filePath);
    const std::string folder = getDBPath(path.parent_path().string());
    if (folder.empty()) return std::nullopt;
    return getPresetID(path.stem().string(), path.extension().string(), folder);
}

std::string Database::Impl::getPresetFolder(int64_t presetID)
{
    try
    {
        HB_Sqlite::Statement select(mConnection, "SELECT path FROM main.presets WHERE presetID=?;");
        select.bind(1, presetID);
        return select.step() == SQLITE_ROW ? HB_Sqlite::columnText(select, 0) : std::string();
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        HB_STD::debugPrint("sqlite error:%s\n", e.what());
        return {};
    }
}

std::pair<int64_t, bool> Database::Impl::addPreset(const std::string& filePath, int64_t givenID,
                                                   bool useGivenID)
{
    if (!isNotAppleDoubleFile(filePath)) return {0, false};
    const std::pair<int64_t, bool> result = addPresetFile(filePath, givenID, useGivenID);
    tellDelegates([this](DatabaseUpdatesDelegate& d) { d.handlePresetChanged(*mOwner); });
    tellDelegates([this](DatabaseUpdatesDelegate& d) { d.handlePresetListChanged(*mOwner); });
    return result;
}

void Database::Impl::addPresetsInFolder(const std::string& folder)
{
    namespace fs = std::filesystem;
    // links to folders are not followed; a folder the walk cannot read throws to the caller
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    {
        std::error_code ignored;
        if (entry.is_regular_file(ignored)) addPreset(entry.path().string(), 0, false);
    }
}

std::vector<int64_t> Database::Impl::addPresets(const std::vector<PresetAddition>& files)
{
    std::vector<int64_t> ids(files.size(), 0);
    if (files.empty()) return ids;
    try
    {
        HB_Sqlite::Transaction transaction(mConnection);
        for (size_t index = 0; index < files.size(); ++index)
        {
            const PresetAddition& file = files[index];
            if (!isNotAppleDoubleFile(file.filePath)) continue;
            const int64_t id = addPresetFile(file.filePath, 0, false).first;
            ids[index] = std::max<int64_t>(id, 0);
            if (id <= 0 || !file.favouriteFrom) continue;
            if (const std::optional<int32_t> mark = getFavourite(*file.favouriteFrom)) setFavourite(id, *mark);
        }
        transaction.commit();
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        HB_STD::debugPrintFmt("ERROR: could not add {} presets - {}", files.size(), e.what());
        ids.assign(files.size(), 0);
    }
    tellDelegates([this](DatabaseUpdatesDelegate& d) { d.handlePresetChanged(*mOwner); });
    tellDelegates([this](DatabaseUpdatesDelegate& d) { d.handlePresetListChanged(*mOwner); });
    return ids;
}

std::pair<int64_t, bool> Database::Impl::addPresetFile(const std::string& filePath, int64_t givenID,
                                                       bool useGivenID)
{
    const RootFolder* root = findRoot(filePath, false);
    const std::string prefix = root ? root->first : std::string(), top = root ? root->second : std::string();
    const std::pair<int64_t, bool> result =
        scanSinglePresetFile(filePath, prefix, top, givenID, useGivenID, true);
    incrementChangeCounter();
    return result;
}

void Database::Impl::deletePresetRows(int64_t presetID, bool keepFavourite)
{
    runBoundEdit(mConnection,
             keepFavourite ? "DELETE FROM main.tagMap WHERE presetID=? AND tagID >= 10000;"
                           : "DELETE FROM main.tagMap WHERE presetID=?;",
             {presetID});
    runBoundEdit(mConnection, "DELETE FROM main.presets WHERE presetID=?;", {presetID});
}

bool Database::Impl::deletePreset(int64_t presetID, bool keepFavourite)
{
    HB_Sqlite::Transaction transaction(mConnection);
    try
    {
        deletePresetRows(presetID, keepFavourite);
        transaction.commit();
        incrementChangeCounter();
        return true;
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        HB_STD::debugPrint("could not delete preset with id=%d, error: %s\n", static_cast<int>(presetID),
                           e.what());
        return false;
    }
}

void Database::Impl::renamePreset(int64_t presetID, const std::string& name)
{
    HB_Sqlite::Transaction transaction(mConnection);
    try
    {
        runBoundEdit(mConnection, "UPDATE main.presets SET name=? WHERE presetID=?;", {name, presetID});
        transaction.commit();
        incrementChangeCounter();
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        HB_STD::debugPrint("sqlite error:%s\n", e.what());
    }
}

void Database::Impl::setPresetPath(int64_t presetID, const std::string& databaseFolder)
{
    try
    {
        runBoundEdit(mConnection, "UPDATE main.presets SET path=? WHERE presetID=?;", {databaseFolder, presetID});
        incrementChangeCounter();
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        HB_STD::debugPrint("sqlite error:%s\n", e.what());
    }
}

void Database::Impl::movePath(const std::string& oldFolder, const std::string& newFolder, bool rebuild)
{
    std::vector<std::string> paths;
    try
    {
        const BoundQuery condition = folderCondition("path", oldFolder);
        HB_Sqlite::Statement select(
            mConnection,
            ("SELECT path FROM main.presets WHERE " + condition.sql + " GROUP BY path;").c_str());
        HB_Sqlite::bindAll(select, condition.values);
        while (select.step() == SQLITE_ROW)
            paths.push_back(HB_Sqlite::columnText(select, 0));
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        HB_STD::debugPrint("sqlite error:%s\n", e.what());
    }
    paths.push_back(oldFolder);
    for (const std::string& path : paths)
    {
        const std::string moved =
            fs::path(path) == fs::path(oldFolder) ? newFolder : newFolder + path.substr(oldFolder.size());
        try
        {
            runBoundEdit(mConnection, "UPDATE main.presets SET path=? WHERE path=?;", {moved, path});
        }
        catch (const HB_Sqlite::sqlite_exception& e)
        {
            HB_STD::debugPrint("sqlite error:%s\n", e.what());
        }
    }
    if (rebuild) rebuildFolderCache();
    incrementChangeCounter();
}

void Database::Impl::deletePresetsInFolder(const std::string& databaseFolder)
{
    const BoundQuery presets = folderCondition("path", databaseFolder);
    const BoundQuery folders = folderCondition("dbPath", databaseFolder);
    {
        HB_Sqlite::Transaction transaction(mConnection);
        try
        {
            runBoundEdit(mConnection,
                     "DELETE FROM main.tagMap WHERE presetID IN (SELECT presetID FROM main.presets WHERE " +
                         presets.sql + ");",
                     presets.values);
            runBoundEdit(mConnection, "DELETE FROM main.presets WHERE " + presets.sql + ";", presets.values);
            runBoundEdit(mConnection, "DELETE FROM main.dirCache WHERE " + folders.sql + ";", folders.values);
            transaction.commit();
            incrementChangeCounter();
        }
        catch (const HB_Sqlite::sqlite_exception& e)
        {
            HB_STD::debugPrint("could not delete presets in dir '%s', error: %s\n", databaseFolder.c_str(),
                               e.what());
        }
    }
    std::lock_guard<std::mutex> hold(mFolderTreeMutex);
    reloadTrees();
}

void Database::Impl::setMetaDataField(int64_t presetID, HB_PresetMetaDataType type, const std::string& text)
{
    static const std::pair<HB_PresetMetaDataType, const char*> kColumns[] = {
        {HB_PresetMetaAuthor, "author"},
        {HB_PresetMetaDescription, "desc"},
        {HB_PresetMetaUsage, "use"},
        {HB_PresetMetaName, "name"},
        {HB_PresetMetaBank, "bank"}};
    const char* column = "";
    for (const auto& [candidate, name] : kColumns)
        if (candidate == type) column = name;
    try
    {
        if (!*column) throw HB_Sqlite::sqlite_exception("no column for this meta data type");
        runBoundEdit(mConnection, std::string("UPDATE main.presets SET ") + column + "=? WHERE presetID=?;",
                 {text, presetID});
        incrementChangeCounter();
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        HB_STD::debugPrintFmt("could not change field {} to '{}' for presetID {}, error: {}", column, text,
                              presetID, e.what());
    }
}

void Database::Impl::updateBankName(HB_PresetMetaDataType type, const std::string& oldText,
                                    const std::string& newText)
{
    const char* sql = type == HB_PresetMetaBank     ? "UPDATE main.presets SET bank=? WHERE bank=?;"
                      : type == HB_PresetMetaAuthor ? "UPDATE main.presets SET author=? WHERE author=?;"
                                                    : nullptr;
    if (!sql) return;
    try
    {
        runBoundEdit(mConnection, sql, {newText, oldText});
        incrementChangeCounter();
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        HB_STD::debugPrint("ERROR: Database::Impl::updateBankName() query '%s' sqlite error:%s\n", sql,
                           e.what());
    }
}

bool Database::Impl::rebuildFolderCache()
{
    if (mEventBatchOpen) return false;
    std::lock_guard<std::mutex> hold(mFolderTreeMutex);
    mTreeBValid = false;
    mTreeB.children.clear();
    for (const auto& root : mRootFolders)
    {
        try
        {
            const std::string top = fs::canonical(root.second).string();
            if (fs::is_directory(top)) scanDirectory(mTreeB, false, top, root.first, top, root, false);
        }
        catch (const std::exception& e)
        {
            HB_STD::debugPrintFmt("ERROR: during recreating folder cache '{}' - {}", root.second, e.what());
            HB_STD::debugPrint("       some folders and presets might be missing in the preset browser.");
        }
    }
    mTreeBValid = true;
    mTreeAValid = false;
    try
    {
        saveFolderCache(mTreeB, mConnection, false);
        loadFolderCache(mTreeA, mConnection, false);
    }
    catch (const HB_Sqlite::sqlite_exception& e)
    {
        HB_STD::debugPrint("sqlite error:%s\n", e.what());
    }
    mTreeAValid = true;
    incrementChangeCounter();
    return true;
}

} // namespace HB_Presets

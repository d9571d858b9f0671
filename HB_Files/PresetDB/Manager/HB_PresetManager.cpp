/*
 * Hands out preset lists and keeps the databases behind them, one per file, until the process
 * ends. A database that fails to open goes from openDatabase to recover and, if damaged, to
 * rebuildDamaged; the outcome is recorded so that later requests share it. The destructor writes
 * the favourites of finished databases to copy files, which rebuildDamaged can read back in a
 * later run. The type-name registry has its own lock; the manager's containers have none and rely
 * on being used from one thread.
 */
#include "PresetDB/Manager/HB_PresetManager.h"

#include "Core/Log/HB_STD_Log.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "Files/HB_FilesystemSupport.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetDB/Sqlite/HB_PresetDatabaseTrouble.h"
#include "PresetDB/Manager/HB_PresetTypes.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/Folders/PresetDBFolder.h"
#include "PresetList/Model/PresetListEditor.h"
#include "Platform/mac/CFRunLoopTimer.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <mutex>

namespace fs = std::filesystem;

namespace
{

// Lists are made on the main thread, but a registry read may come from anywhere.
std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Gives out the shared map itself: take registryMutex first, hold it until the last use, and
// return copies rather than references into the map.
std::map<std::string, std::string>& presetTypeRegistry()
{
    static std::map<std::string, std::string> registry;
    return registry;
}

} // namespace

void registerPresetType(const std::string& shortType, const std::string& longType)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    // emplace leaves an existing key alone, so registering again with each new list is harmless.
    // The arguments swap places here because the long type is the key.
    presetTypeRegistry().emplace(longType, shortType);
}

std::optional<std::string> getShortPresetType(const std::string& longType)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    const auto found = presetTypeRegistry().find(longType);
    return found == presetTypeRegistry().end() ? std::nullopt : std::optional<std::string>(found->second);
}

std::optional<std::string> getLongPresetType(const std::string& shortType)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    for (const auto& [longType, registeredShort] : presetTypeRegistry())
        if (registeredShort == shortType) return longType;
    return std::nullopt;
}

void sqliteLogCallback(void*, int code, const char* message)
{
    // Runs inside SQLite, on whichever thread caused the message, so it must not call SQLite back.
    if (code == SQLITE_NOTICE_RECOVER_WAL || code == SQLITE_WARNING_AUTOINDEX) return;
    HB_STD::debugPrint("sqlite log: (%d) %s\n", code, message ? message : "");
}

std::unique_ptr<PresetDBFolder> scanPresetFolders(HB_FolderKind kind, int32_t domain,
                                                  const std::string& folderName, const std::string& product,
                                                  const std::string& subProduct, const std::string& subFolder,
                                                  const std::string& moduleName)
{
    const HB_OptionalPath found =
        kind == kFolderModules
            ? SFindModuleDirectory(domain, product, subProduct, subFolder, moduleName, kCreateMissing)
            : SFindDirectory(kind, domain, product, subProduct, subFolder, kCreateMissing);
    if (!found)
    {
        HB_STD::debugPrint("HB_View_Interface::scanPresetFolders createDomainFolder failed");
        return nullptr;
    }
    std::string text = found->string();
    // A path ending in a slash has an empty file name, so "/Presets/User/" is cut to
    // "/Presets/User". The length test keeps the root "/" from becoming empty.
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    auto folder = std::make_unique<PresetDBFolder>(folderName, fs::path(text));
    folder->setDraggable(false);
    return folder;
}

HB_PresetManager& HB_PresetManager::getInstance()
{
    static HB_PresetManagerImpl instance;
    return instance;
}

HB_PresetManagerImpl::HB_PresetManagerImpl()
{
    // The lists this manager keeps watch their folders through timers of the main run loop, and
    // remove them when they go at the process's end: the service must be made first, so that it
    // ends after this manager.
    RunLoopTimers::main();
    // SQLite takes the hook only before it starts; a host that started it first keeps its own.
    const int result = sqlite3_config(SQLITE_CONFIG_LOG, sqliteLogCallback, nullptr);
    if (result == SQLITE_OK)
        HB_STD::debugPrint("sqlite log installed.\n");
    else
        HB_STD::debugPrint("sqlite log install error: %d.\n", result);
}

HB_PresetManagerImpl::~HB_PresetManagerImpl()
{
    for (const std::shared_ptr<HB_Presets::Database>& database : databases)
    {
        // The try stands inside the loop so that one failing database does not keep the others
        // from being closed, and because an exception leaving a destructor would end the process.
        try
        {
            keepFavouritesCopy(*database);
            database->close();
        }
        catch (const std::exception& error)
        {
            HB_STD::debugPrint("ERROR: closing a preset database: %s", error.what());
        }
    }
}

std::unique_ptr<ModulePresetList>
HB_PresetManagerImpl::createModulePresetList(PresetListEditor* editor, const std::string& moduleName,
                                             const std::string& moduleShortName, int32_t kind,
                                             size_t maxNameLength)
{
    const std::string longType = presetTypeFromModuleLongName(moduleName);
    registerPresetType(presetTypeFromModuleName(moduleShortName), longType);
    const HB_ProcessDescription description = editor->getProcessDescription();
    auto list =
        std::make_unique<ModulePresetList>(editor, description.sub, moduleName, moduleShortName, kind);
    if (moduleName == "Presets")
    {
        // With no scripts folder the patch list skips its setup but is still returned, so the
        // caller gets a list and not null.
        if (std::optional<fs::path> scripts = editor->getScriptsFolder())
        {
            HB_FilesystemSupport::createDirectory(*scripts);
            setUpPatchList(*list, kind, longType, description, *scripts);
        }
    }
    else
    {
        // Only module lists are set up under this flag. If the setup throws, the list is destroyed
        // with it, so nothing has to lower the flag.
        list->settingUp = true;
        setUpModuleList(*list, kind, longType, description);
        list->settingUp = false;
    }
    list->maxNameLength = maxNameLength;
    return list;
}

std::shared_ptr<HB_Presets::Database> HB_PresetManagerImpl::openDatabase(const fs::path& databaseFile,
                                                                         ModulePresetList& list)
{
    // Paths are compared as written, without asking the disk, so callers must spell a file the
    // same way each time to share its database.
    for (const std::shared_ptr<HB_Presets::Database>& database : databases)
        if (!database->getFilePath().empty() && fs::path(database->getFilePath()) == databaseFile)
            return database;
    if (const auto standIn = standIns.find(databaseFile); standIn != standIns.end()) return standIn->second;
    std::shared_ptr<HB_Presets::Database> database;
    try
    {
        database = std::make_shared<HB_Presets::Database>(databaseFile.string());
    }
    catch (const std::exception& error)
    {
        database = recover(databaseFile, error, list);
    }
    databases.push_back(database);
    return database;
}

fs::path HB_PresetManagerImpl::favouritesCopyFor(const fs::path& databaseFile)
{
    fs::path copy = databaseFile;
    // Replaces the extension instead of adding one: "presets.db" gives "presets.ostrel-fav", so
    // two databases in one folder that differ only by extension would share a copy.
    copy.replace_extension(".ostrel-fav");
    return copy;
}

std::shared_ptr<HB_Presets::Database> HB_PresetManagerImpl::recover(const fs::path& databaseFile,
                                                                    const std::exception& error,
                                                                    ModulePresetList& list)
{
    HB_STD::debugPrintText(fmt::format("ERROR: Preset Database not accessible at {}, {}. Changes to presets "
                                       "might not be saved.",
                                       databaseFile.string(), error.what()));
    const HB_PresetDatabaseTrouble trouble = presetDatabaseTroubleOf(error);
    if (trouble == HB_PresetDatabaseTrouble::kDamaged)
        if (std::shared_ptr<HB_Presets::Database> rebuilt = rebuildDamaged(databaseFile, list))
            return rebuilt;
    tellPresetDatabaseTrouble(*list.getEditor(), trouble, databaseFile, error.what());
    auto database = std::make_shared<HB_Presets::Database>(":memory:");
    standIns[databaseFile] = database;
    return database;
}

std::shared_ptr<HB_Presets::Database> HB_PresetManagerImpl::rebuildDamaged(const fs::path& databaseFile,
                                                                           ModulePresetList& list)
{
    const std::optional<fs::path> kept = moveDamagedDatabaseAside(databaseFile);
    if (!kept) return nullptr;
    std::shared_ptr<HB_Presets::Database> database;
    try
    {
        database = std::make_shared<HB_Presets::Database>(databaseFile.string());
    }
    catch (const std::exception& error)
    {
        HB_STD::debugPrintFmt("ERROR: the preset database {} cannot be made anew: {}", databaseFile.string(),
                              error.what());
        return nullptr;
    }
    const fs::path favourites = favouritesCopyFor(databaseFile);
    std::error_code missing;
    // With the error_code form a missing copy is simply false rather than an exception; the user
    // is then told with an empty path.
    const bool haveFavourites = fs::is_regular_file(favourites, missing);
    if (haveFavourites)
    {
        const HB_ProcessDescription description = list.getEditor()->getProcessDescription();
        database->restoreFavouritesAfterScan(favourites.string(), description.manufacturer, description.main,
                                             description.sub);
    }
    tellPresetDatabaseRebuilt(*list.getEditor(), databaseFile, *kept,
                              haveFavourites ? favourites : fs::path());
    return database;
}

void HB_PresetManagerImpl::keepFavouritesCopy(HB_Presets::Database& database)
{
    // only a complete index: during a scan the marks wait in the scan's dump
    const std::string file = database.getFilePath();
    const auto product = products.find(file);
    // A database without a file or a recorded product has nowhere to put a copy or no names for
    // it. Returning early leaves an earlier copy as it was, so a run that ends before the index is
    // ready does not replace it with partial marks.
    if (file.empty() || product == products.end() || database.getState() != HB_Presets::kStateReady) return;
    const auto& [manufacturer, main, sub] = product->second;
    database.writeFavouritesFile(favouritesCopyFor(file).string(), manufacturer, main, sub, std::nullopt);
}

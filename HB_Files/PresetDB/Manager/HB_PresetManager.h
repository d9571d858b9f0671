#pragma once
/* The preset manager: the one object of the process that makes the editors' preset lists. For
   the patch list ("Presets") it opens the product's preset database once per process and shares
   it among every list and instance that asks for the same file, then builds the browser's tree
   over it (HB_PresetManager_PatchTree.cpp). Module and tuning lists get merged file folders over
   their type's folders, watched by one file-system observer per preset type
   (HB_PresetManager_ModuleLists.cpp). The same unit holds the SQLite log hook and the registry
   of preset type names (long type -> short type).

   Main thread only, except getInstance (a function-local static) and the SQLite log callback,
   which any thread that uses SQLite may call. */

#include "Files/HB_SpecialFolders.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ModulePresetList;
class PresetDBFolder;
class PresetFolder;
class PresetListEditor;
struct HB_ProcessDescription;

namespace HB_FilesystemObserver
{
class Observer;
}
namespace HB_Presets
{
class Database;
}

class HB_PresetManager
{
  public:
    static HB_PresetManager& getInstance();

    // A new list for the editor, never null; the caller owns it. kind: 0 patches, 1 module
    // presets, 2 whole-file module data, 4 tuning files. maxNameLength is stored in the list.
    virtual std::unique_ptr<ModulePresetList> createModulePresetList(PresetListEditor* editor,
                                                                     const std::string& moduleName,
                                                                     const std::string& moduleShortName,
                                                                     int32_t kind, size_t maxNameLength) = 0;
    virtual ~HB_PresetManager() = default;
};

class HB_PresetManagerImpl : public HB_PresetManager
{
  public:
    HB_PresetManagerImpl();           // installs the SQLite log hook
    ~HB_PresetManagerImpl() override; // tells every database's lists that it is closed

    std::unique_ptr<ModulePresetList> createModulePresetList(PresetListEditor* editor,
                                                             const std::string& moduleName,
                                                             const std::string& moduleShortName, int32_t kind,
                                                             size_t maxNameLength) override;

    // The database of that file, made once. A damaged file is moved aside and made anew (the scan
    // rebuilds it); a file that cannot be opened is reported to the user once and stands in
    // memory for the rest of the process.
    std::shared_ptr<HB_Presets::Database> openDatabase(const std::filesystem::path& databaseFile,
                                                       ModulePresetList& list);
    // The copy of the favourite marks kept beside a database file, read back when it is rebuilt.
    static std::filesystem::path favouritesCopyFor(const std::filesystem::path& databaseFile);
    const std::vector<std::shared_ptr<HB_Presets::Database>>& getDatabases() const { return databases; }
    // The observer of a preset type, watching the folder given first; none when it cannot be made.
    std::shared_ptr<HB_FilesystemObserver::Observer> getModuleObserver(const std::string& longType,
                                                                       const std::filesystem::path& folder);

  private:
    struct Roots; // the patch list's domain folders as the database knows them

    // The stand-in after a failure: the file made anew when it was damaged, else (told to the
    // user) an in-memory database.
    std::shared_ptr<HB_Presets::Database> recover(const std::filesystem::path& databaseFile,
                                                  const std::exception& error, ModulePresetList& list);
    std::shared_ptr<HB_Presets::Database> rebuildDamaged(const std::filesystem::path& databaseFile,
                                                         ModulePresetList& list);
    // Opens the database for the list; one that fails is replaced (recover) and opened again.
    std::shared_ptr<HB_Presets::Database> openForList(std::shared_ptr<HB_Presets::Database> database,
                                                      const std::filesystem::path& databaseFile,
                                                      const Roots& roots, ModulePresetList& list,
                                                      const std::filesystem::path& tagsFile,
                                                      const std::filesystem::path& nksMapFile);
    void keepFavouritesCopy(HB_Presets::Database& database);
    void setUpPatchList(ModulePresetList& list, int32_t kind, const std::string& longType,
                        const HB_ProcessDescription& description, const std::filesystem::path& scriptsFolder);
    // The database's folders after "Local" and "User"; the showcase folder, if there is one.
    PresetFolder* buildPatchTree(ModulePresetList& list, HB_Presets::Database& database);
    void setUpModuleList(ModulePresetList& list, int32_t kind, const std::string& longType,
                         const HB_ProcessDescription& description);
    void addRootFileFolder(ModulePresetList& list, const std::string& longType,
                           std::unique_ptr<PresetFolder> folder, const std::filesystem::path& folderToWatch);
    void moveOldUserFolder(ModulePresetList& list, const std::string& longType,
                           const HB_ProcessDescription& description, const std::filesystem::path& userFolder);

    std::vector<std::shared_ptr<HB_Presets::Database>> databases; // in opening order
    // the in-memory database standing for a file that could not be opened (told once)
    std::map<std::filesystem::path, std::shared_ptr<HB_Presets::Database>> standIns;
    // maker, product and sub-product of each database file, as its favourites copy names them
    std::map<std::string, std::array<std::string, 3>> products;
    std::map<std::string, std::shared_ptr<HB_FilesystemObserver::Observer>> observers; // by long type
};

// The registry of preset types: the first short type registered for a long type stays.
void registerPresetType(const std::string& shortType, const std::string& longType);
std::optional<std::string> getShortPresetType(const std::string& longType);
// The first long type (in key order) registered with exactly this short type.
std::optional<std::string> getLongPresetType(const std::string& shortType);
// The long form registered for a preset type ("Filter" gives its list's long name), for menus.
inline std::optional<std::string> presetTypeDisplayName(const std::string& type)
{
    return getLongPresetType(type);
}

// The process-wide SQLite log: every code but 283 and 284 (recovered WAL, automatic index).
void sqliteLogCallback(void* context, int code, const char* message);

// A domain folder of the patch list ("Local", "User") over its special folder (made when
// missing); null, with a log line, when there is none.
std::unique_ptr<PresetDBFolder> scanPresetFolders(HB_FolderKind kind, int32_t domain,
                                                  const std::string& folderName, const std::string& product,
                                                  const std::string& subProduct, const std::string& subFolder,
                                                  const std::string& moduleName);

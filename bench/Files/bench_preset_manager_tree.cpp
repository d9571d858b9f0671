// The preset manager making an editor's "Presets" list over the tagged library
// (BenchTaggedLibrary.h): opening the database, the domain folders with the bank folders below
// "Local", and every virtual folder, filled once the database reports ready, as on opening an
// editor. The library sits where the manager looks for it: the user domain below a temporary
// folder, the database in its folder there.

#include "Shared/BenchPresetListEditor.h"
#include "Shared/BenchTaggedLibrary.h"
#include "BenchUserDomain.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetDB/Manager/HB_PresetManager.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/Folders/PresetDBFolder.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <optional>

namespace
{

namespace fs = std::filesystem;

HB_ProcessDescription benchProduct()
{
    HB_ProcessDescription product{};
    std::strcpy(product.manufacturer, "Maker");
    std::strcpy(product.main, "Quenta3");
    std::strcpy(product.sub, "Quenta3");
    return product;
}

class ManagerBenchEditor : public BenchPresetListEditor
{
  public:
    explicit ManagerBenchEditor(fs::path scriptsFolder)
        : BenchPresetListEditor("PresetManagerBench"), scripts(std::move(scriptsFolder))
    {
        // a scan on opening would find none of the library's presets on the disk and drop them all
        for (const HB_PreferenceDescriptor* d : ModulePresetList::getAllPreferenceDescriptors())
            if (std::strcmp(d->key, "Scan On Startup") == 0)
                setPreference(d->section, d->key, "NO", d->id, d->kind, false);
    }
    HB_ProcessDescription getProcessDescription() override { return benchProduct(); }
    std::optional<fs::path> getScriptsFolder() override { return scripts; }

  private:
    fs::path scripts;
};

// "Local" of the manager's patch list, made in the user domain set up before.
std::string managersLocalFolder()
{
    const HB_ProcessDescription product = benchProduct();
    std::unique_ptr<PresetDBFolder> local = scanPresetFolders(
        kFolderPresets, kDomainLocal, "Local", product.manufacturer, product.main, product.sub, "Presets");
    return local ? local->getDirectory().string() : std::string();
}

// Set up before the library, which makes its bank folders in the domain's "Local".
struct TemporaryUserDomain
{
    TemporaryUserDomain() { benchsupport::useTemporaryUserDomain(); }
};

class ManagerLibrary : private TemporaryUserDomain
{
  public:
    // The library's files under the names the manager opens: the database and the tags database in
    // the user domain's database folder, the tags definition in the scripts folder (the library's).
    ManagerLibrary() : library("presetmanager", managersLocalFolder())
    {
        const HB_ProcessDescription product = benchProduct();
        const HB_OptionalPath databaseFolder =
            SFindDirectoryForDefinition(kFolderPresetDatabase, kDomainUser, &product, kCreateMissing);
        if (!databaseFolder) return;
        // the benchmark runs more than once in the process, over the same user domain
        fs::copy_file(library.databasePath(), *databaseFolder / "Quenta3_Presets.presetsdb",
                      fs::copy_options::overwrite_existing);
        // the definition first: a tags database older than it would be made again, out of step
        fs::copy_file(library.tagsFile(), library.folder() + "/Quenta3_Presets.tags");
        fs::copy_file(library.tagsDatabase(), *databaseFolder / "Quenta3_Presets.tagsdb",
                      fs::copy_options::overwrite_existing);
        ready = true;
    }

    BenchTaggedLibrary library;
    ManagerBenchEditor editor{library.folder()};
    bool ready = false;
};

// The value folders below the parent of that name; -1 without it.
int64_t childCount(ModulePresetList& list, const char* parentName)
{
    const PresetFolder* parent = list.getRootFolder()->find(parentName, false);
    return parent ? static_cast<int64_t>(parent->getNumChildren()) : -1;
}

} // namespace

static void BM_ManagerBuildsThePresetsTreeOf10000Presets(benchmark::State& state)
{
    ManagerLibrary setUp;
    if (!setUp.ready) return state.SkipWithError("no database folder in the user domain");
    std::optional<HB_PresetManagerImpl> manager;
    std::unique_ptr<ModulePresetList> list;
    int64_t authors = 0, banks = 0, folders = 0;
    for (auto _ : state)
    {
        manager.emplace();
        list = manager->createModulePresetList(&setUp.editor, "Presets", "Presets",
                                               ModulePresetList::kPatches, 64);
        manager->getDatabases().front()->getTimerClient().onTimer(); // "ready": the value folders fill
        state.PauseTiming();
        authors = childCount(*list, "Author");
        banks = childCount(*list, "Bank");
        folders = list->getRootFolder()->getNumSubFolders(true);
        list.reset();
        manager.reset();
        state.ResumeTiming();
    }
    state.counters["authors"] = static_cast<double>(authors);
    state.counters["banks"] = static_cast<double>(banks);
    state.counters["folders"] = static_cast<double>(folders);
    state.counters["tags"] = static_cast<double>(setUp.library.tagIDs().size());
    if (authors < BenchTaggedLibrary::kAuthors || banks < BenchTaggedLibrary::kBanks)
        state.SkipWithError("the value folders were not filled: the database was not ready");
}
BENCHMARK(BM_ManagerBuildsThePresetsTreeOf10000Presets)->Unit(benchmark::kMillisecond);

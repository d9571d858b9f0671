// The preset list model's speed over a database of 10,000 presets: selecting a folder that holds
// all of them (the rows a view shows), rebuilding the database folders of a library of 2,000
// folders from the folder cache, one idle-time pass of folder counts (its budget: 10 ms), and
// reading a module folder of 10,000 preset files from the disk.

#include "Shared/BenchPresetFiles.h"
#include "Shared/BenchPresetListEditor.h"
#include "Core/System/HB_TimerClient.h"
#include "Preferences/HB_PreferencesView.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/Folders/PresetDBFolder.h"
#include "PresetList/Model/PresetListEditor.h"
#include "PresetList/Folders/PresetMergedFSFolder.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <stdlib.h>

namespace
{

namespace fs = std::filesystem;

// The row checks compare with this count: BenchLibrary puts this many presets into "/Local/Big",
// and the module folder benchmark writes as many files.
constexpr int kPresets = 10000;
constexpr int kBanks = 40;
constexpr int kSubsPerBank = 49; // with the banks and "Big": 2,001 folders below "Local"

// A scanned database of 10,000 presets, all in "/Local/Big", and a folder cache of 2,000 folders.
class BenchLibrary : public BenchPresetFiles
{
  public:
    // makeTree is static, so the base class can call it while it is being constructed, before this
    // class's members exist. Only "Big" is made on the disk; the banks exist just as nodes of the
    // tree.
    BenchLibrary()
        : BenchPresetFiles(
              "presetlist", kPresets, [](int) { return std::string("/Local/Big"); }, &BenchLibrary::makeTree)
    {
        fs::create_directories(folder() + "/Local/Big");
    }

    // Unlike the tree in bench_presetdb.cpp, this one has a "Local" node between the root and the
    // banks, to match the list's "Local" folder. The sub-folders build both their paths from the
    // parent node, for example "/Local/Bank 3/Sub 7" in the database.
    static HB_Presets::FolderTreeNode makeTree(const std::string& folder)
    {
        HB_Presets::FolderTreeNode root{"/", "/", "/", {}};
        HB_Presets::FolderTreeNode local{folder + "/Local", "/Local", "", {}};
        local.children.push_back({folder + "/Local/Big", "/Local/Big", "", {}});
        for (int bank = 0; bank < kBanks; ++bank)
        {
            const std::string name = "/Bank " + std::to_string(bank);
            HB_Presets::FolderTreeNode node{local.folderPath + name, "/Local" + name, "", {}};
            for (int sub = 0; sub < kSubsPerBank; ++sub)
                node.children.push_back({node.folderPath + "/Sub " + std::to_string(sub),
                                         node.databaseFolder + "/Sub " + std::to_string(sub),
                                         "",
                                         {}});
            local.children.push_back(std::move(node));
        }
        root.children.push_back(std::move(local));
        return root;
    }

    // The patch list over the opened database, as the preset manager builds it.
    std::unique_ptr<ModulePresetList> openList()
    {
        database = std::make_shared<HB_Presets::Database>(databasePath());
        database->addRootFolder("/Local", folder() + "/Local");
        database->open(tagsFile(), "", false, false, false);
        database->getTimerClient().onTimer();
        auto list = std::make_unique<ModulePresetList>(&editor, "Quenta3", "Presets", "main", 0);
        list->createRootFolder()->addChild(std::make_unique<PresetDBFolder>("Local", folder() + "/Local"));
        list->setDatabase(database);
        return list;
    }

    // Lists are given this editor's address, so the library must outlive them. The benchmarks
    // declare it first for that reason.
    BenchPresetListEditor editor{"PresetListBench"};
    std::shared_ptr<HB_Presets::Database> database;
};

} // namespace

static void BM_SelectFolderOf10000Presets(benchmark::State& state)
{
    BenchLibrary library;
    auto list = library.openList();
    // Looked up once, outside the loop. The pointer belongs to the list's tree and would not
    // survive a rebuild of the database folders.
    PresetFolder* big = list->getRootFolder()->findDBPathInPresets("/Local/Big", true);
    if (!big) return state.SkipWithError("no folder");
    for (auto _ : state)
    {
        // The row check is inside the timed loop, so the figure covers selecting the folder and
        // asking for its number of rows.
        list->setSelectedFolder(big, false);
        if (list->getNumItems(0) != kPresets) state.SkipWithError("rows missing");
    }
}
BENCHMARK(BM_SelectFolderOf10000Presets)->Unit(benchmark::kMillisecond);

static void BM_RebuildTreeOf2000Folders(benchmark::State& state)
{
    BenchLibrary library;
    auto list = library.openList();
    // openList has already attached the database, so these passes replace folders that exist and
    // do not fill an empty tree.
    for (auto _ : state)
        list->updateDatabaseFolders();
    state.counters["folders"] = list->getRootFolder()->getNumSubFolders(true);
}
BENCHMARK(BM_RebuildTreeOf2000Folders)->Unit(benchmark::kMillisecond);

static void BM_FolderCountPass(benchmark::State& state)
{
    BenchLibrary library;
    auto list = library.openList();
    // Level 5 goes deeper than the three levels of this tree below its root: "Local", bank and
    // sub-folder.
    list->setFolderExpansionLevel(5);
    list->applyFolderExpansionLevel();
    int64_t counted = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Puts the tree back to uncounted before each pass; otherwise a later pass would find the
        // counts of the one before. No view draws the folders here, so drawnInView is set by hand.
        forEachFolder(list->getRootFolder(),
                      [](PresetFolder* f) { f->countOutdated = f->drawnInView = true; });
        list->handleSearchItemChanged(*library.database); // any change restarts the counting
        state.ResumeTiming();
        list->updateFolderCounts(true);
        state.PauseTiming();
        // Adds up the folders whose outdated flag the pass has cleared. The timer is stopped
        // meanwhile, as walking 2,000 folders would count against the 10 ms budget.
        forEachFolder(list->getRootFolder(),
                      [&counted](PresetFolder* f) { counted += f->countOutdated ? 0 : 1; });
        state.ResumeTiming();
    }
    // The sum over the passes is divided by their number: 2,100 folders counted in 3 passes show
    // as 700.
    state.counters["counted/pass"] =
        benchmark::Counter(static_cast<double>(counted), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FolderCountPass)->Unit(benchmark::kMillisecond);

static void BM_ModuleFolderOf10000Files(benchmark::State& state)
{
    BenchLibrary library;
    const fs::path user = fs::path(library.folder()) / "Modules/User";
    fs::create_directories(user);
    for (int i = 0; i < kPresets; ++i)
        std::ofstream(user / ("Preset " + std::to_string(i) + ".vqp")) << "x";
    // This list gets no database: its rows come from the files written above. The folder is given
    // both its own directory, "Modules/User", and the "Modules" directory above it.
    ModulePresetList list(&library.editor, "Quenta3", "Osc1", "Osc", ModulePresetList::kModulePresets);
    PresetFolder* local = list.createRootFolder()->addChild(
        std::make_unique<PresetModuleRootFSFolder>("Local", user, fs::path(library.folder()) / "Modules"));
    for (auto _ : state)
    {
        list.setSelectedFolder(local, false);
        if (list.getNumItems(0) != kPresets) state.SkipWithError("rows missing");
    }
}
BENCHMARK(BM_ModuleFolderOf10000Files)->Unit(benchmark::kMillisecond);

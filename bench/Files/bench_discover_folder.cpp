// One draw of the discover folder among 20,000 presets, with the number of queries it ran: below a
// display root that holds 60 of them (argument 0), and below one that holds them all (1).

#include "Shared/BenchPresetFiles.h"
#include "Shared/BenchPresetListEditor.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetList/VirtualFolders/DiscoverFolder.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/Folders/PresetDBFolder.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>

namespace
{

namespace fs = std::filesystem;

constexpr int kDiscoverPresets = 20000;
// Used as a divisor: 20000 / 60 gives 333, so ids such as 333, 666 and 999 go to "/Local/Few" and
// those between them to "/Local/Many".
constexpr int kBelowRoot = 60;

// SQLite calls this when a statement starts to run. The context is the counter passed to
// sqlite3_trace_v2 and must be an int64_t.
int countStatement(unsigned, void* context, void*, void*)
{
    ++*static_cast<int64_t*>(context);
    return 0;
}

} // namespace

static void BM_DiscoverDrawAmong20000(benchmark::State& state)
{
    BenchPresetFiles files(
        "discover", kDiscoverPresets,
        [](int id)
        { return std::string(id % (kDiscoverPresets / kBelowRoot) == 0 ? "/Local/Few" : "/Local/Many"); },
        [](const std::string& folder)
        {
            HB_Presets::FolderTreeNode root{"/", "/", "/", {}};
            HB_Presets::FolderTreeNode local{folder + "/Local", "/Local", "", {}};
            local.children.push_back({folder + "/Local/Few", "/Local/Few", "", {}});
            local.children.push_back({folder + "/Local/Many", "/Local/Many", "", {}});
            root.children.push_back(std::move(local));
            return root;
        });
    // The folders named in the tree above must also exist on disk before the database opens.
    fs::create_directories(files.folder() + "/Local/Few");
    auto database = std::make_shared<HB_Presets::Database>(files.databasePath());
    database->addRootFolder("/Local", files.folder() + "/Local");
    database->open(files.tagsFile(), "", false, false, false);
    // No event loop runs here, so the timer callback is called by hand before the list uses the
    // database.
    database->getTimerClient().onTimer();
    BenchPresetListEditor editor("DiscoverBench");
    ModulePresetList list(&editor, "Quenta3", "Presets", "main", 0);
    list.createRootFolder()->addChild(std::make_unique<PresetDBFolder>("Local", files.folder() + "/Local"));
    list.setDatabase(database);
    list.updateDatabaseFolders();
    // The list's folder tree owns the folder; this pointer is borrowed and valid as long as the
    // list keeps it.
    auto* discover =
        static_cast<DiscoverFolder*>(list.getRootFolder()->addChild(std::make_unique<DiscoverFolder>()));
    // 0: the 60 presets of "/Local/Few"; 1: all 20,000 below "/Local"
    list.setDisplayRootFolderByPath(state.range(0) == 0 ? "/Local/Few" : "/Local", false);
    // Tracing starts after the setup, so the count holds only statements run during the draws.
    int64_t statements = 0;
    sqlite3_trace_v2(database->getSqliteDatabase().handle(), SQLITE_TRACE_STMT, countStatement, &statements);
    for (auto _ : state)
    {
        discover->rebuild();
        // Both arguments must give 50 presets, even where the display root holds few more than
        // that. Otherwise the two rows would not compare equal work.
        if (discover->getPresetIDs().size() != 50) state.SkipWithError("not 50 presets");
    }
    // SQLite holds the address of a local variable, so the trace has to go before this function
    // returns.
    sqlite3_trace_v2(database->getSqliteDatabase().handle(), 0, nullptr, nullptr);
    // Averaged over the iterations: 1200 statements in 100 draws are shown as 12.
    state.counters["queries/draw"] =
        benchmark::Counter(static_cast<double>(statements), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DiscoverDrawAmong20000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The preset list control over a folder of 10,000 presets: from selecting the folder to its first
// drawn rows (the browser opening on a big folder), and one wheel step with the redraw it needs.

#include "../../tests/HB_View/Support/ViewCoreTestRig.h"
#include "Shared/BenchPresetFiles.h"
#include "Shared/BenchPresetListEditor.h"
#include "Controls/Browser/HB_View_PresetSelector.h"
#include "Drawing/HB_X11_Context.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/Folders/PresetDBFolder.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

namespace
{

// Also the lower limit for the row check and the base of the turning point when scrolling.
constexpr int kBrowserPresets = 10000;

// The base class prepares the preset files and the database file first. This class then opens the
// database, builds the list with its one folder, and at the end gives the list to the bridge
// through which the selector finds it.
class BrowserLibrary : public BenchPresetFiles
{
  public:
    BrowserLibrary()
        : BenchPresetFiles(
              "browser", kBrowserPresets, [](int) { return std::string("/Local/Big"); },
              [](const std::string& folder)
              {
                  HB_Presets::FolderTreeNode root{"/", "/", "/", {}};
                  HB_Presets::FolderTreeNode local{folder + "/Local", "/Local", "", {}};
                  local.children.push_back({folder + "/Local/Big", "/Local/Big", "", {}});
                  root.children.push_back(std::move(local));
                  return root;
              })
    {
        std::filesystem::create_directories(folder() + "/Local/Big");
        database = std::make_shared<HB_Presets::Database>(databasePath());
        database->addRootFolder("/Local", folder() + "/Local");
        database->open(tagsFile(), "", false, false, false);
        // Without an event loop the timer has to be run by hand once the database is open.
        database->getTimerClient().onTimer();
        list = std::make_unique<ModulePresetList>(&editor, "Quenta3", "Presets", "main", 0);
        list->createRootFolder()->addChild(std::make_unique<PresetDBFolder>("Local", folder() + "/Local"));
        list->setDatabase(database);
        // Set last: until then the bridge answers null for any name.
        bridge.list = list.get();
    }

    class Bridge : public viewcoretest::TableBridge
    {
      public:
        // A name other than the list's own gives null, so the selector must ask for exactly that
        // name.
        ModulePresetList* getModulePresetList(const std::string& name) override
        {
            return list && name == list->getName() ? list : nullptr;
        }
        ModulePresetList* list = nullptr; // borrowed from the library
    };

    BenchPresetListEditor editor{"PresetBrowserBench"};
    // Members are destroyed from the bottom up: the list goes before the database and the editor
    // it was given.
    std::shared_ptr<HB_Presets::Database> database;
    std::unique_ptr<ModulePresetList> list;
    Bridge bridge;
};

// A selector of 400 x 400 bound to the library's list, in a view manager of its own.
struct SelectorBench
{
    // The view manager keeps working with the library's bridge, so the library must outlive this
    // object. Both benchmarks declare the library first for that reason.
    explicit SelectorBench(BrowserLibrary& library) : viewMan(&library.bridge, 0, nullptr)
    {
        selector = static_cast<HB_View_PresetSelector*>(HB_View_PresetSelector::create(&viewMan, &bounds));
        // The selector is made and added to the view manager before it is bound to the list, which
        // it looks up by name.
        viewMan.addTopControl(selector, false);
        selector->setModulePresetList("Presets", nullptr);
    }
    // Declared before the selector is created, as its address is passed to create. The drawing
    // context has the same size, so the whole control is drawn.
    HB_Rect bounds{0.f, 0.f, 400.f, 400.f};
    HB_ViewMan viewMan;
    HB_View_PresetSelector* selector = nullptr;
    HB_X11_Context context{400, 400};
};

void BM_SelectorFirstRowsOf10000Presets(benchmark::State& state)
{
    BrowserLibrary library;
    SelectorBench bench(library);
    PresetFolder* big = library.list->getRootFolder()->findDBPathInPresets("/Local/Big", true);
    if (!big) return state.SkipWithError("no folder");
    for (auto _ : state)
    {
        // Selecting and drawing are timed together, since the wait for the first rows includes
        // both.
        library.list->setSelectedFolder(big, false);
        bench.selector->draw(&bench.context, bench.bounds);
    }
    // Checked once after the loop. The test is for at least 10,000 lines, so further rows in the
    // list do no harm.
    if (bench.selector->getTotalLines() < kBrowserPresets) state.SkipWithError("rows missing");
}
BENCHMARK(BM_SelectorFirstRowsOf10000Presets)->Unit(benchmark::kMillisecond);

void BM_SelectorScrollStepOf10000Presets(benchmark::State& state)
{
    BrowserLibrary library;
    SelectorBench bench(library);
    PresetFolder* big = library.list->getRootFolder()->findDBPathInPresets("/Local/Big", true);
    if (!big) return state.SkipWithError("no folder");
    // The folder is selected and drawn once before timing, so the loop measures scrolling alone
    // and not the first filling of the rows.
    library.list->setSelectedFolder(big, false);
    bench.selector->draw(&bench.context, bench.bounds);
    int direction = -1;
    for (auto _ : state)
    {
        bench.selector->mouseWheel(0, direction, 0, nullptr, 0);
        bench.selector->draw(&bench.context, bench.bounds);
        // Turns round at row 9970 or beyond, and again at row 0. Without this a long run would
        // reach one end and go on measuring steps that move nothing.
        if (bench.selector->getFirstVisible() >= kBrowserPresets - 30 ||
            bench.selector->getFirstVisible() == 0)
            direction = -direction;
    }
}
BENCHMARK(BM_SelectorScrollStepOf10000Presets)->Unit(benchmark::kMillisecond);

} // namespace

// Pasting 500 preset files into a folder of the patch list: reading the clipboard, judging each
// file, planning, copying and adding every copy to the preset database (with its favourite mark).
// The editor waits for the whole of it.

#include "Shared/BenchPresetListEditor.h"
#include "Core/Log/HB_STD_Log.h"
#include "Preferences/HB_PreferencesView.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/Folders/PresetDBFolder.h"
#include "PresetList/Model/PresetListEditor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <thread>

namespace
{

namespace fs = std::filesystem;

// Fixes the number of source files and clipboard items, and the number of copies each paste must
// return.
constexpr int kPastedPresets = 500;

// 500 scanned presets in "/Local/Source" and an empty "/User".
class PasteLibrary
{
  public:
    // The files are written before the database opens, so that its scan finds them. The list gets
    // the database once the scan had time to finish, and the clipboard is filled last with one
    // item per file.
    PasteLibrary()
    {
        // The sink is a member that already exists when this body runs. The destructor must take
        // it out again before the member is gone.
        HB_STD::setLogSink(&quiet);
        // mkdtemp writes the final name over the X characters, so it needs a string it may change.
        std::string pattern = "/tmp/q3-bench-paste-XXXXXX";
        root = mkdtemp(pattern.data());
        fs::create_directories(root / "Local/Source");
        fs::create_directories(root / "User");
        for (int i = 0; i < kPastedPresets; ++i)
            std::ofstream(root / "Local/Source" / ("Preset " + std::to_string(i) + ".vqp"))
                << "/*@Meta\nAuthor: Bench\n*/\n#cm=VAzad\n#HB=Quenta3\nbody " << i << "\n";
        std::ofstream(root / "Quenta3.tags") << "Favourites:\n5\n";
        database = std::make_shared<HB_Presets::Database>((root / "Quenta3.presetsdb").string());
        database->addRootFolder("/Local", (root / "Local").string());
        database->addRootFolder("/User", (root / "User").string());
        database->open((root / "Quenta3.tags").string(), "", false, false, false);
        // Waits in steps of 1 ms, at least a minute in total, and then goes on in whatever state
        // the database is. The benchmark checks the state itself before it measures.
        for (int i = 0; i < 60000 && database->getState() != HB_Presets::kStateReady; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Runs the pending timer work by hand, as there is no event loop to do so.
        database->getTimerClient().onTimer();
        list = std::make_unique<ModulePresetList>(&editor, "Quenta3", "Presets", "main", ModulePresetList::kPatches);
        list->createRootFolder()->addChild(std::make_unique<PresetDBFolder>("User", root / "User"));
        list->setDatabase(database);
        // The clipboard is filled once and serves all rounds, so each paste starts from the same
        // 500 files.
        for (int i = 0; i < kPastedPresets; ++i)
        {
            HB_Clipboard::Item item;
            item.addFile((root / "Local/Source" / ("Preset " + std::to_string(i) + ".vqp")).string(),
                         HB_Clipboard::kVQPPreset);
            clipboard.addItem(std::move(item));
        }
    }
    // The list is released before the database it uses, and the folder is deleted only after both
    // are gone.
    ~PasteLibrary()
    {
        list.reset();
        database.reset();
        HB_STD::setLogSink(nullptr);
        fs::remove_all(root);
    }

    // The first member, so it is destroyed after the database, the list and the clipboard.
    struct QuietSink : HB_STD::LogSink
    {
        void write(const char*, size_t) override {}
    } quiet;
    fs::path root;
    BenchPresetListEditor editor{"PresetPasteBench"};
    std::shared_ptr<HB_Presets::Database> database;
    std::unique_ptr<ModulePresetList> list;
    HB_Clipboard::Clipboard clipboard;
};

} // namespace

// Opening the library and its scan happen before the loop, and the target folder is prepared while
// timing is paused. What is left in the time is the call to copyFromClipboard and the check of its
// result.
static void BM_Paste500PresetFiles(benchmark::State& state)
{
    PasteLibrary library;
    if (library.database->getState() != HB_Presets::kStateReady) return state.SkipWithError("database not ready");
    int round = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // A new folder per round, "Paste 0", "Paste 1" and so on, so the copies do not meet files
        // of the same name from an earlier round.
        const fs::path target = library.root / "User" / ("Paste " + std::to_string(round++));
        fs::create_directories(target);
        // A folder object for this round only, not added to the list's tree.
        PresetDBFolder destination("Paste", target);
        state.ResumeTiming();
        const auto copied = library.list->copyFromClipboard(&destination, library.clipboard);
        if (copied.size() != kPastedPresets) state.SkipWithError("not every preset was copied");
    }
}
// The count is fixed because the library grows with each round: five rounds leave 2500 copies
// beside the 500 sources.
BENCHMARK(BM_Paste500PresetFiles)->Unit(benchmark::kMillisecond)->Iterations(5);

// Two browser panels at their heavy moments: the folder tree judging a drag of 100 preset files
// while it passes over 2,000 open folders (one pointer update), and the preferences panel drawing
// all of its 200 rows.

#include "../../tests/HB_View/Support/ViewCoreTestRig.h"
#include "Shared/BenchPresetListEditor.h"
#include "Controls/Browser/HB_View_PreferencesMenu.h"
#include "Controls/Browser/HB_View_PresetManager.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_X11_Context.h"
#include "Exchange/HB_DragDrop.h"
#include "Preferences/HB_PreferencesView.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/Folders/PresetDBFolder.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <memory>
#include <stdlib.h>
#include <vector>
#include <thread>

namespace
{

namespace fs = std::filesystem;

// The folder and preset names below pad their numbers to four and three digits, so F0000 to F1999
// and P000 to P099 all have one length.
constexpr int kTreeFolders = 2000;
constexpr int kDraggedFiles = 100;
// 20 groups of 10 give the 200 rows. The panel's bounds, its drawing context and the pixel count
// below use fixed sizes of 300 by 3700, so raising either constant means enlarging those too.
constexpr int kPanelGroups = 20;
constexpr int kRowsPerGroup = 10;

// "Local" with 2,000 empty folders, opened in the list, and 100 presets outside the library.
class DropLibrary
{
  public:
    // Leaves list null when no temporary folder can be made; the benchmark tests for that before
    // it uses anything else here.
    DropLibrary()
    {
        // mkdtemp overwrites the X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/q3_bench_drop_XXXXXX";
        const char* made = mkdtemp(pattern);
        root = made ? fs::path(made) : fs::path();
        if (root.empty()) return;
        list = std::make_unique<ModulePresetList>(&editor, "Quenta3", "Presets", "main", ModulePresetList::kPatches);
        auto local = std::make_unique<PresetDBFolder>("Local", root / "Local");
        // Each folder is made twice, on disk and as a child in the list's model, with the same
        // path in both.
        for (int i = 0; i < kTreeFolders; ++i)
        {
            const std::string name = fmt::format("F{:04}", i);
            fs::create_directories(root / "Local" / name);
            local->addChild(std::make_unique<PresetDBFolder>(name, root / "Local" / name));
        }
        local->setOpen(true);
        list->createRootFolder()->addChild(std::move(local));
        // the tree takes drops only while the list's database can be written
        std::ofstream(root / "Quenta3_Presets.tags") << "Favourites:\n5\nCategories:\n'Bass:Sub, Pad:Warm'\n";
        std::ofstream(root / "Quenta3.nksmap") << "Synth\nNKSVersion=1.5\n";
        database = std::make_shared<HB_Presets::Database>((root / "Quenta3_Presets.presetsdb").string());
        database->addRootFolder("/Local", (root / "Local").string());
        database->open((root / "Quenta3_Presets.tags").string(), (root / "Quenta3.nksmap").string(), false, false,
                       false);
        // The state is polled after open, with up to 20000 sleeps of 1 ms, so at least 20 s before
        // it gives up. Construction then goes on whatever the state is.
        for (int i = 0; i < 20000 && database->getState() != HB_Presets::kStateReady; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        database->getTimerClient().onTimer();
        list->setDatabase(database);
        fs::create_directories(root / "Outside");
        // Each file becomes a clipboard item of its own, so the drag holds 100 items of one file,
        // not one item of 100 files.
        for (int i = 0; i < kDraggedFiles; ++i)
        {
            const fs::path file = root / "Outside" / fmt::format("P{:03}.vqp", i);
            std::ofstream(file) << "preset";
            HB_Clipboard::Item item;
            item.addFile(file.string(), HB_Clipboard::kVQPPreset);
            core.clipboard().addItem(std::move(item));
        }
        core.clipboard().setAllowedOperations(HB_DragDrop::kOperationCopy);
        bridge.list = list.get();
    }
    // The body runs before the members are destroyed, so the files go while the list and database
    // still exist. The error_code overload reports a failed removal instead of throwing from a
    // destructor.
    ~DropLibrary()
    {
        std::error_code ignored;
        if (!root.empty()) fs::remove_all(root, ignored);
    }

    // Answers the view's lookup by name with the library's one list, and with null for any other
    // name or before the list is set.
    class Bridge : public viewcoretest::TableBridge
    {
      public:
        ModulePresetList* getModulePresetList(const std::string& name) override
        {
            return list && name == list->getName() ? list : nullptr;
        }
        ModulePresetList* list = nullptr; // borrowed from the library
    };

    // The member order matters: the list is given the editor's address and the session the core's,
    // so the editor and core are declared first and destroyed later.
    fs::path root;
    BenchPresetListEditor editor{"BrowserPanelsBench"};
    std::shared_ptr<HB_Presets::Database> database;
    std::unique_ptr<ModulePresetList> list;
    Bridge bridge;
    HB_DragDrop::SessionCore core;
    HB_DragDrop::Session session{&core};
};

void BM_TreeDropEvaluationOver2000FoldersWith100Files(benchmark::State& state)
{
    DropLibrary library;
    if (!library.list) return state.SkipWithError("no temporary folder");
    HB_Rect bounds{0.f, 0.f, 240.f, 400.f};
    HB_ViewMan viewMan(&library.bridge, 0, nullptr);
    auto* tree = static_cast<HB_View_PresetManager*>(HB_View_PresetManager::create(&viewMan, &bounds));
    viewMan.addTopControl(tree, false);
    tree->setModuleName("Presets");
    tree->receiveMessage(nullptr, HB_View_PresetManager::kMsgViewInitialized, 0, nullptr);
    HB_X11_Context context{240, 400};
    tree->draw(&context, bounds);
    // the pointer walks down the shown rows, clear of the scrolling edges; with argument 1 every
    // step is a fresh drag, so no kept answer helps
    const bool freshDrag = state.range(0) == 1;
    // y runs 40, 56, and so on to 344, then back to 40: 20 positions within the 400 high view.
    float y = 40.f;
    int64_t taken = 0;
    for (auto _ : state)
    {
        // This call lies inside the timed loop, so argument 1 also measures the cost of entering
        // the tree.
        if (freshDrag) tree->dragEntered(library.session);
        library.core.setPosition({60.f, y});
        taken += tree->evaluateDrop(library.session).operation != 0;
        y = y < 340.f ? y + 16.f : 40.f;
    }
    // One accepted step is enough to pass; this only catches a run in which every evaluation was
    // refused.
    if (taken == 0) state.SkipWithError("no folder took the drag");
    state.counters["folders"] = static_cast<double>(library.list->getRootFolder()->getNumSubFolders(true));
}
BENCHMARK(BM_TreeDropEvaluationOver2000FoldersWith100Files)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

const HB_Name32 kPanelYesNo[] = {"NO", "YES"};

void BM_PreferencesPanelDrawOf200Rows(benchmark::State& state)
{
    viewcoretest::TableBridge bridge;
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    HB_Rect bounds{0.f, 0.f, 300.f, 3700.f}; // tall enough to show every row (3,605 high)
    auto* panel = static_cast<HB_View_PreferencesMenu*>(HB_View_PreferencesMenu::create(&viewMan, &bounds));
    viewMan.addTopControl(panel, false);
    panel->setEditMode(false);
    panel->setProperty("FontSize", 0, "9");
    panel->setProperty("valueWidth", 0, "60");
    for (const char* ignored : {"ViewMan", "AllViews", "All"})
        panel->setProperty("AddToGroupIgnoreList", 0, ignored);
    HB_PreferencesView* prefs = viewMan.getPreferencesView();
    const HB_PreferenceDescriptor descriptor{"", "", "", 0, 1, 1, kPanelYesNo, 2};
    for (int g = 0; g < kPanelGroups; ++g)
        for (int r = 0; r < kRowsPerGroup; ++r)
        {
            const std::string section = fmt::format("Group{:02}", g), key = fmt::format("Option{:02}", r);
            prefs->setPreference(section.c_str(), key.c_str(), r % 2 ? "YES" : "NO", 0, 1, nullptr, false, false);
            // The lookup finds the entry that the line above has just stored, so the two calls
            // must stay in this order.
            prefs->setPreferenceUIInf(prefs->findSetupPreference(section.c_str(), key.c_str(), 0), &descriptor);
        }
    // Called once all 200 preferences are stored, so that they are there to be grouped.
    panel->buildGroups();
    // a colour in every slot, each its own, so that every part of the panel is drawn
    std::vector<std::unique_ptr<HB_Colour>> colours;
    // The vector owns the colours and the panel gets plain pointers, so it must live until the
    // last draw.
    for (int slot = 0; slot < panel->getNumColourSlots(); ++slot)
    {
        // Three shades take turns: slots 0, 1 and 2 give 0x30, 0x80 and 0xd0, and slot 4 gives
        // 0x80 again, packed as 0xff808080.
        const uint32_t grey = 0x30u + 0x50u * static_cast<uint32_t>(slot % 3);
        colours.push_back(std::make_unique<HB_Colour>(0xff000000u | grey << 16 | grey << 8 | grey));
        panel->setColour(colours.back().get(), slot);
    }
    HB_X11_Context context{300, 3700};
    for (auto _ : state)
        panel->draw(&context, bounds);
    state.counters["rows"] = static_cast<double>(panel->getRowHitRects().size());
    state.counters["height"] = panel->totalHeight();
    // Counts the pixels that differ from the top left one, so an evenly filled image gives 0. Rows
    // are stepped by the stride, which need not equal the width. This runs after the loop and is
    // not timed.
    int64_t inked = 0;
    for (int y = 0; y < 3700; ++y)
        for (int x = 0; x < 300; ++x)
            inked += context.getPixels()[size_t(y) * context.getStride() + x] != context.getPixels()[0];
    state.counters["inked"] = static_cast<double>(inked);
    if (inked == 0) state.SkipWithError("nothing drawn");
    if (panel->getRowHitRects().size() < kPanelGroups * kRowsPerGroup) state.SkipWithError("rows missing");
}
BENCHMARK(BM_PreferencesPanelDrawOf200Rows)->Unit(benchmark::kMicrosecond);

} // namespace

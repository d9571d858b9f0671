// The tables' idle work: the MIDI-assign table's timer while nothing changed (a counter on 24 of 25
// ticks, one read of the assign file's change count on the 25th), and one whole GUI tick of a
// window showing the table with 100 assignments; and one re-list of the modulation matrix rack
// over the product's 32 slots, all used.
#include "../../tests/HB_View/Support/ViewCoreTestRig.h"
#include "Controls/Modulation/HB_View_ModMatrixRack.h"
#include "Controls/Tables/HB_View_MidiAssignMenu.h"
#include "Drawing/HB_X11_Context.h"
#include "Preferences/HB_PreferencesView.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <string>

namespace
{

// The bridge is declared before the manager because the manager's initialiser takes its address;
// members are destroyed in reverse, so the bridge also outlives it.
struct MidiTableWindow
{
    MidiTableWindow()
    {
        for (int k = 0; k < 8; ++k)
            bridge.add(viewcoretest::floatParameter(("Level" + std::to_string(k)).c_str(), 0.f, 1.f), 1,
                       0.25f);
        bridge.publish();
        viewMan.registerControls();
        root = new viewcoretest::TestControl(&viewMan, {0.f, 0.f, 600.f, 400.f});
        root->setName("root");
        viewMan.addTopControl(root, false);
        viewMan.setContext(&context);
        const std::string skin =
            "CONTROL type='MidiAssignMenu' name='M' parent='root' bounds='5 5 540 300'\n";
        viewMan.loadScriptText(skin.c_str(), static_cast<int64_t>(skin.size()), true);
        viewMan.setEditMode(false);
        viewMan.updateTimerChain();
        // The table is created by the script, so it can be looked up only after loadScriptText.
        // The root's name has to be set before that too, as the script refers to it as the parent.
        table = dynamic_cast<HB_View_MidiAssignMenu*>(HB_ViewControl::controlOf(root->findByName("M")));
        MidiAssignMap* map = table->getMap();
        // Held until the constructor ends, so the clearing and all 100 additions happen under one
        // lock.
        std::lock_guard lock(map->getMutex());
        // Emptied first, so the table shows exactly the 100 entries added below, whatever the map
        // held before.
        map->setNumberOfMIDIassigns(0);
        // The second field runs from 1 to 100 and so differs in every entry. The third cycles
        // through 0 to 7, which spreads the entries over eight values: 0 to 3 occur 13 times each,
        // 4 to 7 occur 12 times.
        for (int k = 0; k < 100; ++k)
            map->addAssign(MidiAssign{1, static_cast<uint8_t>(1 + k % 100), k % 8, kAssignModeNormal, 0, 0,
                                      kControllerContinuous7bit, 0, 0});
    }
    // The context is declared after the manager and is therefore destroyed before it. Without
    // detaching it here, the manager would hold a pointer to a dead context during its own
    // destruction.
    ~MidiTableWindow()
    {
        viewMan.beforeDelete();
        viewMan.setContext(nullptr);
    }
    // the first poll reads the file once; afterwards the count stays put
    void settle()
    {
        // 60 ticks span two of the 25-tick polls, so the first read of the file is over before a
        // measurement starts.
        for (int k = 0; k < 60; ++k)
            viewMan.timerTick();
    }

    viewcoretest::TableBridge bridge;
    HB_ViewMan viewMan{&bridge, 0, nullptr};
    viewcoretest::TestControl* root = nullptr;
    HB_X11_Context context{600, 400};
    HB_View_MidiAssignMenu* table = nullptr;
};

void BM_MidiAssignTableTimerUnchanged(benchmark::State& state)
{
    MidiTableWindow window;
    window.settle();
    // Calls the table's timer directly, without the manager, so the figure is the table's own
    // cost. It is an average in which the dearer 25th tick is spread over the 24 cheap ones.
    for (auto _ : state)
        window.table->timer();
    state.counters["us_per_tick"] = benchmark::Counter(
        static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
}
BENCHMARK(BM_MidiAssignTableTimerUnchanged)->Unit(benchmark::kMicrosecond);

void BM_GuiTickWithIdleMidiAssignTable(benchmark::State& state)
{
    MidiTableWindow window;
    window.settle();
    // Taken after settling, so repaints caused by opening the window are left out. An idle table
    // that is not repainted reports 0 per tick.
    const int64_t before = window.table->getRedrawCount();
    for (auto _ : state)
        window.viewMan.timerTick();
    // Read after the loop, when the iteration count is final. The cast makes it a fractional
    // average: 1 repaint in 50 ticks shows as 0.02.
    state.counters["table_repaints_per_tick"] = static_cast<double>(window.table->getRedrawCount() - before) /
                                                static_cast<double>(state.iterations());
    state.counters["us_per_tick"] = benchmark::Counter(
        static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
}
BENCHMARK(BM_GuiTickWithIdleMidiAssignTable)->Unit(benchmark::kMicrosecond);

// 32 slot modules laid out as the engine's "MM1".."MM32", every slot routing a source to a target.
struct MatrixRackWindow
{
    MatrixRackWindow()
    {
        // Makes an integer parameter with default 0 and adds the given flags to those the
        // constructor set, instead of replacing them.
        const auto intParameter = [](const char* name, float minimum, float maximum, uint32_t flags)
        {
            HB_parameter p(name, name, k_int, kUnitGeneric, minimum, maximum, 0.f);
            p.flags |= flags;
            return p;
        };
        for (int k = 1; k <= 32; ++k)
        {
            const std::string key = "MM" + std::to_string(k);
            bridge.addModule(key.c_str());
            // The module ids run from 2 for MM1 to 33 for MM32, so every parameter added below
            // must use id and not k.
            const int32_t id = k + 1;
            bridge.add(intParameter("Active", 0, 1, 0), id, 1.f);
            // 1 + k % 7 stays within 1 to 7 and is never 0, so each slot has a source: slot 6 gets
            // 7 and slot 7 gets 1 again.
            bridge.add(intParameter("Source", 0, 40, kParamFlagModSource), id, float(1 + k % 7));
            // Cycles through 0, 1 and 2, so every third slot, from slot 3 to slot 30, has 0 here.
            bridge.add(intParameter("Via", 0, 40, kParamFlagModSource), id, float(k % 3));
            bridge.add(viewcoretest::floatParameter("ViaDpt", -100.f, 100.f), id, 0.f);
            // The targets fall from 39 for slot 1 to 8 for slot 32. They are all different and run
            // against the slot order, so an order by target is not the same as one by slot. The
            // default of -1 lies outside these values.
            bridge.add(HB_parameter("Dest1", "Target1", k_target, kUnitGeneric, -1.f, 100000.f, -1.f), id,
                       float(40 - k));
            bridge.add(viewcoretest::floatParameter("Depth1", -100.f, 100.f), id, 10.f);
            // These five complete the slot's parameter set and stay at 0.
            for (const char* stem : {"Curve1", "Qntze1", "Rect1", "SH1", "Slew1"})
                bridge.add(intParameter(stem, 0, 5, 0), id, 0.f);
        }
        bridge.publish();
        viewManOwned =
            std::make_unique<HB_ViewMan>(&bridge, 0, nullptr); // after the table: it reads the modules
        HB_ViewMan& viewMan = *viewManOwned;
        viewMan.registerControls();
        root = new viewcoretest::TestControl(&viewMan, {0.f, 0.f, 600.f, 800.f});
        root->setName("root");
        viewMan.addTopControl(root, false);
        viewMan.setContext(&context);
        // The prototype and its label are written before the rack's property that names them, so
        // Proto already exists when that line is read. Thirty-two copies of its height of 20 would
        // come to 640, within the rack's 700.
        const std::string skin =
            "CONTROL type='Pane' name='Proto' parent='root' bounds='0 0 180 20'\n"
            "CONTROL type='Label' name='SlotIndexLabel' parent='Proto' bounds='0 0 20 12'\n"
            "CONTROL type='ModMatrixRack' name='Rack' parent='root' bounds='200 0 200 700'\n"
            "PROPERTY control='Rack' name='SlotPrototype' id='1' value='Proto'\n";
        viewMan.loadScriptText(skin.c_str(), static_cast<int64_t>(skin.size()), true);
        viewMan.setEditMode(false);
        rack = dynamic_cast<HB_View_ModMatrixRack::Control*>(
            HB_ViewControl::controlOf(root->findByName("Rack")));
        // Hiding the rack first makes the next call a real change from hidden to shown, even if
        // the script left it visible.
        rack->setVisible(false);
        rack->setVisible(true);
    }
    // As in the window above, the context goes before the manager, so it has to be detached while
    // both still exist.
    ~MatrixRackWindow()
    {
        viewManOwned->beforeDelete();
        viewManOwned->setContext(nullptr);
    }

    viewcoretest::TableBridge bridge;
    std::unique_ptr<HB_ViewMan> viewManOwned;
    viewcoretest::TestControl* root = nullptr;
    HB_X11_Context context{600, 800};
    HB_View_ModMatrixRack::Control* rack = nullptr;
};

void BM_MatrixRackRelistOf32UsedSlots(benchmark::State& state)
{
    MatrixRackWindow window;
    // The mode comes from the benchmark's argument and is set once before the loop, so all passes
    // of a run sort alike.
    window.rack->getCache().altSortMode = static_cast<int32_t>(state.range(0));
    size_t members = 0;
    for (auto _ : state)
    {
        window.rack->updateMembers();
        // Only the last pass's count is kept. Reported as a counter, it shows how many members the
        // timed re-list produced, so a run that lists too few is noticed.
        members = window.rack->getMembers().size();
    }
    state.counters["members"] = static_cast<double>(members);
    state.counters["us_per_relist"] = benchmark::Counter(
        static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
}
// Registers two runs, one with mode 0 and one with mode 2, each with a window of its own and
// reported on its own line.
BENCHMARK(BM_MatrixRackRelistOf32UsedSlots)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

// The tables' idle work: the MIDI-assign table's timer while nothing changed (a counter on 24 of 25
// ticks, one read of the assign file's change count on the 25th), and one whole GUI tick of a
// window showing the table with 100 assignments.
#include "../tests/HB_View/Support/ViewCoreTestRig.h"
#include "Controls/Tables/HB_View_MidiAssignMenu.h"
#include "Drawing/HB_X11_Context.h"
#include "Preferences/HB_PreferencesView.h"
#include "ViewMan/HB_ViewMan.h"

#include <benchmark/benchmark.h>

#include <mutex>
#include <string>

namespace
{

// Member order matters: viewMan is built with the bridge's address, so bridge is declared first
// and outlives it, while context, declared after viewMan, is destroyed before it.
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
        // The skin text names its parent as 'root', so the control takes that name and joins the
        // manager before the script is loaded.
        root->setName("root");
        viewMan.addTopControl(root, false);
        viewMan.setContext(&context);
        const std::string skin =
            "CONTROL type='MidiAssignMenu' name='M' parent='root' bounds='5 5 540 300'\n";
        viewMan.loadScriptText(skin.c_str(), static_cast<int64_t>(skin.size()), true);
        viewMan.setEditMode(false);
        viewMan.updateTimerChain();
        table = dynamic_cast<HB_View_MidiAssignMenu*>(HB_ViewControl::controlOf(root->findByName("M")));
        MidiAssignMap* map = table->getMap();
        // Held to the end of the constructor, so the clearing and the hundred additions happen
        // under one lock.
        std::lock_guard lock(map->getMutex());
        map->setNumberOfMIDIassigns(0);
        // The second field runs from 1 to 100 without a repeat, while the third cycles through the
        // eight parameters added above: k = 99 gives 100 and 3.
        for (int k = 0; k < 100; ++k)
            map->addAssign(MidiAssign{1, static_cast<uint8_t>(1 + k % 100), k % 8, kAssignModeNormal, 0, 0,
                                      kControllerContinuous7bit, 0, 0});
    }
    ~MidiTableWindow()
    {
        viewMan.beforeDelete();
        // Detaches the context while it still exists, since viewMan's own destructor runs after
        // the context is gone.
        viewMan.setContext(nullptr);
    }
    // the first poll reads the file once; afterwards the count stays put
    void settle()
    {
        // Sixty ticks exceed two rounds of 25, which keeps the first read of the file out of the
        // measured loops.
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
    // Calls the table directly, past the view manager, so the figure averages 24 cheap calls with
    // one that polls.
    for (auto _ : state)
        window.table->timer();
    // An inverted rate is seconds per iteration: 500000 ticks in one CPU second give 2e-6, which
    // the console prints with a micro prefix.
    state.counters["us_per_tick"] = benchmark::Counter(
        static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
}
BENCHMARK(BM_MidiAssignTableTimerUnchanged)->Unit(benchmark::kMicrosecond);

void BM_GuiTickWithIdleMidiAssignTable(benchmark::State& state)
{
    MidiTableWindow window;
    window.settle();
    // Taken after settling, so repaints from the set-up don't count; 5 repaints over 1000 ticks
    // would report 0.005.
    const int64_t before = window.table->getRedrawCount();
    for (auto _ : state)
        window.viewMan.timerTick();
    state.counters["table_repaints_per_tick"] = static_cast<double>(window.table->getRedrawCount() - before) /
                                                static_cast<double>(state.iterations());
    state.counters["us_per_tick"] = benchmark::Counter(
        static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
}
BENCHMARK(BM_GuiTickWithIdleMidiAssignTable)->Unit(benchmark::kMicrosecond);

} // namespace

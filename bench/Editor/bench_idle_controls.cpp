// An idle editor: one GUI tick of a window holding a blinking button and 100 value displays whose
// values do not change (time per tick, its share of one core at the editor's timer rate, and how
// many of the displays asked to be painted: none when nothing changed).
#include "../../tests/HB_View/Support/ViewCoreTestRig.h"
#include "Controls/Basic/HB_View_Button.h"
#include "Controls/Basic/HB_View_ValueDisplay.h"
#include "Drawing/HB_X11_Context.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

void BM_IdleTickBlinkingButtonAnd100ValueDisplays(benchmark::State& state)
{
    viewcoretest::TableBridge bridge;
    // a parameter feeds at most 66 controls: ten displays each
    for (int k = 0; k < 10; ++k) bridge.add(viewcoretest::floatParameter(("Level" + std::to_string(k)).c_str(), 0.f, 1.f), 1, 0.25f);
    bridge.publish();
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    viewMan.registerControls();
    auto* root = new viewcoretest::TestControl(&viewMan, {0.f, 0.f, 1200.f, 600.f});
    root->setName("root");
    viewMan.addTopControl(root, false);
    HB_X11_Context context(1200, 600);
    viewMan.setContext(&context);
    std::string skin = "CONTROL type='Button On-Off' name='Blink' parent='root' bounds='4 4 26 12'\n"
                       "PROPERTY control='Blink' name='blinkFreq' id='0' value='0.5'\n";
    for (int k = 0; k < 100; ++k)
    {
        const std::string name = "V" + std::to_string(k);
        skin += "CONTROL type='ValueDisplay' name='" + name + "' parent='root' bounds='" + std::to_string(10 + (k % 10) * 110) +
                " " + std::to_string(30 + (k / 10) * 50) + " 64 12'\n" + "PARAMETER control='" + name +
                "' port='meter / parameter' module='Osc1' parameter='Level" + std::to_string(k % 10) + "'\n";
    }
    viewMan.loadScriptText(skin.c_str(), static_cast<int64_t>(skin.size()), true);
    viewMan.setEditMode(false);
    viewMan.updateTimerChain();
    std::vector<HB_ViewControl*> displays;
    root->collectControlsOfType("ValueDisplay", displays);
    for (int warm = 0; warm < 3; ++warm) viewMan.timerTick();
    int64_t before = 0;
    for (const HB_ViewControl* d : displays) before += d->getRedrawCount();
    for (auto _ : state) viewMan.timerTick();
    int64_t after = 0;
    for (const HB_ViewControl* d : displays) after += d->getRedrawCount();
    state.counters["displays"] = static_cast<double>(displays.size());
    state.counters["display_repaints_per_tick"] = static_cast<double>(after - before) / static_cast<double>(state.iterations());
    state.counters["us_per_tick"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                       benchmark::Counter::kIs1000);
    viewMan.beforeDelete();
    viewMan.setContext(nullptr);
}
BENCHMARK(BM_IdleTickBlinkingButtonAnd100ValueDisplays)->Unit(benchmark::kMicrosecond);

} // namespace

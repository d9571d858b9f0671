// Displays: one info-display timer tick while it shows a record and a running progress (the
// editor's per-tick cost), and one parameter display's drawing of its value text.
#include "../../tests/HB_View/Support/ViewCoreTestRig.h"
#include "Archives/HB_DisplayInfo.h"
#include "Controls/Displays/HB_View_Display.h"
#include "Controls/Displays/HB_View_InfoDisplay.h"
#include "Drawing/HB_X11_Context.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

void BM_InfoDisplayTick(benchmark::State& state)
{
    viewcoretest::TableBridge bridge;
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    const HB_Rect bounds{0.f, 0.f, 200.f, 24.f};
    auto* info = static_cast<HB_View_InfoDisplay*>(HB_View_InfoDisplay::create(&viewMan, &bounds));
    viewMan.addTopControl(info, false);
    // Held as a pointer to the base type because the message below passes the address of this
    // shared_ptr itself, and a shared_ptr to the derived class would be another type at that
    // address.
    std::shared_ptr<HB_DisplayInfo::Progress> progress =
        std::make_shared<HB_DisplayInfo::SingleReporterProgress>();
    progress->setText("Installing");
    progress->setTotal(3);
    progress->setCurrent(2);
    info->receiveMessage(nullptr, HB_View_InfoDisplay::kMessageProgress, 0, &progress);
    float percent = 0.f;
    for (auto _ : state)
    {
        // The percentage changes before each tick, so the display does not get the same progress
        // twice in a row.
        progress->setPercent(percent);
        // Runs 0, 0.5, 1 and so on up to 100 and then starts again at 0, which gives 201 different
        // values.
        percent = percent >= 100.f ? 0.f : percent + 0.5f;
        info->timer();
    }
}
BENCHMARK(BM_InfoDisplayTick);

void BM_DrawParameterDisplay(benchmark::State& state)
{
    viewcoretest::TableBridge bridge;
    HB_parameter p("Wave", "Wave", k_int, kUnitGeneric, 0.f, 20.f, 0.f);
    // The value stays at 7 for the whole run, so each iteration draws the same text and the loop
    // measures drawing alone, without a parameter change.
    const int32_t id = bridge.add(p, 1, 7.f);
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    const HB_Rect bounds{0.f, 0.f, 64.f, 12.f};
    auto* display = static_cast<HB_View_Display*>(HB_View_Display::create(&viewMan, &bounds));
    viewMan.addTopControl(display, false);
    display->connectParameterPort(HB_View_Display::kPortValue, bridge.getParamInfo(id, false));
    HB_X11_Context context(64, 12);
    for (auto _ : state)
        display->draw(&context, bounds);
}
BENCHMARK(BM_DrawParameterDisplay);

} // namespace

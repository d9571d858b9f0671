// Meters: one GUI tick of 100 level meters, each polled from the view interface and drawn with a
// level bar into a 1200 x 600 context, while the engine moves every level (time per tick).
#include "../../tests/HB_View/Support/ViewCoreTestRig.h"
#include "Controls/Sliders/HB_View_Meter.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_X11_Context.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

// Drives the meters by hand in place of the view manager's timer. Every parameter is added and
// published before the view manager exists, and each meter is bound to its own parameter by id. An
// iteration writes one new level into the bridge's value table for all ids, then polls and draws
// meter after meter, so the table writes are part of the measured time.
void BM_Poll100MetersAndDraw(benchmark::State& state)
{
    viewcoretest::TableBridge bridge;
    std::vector<int32_t> ids;
    for (int k = 0; k < 100; ++k)
        ids.push_back(bridge.add(HB_parameter("Lvl", "Level", k_meter, kUnitGeneric, 0.f, 1.f, 0.f), 1, 0.f));
    bridge.publish();
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    HB_Colour back, bar;
    back.setRGBA(0.1f, 0.1f, 0.12f, 1.f);
    bar.setRGBA(0.2f, 0.9f, 0.3f, 1.f);
    std::vector<HB_View_Meter*> meters;
    for (int k = 0; k < 100; ++k)
    {
        // Ten meters to a row: k = 37 goes to (770, 60), and the last one ends at (1093, 196),
        // inside the context.
        const HB_Rect bounds{static_cast<float>(k % 10) * 110.f, static_cast<float>(k / 10) * 20.f, 103.f,
                             16.f};
        auto* meter = new HB_View_Meter(&viewMan, &bounds);
        viewMan.addTopControl(meter, false);
        meter->setEditFlags(0);
        meter->setVisible(true);
        meter->connectParameterPort(HB_View_Meter::kPortValue,
                                    bridge.getParamInfo(ids[static_cast<size_t>(k)], false));
        meter->setColour(&back, HB_View_Meter::kColourBackground);
        meter->setColour(&bar, HB_View_Meter::kColourValue);
        meters.push_back(meter);
    }
    HB_X11_Context context(1200, 600);
    float level = 0.f;
    for (auto _ : state)
    {
        // The level climbs in steps of 0.05 and falls back to 0 once above 0.95, so it stays
        // within the parameter's 0 to 1 and differs from the previous tick's on every iteration.
        level = level > 0.95f ? 0.f : level + 0.05f;
        for (int32_t id : ids)
            bridge.values[static_cast<size_t>(id)] = level;
        for (HB_View_Meter* meter : meters)
        {
            // The poll comes before the draw so that the bar shows the level written in this
            // iteration.
            meter->timer();
            meter->draw(&context, meter->getBounds());
        }
    }
    // The count is not multiplied by the number of meters, so the result is the time for all 100;
    // divide by 100 for one meter.
    state.counters["us_per_tick"] = benchmark::Counter(
        static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
}
BENCHMARK(BM_Poll100MetersAndDraw)->Unit(benchmark::kMicrosecond);

} // namespace

// Knobs: drawing 100 knobs with a film strip and a modulation ring into a 1200 x 600 context
// (time per knob), and one drag step from the mouse event to the port's value and the host call.
#include "../../tests/HB_View/Support/ViewCoreTestRig.h"
#include "Controls/Basic/HB_View_Knob.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_MultiFrameGraphic.h"
#include "Drawing/HB_X11_Context.h"
#include "Graphics/HB_ShapeRound.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{

// Measures the two costs of a knob: painting it and dragging it. The paint benchmark shares one
// strip from makeFilmStrip among its 100 knobs and draws each knob, then its ring. The drag
// benchmark presses once, times a long run of single moves and releases after the loop. Both bind
// a knob's value port to a parameter that was added to the table bridge before the view manager
// was built.
constexpr int kFrames = 32;

// A film strip of arcs, one frame per 1/32 of the sweep.
HB_MultiFrameGraphic* makeFilmStrip(HB_ViewMan* viewMan)
{
    auto* strip = new HB_MultiFrameGraphic(viewMan, 0);
    strip->setName("KnobStrip");
    for (int f = 0; f < kFrames; ++f)
    {
        auto* frame = new HB_ShapeCirc(viewMan, 0);
        char name[32];
        std::snprintf(name, sizeof name, "f%02d", f);
        frame->setName(name);
        // Dividing by kFrames - 1 makes the last frame land on the end of the sweep: frame 0 gets
        // 1, frame 31 gets 270, with steps of 269 / 31, about 8.68, between them.
        frame->angleMin = frame->angleMax = 1.f + 269.f * static_cast<float>(f) / (kFrames - 1);
        strip->add(frame);
    }
    viewMan->addGraphic(strip);
    return strip;
}

void BM_Draw100KnobsWithRingsAndFilmStrips(benchmark::State& state)
{
    viewcoretest::TableBridge bridge;
    const int32_t id = bridge.add(viewcoretest::floatParameter("Vol", -50.f, 50.f), 1, 10.f);
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    HB_MultiFrameGraphic* strip = makeFilmStrip(&viewMan);
    HB_Colour beam, core;
    beam.setRGBA(1.f, 0.6f, 0.1f, 1.f);
    core.setRGBA(1.f, 1.f, 1.f, 1.f);
    std::vector<HB_View_Knob*> knobs;
    for (int k = 0; k < 100; ++k)
    {
        // Twenty knobs to a row: k = 37 is column 17, row 1, at (1020, 120). The last, k = 99,
        // ends at x = 1188 and y = 528, so all of them lie inside the 1200 x 600 context.
        const HB_Rect bounds{static_cast<float>(k % 20) * 60.f, static_cast<float>(k / 20) * 120.f, 48.f, 48.f};
        auto* knob = new HB_View_Knob(&viewMan, &bounds);
        viewMan.addTopControl(knob, false);
        knob->connectParameterPort(HB_View_Knob::kPortValue, bridge.getParamInfo(id, false));
        knob->setGraphic(strip, HB_View_Knob::kGraphicForeground);
        knobs.push_back(knob);
    }
    HB_X11_Context context(1200, 600);
    for (auto _ : state)
        for (HB_View_Knob* knob : knobs)
        {
            knob->draw(&context, knob->getBounds());
            // Drawn after the knob into the same context, so the ring lands on top of it.
            knob->drawModulation(&context, false, &beam, &core, 40.f);
        }
    state.SetItemsProcessed(state.iterations() * 100);
    // kIsRate divides the count by the elapsed time and kInvert turns the result over, which gives
    // seconds per knob: 10 iterations in 0.02 s are 1,000 knobs at 20 microseconds each.
    state.counters["us_per_knob"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_Draw100KnobsWithRingsAndFilmStrips)->Unit(benchmark::kMicrosecond);

// The knob under the pointer takes one drag event: value, quantisation, the host call and the
// echo back through the view interface.
void BM_KnobDragStep(benchmark::State& state)
{
    viewcoretest::TableBridge bridge;
    HB_parameter volume = viewcoretest::floatParameter("Vol", 0.f, 100.f);
    volume.flags |= kParamFlagAutomatable;
    const int32_t id = bridge.add(volume, 1, 50.f);
    bridge.publish();
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    const HB_Rect bounds{0.f, 0.f, 48.f, 48.f};
    auto* knob = new HB_View_Knob(&viewMan, &bounds);
    viewMan.addTopControl(knob, false);
    knob->setEditFlags(0);
    knob->connectParameterPort(HB_View_Knob::kPortValue, bridge.getParamInfo(id, false));
    const vecT<float> press{24.f, 24.f};
    // A single press opens the gesture for the whole loop, so the timed part holds drag events
    // alone; the matching release follows the loop.
    knob->handleMouseDown(&press, 0);
    float y = 24.f, direction = -1.f;
    for (auto _ : state)
    {
        y += direction;
        // The turn comes after the limit is passed: y runs down to -61, flips, and the next step
        // gives -60, which no longer meets the test, so it travels up to 101 before it flips
        // again. Each event therefore moves the pointer by exactly one unit.
        if (y < -60.f || y > 100.f) direction = -direction;
        const vecT<float> p{24.f, y};
        knob->handleMouseDrag(&p, 0);
        // Keeps the bridge's record of sent messages from growing with the number of iterations.
        if (bridge.sent.size() > 4096) bridge.sent.clear();
    }
    knob->handleMouseUp(&press, 0);
}
BENCHMARK(BM_KnobDragStep)->Unit(benchmark::kMicrosecond);

} // namespace

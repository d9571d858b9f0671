// The MIDI learn pane over a 1200 x 800 editor of 60 knobs and four layer selectors that let clicks
// through: rebuilding its dimming picture with the softened holes (forced by a changed
// "clickThroughAlpha"), drawing the kept picture with the assign markers, one click picking a knob
// as the learn target, and one timer tick when nothing changed (a counter on 24 of 25 ticks).
#include "../../tests/HB_View/Support/ViewCoreTestRig.h"
#include "Controls/Modulation/HB_View_MidiLearnPane.h"
#include "Drawing/HB_X11_Context.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Core/HB_ViewManMidiLearn.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{

// Builds a complete editor for each benchmark and then times single calls on its learn pane.
// learnSkin() writes the skin text, and LearnPaneBench creates the parameters and the root that
// the text names, loads it and looks the pane up by name. The benchmarks then change a property
// and draw, only draw, press and release the mouse, or call the timer. The names in the skin text
// and in the rig have to agree, as nothing else links the two.
constexpr int kEditorWidth = 1200, kEditorHeight = 800;

std::string learnSkin()
{
    std::string text = "COLOUR name='dim' rgba='000000b0'\n";
    for (int k = 0; k < 60; ++k)
    {
        const std::string name = "K" + std::to_string(k);
        // Fifteen knobs to a row: K0 is at (20, 20), K16 at (95, 170). The last row ends at y =
        // 518, clear of the selectors at 700.
        text += "CONTROL type='Knob' name='" + name + "' parent='root' bounds='" + std::to_string(20 + (k % 15) * 75) +
                " " + std::to_string(20 + (k / 15) * 150) + " 48 48'\n";
        text += "PARAMETER control='" + name + "' port='Knob Value' module='Osc1' parameter='P" +
                std::to_string(k) + "'\n";
    }
    for (int s = 0; s < 4; ++s)
    {
        const std::string name = "Sel" + std::to_string(s);
        text += "CONTROL type='LayerSelector' name='" + name + "' parent='root' bounds='" + std::to_string(20 + s * 290) +
                " 700 260 40'\n";
        // This property marks the selectors as areas that let clicks through, which is what gives
        // the rebuild its four holes.
        text += "PROPERTY control='" + name + "' name='throughMidiLearn' id='0' value='YES'\n";
    }
    // The pane comes last, after the controls it covers, and spans the whole root.
    text += "CONTROL type='MidiLearnPane' name='MidiLearnPane' parent='root' bounds='0 0 1200 800'\n"
            "PROPERTY control='MidiLearnPane' name='colours' id='0' value='dim'\n";
    return text;
}

struct LearnPaneBench
{
    LearnPaneBench() : context(kEditorWidth, kEditorHeight)
    {
        bridge.add(HB_parameter("MidiC", "MIDI Learn Cmd", k_complex, kUnitGeneric, 0.f, 8.f, 0.f), 0, 0.f);
        for (int k = 0; k < 60; ++k)
        {
            HB_parameter p = viewcoretest::floatParameter(("P" + std::to_string(k)).c_str(), 0.f, 1.f);
            p.flags |= kParamFlagMidiLearnable;
            bridge.add(p, 1, 0.5f);
        }
        viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        viewMan->registerControls();
        auto* root = new viewcoretest::TestControl(viewMan.get(), {0.f, 0.f, float(kEditorWidth), float(kEditorHeight)});
        root->setName("root");
        viewMan->addTopControl(root, false);
        viewMan->setContext(&context);
        const std::string text = learnSkin();
        viewMan->loadScriptText(text.c_str(), static_cast<int64_t>(text.size()), true);
        viewMan->setEditMode(false);
        viewMan->updateTimerChain();
        pane = dynamic_cast<HB_View_MidiLearnPane*>(HB_GuiObject::findByName(root, "MidiLearnPane"));
        pane->setVisible(true);
        for (int i = 0; i < 40; ++i) pane->timer(); // the refresh window after showing runs out
    }
    // The body runs before any member is destroyed, so the context is still alive when the view
    // manager is detached from it.
    ~LearnPaneBench()
    {
        viewMan->setContext(nullptr);
        viewMan->beforeDelete();
    }
    void draw() { pane->draw(&context, pane->getBounds()); }

    // Members are destroyed in reverse order, so the view manager goes before the context and the
    // bridge it was given pointers to. Keep both declared above it.
    viewcoretest::TableBridge bridge;
    HB_X11_Context context;
    std::unique_ptr<HB_ViewMan> viewMan;
    HB_View_MidiLearnPane* pane = nullptr;
};

void BM_LearnPaneOverlayRebuildWithHoles(benchmark::State& state)
{
    LearnPaneBench bench;
    bool flip = false;
    for (auto _ : state)
    {
        flip = !flip;
        // Two values in turn make every iteration a real change; a constant one would leave the
        // later draws with the kept picture.
        bench.pane->setProperty("clickThroughAlpha", 0, flip ? "0.3" : "0.4");
        bench.draw();
    }
    // The count runs from the pane's construction, so it should grow with the iterations here.
    state.counters["builds"] = static_cast<double>(bench.pane->getOverlayBuildCount());
}
BENCHMARK(BM_LearnPaneOverlayRebuildWithHoles)->Unit(benchmark::kMillisecond);

void BM_LearnPaneCachedDraw(benchmark::State& state)
{
    LearnPaneBench bench;
    // Builds the picture ahead of the loop, so that the timed draws find it ready.
    bench.draw();
    for (auto _ : state) bench.draw();
    // A count that stays put however many iterations run shows that the draws reused the picture.
    state.counters["builds"] = static_cast<double>(bench.pane->getOverlayBuildCount());
}
BENCHMARK(BM_LearnPaneCachedDraw)->Unit(benchmark::kMillisecond);

void BM_LearnPaneClickPick(benchmark::State& state)
{
    LearnPaneBench bench;
    // The points are the centres of K0 and K1: 20 + 24 = 44 and 95 + 24 = 119, both at y = 44.
    // Moving the knobs in learnSkin() means changing these as well.
    const vecT<float> knobs[2] = {{44.f, 44.f}, {119.f, 44.f}}; // two knobs in turn: each click replaces
    int k = 0;
    for (auto _ : state)
    {
        bench.pane->mouseDown(&knobs[k], 0);
        bench.pane->mouseUp(&knobs[k], 0);
        k ^= 1;
    }
    benchmark::DoNotOptimize(bench.viewMan->getMidiLearn().getMidiLearnTarget());
}
BENCHMARK(BM_LearnPaneClickPick)->Unit(benchmark::kMicrosecond);

void BM_LearnPaneIdleTick(benchmark::State& state)
{
    LearnPaneBench bench;
    for (auto _ : state) bench.pane->timer();
}
BENCHMARK(BM_LearnPaneIdleTick)->Unit(benchmark::kMicrosecond);

} // namespace

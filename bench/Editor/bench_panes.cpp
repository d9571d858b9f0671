// Panes: a full paint of a 1200 x 600 skin of 20 panes (each a rounded background, a border and
// 12 small framed controls), with every pane's off-screen buffer kept ("Always Cache") against
// the same skin drawn directly; and one layer request published from a host thread into a
// pane's lock-free ring (with the editor thread's take, so the ring never fills).
#include "../../tests/HB_View/Support/ViewCoreTestRig.h"
#include "Controls/Racks/HB_LayerRequestRing.h"
#include "Drawing/HB_X11_Context.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{

std::string paneSkin(bool cached)
{
    std::string text = "COLOUR name='back' rgba='303840ff'\nCOLOUR name='edge' rgba='a0b0c0ff'\n"
                       "COLOUR name='cell' rgba='5080c0ff'\n";
    for (int p = 0; p < 20; ++p)
    {
        const std::string name = "P" + std::to_string(p);
        const int x = (p % 5) * 240, y = (p / 5) * 150;
        text += "CONTROL type='RoundedPane' name='" + name + "' parent='root' bounds='" + std::to_string(x) + " " +
                std::to_string(y) + " 236 146'\n";
        text += "PROPERTY control='" + name + "' name='colours' id='0' value='back'\n";
        text += "PROPERTY control='" + name + "' name='colours' id='1' value='edge'\n";
        if (cached)
        {
            text += "PROPERTY control='" + name + "' name='useOffscreen' id='0' value='YES'\n";
            text += "PROPERTY control='" + name + "' name='keepOffscreenCached' id='0' value='Always Cache'\n";
            text += "PROPERTY control='" + name + "' name='composite Controls' id='0' value='YES'\n";
        }
        for (int c = 0; c < 12; ++c)
        {
            const std::string child = name + "C" + std::to_string(c);
            text += "CONTROL type='Pane' name='" + child + "' parent='" + name + "' bounds='" +
                    std::to_string(x + 8 + (c % 6) * 38) + " " + std::to_string(y + 10 + (c / 6) * 64) + " 32 56'\n";
            text += "PROPERTY control='" + child + "' name='colours' id='0' value='cell'\n";
            text += "PROPERTY control='" + child + "' name='colours' id='1' value='edge'\n";
        }
    }
    return text;
}

void paintSkin(benchmark::State& state, bool cached)
{
    viewcoretest::TableBridge bridge;
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    viewMan.registerControls();
    const HB_Rect bounds{0.f, 0.f, 1200.f, 600.f};
    auto* root = new viewcoretest::TestControl(&viewMan, bounds);
    root->setName("root");
    viewMan.addTopControl(root, false);
    HB_X11_Context context(1200, 600);
    viewMan.setContext(&context);
    const std::string text = paneSkin(cached);
    viewMan.loadScriptText(text.c_str(), static_cast<int64_t>(text.size()), true);
    viewMan.setEditMode(false); // play mode: the buffers are used
    viewMan.addDirtyRect(nullptr);
    viewMan.drawDirtyRegions(nullptr); // the first paint fills the buffers
    for (auto _ : state)
    {
        viewMan.addDirtyRect(nullptr);
        viewMan.drawDirtyRegions(nullptr);
    }
    viewMan.setContext(nullptr);
    viewMan.beforeDelete();
}

void BM_PaintTwentyPanesCached(benchmark::State& state)
{
    paintSkin(state, true);
}
BENCHMARK(BM_PaintTwentyPanesCached)->Unit(benchmark::kMillisecond);

void BM_PaintTwentyPanesUncached(benchmark::State& state)
{
    paintSkin(state, false);
}
BENCHMARK(BM_PaintTwentyPanesUncached)->Unit(benchmark::kMillisecond);

// The host thread's side: one publication (no allocation, no lock), then the editor's take.
void BM_LayerRequestPublish(benchmark::State& state)
{
    static HB_LayerRequestRing ring;
    int32_t layer = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ring.tryPublish(3));
        benchmark::DoNotOptimize(ring.tryTake(layer));
    }
}
BENCHMARK(BM_LayerRequestPublish)->Unit(benchmark::kNanosecond);

} // namespace

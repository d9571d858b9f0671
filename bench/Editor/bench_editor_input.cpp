// Editor input and layout: one mouse move (hit test and hover) over a skin of 2,000 controls,
// aiming under 0.1 ms, and one layout pass of a 500-item line flow.
#include "../../tests/HB_View/Support/ViewCoreTestRig.h"
#include "Core/Layout/HB_LayoutLineFlow.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Input/HB_InputState.h"

#include <benchmark/benchmark.h>

namespace
{

// 40 panels of 50 knob-sized controls each, in play mode; the pointer sweeps across the window.
void BM_HoverMoveOver2000Controls(benchmark::State& state)
{
    viewcoretest::TableBridge bridge;
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    auto* root = new viewcoretest::TestControl(&viewMan, {0.f, 0.f, 1200.f, 800.f});
    viewMan.addTopControl(root, false);
    for (int p = 0; p < 40; ++p)
    {
        const float px = static_cast<float>(p % 8) * 150.f, py = static_cast<float>(p / 8) * 160.f;
        auto* panel = new viewcoretest::TestControl(&viewMan, {px, py, 150.f, 160.f});
        root->addChildControl(panel);
        for (int c = 0; c < 50; ++c)
            panel->addChildControl(new viewcoretest::TestControl(
                &viewMan, {px + static_cast<float>(c % 10) * 15.f, py + static_cast<float>(c / 10) * 32.f, 14.f, 30.f}));
    }
    viewMan.setEditMode(false);
    float x = 0.f;
    for (auto _ : state)
    {
        x = x >= 1199.f ? 0.f : x + 7.f;
        viewMan.handleMouseMoved({x, 400.f + x / 10.f});
        benchmark::DoNotOptimize(viewMan.getInput().hovered);
    }
}
BENCHMARK(BM_HoverMoveOver2000Controls)->Unit(benchmark::kMicrosecond);

void BM_LineFlowLayout500Items(benchmark::State& state)
{
    viewcoretest::TableBridge bridge;
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    const HB_Rect bounds{0.f, 0.f, 600.f, 10.f};
    auto* flow = new HB_Layout::LineFlow(&viewMan, &bounds);
    viewMan.addTopControl(flow, false);
    flow->itemSpacing = 4.f;
    for (int i = 0; i < 500; ++i)
        flow->add(new viewcoretest::TestControl(&viewMan, {0.f, 0.f, 20.f + static_cast<float>(i % 7) * 9.f, 16.f}));
    for (auto _ : state)
    {
        flow->setLayoutDirty();
        flow->layout(nullptr, &bounds);
        benchmark::DoNotOptimize(flow->getBounds().h);
    }
}
BENCHMARK(BM_LineFlowLayout500Items)->Unit(benchmark::kMicrosecond);

} // namespace

// The pane filters: one pass of each over a 1200 x 600 off-screen pane, as every redraw of a
// filtered pane runs them (compare with a 16 ms frame): the standard filter (blur 10 with
// noise), the shadow (blur 50), the bump filter and the noise filter (4 octaves).
#include "../../tests/HB_View/Support/ViewCoreTestRig.h"
#include "Drawing/HB_Context.h"
#include "Graphics/HB_ViewGraphicFilters.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace
{

// Times a filter pass by placing the filter under a pane that acts as its off-screen host and owns
// a buffer with known content. runFilter builds the view manager, the pane and the filter as the
// pane's child, and applies the caller's settings once. Each iteration then repaints the pane's
// buffer with the clock stopped and draws the filter's hierarchy to a second buffer with the clock
// running. The benchmarks differ only in the filter type and in the fields their lambda sets.
class BenchFilterPane : public HB_ViewControl, public HB_OffScreenHost
{
  public:
    class Buffer : public HB_Context
    {
      public:
        Buffer() { setSize(1200, 600); }
        bool isValid() override { return getPixels() != nullptr; }
    };

    BenchFilterPane(HB_ViewMan* viewMan, HB_Rect bounds) : HB_ViewControl(viewMan, &bounds)
    {
        setup(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
        setVisible(true);
    }
    const char* getTypeName() const override { return "BenchFilterPane"; }
    bool isOffScreenEnabled() const override { return true; }
    HB_Context* getOffScreenContext() override { return &buffer; }

    // Opaque panels on a transparent ground, as a pane's controls leave it.
    void paintScene()
    {
        uint32_t* p = buffer.getPixels();
        // Squares of 100 pixels alternate by parity: (150, 50) gives 1 + 0, odd, so the pixel is
        // set; (150, 150) gives 1 + 1, even, so it is 0. The writes go through a raw pointer, so
        // 1200 and 600 must match setSize() in Buffer.
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 1200; ++x) p[y * 1200 + x] = ((x / 100 + y / 100) % 2) ? 0xFF805030u : 0u;
    }

    Buffer buffer;
};

template <class Filter> void runFilter(benchmark::State& state, const std::function<void(Filter&)>& configure)
{
    viewcoretest::TableBridge bridge;
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    auto* pane = new BenchFilterPane(&viewMan, {0.f, 0.f, 1200.f, 600.f});
    viewMan.addTopControl(pane, false);
    const HB_Rect bounds{0.f, 0.f, 1200.f, 600.f};
    auto* filter = new Filter(&viewMan, &bounds);
    pane->addChildControl(filter);
    filter->setVisible(true);
    filter->setEditFlags(0);
    configure(*filter);
    BenchFilterPane::Buffer screen;
    for (auto _ : state)
    {
        // Each pass starts from the same pixels, whatever the last one left in the buffer, and the
        // 720,000 writes of the repaint stay out of the measured time.
        state.PauseTiming();
        pane->paintScene();
        state.ResumeTiming();
        filter->drawHierarchy(&screen, bounds, true, false, false);
    }
    // An item is a pixel, so the reported rate is pixels per second.
    state.SetItemsProcessed(state.iterations() * 1200 * 600);
}

void BM_StandardFilterBlurAndNoise(benchmark::State& state)
{
    runFilter<HB_View_StandardFilter>(state, [](HB_View_StandardFilter& f) {
        f.blurRadius = 10.f;
        f.noise = 30.f;
        f.noiseSoftness = 2.f;
    });
}

void BM_ShadowBlur50(benchmark::State& state)
{
    runFilter<HB_View_Shadow>(state, [](HB_View_Shadow& f) { f.blurAmount = 50.f; });
}

void BM_BumpFilter(benchmark::State& state)
{
    // The empty lambda leaves the filter with the settings its constructor gave it.
    runFilter<HB_View_BumpFilter>(state, [](HB_View_BumpFilter&) {});
}

void BM_NoiseFilterFourOctaves(benchmark::State& state)
{
    runFilter<HB_View_PNoise>(state, [](HB_View_PNoise& f) { f.complexity = 4; });
}

} // namespace

BENCHMARK(BM_StandardFilterBlurAndNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShadowBlur50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BumpFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoiseFilterFourOctaves)->Unit(benchmark::kMillisecond);

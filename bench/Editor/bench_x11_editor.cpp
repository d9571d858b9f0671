// The editor window on X11 (needs a display: run_benchmarks gives it a virtual one): a full repaint
// of a 1200 x 600 editor, with the paint and the blit timed apart (aim: under 8 ms together); an
// idle tick with nothing dirty (aim: under 1 % of a core at 60 ticks a second); the time from
// creating an editor to its first painted frame.
#include "Core/Control/HB_ViewControl.h"
#include "Platform/x11/X11Window.h"
#include "ViewMan/X11/HB_X11_EditorWindow.h"
#include "ViewMan/X11/HB_X11_ViewMan.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

constexpr int kWidth = 1200, kHeight = 600;

// A root that draws a background, a grid of 200 panels and a gradient-free frame, like a skin page.
class PanelRoot : public HB_ViewControl
{
  public:
    PanelRoot(HB_ViewMan* viewMan, HB_Rect bounds) : HB_ViewControl(viewMan, &bounds) { setVisible(true); }
    const char* getTypeName() const override { return "BenchPanels"; }
    void draw(HB_Context* context, const HB_Rect&) override
    {
        context->setRGBA32(0x202428ffu);
        context->fillRect(getBounds());
        for (int i = 0; i < 200; ++i)
        {
            context->setRGBA32(0x30506080u + static_cast<uint32_t>(i) * 0x00010100u);
            context->fillRect({static_cast<float>(i % 20) * 60.f + 4.f, static_cast<float>(i / 20) * 60.f + 4.f, 52.f, 52.f});
        }
    }
};

class NoHostLoop : public HB_X11_HostLoop
{
  public:
    bool registerTimer(uint32_t, uint32_t* id) override
    {
        *id = 1;
        return true;
    }
    void unregisterTimer(uint32_t) override {}
    bool registerFd(int) override { return true; }
    void unregisterFd(int) override {}
};

struct BenchEditor
{
    BenchEditor()
        : parent(host, 0, x11::Window::Kind::TopLevel, 0, 0, kWidth, kHeight)
    {
        viewMan = new HB_X11_ViewMan(nullptr, 0, nullptr, &window);
        window.setViewMan(viewMan, true);
        viewMan->addTopControl(new PanelRoot(viewMan, {0.f, 0.f, kWidth, kHeight}), false);
        parent.show();
        HB_Rect bounds{};
        viewMan->setUpGUI(nullptr, &bounds, &loop);
        embedded = window.embed(parent.id(), bounds);
    }
    bool ready() const { return host.isOpen() && embedded; }
    void tick() { viewMan->onViewTimer(HB_X11_ViewMan::Clock::now() + std::chrono::seconds(1)); }

    x11::Connection host;
    x11::Window parent;
    NoHostLoop loop;
    HB_X11_EditorWindow window;
    HB_X11_ViewMan* viewMan = nullptr; // owned by the window
    bool embedded = false;
};

void BM_FullRepaintPaint_1200x600(benchmark::State& state)
{
    BenchEditor editor;
    if (!editor.ready()) return state.SkipWithError("no X display");
    const HB_Rect whole{0.f, 0.f, kWidth, kHeight};
    for (auto _ : state) editor.viewMan->paintRegion(&whole);
}
BENCHMARK(BM_FullRepaintPaint_1200x600)->Unit(benchmark::kMillisecond);

void BM_FullRepaintBlit_1200x600(benchmark::State& state)
{
    BenchEditor editor;
    if (!editor.ready()) return state.SkipWithError("no X display");
    const HB_Rect whole{0.f, 0.f, kWidth, kHeight};
    editor.viewMan->paintRegion(&whole);
    HB_X11_Context& context = editor.viewMan->getWindowContext();
    const x11::PixelView picture{context.getPixels(), context.getWidth(), context.getHeight(), context.getStride()};
    for (auto _ : state) editor.window.window()->blit(picture, {0, 0, kWidth, kHeight}); // waits for the server
    state.counters["shm"] = editor.window.window()->usesSharedMemory() ? 1 : 0;
}
BENCHMARK(BM_FullRepaintBlit_1200x600)->Unit(benchmark::kMillisecond);

void BM_IdleTick(benchmark::State& state)
{
    BenchEditor editor;
    if (!editor.ready()) return state.SkipWithError("no X display");
    editor.tick(); // the first frame
    for (auto _ : state) editor.tick(); // share of a core at 60 Hz: time per tick x 60
}
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond);

void BM_CreateToFirstFrame(benchmark::State& state)
{
    for (auto _ : state)
    {
        BenchEditor editor;
        if (!editor.ready()) return state.SkipWithError("no X display");
        editor.tick();
        editor.window.connection().sync();
    }
}
BENCHMARK(BM_CreateToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

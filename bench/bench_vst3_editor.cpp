// The product's editor with its default skin, opened through the VST3 view as a host opens it
// (needs a display: run_benchmarks gives it a virtual one): attached to the first painted frame
// (the skin loaded and laid out), a full repaint of the 1200 x 600 editor (aim: under 8 ms with
// the blit), an idle tick with nothing dirty (aim: under 1 % of a core at 60 ticks a second), and
// the idle editor over ten seconds of its real timer rate, measured as process CPU time (the same aim).
#include "BenchUserDomain.h"
#include "HB_VST3_Processor.h"
#include "HB_VST3_ViewInterface.h"
#include "Platform/x11/X11Window.h"
#include "ViewMan/X11/HB_X11_ViewMan.h"
#include "q3host/Vst3HostObjects.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <thread>

namespace
{

constexpr int kWidth = 1200, kHeight = 600;

// One processor with its engine, a host frame window and the view; attach and remove at will.
struct ProductEditor
{
    ProductEditor()
        : parent(display, 0, x11::Window::Kind::TopLevel, 0, 0, kWidth, kHeight), processor(new HB_VST3_Processor_Q3MD),
          frame(host)
    {
        parent.show();
        display.sync();
        initialized = processor->initialize(static_cast<Steinberg::Vst::IHostApplication*>(&host)) == Steinberg::kResultOk;
        view = static_cast<HB_VST3_ViewInterface*>(processor->createView("editor"));
    }
    ~ProductEditor()
    {
        if (view)
        {
            view->removed();
            view->release();
        }
        processor->terminate();
        processor->release();
    }
    bool attach()
    {
        view->setFrame(&frame);
        return view->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(parent.id())), "X11EmbedWindowID") ==
               Steinberg::kResultOk;
    }
    HB_X11_ViewMan* viewMan() const { return static_cast<HB_X11_ViewMan*>(view->getViewMan()); }
    // a tick past the first-frame delay: paints what is dirty and blits it
    void tick() { viewMan()->onViewTimer(HB_X11_ViewMan::Clock::now() + std::chrono::seconds(1)); }
    bool ready() const { return display.isOpen() && initialized && view; }

    // the editor opens the preset database and scans the user's folders: never the real ones
    bool userDomain = (benchsupport::useTemporaryUserDomain(), true);
    x11::Connection display;
    x11::Window parent;
    q3host::Vst3HostApplication host;
    HB_VST3_Processor* processor;
    q3host::Vst3PlugFrame frame;
    HB_VST3_ViewInterface* view = nullptr;
    bool initialized = false;
};

void BM_DefaultSkin_AttachedToFirstFrame(benchmark::State& state)
{
    ProductEditor editor;
    if (!editor.ready()) return state.SkipWithError("no X display or no engine");
    for (auto _ : state)
    {
        if (!editor.attach()) return state.SkipWithError("the editor did not attach");
        editor.tick();
        editor.display.sync();
        state.PauseTiming();
        editor.view->removed();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DefaultSkin_AttachedToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DefaultSkin_FullRepaint(benchmark::State& state)
{
    ProductEditor editor;
    if (!editor.ready() || !editor.attach()) return state.SkipWithError("no X display or no editor");
    editor.tick();
    const HB_Rect whole{0.f, 0.f, kWidth, kHeight};
    for (auto _ : state) editor.viewMan()->paintRegion(&whole);
}
BENCHMARK(BM_DefaultSkin_FullRepaint)->Unit(benchmark::kMillisecond);

void BM_DefaultSkin_IdleTick(benchmark::State& state)
{
    ProductEditor editor;
    if (!editor.ready() || !editor.attach()) return state.SkipWithError("no X display or no editor");
    editor.tick();
    for (auto _ : state) editor.tick(); // share of a core at 60 Hz: time per tick x 60
}
BENCHMARK(BM_DefaultSkin_IdleTick)->Unit(benchmark::kMicrosecond);

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The open editor left alone for ten seconds, its timer served at 60 Hz as a host serves it: the
// process's CPU time over that wall time is the share of a core it costs (the engine's idle
// timer and workers included, since a host pays for them too).
void BM_DefaultSkin_IdleCpuOver10s(benchmark::State& state)
{
    ProductEditor editor;
    if (!editor.ready() || !editor.attach()) return state.SkipWithError("no X display or no editor");
    editor.tick();
    constexpr auto kPeriod = std::chrono::microseconds(16667);
    for (auto _ : state)
    {
        const double cpuStart = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        auto next = start;
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        {
            editor.viewMan()->onViewTimer(HB_X11_ViewMan::Clock::now());
            next += kPeriod;
            std::this_thread::sleep_until(next);
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["core_percent"] = 100.0 * (processCpuSeconds() - cpuStart) / wall;
    }
}
BENCHMARK(BM_DefaultSkin_IdleCpuOver10s)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

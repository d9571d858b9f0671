// The product's editor with its default skin, opened through the VST3 view as a host opens it
// (needs a display: run_benchmarks gives it a virtual one):
// - attached to the first painted frame (the skin loaded and laid out; aim: 150 ms of CPU, the
//   first tick's fixed wait skipped, as it is no work of ours);
// - closed (the view removed; aim: 30 ms);
// - a page switch, from the press on the page selector to the blitted page (aim: 50 ms);
// - a full repaint of the 1200 x 600 editor with the blit (aim: 95th percentile under 8 ms);
// - an idle tick with nothing dirty, and the idle editor over ten seconds of its real timer rate,
//   measured as process CPU time (aim: 0.5 % of a core) and as what it costs beyond a host loop
//   that wakes as often without it, silent and with a chord playing (aim: 5 % besides what the
//   render itself costs).
#include "BenchUserDomain.h"
#include "Core/Control/HB_ViewControl.h"
#include "HB_VST3_Processor.h"
#include "HB_VST3_ViewInterface.h"
#include "Platform/x11/X11Event.h"
#include "Platform/x11/X11Window.h"
#include "ViewMan/X11/HB_X11_EditorWindow.h"
#include "ViewMan/X11/HB_X11_ViewMan.h"
#include "q3host/Vst3/Vst3HostObjects.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <numeric>
#include <poll.h>
#include <thread>
#include <vector>

namespace
{

constexpr int kWidth = 1200, kHeight = 600;
constexpr double kSampleRate = 48000.0;
constexpr int kBlockFrames = 256;

double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double processCpuSeconds()
{
    return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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
    // not inlined, here and in the ticks, so callgrind's --toggle-collect can take each phase alone
    [[gnu::noinline]] bool attach()
    {
        view->setFrame(&frame);
        return view->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(parent.id())), "X11EmbedWindowID") ==
               Steinberg::kResultOk;
    }
    // attached and painted once; false when the editor could not be opened
    bool open()
    {
        if (!ready() || !attach()) return false;
        tick();
        display.sync();
        return true;
    }
    HB_X11_ViewMan* viewMan() const { return static_cast<HB_X11_ViewMan*>(view->getViewMan()); }
    // a tick past the first-frame delay: paints what is dirty and blits it
    [[gnu::noinline]] void tick() { viewMan()->onViewTimer(HB_X11_ViewMan::Clock::now() + std::chrono::seconds(1)); }
    // a tick at the real time, as the host's timer gives it
    [[gnu::noinline]] void idleTick() { viewMan()->onViewTimer(HB_X11_ViewMan::Clock::now()); }
    bool ready() const { return display.isOpen() && initialized && view; }
    // Waits until `until` as a host's run loop does: serving the editor, in a poll of its
    // descriptor, whose readiness it serves as the host's handler would; bare, asleep.
    void waitAsHost(std::chrono::steady_clock::time_point until, bool withEditor)
    {
        if (!withEditor) return std::this_thread::sleep_until(until);
        pollfd socket{viewMan()->getHostView()->fd(), POLLIN, 0};
        for (auto left = until - std::chrono::steady_clock::now(); left.count() > 0;
             left = until - std::chrono::steady_clock::now())
        {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            const timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
            if (ppoll(&socket, 1, &timeout, nullptr) <= 0) return;
            viewMan()->onHostFd();
        }
    }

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

// Renders a held chord on a thread of its own, block by block at the pace of real time, as a
// host's audio thread does; the thread's own CPU time is kept apart from the editor's.
class ChordPlayer
{
  public:
    explicit ChordPlayer(HB_VST3_Processor* processor) : mProcessor(processor)
    {
        Steinberg::Vst::ProcessSetup setup{Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, kBlockFrames,
                                           kSampleRate};
        mProcessor->setupProcessing(setup);
        mProcessor->setActive(1);
        mThread = std::thread([this] { run(); });
    }
    ~ChordPlayer()
    {
        mStop = true;
        mThread.join();
        mProcessor->setActive(0);
    }
    double renderCpuSeconds() const { return mRenderCpu.load(); }

  private:
    void run()
    {
        std::vector<float> left(kBlockFrames), right(kBlockFrames);
        float* channels[2] = {left.data(), right.data()};
        Steinberg::Vst::AudioBusBuffers output{};
        output.numChannels = 2;
        output.channelBuffers32 = channels;
        q3host::Vst3EventList events;
        for (Steinberg::int16 key : {48, 55, 60, 64, 67})
        {
            Steinberg::Vst::Event e{};
            e.type = Steinberg::Vst::Event::kNoteOnEvent;
            e.noteOn = {0, key, 0.f, 0.8f, 0, -1};
            events.addEvent(e);
        }
        q3host::Vst3ParamChanges changes, outChanges;
        mProcessor->setProcessing(1);
        const double start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const auto period = std::chrono::duration<double>(kBlockFrames / kSampleRate);
        auto next = std::chrono::steady_clock::now();
        while (!mStop)
        {
            Steinberg::Vst::ProcessData data{};
            data.processMode = Steinberg::Vst::kRealtime;
            data.symbolicSampleSize = Steinberg::Vst::kSample32;
            data.numSamples = kBlockFrames;
            data.numOutputs = 1;
            data.outputs = &output;
            data.inputEvents = &events;
            data.inputParameterChanges = &changes;
            data.outputParameterChanges = &outChanges;
            mProcessor->process(data);
            events.clear(); // the notes are held from the first block on
            outChanges.clear();
            mRenderCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start;
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            std::this_thread::sleep_until(next);
        }
        mProcessor->setProcessing(0);
    }

    HB_VST3_Processor* mProcessor;
    std::thread mThread;
    std::atomic<bool> mStop{false};
    std::atomic<double> mRenderCpu{0.0};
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

void BM_DefaultSkin_Close(benchmark::State& state)
{
    ProductEditor editor;
    if (!editor.ready()) return state.SkipWithError("no X display or no engine");
    for (auto _ : state)
    {
        state.PauseTiming();
        if (!editor.open()) return state.SkipWithError("the editor did not open");
        state.ResumeTiming();
        editor.view->removed();
        editor.display.sync();
    }
}
BENCHMARK(BM_DefaultSkin_Close)->Unit(benchmark::kMillisecond)->Iterations(10);

// The press and release on the page selector's cell of each page in turn, then the tick that
// paints and blits the new page: the time from the press to the pixels on the window.
void BM_DefaultSkin_PageSwitch(benchmark::State& state)
{
    ProductEditor editor;
    if (!editor.open()) return state.SkipWithError("no X display or no editor");
    HB_ViewControl* root = editor.viewMan()->getRootControl();
    auto* selector = root ? dynamic_cast<HB_ViewControl*>(root->findByName("PageSelector")) : nullptr;
    auto* pages = root ? dynamic_cast<HB_ViewControl*>(root->findByName("Pages")) : nullptr;
    if (!selector || !pages || pages->getNumPages() < 2) return state.SkipWithError("the skin has no page selector");
    const int count = pages->getNumPages();
    int page = pages->getCurrentPage();
    std::vector<double> times;
    for (auto _ : state)
    {
        page = (page + 1) % count;
        const HB_Rect& b = selector->getBounds();
        const vecT<float> p{b.x + b.w * (static_cast<float>(page) + 0.5f) / static_cast<float>(count), b.y + b.h * 0.5f};
        const auto start = std::chrono::steady_clock::now();
        editor.viewMan()->handleMouseDown(p, 0);
        editor.viewMan()->handleMouseUp(p);
        editor.tick();
        editor.display.sync();
        times.push_back(secondsSince(start));
        if (pages->getCurrentPage() != page) return state.SkipWithError("the press did not switch the page");
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2] * 1e3;
    state.counters["max_ms"] = times.back() * 1e3;
}
BENCHMARK(BM_DefaultSkin_PageSwitch)->Unit(benchmark::kMillisecond)->Iterations(40);

// The whole editor marked dirty, painted and blitted, as the tick does it.
void BM_DefaultSkin_FullRepaint(benchmark::State& state)
{
    ProductEditor editor;
    if (!editor.open()) return state.SkipWithError("no X display or no editor");
    HB_X11_ViewMan* viewMan = editor.viewMan();
    std::vector<double> times;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        viewMan->requestRedraw();
        viewMan->drawDirtyRegions(nullptr);
        viewMan->getHostView()->doTimerBasedUpdate();
        editor.display.sync();
        times.push_back(secondsSince(start));
    }
    std::sort(times.begin(), times.end());
    const auto within = std::upper_bound(times.begin(), times.end(), 0.008) - times.begin();
    state.counters["median_ms"] = times[times.size() / 2] * 1e3;
    state.counters["p95_ms"] = times[times.size() * 95 / 100] * 1e3;
    state.counters["within_8ms_percent"] = 100.0 * static_cast<double>(within) / static_cast<double>(times.size());
}
BENCHMARK(BM_DefaultSkin_FullRepaint)->Unit(benchmark::kMillisecond)->Iterations(200);

constexpr int kSettleTicks = 60; // the opening's fades and glides are over after a second
// the curve selector has filled its previews (one request every five ticks, about 160 ticks after
// the opening): the editor left open, as it stays
constexpr int kPreviewsFilledTicks = 240;

void BM_DefaultSkin_IdleTick(benchmark::State& state)
{
    ProductEditor editor;
    if (!editor.open()) return state.SkipWithError("no X display or no editor");
    for (int i = 0; i < kSettleTicks; ++i) editor.tick();
    for (auto _ : state) editor.idleTick(); // share of a core at 60 Hz: time per tick x 60
    // what an idle tick walks: the controls on the timer chain, and those of them hidden
    int onChain = 0, hidden = 0;
    for (HB_ViewControl* c = editor.viewMan()->getTimerChainHead(); c; c = c->getTimerNext())
    {
        ++onChain;
        if (!c->isVisible()) ++hidden;
    }
    state.counters["timer_chain"] = onChain;
    state.counters["hidden_on_chain"] = hidden;
}
BENCHMARK(BM_DefaultSkin_IdleTick)->Unit(benchmark::kMicrosecond);

// The idle tick as the timer meets it on a shared machine: between two ticks 16 ms pass and other
// work takes the caches, so every line a tick touches comes from memory. Each tick here follows a
// sweep over more memory than the caches hold; what it costs follows the lines it touches, not
// its instructions. Taken once the previews are filled, as the editor left open stays.
void BM_DefaultSkin_ColdIdleTick(benchmark::State& state)
{
    ProductEditor editor;
    if (!editor.open()) return state.SkipWithError("no X display or no editor");
    for (int i = 0; i < kPreviewsFilledTicks; ++i)
        editor.tick();
    std::vector<uint64_t> sweep(std::size_t{128} << 20 >> 3, 1); // 128 MiB, well over the last-level cache
    uint64_t sum = 0;
    std::vector<double> times;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (std::size_t i = 0; i < sweep.size(); i += 8) sum += sweep[i]++;
        benchmark::DoNotOptimize(sum);
        const auto start = std::chrono::steady_clock::now();
        state.ResumeTiming();
        editor.idleTick();
        times.push_back(secondsSince(start));
    }
    std::sort(times.begin(), times.end());
    state.counters["median_us"] = times[times.size() / 2] * 1e6;
    state.counters["share_at_60Hz_percent"] = times[times.size() / 2] * 60.0 * 100.0;
}
BENCHMARK(BM_DefaultSkin_ColdIdleTick)->Unit(benchmark::kMicrosecond)->Iterations(200);

// A tick at the timer's pace while the chord plays: the scope's new traces and the meters' moves.
void BM_DefaultSkin_PlayingTick(benchmark::State& state)
{
    ProductEditor editor;
    if (!editor.open()) return state.SkipWithError("no X display or no editor");
    ChordPlayer player(editor.processor);
    for (int i = 0; i < kSettleTicks; ++i) editor.tick();
    for (auto _ : state)
    {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::microseconds(16667));
        state.ResumeTiming();
        editor.idleTick();
    }
}
BENCHMARK(BM_DefaultSkin_PlayingTick)->Unit(benchmark::kMicrosecond)->Iterations(300);

// The open editor served at 60 Hz for ten seconds after its first second, as a host serves it (the
// opening's fades and glides are over by then): the process's CPU time over that wall time is the
// share of a core it costs (the engine's idle timer included, since a host pays for it too); with
// the chord playing, the render thread's own time is given apart and taken out.
// A host's loop wakes at its own pace whether or not it serves an editor, and a wake costs the
// process time of its own (on a virtual machine tens of microseconds). So ten further seconds run
// the same loop without the editor's tick, one second of each in turn so that both meet the same
// machine; the editor's share is what the ticking seconds cost beyond that bare loop.
void idleCpuOver10s(benchmark::State& state, bool playing, int settleTicks = kSettleTicks)
{
    ProductEditor editor;
    if (!editor.open()) return state.SkipWithError("no X display or no editor");
    std::unique_ptr<ChordPlayer> player = playing ? std::make_unique<ChordPlayer>(editor.processor) : nullptr;
    constexpr auto kPeriod = std::chrono::microseconds(16667);
    for (int i = 0; i < settleTicks; ++i) // as q3host gui --timings, the idle starts after the opening
    {
        editor.tick();
        std::this_thread::sleep_for(kPeriod);
    }
    struct Seconds
    {
        double process = 0.0, render = 0.0, wall = 0.0;
        double percent(double cpu) const { return 100.0 * cpu / wall; }
    };
    for (auto _ : state)
    {
        Seconds ticking, bare;
        std::vector<double> tickSeconds; // each tick's wall time, as the timer's pace leaves the caches
        tickSeconds.reserve(700);
        auto next = std::chrono::steady_clock::now();
        for (int second = 0; second < 20; ++second)
        {
            const bool tick = second % 2 == 0;
            Seconds& into = tick ? ticking : bare;
            const double cpuStart = processCpuSeconds();
            const double renderStart = player ? player->renderCpuSeconds() : 0.0;
            const auto start = std::chrono::steady_clock::now();
            while (secondsSince(start) < 1.0)
            {
                if (tick)
                {
                    const auto tickStart = std::chrono::steady_clock::now();
                    editor.idleTick();
                    tickSeconds.push_back(secondsSince(tickStart));
                }
                next += kPeriod;
                editor.waitAsHost(next, tick);
            }
            into.wall += secondsSince(start);
            into.render += player ? player->renderCpuSeconds() - renderStart : 0.0;
            into.process += processCpuSeconds() - cpuStart;
        }
        const double hostLoop = bare.percent(bare.process - bare.render);
        state.counters["core_percent"] = ticking.percent(ticking.process);
        state.counters["host_loop_percent"] = hostLoop;
        state.counters["editor_percent"] = ticking.percent(ticking.process - ticking.render) - hostLoop;
        std::sort(tickSeconds.begin(), tickSeconds.end());
        state.counters["tick_median_us"] = tickSeconds[tickSeconds.size() / 2] * 1e6;
        // the rare ticks that work (a forced redraw, a periodic look) above the median's idle one
        const double tickTotal = std::accumulate(tickSeconds.begin(), tickSeconds.end(), 0.0);
        state.counters["tick_mean_us"] = tickTotal / static_cast<double>(tickSeconds.size()) * 1e6;
        if (player) state.counters["render_percent"] = ticking.percent(ticking.render);
    }
}

void BM_DefaultSkin_IdleCpuOver10s(benchmark::State& state)
{
    idleCpuOver10s(state, false);
}
BENCHMARK(BM_DefaultSkin_IdleCpuOver10s)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Once the curve selector has filled its previews: the editor left open, as it stays.
void BM_DefaultSkin_SteadyIdleCpuOver10s(benchmark::State& state)
{
    idleCpuOver10s(state, false, kPreviewsFilledTicks);
}
BENCHMARK(BM_DefaultSkin_SteadyIdleCpuOver10s)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_DefaultSkin_PlayingCpuOver10s(benchmark::State& state)
{
    idleCpuOver10s(state, true);
}
BENCHMARK(BM_DefaultSkin_PlayingCpuOver10s)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The host's loop alone, no plug-in in the process: ten seconds of 60 wakes a second, asleep
// (argument 0) or in a poll of an X connection's socket (1), as the ticking seconds above wait.
// What a wake costs the process on this machine, to tell the editor's own share of the
// whole-process figures above from the host's; run it alone, in the same minutes as those.
void BM_PlainHostLoopOver10s(benchmark::State& state)
{
    x11::Connection display;
    const bool polling = state.range(0) != 0;
    if (polling && !display.isOpen()) return state.SkipWithError("no X display");
    pollfd socket{display.isOpen() ? display.fd() : -1, POLLIN, 0};
    constexpr auto kPeriod = std::chrono::microseconds(16667);
    for (auto _ : state)
    {
        const double cpuStart = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        auto next = start;
        while (secondsSince(start) < 10.0)
        {
            next += kPeriod;
            if (!polling)
            {
                std::this_thread::sleep_until(next);
                continue;
            }
            for (auto left = next - std::chrono::steady_clock::now(); left.count() > 0;
                 left = next - std::chrono::steady_clock::now())
            {
                const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
                const timespec timeout{static_cast<time_t>(ns / 1000000000),
                                       static_cast<long>(ns % 1000000000)};
                if (ppoll(&socket, 1, &timeout, nullptr) <= 0) break;
                for (x11::Event event; display.pending(true) > 0;) // a host reads what came
                    x11::nextEvent(display, &event, false);
            }
        }
        state.counters["core_percent"] = 100.0 * (processCpuSeconds() - cpuStart) / secondsSince(start);
    }
}
BENCHMARK(BM_PlainHostLoopOver10s)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

// Patch wires: painting 40 cached "natural" wires per frame (time per frame) against painting them
// directly, the cache thread's render of one wire, and the wavetable selector's scan of a folder of
// 2,000 wavetable files.
#include "../../tests/HB_View/Support/ViewCoreTestRig.h"
#include "Controls/Racks/HB_View_WireIn.h"
#include "Controls/Racks/HB_View_WireOut.h"
#include "Controls/Racks/HB_WireCacheUpdater.h"
#include "Drawing/HB_X11_Context.h"
#include "Files/HB_FileTree.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace
{

// The wire benchmarks share one fixture that builds a view manager, an output and a grid of
// inputs, and sets the shared look that the direct painter also reads. The cached run requests
// each wire's image and waits for the cache thread before timing; the direct run never asks for
// one. The single render calls the cache job on the benchmark's own thread, and the folder scan is
// independent of the wires.
constexpr int kWires = 40;

// Forty "natural" wires from one output, laid out over 1200 x 600, managed by the first.
struct FortyWires
{
    FortyWires() : viewMan(&bridge, 0, nullptr)
    {
        // The returned indices are kept because the ports further down are connected through the
        // parameter info looked up with them.
        const int32_t selector = bridge.add(HB_parameter("Src", "Source", k_int, kUnitGeneric, 0.f, 2.f, 0.f), 1, 1.f);
        const int32_t sequence = bridge.add(HB_parameter("WireSeq", "WireSequence", 0x604, kUnitGeneric, 0.f, 2048.f, 0.f), 0, 0.f);
        const int32_t colours = bridge.add(HB_parameter("WireCol", "WireColorMap", 0x604, kUnitGeneric, 0.f, 2048.f, 0.f), 0, 0.f);
        viewMan.registerControls(); // the wire colours "WireC1".."WireC6"
        // This look is shared state that outlives the fixture, so the destructor puts it back to
        // its defaults.
        HB_View_WireIn::shared().look.style = HB_Wires::kStyleNatural;
        const HB_Rect outBounds{20.f, 20.f, 24.f, 24.f};
        auto* output = new HB_View_WireOut(&viewMan, &outBounds);
        output->setName("Wire@1");
        viewMan.addTopControl(output, false);
        for (int k = 0; k < kWires; ++k)
        {
            // Ten columns 100 apart and four rows 120 apart: wire 39 sits at 1000, 460, so the
            // grid stays inside 1200 x 600.
            const HB_Rect bounds{100.f + static_cast<float>(k % 10) * 100.f, 100.f + static_cast<float>(k / 10) * 120.f, 24.f, 24.f};
            auto* wire = new HB_View_WireIn(&viewMan, &bounds);
            viewMan.addTopControl(wire, false);
            wire->setVisible(true);
            wire->connectParameterPort(HB_View_WireIn::kPortWireParam, bridge.getParamInfo(selector, false));
            wires.push_back(wire);
        }
        output->setVisible(true);
        // Only the first wire gets the sequence and colour ports and the initialized message,
        // which makes it the one that manages the others. This comes after the loop, when all
        // forty exist.
        wires[0]->connectParameterPort(HB_View_WireIn::kPortSequence, bridge.getParamInfo(sequence, false));
        wires[0]->connectParameterPort(HB_View_WireIn::kPortColours, bridge.getParamInfo(colours, false));
        int32_t openings = 0;
        wires[0]->receiveMessage(nullptr, HB_View_WireIn::kMessageViewInitialized, 0, &openings);
        const float one = 1.f;
        for (HB_View_WireIn* wire : wires) wire->setParameterValue(HB_View_WireIn::kPortWireParam, &one);
    }
    ~FortyWires()
    {
        // A destructor body runs before the members are destroyed, so the updater is stopped while
        // the view manager and its wires still exist.
        HB_WireCacheUpdater::shared().stop();
        HB_View_WireIn::shared().look = {};
    }

    // Declared before the view manager, which is constructed with its address: members are built
    // in this order and destroyed in reverse.
    viewcoretest::TableBridge bridge;
    HB_ViewMan viewMan;
    std::vector<HB_View_WireIn*> wires; // owned by the view manager
};

void BM_Paint40CachedWiresPerFrame(benchmark::State& state)
{
    FortyWires forty;
    // All requests go out before the first wait. The polling then ends only when no wire is busy,
    // so no cache rendering requested here runs into the timed loop.
    for (HB_View_WireIn* wire : forty.wires) wire->requestWireCache();
    for (HB_View_WireIn* wire : forty.wires)
        while (wire->isCacheBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    HB_X11_Context context(1200, 600);
    const HB_Rect all{0.f, 0.f, 1200.f, 600.f};
    for (auto _ : state)
        for (HB_View_WireIn* wire : forty.wires) wire->drawRaised(&context, all);
    // Tells whether the timing is really that of cached painting: 40 means each wire had its
    // image, a lower number means some were painted without one.
    state.counters["cached"] = static_cast<double>(
        std::count_if(forty.wires.begin(), forty.wires.end(), [](HB_View_WireIn* w) { return w->hasCachedImage(); }));
}
BENCHMARK(BM_Paint40CachedWiresPerFrame)->Unit(benchmark::kMillisecond);

// The same wires painted with the shaded path each frame, as without the cache.
void BM_Paint40WiresDirectlyPerFrame(benchmark::State& state)
{
    FortyWires forty;
    HB_X11_Context context(1200, 600);
    const HB_Rect all{0.f, 0.f, 1200.f, 600.f};
    const HB_Wires::WireColour colour{0.9f, 0.5f, 0.1f, 1.f};
    for (auto _ : state)
        for (HB_View_WireIn* wire : forty.wires)
        {
            // Fetching the path is inside the timed loop, so its cost counts as part of direct
            // painting.
            int count = 0;
            const vec2* path = wire->getWirePath(&count);
            HB_Wires::paintWireInStyle(&context, all, path, count, colour, HB_View_WireIn::shared().look);
        }
}
BENCHMARK(BM_Paint40WiresDirectlyPerFrame)->Unit(benchmark::kMillisecond);

void BM_CacheThreadRenderOfOneWire(benchmark::State& state)
{
    HB_ViewMan viewMan(nullptr, 0, nullptr);
    HB_WireImage image;
    PaintWireJob job;
    job.viewMan = &viewMan;
    // No wire control exists here, so the image's address fills both fields.
    job.wire = &image;
    job.image = &image;
    // Fills job.points, up to the given limit, and returns how many points were written. The
    // bounds on the next line need both, so this must come first.
    job.count = HB_Wires::computeWirePath({30.f, 30.f}, {330.f, 160.f}, job.points.data(), HB_Wires::kMaxInputPathPoints);
    job.bounds = HB_Wires::pathBounds(job.points.data(), job.count, 8.f);
    job.colour = {0.9f, 0.5f, 0.1f, 1.f};
    job.width = HB_Wires::styleWidth(HB_Wires::kStyleNatural);
    for (auto _ : state) HB_WireCacheUpdater::runJob(job);
}
BENCHMARK(BM_CacheThreadRenderOfOneWire)->Unit(benchmark::kMillisecond);

void BM_ScanWavetableFolderOf2000Files(benchmark::State& state)
{
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "q3_bench_wavetable_scan";
    // Clears what an interrupted run may have left, since the folder name is fixed and stray files
    // would change the counts.
    std::filesystem::remove_all(root);
    for (int f = 0; f < 2000; ++f)
    {
        // Fifty files to a folder: file 0 goes to Bank0 and file 1999 to Bank39, 40 folders in
        // all. Odd numbers become .wav and even ones .qvm.
        const std::filesystem::path dir = root / ("Bank" + std::to_string(f / 50));
        std::filesystem::create_directories(dir);
        // The stream is a temporary, so the file is closed at the end of this statement, before
        // scanning starts.
        std::ofstream(dir / ("Table " + std::to_string(f) + (f % 2 ? ".wav" : ".qvm"))) << "x";
    }
    const std::vector<std::string> extensions = {".wav", ".WAV", ".qvm", ".QVM"};
    int32_t folders = 0, files = 0;
    for (auto _ : state)
    {
        // A new tree each round makes every scan start empty; its destruction is timed too.
        HB_FileTree tree;
        HB_FileTree::scanDirectory(&tree, root.string(), extensions, true, &folders, &files);
        benchmark::DoNotOptimize(tree.getFirstChild());
    }
    state.counters["files"] = files;
    state.counters["folders"] = folders;
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_ScanWavetableFolderOf2000Files)->Unit(benchmark::kMillisecond);

} // namespace

// Data graphs: one frame of a 600 x 300 spectrum graph in "glow" (path, fade, smear, draw), one
// paint of a 128 x 128 scope plot in "fast" (path and draw straight into the context), and the
// redraws an idle graph in standby asks for over 1000 ticks (counted; expected 8: the forced one
// every 120 ticks).
#include "../../tests/HB_View/Support/ViewCoreTestRig.h"
#include "Controls/Graphs/HB_View_DataGraph.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_X11_Context.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <vector>

namespace
{

// Serves two kinds of values through one bridge: an index with an entry in blocks answers with the
// address of that entry's bytes, and other indexes fall through to the one-value table of
// TableBridge.
class BlockBridge : public viewcoretest::TableBridge
{
  public:
    const void* getParameterValue(int32_t index) override
    {
        // find is used rather than operator[], which would insert an empty block for each plain
        // parameter that is read. The pointer handed out goes straight into the vector, so a block
        // must not be resized while a graph may still be reading it.
        const auto found = blocks.find(index);
        return found != blocks.end() ? found->second.data() : TableBridge::getParameterValue(index);
    }
    std::map<int32_t, std::vector<uint8_t>> blocks;
};

// Builds one graph bound to a data block and an update meter, for either the spectrum or the scope
// case, with the block filled before the timed loop starts.
struct Bench
{
    Bench(float width, float height, bool spectrum)
    {
        const uint32_t type = spectrum ? k_complex : 260u;
        // The size must cover what is written below. The scope writes 4 * 2048 floats, 32768
        // bytes, behind its head, so 33160 leaves 392 bytes for the head.
        const float size = spectrum ? sizeof(HB_DataGraphSpectrum) : 33160.f;
        block = bridge.add(HB_parameter("Data", "Data", type, kUnitGeneric, 0.f, size, 0.f), 1, 0.f);
        update = bridge.add(HB_parameter("Update", "Update", k_meter, kUnitGeneric, 0.f, 1.f, 0.f), 1, 0.f);
        // The zeroed block is in place before the port is connected, so a read of this index finds
        // the block and not the single value in the table.
        bridge.blocks[block].assign(static_cast<size_t>(size), 0);
        viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        const HB_Rect bounds{0.f, 0.f, width, height};
        graph = static_cast<HB_View_DataGraph*>(HB_View_DataGraph::create(viewMan.get(), &bounds));
        viewMan->addTopControl(graph, false);
        graph->setVisible(true);
        value.setRGBA(0.3f, 0.9f, 1.f, 1.f);
        graph->setColour(&value, HB_View_DataGraph::kColourValue);
        graph->connectParameterPort(spectrum ? HB_View_DataGraph::kPortSpectrum
                                             : HB_View_DataGraph::kPortValue,
                                    bridge.getParamInfo(block, false));
        graph->connectParameterPort(HB_View_DataGraph::kPortDoUpdate, bridge.getParamInfo(update, false));
        // Taken after assign, since assign may move the bytes.
        uint8_t* data = bridge.blocks[block].data();
        if (spectrum)
        {
            auto* s = reinterpret_cast<HB_DataGraphSpectrum*>(data);
            s->numSamples = 2048;
            s->sampleRate = 44100.f;
            // Falls from 1 at k = 0 to 1/40 at k = 39 and jumps back to 1 at k = 40, so peaks
            // repeat over the whole width of the path.
            for (int k = 0; k < 2048; ++k)
                s->data[k] = 1.f / static_cast<float>(1 + k % 40);
            return;
        }
        auto* plot = reinterpret_cast<HB_DataGraphPlot*>(data);
        plot->count = 4;
        plot->numSamples = 2048;
        auto* samples = reinterpret_cast<float*>(data + HB_DataGraphPlot::kHeadSize);
        // One sine runs through all 8192 values between 0.1 and 0.9, with a period of about 628
        // values.
        for (int i = 0; i < 4 * 2048; ++i)
            samples[i] = 0.5f + 0.4f * std::sin(static_cast<float>(i) * 0.01f);
    }
    // Members are destroyed in reverse order, so the view manager goes before the bridge it points
    // to. Keep bridge declared above viewMan.
    BlockBridge bridge;
    int32_t block = -1, update = -1;
    std::unique_ptr<HB_ViewMan> viewMan;
    HB_View_DataGraph* graph = nullptr; // owned by the view manager
    HB_Colour value;
};

void BM_SpectrumGlowFrame(benchmark::State& state)
{
    Bench b(600.f, 300.f, true);
    // The mode is set through the class and not through one graph, so each benchmark sets its own
    // instead of relying on what an earlier one left behind.
    HB_View_DataGraph::setGraphMode(HB_View_DataGraph::kModeGlow);
    HB_X11_Context screen(600, 300);
    for (auto _ : state)
    {
        b.graph->renderFrame();
        b.graph->draw(&screen, b.graph->getBounds());
    }
}
BENCHMARK(BM_SpectrumGlowFrame)->Unit(benchmark::kMillisecond);

void BM_ScopeFastPaint(benchmark::State& state)
{
    Bench b(128.f, 128.f, false);
    HB_View_DataGraph::setGraphMode(HB_View_DataGraph::kModeFast);
    HB_X11_Context screen(128, 128);
    for (auto _ : state)
        b.graph->draw(&screen, b.graph->getBounds());
}
BENCHMARK(BM_ScopeFastPaint)->Unit(benchmark::kMillisecond);

void BM_IdleGraphInStandby(benchmark::State& state)
{
    Bench b(128.f, 128.f, false);
    HB_View_DataGraph::setGraphMode(HB_View_DataGraph::kModeFast);
    HB_X11_Context screen(128, 128);
    // a tick, and the paint the editor would do when the graph asked for one
    const auto tick = [&]
    {
        // The request counter tells whether this tick asked for a redraw. A tick that asked for
        // nothing costs just the timer call.
        const int32_t before = b.graph->getRedrawRequests();
        b.graph->timer();
        if (b.graph->getRedrawRequests() != before) b.graph->draw(&screen, b.graph->getBounds());
    };
    // Ticks outside the measurement let the graph use up the redraws that follow its creation
    // before the counting starts.
    for (int k = 0; k < 20; ++k)
        tick();
    int32_t redraws = 0;
    for (auto _ : state)
    {
        const int32_t before = b.graph->getRedrawRequests();
        for (int k = 0; k < 1000; ++k)
            tick();
        // Overwritten by each iteration, so the counter reports the last run of 1000 ticks. With
        // one forced redraw every 120 ticks, 1000 / 120 = 8.33, and a run can hold 8 or 9
        // depending on where it starts.
        redraws = b.graph->getRedrawRequests() - before;
    }
    state.counters["redraws_per_1000_ticks"] = redraws;
    state.counters["paints_per_1000_ticks"] = redraws; // one paint per redraw, none in standby
}
BENCHMARK(BM_IdleGraphInStandby)->Unit(benchmark::kMicrosecond);

} // namespace

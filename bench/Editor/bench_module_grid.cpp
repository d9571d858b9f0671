// Module grid: drawing a four-lane voice grid of eight modules with its wires into its 280 x 170
// box, and one block round trip (a module selected, the block sent, the engine's echo accepted,
// the timer's follow-up run and the grid drawn again), time per operation.
#include "../../tests/HB_View/Support/ViewCoreTestRig.h"
#include "Controls/Grid/HB_View_Grid.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_X11_Context.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <vector>

namespace
{

// Keeps the grid's blocks as the engine does and echoes them back to the editor.
class GridBenchBridge : public viewcoretest::TableBridge
{
  public:
    // Registers the block under module id 1 with 0 as its lower and its byte size as its upper
    // limit, and backs it with that many 0xFF bytes. The returned index is also the key into
    // blocks, so both accessors below find it by the same number.
    int32_t addBlock(const char* name, uint32_t type, size_t size)
    {
        const int32_t index = add(HB_parameter(name, name, type, kUnitGeneric, 0.f, static_cast<float>(size), 0.f), 1, 0.f);
        blocks[index].assign(size, 0xFF);
        return index;
    }
    // Block parameters answer with a pointer into their own byte vector, everything else with the
    // table's value. The pointer holds as long as that vector is not resized, and only addBlock
    // sizes one.
    const void* getParameterValue(int32_t index) override
    {
        if (auto found = blocks.find(index); found != blocks.end()) return found->second.data();
        return TableBridge::getParameterValue(index);
    }
    void view_setParameter(int32_t index, const void* value) override
    {
        auto found = blocks.find(index);
        // Indices without a block are ordinary parameters and stay with the table.
        if (found == blocks.end()) return TableBridge::view_setParameter(index, value);
        // The whole registered size is copied, whatever the caller holds, so value must point to
        // at least that many bytes: sizeof(GridStructure) for the grid, 512 for the order. A null
        // value leaves the stored bytes as they are and is still passed on below.
        if (value) std::memcpy(found->second.data(), value, found->second.size());
        // The qualified call goes straight to HB_View_Interface, past TableBridge, because the
        // block's bytes are already stored here.
        HB_View_Interface::view_setParameter(index, value);
    }
    std::map<int32_t, std::vector<uint8_t>> blocks;
};

// Fills 8 of the 4 x 4 cells: all four channels in row 0, channels 0 and 1 in row 1, channel 2 in
// row 2 and channel 0 in row 3. The other eight cells keep their value-initialised state.
GridStructure benchVoiceGrid()
{
    GridStructure block{};
    block.tag = GridStructure::kTag;
    block.GridChannels = 4;
    block.GridRows = 4;
    struct Cell
    {
        int32_t row, channel;
        const char* name;
        uint32_t flags;
    };
    const Cell cells[] = {{0, 0, "Osc1", 0x100111}, {0, 1, "Osc2", 0x100211}, {0, 2, "Osc3", 0x100411},
                          {0, 3, "Osc4", 0x100811}, {1, 0, "Filter1", 0x101101}, {1, 1, "Filter2", 0x101201},
                          {2, 2, "Delay1", 0x100101}, {3, 0, "Reverb1", 0x101101}};
    for (const Cell& c : cells)
    {
        // Eight characters are copied at most. The longest names here, such as Filter1, have
        // seven, so their terminator is still among the copied ones.
        std::strncpy(block.at(c.row, c.channel).name, c.name, 8);
        block.at(c.row, c.channel).flags = c.flags;
    }
    return block;
}

struct GridBench
{
    GridBench()
    {
        for (const char* key : {"Osc2", "Osc3", "Osc4", "Filter1", "Filter2", "Delay1", "Reverb1"}) bridge.addModule(key);
        gridIndex = bridge.addBlock("Grid", 0x504, sizeof(GridStructure));
        orderIndex = bridge.addBlock("C-Ord", 0x4, 512);
        // The parameters have to be in the table before it is published, and the view manager is
        // created only after that.
        bridge.publish();
        viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        const HB_Rect bounds{10.f, 10.f, 280.f, 170.f};
        grid = new HB_View_Grid(viewMan.get(), &bounds);
        viewMan->addTopControl(grid, false);
        grid->setEditFlags(0);
        grid->setVisible(true);
        const std::pair<const char*, float> sizes[] = {{"ModuleWitdh", 56.f}, {"ModuleHeight", 22.f},
                                                       {"PinWidth", 4.f},     {"PinDistance", 14.f},
                                                       {"DistanceH", 12.f},   {"DistanceV", 10.f},
                                                       {"MarginH", 8.f},      {"MarginV", 6.f}};
        // Each value travels as text, so 56.f arrives as "56.000000". The keys are plain strings
        // that the compiler cannot check.
        for (const auto& [name, value] : sizes) grid->setProperty(name, 0, std::to_string(value).c_str());
        back.setRGBA(0.11f, 0.13f, 0.15f, 1.f);
        module.setRGBA(0.18f, 0.31f, 0.44f, 1.f);
        text.setRGBA(0.9f, 0.93f, 0.96f, 1.f);
        line.setRGBA(0.5f, 0.75f, 1.f, 1.f);
        grid->setColour(&back, HB_View_Grid::kColourBackground);
        grid->setColour(&module, HB_View_Grid::kColourModuleback);
        grid->setColour(&text, HB_View_Grid::kColourText);
        grid->setColour(&line, HB_View_Grid::kColourLine);
        grid->connectParameterPort(HB_View_Grid::kPortGrid, bridge.getParamInfo(gridIndex, false));
        grid->connectParameterPort(HB_View_Grid::kPortCustomOrder, bridge.getParamInfo(orderIndex, false));
        const GridStructure block = benchVoiceGrid();
        // The bridge's copy is filled first and the port then gets a pointer to that copy, not to
        // the local block, which ends with this constructor. The sizes agree because addBlock was
        // given sizeof(GridStructure).
        std::memcpy(bridge.blocks[gridIndex].data(), &block, sizeof block);
        grid->setParameterValue(HB_View_Grid::kPortGrid, bridge.blocks[gridIndex].data());
        // Runs the new block's follow-up here, so that the first timed draw does not include it.
        grid->timer();
    }
    GridBenchBridge bridge;
    std::unique_ptr<HB_ViewMan> viewMan;
    HB_View_Grid* grid = nullptr; // owned by the view manager
    HB_Colour back, module, text, line;
    // Leaves 10 pixels around the grid: 10 + 280 + 10 is 300 and 10 + 170 + 10 is 190.
    HB_X11_Context context{300, 190};
    int32_t gridIndex = -1, orderIndex = -1;
};

void BM_DrawVoiceGridWithWires(benchmark::State& state)
{
    // Built before the loop, so the set-up stays out of the measured time.
    GridBench bench;
    for (auto _ : state) bench.grid->draw(&bench.context, bench.grid->getBounds());
    // The inverted rate is seconds per draw: 1,000 draws in 0.05 s make a rate of 20,000, inverted
    // 0.00005, which the console prints with the suffix u as 50u.
    state.counters["us_per_draw"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                       benchmark::Counter::kIs1000);
}
BENCHMARK(BM_DrawVoiceGridWithWires)->Unit(benchmark::kMicrosecond);

void BM_BlockRoundTrip(benchmark::State& state)
{
    GridBench bench;
    const char* names[] = {"Filter1", "Delay1"};
    int k = 0;
    for (auto _ : state)
    {
        // The lowest bit of k alternates the two names, so each pass selects a different module
        // from the one before and never repeats a selection.
        bench.grid->doSelectModule(names[k++ & 1]); // sends the custom order
        bench.grid->sendBlock();                    // the engine echoes it back into port 0
        bench.grid->timer();                        // the follow-up of the new block
        bench.grid->draw(&bench.context, bench.grid->getBounds());
    }
    state.counters["us_per_round_trip"] = benchmark::Counter(
        static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
}
BENCHMARK(BM_BlockRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace

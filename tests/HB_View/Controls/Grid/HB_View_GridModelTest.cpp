/*
 * Delivers parameter blocks and custom orders to the grid and checks the copy it keeps, the
 * lookups made on it and the selection that depends on it. A block is accepted by its tag and its
 * sizes are clamped before use; lookups by name or id then scan the cells in use. Selecting a
 * module also moves its coordinate to the end of the custom order, which is sent out and can come
 * back as a parameter. An incoming block or order can therefore deselect modules, and listeners
 * hear each of those as a name with a minus sign.
 */
#include "Controls/Grid/GridTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using gridtest::GridRig;
using gridtest::makeBlock;
using Coord = HB_View_Grid::ModuleCoord;

namespace
{

constexpr uint32_t kOn = 0x1, kHidden = 0x2;

// Adds a listener to the root control so that it hears what the grid sends from then on. Call it
// after the setup selections, or they end up in heardSelections too.
gridtest::SelectionListener* addModelListener(GridRig& g)
{
    auto* listener = new gridtest::SelectionListener(&g.rig->viewMan());
    g.rig->root()->addChildControl(listener);
    return listener;
}

} // namespace

TEST(HB_View_GridModel, BeforeAnyBlockTheGridIsFourBySixteenEmpty)
{
    GridRig g;
    EXPECT_EQ(g.grid->getChannels(), 4);
    EXPECT_EQ(g.grid->getRows(), 16);
    for (const GridCell& cell : g.grid->getBlock().cells) EXPECT_EQ(cell.name[0], 0);
    EXPECT_EQ(g.grid->findGridObjectForModule("Osc1"), nullptr);
    // Id 1 belongs to Osc1, a known module that no cell holds yet. It gives the same -1 as an id
    // that does not exist, so callers can't tell the two apart by the result.
    EXPECT_EQ(g.grid->channelForModuleID(1), -1);
    EXPECT_EQ(g.grid->channelForModuleID(999), -1) << "no module of that id";
}

TEST(HB_View_GridModel, BlocksWithoutTheTagAreRefusedAndTheOldCopyStays)
{
    GridRig g;
    g.deliver(makeBlock(2, 3, {{0, 1, "Osc1", kOn}}));
    // Size and module both differ from the first block, so accepting any part of this one would
    // show in the checks below.
    GridStructure reversed = makeBlock(3, 5, {{0, 0, "Osc2", kOn}});
    reversed.tag = GridStructure::kSwappedTag;
    LogCapture log;
    g.deliver(reversed);
    EXPECT_TRUE(log.contains("ERROR: HB_View_Grid::setParameterValue encountered non-Grid parameter structure!"));
    EXPECT_EQ(g.grid->getChannels(), 2);
    EXPECT_EQ(g.grid->channelForModuleID(1), 1) << "Osc1 still in channel 1";
    EXPECT_EQ(g.grid->findGridObjectForModule("Osc2"), nullptr);
}

TEST(HB_View_GridModel, DamagedBlocksAreBoundedNeverReadPastTheCopy)
{
    struct Case
    {
        int32_t channels, rows, expectChannels, expectRows;
    };
    // Channels are held to 1..4 and rows to 1..16, each on its own: 9 channels by 3 rows becomes 4
    // by 3, and 0 by 16 becomes 1 by 16. Values in range, such as 2 by 7, pass unchanged.
    const Case cases[] = {{0, 16, 1, 16}, {9, 3, 4, 3}, {-5, -1, 1, 1}, {4, 400, 4, 16}, {2, 7, 2, 7}};
    for (const Case& c : cases)
    {
        GridRig g;
        g.deliver(makeBlock(c.channels, c.rows, {}));
        EXPECT_EQ(g.grid->getChannels(), c.expectChannels) << c.channels;
        EXPECT_EQ(g.grid->getRows(), c.expectRows) << c.rows;
    }
    // a name of all 8 bytes without a terminator is still found, and never read past its field
    GridRig g;
    GridStructure block = makeBlock(4, 4, {{1, 2, "LongName", kOn}, {1, 3, "Next", kOn}});
    g.deliver(block);
    EXPECT_EQ(g.grid->findGridObjectForModule("LongName"), &g.grid->getBlock().at(1, 2));
    // The first eight characters equal the stored name, so a comparison that merely stopped after
    // eight bytes would wrongly match this longer name.
    EXPECT_EQ(g.grid->findGridObjectForModule("LongNameNext"), nullptr);
}

TEST(HB_View_GridModel, DuplicateNamesResolveToTheLowerRowThenChannel)
{
    GridRig g;
    // Row counts before channel: (2, 1) wins over (5, 0) by its row, although that one has the
    // lower channel and is listed first, and over (2, 3) by its channel.
    g.deliver(makeBlock(4, 8, {{5, 0, "Osc1", kOn}, {2, 3, "Osc1", kOn}, {2, 1, "Osc1", kOn}}));
    EXPECT_EQ(g.grid->findGridObjectForModule("Osc1"), &g.grid->getBlock().at(2, 1));
    EXPECT_EQ(g.grid->channelForModuleID(1), 1);
    g.grid->doSelectModule("Osc1");
    EXPECT_EQ(g.grid->getCustomOrder().back(), (Coord{2, 1}));
}

TEST(HB_View_GridModel, VirtualRowsStandForTheGridsInputsAndOutputs)
{
    GridRig g;
    g.deliver(makeBlock(4, 6, {}));
    // Each value is 0x1021 with the lane bit of its channel added, 0x100 << c: for channel 2 that
    // is 0x1021 | 0x400 = 0x1421.
    const uint32_t outFlags[] = {0x1121, 0x1221, 0x1421, 0x1821};
    for (int32_t c = 0; c < 4; ++c)
    {
        // Row -1 stands for the inputs and the row just after the last one in use for the outputs,
        // which is 6 in a six-row grid. One row further out, or a channel past the last, gives
        // null.
        const GridObject* in = g.grid->gridObjectAt({-1, c});
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(std::string(in->name), "Input " + std::to_string(c));
        EXPECT_EQ(in->flags, 0x11u);
        const GridObject* out = g.grid->gridObjectAt({6, c});
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::string(out->name), "Out " + std::to_string(c));
        EXPECT_EQ(out->flags, outFlags[c]);
    }
    EXPECT_EQ(g.grid->gridObjectAt({-2, 0}), nullptr);
    EXPECT_EQ(g.grid->gridObjectAt({0, 4}), nullptr);
}

TEST(HB_View_GridModel, ABlockThatHidesASelectedModuleDeselectsIt)
{
    GridRig g;
    g.grid->setProperty("Multiselection", 0, "YES");
    g.deliver(makeBlock(4, 4, {{0, 0, "Osc1", kOn}, {0, 1, "Osc2", kOn}, {1, 1, "Filter1", kOn}}));
    g.grid->selectModuleAt({0, 0}, "Osc1", true, false);
    g.grid->selectModuleAt({0, 1}, "Osc2", true, false);
    g.grid->selectModuleAt({1, 1}, "Filter1", true, false);
    auto* listener = addModelListener(g);
    // Osc2 keeps its on bit here, so the hidden bit alone is what deselects it. The other two stay
    // selected in their old order.
    g.deliver(makeBlock(4, 4, {{0, 0, "Osc1", kOn}, {0, 1, "Osc2", kOn | kHidden}, {1, 1, "Filter1", kOn}}));
    EXPECT_EQ(listener->heardSelections, (std::vector<std::string>{"-Osc2"}));
    EXPECT_EQ(g.grid->getSelection(), (std::vector<std::string>{"Osc1", "Filter1"}));
}

TEST(HB_View_GridModel, SelectingMovesTheCoordinateLastInTheCustomOrderAndSendsIt)
{
    GridRig g;
    g.deliver(makeBlock(4, 4, {{0, 0, "Osc1", kOn}, {0, 1, "Osc2", kOn}, {1, 2, "Filter1", kOn}}));
    g.grid->selectModuleAt({0, 0}, "Osc1", false, false);
    g.grid->selectModuleAt({1, 2}, "Filter1", false, false);
    g.grid->selectModuleAt({0, 0}, "Osc1", false, false);
    // A coordinate is listed once: selecting (0, 0) again takes out its earlier entry and appends
    // it, turning {0,0}, {1,2} into {1,2}, {0,0}.
    EXPECT_EQ(g.grid->getCustomOrder(), (std::vector<Coord>{{1, 2}, {0, 0}}));
    const std::vector<Coord> sent = g.sentOrder();
    EXPECT_EQ(sent[0], (Coord{1, 2}));
    EXPECT_EQ(sent[1], (Coord{0, 0}));
    // Unused places in the sent order are filled with (-1, -1), which marks them as holding no
    // cell.
    for (size_t i = 2; i < sent.size(); ++i) EXPECT_EQ(sent[i], (Coord{-1, -1})) << i;
    EXPECT_EQ(g.grid->getSelection(), (std::vector<std::string>{"Osc1"})) << "the order just sent keeps the selection";
}

TEST(HB_View_GridModel, AdditiveSelectionNeedsMultiselection)
{
    GridRig g;
    g.deliver(makeBlock(4, 4, {{0, 0, "Osc1", kOn}, {0, 1, "Osc2", kOn}}));
    g.grid->selectModuleAt({0, 0}, "Osc1", true, false);
    g.grid->selectModuleAt({0, 1}, "Osc2", true, false);
    // The additive flag is ignored while Multiselection is off, so Osc2 replaced Osc1. Once it is
    // on, Osc1 is appended after Osc2, in order of selection rather than of cells.
    EXPECT_EQ(g.grid->getSelection(), (std::vector<std::string>{"Osc2"}));
    g.grid->setProperty("Multiselection", 0, "YES");
    g.grid->selectModuleAt({0, 0}, "Osc1", true, false);
    EXPECT_EQ(g.grid->getSelection(), (std::vector<std::string>{"Osc2", "Osc1"}));
}

TEST(HB_View_GridModel, AnOrderFromTheEngineClearsTheSelectionUnlessItIsEqual)
{
    GridRig g;
    g.deliver(makeBlock(4, 4, {{0, 0, "Osc1", kOn}, {3, 3, "Osc2", kOn}}));
    g.grid->selectModuleAt({0, 0}, "Osc1", false, false);
    // Room for the largest grid, 4 channels times 16 rows, with each place marked empty first.
    std::vector<Coord> order(64, Coord{-1, -1});
    order[0] = {0, 0};
    // This equals the order the selection itself produced, so it counts as an echo and leaves the
    // selection alone.
    g.grid->setParameterValue(HB_View_Grid::kPortCustomOrder, order.data());
    EXPECT_EQ(g.grid->getSelection(), (std::vector<std::string>{"Osc1"}));

    order[0] = {3, 3};
    order[1] = {0, 0};
    order[2] = {16, 0}; // out of range: skipped
    // Channel 7 is past the last channel, and row -1 belongs to the virtual inputs, which are not
    // cells. Both are skipped as well, leaving the first two entries.
    order[3] = {2, 7};
    order[4] = {-1, 2};
    auto* listener = addModelListener(g);
    g.grid->setParameterValue(HB_View_Grid::kPortCustomOrder, order.data());
    EXPECT_TRUE(g.grid->getSelection().empty());
    EXPECT_EQ(listener->heardSelections, (std::vector<std::string>{"-Osc1"}));
    EXPECT_EQ(g.grid->getCustomOrder(), (std::vector<Coord>{{3, 3}, {0, 0}}));
}

TEST(HB_View_GridModel, AnOrderStoreSmallerThanTheGridsIsReadNoFurtherThanItsSize)
{
    gridtest::GridRigOptions o;
    o.orderBytes = 2 * sizeof(Coord); // a skin linked the port to a two-cell block
    GridRig g(o);
    g.deliver(makeBlock(4, 4, {{0, 0, "Osc1", kOn}, {3, 3, "Osc2", kOn}}));
    std::vector<Coord> order(64, Coord{1, 1}); // beyond the block: cells it must not take
    order[0] = {3, 3};
    order[1] = {0, 0};
    g.grid->setParameterValue(HB_View_Grid::kPortCustomOrder, order.data());
    EXPECT_EQ(g.grid->getCustomOrder(), (std::vector<Coord>{{3, 3}, {0, 0}}));
}

TEST(HB_View_GridModel, AnOrderStoreLargerThanTheGridsGetsItsRestMarkedEmpty)
{
    gridtest::GridRigOptions o;
    o.orderBytes = 1024; // a skin linked the port to a block twice the grid's order
    GridRig g(o);
    g.deliver(makeBlock(4, 4, {{0, 0, "Osc1", kOn}, {1, 2, "Filter1", kOn}}));
    g.grid->selectModuleAt({1, 2}, "Filter1", false, false);
    const std::vector<uint8_t>& sent = g.bridge.blocks[g.orderIndex];
    ASSERT_EQ(sent.size(), 1024u);
    EXPECT_EQ(g.sentOrder()[0], (Coord{1, 2}));
    // The grid's order is 64 coordinates in 512 bytes, so the second half of the store is padding.
    // Bytes of 0xFF read back as coordinates of (-1, -1), the same empty mark used inside the
    // order.
    EXPECT_TRUE(std::all_of(sent.begin() + 512, sent.end(), [](uint8_t b) { return b == 0xFF; }))
        << "the block past the grid's order holds no cell, not what lay past the grid's array";
}

TEST(HB_View_GridModel, HiddenCellsAreNeverSelected)
{
    GridRig g;
    g.deliver(makeBlock(4, 4, {{0, 0, "Osc1", kOn}}));
    g.grid->selectModuleAt({0, 0}, "Osc1", false, false);
    // A loose cell with the selected module's name. The selection goes by name, so only the hidden
    // bit can make isSelected answer false here; the cell in the block with the same name still
    // answers true.
    GridCell hidden{};
    std::strncpy(hidden.name, "Osc1", sizeof hidden.name);
    hidden.flags = kHidden;
    LogCapture log;
    EXPECT_FALSE(g.grid->isSelected(hidden));
    EXPECT_TRUE(log.contains("ALERT QUATRK-1324 - will print backtrace (Module: Osc1 is hidden and selected)"));
    EXPECT_TRUE(g.grid->isSelected(g.grid->getBlock().at(0, 0)));
}

TEST(HB_View_GridModel, OtherGridViewsAreFoundInTreeOrder)
{
    gridtest::GridRigOptions o;
    // Grid2 sits inside Holder, which comes before Grid3 under the root, so a depth-first walk
    // meets Grid2 first. The grid that asks is left out of its own result.
    o.extraSkin = "CONTROL type='Pane' name='Holder' parent='root' bounds='0 0 10 10'\n"
                  "CONTROL type='Grid' name='Grid2' parent='Holder' bounds='0 0 10 10'\n"
                  "CONTROL type='Grid' name='Grid3' parent='root' bounds='0 0 10 10'\n";
    GridRig g(o);
    const std::vector<HB_View_Grid*> others = g.grid->getOtherGridViews();
    ASSERT_EQ(others.size(), 2u);
    EXPECT_STREQ(others[0]->getName(), "Grid2");
    EXPECT_STREQ(others[1]->getName(), "Grid3");
    int count = 0;
    HB_View_Grid::forEachGridView(nullptr, [&](HB_View_Grid*) { ++count; });
    EXPECT_EQ(count, 0);
}

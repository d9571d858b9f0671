/*
 * Checks how a grid's wires are derived: pin counts and channels from a cell's flag bits, the
 * module that feeds an input, and the points of the drawn curve. The source searches run on
 * WiringGrid, a sparse map of cells, so no grid view is needed. A test puts cells in and calls
 * source(), which hands findSignalSource a lookup callback together with the grid's size. The
 * search sees the grid through that callback, where null stands for an empty cell.
 */
#include "Controls/Grid/HB_GridWiring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

namespace
{

using WireCoord = GridStructure::ModuleCoord;

// A grid of cells by coordinate, with the virtual output row of a grid view.
struct WiringGrid
{
    int32_t channels = 4, rows = 4;
    // Keyed by row first, then channel.
    std::map<std::pair<int32_t, int32_t>, GridObject> cells;
    // Kept as a member because the callback returns pointers, which must stay valid after it
    // returns.
    GridObject output[4]{};

    void put(int32_t row, int32_t channel, uint32_t flags)
    {
        GridObject cell{};
        std::strncpy(cell.name, "M", sizeof cell.name);
        cell.flags = flags;
        cells[{row, channel}] = cell;
    }
    // The callback holds `this`, so it must not outlive the grid.
    HB_GridWiring::CellAt cellAt()
    {
        return [this](WireCoord c) -> const GridObject* {
            // The output row lies one below the last real row: row 4 in a grid of 4.
            if (c.row == rows && c.channel >= 0 && c.channel < 4)
            {
                // Each output cell is on and reads its own channel: 0x100 for channel 0 up to
                // 0x800 for channel 3.
                output[c.channel].flags = 0x1021u | (0x100u << c.channel);
                return &output[c.channel];
            }
            const auto found = cells.find({c.row, c.channel});
            return found == cells.end() ? nullptr : &found->second;
        };
    }
    std::optional<HB_GridWiring::Source> source(WireCoord target, int32_t channel, bool effect = false)
    {
        return HB_GridWiring::findSignalSource(cellAt(), target, channel, effect, channels, rows);
    }
};

constexpr uint32_t kWireOn = 0x1, kFourOut = 0x3000000;

} // namespace

TEST(HB_GridWiring, PinCountsAndChannelsComeFromTheFlags)
{
    struct Case
    {
        uint32_t flags;
        int32_t inputs, outputs, pin0, pin1, side;
    };
    // One channel bit names a lane (0x200 is 1), while two at once (0x300) give -1. 0x20 leaves no
    // outputs even beside the four-output bits.
    const Case cases[] = {
        {0x100, 1, 1, 0, -1, -1},         {0x10 | 0x20, 0, 0, -1, -1, -1},  {0x200000 | 0x200 | 0x8000, 2, 1, 1, 1, 1},
        {0x800000, 4, 1, 0, 1, -1},       {0x300 | 0x2000 | 0x20000, 1, 1, -1, 3, 3},
        {0x1000000, 1, 2, -1, -1, -1},    {0x3000000 | 0x20, 1, 0, -1, -1, -1}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(HB_GridWiring::inputCount(c.flags), c.inputs) << std::hex << c.flags;
        EXPECT_EQ(HB_GridWiring::outputCount(c.flags), c.outputs) << std::hex << c.flags;
        EXPECT_EQ(HB_GridWiring::inputChannel(c.flags, 0), c.pin0) << std::hex << c.flags;
        EXPECT_EQ(HB_GridWiring::inputChannel(c.flags, 1), c.pin1) << std::hex << c.flags;
        EXPECT_EQ(HB_GridWiring::sideChainChannel(c.flags), c.side) << std::hex << c.flags;
    }
}

TEST(HB_GridWiring, AnInputIsFedByTheNearestModuleBeforeIt)
{
    WiringGrid g;
    g.put(1, 0, kWireOn | 0x100);
    g.put(1, 2, kWireOn | 0x100); // channel 2 reading channel 0
    auto s = g.source({1, 2}, 0);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->cell, (WireCoord{1, 0}));
    EXPECT_EQ(s->pin, 0);
    // an inactive neighbour is passed over for the module above
    g.cells[{1, 0}].flags = 0x100;
    // The cell at (1, 0) is still there but lacks the on bit, so the search goes on to row 0.
    g.put(0, 0, kWireOn);
    s = g.source({1, 2}, 0);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->cell, (WireCoord{0, 0}));
}

TEST(HB_GridWiring, RowZeroWithoutASourceIsFedOnlyInAnFxGrid)
{
    WiringGrid g;
    g.put(0, 1, kWireOn | 0x200);
    EXPECT_FALSE(g.source({0, 1}, 1));
    const auto fx = g.source({0, 1}, 1, true);
    ASSERT_TRUE(fx);
    // Row -1 stands for the effect's own input, on the channel asked for.
    EXPECT_EQ(fx->cell, (WireCoord{-1, 1}));
    EXPECT_EQ(fx->pin, 0);
}

TEST(HB_GridWiring, TheOutputRowTakesTheLowestModuleOfEachChannel)
{
    WiringGrid g;
    g.put(0, 0, kWireOn);
    g.put(2, 0, kWireOn);
    g.put(1, 3, kWireOn);
    // Lower than (1, 3) but off, so it must not win channel 3.
    g.put(3, 3, 0); // off
    const auto a = g.source({4, 0}, 0);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->cell, (WireCoord{2, 0}));
    const auto d = g.source({4, 3}, 3);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->cell, (WireCoord{1, 3}));
    EXPECT_FALSE(g.source({4, 1}, 1));
}

TEST(HB_GridWiring, AFourOutputModuleFeedsEveryChannelFromItsPin)
{
    WiringGrid g;
    g.put(1, 0, kWireOn | kFourOut);
    // The cells in row 2 were never put: a target need not exist to have a source.
    for (int32_t s = 0; s < 4; ++s)
    {
        const auto below = g.source({2, s}, s);
        ASSERT_TRUE(below) << s;
        EXPECT_EQ(below->cell, (WireCoord{1, 0}));
        EXPECT_EQ(below->pin, s);
    }
    g.put(1, 3, kWireOn | 0x800); // same row, right of it, reading lane 3
    const auto beside = g.source({1, 3}, 3);
    ASSERT_TRUE(beside);
    EXPECT_EQ(beside->cell, (WireCoord{1, 0}));
    EXPECT_EQ(beside->pin, 3);
    g.put(0, 2, kWireOn | 0x1000000); // two outputs never feed
    // The four-output module at (1, 0) may still feed this cell from the same row, so the check
    // rules out just (0, 2) as the source.
    EXPECT_FALSE(g.source({1, 2}, 2).has_value() && g.source({1, 2}, 2)->cell == (WireCoord{0, 2}));
}

TEST(HB_GridWiring, TheSCurveRunsFromEndToEndAndSkipsTinyWires)
{
    EXPECT_TRUE(HB_GridWiring::sCurve({10.f, 10.f}, {11.f, 11.f}, 20.f).empty());
    const auto points = HB_GridWiring::sCurve({10.f, 100.f}, {60.f, 20.f}, 30.f);
    // One point per two pixels of straight distance: hypot(50, 80) is about 94.3, which gives 47.
    ASSERT_EQ(points.size(), static_cast<size_t>(std::hypot(50.f, 80.f) / 2.f));
    EXPECT_FLOAT_EQ(points.back().x, 60.f);
    EXPECT_FLOAT_EQ(points.back().y, 20.f);
    for (const auto& p : points)
    {
        // The third argument limits the overshoot past either end, here y from -10 to 130.
        EXPECT_GE(p.y, 20.f - 30.f);
        EXPECT_LE(p.y, 100.f + 30.f);
    }
}

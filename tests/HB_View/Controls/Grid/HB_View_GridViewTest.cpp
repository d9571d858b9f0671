/*
 * Exercises the grid view through a rig that builds it from a text skin and feeds it blocks,
 * properties, preferences and messages. The options hold the skin lines and are filled in before
 * the GridRig is constructed, so a test that needs other settings makes another rig. Where sizes
 * or drawing matter, tests call initialise() first, mostly after delivering a block. Results are
 * compared through getters, recorded texts, single pixels or reference images.
 */
#include "Controls/Grid/GridTestRig.h"

#include "Controls/Racks/HB_View_StackedRack.h"

#include <gtest/gtest.h>

#include <cstring>

using gridtest::GridRig;
using gridtest::GridRigOptions;
using gridtest::makeBlock;

namespace
{

// Bits of a cell's flags. The input bits lie side by side from 0x100 up, one to a channel: 0x100
// for channel 0, 0x200 for channel 1, 0x400 for channel 2, 0x800 for channel 3.
constexpr uint32_t kViewOn = 0x1, kViewHidden = 0x2, kViewNumbered = 0x100000;
constexpr uint32_t kViewOneIn = 0x100; // first input reads channel 0

// Records the texts drawn, without drawing.
class GridTextSpyContext : public RigContext
{
  public:
    void drawText(const char* text, const HB_Rect& box, int hAlign, int vAlign) override
    {
        texts.emplace_back(text);
        // Taken in the same call as the text, so entry i of both vectors belongs to the same draw.
        fontSizes.push_back(getFontSize());
        RigContext::drawText(text, box, hAlign, vAlign);
    }
    std::vector<std::string> texts;
    std::vector<float> fontSizes;
};

const char* kModRackSkin = "CONTROL type='StackedRack' name='ModRack' parent='root' bounds='0 0 10 10'\n";

// A grid with the product's voice grid laid out: four oscillators over two filters, a mixer and a
// utility in the last row, two free modules hidden.
GridStructure voiceGridBlock()
{
    // Osc3 has neither the on nor the hidden bit and Osc4 is hidden, so one picture covers modules
    // that are on, off and hidden.
    return makeBlock(4, 4,
                     {{0, 0, "Osc1", kViewOn | kViewNumbered | kViewOneIn | 0x10},
                      {0, 1, "Osc2", kViewOn | kViewNumbered | 0x200 | 0x10},
                      {0, 2, "Osc3", kViewNumbered | 0x400 | 0x10},
                      {0, 3, "Osc4", kViewHidden | kViewNumbered | 0x800 | 0x10},
                      {1, 0, "Filter1", kViewOn | kViewNumbered | 0x1100},
                      {1, 1, "Filter2", kViewOn | kViewNumbered | 0x1200},
                      {2, 2, "Delay1", kViewOn | kViewNumbered | 0x100},
                      {3, 0, "Reverb1", kViewOn | kViewNumbered | 0x1100}});
}

// The FX grid: effects in two lanes, inputs from the top edge.
GridStructure fxGridBlock()
{
    // makeBlock() takes channels before rows, while a cell gives its row first: {2, 1} is row 2,
    // channel 1.
    return makeBlock(2, 4,
                     {{0, 0, "Delay1", kViewOn | kViewNumbered | 0x1100},
                      {1, 0, "Reverb1", kViewOn | kViewNumbered | 0x1100},
                      {1, 1, "Filter2", kViewNumbered | 0x1200},
                      {2, 1, "Osc3", kViewHidden | kViewNumbered | 0x200}});
}

} // namespace

TEST(HB_View_GridView, InitialisationSizesTheCellsToTheBounds)
{
    GridRigOptions o;
    o.bounds = {0.f, 0.f, 200.f, 100.f};
    GridRig g(o);
    g.initialise();
    // No size is set in the skin, so these follow from the 200 by 100 bounds; the pin distance of
    // 10.5 is a quarter of the module width of 42.
    EXPECT_FLOAT_EQ(g.grid->getModuleWidth(), 42.f);
    EXPECT_FLOAT_EQ(g.grid->getModuleHeight(), 0.25f);
    EXPECT_FLOAT_EQ(g.grid->getPinDistance(), 10.5f);
    EXPECT_FLOAT_EQ(g.grid->getMarginH(), 4.f);
    EXPECT_FLOAT_EQ(g.grid->getMarginV(), 4.f);

    // The key has to be spelled ModuleWitdh, as getProperties() lists it.
    o.properties = "PROPERTY control='Grid' name='ModuleWitdh' id='0' value='30'\n"
                   "PROPERTY control='Grid' name='ModuleHeight' id='0' value='12'\n"
                   "PROPERTY control='Grid' name='MarginH' id='0' value='6'\n";
    GridRig sized(o);
    sized.initialise();
    EXPECT_FLOAT_EQ(sized.grid->getModuleWidth(), 30.f);
    EXPECT_FLOAT_EQ(sized.grid->getModuleHeight(), 12.f);
    EXPECT_FLOAT_EQ(sized.grid->getMarginH(), 6.f);
    // MarginV is not set here and reads 0, while the rig without any sizes got 4.
    EXPECT_FLOAT_EQ(sized.grid->getMarginV(), 0.f);
}

TEST(HB_View_GridView, PropertiesAreTheSeventeenOfTheGridInOrder)
{
    GridRig g;
    HB_View_Property::Descriptor d[HB_View_Property::kMaxDescriptors];
    const int n = g.grid->getProperties(d);
    const char* names[] = {"Multiselection", "ModuleWitdh",   "ModuleHeight", "PinHeight",         "PinWidth",
                           "PinDistance",    "DistanceH",     "DistanceV",    "MarginH",           "MarginV",
                           "TextFontSize",   "TextAlign",     "NumberWidth",  "NumberFontSize",    "Is Effect",
                           "Target Frame Size", "Grid Mode"};
    // Stops the test on another count, because the loop below indexes the 17 entries of names up
    // to n.
    ASSERT_EQ(n, 17);
    for (int i = 0; i < n; ++i) EXPECT_STREQ(d[i].name, names[i]) << i;
    g.grid->setProperty("Grid Mode", 0, "All Lane Sorted");
    g.grid->setProperty("Is Effect", 0, "YES");
    EXPECT_TRUE(g.grid->isEffect());
}

TEST(HB_View_GridView, SortOrderPreferencesFallBackToTheirDefaults)
{
    GridRigOptions o;
    // The grid ignores the sort preferences without a modulator rack, as the last step of this
    // test shows, so the skin has to add one.
    o.extraSkin = std::string(kModRackSkin) + "PROPERTY control='Grid' name='clientModRack' id='1' value='ModRack'\n";
    GridRig g(o);
    struct Case
    {
        const char* grid;
        int32_t gridOrder;
        const char* modulator;
        int32_t modulatorOrder;
    };
    // The cases run in turn on the same grid. The second leaves the grid order at 2, so the 1
    // after an unknown text proves a return to the default and not a kept value. Null is handled
    // like an unknown text.
    const Case cases[] = {{"Row then Column", 0, "Selection on Top", 1},
                          {"Selection on Top", 2, "Fixed", 0},
                          {"no such order", 1, "no such order", 0},
                          {nullptr, 1, nullptr, 0}};
    for (const Case& c : cases)
    {
        g.grid->callPreferenceHandler("Grid Sort Order", c.grid);
        g.grid->callPreferenceHandler("Modulator Sort Order", c.modulator);
        EXPECT_EQ(g.grid->getGridSortOrder(), c.gridOrder) << (c.grid ? c.grid : "null");
        EXPECT_EQ(g.grid->getModulatorSortOrder(), c.modulatorOrder);
    }
    GridRig without;
    // If it were applied, this text would give 0 as in the first case.
    without.grid->callPreferenceHandler("Grid Sort Order", "Row then Column");
    EXPECT_EQ(without.grid->getGridSortOrder(), 1) << "no modulator rack: ignored";
}

TEST(HB_View_GridView, AFailedModulationHighlightCheckIsLoggedNotThrown)
{
    GridRigOptions o;
    o.extraSkin = std::string(kModRackSkin) + "PROPERTY control='Grid' name='clientModRack' id='1' value='ModRack'\n";
    GridRig g(o);
    LogCapture log;
    EXPECT_NO_THROW(g.grid->receiveMessage(nullptr, HB_View_Grid::kMessageModulationHighlight, 9999, nullptr));
    EXPECT_NO_THROW(g.grid->receiveMessage(nullptr, HB_View_Grid::kMessageModulationHighlight, -1, nullptr));
    EXPECT_TRUE(log.contains("bad ParamID"));
}

TEST(HB_View_GridView, APatchPresetChangeClearsTheSelection)
{
    GridRig g;
    g.deliver(voiceGridBlock());
    g.grid->doSelectModule("Filter1");
    char other[] = "Osc1";
    // The list's name travels as the message data and decides: Osc1 leaves Filter1 selected,
    // Presets empties the selection. Osc1 has to come first, since after the clearing there is
    // nothing left to keep.
    g.grid->receiveMessage(nullptr, HB_View_Grid::kMessagePresetListChanged, 0, other);
    EXPECT_EQ(g.grid->getSelection().size(), 1u) << "a module list changes nothing";
    char presets[] = "Presets";
    g.grid->receiveMessage(nullptr, HB_View_Grid::kMessagePresetListChanged, 0, presets);
    EXPECT_TRUE(g.grid->getSelection().empty());
}

TEST(HB_View_GridView, NumberedNamesDrawTheirNumberApart)
{
    GridRigOptions o;
    o.properties = "PROPERTY control='Grid' name='NumberFontSize' id='0' value='10'\n"
                   "PROPERTY control='Grid' name='NumberWidth' id='0' value='10'\n";
    GridRig g(o);
    g.initialise();
    struct Case
    {
        const char* name;
        uint32_t flags;
        std::vector<std::string> drawn;
    };
    // The number drawn is 1 in all three cases, also for Osc9 and Mix, so it is not read from the
    // name. Osc1 loses its last digit because that equals the number drawn beside it. Osc9 ends in
    // another digit and stays whole.
    const Case cases[] = {{"Osc1", kViewOn | kViewNumbered, {"Osc", "1"}},
                          {"Osc9", kViewOn | kViewNumbered, {"Osc9", "1"}},
                          {"Mix", kViewOn, {"Mix", "1"}}};
    for (const Case& c : cases)
    {
        GridTextSpyContext spy;
        GridCell cell{};
        // The cell is zeroed and strncpy() pads with zeros, so a name shorter than the field stays
        // terminated.
        std::strncpy(cell.name, c.name, sizeof cell.name);
        cell.flags = c.flags;
        g.grid->drawModuleName(&spy, {0.f, 0.f, 40.f, 14.f}, cell, nullptr);
        EXPECT_EQ(spy.texts, c.drawn) << c.name;
        ASSERT_EQ(spy.fontSizes.size(), 2u);
        EXPECT_FLOAT_EQ(spy.fontSizes[1], 10.f);
    }
    // Without NumberWidth and NumberFontSize the name goes out as one text, digit included.
    o.properties.clear();
    GridRig plain(o);
    GridTextSpyContext spy;
    GridCell cell{};
    std::strncpy(cell.name, "Osc1", sizeof cell.name);
    plain.grid->drawModuleName(&spy, {0.f, 0.f, 40.f, 14.f}, cell, nullptr);
    EXPECT_EQ(spy.texts, (std::vector<std::string>{"Osc1"}));
}

TEST(HB_View_GridView, AHiddenSelectedCellDrawsEmpty)
{
    GridRig g;
    g.deliver(makeBlock(4, 4, {{1, 1, "Osc2", kViewOn}}));
    g.initialise();
    g.grid->doSelectModule("Osc2");
    // The same module in the same place, now hidden. The selection is made again after this
    // delivery, so the test does not depend on the earlier one surviving it.
    g.deliver(makeBlock(4, 4, {{1, 1, "Osc2", kViewHidden}}));
    GridCell hidden{};
    std::strncpy(hidden.name, "Osc2", sizeof hidden.name);
    hidden.flags = kViewHidden;
    g.grid->selectModuleAt({1, 1}, "Osc2", false, false); // as a stale selection would leave it
    g.rig->paintAll();
    const HB_Rect r = g.grid->cellRect({1, 1});
    // The cell's centre, cut to whole pixels, where a drawn module would cover the background.
    const auto p = g.rig->context().pixel(static_cast<int>(r.x + r.w / 2.f), static_cast<int>(r.y + r.h / 2.f));
    EXPECT_EQ(p[0], 0x1c);
    EXPECT_EQ(p[1], 0x20);
    EXPECT_EQ(p[2], 0x26) << "the grid's background, not the selected look";
}

TEST(HB_View_GridView, WithoutABlockOnlyTheFrameIsDrawn)
{
    GridRigOptions o;
    o.bindOrder = false;
    GridRig g(o);
    g.initialise();
    g.rig->expectImage("tests/data/HB_View/Grid/unbound.png");
}

TEST(HB_View_GridView, PicturesOfTheVoiceGridAndTheFxGrid)
{
    GridRigOptions o;
    o.width = 300;
    o.height = 190;
    o.bounds = {10.f, 10.f, 280.f, 170.f};
    // Each of these values feeds both reference images below, so changing one calls for new
    // pictures of both grids.
    o.properties = "PROPERTY control='Grid' name='ModuleWitdh' id='0' value='56'\n"
                   "PROPERTY control='Grid' name='ModuleHeight' id='0' value='22'\n"
                   "PROPERTY control='Grid' name='PinWidth' id='0' value='4'\n"
                   "PROPERTY control='Grid' name='PinHeight' id='0' value='6'\n"
                   "PROPERTY control='Grid' name='PinDistance' id='0' value='14'\n"
                   "PROPERTY control='Grid' name='DistanceH' id='0' value='12'\n"
                   "PROPERTY control='Grid' name='DistanceV' id='0' value='10'\n"
                   "PROPERTY control='Grid' name='MarginH' id='0' value='8'\n"
                   "PROPERTY control='Grid' name='MarginV' id='0' value='6'\n"
                   "PROPERTY control='Grid' name='NumberFontSize' id='0' value='9'\n"
                   "PROPERTY control='Grid' name='NumberWidth' id='0' value='12'\n";
    {
        GridRig g(o);
        g.deliver(voiceGridBlock());
        g.initialise();
        g.grid->doSelectModule("Filter2");
        g.rig->expectImage("tests/data/HB_View/Grid/voice-grid.png");
    }
    // Appended, so the FX picture keeps the sizes above and differs by this setting, its block and
    // the missing selection.
    o.properties += "PROPERTY control='Grid' name='Is Effect' id='0' value='YES'\n";
    GridRig fx(o);
    fx.deliver(fxGridBlock());
    fx.initialise();
    fx.rig->expectImage("tests/data/HB_View/Grid/fx-grid.png");
}

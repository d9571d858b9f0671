// The data graph's drawing: the persistence effects on exact bytes, the glow function's
// accumulation, the meter's highlighted section, curve grids and the spectrum's level scale.

#include "Controls/Graphs/DataGraphTestRig.h"
#include "Controls/Graphs/HB_DataGraphPixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace datagraph_drawing_test
{

using datagraphtest::DataGraphRig;
using datagraphtest::RecordingContext;
using Ports = DataGraphRig::Ports;
using Graph = HB_View_DataGraph;

// Checks how a data graph paints, from single pixels up to whole strokes, grid lines and labels.
// The effect tests run the pixel functions on small buffers and split the results with bytesOf,
// lowest byte first, with blue third and alpha last. The others fill a parameter block through
// DataGraphRig, let a tick or renderFrame bring it into the graph, and then read the off-screen
// bitmap or draw into a RecordingContext that keeps the calls. The graph mode is static and shared
// by all graphs, so a test that depends on it has to set it before it ticks or renders.
std::array<int, 4> bytesOf(uint32_t pixel)
{
    return {static_cast<int>(pixel & 255u), static_cast<int>(pixel >> 8 & 255u),
            static_cast<int>(pixel >> 16 & 255u), static_cast<int>(pixel >> 24)};
}

TEST(HB_View_DataGraph_Drawing, GlowAndFireRecolourAnOpaqueWhitePixelToFixedBytes)
{
    struct Case
    {
        void (*effect)(HB_DataGraphPixels::View, bool);
        bool alternate;
        std::array<int, 4> expected;
    };
    const Case cases[] = {
        {HB_DataGraphPixels::recolourGlow, false, {224, 159, 28, 224}},
        {HB_DataGraphPixels::recolourFire, false, {229, 179, 28, 229}},
        {HB_DataGraphPixels::recolourGlow, true, {109, 219, 109, 219}},
        {HB_DataGraphPixels::recolourFire, true, {119, 239, 119, 239}},
    };
    for (const Case& c : cases)
    {
        // The effect rewrites the buffer in place, so each case starts from a new one.
        uint32_t pixels[4] = {0xffffffffu, 0u, 0xffffffffu, 0u};
        c.effect({pixels, 2, 2, 2}, c.alternate);
        EXPECT_EQ(bytesOf(pixels[0]), c.expected);
        EXPECT_EQ(pixels[1], 0u) << "black stays black";
    }
}

TEST(HB_View_DataGraph_Drawing, WindMovesALitPixelTwoRightAndTwoUpAndOutAtTheEdges)
{
    constexpr int kSide = 10;
    std::array<uint32_t, kSide * kSide> pixels{};
    // The index is row times side plus column: row 7, column 2.
    pixels[7 * kSide + 2] = 0xffffffffu;
    const HB_DataGraphPixels::View view{pixels.data(), kSide, kSide, kSide};
    int x = 2, y = 7;
    for (int frame = 0; frame < 3; ++frame)
    {
        HB_DataGraphPixels::shiftWind(view, false);
        x += 2;
        y -= 2;
        const auto lit = std::find_if(pixels.begin(), pixels.end(), [](uint32_t p) { return p != 0; });
        ASSERT_NE(lit, pixels.end()) << "frame " << frame;
        // The lit pixel goes from index 72 to 54, 36 and 18, that is to (4, 5), (6, 3) and (8, 1).
        EXPECT_EQ(lit - pixels.begin(), y * kSide + x) << "frame " << frame;
        EXPECT_EQ(bytesOf(*lit)[2], 0) << "blue drops out";
    }
    HB_DataGraphPixels::shiftWind(view, false); // (8, 1) would come from (6, 3)... now at the top row
    HB_DataGraphPixels::shiftWind(view, false);
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p == 0; }))
        << "gone over the edge";
}

// A graph whose curve sits at height level, rendered once in the glow function.
struct GlowRig
{
    // The property together with the "glow" preference selects the glow function mode, which the
    // test confirms before it looks at pixels.
    explicit GlowRig(float blur)
        : r(Ports{{"DataGraph Value", "Plot"}, {"Blur", "Blur"}}, "0 0 100 50",
            "PROPERTY control='Graph' name='Glow Function' id='0' value='1'\n")
    {
        r.rig.viewMan().setPreference("DataGraph", "Graph Mode", "glow", 1, 1, false);
        r.setValue(r.t.blur, blur);
        datagraphtest::setSolid(value, 1.f, 1.f, 1.f);
        r.graph->setColour(&value, Graph::kColourValue);
        // Rendered before the tick below has passed on the blur, so the tests judge the frames
        // they add afterwards.
        frame(0.8f);
        r.rig.tick(); // takes the blur amount
    }
    void frame(float level)
    {
        // setPlot clears and refills the block, so the level must be set before each render; equal
        // samples make a flat line that crosses every column at one row.
        r.setPlot(1, 20, [level](int, int) { return level; });
        r.graph->renderFrame();
    }
    // Samples the middle column. The factor 100 is the width in the bounds above and has to change
    // with it.
    int alphaAtRow(int row) { return bytesOf(r.graph->getOffscreen()->getPixels()[row * 100 + 50])[3]; }
    DataGraphRig r;
    HB_Colour value;
};

TEST(HB_View_DataGraph_Drawing, TheGlowFunctionAccumulatesAtFullBlurAndClearsAtNone)
{
    // level 0.8 lies at row 0.5 + 0.2 * 49 = 10.3, level 0.2 at row 39.7
    GlowRig full(100.f);
    ASSERT_EQ(Graph::getGraphMode(), Graph::kModeGlowFunction);
    full.frame(0.8f);
    // The second frame puts its line far from the first, so alpha left at row 10 can only come
    // from accumulation.
    full.frame(0.2f);
    EXPECT_GT(full.alphaAtRow(10), 0) << "the earlier frame stays";
    EXPECT_GT(full.alphaAtRow(39), 0);

    GlowRig none(0.f);
    none.frame(0.8f);
    none.frame(0.2f);
    EXPECT_EQ(none.alphaAtRow(10), 0) << "cleared every frame";
    EXPECT_GT(none.alphaAtRow(39), 0);
}

TEST(HB_View_DataGraph_Drawing, TheMeterSectionIsDrawnInValueAndTheRestInValue2)
{
    DataGraphRig r(Ports{{"DataGraph Value", "Plot"},
                         {"Meter Value (On)", "MeterOn"},
                         {"Meter Value (Off)", "MeterOff"}},
                   "0 0 200 100", "PROPERTY control='Graph' name='Line Width Graph' id='0' value='2'\n");
    HB_Colour value, value2;
    datagraphtest::setSolid(value, 1.f, 0.f, 0.f);
    datagraphtest::setSolid(value2, 0.f, 0.f, 1.f);
    r.graph->setColour(&value, Graph::kColourValue);
    r.graph->setColour(&value2, Graph::kColourValue2);
    // The meter values 0.25 and 0.75 mark off points 25 to 75 of the 100, whatever the curve's own
    // levels are.
    r.setPlot(1, 100, [](int, int j) { return 0.3f + 0.004f * static_cast<float>(j); });
    r.setValue(r.t.meterOff, 0.25f);
    r.setValue(r.t.meterOn, 0.75f);
    // Set explicitly, since the static mode may still be the one an earlier test left behind.
    Graph::setGraphMode(Graph::kModeFast);
    // The tick carries the plot and the meter values into the graph; drawing before it would not
    // show them.
    r.rig.tick();
    RecordingContext context(200, 100);
    r.graph->draw(&context, r.graph->getBounds());
    struct Expected
    {
        int from, count;
        float width, red;
    };
    // Neighbouring strokes share points so that the line has no gaps: 0 to 25, 25 to 75, and 74 to
    // 99. Red tells the two colours apart, 1 for the section and 0 for the rest.
    const Expected expected[] = {{0, 26, 1.f, 0.f}, {25, 51, 2.f, 1.f}, {74, 26, 1.f, 0.f}};
    ASSERT_EQ(context.strokes.size(), 3u);
    for (size_t k = 0; k < 3; ++k)
    {
        // Strokes keep a pointer into the graph's own point array, so the difference is the start
        // index, valid only until the points are computed again.
        EXPECT_EQ(context.strokes[k].first - r.graph->getPoints(), expected[k].from) << k;
        EXPECT_EQ(context.strokes[k].count, expected[k].count) << k;
        EXPECT_EQ(context.strokes[k].width, expected[k].width) << k;
        EXPECT_EQ(context.strokes[k].red, expected[k].red) << k;
    }
}

TEST(HB_View_DataGraph_Drawing, TheCurveGridStepsByTheFirstDivisionWiderThanTwentyPixels)
{
    DataGraphRig r(Ports{{"DataGraph Value", "Plot"}, {"Grid Y Level", "Grid"}}, "0 0 300 200");
    HB_Colour value;
    datagraphtest::setSolid(value, 1.f, 1.f, 1.f);
    r.graph->setColour(&value, Graph::kColourValue);
    HB_DataGraphPlot& plot = r.setPlot(1, 10, [](int, int) { return 0.5f; });
    // Offset and scale of 0.5 put value 0 at half height and value 1 at the top, 100 pixels per
    // unit, so a division of 0.25 is 25 pixels wide. They are set after setPlot, which resets
    // them.
    plot.curveOffset[0] = 0.5f;
    plot.curveScale[0] = 0.5f;
    std::strcpy(plot.curveName[0], "A");
    r.setValue(r.t.grid, 3.f);
    Graph::setGraphMode(Graph::kModeFast);
    r.rig.tick();
    RecordingContext context(300, 200);
    r.graph->draw(&context, r.graph->getBounds());
    std::vector<float> rows;
    // Equal y at both ends picks the horizontal lines; sorting then makes the check independent of
    // drawing order.
    for (const auto& [from, to] : context.lines)
        if (from.y == to.y) rows.push_back(from.y);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<float>{25.5f, 50.5f, 75.5f, 100.5f, 125.5f, 150.5f, 175.5f}));
    for (const char* label : {"0.25", "0.50", "0.75", "-0.25", "-0.75"})
        EXPECT_NE(std::find(context.texts.begin(), context.texts.end(), label), context.texts.end()) << label;
}

// The level labels a spectrum graph draws at the top edge y.
std::vector<std::string> levelLabels(int y, std::vector<float>* rows = nullptr)
{
    // The top edge is a parameter because the topmost label depends on the room above the graph.
    DataGraphRig r(Ports{{"Plain Spectrum", "Spectrum"}}, "0 " + std::to_string(y) + " 300 201");
    HB_Colour marks;
    datagraphtest::setSolid(marks, 1.f, 1.f, 1.f);
    r.graph->setColour(&marks, Graph::kColourMarks);
    r.graph->setFontSize(10.f);
    r.setSpectrum(2048, 44100.f);
    r.graph->renderFrame();
    RecordingContext context(300, 300);
    r.graph->draw(&context, r.graph->getBounds());
    std::vector<std::string> labels;
    // A sign or a lone "0" tells level labels from the other texts the graph draws.
    for (const std::string& text : context.texts)
        if (!text.empty() && (text[0] == '+' || text[0] == '-' || text == "0")) labels.push_back(text);
    // Rows are kept relative to the graph's top, so they compare equal wherever it is placed; a
    // null rows skips them.
    for (const auto& [from, to] : context.lines)
        if (rows && from.y == to.y) rows->push_back(from.y - static_cast<float>(y));
    return labels;
}

TEST(HB_View_DataGraph_Drawing, TheLevelScaleHasEightLinesAndLeavesTheTopLabelOutAtTheEditorsEdge)
{
    std::vector<float> rows;
    const std::vector<std::string> all{"+24", "+18", "+12", "+6", "0", "-6", "-12", "-18"};
    EXPECT_EQ(levelLabels(10, &rows), all);
    ASSERT_EQ(rows.size(), 8u);
    for (size_t k = 0; k < rows.size(); ++k)
        EXPECT_EQ(rows[k], 24.f * static_cast<float>(k)) << k;
    EXPECT_EQ(levelLabels(0), std::vector<std::string>(all.begin() + 1, all.end()));
}

} // namespace datagraph_drawing_test

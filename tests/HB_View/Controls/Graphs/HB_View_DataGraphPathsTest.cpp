// The data graph's path calculation: plain curves and separators, the min/max band, ribbons, the
// spectrum's frequency range and FFT size, and the point cloud.

#include "Controls/Graphs/DataGraphTestRig.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace datagraph_paths_test
{

using datagraphtest::DataGraphRig;
using Ports = DataGraphRig::Ports;
using Graph = HB_View_DataGraph;

// Renders one frame off-screen ("glow"), which calculates from the control's own origin.
void calculate(DataGraphRig& r)
{
    Graph::setGraphMode(Graph::kModeGlow);
    r.graph->renderFrame();
}

bool isSeparator(vec2 p)
{
    return p.x == -10000.f && p.y == -10000.f;
}

TEST(HB_View_DataGraph_Paths, AnAbsentCurveLeavesOnlyItsSeparator)
{
    DataGraphRig r(Ports{{"DataGraph Value", "Plot"}}, "0 0 101 51");
    r.setPlot(2, 3, [](int i, int j) { return i == 1 && j == 0 ? -10000.f : 0.25f * static_cast<float>(j); });
    calculate(r);
    EXPECT_EQ(r.graph->getCurvePointCount(0), 3);
    EXPECT_EQ(r.graph->getCurvePointCount(1), 0);
    const vec2* p = r.graph->getPoints();
    // W = 100, H = 50: x0 + j W / 2, height of 0.25 j
    EXPECT_EQ(p[0].x, 0.5f);
    EXPECT_EQ(p[2].x, 100.5f);
    EXPECT_EQ(p[1].y, 0.5f + 0.75f * 50.f);
    EXPECT_TRUE(isSeparator(p[3]));
    EXPECT_TRUE(isSeparator(p[4]));
    EXPECT_EQ(r.graph->getDrawMode(), 1);
}

TEST(HB_View_DataGraph_Paths, TheMinMaxBandHasOneColumnPerHalfPixelAndASevenSampleWindow)
{
    DataGraphRig r(Ports{{"DataGraph Value", "Plot"}}, "0 0 1000 100",
                   "PROPERTY control='Graph' name='PolygonLine' id='0' value='1'\n"
                   "PROPERTY control='Graph' name='Poly Yoff' id='0' value='0'\n");
    r.setPlot(1, 2000, [](int, int j) { return j == 1000 ? 1.f : 0.f; });
    calculate(r);
    ASSERT_EQ(r.graph->getCurvePointCount(0), 4000) << "2000 columns, top and bottom";
    const std::vector<vec2> band = r.curve(0);
    EXPECT_FLOAT_EQ(band[1].x - band[0].x, 0.4995f);
    int high = 0;
    for (int c = 0; c < 2000; ++c)
        high += band[static_cast<size_t>(c)].y < 50.f;
    EXPECT_EQ(high, 8) << "seven columns see the spike in their window, the next one through the overlap";
    EXPECT_EQ(r.graph->getDrawMode(), 2);
}

TEST(HB_View_DataGraph_Paths, RibbonWidthLawsAndCorners)
{
    const std::vector<vec2> line{{0.f, 10.f}, {10.f, 10.f}, {20.f, 10.f}, {30.f, 10.f}};
    std::vector<vec2> out;
    struct Case
    {
        int law;
        float depth, halfWidth;
    };
    for (const Case c : {Case{1, 1.f, 5.f}, Case{2, 1.f, 1.f}, Case{0, 1.f, 1.f}, Case{4, 0.5f, 1.5f}})
    {
        Graph::buildRibbon(line, out, c.law, 2.f, c.depth);
        ASSERT_GE(out.size(), 6u) << "law " << c.law;
        EXPECT_FLOAT_EQ(out.front().y - 10.f, c.halfWidth) << "law " << c.law << ": the left edge first";
        EXPECT_FLOAT_EQ(out.back().y - 10.f, -c.halfWidth) << "law " << c.law;
        for (const vec2& q : out)
            EXPECT_FLOAT_EQ(std::fabs(q.y - 10.f), c.halfWidth) << "law " << c.law;
    }
    const std::vector<vec2> corner{{0.f, 0.f}, {10.f, 0.f}, {10.f, 10.f}};
    Graph::buildRibbon(corner, out, 0, 4.f, 0.f);
    EXPECT_EQ(out.size(), 4u) << "w = 2: mitre of 2.83 pixels";
    Graph::buildRibbon(corner, out, 0, 6.f, 0.f);
    EXPECT_EQ(out.size(), 5u) << "w = 3: mitre of 4.24 pixels, bevelled";
    Graph::buildRibbon({{0.f, 0.f}, {1.f, 1.f}}, out, 0, 2.f, 0.f);
    EXPECT_TRUE(out.empty());
}

TEST(HB_View_DataGraph_Paths, TheSpectrumTopFollowsTheSampleRate)
{
    DataGraphRig r(Ports{{"Plain Spectrum", "Spectrum"}}, "0 0 300 100");
    r.setSpectrum(2048, 48000.f);
    calculate(r);
    EXPECT_EQ(r.graph->getMaxFrequency(), 21000.f);
    r.setSpectrum(2048, 32000.f);
    calculate(r);
    EXPECT_EQ(r.graph->getMaxFrequency(), 16000.f);
    r.setSpectrum(2048, 48000.f);
    calculate(r);
    EXPECT_EQ(r.graph->getMaxFrequency(), 16000.f) << "lowered for good";
}

TEST(HB_View_DataGraph_Paths, WithoutASpectrumRecordTheLineLiesAtZeroDecibels)
{
    DataGraphRig r(Ports{{"Plain Spectrum", "Spectrum"}}, "0 0 300 105");
    LogCapture log;
    calculate(r);
    EXPECT_TRUE(log.contains("No spectrum available; drawing straight line in data graph."));
    ASSERT_EQ(r.graph->getCurvePointCount(0), 300);
    const float z = std::round(48.f * 0.5f * (105.f - 9.f) / 48.f);
    for (int j = 0; j < 300; ++j)
        ASSERT_FLOAT_EQ(r.graph->getPoints()[j].y, z) << j;
}

// The frequency of the loudest column of a spectrum whose only bin is k.
float loudestFrequency(DataGraphRig& r, int32_t numSamples, int bin)
{
    HB_DataGraphSpectrum& s = r.setSpectrum(numSamples, 44100.f);
    s.data[bin] = 1.f;
    calculate(r);
    const float* db = r.graph->getSpectrumDb();
    const int width = 600;
    int loudest = 0;
    for (int j = 1; j < width; ++j)
        if (db[j] > db[loudest]) loudest = j;
    return 50.f * std::pow(21000.f / 50.f, static_cast<float>(loudest) / static_cast<float>(width));
}

TEST(HB_View_DataGraph_Paths, ASpectrumOfTooFewSamplesIsReadAs2048)
{
    DataGraphRig r(Ports{{"Plain Spectrum", "Spectrum"}}, "0 0 600 100");
    const float binWidth = 44100.f / 2048.f;
    EXPECT_NEAR(loudestFrequency(r, 100, 20), 20.f * binWidth, binWidth);
    EXPECT_NEAR(loudestFrequency(r, 2048, 20), 20.f * binWidth, binWidth);
    EXPECT_NEAR(loudestFrequency(r, 100000, 20), 20.f * 44100.f / 8192.f, 44100.f / 8192.f) << "held to 8192";
}

TEST(HB_View_DataGraph_Paths, BadSpectrumRecordsAreLoggedOnceInEvery101)
{
    DataGraphRig r(Ports{{"Plain Spectrum", "Spectrum"}}, "0 0 1000 100");
    struct Case
    {
        int32_t numSamples;
        float rate;
        const char* logged;
    };
    for (const Case c : {Case{2048, 5000.f, "in spectrum out of bounds. Set to 44100"},
                         Case{64, 44100.f, "numSamples 64"}, Case{2048, 400000.f, "sample rate 400000"}})
    {
        r.setSpectrum(c.numSamples, c.rate);
        LogCapture log;
        for (int k = 0; k < 202; ++k)
            calculate(r);
        const std::vector<std::string> lines = log.lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.find(c.logged) != std::string::npos; }),
                  2)
            << c.logged;
    }
    EXPECT_EQ(r.graph->getNumLabels(), 32) << "1000 pixels would ask for 43 label columns";
}

TEST(HB_View_DataGraph_Paths, TheLevelScaleUsesTheFastLogarithm)
{
    EXPECT_EQ(Graph::fastLevelDb(1.f), 0.f);
    EXPECT_EQ(Graph::fastLevelDb(1e-9f), -160.f);
    EXPECT_NEAR(Graph::fastLevelDb(2.f), 6.0377364f, 1e-5f);
    EXPECT_NEAR(Graph::fastLevelDb(0.5f), -6.0377364f, 1e-5f);
}

TEST(HB_View_DataGraph_Paths, CloudPointsInsideTheOpenSquareAreKept)
{
    DataGraphRig r(Ports{{"Points", "Points"}}, "0 0 200 100");
    std::vector<uint8_t>& block = r.bridge.blocks[r.t.points];
    block.assign(800, 0);
    auto* pairs = reinterpret_cast<float*>(block.data());
    for (int k = 0; k < 100; ++k)
        pairs[2 * k] = pairs[2 * k + 1] = 200.f; // outside: dropped
    pairs[0] = 100.f;
    pairs[2] = 99.9f;
    pairs[3] = 0.f;
    pairs[4] = -50.f;
    pairs[5] = 50.f;
    calculate(r);
    ASSERT_EQ(r.graph->getCurvePointCount(0), 2);
    EXPECT_FLOAT_EQ(r.graph->getPoints()[0].x, 200.f * 0.9995f);
    EXPECT_FLOAT_EQ(r.graph->getPoints()[0].y, 50.f);
    EXPECT_FLOAT_EQ(r.graph->getPoints()[1].x, 50.f);
    EXPECT_FLOAT_EQ(r.graph->getPoints()[1].y, 75.f);
    EXPECT_EQ(r.graph->getDrawMode(), 0);
}

TEST(HB_View_DataGraph_Paths, PlotsThatDoNotFitTheirBlockAreNotRead)
{
    DataGraphRig r(Ports{{"DataGraph Value", "Plot"}});
    HB_DataGraphPlot& plot = r.setPlot(1, 10, [](int, int) { return 0.5f; });
    struct Case
    {
        int32_t count, n;
        int expectedPoints;
    };
    for (const Case c : {Case{9, 10, 10}, Case{4, 8192, 0}, Case{1, 40000, 0}, Case{1, -3, 0}})
    {
        plot.count = c.count;
        plot.numSamples = c.n;
        calculate(r);
        EXPECT_EQ(r.graph->getCurvePointCount(0), c.expectedPoints) << c.count << " x " << c.n;
    }
    std::memset(plot.plotTitle, 'T', sizeof plot.plotTitle); // no terminator
    plot.count = 1;
    plot.numSamples = 10;
    EXPECT_NO_FATAL_FAILURE(calculate(r));
}

} // namespace datagraph_paths_test

namespace datagraph_paths_more_test
{

using datagraphtest::DataGraphRig;
using Ports = DataGraphRig::Ports;
using Graph = HB_View_DataGraph;

TEST(HB_View_DataGraph_Paths, TheOscilloscopeStripMapsByteValuesFromBottomToTop)
{
    DataGraphRig r(Ports{{"Oscilloscope", "Strip"}}, "0 0 515 256");
    std::vector<uint8_t>& strip = r.bridge.blocks[r.t.strip];
    strip.assign(512, 0);
    for (int k = 0; k < 512; ++k)
        strip[static_cast<size_t>(k)] = static_cast<uint8_t>(k % 2 ? 255 : 0);
    Graph::setGraphMode(Graph::kModeGlow);
    r.graph->renderFrame();
    ASSERT_EQ(r.graph->getCurvePointCount(0), 512);
    const vec2* p = r.graph->getPoints();
    EXPECT_EQ(p[0].x, 2.f);
    EXPECT_EQ(p[511].x, 513.f) << "a = width - 4 spread over 511 steps";
    EXPECT_EQ(p[0].y, 256.f) << "byte 0 on the bottom row";
    EXPECT_EQ(p[1].y, 0.f) << "byte 255 on the top";
    EXPECT_EQ(r.graph->getDrawMode(), 1);
}

TEST(HB_View_DataGraph_Paths, EnvelopesThickenAFlatCurveByTheLineWidth)
{
    for (const char* style : {"2", "3"})
    {
        DataGraphRig r(Ports{{"DataGraph Value", "Plot"}}, "0 0 101 101",
                       std::string("PROPERTY control='Graph' name='PolygonLine' id='0' value='") + style +
                           "'\nPROPERTY control='Graph' name='Line Width Normal' id='0' value='2'\n");
        r.setPlot(1, 400, [](int, int) { return 0.5f; }); // 200 (minimum, maximum) pairs
        Graph::setGraphMode(Graph::kModeGlow);
        r.graph->renderFrame();
        const std::vector<vec2> outline = r.curve(0);
        ASSERT_GT(outline.size(), 100u) << style;
        // L / H in value units is L pixels; style 3's outer taps add 0.3 / H at most
        const float middle = 0.5f + 0.5f * 100.f;
        const float top = outline[outline.size() / 4].y, bottom = outline[3 * outline.size() / 4].y;
        EXPECT_NEAR(middle - top, 2.f, 0.31f) << style;
        EXPECT_NEAR(bottom - middle, 2.f, 0.31f) << style;
        EXPECT_EQ(r.graph->getDrawMode(), 2);
    }
}

TEST(HB_View_DataGraph_Paths, AModalProfileDrawsStemsDecaysAndSpreads)
{
    DataGraphRig r(Ports{{"DataGraph Value", "Plot"}}, "0 0 201 101");
    HB_DataGraphPlot& plot =
        r.setPlot(3, 4,
                  [](int i, int j)
                  {
                      const float positions[4] = {0.f, 0.5f, 1.f, 0.25f};
                      const float amplitudes[4] = {1.f, 0.5f, 0.25f, 0.f}; // the last is absent
                      return i == 0 ? positions[j] : i == 1 ? amplitudes[j] : 0.2f;
                  });
    plot.curveKind[0] = 5;
    Graph::setGraphMode(Graph::kModeGlow);
    r.graph->renderFrame();
    EXPECT_EQ(r.graph->getCurvePointCount(0), 3 * 3) << "three stems of two points and a separator";
    EXPECT_EQ(r.graph->getCurvePointCount(1), 3 * 11) << "three decays of ten points and a separator";
    EXPECT_EQ(r.graph->getCurvePointCount(2), 3 * 3 + 2) << "three spreads and the line between the bases";
    const std::vector<vec2> stems = r.curve(0);
    EXPECT_FLOAT_EQ(stems[0].x, 0.5f);
    EXPECT_FLOAT_EQ(stems[0].y, 0.5f + 60.f) << "the first base at 0.6 H";
    EXPECT_FLOAT_EQ(stems[1].y, 0.5f + 60.f - 30.f) << "0.3 H at amplitude 1";
    EXPECT_FLOAT_EQ(stems[6].x, 0.5f + 100.f) << "the largest position reaches W / 2";
    r.plot().curveKind[0] = 0;
    r.graph->renderFrame();
    EXPECT_EQ(r.graph->getCurvePointCount(1), 3 * 11) << "the profile stays chosen";
}

} // namespace datagraph_paths_more_test

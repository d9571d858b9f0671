// The data graph's set-up: graph types by connection, the spectrum's size check, the update cycle
// and standby, meter moves, and the shared graph-mode preference.

#include "Controls/Graphs/DataGraphTestRig.h"

#include "Engine/Instances/HB_ProcessDescription.h"
#include "Preferences/HB_PreferenceOptions.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace datagraph_setup_test
{

using datagraphtest::DataGraphRig;
using Ports = DataGraphRig::Ports;
using Graph = HB_View_DataGraph;

const HB_parameter* parameter(DataGraphRig& r, int32_t index)
{
    return r.bridge.getParamInfo(index, false);
}

// Redraw requests on each of count ticks.
std::vector<int> redrawsPerTick(DataGraphRig& r, int count)
{
    std::vector<int> perTick;
    for (int k = 0; k < count; ++k)
    {
        const int32_t before = r.graph->getRedrawCount();
        r.rig.tick();
        perTick.push_back(r.graph->getRedrawCount() - before);
    }
    return perTick;
}

int sum(const std::vector<int>& v, size_t from = 0, size_t to = SIZE_MAX)
{
    int total = 0;
    for (size_t k = from; k < std::min(to, v.size()); ++k)
        total += v[k];
    return total;
}

TEST(HB_View_DataGraph, TheLastConnectedDataPortChoosesTheGraphType)
{
    DataGraphRig r(Ports{});
    EXPECT_EQ(r.graph->getGraphType(), Graph::GraphType_NoGraph);
    ASSERT_TRUE(r.graph->connectParameterPort(Graph::kPortValue, parameter(r, r.t.plot)));
    EXPECT_EQ(r.graph->getGraphType(), Graph::GraphType_HorizontalPath);
    ASSERT_TRUE(r.graph->connectParameterPort(Graph::kPortSpectrum, parameter(r, r.t.spectrum)));
    EXPECT_EQ(r.graph->getGraphType(), Graph::GraphType_AnalyserSpectrum2048);
    r.graph->connectParameterPort(Graph::kPortSpectrum, nullptr);
    EXPECT_EQ(r.graph->getGraphType(), Graph::GraphType_AnalyserSpectrum2048)
        << "kept while port 0 stays bound";
    r.graph->connectParameterPort(Graph::kPortValue, nullptr);
    EXPECT_EQ(r.graph->getGraphType(), Graph::GraphType_NoGraph);
    ASSERT_TRUE(r.graph->connectParameterPort(Graph::kPortPoints, parameter(r, r.t.points)));
    EXPECT_EQ(r.graph->getGraphType(), Graph::GraphType_PointCloud);
    ASSERT_TRUE(r.graph->connectParameterPort(Graph::kPortOscilloscope, parameter(r, r.t.strip)));
    EXPECT_EQ(r.graph->getGraphType(), Graph::GraphType_ScopeMinMax);
}

TEST(HB_View_DataGraph, ASpectrumOfAnotherSizeIsRefused)
{
    DataGraphRig r(Ports{});
    for (const int32_t index : {r.t.spectrumSmall, r.t.spectrumBig})
    {
        LogCapture log;
        const HB_parameter* p = parameter(r, index);
        EXPECT_FALSE(r.graph->connectParameterPort(Graph::kPortSpectrum, p)) << p->longName;
        EXPECT_TRUE(log.contains(std::string("HB_View_DataGraph::connectParameterPort ") +
                                 r.graph->getName() + " Param 3 / " + p->longName + " is wrong type"));
        EXPECT_EQ(r.graph->getGraphType(), Graph::GraphType_NoGraph);
    }
}

TEST(HB_View_DataGraph, AnUpdateArmsRedrawsBeforeStandbyThenTheGraphRests)
{
    DataGraphRig r(Ports{{"DataGraph Value", "Plot"}, {"DoUpdate", "Update"}}, "0 0 200 100",
                   "PROPERTY control='Graph' name='Redraws before Standby' id='0' value='5'\n");
    r.setPlot(1, 50, [](int, int j) { return 0.5f + 0.01f * static_cast<float>(j % 7); });
    Graph::setGraphMode(Graph::kModeFast);
    redrawsPerTick(r, 20); // settles into standby
    r.setValue(r.t.update, 0.25f);
    const std::vector<int> perTick = redrawsPerTick(r, 125);
    EXPECT_EQ(std::vector<int>(perTick.begin(), perTick.begin() + 6), (std::vector<int>{1, 1, 1, 1, 1, 0}));
    EXPECT_EQ(sum(perTick, 5, 119), 0) << "standby until the forced redraw";
    EXPECT_EQ(sum(perTick, 119, 125), 1) << "the forced redraw 120 ticks after the last";
    EXPECT_EQ(sum(redrawsPerTick(r, 240)), 0) << "a forced redraw of unchanged inputs paints nothing";
    r.setPlot(1, 50, [](int, int j) { return 0.25f + 0.01f * static_cast<float>(j % 5); });
    EXPECT_EQ(sum(redrawsPerTick(r, 121)), 1) << "a change the update value missed is painted by the forced redraw";
    r.bridge.blocks[r.t.plot][HB_DataGraphPlot::kHeadSize + 50 * 4 + 8] ^= 0x5a;
    EXPECT_EQ(sum(redrawsPerTick(r, 240)), 0) << "past the samples the plot counts nothing is drawn from";

    Graph::setGraphMode(Graph::kModeEco);
    r.setValue(r.t.update, 0.5f);
    EXPECT_EQ(sum(redrawsPerTick(r, 20)), 1) << "eco redraws once per update";
}

// A graph with nothing to show (no samples yet, or out of sight and never drawn) stands by after the
// redraws its emptiness arms, like any other; a bounds change arms them again, and data that comes
// with an update is painted.
TEST(HB_View_DataGraph, AnEmptyGraphStandsByUntilItsBoundsOrItsDataChange)
{
    for (const char* bounds : {"0 0 200 100", "0 800 200 100"}) // in the window, below it
    {
        SCOPED_TRACE(bounds);
        DataGraphRig r(Ports{{"DataGraph Value", "Plot"}, {"DoUpdate", "Update"}}, bounds,
                       "PROPERTY control='Graph' name='Redraws before Standby' id='0' value='5'\n");
        r.setPlot(1, 0, [](int, int) { return 0.f; });
        Graph::setGraphMode(Graph::kModeFast);
        EXPECT_EQ(sum(redrawsPerTick(r, 20)), 5) << "the redraws its emptiness arms";
        EXPECT_EQ(sum(redrawsPerTick(r, 90)), 0) << "then standby";
        r.graph->setBounds(false, 0.f, 0.f, 10.f, 0.f); // 10 wider
        EXPECT_EQ(sum(redrawsPerTick(r, 20)), 5) << "a bounds change arms them again";
        EXPECT_EQ(sum(redrawsPerTick(r, 90)), 0);
        r.setPlot(1, 50, [](int, int j) { return 0.5f + 0.01f * static_cast<float>(j % 7); });
        r.setValue(r.t.update, 0.25f);
        EXPECT_EQ(sum(redrawsPerTick(r, 20)), 5) << "data that comes with an update";
    }
    DataGraphRig r(Ports{{"DataGraph Value", "Plot"}, {"DoUpdate", "Update"}});
    r.setPlot(1, 0, [](int, int) { return 0.f; });
    redrawsPerTick(r, 110);
    r.setPlot(1, 50, [](int, int) { return 0.5f; });
    r.setValue(r.t.update, 0.25f);
    redrawsPerTick(r, 2);
    EXPECT_FALSE(r.curve(0).empty()) << "painted from the data it now holds";
}

// The forced redraw of a graph wholly outside the window (below the visible part of a rack) reads
// no inputs, since nothing it could paint is seen; in the window it still does. Brought into the
// window, the graph is drawn from the data it holds now.
TEST(HB_View_DataGraph, AGraphOutsideTheWindowReadsNoInputsForItsForcedRedraw)
{
    for (const bool inside : {true, false})
    {
        SCOPED_TRACE(inside ? "in the window" : "below it");
        DataGraphRig r(Ports{{"DataGraph Value", "Plot"}, {"DoUpdate", "Update"}},
                       inside ? "0 0 200 100" : "0 800 200 100");
        r.setPlot(1, 50, [](int, int j) { return 0.5f + 0.01f * static_cast<float>(j % 7); });
        Graph::setGraphMode(Graph::kModeFast);
        redrawsPerTick(r, 20);
        const int reads = r.bridge.blockReads[r.t.plot];
        EXPECT_EQ(sum(redrawsPerTick(r, 240)), inside ? 1 : 0)
            << "the first forced redraw paints in the window";
        EXPECT_EQ(r.bridge.blockReads[r.t.plot] > reads, inside) << "the forced redraws' reads";
        if (inside) continue;
        r.setPlot(1, 50, [](int, int) { return 0.25f; });
        r.graph->setBounds(false, 0.f, 800.f, 0.f, -800.f); // moved up into the window
        r.rig.tick();
        ASSERT_FALSE(r.curve(0).empty());
        EXPECT_FLOAT_EQ(r.curve(0).front().y, r.curve(0).back().y) << "the flat plot it holds now";
    }
}

TEST(HB_View_DataGraph, WithoutAnUpdatePortEcoRedrawsEverySecondTick)
{
    DataGraphRig r(Ports{{"DataGraph Value", "Plot"}});
    r.setPlot(1, 50, [](int, int j) { return 0.5f + 0.01f * static_cast<float>(j % 7); });
    struct Case
    {
        int32_t mode;
        int redraws;
    };
    for (const Case c : {Case{Graph::kModeEco, 10}, Case{Graph::kModeFast, 20}})
    {
        Graph::setGraphMode(c.mode);
        redrawsPerTick(r, 4);
        EXPECT_EQ(sum(redrawsPerTick(r, 20)), c.redraws) << "mode " << c.mode;
    }
}

TEST(HB_View_DataGraph, AMeterMovesTheGraphOnlyBeyondOneHundredThousandthOfItsRange)
{
    DataGraphRig r(
        Ports{{"DataGraph Value", "Plot"}, {"DoUpdate", "Update"}, {"Meter Value (On)", "MeterOn"}});
    r.setPlot(1, 50, [](int, int) { return 0.5f; });
    Graph::setGraphMode(Graph::kModeFast);
    r.setValue(r.t.meterOn, 0.5f);
    redrawsPerTick(r, 20);
    r.setValue(r.t.meterOn, 0.500005f);
    EXPECT_EQ(sum(redrawsPerTick(r, 3)), 0);
    r.setValue(r.t.meterOn, 0.50002f);
    EXPECT_EQ(sum(redrawsPerTick(r, 3)), 1);
}

TEST(HB_View_DataGraph, TheGraphModePreferenceMatchesNamesExactly)
{
    DataGraphRig r(Ports{{"DataGraph Value", "Plot"}});
    struct Case
    {
        const char* text;
        int32_t glowFunction;
        int32_t before, expected;
    };
    const Case cases[] = {
        {"eco", 0, Graph::kModeFast, Graph::kModeEco},
        {"fast", 0, Graph::kModeEco, Graph::kModeFast},
        {"wind", 0, Graph::kModeEco, Graph::kModeWind},
        {"glow", 0, Graph::kModeEco, Graph::kModeGlow},
        {"Glow", 0, Graph::kModeFire, Graph::kModeFire},
        {"glow", 1, Graph::kModeEco, Graph::kModeGlowFunction},
        {"glowing", 0, Graph::kModeEco, Graph::kModeEco},
    };
    for (const Case& c : cases)
    {
        r.graph->setProperty("Glow Function", 0, c.glowFunction ? "1" : "0");
        Graph::setGraphMode(c.before);
        r.rig.viewMan().setPreference("DataGraph", "Graph Mode", c.text, 1, 1, false);
        EXPECT_EQ(r.graph->graphModeFromPreference(), c.expected) << c.text;
    }
}

TEST(HB_View_DataGraph, ThePreferenceDescriptorOffersFireAndWindOnlyWithAnOscilloscope)
{
    for (const bool strip : {false, true})
    {
        DataGraphRig r(strip ? Ports{{"Oscilloscope", "Strip"}} : Ports{});
        HB_ProcessDescription product;
        std::strcpy(product.name, "Quenta3");
        r.rig.viewMan().setProcessDescription(product);
        std::vector<const HB_PreferenceDescriptor*> descriptors;
        r.graph->providePreferenceDescriptors(descriptors);
        ASSERT_EQ(descriptors.size(), 1u);
        EXPECT_STREQ(descriptors[0]->section, "DataGraph");
        EXPECT_STREQ(descriptors[0]->key, "Graph Mode");
        EXPECT_STREQ(descriptors[0]->defaultValue, "fast") << "this product's default";
        EXPECT_EQ(descriptors[0]->optionCount, strip ? 5 : 3);
        EXPECT_STREQ(descriptors[0]->options[4], "wind");
    }
}

TEST(HB_View_DataGraph, ACalculationForAnUnboundPortOnlyLogs)
{
    DataGraphRig r(Ports{{"DataGraph Value", "Plot"}, {"Plain Spectrum", "Spectrum"}});
    r.graph->connectParameterPort(Graph::kPortSpectrum, nullptr);
    ASSERT_EQ(r.graph->getGraphType(), Graph::GraphType_AnalyserSpectrum2048);
    HB_STD::setTrapOnAssert(false);
    LogCapture log;
    EXPECT_NO_THROW(r.graph->renderFrame());
    EXPECT_TRUE(log.contains("GraphType == GraphType_AnalyserSpectrum2048 but no parameter"));
}

} // namespace datagraph_setup_test

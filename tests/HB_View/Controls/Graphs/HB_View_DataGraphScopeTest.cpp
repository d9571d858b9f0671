// The data graph on the scope module's own plot record: a 440 Hz sine captured by the scope is
// drawn as a trace whose measured pitch lies within a semitone of 440 Hz.

#include "Controls/Graphs/DataGraphTestRig.h"

#include "../../../ObjectLibrary/Scope/ScopeTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace datagraph_scope_test
{

using datagraphtest::DataGraphRig;
using Ports = DataGraphRig::Ports;
using Graph = HB_View_DataGraph;

// Rising crossings of the path through its middle height, interpolated: their x positions.
std::vector<float> risingCrossings(const std::vector<vec2>& path)
{
    float lo = path[0].y, hi = path[0].y;
    for (const vec2& p : path)
        lo = std::min(lo, p.y), hi = std::max(hi, p.y);
    const float middle = (lo + hi) / 2.f;
    std::vector<float> at;
    for (size_t j = 1; j < path.size(); ++j)
        if (path[j - 1].y > middle && path[j].y <= middle) // screen y grows downwards: rising
            at.push_back(path[j - 1].x + (path[j].x - path[j - 1].x) * (path[j - 1].y - middle) /
                                             (path[j - 1].y - path[j].y));
    return at;
}

TEST(HB_View_DataGraph_Scope, TheScopesPlotOfASineDrawsATraceOfItsPitch)
{
    constexpr double kRate = 48000.0, kPitch = 440.0;
    scopetest::ScopeRig scope(static_cast<float>(kRate));
    scope.setFloat(HB_Scope::kZoom, 6000.f); // about 1900 captured values: a line of single points
    const auto sine = [](int64_t i, int32_t)
    {
        return static_cast<float>(0.8 *
                                  std::sin(2.0 * 3.14159265358979 * kPitch * static_cast<double>(i) / kRate));
    };
    scope.run(750, sine);
    for (int warm = 0; warm < 4; ++warm)
    {
        scope.main();
        scope.run(10, sine);
    }
    const HB_ScopeMainPlot& record = scope.main();
    ASSERT_GT(record.head.curveSampleCount[0], 0);

    DataGraphRig r(Ports{{"DataGraph Value", "Plot"}}, "0 0 600 200",
                   "PROPERTY control='Graph' name='PolygonLine' id='0' value='4'\n");
    std::vector<uint8_t>& block = r.bridge.blocks[r.t.plot];
    block.assign(sizeof(HB_ScopeMainPlot), 0);
    std::memcpy(block.data(), &record, sizeof record);
    Graph::setGraphMode(Graph::kModeGlow);
    r.graph->renderFrame();
    const std::vector<vec2>& trace = r.graph->getReferencePath(0);
    ASSERT_GT(trace.size(), 100u) << "a trace is drawn";
    EXPECT_GT(r.graph->getCurvePointCount(0), 100);

    // the trace spans curveSampleCount captured values of 4 input samples each (up to 64 kHz)
    const double seconds = static_cast<double>(record.head.curveSampleCount[0]) * 4.0 / kRate;
    const double secondsPerUnit = seconds / static_cast<double>(trace.back().x - trace.front().x);
    const std::vector<float> rising = risingCrossings(trace);
    ASSERT_GE(rising.size(), 3u) << "span " << seconds << " s";
    const double period = static_cast<double>(rising.back() - rising.front()) * secondsPerUnit /
                          static_cast<double>(rising.size() - 1);
    const double semitones = 12.0 * std::log2((1.0 / period) / kPitch);
    EXPECT_LT(std::fabs(semitones), 1.0) << 1.0 / period << " Hz";
}

} // namespace datagraph_scope_test

// Data graphs in an embedded editor window while the test's engine plays a held A4: one bound to the
// scope module's live plot, one to an analyser spectrum of the same signal. The pitch read off the
// screen's pixels, from the trace's period and from the spectrum's peak, lies within a semitone of
// 440 Hz.
#include "Controls/Graphs/HB_View_DataGraph.h"
#include "DSP/HB_FFT_Veclib.h"
#include "Drawing/HB_Colour.h"
#include "Platform/png/PngDecoder.h"
#include "Support/RigBridge.h"
#include "X11SkinEditor.h"
#include "X11TestRig.h"

#include "../ObjectLibrary/Scope/ScopeTestRig.h"

#include <cmath>
#include <vector>

namespace
{

constexpr int kGraphWidth = 400, kGraphHeight = 200, kSpectrumHeight = 150;
constexpr double kRate = 48000.0, kA4 = 440.0;

// The scope's main plot as its parameter: every read builds the record, as the editor's reads do.
struct ScopeBridge : RigBridge
{
    ScopeBridge()
    {
        plot = add(HB_parameter("Plot1", "Plot1", 260u, kUnitGeneric, 0.f, 33160.f, 0.f), 1, 0.f);
        spectrum = add(HB_parameter("Spectrum", "Spectrum", k_complex, kUnitGeneric, 0.f,
                                    static_cast<float>(sizeof(HB_DataGraphSpectrum)), 0.f),
                       1, 0.f);
        scope.setFloat(HB_Scope::kZoom,
                       8000.f); // about 470 captured values: some 17 periods across the graph
    }
    const void* getParameterValue(int32_t index) override
    {
        if (index == plot) return &scope.main();
        if (index == spectrum) return &analysis;
        return RigBridge::getParameterValue(index);
    }
    static float a4(int64_t i)
    {
        return static_cast<float>(0.8 * std::sin(2.0 * M_PI * kA4 * static_cast<double>(i) / kRate));
    }
    // The scope hears the next blocks; the analyser takes the last 2048 samples through a Hann window.
    void play(int32_t blocks)
    {
        scope.run(blocks, [](int64_t i, int32_t) { return a4(i); });
        for (int n = 0; n < 2048; ++n)
            window[n] = a4(scope.sample - 2048 + n) *
                        static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * n / 2048.0));
        fft.FFT(11, window, analysis.data);
        analysis.numSamples = 2048;
        analysis.sampleRate = static_cast<float>(kRate);
    }
    // the engine's update counter, moved with every block it captures
    void playAndCount(int32_t blocks)
    {
        play(blocks);
        values[static_cast<size_t>(update)] += static_cast<float>(blocks);
    }
    scopetest::ScopeRig scope{static_cast<float>(kRate)};
    HB_FFT fft;
    alignas(16) float window[2048] = {};
    HB_DataGraphSpectrum analysis{};
    int32_t plot = -1, spectrum = -1;
    int32_t update = add(HB_parameter("Update", "Update", k_meter, kUnitGeneric, 0.f, 1e9f, 0.f), 1, 0.f);
};

struct ScopeEditor : ScopeBridge, X11SkinEditor
{
    ScopeEditor()
        : X11SkinEditor(
              static_cast<ScopeBridge*>(this), kGraphWidth, kGraphHeight + kSpectrumHeight,
              "CONTROL type='DataGraph' name='Scope' parent='root' bounds='0 0 400 200'\n"
              "PARAMETER control='Scope' port='DataGraph Value' module='Osc1' parameter='Plot1'\n"
              "CONTROL type='DataGraph' name='Analyser' parent='root' bounds='0 200 400 150'\n"
              "PARAMETER control='Analyser' port='Plain Spectrum' module='Osc1' parameter='Spectrum'\n")
    {
    }
};

// A scope that tells its new data by an update counter, as the product's does.
struct CountedScopeEditor : ScopeBridge, X11SkinEditor
{
    CountedScopeEditor()
        : X11SkinEditor(static_cast<ScopeBridge*>(this), kGraphWidth, kGraphHeight + kSpectrumHeight,
                        "CONTROL type='DataGraph' name='Scope' parent='root' bounds='0 0 400 200'\n"
                        "PARAMETER control='Scope' port='DataGraph Value' module='Osc1' parameter='Plot1'\n"
                        "PARAMETER control='Scope' port='DoUpdate' module='Osc1' parameter='Update'\n")
    {
    }
};

// The screen's pixels of both graphs, bytes R, G, B, A, rows of kGraphWidth.
std::vector<uint8_t> grab(x11test::HostRig& host)
{
    host.saveScreen("datagraph-scope.png", 0, 0, kGraphWidth, kGraphHeight + kSpectrumHeight);
    std::vector<uint8_t> file;
    std::vector<uint8_t> pixels;
    if (!HB_Png::readFile(std::string(Q3_X11_SCREENS) + "/datagraph-scope.png", file, nullptr)) return pixels;
    HB_Png::decode(
        file.data(), file.size(),
        [&pixels](uint32_t w, uint32_t h)
        {
            pixels.assign(static_cast<size_t>(w) * h * 4, 0);
            return pixels.data();
        },
        nullptr);
    return pixels;
}

} // namespace

TEST(HB_X11_DataGraph, TheScopesTraceAndASpectrumOfAHeldA4ShowItsPitchOnScreen)
{
    ScopeEditor editor;
    X11_REQUIRE(editor.host);
    HB_View_DataGraph::setGraphMode(HB_View_DataGraph::kModeFast);
    editor.play(750);
    ASSERT_TRUE(editor.open());
    auto* graph = dynamic_cast<HB_View_DataGraph*>(editor.find("Scope"));
    ASSERT_NE(graph, nullptr);
    HB_Colour background, left, right;
    background.setRGBA(0.f, 0.f, 0.f, 1.f);
    left.setRGBA(0.f, 1.f, 0.f, 1.f); // the measured trace: the only green on screen
    right.setRGBA(1.f, 0.4f, 0.f, 1.f);
    graph->setColour(&background, HB_View_DataGraph::kColourBackground);
    graph->setColour(&left, HB_View_DataGraph::kColourValue);
    graph->setColour(&right, HB_View_DataGraph::kColourValue2);
    auto* analyser = dynamic_cast<HB_View_DataGraph*>(editor.find("Analyser"));
    ASSERT_NE(analyser, nullptr);
    HB_Colour magenta;
    magenta.setRGBA(1.f, 0.f, 1.f, 1.f);
    analyser->setColour(&background, HB_View_DataGraph::kColourBackground);
    analyser->setColour(&magenta, HB_View_DataGraph::kColourValue);
    for (int round = 0; round < 20; ++round) // the engine plays on while the editor ticks and paints
    {
        editor.play(8);
        editor.pump();
    }
    const int64_t span = editor.scope.main().head.curveSampleCount[0];
    ASSERT_GT(span, 0);
    editor.pump(3);

    const std::vector<uint8_t> pixels = grab(editor.host);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kGraphWidth) * (kGraphHeight + kSpectrumHeight) * 4);
    // the trace's height in each column: the middle of its green pixels
    std::vector<float> heights;
    for (int x = 0; x < kGraphWidth; ++x)
    {
        float sum = 0.f, count = 0.f;
        for (int y = 0; y < kGraphHeight; ++y)
            if (pixels[(static_cast<size_t>(y) * kGraphWidth + x) * 4 + 1] > 160)
                sum += static_cast<float>(y), ++count;
        heights.push_back(count > 0.f ? sum / count : -1.f);
    }
    const auto lit = std::count_if(heights.begin(), heights.end(), [](float h) { return h >= 0.f; });
    ASSERT_GT(lit, kGraphWidth * 9 / 10) << "the trace crosses the screen";
    const auto [lo, hi] = std::minmax_element(heights.begin(), heights.end());
    ASSERT_GT(*hi - std::max(*lo, 0.f), 20.f) << "and swings";
    const float middle = (std::max(*lo, 0.f) + *hi) / 2.f;
    std::vector<float> rising;
    for (size_t x = 1; x < heights.size(); ++x)
        if (heights[x - 1] >= 0.f && heights[x] >= 0.f && heights[x - 1] > middle && heights[x] <= middle)
            rising.push_back(static_cast<float>(x - 1) +
                             (heights[x - 1] - middle) / (heights[x - 1] - heights[x]));
    ASSERT_GE(rising.size(), 3u);
    const double secondsPerPixel = static_cast<double>(span) * 4.0 / kRate / (kGraphWidth - 1.0);
    const double period = static_cast<double>(rising.back() - rising.front()) /
                          static_cast<double>(rising.size() - 1) * secondsPerPixel;
    EXPECT_LT(std::fabs(12.0 * std::log2(1.0 / period / kA4)), 1.0) << 1.0 / period << " Hz";

    // the spectrum's peak: the column of its topmost pixel, on the analyser's logarithmic axis
    int peakColumn = -1, peakRow = kSpectrumHeight;
    for (int y = 0; y < kSpectrumHeight && peakColumn < 0; ++y)
        for (int x = 0; x < kGraphWidth; ++x)
        {
            const uint8_t* p = &pixels[(static_cast<size_t>(kGraphHeight + y) * kGraphWidth + x) * 4];
            if (p[0] > 160 && p[2] > 160 && p[1] < 96)
            {
                peakColumn = x;
                peakRow = y;
                break;
            }
        }
    ASSERT_GE(peakColumn, 0) << "a spectrum is drawn";
    // 0.8 through the window's coherent gain of one half: about -8 dB, between the -6 and -12 dB lines
    const float dbPerRow = 48.f / (kSpectrumHeight - 9.f), zeroRow = std::round(24.f / dbPerRow);
    EXPECT_GE(peakRow, static_cast<int>(zeroRow + 6.f / dbPerRow) - 1);
    EXPECT_LE(peakRow, static_cast<int>(zeroRow + 12.f / dbPerRow) + 1);
    const double peak = 50.0 * std::pow(21000.0 / 50.0, static_cast<double>(peakColumn) / kGraphWidth);
    EXPECT_LT(std::fabs(12.0 * std::log2(peak / kA4)), 1.0) << peak << " Hz";
}

// Opened silent, the scope shows a flat line and stands by through a few seconds of idle ticks; the
// first blocks the engine plays then reach the screen within a few ticks.
TEST(HB_X11_DataGraph, AScopeIdleSinceItOpenedShowsTheFirstNotePlayed)
{
    CountedScopeEditor editor;
    X11_REQUIRE(editor.host);
    HB_View_DataGraph::setGraphMode(HB_View_DataGraph::kModeFast);
    ASSERT_TRUE(editor.open());
    auto* graph = dynamic_cast<HB_View_DataGraph*>(editor.find("Scope"));
    ASSERT_NE(graph, nullptr);
    HB_Colour background, trace;
    background.setRGBA(0.f, 0.f, 0.f, 1.f);
    trace.setRGBA(0.f, 1.f, 0.f, 1.f);
    graph->setColour(&background, HB_View_DataGraph::kColourBackground);
    graph->setColour(&trace, HB_View_DataGraph::kColourValue);
    graph->setColour(&trace, HB_View_DataGraph::kColourValue2);
    // how far the left trace swings on screen (its upper half, right of its label): the spread of
    // its green pixels' middle row over the columns
    const auto swing = [&editor]
    {
        const std::vector<uint8_t> pixels = grab(editor.host);
        float lo = kGraphHeight, hi = 0.f;
        for (int x = 80; x < kGraphWidth && !pixels.empty(); ++x)
        {
            float sum = 0.f, count = 0.f;
            for (int y = 0; y < kGraphHeight / 2; ++y)
                if (pixels[(static_cast<size_t>(y) * kGraphWidth + x) * 4 + 1] > 160)
                    sum += static_cast<float>(y), ++count;
            if (count > 0.f) lo = std::min(lo, sum / count), hi = std::max(hi, sum / count);
        }
        return hi - lo;
    };
    editor.pump(200); // idle: the redraws the empty graph armed are long spent
    const int32_t idleRedraws = graph->getRedrawCount();
    editor.pump(60);
    EXPECT_EQ(graph->getRedrawCount(), idleRedraws) << "an idle empty scope asks for no painting";
    EXPECT_LT(swing(), 2.f) << "a flat line before the engine plays";
    for (int round = 0; round < 3; ++round)
    {
        editor.playAndCount(250);
        editor.pump();
    }
    EXPECT_GT(swing(), 20.f) << "the note's trace swings";
}

#pragma once
// A headless editor with one data graph and a parameter table that serves the graph's records:
// every port has a parameter of its kind, and a skin binds the ports a test names.

#include "Controls/Graphs/HB_View_DataGraph.h"
#include "Drawing/HB_Colour.h"
#include "Support/PixelTestRig.h"
#include "Support/ViewTestRig.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace datagraphtest
{

// Serves byte blocks for the block parameters, floats for the rest.
class GraphBridge : public RigBridge
{
  public:
    const void* getParameterValue(int32_t index) override
    {
        const auto found = blocks.find(index);
        if (found == blocks.end()) return RigBridge::getParameterValue(index);
        ++blockReads[index];
        return found->second.empty() ? nullptr : found->second.data();
    }
    // The value names of the scope-source selectors, as the engine names its modulation sources.
    static constexpr const char* kSourceNames[] = {"off", "Osc1:Blur", "Osc1:Wheel", "Osc1:Grid"};
    HB_ValueToString::ValueString getCustomValueString(int32_t, float value, int32_t) override
    {
        const auto v = static_cast<size_t>(value);
        return {v < std::size(kSourceNames) ? kSourceNames[v] : "", "", "{value}"};
    }
    std::map<int32_t, std::vector<uint8_t>> blocks;
    std::map<int32_t, int> blockReads; // the engine's records build on every read
};

// Every editor these tests open logs some eighty lines of set-up and teardown, which counted against
// the process's cap of 100001 messages would silence the log captures of the tests after them: the
// rigs hand their share back when they close (the log-file search runs again at once, before any
// capture, as at process start).
struct LogBudget
{
    LogBudget() = default;
    LogBudget(const LogBudget&) = delete;
    LogBudget& operator=(const LogBudget&) = delete;
    ~LogBudget()
    {
        HB_STD::resetLogState();
        HB_STD::setUpLog();
    }
};

// Records the strokes, lines and texts a paint asks for (and draws them too).
class RecordingContext : public PixelTestContext
{
  public:
    struct Stroke
    {
        const vec2* first;
        int count;
        float width;
        float red, green, blue;
    };
    RecordingContext(int width, int height) : PixelTestContext(width, height) {}
    void strokePath(const vec2* points, int count, bool closed, float width) override
    {
        const HB_Colour* paint = getColour();
        strokes.push_back({points, count, width, paint ? paint->getRed() : -1.f,
                           paint ? paint->getGreen() : -1.f, paint ? paint->getBlue() : -1.f});
        PixelTestContext::strokePath(points, count, closed, width);
    }
    void drawLine(const vec2& from, const vec2& to, float width) override
    {
        lines.push_back({from, to});
        widths.push_back(width);
        PixelTestContext::drawLine(from, to, width);
    }
    void drawText(const char* text, const HB_Rect& box, int, int) override
    {
        texts.emplace_back(text);
        boxes.push_back(box);
    }
    std::vector<Stroke> strokes;
    std::vector<std::pair<vec2, vec2>> lines;
    std::vector<float> widths;
    std::vector<std::string> texts;
    std::vector<HB_Rect> boxes;
};

inline void setSolid(HB_Colour& c, float r, float g, float b, float a = 1.f)
{
    c.setRGBA(r, g, b, a);
}

// Parameters by the name the skin's PARAMETER lines use.
struct Table
{
    int32_t plot, strip, update, spectrum, spectrumSmall, spectrumBig, blur, meterOn, meterOff, points, wheel,
        grid, path;
    int32_t sources[4];
};

inline HB_parameter typed(const char* name, uint32_t type, float minimum, float maximum)
{
    return HB_parameter(name, name, type, kUnitGeneric, minimum, maximum, minimum);
}

class DataGraphRig
{
  public:
    using Ports = std::vector<std::pair<std::string, std::string>>;
    // ports: pairs of a port name and a parameter name; bounds as the skin writes them.
    DataGraphRig(const Ports& ports, const std::string& bounds = "0 0 200 100",
                 const std::string& properties = "", int windowWidth = 1000, int windowHeight = 700)
        : rig(skin(ports, bounds, properties), windowWidth, windowHeight, options())
    {
        graph = rig.controlAs<HB_View_DataGraph>("Graph");
    }

    static std::string skin(const Ports& ports, const std::string& bounds, const std::string& properties)
    {
        std::string text = "CONTROL type='DataGraph' name='Graph' parent='root' bounds='" + bounds + "'\n";
        for (const auto& [port, parameter] : ports)
            text +=
                "PARAMETER control='Graph' port='" + port + "' module='Osc1' parameter='" + parameter + "'\n";
        return text + properties;
    }

    ViewTestRig::Options options()
    {
        ViewTestRig::Options o;
        o.bridge = &bridge;
        o.parameters = [this](RigBridge& b)
        {
            t.plot = b.add(typed("Plot", 260, 0.f, 33160.f), 1, 0.f);
            t.strip = b.add(typed("Strip", 260, 0.f, 512.f), 1, 0.f);
            t.update = b.add(typed("Update", k_meter, 0.f, 1.f), 1, 0.f);
            t.spectrum = b.add(typed("Spectrum", k_complex, 0.f, 32840.f), 1, 0.f);
            t.spectrumSmall = b.add(typed("SpectrumSmall", k_complex, 0.f, 32836.f), 1, 0.f);
            t.spectrumBig = b.add(typed("SpectrumBig", k_complex, 0.f, 32844.f), 1, 0.f);
            t.blur = b.add(typed("Blur", k_float, 0.f, 100.f), 1, 100.f);
            t.meterOn = b.add(typed("MeterOn", k_meter, 0.f, 1.f), 1, 0.f);
            t.meterOff = b.add(typed("MeterOff", k_meter, 0.f, 1.f), 1, 0.f);
            t.points = b.add(typed("Points", 1796, 0.f, 800.f), 1, 0.f);
            t.wheel = b.add(typed("Wheel", k_float, 0.f, 10.f), 1, 5.f);
            t.grid = b.add(typed("Grid", k_int, 0.f, 3.f), 1, 1.f);
            t.path = b.add(typed("Path", 1540, 0.f, 512.f), 1, 0.f);
            for (int i = 0; i < 4; ++i)
            {
                const std::string name = "Source" + std::to_string(i + 1);
                HB_parameter source = typed(name.c_str(), k_int, 0.f, 10.f);
                source.unit = kUnitCustom; // named by GraphBridge::kSourceNames
                t.sources[i] = b.add(source, 1, 0.f);
            }
            bridge.blocks[t.plot] = {};
            bridge.blocks[t.strip] = {};
            bridge.blocks[t.spectrum] = {};
            bridge.blocks[t.points] = {};
        };
        return o;
    }

    void setValue(int32_t index, float value) { bridge.values[static_cast<size_t>(index)] = value; }

    // A plot block of count curves of n samples each; curve i, sample j = samples(i, j).
    template <class F> HB_DataGraphPlot& setPlot(int count, int n, F samples)
    {
        std::vector<uint8_t>& block = bridge.blocks[t.plot];
        block.assign(33160, 0);
        auto* plot = reinterpret_cast<HB_DataGraphPlot*>(block.data());
        plot->count = count;
        plot->numSamples = n;
        auto* data = reinterpret_cast<float*>(block.data() + HB_DataGraphPlot::kHeadSize);
        for (int i = 0; i < count; ++i)
        {
            plot->curveScale[i] = 1.f;
            for (int j = 0; j < n; ++j)
                data[i * n + j] = samples(i, j);
        }
        return *plot;
    }
    HB_DataGraphPlot& plot() { return *reinterpret_cast<HB_DataGraphPlot*>(bridge.blocks[t.plot].data()); }

    HB_DataGraphSpectrum& setSpectrum(int32_t numSamples, float rate)
    {
        std::vector<uint8_t>& block = bridge.blocks[t.spectrum];
        block.assign(sizeof(HB_DataGraphSpectrum), 0);
        auto* s = reinterpret_cast<HB_DataGraphSpectrum*>(block.data());
        s->numSamples = numSamples;
        s->sampleRate = rate;
        return *s;
    }

    // The points of curve i as the calculation left them.
    std::vector<vec2> curve(int i) const
    {
        const vec2* p = graph->getPoints() + graph->getCurveStart(i);
        return {p, p + graph->getCurvePointCount(i)};
    }

    LogBudget budget; // first: closes last
    GraphBridge bridge;
    Table t{};
    ViewTestRig rig;
    HB_View_DataGraph* graph = nullptr;
};

} // namespace datagraphtest

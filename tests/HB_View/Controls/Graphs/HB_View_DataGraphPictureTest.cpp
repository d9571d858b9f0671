// Reviewed pictures of the data graph: each graph mode after ten frames of a fixed record whose
// trace moves a little per frame, and a spectrum with its frequency and level scales.

#include "Controls/Graphs/DataGraphTestRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace datagraph_picture_test
{

using datagraphtest::DataGraphRig;
using Ports = DataGraphRig::Ports;
using Graph = HB_View_DataGraph;

struct PictureRig
{
    PictureRig()
        : r(Ports{{"Oscilloscope", "Strip"}, {"DataGraph Value", "Plot"}}, "10 10 240 120",
            "PROPERTY control='Graph' name='Line Width Graph' id='0' value='1.5'\n", 260, 140)
    {
        datagraphtest::setSolid(background, 0.07f, 0.08f, 0.1f);
        datagraphtest::setSolid(border, 0.4f, 0.45f, 0.5f);
        datagraphtest::setSolid(value, 0.3f, 0.9f, 1.f);
        datagraphtest::setSolid(value2, 1.f, 0.6f, 0.2f);
        r.graph->setColour(&background, Graph::kColourBackground);
        r.graph->setColour(&border, Graph::kColourBorder);
        r.graph->setColour(&value, Graph::kColourValue);
        r.graph->setColour(&value2, Graph::kColourValue2);
    }
    void frames(const char* mode)
    {
        r.rig.viewMan().setPreference("DataGraph", "Graph Mode", mode, 1, 1, false);
        r.graph->graphModeFromPreference();
        for (int frame = 0; frame < 10; ++frame)
        {
            const float phase = 0.35f * static_cast<float>(frame);
            HB_DataGraphPlot& plot = r.setPlot(
                2, 200,
                [phase](int i, int j)
                {
                    const float t = static_cast<float>(j) / 199.f;
                    return i == 0 ? 0.5f + 0.35f * std::sin(6.2831853f * 2.f * t + phase)
                                  : 0.3f + 0.2f * std::exp(-4.f * t) * std::cos(6.2831853f * 6.f * t - phase);
                });
            plot.curveOffset[0] = plot.curveOffset[1] = -1.f; // no grids
            r.graph->renderFrame();
        }
        r.graph->invalidate();
    }
    DataGraphRig r;
    HB_Colour background, border, value, value2;
};

TEST(HB_View_DataGraph_Pictures, EachGraphModeAfterTenFrames)
{
    for (const char* mode : {"eco", "fast", "glow", "fire", "wind"})
    {
        PictureRig p;
        p.frames(mode);
        p.r.rig.expectImage(std::string("tests/data/HB_View/Graphs/datagraph-") + mode + ".png");
    }
}

TEST(HB_View_DataGraph_Pictures, ASpectrumWithItsScales)
{
    DataGraphRig r(Ports{{"Plain Spectrum", "Spectrum"}}, "10 10 360 150", "", 380, 170);
    HB_Colour background, marks, grid, value;
    datagraphtest::setSolid(background, 0.07f, 0.08f, 0.1f);
    datagraphtest::setSolid(marks, 0.75f, 0.78f, 0.8f);
    datagraphtest::setSolid(grid, 0.25f, 0.27f, 0.3f);
    datagraphtest::setSolid(value, 0.3f, 0.9f, 1.f);
    r.graph->setColour(&background, Graph::kColourBackground);
    r.graph->setColour(&marks, Graph::kColourMarks);
    r.graph->setColour(&grid, Graph::kColourGrid);
    r.graph->setColour(&value, Graph::kColourValue);
    r.graph->setFontSize(9.f);
    HB_DataGraphSpectrum& s = r.setSpectrum(2048, 44100.f);
    for (int k = 1; k < 1024; ++k) // harmonics of 440 Hz falling by 12 dB an octave, over a floor
    {
        const float bin = static_cast<float>(k) * 44100.f / 2048.f;
        const float harmonic = bin / 440.f;
        const float nearest = std::round(harmonic);
        s.data[k] = 0.05f + (nearest >= 1.f && std::fabs(harmonic - nearest) * 440.f < 11.f
                                 ? 8.f / (nearest * nearest)
                                 : 0.f);
    }
    r.rig.viewMan().setPreference("DataGraph", "Graph Mode", "fast", 1, 1, false);
    r.graph->graphModeFromPreference();
    r.graph->renderFrame();
    r.graph->invalidate();
    r.rig.expectImage("tests/data/HB_View/Graphs/datagraph-spectrum.png");
}

} // namespace datagraph_picture_test

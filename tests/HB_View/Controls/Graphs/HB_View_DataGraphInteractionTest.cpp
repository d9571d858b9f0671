// The data graph's interaction: hover on large graphs, markers, the context menu, the peaks
// export, scope-source drops and WAV drops.

#include "Controls/Graphs/DataGraphTestRig.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace datagraph_interaction_test
{

using datagraphtest::DataGraphRig;
using Ports = DataGraphRig::Ports;
using Graph = HB_View_DataGraph;

// A spectral curve (kind 3, ribbon style) over 110 .. 1760 Hz on a graph of the given size, with one
// peak in the middle (440 Hz) of the given height.
struct SpectralRig
{
    // The size comes from the caller because hover depends on it. The first frame is rendered
    // here, so peakPoint() can be used at once.
    SpectralRig(const std::string& bounds, float peak = 0.8f)
        : r(Ports{{"DataGraph Value", "Plot"}}, bounds,
            "PROPERTY control='Graph' name='PolygonLine' id='0' value='4'\n")
    {
        setPeak(peak);
    }
    void setPeak(float peak)
    {
        // Sample 50 is the middle of 0 to 100. The axis spans four octaves, 1760 / 110 = 16, so on
        // a logarithmic scale the middle is 110 * 4 = 440 Hz.
        HB_DataGraphPlot& plot = r.setPlot(1, 101, [peak](int, int j) { return j == 50 ? peak : 0.2f; });
        // setPlot zeroes the whole block, so kind, axis and name must be filled in again on each
        // call.
        plot.curveKind[0] = 3;
        plot.axisLower = 110.f;
        plot.axisUpper = 1760.f;
        std::strcpy(plot.curveName[0], "Out");
        Graph::setGraphMode(Graph::kModeGlow);
        // Without this render the reference path would still describe the previous peak, or none
        // at all.
        r.graph->renderFrame();
    }
    // The path has one point per sample, so index 50 is the peak. The position is relative to the
    // graph, not to the editor.
    vec2 peakPoint() const { return r.graph->getReferencePath(0)[50]; }
    DataGraphRig r;
};

TEST(HB_View_DataGraph_Interaction, OnlyGraphsOfAtLeast800By500ShowHoverAndItsMenuItems)
{
    struct Case
    {
        const char* bounds;
        bool hover;
    };
    // The first two cases are one pixel short in one dimension each, so both limits are tested on
    // their own and the third case meets them exactly.
    for (const Case c : {Case{"0 0 799 500", false}, Case{"0 0 800 499", false}, Case{"0 0 800 500", true}})
    {
        SpectralRig s(c.bounds);
        ASSERT_TRUE(s.r.graph->hasSpectralCurves());
        const vec2 peak = s.peakPoint();
        s.r.rig.hover({peak.x + 3.f, peak.y + 3.f});
        // A negative x in the hover point means that nothing is hovered.
        EXPECT_EQ(s.r.graph->getHoverPoint().x >= 0.f, c.hover) << c.bounds;
        s.r.rig.rightClick("Graph");
        const std::vector<std::string> items = s.r.rig.menuItems();
        EXPECT_EQ(std::count(items.begin(), items.end(), "Hover Peaks"), c.hover ? 1 : 0) << c.bounds;
        EXPECT_EQ(std::count(items.begin(), items.end(), "Copy Peaks"), 1) << c.bounds;
        EXPECT_EQ(std::vector<std::string>(items.begin(), items.begin() + 3),
                  (std::vector<std::string>{"eco", "fast", "glow"}))
            << "fire and wind need an oscilloscope";
    }
}

TEST(HB_View_DataGraph_Interaction, TheHoverReadsFrequencyNoteAndLevelOfTheNearestPeak)
{
    SpectralRig s("0 0 800 500");
    const vec2 peak = s.peakPoint();
    // About 22 pixels from the peak, near enough to catch it; the hover point then snaps to the
    // peak's x instead of keeping the pointer's.
    s.r.rig.hover({peak.x + 10.f, peak.y - 20.f});
    ASSERT_EQ(s.r.graph->getHoverPoint().x, peak.x);
    const auto& lines = s.r.graph->getHoverBalloon().lines;
    EXPECT_EQ(std::string(lines[0]).substr(0, 6), "440.00") << lines[0];
    // 440 Hz is the tuning pitch A, so the deviation from the nearest note is 0 cents.
    EXPECT_NE(std::string(lines[0]).find(" 0 Cents)"), std::string::npos) << lines[0];
    EXPECT_EQ(std::string(lines[1]).substr(0, 6), "max @ ") << lines[1];
    EXPECT_STREQ(lines[2], "0.8dB");
    s.r.rig.hover({peak.x + 300.f, peak.y - 200.f});
    EXPECT_LT(s.r.graph->getHoverPoint().x, 0.f) << "100 pixels or more from any peak";
    s.r.rig.paintAll(); // the balloon with its leader draws without a read-out
}

TEST(HB_View_DataGraph_Interaction, ClicksPlaceMarkersOnPeaksAndDeleteThemNearby)
{
    // rendered off-screen at an offset: the bitmap's paths and the clicks meet in one space
    SpectralRig s("50 40 600 300");
    // Clicks arrive in editor space, so the graph's origin of 50, 40 is added to the local peak
    // position.
    const vec2 peak{s.peakPoint().x + 50.f, s.peakPoint().y + 40.f};
    // The click lands some 36 pixels off the peak, yet the marker takes the peak's frequency and
    // level, not the pointer's.
    vecT<float> at{peak.x + 20.f, peak.y + 30.f};
    EXPECT_TRUE(s.r.graph->mouseDown(&at, 0));
    ASSERT_EQ(s.r.graph->markers(0).size(), 1u);
    EXPECT_NEAR(s.r.graph->markers(0)[0].frequency, 440.f, 0.5f);
    EXPECT_NEAR(s.r.graph->markers(0)[0].level, 0.8f, 1e-2f);

    s.setPeak(0.6f); // the curve moves; the same peak again updates the level
    // Measured from the old peak. The new one lies about 60 pixels lower, so this click is still
    // some 25 pixels away from it, and the list must stay at one marker.
    at = {peak.x - 15.f, peak.y + 40.f};
    s.r.graph->mouseDown(&at, 0);
    ASSERT_EQ(s.r.graph->markers(0).size(), 1u);
    EXPECT_NEAR(s.r.graph->markers(0)[0].level, 0.6f, 1e-2f);

    const vec2 marker = s.r.graph->markerPosition(s.r.graph->markers(0)[0], 0);
    EXPECT_NEAR(marker.x, peak.x, 0.5f) << "the marker sits on its peak";
    // A height of 300 pixels leaves 299 steps between first and last row, so a drop from 0.8 to
    // 0.6 moves the point down by 59.8.
    EXPECT_NEAR(marker.y, peak.y + 0.2f * 299.f, 0.5f);
    at = {marker.x + 3.f, marker.y + 4.f};
    // Five pixels from the marker, so this click removes it instead of updating it. The list is
    // checked after a tick.
    s.r.graph->mouseDown(&at, 0);
    s.r.rig.tick();
    EXPECT_TRUE(s.r.graph->markers(0).empty());
}

TEST(HB_View_DataGraph_Interaction, ThePeaksTextNamesTheHarmonicsOfTheVotedFundamental)
{
    Graph::PeakLists lists;
    // Pairs of frequency and level. The peaks are one, two and three times 220 Hz, and the text
    // replaces each frequency by that multiple.
    lists[0] = {{220.f, 0.5f}, {440.f, 0.25f}, {660.f, 0.1f}};
    const char names[4][32] = {"Out", "", "", ""};
    EXPECT_EQ(Graph::voteFundamental(lists), 220.f);
    // Only the first list has peaks, and the three empty ones leave no section in the text.
    EXPECT_EQ(Graph::formatPeaks(lists, names, Graph::voteFundamental(lists)),
              "Spectral Peaks Fundamental 1.0 = 220Hz\nGraph Out (3 peaks)\n1,0.5\n2,0.25\n3,0.1\n");
    lists[0] = {{220.f, 0.5f}, {300.f, 0.25f}};
    // 0 stands for no result, which callers must tell apart from a real frequency.
    EXPECT_EQ(Graph::voteFundamental(lists), 0.f) << "two peaks do not vote";
}

TEST(HB_View_DataGraph_Interaction, CopyPeaksPutsTheTextOnTheClipboard)
{
    SpectralRig s("0 0 600 300");
    s.r.graph->copyPeaks();
    HB_Clipboard::Clipboard& clipboard = s.r.rig.viewMan().getClipboard();
    const std::optional<std::string> text = clipboard.getText(HB_Clipboard::kText);
    // Asserted first, because the optional is dereferenced in the checks below.
    ASSERT_TRUE(text.has_value());
    // one peak: no vote, so the fundamental falls back to the highest peak
    EXPECT_EQ(text->substr(0, 35), "Spectral Peaks Fundamental 1.0 = 44");
    EXPECT_NE(text->find("Graph Out (1 peaks)\n1,0.79"), std::string::npos) << *text;
}

TEST(HB_View_DataGraph_Interaction, DroppedSourcesFillFreeScopePortsThenTakeTurns)
{
    DataGraphRig r(Ports{{"ScopeSource1", "Source1"},
                         {"ScopeSource2", "Source2"},
                         {"ScopeSource3", "Source3"},
                         {"ScopeSource4", "Source4"}});
    // Occupies the first port; the other three stay at 0, which counts as free.
    r.setValue(r.t.sources[0], 3.f);
    std::vector<int32_t> ports;
    // 5, 6 and 7 fill ports 1 to 3; with none free, 8, 9 and 2 go to ports 0, 1 and 2. The -1 must
    // send nothing.
    for (int index : {5, 6, 7, 8, 9, 2, -1})
    {
        const size_t before = r.bridge.sent.size();
        r.graph->assignScopeSource(index);
        if (r.bridge.sent.size() == before) continue;
        const auto [parameter, value] = r.bridge.sent.back();
        EXPECT_EQ(value, static_cast<float>(index));
        // Turns the parameter id into its position among the four selectors; an id that is not one
        // of them would show up as 4.
        ports.push_back(
            static_cast<int32_t>(std::find(r.t.sources, r.t.sources + 4, parameter) - r.t.sources));
    }
    EXPECT_EQ(ports, (std::vector<int32_t>{1, 2, 3, 0, 1, 2}))
        << "free ones first, then in turn from the first";
}

// A dropped source record (a parameter whose first flag bit is set) is found among the scope
// selectors' value names as "module:name" and that entry is assigned; anything else assigns nothing.
TEST(HB_View_DataGraph_Interaction, ADroppedSourceRecordAssignsItsEntryAmongTheScopeSourceNames)
{
    constexpr int kRecord = HB_ViewControl::kDropOnSelectorFor;
    struct Case
    {
        const char* what;
        bool bound, flagged;
        // A pointer to member, because the ids are handed out only when a rig is built, and each
        // case builds its own.
        int32_t datagraphtest::Table::*record;
        bool accepted;
        float assigned; // -1: nothing sent
    };
    // The expected values are positions in GraphBridge::kSourceNames: "Osc1:Wheel" is entry 2 and
    // "Osc1:Grid" entry 3. "Osc1:Path" is not listed, so that drop is accepted but assigns
    // nothing.
    for (const Case& c : {Case{"a listed source", true, true, &datagraphtest::Table::wheel, true, 2.f},
                          Case{"another listed source", true, true, &datagraphtest::Table::grid, true, 3.f},
                          Case{"without the flag bit", true, false, &datagraphtest::Table::wheel, false, -1.f},
                          Case{"a source the names lack", true, true, &datagraphtest::Table::path, true, -1.f},
                          Case{"no scope port bound", false, true, &datagraphtest::Table::wheel, false, -1.f}})
    {
        DataGraphRig r(c.bound ? Ports{{"ScopeSource1", "Source1"}, {"ScopeSource2", "Source2"}} : Ports{});
        const int32_t record = r.t.*c.record;
        HB_parameter& info = r.bridge.parameters[static_cast<size_t>(record)];
        // Changes the bridge's own table after the editor has opened, so the case relies on the
        // flag being read at the time of the drop.
        info.flags = c.flagged ? info.flags | kParamFlagOrdinary : info.flags & ~kParamFlagOrdinary;
        EXPECT_EQ(r.graph->findModSourceSelectorPort(kRecord, nullptr, record), c.accepted) << c.what;
        const size_t before = r.bridge.sent.size();
        // Also called for records that were just refused, to show that applying such a drop sends
        // nothing by itself.
        r.graph->applyModSourceDrop(kRecord, nullptr, record);
        if (c.assigned < 0.f)
        {
            EXPECT_EQ(r.bridge.sent.size(), before) << c.what;
            continue;
        }
        ASSERT_EQ(r.bridge.sent.size(), before + 1) << c.what;
        // All selectors start at 0, "off", so the first bound one is free and receives the entry.
        EXPECT_EQ(r.bridge.sent.back(), std::make_pair(r.t.sources[0], c.assigned)) << c.what;
    }
}

TEST(HB_View_DataGraph_Interaction, AWavDropSendsItsPathToTheSamplePort)
{
    for (const bool bound : {false, true})
    {
        DataGraphRig r(bound ? Ports{{"Sample Path", "Path"}} : Ports{});
        HB_DragDrop::SessionCore core;
        HB_Clipboard::Item item;
        item.addFile("/samples/kick.wav", HB_Clipboard::kWav_Audio);
        // The item is in the clipboard before the session is made from the core, as it would be
        // when a drag enters.
        core.clipboard().addItem(std::move(item));
        HB_DragDrop::Session session(&core);
        EXPECT_EQ(r.graph->evaluateDrop(session).label, bound ? "Load Sample" : HB_DragDrop::kNotAllowed);
        // The return value tells whether a path was sent, so it follows the binding even though
        // the clipboard holds the same WAV both times.
        EXPECT_EQ(r.graph->sendSamplePaths(core.clipboard()), bound);
        if (!bound)
        {
            EXPECT_FALSE(r.graph->handleDrop(session));
            continue;
        }
        ASSERT_FALSE(r.bridge.sentTexts.empty());
        EXPECT_EQ(r.bridge.sentTexts.back(), std::make_pair(r.t.path, std::string("/samples/kick.wav")));
    }
}

TEST(HB_View_DataGraph_Interaction, DropsWithoutAUsableWavPathSendNothing)
{
    DataGraphRig r(Ports{{"Sample Path", "Path"}});
    struct Case
    {
        std::string path;
        HB_Clipboard::Type type;
        const char* logged;
    };
    const Case cases[] = {
        {"/samples/notes.txt", HB_Clipboard::kText, "No Wav files in clipboard..."},
        {"/" + std::string(511, 'a') + ".wav", HB_Clipboard::kWav_Audio, "is too long"},
    };
    for (const Case& c : cases)
    {
        // Opened before the call and closed with each pass, so a message from one case cannot
        // satisfy the next.
        LogCapture log;
        HB_Clipboard::Clipboard clipboard;
        HB_Clipboard::Item item;
        item.addFile(c.path, c.type);
        clipboard.addItem(std::move(item));
        EXPECT_FALSE(r.graph->sendSamplePaths(clipboard)) << c.logged;
        EXPECT_TRUE(log.contains(c.logged));
        EXPECT_TRUE(r.bridge.sentTexts.empty());
    }
    HB_Clipboard::Clipboard clipboard;
    HB_Clipboard::Item item;
    const std::string longest = "/" + std::string(505, 'b') + ".wav"; // 510 characters
    item.addFile(longest, HB_Clipboard::kWav_Audio);
    clipboard.addItem(std::move(item));
    EXPECT_TRUE(r.graph->sendSamplePaths(clipboard));
    // Exactly one text in total: the refused drops above used the same rig and must have left
    // nothing behind.
    ASSERT_EQ(r.bridge.sentTexts.size(), 1u);
    EXPECT_EQ(r.bridge.sentTexts.back().second, longest);
}

TEST(HB_View_DataGraph_Interaction, TheWheelStepsItsParameterWithinItsRange)
{
    DataGraphRig r(Ports{{"Wheel", "Wheel"}});
    r.setValue(r.t.wheel, 9.f);
    // 9 steps up to 10, and the second step is held at the maximum of 10. The step down then gives
    // 9 at once, so no surplus was stored beyond the limit.
    for (const float expected : {10.f, 10.f})
    {
        r.graph->mouseWheel(0, 1, 0, nullptr, 0);
        EXPECT_EQ(r.bridge.sent.back().second, expected);
    }
    r.graph->mouseWheel(0, -1, 0, nullptr, 0);
    EXPECT_EQ(r.bridge.sent.back().second, 9.f);
}

} // namespace datagraph_interaction_test

namespace datagraph_interaction_more_test
{

using datagraphtest::DataGraphRig;
using Ports = DataGraphRig::Ports;
using Graph = HB_View_DataGraph;

TEST(HB_View_DataGraph_Interaction, AModeChosenInTheMenuIsStoredAsThePreference)
{
    DataGraphRig r(Ports{{"Oscilloscope", "Strip"}, {"DataGraph Value", "Plot"}});
    // A start mode other than the one chosen makes the change visible.
    Graph::setGraphMode(Graph::kModeFast);
    r.rig.rightClick("Graph");
    // The bound oscilloscope port adds "fire" and "wind", and with no spectral curve the list ends
    // there, without entries for peaks.
    EXPECT_EQ(r.rig.menuItems(), (std::vector<std::string>{"eco", "fast", "glow", "fire", "wind"}));
    ASSERT_TRUE(r.rig.chooseMenu("wind"));
    EXPECT_EQ(Graph::getGraphMode(), Graph::kModeWind);
    // The choice is kept under the menu's own label, so renaming an entry would also change the
    // stored value.
    EXPECT_STREQ(r.rig.viewMan().getPreference("DataGraph", "Graph Mode", 1), "wind");
}

TEST(HB_View_DataGraph_Interaction, HoverClosestOnASampledCurveNamesThePoint)
{
    DataGraphRig r(Ports{{"DataGraph Value", "Plot"}}, "0 0 800 500",
                   "PROPERTY control='Graph' name='PolygonLine' id='0' value='4'\n");
    HB_DataGraphPlot& plot =
        r.setPlot(1, 40, [](int, int j) { return 0.2f + 0.01f * static_cast<float>(j); });
    // Set after setPlot, which leaves the sample count at 0.
    plot.curveSampleCount[0] = 40;
    plot.curveOffset[0] = 0.f;
    Graph::setGraphMode(Graph::kModeGlow);
    r.graph->renderFrame();
    r.graph->setHoverMode(1);
    const vec2 seventeenth = r.graph->getReferencePath(0)[16];
    // Some 20 pixels separate neighbouring points, 800 over 39 steps, so this small offset stays
    // nearest to index 16, which the balloon counts from 1 as sample 17. The graph sits at the
    // origin, so local and editor positions agree.
    r.graph->hoverAt({seventeenth.x + 2.f, seventeenth.y - 3.f});
    EXPECT_STREQ(r.graph->getHoverBalloon().lines[2], "Sample: 17");
    EXPECT_EQ(std::string(r.graph->getHoverBalloon().lines[0]).substr(0, 7), "Value: ");
}

} // namespace datagraph_interaction_more_test

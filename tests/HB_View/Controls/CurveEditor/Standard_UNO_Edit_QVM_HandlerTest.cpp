// Module-preset text and WAV files pasted into the curve editor: one curve changes the target, a
// set of curves replaces the editor's curves, and damaged input changes nothing.

#include "Controls/CurveEditor/Standard_UNO_Edit_QVM_Handler.h"

#include "Controls/CurveEditor/HB_UnorderedSplineEditor.h"
#include "Core/HB_STD_Log.h"
#include "Support/ViewTestRig.h"
#include "TestSupport.h"
#include "Wavetable/HB_WavFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qvmhandlertest
{

using UnoSpline::Array;

// Feeds module-preset text and WAV files to the paste handler of the curve editor and checks what
// changes: the target curve, the module's curve set, the import state or nothing. PasteLog
// collects log lines, ModuleBridge plays the module that owns the curve and position parameters,
// and HandlerRig joins it to a real editor view. Text is made by writing curves out with
// presetText, so most cases are a round trip through the text format. PasteLog installs itself as
// the log sink while it lives and removes the sink at the end, so two of them must not overlap.
class PasteLog : public HB_STD::LogSink
{
  public:
    PasteLog() { HB_STD::setLogSink(this); }
    ~PasteLog() override { HB_STD::setLogSink(nullptr); }
    // A copy would clear the global sink in its destructor while the first object still expects
    // lines.
    PasteLog(const PasteLog&) = delete;
    PasteLog& operator=(const PasteLog&) = delete;
    // The text comes with a length, and the line is built from both, so it does not depend on a
    // terminating null.
    void write(const char* text, size_t length) override { lines.emplace_back(text, length); }
    // Counts the lines that contain the part, so a line holding it twice still counts once.
    int count(const std::string& part) const
    {
        int n = 0;
        for (const std::string& line : lines) n += line.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
    std::vector<std::string> lines;
};

// Builds a curve from X/Y pairs given in rising X, leaving the handles at the defaults of Array.
// The list needs at least one point, because numPoints - 1 is used as an index.
Array stepCurve(std::initializer_list<std::pair<float, float>> points)
{
    Array a;
    for (const auto& [x, y] : points)
    {
        a.points[a.numPoints].XY = {x, y};
        ++a.numPoints;
    }
    // The flags are assigned, not combined: with a single point the second assignment replaces the
    // first, and that point ends up marked only as the last one.
    a.points[0].flags = UnoSpline::kFlagFirst;
    a.points[a.numPoints - 1].flags = UnoSpline::kFlagLast;
    a.renumber();
    return a;
}

std::string presetText(const std::vector<Array>& curves)
{
    std::string text;
    // The curves are appended to one text and numbered from 1, so three curves carry the numbers
    // 1, 2 and 3.
    for (size_t i = 0; i < curves.size(); ++i) curves[i].toText(text, false, static_cast<int>(i) + 1);
    return text;
}

// A module with eight curves and their positions, as the editor binds it.
struct ModuleBridge : RigBridge
{
    ModuleBridge()
    {
        // The byte counts include the terminating null: 4 + 1, 7 + 1 and 6 + 1.
        std::memcpy(descriptor.curveModule, "Osc1", 5);
        std::memcpy(descriptor.curveParameterFormat, "Curve%d", 8);
        std::memcpy(descriptor.positionsParameter, "CrvPos", 7);
        descriptor.curveCount = 8;
        descriptorIndex = add(HB_parameter("CurveMD", "Module Descriptor", k_complex, kUnitGeneric, 0.f, 188.f, 1.f), 1, 0.f);
        positionsIndex =
            add(HB_parameter("CrvPos", "Curve Positions", k_complex | 0xA00, kUnitGeneric, 0.f, 64.f, 1.f), 1, 0.f);
        for (int i = 0; i < 8; ++i)
        {
            // These names have to match the descriptor's format "Curve%d" with numbers from 1,
            // since the skin in HandlerRig binds no curve by name.
            const std::string name = "Curve" + std::to_string(i + 1);
            curveIndex[i] =
                add(HB_parameter(name.c_str(), name.c_str(), k_complex | 0x200, kUnitGeneric, 0.f, 9328.f, 1.f), 1, 0.f);
            curves[i] = stepCurve({{0.f, 0.5f}, {1.f, 0.5f}});
        }
        positions.resize(8);
        // Two entries are in use at the start, at 0 and 100. The set test can therefore tell a
        // replacement from an addition, because entry 1 has to move to 50.
        positions[0] = {0.f, CurveEntry::kUsed | CurveEntry::kSelected};
        positions[1] = {100.f, CurveEntry::kUsed};
        // Published last, when descriptor, positions and curves are all filled in.
        publish();
    }
    // Maps a parameter index to the curve behind it, or gives null for a parameter that is no
    // curve. Reading and writing both go through it, so they agree on the storage.
    Array* curveOf(int32_t i)
    {
        for (int k = 0; k < 8; ++k)
            if (i == curveIndex[k]) return &curves[k];
        return nullptr;
    }
    // Hands out pointers into this object's own storage, so a later write through
    // view_setParameter shows up behind the same pointer. Other parameters are left to the base
    // bridge.
    const void* getParameterValue(int32_t i) override
    {
        if (i == descriptorIndex) return &descriptor;
        if (i == positionsIndex) return positions.data();
        if (Array* curve = curveOf(i)) return curve;
        return RigBridge::getParameterValue(i);
    }
    // Copies a whole record into the module's storage and then passes the call on to the base
    // bridge as well. The value must point to eight position entries or to one full Array,
    // depending on the index.
    void view_setParameter(int32_t i, const void* value) override
    {
        if (i == positionsIndex)
            std::memcpy(positions.data(), value, positions.size() * sizeof(CurveEntry));
        else if (Array* curve = curveOf(i))
            std::memcpy(static_cast<void*>(curve), value, sizeof(Array));
        RigBridge::view_setParameter(i, value);
    }
    ModuleDescriptor descriptor;
    std::vector<CurveEntry> positions;
    Array curves[8];
    int32_t descriptorIndex, positionsIndex, curveIndex[8];
};

struct HandlerRig
{
    HandlerRig()
    {
        ViewTestRig::Options options;
        // The view gets the address of a member, so the bridge is declared before the rig and
        // destroyed after it.
        options.bridge = &bridge;
        rig = std::make_unique<ViewTestRig>(
            "CONTROL type='UnoSplineWave' name='Curves' parent='root' bounds='10 10 400 200'\n"
            "PARAMETER control='Curves' port='Module Descriptor' module='Osc1' parameter='CurveMD'\n"
            "PARAMETER control='Curves' port='Curve Positions' module='Osc1' parameter='CrvPos'\n",
            420, 220, options);
        view = rig->controlAs<HB_UnorderedSplineEditor>("Curves");
        rig->tick();
    }
    ModuleBridge bridge;
    std::unique_ptr<ViewTestRig> rig;
    HB_UnorderedSplineEditor* view = nullptr;
    // Shared with the handler, so a test can set it beforehand and read what the handler left in
    // it.
    UNO_WaveImportState state;
    int imports = 0;
    // Makes a handler tied to this rig's view, state and import counter. It must not outlive the
    // rig, as the callback captures this.
    Standard_UNO_Edit_QVM_Handler handler() { return {*view, state, [this](Array&) { ++imports; }}; }
};

TEST(ModulePresetHandler, OneCurveChangesTheTargetOnly)
{
    HandlerRig r;
    ASSERT_NE(r.view, nullptr);
    // The target is two units wide and the pasted curve one, so X is scaled by 2: the middle point
    // at 0.5 arrives at 1, while its Y of 1 is kept.
    Array target = stepCurve({{0.f, 0.f}, {2.f, 0.f}});
    auto handler = r.handler();
    const std::string text = presetText({stepCurve({{0.f, 0.f}, {0.5f, 1.f}, {1.f, 0.f}})});
    EXPECT_TRUE(handler.handleModulePresetText(text, target));
    ASSERT_EQ(target.pointCount(), 3);
    EXPECT_FLOAT_EQ(target.points[1].XY.x, 1.f) << "the target keeps its X extent";
    EXPECT_FLOAT_EQ(target.points[1].XY.y, 1.f);
    // Entry 2 was unused and would be the first one taken by a third curve.
    EXPECT_EQ(r.bridge.positions[2].flags, 0u) << "the curve set is untouched";
}

TEST(ModulePresetHandler, ThreeCurvesReplaceTheSet)
{
    HandlerRig r;
    Array target = stepCurve({{0.f, 0.f}, {1.f, 0.f}});
    const Array before = target;
    auto handler = r.handler();
    // Each curve gets its own constant Y of 0.1, 0.2 or 0.3, so the loop below can tell that they
    // arrived in order.
    const std::string text = presetText({stepCurve({{0.f, 0.1f}, {1.f, 0.1f}}), stepCurve({{0.f, 0.2f}, {1.f, 0.2f}}),
                                         stepCurve({{0.f, 0.3f}, {1.f, 0.3f}})});
    EXPECT_TRUE(handler.handleModulePresetText(text, target));
    // The curves are spread evenly over 0 to 100: with three of them the step is 100 / 2 = 50.
    const float expected[] = {0.f, 50.f, 100.f};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(r.bridge.positions[size_t(i)].position, expected[i]);
        EXPECT_NE(r.bridge.positions[size_t(i)].flags & CurveEntry::kUsed, 0u);
        EXPECT_FLOAT_EQ(r.bridge.curves[i].points[0].XY.y, 0.1f * static_cast<float>(i + 1)) << "curve " << i;
    }
    EXPECT_EQ(r.bridge.positions[0].flags & CurveEntry::kSelected, CurveEntry::kSelected);
    EXPECT_EQ(r.bridge.positions[3].flags, 0u);
    EXPECT_EQ(r.view->getSelectedCurve(), 0);
    // The record is compared byte by byte, so a change to a flag or handle would show as well as
    // one to a point.
    EXPECT_EQ(std::memcmp(&before, &target, sizeof(Array)), 0) << "the set changed, not the target";

    EXPECT_FALSE(handler.handleModulePresetText("NoSuchCommand 12\n", target)) << "a script error";
    EXPECT_FALSE(handler.handleModulePresetText("// nothing\n", target)) << "no curve";
}

TEST(ModulePresetHandler, WaveFilesAreLoadedOrRefused)
{
    HandlerRig r;
    TempFolder temp;
    const std::string damaged = temp.path() + "/damaged.wav";
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before the handler opens it.
    std::ofstream(damaged) << "RIFF\x10\0\0\0WAVEjunk";
    Array target = stepCurve({{0.f, 0.f}, {1.f, 1.f}});
    const Array before = target;
    // Set beforehand so that the failed load has something to clear; left at false, the check
    // below would prove nothing.
    r.state.importSwitch = true;
    PasteLog log;
    auto handler = r.handler();
    EXPECT_FALSE(handler.handleWaveFile(damaged, target));
    EXPECT_EQ(log.count("Can't load wavefile"), 1);
    EXPECT_FALSE(r.state.importSwitch);
    EXPECT_FALSE(r.state.waveLoaded);
    EXPECT_EQ(r.imports, 0);
    EXPECT_EQ(std::memcmp(&before, &target, sizeof(Array)), 0);

    std::vector<float> samples(2048);
    // A ramp from 0 to just below 1, written as a single frame of 2048 samples.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i) / 2048.f;
    HB_WaveSourceRecord record;
    record.samplesPerFrame = 2048;
    record.frameCount = 1;
    record.numSamples = 2048;
    const std::string good = temp.path() + "/ramp.wav";
    ASSERT_TRUE(writeWavetableWav(record, good.c_str(), "ramp", samples.data()));
    EXPECT_TRUE(handler.handleWaveFile(good, target));
    EXPECT_TRUE(r.state.waveLoaded);
    // The counter stood at 0 after the damaged file, so the callback ran for the good one only.
    EXPECT_EQ(r.imports, 1);
    EXPECT_EQ(r.state.loader.wav.numSamples(), 2048u) << "the wave stays for later imports";
}

// Without a handler (the Paste command) the text becomes one curve record.
TEST(ModulePresetHandler, PasteWithoutHandlerLogsWhatHappened)
{
    Array target = stepCurve({{0.f, 0.f}, {2.f, 0.f}});
    // The second member is the handler; with null the paste decodes the text itself and writes the
    // result to the target.
    UnoSpline::PasteContext context{&target, nullptr};
    PasteLog log;
    const Array five = stepCurve({{0.f, 0.f}, {0.25f, 1.f}, {0.5f, 0.f}, {0.75f, 1.f}, {1.f, 0.f}});
    EXPECT_TRUE(Array::pasteModulePresetText(context, presetText({five})));
    EXPECT_EQ(log.count("pasteQVM SUCCESSFUL"), 1);
    ASSERT_EQ(target.pointCount(), 5);
    // The pasted curve ends at X 1 and the target at X 2, so the last point lands on 2.
    EXPECT_FLOAT_EQ(target.points[4].XY.x, 2.f);

    const Array before = target;
    // One point cannot form a segment, so the text parses but is refused with a message of its
    // own.
    EXPECT_FALSE(Array::pasteModulePresetText(context, presetText({stepCurve({{0.5f, 0.5f}})})));
    EXPECT_EQ(log.count("too few points"), 1);
    // The line carries printf conversions, which would read missing arguments if the text were
    // ever used as a format string.
    EXPECT_FALSE(Array::pasteModulePresetText(context, "Curve ID=1\nBad line %s%n\n"));
    EXPECT_EQ(log.count("pasteQVM not successful..."), 1);
    // Checked once after both failures, so neither of them may have touched the target.
    EXPECT_EQ(std::memcmp(&before, &target, sizeof(Array)), 0);

    // with a handler the handler answers and the paste adds no line of its own
    HandlerRig r;
    auto handler = r.handler();
    UnoSpline::PasteContext dropped{&target, &handler};
    // Remembers how many lines exist by now, so the loop looks only at those written by the paste
    // that follows.
    const size_t lines = log.lines.size();
    EXPECT_FALSE(Array::pasteModulePresetText(dropped, "// nothing\n"));
    for (size_t i = lines; i < log.lines.size(); ++i) EXPECT_EQ(log.lines[i].find("pasteQVM"), std::string::npos);
}

} // namespace qvmhandlertest

// Module-preset text and WAV files pasted into the curve editor: one curve changes the target, a
// set of curves replaces the editor's curves, and damaged input changes nothing.

#include "Controls/CurveEditor/View/Standard_UNO_Edit_QVM_Handler.h"

#include "Controls/CurveEditor/CurveEditorTestRig.h"
#include "Controls/CurveEditor/View/HB_UnorderedSplineEditor.h"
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

// Builds a curve from (x, y) pairs in the order given. At least one point is needed, since the
// last flag goes to points[numPoints - 1].
Array stepCurve(std::initializer_list<std::pair<float, float>> points)
{
    Array a;
    for (const auto& [x, y] : points)
    {
        a.points[a.numPoints].XY = {x, y};
        ++a.numPoints;
    }
    // Both flags are assigned, not or-ed. With a single point the two lines write the same entry,
    // and it ends up with kFlagLast alone.
    a.points[0].flags = UnoSpline::kFlagFirst;
    a.points[a.numPoints - 1].flags = UnoSpline::kFlagLast;
    a.renumber();
    return a;
}

std::string presetText(const std::vector<Array>& curves)
{
    // All curves go into one string, numbered from 1, so three curves are written with the numbers
    // 1, 2 and 3.
    std::string text;
    for (size_t i = 0; i < curves.size(); ++i)
        curves[i].toText(text, false, static_cast<int>(i) + 1);
    return text;
}

// A module with eight flat curves, the first two used, as the editor binds it.
struct ModuleBridge : curveeditortest::CurveModuleBridge
{
    ModuleBridge() : CurveModuleBridge(8, 64.f)
    {
        descriptor.curveCount = 8;
        for (Array& curve : curves)
            curve = stepCurve({{0.f, 0.5f}, {1.f, 0.5f}});
        // Two used curves at 0 and 100, the first selected. The tests rely on entries from 2 on
        // having flags 0, so a used entry there shows that a set was written.
        positions[0] = {0.f, CurveEntry::kUsed | CurveEntry::kSelected};
        positions[1] = {100.f, CurveEntry::kUsed};
        publish();
    }
};

// The import state and the counter live in the rig, and the handler's callback captures the rig's
// address. The rig must therefore outlive each handler made from it.
struct HandlerRig : curveeditortest::BoundEditorRig<ModuleBridge>
{
    UNO_WaveImportState state;
    int imports = 0;
    Standard_UNO_Edit_QVM_Handler handler()
    {
        // The callback only counts. It leaves the curve alone, so a wave import shows in the
        // counter and the state.
        return {*view, state, [this](Array&) { ++imports; }};
    }
};

TEST(ModulePresetHandler, OneCurveChangesTheTargetOnly)
{
    HandlerRig r;
    ASSERT_NE(r.view, nullptr);
    Array target = stepCurve({{0.f, 0.f}, {2.f, 0.f}});
    auto handler = r.handler();
    // The pasted curve spans X 0 to 1 and the target 0 to 2, so the middle point at 0.5 must land
    // at 1 while its Y stays as it was.
    const std::string text = presetText({stepCurve({{0.f, 0.f}, {0.5f, 1.f}, {1.f, 0.f}})});
    EXPECT_TRUE(handler.handleModulePresetText(text, target));
    ASSERT_EQ(target.pointCount(), 3);
    EXPECT_FLOAT_EQ(target.points[1].XY.x, 1.f) << "the target keeps its X extent";
    EXPECT_FLOAT_EQ(target.points[1].XY.y, 1.f);
    EXPECT_EQ(r.bridge.positions[2].flags, 0u) << "the curve set is untouched";
}

TEST(ModulePresetHandler, ThreeCurvesReplaceTheSet)
{
    HandlerRig r;
    Array target = stepCurve({{0.f, 0.f}, {1.f, 0.f}});
    const Array before = target;
    auto handler = r.handler();
    // Each curve is flat at a level of its own, 0.1, 0.2 and 0.3, so the first point's Y is enough
    // to tell which curve landed in which slot.
    const std::string text =
        presetText({stepCurve({{0.f, 0.1f}, {1.f, 0.1f}}), stepCurve({{0.f, 0.2f}, {1.f, 0.2f}}),
                    stepCurve({{0.f, 0.3f}, {1.f, 0.3f}})});
    EXPECT_TRUE(handler.handleModulePresetText(text, target));
    // Three curves are spread evenly over 0 to 100, which gives steps of 50. The second entry, at
    // 100 before the call, must move to 50.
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
    // Compares the whole record byte for byte, so changed flags or unused points would count as
    // well.
    EXPECT_EQ(std::memcmp(&before, &target, sizeof(Array)), 0) << "the set changed, not the target";
    for (int tick = 0; tick < 20; ++tick)
        r.rig->tick(); // the editor follows the new positions
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(r.bridge.curves[i].points[0].XY.y, 0.1f * static_cast<float>(i + 1))
            << "curve " << i << " is not sent back as it was";

    EXPECT_FALSE(handler.handleModulePresetText("NoSuchCommand 12\n", target)) << "a script error";
    EXPECT_FALSE(handler.handleModulePresetText("// nothing\n", target)) << "no curve";
}

TEST(ModulePresetHandler, WaveFilesAreLoadedOrRefused)
{
    HandlerRig r;
    TempFolder temp;
    const std::string damaged = temp.path() + "/damaged.wav";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // on disk before the handler opens it.
    std::ofstream(damaged) << "RIFF\x10\0\0\0WAVEjunk";
    Array target = stepCurve({{0.f, 0.f}, {1.f, 1.f}});
    const Array before = target;
    // Switched on beforehand, so that the check below can see the failed load switch it off.
    r.state.importSwitch = true;
    LogCapture log;
    auto handler = r.handler();
    EXPECT_FALSE(handler.handleWaveFile(damaged, target));
    EXPECT_EQ(curveeditortest::countLines(log, "Can't load wavefile"), 1);
    EXPECT_FALSE(r.state.importSwitch);
    EXPECT_FALSE(r.state.waveLoaded);
    EXPECT_EQ(r.imports, 0);
    EXPECT_EQ(std::memcmp(&before, &target, sizeof(Array)), 0);

    std::vector<float> samples(2048);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(i) / 2048.f;
    // The record describes one frame of 2048 samples, matching the length of the ramp buffer
    // handed to the writer.
    HB_WaveSourceRecord record;
    record.samplesPerFrame = 2048;
    record.frameCount = 1;
    record.numSamples = 2048;
    const std::string good = temp.path() + "/ramp.wav";
    ASSERT_TRUE(writeWavetableWav(record, good.c_str(), "ramp", samples.data()));
    EXPECT_TRUE(handler.handleWaveFile(good, target));
    EXPECT_TRUE(r.state.waveLoaded);
    EXPECT_EQ(r.imports, 1);
    EXPECT_EQ(r.state.loader.wav.numSamples(), 2048u) << "the wave stays for later imports";
}

// Without a handler (the Paste command) the text becomes one curve record.
TEST(ModulePresetHandler, PasteWithoutHandlerLogsWhatHappened)
{
    Array target = stepCurve({{0.f, 0.f}, {2.f, 0.f}});
    // The null second member is the handler, so the paste itself must parse the text and change
    // the target.
    UnoSpline::PasteContext context{&target, nullptr};
    LogCapture log;
    // Five points over X 0 to 1 go into a target that spans 0 to 2, so the last point must end at
    // 2.
    const Array five = stepCurve({{0.f, 0.f}, {0.25f, 1.f}, {0.5f, 0.f}, {0.75f, 1.f}, {1.f, 0.f}});
    EXPECT_TRUE(Array::pasteModulePresetText(context, presetText({five})));
    EXPECT_EQ(curveeditortest::countLines(log, "pasteQVM SUCCESSFUL"), 1);
    ASSERT_EQ(target.pointCount(), 5);
    EXPECT_FLOAT_EQ(target.points[4].XY.x, 2.f);

    // Taken after the successful paste: both failed pastes below must leave these five points as
    // they are.
    const Array before = target;
    EXPECT_FALSE(Array::pasteModulePresetText(context, presetText({stepCurve({{0.5f, 0.5f}})})));
    EXPECT_EQ(curveeditortest::countLines(log, "too few points"), 1);
    // The bad line holds printf conversions, so this case also covers a log path that would take
    // the pasted text as its format.
    EXPECT_FALSE(Array::pasteModulePresetText(context, "Curve ID=1\nBad line %s%n\n"));
    EXPECT_EQ(curveeditortest::countLines(log, "pasteQVM not successful..."), 1);
    EXPECT_EQ(std::memcmp(&before, &target, sizeof(Array)), 0);

    // with a handler the handler answers and the paste adds no line of its own
    HandlerRig r;
    auto handler = r.handler();
    UnoSpline::PasteContext dropped{&target, &handler};
    // The lines logged above also contain "pasteQVM" and would spoil the count of zero below.
    log.clear();
    EXPECT_FALSE(Array::pasteModulePresetText(dropped, "// nothing\n"));
    EXPECT_EQ(curveeditortest::countLines(log, "pasteQVM"), 0);
}

} // namespace qvmhandlertest

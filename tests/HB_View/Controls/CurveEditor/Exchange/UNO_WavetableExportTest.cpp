// The wavetable export of the curve editor: frames rendered from the curves and their morphs,
// measured by their samples, and the written file read back.

#include "Controls/CurveEditor/Exchange/UNO_WavetableExport.h"

#include "Controls/CurveEditor/CurveEditorTestRig.h"
#include "Controls/CurveEditor/View/HB_UnorderedSplineEditor.h"
#include "Core/Log/HB_STD_Log.h"
#include "Exchange/HB_Dialog.h"
#include "Support/ViewTestRig.h"
#include "Wavetable/HB_WavFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace wavetableexporttest
{

using UnoSpline::Array;
namespace Export = UNO_WavetableExport;

// With y0 equal to y1 this is a flat level, which makes a morph easy to check: the same value is
// expected at whichever sample is read.
Array levelCurve(float y0, float y1, int32_t morphType = UnoSpline::kMorphPointByPoint)
{
    Array a = curveeditortest::straightCurve(y0, y1);
    a.morphType = morphType;
    return a;
}

// Frames lie one after another in the table, so frame 2, sample 5 is at 2 * 2048 + 5 = 4101.
// Neither index is checked against the table size.
float sampleOf(const std::vector<float>& table, int frame, int s)
{
    return table[size_t(frame) * Export::kFrameLength + size_t(s)];
}

TEST(WavetableExport, OneCurveFillsEveryFrame)
{
    // A lone curve has no neighbour to morph with, so its place at 37 must not matter: the frames
    // before, at and after it are compared with the same ramp.
    const std::vector<float> table = Export::renderWavetable({{37.f, levelCurve(0.f, 1.f)}});
    ASSERT_EQ(table.size(), size_t(101 * 2048));
    // Curve values 0..1 become samples -1..1. The division is by 2047, not 2048, so the last
    // sample reaches exactly 1, while sample 1023 gives 2 * 1023 / 2047 - 1, just below 0.
    for (int f : {0, 36, 37, 100})
        for (int s : {0, 1023, 2047})
            EXPECT_NEAR(sampleOf(table, f, s), 2.f * static_cast<float>(s) / 2047.f - 1.f, 1e-4f)
                << f << " " << s;
}

TEST(WavetableExport, NeighboursMorphAcrossTheirSpan)
{
    // two levels at 0 and 100: frame f lies f / 100 of the way
    const std::vector<float> table =
        Export::renderWavetable({{0.f, levelCurve(0.f, 0.f)}, {100.f, levelCurve(1.f, 1.f)}});
    // Frame 25 is a quarter of the way from level 0 to level 1, so 2 * 0.25 - 1 = -0.5. Sample 700
    // stands for the whole frame because both curves are flat.
    for (int f : {0, 25, 50, 100})
        EXPECT_NEAR(sampleOf(table, f, 700), 2.f * f / 100.f - 1.f, 1e-3f) << "frame " << f;

    // curves at 20 and 60 hold their shapes outside their span
    const std::vector<float> inner =
        Export::renderWavetable({{20.f, levelCurve(0.f, 0.f)}, {60.f, levelCurve(1.f, 1.f)}});
    EXPECT_NEAR(sampleOf(inner, 5, 9), -1.f, 1e-5f);
    // Frame 40 is halfway from 20 to 60: level 0.5, which maps to sample value 0.
    EXPECT_NEAR(sampleOf(inner, 40, 9), 0.f, 1e-3f);
    EXPECT_NEAR(sampleOf(inner, 90, 9), 1.f, 1e-5f);
}

TEST(WavetableExport, DegenerateSpansStayFinite)
{
    struct Case
    {
        const char* what;
        std::vector<Export::PlacedCurve> curves;
        // Expected sample value in frame 10, already mapped to -1..1.
        float frame10;
    };
    // Positions 10.2 and 10.7 share frame 10, and the second curve's level 1 is expected there. In
    // the other case frame 10 is halfway to the next curve, yet the left curve's level 0 (sample
    // -1) is expected, not the midpoint, since type 9 has no morph to run.
    const Case cases[] = {
        {"two curves on one frame", {{10.2f, levelCurve(0.f, 0.f)}, {10.7f, levelCurve(1.f, 1.f)}}, 1.f},
        {"a morph type without strategy",
         {{0.f, levelCurve(0.f, 0.f, 9)}, {20.f, levelCurve(1.f, 1.f)}},
         -1.f},
    };
    for (const Case& c : cases)
    {
        const std::vector<float> table = Export::renderWavetable(c.curves);
        // ASSERT leaves the test at the first bad value; EXPECT could print a line for every one
        // of the 206848 samples.
        for (float v : table)
            ASSERT_TRUE(std::isfinite(v)) << c.what;
        EXPECT_NEAR(sampleOf(table, 10, 3), c.frame10, 1e-5f) << c.what;
    }
    EXPECT_TRUE(Export::renderWavetable({}).empty());
}

TEST(WavetableExport, FileNameCarriesTheLocalTime)
{
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 mean December 2026. With tm_isdst
    // at -1 mktime works out daylight saving itself, and the hour survives the way to time_t and
    // back in the local zone.
    t.tm_year = 126, t.tm_mon = 11, t.tm_mday = 6, t.tm_hour = 9, t.tm_min = 5, t.tm_sec = 3, t.tm_isdst = -1;
    EXPECT_EQ(Export::fileName(std::mktime(&t)), "CurveWavetable 06-12-2026 09-05-03.wav");
}

// --- through the editor ---

class Alerts : public HB_Dialog::AlertRunner
{
  public:
    // The object registers its own address for as long as it lives, so it has to exist before the
    // export that raises the alert.
    Alerts() { HB_Dialog::installAlertRunner(this); }
    ~Alerts() override { HB_Dialog::removeAlertRunner(this); }
    // A copy would not have been installed, yet its destructor would still ask for a removal, so
    // copying is ruled out.
    Alerts(const Alerts&) = delete;
    Alerts& operator=(const Alerts&) = delete;
    // Answers at once, so no test waits for a user, and keeps the request for later checks of
    // title, text and labels.
    int32_t runAlert(const HB_Dialog::AlertRequest& request) override
    {
        requests.push_back(request);
        return 0; // "OK"
    }
    std::optional<std::string> runOpenFilePanel(const HB_Dialog::FilePanelRequest&) override
    {
        return std::nullopt;
    }
    std::vector<HB_Dialog::AlertRequest> requests;
};

// A module with two curves, a level and a ramp, both used.
struct ExportBridge : curveeditortest::CurveModuleBridge
{
    // The second argument is the size of the position entries in bytes: 64 holds eight entries of
    // 8 bytes, of which two are filled in below.
    ExportBridge() : CurveModuleBridge(2, 64.f)
    {
        curves[0] = levelCurve(0.f, 0.f);
        curves[1] = levelCurve(0.f, 1.f);
        positions[0] = {0.f, CurveEntry::kUsed | CurveEntry::kSelected};
        positions[1] = {100.f, CurveEntry::kUsed};
        publish();
    }
};

using ExportRig = curveeditortest::BoundEditorRig<ExportBridge>;

TEST(WavetableExport, WrittenFileReadsBackSampleForSample)
{
    ExportRig r;
    ASSERT_NE(r.view, nullptr);
    Alerts alerts;
    const std::filesystem::path written = Export::exportWavetable(*r.view);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.parent_path().filename(), "Export");
    // rfind with start 0 can match at the beginning only, which makes this a prefix test; the rest
    // of the name changes with the clock.
    EXPECT_EQ(written.filename().string().rfind("CurveWavetable ", 0), 0u);
    ASSERT_EQ(alerts.requests.size(), 1u);
    EXPECT_EQ(alerts.requests[0].title, "Wavetable Exported");
    EXPECT_EQ(alerts.requests[0].labels, (std::vector<std::string>{"OK", "Show Export Folder..."}));

    HB_WavFile file;
    ASSERT_TRUE(file.load(written.c_str()));
    ASSERT_EQ(file.numSamples(), uint64_t(101 * 2048));
    const float* samples = file.channel(0);
    // curve 1 a level at 0, curve 2 a ramp: frame f at sample s is (f / 100) (s / 2047) mapped to -1..1
    for (int f : {0, 50, 100})
        for (int s : {0, 1024, 2047})
        {
            // Frame 50 at sample 1024 gives 0.5 * 0.50024 = 0.25012, mapped to about -0.49976.
            const float v = static_cast<float>(f) / 100.f * static_cast<float>(s) / 2047.f;
            EXPECT_NEAR(samples[size_t(f) * 2048 + size_t(s)], 2.f * v - 1.f, 2e-3f) << f << " " << s;
        }
}

TEST(WavetableExport, FolderWithoutPermissionWritesNothing)
{
    ExportRig r;
    Alerts alerts;
    // This permitted export reveals the folder, whose path is needed for the expected alert text
    // further down.
    const std::filesystem::path first = Export::exportWavetable(*r.view);
    ASSERT_FALSE(first.empty());
    std::filesystem::remove(first);
    // Drops the success alert so that the count below covers the refused export alone.
    alerts.requests.clear();
    // The callback stands in for the permission check and refuses whatever folder it is given.
    // Refusal shows up twice: an empty path as the result and an alert naming the folder.
    const std::filesystem::path second =
        Export::exportWavetable(*r.view, [](const std::filesystem::path&) { return false; });
    EXPECT_TRUE(second.empty());
    ASSERT_EQ(alerts.requests.size(), 1u);
    EXPECT_EQ(alerts.requests[0].title, "Wavetable Export failed");
    EXPECT_EQ(alerts.requests[0].text, "Missing File Permission to " + first.parent_path().string());
    EXPECT_EQ(alerts.requests[0].style, 4);
    EXPECT_TRUE(std::filesystem::is_empty(first.parent_path())) << "nothing written";
}

// The palette's and the context menu's export code runs the same export.
TEST(WavetableExport, TheExportCodeWritesTheWavetable)
{
    ExportRig r;
    ASSERT_NE(r.view, nullptr);
    Alerts alerts;
    LogCapture log;
    EXPECT_TRUE(r.view->performPaletteItem(ToolCode::ExportWav, 1));
    EXPECT_EQ(curveeditortest::countLines(log, "ToolCode::ExportWav"), 1);
    ASSERT_EQ(alerts.requests.size(), 1u);
    EXPECT_EQ(alerts.requests[0].title, "Wavetable Exported");
    // performPaletteItem returns no path, so the file is found through the alert, whose text on
    // success is the path of the written file.
    const std::filesystem::path written = alerts.requests[0].text;
    EXPECT_TRUE(std::filesystem::is_regular_file(written)) << written;
    std::filesystem::remove(written);
}

} // namespace wavetableexporttest

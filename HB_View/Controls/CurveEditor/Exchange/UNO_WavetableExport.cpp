/*
 * Saves the editor's curves as one wavetable file. exportWavetable drives the rest: collectCurves
 * copies the curves out of the module, renderWavetable turns them into one block of samples, and
 * only then are the folders checked or created and the file written. Rendering goes pair by pair,
 * and neighbouring pairs share a frame that the later pair rewrites. No state is kept between
 * calls.
 */
#include "Controls/CurveEditor/Exchange/UNO_WavetableExport.h"

#include "Controls/CurveEditor/View/HB_UnorderedSplineEditor.h"
#include "Core/Log/HB_STD_Log.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Curves/HB_UnorderedSpline_MorphStrategies.h"
#include "Curves/HB_UnorderedSpline_Morphing.h"
#include "Exchange/HB_Dialog.h"
#include "Files/HB_DesktopFiles.h"
#include "Files/HB_SpecialFolders.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "Wavetable/HB_WavFile.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

namespace UNO_WavetableExport
{

namespace
{

constexpr int kExportStyleInformational = 0, kExportStyleCritical = 4;
constexpr int32_t kButtonsOK = 1;

// Null for a type without a strategy; renderSpan then holds the source's shape instead of
// morphing.
std::unique_ptr<UnoSpline::UNO_MorphLogic> morphLogicFor(int32_t type)
{
    switch (type)
    {
    case UnoSpline::kMorphCrossfade:
        return std::make_unique<UnoSpline::Crossfade_Morph>();
    case UnoSpline::kMorphPointByPoint:
        return std::make_unique<UnoSpline::PointByPoint_Morph>();
    case UnoSpline::kMorphClosestX:
        return std::make_unique<UnoSpline::ClosestX_Morph>();
    case UnoSpline::kMorphClosestXY:
        return std::make_unique<UnoSpline::ClosestXY_Morph>();
    case UnoSpline::kMorphPeaksAndValleys:
        return std::make_unique<UnoSpline::PeaksAndValleys_Morph>();
    default:
        return nullptr;
    }
}

// Writes kFrameLength floats, so frame needs that much room. Dividing by 2047 rather than 2048
// puts the last sample exactly on X = 1; a curve value of 0.75 becomes 0.5.
void renderFrame(const UnoSpline::Array& curve, float* frame)
{
    for (int s = 0; s < kFrameLength; ++s)
        frame[s] = 2.f * curve.valueAt(true, static_cast<float>(s) / static_cast<float>(kFrameLength - 1)) - 1.f;
}

// Truncates, so 33.9 belongs to frame 33; the clamp keeps the result a valid frame index.
int frameOf(float position)
{
    return std::clamp(static_cast<int>(position), 0, kFrames - 1);
}

// Frames fa .. fb from the morph of source into target. Two curves on one frame (a span of 0)
// give that frame the later curve; a source without a strategy holds its own shape over the span.
void renderSpan(const UnoSpline::Array& source, const UnoSpline::Array& target, int fa, int fb, float* samples)
{
    // Leaving here also keeps the division by fb - fa in the morph loop from being 0 / 0.
    if (fb == fa)
    {
        renderFrame(target, samples + size_t(fa) * kFrameLength);
        return;
    }
    // The left curve of a pair decides how the whole span up to the next curve is morphed.
    std::unique_ptr<UnoSpline::UNO_MorphLogic> logic = morphLogicFor(source.morphType);
    if (!logic)
    {
        HB_STD::debugPrint("unknown MorphLogic %d", source.morphType);
        for (int f = fa; f < fb; ++f) renderFrame(source, samples + size_t(f) * kFrameLength);
        // The last frame still gets the target, so the next span starts from the shape it expects.
        renderFrame(target, samples + size_t(fb) * kFrameLength);
        return;
    }
    // data stays owned here while the strategy works through a raw pointer, so it must live until
    // the loop is done. The curves have to be set before the match table is built, and the table
    // before the first morph.
    auto data = std::make_unique<UnoSpline::UNO_MorphLogic::morphData>();
    data->setCurves(source, target);
    logic->setMorphData(data.get());
    logic->createMatchTable();
    auto frameCurve = std::make_unique<UnoSpline::Array>();
    // Both ends are included: a span from frame 20 to 30 renders 11 frames with t = 0, 0.1 .. 1.
    // Frame 30 is then rendered again as t = 0 of the following span, if there is one.
    for (int m = 0; m <= fb - fa; ++m)
    {
        const float t = static_cast<float>(m) / static_cast<float>(fb - fa);
        *frameCurve = UnoSpline::Array{};
        // Morphs into a record reset for this frame, so nothing of the previous frame's curve
        // carries over.
        logic->morphShaped(*frameCurve, t);
        logic->morphLoopRegion(frameCurve->loopStartX, frameCurve->loopEndX, t);
        renderFrame(*frameCurve, samples + size_t(fa + m) * kFrameLength);
    }
}

// Without a view manager the failure is only logged. The caller still has to return its empty
// path.
void fail(HB_ViewMan* viewMan, const std::string& text)
{
    HB_STD::debugPrint("Wavetable Export failed: %s", text.c_str());
    if (viewMan)
        HB_Dialog::showMessage(*viewMan, {"Wavetable Export failed"}, {text, 0}, kButtonsOK, kExportStyleCritical);
}

// Creates the folder with its missing parents; false when it cannot be had.
bool createFolder(const std::filesystem::path& folder, const char* createdLine)
{
    std::error_code error;
    // False for a folder that already exists, so the log line appears only on a real creation;
    // success is judged separately below.
    const bool created = std::filesystem::create_directories(folder, error);
    if (created) HB_STD::debugPrint("%s", createdLine);
    return !error && std::filesystem::is_directory(folder, error);
}

} // namespace

// Relies on the position order: each curve is morphed only into its successor. Curves at 20 and 60
// give frames 0 to 19 the first shape, 20 to 60 the morph and 61 to 100 the last shape.
std::vector<float> renderWavetable(const std::vector<PlacedCurve>& curves)
{
    if (curves.empty()) return {};
    std::vector<float> samples(size_t(kFrames) * kFrameLength);
    const int first = frameOf(curves.front().position), last = frameOf(curves.back().position);
    for (int f = 0; f < first; ++f) renderFrame(curves.front().curve, samples.data() + size_t(f) * kFrameLength);
    // With a single curve the loop below does not run, and this is what fills its own frame.
    renderFrame(curves.front().curve, samples.data() + size_t(first) * kFrameLength);
    for (size_t k = 1; k < curves.size(); ++k)
        renderSpan(curves[k - 1].curve, curves[k].curve, frameOf(curves[k - 1].position), frameOf(curves[k].position),
                   samples.data());
    for (int f = last + 1; f < kFrames; ++f) renderFrame(curves.back().curve, samples.data() + size_t(f) * kFrameLength);
    return samples;
}

// The result takes its order from listUsedCurves, which renderWavetable depends on.
std::vector<PlacedCurve> collectCurves(HB_UnorderedSplineEditor& view)
{
    std::vector<PlacedCurve> curves;
    HB_ViewMan* viewMan = view.getViewMan();
    HB_View_Interface* viewInterface = viewMan ? viewMan->getViewInterface() : nullptr;
    const ModuleDescriptor& d = view.getDescriptor();
    // The descriptor's fields are fixed arrays that may lack a terminator, so strnlen bounds the
    // read to the field.
    const std::string module(d.curveModule, strnlen(d.curveModule, sizeof(d.curveModule)));
    const std::string format(d.curveParameterFormat, strnlen(d.curveParameterFormat, sizeof(d.curveParameterFormat)));
    auto working = std::make_unique<UnoSpline::Array>();
    HB_UnorderedSplineEditor::makeDefaultEditCurve(*working);
    for (int slot : view.listUsedCurves())
    {
        // the format comes from the module: only a single %d is ever expanded
        std::string name = format;
        // Slots count from 0 and parameter names from 1: "Curve %d" becomes "Curve 3" for slot 2.
        // A format with another % behind the %d is looked up as it stands.
        if (const size_t at = format.find("%d"); at != std::string::npos && format.find('%', at + 2) == std::string::npos)
            name = format.substr(0, at) + std::to_string(slot + 1) + format.substr(at + 2);
        const HB_parameter* p = viewInterface ? viewInterface->findParameter(module.c_str(), name.c_str()) : nullptr;
        const void* value = p ? viewInterface->getParameterValue(p->paramNumber) : nullptr;
        // maxValue is taken as the value's size in bytes; a smaller one is not copied, since
        // memcpy would read past its end.
        if (value && p->maxValue >= static_cast<float>(sizeof(UnoSpline::Array)))
        {
            std::memcpy(static_cast<void*>(working.get()), value, sizeof(UnoSpline::Array));
            working->sanitize(); // from the module: repaired before it is read
        }
        // Stores a copy, because working is reused for the next slot.
        curves.push_back({view.getCurvePositions()[size_t(slot)].position, *working});
    }
    return curves;
}

// The name resolves to one second, so two exports within the same second get the same name.
std::string fileName(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[64];
    std::strftime(stamp, sizeof(stamp), "%d-%m-%Y %H-%M-%S", &local);
    return std::string("CurveWavetable ") + stamp + ".wav";
}

// Also false for a folder that does not exist, which is why exportWavetable tests for existence
// before asking.
bool hasWritePermission(const std::filesystem::path& folder)
{
    return ::access(folder.c_str(), W_OK) == 0;
}

// Rendering comes before any file system work, so an editor without curves leaves no folders
// behind. Each failing step returns at once, and the folders made before it stay.
std::filesystem::path exportWavetable(HB_UnorderedSplineEditor& view, const PermissionCheck& writable)
{
    HB_ViewMan* viewMan = view.getViewMan();
    const std::vector<float> samples = renderWavetable(collectCurves(view));
    // Nothing to export: this return shows no dialog.
    if (samples.empty()) return {};
    const HB_OptionalPath wavetables =
        viewMan ? SFindDirectoryForDefinition(kFolderWavetables, kDomainUser, &viewMan->getProcessDescription(), kPathOnly)
                : std::nullopt;
    if (!wavetables || wavetables->empty())
    {
        fail(viewMan, "Can't create path to Wavetable Directory.");
        return {};
    }
    const std::filesystem::path exportDir = *wavetables / "Export";
    // The error_code overloads report a failed query as false instead of throwing.
    std::error_code error;
    const bool exists = std::filesystem::exists(exportDir, error);
    // The parent's permission matters only when Export must be created in it. If the parent is
    // missing too, the decision is left to createFolder.
    if (!exists && std::filesystem::exists(*wavetables, error) && !writable(*wavetables))
    {
        fail(viewMan, "Missing File Permission to " + wavetables->string());
        return {};
    }
    if (exists)
    {
        HB_STD::debugPrint("boost::filesystem::exists(ExportDir)");
        if (!writable(exportDir))
        {
            HB_STD::debugPrint("!hasWritePermission( ExportDir )");
            fail(viewMan, "Missing File Permission to " + exportDir.string());
            return {};
        }
    }
    // Runs for existing folders as well, where it succeeds without logging. The parent goes first
    // so that its creation gets its own log line and message.
    if (!createFolder(*wavetables, "Created Wavetables Directory"))
    {
        fail(viewMan, "Missing File Permission to create " + wavetables->string());
        return {};
    }
    if (!createFolder(exportDir, "Created Export Directory"))
    {
        fail(viewMan, "Missing File Permission to create " + exportDir.string());
        return {};
    }
    const std::filesystem::path path = exportDir / fileName(std::time(nullptr));
    HB_STD::debugPrint("Wavetable Export path: '%s'", path.c_str());
    // These two numbers describe the sample block's layout and must match what renderWavetable
    // filled: 101 × 2048 = 206848 floats.
    HB_WaveSourceRecord record;
    record.samplesPerFrame = kFrameLength;
    record.frameCount = kFrames;
    if (!writeWavetableWav(record, path.c_str(), "Exported Wavetable", samples.data()))
    {
        fail(viewMan, "Missing File Permission to create " + path.string());
        return {};
    }
    // The answer is recognised by the button's text, so both strings must stay identical. Without
    // a view manager the dialog is skipped and the path is still returned.
    if (viewMan && HB_Dialog::showChoice(*viewMan, {"Wavetable Exported"}, {path.string(), 0},
                                         {"OK", "Show Export Folder..."}, kExportStyleInformational) == "Show Export Folder...")
    {
        // Linux viewers cannot select an item: the Export folder itself is opened
        try
        {
            HB_FilesystemSupport::openInFileViewer(exportDir);
        }
        catch (const std::exception& e)
        {
            // The file is already written, so a viewer that fails to open is logged and does not
            // change the result.
            HB_STD::debugPrint("Show Export Folder: %s", e.what());
        }
    }
    return path;
}

} // namespace UNO_WavetableExport

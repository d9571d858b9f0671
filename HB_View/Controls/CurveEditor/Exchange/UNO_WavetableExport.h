#pragma once
/* The curve editor's wavetable export: the editor's used curves, morphed from one to the next
   along their positions, rendered into 101 frames of 2048 samples (frame f stands for morph
   position f) and written as a WAV file into the "Export" folder of the user's Wavetables folder.
   Runs on the GUI thread; reports through log lines and dialogs. */

#include "Curves/UnoSpline_Array.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class HB_UnorderedSplineEditor;

namespace UNO_WavetableExport
{

inline constexpr int kFrames = 101;
inline constexpr int kFrameLength = 2048;

struct PlacedCurve
{
    float position = 0.f; // 0..100
    UnoSpline::Array curve;
};

// The 101 × 2048 samples of the curves, which are in position order; sample s of a frame is
// 2 v - 1 with v the curve's value at X = s / 2047. Empty without curves.
std::vector<float> renderWavetable(const std::vector<PlacedCurve>& curves);
// The editor's used curves in position order, read from the module.
std::vector<PlacedCurve> collectCurves(HB_UnorderedSplineEditor& view);
// "CurveWavetable %d-%m-%Y %H-%M-%S.wav" of the local time.
std::string fileName(std::time_t when);

// Whether the folder may be written to; the tests' stand-in replaces it.
using PermissionCheck = std::function<bool(const std::filesystem::path&)>;
bool hasWritePermission(const std::filesystem::path& folder);

// Renders and writes the wavetable; the written file, or empty after an error dialog.
std::filesystem::path exportWavetable(HB_UnorderedSplineEditor& view,
                                      const PermissionCheck& writable = hasWritePermission);

} // namespace UNO_WavetableExport

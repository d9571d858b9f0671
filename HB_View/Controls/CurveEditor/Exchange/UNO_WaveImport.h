#pragma once
/* The curve editor's wave import: the wave in the editor's loader becomes curves. Up to 10000
   samples are fitted point by point into one curve; a longer wave goes through the wavetable
   analysis, which cuts it into single-cycle frames, and each frame becomes one curve of a new
   curve set. The fit and the analysis run on worker threads so the editor never waits: start
   begins an import, and the editor's timer calls poll, which applies a finished result on the
   GUI thread. */

#include "Controls/CurveEditor/View/Standard_UNO_Edit_QVM_Handler.h"
#include "Curves/UnoSpline_Bezier.h"

#include <future>
#include <memory>
#include <vector>

class HB_UnorderedSplineEditor;
class WavetableAnalysis;

class UNO_WaveImport
{
  public:
    static constexpr uint64_t kMaxSamples = 64000;     // longer waves are cut, after asking
    static constexpr uint64_t kMaxSingleCurve = 10000; // longer waves take the multi-frame road
    static constexpr float kTolerances[11] = {0.000001f, 0.000003f, 0.000009f, 0.000081f, 0.000243f, 0.000729f,
                                              0.0021f,   0.0063f,   0.018f,    0.06f,     0.24f};
    enum Reticulator
    {
        Match,
        Smooth,
        Linear
    };
    // Set through the palette.
    struct Options
    {
        int32_t tolerance = 4;     // index into kTolerances
        int32_t maxNumPoints = 50; // 8..100
        int32_t reticulator = Smooth;
        bool optimizeEnds = false;  // straighten a wave whose ends nearly meet
        bool optimizePhase = false; // no closing point at X = 1
        int32_t maxNumFrames = 10;  // 2..16
        int32_t analysisPrecision = 2;
        int32_t dissimilarity = 0;
        bool pitchOrAll = false;
    };
    enum class Step
    {
        Idle,
        Running,
        Applied,  // the target or the curve set changed
        Failed,   // an error dialog was shown, the import mode closed
        Cancelled
    };

    // Both borrowed: the editor and its wave import state outlive the import.
    UNO_WaveImport(HB_UnorderedSplineEditor& view, UNO_WaveImportState& state);
    ~UNO_WaveImport();
    UNO_WaveImport(const UNO_WaveImport&) = delete;
    UNO_WaveImport& operator=(const UNO_WaveImport&) = delete;

    Options options;

    // Begins converting the loaded wave; a wave past kMaxSamples is cut first, after asking.
    Step start();
    // GUI timer: a finished single curve replaces target, a finished set replaces the editor's curves.
    Step poll(UnoSpline::Array& target);
    bool isRunning() const;

    // The fit's input from samples s_0 .. s_(n-1) (Y sums in double precision).
    static std::vector<UnoSpline::Vec2> pointList(const double* samples, size_t n, const Options& options);
    // Fewer than 2 points: no usable fit.
    static UnoSpline::Array fit(const std::vector<UnoSpline::Vec2>& points, const Options& options);

  private:
    void closeImportMode();
    Step fail();
    bool startMultiFrame(const std::vector<double>& samples, int32_t sampleRate);
    Step applyFrames(std::vector<UnoSpline::Array> fitted);

    HB_UnorderedSplineEditor& mView;
    UNO_WaveImportState& mState;
    // GUI thread; the futures' work runs on workers and touches nothing of the editor
    std::future<UnoSpline::Array> mSingle;
    std::unique_ptr<WavetableAnalysis> mAnalysis;
    std::future<std::vector<UnoSpline::Array>> mFrames;
    std::vector<float> mFramePositions;
};

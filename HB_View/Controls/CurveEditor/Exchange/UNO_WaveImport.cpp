#include "Controls/CurveEditor/Exchange/UNO_WaveImport.h"

#include "Controls/CurveEditor/View/HB_UnorderedSplineEditor.h"
#include "Core/Log/HB_STD_Log.h"
#include "Curves/UnoSpline_Approximator.h"
#include "Exchange/HB_Dialog.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "Wavetable/WavetableAnalysis.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <numeric>

namespace
{

constexpr int kStyleInformational = 0, kStyleCritical = 4;
constexpr int kFitRounds = 1000;
constexpr uint32_t kMaxAnalysisFrames = 32, kAnalysisFFT = 1024;
constexpr double kRefineRatio = 0.04;

template <class T> bool isReady(const std::future<T>& f)
{
    return f.valid() && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

} // namespace

UNO_WaveImport::UNO_WaveImport(HB_UnorderedSplineEditor& view, UNO_WaveImportState& state) : mView(view), mState(state)
{
}

// Nothing to stop by hand: the analysis cancels and joins its worker in its own destructor, and the
// futures of std::async join theirs (a fit takes milliseconds and reads only its own copies).
UNO_WaveImport::~UNO_WaveImport() = default;

bool UNO_WaveImport::isRunning() const
{
    return mSingle.valid() || mFrames.valid() || mAnalysis != nullptr;
}

std::vector<UnoSpline::Vec2> UNO_WaveImport::pointList(const double* s, size_t n, const Options& options)
{
    std::vector<UnoSpline::Vec2> points;
    if (n < 2) return points;
    const bool endsMatch = options.optimizeEnds && std::fabs(s[n - 1] - s[0]) < 0.01;
    const bool closing = !options.optimizePhase && !endsMatch;
    const double step = closing ? 1.0 / static_cast<double>(n) : 1.0 / static_cast<double>(n - 1);
    const double tilt = endsMatch ? (s[n - 1] - s[0]) * step : 0.0;
    double c = 0.5 - 0.5 * static_cast<double>(n) * tilt;
    for (size_t i = 0; i < n; ++i, c += tilt)
        points.push_back({static_cast<float>(static_cast<double>(i) * step), static_cast<float>(0.5 * s[i] + c)});
    if (closing) points.push_back({1.f, points.front().y});
    return points;
}

UnoSpline::Array UNO_WaveImport::fit(const std::vector<UnoSpline::Vec2>& points, const Options& options)
{
    auto approximator = std::make_unique<UnoSpline::Approximator>();
    approximator->setPoints(points);
    approximator->passes = kFitRounds;
    approximator->maxSamples = kFitRounds;
    const int count = std::clamp(options.maxNumPoints, 2, 255);
    const float tolerance = kTolerances[std::clamp(options.tolerance, 0, 10)];
    if (options.reticulator == Smooth)
        approximator->resampleAndSmooth(count, tolerance);
    else if (options.reticulator == Linear)
        approximator->resample(count, tolerance);
    else
        approximator->approximate(count, false, tolerance);
    return approximator->curve;
}

void UNO_WaveImport::closeImportMode()
{
    mState.importSwitch = false;
    mState.waveLoaded = false;
    mState.multiFrame = false;
    mView.refreshPalette(); // the import items go with the switch
    mView.invalidate();
}

UNO_WaveImport::Step UNO_WaveImport::fail()
{
    HB_STD::debugPrint("this crashes");
    if (HB_ViewMan* viewMan = mView.getViewMan())
        HB_Dialog::showMessage(*viewMan, {"File Import Failes"},
                               {"This File has some properties that the converter can not (yet) handle."}, 1,
                               kStyleCritical);
    mAnalysis.reset();
    closeImportMode();
    return Step::Failed;
}

UNO_WaveImport::Step UNO_WaveImport::start()
{
    if (isRunning()) return Step::Running;
    HB_AudioBuffer* wave = mState.loader.wav.wave.get();
    if (!wave || wave->numChannels < 1 || !wave->channels) return Step::Idle;
    if (wave->numSamples > kMaxSamples)
    {
        wave->numSamples = kMaxSamples; // the loaded wave keeps only its first samples
        HB_ViewMan* viewMan = mView.getViewMan();
        const std::string answer =
            viewMan ? HB_Dialog::showChoice(*viewMan, {"Sample too large to import"},
                                            {"Continue with truncated version of 64000 samples? This can sometimes "
                                             "take a while..."},
                                            {"Cancel", "Continue"}, kStyleInformational)
                    : std::string();
        if (answer != "Continue")
        {
            HB_STD::debugPrint("Cancelled");
            closeImportMode();
            return Step::Cancelled;
        }
    }
    const size_t n = static_cast<size_t>(wave->numSamples);
    if (n == 0) return Step::Idle;
    float* first = wave->channels[0];
    float peak = 0.f;
    for (size_t i = 0; i < n; ++i)
        if (std::isfinite(first[i])) peak = std::max(peak, std::fabs(first[i]));
    if (peak > 0.f && peak != 1.f)
        for (size_t i = 0; i < n; ++i) first[i] *= 1.f / peak;
    if (n < 2) return Step::Idle;
    // the file came from outside: a NaN or infinite sample reads as silence
    std::vector<double> samples(n);
    for (size_t i = 0; i < n; ++i) samples[i] = std::isfinite(first[i]) ? first[i] : 0.0;
    if (n > kMaxSingleCurve)
    {
        mState.multiFrame = true;
        return startMultiFrame(samples, wave->sampleRate) ? Step::Running : fail();
    }
    mState.multiFrame = false;
    mSingle = std::async(std::launch::async, [samples = std::move(samples), o = options]
                         { return fit(pointList(samples.data(), samples.size(), o), o); });
    return Step::Running;
}

bool UNO_WaveImport::startMultiFrame(const std::vector<double>& samples, int32_t sampleRate)
{
    const uint32_t rate = sampleRate > 0 ? static_cast<uint32_t>(sampleRate) : 44100u;
    HB_STD::debugPrint("wavefile_2_multiple %d %d", static_cast<int>(samples.size()), static_cast<int>(rate));
    mAnalysis = std::make_unique<WavetableAnalysis>();
    const uint64_t frames = static_cast<uint64_t>(std::clamp(options.maxNumFrames, 2, 16));
    const uint32_t length = std::clamp(256u << std::clamp(options.analysisPrecision, 0, 3), 256u, 2048u);
    const unsigned measure = options.dissimilarity >= 1 && options.dissimilarity <= 4 ? unsigned(options.dissimilarity) : 0u;
    return mAnalysis->setup(samples, kMaxAnalysisFrames, rate, kAnalysisFFT, kRefineRatio) &&
           mAnalysis->extractFrames(frames, length, options.pitchOrAll ? 1 : 0, measure);
}

UNO_WaveImport::Step UNO_WaveImport::poll(UnoSpline::Array& target)
{
    try
    {
        if (isReady(mSingle))
        {
            const UnoSpline::Array fitted = mSingle.get();
            if (fitted.pointCount() < 2)
            {
                mState.importSwitch = false;
                mState.waveLoaded = false;
                return Step::Failed;
            }
            target = fitted;
            return Step::Applied;
        }
        if (mAnalysis && mAnalysis->getStatus() == WavetableAnalysis::Status::Failed)
        {
            HB_STD::debugPrint("%s", mAnalysis->getError().c_str());
            return fail();
        }
        if (mAnalysis && mAnalysis->getStatus() == WavetableAnalysis::Status::Done)
        {
            mFramePositions = mAnalysis->getPositions();
            mFrames = std::async(std::launch::async, [frames = mAnalysis->getFrames(), o = options]
                                 {
                                     std::vector<UnoSpline::Array> curves;
                                     for (const std::vector<double>& frame : frames)
                                         curves.push_back(fit(pointList(frame.data(), frame.size(), o), o));
                                     return curves;
                                 });
            mAnalysis.reset();
        }
        if (isReady(mFrames)) return applyFrames(mFrames.get());
    }
    catch (const std::exception& e)
    {
        HB_STD::debugPrint("%s", e.what());
        return fail();
    }
    return isRunning() ? Step::Running : Step::Idle;
}

UNO_WaveImport::Step UNO_WaveImport::applyFrames(std::vector<UnoSpline::Array> fitted)
{
    struct Placed
    {
        int position;
        UnoSpline::Array* curve;
    };
    std::vector<Placed> curves;
    for (size_t i = 0; i < fitted.size(); ++i)
    {
        if (fitted[i].pointCount() < 2)
        {
            mState.importSwitch = false;
            mState.waveLoaded = false;
            continue;
        }
        curves.push_back({0, &fitted[i]});
    }
    if (mFramePositions.size() == curves.size())
    {
        for (size_t i = 0; i < curves.size(); ++i)
        {
            const float p = mFramePositions[i] * 100.f;
            curves[i].position = std::isfinite(p) ? std::clamp(static_cast<int>(p), 0, 100) : 0;
        }
        std::stable_sort(curves.begin(), curves.end(), [](const Placed& a, const Placed& b) { return a.position < b.position; });
    }
    if (curves.size() < 2) return Step::Failed;
    std::vector<UnoSpline::Array> ordered;
    for (const Placed& p : curves) ordered.push_back(*p.curve);
    Standard_UNO_Edit_QVM_Handler::replaceCurveSet(mView, ordered);
    return Step::Applied;
}

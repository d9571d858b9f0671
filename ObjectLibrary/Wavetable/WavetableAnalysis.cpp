/*
 * Runs one analysis at a time on a worker thread. setup stores the input, extractFrames clears the
 * last results and starts run, and run builds the analyser, picks the frame indices and turns them
 * into frames and positions. The input and result members have no lock: the owner leaves them
 * alone while mStatus is Running, and the worker stores the end status as its last step.
 */
#include "Wavetable/WavetableAnalysis.h"

#include "Files/HB_PathHelpers.h"
#include "Wavetable/WavetableAnalyser.h"

#include <exception>
#include <memory>

namespace
{

// The stages' shares of the progress: construction (segmentation and spectra), the selection
// (spectra at another length, the pairwise stage), the frames.
constexpr float kConstructed = 0.4f;
constexpr float kSelected = 0.95f;

} // namespace

WavetableAnalysis::~WavetableAnalysis()
{
    cancel();
    // Destroying a joinable std::thread ends the program, and run still uses the members, so the
    // join must come before they go.
    wait();
}

bool WavetableAnalysis::setup(std::vector<double> samples, uint32_t maxFrames, uint32_t sampleRate,
                              uint32_t FFTLen, double refineRatio)
{
    if (getStatus() == Status::Running) return false;
    wait();
    mSamples = Eigen::Map<const WaveAnalysis::RealVector>(samples.data(), Eigen::Index(samples.size()));
    mMaxFrames = maxFrames;
    mSampleRate = sampleRate;
    mFFTLen = FFTLen;
    mRefineRatio = refineRatio;
    mStatus.store(Status::Idle, std::memory_order_relaxed);
    return true;
}

bool WavetableAnalysis::extractFrames(uint64_t count, uint32_t frameLength, int pitchOrAll, unsigned measure)
{
    if (getStatus() == Status::Running) return false;
    // A finished worker stays joinable until joined, and assigning a new thread to a joinable
    // mWorker would call std::terminate.
    wait();
    mFrames.clear();
    mPositions.clear();
    mError.clear();
    mProgress.fraction.store(0.f, std::memory_order_relaxed);
    // Clears a request left from an earlier cancel, which would otherwise still be set when the
    // new run starts.
    mProgress.cancelRequested.store(false, std::memory_order_relaxed);
    // Stored before the thread exists: a quick worker could otherwise publish Done first and have
    // it overwritten by Running.
    mStatus.store(Status::Running, std::memory_order_release);
    mWorker = std::thread([=, this] { run(count, frameLength, pitchOrAll, measure); });
    return true;
}

void WavetableAnalysis::cancel()
{
    mProgress.cancelRequested.store(true, std::memory_order_relaxed);
}

void WavetableAnalysis::wait()
{
    if (mWorker.joinable()) mWorker.join();
}

void WavetableAnalysis::run(uint64_t count, uint32_t frameLength, int pitchOrAll, unsigned measure)
{
    HB_STD::setThreadName("wavetable");
    Status end = Status::Done;
    try
    {
        WaveAnalysis::IndexVector indices;
        std::unique_ptr<WavetableAnalyser> analyser;
        {
            WaveAnalysis::ProgressScope stage(mProgress, 0.f, kConstructed);
            analyser = std::make_unique<WavetableAnalyser>(mSamples, mMaxFrames, mSampleRate, mFFTLen, mRefineRatio);
        }
        {
            WaveAnalysis::ProgressScope stage(mProgress, kConstructed, kSelected);
            indices = analyser->get_FrameIndices(count, frameLength, pitchOrAll, measure);
        }
        WaveAnalysis::ProgressScope stage(mProgress, kSelected, 1.f);
        for (const WaveAnalysis::RealVector& frame : analyser->get_Frames(indices, 0))
            mFrames.emplace_back(frame.begin(), frame.end());
        mPositions = analyser->get_FramePositions(indices);
    }
    catch (const WaveAnalysis::AnalysisCancelled&)
    {
        // Caught ahead of the general handlers, so a cancel does not end as Failed with an error
        // text.
        end = Status::Cancelled;
    }
    catch (const std::exception& e)
    {
        mError = e.what();
        end = Status::Failed;
    }
    catch (...)
    {
        mError = "unknown exception";
        end = Status::Failed;
    }
    // An exception can arrive after some frames were copied, so partial results are dropped before
    // the status is published.
    if (end != Status::Done)
    {
        mFrames.clear();
        mPositions.clear();
    }
    mStatus.store(end, std::memory_order_release);
}

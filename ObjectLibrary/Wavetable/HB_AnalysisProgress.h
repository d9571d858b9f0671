#pragma once
/* Progress and cancel of a wavetable analysis running on a worker thread. The worker opens a
   ProgressScope per stage; the long loops of the analysis (segmentation, spectra, the pairwise
   dissimilarities) call checkpoint, which moves the stage's share of the progress and throws
   AnalysisCancelled once the watching thread asked to stop. Without a scope on the thread,
   checkpoint does nothing: the analysis runs as a plain call. */

#include <atomic>
#include <exception>

namespace WaveAnalysis
{

struct AnalysisCancelled : std::exception
{
    const char* what() const noexcept override { return "the analysis was cancelled"; }
};

// Written by the worker (fraction) and the watcher (cancelRequested); read by the other.
struct AnalysisProgress
{
    std::atomic<float> fraction{0.f}; // 0 .. 1 of the whole analysis
    std::atomic<bool> cancelRequested{false};
};

// The current stage of this thread's analysis covers from .. to of the whole; the previous stage
// comes back when the scope ends.
class ProgressScope
{
  public:
    ProgressScope(AnalysisProgress& progress, float from, float to);
    ~ProgressScope();
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

  private:
    AnalysisProgress* mPreviousProgress;
    float mPreviousFrom, mPreviousTo;
};

// done: the part of the current stage finished (0 .. 1), or negative to leave the progress.
// Throws AnalysisCancelled when a stop was asked for.
void checkpoint(double done = -1.0);

} // namespace WaveAnalysis

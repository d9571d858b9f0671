/*
 * Keeps one stage record per thread, which ProgressScope replaces and later restores and
 * checkpoint reads, so nested loops can report without being handed a progress object. Scopes must
 * end in reverse order on the thread that opened them.
 */
#include "Wavetable/HB_AnalysisProgress.h"

#include <algorithm>

namespace WaveAnalysis
{

namespace
{

// the analysis this thread runs, if any, and its current stage
struct Stage
{
    AnalysisProgress* progress = nullptr;
    float from = 0.f, to = 1.f;
};
thread_local Stage tStage;

} // namespace

ProgressScope::ProgressScope(AnalysisProgress& progress, float from, float to)
    : mPreviousProgress(tStage.progress), mPreviousFrom(tStage.from), mPreviousTo(tStage.to)
{
    tStage = {&progress, from, to};
    progress.fraction.store(from, std::memory_order_relaxed);
    checkpoint();
}

ProgressScope::~ProgressScope()
{
    if (tStage.progress) tStage.progress->fraction.store(tStage.to, std::memory_order_relaxed);
    tStage = {mPreviousProgress, mPreviousFrom, mPreviousTo};
}

void checkpoint(double done)
{
    AnalysisProgress* progress = tStage.progress;
    if (!progress) return;
    if (progress->cancelRequested.load(std::memory_order_relaxed)) throw AnalysisCancelled();
    // Tested after the cancel flag, so a call without an argument can still stop the analysis.
    if (done < 0.0) return;
    const float share = float(std::clamp(done, 0.0, 1.0));
    // Halfway through a stage from 0.2 to 0.6 this stores 0.4.
    progress->fraction.store(tStage.from + share * (tStage.to - tStage.from), std::memory_order_relaxed);
}

} // namespace WaveAnalysis

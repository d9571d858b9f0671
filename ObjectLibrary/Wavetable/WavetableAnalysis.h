#pragma once
/* WavetableAnalysis: the wave-file import's analysis (WavetableAnalyser) on a worker thread, so
   the editor never waits for it. setup takes the samples and the analyser's settings,
   extractFrames starts the worker and returns at once; the editor's timer then reads getProgress
   and getStatus and, once the status is Done, takes getFrames and getPositions. cancel asks the
   worker to stop at its next checkpoint and never waits; the destructor cancels and joins.

   Threads: every member function is for the one thread that owns the object (the editor's). The
   worker writes the results before it publishes Done, Failed or Cancelled (release), and the
   owner reads them only after it saw one of those (acquire). */

#include "Wavetable/HB_AnalysisProgress.h"
#include "Wavetable/HB_WaveAnalysisArrays.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

class WavetableAnalysis
{
  public:
    enum class Status
    {
        Idle,      // nothing started
        Running,
        Done,      // frames and positions are ready
        Failed,    // the analysis threw: getError tells why
        Cancelled, // stopped on request; no result
    };

    WavetableAnalysis() = default;
    ~WavetableAnalysis();
    WavetableAnalysis(const WavetableAnalysis&) = delete;
    WavetableAnalysis& operator=(const WavetableAnalysis&) = delete;

    // The analyser's input and construction settings (see WavetableAnalyser); false while a run
    // is going on.
    bool setup(std::vector<double> samples, uint32_t maxFrames, uint32_t sampleRate, uint32_t FFTLen,
               double refineRatio);
    // Starts the worker: count frames of the given spectrum length, pitchOrAll 1 all cycles or 0
    // the pitched ones, measure the selection mode 0..4. False while a run is going on.
    bool extractFrames(uint64_t count, uint32_t frameLength, int pitchOrAll, unsigned measure);
    void cancel();
    // Blocks until the worker has ended (tests, and callers that must not go on without it).
    void wait();

    Status getStatus() const { return mStatus.load(std::memory_order_acquire); }
    float getProgress() const { return mProgress.fraction.load(std::memory_order_relaxed); }
    // After Done: one list of samples per frame (mean 0, peak 1, their cycles' lengths) and each
    // frame's relative position in the recording. After Failed: the analyser's message.
    const std::vector<std::vector<double>>& getFrames() const { return mFrames; }
    const std::vector<float>& getPositions() const { return mPositions; }
    const std::string& getError() const { return mError; }

  private:
    void run(uint64_t count, uint32_t frameLength, int pitchOrAll, unsigned measure);

    // owner thread, read by the worker while it runs
    WaveAnalysis::RealVector mSamples;
    uint32_t mMaxFrames = 32, mSampleRate = 44100, mFFTLen = 1024;
    double mRefineRatio = 0.04;
    // worker thread until the status leaves Running
    std::vector<std::vector<double>> mFrames;
    std::vector<float> mPositions;
    std::string mError;
    // both threads
    WaveAnalysis::AnalysisProgress mProgress;
    std::atomic<Status> mStatus{Status::Idle};
    std::thread mWorker;
};

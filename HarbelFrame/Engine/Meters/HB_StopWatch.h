#pragma once
/* HB_StopWatch: elapsed time of a measured interval, and the CPU share it stands for.

   The engine's watch ("watch: watch") is started and stopped around every render block; the
   watchdog reads how long the current block has been running. The view manager keeps a watch of
   its own, made without an engine, which starts running at construction. A watch placed in a
   circuit starts or stops its master from its process call (its mode says which), so a pair of
   watches can bracket part of a circuit.

   Every start and stop acts on the outermost watch of the master chain. A stop files the
   interval in a 200-entry history, one entry per started 64 samples of the block, and turns
   the history's sums into a CPU figure: the time taken in percent of the audio's real time
   over about the last 12800 samples.

   The clock is a function returning ticks (nanoseconds here); tests hand in their own.

   Threads: start and stop run on the audio thread. The watchdog reads the running flag and the
   start and stop times from the main thread without a lock; those three are relaxed atomics, so a
   reading may be one block old but never torn. The CPU figures belong to the audio thread. */

#include "Model/HB_AudioObject.h"

#include <atomic>
#include <cstdint>

class HB_StopWatch : public HB_AudioObject
{
  public:
    using Clock = uint64_t (*)();

    static constexpr int32_t kStart = 0; // measure operations, and a watch's mode
    static constexpr int32_t kStop = 1;
    static constexpr int32_t kHistorySize = 200;
    static constexpr int32_t kSamplesPerEntry = 64;

    // The system's absolute tick count, in nanoseconds.
    static uint64_t machAbsoluteTime();

    // For the engine and for circuits: idle until started. master: the watch this one starts and
    // stops, or none for itself; it must outlive this watch.
    HB_StopWatch(HB_AudioMan* engine, const char* name, int32_t mode, HB_StopWatch* master,
                 Clock clock = &machAbsoluteTime);
    // The view manager's "StopWatch": running from construction on.
    explicit HB_StopWatch(Clock clock = &machAbsoluteTime);
    ~HB_StopWatch() override; // logs the highest CPU figure

    int32_t getVoiceDataSize() override { return 0; }
    int32_t getDataSize() override { return 0; }

    // operation kStart or kStop on the outermost watch; any other value does nothing.
    // samples: the block length the interval covers; sampleRate in Hz.
    void measure(int32_t operation, int32_t samples, double sampleRate) noexcept;
    // Ticks of the outermost watch: from its start to now while running, else to its stop.
    uint64_t getElapsed() const noexcept;

    // Measures count x 16 samples with this watch's mode.
    void process(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept override;

    bool isRunning() const noexcept { return mRunning.load(std::memory_order_relaxed); }
    double getCpu() const noexcept { return mCpu; }       // percent of real time, last stop
    double getMaxCpu() const noexcept { return mMaxCpu; } // since construction
    int32_t getHistoryIndex() const noexcept { return mHistoryIndex; }
    uint64_t getTickSum() const noexcept { return mTickSum; }
    uint64_t getSampleSum() const noexcept { return mSampleSum; }

  private:
    HB_StopWatch* outermost() noexcept;
    const HB_StopWatch* outermost() const noexcept;
    void start() noexcept;
    void stop(int32_t samples, double sampleRate) noexcept;
    void advanceHistory(int32_t samples) noexcept;
    void updateCpu(double sampleRate) noexcept;

    // set at construction
    int32_t mMode = kStart;
    HB_StopWatch* mMaster = nullptr; // not owned; none: this watch
    Clock mClock;
    // written on the audio thread, read by the watchdog
    std::atomic<bool> mRunning{false};
    std::atomic<uint64_t> mStartTime{0}; // ticks at the last start
    std::atomic<uint64_t> mStopTime{0};  // ticks at the last stop
    // audio thread only
    int32_t mHistoryIndex = 0; // 0..kHistorySize - 1
    uint64_t mTickSum = 0;     // sum of mDurations
    uint64_t mDurations[kHistorySize] = {};
    uint64_t mSampleSum = 0; // sum of mSamples
    uint64_t mSamples[kHistorySize] = {};
    double mCpu = 0.0;    // percent
    double mMaxCpu = 0.0; // percent
};

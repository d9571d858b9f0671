/* The editor host's sound (q3host gui): the plug-in processes on the audio thread in blocks paced
   by the clock, as a sound card would ask for them, while the main thread serves the editor. The
   score's blocks (--notes) are played first, empty blocks after. The output goes nowhere, or into
   a recording the main thread collects; the parameter events the plug-in sends while processing
   (the editor's gestures and values, CLAP) reach the main thread too. MIDI messages a session sends
   go the other way, into the next block. All cross through fixed rings made before the audio
   starts, so the audio thread never allocates or waits on a lock. */
#pragma once

#include "q3host/Gui/GuiSession.h"
#include "q3host/Play/LiveProcessor.h"
#include "q3host/Clap/PluginInstance.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace q3host
{

class AudioThread;
class HostEdits;

class LiveAudio
{
  public:
    LiveAudio(LiveProcessor& plugin, AudioThread& audio);
    ~LiveAudio();
    LiveAudio(const LiveAudio&) = delete;
    LiveAudio& operator=(const LiveAudio&) = delete;

    // Starts processing blocks of blockFrames at sampleRate, the score's first; false when the
    // plug-in refuses to start. record keeps the output for recorded(). Main thread.
    bool start(std::vector<BlockPlan> score, double sampleRate, uint32_t blockFrames, bool record);
    // Moves what the audio thread handed over since the last call: samples into the recording,
    // gestures and values into edits. Main thread, often (a ring holds ten seconds).
    void drain(HostEdits& edits);
    // Stops processing after the block under way; then a last drain. Main thread.
    void stop(HostEdits& edits);
    bool running() const { return mJob != nullptr; }
    // Hands a MIDI message to the next block (at its start); false when none is running
    // or the ring is full. One thread only: the session's.
    bool sendMidi(const MidiMessage& message);

    // One array per output channel; recorded only with start(..., record = true).
    const std::vector<std::vector<float>>& recorded() const { return mRecorded; }
    double secondsPlayed() const;
    // Blocks processed later than their time by more than a block (the machine was too busy).
    uint64_t lateBlocks() const { return mLateBlocks.load(std::memory_order_relaxed); }
    uint64_t droppedFrames() const { return mDroppedFrames.load(std::memory_order_relaxed); }
    int errorBlocks() const { return mErrorBlocks.load(std::memory_order_relaxed); }

  private:
    struct Rings;
    void loop() noexcept;
    void handOver(const float* const* channels, uint32_t frames) noexcept;

    LiveProcessor& mPlugin;
    AudioThread& mAudio;
    std::unique_ptr<Rings> mRings;
    std::unique_ptr<std::function<void()>> mJob; // the audio thread's while it runs
    // set on the main thread before the start
    std::vector<BlockPlan> mScore;
    BlockPlan mSilence;
    double mSampleRate = 48000.0;
    uint32_t mBlockFrames = 256;
    bool mRecord = false;
    std::vector<std::vector<float>> mBlock; // the audio thread's while it runs
    BlockPlan mWithMidi;                    // the audio thread's: a block and the MIDI that came in, sized at start
    // main thread
    std::vector<std::vector<float>> mRecorded;
    size_t mDrainChannel = 0;
    // written by the audio thread, read anywhere
    std::atomic<bool> mQuit{false};
    std::atomic<uint64_t> mFramesPlayed{0};
    std::atomic<uint64_t> mLateBlocks{0};
    std::atomic<uint64_t> mDroppedFrames{0};
    std::atomic<int> mErrorBlocks{0};
};

} // namespace q3host

/*
 * Plays a score through a plug-in in clock-paced blocks on the audio thread, with three rings
 * between it and the main thread. start() sizes the buffers and hands loop() over; each turn
 * merges waiting MIDI into the block, processes it and passes parameter events and samples on
 * through handOver(). drain() collects those on the main thread, and stop() raises mQuit, waits
 * for the loop to end and drains once more. What a full ring can't take is lost, not waited for.
 */
#include "q3host/Play/LiveAudio.h"

#include "Core/Objects/HB_BoundedRing.h"
#include "q3host/Clap/HostEdits.h"
#include "q3host/Play/AudioThread.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace q3host
{

namespace
{

constexpr double kRingSeconds = 10.0;   // what the main thread may fall behind by before samples drop (an editor opening on a busy machine)
constexpr size_t kEventRoom = 4096;     // parameter events in flight to the main thread
constexpr uint32_t kMaxChannels = 64;
constexpr size_t kMidiRoom = 256; // MIDI messages in flight to the audio thread

// Tells which parameter was touched and how; the value itself isn't carried, as drain() passes on
// just the id.
struct EditEvent
{
    uint16_t type = 0; // CLAP_EVENT_PARAM_GESTURE_BEGIN, _END or CLAP_EVENT_PARAM_VALUE
    clap_id id = CLAP_INVALID_ID;
};

} // namespace

struct LiveAudio::Rings
{
    // one writer thread, one reader thread each; sized once, before either runs
    template <class T> using Ring = HB_BoundedRing<T, HB_RingProducers::One>;
    Rings(size_t samples) : samples(samples), edits(kEventRoom), midi(kMidiRoom) {}
    Ring<float> samples; // interleaved frames
    Ring<EditEvent> edits;
    Ring<MidiMessage> midi;
};

namespace
{

clap_event_midi midiEvent(const MidiMessage& m)
{
    clap_event_midi e{};
    e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
    e.port_index = 0;
    for (int i = 0; i < 3; ++i) e.data[i] = m.bytes[i];
    return e;
}

} // namespace

LiveAudio::LiveAudio(LiveProcessor& plugin, AudioThread& audio) : mPlugin(plugin), mAudio(audio)
{
}

LiveAudio::~LiveAudio()
{
    // A run still going must end first, since the loop uses this object's members; the edits of
    // that last drain are discarded.
    if (!running()) return;
    HostEdits ignored;
    stop(ignored);
}

bool LiveAudio::sendMidi(const MidiMessage& message)
{
    // running() is asked first because mRings is null until the first start.
    return running() && mRings->midi.tryPush(message);
}

bool LiveAudio::start(std::vector<BlockPlan> score, double sampleRate, uint32_t blockFrames, bool record)
{
    if (running()) return false;
    // The pointer array in loop() has kMaxChannels entries, so the channel count is capped to
    // match.
    const uint32_t channels = std::min(mPlugin.outputChannels(), kMaxChannels);
    mScore = std::move(score);
    mSampleRate = sampleRate;
    mBlockFrames = blockFrames;
    mSilence.frames = blockFrames;
    mRecord = record;
    mBlock.assign(channels, std::vector<float>(blockFrames, 0.f));
    mRecorded.assign(record ? channels : 0, {});
    mDrainChannel = 0;
    // Counted in samples, not frames: stereo at 48000 Hz gives 480000 * 2 = 960000. With no output
    // channel the size still isn't zero.
    mRings = std::make_unique<Rings>(static_cast<size_t>(kRingSeconds * sampleRate) * std::max(channels, 1u));
    // room for the largest block of the score and a ring of MIDI, so the audio thread merges in place
    const auto largest = std::max_element(mScore.begin(), mScore.end(), [](const BlockPlan& a, const BlockPlan& b)
                                          { return a.events.size() < b.events.size(); });
    mWithMidi.events = largest != mScore.end() ? largest->events : InputEventList();
    for (size_t i = 0; i < kMidiRoom; ++i) mWithMidi.events.add(midiEvent({}).header);
    mWithMidi.events.clear();
    mQuit = false;
    if (!mPlugin.startProcessing()) return false;
    // running() turns true here, after the plug-in has agreed to start, so a refusal leaves the
    // object stopped.
    mJob = std::make_unique<std::function<void()>>([this] { loop(); });
    mAudio.start(*mJob);
    return true;
}

void LiveAudio::loop() noexcept
{
    using Clock = std::chrono::steady_clock;
    // 256 frames at 48000 Hz make a block time of about 5.33 ms.
    const auto blockTime = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(mBlockFrames / mSampleRate));
    float* out[kMaxChannels]{};
    for (size_t c = 0; c < mBlock.size(); ++c)
        out[c] = mBlock[c].data();
    auto due = Clock::now();
    for (size_t b = 0; !mQuit.load(std::memory_order_acquire); ++b)
    {
        std::this_thread::sleep_until(due);
        const BlockPlan* block = b < mScore.size() ? &mScore[b] : &mSilence;
        MidiMessage message;
        if (mRings->midi.tryPop(message))
        {
            mWithMidi.frames = block->frames;
            mWithMidi.transport = block->transport;
            mWithMidi.events = block->events;
            // The size test stands before tryPop(), so a message leaves the ring only when it will
            // be added. At most 256 join one block; the rest wait for the next.
            do
            {
                const clap_event_midi e = midiEvent(message);
                mWithMidi.events.add(e.header);
            } while (mWithMidi.events.size() < block->events.size() + kMidiRoom &&
                     mRings->midi.tryPop(message));
            block = &mWithMidi;
        }
        const uint32_t frames = std::min(block->frames, mBlockFrames);
        if (!mPlugin.processBlock(*block, static_cast<int64_t>(mFramesPlayed.load()), out))
            mErrorBlocks.fetch_add(1, std::memory_order_relaxed);
        handOver(out, frames);
        mFramesPlayed.fetch_add(frames, std::memory_order_relaxed);
        // Counting from the planned time, not from now, keeps small delays from adding up: a block
        // that starts 2 ms late just shortens the next sleep. Once the clock is more than a block
        // past the new due time, the schedule restarts instead of rushing through the backlog.
        due += blockTime;
        if (Clock::now() - due > blockTime)
        {
            mLateBlocks.fetch_add(1, std::memory_order_relaxed);
            due = Clock::now(); // a sound card would have dropped out; the clock starts again
        }
    }
    mPlugin.stopProcessing();
}

void LiveAudio::handOver(const float* const* channels, uint32_t frames) noexcept
{
    if (const OutputEventList* output = mPlugin.lastOutput())
        output->forEach(
        [this](const clap_event_header& e)
        {
            if (e.space_id != CLAP_CORE_EVENT_SPACE_ID) return;
            // The size is checked before the cast, so the larger struct is read only when the
            // event is long enough to hold it.
            if ((e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN || e.type == CLAP_EVENT_PARAM_GESTURE_END) &&
                e.size >= sizeof(clap_event_param_gesture))
                mRings->edits.tryPush(
                    {e.type, reinterpret_cast<const clap_event_param_gesture&>(e).param_id});
            else if (e.type == CLAP_EVENT_PARAM_VALUE && e.size >= sizeof(clap_event_param_value))
                mRings->edits.tryPush({e.type, reinterpret_cast<const clap_event_param_value&>(e).param_id});
        });
    if (!mRecord) return;
    const size_t count = mBlock.size();
    // A block goes in whole or not at all: 256 stereo frames need 512 free places. A partial one
    // would shift the interleaving, and drain() would file later samples under the wrong channel.
    // This thread is the only writer, so the room found here can't shrink before the pushes.
    if (mRings->samples.room() < frames * count)
    {
        mDroppedFrames.fetch_add(frames, std::memory_order_relaxed);
        return;
    }
    for (uint32_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < count; ++c)
            mRings->samples.tryPush(channels[c][i]);
}

void LiveAudio::drain(HostEdits& edits)
{
    if (!mRings) return;
    EditEvent e;
    while (mRings->edits.tryPop(e))
    {
        if (e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN) edits.begin(e.id);
        if (e.type == CLAP_EVENT_PARAM_GESTURE_END) edits.end(e.id);
        if (e.type == CLAP_EVENT_PARAM_VALUE) edits.value(e.id);
    }
    float sample = 0.f;
    // The emptiness test comes first: without a recording there is no channel to append to, and
    // the modulo below would divide by zero.
    while (!mRecorded.empty() && mRings->samples.tryPop(sample))
    {
        mRecorded[mDrainChannel].push_back(sample);
        mDrainChannel = (mDrainChannel + 1) % mRecorded.size(); // a frame may arrive in two drains
    }
}

void LiveAudio::stop(HostEdits& edits)
{
    if (!running()) return;
    mQuit.store(true, std::memory_order_release);
    // The job was handed to the audio thread by reference, so it may be freed only after this
    // wait. The drain comes last, to catch what the final block handed over.
    mAudio.wait();
    mJob.reset();
    drain(edits);
}

double LiveAudio::secondsPlayed() const
{
    return static_cast<double>(mFramesPlayed.load(std::memory_order_relaxed)) / mSampleRate;
}

} // namespace q3host

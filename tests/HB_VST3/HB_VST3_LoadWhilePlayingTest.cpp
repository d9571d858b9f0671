// State loads through IComponent::setState on the host's main thread, of a saved state and of the
// factory presets, while another thread keeps calling process with a chord held and automated.
// Under the thread sanitizer (make test-tsan) any touch of what a load writes from the audio
// thread is a report; in every build the loads succeed and the chord's keys, released at the end,
// leave no note sounding.

#include "BlockLoopCounter.h"
#include "Model/HB_GridCircuit.h"
#include "Vst3TestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

namespace fs = std::filesystem;

constexpr int32_t kVst3LoadBlock = 256;
constexpr int16 kVst3Chord[] = {48, 52, 55, 60, 64, 67};

std::vector<std::vector<uint8_t>> factoryPresetBytes()
{
    std::vector<std::string> paths;
    for (const auto& entry : fs::directory_iterator(Q3_SOURCE_DIR "/Projects/Quenta3/Presets/Factory"))
        if (entry.path().extension() == ".vqp") paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    std::vector<std::vector<uint8_t>> presets;
    for (const std::string& path : paths)
    {
        std::ifstream in(path, std::ios::binary);
        presets.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return presets;
}

Event noteEvent(bool on, int16 key, int32 offset)
{
    Event e{};
    e.sampleOffset = offset;
    e.type = on ? Event::kNoteOnEvent : Event::kNoteOffEvent;
    if (on)
        e.noteOn = {0, key, 0.f, 0.8f, 0, -1};
    else
        e.noteOff = {0, key, 0.f, -1, 0.f};
    return e;
}

// The product's own processor (its engine records nothing, so main and audio thread share no test
// state), made and initialised with a host of its own; released at the end.
struct PlainProcessorRig
{
    PlainProcessorRig() : host("q3host", true), processor(new HB_VST3_Processor_Q3MD())
    {
        initialized = processor->initialize(static_cast<IHostApplication*>(&host)) == kResultOk;
        processor->setComponentHandler(&handler);
    }
    ~PlainProcessorRig()
    {
        processor->setComponentHandler(nullptr);
        processor->terminate();
        processor->release();
    }
    // One block of frames on the calling thread.
    tresult process(int32_t frames, IParameterChanges* changes = nullptr, IEventList* events = nullptr)
    {
        left.assign(static_cast<size_t>(frames), 0.f);
        right.assign(left.size(), 0.f);
        float* channels[2] = {left.data(), right.data()};
        AudioBusBuffers out{};
        out.numChannels = 2;
        out.channelBuffers32 = channels;
        ProcessData data{};
        data.numSamples = frames;
        data.numOutputs = 1;
        data.outputs = &out;
        data.inputParameterChanges = changes;
        data.outputParameterChanges = &outChanges;
        data.inputEvents = events;
        return processor->process(data);
    }

    q3host::Vst3HostApplication host;
    q3host::Vst3ComponentHandler handler;
    HB_VST3_Processor* processor;
    q3host::Vst3ParamChanges outChanges{2048};
    std::vector<float> left, right;
    bool initialized = false;
};

void add(q3host::Vst3EventList& events, Event e)
{
    events.addEvent(e);
}

// process on a thread of its own, block after block until stop(): the chord on the first block,
// then one of its keys released and struck again and a parameter automated in every block; stop()
// releases the chord in one more block.
class Vst3ChordThread
{
  public:
    explicit Vst3ChordThread(PlainProcessorRig& rig) : mRig(rig), mThread([this] { play(); }) {}
    ~Vst3ChordThread() { stop(); }
    void stop()
    {
        mLoop.requestStop();
        if (mThread.joinable()) mThread.join();
    }
    int64_t blocks() const { return mLoop.blocks(); }
    void waitForBlocks(int64_t count) const { mLoop.waitForBlocks(count); }

  private:
    void play()
    {
        q3host::Vst3ParamChanges changes;
        q3host::Vst3EventList events;
        for (int32_t b = 0; mLoop.keepPlaying(); ++b)
        {
            changes.clear();
            events.clear();
            if (b == 0)
                for (int16 key : kVst3Chord)
                    add(events, noteEvent(true, key, 0));
            else
            {
                const int16 key = kVst3Chord[b % std::size(kVst3Chord)];
                add(events, noteEvent(false, key, 10));
                add(events, noteEvent(true, key, 20));
            }
            changes.add(static_cast<ParamID>(b % 8), 0, (b % 5) / 4.0);
            mRig.outChanges.clear();
            mRig.process(kVst3LoadBlock, &changes, &events);
            mLoop.counted();
        }
        changes.clear();
        events.clear();
        for (int16 key : kVst3Chord)
            add(events, noteEvent(false, key, 0));
        mRig.outChanges.clear();
        mRig.process(kVst3LoadBlock, &changes, &events);
    }

    PlainProcessorRig& mRig;
    BlockLoopCounter mLoop;
    std::thread mThread; // last: it starts playing at once
};

TEST(Vst3LoadWhilePlaying, StatesAndFactoryPresetsLoadBesideTheRender)
{
    PlainProcessorRig rig;
    ASSERT_TRUE(rig.initialized);
    ProcessSetup setup{kRealtime, kSample32, kVst3LoadBlock, 48000.0};
    ASSERT_EQ(rig.processor->setupProcessing(setup), kResultOk);
    // a plain voice whose notes end with their keys, as the engine tests play it
    Quenta3_AudioMan& engine = *rig.processor->getEngine();
    engine.applyInitState(nullptr);
    if (const HB_parameter* source = engine.findParameter("GridAmp", "Amp1Src"))
        engine.setParameterValue(source->paramNumber, false, 0.f);
    engine.getFXGrid()->setCellActive(0, 0, 0);
    for (int b = 0; b < 12; ++b)
        rig.process(kVst3LoadBlock);
    std::vector<uint8_t> state;
    {
        Vst3MemoryStream stream;
        ASSERT_EQ(rig.processor->getState(&stream), kResultOk);
        state = stream.bytes();
    }
    const std::vector<std::vector<uint8_t>> presets = factoryPresetBytes();
    ASSERT_FALSE(presets.empty());
    auto load = [&rig](const std::vector<uint8_t>& bytes)
    {
        Vst3MemoryStream stream(bytes);
        return rig.processor->setState(&stream);
    };

    constexpr int32_t kRounds = 24; // every other one a factory preset
    {
        Vst3ChordThread audio(rig);
        audio.waitForBlocks(4);
        for (int32_t round = 0; round < kRounds; ++round)
        {
            const std::vector<uint8_t>& bytes =
                round % 2 == 0 ? state : presets[static_cast<size_t>(round / 2) % presets.size()];
            EXPECT_EQ(load(bytes), kResultOk) << "round " << round;
            audio.waitForBlocks(3);
        }
        EXPECT_EQ(load(state), kResultOk);
        audio.waitForBlocks(8);
        EXPECT_GT(audio.blocks(), 8 + 3 * kRounds);
    }
    float peak = 0.f;
    for (int b = 0; b < 240; ++b)
    {
        rig.process(kVst3LoadBlock);
        if (b >= 190)
            for (float x : rig.left)
                peak = std::max(peak, std::abs(x));
    }
    EXPECT_LT(peak, 1e-4f) << "a note still sounds after all its keys were released";
}

} // namespace

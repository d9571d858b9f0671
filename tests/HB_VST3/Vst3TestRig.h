/*
 * Subclasses the engine and the processor so that a test can see what arrives, while nearly every
 * call still reaches the real base code. TestProcessor supplies a RecordingEngine through
 * makeEngine(), and ProcessorRig starts that processor against its own host and handler, then
 * drives it one block at a time. Records pile up over the life of a rig because nothing here
 * clears them, so a test that cares about one block must clear them or note their size first.
 */
#pragma once
// The VST3 processor over a product engine that records what the wrapper hands it (events,
// controller bytes, values, state loads), with option names a test may fake, and the host side
// from q3host's objects.

#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "Engine/Quenta3_AudioMan.h"
#include "HB_VST3_Processor.h"
#include "q3host/Vst3/Vst3HostObjects.h"

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vst3test
{

// Shared by two lists. An event keeps its id argument in channel. A controller byte has type 3,
// with the controller in field1 and the value in field2: processMidiLearn(2, 74, 100, 16) is
// stored as {3, 2, 16, 74.f, 100.f}.
struct EventRecord
{
    int32_t type, channel;
    uint32_t time;
    float field1, field2;
};

class RecordingEngine : public Quenta3_AudioMan
{
  public:
    RecordingEngine(uint32_t inputBuses, uint32_t maxChannels)
        : Quenta3_AudioMan(0x51334D44), mInputs(inputBuses), mMaxChannels(maxChannels)
    {
        // the records are written on the audio path, which must not allocate
        events.reserve(4096);
        // Beyond 4096 entries push_back would allocate again, so long tests should clear the lists
        // between blocks.
        controllers.reserve(4096);
        values.reserve(4096);
    }

    void engage() override
    {
        // The base goes first so that the bus counts below have the last word.
        Quenta3_AudioMan::engage();
        getProcessDescription()->inputBusses = mInputs;
        // Zero leaves the base's own maximum in place, whereas the input bus count is written even
        // when it is zero.
        if (mMaxChannels) getProcessDescription()->channelsPerBusMax = mMaxChannels;
    }
    bool queueMidiEventFields(int32_t type, int32_t id, uint32_t time, float f1, float f2) override
    {
        // Recorded before the base answers, so an event the base refuses is listed too.
        events.push_back({type, id, time, f1, f2});
        return Quenta3_AudioMan::queueMidiEventFields(type, id, time, f1, f2);
    }
    void processMidiLearn(int32_t channel, int32_t controller, int32_t value, uint32_t time) override
    {
        controllers.push_back({3, channel, time, static_cast<float>(controller), static_cast<float>(value)});
        Quenta3_AudioMan::processMidiLearn(channel, controller, value, time);
    }
    void setParameterValue(int32_t index, bool published, float value) override
    {
        // Calls that use a published index go to the base without a record.
        if (!published) values.emplace_back(index, value);
        Quenta3_AudioMan::setParameterValue(index, published, value);
    }
    bool setStateInfo(const void* data, int32_t length, int32_t option) override
    {
        // Copied by length, so zero bytes inside the state survive. A negative length is recorded
        // as an empty load, but the base still gets the original number.
        loads.emplace_back(static_cast<const char*>(data), static_cast<size_t>(std::max(length, 0)));
        return Quenta3_AudioMan::setStateInfo(data, length, option);
    }
    int32_t getOptionNames(int32_t index, const char (**names)[32], bool published) override
    {
        // Fakes are keyed by published index, so a lookup with an unpublished index goes to the
        // base even if the number matches.
        if (auto fake = fakeNames.find(index); published && fake != fakeNames.end())
        {
            *names = reinterpret_cast<const char(*)[32]>(fake->second.data());
            // The names point into fakeNames and hold until setFakeNames() is called again for
            // this index. An empty fake list answers 0 and does not fall back to the base.
            return static_cast<int32_t>(fake->second.size());
        }
        return Quenta3_AudioMan::getOptionNames(index, names, published);
    }
    // Names are cut to 31 characters plus the terminator, the row size getOptionNames() hands out.
    void setFakeNames(int32_t published, const std::vector<std::string>& list)
    {
        auto& table = fakeNames[published];
        table.assign(list.size(), {});
        for (size_t i = 0; i < list.size(); ++i)
            std::snprintf(table[i].data(), 32, "%s", list[i].c_str());
    }

    std::vector<EventRecord> events, controllers;
    std::vector<std::pair<int32_t, float>> values;
    std::vector<std::string> loads;
    std::map<int32_t, std::vector<std::array<char, 32>>> fakeNames;

  private:
    uint32_t mInputs, mMaxChannels;
};

class TestProcessor : public HB_VST3_Processor
{
  public:
    explicit TestProcessor(uint32_t inputBuses = 0, uint32_t maxChannels = 0)
        : HB_VST3_Processor(0x51334D44), mInputs(inputBuses), mMaxChannels(maxChannels)
    {
    }
    // The cast relies on the engine being the one makeEngine() built, so call this only once the
    // processor has its engine.
    RecordingEngine& engine() { return *static_cast<RecordingEngine*>(getEngine()); }
    globalData& globals() { return *getEngine()->getGlobalData(); }

  protected:
    std::unique_ptr<Quenta3_AudioMan> makeEngine() override
    {
        // Uses members set after the base constructor has run, so the engine has to be made later
        // than construction.
        return std::make_unique<RecordingEngine>(mInputs, mMaxChannels);
    }

  private:
    uint32_t mInputs, mMaxChannels;
};

// A processor made and initialised with a host of its own; released (never deleted) at the end.
struct ProcessorRig
{
    explicit ProcessorRig(uint32_t inputBuses = 0, const std::string& hostName = "q3host", bool runLoop = true,
                          uint32_t maxChannels = 0)
        : host(hostName, runLoop), processor(new TestProcessor(inputBuses, maxChannels))
    {
        // Kept as a flag and not asserted, so a test can also examine a start that fails.
        initialized = processor->initialize(static_cast<Steinberg::Vst::IHostApplication*>(&host)) == Steinberg::kResultOk;
        processor->setComponentHandler(&handler);
    }
    ~ProcessorRig()
    {
        // The handler is detached before terminate(), and release() gives back the reference that
        // new began with. Host and handler are members, so they outlive all three calls.
        processor->setComponentHandler(nullptr);
        processor->terminate();
        processor->release();
    }

    // One block of frames with the given changes and events (either may be null) and no context.
    Steinberg::tresult process(int32_t frames, Steinberg::Vst::IParameterChanges* changes = nullptr,
                               Steinberg::Vst::IEventList* events = nullptr,
                               Steinberg::Vst::ProcessContext* context = nullptr)
    {
        // At least one sample is allocated, so the channel pointers are valid for a block of 0
        // frames, while numSamples below still says 0. Each call wipes the previous block's
        // output.
        left.assign(static_cast<size_t>(std::max(frames, 1)), 0.f);
        right.assign(left.size(), 0.f);
        float* channels[2] = {left.data(), right.data()};
        Steinberg::Vst::AudioBusBuffers out{};
        out.numChannels = 2;
        out.channelBuffers32 = channels;
        Steinberg::Vst::ProcessData data{};
        data.numSamples = frames;
        // No input bus is passed, even when the rig was built with inputBuses above zero.
        data.numOutputs = 1;
        data.outputs = &out;
        data.inputParameterChanges = changes;
        // The same object serves every block and is not emptied here.
        data.outputParameterChanges = &outChanges;
        data.inputEvents = events;
        data.processContext = context;
        return processor->process(data);
    }

    q3host::Vst3HostApplication host;
    q3host::Vst3ComponentHandler handler;
    TestProcessor* processor;
    q3host::Vst3ParamChanges outChanges{2048};
    std::vector<float> left, right;
    bool initialized = false;
};

} // namespace vst3test

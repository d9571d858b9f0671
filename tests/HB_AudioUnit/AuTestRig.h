/*
 * Builds an Audio Unit in-process with a recording engine beneath it and a scripted host above it,
 * so tests can compare what the host sends with what the engine receives. UnitRig installs its
 * clock, creates the unit through recordingMaker and connects the callbacks of HostTransport. Its
 * render call then sends time stamps and buffers through DoRender, and RecordingEngine notes
 * events, options and channel pointers on their way to the product engine. The callbacks and the
 * clock hold pointers into the rig, so a rig must stay where it was built and outlive its unit.
 * Records made during construction are cleared before a test starts.
 */
#pragma once
// The Audio Unit classes over a product engine that records what they hand it, with the bus
// layout a test asks for, and a host side: component instances, an input source, output buffer
// lists, musical callbacks with settable answers and a clock for the restore window.

#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "Engine/Quenta3_AudioMan.h"
#include "HarbelAU.h"
#include "HarbelAU_MD.h"
#include "TestSupport.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace autest
{

constexpr uint32_t kQ3MD = 0x51334D44;

struct EventRecord
{
    int32_t type, channel;
    uint32_t offset;
    float first, second;
};

struct BusLayout
{
    uint32_t inputBusses = 0, outputBusses = 1, channelsPerBusMax = 2, channelsPerBusMin = 2;
};

// The real product engine with its entry points tapped. Most overrides record and then call the
// base class; processMidiLearn and importStateInfo stop here, so their effects on the engine do
// not take place.
class RecordingEngine : public Quenta3_AudioMan
{
  public:
    explicit RecordingEngine(const BusLayout& layout) : Quenta3_AudioMan(int32_t(kQ3MD)), mLayout(layout)
    {
        events.reserve(4096); // written on the audio path, which must not allocate
    }
    void engage() override
    {
        Quenta3_AudioMan::engage();
        // Written after the base class has set up its description, so the test's bus layout is the
        // one that remains for the unit to read.
        HB_ProcessDescription& d = *getProcessDescription();
        d.inputBusses = mLayout.inputBusses;
        d.outputBusses = mLayout.outputBusses;
        d.channelsPerBusMax = mLayout.channelsPerBusMax;
        d.channelsPerBusMin = mLayout.channelsPerBusMin;
    }
    bool queueMidiEventFields(int32_t type, int32_t id, uint32_t time, float f1, float f2) override
    {
        // Past 4096 events the record is dropped, since growing the vector would allocate on the
        // audio path. The engine still gets the event, so a test that counts must clear the list
        // in time.
        if (events.size() < events.capacity()) events.push_back({type, id, time, f1, f2});
        return Quenta3_AudioMan::queueMidiEventFields(type, id, time, f1, f2);
    }
    void processMidiLearn(int32_t channel, int32_t controller, int32_t value, uint32_t time) override
    {
        // Stored in the same record as events, with a fixed type of 3, the controller number in
        // first and its value in second.
        learned.push_back({3, channel, time, float(controller), float(value)});
    }
    bool setStateInfo(const void* data, int32_t length, int32_t option) override
    {
        loadOptions.push_back(option);
        return Quenta3_AudioMan::setStateInfo(data, length, option);
    }
    void importStateInfo() override { ++imports; }
    const char* getStateInfo(int32_t* length, int32_t option, const char* prefix) override
    {
        // With emptyState set the engine reports a state of length 0 and a valid empty text, so a
        // test can see how a unit handles having nothing to save.
        if (!emptyState) return Quenta3_AudioMan::getStateInfo(length, option, prefix);
        *length = 0;
        return "";
    }
    void render() override
    {
        ++renders;
        const globalData& g = *getGlobalData();
        // The channel pointers are copied before the base class renders, so they are the ones the
        // unit handed over. Only pointers are kept: the samples behind them last no longer than
        // the buffers.
        std::copy(std::begin(g.inputs), std::end(g.inputs), seenInputs.begin());
        std::copy(std::begin(g.outputs), std::end(g.outputs), seenOutputs.begin());
        Quenta3_AudioMan::render();
    }

    std::vector<EventRecord> events, learned;
    std::vector<int32_t> loadOptions;
    std::array<float*, 16> seenInputs{}, seenOutputs{};
    int32_t imports = 0, renders = 0;
    bool emptyState = false;

  private:
    BusLayout mLayout;
};

inline HB_AU_Bridge::EngineMaker recordingMaker(const BusLayout& layout)
{
    // The layout is captured by value because the maker may run after the caller's object is gone.
    // The integer argument is ignored, as RecordingEngine passes its own code to the base class.
    return [layout](int32_t) { return std::make_unique<RecordingEngine>(layout); };
}

// The host's answers to the musical callbacks.
struct HostTransport
{
    double beat = 0.0, tempo = 120.0, downBeat = 0.0, cycleStart = 0.0, cycleEnd = 0.0;
    float numerator = 4.f;
    uint32_t denominator = 4;
    bool playing = false, cycling = false;

    // The callbacks carry a pointer to this object and read its fields when called. A test can
    // therefore change tempo or cycle after the unit was connected, but the object must not move
    // or die before the unit.
    HostCallbackInfo callbacks()
    {
        HostCallbackInfo info{};
        info.hostUserData = this;
        // A lambda without captures converts to the plain function pointer the struct needs, which
        // is why the object travels in user. Each output is tested for null, since a caller may
        // ask for some of the values only.
        info.beatAndTempoProc = [](void* user, double* beat, double* tempo) -> OSStatus
        {
            auto* t = static_cast<HostTransport*>(user);
            if (beat) *beat = t->beat;
            if (tempo) *tempo = t->tempo;
            return noErr;
        };
        info.musicalTimeLocationProc = [](void* user, uint32_t* next, float* numerator, uint32_t* denominator,
                                          double* downBeat) -> OSStatus
        {
            auto* t = static_cast<HostTransport*>(user);
            if (next) *next = 0;
            if (numerator) *numerator = t->numerator;
            if (denominator) *denominator = t->denominator;
            if (downBeat) *downBeat = t->downBeat;
            return noErr;
        };
        info.transportStateProc = [](void* user, Boolean* playing, Boolean* changed, double* sample, Boolean* cycling,
                                     double* start, double* end) -> OSStatus
        {
            auto* t = static_cast<HostTransport*>(user);
            if (playing) *playing = t->playing;
            if (changed) *changed = 0;
            if (sample) *sample = 0;
            if (cycling) *cycling = t->cycling;
            if (start) *start = t->cycleStart;
            if (end) *end = t->cycleEnd;
            return noErr;
        };
        return info;
    }
};

// An input source: a constant on every channel of the bus's buffers.
inline OSStatus constantInput(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t, uint32_t frames,
                              AudioBufferList* data)
{
    // Fills one float per frame in each buffer, which fits non-interleaved data, where a buffer
    // holds a single channel.
    for (uint32_t b = 0; b < data->mNumberBuffers; ++b)
        std::fill_n(static_cast<float*>(data->mBuffers[b].mData), frames, 0.5f);
    return noErr;
}

// A unit of either class made as a host makes it, with its folders and clock.
template <class Unit> struct UnitRig
{
    explicit UnitRig(const BusLayout& layout = {}, uint32_t type = 0x61756D75 /* 'aumu' */)
    {
        savedClock = HB_AU_Bridge::clock;
        // The clock is shared by all units, so the old one is saved first. The new one is in place
        // before the unit is made and returns now, which a test moves by hand.
        HB_AU_Bridge::clock = [this] { return now; };
        instance.description = {type, kQ3MD, 0x51566658, 0, 0};
        unit = std::make_unique<Unit>(&instance, recordingMaker(layout));
        unit->SetHostCallbacks(transport.callbacks());
        engine().events.clear(); // what engage itself queued and loaded
        engine().learned.clear();
        engine().loadOptions.clear();
    }
    ~UnitRig()
    {
        // The unit goes first, while the clock it may still ask is valid; only then is the saved
        // clock put back. The other way round leaves no gap either, but the lambda refers to this
        // rig and must not outlive it.
        unit.reset();
        HB_AU_Bridge::clock = savedClock;
    }
    // Valid because the unit was given recordingMaker, which creates nothing but RecordingEngine.
    RecordingEngine& engine() { return *static_cast<RecordingEngine*>(unit->getEngine()); }
    globalData& globals() { return *unit->getEngine()->getGlobalData(); }

    // Renders output bus 0 into buffers of its own: `channels` of `frames` samples.
    OSStatus render(uint32_t frames, uint32_t channels = 2, double sampleTime = -2.0)
    {
        output.assign(channels, std::vector<float>(frames, 0.f));
        list = AudioBufferList{};
        list.mNumberBuffers = channels;
        // One mono buffer per channel, with its size in bytes: 256 frames of 4-byte floats make
        // 1024.
        for (uint32_t c = 0; c < channels; ++c)
            list.mBuffers[c] = {1, frames * 4, output[c].data()};
        AudioUnitRenderActionFlags flags = 0;
        // -2.0 is the mark for no time given and selects the running time. Two calls of 256 frames
        // are stamped 0 and 256; an explicit time replaces the stamp, while the running time
        // advances all the same.
        const AudioTimeStamp time{sampleTime == -2.0 ? nextTime : sampleTime};
        nextTime += frames;
        return unit->DoRender(flags, time, 0, frames, list);
    }

    // The folders come before the unit and are removed after it. The instance record and the
    // transport also precede it, as the unit is handed pointers to both.
    TempFolder folder;
    ScopedXdgFolders xdg{folder.path()};
    std::function<double()> savedClock;
    double now = 0.0;
    AudioComponentInstanceRecord instance{};
    HostTransport transport;
    std::unique_ptr<Unit> unit;
    std::vector<std::vector<float>> output;
    AudioBufferList list{};
    double nextTime = 0.0;
};

} // namespace autest

/*
 * Drives one VST3 plug-in object through its life and renders CLAP event blocks with it. create()
 * must succeed before activate(), and activate() before any audio; the destructor undoes both.
 * Audio takes one of two roads: render() sends a whole list of blocks to the audio thread through
 * processBlocks(), while a live caller uses startProcessing(), processBlock() and
 * stopProcessing(). Both roads refill the same event and parameter lists through translate()
 * before each process call, so they must not overlap.
 */
#include "q3host/Vst3/Vst3Instance.h"

#include "q3host/Play/AudioThread.h"
#include "q3host/Clap/HostContext.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace q3host
{

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
// Reads a POSIX clock as seconds: 2 s and 500000000 ns give 2.5. Callers use only the difference
// of two readings.
double clockSeconds(clockid_t clock) noexcept
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
} // namespace

// The library and the audio thread are kept by reference and must outlive the instance. The lists
// are allocated here once and then reused for every block.
Vst3Instance::Vst3Instance(const Vst3Library& library, AudioThread& audio, const std::string& hostName,
                           bool offerRunLoop)
    : mLibrary(library), mAudio(audio), mHost(hostName, offerRunLoop), mChanges(std::make_unique<Vst3ParamChanges>()),
      mOutChanges(std::make_unique<Vst3ParamChanges>(2048)), mEvents(std::make_unique<Vst3EventList>())
{
}

// Also cleans up after a create() that stopped halfway, hence the test on each pointer.
Vst3Instance::~Vst3Instance()
{
    deactivate();
    if (mController)
    {
        // The handler is a member of this object, so the controller must let go of it before it is
        // destroyed.
        mController->setComponentHandler(nullptr);
        mController->release();
    }
    if (mMidiMapping) mMidiMapping->release();
    if (mProcessor) mProcessor->release();
    if (mComponent)
    {
        // terminate() pairs with a successful initialize(), and needs the component reference that
        // the next line gives up.
        if (mInitialized) mComponent->terminate();
        mComponent->release();
    }
}

// On failure the interfaces obtained so far stay in their members, and the destructor releases
// them.
bool Vst3Instance::create()
{
    PClassInfo info{};
    if (!mLibrary.findAudioClass(info)) return mError = "the bundle offers no audio module class", false;
    TUID iid;
    writeId(IComponent::iid, iid);
    void* obj = nullptr;
    if (mLibrary.factory()->createInstance(info.cid, iid, &obj) != kResultOk || !obj)
        return mError = "createInstance refused the audio module class", false;
    mComponent = static_cast<IComponent*>(obj);
    if (mComponent->initialize(static_cast<IHostApplication*>(&mHost)) != kResultOk)
        return mError = "initialize failed", false;
    mInitialized = true;
    mProcessor = queryVst3<IAudioProcessor>(mComponent);
    mController = queryVst3<IEditController>(mComponent);
    // Only the component object itself is queried; a plug-in whose controller is a separate class
    // is refused here.
    if (!mProcessor || !mController) return mError = "the object is not its own audio processor and controller", false;
    mController->setComponentHandler(&mHandler);
    mMidiMapping = queryVst3<IMidiMapping>(mComponent);
    return true;
}

// VST3 wants setupProcessing() while the component is inactive, so an active instance is turned
// away: call deactivate() first to change the rate or block size.
bool Vst3Instance::activate(double sampleRate, int32 maxFrames, bool offline)
{
    if (!mProcessor || mActive) return false;
    ProcessSetup setup{offline ? kOffline : kRealtime, kSample32, maxFrames, sampleRate};
    if (mProcessor->setupProcessing(setup) != kResultOk) return false;
    mInputChannels.clear();
    mOutputChannels.clear();
    for (BusDirection dir : {kInput, kOutput})
        for (int32 i = 0; i < mComponent->getBusCount(kAudio, dir); ++i)
        {
            BusInfo bus{};
            // The upper bound of 16 matches the fixed pointer arrays used when processing; a bus
            // reporting 24 channels is recorded as 16.
            mComponent->getBusInfo(kAudio, dir, i, bus);
            (dir == kInput ? mInputChannels : mOutputChannels).push_back(std::clamp(bus.channelCount, 0, 16));
        }
    mInputScratch.assign(mInputChannels.size(), {});
    // Zero-filled input, indexed by bus, channel and frame: two stereo buses at 512 frames give 2
    // x 2 x 512 floats.
    for (size_t i = 0; i < mInputChannels.size(); ++i)
        mInputScratch[i].assign(static_cast<size_t>(mInputChannels[i]), std::vector<float>(static_cast<size_t>(maxFrames), 0.f));
    mActive = mComponent->setActive(1) == kResultOk;
    mMaxFrames = maxFrames;
    mSampleRate = sampleRate;
    return mActive;
}

void Vst3Instance::deactivate()
{
    if (!mActive) return;
    mComponent->setActive(0);
    mActive = false;
}

RenderResult Vst3Instance::render(const std::vector<BlockPlan>& blocks, size_t timedFrom,
                                  const PluginInstance::EnoughRendered& enough)
{
    RenderResult result;
    if (!mActive) return result;
    uint64_t total = 0;
    // Clamped just as in processBlocks(), so the buffers fit what is written. With a maximum of
    // 512, a block of 1000 frames counts as 512; the rest is dropped, not split off.
    for (const auto& block : blocks)
        total += std::min<uint32_t>(block.frames, static_cast<uint32_t>(mMaxFrames));
    // Only the first output bus is captured.
    const int32 channels = mOutputChannels.empty() ? 0 : mOutputChannels[0];
    result.channels.assign(static_cast<size_t>(channels), std::vector<float>(total, 0.f));
    mAudio.run([&] { processBlocks(blocks, timedFrom, enough, result); }, [this] { mHost.pump(); });
    mHost.pump();
    return result;
}

// Events keep their order and their offset within the block. Types not handled below are ignored.
void Vst3Instance::translate(const BlockPlan& block) noexcept
{
    // Without clearing, the previous block's events would be sent again.
    mChanges->clear();
    mEvents->clear();
    for (uint32_t i = 0; i < block.events.size(); ++i)
    {
        const clap_event_header* h = block.events.at(i);
        if (!h) continue;
        const auto offset = static_cast<int32>(h->time);
        // VST3 has no choke: a choke ends the note as a note-off does
        if (h->type == CLAP_EVENT_NOTE_ON || h->type == CLAP_EVENT_NOTE_OFF || h->type == CLAP_EVENT_NOTE_CHOKE)
        {
            // Each CLAP event struct begins with its header, so the type just tested decides which
            // struct the pointer may be cast to.
            const auto& n = *reinterpret_cast<const clap_event_note*>(h);
            Event e{};
            e.sampleOffset = offset;
            if (h->type == CLAP_EVENT_NOTE_ON)
            {
                e.type = Event::kNoteOnEvent;
                // CLAP's wildcard channel -1 becomes channel 0. The last field, note id -1, means
                // no id, so a note-off finds its note by channel and pitch.
                e.noteOn = {std::max<int16>(n.channel, 0), n.key, 0.f, static_cast<float>(n.velocity), 0, -1};
            }
            else
            {
                e.type = Event::kNoteOffEvent;
                e.noteOff = {std::max<int16>(n.channel, 0), n.key, 0.f, -1, 0.f};
            }
            mEvents->addEvent(e);
        }
        else if (h->type == CLAP_EVENT_PARAM_VALUE)
        {
            const auto& v = *reinterpret_cast<const clap_event_param_value*>(h);
            // CLAP carries plain values, VST3 queues take 0 to 1: on a linear parameter from 0 to
            // 10, a value of 5 is queued as 0.5.
            mChanges->add(v.param_id, offset, mController->plainParamToNormalized(v.param_id, v.value));
        }
        else if (h->type == CLAP_EVENT_MIDI)
            translateMidi(*reinterpret_cast<const clap_event_midi*>(h), offset);
    }
}

// A note becomes a note event; a controller the parameter its mapping names, as a VST3 host does.
void Vst3Instance::translateMidi(const clap_event_midi& m, int32 offset) noexcept
{
    // The high nibble is the message kind, the low one the channel: 0x93 is a note-on for channel
    // 3, counted from 0.
    const int status = m.data[0] & 0xF0;
    const auto channel = static_cast<int16>(m.data[0] & 0x0F);
    if (status == 0x90 || status == 0x80)
    {
        Event e{};
        e.sampleOffset = offset;
        // By MIDI convention a note-on with velocity 0 is a note-off.
        const bool on = status == 0x90 && m.data[2] > 0;
        e.type = on ? Event::kNoteOnEvent : Event::kNoteOffEvent;
        if (on)
            e.noteOn = {channel, m.data[1], 0.f, m.data[2] / 127.f, 0, -1};
        else
            e.noteOff = {channel, m.data[1], 0.f, -1, 0.f};
        mEvents->addEvent(e);
    }
    ParamID id = 0;
    // Asks the mapping on event bus 0. A controller without an assignment is dropped, as are other
    // messages such as pitch bend; value 127 becomes 1.0.
    if (status == 0xB0 && mMidiMapping &&
        mMidiMapping->getMidiControllerAssignment(0, channel, static_cast<CtrlNumber>(m.data[1]), id) == kResultOk)
        mChanges->add(id, offset, m.data[2] / 127.0);
}

uint32_t Vst3Instance::outputChannels() const
{
    return mOutputChannels.empty() ? 0 : static_cast<uint32_t>(mOutputChannels[0]);
}

bool Vst3Instance::startProcessing() noexcept
{
    return mActive && mProcessor->setProcessing(1) == kResultOk;
}

// the transport stands still: no process context
bool Vst3Instance::processBlock(const BlockPlan& block, int64_t /*steadyTime*/, float* const* out) noexcept
{
    // These arrays live on the stack, so setting up the buses allocates nothing. At most two input
    // buses are passed on.
    float* inPointers[2][16]{};
    AudioBusBuffers inputs[2]{}, outputs[1]{};
    for (size_t i = 0; i < std::min<size_t>(mInputChannels.size(), 2); ++i)
    {
        for (size_t c = 0; c < mInputScratch[i].size() && c < 16; ++c)
            inPointers[i][c] = mInputScratch[i][c].data();
        inputs[i].numChannels = mInputChannels[i];
        inputs[i].channelBuffers32 = inPointers[i];
    }
    outputs[0].numChannels = static_cast<int32>(outputChannels());
    // The VST3 struct wants a non-const pointer array. The caller provides outputChannels()
    // pointers, each with room for the block's clamped frames.
    outputs[0].channelBuffers32 = const_cast<float**>(out);
    translate(block);
    mOutChanges->clear();
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = static_cast<int32>(std::min<uint32_t>(block.frames, static_cast<uint32_t>(mMaxFrames)));
    data.numInputs = static_cast<int32>(std::min<size_t>(mInputChannels.size(), 2));
    data.numOutputs = outputs[0].numChannels > 0 ? 1 : 0;
    data.inputs = inputs;
    data.outputs = outputs;
    data.inputParameterChanges = mChanges.get();
    data.outputParameterChanges = mOutChanges.get();
    data.inputEvents = mEvents.get();
    return mProcessor->process(data) == kResultOk;
}

void Vst3Instance::stopProcessing() noexcept
{
    if (mActive) mProcessor->setProcessing(0);
}

// Writes the blocks end to end into the result's channels, which render() has already sized.
// Measurement starts at block timedFrom, leaving earlier blocks as warm-up.
void Vst3Instance::processBlocks(const std::vector<BlockPlan>& blocks, size_t timedFrom,
                                 const PluginInstance::EnoughRendered& enough, RenderResult& result) noexcept
{
    HostContext::markAudioThread();
    result.wrongThread = !HostContext::isAudioThread();
    float* outPointers[16]{};
    std::vector<float*> inPointers[2];
    AudioBusBuffers inputs[2]{}, outputs[1]{};
    for (size_t i = 0; i < std::min<size_t>(mInputChannels.size(), 2); ++i)
    {
        for (auto& channel : mInputScratch[i])
            inPointers[i].push_back(channel.data());
        inputs[i].numChannels = mInputChannels[i];
        inputs[i].channelBuffers32 = inPointers[i].data();
    }
    outputs[0].numChannels = mOutputChannels.empty() ? 0 : mOutputChannels[0];
    outputs[0].channelBuffers32 = outPointers;
    mProcessor->setProcessing(1);
    int64_t frame = 0;
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        const auto frames = static_cast<int32>(std::min<uint32_t>(blocks[b].frames, static_cast<uint32_t>(mMaxFrames)));
        // The output bus refers to outPointers itself, so moving these entries is enough to make
        // the next call write after the last block.
        for (size_t c = 0; c < result.channels.size(); ++c)
            outPointers[c] = result.channels[c].data() + frame;
        translate(blocks[b]);
        mOutChanges->clear();
        ProcessContext context{};
        context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kTimeSigValid |
                        ProcessContext::kProjectTimeMusicValid | ProcessContext::kBarPositionValid;
        context.sampleRate = mSampleRate;
        context.projectTimeSamples = frame;
        context.tempo = 120.0;
        // 120 BPM is two quarter notes per second. At 48000 Hz, frame 120000 is 2.5 s, thus
        // quarter 5.0, in the 4/4 bar that starts at 4.0.
        context.projectTimeMusic = static_cast<double>(frame) / mSampleRate * 2.0;
        context.barPositionMusic = std::floor(context.projectTimeMusic / 4.0) * 4.0;
        context.timeSigNumerator = 4;
        context.timeSigDenominator = 4;
        ProcessData data{};
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = frames;
        data.numInputs = static_cast<int32>(std::min<size_t>(mInputChannels.size(), 2));
        data.numOutputs = outputs[0].numChannels > 0 ? 1 : 0;
        data.inputs = inputs;
        data.outputs = outputs;
        data.inputParameterChanges = mChanges.get();
        data.outputParameterChanges = mOutChanges.get();
        data.inputEvents = mEvents.get();
        data.processContext = blocks[b].transport ? &context : nullptr;
        const bool timed = b >= timedFrom;
        if (b == timedFrom)
        {
            // The opening reading is stored negated and the closing one added after the loop:
            // -10.0 + 12.5 leaves 2.5.
            result.sleptWaits = -voluntarySwitches();
            result.allThreadsCpuSeconds = -clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
        }
        // This clock counts the calling thread alone; work the plug-in does on other threads shows
        // only in the process-wide total.
        const double before = timed ? clockSeconds(CLOCK_THREAD_CPUTIME_ID) : 0.0;
        const auto wallBefore = std::chrono::steady_clock::now();
        // A failed block is counted but rendering goes on, and its frames keep their place in the
        // output.
        if (mProcessor->process(data) != kResultOk) result.errorBlocks++;
        if (timed)
        {
            result.processCpuSeconds += clockSeconds(CLOCK_THREAD_CPUTIME_ID) - before;
            result.processWallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        }
        frame += frames;
        if (enough && enough(result, static_cast<uint64_t>(frame)))
        {
            // Cuts off the unrendered tail, so the length equals the frames processed.
            for (auto& channel : result.channels)
                channel.resize(static_cast<size_t>(frame));
            break;
        }
    }
    if (timedFrom < blocks.size())
    {
        result.allThreadsCpuSeconds += clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
        result.sleptWaits += voluntarySwitches();
    }
    mProcessor->setProcessing(0);
}

// Parameters whose info call fails are skipped, so a position in the result may differ from the
// controller's index; identify them by id.
std::vector<Vst3ParamInfo> Vst3Instance::params() const
{
    std::vector<Vst3ParamInfo> out;
    if (!mController) return out;
    const int32 n = mController->getParameterCount();
    for (int32 i = 0; i < n; ++i)
    {
        ParameterInfo info{};
        if (mController->getParameterInfo(i, info) != kResultOk) continue;
        out.push_back({info.id, utf16ToUtf8(info.title, 128, 512), info.stepCount, info.defaultNormalizedValue,
                       info.flags, info.unitId});
    }
    return out;
}

// Accepts a title or a decimal id. The first parameter matching either way wins, so "7" may find
// one titled 7 before the one with id 7.
ParamID Vst3Instance::findParam(const std::string& name) const
{
    for (const Vst3ParamInfo& p : params())
        if (p.title == name || std::to_string(p.id) == name) return p.id;
    return kNoParamId;
}

// Leaves out untouched on failure.
bool Vst3Instance::saveState(std::vector<uint8_t>& out) const
{
    if (!mComponent) return false;
    Vst3MemoryStream stream;
    if (mComponent->getState(&stream) != kResultOk) return false;
    out = stream.bytes();
    return true;
}

// Restores the component's state only; create() took the controller from that same object, and it
// gets no separate call.
bool Vst3Instance::loadState(const std::vector<uint8_t>& in) const
{
    if (!mComponent) return false;
    Vst3MemoryStream stream(in);
    return mComponent->setState(&stream) == kResultOk;
}

} // namespace q3host

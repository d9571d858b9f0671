// HarbelMD: construction, initialisation and reset, render, MIDI and notes, the standard
// properties and the class-info state of the music device.

#include "HarbelAU_MD.h"

#include "Core/System/HB_RealTimeThread.h"
#include "Core/Log/HB_STD_Log.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "Engine/Quenta3_AudioMan.h"

#include <algorithm>
#include <cstring>

namespace
{

// Each pair is input channels, then output channels. {0, 2} lets the stereo instrument run with no
// input connected, {2, 2} with a stereo one.
constexpr AUChannelInfo kStereoWithInput[] = {{2, 2}, {0, 2}};
constexpr AUChannelInfo kStereo[] = {{0, 2}};
constexpr AUChannelInfo kMonoWithInput[] = {{0, 1}, {1, 1}};
constexpr AUChannelInfo kMono[] = {{0, 1}};

} // namespace

HarbelMD::HarbelMD(AudioComponentInstance instance, const HB_AU_Bridge::EngineMaker& maker)
    : HB_AU_BridgedUnit(HB_AU_Bridge::Flavour::MusicDevice, instance, 0, 1, 0)
{
    // The length 10 counts the bytes of "initialize" without a terminator and must change with the
    // text. The create call hands over one reference, which CFRelease gives back below.
    CFStringRef initialize = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>("initialize"), 10,
                                                     kCFStringEncodingUTF8, 0);
    SetAFactoryPresetAsCurrent({0, initialize});
    CFRelease(initialize);
    // The engine has to exist before the rest of the constructor, because the bus counts and the
    // channel width are read from its process description. The callback gets this object as its
    // context pointer.
    bridge.createEngine(maker, "AU MusicDevice", &HarbelMD::hostCallback, this);
    bridge.recordCreationTime();
    HB_AudioMan& engine = *bridge.engine();
    engine.renderModeChanged(0);

    const HB_ProcessDescription& description = *engine.getProcessDescription();
    if (description.inputBusses >= 2)
        HB_STD::debugPrint("SetBusCount in - err = %d",
                           static_cast<int32_t>(SetBusCount(kAudioUnitScope_Input, description.inputBusses)));
    if (description.outputBusses >= 2)
        HB_STD::debugPrint("SetBusCount out - err = %d",
                           static_cast<int32_t>(SetBusCount(kAudioUnitScope_Output, description.outputBusses)));
    // A mono engine gets a one-channel copy of the first output's format on its buses. A virtual
    // call inside a constructor stops at this class, so the ChangeStreamFormat used here is
    // HarbelMD's own, with its channel checks.
    if (description.channelsPerBusMax == 1)
    {
        monoBusFormat = HB_AU_Bridge::withChannels(Output(0)->GetStreamFormat(), 1, true);
        HB_STD::debugPrint("Default Number of channels: %d", static_cast<int32_t>(monoBusFormat.mChannelsPerFrame));
        // Bounded by the buses that exist as well as by the engine's number, since a failed
        // SetBusCount above is only logged.
        for (uint32_t bus = 0; bus < std::min(description.inputBusses, InputCount()); ++bus)
            ChangeStreamFormat(kAudioUnitScope_Input, bus, Input(bus)->GetStreamFormat(), monoBusFormat);
        for (uint32_t bus = 0; bus < OutputCount(); ++bus)
            ChangeStreamFormat(kAudioUnitScope_Output, bus, Output(bus)->GetStreamFormat(), monoBusFormat);
    }
}

// An exception that leaves a destructor ends the process, hence the boundary around the engine's
// teardown. The engine goes first, while this object, the context of its callback, is still whole.
HarbelMD::~HarbelMD()
{
    HB_STD::debugPrint("deleting AU MusicDevice");
    HB_CATCH_AT_BOUNDARY("HarbelMD::~HarbelMD", bridge.destroyEngine());
    HB_STD::debugPrint("deleted AU MusicDevice");
}

// Plain function for the engine to call. The context must be the HarbelMD pointer given to
// createEngine, since the cast back from void* checks nothing; the virtual handler then takes
// over.
void HarbelMD::hostCallback(int32_t type, int32_t identifier, void* self)
{
    if (self) static_cast<HarbelMD*>(self)->handleHostCallback(type, identifier);
}

void HarbelMD::handleHostCallback(int32_t type, int32_t identifier)
{
    bridge.handleHostCallback(type, identifier);
}

// --- life ---

bool HarbelMD::canInitializeIO()
{
    const HB_ProcessDescription& description = *bridge.engine()->getProcessDescription();
    const int32_t outputs = static_cast<int32_t>(Output(0)->NumberChannels());
    ausdk::AUIOElement* input = Input(0);
    // With a connected input the pair of input and output widths must match an entry of the
    // channel table. For a stereo engine with one input bus, 2 in and 2 out passes, while 1 in and
    // 2 out matches neither {2, 2} nor {0, 2} and is refused. Without a connection only the output
    // width is checked, further down.
    if (input && input->HasSource())
    {
        const int32_t inputs = static_cast<int32_t>(input->NumberChannels());
        HB_STD::debugPrint("HarbelMD::canInitializeIO %d %d", inputs, outputs);
        const AUChannelInfo* configs = nullptr;
        const uint32_t count = SupportedNumChannels(&configs);
        if (!ausdk::MatchesChannelConfig(configs, count, inputs, outputs)) return false;
        HB_STD::debugPrint("HarbelMD::canInitializeIO - yes");
        return true;
    }
    HB_STD::debugPrint("HarbelMD::Initialize %d %d %d", static_cast<int32_t>(description.channelsPerBusMax),
                       static_cast<int32_t>(description.outputBusses), static_cast<int32_t>(description.inputBusses));
    // A stereo engine with a single output bus insists on exactly two channels; with several
    // output buses this test does not apply.
    if (description.channelsPerBusMax == 2 && outputs != 2 && description.outputBusses == 1) return false;
    if (description.channelsPerBusMax == 1 && description.outputBusses != 0)
    {
        HB_STD::debugPrint("HarbelMD::Initialize outputChannels %d outputBusses %d", outputs,
                           static_cast<int32_t>(description.outputBusses));
        if (outputs >= 2)
        {
            HB_STD::debugPrint("initializing mono plug config with %d channels", outputs);
            return false;
        }
    }
    return true;
}

// The format check comes first, so that a refused configuration leaves the engine untouched. The
// sample rate is written before the engine's reset, and the base class comes last, its status
// being the result.
OSStatus HarbelMD::Initialize()
{
    if (!canInitializeIO()) return kAudioUnitErr_FormatNotSupported;
    HB_STD::debugPrint("Happy To Initialize! mMaxFramesPerSlice : %d", static_cast<int32_t>(GetMaxFramesPerSlice()));
    bridge.writeSampleRate();
    bridge.engine()->reset();
    return ausdk::MusicDeviceBase::Initialize();
}

// Scope and element are ignored: a reset of any part ends the counted notes and resets the whole
// engine. The notes are stopped before the engine's reset, so that the counters and the engine
// start again together.
OSStatus HarbelMD::Reset(AudioUnitScope, AudioUnitElement)
{
    bridge.writeSampleRate();
    for (int32_t channel = 0; channel < 16; ++channel)
    {
        for (int32_t note = 0; note < 128; ++note)
        {
            // The loop runs on a copy of the count because StopNote lowers the member itself. With
            // a count of 3 it sends three stops and the member goes 2, 1, 0, which the assertion
            // below then confirms.
            for (uint16_t held = heldNoteCounts[channel][note]; held > 0; --held)
                StopNote(static_cast<MusicDeviceGroupID>(channel), static_cast<NoteInstanceID>(note), 0);
            // the framework's assertion may throw: never out of an Audio Unit entry
            HB_CATCH_AT_BOUNDARY("HarbelMD::Reset", HB_ASSERT_MSG(heldNoteCounts[channel][note] == 0,
                                                                  "HarbelMD::Reset mismatches left Over Notes"));
        }
        HB_CATCH_AT_BOUNDARY("HarbelMD::Reset", HB_ASSERT_MSG(heldChannelCounts[channel] == 0,
                                                              "HarbelMD::Reset mismatches left Over Notes in channels"));
    }
    bridge.engine()->reset();
    return noErr;
}

// --- render: the host's render thread ---

OSStatus HarbelMD::Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& time, uint32_t frames)
{
    const HB_RealTime::Scope realTime(HB_RealTime::Role::kAudio);
    // The output is always reported as carrying sound, whatever the flags said on entry.
    flags &= ~kAudioUnitRenderAction_OutputIsSilence;
    HB_AudioMan& engine = *bridge.engine();
    globalData& g = *engine.getGlobalData();
    const HB_ProcessDescription& description = *engine.getProcessDescription();
    // Pointers from the last cycle must not survive, because the buffers can differ from one cycle
    // to the next. Whatever is not filled in below stays null for the engine.
    std::fill(std::begin(g.outputs), std::end(g.outputs), nullptr);
    std::fill(std::begin(g.inputs), std::end(g.inputs), nullptr);
    // The thread belongs to the host, so its floating-point mode is saved here and put back after
    // the engine's render. A return added between the two would leave the host with the changed
    // mode.
    const uint32_t controlWord = HB_AudioMan::enableDenormalFlush();

    ausdk::AUIOElement* input = Input(0);
    AudioUnitRenderActionFlags inputFlags = 0;
    // The order of the conditions matters: the pull happens only with a connected source, and
    // inputFlags means something only after it. A failed or silent pull is no render error; both
    // input pointers just stay null.
    if (description.inputBusses != 0 && input && input->HasSource() &&
        input->PullInput(inputFlags, time, 0, frames) == noErr && !(inputFlags & kAudioUnitRenderAction_OutputIsSilence))
    {
        const AudioBufferList& list = input->GetBufferList();
        uint32_t channels = list.mNumberBuffers;
        if (input->NumberChannels() < channels)
        {
            HB_STD::debugPrint("ARRRGH! theInput->NumberChannels() = %d, inBuffer.mNumberBuffers = %d",
                               static_cast<int32_t>(input->NumberChannels()), static_cast<int32_t>(channels));
            // The smaller of the two counts wins, so no channel beyond the element's own format is
            // used.
            channels = input->NumberChannels();
        }
        if (channels == 2 || channels == 1)
        {
            g.inputs[0] = static_cast<float*>(list.mBuffers[0].mData);
            // Index channels - 1 serves both cases: 1 with two channels, 0 with one, so that a
            // mono input feeds both engine inputs. Other channel counts leave them null.
            g.inputs[1] = static_cast<float*>(list.mBuffers[channels - 1].mData);
        }
    }

    const AudioBufferList& out = Output(0)->GetBufferList();
    const uint32_t n = out.mNumberBuffers;
    // Number of slots in g.outputs that belong to the main bus, and so the first slot of the next
    // bus.
    uint32_t busChannels = 1;
    if (description.channelsPerBusMax == 2)
    {
        busChannels = 2;
        if (n >= 1)
        {
            g.outputs[0] = static_cast<float*>(out.mBuffers[0].mData);
            // With a single buffer both engine outputs point to that same buffer, so neither is
            // null.
            g.outputs[1] = static_cast<float*>(out.mBuffers[n >= 2 ? 1 : 0].mData);
        }
    }
    else if (description.channelsPerBusMax == 1 && n >= 1)
    {
        if (n >= 2) HB_STD::debugPrint("ALERT! HarbelMD::AUMDRender numOutChannels is %d", static_cast<int32_t>(n));
        g.outputs[0] = static_cast<float*>(out.mBuffers[0].mData);
    }
    const uint32_t c = description.channelsPerBusMax;
    uint32_t k = busChannels;
    // Each further bus owns c consecutive slots from k. In stereo, bus 1 gets 2 and 3, bus 2 gets
    // 4 and 5, and bus 7 gets 14 and 15, after which k is 16 and the loop ends; in mono, bus 15 is
    // the last. A skipped bus still advances k, so its slots stay null and later buses keep their
    // places.
    for (uint32_t bus = 1; bus < description.outputBusses && k <= 15 && c > 0; ++bus, k += c)
    {
        ausdk::AUIOElement* element = Output(bus);
        if (!element || element->NumberChannels() == 0) continue;
        // The buffer must be prepared for this cycle's frame count before its list is read.
        element->PrepareBuffer(frames);
        const AudioBufferList& list = element->GetBufferList();
        // Two limits: the buffers this bus really has, and the 16 slots the loop may fill.
        for (uint32_t i = 0; i < std::min(c, list.mNumberBuffers) && k + i < 16; ++i)
            g.outputs[k + i] = static_cast<float*>(list.mBuffers[i].mData);
    }

    // Sample rate and transport are brought up to date in each cycle, before the engine renders
    // with them.
    bridge.writeSampleRate();
    bridge.readTransport(frames, false);
    engine.render();
    HB_AudioMan::restoreDenormalFlush(controlWord);
    return noErr;
}

// --- notes and MIDI: the host's MIDI thread ---

OSStatus HarbelMD::StartNote(MusicDeviceInstrumentID, MusicDeviceGroupID group, NoteInstanceID* noteInstance,
                             uint32_t offset, const MusicDeviceNoteParams& params)
{
    // The fraction of the pitch is cut off, so 60.7 counts as note 60. The note number also serves
    // as the instance id, so two starts of the same pitch on one channel share an id; that is why
    // the counters hold numbers and not flags.
    const int32_t note = static_cast<int32_t>(params.mPitch);
    if (noteInstance) *noteInstance = static_cast<NoteInstanceID>(note);
    bridge.startNoteEvent(group, offset, params);
    // The low four bits of the group give the channel, so group 17 counts as channel 1 and the
    // index stays inside the 16 rows. The bridge gets the group unmasked.
    const int32_t channel = static_cast<int32_t>(group & 15);
    // A pitch outside 0 to 127 still goes to the bridge but has no counter.
    if (note >= 0 && note < 128)
    {
        ++heldNoteCounts[channel][note];
        ++heldChannelCounts[channel];
    }
    return noErr;
}

OSStatus HarbelMD::StopNote(MusicDeviceGroupID group, NoteInstanceID noteInstance, uint32_t offset)
{
    // The stop is passed on before the counters are looked at, so a note that was never counted is
    // stopped as well; HandleAllSoundOff relies on this.
    bridge.stopNoteEvent(group, noteInstance, offset);
    const int32_t channel = static_cast<int32_t>(group & 15);
    const int32_t note = static_cast<int32_t>(noteInstance & 0xFF);
    // The mask leaves 0 to 255, hence the test against 128. The test for more than zero keeps a
    // surplus stop from wrapping the unsigned counter to 65535.
    if (note < 128 && heldNoteCounts[channel][note] > 0) --heldNoteCounts[channel][note];
    if (note < 128 && heldChannelCounts[channel] > 0) --heldChannelCounts[channel];
    return noErr;
}

OSStatus HarbelMD::HandleNoteOn(uint8_t channel, uint8_t note, uint8_t velocity, uint32_t offset)
{
    // In MIDI a note-on with velocity 0 means note-off, so it must lower the counters instead of
    // raising them.
    if (velocity == 0) return StopNote(channel, note, offset);
    NoteInstanceID instance = 0;
    return StartNote(0, channel, &instance, offset,
                     {2, static_cast<float>(note), static_cast<float>(velocity & 0x7F)});
}

// The release velocity is dropped, as StopNote has no place for it.
OSStatus HarbelMD::HandleNoteOff(uint8_t channel, uint8_t note, uint8_t, uint32_t offset)
{
    return StopNote(channel, note, offset);
}

OSStatus HarbelMD::HandlePitchWheel(uint8_t channel, uint8_t lsb, uint8_t msb, uint32_t offset)
{
    bridge.pitchWheel(channel, lsb, msb, offset);
    return noErr;
}

// Only an event is queued. The held counters keep their values, so a note-off that follows still
// finds its count.
OSStatus HarbelMD::HandleAllNotesOff(uint8_t channel)
{
    bridge.queueEvent(8, channel & 15, 0, 0.f, 0.f); // the message's own channel
    return noErr;
}

// Stops go out for all 128 notes of the channel, counted or not, followed by the channel's own
// event. The engine reset at the end takes no channel, so it also reaches notes of the other
// channels.
OSStatus HarbelMD::HandleAllSoundOff(uint8_t channel)
{
    HB_STD::debugPrint("OSTREL HandleAllSoundOff");
    for (uint32_t note = 0; note < 128; ++note)
        StopNote(channel, note, 0);
    bridge.queueEvent(8, channel & 15, 0, 0.f, 0.f);
    if (HB_AudioMan* engine = bridge.engine()) engine->reset();
    return noErr;
}

OSStatus HarbelMD::HandleProgramChange(uint8_t, uint8_t program)
{
    bridge.programChange(program);
    return noErr;
}

OSStatus HarbelMD::HandleControlChange(uint8_t channel, uint8_t controller, uint8_t value, uint32_t offset)
{
    // Controllers go to the engine's MIDI learn with their offset; the answer is noErr even when
    // there is no engine.
    if (HB_AudioMan* engine = bridge.engine()) engine->processMidiLearn(channel, controller, value, offset);
    return noErr;
}

OSStatus HarbelMD::HandleChannelPressure(uint8_t channel, uint8_t value, uint32_t offset)
{
    // Key -1 marks pressure for the whole channel; HandlePolyPressure uses the same call with a
    // real key.
    bridge.pressure(channel, -1, value, offset);
    return noErr;
}

OSStatus HarbelMD::HandlePolyPressure(uint8_t channel, uint8_t key, uint8_t value, uint32_t offset)
{
    bridge.pressure(channel, key, value, offset);
    return noErr;
}

// --- formats ---

double HarbelMD::GetLatency()
{
    return bridge.latencySeconds();
}

// The table follows the engine's channel width and whether it has exactly one input bus. Stereo
// with one input bus gives two entries; stereo with none or with two gives only {0, 2}. The tables
// are static, so the pointer stays valid after the call, and a null configs asks for the count
// alone.
uint32_t HarbelMD::SupportedNumChannels(const AUChannelInfo** configs)
{
    const HB_ProcessDescription& description = *bridge.engine()->getProcessDescription();
    const bool oneInput = description.inputBusses == 1;
    const AUChannelInfo* table = kStereo;
    uint32_t count = 1;
    // The comma joins both assignments under the one condition; table and count must change
    // together.
    if (description.channelsPerBusMax == 2 && oneInput) table = kStereoWithInput, count = 2;
    if (description.channelsPerBusMax == 1) table = oneInput ? kMonoWithInput : kMono, count = oneInput ? 2 : 1;
    if (configs) *configs = table;
    return count;
}

OSStatus HarbelMD::ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                      const AudioStreamBasicDescription& previous,
                                      const AudioStreamBasicDescription& next)
{
    const HB_ProcessDescription& description = *bridge.engine()->getProcessDescription();
    const uint32_t channels = next.mChannelsPerFrame;
    const uint32_t maxChannels = description.channelsPerBusMax;
    // Outputs are checked only when the channel count changes, so a new sample rate alone passes.
    if (scope == kAudioUnitScope_Output && channels != previous.mChannelsPerFrame)
    {
        // The whole && expression is the condition of the ?:. A mono engine with output buses
        // refuses more than one channel; otherwise anything but two is refused.
        const bool refused = maxChannels == 1 && description.outputBusses != 0 ? channels > 1 : channels != 2;
        if (refused) return kAudioUnitErr_InvalidParameter;
    }
    if (scope == kAudioUnitScope_Input)
    {
        // By default an input accepts only zero channels. Just an engine with exactly one input
        // bus gets more: up to one channel in mono, zero or two in stereo.
        bool refused = channels != 0;
        if (maxChannels == 1 && description.inputBusses == 1) refused = channels > 1;
        if (maxChannels == 2 && description.inputBusses == 1) refused = channels != 0 && channels != 2;
        if (refused) return kAudioUnitErr_InvalidParameter;
    }
    return ausdk::MusicDeviceBase::ChangeStreamFormat(scope, element, previous, next);
}

// --- properties and parameters ---

OSStatus HarbelMD::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                   uint32_t& size, bool& writable)
{
    // The bridge is asked first, and an answer from it is final even if it is an error; the base
    // class sees only what the bridge leaves open.
    if (const auto answer = bridge.getPropertyInfo(id, scope, element, size, writable)) return *answer;
    return ausdk::MusicDeviceBase::GetPropertyInfo(id, scope, element, size, writable);
}

OSStatus HarbelMD::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data)
{
    if (const auto answer = bridge.getProperty(id, scope, element, data)) return *answer;
    const OSStatus result = ausdk::MusicDeviceBase::GetProperty(id, scope, element, data);
    if (id == kAudioUnitProperty_BypassEffect && scope == kAudioUnitScope_Global)
        HB_STD::debugPrint("GetProperty kAudioUnitProperty_BypassEffect -> %d", static_cast<int32_t>(result));
    return result;
}

OSStatus HarbelMD::SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                               const void* data, uint32_t size)
{
    if (const auto answer = bridge.setProperty(id, scope, element, data, size)) return *answer;
    // The offline switch is passed to the bridge and still goes on to the base class, whose status
    // is the one returned.
    if (id == kAudioUnitProperty_OfflineRender) bridge.offlineRender(data, size);
    const OSStatus result = ausdk::MusicDeviceBase::SetProperty(id, scope, element, data, size);
    if (id == kAudioUnitProperty_BypassEffect)
        HB_STD::debugPrint("SetProperty kAudioUnitProperty_BypassEffect -> %d", static_cast<int32_t>(result));
    return result;
}

// --- class info ---

OSStatus HarbelMD::RestoreState(const ausdk::Plist& list)
{
    HB_STD::debugPrint("HarbelMD::RestoreState");
    // The check runs before anything is changed, so a refused list leaves the current state in
    // place.
    const OSStatus check = bridge.checkRestore(list);
    if (check != noErr) return check;
    if (const ausdk::PlistData* state = list.getData("HB_STATE"))
    {
        if (list.getInt32("HB_IMPORT_ID"))
        {
            // the import is a stub that restores nothing: say so instead of reporting success
            bridge.engine()->importStateInfo();
            return kAudioUnitErr_InvalidPropertyValue;
        }
        // A failure returns before the preset name and the render settings are touched. A list
        // without HB_STATE skips this block and restores only those two.
        if (!bridge.restoreEngineState(*state)) return kAudioUnitErr_InvalidPropertyValue;
    }
    std::string name;
    if (const std::string* given = list.getText("name"))
        name = *given;
    else
    {
        // Without a name in the list the engine is asked for its own, after its state was
        // restored, so that the name belongs to the new state.
        char buffer[255] = {};
        bridge.engine()->getPresetName(buffer, sizeof(buffer));
        name = buffer;
    }
    // An empty name leaves the present preset as it is.
    if (!name.empty()) bridge.setPresentPreset(name.c_str());
    bridge.restoreRenderSettings(list);
    return noErr;
}

extern "C" AudioComponentPlugInInterface* HarbelMDFactory(const AudioComponentDescription* description)
{
    return ausdk::AUBaseFactory<HarbelMD>::Factory(description);
}

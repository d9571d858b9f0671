// HarbelAU: construction, initialisation, channel tables and layouts, render and buffer-list
// processing, MIDI and notes, properties and the class-info state of the effect.

#include "HarbelAU.h"

#include "Core/System/HB_RealTimeThread.h"
#include "Core/Log/HB_STD_Log.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Instances/HB_PluginDefinition.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "Engine/Quenta3_AudioMan.h"
#include "Engine/Quenta3_PluginDefinitions.h"

#include <algorithm>
#include <cstring>

namespace
{

// With a side chain (two input buses), then without; counted by SupportedNumChannels.
constexpr AUChannelInfo kSideChainTable[] = {{1, 0},  {1, 1},  {1, 2},  {2, 0},  {2, 2},    {3, 0},  {3, 3},
                                             {4, 0},  {4, 4},  {5, 0},  {5, 5},  {6, 0},    {6, 6},  {7, 0},
                                             {7, 7},  {8, 0},  {8, 8},  {9, 0},  {9, 9},    {10, 10}, {11, 11},
                                             {12, 12}, {13, 13}, {14, 14}, {15, 15}, {16, 16}, {100, 100}, {0, 0}};
// The answer given to the host is a leading part of this table, so entries must stay in rising
// channel order: counting stops at the first pair that does not fit.
constexpr AUChannelInfo kMainTable[] = {{1, 1},   {1, 2},   {2, 2},   {3, 3},   {4, 4},   {5, 5},
                                        {6, 6},   {7, 7},   {8, 8},   {9, 9},   {10, 10}, {11, 11},
                                        {12, 12}, {13, 13}, {14, 14}, {15, 15}, {16, 16}, {100, 100}};

// Ordered by falling channel count: 8, 6, 5, 4, 3, 2, 1. GetChannelLayoutTags hands out a tail of
// this list, so a new tag must keep the order and the index table there must follow. No entry has
// seven channels.
constexpr AudioChannelLayoutTag kLayoutTags[] = {
    kAudioChannelLayoutTag_MPEG_7_1_C, kAudioChannelLayoutTag_MPEG_5_1_A, kAudioChannelLayoutTag_MPEG_5_0_B,
    kAudioChannelLayoutTag_DVD_10,     kAudioChannelLayoutTag_MPEG_3_0_A, kAudioChannelLayoutTag_Stereo,
    kAudioChannelLayoutTag_Mono};

// The caller owns the returned string and must release it.
CFStringRef makeName(const char* text)
{
    return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text), static_cast<CFIndex>(std::strlen(text)),
                                   kCFStringEncodingUTF8, 0);
}

} // namespace

// The engine has to exist before the bus counts and stream formats are set, because both are taken
// from its process description, and ChangeStreamFormat reads that description again.
HarbelAU::HarbelAU(AudioComponentInstance instance, const HB_AU_Bridge::EngineMaker& maker)
    : HB_AU_BridgedUnit(HB_AU_Bridge::Flavour::Effect, instance, true)
{
    CFStringRef initialize = makeName("initialize");
    SetAFactoryPresetAsCurrent({0, initialize});
    CFRelease(initialize);
    bridge.createEngine(maker, "AU MIDIEffect", &HarbelAU::hostCallback, this);
    const HB_ProcessDescription& description = *bridge.engine()->getProcessDescription();
    SetBusCount(kAudioUnitScope_Input, description.inputBusses);
    SetBusCount(kAudioUnitScope_Output, description.outputBusses);
    bridge.recordCreationTime();

    // A minimum above two wins; otherwise the unit starts in stereo, or in mono if that is the
    // maximum. Minimum 1 and maximum 8 give 2, maximum 1 gives 1, minimum 6 gives 6.
    const uint32_t channels = description.channelsPerBusMin > 2 ? description.channelsPerBusMin
                                                                 : std::min<uint32_t>(description.channelsPerBusMax, 2);
    if (Output(0) && Output(0)->NumberChannels() != description.channelsPerBusMax)
    {
        // Output 0's format is the model for each bus set here, so inputs and outputs start with
        // the same stream format and differ from it only in the channel count.
        const AudioStreamBasicDescription format = HB_AU_Bridge::withChannels(Output(0)->GetStreamFormat(), channels, true);
        // Bounded by the buses that really exist as well as by the described number, since
        // Input(bus) is dereferenced.
        for (uint32_t bus = 0; bus < std::min(description.inputBusses, InputCount()); ++bus)
            ChangeStreamFormat(kAudioUnitScope_Input, bus, Input(bus)->GetStreamFormat(), format);
        for (uint32_t bus = 0; bus < OutputCount(); ++bus)
            ChangeStreamFormat(kAudioUnitScope_Output, bus, Output(bus)->GetStreamFormat(), format);
    }
}

// The engine is destroyed in the destructor body, while the unit that its host callback points to
// is still whole; base classes go only afterwards.
HarbelAU::~HarbelAU()
{
    HB_STD::debugPrint("deleting AU MIDIEffect");
    HB_CATCH_AT_BOUNDARY("HarbelAU::~HarbelAU", bridge.destroyEngine());
    HB_STD::debugPrint("deleted AU MIDIEffect");
}

// A plain function the engine can call; self is the pointer handed to createEngine, and a null one
// is ignored.
void HarbelAU::hostCallback(int32_t type, int32_t identifier, void* self)
{
    if (self) static_cast<HarbelAU*>(self)->handleHostCallback(type, identifier);
}

void HarbelAU::handleHostCallback(int32_t type, int32_t identifier)
{
    bridge.handleHostCallback(type, identifier);
}

// --- life ---

OSStatus HarbelAU::Initialize()
{
    const HB_ProcessDescription& description = *bridge.engine()->getProcessDescription();
    ausdk::AUIOElement* input = Input(0);
    ausdk::AUIOElement* output = Output(0);
    if (!input || !output) return kAudioUnitErr_FailedInitialization;
    const uint32_t inputs = input->NumberChannels(), outputs = output->NumberChannels();
    // With unequal counts, such as mono in and stereo out, there are not enough input buffers to
    // double as output buffers, so processing in place is turned off.
    if (inputs != outputs) SetProcessesInPlace(false);
    // Accepts 1 <= inputs <= outputs <= maximum. With a maximum of 2, the pairs 1 to 1, 1 to 2 and
    // 2 to 2 pass, while 2 to 1 fails.
    if (outputs < 1 || outputs > description.channelsPerBusMax || inputs < 1 || inputs > outputs)
        return kAudioUnitErr_FailedInitialization;
    // The second input is the side chain; a name it already carries is kept.
    if (description.inputBusses >= 2 && Input(1) && !Input(1)->GetName())
    {
        CFStringRef name = makeName("External Sidechain");
        Input(1)->SetName(name);
        CFRelease(name);
    }
    // The sample rate goes over before the reset, so the engine restarts with the current rate in
    // place. The base class initialises last, once the channel check has passed.
    bridge.writeSampleRate();
    bridge.engine()->reset();
    return ausdk::AUMIDIEffectBase::Initialize();
}

// Scope and element are ignored: a reset of any part resets the whole engine.
OSStatus HarbelAU::Reset(AudioUnitScope, AudioUnitElement)
{
    bridge.writeSampleRate();
    bridge.engine()->reset();
    return noErr;
}

// --- channels ---

uint32_t HarbelAU::SupportedNumChannels(const AUChannelInfo** configs)
{
    // Returns how many leading entries of the chosen table apply. A null configs asks for the
    // count alone.
    const HB_ProcessDescription& description = *bridge.engine()->getProcessDescription();
    const uint32_t c = description.channelsPerBusMax;
    uint32_t count = 0;
    if (description.inputBusses == 2)
    {
        if (configs) *configs = kSideChainTable;
        // The first entry has no outputs and would pass the test below even with a maximum of 0,
        // so that case ends here.
        if (c == 0) return 0;
        // an entry is taken while its outputs fit; the next is looked at while its inputs fit
        while (count + 1 < std::size(kSideChainTable) && static_cast<uint16_t>(kSideChainTable[count].outChannels) <= c)
        {
            ++count;
            // For a maximum of 2, five entries are taken, up to {2, 2}, and {3, 0} stops the
            // count. Its outputs would fit, so only this look at the inputs keeps it out. The
            // closing {0, 0} is never counted; it keeps this read inside the table after {100,
            // 100} has been taken.
            if (static_cast<uint16_t>(kSideChainTable[count].inChannels) > c) break;
        }
        return count;
    }
    if (configs) *configs = kMainTable;
    // The size test comes first so that the index never passes the end. A maximum of 2 gives 3
    // entries and 6 gives 7; {100, 100} needs a maximum of at least 100.
    while (count < std::size(kMainTable) && (kMainTable[count].inChannels != 100 || c >= 100) &&
           (static_cast<uint32_t>(kMainTable[count].inChannels) <= c ||
            static_cast<uint32_t>(kMainTable[count].outChannels) <= c))
        ++count;
    return count;
}

OSStatus HarbelAU::ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                      const AudioStreamBasicDescription& previous,
                                      const AudioStreamBasicDescription& next)
{
    // Formats are fixed while the unit is initialised; the host has to uninitialise it first.
    if (IsInitialized()) return kAudioUnitErr_Initialized;
    const HB_ProcessDescription& description = *bridge.engine()->getProcessDescription();
    const uint32_t channels = next.mChannelsPerFrame;
    const bool outsideRange = channels < 1 || channels > description.channelsPerBusMax;
    // Only a new channel count is checked here. A change of sample rate alone goes straight to the
    // base class.
    if (channels != previous.mChannelsPerFrame)
    {
        if (scope == kAudioUnitScope_Input && outsideRange && element < description.inputBusses)
            return kAudioUnitErr_InvalidParameter;
        if (scope == kAudioUnitScope_Output && (outsideRange || element >= description.outputBusses))
            return kAudioUnitErr_InvalidParameter;
    }
    return ausdk::AUMIDIEffectBase::ChangeStreamFormat(scope, element, previous, next);
}

uint32_t HarbelAU::GetChannelLayoutTags(AudioUnitScope scope, AudioUnitElement element, AudioChannelLayoutTag* tags)
{
    ausdk::AUIOElement* io = scope == kAudioUnitScope_Input ? Input(element) : Output(element);
    // Any scope but input has picked an output element above; this test sends foreign scopes and
    // missing elements to the base class before that element is used.
    if ((scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Output) || !io)
        return ausdk::AUMIDIEffectBase::GetChannelLayoutTags(scope, element, tags);
    // Must run before gPluginDefinitions is read on the next line.
    Quenta3_initialiseTables();
    const int32_t channels =
        std::min(static_cast<int32_t>(io->NumberChannels()), gPluginDefinitions[0].channelsPerBusMax);
    if (channels < 1 || channels > 8)
    {
        HB_STD::debugPrint("HarbelAU::GetChannelLayoutTags: Unhandled channel number!");
        return 0;
    }
    // the widest layout of the count first, then every narrower one down to mono
    const int32_t widest[9] = {0, 6, 5, 4, 3, 2, 1, 1, 0};
    // The index table tells how many wide layouts to skip. Two channels skip 5 of 7 and leave
    // stereo and mono; eight skip none; seven skip 1, as six do, and start at 5.1.
    const uint32_t count = static_cast<uint32_t>(std::size(kLayoutTags)) - static_cast<uint32_t>(widest[channels]);
    std::copy(std::end(kLayoutTags) - count, std::end(kLayoutTags), tags);
    return count;
}

// --- render: the host's render thread ---

OSStatus HarbelAU::Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& time, uint32_t frames)
{
    // Lives until the function returns, so it covers the side chain pull and the engine's work
    // alike.
    const HB_RealTime::Scope realTime(HB_RealTime::Role::kAudio);
    ausdk::AUIOElement* input = Input(0);
    if (!input || !input->HasSource()) return kAudioUnitErr_NoConnection;
    const HB_ProcessDescription& description = *bridge.engine()->getProcessDescription();
    if (description.inputBusses >= 2 && Input(1) && Input(1)->HasSource())
    {
        // The side chain is pulled before the base class renders, because ProcessBufferLists reads
        // its buffer list during that call. It gets flags of its own, so the main bus's flags stay
        // untouched.
        AudioUnitRenderActionFlags sideFlags = 0;
        Input(1)->PullInput(sideFlags, time, 1, frames);
    }
    const OSStatus result = ausdk::AUMIDIEffectBase::Render(flags, time, frames);
    if (result != noErr) HB_STD::debugPrint("error %d", static_cast<int32_t>(result));
    return result;
}

OSStatus HarbelAU::ProcessBufferLists(AudioUnitRenderActionFlags& flags, const AudioBufferList& input,
                                      AudioBufferList& output, uint32_t frames)
{
    // The engine may sound while its input is silent, as in a decay, so the output must not be
    // passed on as silence.
    flags &= ~kAudioUnitRenderAction_OutputIsSilence;
    HB_AudioMan& engine = *bridge.engine();
    globalData& g = *engine.getGlobalData();
    const HB_ProcessDescription& description = *engine.getProcessDescription();
    // Stores pointers only and copies no audio, so the slots hold for this render call. At most 16
    // channels are used, and slots beyond the count become null.
    auto point = [](float* (&slots)[16], const AudioBufferList& list, uint32_t count)
    {
        count = std::min({count, list.mNumberBuffers, 16u});
        std::fill(std::begin(slots), std::end(slots), nullptr);
        for (uint32_t c = 0; c < count; ++c)
            slots[c] = static_cast<float*>(list.mBuffers[c].mData);
        if (count == 1) slots[1] = slots[0]; // a single channel feeds both sides
    };
    // Cleared on each call, so a side chain that was disconnected leaves no old buffer pointers
    // behind.
    std::fill(std::begin(g.sideChains), std::end(g.sideChains), nullptr);
    ausdk::AUIOElement* sideChain = description.inputBusses >= 2 ? Input(1) : nullptr;
    if (sideChain && sideChain->HasSource())
        point(g.sideChains, sideChain->GetBufferList(), sideChain->NumberChannels());
    // With mono in and stereo out, input slots 0 and 1 share one buffer while the output slots
    // have one each. A mono output likewise has both slots on the same buffer.
    point(g.inputs, input, Input(0)->NumberChannels());
    point(g.outputs, output, output.mNumberBuffers);
    // The transport is read before the engine renders, so the block is computed with the position
    // that belongs to it.
    bridge.readTransport(frames, true);
    engine.render();
    return noErr;
}

// --- notes and MIDI ---

OSStatus HarbelAU::StartNote(MusicDeviceInstrumentID, MusicDeviceGroupID group, NoteInstanceID* noteInstance,
                             uint32_t offset, const MusicDeviceNoteParams& params)
{
    // The instance id is the pitch cut to a whole number: 60.5 gives 60. HandleNoteOff can
    // therefore stop a note by its MIDI number, without a table of running notes.
    if (noteInstance) *noteInstance = static_cast<NoteInstanceID>(static_cast<int32_t>(params.mPitch));
    bridge.startNoteEvent(group, offset, params);
    return noErr;
}

OSStatus HarbelAU::StopNote(MusicDeviceGroupID group, NoteInstanceID note, uint32_t offset)
{
    bridge.stopNoteEvent(group, note, offset);
    return noErr;
}

OSStatus HarbelAU::HandleNoteOn(uint8_t channel, uint8_t note, uint8_t velocity, uint32_t offset)
{
    // In MIDI a note-on with velocity 0 is a note-off.
    if (velocity == 0) return StopNote(channel, note, offset);
    NoteInstanceID instance = 0;
    // The leading 2 is the argument count, for pitch and velocity. The channel serves as the
    // group, and the returned id is dropped because it equals the note number.
    return StartNote(0, channel, &instance, offset,
                     {2, static_cast<float>(note), static_cast<float>(velocity & 0x7F)});
}

OSStatus HarbelAU::HandleNoteOff(uint8_t channel, uint8_t note, uint8_t, uint32_t offset)
{
    return StopNote(channel, note, offset);
}

OSStatus HarbelAU::HandlePitchWheel(uint8_t channel, uint8_t lsb, uint8_t msb, uint32_t offset)
{
    bridge.pitchWheel(channel, lsb, msb, offset);
    return noErr;
}

OSStatus HarbelAU::HandleAllNotesOff(uint8_t channel)
{
    // Sends a stop for each of the 128 MIDI notes at the start of the block, sounding or not.
    for (uint32_t note = 0; note < 128; ++note)
        StopNote(channel, note, 0);
    return noErr;
}

OSStatus HarbelAU::HandleProgramChange(uint8_t, uint8_t program)
{
    bridge.programChange(program);
    return noErr;
}

OSStatus HarbelAU::HandleControlChange(uint8_t channel, uint8_t controller, uint8_t value, uint32_t offset)
{
    HB_AudioMan* engine = bridge.engine();
    if (!engine) return noErr;
    // Controller 64, the sustain pedal, is queued with its offset like a note event; other
    // controllers go directly to MIDI learn, without their offset.
    if (controller == 64)
        bridge.queueEvent(10, channel, offset, 64.f, static_cast<float>(value));
    else
        engine->processMidiLearn(channel, controller, value, 0);
    return noErr;
}

OSStatus HarbelAU::HandleChannelPressure(uint8_t channel, uint8_t value, uint32_t offset)
{
    // Key -1 marks pressure for the whole channel; HandlePolyPressure passes a real key through
    // the same call.
    bridge.pressure(channel, -1, value, offset);
    return noErr;
}

OSStatus HarbelAU::HandlePolyPressure(uint8_t channel, uint8_t key, uint8_t value, uint32_t offset)
{
    bridge.pressure(channel, key, value, offset);
    return noErr;
}

// --- properties, parameters and state ---

double HarbelAU::GetLatency()
{
    HB_AudioMan& engine = *bridge.engine();
    const HB_ProcessDescription& description = *engine.getProcessDescription();
    // The log line shows samples, while the host is given seconds.
    HB_STD::debugPrint("%s picks up latency from %s AU, which says it's %d samples", engine.getHostName(),
                       description.sub, static_cast<int32_t>(description.latencySamples));
    return bridge.latencySeconds();
}

OSStatus HarbelAU::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                   uint32_t& size, bool& writable)
{
    // The bridge is asked first, and an error code from it is an answer too: the base class is
    // tried only when the bridge has none. GetProperty and SetProperty keep the same order, so
    // size and data come from the same side.
    if (const auto answer = bridge.getPropertyInfo(id, scope, element, size, writable)) return *answer;
    return ausdk::AUMIDIEffectBase::GetPropertyInfo(id, scope, element, size, writable);
}

OSStatus HarbelAU::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data)
{
    if (const auto answer = bridge.getProperty(id, scope, element, data)) return *answer;
    return ausdk::AUMIDIEffectBase::GetProperty(id, scope, element, data);
}

OSStatus HarbelAU::SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                               const void* data, uint32_t size)
{
    if (const auto answer = bridge.setProperty(id, scope, element, data, size)) return *answer;
    // Handled here after the bridge has passed on it, and not forwarded to the base class.
    if (id == kAudioUnitProperty_OfflineRender)
    {
        bridge.offlineRender(data, size);
        return noErr;
    }
    return ausdk::AUMIDIEffectBase::SetProperty(id, scope, element, data, size);
}

OSStatus HarbelAU::RestoreState(const ausdk::Plist& list)
{
    HB_STD::debugPrint("Harbel::RestoreState");
    // Checked before anything is changed, so a rejected list leaves engine, preset name and render
    // settings as they were.
    const OSStatus check = bridge.checkRestore(list);
    if (check != noErr) return check;
    // A list without an engine state is accepted and the rest still applies. A state the engine
    // refuses ends the restore before the name and render settings are touched.
    if (const ausdk::PlistData* state = list.getData("HB_STATE"))
        if (!bridge.restoreEngineState(*state)) return kAudioUnitErr_InvalidPropertyValue;
    if (const std::string* name = list.getText("name")) bridge.setPresentPreset(name->c_str());
    bridge.restoreRenderSettings(list);
    return noErr;
}

// C linkage keeps the name unmangled, so the system can find the factory by name.
extern "C" AudioComponentPlugInInterface* HarbelAUFactory(const AudioComponentDescription* description)
{
    return ausdk::AUBaseFactory<HarbelAU>::Factory(description);
}

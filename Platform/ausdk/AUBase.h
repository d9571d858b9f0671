#pragma once
/* The Audio Unit stand-in's base classes, with only the base behaviour the wrappers call:
   elements (buses with stream formats, names, input sources and pull, buffer lists), the life
   cycle, property dispatch (size, then data; writable flags; change notices recorded for the
   tests), the global parameter store, the host's musical callbacks, class-info save and restore
   and presets. AUMIDIBase decodes MIDI to its handlers; MusicDeviceBase and AUMIDIEffectBase
   (AUEffectBase.h) combine them as the wrappers derive from them.

   Host entries (Dispatch..., DoRender, DoInitialize, ...) never throw: what the unit throws is
   caught at that boundary and answered as an error. */

#include "Platform/ausdk/AUPlist.h"
#include "Platform/ausdk/AUTypes.h"

#include <map>
#include <memory>
#include <vector>

namespace ausdk
{

// An {inputs, outputs} list entry matches a channel count pair (negative entries are wildcards).
bool MatchesChannelConfig(const AUChannelInfo* configs, uint32_t count, int32_t inputs, int32_t outputs);

class AUIOElement
{
  public:
    using RenderCallback = OSStatus (*)(void* ref, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time,
                                        uint32_t bus, uint32_t frames, AudioBufferList* data);
    AUIOElement();
    ~AUIOElement();
    AUIOElement(const AUIOElement&) = delete;
    AUIOElement& operator=(const AUIOElement&) = delete;

    const AudioStreamBasicDescription& GetStreamFormat() const { return mFormat; }
    void SetStreamFormat(const AudioStreamBasicDescription& format) { mFormat = format; }
    uint32_t NumberChannels() const { return mFormat.mChannelsPerFrame; }
    CFStringRef GetName() const { return mName; }
    void SetName(CFStringRef name); // retained

    // Input side: a source is a render callback (our stand-in of a connection too).
    void SetRenderCallback(RenderCallback callback, void* ref);
    bool HasSource() const { return mCallback != nullptr; }
    OSStatus PullInput(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& time, uint32_t bus, uint32_t frames);

    // Buffers: storage sized at initialisation (main thread); a render only points at it.
    void AllocateBuffer(uint32_t maxFrames);
    OSStatus PrepareBuffer(uint32_t frames);
    AudioBufferList& GetBufferList() { return mList; }

  private:
    AudioStreamBasicDescription mFormat;
    CFStringRef mName = nullptr;
    RenderCallback mCallback = nullptr;
    void* mCallbackRef = nullptr;
    std::vector<float> mStorage; // channels * max frames
    uint32_t mMaxFrames = 0;
    AudioBufferList mList{};
};

// A change notice the unit sent to its property listeners.
struct PropertyNotice
{
    AudioUnitPropertyID id;
    AudioUnitScope scope;
    AudioUnitElement element;
};

class AUBase
{
  public:
    static constexpr uint32_t kDefaultMaxFramesPerSlice = 1156;
    static constexpr uint32_t kMaxBuses = 16;

    AUBase(AudioComponentInstance instance, uint32_t numInputs, uint32_t numOutputs, uint32_t numGroups = 0);
    virtual ~AUBase();
    AUBase(const AUBase&) = delete;
    AUBase& operator=(const AUBase&) = delete;

    // --- the host's entries ---
    OSStatus DoInitialize();
    void DoCleanup();
    OSStatus DoReset();
    // Renders output bus `bus` into io (buffers with null data get the bus's own storage);
    // Render runs once per new time stamp.
    OSStatus DoRender(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& time, uint32_t bus, uint32_t frames,
                      AudioBufferList& io);
    OSStatus DispatchGetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     uint32_t* size, bool* writable);
    // data null: the size only. A buffer shorter than the property gets its first *ioSize bytes.
    OSStatus DispatchGetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data,
                                 uint32_t* ioSize);
    OSStatus DispatchSetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 const void* data, uint32_t size);
    OSStatus DispatchGetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                  float* value);
    OSStatus DispatchSetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                  float value, uint32_t offset);
    void SetHostCallbacks(const HostCallbackInfo& info) { mHostCallbacks = info; }

    // --- the virtual operations, in the order the wrappers' tables list them ---
    virtual OSStatus Initialize();
    virtual void Cleanup() {}
    virtual OSStatus Reset(AudioUnitScope scope, AudioUnitElement element);
    virtual OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     uint32_t& size, bool& writable);
    virtual OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data);
    virtual OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 const void* data, uint32_t size);
    virtual OSStatus GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                  AudioUnitParameterValue& value);
    virtual OSStatus SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                  AudioUnitParameterValue value, uint32_t offset);
    virtual bool CanScheduleParameters() const = 0;
    virtual OSStatus Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& time, uint32_t frames);
    virtual OSStatus GetParameterList(AudioUnitScope scope, AudioUnitParameterID* list, uint32_t& count);
    virtual OSStatus GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id, AudioUnitParameterInfo& info);
    virtual OSStatus SaveState(Plist* out);
    virtual OSStatus RestoreState(const Plist& list);
    virtual OSStatus GetParameterValueStrings(AudioUnitScope scope, AudioUnitParameterID id, CFArrayRef* strings);
    virtual OSStatus GetPresets(CFArrayRef* presets) const;
    virtual OSStatus NewFactoryPresetSet(const AUPreset& preset);
    virtual double GetLatency() { return 0.0; }
    virtual double GetTailTime() { return 0.0; }
    virtual bool SupportsTail() { return false; }
    virtual bool StreamFormatWritable(AudioUnitScope scope, AudioUnitElement element);
    virtual uint32_t SupportedNumChannels(const AUChannelInfo** configs);
    virtual OSStatus ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                        const AudioStreamBasicDescription& previous,
                                        const AudioStreamBasicDescription& next);
    virtual uint32_t GetChannelLayoutTags(AudioUnitScope scope, AudioUnitElement element,
                                          AudioChannelLayoutTag* tags);

    // --- for the derived classes ---
    AUIOElement* Input(uint32_t bus);
    AUIOElement* Output(uint32_t bus);
    uint32_t InputCount() const { return static_cast<uint32_t>(mInputs.size()); }
    uint32_t OutputCount() const { return static_cast<uint32_t>(mOutputs.size()); }
    OSStatus SetBusCount(AudioUnitScope scope, uint32_t count);
    bool IsInitialized() const { return mInitialized; }
    uint32_t GetMaxFramesPerSlice() const { return mMaxFramesPerSlice; }
    const AudioComponentDescription& GetComponentDescription() const { return mDescription; }
    void PropertyChanged(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element);
    const std::vector<PropertyNotice>& Notices() const { return mNotices; }
    void ClearNotices() { mNotices.clear(); }
    const AUPreset& PresentPreset() const { return mPresentPreset; }
    OSStatus SetAFactoryPresetAsCurrent(const AUPreset& preset);
    OSStatus CallHostBeatAndTempo(double* beat, double* tempo) const;
    OSStatus CallHostMusicalTimeLocation(uint32_t* toNextBeat, float* numerator, uint32_t* denominator,
                                         double* downBeat) const;
    OSStatus CallHostTransportState(Boolean* playing, Boolean* changed, double* sample, Boolean* cycling,
                                    double* cycleStart, double* cycleEnd) const;
    bool HasTransportStateCallback() const { return mHostCallbacks.transportStateProc != nullptr; }
    // Element names from a class-info "element-name" dictionary (sub-dictionaries "0".."3" by scope).
    void RestoreElementNames(const Plist& names);
    // The global-scope parameter store.
    bool HasGlobalParameter(AudioUnitParameterID id) const { return mGlobals.count(id) != 0; }
    size_t GlobalParameterCount() const { return mGlobals.size(); }
    uint32_t RenderQuality() const { return mRenderQuality; }
    float CPULoad() const { return mCPULoad; }

  private:
    AUIOElement* Element(AudioUnitScope scope, AudioUnitElement element);
    OSStatus GetElementProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data);

    AudioComponentDescription mDescription{};
    std::vector<std::unique_ptr<AUIOElement>> mInputs, mOutputs;
    std::map<AudioUnitParameterID, float> mGlobals;
    std::vector<PropertyNotice> mNotices;
    AUPreset mPresentPreset{-1, nullptr};
    HostCallbackInfo mHostCallbacks{};
    uint32_t mMaxFramesPerSlice = kDefaultMaxFramesPerSlice;
    uint32_t mRenderQuality = 127;
    float mCPULoad = 0.f;
    double mLastRenderTime = -1.0;
    bool mInitialized = false;
};

// The MIDI side: status bytes decoded to the handlers. Controller 120 is all sound off, 121
// reset-all-controllers (nothing), 123 all notes off; a note-on with velocity 0 is a note-off;
// system messages are ignored.
class AUMIDIBase
{
  public:
    virtual ~AUMIDIBase() = default;
    OSStatus MIDIEvent(uint32_t status, uint32_t data1, uint32_t data2, uint32_t offset);

    virtual OSStatus HandleNoteOn(uint8_t channel, uint8_t note, uint8_t velocity, uint32_t offset);
    virtual OSStatus HandleNoteOff(uint8_t channel, uint8_t note, uint8_t velocity, uint32_t offset);
    virtual OSStatus HandlePitchWheel(uint8_t channel, uint8_t lsb, uint8_t msb, uint32_t offset);
    virtual OSStatus HandleAllNotesOff(uint8_t channel);
    virtual OSStatus HandleAllSoundOff(uint8_t channel);
    virtual OSStatus HandleResetAllControllers(uint8_t channel);
    virtual OSStatus HandleProgramChange(uint8_t channel, uint8_t program);
    virtual OSStatus HandleControlChange(uint8_t channel, uint8_t controller, uint8_t value, uint32_t offset);
    virtual OSStatus HandleChannelPressure(uint8_t channel, uint8_t value, uint32_t offset);
    virtual OSStatus HandlePolyPressure(uint8_t channel, uint8_t key, uint8_t value, uint32_t offset);
};

class MusicDeviceBase : public AUBase, public AUMIDIBase
{
  public:
    MusicDeviceBase(AudioComponentInstance instance, uint32_t numInputs, uint32_t numOutputs, uint32_t numGroups = 0)
        : AUBase(instance, numInputs, numOutputs, numGroups)
    {
    }
    virtual OSStatus StartNote(MusicDeviceInstrumentID instrument, MusicDeviceGroupID group,
                               NoteInstanceID* noteInstance, uint32_t offset, const MusicDeviceNoteParams& params);
    virtual OSStatus StopNote(MusicDeviceGroupID group, NoteInstanceID note, uint32_t offset);
};

} // namespace ausdk

// The host's parameter announcement: every change is recorded for the tests.
struct AUParameterEvent
{
    AudioUnitParameter parameter;
    float value;
    uint32_t offset;
};
OSStatus AUParameterSet(const void* sendingListener, const void* sendingObject, const AudioUnitParameter* parameter,
                        float value, uint32_t offset);
std::vector<AUParameterEvent> AUTakeParameterEvents(); // and forgets them

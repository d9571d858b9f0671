/*
 * Runs an audio unit's host-facing life: buses, initialisation, rendering, properties, parameters,
 * presets and MIDI decoding. Host calls come in through the Do and Dispatch methods, which check
 * state and arguments, then call virtual methods that derived units override, turning what those
 * throw into an error code. DoInitialize has to succeed before DoRender, because it sizes the bus
 * storage, and bus counts are frozen until DoCleanup. Property reads depend on GetPropertyInfo and
 * GetProperty agreeing on sizes. Parameter announcements go to a separate mutex-guarded list
 * shared by the whole process.
 */
#include "Platform/ausdk/AUBase.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

namespace ausdk
{

namespace
{

// Because the channels are non-interleaved, the byte counts describe one channel: 4 bytes per
// frame and per packet, although there are 2 channels.
AudioStreamBasicDescription defaultFormat()
{
    // 44.1 kHz, two non-interleaved 32-bit float channels
    return {44100.0, kAudioFormatLinearPCM, kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked |
                                                kAudioFormatFlagIsNonInterleaved,
            4, 1, 4, 2, 32, 0};
}

// Copies byte by byte because the host's pointer need not be aligned for T. A size larger than T
// is accepted and the rest ignored; on failure value keeps its old content, so members can be
// passed in directly.
template <class T> OSStatus readValue(const void* data, uint32_t size, T& value)
{
    if (!data || size < sizeof(T)) return kAudioUnitErr_InvalidPropertyValue;
    std::memcpy(&value, data, sizeof(T));
    return noErr;
}

// Has no size to check against: the caller must supply room for sizeof(T) bytes.
// DispatchGetProperty ensures that by comparing with the size from GetPropertyInfo first.
template <class T> void writeValue(void* data, const T& value)
{
    std::memcpy(data, &value, sizeof(T));
}

// The callable must return something convertible to OSStatus. Whatever it throws, allocation
// failures included, becomes the same error code, so the cause is lost here.
template <class F> OSStatus guarded(F&& call)
{
    try
    {
        return call();
    }
    catch (...)
    {
        return kAudioUnitErr_CannotDoInCurrentContext;
    }
}

} // namespace

// Without a list, only equal, non-zero counts match. With a list the first matching entry decides,
// and an empty match means the pair is refused.
bool MatchesChannelConfig(const AUChannelInfo* configs, uint32_t count, int32_t inputs, int32_t outputs)
{
    if (!configs || count == 0) return inputs == outputs && inputs != 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t in = configs[i].inChannels, out = configs[i].outChannels;
        // Two negative entries are a rule about the pair, not two separate wildcards. {-1, -2}
        // takes 1 in and 2 out, while {-1, -1} takes 2 in and 2 out but not 1 in and 2 out. Other
        // negative pairs, such as {-2, -2}, match nothing.
        if (in < 0 && out < 0)
        {
            if ((in == -1 && out == -2) || (in == -2 && out == -1) || (in == -1 && out == -1 && inputs == outputs))
                return true;
            continue;
        }
        // Here at most one side is negative, and -1 stands for any count on that side: {-1, 2}
        // matches 1 in and 2 out, but not 1 in and 1 out.
        if ((in == inputs || in == -1) && (out == outputs || out == -1)) return true;
    }
    return false;
}

AUIOElement::AUIOElement() : mFormat(defaultFormat()) {}

AUIOElement::~AUIOElement()
{
    CFRelease(mName);
}

void AUIOElement::SetName(CFStringRef name)
{
    // Retain comes before release so that setting the name already held cannot drop its last
    // reference in between.
    CFRetain(name);
    CFRelease(mName);
    mName = name;
}

// Passing a null callback disconnects the input: HasSource then answers false and PullInput
// reports no connection.
void AUIOElement::SetRenderCallback(RenderCallback callback, void* ref)
{
    mCallback = callback;
    mCallbackRef = ref;
}

// The pulled audio is read afterwards through GetBufferList. The callback's own error is passed on
// unchanged.
OSStatus AUIOElement::PullInput(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& time, uint32_t bus,
                                uint32_t frames)
{
    if (!mCallback) return kAudioUnitErr_NoConnection;
    // The list is rebuilt before each pull, so sizes or data pointers that the callback changed
    // last time do not carry over.
    const OSStatus prepared = PrepareBuffer(frames);
    if (prepared != noErr) return prepared;
    return mCallback(mCallbackRef, &flags, &time, bus, frames, &mList);
}

// Reserves room for the largest channel count rather than the current one, so a change of format
// needs no new storage. Assigning may move the storage, so pointers in mList count only after the
// next PrepareBuffer.
void AUIOElement::AllocateBuffer(uint32_t maxFrames)
{
    mMaxFrames = maxFrames;
    mStorage.assign(static_cast<size_t>(AudioBufferList::kMaxBuffers) * maxFrames, 0.f);
}

// Points the list at the storage without allocating or clearing, so old samples stay until
// something writes over them.
OSStatus AUIOElement::PrepareBuffer(uint32_t frames)
{
    if (frames > mMaxFrames) return kAudioUnitErr_TooManyFramesToProcess;
    const uint32_t channels = std::min(NumberChannels(), AudioBufferList::kMaxBuffers);
    mList.mNumberBuffers = channels;
    // Channels are spaced by the maximum frame count, not by this call's. With a maximum of 1156
    // and 512 frames, channel 1 starts at float 1156 and its buffer is 512 * 4 = 2048 bytes long.
    for (uint32_t c = 0; c < channels; ++c)
        mList.mBuffers[c] = {1, frames * 4, mStorage.data() + static_cast<size_t>(c) * mMaxFrames};
    return noErr;
}

// The group count is accepted but not used. A bus count above kMaxBuses is refused by SetBusCount
// and leaves that side without buses.
AUBase::AUBase(AudioComponentInstance instance, uint32_t numInputs, uint32_t numOutputs, uint32_t)
{
    if (instance) mDescription = instance->description;
    SetBusCount(kAudioUnitScope_Input, numInputs);
    SetBusCount(kAudioUnitScope_Output, numOutputs);
}

AUBase::~AUBase()
{
    CFRelease(mPresentPreset.presetName);
}

AUIOElement* AUBase::Input(uint32_t bus)
{
    return bus < mInputs.size() ? mInputs[bus].get() : nullptr;
}

AUIOElement* AUBase::Output(uint32_t bus)
{
    return bus < mOutputs.size() ? mOutputs[bus].get() : nullptr;
}

// Only the input and output scopes have elements; any other scope gives null, which callers report
// as an invalid element.
AUIOElement* AUBase::Element(AudioUnitScope scope, AudioUnitElement element)
{
    if (scope == kAudioUnitScope_Input) return Input(element);
    if (scope == kAudioUnitScope_Output) return Output(element);
    return nullptr;
}

// Existing buses keep their format, name and callback when the count grows, and new ones start
// with the defaults. Shrinking destroys buses from the end, so pointers obtained from Input or
// Output for those become invalid.
OSStatus AUBase::SetBusCount(AudioUnitScope scope, uint32_t count)
{
    // DoInitialize allocates storage for the buses that exist at that moment, so the count may not
    // change until DoCleanup.
    if (mInitialized) return kAudioUnitErr_Initialized;
    if (count > kMaxBuses) return kAudioUnitErr_InvalidPropertyValue;
    auto* buses = scope == kAudioUnitScope_Input ? &mInputs : scope == kAudioUnitScope_Output ? &mOutputs : nullptr;
    if (!buses) return kAudioUnitErr_InvalidScope;
    while (buses->size() < count)
        buses->push_back(std::make_unique<AUIOElement>());
    buses->resize(count);
    return noErr;
}

// Calling it again while initialised does nothing and succeeds. If Initialize fails or throws, the
// unit stays uninitialised and the host can try again.
OSStatus AUBase::DoInitialize()
{
    if (mInitialized) return noErr;
    return guarded([&] {
        // Storage comes before Initialize so that an override already finds its bus buffers
        // allocated.
        for (auto* buses : {&mInputs, &mOutputs})
            for (auto& bus : *buses)
                bus->AllocateBuffer(mMaxFramesPerSlice);
        const OSStatus result = Initialize();
        mInitialized = result == noErr;
        // Forgets the last rendered time, so a first render at sample time 0, or at the time last
        // used before a cleanup, is not taken for a repeat.
        mLastRenderTime = -1.0;
        return result;
    });
}

void AUBase::DoCleanup()
{
    if (!mInitialized) return;
    guarded([&] {
        Cleanup();
        // guarded returns what the callable returns, so the void Cleanup needs a status here.
        return noErr;
    });
    // Cleared even when Cleanup throws, so the unit never stays half initialised.
    mInitialized = false;
}

OSStatus AUBase::DoReset()
{
    return guarded([&] { return Reset(kAudioUnitScope_Global, 0); });
}

// The first call with a new time stamp runs Render; calls for other buses with the same stamp only
// copy what that run left in their storage. So one Render has to fill all the outputs the host may
// ask for.
OSStatus AUBase::DoRender(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& time, uint32_t bus,
                          uint32_t frames, AudioBufferList& io)
{
    if (!mInitialized) return kAudioUnitErr_Uninitialized;
    AUIOElement* output = Output(bus);
    if (!output) return kAudioUnitErr_InvalidElement;
    // The bus storage was sized for mMaxFramesPerSlice, so this check also ensures the
    // PrepareBuffer calls below cannot fail.
    if (frames > mMaxFramesPerSlice) return kAudioUnitErr_TooManyFramesToProcess;
    if (io.mNumberBuffers > AudioBufferList::kMaxBuffers) return kAudioUnitErr_InvalidPropertyValue;
    OSStatus result = noErr;
    if (time.mSampleTime != mLastRenderTime)
    {
        // every bus renders into its own storage; the host's buffers receive a copy
        mLastRenderTime = time.mSampleTime;
        // Render can count on bus 0 and the requested bus being prepared. For other buses it has
        // to call PrepareBuffer itself before writing. Bus 0 exists because the lookup of the
        // requested bus succeeded.
        Output(0)->PrepareBuffer(frames);
        if (bus != 0) output->PrepareBuffer(frames);
        result = guarded([&] { return Render(flags, time, frames); });
    }
    const AudioBufferList& rendered = output->GetBufferList();
    // A host that passes no buffers gets the bus's own list. Its pointers lead into storage that
    // the next render overwrites.
    if (io.mNumberBuffers == 0)
    {
        io = rendered;
        return result;
    }
    // Stops at the shorter list, so host buffers beyond the rendered channels are left as they
    // were.
    for (uint32_t b = 0; b < std::min(io.mNumberBuffers, rendered.mNumberBuffers); ++b)
    {
        AudioBuffer& target = io.mBuffers[b];
        if (!target.mData)
            target = rendered.mBuffers[b];
        else if (target.mData != rendered.mBuffers[b].mData && rendered.mBuffers[b].mData)
            std::memcpy(target.mData, rendered.mBuffers[b].mData,
                        std::min<size_t>(target.mDataByteSize, size_t(frames) * sizeof(float)));
    }
    return result;
}

// Collects the answers in locals, so overrides always have valid references even if the host
// passes null for one of them, and the host's variables stay untouched on failure.
OSStatus AUBase::DispatchGetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                         uint32_t* size, bool* writable)
{
    uint32_t answeredSize = 0;
    bool answeredWritable = false;
    const OSStatus result = guarded([&] { return GetPropertyInfo(id, scope, element, answeredSize, answeredWritable); });
    if (result != noErr) return result;
    if (size) *size = answeredSize;
    if (writable) *writable = answeredWritable;
    return noErr;
}

// Asks for the size first, so an unknown property or element fails before any buffer is looked at.
OSStatus AUBase::DispatchGetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     void* data, uint32_t* ioSize)
{
    uint32_t size = 0;
    bool writable = false;
    OSStatus result = DispatchGetPropertyInfo(id, scope, element, &size, &writable);
    if (result != noErr) return result;
    if (!ioSize) return kAudioUnitErr_InvalidPropertyValue;
    if (!data)
    {
        *ioSize = size;
        return noErr;
    }
    // With enough room GetProperty writes straight into the host's buffer, and *ioSize then
    // shrinks to the bytes really used. Overrides must write no more than the size they announced.
    if (*ioSize >= size)
    {
        result = guarded([&] { return GetProperty(id, scope, element, data); });
        if (result == noErr) *ioSize = size;
        return result;
    }
    // a short buffer gets the first bytes of the whole answer, never more
    std::vector<uint8_t> whole(size);
    // GetProperty has no size argument and always writes the full value, so it goes to a temporary
    // first. A host offering 8 bytes for a 40-byte value gets bytes 0 to 7, and *ioSize stays 8.
    result = guarded([&] { return GetProperty(id, scope, element, whole.data()); });
    if (result == noErr) std::memcpy(data, whole.data(), *ioSize);
    return result;
}

// Checks only that the property exists and is writable. The data size is left to SetProperty,
// where readValue rejects a short buffer.
OSStatus AUBase::DispatchSetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     const void* data, uint32_t size)
{
    uint32_t expected = 0;
    bool writable = false;
    const OSStatus info = DispatchGetPropertyInfo(id, scope, element, &expected, &writable);
    if (info != noErr) return info;
    if (!writable) return kAudioUnitErr_PropertyNotWritable;
    return guarded([&] { return SetProperty(id, scope, element, data, size); });
}

OSStatus AUBase::DispatchGetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                      float* value)
{
    if (!value) return kAudioUnitErr_InvalidPropertyValue;
    return guarded([&] { return GetParameter(id, scope, element, *value); });
}

OSStatus AUBase::DispatchSetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                      float value, uint32_t offset)
{
    return guarded([&] { return SetParameter(id, scope, element, value, offset); });
}

OSStatus AUBase::Initialize()
{
    return noErr;
}

OSStatus AUBase::Reset(AudioUnitScope, AudioUnitElement)
{
    return noErr;
}

// The sizes given here must match what GetProperty writes for the same id, because
// DispatchGetProperty picks the buffer by them. A derived class that adds a property has to extend
// both.
OSStatus AUBase::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 uint32_t& size, bool& writable)
{
    writable = false;
    switch (id)
    {
    case kAudioUnitProperty_StreamFormat:
        if (!Element(scope, element)) return kAudioUnitErr_InvalidElement;
        size = sizeof(AudioStreamBasicDescription);
        // Writable here describes the property in general; SetProperty still refuses a new format
        // when StreamFormatWritable says no.
        writable = true;
        return noErr;
    case kAudioUnitProperty_ElementCount: size = sizeof(uint32_t); writable = true; return noErr;
    case kAudioUnitProperty_Latency:
    case kAudioUnitProperty_TailTime: size = sizeof(double); return noErr;
    case kAudioUnitProperty_RenderQuality:
    case kAudioUnitProperty_OfflineRender: size = sizeof(uint32_t); writable = true; return noErr;
    case kAudioUnitProperty_CPULoad: size = sizeof(float); writable = true; return noErr;
    case kAudioUnitProperty_PresentPreset: size = sizeof(AUPreset); writable = true; return noErr;
    case kAudioUnitProperty_ElementName:
        if (!Element(scope, element)) return kAudioUnitErr_InvalidElement;
        size = sizeof(CFStringRef);
        writable = true;
        return noErr;
    case kAudioUnitProperty_ClassInfo: size = sizeof(Plist*); writable = true; return noErr;
    case kAudioUnitProperty_SupportedNumChannels:
    {
        const AUChannelInfo* configs = nullptr;
        const uint32_t count = SupportedNumChannels(&configs);
        // No list means the property does not exist, rather than an empty one.
        // MatchesChannelConfig treats a missing list as equal, non-zero input and output counts.
        if (count == 0) return kAudioUnitErr_InvalidProperty;
        size = count * sizeof(AUChannelInfo);
        return noErr;
    }
    case kAudioUnitProperty_SupportedChannelLayoutTags:
    {
        if (scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Output) return kAudioUnitErr_InvalidScope;
        // An override of GetChannelLayoutTags may write at most 16 tags, here and in GetProperty.
        // It is not told the limit.
        AudioChannelLayoutTag tags[16];
        size = GetChannelLayoutTags(scope, element, tags) * sizeof(AudioChannelLayoutTag);
        return noErr;
    }
    case kAudioUnitProperty_ParameterList:
    {
        uint32_t count = 0;
        // A null list asks for the count alone; GetProperty later makes the filling call.
        const OSStatus result = GetParameterList(scope, nullptr, count);
        size = count * sizeof(AudioUnitParameterID);
        return result;
    }
    case kAudioUnitProperty_ParameterInfo: size = sizeof(AudioUnitParameterInfo); return noErr;
    case kAudioUnitProperty_ParameterValueStrings: size = sizeof(CFArrayRef); return noErr;
    default: return kAudioUnitErr_InvalidProperty;
    }
}

// Serves two properties: any id other than the stream format is treated as the element name.
OSStatus AUBase::GetElementProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data)
{
    AUIOElement* io = Element(scope, element);
    if (!io) return kAudioUnitErr_InvalidElement;
    if (id == kAudioUnitProperty_StreamFormat)
        writeValue(data, io->GetStreamFormat());
    else
    {
        CFStringRef name = io->GetName();
        // The caller receives its own reference to the name and has to release it.
        CFRetain(name);
        writeValue(data, name);
    }
    return noErr;
}

OSStatus AUBase::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data)
{
    switch (id)
    {
    case kAudioUnitProperty_StreamFormat:
    case kAudioUnitProperty_ElementName: return GetElementProperty(id, scope, element, data);
    case kAudioUnitProperty_ElementCount:
        // Scopes other than input and output count as one element. The 1u keeps the whole
        // expression 32 bits wide, matching the announced size.
        writeValue(data, scope == kAudioUnitScope_Input ? InputCount() : scope == kAudioUnitScope_Output ? OutputCount() : 1u);
        return noErr;
    case kAudioUnitProperty_Latency: writeValue(data, GetLatency()); return noErr;
    // GetTailTime counts only when SupportsTail is true, so overriding the time alone still
    // answers 0.
    case kAudioUnitProperty_TailTime: writeValue(data, SupportsTail() ? GetTailTime() : 0.0); return noErr;
    case kAudioUnitProperty_RenderQuality: writeValue(data, mRenderQuality); return noErr;
    case kAudioUnitProperty_OfflineRender: writeValue(data, 0u); return noErr;
    case kAudioUnitProperty_CPULoad: writeValue(data, mCPULoad); return noErr;
    case kAudioUnitProperty_PresentPreset:
    {
        AUPreset copy = mPresentPreset;
        // The struct copy shares the name, so the extra reference lets the caller release it
        // without taking ours.
        CFRetain(copy.presetName);
        writeValue(data, copy);
        return noErr;
    }
    case kAudioUnitProperty_ClassInfo:
    {
        // Here data is input as well: the host puts a pointer to its own Plist in the buffer, and
        // SaveState fills that object.
        auto* target = *static_cast<Plist**>(data);
        return target ? SaveState(target) : kAudioUnitErr_InvalidPropertyValue;
    }
    case kAudioUnitProperty_SupportedNumChannels:
    {
        const AUChannelInfo* configs = nullptr;
        const uint32_t count = SupportedNumChannels(&configs);
        std::memcpy(data, configs, count * sizeof(AUChannelInfo));
        return noErr;
    }
    case kAudioUnitProperty_SupportedChannelLayoutTags:
    {
        AudioChannelLayoutTag tags[16];
        const uint32_t count = GetChannelLayoutTags(scope, element, tags);
        std::memcpy(data, tags, count * sizeof(AudioChannelLayoutTag));
        return noErr;
    }
    case kAudioUnitProperty_ParameterList:
    {
        uint32_t count = 0;
        // The first call only counts and the second fills. The host's buffer has to hold that
        // count, so the set of parameters must not grow between the size query and this read.
        GetParameterList(scope, nullptr, count);
        return GetParameterList(scope, static_cast<AudioUnitParameterID*>(data), count);
    }
    case kAudioUnitProperty_ParameterInfo:
        // Zeroes the struct first, so fields an override leaves out read as 0. For this property
        // and the value strings, the element argument carries the parameter id.
        std::memset(data, 0, sizeof(AudioUnitParameterInfo));
        return GetParameterInfo(scope, element, *static_cast<AudioUnitParameterInfo*>(data));
    case kAudioUnitProperty_ParameterValueStrings:
    {
        CFArrayRef strings = nullptr;
        const OSStatus result = GetParameterValueStrings(scope, element, &strings);
        writeValue(data, strings);
        return result;
    }
    default: return kAudioUnitErr_InvalidProperty;
    }
}

// Each case validates its own data through readValue, since only presence and writability have
// been checked when the host's call arrives.
OSStatus AUBase::SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             const void* data, uint32_t size)
{
    switch (id)
    {
    case kAudioUnitProperty_StreamFormat:
    {
        AudioStreamBasicDescription next{};
        if (readValue(data, size, next) != noErr) return kAudioUnitErr_InvalidPropertyValue;
        AUIOElement* io = Element(scope, element);
        if (!io) return kAudioUnitErr_InvalidElement;
        if (!StreamFormatWritable(scope, element)) return kAudioUnitErr_PropertyNotWritable;
        // The previous format is passed as a reference to the element's live format. An override
        // that needs the old values must read them before the new format is stored, because
        // afterwards both arguments are equal.
        return ChangeStreamFormat(scope, element, io->GetStreamFormat(), next);
    }
    case kAudioUnitProperty_ElementCount:
    {
        uint32_t count = 0;
        if (readValue(data, size, count) != noErr) return kAudioUnitErr_InvalidPropertyValue;
        return SetBusCount(scope, count);
    }
    case kAudioUnitProperty_ElementName:
    {
        CFStringRef name = nullptr;
        if (readValue(data, size, name) != noErr) return kAudioUnitErr_InvalidPropertyValue;
        AUIOElement* io = Element(scope, element);
        if (!io) return kAudioUnitErr_InvalidElement;
        io->SetName(name);
        return noErr;
    }
    // Reads straight into the member; a short buffer is refused and leaves the current value in
    // place. The range is not checked.
    case kAudioUnitProperty_RenderQuality: return readValue(data, size, mRenderQuality);
    case kAudioUnitProperty_CPULoad: return readValue(data, size, mCPULoad);
    case kAudioUnitProperty_OfflineRender:
    {
        uint32_t offline = 0;
        // The size is checked and the value is then dropped; GetProperty answers 0 for this
        // property.
        return readValue(data, size, offline);
    }
    case kAudioUnitProperty_PresentPreset:
    {
        AUPreset preset{};
        if (readValue(data, size, preset) != noErr) return kAudioUnitErr_InvalidPropertyValue;
        // Numbers from 0 up are factory presets, which the derived class has to recognise and
        // apply. A negative number is a user preset, of which only the number and name are kept.
        if (preset.presetNumber >= 0) return NewFactoryPresetSet(preset);
        CFRetain(preset.presetName);
        CFRelease(mPresentPreset.presetName);
        mPresentPreset = preset;
        return noErr;
    }
    case kAudioUnitProperty_ClassInfo:
    {
        const Plist* list = nullptr;
        if (readValue(data, size, list) != noErr || !list) return kAudioUnitErr_InvalidPropertyValue;
        return RestoreState(*list);
    }
    default: return kAudioUnitErr_InvalidProperty;
    }
}

OSStatus AUBase::GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                              AudioUnitParameterValue& value)
{
    // Only global parameters with element 0 are stored; a wrong element gets the same scope error.
    if (scope != kAudioUnitScope_Global || element != 0) return kAudioUnitErr_InvalidScope;
    const auto found = mGlobals.find(id);
    if (found == mGlobals.end()) return kAudioUnitErr_InvalidParameter;
    value = found->second;
    return noErr;
}

// Creates the entry if the id is new, so the first set is what makes a parameter readable and
// listed. The sample offset is ignored: the value applies at once.
OSStatus AUBase::SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                              AudioUnitParameterValue value, uint32_t)
{
    if (scope != kAudioUnitScope_Global || element != 0) return kAudioUnitErr_InvalidScope;
    mGlobals[id] = value;
    return noErr;
}

OSStatus AUBase::Render(AudioUnitRenderActionFlags&, const AudioTimeStamp&, uint32_t)
{
    return noErr;
}

// Count is output only and not a capacity: a non-null list must have room for all the parameters.
// Ids come out in ascending order, because the map is sorted.
OSStatus AUBase::GetParameterList(AudioUnitScope scope, AudioUnitParameterID* list, uint32_t& count)
{
    if (scope != kAudioUnitScope_Global)
    {
        count = 0;
        return noErr;
    }
    count = static_cast<uint32_t>(mGlobals.size());
    if (list)
        for (const auto& entry : mGlobals)
            *list++ = entry.first;
    return noErr;
}

OSStatus AUBase::GetParameterInfo(AudioUnitScope, AudioUnitParameterID, AudioUnitParameterInfo&)
{
    return kAudioUnitErr_InvalidParameter;
}

// Replaces whatever the caller's Plist held. Overrides can call this first and then add their own
// keys.
OSStatus AUBase::SaveState(Plist* out)
{
    *out = Plist::dictionary();
    out->set("version", Plist::number(0));
    out->set("type", Plist::number(mDescription.componentType));
    out->set("subtype", Plist::number(mDescription.componentSubType));
    out->set("manufacturer", Plist::number(mDescription.componentManufacturer));
    PlistData data;
    // The parameters become one block of id and value pairs in ascending id order, in the
    // machine's own byte order. With 4-byte ids and floats that is 8 bytes each, so 3 parameters
    // take 24 bytes.
    for (const auto& [id, value] : mGlobals)
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
        const uint8_t* idBytes = reinterpret_cast<const uint8_t*>(&id);
        data.insert(data.end(), idBytes, idBytes + sizeof(id));
        data.insert(data.end(), bytes, bytes + sizeof(value));
    }
    out->set("data", Plist::data(std::move(data)));
    return noErr;
}

// Checks only that the list is a dictionary. The stored parameters are not changed, so loading
// them is up to an override.
OSStatus AUBase::RestoreState(const Plist& list)
{
    return list.asDictionary() ? noErr : kAudioUnitErr_InvalidPropertyValue;
}

OSStatus AUBase::GetParameterValueStrings(AudioUnitScope, AudioUnitParameterID, CFArrayRef*)
{
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::GetPresets(CFArrayRef*) const
{
    return kAudioUnitErr_InvalidProperty;
}

// The base has no factory presets and refuses them all. An override that accepts one can store it
// with SetAFactoryPresetAsCurrent.
OSStatus AUBase::NewFactoryPresetSet(const AUPreset&)
{
    return kAudioUnitErr_InvalidProperty;
}

// By default formats can change only while the unit is uninitialised.
bool AUBase::StreamFormatWritable(AudioUnitScope, AudioUnitElement)
{
    return !mInitialized;
}

uint32_t AUBase::SupportedNumChannels(const AUChannelInfo** configs)
{
    if (configs) *configs = nullptr;
    return 0;
}

// Checks only the channel count, which may not exceed the buffers a list can hold. The notice
// comes after the new format is stored, and also when the format is the same as before.
OSStatus AUBase::ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                    const AudioStreamBasicDescription&, const AudioStreamBasicDescription& next)
{
    AUIOElement* io = Element(scope, element);
    if (!io) return kAudioUnitErr_InvalidElement;
    if (next.mChannelsPerFrame > AudioBufferList::kMaxBuffers) return kAudioUnitErr_FormatNotSupported;
    io->SetStreamFormat(next);
    PropertyChanged(kAudioUnitProperty_StreamFormat, scope, element);
    return noErr;
}

uint32_t AUBase::GetChannelLayoutTags(AudioUnitScope, AudioUnitElement, AudioChannelLayoutTag*)
{
    return 0;
}

// Only records the notice; nothing is called back. The list grows until ClearNotices.
void AUBase::PropertyChanged(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element)
{
    mNotices.push_back({id, scope, element});
}

// Keeps its own reference to the name, taken before the old one is released in case both are the
// same string. No notice is recorded here.
OSStatus AUBase::SetAFactoryPresetAsCurrent(const AUPreset& preset)
{
    CFRetain(preset.presetName);
    CFRelease(mPresentPreset.presetName);
    mPresentPreset = preset;
    return noErr;
}

// When the host gave no callback, this and the two calls below return an error and leave the
// output arguments unwritten, so callers need their own defaults.
OSStatus AUBase::CallHostBeatAndTempo(double* beat, double* tempo) const
{
    if (!mHostCallbacks.beatAndTempoProc) return kAudioUnitErr_NoHostCallback;
    return mHostCallbacks.beatAndTempoProc(mHostCallbacks.hostUserData, beat, tempo);
}

OSStatus AUBase::CallHostMusicalTimeLocation(uint32_t* toNextBeat, float* numerator, uint32_t* denominator,
                                             double* downBeat) const
{
    if (!mHostCallbacks.musicalTimeLocationProc) return kAudioUnitErr_NoHostCallback;
    return mHostCallbacks.musicalTimeLocationProc(mHostCallbacks.hostUserData, toNextBeat, numerator, denominator,
                                                  downBeat);
}

OSStatus AUBase::CallHostTransportState(Boolean* playing, Boolean* changed, double* sample, Boolean* cycling,
                                        double* cycleStart, double* cycleEnd) const
{
    if (!mHostCallbacks.transportStateProc) return kAudioUnitErr_NoHostCallback;
    return mHostCallbacks.transportStateProc(mHostCallbacks.hostUserData, playing, changed, sample, cycling,
                                             cycleStart, cycleEnd);
}

// Only input and output names are restored. A dictionary {"1": {"0": "Main"}} names input bus 0
// "Main", as the input scope is 1. Buses not mentioned keep their names.
void AUBase::RestoreElementNames(const Plist& names)
{
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
    {
        const Plist* byScope = names.getDictionary(std::to_string(scope));
        if (!byScope) continue;
        for (const auto& [key, value] : *byScope->asDictionary())
        {
            const auto* text = std::get_if<std::string>(&value.value);
            char* end = nullptr;
            const unsigned long element = std::strtoul(key.c_str(), &end, 10);
            // The number must reach the end of the key, so "1a" is skipped, as are values that are
            // not strings and buses that do not exist.
            AUIOElement* io = text && end && *end == 0 ? Element(scope, static_cast<AudioUnitElement>(element)) : nullptr;
            if (!io) continue;
            CFStringRef name = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text->data()),
                                                       static_cast<CFIndex>(text->size()), kCFStringEncodingUTF8, 0);
            io->SetName(name);
            // SetName took its own reference, so the one from creation is given back here.
            CFRelease(name);
        }
    }
}

OSStatus AUMIDIBase::MIDIEvent(uint32_t status, uint32_t data1, uint32_t data2, uint32_t offset)
{
    // The low four bits of the status are the channel and the high four the message. Masking the
    // data to 7 bits keeps notes, velocities and controllers within 0 to 127 whatever the host
    // sends.
    const uint8_t channel = status & 0x0F;
    const uint8_t d1 = data1 & 0x7F, d2 = data2 & 0x7F;
    try
    {
        switch (status & 0xF0)
        {
        // Status 0x93 with data 60 and 0 calls HandleNoteOff for channel 3, note 60, velocity 0,
        // so a HandleNoteOn override never receives velocity 0 from here.
        case 0x90: return d2 ? HandleNoteOn(channel, d1, d2, offset) : HandleNoteOff(channel, d1, 0, offset);
        case 0x80: return HandleNoteOff(channel, d1, d2, offset);
        case 0xA0: return HandlePolyPressure(channel, d1, d2, offset);
        case 0xB0:
            // These three channel-mode controllers go to their own handlers, without a sample
            // offset. All others, including 124 to 127, arrive at HandleControlChange.
            if (d1 == 120) return HandleAllSoundOff(channel);
            if (d1 == 121) return HandleResetAllControllers(channel);
            if (d1 == 123) return HandleAllNotesOff(channel);
            return HandleControlChange(channel, d1, d2, offset);
        case 0xC0: return HandleProgramChange(channel, d1);
        case 0xD0: return HandleChannelPressure(channel, d1, offset);
        // The two 7-bit halves are passed on separately, low part first. The handler joins them: 0
        // and 64 give 64 * 128 + 0 = 8192, the centre position.
        case 0xE0: return HandlePitchWheel(channel, d1, d2, offset);
        default: return noErr; // system messages are ignored
        }
    }
    catch (...)
    {
        return kAudioUnitErr_CannotDoInCurrentContext;
    }
}

// This and the other default handlers do nothing and report success, so a derived class overrides
// just the messages it uses.
OSStatus AUMIDIBase::HandleNoteOn(uint8_t, uint8_t, uint8_t, uint32_t)
{
    return noErr;
}
OSStatus AUMIDIBase::HandleNoteOff(uint8_t, uint8_t, uint8_t, uint32_t)
{
    return noErr;
}
OSStatus AUMIDIBase::HandlePitchWheel(uint8_t, uint8_t, uint8_t, uint32_t)
{
    return noErr;
}
OSStatus AUMIDIBase::HandleAllNotesOff(uint8_t)
{
    return noErr;
}
OSStatus AUMIDIBase::HandleAllSoundOff(uint8_t)
{
    return noErr;
}
OSStatus AUMIDIBase::HandleResetAllControllers(uint8_t)
{
    return noErr;
}
OSStatus AUMIDIBase::HandleProgramChange(uint8_t, uint8_t)
{
    return noErr;
}
OSStatus AUMIDIBase::HandleControlChange(uint8_t, uint8_t, uint8_t, uint32_t)
{
    return noErr;
}
OSStatus AUMIDIBase::HandleChannelPressure(uint8_t, uint8_t, uint32_t)
{
    return noErr;
}
OSStatus AUMIDIBase::HandlePolyPressure(uint8_t, uint8_t, uint8_t, uint32_t)
{
    return noErr;
}

// Reports success without writing the note instance, so an override that starts notes has to fill
// it in.
OSStatus MusicDeviceBase::StartNote(MusicDeviceInstrumentID, MusicDeviceGroupID, NoteInstanceID*, uint32_t,
                                    const MusicDeviceNoteParams&)
{
    return noErr;
}

OSStatus MusicDeviceBase::StopNote(MusicDeviceGroupID, NoteInstanceID, uint32_t)
{
    return noErr;
}

} // namespace ausdk

namespace
{
// Guards gParameterEvents, since parameter changes can be announced from one thread while another
// collects them.
std::mutex gParameterEventMutex;
std::vector<AUParameterEvent> gParameterEvents;
} // namespace

// Stores a copy of the parameter, so the caller's struct need not outlive the call. The listener
// and object arguments are ignored, and events keep the order in which they took the lock.
OSStatus AUParameterSet(const void*, const void*, const AudioUnitParameter* parameter, float value, uint32_t offset)
{
    if (!parameter) return kAudioUnitErr_InvalidParameter;
    const std::lock_guard<std::mutex> lock(gParameterEventMutex);
    gParameterEvents.push_back({*parameter, value, offset});
    return noErr;
}

std::vector<AUParameterEvent> AUTakeParameterEvents()
{
    const std::lock_guard<std::mutex> lock(gParameterEventMutex);
    // Taking the list and emptying it happen under one lock, so an event announced meanwhile lands
    // in the next batch and is neither lost nor returned twice.
    return std::exchange(gParameterEvents, {});
}

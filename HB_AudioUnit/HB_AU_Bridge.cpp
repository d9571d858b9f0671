// HB_AU_Bridge: the engine's life, transport, parameter bridge, private and shared properties
// and the class-info state of both Audio Unit classes.

#include "HB_AU_Bridge.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Programs/HB_AudioManPrograms.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Instances/HB_ProcessDescription.h"
#include "Engine/Quenta3_AudioMan.h"
#include "Files/HB_MacUtils.h"
#include "Model/HB_ModuleInfo.h"
#include "Platform/mac/CFRunLoopTimer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{

const std::string& hostProcessName()
{
    static const std::string name = HB_MacUtils::getProcessName(); // once per process
    return name;
}

// Returns an owned reference that the caller must release or hand on. The result is null if the
// bytes are not valid UTF-8.
CFStringRef makeString(const std::string& text)
{
    return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                                   static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, 0);
}

uint32_t paramType(const HB_parameter& info)
{
    return info.type & 0xFF;
}

// The minimum is applied last: in a range of 0 to 1, 1.5 becomes 1 and -0.2 becomes 0.
float limited(const HB_parameter& info, float value)
{
    if (value > info.maxValue) value = info.maxValue;
    if (value < info.minValue) value = info.minValue;
    return value;
}

// Copies bytes instead of assigning through a cast pointer, so the host's buffer needs no
// particular alignment. It must hold at least sizeof(T) bytes.
template <class T> void put(void* data, const T& value)
{
    std::memcpy(data, &value, sizeof(T));
}

// Each private base owns 100000 consecutive IDs, and the distance from the base is the parameter
// index: base + 42 addresses parameter 42.
bool isPrivateRange(AudioUnitPropertyID id, AudioUnitPropertyID base)
{
    return id >= base && id < base + 100000;
}

} // namespace

std::function<double()> HB_AU_Bridge::clock = [] { return RunLoopTimers::now(); };

std::unique_ptr<Quenta3_AudioMan> HB_AU_Bridge::makeProductEngine(int32_t pluginID)
{
    return std::make_unique<Quenta3_AudioMan>(pluginID);
}

// Builds and starts an engine for this unit. The callback, host name and API name are set before
// engage, and processing is allowed only after it, so a render cannot meet a half-prepared engine.
void HB_AU_Bridge::createEngine(const EngineMaker& maker, const char* pluginAPI, HB_HostCallback callback, void* user)
{
    mEngine = maker(static_cast<int32_t>(mUnit.GetComponentDescription().componentSubType));
    mEngine->setHostCallback(callback, user);
    mEngine->setHostName(hostProcessName().c_str());
    mEngine->setPluginAPI(pluginAPI);
    // A captured state block would describe an earlier engine; dropping it makes the next size
    // query capture anew.
    mStateBlock.clear();
    mStateBlockReady = false;
    mEngine->engage();
    mEngine->setHostMayProcess(true); // the render may start on any thread at any time after this
    const int32_t published = mEngine->getNumParameters(true);
    // Mirrors the engine's starting values into the base class's own store. The qualified call
    // bypasses any override, so the values are not sent back to the engine they came from.
    for (int32_t i = 0; i < published; ++i)
        mUnit.ausdk::AUBase::SetParameter(static_cast<AudioUnitParameterID>(i), kAudioUnitScope_Global, 0,
                                          mEngine->getParameterValue(i, true), 0);
}

void HB_AU_Bridge::destroyEngine()
{
    // The member is emptied before closing starts, so callbacks arriving meanwhile fail their
    // engine check. The local pointer then deletes the engine on return, after closeForHost; a
    // second call finds nothing and returns.
    std::unique_ptr<Quenta3_AudioMan> engine = std::move(mEngine); // callers see none from here on
    if (!engine) return;
    engine->closeForHost();
}

// Derives a format with another channel count while keeping the sample width.
AudioStreamBasicDescription HB_AU_Bridge::withChannels(const AudioStreamBasicDescription& format, uint32_t channels,
                                                       bool nonInterleaved)
{
    // Bytes per sample, rounded up from the bits: 20 bits give 27 / 8 = 3. This is only the
    // fallback for a format without a frame size.
    uint32_t word = (format.mBitsPerChannel + 7) / 8;
    // The frame size is preferred because samples may sit in wider containers: 24-bit interleaved
    // stereo with 8-byte frames gives 4 bytes per sample, not 3. A non-interleaved frame already
    // describes one channel, and a channel count of 0 must not reach the division.
    if (format.mBytesPerFrame != 0)
        word = (format.mFormatFlags & kAudioFormatFlagIsNonInterleaved) || format.mChannelsPerFrame == 0
                   ? format.mBytesPerFrame
                   : format.mBytesPerFrame / format.mChannelsPerFrame;
    AudioStreamBasicDescription changed = format;
    changed.mChannelsPerFrame = channels;
    changed.mFramesPerPacket = 1;
    if (nonInterleaved)
    {
        // Non-interleaved, each channel has its own buffer, so a frame is one sample wide whatever
        // the channel count.
        changed.mBytesPerFrame = changed.mBytesPerPacket = word;
        changed.mFormatFlags |= kAudioFormatFlagIsNonInterleaved;
    }
    else
    {
        // Interleaved, a frame holds a sample of every channel: 2 channels of 4 bytes make 8.
        changed.mBytesPerFrame = changed.mBytesPerPacket = channels * word;
        changed.mFormatFlags &= ~kAudioFormatFlagIsNonInterleaved;
    }
    return changed;
}

// Passes the rate of output 0 to the engine's global data; without an engine or an output it
// changes nothing.
void HB_AU_Bridge::writeSampleRate()
{
    const ausdk::AUIOElement* output = mUnit.Output(0);
    globalData* g = mEngine ? mEngine->getGlobalData() : nullptr;
    if (output && g) g->setSampleRate(output->GetStreamFormat().mSampleRate);
}

// Fills the engine's global data with the host's tempo, position and metre for the coming block.
// It dereferences the engine at once, so the caller must make sure that one exists.
void HB_AU_Bridge::readTransport(uint32_t frames, bool withCycle)
{
    globalData& g = *mEngine->getGlobalData();
    double tempo = 120.0, beat = 0.0, downBeat = 0.0, sample = 0.0, cycleStart = 0.0, cycleEnd = 0.0;
    float numerator = 4.f;
    uint32_t denominator = 4;
    Boolean playing = 0, changed = 0, cycling = 0;
    // Host answers land in separate variables and replace the defaults only on success. A host
    // that refuses leaves 120 beats per minute and 4/4 in force, even if it wrote something first.
    double hostBeat = 0.0, hostTempo = 0.0;
    if (mUnit.CallHostBeatAndTempo(&hostBeat, &hostTempo) == noErr)
    {
        beat = hostBeat;
        tempo = hostTempo;
    }
    float hostNumerator = 0.f;
    uint32_t hostDenominator = 0;
    double hostDownBeat = 0.0;
    if (mUnit.CallHostMusicalTimeLocation(nullptr, &hostNumerator, &hostDenominator, &hostDownBeat) == noErr)
    {
        numerator = hostNumerator;
        denominator = hostDenominator;
        downBeat = hostDownBeat;
    }
    // This call writes straight into the working variables, so a refusal has to reset them: the
    // transport then counts as stopped, with no cycle.
    if (mUnit.CallHostTransportState(&playing, &changed, &sample, &cycling, &cycleStart, &cycleEnd) != noErr)
    {
        playing = cycling = 0;
        cycleStart = cycleEnd = 0.0;
    }
    // Bar length in quarter notes: 6/8 gives 6 * 4 / 8 = 3. A denominator of 0 falls back to 4
    // instead of dividing, and a negative numerator loses its sign.
    g.quartersPerBar = denominator ? std::fabs(numerator * 4.f / static_cast<float>(denominator)) : 4.f;
    g.numSamples = static_cast<int32_t>(frames);
    g.tempo = tempo;
    g.setCurrentQuarter(playing != 0, beat, downBeat); // keeps the down-beat as the bar start
    // Without the cycle the loop fields keep what an earlier call stored.
    if (!withCycle) return;
    g.loopStart = cycleStart;
    g.loopEnd = cycleEnd;
    g.loopActive = cycling ? 1 : 0;
}

// --- properties ---

std::optional<OSStatus> HB_AU_Bridge::getPropertyInfo(AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement,
                                                      uint32_t& size, bool& writable)
{
    // Read-only is the default; only the state block and the parameter values raise the flag. An
    // empty optional, here and in the other property methods, means that the ID was not handled
    // and the caller has to answer it.
    writable = false;
    switch (id)
    {
    case kAudioUnitProperty_CocoaUI: size = sizeof(AudioUnitCocoaViewInfo); return noErr;
    case kAudioUnitProperty_ParameterStringFromValue: size = sizeof(AudioUnitParameterStringFromValue); return noErr;
    case kAudioUnitProperty_ParameterClumpName: size = sizeof(AudioUnitParameterNameInfo); return noErr;
    case kMusicDeviceProperty_InstrumentCount: size = sizeof(uint32_t); return noErr;
    default: break;
    }
    // The standard properties above are answered even without an engine; the private ones need it
    // for their sizes.
    if (id < kHBProperty_Engine || !mEngine) return std::nullopt;
    switch (id)
    {
    case kHBProperty_Engine:
    case kHBProperty_ProcessId: size = 8; return noErr;
    // Counts all parameters, not only the published ones, and must agree with the loop in
    // getPrivateProperty that fills this buffer.
    case kHBProperty_ParameterTable:
        size = static_cast<uint32_t>(mEngine->getNumParameters(false)) * sizeof(HB_parameter);
        return noErr;
    case kHBProperty_ModuleList:
        size = static_cast<uint32_t>(mEngine->getNumModules()) * sizeof(HB_ModuleInfo);
        return noErr;
    case kHBProperty_ValueText:
    case kHBProperty_ConvertedValueText: size = sizeof(HB_ValueTextRequest); return noErr;
    case kHBProperty_ProcessDescription: size = sizeof(HB_ProcessDescription); return noErr;
    case kHBProperty_StateBlock:
        // The state is captured at the size query and kept until it is read. Otherwise the engine
        // could change in between, and the copy would no longer match the size the host allocated.
        if (!mStateBlockReady)
        {
            int32_t length = 1000;
            const char* block = mEngine->getStateInfo(&length, 0, nullptr);
            // A null block makes both ends of the range null, which leaves the vector empty; a
            // negative length is treated as 0.
            mStateBlock.assign(block, block + (block ? std::max(length, 0) : 0));
            mStateBlockReady = true;
        }
        size = static_cast<uint32_t>(mStateBlock.size());
        writable = true;
        return noErr;
    default: break;
    }
    for (AudioUnitPropertyID base : {kHBProperty_ParameterValue, kHBProperty_ParameterRecord})
    {
        if (!isPrivateRange(id, base)) continue;
        // an index past every parameter is never answered from a missing record
        const HB_parameter* info = mEngine->getParamInfo(static_cast<int32_t>(id - base), false);
        if (!info) return kAudioUnitErr_InvalidProperty;
        // Of the two indexed ranges only the values can be written. A complex value reports its
        // block size from maxValue, the others one float.
        writable = base == kHBProperty_ParameterValue;
        size = !writable ? sizeof(HB_parameter)
               : paramType(*info) == k_complex ? static_cast<uint32_t>(std::max(info->maxValue, 0.f))
                                               : sizeof(float);
        return noErr;
    }
    return std::nullopt;
}

std::optional<OSStatus> HB_AU_Bridge::getProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                                  AudioUnitElement element, void* data)
{
    // Private and standard properties are answered for the global scope alone.
    if (scope != kAudioUnitScope_Global) return std::nullopt;
    switch (id)
    {
    case kAudioUnitProperty_CocoaUI: return kFileNotFoundErr; // no view bundle on this platform
    case kAudioUnitProperty_ParameterStringFromValue:
        if (element != 0 || !mEngine) return std::nullopt;
        return getValueFromString(data);
    case kAudioUnitProperty_ParameterClumpName: return mEngine ? std::optional(getClumpName(data)) : std::nullopt;
    case kMusicDeviceProperty_InstrumentCount:
        if (element != 0) return std::nullopt;
        put(data, uint32_t{0});
        return noErr;
    default: break;
    }
    if (id < kHBProperty_Engine || !mEngine) return std::nullopt;
    return getPrivateProperty(id, data);
}

// Writes the display text of a value into the request. A null inValue asks for the parameter's
// current value. The string is an owned reference that passes to the host.
OSStatus HB_AU_Bridge::getValueFromString(void* data)
{
    auto* request = static_cast<AudioUnitParameterStringFromValue*>(data);
    const HB_parameter* info = recordFor(request->inParamID);
    if (!info) return kAudioUnitErr_InvalidParameter;
    // The ID may be a published or an internal one; the record's own number turns both into the
    // index that the display calls take.
    const int32_t index = info->paramNumber;
    const HB_ValueToString::ValueString text =
        request->inValue ? mEngine->getDisplayStringForValue(index, HB_ParamValue::fromFloat(*request->inValue), 0)
                         : mEngine->getDisplayString(index, 0);
    request->outString = makeString(text.toString());
    return noErr;
}

OSStatus HB_AU_Bridge::getClumpName(void* data)
{
    auto* request = static_cast<AudioUnitParameterNameInfo*>(data);
    // Clump IDs are module numbers plus one, as getParameterInfo hands them out: clump 3 is module
    // 2, and 0 names no module.
    const int32_t module = static_cast<int32_t>(request->inID) - 1;
    if (request->inID == 0 || module >= mEngine->getNumModules()) return kAudioUnitErr_InvalidPropertyValue;
    const HB_ModuleInfo* info = mEngine->getModuleInfo(module);
    if (!info) return kAudioUnitErr_InvalidPropertyValue;
    // The length is bounded by the array, so a name that fills its field without a terminator is
    // still read correctly.
    const std::string longName(info->longName, strnlen(info->longName, sizeof(info->longName)));
    const std::string key(info->key, strnlen(info->key, sizeof(info->key)));
    // The short key is used only when the long name exceeds the wanted length: 12 bytes against 8
    // gives the key, 8 against 8 the long name. A negative length asks for the full name.
    const bool shorter = request->inDesiredLength >= 0 && request->inDesiredLength < static_cast<int32_t>(longName.size());
    request->outName = makeString(shorter ? key : longName);
    return noErr;
}

std::optional<OSStatus> HB_AU_Bridge::getPrivateProperty(AudioUnitPropertyID id, void* data)
{
    switch (id)
    {
    // Converted to HB_AudioMan* before the bytes are copied, because the reader takes them as that
    // type and a raw copy cannot adjust the pointer.
    case kHBProperty_Engine: put(data, static_cast<HB_AudioMan*>(mEngine.get())); return noErr;
    case kHBProperty_ProcessId: put(data, static_cast<int64_t>(getpid())); return noErr;
    case kHBProperty_ParameterTable:
        // Each record goes to the slot of its index. A missing one leaves its slot unwritten, so
        // the records after it keep their places.
        for (int32_t i = 0; i < mEngine->getNumParameters(false); ++i)
            if (const HB_parameter* info = mEngine->getParamInfo(i, false))
                std::memcpy(static_cast<char*>(data) + static_cast<size_t>(i) * sizeof(HB_parameter), info,
                            sizeof(HB_parameter));
        return noErr;
    case kHBProperty_ModuleList:
        // The modules are copied in one piece from the first, which relies on the engine keeping
        // them in one contiguous array.
        if (const HB_ModuleInfo* first = mEngine->getModuleInfo(0))
            std::memcpy(data, first, static_cast<size_t>(mEngine->getNumModules()) * sizeof(HB_ModuleInfo));
        return noErr;
    case kHBProperty_ValueText:
    case kHBProperty_ConvertedValueText:
    {
        if (!data) return noErr;
        // The request is answered in place: index, kind, value and option are read from it, and
        // the text is written back into the same struct.
        auto* request = static_cast<HB_ValueTextRequest*>(data);
        const HB_ParamValue value{request->kind, request->value};
        request->text = id == kHBProperty_ValueText
                            ? mEngine->getValueStringForValue(request->index, value, request->option)
                            : mEngine->getConvertedValueStringForValue(request->index, value, request->unit,
                                                                       request->option);
        return noErr;
    }
    case kHBProperty_ProcessDescription: put(data, *mEngine->getProcessDescription()); return noErr;
    case kHBProperty_StateBlock:
        // Ends the life of the captured block: this read still uses its bytes, but the next size
        // query captures the engine's state afresh.
        mStateBlockReady = false;
        std::memcpy(data, mStateBlock.data(), mStateBlock.size());
        return noErr;
    default: break;
    }
    if (isPrivateRange(id, kHBProperty_ParameterValue))
    {
        const int32_t index = static_cast<int32_t>(id - kHBProperty_ParameterValue);
        const HB_parameter* info = mEngine->getParamInfo(index, false);
        if (!info) return kAudioUnitErr_InvalidProperty;
        // The bytes written here must match the size getPropertyInfo reported: one float, or
        // maxValue bytes for a complex parameter. If the engine has no block, the buffer stays
        // untouched and the call still succeeds.
        if (paramType(*info) != k_complex)
            put(data, mEngine->getParameterValue(index, false));
        else if (const void* block = mEngine->getParameterValueComplex(index))
            std::memcpy(data, block, static_cast<size_t>(std::max(info->maxValue, 0.f)));
        return noErr;
    }
    if (isPrivateRange(id, kHBProperty_ParameterRecord))
    {
        const HB_parameter* info = mEngine->getParamInfo(static_cast<int32_t>(id - kHBProperty_ParameterRecord), false);
        if (!info) return kAudioUnitErr_InvalidProperty;
        put(data, info);
        return noErr;
    }
    return std::nullopt;
}

// Accepts the state block and the parameter value range, whatever the scope or element; other IDs
// go back to the caller.
std::optional<OSStatus> HB_AU_Bridge::setProperty(AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement,
                                                  const void* data, uint32_t size)
{
    if (id < kHBProperty_Engine || !mEngine) return std::nullopt;
    if (id == kHBProperty_StateBlock)
    {
        // Null data with a size is refused; null with size 0 goes on to the engine, which decides.
        if (!data && size) return kAudioUnitErr_InvalidPropertyValue;
        // a damaged block is refused whole: the engine keeps its state
        return mEngine->setStateInfo(data, static_cast<int32_t>(size), 0) ? noErr : kAudioUnitErr_InvalidPropertyValue;
    }
    // Parameter records, tables and texts cannot be set, so their IDs count as not handled.
    if (!isPrivateRange(id, kHBProperty_ParameterValue)) return std::nullopt;
    const int32_t index = static_cast<int32_t>(id - kHBProperty_ParameterValue);
    const HB_parameter* info = mEngine->getParamInfo(index, false);
    if (!info) return kAudioUnitErr_InvalidProperty;
    if (paramType(*info) == k_complex)
    {
        // never more than the parameter's block, and never read past the caller's data
        if (!data || size == 0 || size > static_cast<uint32_t>(std::max(info->maxValue, 0.f)))
            return kAudioUnitErr_InvalidPropertyValue;
        // A block shorter than maxValue is accepted, so the actual size travels with it.
        mEngine->setParameterValueComplex(index, data, static_cast<int32_t>(size));
        return noErr;
    }
    float value = 0.f;
    // A larger buffer is allowed; only its first four bytes are used.
    if (!data || size < sizeof(value)) return kAudioUnitErr_InvalidPropertyValue;
    std::memcpy(&value, data, sizeof(value));
    mEngine->setParameterValue(index, false, limited(*info, value));
    return noErr;
}

// --- parameters ---

const HB_parameter* HB_AU_Bridge::recordFor(AudioUnitParameterID id) const
{
    // Two numberings share one ID space: below kInternalBase an ID is a published number, from
    // there on it is an internal index plus the base. kInternalBase + 5 is therefore internal
    // parameter 5. Needs a live engine.
    if (id < kInternalBase) return mEngine->getParamInfo(static_cast<int32_t>(id), true);
    return mEngine->getParamInfo(static_cast<int32_t>(id - kInternalBase), false);
}

// Published IDs run without gaps from 0, so the list is simply 0, 1, 2 and so on. A null list asks
// for the count alone.
OSStatus HB_AU_Bridge::getParameterList(AudioUnitScope scope, AudioUnitParameterID* list, uint32_t& count)
{
    if (scope != kAudioUnitScope_Global || !mEngine) return mUnit.ausdk::AUBase::GetParameterList(scope, list, count);
    // A negative count would turn into a huge unsigned one, so it is raised to 0 first.
    count = static_cast<uint32_t>(std::max(mEngine->getNumParameters(true), 0));
    for (uint32_t i = 0; list && i < count; ++i)
        list[i] = i;
    return noErr;
}

OSStatus HB_AU_Bridge::getParameterInfo(AudioUnitScope scope, AudioUnitParameterID id, AudioUnitParameterInfo& info)
{
    if (scope != kAudioUnitScope_Global || !mEngine) return mUnit.ausdk::AUBase::GetParameterInfo(scope, id, info);
    // A music device takes each ID as a published number here; the other unit class also describes
    // internal parameters, which then get no CFString name.
    const bool published = isMusicDevice() || id < kInternalBase;
    const HB_parameter* record = isMusicDevice() ? mEngine->getParamInfo(static_cast<int32_t>(id), true) : recordFor(id);
    if (!record) return kAudioUnitErr_InvalidParameter; // never answered from a missing record
    // 51 characters and the terminator fill the 52-byte name field exactly; longer names are cut.
    std::snprintf(info.name, sizeof(info.name), "%.51s", record->longName);
    // Shifted by one because clump 0 means no clump to the host; getClumpName takes the one off
    // again.
    info.clumpID = static_cast<uint32_t>(record->moduleNumber + 1);
    const uint32_t type = paramType(*record);
    // The k_target kind is shown as indexed by the music device only; elsewhere it falls under the
    // generic unit.
    const bool indexed = type == k_int || (isMusicDevice() && type == k_target);
    info.unit = indexed ? kAudioUnitParameterUnit_Indexed : kAudioUnitParameterUnit_Generic;
    info.minValue = record->minValue;
    info.maxValue = record->maxValue;
    info.defaultValue = record->defaultValue;
    constexpr uint32_t readable = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_HasClump;
    constexpr uint32_t texts = kAudioUnitParameterFlag_ValuesHaveStrings | kAudioUnitParameterFlag_IsHighResolution;
    // Three cases: indexed parameters are writable but announce no value strings, meters announce
    // strings but cannot be written, and the rest have both.
    if (indexed)
        info.flags = readable | kAudioUnitParameterFlag_IsWritable;
    else if (type == k_meter)
        info.flags = readable | texts;
    else
        info.flags = readable | texts | kAudioUnitParameterFlag_IsWritable;
    info.cfNameString = nullptr;
    if (published)
    {
        // The release flag hands the reference to the host, which must free the string. The full
        // name goes out this way even where the fixed field had to cut it.
        info.cfNameString = makeString(record->longName);
        info.flags |= kAudioUnitParameterFlag_HasCFNameString | kAudioUnitParameterFlag_CFNameRelease;
    }
    return noErr;
}

OSStatus HB_AU_Bridge::getParameterValueStrings(AudioUnitScope scope, AudioUnitParameterID id, CFArrayRef* strings)
{
    // A null output only asks whether the property is supported, so it succeeds without looking
    // for names. A real request for a parameter without options is left to the base class.
    if (scope == kAudioUnitScope_Global && !strings) return noErr;
    if (scope != kAudioUnitScope_Global || !mEngine)
        return mUnit.ausdk::AUBase::GetParameterValueStrings(scope, id, strings);
    // Only the music device translates internal IDs here; the other class passes the ID on as a
    // published number.
    const bool internal = isMusicDevice() && id >= kInternalBase;
    const char(*names)[32] = nullptr;
    const int32_t count =
        mEngine->getOptionNames(static_cast<int32_t>(internal ? id - kInternalBase : id), &names, !internal);
    if (count <= 0 || !names) return mUnit.ausdk::AUBase::GetParameterValueStrings(scope, id, strings);
    auto* array = new AUStringArray;
    // Each name is bounded by its 32-byte field, since one that fills it has no terminator.
    for (int32_t i = 0; i < count; ++i)
        array->strings.push_back(makeString(std::string(names[i], strnlen(names[i], sizeof(names[i])))));
    *strings = array;
    return noErr;
}

// Reads the engine's live value, not the base class's stored copy, so changes made inside the
// engine are seen at once. Other scopes and elements, or a missing engine, fall back to the base
// class.
OSStatus HB_AU_Bridge::getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                    float& value)
{
    if (scope != kAudioUnitScope_Global || element != 0 || !mEngine)
        return mUnit.ausdk::AUBase::GetParameter(id, scope, element, value);
    const bool published = id < kInternalBase;
    const int32_t index = static_cast<int32_t>(published ? id : id - kInternalBase);
    value = mEngine->getParameterValue(index, published);
    // The value is limited to the record's range before the host sees it; without a record it is
    // passed on as the engine gave it.
    if (const HB_parameter* record = mEngine->getParamInfo(index, published))
        value = limited(*record, value);
    else if (isMusicDevice())
        HB_STD::debugPrint(published ? "Ouch! HarbelMD::GetParameter 2 (automatable)" : "Ouch! HarbelMD::GetParameter 1");
    return noErr;
}

OSStatus HB_AU_Bridge::setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                    float value, uint32_t offset)
{
    // A change that arrives after the engine is gone is still stored by the base class, so the
    // host's write gets an ordinary answer.
    if (!mEngine)
    {
        HB_STD::debugPrint(isMusicDevice() ? "ALERT: AU MD revceives parameter change after AU is destroyed"
                                           : "ALERT: AU MF revceives parameter change after AU is destroyed");
        return mUnit.ausdk::AUBase::SetParameter(id, scope, element, value, offset);
    }
    if (scope != kAudioUnitScope_Global || element != 0)
        return mUnit.ausdk::AUBase::SetParameter(id, scope, element, value, offset);
    // An internal parameter goes to the engine alone and returns there, so the base class's store
    // never learns its value. Only an ID without a record is passed on.
    if (id >= kInternalBase)
    {
        const int32_t index = static_cast<int32_t>(id - kInternalBase);
        if (const HB_parameter* record = mEngine->getParamInfo(index, false))
        {
            mEngine->setParameterValue(index, false, limited(*record, value));
            return noErr;
        }
        if (isMusicDevice()) HB_STD::debugPrint("Ouch! HarbelMD::SetParameter 1");
        return mUnit.ausdk::AUBase::SetParameter(id, scope, element, value, offset);
    }
    // Limited before both destinations receive it: in a range of 0 to 1, a written 1.5 reaches the
    // engine and the base class's store as 1.
    if (const HB_parameter* record = mEngine->getParamInfo(static_cast<int32_t>(id), true))
        value = limited(*record, value);
    else if (isMusicDevice())
        HB_STD::debugPrint("Ouch! HarbelMD::SetParameter 2 (automatable)");
    mEngine->setParameterValue(static_cast<int32_t>(id), true, value);
    return mUnit.ausdk::AUBase::SetParameter(id, scope, element, value, offset); // the host reads back the same
}

// Tells the host about a change made in the engine. Automatable parameters are announced under
// their published number. The others have none, so they are reported as a change of their private
// value property, which listeners can then read.
void HB_AU_Bridge::parameterChangeNotice(int32_t index)
{
    const HB_parameter* record = mEngine->getParamInfo(index, false);
    if (!record) return;
    if (record->flags & kParamFlagAutomatable)
    {
        const AudioUnitParameter parameter{&mUnit, static_cast<AudioUnitParameterID>(record->publishedNumber),
                                           kAudioUnitScope_Global, 0};
        // No listener is named as the sender, so none is left out of the notification.
        AUParameterSet(nullptr, nullptr, &parameter, mEngine->getParameterValue(index, false), 0);
        return;
    }
    mUnit.PropertyChanged(kHBProperty_ParameterValue + static_cast<uint32_t>(index), kAudioUnitScope_Global, 0);
}

// Sorts the engine's notices: 1 is a changed parameter with its index in identifier, 2 a new
// preset name, 3 a changed latency. Notices that come while the engine is being destroyed are
// dropped by the first check.
void HB_AU_Bridge::handleHostCallback(int32_t type, int32_t identifier)
{
    if (!mEngine) return;
    if (type == 1) parameterChangeNotice(identifier);
    if (type == 2)
    {
        char name[256] = {};
        mEngine->getPresetName(name, sizeof(name));
        // An engine without a preset name leaves the host's present preset as it is.
        if (name[0]) setPresentPreset(name);
    }
    if (type == 3) mUnit.PropertyChanged(kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0);
}

void HB_AU_Bridge::setPresentPreset(const char* name)
{
    // A negative number marks a user preset, which the host identifies by its name and not by a
    // position in the factory list.
    AUPreset preset{-1, makeString(name)};
    mUnit.DispatchSetProperty(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &preset, sizeof(preset));
    // Balances the reference made by makeString, and must follow the dispatch that still uses the
    // name.
    CFRelease(preset.presetName);
    // Hosts that still listen to the older current-preset property are told as well.
    mUnit.PropertyChanged(kAudioUnitProperty_CurrentPreset, kAudioUnitScope_Global, 0);
}

// --- MIDI and notes ---

void HB_AU_Bridge::queueEvent(int32_t type, int32_t channel, uint32_t offset, float first, float second)
{
    // Without an engine the event is dropped.
    if (mEngine) mEngine->queueMidiEventFields(type, channel, offset, first, second);
}

void HB_AU_Bridge::startNoteEvent(MusicDeviceGroupID group, uint32_t offset, const MusicDeviceNoteParams& params)
{
    // The low four bits of the group give the channel, 0 to 15: group 17 plays on channel 1. Start
    // and stop share event type 0 and differ by velocity.
    queueEvent(0, static_cast<int32_t>(group & 15), offset, params.mPitch, params.mVelocity);
}

void HB_AU_Bridge::stopNoteEvent(MusicDeviceGroupID group, NoteInstanceID note, uint32_t offset)
{
    // The low byte of the note ID is taken as the pitch, so the ID given for a started note has to
    // carry its key there.
    queueEvent(0, static_cast<int32_t>(group & 15), offset, static_cast<float>(note & 0xFF), 0.f); // velocity 0 ends it
}

void HB_AU_Bridge::pitchWheel(uint8_t channel, uint8_t lsb, uint8_t msb, uint32_t offset)
{
    // Joins the two 7-bit halves into 0 to 16383 and centres them: msb 64, lsb 0 gives 8192 and so
    // 0. The lowest position gives -1 and the highest 8191 / 8192, just under 1.
    queueEvent(4, channel, offset, 0.f, static_cast<float>((msb * 128 + lsb) - 8192) / 8192.f);
}

void HB_AU_Bridge::pressure(uint8_t channel, int32_t key, uint8_t value, uint32_t offset)
{
    // Scales 0 to 127 onto 0 to 1, so 127 gives exactly 1.
    queueEvent(6, channel, offset, static_cast<float>(key), static_cast<float>(value) / 127.f);
}

void HB_AU_Bridge::programChange(uint8_t program)
{
    char name[64] = {};
    // The host's preset changes only if the engine accepted the program; the call fills in the
    // name that is then shown.
    if (mEngine && mEngine->getPrograms().setMidiProgram(program, name)) setPresentPreset(name);
}

// Passes the host's offline flag to the engine. Any non-zero word counts as 1, and missing or
// short data leaves the render mode as it was.
void HB_AU_Bridge::offlineRender(const void* data, uint32_t size)
{
    HB_STD::debugPrint("AU OFFLINE");
    uint32_t offline = 0;
    if (!data || size < sizeof(offline))
    {
        HB_STD::debugPrint("is NULL");
        return;
    }
    std::memcpy(&offline, data, sizeof(offline));
    if (offline) HB_STD::debugPrint("is %d", static_cast<int32_t>(offline));
    if (mEngine) mEngine->renderModeChanged(offline ? 1 : 0);
}

double HB_AU_Bridge::latencySeconds() const
{
    const ausdk::AUIOElement* output = mUnit.Output(0);
    const double rate = output ? output->GetStreamFormat().mSampleRate : 0.0;
    // Written as a negated comparison so that a NaN rate is caught along with 0 and negative ones.
    // At 48000 Hz, 480 samples give 0.01 seconds.
    if (!mEngine || !(rate > 0.0)) return 0.0;
    return mEngine->getProcessDescription()->latencySamples / rate;
}

// --- class info ---

OSStatus HB_AU_Bridge::saveState(ausdk::Plist* out)
{
    // A missing engine is no error: the class info is then saved without the engine's entry, just
    // as it is when the state block is empty.
    if (!mEngine) return noErr;
    int32_t length = 0;
    const char* block = mEngine->getStateInfo(&length, 1, nullptr);
    if (block && length > 0) out->set("HB_STATE", ausdk::Plist::data(ausdk::PlistData(block, block + length)));
    return noErr;
}

// Checks that a saved state belongs to this very component before anything is restored. It only
// reads, so a refusal leaves the unit unchanged.
OSStatus HB_AU_Bridge::checkRestore(const ausdk::Plist& list) const
{
    if (!list.asDictionary() || list.has("part")) return kAudioUnitErr_InvalidPropertyValue;
    const AudioComponentDescription& own = mUnit.GetComponentDescription();
    const std::pair<const char*, uint32_t> identity[] = {
        {"type", own.componentType}, {"subtype", own.componentSubType}, {"manufacturer", own.componentManufacturer}};
    for (const auto& [key, expected] : identity)
    {
        const std::optional<int32_t> value = list.getInt32(key);
        // The codes are stored as signed numbers, so they are cast back before comparing;
        // otherwise a code with its top bit set would come out negative. A missing entry is
        // refused like a wrong one.
        if (!value || static_cast<uint32_t>(*value) != expected) return kAudioUnitErr_InvalidPropertyValue;
    }
    return noErr;
}

bool HB_AU_Bridge::restoreEngineState(const ausdk::PlistData& state)
{
    if (!mEngine) return false;
    // The last argument tells the engine whether the restore falls within the restore window. The
    // result is the engine's own verdict on the block.
    return mEngine->setStateInfo(state.data(), static_cast<int32_t>(state.size()), withinRestoreWindow() ? 1 : 0);
}

// Each setting is optional, and a missing key leaves the current value alone. The first two go
// through the property dispatch, so they are handled like a host's own change.
void HB_AU_Bridge::restoreRenderSettings(const ausdk::Plist& list)
{
    if (const std::optional<int32_t> quality = list.getInt32("render-quality"))
        mUnit.DispatchSetProperty(kAudioUnitProperty_RenderQuality, kAudioUnitScope_Global, 0, &*quality,
                                  sizeof(int32_t));
    if (const std::optional<double> load = list.getNumber("cpu-load"))
    {
        // The list holds a double but the property is a 32-bit float, so the value is narrowed
        // first and passed with the float's size.
        const float value = static_cast<float>(*load);
        mUnit.DispatchSetProperty(kAudioUnitProperty_CPULoad, kAudioUnitScope_Global, 0, &value, sizeof(value));
    }
    if (const ausdk::Plist* names = list.getDictionary("element-name")) mUnit.RestoreElementNames(*names);
}

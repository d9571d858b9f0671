/*
 * Runs a one-input, one-output effect whose settings arrive through the property calls and whose
 * audio moves in Render. The two flags are the only state kept here; both are handled for any
 * scope and element, while other property ids go on to AUBase. Render reads the bypass flag on
 * every call, so a change takes effect with the next one.
 */
#include "Platform/ausdk/AUEffectBase.h"

#include <algorithm>
#include <cstring>

namespace ausdk
{

AUEffectBase::AUEffectBase(AudioComponentInstance instance, bool inProcessesInPlace)
    : AUBase(instance, 1, 1), mProcessesInPlace(inProcessesInPlace)
{
}

OSStatus AUEffectBase::Initialize()
{
    const AUIOElement* input = Input(0);
    const AUIOElement* output = Output(0);
    // A missing bus and a refused channel pair give different codes, so the caller can tell a
    // failed setup from a format to change.
    if (!input || !output) return kAudioUnitErr_FailedInitialization;
    const AUChannelInfo* configs = nullptr;
    const uint32_t count = SupportedNumChannels(&configs);
    if (!MatchesChannelConfig(configs, count, static_cast<int32_t>(input->NumberChannels()),
                              static_cast<int32_t>(output->NumberChannels())))
        return kAudioUnitErr_FormatNotSupported;
    return noErr;
}

OSStatus AUEffectBase::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                       uint32_t& size, bool& writable)
{
    if (id == kAudioUnitProperty_BypassEffect || id == kAudioUnitProperty_InPlaceProcessing)
    {
        // The flags are bools inside but travel as 32-bit numbers: this size has to match the 4
        // bytes GetProperty copies and SetProperty demands.
        size = sizeof(uint32_t);
        writable = true;
        return noErr;
    }
    return AUBase::GetPropertyInfo(id, scope, element, size, writable);
}

OSStatus AUEffectBase::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data)
{
    if (id == kAudioUnitProperty_BypassEffect || id == kAudioUnitProperty_InPlaceProcessing)
    {
        // The chosen bool widens to 0 or 1; data must have room for those 4 bytes.
        const uint32_t value = id == kAudioUnitProperty_BypassEffect ? mBypassEffect : mProcessesInPlace;
        std::memcpy(data, &value, sizeof(value));
        return noErr;
    }
    return AUBase::GetProperty(id, scope, element, data);
}

OSStatus AUEffectBase::SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                   const void* data, uint32_t size)
{
    if (id == kAudioUnitProperty_BypassEffect || id == kAudioUnitProperty_InPlaceProcessing)
    {
        uint32_t value = 0;
        // A null or short value leaves the flag as it was. Of a longer one only the first 4 bytes
        // are read, and any nonzero number switches on, so a 2 reads back as 1.
        if (!data || size < sizeof(value)) return kAudioUnitErr_InvalidPropertyValue;
        std::memcpy(&value, data, sizeof(value));
        (id == kAudioUnitProperty_BypassEffect ? mBypassEffect : mProcessesInPlace) = value != 0;
        return noErr;
    }
    return AUBase::SetProperty(id, scope, element, data, size);
}

OSStatus AUEffectBase::Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& time, uint32_t frames)
{
    AUIOElement* input = Input(0);
    AUIOElement* output = Output(0);
    if (!input || !output) return kAudioUnitErr_NoConnection;
    // The input is pulled while bypassed too, and a failed pull returns before the output is
    // touched.
    const OSStatus pulled = input->PullInput(flags, time, 0, frames);
    if (pulled != noErr) return pulled;
    const AudioBufferList& in = input->GetBufferList();
    AudioBufferList& out = output->GetBufferList();
    if (!mBypassEffect) return ProcessBufferLists(flags, in, out, frames), noErr;
    // Only buffers present in both lists are copied, each by the smaller byte size. Equal pointers
    // are skipped, since the audio is already in place and memcpy must not get overlapping memory.
    const uint32_t buffers = std::min(in.mNumberBuffers, out.mNumberBuffers);
    for (uint32_t b = 0; b < buffers; ++b)
        if (in.mBuffers[b].mData && out.mBuffers[b].mData && in.mBuffers[b].mData != out.mBuffers[b].mData)
            std::memcpy(out.mBuffers[b].mData, in.mBuffers[b].mData,
                        std::min(in.mBuffers[b].mDataByteSize, out.mBuffers[b].mDataByteSize));
    return noErr;
}

OSStatus AUEffectBase::ProcessBufferLists(AudioUnitRenderActionFlags&, const AudioBufferList&, AudioBufferList&,
                                          uint32_t)
{
    return noErr;
}

} // namespace ausdk

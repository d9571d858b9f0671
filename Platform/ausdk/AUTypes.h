/*
 * Gives host and unit code a shared set of integer aliases, numbered constants and plain records.
 * The id, scope and element aliases all name uint32_t, so the compiler will not notice two of them
 * swapped in a call. Apart from AUStringArray the records neither set their fields nor release
 * their strings: whoever creates one fills it in, and string ownership follows the notes at the
 * fields.
 */
#pragma once
/* The Audio Unit stand-in's records and constants: status codes, scopes, property and parameter
   ids, stream formats, buffer lists, time stamps, parameter information and presets, written
   from what the wrappers call. No Audio Unit host runs on Linux; the tests play the host. */

#include "Platform/mac/CoreFoundation.h"

#include <cstdint>
#include <string>
#include <vector>

using OSStatus = int32_t;
using AudioUnitPropertyID = uint32_t;
using AudioUnitScope = uint32_t;
using AudioUnitElement = uint32_t;
using AudioUnitParameterID = uint32_t;
using AudioUnitParameterValue = float;
using AudioUnitRenderActionFlags = uint32_t;
using AudioChannelLayoutTag = uint32_t;
using MusicDeviceInstrumentID = uint32_t;
using MusicDeviceGroupID = uint32_t;
using NoteInstanceID = uint32_t;

// Zero is the one success value and the errors below are negative, so callers compare with noErr.
inline constexpr OSStatus noErr = 0;
inline constexpr OSStatus kAudioUnitErr_InvalidProperty = -10879;
inline constexpr OSStatus kAudioUnitErr_InvalidParameter = -10878;
inline constexpr OSStatus kAudioUnitErr_InvalidElement = -10877;
// The host calls answer this for a null unit, and AUEffectBase::Render for a missing bus.
inline constexpr OSStatus kAudioUnitErr_NoConnection = -10876;
// Also the factory's answer when the unit's constructor throws, which keeps exceptions from
// crossing the plug-in interface.
inline constexpr OSStatus kAudioUnitErr_FailedInitialization = -10875;
inline constexpr OSStatus kAudioUnitErr_TooManyFramesToProcess = -10874;
// AUEffectBase::Initialize answers this when the pair of channel counts matches no supported
// configuration.
inline constexpr OSStatus kAudioUnitErr_FormatNotSupported = -10868;
inline constexpr OSStatus kAudioUnitErr_Uninitialized = -10867;
inline constexpr OSStatus kAudioUnitErr_InvalidScope = -10866;
inline constexpr OSStatus kAudioUnitErr_PropertyNotWritable = -10865;
inline constexpr OSStatus kAudioUnitErr_CannotDoInCurrentContext = -10863;
// Covers null or short property data, and in the host calls also a null callback or a listener
// that is not alive.
inline constexpr OSStatus kAudioUnitErr_InvalidPropertyValue = -10851;
inline constexpr OSStatus kAudioUnitErr_Initialized = -10849;
inline constexpr OSStatus kAudioUnitErr_NoHostCallback = -10846; // our stand-in's "no such callback"
inline constexpr OSStatus kFileNotFoundErr = -43;

inline constexpr AudioUnitScope kAudioUnitScope_Global = 0;
inline constexpr AudioUnitScope kAudioUnitScope_Input = 1;
inline constexpr AudioUnitScope kAudioUnitScope_Output = 2;

inline constexpr AudioUnitPropertyID kAudioUnitProperty_ClassInfo = 0;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterList = 3;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterInfo = 4;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_CPULoad = 6;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_StreamFormat = 8;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ElementCount = 11;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_Latency = 12;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_SupportedNumChannels = 13;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterValueStrings = 16;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_TailTime = 20;
// AUEffectBase handles this id and kAudioUnitProperty_InPlaceProcessing itself, as 32-bit
// switches.
inline constexpr AudioUnitPropertyID kAudioUnitProperty_BypassEffect = 21;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_RenderQuality = 26;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_CurrentPreset = 28;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_InPlaceProcessing = 29;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ElementName = 30;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_CocoaUI = 31;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_SupportedChannelLayoutTags = 32;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterStringFromValue = 33;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterClumpName = 35;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_PresentPreset = 36;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_OfflineRender = 37;
inline constexpr AudioUnitPropertyID kMusicDeviceProperty_InstrumentCount = 1000;

inline constexpr uint32_t kAudioUnitParameterUnit_Generic = 0;
inline constexpr uint32_t kAudioUnitParameterUnit_Indexed = 1;
// In Core Audio this flag hands the host a reference to cfNameString, so a unit that sets it must
// give out a string it has retained.
inline constexpr uint32_t kAudioUnitParameterFlag_CFNameRelease = 1u << 4;
inline constexpr uint32_t kAudioUnitParameterFlag_HasClump = 1u << 20;
inline constexpr uint32_t kAudioUnitParameterFlag_ValuesHaveStrings = 1u << 21;
inline constexpr uint32_t kAudioUnitParameterFlag_IsHighResolution = 1u << 23;
inline constexpr uint32_t kAudioUnitParameterFlag_HasCFNameString = 1u << 27;
inline constexpr uint32_t kAudioUnitParameterFlag_IsReadable = 1u << 30;
// The u suffix matters here: bit 31 does not fit a signed 32-bit int.
inline constexpr uint32_t kAudioUnitParameterFlag_IsWritable = 1u << 31;

// Same bit as kAudioUnitParameterFlag_CFNameRelease but for a different word: this one belongs in
// the render flags, not in AudioUnitParameterInfo.
inline constexpr AudioUnitRenderActionFlags kAudioUnitRenderAction_OutputIsSilence = 1u << 4;

// One byte per character, the first one highest: 0x6C is l, 0x70 p, 0x63 c and 0x6D m. The value
// of a literal such as 'lpcm' is left to the compiler, while the hex number is fixed.
inline constexpr uint32_t kAudioFormatLinearPCM = 0x6C70636D; // 'lpcm'
inline constexpr uint32_t kAudioFormatFlagIsFloat = 1u << 0;
inline constexpr uint32_t kAudioFormatFlagIsPacked = 1u << 3;
// With this flag each channel has its own buffer, and the byte sizes in the stream format describe
// a single channel.
inline constexpr uint32_t kAudioFormatFlagIsNonInterleaved = 1u << 5;

// The low 16 bits of a layout tag are its channel count: 0x650002 & 0xFFFF gives 2 and 0x790006
// gives 6.
inline constexpr AudioChannelLayoutTag kAudioChannelLayoutTag_Mono = 0x640001;
inline constexpr AudioChannelLayoutTag kAudioChannelLayoutTag_Stereo = 0x650002;
inline constexpr AudioChannelLayoutTag kAudioChannelLayoutTag_MPEG_3_0_A = 0x710003;
inline constexpr AudioChannelLayoutTag kAudioChannelLayoutTag_DVD_10 = 0x880004;
inline constexpr AudioChannelLayoutTag kAudioChannelLayoutTag_MPEG_5_0_B = 0x760005;
inline constexpr AudioChannelLayoutTag kAudioChannelLayoutTag_MPEG_5_1_A = 0x790006;
inline constexpr AudioChannelLayoutTag kAudioChannelLayoutTag_MPEG_7_1_C = 0x800008;

// For linear PCM a packet is one frame, so bytes per packet and per frame agree. Stereo 32-bit
// float has 4 bytes per frame when non-interleaved and 8 when interleaved.
struct AudioStreamBasicDescription
{
    double mSampleRate;
    uint32_t mFormatID;
    uint32_t mFormatFlags;
    uint32_t mBytesPerPacket;
    uint32_t mFramesPerPacket;
    uint32_t mBytesPerFrame;
    uint32_t mChannelsPerFrame;
    uint32_t mBitsPerChannel;
    uint32_t mReserved;
};

struct AudioBuffer
{
    uint32_t mNumberChannels;
    // Counted in bytes, not frames: 512 frames of one 32-bit float channel make 2048.
    uint32_t mDataByteSize;
    // May be null, which is why the bypass copy in AUEffectBase::Render tests it. Copying the
    // record copies this pointer and not the samples.
    void* mData;
};

// A buffer list with room for the largest bus the wrappers meet (16 channels).
struct AudioBufferList
{
    static constexpr uint32_t kMaxBuffers = 16;
    // Only the first mNumberBuffers entries count, and the number must not exceed kMaxBuffers
    // because the array has a fixed size.
    uint32_t mNumberBuffers;
    AudioBuffer mBuffers[kMaxBuffers];
};

struct AudioTimeStamp
{
    double mSampleTime;
};

// Signed because Core Audio uses negative counts as wildcards: -1 in and -1 out means any count as
// long as both are equal.
struct AUChannelInfo
{
    int16_t inChannels;
    int16_t outChannels;
};

struct AUPreset
{
    // By Core Audio custom, factory presets count from 0 and a negative number marks a user
    // preset.
    int32_t presetNumber;
    CFStringRef presetName; // owned by whoever holds the record: retained on copy by the base
};

struct AudioComponentDescription
{
    uint32_t componentType;
    uint32_t componentSubType;
    uint32_t componentManufacturer;
    uint32_t componentFlags;
    uint32_t componentFlagsMask;
};

// The host's handle of one instance: its component description.
struct AudioComponentInstanceRecord
{
    AudioComponentDescription description;
};
using AudioComponentInstance = AudioComponentInstanceRecord*;

struct AudioUnitParameterInfo
{
    // Holds 51 characters and the closing zero; a longer name has to travel in cfNameString,
    // announced by kAudioUnitParameterFlag_HasCFNameString.
    char name[52];
    CFStringRef unitName;
    // Has a meaning only when flags contains kAudioUnitParameterFlag_HasClump.
    uint32_t clumpID;
    CFStringRef cfNameString;
    uint32_t unit;
    float minValue;
    float maxValue;
    float defaultValue;
    uint32_t flags;
};

struct AudioUnitParameterStringFromValue
{
    AudioUnitParameterID inParamID;
    // A pointer because in Core Audio a null asks for the text of the parameter's current value.
    const float* inValue;
    CFStringRef outString; // made by the unit, released by the caller
};

struct AudioUnitParameterNameInfo
{
    uint32_t inID;        // the clump id
    int32_t inDesiredLength;
    CFStringRef outName;  // made by the unit, released by the caller
};

struct AudioUnitCocoaViewInfo
{
    CFStringRef mCocoaAUViewBundleLocation;
    // Room for one class name, so a unit offers a single view.
    CFStringRef mCocoaAUViewClass[1];
};

struct AudioUnitParameter
{
    // Untyped, so these records need no knowledge of the unit class; the host's books compare it
    // by address.
    const void* mAudioUnit;
    AudioUnitParameterID mParameterID;
    AudioUnitScope mScope;
    AudioUnitElement mElement;
};

struct MusicDeviceNoteParams
{
    // Counts the floats that follow, which makes 2 for pitch and velocity.
    uint32_t argCount;
    float mPitch;
    float mVelocity;
};

// The host's musical callbacks; any may be missing.
struct HostCallbackInfo
{
    // Goes back to the host as the first argument of each callback; the unit only passes it on.
    void* hostUserData;
    // Results come back through the pointers, so use them only when the status is noErr.
    OSStatus (*beatAndTempoProc)(void* user, double* currentBeat, double* currentTempo);
    OSStatus (*musicalTimeLocationProc)(void* user, uint32_t* deltaSampleOffsetToNextBeat, float* timeSigNumerator,
                                        uint32_t* timeSigDenominator, double* currentMeasureDownBeat);
    OSStatus (*transportStateProc)(void* user, Boolean* isPlaying, Boolean* transportStateChanged,
                                   double* currentSampleInTimeLine, Boolean* isCycling, double* cycleStartBeat,
                                   double* cycleEndBeat);
};

// The value-strings array of a parameter: owns its strings (the host releases the array).
struct AUStringArray
{
    AUStringArray() = default;
    // A copy would release the same strings a second time, so copying is deleted, which also rules
    // out an implicit move. Pass the array by pointer.
    AUStringArray(const AUStringArray&) = delete;
    AUStringArray& operator=(const AUStringArray&) = delete;
    ~AUStringArray()
    {
        // Each entry is released once, so whoever fills the array must give it one reference per
        // entry; a string listed twice needs two.
        for (CFStringRef s : strings)
            CFRelease(s);
    }
    std::vector<CFStringRef> strings;
};
using CFArrayRef = AUStringArray*;
